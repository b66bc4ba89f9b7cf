// UTF-16 text records as the multiplayer layer reads them from its
// bit-packed packets: value, length, wide flag and the code units. The
// packet reader here takes bits from the input, lowest bit first, and
// answers false when the packet has fewer bits than asked.
//
// Oracle: an accepted record is within its capacity, terminated, and
// written back and read again it is the same record.

#include "common/FuzzSupport.h"
#include "common/PacketBits.h"

#include "core/text/UnicodeTextRecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PacketBitReader reader(data, size);
    UnicodeTextRecord record;
    if (!ReadTextRecord(record, reader)) {
        FUZZ_CHECK(record.length == 0 && record.text[0] == 0);
        return 0;
    }
    FUZZ_CHECK(record.length <= UnicodeTextRecord::MAX_LENGTH);
    FUZZ_CHECK(record.text[record.length] == 0);

    PacketBitWriter writer;
    WriteTextRecord(record, writer);
    FUZZ_CHECK(writer.Section() == PACKETSECTION_NONE);
    PacketBitReader again(writer.Bytes().data(), writer.Bytes().size());
    UnicodeTextRecord copy;
    FUZZ_CHECK(ReadTextRecord(copy, again));
    FUZZ_CHECK(copy.value == record.value && copy.length == record.length);
    // A narrow record keeps only the low byte of each unit: compare what the
    // form can carry.
    for (int i = 0; i < record.length; ++i) {
        const uint16_t expected = record.IsWide() ? record.text[i] : uint16_t(record.text[i] & 0xFF);
        FUZZ_CHECK(copy.text[i] == expected);
    }
    LuaUnicodeString script;
    for (int i = 0; i < record.length; ++i)
        script.AppendChar(record.text[i]);
    while (script.GetCount() > 1)
        script.RemoveLastChar();
    return 0;
}
