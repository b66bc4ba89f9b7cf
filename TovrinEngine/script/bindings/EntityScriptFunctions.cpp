#include "script/bindings/EntityScriptFunctions.h"

#include "scene/Entity.h"

void EntitySetLocalPosition3(Entity* entity, float x, float y, float z)
{
    entity->SetLocalPosition(Vector(x, y, z, 1.0f));
}

void EntitySetLocalRotation3(Entity* entity, float x, float y, float z)
{
    entity->SetLocalRotation(Vector(x, y, z, 1.0f));
}

void EntitySetGlobalPosition3(Entity* entity, float x, float y, float z)
{
    entity->SetGlobalPosition(Vector(x, y, z, 1.0f));
}
