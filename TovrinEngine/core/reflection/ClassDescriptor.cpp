/*
 * Builds the run-time descriptions of reflected classes and uses them to write, read, compare and
 * fingerprint objects. DescribeClass names a descriptor, which links it to its base and enters it
 * in the registry, and then has the properties declared; RegisterClasses adds the creators to the
 * factory. Payload work walks classList_ and, within a class, its properties in declaration order,
 * so writers and readers meet the values in one sequence. A base must be registered before its
 * derived classes, because the link is a name lookup made at that moment.
 */
#include "core/reflection/ClassDescriptor.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/ids/Crc32.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/LoadScope.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstring>
#include <strings.h>

namespace {

// A null name compares as an empty text, since strcasecmp cannot take null.
int CompareNames(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

// Position after every entry whose name compares less than or equal to name.
template <class T, class NameOf>
int UpperBound(const DynArray<T>& array, const char* name, NameOf nameOf)
{
    // Inserting here puts a newcomer behind its equals, so entries of one name keep the order they
    // were added in. With A, B, b, C and the name B, the search tries b (low = 3), then C (high =
    // 3), and returns 3.
    int low = 0;
    int high = array.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNames(nameOf(array[middle]), name) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Position of the first entry whose name does not compare less than name.
template <class T, class NameOf>
int LowerBound(const DynArray<T>& array, const char* name, NameOf nameOf)
{
    // For A, B, b, C and the name B this returns 1, the earlier of the equals. An absent name
    // gives the place where it would go, possibly Count(), so callers check the bound and compare
    // the name again.
    int low = 0;
    int high = array.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNames(nameOf(array[middle]), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const char* ClassNameOf(const ClassDescriptor* descriptor)
{
    return descriptor->GetName();
}

const char* PropertyNameOf(const PropertyDescriptor* property)
{
    return property->GetName();
}

bool IsSkipped(const PropertyDescriptor* property, uint32_t flags)
{
    // Writers and readers both ask this, so a payload has to be read with the
    // SERIALIZEFLAG_SKIP_IDENTITY setting it was written with; otherwise the values after an
    // identity property come from the wrong bytes.
    const uint32_t propertyFlags = property->GetFlags();
    if (propertyFlags & PROPERTYFLAG_DERIVED)
        return true;
    return (flags & SERIALIZEFLAG_SKIP_IDENTITY) && (propertyFlags & PROPERTYFLAG_IDENTITY);
}

// Kinds that hold objects report their own failures (their nested reads do).
bool HoldsObjects(PropertyType type)
{
    return type == PROPERTY_EMBEDDED_OBJECT || type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS ||
           type == PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS || type == PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS;
}

}  // namespace

// --- ClassDescriptor ----------------------------------------------------------

ClassDescriptor::~ClassDescriptor()
{
    for (PropertyDescriptor* property : ownProperties_)
        delete property;
}

void ClassDescriptor::SetNames(const char* className, const char* baseClassName)
{
    // The name is set first because both sorted lists compare by it, and the class joins its own
    // list before the ancestors are merged around it. The base is looked up before this descriptor
    // is registered, so a class cannot find itself as its base.
    className_ = className;
    classList_.Add(this);
    SetBaseClass(ClassRegistry::Find(baseClassName));
    ClassRegistry::Add(this);
}

void ClassDescriptor::SetBaseClass(ClassDescriptor* base)
{
    base_ = base;
    // MeshEntity on Entity: the list holds MeshEntity, the upper bound of Entity is 0, and Entity
    // lands in front.
    for (ClassDescriptor* ancestor = base; ancestor; ancestor = ancestor->base_)
        classList_.Insert(UpperBound(classList_, ancestor->className_, ClassNameOf), ancestor);
}

void ClassDescriptor::AddProperty(PropertyDescriptor* property)
{
    // The digest runs on from the previous property's value, so swapping two different
    // declarations changes the seed. A property without a name still counts here and in the
    // payload, but stays out of propertyIndex_ and cannot be found by name.
    const uint32_t typeAndFlags[2] = {uint32_t(property->GetType()), property->GetFlags()};
    const Crc32& table = Crc32::GetEngineTable();
    Crc32::Update(table, layoutSeed_, typeAndFlags, sizeof(typeAndFlags));
    ownProperties_.Add(property);
    const char* name = property->GetName();
    if (!name)
        return;
    Crc32::Update(table, layoutSeed_, name, std::strlen(name));
    propertyIndex_.Insert(UpperBound(propertyIndex_, name, PropertyNameOf), property);
}

bool ClassDescriptor::IsKindOf(const ClassDescriptor* other) const
{
    for (const ClassDescriptor* c = this; c; c = c->base_)
        if (c == other)
            return true;
    return false;
}

PropertyDescriptor* ClassDescriptor::FindOwnProperty(const char* name) const
{
    if (!name)
        return nullptr;
    const int at = LowerBound(propertyIndex_, name, PropertyNameOf);
    if (at < propertyIndex_.Count() && CompareNames(propertyIndex_[at]->GetName(), name) == 0)
        return propertyIndex_[at];
    return nullptr;
}

PropertyDescriptor* ClassDescriptor::FindProperty(const char* name) const
{
    if (!name)
        return nullptr;
    for (const ClassDescriptor* c = this; c; c = c->base_)
        if (PropertyDescriptor* property = c->FindOwnProperty(name))
            return property;
    return nullptr;
}

uint32_t ClassDescriptor::WriteOwnProperties(uint8_t* buffer, const void* object, uint32_t flags) const
{
    uint32_t written = 0;
    for (const PropertyDescriptor* property : ownProperties_) {
        if (IsSkipped(property, flags))
            continue;
        // A null buffer must stay null: with written added, the property would take it for a real
        // address instead of measuring.
        written += property->WriteBinary(buffer ? buffer + written : nullptr, object, flags);
    }
    return written;
}

uint32_t ClassDescriptor::WriteProperties(uint8_t* buffer, const void* object, uint32_t flags) const
{
    if (flags & SERIALIZEFLAG_OWN_CLASS_ONLY)
        return WriteOwnProperties(buffer, object, flags);
    uint32_t written = 0;
    for (const ClassDescriptor* c : classList_)
        written += c->WriteOwnProperties(buffer ? buffer + written : nullptr, object, flags);
    return written;
}

bool ClassDescriptor::ReadOwnProperties(BinaryReader& reader, void* object, uint32_t flags) const
{
    for (const PropertyDescriptor* property : ownProperties_) {
        if (IsSkipped(property, flags))
            continue;
        const uint32_t at = reader.GetPosition();
        if (property->ReadBinary(reader, object, flags))
            continue;
        if (!HoldsObjects(property->GetType()))
            gConsole.PrintErrorf(
                CHANNEL_DATA, "ReadProperties: %s \"%s\" does not fit in the payload (at byte %u of %u)",
                className_ ? className_ : "", property->GetName() ? property->GetName() : "", at, reader.GetSize());
        return false;
    }
    return true;
}

bool ClassDescriptor::ReadProperties(BinaryReader& reader, void* object, uint32_t flags) const
{
    // Only the call that got true from BeginLoadScope ends the scope. A failed class breaks out of
    // the loop instead of returning, so the scope is closed on that path too.
    const bool opened = !(flags & SERIALIZEFLAG_NO_LOAD_SCOPE) && BeginLoadScope();
    bool ok = true;
    if (flags & SERIALIZEFLAG_OWN_CLASS_ONLY) {
        ok = ReadOwnProperties(reader, object, flags);
    } else {
        for (const ClassDescriptor* c : classList_) {
            if (!c->ReadOwnProperties(reader, object, flags)) {
                ok = false;
                break;
            }
        }
    }
    if (opened)
        EndLoadScope();
    return ok;
}

bool ClassDescriptor::ReadSizedProperties(FileReader& reader, DynArray<uint8_t>& scratch, void* object,
                                          uint32_t flags) const
{
    uint32_t size = 0;
    if (!reader.ReadValue(size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReadSizedProperties: %s record has no size", className_ ? className_ : "");
        return false;
    }
    if (size == 0) {
        scratch.Clear();
        return true;
    }
    // Checked before the buffer grows, so a damaged size cannot ask for more memory than the file
    // could fill.
    if (size > reader.GetRemaining()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "ReadSizedProperties: %s record of %u bytes is cut at %u bytes",
                             className_ ? className_ : "", size, reader.GetRemaining());
        return false;
    }
    scratch.Resize(int(size));
    bool ok = reader.Read(scratch.Data(), size);
    if (ok) {
        // The payload reader is bounded by this record's size, so a property that overruns fails
        // here instead of eating into the next record. With a size of 12, a fourth u32 is refused
        // although the file goes on.
        BinaryReader payload(scratch.Data(), size);
        ok = ReadProperties(payload, object, flags);
    }
    scratch.Clear();
    return ok;
}

bool ClassDescriptor::ArePropertiesEqual(const void* a, const void* b) const
{
    // Identity properties are compared, so objects that differ only in an identity value count as
    // unequal.
    for (const ClassDescriptor* c : classList_)
        for (const PropertyDescriptor* property : c->ownProperties_)
            if (!(property->GetFlags() & PROPERTYFLAG_DERIVED) && !property->Equals(a, b))
                return false;
    return true;
}

uint32_t ClassDescriptor::GetLayoutSignature(const void* object) const
{
    // layoutSeed_ carries the order of the declarations, which the XOR of the property signatures
    // alone would not notice. The base mixes in its own signature by recursion up to the root.
    uint32_t signature = layoutSeed_;
    for (const PropertyDescriptor* property : ownProperties_)
        signature ^= property->GetSignature(object);
    signature ^= uint32_t(ownProperties_.Count());
    if (base_)
        signature ^= base_->GetLayoutSignature(object);
    return signature;
}

ClassDescriptor* DescribeClass(ClassDescriptor*& slot, const char* className, const ClassDescriptor* base,
                               void (*declareProperties)(ClassDescriptor*))
{
    // slot is filled before the properties are declared, so code reached from declareProperties
    // that looks at slot finds this descriptor.
    slot = new ClassDescriptor;
    slot->SetNames(className, base ? base->GetName() : "RTTIPropertiesBase");
    declareProperties(slot);
    return slot;
}

void RegisterClasses(const ReflectedClassEntry* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        // describe runs even for an entry without a creator. The factory index, negative until a
        // creator is registered, stops a second listing from adding another entry.
        ClassDescriptor* descriptor = entries[i].describe();
        if (entries[i].creator && descriptor->GetFactoryIndex() < 0)
            descriptor->SetFactoryIndex(ClassFactory::Register(descriptor->GetName(), entries[i].creator));
    }
}

// --- ClassRegistry --------------------------------------------------------------

namespace {

// Owns the descriptors still listed at exit. ~ClassDescriptor touches its own properties but not
// its base, so the deletion order does not matter.
struct RegistryTable {
    DynArray<ClassDescriptor*> descriptors;
    ~RegistryTable()
    {
        for (ClassDescriptor* descriptor : descriptors)
            delete descriptor;
    }
};

RegistryTable& Registry()
{
    static RegistryTable table;
    return table;
}

}  // namespace

ClassDescriptor* ClassRegistry::Find(const char* className)
{
    if (!className)
        return nullptr;
    const DynArray<ClassDescriptor*>& all = Registry().descriptors;
    const int at = LowerBound(all, className, ClassNameOf);
    if (at < all.Count() && CompareNames(all[at]->GetName(), className) == 0)
        return all[at];
    return nullptr;
}

void ClassRegistry::Add(ClassDescriptor* descriptor)
{
    DynArray<ClassDescriptor*>& all = Registry().descriptors;
    all.Insert(UpperBound(all, descriptor->GetName(), ClassNameOf), descriptor);
}

void ClassRegistry::Remove(ClassDescriptor* descriptor)
{
    DynArray<ClassDescriptor*>& all = Registry().descriptors;
    // Among entries of the same name, remove this very descriptor.
    for (int at = LowerBound(all, descriptor->GetName(), ClassNameOf);
         at < all.Count() && CompareNames(all[at]->GetName(), descriptor->GetName()) == 0; ++at) {
        // The name narrows the search to a run of equals; the pointer picks the one to drop, since
        // descriptors may share a name.
        if (all[at] == descriptor) {
            all.RemoveAt(at);
            return;
        }
    }
}

const DynArray<ClassDescriptor*>& ClassRegistry::GetAll()
{
    return Registry().descriptors;
}

// --- ClassFactory -----------------------------------------------------------------

namespace {

struct FactoryEntry {
    const char* name;
    ClassFactory::Creator creator;
};

// Both tables hold the same name pointer, so the copies are freed through one of them; going over
// byName as well would free each twice.
struct FactoryTables {
    DynArray<FactoryEntry> byName;          // strcmp order
    DynArray<FactoryEntry> byRegistration;  // position = class index
    ~FactoryTables()
    {
        for (const FactoryEntry& entry : byRegistration)
            MemoryFree(const_cast<char*>(entry.name));
    }
};

FactoryTables& Factory()
{
    static FactoryTables tables;
    return tables;
}

}  // namespace

int ClassFactory::Register(const char* className, Creator creator)
{
    FactoryTables& tables = Factory();
    const size_t length = className ? std::strlen(className) : 0;
    char* copy = static_cast<char*>(MemoryAllocate(length + 1));
    if (length)
        std::memcpy(copy, className, length);
    copy[length] = 0;
    const FactoryEntry entry{copy, creator};
    // Upper bound in strcmp order, unlike the registry's case-insensitive one: creators under one
    // name stay in registration order.
    int low = 0;
    int high = tables.byName.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::strcmp(tables.byName[middle].name, copy) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    tables.byName.Reserve(tables.byName.Count() + 1);
    tables.byName.Insert(low, entry);
    tables.byRegistration.Reserve(tables.byRegistration.Count() + 1);
    tables.byRegistration.Add(entry);
    return tables.byRegistration.Count() - 1;
}

RTTIPropertiesBase* ClassFactory::Create(const char* className)
{
    if (!className)
        return nullptr;
    FactoryTables& tables = Factory();
    int low = 0;
    int high = tables.byName.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::strcmp(tables.byName[middle].name, className) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= tables.byName.Count() || std::strcmp(tables.byName[low].name, className) != 0)
        return nullptr;
    // The binary search settles whether the name exists; the creator is then taken by registration
    // index, which it also receives. GetClassIndex returns the first match, so a name registered
    // twice uses its earlier creator.
    const int classIndex = GetClassIndex(className);
    return tables.byRegistration[classIndex].creator(classIndex);
}

int ClassFactory::GetClassIndex(const char* className)
{
    if (!className)
        return -1;
    const DynArray<FactoryEntry>& entries = Factory().byRegistration;
    for (int i = 0; i < entries.Count(); ++i)
        if (std::strcmp(entries[i].name, className) == 0)
            return i;
    return -1;
}

int ClassFactory::GetClassCount()
{
    return Factory().byRegistration.Count();
}

const char* ClassFactory::GetClassNameAt(int classIndex)
{
    const DynArray<FactoryEntry>& entries = Factory().byRegistration;
    return classIndex >= 0 && classIndex < entries.Count() ? entries[classIndex].name : nullptr;
}
