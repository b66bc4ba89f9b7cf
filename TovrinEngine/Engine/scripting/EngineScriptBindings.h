#pragma once
// The open functions of the engine's generated binding modules: the engine
// core module (bindings/EngineScript.pkg: the engine object, the Lua wrapper,
// the Game, the sequence system, the console, the time and clock records, the
// profiler, the shader manager, the settings helper, the UTF-16 string), opened
// first, and the sound module (bindings/SoundScript.pkg), opened third, after
// the script layer's entity module.

struct lua_State;
class LuaWrapper;

int tolua_EngineScript_open(lua_State* L);
int tolua_SoundScript_open(lua_State* L);
// The network module (bindings/NetScript.pkg), opened fourth, after sound:
// the player, the multiplayer engine and the network constants.
int tolua_NetScript_open(lua_State* L);
// The UI module (bindings/UIScript.pkg), opened after the math module: the UI
// elements, the element pointer, pictures, texts, views, the screen and the
// subtitle partitioner, with the UI constants.
int tolua_UIScript_open(lua_State* L);
// The delegate module (bindings/DelegateScript.pkg), opened after the UI
// module: the gamer profile base, the game delegate with its leaderboard
// viewer and the Lua game delegate.
int tolua_DelegateScript_open(lua_State* L);
// The engine's entity additions (bindings/EngineEntityScript.pkg), opened
// right after the entity module: the functions of entity classes that reach
// the layers above the scene.
int tolua_EngineEntityScript_open(lua_State* L);

// Adds the engine's binding modules to the script host in their open order:
// the replicated-method globals (Engine/scripting/ReplicatedMethods.h), engine core, entities, the engine's entity
// additions, sound, network, math, key codes, cameras, character controller, UI, delegates (the game's own modules
// follow them). Application thread, before the host starts.
void AddEngineScriptModules(LuaWrapper& lua);
