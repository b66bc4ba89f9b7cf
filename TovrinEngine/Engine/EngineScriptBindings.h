#pragma once
// The open functions of the engine's generated binding modules: the engine
// core module (bindings/EngineScript.pkg: the engine object, the Lua wrapper,
// the Game, the sequence system, the console, the time and clock records, the
// profiler, the shader manager, the settings helper, the UTF-16 string), opened
// first, and the sound module (bindings/SoundScript.pkg), opened third, after
// the script layer's entity module.

struct lua_State;

int tolua_EngineScript_open(lua_State* L);
int tolua_SoundScript_open(lua_State* L);
