// Interning and releasing N distinct names, N = 512 to 65536: the engine's
// NameString table against std::unordered_map<std::string, int> used as a
// counted set. Each iteration handles 65536 names (128 rounds of 512, ...,
// one round of 65536), so the times compare per name: the table's cost per
// name should not grow with N.

#include "core/text/NameString.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Both benchmarks cut the same prebuilt names into consecutive slices of the round's size. A round
// takes a handle on each name of its slice, holds them all, then lets them all go before the next
// slice begins. The map benchmark spells out the counting by hand, while the other leaves it to
// NameString's constructor and destructor.
constexpr int kNamesPerIteration = 65536;
// Each size must divide kNamesPerIteration: 1000 would run 65 rounds and handle 65000 names, while
// the item count still claimed 65536.
constexpr int kRoundSizes[] = {512, 1024, 8192, 16384, 65536};

void RoundSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int count : kRoundSizes)
        benchmark->Arg(count);
}

// Resource-like paths: a few folders, numbered files.
const std::vector<std::string>& Names()
{
    // Built on the first call, which both benchmarks make before their timed loop. The number
    // keeps the names distinct: 10 gives textures/level1/props/crate_10.dds.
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
            // Destroying the handles is the release being timed. The vector keeps its capacity, so
            // later rounds do not allocate for it.
            handles.clear();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNamesPerIteration);
}
BENCHMARK(BM_NameStringInternRelease)->Apply(RoundSizes)->Unit(benchmark::kMicrosecond);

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
                // Inserts a count of 0 only if the name is absent, so the increment below gives 1
                // for a new name.
                auto entry = table.try_emplace(names[size_t(round * count + i)], 0).first;
                ++entry->second;
                // Growing the map does not move its keys, so this pointer holds until the entry is
                // erased.
                handles.push_back(&entry->first);
            }
            for (const std::string* handle : handles) {
                auto entry = table.find(*handle);
                // Erasing destroys the string the handle points to, so the handle must not be read
                // after this.
                if (entry != table.end() && --entry->second == 0)
                    table.erase(entry);
            }
            handles.clear();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNamesPerIteration);
}
BENCHMARK(BM_UnorderedMapInternRelease)->Apply(RoundSizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // These names join a benchmark and its argument, so they must stay in step with kRoundSizes.
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"BM_NameStringInternRelease/8192", "BM_NameStringInternRelease/512", "<= 1.5x (cost per name flat in N)"},
            {"BM_NameStringInternRelease/16384", "BM_NameStringInternRelease/1024",
             "<= 1.5x (cost per name flat in N)"},
            {"BM_NameStringInternRelease/65536", "BM_NameStringInternRelease/1024",
             "<= 1.5x (cost per name flat in N)"},
            {"BM_NameStringInternRelease/1024", "BM_UnorderedMapInternRelease/1024", "(for reference)"},
            {"BM_NameStringInternRelease/16384", "BM_UnorderedMapInternRelease/16384", "(for reference)"},
            {"BM_NameStringInternRelease/65536", "BM_UnorderedMapInternRelease/65536", "(for reference)"},
        });
}
