// Interning and releasing N distinct names, N = 500 and 8000: the engine's
// NameString table against std::unordered_map<std::string, int> used as a
// counted set. Each iteration handles 8000 names (16 rounds of 500, or one
// round of 8000), so the times compare per name: the table's cost per name
// should not grow with N.

#include "core/text/NameString.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kNamesPerIteration = 8000;

// Resource-like paths: a few folders, numbered files.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kNamesPerIteration; ++i)
            list.push_back("textures/level" + std::to_string(i % 9) + "/props/crate_" + std::to_string(i) + ".dds");
        return list;
    }();
    return names;
}

void BM_NameStringInternRelease(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<std::string>& names = Names();
    std::vector<NameString> handles;
    handles.reserve(size_t(count));
    for (auto _ : state) {
        for (int round = 0; round < kNamesPerIteration / count; ++round) {
            for (int i = 0; i < count; ++i)
                handles.emplace_back(names[size_t(round * count + i)].c_str());
            handles.clear();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNamesPerIteration);
}
BENCHMARK(BM_NameStringInternRelease)->Arg(500)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapInternRelease(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<std::string>& names = Names();
    std::unordered_map<std::string, int> table;
    std::vector<const std::string*> handles;
    handles.reserve(size_t(count));
    for (auto _ : state) {
        for (int round = 0; round < kNamesPerIteration / count; ++round) {
            for (int i = 0; i < count; ++i) {
                auto entry = table.try_emplace(names[size_t(round * count + i)], 0).first;
                ++entry->second;
                handles.push_back(&entry->first);
            }
            for (const std::string* handle : handles) {
                auto entry = table.find(*handle);
                if (entry != table.end() && --entry->second == 0)
                    table.erase(entry);
            }
            handles.clear();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNamesPerIteration);
}
BENCHMARK(BM_UnorderedMapInternRelease)->Arg(500)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"BM_NameStringInternRelease/8000", "BM_NameStringInternRelease/500", "<= 1.5x (cost per name flat in N)"},
            {"BM_NameStringInternRelease/500", "BM_UnorderedMapInternRelease/500", "(for reference)"},
            {"BM_NameStringInternRelease/8000", "BM_UnorderedMapInternRelease/8000", "(for reference)"},
        });
}
