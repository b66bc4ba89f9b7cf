#pragma once
// Entity references by GUID: the property kinds 27 (a plain Entity pointer)
// and 28 (a SafePointer to an Entity). In files a reference is the referenced
// entity's GUID, never an address:
//
// | form   | value                                                            |
// |--------|------------------------------------------------------------------|
// | binary | 16 bytes, the GUID in memory order; 16 zero bytes for no entity  |
// | text   | the GUID's 8-4-4-4-12 text (the zero GUID for no entity)         |
//
// Resolution. A reference read while a load scope is open (a scene, a saved
// game) is recorded {GUID, expected type, descriptor, object, element} and
// resolved when the scope ends, after every entity of the scene exists: the
// GUID goes through the scope's replacement map, then the manager's GUID
// index, then the expected-type check. A reference read outside any scope is
// resolved at once, for both kinds.
//
// The descriptor's extra word holds the expected entity type (0: any).
// Application thread only (references resolve through the entity manager).
// The pending records are per thread, like the load scope they wait for.

#include "core/containers/SafePointer.h"
#include "core/ids/GUID.h"
#include "core/reflection/PropertyDescriptor.h"

#include <cstdint>

class Entity;
class GUIDReplacementMap;

class EntityReferenceProperty : public PropertyDescriptor {
public:
    EntityReferenceProperty(const char* name, uint32_t flags, uint32_t expectedType);

    uint32_t GetExpectedType() const { return expectedType_; }

    bool HasTextForm() const override { return true; }
    void FromString(void* object, const char* text) const override;
    uint32_t ToString(const void* object, char* buffer, uint32_t size) const override;
    bool Equals(const void* a, const void* b) const override;
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override;
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override;

    // The referenced entity (null for none).
    virtual Entity* GetEntity(const void* object) const = 0;
    // Stores the entity: the pointer (27) or the safe pointer's target (28).
    virtual void SetEntity(void* object, Entity* entity) const = 0;

    // Takes a stored GUID: null at once for the zero GUID, recorded while a
    // scope is open, else looked up now (logged and null when missing).
    void ReceiveGUID(void* object, const GUID& guid) const;

private:
    uint32_t expectedType_;
};

// --- kind 27: a plain pointer ----------------------------------------------------------

template <class Class>
class EntityPointerMemberProperty : public EntityReferenceProperty {
public:
    EntityPointerMemberProperty(const char* name, uint32_t flags, uint32_t expectedType, Entity* Class::*member)
        : EntityReferenceProperty(name, flags, expectedType), member_(member)
    {
    }
    PropertyType GetType() const override { return PROPERTY_ENTITY_POINTER; }
    Entity* GetEntity(const void* object) const override
    {
        return static_cast<const Class*>(static_cast<const RTTIPropertiesBase*>(object))->*member_;
    }
    void SetEntity(void* object, Entity* entity) const override
    {
        static_cast<Class*>(static_cast<RTTIPropertiesBase*>(object))->*member_ = entity;
    }

private:
    Entity* Class::*member_;
};

template <class Class>
class EntityPointerAccessorProperty : public EntityReferenceProperty {
public:
    using Getter = Entity* (Class::*)() const;
    using Setter = void (Class::*)(Entity*);

    EntityPointerAccessorProperty(const char* name, uint32_t flags, uint32_t expectedType, Getter getter, Setter setter)
        : EntityReferenceProperty(name, flags, expectedType), getter_(getter), setter_(setter)
    {
    }
    PropertyType GetType() const override { return PROPERTY_ENTITY_POINTER; }
    Entity* GetEntity(const void* object) const override
    {
        return (static_cast<const Class*>(static_cast<const RTTIPropertiesBase*>(object))->*getter_)();
    }
    void SetEntity(void* object, Entity* entity) const override
    {
        (static_cast<Class*>(static_cast<RTTIPropertiesBase*>(object))->*setter_)(entity);
    }

private:
    Getter getter_;
    Setter setter_;
};

// --- kind 28: a safe pointer ----------------------------------------------------------------

// Reads and writes the target through SafePointerTarget; the member is a
// SafePointer<T> with T derived from Entity.
template <class Class, class T>
class EntitySafePointerMemberProperty : public EntityReferenceProperty {
public:
    EntitySafePointerMemberProperty(const char* name, uint32_t flags, uint32_t expectedType,
                                    SafePointer<T> Class::*member)
        : EntityReferenceProperty(name, flags, expectedType), member_(member)
    {
    }
    PropertyType GetType() const override { return PROPERTY_ENTITY_SAFEPOINTER; }
    Entity* GetEntity(const void* object) const override
    {
        return (static_cast<const Class*>(static_cast<const RTTIPropertiesBase*>(object))->*member_).Get();
    }
    void SetEntity(void* object, Entity* entity) const override
    {
        (static_cast<Class*>(static_cast<RTTIPropertiesBase*>(object))->*member_).Set(static_cast<T*>(entity));
    }

private:
    SafePointer<T> Class::*member_;
};

template <class Class>
PropertyDescriptor* MakeEntityPointerProperty(const char* name, Entity* Class::*member, uint32_t flags = 0,
                                              uint32_t expectedType = 0)
{
    return new EntityPointerMemberProperty<Class>(name, flags, expectedType, member);
}

template <class Class>
PropertyDescriptor* MakeEntityPointerAccessorProperty(const char* name, Entity* (Class::*getter)() const,
                                                      void (Class::*setter)(Entity*), uint32_t flags = 0,
                                                      uint32_t expectedType = 0)
{
    return new EntityPointerAccessorProperty<Class>(name, flags, expectedType, getter, setter);
}

template <class Class, class T>
PropertyDescriptor* MakeEntitySafePointerProperty(const char* name, SafePointer<T> Class::*member, uint32_t flags = 0,
                                                  uint32_t expectedType = 0)
{
    return new EntitySafePointerMemberProperty<Class, T>(name, flags, expectedType, member);
}

// --- pending references --------------------------------------------------------------------------

// Receives the entity of a deferred record; lists of references use it to
// place each element (index) and to link back (entity sets).
class EntityReferenceSink {
public:
    virtual void ResolveEntityReference(void* object, uint32_t index, Entity* entity) const = 0;

protected:
    ~EntityReferenceSink() = default;
};

namespace EntityReferences {

// Installs the resolver as the load scope's end handler (done once by the
// scene library's static initialisation; safe to call again).
void Install();
// Records a reference for the end of the open scope (sink: a list element).
void RecordPending(const GUID& guid, uint32_t expectedType, const EntityReferenceProperty* descriptor, void* object);
void RecordPendingElement(const GUID& guid, uint32_t expectedType, const EntityReferenceSink* sink, void* object,
                          uint32_t index);
// Resolves everything this thread recorded (the end handler of the load scope).
void ResolvePending(const GUIDReplacementMap* map);
// This thread's records.
int GetPendingCount();
// Looks a stored GUID up now (no replacement, no type check): the entity,
// or null, logged, when no live entity has it.
Entity* ResolveNow(const GUID& guid);

}  // namespace EntityReferences
