#pragma once
// SFXBlockPool: the storage of SFX render objects, of their element instance
// arrays and of the element instances. A battle starts an effect for nearly
// every shot and ends it a second or two later; every start makes a render
// object, its instances and the array of them, and the render thread deletes
// them all once the effect is released. The blocks they leave are parked here, by size, and handed to the
// next object or array of that size instead of going back to the heap.
//
// Only the storage is shared. A block is given back by the delete on the
// render thread (or on the calling thread while no renderer runs), after
// every command posted to its object before the release: the block cannot be
// handed out while the render thread still holds the object or its array.
//
// Parked blocks are poisoned for the address sanitizer, apart from the link to
// the next one, so the leak checker follows the chain and a use after the
// delete is still reported.
//
// Any thread.

#include <cstddef>
#include <cstdint>

class SFXBlockPool {
public:
    // Blocks are parked in classes of this many bytes; larger ones come from
    // and go back to the heap.
    static constexpr size_t kClassBytes = 16;
    static constexpr size_t kLargestBlock = 2048;
    // At most this many blocks are parked in each class (SetCapacity).
    static constexpr size_t kDefaultCapacity = 8192;

    // A block of at least bytes: a parked one of its class when there is one.
    static void* Take(size_t bytes);
    // A block Take(bytes) handed out, with the same bytes.
    static void Give(void* block, size_t bytes);

    // --- queries (tests, benchmarks) -----------------------------------------
    static size_t GetParkedCount();
    // Blocks handed out from the parked ones since the start.
    static uint64_t GetReuseCount();
    // Returns every parked block to the heap.
    static void Trim();
    // How many blocks each class may park; 0 sends every block back to the
    // heap at once. Parked blocks above it are freed.
    static void SetCapacity(size_t blocks);
};
