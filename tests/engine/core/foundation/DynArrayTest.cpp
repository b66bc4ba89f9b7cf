/*
 * Pins how DynArray grows, how it treats reference-counted elements when storage moves or is
 * copied, and how its removals order what is left.
 */
#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <gtest/gtest.h>

TEST(DynArrayTest, GrowthDoublesFromTwoAndReserveIsExact)
{
    DynArray<int> values;
    // Capacity after each Add: the third takes it from 2 to 4, the fifth to 8 and the ninth to 16.
    const int expectedCapacity[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        values.Add(i);
        EXPECT_EQ(values.Capacity(), expectedCapacity[i]) << i;
    }
    values.Reserve(21);
    EXPECT_EQ(values.Capacity(), 21);
    values.Reserve(3);  // never below the count
    EXPECT_EQ(values.Capacity(), 9);
    EXPECT_EQ(values[8], 8);
}

TEST(DynArrayTest, StringsKeepTheirCountsWhenStorageMoves)
{
    DynArray<NameString> names;
    names.Add(NameString("grow-a"));
    names.Add(NameString("grow-b"));
    EXPECT_EQ(names[0].ReferenceCount(), 1u);
    const char* before = names[0].Get();
    names.Reserve(names.Capacity());  // same capacity: untouched
    EXPECT_EQ(names[0].Get(), before);
    names.Reserve(40);
    EXPECT_EQ(names[0].ReferenceCount(), 1u);
    EXPECT_EQ(names[1].ReferenceCount(), 1u);

    DynArray<NameString> copy;
    copy.Add(NameString("other"));
    copy = names;
    EXPECT_EQ(copy.Count(), 2);
    // Assignment shares the string instead of duplicating it, so the count is 2 until
    // copy.Release() gives its reference back.
    EXPECT_EQ(names[1].ReferenceCount(), 2u);
    copy.Release();
    EXPECT_EQ(names[1].ReferenceCount(), 1u);
}

TEST(DynArrayTest, InsertAndRemoveKeepOrder)
{
    DynArray<int> values;
    for (int v : {1, 2, 4})
        values.Add(v);
    values.Insert(2, 3);
    values.Insert(0, 0);
    ASSERT_EQ(values.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], i);
    values.RemoveAt(1);
    EXPECT_EQ(values[1], 2);
    // The values are now 0, 2, 3, 4; the last one moves into slot 0, leaving 4, 2, 3.
    values.RemoveAtSwap(0);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values.Count(), 3);
}
