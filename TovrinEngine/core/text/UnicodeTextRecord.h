#pragma once
// Two small records that carry UTF-16 text outside the localisation system.
//
// UnicodeTextRecord: a fixed-size text (at most 127 code units plus the
// terminating 0) with a 32-bit value that belongs to its user (the multiplayer
// layer keeps its entries ordered by it). The multiplayer layer writes it into
// and reads it from its bit-packed packets:
//
//   | field                                          | bits                    |
//   |------------------------------------------------|-------------------------|
//   | value                                          | 32                      |
//   | length n (code units, without the terminator)  | 8                       |
//   | wide flag: 1 when any unit is above 254, else 0| 8                       |
//   | n code units                                   | 16 each when wide, else |
//   |                                                | 8 each (the low byte)   |
//
// Values go through the packet's bit operations as little-endian memory, as
// every other packet field does.
//
// LuaUnicodeString: a growable UTF-16 string that scripts edit one character
// at a time (text input). Its count includes the terminating 0: an empty
// string has count 0, or 1 after characters were removed.

#include "core/containers/DynArray.h"

#include <concepts>
#include <cstdint>

// The packet writer's section for text records, and "no section".
inline constexpr uint32_t PACKETSECTION_TEXT = 4;
inline constexpr uint32_t PACKETSECTION_NONE = 5;

// What the text record needs of the multiplayer layer's packet streams.
// SelectSection counts one item in the selected section; WriteBits copies
// bitCount bits from memory into the packet (or sets the writer's overflow
// flag). ReadBits fills bitCount bits of memory and answers false when the
// packet holds fewer bits than asked.
template <class Writer>
concept TextRecordPacketWriter = requires(Writer& writer, const void* data, uint32_t count)
{
    writer.SelectSection(count);
    writer.WriteBits(data, count);
};
template <class Reader>
concept TextRecordPacketReader = requires(Reader& reader, void* data, uint32_t count)
{
    {
        reader.ReadBits(data, count)
        } -> std::convertible_to<bool>;
};

struct UnicodeTextRecord {
    static constexpr int CAPACITY = 128;  // code units, terminator included
    static constexpr int MAX_LENGTH = CAPACITY - 1;

    uint16_t text[CAPACITY] = {};
    uint8_t length = 0;
    uint32_t value = 0;

    // Copies up to MAX_LENGTH units and terminates. False when the text had
    // to be cut.
    bool Set(const uint16_t* units, int count);
    // The same from 8-bit text (each byte one code unit).
    bool SetFromBytes(const char* text8);
    // 1 when any of the length units is above 254.
    uint8_t IsWide() const;
    // Checks a length read from a packet. Lengths above MAX_LENGTH do not fit
    // the record and are refused with a log line.
    static bool AcceptReceivedLength(uint8_t receivedLength);
};

// Writes the record in section PACKETSECTION_TEXT, then selects no section.
template <TextRecordPacketWriter Writer>
void WriteTextRecord(const UnicodeTextRecord& record, Writer& writer)
{
    const uint8_t count =
        record.length <= UnicodeTextRecord::MAX_LENGTH ? record.length : UnicodeTextRecord::MAX_LENGTH;
    const uint8_t wide = record.IsWide();
    writer.SelectSection(PACKETSECTION_TEXT);
    writer.WriteBits(&record.value, 32);
    writer.WriteBits(&count, 8);
    writer.WriteBits(&wide, 8);
    for (int i = 0; i < count; ++i) {
        const uint16_t unit = record.text[i];
        if (wide) {
            writer.WriteBits(&unit, 16);
        } else {
            const uint8_t low = uint8_t(unit);
            writer.WriteBits(&low, 8);
        }
    }
    writer.SelectSection(PACKETSECTION_NONE);
}

// Reads a record written by WriteTextRecord. False when the packet ends early
// or the length does not fit the record; the record is then left empty (the
// value may have been read) and the caller drops the packet.
template <TextRecordPacketReader Reader>
bool ReadTextRecord(UnicodeTextRecord& record, Reader& reader)
{
    record.length = 0;
    record.text[0] = 0;
    uint8_t count = 0;
    uint8_t wide = 0;
    if (!reader.ReadBits(&record.value, 32) || !reader.ReadBits(&count, 8) || !reader.ReadBits(&wide, 8))
        return false;
    if (!UnicodeTextRecord::AcceptReceivedLength(count))
        return false;
    for (int i = 0; i < count; ++i) {
        uint16_t unit = 0;
        bool read;
        if (wide) {
            read = reader.ReadBits(&unit, 16);
        } else {
            uint8_t low = 0;
            read = reader.ReadBits(&low, 8);
            unit = low;
        }
        if (!read) {
            record.text[0] = 0;
            return false;
        }
        record.text[i] = unit;
    }
    record.text[count] = 0;
    record.length = count;
    return true;
}

class LuaUnicodeString {
public:
    // Script methods ("LuaUnicodeString"), script thread.
    // Count 0; the storage stays allocated.
    void Clear() { units_.Clear(); }
    // Appends one code unit (scripts pass a number, converted to unsigned and
    // kept to 16 bits). Grows the storage to exactly the new count when full.
    void AppendChar(uint32_t code);
    // Removes the last character; nothing when the string is empty.
    void RemoveLastChar();

    // Code units including the terminating 0 (0 for a string never written).
    int GetCount() const { return units_.Count(); }
    int GetCapacity() const { return units_.Capacity(); }
    // The terminated text, or null while the count is 0.
    const uint16_t* GetText() const { return units_.Count() ? units_.Data() : nullptr; }

private:
    DynArray<uint16_t> units_;
};
