/*
 * Keeps freed blocks in a last-in, first-out chain whose links live inside the blocks, so parking
 * needs no extra memory. Park and Take must be given the same byte count for a block, because it
 * sets the range that is poisoned and later made readable again.
 */
#include "core/base/ParkedBlocks.h"

#include "core/base/Memory.h"
#include "core/base/Sanitizers.h"

#if TOVRIN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

void Poison(void* block, size_t bytes)
{
#if TOVRIN_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unpoison(void* block, size_t bytes)
{
#if TOVRIN_ADDRESS_SANITIZER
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
    // With 5 blocks parked and keep at 2, the three parked last go; Take unpoisons each before the
    // heap gets it.
    while (count_ > keep)
        MemoryFree(Take(bytes));
}
