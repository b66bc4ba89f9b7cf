// HashedIndex finds the first added of the items with an equal key, through
// any mix of adds, removals and key changes, however badly the keys hash:
// each case runs the same seeded sequence against a plain list in the order
// of adding, with hashes that spread well, that pile every key into a few
// runs, and that put the runs at the end of the table so that they wrap.

#include "core/containers/HashedIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
    int key = 0;
};

enum class Spread { Good, FewRuns, OneRun, WrapsAtTheEnd };

Spread gSpread = Spread::Good;

struct ItemKey {
    using Key = int;
    static int KeyOf(const Item* item) { return item->key; }
    static uint32_t Hash(const int& key)
    {
        switch (gSpread) {
        case Spread::Good: {
            const int words[4] = {key, key, key, key};
            return Hash16Bytes(words);
        }
        case Spread::FewRuns: return uint32_t(key % 3) * 5;
        case Spread::OneRun: return 7;
        case Spread::WrapsAtTheEnd: return 0xFFFFFFFFu - uint32_t(key % 4);
        }
        return 0;
    }
    static bool Equal(const int& a, const int& b) { return a == b; }
};

using ItemIndex = HashedIndex<Item, ItemKey>;

// The first added of the listed items with this key, as the index must answer.
Item* FirstWithKey(const std::vector<Item*>& added, int key)
{
    for (Item* item : added)
        if (item->key == key)
            return item;
    return nullptr;
}

void ExpectSameAsTheList(const ItemIndex& index, const std::vector<Item*>& added, int keys, const char* step)
{
    ASSERT_EQ(index.Count(), int(added.size())) << step;
    for (int key = 0; key < keys; ++key)
        ASSERT_EQ(index.Find(key), FirstWithKey(added, key)) << step << ", key " << key;
    // Every item once; equal keys in the order they were added.
    std::map<int, std::vector<Item*>> visited;
    index.ForEach([&](Item* item) { visited[item->key].push_back(item); });
    for (const auto& [key, items] : visited) {
        std::vector<Item*> expected;
        for (Item* item : added)
            if (item->key == key)
                expected.push_back(item);
        ASSERT_EQ(items, expected) << step << ", key " << key;
    }
}

}  // namespace

TEST(HashedIndexTest, FirstAddedOfEqualKeysThroughAddsRemovalsAndKeyChanges)
{
    const struct {
        Spread spread;
        const char* name;
    } cases[] = {
        {Spread::Good, "well spread"},
        {Spread::FewRuns, "three runs"},
        {Spread::OneRun, "one run"},
        {Spread::WrapsAtTheEnd, "runs wrapping past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gSpread = c.spread;
        constexpr int kKeys = 12;
        std::vector<std::unique_ptr<Item>> items;
        std::vector<Item*> added;  // in the order of adding
        ItemIndex index;
        std::mt19937 random(1234);
        for (int step = 0; step < 3000; ++step) {
            const int choice = int(random() % 10);
            if (choice < 5 || added.empty()) {
                items.push_back(std::make_unique<Item>(Item{int(random() % kKeys)}));
                index.Add(items.back().get());
                added.push_back(items.back().get());
            } else if (choice < 8) {
                const size_t at = random() % added.size();
                ASSERT_TRUE(index.Remove(added[at]));
                added.erase(added.begin() + long(at));
            } else {
                // A key change: out under the old key, back under the new one (now the last added).
                const size_t at = random() % added.size();
                Item* item = added[at];
                ASSERT_TRUE(index.Remove(item));
                item->key = int(random() % kKeys);
                index.Add(item);
                added.erase(added.begin() + long(at));
                added.push_back(item);
            }
            ExpectSameAsTheList(index, added, kKeys, "after a step");
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // An item that is not there is not removed, even under a key others carry.
        Item stranger{3};
        EXPECT_FALSE(index.Remove(&stranger));
        ExpectSameAsTheList(index, added, kKeys, "after the refused removal");
        index.Clear();
        added.clear();
        ExpectSameAsTheList(index, added, kKeys, "after clearing");
        Item again{5};
        index.Add(&again);
        EXPECT_EQ(index.Find(5), &again);
    }
    gSpread = Spread::Good;
}

TEST(HashedIndexTest, AnEmptyIndexFindsAndRemovesNothing)
{
    ItemIndex index;
    Item item{1};
    EXPECT_EQ(index.Find(1), nullptr);
    EXPECT_FALSE(index.Remove(&item));
    EXPECT_TRUE(index.IsEmpty());
}

// Names are equal and hash alike when they differ only in the case of ASCII
// letters or beyond the limit, as the indexes that compare them that way need.
TEST(HashedIndexTest, TextEqualityAndHashFoldAsciiCaseAndStopAtTheLimit)
{
    const struct {
        const char* a;
        const char* b;
        size_t limit;
    } alike[] = {
        {"Tower_001", "tOWER_001", 4095},
        {"", nullptr, 4095},
        {"abcdef", "ABCxyz", 3},
        {"Z@[`{", "z@[`{", 4095},
    };
    for (const auto& c : alike) {
        EXPECT_TRUE(EqualTextIgnoringCase(c.a, c.b, c.limit)) << c.a;
        EXPECT_EQ(HashTextIgnoringCase(c.a, c.limit), HashTextIgnoringCase(c.b, c.limit)) << c.a;
    }
    // Every character, alone and eight at a time, hashes as its lower-case form.
    for (int c = 1; c < 256; ++c) {
        const char lower = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const std::string text(11, char(c));
        const std::string folded(11, lower);
        EXPECT_EQ(HashTextIgnoringCase(text.c_str(), 4095), HashTextIgnoringCase(folded.c_str(), 4095)) << c;
        EXPECT_TRUE(EqualTextIgnoringCase(text.c_str(), folded.c_str(), 4095)) << c;
    }
    // Letters are the only characters folded ('@' and '`' sit next to 'A'
    // and 'a', '[' and '{' next to 'Z' and 'z'; 0xC1 and 0xE1 are 'A' and
    // 'a' with the high bit), and a name is not equal to its own beginning.
    const struct {
        const char* a;
        const char* b;
    } different[] = {{"@", "`"},
                     {"Tower_[@]", "Tower_{`]"},
                     {"\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1", "\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1"},
                     {"Tower_001", "Tower_002"},
                     {"Tower", "Tow"},
                     {"Tow", "Tower"},
                     {"a", nullptr}};
    for (const auto& c : different) {
        EXPECT_FALSE(EqualTextIgnoringCase(c.a, c.b, 4095)) << c.a;
        EXPECT_NE(HashTextIgnoringCase(c.a, 4095), HashTextIgnoringCase(c.b, 4095)) << c.a;
    }
}
