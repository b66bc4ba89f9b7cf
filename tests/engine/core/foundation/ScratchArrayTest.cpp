// ScratchArray lends each nesting depth its own kept array: nested scratches
// never share storage, a lent array is empty, its elements go when it is
// given back, and the next scratch at that depth gets the same storage back
// (so a warm path allocates nothing). Each thread keeps its own arrays.

#include "core/containers/ScratchArray.h"
#include "core/text/NameString.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ScratchArrayTest, NestedScratchesAreDistinctAndAWarmDepthKeepsItsStorage)
{
    const int* outerStorage = nullptr;
    const int* innerStorage = nullptr;
    {
        ScratchArray<int> outer;
        EXPECT_TRUE(outer->IsEmpty());
        for (int i = 0; i < 40; ++i)
            outer->Add(i);
        {
            ScratchArray<int> inner;
            EXPECT_NE(&*inner, &*outer);
            EXPECT_TRUE(inner->IsEmpty());
            inner->Add(-1);
            innerStorage = inner->Data();
        }
        // The inner scope left the outer's elements alone.
        ASSERT_EQ(outer->Count(), 40);
        EXPECT_EQ((*outer)[39], 39);
        outerStorage = outer->Data();
    }
    ScratchArray<int> again;
    EXPECT_TRUE(again->IsEmpty());
    EXPECT_EQ(again->Data(), outerStorage);
    EXPECT_GE(again->Capacity(), 40);
    ScratchArray<int> againInner;
    EXPECT_EQ(againInner->Data(), innerStorage);
}

TEST(ScratchArrayTest, ElementsAreReleasedWhenTheScratchIsGivenBack)
{
    NameString name("scratch-held");
    {
        ScratchArray<NameString> scratch;
        scratch->Add(name);
        scratch->Add(name);
        EXPECT_EQ(name.ReferenceCount(), 3u);
    }
    EXPECT_EQ(name.ReferenceCount(), 1u);
}

TEST(ScratchArrayTest, EachThreadLendsItsOwnArrays)
{
    ScratchArray<int> mine;
    mine->Add(7);
    const DynArray<int>* other = nullptr;
    int otherCount = -1;
    std::thread thread([&] {
        ScratchArray<int> theirs;
        other = &*theirs;
        otherCount = theirs->Count();
        theirs->Add(1);
    });
    thread.join();
    EXPECT_NE(other, &*mine);
    EXPECT_EQ(otherCount, 0);
    ASSERT_EQ(mine->Count(), 1);
    EXPECT_EQ((*mine)[0], 7);
}
