// Reading a cooked preload list of 1000 to 65536 entries (the solid form of a
// ResourceList, as the resource thread reads it before a scene) and dropping
// it again, against a hand-written decoder of the same bytes into
// std::vector and std::string. The list's names are interned on reading and
// released with the list, so both halves of the name table's work count; the
// time per entry should not grow with the list.

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "core/resources/ResourceList.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sizes measured: a small scene's list, the 8000 the preload was first
// measured with, and large ones.
constexpr int kSizes[] = {1000, 8000, 16384, 65536};

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int count : kSizes)
        benchmark->Arg(count);
}

// N entries over the lists the preload reads, half of them textures, the
// rest shared by shaders, templates, sounds and animations.
const std::vector<uint8_t>& CookedList(int count)
{
    static std::map<int, std::vector<uint8_t>> lists;
    std::vector<uint8_t>& bytes = lists[count];
    if (!bytes.empty())
        return bytes;
    ResourceList list;
    struct Share {
        DynArray<ResourceEntry>* entries;
        const char* folder;
        int count;
    } shares[] = {{&list.textures_, "textures/level", count / 2},
                  {&list.shaders_, "shaders/mesh", count / 8},
                  {&list.templates_, "templates/props", count / 8},
                  {&list.sounds_, "sounds/effects", count / 8},
                  {&list.animations_, "animations/units", count - count / 2 - 3 * (count / 8)}};
    for (const Share& share : shares) {
        for (int i = 0; i < share.count; ++i) {
            ResourceEntry& entry = share.entries->AddDefault();
            const std::string name = std::string(share.folder) + std::to_string(i % 9) + "/item_" + std::to_string(i);
            entry.name_.Set(name.c_str());
            entry.parameter_ = uint32_t(i);
            entry.flags_ = uint32_t(i & 3);
        }
    }
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    SolidSerializeToFileWriter(list, writer, SERIALIZEFLAG_NO_LOAD_SCOPE);
    bytes.assign(stream->GetData(), stream->GetData() + stream->GetLength());
    return bytes;
}

void BM_ResourceListRead(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<uint8_t>& bytes = CookedList(count);
    for (auto _ : state) {
        auto list = std::make_unique<ResourceList>();
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        if (!SolidDeserializeFromFileReader(*list, reader, SERIALIZEFLAG_NO_LOAD_SCOPE))
            state.SkipWithError("the list did not read back");
        benchmark::DoNotOptimize(list->textures_.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ResourceListRead)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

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
    const int count = int(state.range(0));
    const std::vector<uint8_t>& bytes = CookedList(count);
    for (auto _ : state) {
        auto lists = std::make_unique<std::array<std::vector<PlainEntry>, 9>>();
        if (!DecodeByHand(bytes.data(), bytes.data() + bytes.size(), *lists))
            state.SkipWithError("the hand decoder refused the list");
        benchmark::DoNotOptimize((*lists)[0].size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_HandWrittenDecoder)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<RatioReporter::Pair> pairs;
    for (int count : kSizes) {
        const std::string size = "/" + std::to_string(count);
        pairs.push_back({"BM_ResourceListRead" + size, "BM_HandWrittenDecoder" + size, "<= 2x"});
    }
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
