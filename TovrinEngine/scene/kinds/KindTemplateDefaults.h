#pragma once
// Template kinds start with their own "Wireframe color". The colour belongs
// to EntityTemplate; it is set here through the property itself, as a load
// would set it.

#include "core/math/HDRColor.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/Entity.h"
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

// Entity keeps the enforced rendering flags to itself; a kind reaches them
// through the property, as a load would.
inline void ChangeEnforcedRenderingFlags(Entity& entity, uint32_t clear, uint32_t raise)
{
    const PropertyDescriptor* property = Entity::GetStaticClassDescriptor()->FindProperty("Enforced rendering flags");
    if (!property)
        return;
    const uint32_t flags = (entity.GetEnforcedRenderingFlags() & ~clear) | raise;
    BinaryReader reader(&flags, sizeof(flags));
    property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entity)), 0);
}

}  // namespace entitykinds
