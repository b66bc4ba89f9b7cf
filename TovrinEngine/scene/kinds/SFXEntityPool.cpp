/*
 * Recycles the memory of ended effects through one pool guarded by a mutex. Give parks a block and
 * Take hands one out again, and both go to the heap, outside the lock, when the pool can't serve
 * them. The pool holds blocks of a single size at a time, so a request of another size is served
 * from the heap.
 */
#include "scene/kinds/SFXEntityPool.h"

#include "core/base/Memory.h"
#include "core/base/ParkedBlocks.h"

#include <mutex>

namespace {

struct Pool {
    std::mutex lock;
    ParkedBlocks parked;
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

}  // namespace

void* SFXEntityPool::Take(size_t bytes)
{
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.parked.GetCount() > 0 && bytes == pool.blockBytes) {
            ++pool.reused;
            return pool.parked.Take(bytes);
        }
    }
    return MemoryAllocate(bytes < ParkedBlocks::kMinBlockBytes ? ParkedBlocks::kMinBlockBytes : bytes);
}

void SFXEntityPool::Give(void* block, size_t bytes)
{
    if (!block)
        return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        // An empty pool adopts the size of the next block given. If that is 512 bytes and the
        // block is parked, a 640-byte block goes to the heap until the pool is empty again. The
        // size is set even when the block isn't parked, which does no harm, since Take checks the
        // count first.
        if (pool.parked.GetCount() == 0)
            pool.blockBytes = bytes;
        if (bytes == pool.blockBytes && bytes >= ParkedBlocks::kMinBlockBytes &&
            pool.parked.GetCount() < pool.capacity) {
            pool.parked.Park(block, bytes);
            return;
        }
    }
    MemoryFree(block);
}

size_t SFXEntityPool::GetParkedCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.parked.GetCount();
}

uint64_t SFXEntityPool::GetReuseCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.reused;
}

void SFXEntityPool::Trim()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.parked.FreeAbove(0, pool.blockBytes);
}

void SFXEntityPool::SetCapacity(size_t blocks)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.capacity = blocks;
    pool.parked.FreeAbove(blocks, pool.blockBytes);
}
