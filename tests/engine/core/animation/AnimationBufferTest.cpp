#include "core/animation/AnimationBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(AnimationBufferTest, RoundsRequestsToSixteenBytesAndAlignsThem)
{
    AnimationBuffer buffer;
    buffer.Init(256);
    void* a = nullptr;
    void* b = nullptr;
    uint32_t generation = 0;
    ASSERT_TRUE(buffer.Allocate(1, a, generation));
    EXPECT_EQ(buffer.GetOffset(), 16u);  // one byte consumes a whole 16-byte slot
    ASSERT_TRUE(buffer.Allocate(17, b, generation));
    EXPECT_EQ(buffer.GetOffset(), 48u);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
}

TEST(AnimationBufferTest, WrapInvalidatesEarlierRegionsAndNewStepRestarts)
{
    AnimationBuffer buffer;
    buffer.Init(64);
    void* region = nullptr;
    uint32_t first = 0;
    uint32_t second = 0;
    // A request of exactly the capacity fits from offset 0 ...
    ASSERT_TRUE(buffer.Allocate(64, region, first));
    EXPECT_EQ(buffer.GetOffset(), 64u);
    // ... and the next one wraps, bumping the generation.
    ASSERT_TRUE(buffer.Allocate(16, region, second));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(buffer.GetOffset(), 16u);

    buffer.NewStep();
    EXPECT_EQ(buffer.GetOffset(), 0u);
    EXPECT_EQ(buffer.GetGeneration(), second + 1);
}

TEST(AnimationBufferTest, RefusesMoreThanTheWholeBufferAndWorksWithoutOne)
{
    AnimationBuffer buffer;
    void* region = nullptr;
    uint32_t generation = 0;
    EXPECT_FALSE(buffer.Allocate(16, region, generation));  // never initialised
    buffer.Init(64);
    EXPECT_FALSE(buffer.Allocate(65, region, generation));
    EXPECT_EQ(buffer.GetOffset(), 0u);
    buffer.Init(4096);  // a second Init keeps the first block
    EXPECT_EQ(buffer.GetCapacity(), 64u);
    buffer.Release();
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_FALSE(buffer.Allocate(16, region, generation));
}

}  // namespace
