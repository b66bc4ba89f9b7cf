/*
 * Registers the reflected "Speed" and the row in the entity type table, and creates the movers,
 * which read the speed back through their template.
 */
#include "scene/roads/RoadMoverTemplate.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/roads/RoadMoverEntity.h"

TOVRIN_CLASS_DESCRIPTOR(RoadMoverTemplate, "RoadMoverTemplate", EntityTemplate)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &RoadMoverTemplate::speed_));
    EntityTypeHierarchy::SetEntry(ENTITY_ROAD_MOVER, ENTITY_NULL, "RoadMoverTemplate");
}

RoadMoverTemplate::RoadMoverTemplate()
{
    // RoadMoverEntity checks this type before it casts its template.
    SetType(ENTITY_ROAD_MOVER);
}

Entity* RoadMoverTemplate::CreateEntityInstance()
{
    return new RoadMoverEntity;
}
