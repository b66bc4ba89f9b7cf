#pragma once
// Script functions of Entity that build their argument from numbers
// (SetLocalPosition3 and the like: the point (x, y, z, 1)).

class Entity;

void EntitySetLocalPosition3(Entity* entity, float x, float y, float z);
void EntitySetLocalRotation3(Entity* entity, float x, float y, float z);
void EntitySetGlobalPosition3(Entity* entity, float x, float y, float z);
