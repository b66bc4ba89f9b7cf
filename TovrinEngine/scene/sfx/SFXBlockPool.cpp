/*
 * Parks freed blocks in 128 classes, 16 bytes apart, and serves later requests from them. Take and
 * Give both derive the class from the byte count, so a block must come back with the size it was
 * requested with. One mutex guards the class lists, the capacity and the counters; Take and Give
 * call the heap only after releasing it.
 */
#include "scene/sfx/SFXBlockPool.h"

#include "core/base/Memory.h"
#include "core/base/ParkedBlocks.h"

#include <mutex>

namespace {

constexpr size_t kClasses = SFXBlockPool::kLargestBlock / SFXBlockPool::kClassBytes;

struct Pool {
    std::mutex lock;
    ParkedBlocks classes[kClasses];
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
    // Zero has to be caught here, as bytes - 1 would wrap around below.
    if (bytes == 0 || bytes > SFXBlockPool::kLargestBlock)
        return kClasses;
    // Subtracting one keeps exact multiples in their own class: 1 to 16 bytes give class 0, 17
    // gives 1 and 2048 gives 127.
    return (bytes - 1) / SFXBlockPool::kClassBytes;
}

size_t BytesOfClass(size_t index)
{
    return (index + 1) * SFXBlockPool::kClassBytes;
}

void FreeParkedAbove(Pool& pool, size_t keep)
{
    for (size_t index = 0; index < kClasses; ++index) {
        const size_t before = pool.classes[index].GetCount();
        pool.classes[index].FreeAbove(keep, BytesOfClass(index));
        // The counts before and after tell how many blocks were freed, keeping parkedTotal equal
        // to the sum over the classes.
        pool.parkedTotal -= before - pool.classes[index].GetCount();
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
        if (void* block = pool.classes[index].Take(BytesOfClass(index))) {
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
        // A full class falls through to the heap, where its blocks came from in the first place.
        if (pool.classes[index].GetCount() < pool.capacity) {
            pool.classes[index].Park(block, BytesOfClass(index));
            ++pool.parkedTotal;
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
    // Lowering the capacity frees the surplus now; raising it only affects later calls of Give.
    FreeParkedAbove(pool, blocks);
}
