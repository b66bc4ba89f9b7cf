#pragma once
// SFXEntityPool: the storage of SFX entities. A battle makes an effect entity
// for nearly every shot (a muzzle flash, a hit) and lets it end a second or
// two later, so the storage an ended effect leaves is kept here and handed to
// the next effect made, instead of going back to the heap and being asked for
// again. Only the storage is shared: every effect is still constructed and
// initialised from its template and destroyed as a whole, so nothing of an
// earlier effect (location, parent, loops, sounds, callbacks, names, the
// holders that pointed at it) reaches the next one.
//
// Parked blocks (core/base/ParkedBlocks.h) are poisoned for the address
// sanitizer, so a use after the end of an effect is still reported there.
//
// Any thread (entities are made and ended on the application thread; tools
// may make them elsewhere).

#include <cstddef>
#include <cstdint>

class SFXEntityPool {
public:
    // At most this many ended effects' blocks are kept (SetCapacity); further
    // ones go back to the heap.
    static constexpr size_t kDefaultCapacity = 4096;

    // A block of bytes for an SFX entity: a parked one when there is one.
    static void* Take(size_t bytes);
    // The block of an ended SFX entity: parked for the next one.
    static void Give(void* block, size_t bytes);

    // --- queries (tests, benchmarks) -----------------------------------------
    static size_t GetParkedCount();
    // Blocks handed out from the parked ones since the start.
    static uint64_t GetReuseCount();
    // Returns every parked block to the heap.
    static void Trim();
    // How many blocks may be parked; 0 sends every block back to the heap at
    // once (a benchmark compares the two). Parked blocks above it are freed.
    static void SetCapacity(size_t blocks);
};
