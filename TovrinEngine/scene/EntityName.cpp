/*
 * Keeps the text of entity names in blocks that are recycled through one pool shared by all
 * threads. Set first gives up the old block through Clear, then takes a parked block of the
 * fitting size or, when none is parked, allocates one. Clear parks the block again, or frees it
 * when it has no size class or its class is full. The recorded block size links the two, because
 * it alone tells Clear where a block belongs.
 */
#include "scene/EntityName.h"

#include "core/base/Memory.h"
#include "core/base/ParkedBlocks.h"

#include <cstring>
#include <mutex>

namespace {

// Must stay in ascending order, since ClassOf takes the first size that fits.
constexpr size_t kClassBytes[] = {32, 64, 128, 256};
constexpr size_t kClassCount = sizeof(kClassBytes) / sizeof(kClassBytes[0]);
// At most this many blocks parked per size; further ones go back to the heap.
constexpr size_t kClassCapacity = 8192;

struct Pool {
    std::mutex lock;
    ParkedBlocks parked[kClassCount];
};

// Never destroyed: an entity may end while the program's statics go.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

// Gives the index of the smallest class that holds the bytes, or -1 above 256. A name of 32
// characters needs 33 bytes with its zero, so it gets class 1, a block of 64.
int ClassOf(size_t bytes)
{
    for (size_t i = 0; i < kClassCount; ++i)
        if (bytes <= kClassBytes[i])
            return int(i);
    return -1;
}

}  // namespace

void EntityName::Set(const char* text)
{
    Clear();
    if (!text || !text[0])
        return;
    const size_t bytes = std::strlen(text) + 1;
    const int sizeClass = ClassOf(bytes);
    char* block = nullptr;
    if (sizeClass >= 0) {
        const size_t classBytes = kClassBytes[sizeClass];
        {
            Pool& pool = ThePool();
            std::lock_guard<std::mutex> guard(pool.lock);
            block = static_cast<char*>(pool.parked[sizeClass].Take(classBytes));
        }
        if (!block)
            block = static_cast<char*>(MemoryAllocate(classBytes));
        // The full class size is stored, not the text length, so that ClassOf in Clear finds the
        // same class again.
        blockBytes_ = uint32_t(classBytes);
    } else {
        block = static_cast<char*>(MemoryAllocate(bytes));
        blockBytes_ = 0;
    }
    std::memcpy(block, text, bytes);
    text_ = block;
}

void EntityName::Clear()
{
    if (!text_)
        return;
    char* block = text_;
    text_ = nullptr;
    const int sizeClass = blockBytes_ ? ClassOf(blockBytes_) : -1;
    blockBytes_ = 0;
    if (sizeClass >= 0) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        // A full class falls through to MemoryFree below, outside the lock.
        if (pool.parked[sizeClass].GetCount() < kClassCapacity) {
            pool.parked[sizeClass].Park(block, kClassBytes[sizeClass]);
            return;
        }
    }
    MemoryFree(block);
}

size_t EntityName::GetParkedCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    size_t count = 0;
    for (const ParkedBlocks& parked : pool.parked)
        count += parked.GetCount();
    return count;
}

void EntityName::Trim()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (size_t i = 0; i < kClassCount; ++i)
        pool.parked[i].FreeAbove(0, kClassBytes[i]);
}
