#pragma once
// Small integer ids with reuse: the entities' reusable ids (a bit index for
// sets, graphs and sector cells). Ids are handed out from a stack of
// released ids, or from the high mark (the lowest id never handed out); a
// release at the top lowers the mark instead, so a quiet scene keeps its ids
// dense. No lock: the application thread only.

#include "core/containers/DynArray.h"

#include <cstdint>

class EntityIdAllocator {
public:
    uint32_t Allocate()
    {
        if (released_.IsEmpty())
            return highMark_++;
        const uint32_t id = released_[released_.Count() - 1];
        released_.RemoveAt(released_.Count() - 1);
        DropTopReleases();
        return id;
    }
    void Free(uint32_t id)
    {
        if (id + 1 == highMark_) {
            highMark_ = id;
            DropTopReleases();
            return;
        }
        released_.Add(id);
    }
    uint32_t GetHighMark() const { return highMark_; }
    void Release() { released_.Release(); }

private:
    // Released ids just below the mark are folded back into it.
    void DropTopReleases()
    {
        while (!released_.IsEmpty() && released_[released_.Count() - 1] + 1 == highMark_) {
            released_.RemoveAt(released_.Count() - 1);
            --highMark_;
        }
    }

    DynArray<uint32_t> released_;
    uint32_t highMark_ = 0;
};
