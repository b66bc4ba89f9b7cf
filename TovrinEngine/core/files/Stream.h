#pragma once
// The two stream interfaces through which all engine data is read and
// written. Input streams read exactly n bytes or answer false; output streams
// write or collect what they are given.

#include <cstdint>
#include <cstdio>

class InputStream {
public:
    virtual ~InputStream() = default;
    // True when the stream can deliver data.
    virtual bool IsValid() const = 0;
    // Total size in bytes.
    virtual uint32_t GetSize() const = 0;
    // A stamp of the data's last change; 0 when unknown.
    virtual uint64_t GetModificationTime() const { return 0; }
    // Reads exactly n bytes (true), or delivers nothing useful (false). A null
    // buffer skips n bytes where the kind supports it.
    virtual bool Read(void* buffer, uint32_t n) = 0;
    // The next byte; false at the end.
    virtual bool ReadByte(uint8_t& byte) = 0;
    // Bytes left after the read position (what a length read from the stream
    // may claim at most).
    virtual uint32_t GetRemaining() const = 0;
    virtual FILE* GetFileHandle() const { return nullptr; }
};

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual bool IsValid() const = 0;
    // Writes or collects n bytes; false when they could not be written.
    virtual bool Write(const void* data, uint32_t n) = 0;
    virtual FILE* GetFileHandle() const { return nullptr; }
    // Makes everything written so far durable under the stream's name and
    // ends the stream. False when any write failed or the data could not be
    // stored; a file stream then leaves the previous file as it was. Streams
    // without a file behind them answer IsValid(). Deleting a stream that was
    // neither committed nor discarded commits it.
    virtual bool Commit() { return IsValid(); }
    // Drops what was written: a file stream leaves the previous file as it was.
    virtual void Discard() {}
};
