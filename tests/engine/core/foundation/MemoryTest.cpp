/*
 * Checks the heap functions: the live block count around global new and delete, the multiply that
 * detects overflow, and how an impossible request ends, with null from the try form and process
 * death from the others.
 */
#include "core/base/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(MemoryTest, AllocatesAndFreesThroughTheEngineHeap)
{
    // Counts are taken back to back: the test framework allocates too.
    const size_t before = MemoryLiveBlockCount();
    void* block = ::operator new(64);
    const size_t during = MemoryLiveBlockCount();
    ::operator delete(block);
    MemoryFree(nullptr);  // allowed
    const size_t after = MemoryLiveBlockCount();
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(after, before);
}

TEST(MemoryTest, CheckedMultiplyRefusesOverflow)
{
    size_t result = 7;
    EXPECT_TRUE(MemoryCheckedMultiply(0x20000000u, 8, result));
    EXPECT_EQ(result, size_t(0x100000000ull));
    // With a 64-bit size_t the first factor is 2^63, so doubling it gives 2^64, one more than
    // fits.
    EXPECT_FALSE(MemoryCheckedMultiply(SIZE_MAX / 2 + 1, 2, result));
    EXPECT_EQ(result, size_t(0x100000000ull));  // unchanged on overflow
}

TEST(MemoryTest, TryAllocateAnswersNullForImpossibleSizes)
{
    EXPECT_EQ(MemoryTryAllocate(SIZE_MAX - 64), nullptr);
}

TEST(MemoryDeathTest, ExhaustedHeapStopsWithTheSize)
{
    // The number in the message is 2^64 - 1 - 64, so this expects a 64-bit size_t.
    EXPECT_DEATH(MemoryAllocate(SIZE_MAX - 64), "out of memory allocating 18446744073709551551 bytes");
    EXPECT_DEATH(MemoryAllocateArray(SIZE_MAX / 4, 8), "does not fit in memory");
}
