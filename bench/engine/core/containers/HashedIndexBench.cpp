// The entity indexes' lookups and upkeep, N = 100 / 1000 / 10000 items:
// HashedIndex against the sorted array it replaced (binary search over
// item pointers, insertion after equal keys), with the entity manager's own
// keys: names compared without regard to case up to 4095 characters, and
// 16-byte GUIDs in their byte-15-first order. A lookup finds each of the N
// items once per iteration; an add and removal is one short-lived item (an
// effect made and destroyed) joining and leaving an index of N.

#include "core/containers/DynArray.h"
#include "core/containers/HashedIndex.h"
#include "core/ids/GUID.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <strings.h>
#include <vector>

namespace {

// Times two kinds of index over the same items: a hash index and a sorted pointer array searched
// by halving. The key structs tell the hash index how to read, hash and compare a key, while the
// sorted one takes a comparison function. Each benchmark builds its items, fills an index outside
// the timed loop, then times either lookups through separate probe copies or one add and removal.
// The indexes are handed raw pointers, so the items are declared first and outlive them. At the
// end, main pairs the results by benchmark name for the ratio report.
struct Item {
    char name[40] = {};
    GUID guid;
};

int CompareNames(const char* a, const char* b)
{
    return strncasecmp(a, b, 4095);
}

struct NameKey {
    using Key = const char*;
    static const char* KeyOf(const Item* item) { return item->name; }
    // Hash and Equal must share the case rule and the 4095 limit: two names that compare equal but
    // hash differently could miss each other in a lookup.
    static uint32_t Hash(const char* const& key) { return HashTextIgnoringCase(key, 4095); }
    static bool Equal(const char* const& a, const char* const& b) { return EqualTextIgnoringCase(a, b, 4095); }
};

struct GUIDKey {
    using Key = GUID;
    static const GUID& KeyOf(const Item* item) { return item->guid; }
    static uint32_t Hash(const GUID& key) { return Hash16Bytes(key.bytes); }
    static bool Equal(const GUID& a, const GUID& b) { return a == b; }
};

// The previous form of an index: item pointers sorted by key.
template <class Compare>
class SortedIndex {
public:
    explicit SortedIndex(Compare compare) : compare_(compare) {}
    // The upper bound puts a new item behind those with an equal key, so equal keys stay in the
    // order they were added.
    void Add(Item* item) { items_.Insert(Bound(item, true), item); }
    // Goes by address, not key: the search starts at the first equal key and walks on until it
    // meets this very item, so a namesake stays. An item that is not in the array changes nothing.
    // Its key must not change while it is indexed, or the walk may start past it.
    void Remove(const Item* item)
    {
        for (int at = Bound(item, false); at < items_.Count(); ++at)
            if (items_[at] == item) {
                items_.RemoveAt(at);
                return;
            }
    }
    Item* Find(const Item* probe) const
    {
        const int at = Bound(probe, false);
        // The bound equals the count when every key is smaller, so the range check has to come
        // before the element is read. Among equal keys the earliest added is returned.
        return at < items_.Count() && compare_(items_[at], probe) == 0 ? items_[at] : nullptr;
    }

private:
    // Halves the range until it is empty. With upper false it returns the first position whose key
    // is not less than the probe's, with upper true the first whose key is greater. For keys A B B
    // C and probe B that gives 1 and 3; an empty array gives 0.
    int Bound(const Item* probe, bool upper) const
    {
        int low = 0;
        int high = items_.Count();
        while (low < high) {
            const int middle = (low + high) / 2;
            const int order = compare_(items_[middle], probe);
            if (order < 0 || (upper && order == 0))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    Compare compare_;
    DynArray<Item*> items_;
};

auto ByName = [](const Item* a, const Item* b) { return CompareNames(a->name, b->name); };
auto ByGUID = [](const Item* a, const Item* b) { return GUID::Compare(a->guid, b->guid); };

// N items named as the game names created entities ("Template*counter"),
// with random GUIDs; probes are copies (as the names callers look up are
// made apart from the entity's own).
struct Items {
    explicit Items(int count)
    {
        // Seeding with the count gives both sides of a comparison identical items at each size.
        std::mt19937_64 random{uint64_t(count)};
        for (int i = 0; i < count; ++i) {
            auto item = std::make_unique<Item>();
            std::snprintf(item->name, sizeof(item->name), "Effects/Shell_%d*%d", i % 7, 1000 + i * 3);
            for (uint8_t& byte : item->guid.bytes)
                byte = uint8_t(random());
            // Copied only after the name and GUID are filled in, so the probe has equal keys at a
            // different address.
            auto probe = std::make_unique<Item>(*item);
            items.push_back(std::move(item));
            probes.push_back(std::move(probe));
        }
        passing.guid.bytes[0] = 1;
        // The counter is above any generated one (at most 30997 for 10000 items), so the name is
        // unique. It sorts after all the Shell_0 names and before Shell_1: at position 15 of 100
        // items.
        std::snprintf(passing.name, sizeof(passing.name), "Effects/Shell_0*%d", 999999);
    }
    // Held by pointer so that the addresses stored in an index stay valid when the vector grows.
    std::vector<std::unique_ptr<Item>> items;
    std::vector<std::unique_ptr<Item>> probes;
    Item passing;  // the short-lived one
};

template <class Index>
void FillIndex(Index& index, const Items& items)
{
    for (const auto& item : items.items)
        index.Add(item.get());
}

void BM_HashedNameFind(benchmark::State& state)
{
    const Items items(int(state.range(0)));
    HashedIndex<Item, NameKey> index;
    FillIndex(index, items);
    for (auto _ : state)
        for (const auto& probe : items.probes)
            benchmark::DoNotOptimize(index.Find(probe->name));
    // An iteration is a whole pass over the probes, so the rate reported is single lookups per
    // second.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SortedNameFind(benchmark::State& state)
{
    const Items items(int(state.range(0)));
    SortedIndex index(ByName);
    FillIndex(index, items);
    for (auto _ : state)
        for (const auto& probe : items.probes)
            benchmark::DoNotOptimize(index.Find(probe.get()));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_HashedGUIDFind(benchmark::State& state)
{
    const Items items(int(state.range(0)));
    HashedIndex<Item, GUIDKey> index;
    FillIndex(index, items);
    for (auto _ : state)
        for (const auto& probe : items.probes)
            benchmark::DoNotOptimize(index.Find(probe->guid));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SortedGUIDFind(benchmark::State& state)
{
    const Items items(int(state.range(0)));
    SortedIndex index(ByGUID);
    FillIndex(index, items);
    for (auto _ : state)
        for (const auto& probe : items.probes)
            benchmark::DoNotOptimize(index.Find(probe.get()));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_HashedNameAddRemove(benchmark::State& state)
{
    Items items(int(state.range(0)));
    HashedIndex<Item, NameKey> index;
    FillIndex(index, items);
    for (auto _ : state) {
        index.Add(&items.passing);
        // Removing inside the loop keeps the index at N items for every iteration.
        index.Remove(&items.passing);
    }
}

void BM_SortedNameAddRemove(benchmark::State& state)
{
    Items items(int(state.range(0)));
    SortedIndex index(ByName);
    FillIndex(index, items);
    for (auto _ : state) {
        index.Add(&items.passing);
        index.Remove(&items.passing);
    }
}

void BM_HashedGUIDAddRemove(benchmark::State& state)
{
    Items items(int(state.range(0)));
    HashedIndex<Item, GUIDKey> index;
    FillIndex(index, items);
    for (auto _ : state) {
        index.Add(&items.passing);
        index.Remove(&items.passing);
    }
}

void BM_SortedGUIDAddRemove(benchmark::State& state)
{
    Items items(int(state.range(0)));
    SortedIndex index(ByGUID);
    FillIndex(index, items);
    for (auto _ : state) {
        index.Add(&items.passing);
        index.Remove(&items.passing);
    }
}

// Expands to chained calls after the arrow; each size reaches the benchmark as state.range(0) and
// becomes the end of its name.
#define INDEX_SIZES Arg(100)->Arg(1000)->Arg(10000)
BENCHMARK(BM_HashedNameFind)->INDEX_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedNameFind)->INDEX_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashedGUIDFind)->INDEX_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedGUIDFind)->INDEX_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashedNameAddRemove)->INDEX_SIZES;
BENCHMARK(BM_SortedNameAddRemove)->INDEX_SIZES;
BENCHMARK(BM_HashedGUIDAddRemove)->INDEX_SIZES;
BENCHMARK(BM_SortedGUIDAddRemove)->INDEX_SIZES;

}  // namespace

int main(int argc, char** argv)
{
    std::vector<RatioReporter::Pair> pairs;
    for (const char* size : {"100", "1000", "10000"}) {
        for (const char* what : {"NameFind", "GUIDFind", "NameAddRemove", "GUIDAddRemove"}) {
            const std::string suffix = std::string(what) + "/" + size;
            // The strings must match the registered names, such as BM_HashedNameFind/100 against
            // BM_SortedNameFind/100, so a size added to INDEX_SIZES also belongs in the list
            // above.
            pairs.push_back({"BM_Hashed" + suffix, "BM_Sorted" + suffix, "<= 1x (the sorted array it replaced)"});
        }
    }
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
