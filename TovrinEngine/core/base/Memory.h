#pragma once
// Engine heap. Every allocation of the engine and the game goes through
// MemoryAllocate/MemoryFree; the global operator new and delete forward here
// too, so allocation can be measured or replaced in one place.
//
// Callers assume success: when the heap is exhausted, MemoryAllocate stops the
// program with a message naming the size. Code that can recover from a failed
// allocation (loaders sizing a buffer from a file) uses MemoryTryAllocate.

#include <cstddef>

// A block of at least size bytes. Never null: stops the program on failure.
void* MemoryAllocate(size_t size);

// A block for count elements of elementSize bytes; the multiplication is checked
// and an overflow stops the program like an exhausted heap.
void* MemoryAllocateArray(size_t count, size_t elementSize);

// A block of at least size bytes, or null when the heap cannot supply it.
void* MemoryTryAllocate(size_t size);

// Returns a block to the heap; null is allowed.
void MemoryFree(void* block);

// Total number of blocks handed out and not yet freed (all threads).
size_t MemoryLiveBlockCount();

// Checked size arithmetic for callers that compute sizes themselves. Answers
// false (and leaves result alone) when count * elementSize does not fit.
bool MemoryCheckedMultiply(size_t count, size_t elementSize, size_t& result);
