/*
 * Stores property values as bit fields for entity updates and reads a received bit string back.
 * AddField keeps fields byte-aligned so that Select can find each one and close the gaps for the
 * wire. The reader gets no widths from the data, so its Read calls must repeat the order and
 * widths of the selected fields.
 */
#include "net/PropertySnapshot.h"

#include "net/PacketBits.h"

#include <cstring>

void PropertySnapshot::Clear()
{
    std::memset(data, 0, sizeof(data));
    fieldCount = 0;
    nextByte = 0;
    totalBits = 0;
    readBit = 0;
}

bool PropertySnapshot::AddField(const void* bits, uint32_t bitCount, uint16_t reference)
{
    // Fields of 1, 12 and 8 bits start at bytes 0, 1 and 3 and leave nextByte at 4, while
    // totalBits is 21.
    const uint32_t bytes = (bitCount + 7) / 8;
    if (fieldCount >= kMaxFields || bitCount > 64 || nextByte + bytes > kDataBytes)
        return false;
    if (bitCount > 0)
        netbits::CopyIn(data + nextByte, 0, bits, bitCount);
    fieldBits[fieldCount] = uint8_t(bitCount);
    fieldReference[fieldCount] = reference;
    ++fieldCount;
    nextByte += bytes;
    totalBits += bitCount;
    return true;
}

uint32_t PropertySnapshot::SelectedBits(uint64_t mask) const
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < fieldCount; ++i)
        if (mask & (uint64_t(1) << i))
            bits += fieldBits[i];
    return bits;
}

bool PropertySnapshot::Select(uint64_t mask, uint8_t* out, uint32_t& outBits) const
{
    outBits = 0;
    if (fieldCount < 64 && (mask >> fieldCount) != 0)
        return false;
    if (SelectedBits(mask) > kMaxWireBits)
        return false;
    std::memset(out, 0, kDataBytes);
    uint32_t byte = 0;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        const uint32_t bits = fieldBits[i];
        if (mask & (uint64_t(1) << i)) {
            if (bits > 0)
                netbits::CopyIn(out, outBits, data + byte, bits);
            outBits += bits;
        }
        // Skipped fields advance the source too. With those three fields, mask 5 takes bytes 0 and
        // 3 and gives 9 bits.
        byte += (bits + 7) / 8;
    }
    return true;
}

void PropertySnapshot::SetReceived(const uint8_t* bits, uint32_t bitCount)
{
    Clear();
    if (bitCount > kMaxWireBits)
        bitCount = kMaxWireBits;
    std::memcpy(data, bits, (bitCount + 7) / 8);
    totalBits = bitCount;
}

bool PropertySnapshot::Read(uint64_t& value, uint32_t bitCount)
{
    value = 0;
    // A failed read leaves readBit in place, which keeps BitsLeft from wrapping below zero.
    if (bitCount > 64 || bitCount > BitsLeft())
        return false;
    if (bitCount > 0)
        netbits::CopyOut(&value, data, readBit, bitCount);
    readBit += bitCount;
    return true;
}
