#pragma once
// A pool of equal blocks carved from one allocation, with a stack of free
// block indices (16-bit, so at most 65536 blocks). The sound engine keeps its
// static OpenAL buffers here. Allocation pops the top of the stack, so the
// first block handed out is the one with the highest index and a freed block
// is the next one handed out again.
//
// Used by one thread at a time (its owner's).

#include <cstdint>

class FixedBlockPool {
public:
    static constexpr uint32_t MAX_BLOCKS = 65536;

    FixedBlockPool() = default;
    // Initialize(blockSize, count); check IsInitialized.
    FixedBlockPool(uint32_t blockSize, uint32_t count) { Initialize(blockSize, count); }
    ~FixedBlockPool() { Release(); }
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // Allocates the storage (not cleared) and the free stack 0..count-1.
    // False, with a log line, for a zero size, a count of 0 or above
    // MAX_BLOCKS, or when the heap cannot supply the storage. Releases any
    // previous storage first.
    bool Initialize(uint32_t blockSize, uint32_t count);
    // Frees the stack and the storage; blocks still out become invalid.
    void Release();
    bool IsInitialized() const { return storage_ != nullptr; }

    // A block, or null when every block is out.
    void* Allocate();
    // Returns a block to the pool. Refuses (false, one log line) a pointer
    // that is not the start of one of this pool's blocks, and a free beyond
    // the number of blocks handed out. A block freed twice while other blocks
    // are still out cannot be told apart and is not detected.
    bool Free(void* block);

    uint32_t GetBlockSize() const { return blockSize_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetFreeCount() const { return freeCount_; }

private:
    uint32_t blockSize_ = 0;
    uint32_t capacity_ = 0;
    uint8_t* storage_ = nullptr;
    uint16_t* freeStack_ = nullptr;
    uint32_t freeCount_ = 0;
};
