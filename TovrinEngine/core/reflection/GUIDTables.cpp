/*
 * Describes the GUID records to the reflection system and keeps GUID replacements in a sorted
 * array. Add and Find share one binary search: Add uses its result as the insertion place, so the
 * array stays sorted and an original occurs once, which Find relies on.
 */
#include "core/reflection/GUIDTables.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(GUIDTable, "GUIDTable", ReflectionRoot)
{
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_GUID>("Entries", &GUIDTable::entries));
}

TOVRIN_CLASS_DESCRIPTOR(GUIDReplacementEntry, "GUIDReplacementEntry", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("Original", &GUIDReplacementEntry::original));
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("Replacement", &GUIDReplacementEntry::replacement));
}

TOVRIN_CLASS_DESCRIPTOR(GUIDReplacementTable, "GUIDReplacementTable", ReflectionRoot)
{
    // Asks for the entry's descriptor first, so the record is described before a property embeds
    // it.
    GUIDReplacementEntry::GetStaticClassDescriptor();
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Entries", &GUIDReplacementTable::entries));
}

// --- GUIDReplacementMap ------------------------------------------------------------

int GUIDReplacementMap::LowerBound(const GUID& guid) const
{
    int low = 0;
    int high = entries_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (entries_[middle].original < guid)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void GUIDReplacementMap::Add(const GUID& original, const GUID& replacement)
{
    const int at = LowerBound(original);
    if (at < entries_.Count() && entries_[at].original == original) {
        entries_[at].replacement = replacement;
        return;
    }
    entries_.Insert(at, GUIDReplacementEntry{original, replacement});
}

GUID GUIDReplacementMap::Find(const GUIDReplacementMap* map, const GUID& guid)
{
    if (!map)
        return guid;
    const int at = map->LowerBound(guid);
    // One step only: with A to B and B to C stored, A gives B. LowerBound may return Count(),
    // hence the bound check before the compare.
    if (at < map->entries_.Count() && map->entries_[at].original == guid)
        return map->entries_[at].replacement;
    return guid;
}
