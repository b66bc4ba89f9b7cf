#pragma once
// Owning handles of one input or output stream. Every engine read and write
// goes through them; a handle without a stream answers false to every read.
// Typed helpers read and write little-endian values.

#include "core/files/Stream.h"

#include <cstdint>
#include <type_traits>

class FileReader {
public:
    FileReader() = default;
    // Takes ownership of the stream (null or invalid streams are deleted).
    explicit FileReader(InputStream* stream) { SetStream(stream); }
    virtual ~FileReader() { Close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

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
    virtual ~FileWriter() { Close(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void SetStream(OutputStream* stream);
    // Deletes the stream (an output that commits on destruction commits here).
    void Close();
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
