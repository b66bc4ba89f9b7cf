/*
 * Reuses the most recently released id first and shrinks the mark whenever the top of the stack
 * touches it.
 */
#include "core/animation/IdAllocator.h"

uint32_t IdAllocator::Allocate()
{
    if (released_.IsEmpty())
        return highMark_++;
    const uint32_t id = released_[released_.Count() - 1];
    released_.RemoveAt(released_.Count() - 1);
    FoldReleasedIntoMark();
    return id;
}

void IdAllocator::Free(uint32_t id)
{
    if (id + 1 == highMark_) {
        highMark_ = id;
        FoldReleasedIntoMark();
        return;
    }
    released_.Add(id);
}

void IdAllocator::FoldReleasedIntoMark()
{
    // With mark 5 and stack 2, 3, freeing 4 lowers the mark to 2.
    while (!released_.IsEmpty() && released_[released_.Count() - 1] + 1 == highMark_) {
        released_.RemoveAt(released_.Count() - 1);
        --highMark_;
    }
}
