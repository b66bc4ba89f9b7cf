#pragma once
// Memory-backed streams: reading a block the caller holds (or hands over),
// and collecting written bytes in a growable block.

#include "core/files/Stream.h"

class MemoryInputStream : public InputStream {
public:
    // Reads size bytes at data; frees the data on destruction when owned.
    MemoryInputStream(const void* data, uint32_t size, bool ownsData = false);
    ~MemoryInputStream() override;

    bool IsValid() const override { return data_ != nullptr; }
    uint32_t GetSize() const override { return size_; }
    // Fails (position unchanged) when fewer than n bytes remain. A null buffer skips.
    bool Read(void* buffer, uint32_t n) override;
    bool ReadByte(uint8_t& byte) override;
    uint32_t GetRemaining() const override { return size_ - position_; }

    uint32_t GetPosition() const { return position_; }
    const uint8_t* GetData() const { return data_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    bool ownsData_;
};

class MemoryOutputStream : public OutputStream {
public:
    MemoryOutputStream() = default;
    ~MemoryOutputStream() override;

    bool IsValid() const override { return true; }
    bool Write(const void* data, uint32_t n) override;

    uint32_t GetLength() const { return length_; }
    const uint8_t* GetData() const { return data_; }
    // Hands the block to the caller (free with MemoryFree); the stream is empty after.
    uint8_t* TakeData();

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
};
