/*
 * Allocates the entity pointers that scripts ask for, empty or set.
 */
#include "script/LuaEntityPointer.h"

LuaEntityPointer* LuaEntityPointer::Instance()
{
    return new LuaEntityPointer;
}

LuaEntityPointer* LuaEntityPointer::Instance(Entity* target)
{
    return new LuaEntityPointer(target);
}
