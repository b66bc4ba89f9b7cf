#include "scene/roads/RoadMoverTemplate.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/RoadMoverEntity.h"

ClassDescriptor* RoadMoverTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "RoadMoverTemplate", EntityTemplate::GetStaticClassDescriptor(),
                              &CreateReflectedObject<RoadMoverTemplate>);
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &RoadMoverTemplate::speed_));
    EntityTypeHierarchy::SetEntry(ENTITY_ROAD_MOVER, ENTITY_NULL, "RoadMoverTemplate");
    return descriptor;
}

static const ClassRegistration registerRoadMoverTemplate(&RoadMoverTemplate::GetStaticClassDescriptor);

RoadMoverTemplate::RoadMoverTemplate()
{
    SetType(ENTITY_ROAD_MOVER);
}

Entity* RoadMoverTemplate::CreateEntityInstance()
{
    return new RoadMoverEntity;
}
