#pragma once
// The name table of a configuration whose entries are keyed by an
// "Entry name": after every load each type index is mapped to the entry that
// carries its name (compared without regard to case; a later entry of the
// same name wins). A type whose name no entry carries maps to nothing, so it
// answers its configuration's default entry, never another type's entry.

#include "game/gameplay/GameplayTypes.h"

#include "core/containers/DynArray.h"

template <class Entry, int Count>
class ConfigEntryTable {
public:
    ConfigEntryTable() { Clear(); }

    void Clear()
    {
        for (int& slot : slots_)
            slot = -1;
    }
    // Rebuilt from scratch: slots of names no longer present are emptied.
    void Build(const DynArray<Entry*>& entries, const char* const* names)
    {
        Clear();
        for (int i = 0; i < entries.Count(); ++i) {
            const Entry* entry = entries[i];
            if (!entry || entry->entryName.IsEmpty())
                continue;
            const int type = FindTypeName(names, Count, entry->entryName.Get());
            if (type >= 0)
                slots_[type] = i;
        }
    }
    // The type's own entry, or null (type out of range, no entry of its own).
    const Entry* Find(const DynArray<Entry*>& entries, int type) const
    {
        if (type < 0 || type >= Count)
            return nullptr;
        const int slot = slots_[type];
        if (slot < 0 || slot >= entries.Count())
            return nullptr;
        return entries[slot];
    }
    // The entry index of a type, -1 when it has none.
    int GetSlot(int type) const { return type >= 0 && type < Count ? slots_[type] : -1; }

private:
    int slots_[Count];
};
