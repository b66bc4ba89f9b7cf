#pragma once
// The bit order of every multiplayer packet, and the packet's fixed sizes.
//
// A stream is a run of bits numbered from 0; bit n lives in byte n / 8 at bit
// position n mod 8, least significant bit first. A field of w bits is the w
// low-order bits of the value's little-endian memory form: byte after byte,
// the last byte cut to the bits left. Writing clears the bits of the
// destination at and above the write position, so stale bits of an earlier,
// longer write never survive. Reading w bits fills ceil(w / 8) bytes whose
// unused high bits are zero.
//
// Any thread; the functions touch only the buffers they are given.

#include <cstdint>

namespace netbits {

// One datagram holds at most this many bytes: it stays under the common
// 1280-byte minimum path size of the internet with room for the transport's
// own bytes.
inline constexpr uint32_t kPacketBytes = 1200;
inline constexpr uint32_t kPacketBits = kPacketBytes * 8;
inline constexpr uint32_t kHeaderBytes = 25;
inline constexpr uint32_t kHeaderBits = kHeaderBytes * 8;
inline constexpr uint32_t kSectionCount = 5;
inline constexpr uint32_t kSectionNone = 5;

enum PacketSectionIndex : uint32_t {
    SECTION_TEMPLATES = 0,
    SECTION_ENTITIES = 1,
    SECTION_ACKS = 2,
    SECTION_CALLS = 3,
    SECTION_TEXTS = 4,
};

// Copies bitCount bits from source (from its bit 0) into destination at bit
// position destBit. The destination must hold (destBit + bitCount + 7) / 8 bytes.
void CopyIn(uint8_t* destination, uint32_t destBit, const void* source, uint32_t bitCount);
// Copies bitCount bits at sourceBit of source into destination from its bit 0,
// filling ceil(bitCount / 8) bytes with the unused high bits zero.
void CopyOut(void* destination, const uint8_t* source, uint32_t sourceBit, uint32_t bitCount);

}  // namespace netbits
