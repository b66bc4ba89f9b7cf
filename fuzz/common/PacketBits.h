#pragma once
// A bit-packed packet reader and writer of the shape the text records ask of
// the multiplayer layer (UnicodeTextRecord.h): bits are taken and stored
// lowest bit first, values as little-endian memory. The text-record fuzz
// target reads with it and the seed writer writes with it.

#include "core/text/UnicodeTextRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PacketBitReader {
public:
    PacketBitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    bool ReadBits(void* out, uint32_t count)
    {
        if (count > bits_ - position_)
            return false;
        auto* bytes = static_cast<uint8_t*>(out);
        for (uint32_t i = 0; i < count; ++i, ++position_) {
            const uint8_t bit = (data_[position_ / 8] >> (position_ % 8)) & 1;
            if (bit)
                bytes[i / 8] |= uint8_t(1u << (i % 8));
            else
                bytes[i / 8] &= uint8_t(~(1u << (i % 8)));
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t position_ = 0;
};

class PacketBitWriter {
public:
    void SelectSection(uint32_t section) { section_ = section; }
    void WriteBits(const void* data, uint32_t count)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < count; ++i, ++position_) {
            if (position_ / 8 >= bytes_.size())
                bytes_.push_back(0);
            if ((bytes[i / 8] >> (i % 8)) & 1)
                bytes_[position_ / 8] |= uint8_t(1u << (position_ % 8));
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint32_t Section() const { return section_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    uint32_t section_ = PACKETSECTION_NONE;
};
