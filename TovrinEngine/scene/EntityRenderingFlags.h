#pragma once
// Raising an entity's enforced rendering flags from its own class (a kind
// that is always drawn without its culling box, say). The flags have no
// setter of their own: they are set through the entity's property "Enforced
// rendering flags", as a scene load sets them. Application thread.

#include <cstdint>

class Entity;

void RaiseEnforcedRenderingFlags(Entity& entity, uint32_t bits);
