/*
 * Packs typed arguments one behind the other into a single byte array, with a slot per argument
 * that holds its type and start offset. The Add methods funnel through Append, the getters check a
 * slot's type before touching its bytes, and Write and Read carry the same slots over the bit
 * stream. ValueSize ties these together: it derives a length from the type, or from a string's
 * stored length byte, so no slot stores a size.
 */
#include "net/NetMessage.h"

#include "net/PacketReader.h"
#include "net/PacketWriter.h"

#include <cstring>

bool NetMessage::Append(uint8_t type, const void* value, uint32_t size)
{
    // dataLength_ never exceeds kDataBytes, so the subtraction cannot wrap. Testing both limits
    // before the first write leaves a refused record untouched.
    if (count_ >= kMaxArguments || size > kDataBytes - dataLength_)
        return false;
    slots_[count_] = Slot{type, dataLength_};
    if (size)
        std::memcpy(data_ + dataLength_, value, size);
    dataLength_ += size;
    ++count_;
    return true;
}

bool NetMessage::AddNil()
{
    return Append(NETARG_NIL, nullptr, 0);
}
bool NetMessage::AddByte(uint8_t value)
{
    return Append(NETARG_BYTE, &value, 1);
}
bool NetMessage::AddInt(int32_t value)
{
    return Append(NETARG_INT, &value, 4);
}
bool NetMessage::AddEntityId(uint16_t multiplayerId)
{
    return multiplayerId <= kNoEntity && Append(NETARG_ENTITY, &multiplayerId, 2);
}

bool NetMessage::AddVector(const Vector& value)
{
    const float lanes[4] = {value.x, value.y, value.z, value.w};
    return Append(NETARG_VECTOR, lanes, 16);
}

bool NetMessage::AddBytes(const void* bytes, uint32_t length)
{
    // The length test comes first: it keeps 1 + length from overflowing and within the 256-byte
    // buffer. A 255-byte string takes 256 bytes, so it fits only while no data is stored.
    if (length > 255 || count_ >= kMaxArguments || 1 + length > kDataBytes - dataLength_)
        return false;
    uint8_t buffer[256];
    buffer[0] = uint8_t(length);
    if (length)
        std::memcpy(buffer + 1, bytes, length);
    return Append(NETARG_BYTES, buffer, 1 + length);
}

uint8_t NetMessage::GetArgType(int index) const
{
    return index >= 0 && index < count_ ? slots_[index].type : uint8_t(NETARG_NIL);
}

uint8_t NetMessage::GetByte(int index) const
{
    return GetArgType(index) == NETARG_BYTE ? data_[slots_[index].offset] : 0;
}

int32_t NetMessage::GetInt(int index) const
{
    int32_t value = 0;
    // Values are packed without padding, so an int added after a byte starts at offset 1; memcpy
    // reads it whatever its alignment. A wrong type or index gives 0.
    if (GetArgType(index) == NETARG_INT)
        std::memcpy(&value, data_ + slots_[index].offset, 4);
    return value;
}

uint16_t NetMessage::GetEntityId(int index) const
{
    uint16_t value = kNoEntity;
    if (GetArgType(index) == NETARG_ENTITY)
        std::memcpy(&value, data_ + slots_[index].offset, 2);
    return value;
}

Vector NetMessage::GetVector(int index) const
{
    float lanes[4] = {};
    if (GetArgType(index) == NETARG_VECTOR)
        std::memcpy(lanes, data_ + slots_[index].offset, 16);
    return Vector(lanes[0], lanes[1], lanes[2], lanes[3]);
}

uint8_t NetMessage::GetBytesLength(int index) const
{
    return GetArgType(index) == NETARG_BYTES ? data_[slots_[index].offset] : 0;
}

const uint8_t* NetMessage::GetBytes(int index) const
{
    // Points into this record, just past the length byte. No terminator is stored, so the end
    // comes from GetBytesLength.
    return GetArgType(index) == NETARG_BYTES ? data_ + slots_[index].offset + 1 : nullptr;
}

void NetMessage::ClearEntityReferences(uint16_t multiplayerId)
{
    for (int i = 0; i < count_; ++i)
        if (slots_[i].type == NETARG_ENTITY && GetEntityId(i) == multiplayerId) {
            const uint16_t none = kNoEntity;
            std::memcpy(data_ + slots_[i].offset, &none, 2);
        }
}

uint32_t NetMessage::ValueSize(int index) const
{
    switch (slots_[index].type) {
    case NETARG_BYTE: return 1;
    case NETARG_INT: return 4;
    case NETARG_ENTITY: return 2;
    case NETARG_VECTOR: return 16;
    case NETARG_BYTES: return 1u + data_[slots_[index].offset];
    default: return 0;
    }
}

uint32_t NetMessage::WireBits() const
{
    // 12 is the 8-bit method id plus the 4-bit count. A single int argument makes 12 + 3 + 32 = 47
    // bits.
    uint32_t bits = 12;
    for (int i = 0; i < count_; ++i)
        bits += 3 + ValueSize(i) * 8;
    return bits;
}

void NetMessage::Write(PacketWriter& writer) const
{
    writer.WriteBits(&methodId_, 8);
    writer.WriteBits(&count_, 4);
    for (int i = 0; i < count_; ++i) {
        writer.WriteBits(&slots_[i].type, 3);
        if (const uint32_t size = ValueSize(i))
            writer.WriteBits(data_ + slots_[i].offset, size * 8);
    }
}

bool NetMessage::Read(PacketReader& reader)
{
    *this = NetMessage();
    uint8_t id = 0;
    uint8_t count = 0;
    // Four bits can carry counts up to 15, so 9 to 15 must be refused before they index slots_.
    if (!reader.ReadValue(id) || !reader.ReadValue(count, 4) || count > kMaxArguments) {
        *this = NetMessage();
        return false;
    }
    methodId_ = id;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        if (!reader.ReadValue(type, 3)) {
            *this = NetMessage();
            return false;
        }
        slots_[i] = Slot{type, dataLength_};
        // The slot must count as present before its value is checked: GetEntityId answers
        // kNoEntity for an index outside count_, which would let every received id pass the test
        // below.
        count_ = uint8_t(i + 1);
        // The string's length byte is not read yet: its size comes below.
        uint32_t size = type == NETARG_BYTES ? 0 : ValueSize(i);
        bool ok = true;
        if (type == NETARG_BYTES) {
            uint8_t length = 0;
            // The length byte needs room of its own before the content is measured against what is
            // left.
            ok = dataLength_ < kDataBytes && reader.ReadValue(length);
            if (ok) {
                data_[dataLength_] = length;
                size = 1u + length;
                ok = size <= kDataBytes - dataLength_ && reader.ReadBits(data_ + dataLength_ + 1, length * 8u);
            }
        } else if (size) {
            ok = size <= kDataBytes - dataLength_ && reader.ReadBits(data_ + dataLength_, size * 8);
            // Multiplayer ids end at 2047 (none): a larger one names no entity anywhere.
            ok = ok && (type != NETARG_ENTITY || GetEntityId(i) <= kNoEntity);
        }
        if (!ok) {
            *this = NetMessage();
            return false;
        }
        dataLength_ += size;
    }
    return true;
}
