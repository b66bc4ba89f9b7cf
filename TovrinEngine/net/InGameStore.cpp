/*
 * Describes the store and backpack records to the reflection system, and loads, searches and frees
 * the store's items. A store is filled from a file by its constructor or from memory by
 * LoadFromBytes, and a failed load leaves it empty rather than half filled. The store owns its
 * items through raw pointers, so Clear is the one place that deletes them, and lookups hand out
 * pointers that last only until the next Clear.
 */
#include "net/InGameStore.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

TOVRIN_CLASS_DESCRIPTOR(InGameStoreItemImage, "InGameStoreItemImage", ReflectionRoot)
{
    using C = InGameStoreItemImage;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("File", &C::file));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesX", &C::tilesX));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesY", &C::tilesY));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("X", &C::x));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Y", &C::y));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Color", &C::color));
}

TOVRIN_CLASS_DESCRIPTOR(InGameStoreItem, "InGameStoreItem", ReflectionRoot)
{
    using C = InGameStoreItem;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Description", &C::description));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Type", &C::type));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Price", &C::price));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RealMoneyPrice", &C::realMoneyPrice));
    // The property kind follows the field's width: this field is a uint16_t, while the counts and
    // the price above are 32-bit.
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("ExclusivityGroup", &C::exclusivityGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Countable", &C::countable));
    d->AddProperty(MakeEmbeddedProperty("Image", &C::image));
}

InGameStore::InGameStore(const char* fileName)
{
    // A null or empty name skips loading altogether. After a failed load, Clear removes items that
    // may already have been added.
    if (fileName && *fileName && !LoadFromFile(fileName, "bin", "common", 0))
        Clear();
}

InGameStore::~InGameStore()
{
    Clear();
}

// Null entries are harmless here, as deleting null does nothing. The list is emptied too, so the
// destructor cannot delete an item twice.
void InGameStore::Clear()
{
    for (InGameStoreItem* item : items_)
        delete item;
    items_.Clear();
}

// The 11 is the length of the "InGameStore" prefix, and must change together with it.
TOVRIN_CLASS_DESCRIPTOR(InGameStore, "InGameStore", ReflectionRoot)
{
    using C = InGameStore;
    // The cooker makes the store by its class name; the game only by its constructor.
    descriptor->AddProperty(MakePolyPointerArrayProperty("Items", &C::items_, "InGameStore", 11));
}

// A linear search that skips null entries. With duplicate identifiers, later items are never
// found.
const InGameStoreItem* InGameStore::FindItem(const NameString& id) const
{
    for (const InGameStoreItem* item : items_)
        if (item && item->id == id)
            return item;
    return nullptr;
}

// Existing entries in the list are kept, and duplicates are not removed: two items cut from one
// tile sheet add its name twice.
void InGameStore::CollectImageFiles(DynArray<NameString>& fileNames) const
{
    for (const InGameStoreItem* item : items_)
        if (item)
            fileNames.Add(item->image.file);
}

// Gives the real-money price, not the price in the game's currency. An unknown product leaves the
// caller's value unchanged; a known one with a price of 0 still returns true.
bool InGameStore::FindProductPrice(const NameString& productId, float& price) const
{
    const InGameStoreItem* item = FindItem(productId);
    if (!item)
        return false;
    price = item->realMoneyPrice;
    return true;
}

// The old items go first, so they are lost even when the new data is refused. Success also
// requires that no bytes remain: if the items end at byte 190 of a 200-byte image, it is refused.
bool InGameStore::LoadFromBytes(const uint8_t* data, uint32_t size)
{
    Clear();
    FileReader reader(new MemoryInputStream(data, size));
    if (SolidDeserializeFromFileReader(*this, reader, 0) && reader.GetRemaining() == 0)
        return true;
    Clear();
    return false;
}

TOVRIN_CLASS_DESCRIPTOR(InGameBackpackItem, "InGameBackpackItem", ReflectionRoot)
{
    using C = InGameBackpackItem;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Consumed", &C::consumed));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("ExclusivityGroup", &C::exclusivityGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enabled", &C::enabled));
}

// The backpack's items are held by value in the array, so unlike the store it needs no cleanup of
// its own.
TOVRIN_CLASS_DESCRIPTOR(InGameBackpack, "InGameBackpack", ReflectionRoot)
{
    using C = InGameBackpack;
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Items", &C::items));
}
