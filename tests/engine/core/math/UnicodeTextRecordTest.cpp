/*
 * Checks that a text record, a 32-bit value with up to 127 16-bit units, survives a trip through a
 * bit packet, that bad packets are refused and leave the record empty, and that LuaUnicodeString
 * keeps its terminator. The record functions write to and read from a small in-memory packet that
 * stores single bits and logs the sections selected, so tests can check size and bookkeeping as
 * well as content. Reading follows the order of writing and never rewinds, so a packet is filled
 * first and read once.
 */
#include "core/text/UnicodeTextRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A bit packet in the multiplayer layer's manner: bits from memory, least
// significant bit of the first byte first, with per-section item counts.
class BitPacket {
public:
    void SelectSection(uint32_t section)
    {
        section_ = section;
        // Section numbers of 5 and above are logged but not counted, which keeps the index inside
        // the array.
        if (section < 5)
            ++sectionItems_[section];
        sectionLog_.push_back(section);
    }
    void WriteBits(const void* data, uint32_t count)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The lowest bit goes first: the byte 5 is stored as 1, 0, 1, 0, 0, 0, 0, 0.
        for (uint32_t i = 0; i < count; ++i)
            bits_.push_back((bytes[i / 8] >> (i % 8)) & 1);
    }
    bool ReadBits(void* data, uint32_t count)
    {
        // A read that does not fit fails as a whole: nothing is written and the position stays
        // put.
        if (readPosition_ + count > bits_.size())
            return false;
        auto* bytes = static_cast<uint8_t*>(data);
        // Bits are only ever set, never cleared, so the caller must zero the destination
        // beforehand.
        for (uint32_t i = 0; i < count; ++i)
            if (bits_[readPosition_ + i])
                bytes[i / 8] |= uint8_t(1u << (i % 8));
        readPosition_ += count;
        return true;
    }
    size_t BitCount() const { return bits_.size(); }
    void Truncate(size_t bits) { bits_.resize(bits); }

    uint32_t sectionItems_[5] = {};
    std::vector<uint32_t> sectionLog_;

private:
    std::vector<uint8_t> bits_;
    uint32_t section_ = 5;
    size_t readPosition_ = 0;
};

// The unit at index, or 0xFFFF when the string has no text.
uint16_t UnitAt(const LuaUnicodeString& text, int index)
{
    const uint16_t* units = text.GetText();
    return units ? units[index] : 0xFFFF;
}

// Set has to copy the units, because the local vector is gone when the record is returned. An
// empty list passes a count of 0, possibly with a null pointer.
UnicodeTextRecord MakeRecord(std::initializer_list<uint16_t> units, uint32_t value)
{
    UnicodeTextRecord record;
    std::vector<uint16_t> copy(units);
    record.Set(copy.data(), int(copy.size()));
    record.value = value;
    return record;
}

}  // namespace

TEST(UnicodeTextRecordTest, RoundTripsWithNarrowOrWideUnits)
{
    struct Case {
        const char* name;
        UnicodeTextRecord record;
        size_t expectedBits;  // 32 + 8 + 8, then 8 or 16 per unit
    };
    // One unit of 255 or more widens the whole record: {'H', 'i', 254} takes 48 + 24 = 72 bits,
    // {'H', 255, 'i'} takes 48 + 48 = 96.
    const Case cases[] = {
        {"empty", MakeRecord({}, 7), 48},
        {"units up to 254", MakeRecord({'H', 'i', 254}, 0xDEADBEEF), 48 + 3 * 8},
        {"one unit of 255", MakeRecord({'H', 255, 'i'}, 1), 48 + 3 * 16},
        {"Cyrillic", MakeRecord({0x041F, 0x0440, 0x0438}, 2), 48 + 3 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitPacket packet;
        WriteTextRecord(c.record, packet);
        EXPECT_EQ(packet.BitCount(), c.expectedBits);
        EXPECT_EQ(packet.sectionItems_[PACKETSECTION_TEXT], 1u);
        EXPECT_EQ(packet.sectionLog_, (std::vector<uint32_t>{PACKETSECTION_TEXT, PACKETSECTION_NONE}));

        UnicodeTextRecord read;
        // The leftover 'x' proves that reading an empty record still writes the terminator at
        // index 0.
        read.text[0] = 'x';
        ASSERT_TRUE(ReadTextRecord(read, packet));
        EXPECT_EQ(read.value, c.record.value);
        ASSERT_EQ(read.length, c.record.length);
        for (int i = 0; i <= read.length; ++i)
            EXPECT_EQ(read.text[i], c.record.text[i]) << i;  // terminator included
    }
}

TEST(UnicodeTextRecordTest, RefusesLengthsThatDoNotFit)
{
    // A peer's record claiming 200 units: more than the 127 the record holds.
    BitPacket packet;
    const uint32_t value = 5;
    const uint8_t length = 200, wide = 0;
    packet.WriteBits(&value, 32);
    packet.WriteBits(&length, 8);
    packet.WriteBits(&wide, 8);
    // All 200 units really are in the packet, so the refusal must come from the length and not
    // from running out of bits.
    for (int i = 0; i < 200; ++i) {
        const uint8_t unit = 'a';
        packet.WriteBits(&unit, 8);
    }
    UnicodeTextRecord record;
    EXPECT_FALSE(ReadTextRecord(record, packet));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.text[0], 0);

    // 127 units is the most that fits, and it is accepted.
    std::vector<uint16_t> longest(127, 'z');
    UnicodeTextRecord full;
    EXPECT_TRUE(full.Set(longest.data(), 127));
    BitPacket fullPacket;
    WriteTextRecord(full, fullPacket);
    UnicodeTextRecord readFull;
    ASSERT_TRUE(ReadTextRecord(readFull, fullPacket));
    EXPECT_EQ(readFull.length, 127);
    // The terminator comes after the 127 units, so the text needs 128 elements.
    EXPECT_EQ(readFull.text[127], 0);

    std::vector<uint16_t> tooLong(128, 'z');
    UnicodeTextRecord cut;
    // Set reports the overflow by returning false but still keeps the first 127 units.
    EXPECT_FALSE(cut.Set(tooLong.data(), 128));
    EXPECT_EQ(cut.length, 127);
}

TEST(UnicodeTextRecordTest, RefusesATruncatedPacket)
{
    BitPacket packet;
    WriteTextRecord(MakeRecord({'a', 'b', 'c'}, 9), packet);
    // This leaves 68 of 72 bits: the header and two units can be read, and only the third falls
    // short. Even such a late failure must leave the record empty.
    packet.Truncate(packet.BitCount() - 4);
    UnicodeTextRecord record;
    EXPECT_FALSE(ReadTextRecord(record, packet));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.text[0], 0);
}

TEST(LuaUnicodeStringTest, AppendAndRemoveKeepTheTerminator)
{
    LuaUnicodeString text;
    EXPECT_EQ(text.GetCount(), 0);
    EXPECT_EQ(text.GetText(), nullptr);

    text.AppendChar('A');
    // The count includes the terminator, so one character makes 2.
    EXPECT_EQ(text.GetCount(), 2);
    EXPECT_EQ(text.GetCapacity(), 2);
    text.AppendChar(0x10041);  // kept to 16 bits
    EXPECT_EQ(text.GetCount(), 3);
    EXPECT_EQ(text.GetCapacity(), 3);  // grown to exactly the new count
    EXPECT_EQ(UnitAt(text, 1), 0x0041);
    EXPECT_EQ(UnitAt(text, 2), 0);

    text.RemoveLastChar();
    text.RemoveLastChar();
    // Removing the last character leaves the terminator, so the count stops at 1 and does not
    // return to 0.
    EXPECT_EQ(text.GetCount(), 1);
    EXPECT_EQ(UnitAt(text, 0), 0);
    text.RemoveLastChar();  // already empty
    EXPECT_EQ(text.GetCount(), 1);

    text.AppendChar('B');
    EXPECT_EQ(text.GetCount(), 2);
    EXPECT_EQ(UnitAt(text, 0), 'B');

    text.Clear();
    // Clear drops the terminator from the count too, unlike removing the characters one by one.
    EXPECT_EQ(text.GetCount(), 0);
    EXPECT_EQ(text.GetCapacity(), 3);  // storage stays
}
