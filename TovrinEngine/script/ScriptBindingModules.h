#pragma once
// The open functions of the script module's generated binding modules
// (bindings/*.pkg). The composition root adds them to the Lua wrapper in
// this order: the engine core module first, the entity module second.

struct lua_State;

int tolua_CoreScript_open(lua_State* L);
int tolua_EntityScript_open(lua_State* L);
