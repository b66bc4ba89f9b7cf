#include "core/base/ParkedBlocks.h"

#include "core/base/Memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRIN_PARKED_BLOCKS_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOVRIN_PARKED_BLOCKS_POISON 1
#endif

#ifdef TOVRIN_PARKED_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

void Poison(void* block, size_t bytes)
{
#ifdef TOVRIN_PARKED_BLOCKS_POISON
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unpoison(void* block, size_t bytes)
{
#ifdef TOVRIN_PARKED_BLOCKS_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

void ParkedBlocks::Park(void* block, size_t bytes)
{
    auto* link = static_cast<Link*>(block);
    link->next = head_;
    head_ = link;
    ++count_;
    Poison(static_cast<char*>(block) + sizeof(Link), bytes - sizeof(Link));
}

void* ParkedBlocks::Take(size_t bytes)
{
    Link* block = head_;
    if (!block)
        return nullptr;
    Unpoison(block, bytes);
    head_ = block->next;
    --count_;
    return block;
}

void ParkedBlocks::FreeAbove(size_t keep, size_t bytes)
{
    while (count_ > keep)
        MemoryFree(Take(bytes));
}
