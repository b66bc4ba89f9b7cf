// Serialising the user settings: measuring, writing the payload, the checked
// solid form (signature + CRC), and reading it back.

#include "core/config/GameConfig.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/SolidSerialization.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each benchmark builds the same settings before its timed loop: 32 keys bound to one command text
// and 16 keyboard columns holding their own number. A call with a null buffer gives the payload's
// byte count, which sizes the vector for the write. The read benchmark writes the checked form
// once, untimed, then parses those bytes in every iteration.
GameConfig MakeSettings()
{
    GameConfig settings;
    for (uint32_t key = 0; key < 32; ++key)
        settings.SetKeyBind(key, "SomeScriptCommand()");
    for (int column = 0; column < 16; ++column)
        settings.SetControlPrimary(CONTROLROW_KEYBOARD, column, uint32_t(column));
    return settings;
}

void BM_MeasurePayload(benchmark::State& state)
{
    const GameConfig settings = MakeSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.SerializeToBuffer(nullptr, 0));
}
BENCHMARK(BM_MeasurePayload);

void BM_WritePayload(benchmark::State& state)
{
    const GameConfig settings = MakeSettings();
    std::vector<uint8_t> buffer(settings.SerializeToBuffer(nullptr, 0));
    for (auto _ : state) {
        settings.SerializeToBuffer(buffer.data(), 0);
        // Tells the compiler that memory may be read here, so it cannot drop the writes to the
        // buffer.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_WritePayload);

void BM_WriteCheckedSolidForm(benchmark::State& state)
{
    const GameConfig settings = MakeSettings();
    for (auto _ : state) {
        // A new writer and stream per iteration keep output from piling up; setting them up is
        // part of the time.
        FileWriter writer(new MemoryOutputStream);
        benchmark::DoNotOptimize(SolidSerializeToFileWriter(settings, writer, SERIALIZEFLAG_CHECKED));
    }
}
BENCHMARK(BM_WriteCheckedSolidForm);

void BM_ReadCheckedSolidForm(benchmark::State& state)
{
    const GameConfig settings = MakeSettings();
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    SolidSerializeToFileWriter(settings, writer, SERIALIZEFLAG_CHECKED);
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    // Built once, so every read after the first goes over settings that the previous one has
    // already filled.
    GameConfig target;
    for (auto _ : state) {
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        benchmark::DoNotOptimize(SolidDeserializeFromFileReader(target, reader, SERIALIZEFLAG_CHECKED));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadCheckedSolidForm);

}  // namespace

BENCHMARK_MAIN();
