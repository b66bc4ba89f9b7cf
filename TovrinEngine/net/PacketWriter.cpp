/*
 * Gathers one packet's bits in a separate buffer per section and joins them behind the header at
 * the end. Writes go to the current section, but the space check covers the whole packet, so one
 * full section leaves less for the others. The caller brackets an item with SaveState and, on
 * overflow, RestoreState, which takes back bits, counts and acknowledgement pairs together.
 */
#include "net/PacketWriter.h"

#include <cstring>

PacketWriter::PacketWriter() = default;

void PacketWriter::SetHeader(uint64_t updateTimeUs, uint32_t lastCallReceived, uint32_t lastTextReceived)
{
    updateTimeUs_ = updateTimeUs;
    lastCallReceived_ = lastCallReceived;
    lastTextReceived_ = lastTextReceived;
}

void PacketWriter::BeginSection(uint32_t section)
{
    if (section >= netbits::kSectionCount)
        return;
    // Counted when the item begins, before its bits arrive, so an item that fails to fit stays
    // counted until RestoreState.
    ++sections_[section].count;
    current_ = section;
}

void PacketWriter::SelectSection(uint32_t section)
{
    if (section < netbits::kSectionCount)
        BeginSection(section);
    else
        EndSection();
}

uint32_t PacketWriter::TotalBits() const
{
    uint32_t total = 0;
    for (const Section& section : sections_)
        total += section.bits;
    return total;
}

uint32_t PacketWriter::SpaceBits() const
{
    // The whole header is counted, so a full packet never exceeds kPacketBytes.
    return netbits::kPacketBits - netbits::kHeaderBits - TotalBits();
}

void PacketWriter::WriteBits(const void* source, uint32_t bitCount)
{
    // The flag holds until RestoreState or ResetSections, so a small write cannot slip in behind a
    // larger one of the same item that was dropped.
    if (overflow_)
        return;
    if (current_ >= netbits::kSectionCount || SpaceBits() < bitCount) {
        overflow_ = true;
        return;
    }
    Section& section = sections_[current_];
    netbits::CopyIn(section.bytes, section.bits, source, bitCount);
    section.bits += bitCount;
}

void PacketWriter::SaveState()
{
    for (Section& section : sections_) {
        section.savedBits = section.bits;
        section.savedCount = section.count;
    }
    savedAckLength_ = ackList_ ? ackList_->size() : 0;
}

void PacketWriter::RestoreState()
{
    for (Section& section : sections_) {
        section.bits = section.savedBits;
        section.count = section.savedCount;
    }
    // Without this the sent-packet record would list versions that the packet does not carry.
    if (ackList_)
        ackList_->resize(savedAckLength_);
    overflow_ = false;
    current_ = netbits::kSectionNone;
}

void PacketWriter::AddAck(uint16_t multiplayerId, uint32_t version)
{
    if (ackList_)
        ackList_->push_back(PacketAck{multiplayerId, version});
}

void PacketWriter::WriteTemplateEntry(uint8_t index, const uint8_t guid[16])
{
    BeginSection(netbits::SECTION_TEMPLATES);
    WriteBits(&index, 8);
    WriteBits(guid, 128);
    EndSection();
}

void PacketWriter::WriteAck(uint16_t packetId)
{
    BeginSection(netbits::SECTION_ACKS);
    WriteBits(&packetId, 16);
    EndSection();
}

void PacketWriter::ResetSections()
{
    for (Section& section : sections_) {
        section.bits = 0;
        section.count = 0;
        section.savedBits = 0;
        section.savedCount = 0;
    }
    // The list is detached here, so SetAckList has to follow ResetSections or AddAck records
    // nothing.
    ackList_ = nullptr;
    savedAckLength_ = 0;
    overflow_ = false;
    current_ = netbits::kSectionNone;
}

uint32_t PacketWriter::Finish(uint8_t* out) const
{
    std::memset(out, 0, netbits::kPacketBytes);
    const uint32_t time = uint32_t(double(updateTimeUs_) / 10000.0);
    std::memcpy(out + 0, &time, 4);
    std::memcpy(out + 4, &lastCallReceived_, 4);
    std::memcpy(out + 8, &lastTextReceived_, 4);
    std::memcpy(out + 12, &packetId_, 2);
    out[14] = partCount_;
    uint32_t position = netbits::kHeaderBits;
    for (uint32_t i = 0; i < netbits::kSectionCount; ++i) {
        const uint16_t count = uint16_t(sections_[i].count);
        std::memcpy(out + 15 + 2 * i, &count, 2);
        netbits::CopyIn(out, position, sections_[i].bytes, sections_[i].bits);
        position += sections_[i].bits;
    }
    // Rounds up to whole bytes: the 25-byte header and 17 item bits end at bit 217, which gives 28
    // bytes.
    return (position + 7) / 8;
}
