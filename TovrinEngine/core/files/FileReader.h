#pragma once
// Owning handles of one input or output stream. Every engine read and write
// goes through them; a handle without a stream answers false to every read.
// Typed helpers read and write little-endian values.
//
// Opening by name goes through the FileSystem: (name, extension, directory)
// make a virtual path (FileSystem::BuildPath) and flags bit 0 selects the
// CRC-checked FWSF form. A writer replaces its file only when it is
// committed (Commit, Close or destruction) and every write succeeded; until
// then the previous file stays as it was.

#include "core/files/Stream.h"

#include <cstdint>
#include <type_traits>

class FileReader {
public:
    FileReader() = default;
    // Takes ownership of the stream (null or invalid streams are deleted).
    explicit FileReader(InputStream* stream) { SetStream(stream); }
    // Opens the file through the FileSystem; IsOpen tells whether it worked.
    FileReader(const char* name, const char* extension, const char* directory, uint32_t flags = 0)
    {
        Open(name, extension, directory, flags);
    }
    virtual ~FileReader() { Close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Closes the current stream and opens another; true when a stream was obtained.
    bool Open(const char* name, const char* extension, const char* directory, uint32_t flags = 0);
    void SetStream(InputStream* stream);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }
    InputStream* GetStream() const { return stream_; }

    bool Read(void* buffer, uint32_t n) { return stream_ && stream_->Read(buffer, n); }
    template <class T>
    bool ReadValue(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Read(&value, sizeof(T));
    }
    uint32_t GetSize() const { return stream_ ? stream_->GetSize() : 0; }
    uint32_t GetRemaining() const { return stream_ ? stream_->GetRemaining() : 0; }
    uint64_t GetModificationTime() const { return stream_ ? stream_->GetModificationTime() : 0; }
    virtual FILE* GetFileHandle() const { return stream_ ? stream_->GetFileHandle() : nullptr; }

protected:
    InputStream* stream_ = nullptr;
};

class FileWriter {
public:
    FileWriter() = default;
    explicit FileWriter(OutputStream* stream) { SetStream(stream); }
    // Opens the file through the FileSystem; IsOpen tells whether it worked.
    FileWriter(const char* name, const char* extension, const char* directory, uint32_t flags = 0)
    {
        Open(name, extension, directory, flags);
    }
    virtual ~FileWriter() { Close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Closes (commits) the current stream and opens another; true when a
    // stream was obtained.
    bool Open(const char* name, const char* extension, const char* directory, uint32_t flags = 0);
    void SetStream(OutputStream* stream);
    // Commits and deletes the stream. False when there was no stream, a
    // write failed or the file could not be replaced (the previous file is
    // then kept).
    bool Close();
    // Deletes the stream without storing anything: the previous file stays.
    void Discard();
    bool IsOpen() const { return stream_ != nullptr; }
    OutputStream* GetStream() const { return stream_; }

    // False when there is no stream or the bytes could not be written.
    bool Write(const void* data, uint32_t n) { return n == 0 || (stream_ && stream_->Write(data, n)); }
    template <class T>
    bool WriteValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Write(&value, sizeof(T));
    }
    virtual FILE* GetFileHandle() const { return stream_ ? stream_->GetFileHandle() : nullptr; }

protected:
    OutputStream* stream_ = nullptr;
};
