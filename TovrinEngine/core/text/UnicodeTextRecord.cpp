/*
 * Fills the fixed-size text record, cutting input so the terminator still fits, and edits the
 * growable script string so that its last unit stays 0.
 */
#include "core/text/UnicodeTextRecord.h"

#include "core/base/GameConsole.h"

bool UnicodeTextRecord::Set(const uint16_t* units, int count)
{
    const bool fits = count <= MAX_LENGTH;
    // A negative count gives an empty text and still answers true, as only the upper bound decides
    // fits.
    const int kept = count < 0 ? 0 : (fits ? count : MAX_LENGTH);
    for (int i = 0; i < kept; ++i)
        text[i] = units[i];
    text[kept] = 0;
    length = uint8_t(kept);
    return fits;
}

bool UnicodeTextRecord::SetFromBytes(const char* text8)
{
    uint16_t units[CAPACITY];
    int count = 0;
    while (text8 && text8[count] && count < CAPACITY) {
        units[count] = uint8_t(text8[count]);
        ++count;
    }
    return Set(units, count);  // CAPACITY units read: reported as cut
}

uint8_t UnicodeTextRecord::IsWide() const
{
    // length is a public byte that can hold up to 255, so the clamp keeps the loop inside text.
    const int count = length <= MAX_LENGTH ? length : MAX_LENGTH;
    for (int i = 0; i < count; ++i)
        if (text[i] > 254)
            return 1;
    return 0;
}

bool UnicodeTextRecord::AcceptReceivedLength(uint8_t receivedLength)
{
    if (receivedLength <= MAX_LENGTH)
        return true;
    gConsole.PrintWarningf(CHANNEL_ENGINE, "ReadTextRecord: text of %u code units does not fit the record (at most %d)",
                           unsigned(receivedLength), MAX_LENGTH);
    return false;
}

void LuaUnicodeString::AppendChar(uint32_t code)
{
    const int count = units_.Count();
    // The new character overwrites the old terminator: count 3 becomes 4, with the character at
    // index 2.
    const int newCount = count == 0 ? 2 : count + 1;
    units_.Resize(newCount);  // grows the storage to exactly newCount when full
    units_[newCount - 2] = uint16_t(code);
    units_[newCount - 1] = 0;
}

void LuaUnicodeString::RemoveLastChar()
{
    const int count = units_.Count();
    // Count 1 is a lone terminator, which stays.
    if (count < 2)
        return;
    units_.Resize(count - 1);
    units_[count - 2] = 0;
}
