/*
 * Moves strings and record counts to and from a checkpoint; on reading, a length or count is
 * checked against the bytes left before it is used.
 */
#include "game/gameplay/CheckpointIO.h"

#include <cstring>

bool WriteCheckpointString(FileWriter& out, const char* text)
{
    const uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
    return out.WriteValue(length) && out.Write(text, length);
}

bool ReadCheckpointString(FileReader& in, NameString& out)
{
    uint32_t length = 0;
    if (!in.ReadValue(length) || length > kMaxCheckpointString || length > in.GetRemaining())
        return false;
    char text[kMaxCheckpointString + 1];
    if (!in.Read(text, length))
        return false;
    out.Set(text, length);
    return true;
}

bool ReadCheckpointCount(FileReader& in, uint32_t minimumBytes, uint32_t& count)
{
    if (!in.ReadValue(count))
        return false;
    // Widened to 64 bits so the product cannot wrap: 0x40000000 records of 4 bytes would give 0 in
    // 32 bits.
    return minimumBytes == 0 || uint64_t(count) * minimumBytes <= in.GetRemaining();
}
