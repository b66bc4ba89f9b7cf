#pragma once
// MemoryPool: a locked best-fit allocator over one fixed block (the sound
// engine places its sound data in one). The block is tiled without gaps by
// chunks in address order; the free chunks also form a list in address
// order, and a freed chunk merges with free neighbours, so no two free chunks
// are ever adjacent. Allocation walks the free list: an exact fit is taken at
// once, otherwise the chunk with the smallest surplus is split (its front
// becomes the new chunk).
//
// Chunks are objects of the pool's own kind (CreateChunk), so a user can hang
// its own data on them (the sound engine names its chunks for the dump).
// A chunk goes used+loading (allocated) -> used (EndChunkLoading) -> free.
//
// Threads: every operation takes the pool's recursive lock, so several
// threads may allocate and free concurrently.

#include "core/threads/SimpleCriticalSection.h"

#include <cstdint>

class MemoryPool;

class MemoryPoolChunk {
public:
    MemoryPoolChunk() = default;
    virtual ~MemoryPoolChunk() = default;
    MemoryPoolChunk(const MemoryPoolChunk&) = delete;
    MemoryPoolChunk& operator=(const MemoryPoolChunk&) = delete;

    // Text for the dump; none in the base.
    virtual const char* GetName() const { return nullptr; }
    virtual bool IsLoaded() const { return loading_ == 0; }
    virtual void SetOffset(uint32_t offset) { offset_ = offset; }

    uint32_t GetOffset() const { return offset_; }
    uint32_t GetLength() const { return length_; }
    bool IsFree() const { return free_ != 0; }
    bool IsLoading() const { return loading_ != 0; }
    MemoryPoolChunk* GetNext() const { return next_; }
    MemoryPoolChunk* GetPrevious() const { return previous_; }

private:
    friend class MemoryPool;

    uint32_t offset_ = 0;
    uint32_t length_ = 0;
    uint8_t free_ = 0;
    uint8_t loading_ = 0;
    MemoryPoolChunk* previous_ = nullptr;
    MemoryPoolChunk* next_ = nullptr;
    MemoryPoolChunk* previousFree_ = nullptr;
    MemoryPoolChunk* nextFree_ = nullptr;
};

class MemoryPool {
public:
    MemoryPool() = default;
    // Destroys what is left (Destroy).
    virtual ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // --- life ----------------------------------------------------------------------
    // Allocates the block and one free chunk covering it. False (logged) when
    // the block cannot be allocated, the alignment is 0 or the pool is
    // already initialised.
    bool Init(uint32_t size, uint32_t alignment, uint32_t userValue);
    // Frees the block and the chunks; every user frees its chunks before
    // (chunks still in use are deleted with the rest).
    void Destroy();

    // --- chunks (any thread) ---------------------------------------------------------
    // A chunk of size rounded up to the alignment (a negative alignment: the
    // pool's default), marked used and loading; null when no free chunk is
    // large enough.
    MemoryPoolChunk* AllocateChunk(uint32_t size, int32_t alignment = -1);
    void EndChunkLoading(MemoryPoolChunk* chunk);
    void* GetChunkData(const MemoryPoolChunk* chunk) const;
    // Returns the chunk, merging it with free neighbours (it may be deleted).
    void FreeChunk(MemoryPoolChunk* chunk);

    // --- queries and debug ------------------------------------------------------------------
    // Logs the used chunks and the high watermark (channel 1).
    void Dump();
    uint32_t GetSize() const { return size_; }
    uint32_t GetAlignment() const { return alignment_; }
    uint32_t GetUserValue() const { return userValue_; }
    MemoryPoolChunk* GetFirstChunk() const { return first_; }
    MemoryPoolChunk* GetFirstFreeChunk() const { return firstFree_; }
    SimpleCriticalSection& GetLock() { return lock_; }

protected:
    // A new chunk of the pool's kind; null when it cannot be made.
    virtual MemoryPoolChunk* CreateChunk() = 0;

private:
    void UnlinkFromAddressList(MemoryPoolChunk* chunk);
    void UnlinkFromFreeList(MemoryPoolChunk* chunk);
    void InsertFreeAfter(MemoryPoolChunk* chunk, MemoryPoolChunk* before);

    SimpleCriticalSection lock_;
    uint8_t* block_ = nullptr;
    uint32_t size_ = 0;
    uint32_t alignment_ = 0;
    uint32_t userValue_ = 0;
    MemoryPoolChunk* first_ = nullptr;
    MemoryPoolChunk* last_ = nullptr;
    MemoryPoolChunk* firstFree_ = nullptr;
    MemoryPoolChunk* lastFree_ = nullptr;
};

// A pool whose chunks carry nothing of their own.
class BasicMemoryPool final : public MemoryPool {
public:
    ~BasicMemoryPool() override { Destroy(); }

protected:
    MemoryPoolChunk* CreateChunk() override { return new MemoryPoolChunk(); }
};
