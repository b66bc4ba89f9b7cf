#pragma once
// Road templates start with their own "Wireframe color" (flags blue, graphs
// cyan). The colour is a property of EntityTemplate; it is set through the
// property itself, as a template load would set it.

#include "core/math/HDRColor.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityTemplate.h"

inline void SetRoadTemplateColor(EntityTemplate& entityTemplate, const HDRColor& colour)
{
    const PropertyDescriptor* property = EntityTemplate::GetStaticClassDescriptor()->FindProperty("Wireframe color");
    if (!property)
        return;
    BinaryReader reader(&colour, sizeof(colour));
    property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entityTemplate)), 0);
}
