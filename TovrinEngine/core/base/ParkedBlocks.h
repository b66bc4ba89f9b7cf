#pragma once
// ParkedBlocks: freed blocks of one size kept for reuse, the storage of a
// pool that hands the block an object leaves to the next object of its kind
// instead of giving it back to the heap.
//
// A parked block is poisoned for the address sanitizer, so a use after its
// object ended is still reported, all but its first bytes: the link to the
// next parked block stays readable, so the leak checker follows the chain
// and does not call the blocks behind the first lost.
//
// Not thread-safe: the pool that owns the list guards it with its own lock.

#include <cstddef>

class ParkedBlocks {
public:
    // The smallest block that can be parked (it must hold the link).
    static constexpr size_t kMinBlockBytes = sizeof(void*);

    // Parks block, of bytes (at least kMinBlockBytes).
    void Park(void* block, size_t bytes);
    // The block parked last, readable again for bytes; null when none is.
    void* Take(size_t bytes);
    size_t GetCount() const { return count_; }
    // Gives parked blocks, each of bytes, back to the heap until keep are left.
    void FreeAbove(size_t keep, size_t bytes);

private:
    struct Link {
        Link* next;
    };

    Link* head_ = nullptr;
    size_t count_ = 0;
};
