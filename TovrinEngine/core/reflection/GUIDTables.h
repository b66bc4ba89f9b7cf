#pragma once
// Reflected GUID records: a plain list of GUIDs, and the table of GUID
// replacements that a load scope maps stored GUIDs through (an object read
// under a new identity keeps its references to itself and its siblings).
//
// Payloads: GUIDTable is u32 count + count x 16 bytes; GUIDReplacementTable is
// u32 count + count x (16 bytes "Original", 16 bytes "Replacement").

#include "core/containers/DynArray.h"
#include "core/ids/GUID.h"
#include "core/reflection/ReflectedClass.h"

class ClassDescriptor;

struct GUIDTable {
    DynArray<GUID> entries;

    TOVRIN_REFLECTED_RECORD(GUIDTable)
};

struct GUIDReplacementEntry {
    GUID original;
    GUID replacement;

    TOVRIN_REFLECTED_RECORD(GUIDReplacementEntry)
};

struct GUIDReplacementTable {
    DynArray<GUIDReplacementEntry> entries;

    TOVRIN_REFLECTED_RECORD(GUIDReplacementTable)
};

// Replacements kept sorted by "Original" in GUID order.
class GUIDReplacementMap {
public:
    // Adds or replaces the replacement of original.
    void Add(const GUID& original, const GUID& replacement);
    // The replacement of guid, or guid itself when the map (may be null) has none.
    static GUID Find(const GUIDReplacementMap* map, const GUID& guid);

    int Count() const { return entries_.Count(); }
    const DynArray<GUIDReplacementEntry>& GetEntries() const { return entries_; }

private:
    // Index of the first entry whose original is not less than guid.
    int LowerBound(const GUID& guid) const;

    DynArray<GUIDReplacementEntry> entries_;
};
