#pragma once
// A benchmark program that links AllocationCounter.cpp counts every heap
// allocation (malloc, calloc, realloc, and so operator new and the engine's
// own MemoryAllocate) on every thread: the figure beside a path that should
// allocate nothing once warm.

#include <cstdint>

// Allocations since the program started, all threads.
uint64_t CountedAllocations();
