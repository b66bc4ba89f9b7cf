/*
 * Turns a member pointer, or a getter and setter pair, into a heap-allocated record that compares,
 * converts and serializes that value given only an untyped object pointer. Each access first
 * restores the object's type with ObjectAs, then applies the member pointer or calls the accessor.
 * Scalars leave the value format to a Kind class, while lists and embedded objects recurse through
 * Embedded into the element's own descriptor or serializer. Writers also accept a null buffer and
 * then just return the size, so the writing and measuring passes must advance identically. Readers
 * of lists drop the old contents before they read anything.
 */
#pragma once
// Typed property records and the Make functions that class declarations use,
// one line per property:
//
//   d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window width", &GameConfig::windowWidth_));
//   d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Text language", &EngineConfig::textLanguage_, kLanguageNames));
//   d->AddProperty(MakeGroup("Input"));
//   d->AddProperty(MakeArrayProperty<PROPERTY_STRING>("History", &StringHistoryContainer::history_));
//   d->AddProperty(MakeEmbeddedProperty("Renderer config", &EngineConfig::rendererConfig_));
//   d->AddProperty(MakeEmbeddedArrayProperty("Key binds", &EngineConfig::keyBinds_));
//   d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Language", &FontReplacement::GetLanguageName,
//                                                        &FontReplacement::SetLanguageName));
//
// The member pointer fixes the member's C++ type; the type id fixes the kind;
// a combination that does not fit (an int member declared PROPERTY_FLOAT)
// does not compile. Embedded objects and list elements come in two
// flavours, chosen by their type: reflected objects (derived from
// RTTIPropertiesBase) go through their own SerializeToBuffer and
// DeserializeFromBuffer, so their hooks run; plain records (no virtual
// operations, a static GetStaticClassDescriptor) through their descriptor.
//
// Binary forms of the lists (counts are u32, swapped under SERIALIZEFLAG_SWAP_BYTES):
// | kind | form                                                                  |
// |------|-----------------------------------------------------------------------|
// |  2   | count, then the elements (one block for plain data when not swapping) |
// |  3   | the embedded object's payload                                          |
// |  5   | count, then per element 0 (null) or 1 + the element's payload          |
// |  6   | count, then each element's payload                                     |
// |  7   | count, then per element 0, or 1 + class name + 0 + the payload         |

#include "core/base/GameConsole.h"
#include "core/containers/DynArray.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/PropertyKinds.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstring>
#include <type_traits>

namespace PropertyDetail {

// The typed object behind an untyped object pointer (PropertyDescriptor.h).
template <class Class>
Class* ObjectAs(void* object)
{
    // A void pointer carries no offset information, so it must be cast back to exactly the type it
    // was made from. For a reflected class that is RTTIPropertiesBase, which need not sit at
    // offset zero in Class. The second static_cast then applies the adjustment; casting straight
    // to Class would skip it.
    if constexpr (std::is_base_of_v<RTTIPropertiesBase, Class>)
        return static_cast<Class*>(static_cast<RTTIPropertiesBase*>(object));
    else
        return static_cast<Class*>(object);
}
template <class Class>
const Class* ObjectAs(const void* object)
{
    // Must mirror the non-const overload, because both receive pointers prepared in the same way.
    if constexpr (std::is_base_of_v<RTTIPropertiesBase, Class>)
        return static_cast<const Class*>(static_cast<const RTTIPropertiesBase*>(object));
    else
        return static_cast<const Class*>(object);
}

// Returns the bytes the count takes, also when buffer is null, so callers can start their running
// offset from the result.
inline uint32_t WriteCount(uint8_t* buffer, uint32_t count, uint32_t flags)
{
    return PropertyKinds::Number<PROPERTY_UNSIGNED, uint32_t>::Write(buffer, count, flags);
}

// A count read from the payload may claim at most what is left of it:
// every element takes at least minimumSize bytes. Elements that may take no
// bytes at all are capped instead, so a corrupt count cannot exhaust memory.
inline bool CountFits(uint32_t count, uint32_t minimumSize, uint32_t remaining)
{
    // Bounds a list whose elements write nothing: the bytes left in the payload say nothing about
    // how many such elements are plausible.
    constexpr uint32_t kMaxEmptyElements = 65536;
    if (minimumSize == 0)
        return count <= kMaxEmptyElements;
    // The product is formed in 64 bits because it can wrap in 32. A count of 0x40000001 with
    // 4-byte elements needs 0x100000004 bytes, which would wrap to 4 and pass the test with only 4
    // bytes left.
    return uint64_t(count) * minimumSize <= remaining;
}

// The two flavours of an embedded object.
template <class Record>
struct Embedded {
    // Decided at compile time, so the branch not taken is discarded and a plain record needs none
    // of the reflected class's members, nor the other way round.
    static constexpr bool kReflected = std::is_base_of_v<RTTIPropertiesBase, Record>;

    // A reflected record is asked through the object itself, a plain one through its type. This is
    // why the element functions of the lists need an actual element and not just an index.
    static const ClassDescriptor* Descriptor(const Record& record)
    {
        if constexpr (kReflected)
            return record.GetClassDescriptor();
        else
            return Record::GetStaticClassDescriptor();
    }
    // Produces the untyped pointer in the form ObjectAs expects: the RTTIPropertiesBase part for
    // reflected records, the plain address otherwise. Passing &record directly for a reflected
    // record could hand over the wrong address.
    static const void* Object(const Record& record)
    {
        if constexpr (kReflected)
            return static_cast<const RTTIPropertiesBase*>(&record);
        else
            return &record;
    }
    static void* Object(Record& record)
    {
        if constexpr (kReflected)
            return static_cast<RTTIPropertiesBase*>(&record);
        else
            return &record;
    }
    // Returns the payload size in bytes. No length is stored in front, so the reader must consume
    // exactly what was written here to find whatever follows.
    static uint32_t Write(uint8_t* buffer, const Record& record, uint32_t flags)
    {
        if constexpr (kReflected)
            return record.SerializeToBuffer(buffer, flags);
        else
            return Record::GetStaticClassDescriptor()->WriteProperties(buffer, &record, flags);
    }
    // False means the payload could not be read. The record may then be partly filled, since
    // nothing here restores its earlier values.
    static bool Read(BinaryReader& reader, Record& record, uint32_t flags)
    {
        if constexpr (kReflected)
            return record.DeserializeFromBuffer(reader, flags);
        else
            return Record::GetStaticClassDescriptor()->ReadProperties(reader, &record, flags);
    }
    static bool Equal(const Record& a, const Record& b)
    {
        const ClassDescriptor* descriptor = Descriptor(a);
        // The descriptors are compared first because ArePropertiesEqual walks both objects with
        // the one descriptor; objects described differently count as unequal and are not walked.
        // Object supplies the pointer form that the property records convert back.
        return descriptor == Descriptor(b) && descriptor->ArePropertiesEqual(Object(a), Object(b));
    }
    static uint32_t Signature(const Record& record) { return Descriptor(record)->GetLayoutSignature(Object(record)); }
    // At least one byte per element unless the class writes nothing at all.
    static uint32_t MinimumSize(uint32_t flags)
    {
        // Measures a default-constructed record with a null buffer, so Record must be default
        // constructible. Only the fact that something was written is used: the measured size
        // belongs to the default values, and a record with other contents could be smaller.
        const Record probe{};
        return Write(nullptr, probe, flags) > 0 ? 1 : 0;
    }
};

}  // namespace PropertyDetail

// --- scalar kinds -------------------------------------------------------------------

// The operations of a scalar kind over a value reached through GetValue and
// SetValue; member and accessor records supply those two.
template <class Kind>
class ScalarProperty : public PropertyDescriptor {
public:
    using Storage = typename Kind::Storage;
    using View = typename Kind::View;

    ScalarProperty(const char* name, uint32_t flags, const void* extra) : PropertyDescriptor(name, flags, extra) {}

    // View is what passes between the record and the Kind, while Storage is what is kept in
    // memory. Kind::Get turns storage into a view and Kind::Set does the reverse.
    virtual View GetValue(const void* object) const = 0;
    virtual void SetValue(void* object, View value) const = 0;

    PropertyType GetType() const override { return Kind::kType; }
    bool HasTextForm() const override { return true; }
    void FromString(void* object, const char* text) const override
    {
        // The temporary starts as a copy of the current value, so whatever a successful parse does
        // not touch keeps its present content. The object changes only through SetValue and only
        // if FromText accepts the text; a null text is parsed as an empty one.
        Storage value{};
        Kind::Set(value, GetValue(object));
        if (Kind::FromText(text ? text : "", value))
            SetValue(object, Kind::Get(value));
    }
    uint32_t ToString(const void* object, char* buffer, uint32_t size) const override
    {
        return Kind::ToText(GetValue(object), buffer, size);
    }
    bool Equals(const void* a, const void* b) const override { return Kind::Equal(GetValue(a), GetValue(b)); }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        return Kind::Write(buffer, GetValue(object), flags);
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t) const override
    {
        // Reads into a temporary so that the value reaches the object through SetValue, and only
        // after a complete read. Kind::Read receives no flags, so the byte order of the payload
        // can reach it only through the reader.
        Storage value{};
        if (!Kind::Read(reader, value))
            return false;
        SetValue(object, Kind::Get(value));
        return true;
    }
};

// A data member of the class.
template <class Class, class Kind>
class MemberProperty : public ScalarProperty<Kind> {
public:
    using Storage = typename Kind::Storage;
    using View = typename Kind::View;

    // The type of the member pointer ties the record to Kind's Storage, so the member can be read
    // and written in place without conversion.
    MemberProperty(const char* name, uint32_t flags, const void* extra, Storage Class::*member)
        : ScalarProperty<Kind>(name, flags, extra), member_(member)
    {
    }
    View GetValue(const void* object) const override
    {
        return Kind::Get(PropertyDetail::ObjectAs<Class>(object)->*member_);
    }
    void SetValue(void* object, View value) const override
    {
        Kind::Set(PropertyDetail::ObjectAs<Class>(object)->*member_, value);
    }
    // Reads straight into the member (no temporary copy).
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t) const override
    {
        // SetValue is bypassed here, which is fine for a data member because there is no setter to
        // run. Unlike the temporary in the base version, the member is exposed to whatever a
        // failed Kind::Read leaves behind.
        return Kind::Read(reader, PropertyDetail::ObjectAs<Class>(object)->*member_);
    }

private:
    // Names a member within Class, not an address, so one record serves every object of the class.
    Storage Class::*member_;
};

// A value reached through a getter and a setter of the class.
template <class Class, class Kind, class Result, class Argument>
class AccessorProperty : public ScalarProperty<Kind> {
public:
    using View = typename Kind::View;
    using Getter = Result (Class::*)() const;
    using Setter = void (Class::*)(Argument);

    // The getter must be a const method because values are read through const object pointers, for
    // instance when comparing or writing.
    AccessorProperty(const char* name, uint32_t flags, const void* extra, Getter getter, Setter setter)
        : ScalarProperty<Kind>(name, flags, extra), getter_(getter), setter_(setter)
    {
    }
    View GetValue(const void* object) const override
    {
        // The explicit conversion allows a getter whose return type differs from View, as long as
        // one converts to the other.
        return View((PropertyDetail::ObjectAs<Class>(object)->*getter_)());
    }
    // Reading binary data and parsing text both end here, as this class keeps the base ReadBinary.
    // Any side effects of the setter therefore also happen while an object is being loaded.
    void SetValue(void* object, View value) const override
    {
        (PropertyDetail::ObjectAs<Class>(object)->*setter_)(value);
    }

private:
    Getter getter_;
    Setter setter_;
};

// --- PROPERTY_DYNARRAY (2) --------------------------------------------------------------

template <class Class, class Kind>
class DynArrayProperty : public PropertyDescriptor {
public:
    using Element = typename Kind::Storage;
    using Array = DynArray<Element>;

    DynArrayProperty(const char* name, uint32_t flags, Array Class::*member)
        : PropertyDescriptor(name, flags, nullptr), member_(member)
    {
    }

    PropertyType GetType() const override { return PROPERTY_DYNARRAY; }
    // GetType reports only that this is a list; the kind of its elements has to be asked for
    // separately.
    PropertyType GetElementType() const override { return Kind::kType; }
    bool HasTextForm() const override { return false; }
    // Lists have no text form, so text is ignored and the list stays as it is. ToString
    // correspondingly yields an empty string.
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    // Order matters: lists with the same values in different positions are unequal.
    bool Equals(const void* a, const void* b) const override
    {
        const Array& x = Get(a);
        const Array& y = Get(b);
        if (x.Count() != y.Count())
            return false;
        // Elements are compared through the Kind and not as raw memory, so the Kind decides what
        // equal means for its values.
        for (int i = 0; i < x.Count(); ++i)
            if (!Kind::Equal(Kind::Get(x[i]), Kind::Get(y[i])))
                return false;
        return true;
    }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        const Array& array = Get(object);
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(array.Count()), flags);
        // The block copy is valid only if the bytes in memory already are the stored form.
        // Swapping must visit each value separately, and so must kinds that are not plain data.
        // Three 4-byte elements give 4 bytes of count plus a block of 12, so 16 is returned.
        if (Kind::kPlainData && !(flags & SERIALIZEFLAG_SWAP_BYTES)) {
            const uint32_t bytes = uint32_t(array.Count()) * uint32_t(sizeof(Element));
            // Skipped when measuring, and also for an empty list, so that memcpy does not receive
            // whatever pointer a list without elements holds.
            if (buffer && bytes)
                std::memcpy(buffer + written, array.Data(), bytes);
            return written + bytes;
        }
        // A null buffer is passed on as null instead of being offset, since null plus an offset
        // would look like a real destination to Kind::Write.
        for (const Element& element : array)
            written += Kind::Write(buffer ? buffer + written : nullptr, Kind::Get(element), flags);
        return written;
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t) const override
    {
        Array& array = Get(object);
        // The old contents go before the count is read, so a failed read does not bring them back.
        array.Release();
        uint32_t count = 0;
        if (!reader.ReadU32(count))
            return false;
        // Checked before Resize, so that a corrupt count is rejected before memory is allocated
        // for it.
        if (!PropertyDetail::CountFits(count, Kind::kMinimumSize, reader.GetRemaining())) {
            // The reader has already moved past the 4-byte count, so 4 is subtracted to report
            // where the count itself starts.
            ReportTruncated("the element count", reader.GetPosition() - 4);
            return false;
        }
        if (count == 0)
            return true;
        array.Resize(int(count));
        // For plain data the single read fills the elements already sized by Resize, and the loop
        // below is not reached. Other kinds must be read one at a time, because their elements
        // cannot be filled by copying bytes over them.
        if constexpr (Kind::kPlainData)
            return reader.ReadBytes(array.Data(), count * uint32_t(sizeof(Element)));
        for (Element& element : array)
            if (!Kind::Read(reader, element))
                return false;
        return true;
    }

    uint32_t GetElementCount(const void* object) const override { return uint32_t(Get(object).Count()); }
    // Changes the list directly, so element addresses obtained earlier must not be used
    // afterwards.
    void ResizeElements(void* object, uint32_t count) const override { Get(object).Resize(int(count)); }

private:
    // The two overloads carry the constness of the object pointer over to the list, so the const
    // operations cannot modify it.
    Array& Get(void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }
    const Array& Get(const void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }

    Array Class::*member_;
};

// --- PROPERTY_EMBEDDED_OBJECT (3) -------------------------------------------------------

template <class Class, class Record>
class EmbeddedProperty : public PropertyDescriptor {
public:
    using Ops = PropertyDetail::Embedded<Record>;

    // Record is held by value inside Class, so it exists as long as its owner does and there is no
    // null case to store or check.
    EmbeddedProperty(const char* name, uint32_t flags, Record Class::*member)
        : PropertyDescriptor(name, flags, nullptr), member_(member)
    {
    }

    PropertyType GetType() const override { return PROPERTY_EMBEDDED_OBJECT; }
    bool HasTextForm() const override { return false; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    bool Equals(const void* a, const void* b) const override { return Ops::Equal(Get(a), Get(b)); }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        // The payload is written bare, with neither marker nor length, because exactly one record
        // is present each time.
        return Ops::Write(buffer, Get(object), flags);
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override
    {
        return Ops::Read(reader, Get(object), flags);
    }
    // Includes the nested record's own layout, so a change inside the record can show up in the
    // signature obtained through its owner.
    uint32_t GetSignature(const void* object) const override { return Ops::Signature(Get(object)); }

    // The pointer is already in the form the record's descriptor expects. Use it with
    // GetEmbeddedClassDescriptor, not with a cast straight to Record.
    void* GetEmbeddedObject(void* object) const override { return Ops::Object(Get(object)); }
    const ClassDescriptor* GetEmbeddedClassDescriptor(const void* object) const override
    {
        return Ops::Descriptor(Get(object));
    }

private:
    Record& Get(void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }
    const Record& Get(const void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }

    Record Class::*member_;
};

// --- PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS (6) ------------------------------------------

template <class Class, class Element>
class EmbeddedArrayProperty : public PropertyDescriptor {
public:
    using Ops = PropertyDetail::Embedded<Element>;
    using Array = DynArray<Element>;

    EmbeddedArrayProperty(const char* name, uint32_t flags, Array Class::*member)
        : PropertyDescriptor(name, flags, nullptr), member_(member)
    {
    }

    PropertyType GetType() const override { return PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECTS; }
    bool HasTextForm() const override { return false; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    // Elements are compared position by position through their descriptors, so Element needs no
    // comparison operator of its own.
    bool Equals(const void* a, const void* b) const override
    {
        const Array& x = Get(a);
        const Array& y = Get(b);
        if (x.Count() != y.Count())
            return false;
        for (int i = 0; i < x.Count(); ++i)
            if (!Ops::Equal(x[i], y[i]))
                return false;
        return true;
    }
    // Elements follow the count without markers because they are held by value and cannot be null.
    // Two elements with payloads of 10 and 6 bytes give 4 + 10 + 6 = 20.
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        const Array& array = Get(object);
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(array.Count()), flags);
        for (const Element& element : array)
            written += Ops::Write(buffer ? buffer + written : nullptr, element, flags);
        return written;
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override
    {
        Array& array = Get(object);
        // Releasing first means the elements read below are those Resize creates, not old ones
        // with leftover values.
        array.Release();
        uint32_t count = 0;
        if (!reader.ReadU32(count)) {
            ReportTruncated("the element count", reader.GetPosition());
            return false;
        }
        // MinimumSize builds and measures a probe object, so it is evaluated once per list and not
        // per element. With a result of 1, a count of 50 is refused when 49 bytes are left; with
        // 0, the fixed cap applies.
        if (!PropertyDetail::CountFits(count, Ops::MinimumSize(flags), reader.GetRemaining())) {
            ReportTruncated("the element count", reader.GetPosition() - 4);
            return false;
        }
        if (count == 0)
            return true;
        // The list gets its full size before any payload is read. If an element fails, the list
        // keeps that size and the elements after it stay as Resize left them.
        array.Resize(int(count));
        for (Element& element : array)
            if (!Ops::Read(reader, element, flags))
                return false;
        return true;
    }

    uint32_t GetElementCount(const void* object) const override { return uint32_t(Get(object).Count()); }
    void ResizeElements(void* object, uint32_t count) const override { Get(object).Resize(int(count)); }
    // The result points into the list's own storage, so it must not be kept across ResizeElements
    // or ReadBinary. An index past the end gives null.
    void* GetElementObject(void* object, uint32_t index) const override
    {
        Array& array = Get(object);
        return index < uint32_t(array.Count()) ? Ops::Object(array[int(index)]) : nullptr;
    }
    // Uses the same bounds test as GetElementObject, so a valid index gives both an object and its
    // descriptor, and an invalid one gives null for both.
    const ClassDescriptor* GetElementClassDescriptor(const void* object, uint32_t index) const override
    {
        const Array& array = Get(object);
        return index < uint32_t(array.Count()) ? Ops::Descriptor(array[int(index)]) : nullptr;
    }

private:
    Array& Get(void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }
    const Array& Get(const void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }

    Array Class::*member_;
};

// --- lists of owned pointers (kinds 5 and 7) ----------------------------------------------

// Shared part of the pointer lists: null markers, ownership, comparison.
template <class Class, class Element>
class PointerArrayProperty : public PropertyDescriptor {
public:
    using Array = DynArray<Element*>;

    // The list owns the objects it points to: resizing, replacing and reading delete elements.
    // They must therefore come from new and must not be shared with another owner.
    PointerArrayProperty(const char* name, uint32_t flags, Array Class::*member)
        : PropertyDescriptor(name, flags, nullptr), member_(member)
    {
    }

    bool HasTextForm() const override { return false; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    bool Equals(const void* a, const void* b) const override
    {
        const Array& x = Get(a);
        const Array& y = Get(b);
        if (x.Count() != y.Count())
            return false;
        for (int i = 0; i < x.Count(); ++i) {
            // Handles every pair with at least one null, so the dereference below is reached only
            // when both are set. Two nulls are equal and the loop goes on; a null against an
            // object ends the comparison with false.
            if (!x[i] || !y[i]) {
                if (x[i] != y[i])
                    return false;
                continue;
            }
            // Compares the objects and not their addresses, so separate copies with the same
            // property values are equal.
            if (!PropertyDetail::Embedded<Element>::Equal(*x[i], *y[i]))
                return false;
        }
        return true;
    }

    uint32_t GetElementCount(const void* object) const override { return uint32_t(Get(object).Count()); }
    void ResizeElements(void* object, uint32_t count) const override
    {
        Array& array = Get(object);
        // Resize handles only the pointers, so the objects being cut off must be deleted first,
        // while they can still be reached. Shrinking from 5 to 3 deletes elements 3 and 4; when
        // growing, the loop does not run.
        for (int i = int(count); i < array.Count(); ++i)
            delete array[i];
        array.Resize(int(count));
    }
    // Null can mean either an index past the end or an empty slot. A caller that has to tell them
    // apart must check GetElementCount.
    void* GetElementObject(void* object, uint32_t index) const override
    {
        Array& array = Get(object);
        if (index >= uint32_t(array.Count()) || !array[int(index)])
            return nullptr;
        return PropertyDetail::Embedded<Element>::Object(*array[int(index)]);
    }
    const ClassDescriptor* GetElementClassDescriptor(const void* object, uint32_t index) const override
    {
        const Array& array = Get(object);
        if (index >= uint32_t(array.Count()) || !array[int(index)])
            return nullptr;
        return PropertyDetail::Embedded<Element>::Descriptor(*array[int(index)]);
    }

protected:
    // Deletes the old elements and frees the storage.
    static void ReleaseAll(Array& array)
    {
        // Null slots need no test, because deleting a null pointer does nothing. The objects must
        // go before Release, which discards the only pointers to them.
        for (Element* element : array)
            delete element;
        array.Release();
    }
    // Reads the count and sizes the list (null elements); every element takes
    // at least its marker byte.
    bool ReadCount(BinaryReader& reader, Array& array) const
    {
        // Done before the count is read, so after a failure the list is empty and holds no
        // pointers to deleted objects.
        ReleaseAll(array);
        uint32_t count = 0;
        if (!reader.ReadU32(count)) {
            ReportTruncated("the element count", reader.GetPosition());
            return false;
        }
        // With 10 bytes left, a count of 10 is accepted, since it could be ten null markers, while
        // 11 is refused before anything is allocated.
        if (!PropertyDetail::CountFits(count, 1, reader.GetRemaining())) {
            ReportTruncated("the element count", reader.GetPosition() - 4);
            return false;
        }
        array.Resize(int(count));
        return true;
    }
    // Takes ownership of element and deletes the previous occupant, which may be null. The index
    // is not checked here, so callers must have tested it already.
    void Replace(Array& array, uint32_t index, Element* element) const
    {
        delete array[int(index)];
        array[int(index)] = element;
    }

    Array& Get(void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }
    const Array& Get(const void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }

private:
    Array Class::*member_;
};

// PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS (5): elements of one fixed class.
template <class Class, class Element>
class EmbeddedPointerArrayProperty : public PointerArrayProperty<Class, Element> {
public:
    using Base = PointerArrayProperty<Class, Element>;
    using Ops = PropertyDetail::Embedded<Element>;
    using typename Base::Array;

    using Base::Base;

    PropertyType GetType() const override { return PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS; }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        const Array& array = this->Get(object);
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(array.Count()), flags);
        for (const Element* element : array) {
            // Only the store depends on the buffer; the offset moves on in both passes so that
            // measuring and writing agree. A list with one object of 12 bytes and one null takes 4
            // + 1 + 12 + 1 = 18 bytes.
            if (buffer)
                buffer[written] = element ? 1 : 0;
            ++written;
            if (element)
                written += Ops::Write(buffer ? buffer + written : nullptr, *element, flags);
        }
        return written;
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override
    {
        Array& array = this->Get(object);
        if (!this->ReadCount(reader, array))
            return false;
        // The loop variable is a reference to the slot, so assigning to it stores the new object
        // in the list. A copy of the pointer would leave the slot null and lose the object.
        for (Element*& element : array) {
            uint8_t marker = 0;
            if (!reader.ReadU8(marker)) {
                this->ReportTruncated("an element marker", reader.GetPosition());
                return false;
            }
            // The slot stays null, as ReadCount prepared it. Any marker other than 0 is taken to
            // mean that an object follows.
            if (marker == 0)
                continue;
            // The object is placed in the list before its payload is read. If that read fails, the
            // list already owns the partly filled object and deletes it at its next release.
            element = new Element();
            if (!Ops::Read(reader, *element, flags))
                return false;
        }
        return true;
    }
    // The class name argument is ignored because the element class is fixed by the template. An
    // existing element at the index is deleted and replaced by a default-constructed one.
    bool CreateElement(void* object, uint32_t index, const char*) const override
    {
        Array& array = this->Get(object);
        if (index >= uint32_t(array.Count()))
            return false;
        this->Replace(array, index, new Element());
        return true;
    }
};

// PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS (7): elements of any class the
// factory can create, stored with their class name (the first skipCount
// characters left out; prefix put back in front when reading).
template <class Class, class Element>
class PolyPointerArrayProperty : public PointerArrayProperty<Class, Element> {
public:
    // The element is asked for its own descriptor and serializer, and the factory's result is cast
    // down from RTTIPropertiesBase; plain records support neither.
    static_assert(std::is_base_of_v<RTTIPropertiesBase, Element>, "polymorphic elements are reflected objects");
    using Base = PointerArrayProperty<Class, Element>;
    using typename Base::Array;
    // Counts the prefix, the stored part and the terminating zero together. With a prefix of 6
    // characters, the stored name may have at most 249.
    static constexpr uint32_t kMaxClassName = 256;

    // Only the prefix pointer is kept, not a copy, so the text must live as long as this record; a
    // string literal does.
    PolyPointerArrayProperty(const char* name, uint32_t flags, Array Class::*member, const char* prefix,
                             uint32_t skipCount)
        : Base(name, flags, member), prefix_(prefix), skipCount_(skipCount)
    {
    }

    PropertyType GetType() const override { return PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS; }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        const Array& array = this->Get(object);
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(array.Count()), flags);
        for (const Element* element : array) {
            if (buffer)
                buffer[written] = element ? 1 : 0;
            ++written;
            if (!element)
                continue;
            // The name comes from the element's own descriptor and not from Element, so that
            // reading can create the same class again. It has to precede the payload, because the
            // reader must create the object before it can fill it.
            const char* className = StoredName(element->GetClassDescriptor()->GetName());
            written += PropertyKinds::String::Write(buffer ? buffer + written : nullptr, className, flags);
            written += element->SerializeToBuffer(buffer ? buffer + written : nullptr, flags);
        }
        return written;
    }
    // An element whose class cannot be created fails the whole list: its
    // payload length is not recorded, so nothing after it could be found.
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override
    {
        Array& array = this->Get(object);
        if (!this->ReadCount(reader, array))
            return false;
        for (uint32_t i = 0; i < uint32_t(array.Count()); ++i) {
            uint8_t marker = 0;
            if (!reader.ReadU8(marker)) {
                this->ReportTruncated("an element marker", reader.GetPosition());
                return false;
            }
            if (marker == 0)
                continue;
            const char* stored = nullptr;
            uint32_t length = 0;
            if (!reader.TakeText(stored, length)) {
                this->ReportTruncated("an element's class name", reader.GetPosition());
                return false;
            }
            char className[kMaxClassName];
            // The stored text is handed over with its length and turned into a complete,
            // terminated name in the local array. A name that does not fit fails the list instead
            // of being cut, as a shortened name could denote another class.
            if (!ComposeName(stored, length, className)) {
                this->ReportTruncated("an element's class name", reader.GetPosition());
                return false;
            }
            // Make prints its own message for both of its failure cases, so nothing more is
            // reported here.
            Element* element = Make(className);
            if (!element)
                return false;
            // The list takes ownership before the payload is read, so a failed
            // DeserializeFromBuffer does not leak the element.
            this->Replace(array, i, element);
            if (!element->DeserializeFromBuffer(reader, flags))
                return false;
        }
        return true;
    }
    // Expects the full class name, passed to the factory unchanged; the prefix and skipCount apply
    // only to names in binary data.
    bool CreateElement(void* object, uint32_t index, const char* className) const override
    {
        Array& array = this->Get(object);
        if (index >= uint32_t(array.Count()))
            return false;
        // Created before the old element is touched, so an unknown or unsuitable class returns
        // false and leaves the slot as it was.
        Element* element = Make(className);
        if (!element)
            return false;
        this->Replace(array, index, element);
        return true;
    }

private:
    const char* StoredName(const char* className) const
    {
        const size_t length = className ? std::strlen(className) : 0;
        // With skipCount 3, "AbcWidget" is stored as "Widget", and a prefix of "Abc" makes it
        // whole again when reading. The round trip needs the prefix to equal the characters left
        // out. A name shorter than skipCount becomes empty, which keeps the pointer from running
        // past its end.
        return skipCount_ <= length ? className + skipCount_ : "";
    }
    bool ComposeName(const char* stored, uint32_t length, char* out) const
    {
        const size_t prefixLength = prefix_ ? std::strlen(prefix_) : 0;
        // The 1 is for the terminating zero, so a combined length of 255 still fits and 256 is
        // refused. The test must come before the copies, which have no bounds of their own.
        if (prefixLength + length + 1 > kMaxClassName)
            return false;
        if (prefixLength)
            std::memcpy(out, prefix_, prefixLength);
        // Copies by length and adds the zero separately, so the stored text need not be
        // terminated.
        std::memcpy(out + prefixLength, stored, length);
        out[prefixLength + length] = 0;
        return true;
    }
    // Returns an object the caller must take over, or null once the error has been printed.
    Element* Make(const char* className) const
    {
        RTTIPropertiesBase* created = ClassFactory::Create(className);
        if (!created) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "Class factory cannot create an object of class %s. Some objects cannot be "
                                 "deserialized properly.",
                                 className ? className : "");
            return nullptr;
        }
        // The factory can create classes unrelated to this list, so the cast is checked at run
        // time. It also adjusts the address when RTTIPropertiesBase is not at the start of
        // Element.
        Element* element = dynamic_cast<Element*>(created);
        if (!element) {
            gConsole.PrintErrorf(CHANNEL_DATA, "ReadProperties: class %s does not fit the list \"%s\"", className,
                                 this->GetName() ? this->GetName() : "");
            // Nothing else holds the rejected object at this point, so it is deleted here; the
            // null element is then returned as the failure.
            delete created;
        }
        return element;
    }

    const char* prefix_;
    uint32_t skipCount_;
};

// --- Make functions -------------------------------------------------------------------------

template <PropertyType Type, class Class, class Member>
PropertyDescriptor* MakeProperty(const char* name, Member Class::*member, uint32_t flags = 0,
                                 const void* extra = nullptr)
{
    // Only Type is written by the caller; Class and Member are deduced from the member pointer.
    // For an inherited member, C++ deduces the class that declares it, not the derived class named
    // in the expression. The record comes from new, so whoever receives it takes over its
    // ownership.
    return new MemberProperty<Class, PropertyKinds::KindOf<Type, Member>>(name, flags, extra, member);
}

// An enumeration: flag 0x80 is added and the name list (ended by a null
// entry) becomes the record's extra.
template <PropertyType Type, class Class, class Member>
PropertyDescriptor* MakeEnumProperty(const char* name, Member Class::*member, const char* const* valueNames,
                                     uint32_t flags = 0)
{
    // The flag is combined with the caller's flags, not put in their place. The name array is
    // passed on as a pointer, so it must outlive the record.
    return MakeProperty<Type>(name, member, flags | PROPERTYFLAG_ENUMERATION, valueNames);
}

// There is no data member to deduce the storage type from, so it defaults to the usual one for
// Type. A caller can name another as the second template argument.
template <PropertyType Type, class Storage = typename PropertyKinds::DefaultStorage<Type>::Type_, class Class,
          class Result, class Argument>
PropertyDescriptor* MakeAccessorProperty(const char* name, Result (Class::*getter)() const,
                                         void (Class::*setter)(Argument), uint32_t flags = 0,
                                         const void* extra = nullptr)
{
    using Kind = PropertyKinds::KindOf<Type, Storage>;
    return new AccessorProperty<Class, Kind, Result, Argument>(name, flags, extra, getter, setter);
}

inline PropertyDescriptor* MakeGroup(const char* name)
{
    return new PropertyGroup(name);
}

inline PropertyDescriptor* MakeSeparator(const char* name)
{
    return new PropertySeparator(name);
}

// PROPERTY_DYNARRAY of one scalar element kind.
template <PropertyType ElementType, class Class, class Element>
PropertyDescriptor* MakeArrayProperty(const char* name, DynArray<Element> Class::*member, uint32_t flags = 0)
{
    // The type id given here describes the elements; the record itself reports PROPERTY_DYNARRAY.
    return new DynArrayProperty<Class, PropertyKinds::KindOf<ElementType, Element>>(name, flags, member);
}

template <class Class, class Record>
PropertyDescriptor* MakeEmbeddedProperty(const char* name, Record Class::*member, uint32_t flags = 0)
{
    // No type id is needed, since the kind follows from the function and Record alone selects the
    // reflected or plain handling.
    return new EmbeddedProperty<Class, Record>(name, flags, member);
}

template <class Class, class Element>
PropertyDescriptor* MakeEmbeddedArrayProperty(const char* name, DynArray<Element> Class::*member, uint32_t flags = 0)
{
    // For lists that hold their elements by value; a list of pointers does not belong here,
    // because Embedded works on the element type itself.
    return new EmbeddedArrayProperty<Class, Element>(name, flags, member);
}

template <class Class, class Element>
PropertyDescriptor* MakeEmbeddedPointerArrayProperty(const char* name, DynArray<Element*> Class::*member,
                                                     uint32_t flags = 0)
{
    // Every non-null element is read back as exactly Element. A list that mixes derived classes
    // needs MakePolyPointerArrayProperty, which stores each element's class name.
    return new EmbeddedPointerArrayProperty<Class, Element>(name, flags, member);
}

template <class Class, class Element>
PropertyDescriptor* MakePolyPointerArrayProperty(const char* name, DynArray<Element*> Class::*member,
                                                 const char* classNamePrefix = nullptr, uint32_t skipCount = 0,
                                                 uint32_t flags = 0)
{
    // The prefix and skipCount belong together: skipCount should be the length of the prefix when
    // names are to be restored on reading. With the defaults, null and 0, full class names are
    // stored.
    return new PolyPointerArrayProperty<Class, Element>(name, flags, member, classNamePrefix, skipCount);
}
