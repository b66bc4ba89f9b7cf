/*
 * Asks each road class for its static class descriptor, connections and flags first, then graphs
 * and movers, so that the linker has to keep their object files.
 */
#include "scene/roads/RoadKinds.h"

#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagEntityConnection.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphEntity.h"
#include "scene/roads/GraphTemplate.h"
#include "scene/roads/RoadMoverEntity.h"
#include "scene/roads/RoadMoverTemplate.h"

void RegisterRoadKinds()
{
    // The returned descriptors are dropped; naming the classes is what counts.
    FlagEntityConnectionControlPoint::GetStaticClassDescriptor();
    FlagEntityConnection::GetStaticClassDescriptor();
    FlagTemplate::GetStaticClassDescriptor();
    FlagEntity::GetStaticClassDescriptor();
    GraphTemplate::GetStaticClassDescriptor();
    GraphEntity::GetStaticClassDescriptor();
    RoadMoverTemplate::GetStaticClassDescriptor();
    RoadMoverEntity::GetStaticClassDescriptor();
}
