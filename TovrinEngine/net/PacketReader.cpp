/*
 * Takes a packet's fixed header apart, then serves the remaining bits in order from one moving
 * position. Init must succeed before anything is read. Once a read fails, failed_ makes the later
 * ones fail too, until the next Init.
 */
#include "net/PacketReader.h"

#include <cstring>

bool PacketReader::Init(const uint8_t* bytes, uint32_t byteCount)
{
    *this = PacketReader();
    if (!bytes || byteCount < netbits::kHeaderBytes || byteCount > netbits::kPacketBytes) {
        failed_ = true;
        return false;
    }
    bytes_ = bytes;
    bitLength_ = byteCount * 8;
    position_ = netbits::kHeaderBits;
    uint32_t time = 0;
    std::memcpy(&time, bytes + 0, 4);
    // The header counts time in units of 10 ms, so 150 becomes 1500000 microseconds.
    updateTimeUs_ = uint64_t(time) * 10000;
    std::memcpy(&lastCallReceived_, bytes + 4, 4);
    std::memcpy(&lastTextReceived_, bytes + 8, 4);
    std::memcpy(&packetId_, bytes + 12, 2);
    partCount_ = bytes[14];
    for (uint32_t i = 0; i < netbits::kSectionCount; ++i)
        std::memcpy(&counts_[i], bytes + 15 + 2 * i, 2);
    return true;
}

bool PacketReader::ReadBits(void* destination, uint32_t bitCount)
{
    // position_ never passes bitLength_, so this subtraction cannot wrap, whereas adding a huge
    // bitCount to position_ could.
    if (failed_ || bitCount > bitLength_ - position_) {
        failed_ = true;
        std::memset(destination, 0, (bitCount + 7) / 8);
        return false;
    }
    netbits::CopyOut(destination, bytes_, position_, bitCount);
    position_ += bitCount;
    return true;
}

bool PacketReader::ReadTemplateEntry(uint8_t& index, uint8_t guid[16])
{
    return ReadValue(index) && ReadBits(guid, 128);
}

bool PacketReader::ReadAck(uint16_t& packetId)
{
    return ReadValue(packetId);
}
