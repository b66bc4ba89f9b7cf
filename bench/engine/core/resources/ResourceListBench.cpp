// Reading a cooked preload list of 8000 entries (the solid form of a
// ResourceList, as the resource thread reads it before a scene) and dropping
// it again, against a hand-written decoder of the same bytes into
// std::vector and std::string. The list's names are interned on reading and
// released with the list, so both halves of the name table's work count.

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "core/resources/ResourceList.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 8000 entries over the lists the preload reads, most of them textures.
const std::vector<uint8_t>& CookedList()
{
    static const std::vector<uint8_t> bytes = [] {
        ResourceList list;
        struct Share {
            DynArray<ResourceEntry>* entries;
            const char* folder;
            int count;
        } shares[] = {{&list.textures_, "textures/level", 4000},
                      {&list.shaders_, "shaders/mesh", 1000},
                      {&list.templates_, "templates/props", 1000},
                      {&list.sounds_, "sounds/effects", 1000},
                      {&list.animations_, "animations/units", 1000}};
        for (const Share& share : shares) {
            for (int i = 0; i < share.count; ++i) {
                ResourceEntry& entry = share.entries->AddDefault();
                const std::string name =
                    std::string(share.folder) + std::to_string(i % 9) + "/item_" + std::to_string(i);
                entry.name_.Set(name.c_str());
                entry.parameter_ = uint32_t(i);
                entry.flags_ = uint32_t(i & 3);
            }
        }
        auto* stream = new MemoryOutputStream;
        FileWriter writer(stream);
        SolidSerializeToFileWriter(list, writer, SERIALIZEFLAG_NO_LOAD_SCOPE);
        return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
    }();
    return bytes;
}

void BM_ResourceListRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CookedList();
    for (auto _ : state) {
        auto list = std::make_unique<ResourceList>();
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        if (!SolidDeserializeFromFileReader(*list, reader, SERIALIZEFLAG_NO_LOAD_SCOPE))
            state.SkipWithError("the list did not read back");
        benchmark::DoNotOptimize(list->textures_.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8000);
}
BENCHMARK(BM_ResourceListRead)->Unit(benchmark::kMicrosecond);

// The same bytes read by hand: u32 payload size, nine lists of u32 count and
// entries of (name: 0, or 1 + characters + 0; u32 parameter; u32 flags).
struct PlainEntry {
    std::string name;
    uint32_t parameter = 0;
    uint32_t flags = 0;
};

bool DecodeByHand(const uint8_t* p, const uint8_t* end, std::array<std::vector<PlainEntry>, 9>& lists)
{
    auto u32 = [&](uint32_t& value) {
        if (end - p < 4)
            return false;
        std::memcpy(&value, p, 4);
        p += 4;
        return true;
    };
    uint32_t size = 0;
    if (!u32(size) || uint32_t(end - p) != size)
        return false;
    for (std::vector<PlainEntry>& list : lists) {
        uint32_t count = 0;
        if (!u32(count) || count > uint32_t(end - p))
            return false;
        list.resize(count);
        for (PlainEntry& entry : list) {
            if (p == end)
                return false;
            if (*p++ == 1) {
                const void* zero = std::memchr(p, 0, size_t(end - p));
                if (!zero)
                    return false;
                entry.name.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(zero) - p);
                p = static_cast<const uint8_t*>(zero) + 1;
            }
            if (!u32(entry.parameter) || !u32(entry.flags))
                return false;
        }
    }
    return p == end;
}

void BM_HandWrittenDecoder(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CookedList();
    for (auto _ : state) {
        auto lists = std::make_unique<std::array<std::vector<PlainEntry>, 9>>();
        if (!DecodeByHand(bytes.data(), bytes.data() + bytes.size(), *lists))
            state.SkipWithError("the hand decoder refused the list");
        benchmark::DoNotOptimize((*lists)[0].size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8000);
}
BENCHMARK(BM_HandWrittenDecoder)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, {{"BM_ResourceListRead", "BM_HandWrittenDecoder", "<= 2x"}});
}
