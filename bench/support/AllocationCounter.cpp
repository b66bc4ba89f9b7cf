// The program's malloc, calloc and realloc: the C library's own, with a
// count. free and the aligned forms stay the library's: the blocks are the
// library's either way.

#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

uint64_t CountedAllocations()
{
    return gAllocations.load(std::memory_order_relaxed);
}

extern "C" {

void* malloc(size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

}  // extern "C"
