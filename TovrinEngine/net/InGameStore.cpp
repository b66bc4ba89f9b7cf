#include "net/InGameStore.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

ClassDescriptor* InGameStoreItemImage::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = InGameStoreItemImage;
    descriptor = DeclareClass(className ? className : "InGameStoreItemImage", nullptr, nullptr);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("File", &C::file));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesX", &C::tilesX));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesY", &C::tilesY));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("X", &C::x));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Y", &C::y));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Color", &C::color));
    return descriptor;
}

ClassDescriptor* InGameStoreItem::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = InGameStoreItem;
    descriptor = DeclareClass(className ? className : "InGameStoreItem", nullptr, &CreateReflectedObject<C>);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Description", &C::description));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Type", &C::type));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Price", &C::price));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RealMoneyPrice", &C::realMoneyPrice));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("ExclusivityGroup", &C::exclusivityGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Countable", &C::countable));
    d->AddProperty(MakeEmbeddedProperty("Image", &C::image));
    return descriptor;
}

InGameStore::InGameStore(const char* fileName)
{
    if (fileName && *fileName && !LoadFromFile(fileName, "bin", "common", 0))
        Clear();
}

InGameStore::~InGameStore()
{
    Clear();
}

void InGameStore::Clear()
{
    for (InGameStoreItem* item : items_)
        delete item;
    items_.Clear();
}

ClassDescriptor* InGameStore::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = InGameStore;
    // The cooker makes the store by its class name; the game only by its constructor.
    descriptor = DeclareClass(className ? className : "InGameStore", nullptr,
                              [](int) -> RTTIPropertiesBase* { return new InGameStore(); });
    descriptor->AddProperty(MakePolyPointerArrayProperty("Items", &C::items_, "InGameStore", 11));
    return descriptor;
}

const InGameStoreItem* InGameStore::FindItem(const NameString& id) const
{
    for (const InGameStoreItem* item : items_)
        if (item && item->id == id)
            return item;
    return nullptr;
}

void InGameStore::CollectImageFiles(DynArray<NameString>& fileNames) const
{
    for (const InGameStoreItem* item : items_)
        if (item)
            fileNames.Add(item->image.file);
}

bool InGameStore::FindProductPrice(const NameString& productId, float& price) const
{
    const InGameStoreItem* item = FindItem(productId);
    if (!item)
        return false;
    price = item->realMoneyPrice;
    return true;
}

bool InGameStore::LoadFromBytes(const uint8_t* data, uint32_t size)
{
    Clear();
    FileReader reader(new MemoryInputStream(data, size));
    if (SolidDeserializeFromFileReader(*this, reader, 0) && reader.GetRemaining() == 0)
        return true;
    Clear();
    return false;
}

ClassDescriptor* InGameBackpackItem::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = InGameBackpackItem;
    descriptor = DeclareClass(className ? className : "InGameBackpackItem", nullptr, nullptr);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Consumed", &C::consumed));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_SHORT>("ExclusivityGroup", &C::exclusivityGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enabled", &C::enabled));
    return descriptor;
}

ClassDescriptor* InGameBackpack::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = InGameBackpack;
    descriptor = DeclareClass(className ? className : "InGameBackpack", nullptr, &CreateReflectedObject<C>);
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Items", &C::items));
    return descriptor;
}

static const ClassRegistration registerStoreItemImage(&InGameStoreItemImage::GetStaticClassDescriptor);
static const ClassRegistration registerStoreItem(&InGameStoreItem::GetStaticClassDescriptor);
static const ClassRegistration registerStore(&InGameStore::GetStaticClassDescriptor);
static const ClassRegistration registerBackpackItem(&InGameBackpackItem::GetStaticClassDescriptor);
static const ClassRegistration registerBackpack(&InGameBackpack::GetStaticClassDescriptor);
