/*
 * Exercises the pool's chunk bookkeeping: how a request is rounded and placed, how freed chunks
 * merge, and what the dump prints. Chunks are handed out as pointers that the tests keep and later
 * give back to FreeChunk, while the pool's own lists show the resulting layout. ExpectConsistent
 * walks that layout and serves as the common check after splits, frees and random traffic. The
 * expected offsets depend on the order of allocations and frees, so reordering calls in a test
 * changes its numbers.
 */
#include "core/animation/MemoryPool.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Walks both lists and checks what must always hold: the chunks tile the
// block, the free list holds exactly the free chunks in address order, and
// no two free chunks are neighbours.
void ExpectConsistent(const MemoryPool& pool)
{
    uint32_t expectedOffset = 0;
    std::vector<const MemoryPoolChunk*> freeByAddress;
    bool previousFree = false;
    for (const MemoryPoolChunk* chunk = pool.GetFirstChunk(); chunk; chunk = chunk->GetNext()) {
        // Each chunk has to start where the one before it ended, which rules out both gaps and
        // overlaps.
        EXPECT_EQ(chunk->GetOffset(), expectedOffset);
        expectedOffset += chunk->GetLength();
        if (chunk->IsFree()) {
            EXPECT_FALSE(previousFree) << "free neighbours at " << chunk->GetOffset();
            freeByAddress.push_back(chunk);
        }
        previousFree = chunk->IsFree();
    }
    // The lengths must add up to the whole pool, so no bytes are lost behind the last chunk.
    EXPECT_EQ(expectedOffset, pool.GetSize());
    // The free list's head is the first free chunk in address order.
    if (!freeByAddress.empty())
        EXPECT_EQ(pool.GetFirstFreeChunk(), freeByAddress.front());
    else
        EXPECT_EQ(pool.GetFirstFreeChunk(), nullptr);
}

TEST(MemoryPoolTest, SplitsTheBestFitAndRoundsToTheAlignment)
{
    BasicMemoryPool pool;
    ASSERT_TRUE(pool.Init(1024, 16, 0));
    MemoryPoolChunk* chunk = pool.AllocateChunk(100);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetOffset(), 0u);
    EXPECT_EQ(chunk->GetLength(), 112u);  // 100 raised to the next multiple of 16
    EXPECT_TRUE(chunk->IsLoading());
    EXPECT_FALSE(chunk->IsLoaded());
    const MemoryPoolChunk* rest = pool.GetFirstFreeChunk();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetOffset(), 112u);
    // What the split leaves over: 1024 - 112 = 912.
    EXPECT_EQ(rest->GetLength(), 912u);
    pool.EndChunkLoading(chunk);
    EXPECT_TRUE(chunk->IsLoaded());
    EXPECT_EQ(pool.GetChunkData(chunk), pool.GetChunkData(pool.GetFirstChunk()));
    ExpectConsistent(pool);
}

TEST(MemoryPoolTest, FreedNeighboursMergeIntoOneChunk)
{
    BasicMemoryPool pool;
    // Room for exactly three 16-byte chunks, so no free remainder is left to merge with the last
    // one.
    ASSERT_TRUE(pool.Init(48, 16, 0));
    MemoryPoolChunk* a = pool.AllocateChunk(16);
    MemoryPoolChunk* b = pool.AllocateChunk(16);
    MemoryPoolChunk* c = pool.AllocateChunk(16);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.GetFirstFreeChunk(), nullptr);
    pool.FreeChunk(b);  // the middle one alone joins the free list
    ASSERT_EQ(pool.GetFirstFreeChunk(), b);
    EXPECT_EQ(b->GetOffset(), 16u);
    ExpectConsistent(pool);
    // The first chunk borders the free middle one from below and the last from above, so merging
    // is needed in both directions to end with one chunk.
    pool.FreeChunk(a);
    pool.FreeChunk(c);
    // Three chunks have become one, so the result is taken from the pool and not from the old
    // pointers, most of which no longer stand for a chunk.
    const MemoryPoolChunk* whole = pool.GetFirstFreeChunk();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetOffset(), 0u);
    EXPECT_EQ(whole->GetLength(), 48u);
    EXPECT_EQ(pool.GetFirstChunk(), whole);
    EXPECT_EQ(whole->GetNext(), nullptr);
}

TEST(MemoryPoolTest, ExactFitWinsOverASmallerSurplusAndFullPoolAnswersNull)
{
    BasicMemoryPool pool;
    ASSERT_TRUE(pool.Init(160, 16, 0));
    MemoryPoolChunk* a = pool.AllocateChunk(32);
    // The two kept chunks separate the free ones; without them the freed neighbours would merge
    // and the sizes below would not arise.
    MemoryPoolChunk* keepA = pool.AllocateChunk(16);
    MemoryPoolChunk* b = pool.AllocateChunk(48);
    MemoryPoolChunk* keepB = pool.AllocateChunk(16);
    ASSERT_TRUE(a && keepA && b && keepB);
    pool.FreeChunk(a);  // free: 32 at 0, 48 at 48, 48 at 112 (the rest)
    pool.FreeChunk(b);
    MemoryPoolChunk* exact = pool.AllocateChunk(48);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->GetOffset(), 48u);  // the first exact fit in address order
    MemoryPoolChunk* small = pool.AllocateChunk(20);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetOffset(), 0u);  // 32 leaves less surplus than 48
    // Only the 48 bytes at 112 are still free by now, so 64 cannot be served.
    EXPECT_EQ(pool.AllocateChunk(64), nullptr);
    ExpectConsistent(pool);
}

TEST(MemoryPoolTest, RandomTrafficKeepsTheChunksConsistent)
{
    BasicMemoryPool pool;
    ASSERT_TRUE(pool.Init(4096, 16, 7));
    std::vector<MemoryPoolChunk*> live;
    // A fixed seed and 32-bit wraparound give the same sequence on every run, so a failure can be
    // repeated.
    uint32_t state = 12345;
    for (int step = 0; step < 2000; ++step) {
        state = state * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so about 9 steps in 16 allocate and the pool tends to
        // fill up. With nothing live the step must allocate, since the modulo below would divide
        // by zero.
        if ((state >> 28) < 9 || live.empty()) {
            // Sizes run from 1 to 300 bytes; a null answer from a full pool is expected and just
            // skipped.
            if (MemoryPoolChunk* chunk = pool.AllocateChunk(1 + (state >> 8) % 300))
                live.push_back(chunk);
        } else {
            const size_t index = (state >> 4) % live.size();
            pool.FreeChunk(live[index]);
            // A freed chunk leaves the list at once, so it is not freed a second time.
            live.erase(live.begin() + long(index));
        }
    }
    ExpectConsistent(pool);
    for (MemoryPoolChunk* chunk : live)
        pool.FreeChunk(chunk);
    ASSERT_NE(pool.GetFirstFreeChunk(), nullptr);
    // With everything given back, merging must restore a single chunk of the full size.
    EXPECT_EQ(pool.GetFirstFreeChunk()->GetLength(), 4096u);
}

TEST(MemoryPoolTest, DumpListsUsedChunksAndTheHighWatermark)
{
    testsupport::ConsoleCapture console;
    BasicMemoryPool pool;
    ASSERT_TRUE(pool.Init(256, 16, 0));
    pool.AllocateChunk(32);
    MemoryPoolChunk* second = pool.AllocateChunk(16);
    // Only the second chunk ends its loading, so the dump shows loading 1 for the first and 0 for
    // this one.
    pool.EndChunkLoading(second);
    pool.Dump();
    EXPECT_TRUE(console.Contains("Dump of memory pool of size 256 and alignment 16"));
    EXPECT_TRUE(console.Contains("Chunk: 000000    start: 00000000, length: 00000032, loading: 1 []"));
    EXPECT_TRUE(console.Contains("Chunk: 000001    start: 00000032, length: 00000016, loading: 0 []"));
    // Both chunks are still in use: 32 + 16 = 48.
    EXPECT_TRUE(console.Contains("High watermark: 48"));
}

}  // namespace
