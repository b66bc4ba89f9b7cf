/*
 * Reads from a fixed block and writes to a growing one, each moving a position or length that
 * never passes the block's size.
 */
#include "core/files/MemoryStreams.h"

#include "core/base/Memory.h"

#include <cstring>

MemoryInputStream::MemoryInputStream(const void* data, uint32_t size, bool ownsData)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), ownsData_(ownsData)
{
}

MemoryInputStream::~MemoryInputStream()
{
    if (ownsData_)
        MemoryFree(const_cast<uint8_t*>(data_));
}

bool MemoryInputStream::Read(void* buffer, uint32_t n)
{
    // Subtracting avoids the overflow that position_ + n could cause; position_ never exceeds
    // size_.
    if (!data_ || n > size_ - position_)
        return false;
    if (buffer && n)
        std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return true;
}

bool MemoryInputStream::ReadByte(uint8_t& byte)
{
    if (!data_ || position_ >= size_)
        return false;
    byte = data_[position_++];
    return true;
}

MemoryOutputStream::~MemoryOutputStream()
{
    MemoryFree(data_);
}

bool MemoryOutputStream::Write(const void* data, uint32_t n)
{
    if (n == 0)
        return true;
    if (n > UINT32_MAX - length_)
        return false;
    if (length_ + n > capacity_) {
        // Grows geometrically: callers build large blocks in many small writes.
        uint64_t newCapacity = capacity_ ? uint64_t(capacity_) * 2 : 256;
        // Doubling may not be enough: with capacity 256 and length 200, writing 400 bytes needs
        // 600, more than 512. The 64-bit type keeps doubling from wrapping.
        if (newCapacity < uint64_t(length_) + n)
            newCapacity = uint64_t(length_) + n;
        if (newCapacity > UINT32_MAX)
            newCapacity = UINT32_MAX;
        auto* grown = static_cast<uint8_t*>(MemoryAllocate(size_t(newCapacity)));
        if (length_)
            std::memcpy(grown, data_, length_);
        // data must not point into this stream's own block, which is freed before the new bytes
        // are copied.
        MemoryFree(data_);
        data_ = grown;
        capacity_ = uint32_t(newCapacity);
    }
    std::memcpy(data_ + length_, data, n);
    length_ += n;
    return true;
}

uint8_t* MemoryOutputStream::TakeData()
{
    uint8_t* data = data_;
    data_ = nullptr;
    // With capacity zero, the next Write allocates a fresh block.
    length_ = capacity_ = 0;
    return data;
}
