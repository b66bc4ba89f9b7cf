#pragma once
// File helpers of the stand-ins: folders with a given mode, whole files
// written atomically with a given mode, and key names turned into safe file
// names. Host paths only; main thread or under the caller's lock.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace ServiceFiles {

// Creates the folder and its parents; the last one, when made here, gets
// mode (an existing one keeps its own). False when it cannot be made.
bool MakeFolder(const std::string& path, mode_t mode);
// Replaces the file with bytes: written to a temporary file of the mode in
// the same folder ("<path>.XXXXXX", a name of its own for every write),
// flushed, then renamed over it. False (nothing replaced) on any failure.
// Two writers of one file each replace it whole; a read-modify-write of a
// file shared between processes needs a lock besides (core/files/FileLock.h).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);
// The whole file; false when it cannot be read, is no regular file (a FIFO is
// never waited on) or holds more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes);
bool RemoveFile(const std::string& path);
// Renames a file that does not read to "<path>.damaged" (replacing an older
// one), so the next write does not destroy it; true when it was moved.
bool SetAsideDamagedFile(const std::string& path);
// Lower-case hexadecimal of the bytes ("ab" -> "6162"), and back (false on
// a text that is not hexadecimal of whole bytes).
std::string ToHex(const std::string& bytes);
bool FromHex(const std::string& hex, std::string& bytes);
// The permission bits of a path, or -1 when it does not exist.
int GetMode(const std::string& path);

}  // namespace ServiceFiles
