// The argument record of replicated method calls: its wire size, round
// trips through a packet, its limits on both sides and entity references.

#include "net/NetMessage.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Packs the message alone into a calls section. The bit count is taken after EndSection, so it
// covers just this record and not the packet header. The buffer starts at the full packet size
// because Finish reports the real length only once it has written.
std::vector<uint8_t> Pack(const NetMessage& message, uint32_t* bits = nullptr)
{
    PacketWriter writer;
    writer.BeginSection(netbits::SECTION_CALLS);
    message.Write(writer);
    writer.EndSection();
    if (bits)
        *bits = writer.SectionBits(netbits::SECTION_CALLS);
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    packet.resize(writer.Finish(packet.data()));
    return packet;
}

TEST(NetMessageTest, WireSizes)
{
    uint32_t bits = 0;
    NetMessage empty;
    Pack(empty, &bits);
    // An empty record still carries 8 bits of method id and 4 bits of argument count.
    EXPECT_EQ(bits, 12u);

    NetMessage call;
    call.AddNil();
    call.AddByte(1);
    call.AddInt(7);
    call.AddEntityId(NetMessage::kNoEntity);
    call.AddBytes("", 0);
    Pack(call, &bits);
    // The 12 fixed bits, five 3-bit types (15), a byte (8), an int (32), an entity id (16) and the
    // length byte of an empty string (8) make 91. The nil argument costs its type bits and nothing
    // more.
    EXPECT_EQ(bits, 91u);
    EXPECT_EQ(call.WireBits(), 91u);
}

TEST(NetMessageTest, EveryTypeRoundTripsAtAnOddOffset)
{
    NetMessage call;
    call.SetMethodId(42);
    ASSERT_TRUE(call.AddInt(-123456));
    ASSERT_TRUE(call.AddVector(Vector(1.5f, -2.0f, 3.25f, 1.0f)));
    ASSERT_TRUE(call.AddBytes("hello", 5));
    ASSERT_TRUE(call.AddEntityId(12));
    ASSERT_TRUE(call.AddByte(200));
    ASSERT_TRUE(call.AddNil());

    PacketWriter writer;
    writer.BeginSection(netbits::SECTION_CALLS);
    const uint8_t odd = 5;
    // Three lead bits push the record off the byte boundary, so none of its multi-byte values
    // starts on a whole byte. The reader has to take the same three bits before it calls Read.
    writer.WriteBits(&odd, 3);
    call.Write(writer);
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    packet.resize(writer.Finish(packet.data()));

    PacketReader reader;
    ASSERT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
    uint8_t lead = 0;
    reader.ReadValue(lead, 3);
    NetMessage back;
    ASSERT_TRUE(back.Read(reader));
    EXPECT_EQ(back.GetMethodId(), 42);
    ASSERT_EQ(back.GetArgCount(), 6);
    EXPECT_EQ(back.GetInt(0), -123456);
    EXPECT_EQ(back.GetVector(1).z, 3.25f);
    ASSERT_EQ(back.GetBytesLength(2), 5);
    EXPECT_EQ(0, std::memcmp(back.GetBytes(2), "hello", 5));
    EXPECT_EQ(back.GetEntityId(3), 12);
    EXPECT_EQ(back.GetByte(4), 200);
    EXPECT_EQ(back.GetArgType(5), NETARG_NIL);
    // Equal data lengths show that the receiver rebuilds a data area of the same size as the
    // sender's.
    EXPECT_EQ(back.GetDataLength(), call.GetDataLength());

    // Clearing id 12 turns the matching argument into kNoEntity but keeps its place, so the
    // indices of the other arguments stay valid.
    back.ClearEntityReferences(12);
    EXPECT_EQ(back.GetEntityId(3), NetMessage::kNoEntity);
    // Clearing kNoEntity itself has to be harmless, since the argument cleared above now holds
    // that value.
    back.ClearEntityReferences(NetMessage::kNoEntity);
    EXPECT_EQ(back.GetInt(0), -123456);
}

TEST(NetMessageTest, LimitsAreKeptOnBothSides)
{
    NetMessage call;
    for (int i = 0; i < NetMessage::kMaxArguments; ++i)
        ASSERT_TRUE(call.AddNil());
    // Nil arguments take no data bytes, so it is the argument count alone that refuses this one.
    EXPECT_FALSE(call.AddNil());
    EXPECT_EQ(call.GetArgCount(), NetMessage::kMaxArguments);

    NetMessage strings;
    const std::vector<uint8_t> text(256, 'a');
    // A string stores its length byte in front of its text, so 255 characters use exactly 256
    // bytes. A length of 256 would not fit the 8-bit length field either.
    EXPECT_FALSE(strings.AddBytes(text.data(), 256));
    EXPECT_TRUE(strings.AddBytes(text.data(), 255));
    EXPECT_FALSE(strings.AddByte(1));  // 256 bytes used
    EXPECT_EQ(strings.GetArgCount(), 1);
    EXPECT_EQ(strings.GetDataLength(), 256u);

    // A count of 0 selects the special record of two strings built below; a length of 0 stands for
    // 100 bytes wherever a string is written.
    struct Hostile {
        const char* what;
        uint8_t count;
        uint8_t type;
        uint8_t length;
    };
    // Records that a peer can send but no sender builds.
    const Hostile cases[] = {
        {"nine arguments", 9, NETARG_NIL, 0},
        {"fifteen arguments, the count's largest", 15, NETARG_VECTOR, 0},
        {"two long strings", 2, NETARG_BYTES, 200},
        {"a string behind a full data area", 0, NETARG_NIL, 0},
    };
    for (const Hostile& c : cases) {
        PacketWriter writer;
        writer.BeginSection(netbits::SECTION_CALLS);
        const uint8_t id = 1;
        writer.WriteBits(&id, 8);
        if (c.count)
            writer.WriteBits(&c.count, 4);
        const uint8_t block[255] = {};
        if (c.count == 0) {
            // One string of 255 bytes fills the 256-byte data area; a second,
            // empty string would start past its end.
            const uint8_t two = 2;
            writer.WriteBits(&two, 4);
            for (const uint8_t length : {uint8_t(255), uint8_t(0)}) {
                const uint8_t type = NETARG_BYTES;
                writer.WriteBits(&type, 3);
                writer.WriteBits(&length, 8);
                writer.WriteBits(block, length * 8u);
            }
        }
        for (uint8_t i = 0; i < c.count; ++i) {
            // From the ninth argument on, the type becomes a string whatever the case names, so a
            // reader that accepted too many arguments would also have data to store for them.
            const uint8_t type = i < 8 ? c.type : uint8_t(NETARG_BYTES);
            writer.WriteBits(&type, 3);
            if (type == NETARG_VECTOR)
                writer.WriteBits(block, 128);
            if (type == NETARG_BYTES) {
                // With two strings of 200 bytes the count is legal, but 2 * (1 + 200) = 402 bytes
                // exceed the 256-byte data area.
                const uint8_t length = c.length ? c.length : 100;
                writer.WriteBits(&length, 8);
                writer.WriteBits(block, length * 8u);
            }
        }
        std::vector<uint8_t> packet(netbits::kPacketBytes);
        packet.resize(writer.Finish(packet.data()));
        PacketReader reader;
        ASSERT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
        NetMessage back;
        EXPECT_FALSE(back.Read(reader)) << c.what;
        // A refused record must leave no arguments behind, even when its first ones were readable.
        EXPECT_EQ(back.GetArgCount(), 0) << c.what;
    }

    // A record cut short by the packet's end.
    NetMessage call2;
    call2.AddVector(Vector(1, 2, 3, 4));
    std::vector<uint8_t> packet = Pack(call2);
    // The record takes 12 + 3 + 128 = 143 bits, or 18 bytes. Without the last three, 120 bits
    // remain, which hold the type but not the whole vector.
    packet.resize(packet.size() - 3);
    PacketReader reader;
    ASSERT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
    NetMessage back;
    EXPECT_FALSE(back.Read(reader));
}

TEST(NetMessageTest, EntityIdsEndAtTheNoEntityId)
{
    NetMessage refused;
    // The sender refuses the first id past kNoEntity, and the refused call adds no argument.
    EXPECT_FALSE(refused.AddEntityId(NetMessage::kNoEntity + 1));
    EXPECT_EQ(refused.GetArgCount(), 0);
    // A peer's record naming an id past 2047 is refused; 2047 itself is "no entity".
    for (const uint16_t id : {uint16_t(2046), uint16_t(2047), uint16_t(2048), uint16_t(65535)}) {
        PacketWriter writer;
        writer.BeginSection(netbits::SECTION_CALLS);
        const uint8_t method = 4;
        const uint8_t count = 1;
        const uint8_t type = NETARG_ENTITY;
        writer.WriteBits(&method, 8);
        writer.WriteBits(&count, 4);
        writer.WriteBits(&type, 3);
        // The id travels in 16 bits, so the wire can carry values that AddEntityId refuses.
        // Writing the record by hand gets them to the reader: 2046 and 2047 pass, 2048 and 65535
        // do not.
        writer.WriteBits(&id, 16);
        writer.EndSection();
        std::vector<uint8_t> packet(netbits::kPacketBytes);
        packet.resize(writer.Finish(packet.data()));
        PacketReader reader;
        ASSERT_TRUE(reader.Init(packet.data(), uint32_t(packet.size())));
        NetMessage received;
        EXPECT_EQ(received.Read(reader), id <= NetMessage::kNoEntity) << id;
        if (id <= NetMessage::kNoEntity) {
            EXPECT_EQ(received.GetEntityId(0), id);
        }
    }
}

}  // namespace
