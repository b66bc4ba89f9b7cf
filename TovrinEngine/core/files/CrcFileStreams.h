#pragma once
// The CRC-checked "FWSF" file: a whole file held in memory, read only when
// its checksum matches, written whole when the stream is committed.
//
//   offset  size    field (little-endian)
//   0       4       magic "FWSF" (0x46535746 as a 32-bit value)
//   4       4       payload length in bytes
//   8       4       CRC-32 of the payload (engine CRC, Crc32.h)
//   12      length  payload
//
// Nothing follows the payload. A file with another magic, a zero length, a
// length beyond the bytes actually present or a checksum mismatch does not
// open. The saved game is stored in this form.

#include "core/files/FileStreams.h"
#include "core/files/MemoryStreams.h"
#include "core/files/Stream.h"

#include <cstdint>

constexpr uint32_t kFwsfMagic = 0x46535746u;  // "FWSF"
constexpr uint32_t kFwsfHeaderBytes = 12;

class CrcFileInputStream : public InputStream {
public:
    explicit CrcFileInputStream(const char* path);
    ~CrcFileInputStream() override;

    bool IsValid() const override { return valid_; }
    uint32_t GetSize() const override { return length_; }
    // Fails (position unchanged) when fewer than n bytes remain; a null
    // buffer skips.
    bool Read(void* buffer, uint32_t n) override;
    bool ReadByte(uint8_t& byte) override;
    uint32_t GetRemaining() const override { return length_ - position_; }

private:
    uint8_t* payload_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    bool valid_ = false;
};

class CrcFileOutputStream : public OutputStream {
public:
    // Prepares the replacement of the file at path; nothing is written there
    // before Commit.
    explicit CrcFileOutputStream(const char* path, mode_t mode = 0644);
    ~CrcFileOutputStream() override;

    bool IsValid() const override { return file_.IsOpen(); }
    // Collects the bytes in memory.
    bool Write(const void* data, uint32_t n) override;
    // Writes header and payload and replaces the file.
    bool Commit() override;
    void Discard() override { file_.Discard(); }

private:
    ReplacingFile file_;
    MemoryOutputStream data_;
    bool committed_ = false;
};
