#include "core/animation/IdAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(IdAllocatorTest, ReleasesBelowTheMarkFoldBackIntoIt)
{
    IdAllocator ids;
    EXPECT_EQ(ids.Allocate(), 0u);
    EXPECT_EQ(ids.Allocate(), 1u);
    EXPECT_EQ(ids.Allocate(), 2u);
    ids.Free(1);  // not at the top: pushed
    EXPECT_EQ(ids.GetReleasedCount(), 1);
    ids.Free(2);  // the top: the mark drops to 2, then the released 1 folds in
    EXPECT_EQ(ids.GetHighMark(), 1u);
    EXPECT_EQ(ids.GetReleasedCount(), 0);
    EXPECT_EQ(ids.Allocate(), 1u);
    EXPECT_EQ(ids.Allocate(), 2u);
}

TEST(IdAllocatorTest, ReusesTheMostRecentlyReleasedIdFirst)
{
    IdAllocator ids;
    for (int i = 0; i < 5; ++i)
        ids.Allocate();
    ids.Free(0);
    ids.Free(2);
    EXPECT_EQ(ids.Allocate(), 2u);
    EXPECT_EQ(ids.Allocate(), 0u);
    EXPECT_EQ(ids.Allocate(), 5u);
}

}  // namespace
