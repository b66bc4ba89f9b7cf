#pragma once
// Template kinds start with their own "Wireframe color". The colour belongs
// to EntityTemplate; it is set here through the property itself, as a load
// would set it.

#include "core/math/HDRColor.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityTemplate.h"

namespace entitykinds {

inline void SetWireframeColor(EntityTemplate& entityTemplate, const HDRColor& colour)
{
    const PropertyDescriptor* property = EntityTemplate::GetStaticClassDescriptor()->FindProperty("Wireframe color");
    if (!property)
        return;
    BinaryReader reader(&colour, sizeof(colour));
    property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entityTemplate)), 0);
}

} // namespace entitykinds
