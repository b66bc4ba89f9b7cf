#include "core/animation/AnimationBuffer.h"

#include "core/base/Memory.h"

#include <cstddef>

// The engine heap hands out blocks aligned for any scalar type; the buffer's
// regions rely on that being at least 16 bytes.
static_assert(alignof(std::max_align_t) >= AnimationBuffer::kAlignment, "heap blocks are 16-byte aligned");

AnimationBuffer gAnimationBuffer;

void AnimationBuffer::Init(uint32_t bytes)
{
    if (!block_ && bytes > 0) {
        // Capacity is kept a multiple of the alignment so that a region never
        // reaches past the block however the requests round.
        const uint32_t usable = bytes & ~(kAlignment - 1);
        if (usable > 0) {
            block_ = static_cast<uint8_t*>(MemoryTryAllocate(usable));
            capacity_ = block_ ? usable : 0;
        }
    }
    offset_ = 0;
}

void AnimationBuffer::Release()
{
    MemoryFree(block_);
    block_ = nullptr;
    capacity_ = 0;
    offset_ = 0;
}

void AnimationBuffer::NewStep()
{
    offset_ = 0;
    ++generation_;
}

bool AnimationBuffer::Allocate(uint32_t bytes, void*& address, uint32_t& generation)
{
    const uint64_t rounded = (uint64_t(bytes) + kAlignment - 1) & ~uint64_t(kAlignment - 1);
    if (!block_ || rounded > capacity_)
        return false;
    if (offset_ + rounded > capacity_) {
        offset_ = 0;
        ++generation_;
    }
    address = block_ + offset_;
    generation = generation_;
    offset_ += uint32_t(rounded);
    return true;
}
