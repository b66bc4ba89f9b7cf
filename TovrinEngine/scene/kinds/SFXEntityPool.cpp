#include "scene/kinds/SFXEntityPool.h"

#include "core/base/Memory.h"

#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRIN_SFX_POOL_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOVRIN_SFX_POOL_POISON 1
#endif

#ifdef TOVRIN_SFX_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A parked block holds the link to the next one in its first bytes.
struct ParkedBlock {
    ParkedBlock* next;
};

struct Pool {
    std::mutex lock;
    ParkedBlock* head = nullptr;
    size_t parked = 0;
    size_t blockBytes = 0;  // the size every parked block has
    size_t capacity = SFXEntityPool::kDefaultCapacity;
    uint64_t reused = 0;
};

// Never destroyed: an effect may end while the program's statics go.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

void Poison(void* block, size_t bytes)
{
#ifdef TOVRIN_SFX_POOL_POISON
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unpoison(void* block, size_t bytes)
{
#ifdef TOVRIN_SFX_POOL_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

void* SFXEntityPool::Take(size_t bytes)
{
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.head && bytes == pool.blockBytes) {
            ParkedBlock* block = pool.head;
            pool.head = block->next;
            --pool.parked;
            ++pool.reused;
            Unpoison(block, bytes);
            return block;
        }
    }
    return MemoryAllocate(bytes < sizeof(ParkedBlock) ? sizeof(ParkedBlock) : bytes);
}

void SFXEntityPool::Give(void* block, size_t bytes)
{
    if (!block)
        return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.parked == 0)
            pool.blockBytes = bytes;
        if (bytes == pool.blockBytes && bytes >= sizeof(ParkedBlock) && pool.parked < pool.capacity) {
            auto* parked = static_cast<ParkedBlock*>(block);
            parked->next = pool.head;
            pool.head = parked;
            ++pool.parked;
            // The link stays readable so the leak checker follows the chain
            // of parked blocks; the rest of the old entity is poisoned.
            Poison(static_cast<char*>(block) + sizeof(ParkedBlock), bytes - sizeof(ParkedBlock));
            return;
        }
    }
    MemoryFree(block);
}

size_t SFXEntityPool::GetParkedCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.parked;
}

uint64_t SFXEntityPool::GetReuseCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.reused;
}

namespace {

void FreeParkedAbove(Pool& pool, size_t keep)
{
    while (pool.head && pool.parked > keep) {
        ParkedBlock* block = pool.head;
        Unpoison(block, pool.blockBytes);
        pool.head = block->next;
        --pool.parked;
        MemoryFree(block);
    }
}

}  // namespace

void SFXEntityPool::Trim()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    FreeParkedAbove(pool, 0);
}

void SFXEntityPool::SetCapacity(size_t blocks)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.capacity = blocks;
    FreeParkedAbove(pool, blocks);
}
