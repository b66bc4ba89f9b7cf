// CRC-32 over 64 MiB: the engine's MSB-first CRC (folded with carry-less
// multiplication where the processor has it) against zlib's
// (reflected, differently tuned) crc32 over the same bytes.

#include "core/ids/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(64u << 20);
        uint32_t state = 12345;
        for (auto& b : bytes) {
            state = state * 214013u + 2531011u;
            b = uint8_t(state >> 16);
        }
        return bytes;
    }();
    return data;
}

void BM_EngineCrc32(benchmark::State& state)
{
    const auto& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCrc32(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_EngineCrc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
