// Fingers of a touch screen become small, stable touch ids: distinct while
// down, whatever the platform's 64-bit names share in their low bits.

#include "platform/gl/TouchIds.h"

#include <gtest/gtest.h>

namespace {

TEST(TouchIdsTest, FingersKeepDistinctIdsWhileDownAndFreeThemWhenLifted)
{
    TouchIds ids(2);
    // Two names equal in their low 32 (and 16) bits: truncating them would
    // make one touch of two fingers.
    const int64_t first = int64_t(1) << 40;
    const int64_t second = (int64_t(2) << 40);
    EXPECT_EQ(ids.Begin(first), 2u);
    EXPECT_EQ(ids.Begin(second), 3u);
    EXPECT_EQ(ids.Begin(first), 2u) << "a finger already down keeps its id";
    EXPECT_EQ(ids.Find(second), 3u);
    EXPECT_EQ(ids.Find(12345), 0u) << "a finger that is not down";
    EXPECT_EQ(ids.End(first), 2u);
    EXPECT_EQ(ids.End(first), 0u) << "lifted once";
    EXPECT_EQ(ids.Begin(77), 2u) << "the lowest free id is taken again";
    EXPECT_EQ(ids.Count(), 2u);
}

}  // namespace
