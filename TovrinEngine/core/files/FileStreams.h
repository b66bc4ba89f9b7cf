#pragma once
// Streams over host files.
//
// Reading goes straight to the file. Writing never touches the file it
// replaces until the new contents are complete: bytes go to a temporary file
// in the same folder, every write is checked, and Commit flushes, syncs and
// renames the temporary over the target. A crash, a full disk or a failed
// write therefore leaves the previous file whole; at worst a stray
// "<name>.XXXXXX" temporary remains next to it.

#include "core/files/Stream.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A host file written through a temporary sibling that replaces the target on
// Commit. Used by the file output streams and by the data tools.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary next to path; the final file gets the given
    // permission bits. False (logged) when the folder is not writable or
    // path names something other than a regular file (a folder, a device, a
    // FIFO), which is never swapped for a file. A symbolic link is written
    // through: the file it points to is replaced, the link stays.
    bool Open(const char* path, mode_t mode = 0644);
    bool IsOpen() const { return file_ != nullptr; }
    // False (and every later Commit fails) when the bytes could not be written.
    bool Write(const void* data, size_t n);
    bool HasFailed() const { return failed_; }
    // Flushes, syncs and renames the temporary over the target. False (logged)
    // on any failure; the target is then unchanged and the temporary removed.
    bool Commit();
    // Closes and removes the temporary; the target is unchanged.
    void Discard();
    FILE* GetHandle() const { return file_; }
    const char* GetPath() const { return path_; }

private:
    FILE* file_ = nullptr;
    bool failed_ = false;
    mode_t mode_ = 0644;
    char* path_ = nullptr;
    char* temporaryPath_ = nullptr;
};

// A host file opened for binary reading.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(const char* path);
    ~FileInputStream() override;

    bool IsValid() const override { return file_ != nullptr; }
    uint32_t GetSize() const override { return size_; }
    // The host file's modification time in nanoseconds since the epoch.
    uint64_t GetModificationTime() const override { return modificationTime_; }
    // False for n == 0 and when fewer than n bytes remain. A null buffer
    // skips n bytes.
    bool Read(void* buffer, uint32_t n) override;
    bool ReadByte(uint8_t& byte) override;
    uint32_t GetRemaining() const override { return size_ - position_; }
    FILE* GetFileHandle() const override { return file_; }

private:
    FILE* file_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    uint64_t modificationTime_ = 0;
};

// A host file replaced as a whole when the stream is committed (or deleted).
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(const char* path, mode_t mode = 0644);
    ~FileOutputStream() override;

    bool IsValid() const override { return file_.IsOpen() && !file_.HasFailed(); }
    bool Write(const void* data, uint32_t n) override;
    FILE* GetFileHandle() const override { return file_.GetHandle(); }
    bool Commit() override;
    void Discard() override { file_.Discard(); }

private:
    ReplacingFile file_;
    bool committed_ = false;
};
