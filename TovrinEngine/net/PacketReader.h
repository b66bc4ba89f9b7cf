#pragma once
// PacketReader: one received multiplayer packet (layout in PacketWriter.h).
// The bytes come from a peer and are not trusted: Init refuses a packet
// shorter than its header or longer than a packet can be, and every read is
// bounded by the packet's length. A read past the end reads nothing, zeroes
// its destination and marks the packet failed; the caller drops the rest of
// the packet. Sections are read strictly in order 0 to 4, each item by the
// reader that matches its writer. Engine thread only (any thread in tests).

#include "net/PacketBits.h"

#include <cstdint>

class PacketReader {
public:
    // Unpacks the header. False (and failed) when the size is not that of a packet.
    bool Init(const uint8_t* bytes, uint32_t byteCount);

    // Reads bitCount bits at the position into destination (ceil(bitCount / 8)
    // bytes) and advances. False when the packet holds fewer bits.
    bool ReadBits(void* destination, uint32_t bitCount);
    template <class T>
    bool ReadValue(T& value, uint32_t bitCount = sizeof(T) * 8)
    {
        value = T{};
        return ReadBits(&value, bitCount);
    }
    bool Failed() const { return failed_; }
    uint32_t BitsLeft() const { return bitLength_ - position_; }

    // Section 0 and 2 items.
    bool ReadTemplateEntry(uint8_t& index, uint8_t guid[16]);
    bool ReadAck(uint16_t& packetId);

    // --- header ---------------------------------------------------------------------------
    uint64_t GetUpdateTimeUs() const { return updateTimeUs_; }
    uint32_t GetLastCallReceived() const { return lastCallReceived_; }
    uint32_t GetLastTextReceived() const { return lastTextReceived_; }
    uint8_t GetPartCount() const { return partCount_; }
    uint16_t GetPacketId() const { return packetId_; }
    uint32_t GetSectionCount(uint32_t section) const { return section < netbits::kSectionCount ? counts_[section] : 0; }

private:
    const uint8_t* bytes_ = nullptr;
    uint32_t bitLength_ = 0;
    uint32_t position_ = 0;
    bool failed_ = false;
    uint64_t updateTimeUs_ = 0;
    uint32_t lastCallReceived_ = 0;
    uint32_t lastTextReceived_ = 0;
    uint8_t partCount_ = 0;
    uint16_t packetId_ = 0;
    uint16_t counts_[netbits::kSectionCount] = {};
};
