#pragma once
// IdAllocator: small integer ids with reuse (entity ids). Ids come from a
// stack of released ids, or from the high mark, the lowest id never handed
// out. A release just below the mark lowers the mark instead of being pushed,
// and released ids that then sit just below it are folded in too, so a quiet
// scene keeps its ids dense. A zero-initialised allocator answers 0, 1, 2...
//
// No lock: one thread (the application thread) uses an allocator.

#include "core/containers/DynArray.h"

#include <cstdint>

class IdAllocator {
public:
    uint32_t Allocate();
    void Free(uint32_t id);

    uint32_t GetHighMark() const { return highMark_; }
    int GetReleasedCount() const { return released_.Count(); }

private:
    // Pops released ids equal to the mark minus one, lowering the mark.
    void FoldReleasedIntoMark();

    DynArray<uint32_t> released_;
    uint32_t highMark_ = 0;
};
