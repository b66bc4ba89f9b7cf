#pragma once
// TemplateGuidTable: entity-template GUIDs as one-byte indices. Slot 0 is
// never used (index 0 means "no template"), so a table holds at most 255
// templates. The server fills it; a client rebuilds the same table from the
// entries it receives. One table per multiplayer engine, engine thread only.

#include "core/ids/GUID.h"

#include <cstdint>

class TemplateGuidTable {
public:
    static constexpr uint32_t kSlots = 256;
    static constexpr uint8_t kNone = 0;

    // The index of the GUID, added when new. kNone (logged once per table)
    // when the table is full: a 256th slot index does not fit in 8 bits.
    uint8_t FindOrAdd(const GUID& guid);
    // A received entry; index 0 is refused.
    bool Store(uint8_t index, const GUID& guid);
    const GUID& Get(uint8_t index) const { return slots_[index]; }
    uint32_t GetCount() const { return count_; }

private:
    GUID slots_[kSlots];
    uint32_t count_ = 1;
    bool warnedFull_ = false;
};
