#include "core/containers/SafePointer.h"

SafePointerTarget::~SafePointerTarget()
{
    DetachAll();
}

void SafePointerTarget::ClearReferrers()
{
    DetachAll();
}

void SafePointerTarget::LinkReferrer(SafePointerBase* holder)
{
    holder->previous_ = nullptr;
    holder->next_ = referrerHead_;
    if (referrerHead_)
        referrerHead_->previous_ = holder;
    referrerHead_ = holder;
}

void SafePointerTarget::UnlinkReferrer(SafePointerBase* holder)
{
    if (referrerHead_ == holder)
        referrerHead_ = holder->next_;
    if (holder->previous_)
        holder->previous_->next_ = holder->next_;
    if (holder->next_)
        holder->next_->previous_ = holder->previous_;
    holder->next_ = nullptr;
    holder->previous_ = nullptr;
}

// Newest first: each holder is unlinked and reset before the next is visited.
void SafePointerTarget::DetachAll()
{
    SafePointerBase* holder = referrerHead_;
    referrerHead_ = nullptr;
    while (holder) {
        SafePointerBase* next = holder->next_;
        holder->next_ = nullptr;
        holder->previous_ = nullptr;
        holder->Reset();
        holder = next;
    }
}
