/*
 * Maps entity-template GUIDs to one-byte indices by linear scan, and writes received entries
 * directly at the index they carry.
 */
#include "net/TemplateGuidTable.h"

#include "core/base/GameConsole.h"

uint8_t TemplateGuidTable::FindOrAdd(const GUID& guid)
{
    for (uint32_t i = 0; i < count_; ++i)
        if (slots_[i] == guid)
            return uint8_t(i);
    if (count_ >= kSlots) {
        if (!warnedFull_) {
            warnedFull_ = true;
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET, "TemplateGuidTable full: %u templates, %s refused", kSlots - 1,
                            GUIDText(guid).text);
        }
        return kNone;
    }
    slots_[count_] = guid;
    return uint8_t(count_++);
}

bool TemplateGuidTable::Store(uint8_t index, const GUID& guid)
{
    if (index == kNone)
        return false;
    slots_[index] = guid;
    // Entries may leave gaps: index 5 stored in a new table raises the count from 1 to 6.
    if (index >= count_)
        count_ = uint32_t(index) + 1;
    return true;
}
