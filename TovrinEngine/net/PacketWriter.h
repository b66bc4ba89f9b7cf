#pragma once
// PacketWriter: one multiplayer packet under construction, built on the
// engine thread's stack for every packet sent. Items go into five sections
// (template entries, entity updates, acknowledgements, method calls, text
// records); Finish lays out the 25-byte header and the sections behind it:
//
//   bytes  field
//   0-3    u32 update time / 10000 (update time in microseconds)
//   4-7    u32 last reliable call sequence received from the peer
//   8-11   u32 last text record sequence received from the peer
//   12-13  u16 packet id
//   14     u8 part count (packets of the pass, in its last packet; else 0)
//   15-24  u16 item count of sections 0 to 4
//   25 on  the sections' bits back to back, up to the next byte boundary
//
// Every item is written between SaveState and a check of Overflowed: a write
// that does not fit the packet sets the overflow flag and writes nothing, the
// caller then calls RestoreState, sends the packet as it stood before the item
// and writes the item again into a fresh packet. Engine thread only.

#include "net/PacketBits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// {multiplayer id, version} pairs sent in one packet, kept by the sent-packet
// record until the packet is acknowledged.
struct PacketAck {
    uint16_t multiplayerId = 0;
    uint32_t version = 0;
};

class PacketWriter {
public:
    PacketWriter();

    // --- header values ------------------------------------------------------------------
    void SetHeader(uint64_t updateTimeUs, uint32_t lastCallReceived, uint32_t lastTextReceived);
    void SetPacketId(uint16_t id) { packetId_ = id; }
    void SetPartCount(uint8_t count) { partCount_ = count; }
    uint16_t GetPacketId() const { return packetId_; }
    // The sent-packet record's list that AddAck fills (null: none).
    void SetAckList(std::vector<PacketAck>* list) { ackList_ = list; }

    // --- items --------------------------------------------------------------------------
    void BeginSection(uint32_t section);
    void EndSection() { current_ = netbits::kSectionNone; }
    // BeginSection for 0 to 4, EndSection for anything else (the text records' writer form).
    void SelectSection(uint32_t section);
    // Appends bitCount bits of source to the current section, or sets the
    // overflow flag when they do not fit. Nothing is written while the flag is set.
    void WriteBits(const void* source, uint32_t bitCount);
    template <class T>
    void WriteValue(const T& value, uint32_t bitCount = sizeof(T) * 8)
    {
        WriteBits(&value, bitCount);
    }
    void SaveState();
    void RestoreState();
    bool Overflowed() const { return overflow_; }
    void AddAck(uint16_t multiplayerId, uint32_t version);

    // Section 0 and 2 items.
    void WriteTemplateEntry(uint8_t index, const uint8_t guid[16]);
    void WriteAck(uint16_t packetId);

    // --- the packet ---------------------------------------------------------------------
    // Zeroes lengths and counts, clears the flag and the list, keeps the header values.
    void ResetSections();
    // Writes header and sections into out (at least kPacketBytes) and answers
    // the packet size in bytes.
    uint32_t Finish(uint8_t* out) const;

    uint32_t SectionBits(uint32_t section) const { return sections_[section].bits; }
    uint32_t SectionCount(uint32_t section) const { return sections_[section].count; }
    uint32_t TotalBits() const;
    // Bits still free in the packet.
    uint32_t SpaceBits() const;

private:
    struct Section {
        uint8_t bytes[netbits::kPacketBytes] = {};
        uint32_t bits = 0;
        uint32_t count = 0;
        uint32_t savedBits = 0;
        uint32_t savedCount = 0;
    };

    Section sections_[netbits::kSectionCount];
    std::vector<PacketAck>* ackList_ = nullptr;
    size_t savedAckLength_ = 0;
    uint8_t partCount_ = 0;
    bool overflow_ = false;
    uint32_t current_ = netbits::kSectionNone;
    uint32_t lastCallReceived_ = 0;
    uint32_t lastTextReceived_ = 0;
    uint64_t updateTimeUs_ = 0;
    uint16_t packetId_ = 0;
};
