#include "core/reflection/GUIDTables.h"

#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* GUIDTable::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "GUIDTable", nullptr, nullptr);
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_GUID>("Entries", &GUIDTable::entries));
    return descriptor;
}

ClassDescriptor* GUIDReplacementEntry::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "GUIDReplacementEntry", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("Original", &GUIDReplacementEntry::original));
    descriptor->AddProperty(MakeProperty<PROPERTY_GUID>("Replacement", &GUIDReplacementEntry::replacement));
    return descriptor;
}

ClassDescriptor* GUIDReplacementTable::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    GUIDReplacementEntry::GetStaticClassDescriptor();
    descriptor = DeclareClass(className ? className : "GUIDReplacementTable", nullptr, nullptr);
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Entries", &GUIDReplacementTable::entries));
    return descriptor;
}

static const ClassRegistration registerGUIDTable(&GUIDTable::GetStaticClassDescriptor);
static const ClassRegistration registerGUIDReplacementEntry(&GUIDReplacementEntry::GetStaticClassDescriptor);
static const ClassRegistration registerGUIDReplacementTable(&GUIDReplacementTable::GetStaticClassDescriptor);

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
    if (at < map->entries_.Count() && map->entries_[at].original == guid)
        return map->entries_[at].replacement;
    return guid;
}
