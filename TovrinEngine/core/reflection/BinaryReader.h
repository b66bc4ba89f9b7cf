#pragma once
// Bounded cursor over a payload held in memory. Every property reader takes
// its bytes through it, so a count, a text or a nested object that claims
// more than the payload holds fails instead of reading past its end.
// A failed take leaves the position where it was.

#include <cstdint>
#include <cstring>

class BinaryReader {
public:
    BinaryReader(const void* data, uint32_t size) : begin_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    uint32_t GetPosition() const { return position_; }
    uint32_t GetRemaining() const { return size_ - position_; }
    uint32_t GetSize() const { return size_; }
    const uint8_t* GetCurrent() const { return begin_ + position_; }

    // The next n bytes and advances past them; null when fewer remain.
    const uint8_t* Take(uint32_t n)
    {
        if (n > size_ - position_)
            return nullptr;
        const uint8_t* at = begin_ + position_;
        position_ += n;
        return at;
    }
    bool ReadBytes(void* out, uint32_t n)
    {
        const uint8_t* at = Take(n);
        if (!at)
            return false;
        if (n)
            std::memcpy(out, at, n);
        return true;
    }
    bool ReadU8(uint8_t& value) { return ReadBytes(&value, 1); }
    bool ReadU32(uint32_t& value) { return ReadBytes(&value, 4); }

    // An 8-bit text up to and including its terminator; text points into the
    // payload, length excludes the terminator. False when no terminator lies
    // inside the payload.
    bool TakeText(const char*& text, uint32_t& length)
    {
        const uint8_t* at = begin_ + position_;
        const void* terminator = std::memchr(at, 0, size_ - position_);
        if (!terminator)
            return false;
        length = uint32_t(static_cast<const uint8_t*>(terminator) - at);
        text = reinterpret_cast<const char*>(at);
        position_ += length + 1;
        return true;
    }
    // A UTF-16 text of 2-byte units up to and including a zero unit; units
    // points into the payload (it may be unaligned, copy before use); length
    // counts the units before the terminator.
    bool TakeWideText(const uint8_t*& units, uint32_t& length)
    {
        const uint8_t* at = begin_ + position_;
        const uint32_t available = (size_ - position_) / 2;
        for (uint32_t i = 0; i < available; ++i) {
            if (at[2 * i] == 0 && at[2 * i + 1] == 0) {
                units = at;
                length = i;
                position_ += 2 * (i + 1);
                return true;
            }
        }
        return false;
    }

private:
    const uint8_t* begin_;
    uint32_t size_;
    uint32_t position_ = 0;
};
