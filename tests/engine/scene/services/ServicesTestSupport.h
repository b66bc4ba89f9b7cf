#pragma once
// A clock source the services tests set by hand.

#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "scene/services/EntityClocks.h"

namespace servicestest {

class ManualClocks : public EntityClockSource {
public:
    Time times[5];

    ManualClocks() { SetEntityClockSource(this); }
    ~ManualClocks() override { SetEntityClockSource(nullptr); }
    ManualClocks(const ManualClocks&) = delete;
    ManualClocks& operator=(const ManualClocks&) = delete;

    Time GetClockTime(EntityClockKind kind) override { return times[kind]; }
    void Set(EntityClockKind kind, double seconds) { times[kind] = Time::FromSeconds(seconds); }
};

// Sets a property from the bytes of its binary form, as a load would.
template <class T>
bool SetPropertyValue(RTTIPropertiesBase& object, const char* name, const T& value)
{
    const PropertyDescriptor* property = object.GetClassDescriptor()->FindProperty(name);
    if (!property)
        return false;
    BinaryReader reader(&value, uint32_t(sizeof(value)));
    return property->ReadBinary(reader, ToReflectedObject(&object), 0);
}

}  // namespace servicestest
