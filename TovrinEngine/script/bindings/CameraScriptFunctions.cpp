/*
 * Builds controllers that scripts own, and puts camera subcontrollers on the Lua stack as typed
 * values with a watch that empties them once the object dies.
 */
#include "script/bindings/CameraScriptFunctions.h"

#include "scene/Entity.h"
#include "scene/camera/QCBaseCameraSubcontroller.h"
#include "scene/navigation/VerySimpleCharacterController.h"
#include "script/bindings/EntityKindScriptFunctions.h"
#include "script/bindings/ScriptBinding.h"

#include <tolua++.h>

VerySimpleCharacterController* CharacterControllerInstance(Entity* entity, float radius)
{
    return entity ? new VerySimpleCharacterController(entity, radius) : nullptr;
}

void ScriptPushSubcontroller(lua_State* L, void* object, const char* className)
{
    auto* subcontroller = static_cast<QCBaseCameraSubcontroller*>(object);
    if (!subcontroller) {
        lua_pushnil(L);
        return;
    }
    // Under the class it is when the state knows it; emptied when its
    // controller deletes it.
    const char* named = subcontroller->GetLuaClassName();
    // A class the state has not registered yields nil here, so the push falls back to className;
    // the pop leaves one value on the stack for the caller.
    luaL_getmetatable(L, named);
    const bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    tolua_pushusertype(L, subcontroller, known ? named : className);
    WatchScriptValue(subcontroller, "QCBaseCameraSubcontroller");
}
