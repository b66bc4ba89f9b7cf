/*
 * Lets reflection compare, store, load and edit a list member whose slots are weak pointers. The
 * property keeps no element itself: it holds a member pointer, and Get applies it to the object
 * passed to each call. Since dropping a weak slot does not delete what it points to, the methods
 * that clear, shrink or replace slots delete the elements first. WriteBinary and ReadBinary must
 * keep the same layout, marker by marker.
 */
#pragma once
// PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS (5) over a list of safe
// pointers: the unit factory keeps its towers, drops and decoys weakly (an
// entity destroys its tower with it and the slot empties by itself) but
// stores them as a list of embedded objects of one fixed class:
//
//   u32 count, then per element 0 (null) or 1 + the element's payload
//
// Reading deletes every element the list holds, then makes each present
// element with the class's default constructor and lets it read its own
// properties; the new elements belong to the reader.
//
//   d->AddProperty(MakeSafePointerArrayProperty("Towers", &UnitFactory::towers_));

#include "core/containers/SafePointer.h"
#include "core/reflection/PropertyTemplates.h"

template <class Class, class Element>
class SafePointerArrayProperty : public PropertyDescriptor {
public:
    static_assert(std::is_base_of_v<RTTIPropertiesBase, Element>, "the elements are reflected objects");
    using Array = DynArray<SafePointer<Element>>;

    SafePointerArrayProperty(const char* name, uint32_t flags, Array Class::*member)
        : PropertyDescriptor(name, flags, nullptr), member_(member)
    {
    }

    PropertyType GetType() const override { return PROPERTY_DYNARRAY_OF_EMBEDDED_OBJECT_POINTERS; }
    bool HasTextForm() const override { return false; }
    void FromString(void*, const char*) const override {}
    uint32_t ToString(const void*, char* buffer, uint32_t size) const override
    {
        // There is no text form, so the text is empty and FromString changes nothing.
        return PropertyKinds::CopyTextOut("", buffer, size);
    }
    bool Equals(const void* a, const void* b) const override
    {
        const Array& x = Get(a);
        const Array& y = Get(b);
        if (x.Count() != y.Count())
            return false;
        for (int i = 0; i < x.Count(); ++i) {
            const Element* first = x[i].Get();
            const Element* second = y[i].Get();
            // Two empty slots match, an empty one against a live one does not. Position counts: a
            // live element then an empty slot differs from the same two the other way round.
            if (!first || !second) {
                if (first != second)
                    return false;
                continue;
            }
            if (!PropertyDetail::Embedded<Element>::Equal(*first, *second))
                return false;
        }
        return true;
    }
    uint32_t WriteBinary(uint8_t* buffer, const void* object, uint32_t flags) const override
    {
        // A null buffer writes nothing but adds up the same lengths, so the size can be measured
        // first. A list of one 12-byte element and one empty slot takes 4 + 1 + 12 + 1 = 18 bytes.
        const Array& array = Get(object);
        uint32_t written = PropertyDetail::WriteCount(buffer, uint32_t(array.Count()), flags);
        for (const SafePointer<Element>& slot : array) {
            const Element* element = slot.Get();
            // An emptied slot still gets its marker, so the count stays true and the later
            // elements keep their positions.
            if (buffer)
                buffer[written] = element ? 1 : 0;
            ++written;
            if (element)
                written += element->SerializeToBuffer(buffer ? buffer + written : nullptr, flags);
        }
        return written;
    }
    bool ReadBinary(BinaryReader& reader, void* object, uint32_t flags) const override
    {
        Array& array = Get(object);
        // The old elements go before anything is read, so a failed read does not bring them back.
        DeleteAll(array);
        uint32_t count = 0;
        if (!reader.ReadU32(count)) {
            ReportTruncated("the element count", reader.GetPosition());
            return false;
        }
        // An element takes at least its marker byte, so a count of 1000 with 20 bytes left cannot
        // be real. Checking here keeps a damaged count from driving the Resize below.
        if (!PropertyDetail::CountFits(count, 1, reader.GetRemaining())) {
            // Steps back over the four bytes just read, to report where the count starts.
            ReportTruncated("the element count", reader.GetPosition() - 4);
            return false;
        }
        array.Resize(int(count));
        for (SafePointer<Element>& slot : array) {
            uint8_t marker = 0;
            if (!reader.ReadU8(marker)) {
                ReportTruncated("an element marker", reader.GetPosition());
                return false;
            }
            if (marker == 0)
                continue;
            auto* element = new Element();
            // The slot takes the element before it is read, so one that fails halfway can still be
            // found and deleted through the list.
            slot.Set(element);
            if (!element->DeserializeFromBuffer(reader, flags))
                return false;
        }
        return true;
    }
    uint32_t GetElementCount(const void* object) const override { return uint32_t(Get(object).Count()); }
    void ResizeElements(void* object, uint32_t count) const override
    {
        Array& array = Get(object);
        // Going from 5 slots to 3 deletes the elements at 3 and 4. When the list grows, the loop
        // does not run.
        for (int i = int(count); i < array.Count(); ++i)
            delete array[i].Get();
        array.Resize(int(count));
    }
    void* GetElementObject(void* object, uint32_t index) const override
    {
        Array& array = Get(object);
        // An index past the end and an empty slot both answer null.
        Element* element = index < uint32_t(array.Count()) ? array[int(index)].Get() : nullptr;
        return element ? PropertyDetail::Embedded<Element>::Object(*element) : nullptr;
    }
    const ClassDescriptor* GetElementClassDescriptor(const void* object, uint32_t index) const override
    {
        const Array& array = Get(object);
        const Element* element = index < uint32_t(array.Count()) ? array[int(index)].Get() : nullptr;
        return element ? element->GetClassDescriptor() : nullptr;
    }
    bool CreateElement(void* object, uint32_t index, const char*) const override
    {
        Array& array = Get(object);
        if (index >= uint32_t(array.Count()))
            return false;
        // Whatever the slot held is deleted first. The class name argument is ignored, because the
        // element class is fixed by the template.
        delete array[int(index)].Get();
        array[int(index)].Set(new Element());
        return true;
    }

private:
    // Elements that an entity owns (a tower with its entity) go with it.
    static void DeleteAll(Array& array)
    {
        // Deleting null does nothing, so emptied slots need no check.
        for (SafePointer<Element>& slot : array)
            delete slot.Get();
        array.Release();
    }
    // The object must really be a Class, since the untyped pointer carries no type to check.
    Array& Get(void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }
    const Array& Get(const void* object) const { return PropertyDetail::ObjectAs<Class>(object)->*member_; }

    Array Class::*member_;
};

// Deduces both template arguments from the member pointer, so a caller need not spell them out.
template <class Class, class Element>
PropertyDescriptor* MakeSafePointerArrayProperty(const char* name, DynArray<SafePointer<Element>> Class::*member,
                                                 uint32_t flags = 0)
{
    return new SafePointerArrayProperty<Class, Element>(name, flags, member);
}
