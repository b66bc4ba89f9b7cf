#pragma once
// Template kinds start with their own "Wireframe color" (triggers green,
// scene parameter boxes orange). The colour is a property of EntityTemplate;
// it is set here through the property itself, as a load would set it.

#include "core/math/HDRColor.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityTemplate.h"

inline void SetTemplateWireframeColor(EntityTemplate& entityTemplate, const HDRColor& color)
{
    const PropertyDescriptor* property = EntityTemplate::GetStaticClassDescriptor()->FindProperty("Wireframe color");
    if (!property)
        return;
    BinaryReader reader(&color, sizeof(color));
    property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entityTemplate)), 0);
}
