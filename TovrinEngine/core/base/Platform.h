#pragma once
// Platform start and stop, and a few platform queries. InitializePlatform runs
// once on the main thread before any other engine thread starts.

#include <cstddef>
#include <pthread.h>

// Records the calling thread as the main thread, measures the system memory,
// starts the timebase and stores the bundle path (the folder the program's
// read-only files live in; a null path means the executable's folder).
void InitializePlatform(const char* bundlePath);
void ShutdownPlatform();

const char* GetBundlePath();
pthread_t GetMainThreadId();
unsigned GetSystemMemoryMB();

// Splits a path into drive, directory, name (last element without its
// extension) and extension (from the last '.' of that element, with the dot).
// Any output may be null; each is cut to its size.
void SplitPath(const char* path, char* drive, size_t driveSize, char* directory, size_t directorySize, char* name,
               size_t nameSize, char* extension, size_t extensionSize);
