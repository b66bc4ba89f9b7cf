#pragma once
// NetMessage: a replicated method call, a method id and up to eight typed
// arguments packed into a fixed-size record (328 bytes) that is copied by
// value through the multiplayer engine's queues.
//
// On the wire (bit order of PacketBits.h): 8 bits method id, 4 bits argument
// count, then per argument 3 bits type and its value:
//
//   type  value             stored            bits
//   0     nil               nothing           0
//   1     boolean or byte   1 byte            8
//   2     integer           signed 32 bits    32
//   3     entity reference  u16 id (2047 no)  16
//   4     vector            16 bytes          128
//   5     byte string       length L, bytes   8 + 8 L
//
// Types 6 and 7 are never produced; a reader keeps their slot and reads no
// data. The record's limits (8 arguments, 256 data bytes, strings of 255
// bytes, entity ids up to 2047) are kept on both sides: an append that would break them is refused
// and leaves the record as it was, and Read refuses a received record that
// breaks them. Any thread owns its own copy.

#include "core/math/Vector.h"

#include <cstdint>

class PacketReader;
class PacketWriter;

enum NetArgType : uint8_t {
    NETARG_NIL = 0,
    NETARG_BYTE = 1,
    NETARG_INT = 2,
    NETARG_ENTITY = 3,
    NETARG_VECTOR = 4,
    NETARG_BYTES = 5,
};

class NetMessage {
public:
    static constexpr int kMaxArguments = 8;
    static constexpr uint32_t kDataBytes = 256;
    static constexpr uint8_t kNoMethod = 255;
    static constexpr uint16_t kNoEntity = 2047;

    NetMessage() = default;

    void SetMethodId(uint8_t id) { methodId_ = id; }
    uint8_t GetMethodId() const { return methodId_; }

    // --- appending (false: refused, record unchanged) ---------------------------------------
    bool AddNil();
    bool AddByte(uint8_t value);
    bool AddInt(int32_t value);
    bool AddEntityId(uint16_t multiplayerId);
    bool AddVector(const Vector& value);
    bool AddBytes(const void* bytes, uint32_t length);

    // --- reading by argument index --------------------------------------------------------
    int GetArgCount() const { return count_; }
    uint32_t GetDataLength() const { return dataLength_; }
    uint8_t GetArgType(int index) const;
    uint8_t GetByte(int index) const;
    int32_t GetInt(int index) const;
    uint16_t GetEntityId(int index) const;
    Vector GetVector(int index) const;
    uint8_t GetBytesLength(int index) const;
    const uint8_t* GetBytes(int index) const;

    // Every entity argument that refers to this id becomes kNoEntity.
    void ClearEntityReferences(uint16_t multiplayerId);

    // Writes the record into the writer's current section.
    void Write(PacketWriter& writer) const;
    // Fills the record from the reader. False (record emptied) when the
    // packet ends early or the record breaks the limits.
    bool Read(PacketReader& reader);
    // Bits the record takes on the wire.
    uint32_t WireBits() const;

private:
    struct Slot {
        uint8_t type = NETARG_NIL;
        uint32_t offset = 0;
    };
    bool Append(uint8_t type, const void* value, uint32_t size);
    uint32_t ValueSize(int index) const;

    uint8_t methodId_ = kNoMethod;
    uint8_t data_[kDataBytes] = {};
    uint8_t count_ = 0;
    uint32_t dataLength_ = 0;
    Slot slots_[kMaxArguments];
};
static_assert(sizeof(NetMessage) == 328);
