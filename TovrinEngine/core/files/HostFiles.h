#pragma once
// Host-file helpers shared by the FileSystem, its directory mounts and the
// data tools.

#include "core/files/Stream.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A stream over a host file: the FWSF form when flags bit 0 is set. Null
// when the file cannot be opened (or, for output, its temporary created).
InputStream* OpenHostInputStream(const char* path, uint32_t flags);
OutputStream* OpenHostOutputStream(const char* path, uint32_t flags, mode_t mode);

// True when the host file can be opened for reading.
bool HostFileExists(const char* path);

// True when a component of path is "..".
bool PathHasParentReference(const char* path);

// Copies path into out with every component that does not exist as spelled
// replaced by an existing entry of the same name in another letter case. An
// exact match always wins. Components that exist in no case are copied as
// given, so the result also serves to create them. False when out is too small.
bool ResolveHostPathNoCase(const char* path, char* out, size_t outSize);
