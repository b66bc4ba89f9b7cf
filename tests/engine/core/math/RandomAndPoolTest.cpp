#include "core/math/CatmullRom.h"
#include "core/math/FixedBlockPool.h"
#include "core/math/RandomGenerator.h"

#include <gtest/gtest.h>

TEST(RandomGeneratorTest, FirstValuesFromAKnownSeed)
{
    // s <- s * 214013 + 2531011 (mod 2^32), worked out independently:
    // 12345 -> 2644521496 -> 1255958651 -> 3837989202 -> 1449997005.
    RandomGenerator random;
    random.SetState(12345);
    const uint32_t expectedStates[] = {2644521496u, 1255958651u, 3837989202u, 1449997005u};
    for (int i = 0; i < 4; ++i) {
        // A draw steps the state, then uses the new one.
        EXPECT_EQ(random.DrawFloat(), float(expectedStates[i] >> 16) / 65536.0f) << i;
        EXPECT_EQ(random.GetState(), expectedStates[i]) << i;
    }

    random.SetState(0);
    EXPECT_EQ(random.DrawFloat(), 38.0f / 65536.0f);  // 2531011 >> 16 = 38
    EXPECT_EQ(random.GetState(), 2531011u);

    random.SetState(2644521496u);
    EXPECT_EQ(random.DrawIndex(10), 1u);  // 1255958651 mod 10
    EXPECT_EQ(random.GetState(), 1255958651u);
    EXPECT_EQ(random.DrawIndex(0), 0u);
}

TEST(RandomGeneratorTest, LanesStepIndependently)
{
    RandomGenerator random;
    for (int lane = 0; lane < RandomGenerator::LANE_COUNT; ++lane)
        random.SetState(uint32_t(lane) * 1000u, lane);
    const Vector draws = random.DrawFloat4();
    EXPECT_EQ(draws.x, 38.0f / 65536.0f);  // lane 0 started at 0
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(random.GetState(lane), uint32_t(lane) * 1000u * 214013u + 2531011u) << lane;
    EXPECT_EQ(random.GetState(4), 4000u);  // lane 4 is only seeded, never drawn by DrawFloat4

    RandomGenerator seeded;
    seeded.Seed();
    const float value = seeded.DrawFloat();
    EXPECT_GE(value, 0.0f);
    EXPECT_LT(value, 1.0f);
}

TEST(RandomGeneratorTest, OneSeedFixesEveryLaneWhateverTheLanesHeld)
{
    // A seeded run starts from a generator the clock seeded at start-up: the
    // seed must fix all five lanes, not lane 0 alone, or a four-lane draw
    // differs from run to run.
    RandomGenerator clockSeeded;
    clockSeeded.Seed();
    RandomGenerator other;
    for (int lane = 0; lane < RandomGenerator::LANE_COUNT; ++lane)
        other.SetState(0xDEADBEEFu + uint32_t(lane) * 7u, lane);
    clockSeeded.Seed(2024u);
    other.Seed(2024u);
    // Lane 0 is the seed itself (a seeded run's lane-0 draws stay as they
    // were); the others are mixed from it, worked out independently.
    const uint32_t expected[RandomGenerator::LANE_COUNT] = {2024u, 461373645u, 1355669510u, 4129072559u, 1997079647u};
    for (int lane = 0; lane < RandomGenerator::LANE_COUNT; ++lane) {
        EXPECT_EQ(clockSeeded.GetState(lane), expected[lane]) << lane;
        EXPECT_EQ(other.GetState(lane), expected[lane]) << lane;
    }
    for (int i = 0; i < 8; ++i) {
        const Vector a = clockSeeded.DrawFloat4();
        const Vector b = other.DrawFloat4();
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << i;
    }

    // Neighbouring seeds start every lane apart, and no two lanes of one
    // seed start alike.
    RandomGenerator next;
    next.Seed(2025u);
    for (int lane = 0; lane < RandomGenerator::LANE_COUNT; ++lane) {
        EXPECT_NE(next.GetState(lane), expected[lane]) << lane;
        for (int earlier = 0; earlier < lane; ++earlier)
            EXPECT_NE(next.GetState(lane), next.GetState(earlier)) << lane << " " << earlier;
    }
}

TEST(FixedBlockPoolTest, HandsOutTheHighestIndexFirstAndReusesFreedBlocks)
{
    FixedBlockPool pool(16, 3);
    ASSERT_TRUE(pool.IsInitialized());
    auto* b2 = static_cast<uint8_t*>(pool.Allocate());
    auto* b1 = static_cast<uint8_t*>(pool.Allocate());
    auto* b0 = static_cast<uint8_t*>(pool.Allocate());
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(b1 - b0, 16);
    EXPECT_EQ(b2 - b0, 32);

    EXPECT_TRUE(pool.Free(b1));
    EXPECT_EQ(pool.Allocate(), b1);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

TEST(FixedBlockPoolTest, RefusesFreesItCannotAccept)
{
    FixedBlockPool pool(32, 2);
    void* a = pool.Allocate();
    EXPECT_TRUE(pool.Free(a));
    // Nothing is out any more: one more free would run past the free stack.
    EXPECT_FALSE(pool.Free(a));
    EXPECT_EQ(pool.GetFreeCount(), 2u);

    int foreign = 0;
    EXPECT_FALSE(pool.Free(&foreign));
    void* b = pool.Allocate();
    EXPECT_FALSE(pool.Free(static_cast<uint8_t*>(b) + 1));  // not the start of a block
    EXPECT_FALSE(pool.Free(nullptr));
    EXPECT_EQ(pool.GetFreeCount(), 1u);
}

TEST(FixedBlockPoolTest, CapacityIsBoundBySixteenBitIndices)
{
    FixedBlockPool pool;
    EXPECT_FALSE(pool.Initialize(4, 65537));
    EXPECT_FALSE(pool.Initialize(0, 4));
    EXPECT_FALSE(pool.Initialize(4, 0));
    ASSERT_TRUE(pool.Initialize(1, 65536));
    auto* first = static_cast<uint8_t*>(pool.Allocate());
    auto* second = static_cast<uint8_t*>(pool.Allocate());
    EXPECT_EQ(first - second, 1);  // index 65535, then 65534
    pool.Release();
    EXPECT_FALSE(pool.IsInitialized());
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(CatmullRomTest, PointsAndTangentsAtKnownParameters)
{
    const Vector p0(0, 0, 0, 1), p1(1, 0, 0, 1), p2(2, 1, 0, 1), p3(3, 1, 0, 1);
    struct Case {
        float t;
        Vector point;
        Vector tangent;
    };
    // Worked by hand from 0.5 (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2
    // + (3 P1 - P0 - 3 P2 + P3) t^3) and its derivative.
    const Case cases[] = {
        {0.0f, p1, Vector(1, 0.5f, 0, 0)},
        {0.25f, Vector(1.25f, 0.203125f, 0, 1), Vector(1, 1.0625f, 0, 0)},
        {0.5f, Vector(1.5f, 0.5f, 0, 1), Vector(1, 1.25f, 0, 0)},
        {1.0f, p2, Vector(1, 0.5f, 0, 0)},
    };
    for (const Case& c : cases) {
        const Vector point = CatmullRom(p0, p1, p2, p3, c.t);
        const Vector tangent = CatmullRomTangent(p0, p1, p2, p3, c.t);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_NEAR(point[lane], c.point[lane], 1e-6f) << "t " << c.t << " lane " << lane;
            EXPECT_NEAR(tangent[lane], c.tangent[lane], 1e-6f) << "t " << c.t << " lane " << lane;
        }
    }
}

TEST(CatmullRomTest, ClosestPointSamplesThePiece)
{
    // Equally spaced points on a line: the piece is P1 + t (P2 - P1).
    const Vector p0(0, 0, 0, 1), p1(1, 0, 0, 1), p2(2, 0, 0, 1), p3(3, 0, 0, 1);
    EXPECT_EQ(CatmullRom(p0, p1, p2, p3, 0.5f), Vector(1.5f, 0, 0, 1));
    EXPECT_EQ(CatmullRomTangent(p0, p1, p2, p3, 0.3f), Vector(1, 0, 0, 0));

    CatmullRomClosestPoint atEnd = ClosestPointOnCatmullRom(p2, p0, p1, p2, p3);
    EXPECT_EQ(atEnd.t, 1.0f);
    EXPECT_NEAR(atEnd.length, 1.0f, 1e-5f);
    EXPECT_EQ(atEnd.point, p2);

    // Exactly between samples 0 and 1 (x = 1 + 1/256): the earlier one wins.
    CatmullRomClosestPoint tie = ClosestPointOnCatmullRom(Vector(1.0f + 1.0f / 256.0f, 3, 0, 1), p0, p1, p2, p3);
    EXPECT_EQ(tie.t, 0.0f);
    EXPECT_EQ(tie.length, 0.0f);

    CatmullRomClosestPoint middle = ClosestPointOnCatmullRom(Vector(1.5f, -2, 0, 1), p0, p1, p2, p3);
    EXPECT_EQ(middle.t, 0.5f);
    EXPECT_NEAR(middle.length, 0.5f, 1e-5f);
}
