/*
 * Wraps malloc and free with one process-wide count of live blocks and routes the global operator
 * new and delete through the same pair. Allocation ends in MemoryTryAllocate and release in
 * MemoryFree, so the count changes in just those two places. The plain forms of new stop the
 * program on failure instead of throwing, while the nothrow forms hand back null.
 */
#include "core/base/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gLiveBlocks{0};

[[noreturn]] void StopOnExhaustedHeap(size_t size)
{
    // The console may itself need memory, so write straight to stderr.
    std::fprintf(stderr, "MemoryAllocate: out of memory allocating %zu bytes\n", size);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void* MemoryTryAllocate(size_t size)
{
    // malloc(0) may return null, which callers would take for an exhausted heap, so a request for
    // 0 bytes asks for 1.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* MemoryAllocate(size_t size)
{
    void* block = MemoryTryAllocate(size);
    if (!block)
        StopOnExhaustedHeap(size);
    return block;
}

bool MemoryCheckedMultiply(size_t count, size_t elementSize, size_t& result)
{
    size_t product = 0;
    // With a 64-bit size_t, 2^32 elements of 2^32 bytes are refused here instead of wrapping to 0.
    if (__builtin_mul_overflow(count, elementSize, &product))
        return false;
    result = product;
    return true;
}

void* MemoryAllocateArray(size_t count, size_t elementSize)
{
    size_t size = 0;
    if (!MemoryCheckedMultiply(count, elementSize, size)) {
        std::fprintf(stderr, "MemoryAllocate: array of %zu elements of %zu bytes does not fit in memory\n", count,
                     elementSize);
        std::fflush(stderr);
        std::abort();
    }
    return MemoryAllocate(size);
}

void MemoryFree(void* block)
{
    // Null was never counted, so it must leave before the decrement or the count would drift.
    if (!block)
        return;
    gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

size_t MemoryLiveBlockCount()
{
    return gLiveBlocks.load(std::memory_order_relaxed);
}

// The program's object allocation forwards to the engine heap.
void* operator new(size_t size)
{
    return MemoryAllocate(size);
}
void* operator new[](size_t size)
{
    return MemoryAllocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return MemoryTryAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return MemoryTryAllocate(size);
}
void operator delete(void* block) noexcept
{
    MemoryFree(block);
}
void operator delete[](void* block) noexcept
{
    MemoryFree(block);
}
// The sized forms ignore the size, because free needs the block alone.
void operator delete(void* block, size_t) noexcept
{
    MemoryFree(block);
}
void operator delete[](void* block, size_t) noexcept
{
    MemoryFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    MemoryFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    MemoryFree(block);
}
