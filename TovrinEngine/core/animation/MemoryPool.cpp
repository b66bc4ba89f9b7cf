/*
 * Carves one block into chunks that sit in two linked lists, one of all chunks by address and one
 * of the free chunks in the same order. Init makes a single free chunk, AllocateChunk takes or
 * splits free chunks, and FreeChunk joins them again. Both lists and the chunk flags change only
 * under the lock, and the private link helpers expect their caller to hold it.
 */
#include "core/animation/MemoryPool.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <mutex>

MemoryPool::~MemoryPool()
{
    Destroy();
}

bool MemoryPool::Init(uint32_t size, uint32_t alignment, uint32_t userValue)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (block_ || size == 0 || alignment == 0) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "MemoryPool: cannot initialise a pool of size %u and alignment %u%s",
                             size, alignment, block_ ? " twice" : "");
        return false;
    }
    block_ = static_cast<uint8_t*>(MemoryTryAllocate(size));
    if (!block_) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "MemoryPool: no memory for a pool of %u bytes", size);
        return false;
    }
    MemoryPoolChunk* chunk = CreateChunk();
    if (!chunk) {
        // Undoing the block here leaves block_ null, so a later Init is not refused as a second
        // one.
        MemoryFree(block_);
        block_ = nullptr;
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "MemoryPool: the pool's first chunk could not be made");
        return false;
    }
    size_ = size;
    alignment_ = alignment;
    userValue_ = userValue;
    chunk->SetOffset(0);
    chunk->length_ = size;
    chunk->free_ = 1;
    chunk->loading_ = 0;
    first_ = last_ = chunk;
    firstFree_ = lastFree_ = chunk;
    return true;
}

void MemoryPool::Destroy()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    // Chunks still in use at this point would otherwise leak with their
    // objects; the block goes either way, so they all go.
    MemoryPoolChunk* chunk = first_;
    while (chunk) {
        // The link must be read before the delete that destroys it.
        MemoryPoolChunk* next = chunk->next_;
        delete chunk;
        chunk = next;
    }
    // BasicMemoryPool's destructor runs Destroy and the base destructor runs it again, so the
    // lists are emptied for the second pass to find no chunks.
    first_ = last_ = firstFree_ = lastFree_ = nullptr;
    MemoryFree(block_);
    block_ = nullptr;
    size_ = 0;
}

void MemoryPool::UnlinkFromAddressList(MemoryPoolChunk* chunk)
{
    if (chunk->previous_)
        chunk->previous_->next_ = chunk->next_;
    else
        first_ = chunk->next_;
    if (chunk->next_)
        chunk->next_->previous_ = chunk->previous_;
    else
        last_ = chunk->previous_;
    chunk->previous_ = chunk->next_ = nullptr;
}

void MemoryPool::UnlinkFromFreeList(MemoryPoolChunk* chunk)
{
    if (chunk->previousFree_)
        chunk->previousFree_->nextFree_ = chunk->nextFree_;
    else
        firstFree_ = chunk->nextFree_;
    if (chunk->nextFree_)
        chunk->nextFree_->previousFree_ = chunk->previousFree_;
    else
        lastFree_ = chunk->previousFree_;
    chunk->previousFree_ = chunk->nextFree_ = nullptr;
}

// A null before means that no free chunk lies at a lower address, so the chunk becomes the head of
// the free list.
void MemoryPool::InsertFreeAfter(MemoryPoolChunk* chunk, MemoryPoolChunk* before)
{
    chunk->previousFree_ = before;
    chunk->nextFree_ = before ? before->nextFree_ : firstFree_;
    if (chunk->nextFree_)
        chunk->nextFree_->previousFree_ = chunk;
    else
        lastFree_ = chunk;
    if (before)
        before->nextFree_ = chunk;
    else
        firstFree_ = chunk;
}

MemoryPoolChunk* MemoryPool::AllocateChunk(uint32_t size, int32_t alignment)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const uint64_t step = alignment < 0 ? alignment_ : uint32_t(alignment);
    if (!block_ || size == 0 || step == 0)
        return nullptr;
    // Size 100 with step 16 gives (100 + 15) / 16 * 16 = 112. The 64-bit sum keeps a size near the
    // 32-bit limit from wrapping to a small one.
    const uint64_t rounded = (uint64_t(size) + step - 1) / step * step;
    if (rounded > size_)
        return nullptr;
    const uint32_t wanted = uint32_t(rounded);

    MemoryPoolChunk* best = nullptr;
    for (MemoryPoolChunk* chunk = firstFree_; chunk; chunk = chunk->nextFree_) {
        if (chunk->length_ == wanted) {
            UnlinkFromFreeList(chunk);
            chunk->free_ = 0;
            chunk->loading_ = 1;
            return chunk;
        }
        // The strict comparison keeps the lowest address among chunks with equal surplus.
        if (chunk->length_ > wanted && (!best || chunk->length_ - wanted < best->length_ - wanted))
            best = chunk;
    }
    if (!best)
        return nullptr;

    // Made before any list changes, so a failure leaves the pool as it was.
    MemoryPoolChunk* made = CreateChunk();
    if (!made)
        return nullptr;
    // Taking 112 bytes from a free chunk at offset 0 of length 1024 leaves that chunk at offset
    // 112 with length 912. It keeps its place in the free list, which therefore needs no
    // relinking.
    made->SetOffset(best->offset_);
    made->length_ = wanted;
    made->free_ = 0;
    made->loading_ = 1;
    made->previous_ = best->previous_;
    made->next_ = best;
    if (best->previous_)
        best->previous_->next_ = made;
    else
        first_ = made;
    best->previous_ = made;
    best->SetOffset(best->offset_ + wanted);
    best->length_ -= wanted;
    return made;
}

void MemoryPool::EndChunkLoading(MemoryPoolChunk* chunk)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (chunk)
        chunk->loading_ = 0;
}

void* MemoryPool::GetChunkData(const MemoryPoolChunk* chunk) const
{
    return chunk && block_ ? block_ + chunk->offset_ : nullptr;
}

void MemoryPool::FreeChunk(MemoryPoolChunk* chunk)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    // A chunk still marked free is ignored, but one that was merged away is deleted and its
    // pointer must not be passed again.
    if (!chunk || chunk->free_)
        return;
    MemoryPoolChunk* previous = chunk->previous_;
    MemoryPoolChunk* next = chunk->next_;
    // The free chunk before absorbs this one and keeps its offset and free-list place. If the next
    // is free too, lengths 64, 32 and 128 become one chunk of 224, and next leaves both lists.
    if (previous && previous->free_) {
        previous->length_ += chunk->length_;
        UnlinkFromAddressList(chunk);
        delete chunk;
        if (next && next->free_) {
            previous->length_ += next->length_;
            UnlinkFromAddressList(next);
            UnlinkFromFreeList(next);
            delete next;
        }
        return;
    }
    if (next && next->free_) {
        // Only the following chunk is free, so it grows downwards over this one. Its order among
        // the free chunks cannot change, as none lies between.
        next->SetOffset(next->offset_ - chunk->length_);
        next->length_ += chunk->length_;
        UnlinkFromAddressList(chunk);
        delete chunk;
        return;
    }
    chunk->free_ = 1;
    chunk->loading_ = 0;
    // Walks back by address to the nearest free chunk, which keeps the free list in address order.
    // The cost grows with the run of used chunks before this one.
    MemoryPoolChunk* freeBefore = chunk->previous_;
    while (freeBefore && !freeBefore->free_)
        freeBefore = freeBefore->previous_;
    InsertFreeAfter(chunk, freeBefore);
}

void MemoryPool::Dump()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Dump of memory pool of size %d and alignment %d", int(size_),
                    int(alignment_));
    uint32_t number = 0;
    uint32_t highWatermark = 0;
    for (MemoryPoolChunk* chunk = first_; chunk; chunk = chunk->next_) {
        if (chunk->free_)
            continue;
        const char* name = chunk->GetName();
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Chunk: %06d    start: %08d, length: %08d, loading: %d [%s]",
                        int(number), int(chunk->offset_), int(chunk->length_), int(chunk->loading_), name ? name : "");
        ++number;
        // The watermark is the end of the highest chunk in use now, not the peak over the pool's
        // life.
        if (chunk->offset_ + chunk->length_ > highWatermark)
            highWatermark = chunk->offset_ + chunk->length_;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "High watermark: %u", highWatermark);
}
