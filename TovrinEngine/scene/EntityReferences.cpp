/*
 * Turns the GUIDs that loaded objects hold for other entities into entity pointers. Text and
 * binary input both end in ReceiveGUID, which settles the reference at once or, while a load scope
 * is open, records it in one of two lists of the calling thread. The handler registered by Install
 * runs ResolvePending, which maps each recorded GUID through the replacement map, looks it up in
 * gEntityManager and stores the entity through the record's descriptor or sink.
 */
#include "scene/EntityReferences.h"

#include "core/base/GameConsole.h"
#include "core/containers/DynArray.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/GUIDTables.h"
#include "core/reflection/LoadScope.h"
#include "core/reflection/PropertyKinds.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"

#include <cstring>

namespace {

// One deferred reference. Exactly one of descriptor and sink is set.
struct PendingReference {
    // The GUID as it was read; the replacement map is applied only when the record is resolved.
    GUID guid;
    // Zero accepts an entity of any type.
    uint32_t expectedType;
    const EntityReferenceProperty* descriptor;
    const EntityReferenceSink* sink;
    // A raw pointer, so the object must stay alive at this address until the record is resolved.
    void* object;
    // Used only with a sink; records made for a descriptor carry 0.
    uint32_t index;
};

// Plain pointers first, then safe pointers and list elements, each in the
// order they were read. A thread's records wait for the end of that
// thread's load scope (LoadScope.h), so they are that thread's own.
DynArray<PendingReference>& PointerList()
{
    thread_local DynArray<PendingReference> list;
    return list;
}

DynArray<PendingReference>& SafePointerList()
{
    thread_local DynArray<PendingReference> list;
    return list;
}

void Store(const PendingReference& record, Entity* entity)
{
    if (record.descriptor)
        record.descriptor->SetEntity(record.object, entity);
    else
        record.sink->ResolveEntityReference(record.object, record.index, entity);
}

// Settles the records in the order they were added. One that finds no entity, or an entity of the
// wrong type, is logged and dropped, and its target keeps the value it had.
void ResolveList(DynArray<PendingReference>& list, const GUIDReplacementMap* map)
{
    // Resolving may read further references (a setter that loads); those go
    // to a fresh list, so walk a private copy.
    DynArray<PendingReference> records;
    records.Swap(list);
    for (const PendingReference& record : records) {
        const GUID mapped = GUIDReplacementMap::Find(map, record.guid);
        Entity* entity = gEntityManager.FindEntityByGUID(mapped);
        if (!entity) {
            // Reports the GUID that was read, not the mapped one that was looked up.
            gConsole.PrintErrorf(CHANNEL_DATA, "Unable to deserialize entity pointer. Guid=%s",
                                 GUIDText(record.guid).c_str());
            continue;
        }
        if (record.expectedType != 0 && !EntityTypeHierarchy::IsKindOf(entity->GetType(), record.expectedType)) {
            gConsole.PrintErrorf(
                CHANNEL_DATA,
                "Unable to deserialize entity pointer due to type mismatch. Guid=%s, type=%d, expected=%d",
                GUIDText(record.guid).c_str(), int(entity->GetType()), int(record.expectedType));
            continue;
        }
        Store(record, entity);
    }
    records.Release();
}

// Constructing this static registers the handler during static initialisation, so no start-up code
// has to call Install.
const struct Installer {
    Installer() { EntityReferences::Install(); }
} installer;

}  // namespace

// --- EntityReferenceProperty ------------------------------------------------------------------

EntityReferenceProperty::EntityReferenceProperty(const char* name, uint32_t flags, uint32_t expectedType)
    : PropertyDescriptor(name, flags, reinterpret_cast<const void*>(uintptr_t(expectedType))),
      expectedType_(expectedType)
{
}

// A zero GUID stands for no entity: it is written as null straight away, even inside a load scope,
// without a lookup or an error. Outside a scope a GUID that is not found also sets null, whereas a
// pending record that fails leaves the target alone.
void EntityReferenceProperty::ReceiveGUID(void* object, const GUID& guid) const
{
    if (guid.IsZero()) {
        SetEntity(object, nullptr);
        return;
    }
    // The entity named here may be loaded later in the same scope, so looking it up now could fail
    // for a valid reference.
    if (IsLoadScopeOpen()) {
        EntityReferences::RecordPending(guid, expectedType_, this, object);
        return;
    }
    // Outside a scope the reference is settled now, whatever its kind: a
    // record kept for a later scope would outlive the object it names.
    SetEntity(object, EntityReferences::ResolveNow(guid));
}

// Null or unparsable text leaves the reference unchanged; only a zero GUID clears it.
void EntityReferenceProperty::FromString(void* object, const char* text) const
{
    GUID guid;
    if (!text || !GUID::FromString(guid, text))
        return;
    ReceiveGUID(object, guid);
}

uint32_t EntityReferenceProperty::ToString(const void* object, char* buffer, uint32_t size) const
{
    const Entity* entity = GetEntity(object);
    const GUID guid = entity ? entity->GetGUID() : GUID();
    char text[GUID::kTextLength + 1];
    GUID::ToString(guid, text, sizeof(text));
    PropertyKinds::CopyTextOut(text, buffer, size);
    // Measures what is in the buffer after the copy; a null or zero-sized buffer gives 0.
    return buffer && size ? uint32_t(std::strlen(buffer)) : 0;
}

// Compares which entity is referenced, not its contents, so two null references are equal.
bool EntityReferenceProperty::Equals(const void* a, const void* b) const
{
    return GetEntity(a) == GetEntity(b);
}

// The size is 16 in every case, and a null buffer just asks for it. A null reference is written as
// 16 zero bytes, which ReceiveGUID turns back into null.
uint32_t EntityReferenceProperty::WriteBinary(uint8_t* buffer, const void* object, uint32_t) const
{
    if (buffer) {
        const Entity* entity = GetEntity(object);
        if (entity)
            std::memcpy(buffer, entity->GetGUID().bytes, 16);
        else
            std::memset(buffer, 0, 16);
    }
    return 16;
}

// False means the bytes could not be read, and the reference is then untouched. True says nothing
// about whether the entity was found.
bool EntityReferenceProperty::ReadBinary(BinaryReader& reader, void* object, uint32_t) const
{
    GUID guid;
    if (!reader.ReadBytes(guid.bytes, 16))
        return false;
    ReceiveGUID(object, guid);
    return true;
}

// --- pending records ----------------------------------------------------------------------------

namespace EntityReferences {

void Install()
{
    SetLoadScopeEndHandler(&ResolvePending);
}

void RecordPending(const GUID& guid, uint32_t expectedType, const EntityReferenceProperty* descriptor, void* object)
{
    const PendingReference record{guid, expectedType, descriptor, nullptr, object, 0};
    // The property type picks the list, and with it whether the reference is settled in the first
    // or the second pass.
    if (descriptor->GetType() == PROPERTY_ENTITY_POINTER)
        PointerList().Add(record);
    else
        SafePointerList().Add(record);
}

// The index goes back to the sink unchanged together with the object, so the sink can tell which
// element to fill.
void RecordPendingElement(const GUID& guid, uint32_t expectedType, const EntityReferenceSink* sink, void* object,
                          uint32_t index)
{
    SafePointerList().Add(PendingReference{guid, expectedType, nullptr, sink, object, index});
}

// Must run on the thread that recorded the references, as it sees only that thread's lists. A
// record added to the second list during the first pass is still settled by this call.
void ResolvePending(const GUIDReplacementMap* map)
{
    ResolveList(PointerList(), map);
    ResolveList(SafePointerList(), map);
}

// Counts the calling thread's records only.
int GetPendingCount()
{
    return PointerList().Count() + SafePointerList().Count();
}

// Looks the GUID up as given, with no replacement map, and returns null after logging when no
// entity has it.
Entity* ResolveNow(const GUID& guid)
{
    Entity* entity = gEntityManager.FindEntityByGUID(guid);
    if (!entity)
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to deserialize entity pointer. Guid=%s", GUIDText(guid).c_str());
    return entity;
}

}  // namespace EntityReferences
