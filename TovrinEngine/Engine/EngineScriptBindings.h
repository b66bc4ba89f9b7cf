#pragma once
// The open function of the engine's generated binding module
// (bindings/EngineScript.pkg: TovrinEngine, Game, EngineTimer), added to the
// Lua wrapper after the script module's own modules.

struct lua_State;

int tolua_EngineScript_open(lua_State* L);
