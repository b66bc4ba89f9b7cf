#pragma once
// One member of a reflected class: its display name ("Window width"), its
// kind (type id), its flags, and how to compare, write, read and print it.
// Class declarations create one record per member and hand it to
// ClassDescriptor::AddProperty, which owns it from then on. Records are
// immutable after declaration and may be used from any thread.
//
// Objects are passed as untyped pointers: for classes derived from
// RTTIPropertiesBase the pointer is the object's RTTIPropertiesBase address
// (ToReflectedObject below), for plain records the record's own address. The
// typed records in PropertyTemplates.h convert back with the same rule.

#include "core/reflection/ReflectionTypes.h"

#include <cstdint>

class BinaryReader;
class ClassDescriptor;
class RTTIPropertiesBase;

class PropertyDescriptor {
public:
    // Copies the name (null for a null or empty name).
    PropertyDescriptor(const char* name, uint32_t flags, const void* extra);
    virtual ~PropertyDescriptor();
    PropertyDescriptor(const PropertyDescriptor&) = delete;
    PropertyDescriptor& operator=(const PropertyDescriptor&) = delete;

    const char* GetName() const { return name_; }
    uint32_t GetFlags() const { return flags_; }
    const void* GetExtra() const { return extra_; }
    // The value names of an enumeration (flag 0x80), ended by a null entry; else null.
    const char* const* GetEnumerationNames() const;
    // The resource folder of a texture name (flag 0x800); else null.
    const char* GetResourceFolder() const;

    // --- the kind's operations ----------------------------------------------
    virtual PropertyType GetType() const = 0;
    // True for scalar kinds, groups, separators, bit vectors and memory blocks.
    virtual bool HasTextForm() const = 0;
    // Parses text into the member. Bad text gives the kind's neutral value
    // (0 for numbers) or leaves the member unchanged (GUID, colour).
    virtual void FromString(void* object, const char* text) const = 0;
    // Prints the member into buffer (always terminated when size > 0); returns
    // the characters written, 0 for the string kinds.
    virtual uint32_t ToString(const void* object, char* buffer, uint32_t size) const = 0;
    virtual bool Equals(const void* a, const void* b) const = 0;
    // Writes the binary form at buffer; a null buffer only measures. Returns
    // the byte count.
    virtual uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const = 0;
    // Reads the binary form at the reader's position. False when the payload
    // ends early or holds a value that cannot be built; the member may then
    // be partly read, and the caller abandons the whole object.
    virtual bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const = 0;
    // Contribution to the class layout signature: type id XOR flags, except
    // for embedded objects (their class's layout signature).
    virtual uint32_t GetSignature(const void* /*object*/) const { return uint32_t(GetType()) ^ flags_; }

    // --- structure access for tools (cook) -----------------------------------
    // Element kind of a PROPERTY_DYNARRAY.
    virtual PropertyType GetElementType() const { return PROPERTY_GROUP; }
    // PROPERTY_EMBEDDED_OBJECT: the member as an object pointer, and its class.
    virtual void* GetEmbeddedObject(void* object) const;
    virtual const ClassDescriptor* GetEmbeddedClassDescriptor(const void* object) const;
    // Lists (kinds 2, 5, 6, 7): element count; resizing adds default elements
    // (null pointers for the pointer lists) and destroys removed ones.
    virtual uint32_t GetElementCount(const void* object) const;
    virtual void ResizeElements(void* object, uint32_t count) const;
    // Kinds 5, 6, 7: the element as an object pointer (null for a null
    // pointer element) and its class.
    virtual void* GetElementObject(void* object, uint32_t index) const;
    virtual const ClassDescriptor* GetElementClassDescriptor(const void* object, uint32_t index) const;
    // Kinds 5 and 7: replaces the element by a new object (kind 5: the list's
    // class, className ignored; kind 7: created by the class factory). False
    // when no such object can be made or it does not fit the list.
    virtual bool CreateElement(void* object, uint32_t index, const char* className) const;

protected:
    // Logs a read failure of this property (one line, channel 2).
    void ReportTruncated(const char* what, uint32_t position) const;

private:
    char* name_ = nullptr;
    uint32_t flags_ = 0;
    const void* extra_ = nullptr;
};

// A named heading of the following properties ("Input", "Renderer"): writes
// nothing, compares equal, but counts in the layout signature.
class PropertyGroup : public PropertyDescriptor {
public:
    explicit PropertyGroup(const char* name) : PropertyDescriptor(name, 0, nullptr) {}
    PropertyType GetType() const override { return PROPERTY_GROUP; }
    bool HasTextForm() const override { return true; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override;
    bool Equals(const void*, const void*) const override { return true; }
    uint32_t WriteBinary(uint8_t*, const void*, uint32_t) const override { return 0; }
    bool ReadBinary(BinaryReader&, void*, uint32_t) const override { return true; }
};

class PropertySeparator : public PropertyGroup {
public:
    explicit PropertySeparator(const char* name) : PropertyGroup(name) {}
    PropertyType GetType() const override { return PROPERTY_SEPARATOR; }
};

// The untyped object pointer of a reflected object (see the top of this file).
inline const void* ToReflectedObject(const RTTIPropertiesBase* object)
{
    return object;
}
inline void* ToReflectedObject(RTTIPropertiesBase* object)
{
    return object;
}
