#include "scene/sfx/SFXBlockPool.h"

#include "core/base/Memory.h"

#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRIN_SFX_BLOCKS_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOVRIN_SFX_BLOCKS_POISON 1
#endif

#ifdef TOVRIN_SFX_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kClasses = SFXBlockPool::kLargestBlock / SFXBlockPool::kClassBytes;

// A parked block holds the link to the next one of its class in its first bytes.
struct ParkedBlock {
    ParkedBlock* next;
};

struct Pool {
    std::mutex lock;
    ParkedBlock* heads[kClasses] = {};
    size_t parked[kClasses] = {};
    size_t capacity = SFXBlockPool::kDefaultCapacity;
    size_t parkedTotal = 0;
    uint64_t reused = 0;
};

// Never destroyed: an effect may end while the program's statics go.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

// The class of a block of bytes; kClasses for one the pool does not keep.
size_t ClassOf(size_t bytes)
{
    if (bytes == 0 || bytes > SFXBlockPool::kLargestBlock)
        return kClasses;
    return (bytes - 1) / SFXBlockPool::kClassBytes;
}

size_t BytesOfClass(size_t index)
{
    return (index + 1) * SFXBlockPool::kClassBytes;
}

void Poison(void* block, size_t bytes)
{
#ifdef TOVRIN_SFX_BLOCKS_POISON
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unpoison(void* block, size_t bytes)
{
#ifdef TOVRIN_SFX_BLOCKS_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void FreeParkedAbove(Pool& pool, size_t keep)
{
    for (size_t index = 0; index < kClasses; ++index) {
        while (pool.heads[index] && pool.parked[index] > keep) {
            ParkedBlock* block = pool.heads[index];
            Unpoison(block, BytesOfClass(index));
            pool.heads[index] = block->next;
            --pool.parked[index];
            --pool.parkedTotal;
            MemoryFree(block);
        }
    }
}

}  // namespace

void* SFXBlockPool::Take(size_t bytes)
{
    const size_t index = ClassOf(bytes);
    if (index == kClasses)
        return MemoryAllocate(bytes);
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (ParkedBlock* block = pool.heads[index]) {
            Unpoison(block, BytesOfClass(index));
            pool.heads[index] = block->next;
            --pool.parked[index];
            --pool.parkedTotal;
            ++pool.reused;
            return block;
        }
    }
    // The whole class's size, so that any block of the class serves any request of it.
    return MemoryAllocate(BytesOfClass(index));
}

void SFXBlockPool::Give(void* block, size_t bytes)
{
    if (!block)
        return;
    const size_t index = ClassOf(bytes);
    if (index != kClasses) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.parked[index] < pool.capacity) {
            auto* parked = static_cast<ParkedBlock*>(block);
            parked->next = pool.heads[index];
            pool.heads[index] = parked;
            ++pool.parked[index];
            ++pool.parkedTotal;
            // The link stays readable so the leak checker follows the chain.
            Poison(static_cast<char*>(block) + sizeof(ParkedBlock), BytesOfClass(index) - sizeof(ParkedBlock));
            return;
        }
    }
    MemoryFree(block);
}

size_t SFXBlockPool::GetParkedCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.parkedTotal;
}

uint64_t SFXBlockPool::GetReuseCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.reused;
}

void SFXBlockPool::Trim()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    FreeParkedAbove(pool, 0);
}

void SFXBlockPool::SetCapacity(size_t blocks)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.capacity = blocks;
    FreeParkedAbove(pool, blocks);
}
