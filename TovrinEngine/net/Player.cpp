#include "net/Player.h"

#include "core/reflection/ClassDescriptor.h"

// No properties: players are made by the multiplayer engine, never read from data.
TOVRIN_CLASS_DESCRIPTOR(Player, "Player", ReflectionRoot)
{
}
