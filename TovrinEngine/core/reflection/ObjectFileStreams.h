#pragma once
// Where reflected objects open their files (LoadFromFile, SaveToFile and the
// settings entry points). Until the virtual file system serves these paths,
// the two functions below open host files: the path is built the way the
// file system builds a virtual path (directory, "/", name, ".", extension),
// and a directory such as "project" is taken as a host directory. Switching
// to mounted paths changes only these two functions.

#include "core/files/Stream.h"

#include <cstddef>
#include <cstdio>

// A new valid input stream owned by the caller, or null (nothing logged).
InputStream* OpenObjectInputStream(const char* name, const char* extension, const char* directory);
// A new valid output stream (the file truncated), or null.
OutputStream* OpenObjectOutputStream(const char* name, const char* extension, const char* directory);

// Composes directory/name.extension: trailing ".", "/", "\" of the directory
// and name are dropped, leading ones of the name (only "." when there is no
// directory) and of the extension skipped; backslashes become slashes.
// Answers false when the path does not fit.
bool BuildObjectFilePath(char* out, size_t size, const char* name, const char* extension, const char* directory);

// Host file streams behind the two functions.
class HostFileInputStream : public InputStream {
public:
    explicit HostFileInputStream(const char* path);
    ~HostFileInputStream() override;

    bool IsValid() const override { return file_ != nullptr; }
    uint32_t GetSize() const override { return size_; }
    bool Read(void* buffer, uint32_t n) override;
    bool ReadByte(uint8_t& byte) override;
    uint32_t GetRemaining() const override { return size_ - position_; }
    FILE* GetFileHandle() const override { return file_; }

private:
    FILE* file_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

class HostFileOutputStream : public OutputStream {
public:
    explicit HostFileOutputStream(const char* path);
    ~HostFileOutputStream() override;

    bool IsValid() const override { return file_ != nullptr; }
    bool Write(const void* data, uint32_t n) override;
    FILE* GetFileHandle() const override { return file_; }

private:
    FILE* file_ = nullptr;
};
