/*
 * Backs the pool with two heap arrays: the block storage and a stack of free indices whose live
 * part is its first freeCount_ entries. Initialize fills the stack, Allocate turns the top index
 * into an address, and Free turns an address back into an index and pushes it.
 */
#include "core/math/FixedBlockPool.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

bool FixedBlockPool::Initialize(uint32_t blockSize, uint32_t count)
{
    // Release zeroes the counts and they are set again only after both allocations, so after a
    // failed call the pool is empty and Allocate returns null.
    Release();
    if (blockSize == 0 || count == 0 || count > MAX_BLOCKS) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FixedBlockPool: cannot make %u blocks of %u bytes", count, blockSize);
        return false;
    }
    size_t storageBytes = 0;
    if (!MemoryCheckedMultiply(blockSize, count, storageBytes)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FixedBlockPool: %u blocks of %u bytes overflow the address space", count,
                             blockSize);
        return false;
    }
    storage_ = static_cast<uint8_t*>(MemoryTryAllocate(storageBytes));
    if (!storage_) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FixedBlockPool: out of memory for %u blocks of %u bytes", count,
                             blockSize);
        return false;
    }
    freeStack_ = static_cast<uint16_t*>(MemoryAllocateArray(count, sizeof(uint16_t)));
    for (uint32_t i = 0; i < count; ++i)
        freeStack_[i] = uint16_t(i);  // 65536 blocks: index 65535 is the largest
    blockSize_ = blockSize;
    capacity_ = count;
    freeCount_ = count;
    return true;
}

void FixedBlockPool::Release()
{
    MemoryFree(freeStack_);
    MemoryFree(storage_);
    freeStack_ = nullptr;
    storage_ = nullptr;
    blockSize_ = capacity_ = freeCount_ = 0;
}

void* FixedBlockPool::Allocate()
{
    if (freeCount_ == 0)
        return nullptr;
    --freeCount_;
    // The index is widened before the multiplication so a large pool's offset is not cut to 32
    // bits.
    return storage_ + size_t(freeStack_[freeCount_]) * blockSize_;
}

bool FixedBlockPool::Free(void* block)
{
    const uint8_t* address = static_cast<const uint8_t*>(block);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(storage_);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // The tests run in this order so the modulo is reached only with storage present, when
    // blockSize_ is not zero. A null block falls below begin and is refused.
    if (!storage_ || at < begin || at >= begin + size_t(capacity_) * blockSize_ || (at - begin) % blockSize_ != 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FixedBlockPool: %p is not a block of this pool", block);
        return false;
    }
    if (freeCount_ >= capacity_) {
        // Every block is already back: this free would run past the stack.
        gConsole.PrintErrorf(CHANNEL_ENGINE, "FixedBlockPool: block %p freed while no block is out", block);
        return false;
    }
    // With 64-byte blocks, an offset of 192 pushes index 3.
    freeStack_[freeCount_++] = uint16_t((at - begin) / blockSize_);
    return true;
}
