/*
 * Moves runs of bits between byte-aligned buffers and arbitrary bit positions of a packet, lowest
 * bit first.
 */
#include "net/PacketBits.h"

#include <cstring>

namespace netbits {

void CopyIn(uint8_t* destination, uint32_t destBit, const void* source, uint32_t bitCount)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint8_t* out = destination + destBit / 8;
    const uint32_t shift = destBit % 8;
    if (shift == 0) {
        const uint32_t whole = bitCount / 8;
        std::memcpy(out, bytes, whole);
        if (const uint32_t rest = bitCount % 8)
            out[whole] = uint8_t(bytes[whole] & ((1u << rest) - 1));
        return;
    }
    // A source byte can straddle two destination bytes: at shift 3, its low 5 bits go above the 3
    // kept bits and its high 3 bits start the next byte.
    for (uint32_t i = 0; bitCount > 0; ++i) {
        const uint32_t n = bitCount < 8 ? bitCount : 8;
        const uint32_t value = bytes[i] & ((1u << n) - 1);
        // Keep the bits below the write position, clear those above it.
        out[i] = uint8_t((out[i] & ((1u << shift) - 1)) | (value << shift));
        if (shift + n > 8)
            out[i + 1] = uint8_t(value >> (8 - shift));
        bitCount -= n;
    }
}

void CopyOut(void* destination, const uint8_t* source, uint32_t sourceBit, uint32_t bitCount)
{
    auto* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = source + sourceBit / 8;
    const uint32_t shift = sourceBit % 8;
    const uint32_t byteCount = (bitCount + 7) / 8;
    for (uint32_t i = 0; i < byteCount; ++i) {
        // The last byte may be partial: 12 bits give 8, then 4. The following source byte is read
        // only when the field reaches into it, so nothing past the field's last byte is touched.
        const uint32_t n = (i + 1) * 8 <= bitCount ? 8 : bitCount - i * 8;
        uint32_t value = uint32_t(in[i]) >> shift;
        if (shift + n > 8)
            value |= uint32_t(in[i + 1]) << (8 - shift);
        out[i] = uint8_t(value & ((1u << n) - 1));
    }
}

}  // namespace netbits
