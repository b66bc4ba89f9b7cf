#pragma once
// The open functions of the script layer's generated binding modules
// (bindings/*.pkg): the entity module and the math module (CoreScript: the
// vector record). The composition root opens the modules in this order: the
// engine core module (Engine), the entity module, the sound module (Engine),
// the math module, then the game's.

struct lua_State;

int tolua_CoreScript_open(lua_State* L);
int tolua_EntityScript_open(lua_State* L);
// The key and gamepad codes (bindings/KeyScript.pkg), opened after the math module.
int tolua_KeyScript_open(lua_State* L);
// The cameras and the Game's camera controller (bindings/CameraScript.pkg),
// then the character controller (bindings/CharacterScript.pkg).
int tolua_CameraScript_open(lua_State* L);
int tolua_CharacterScript_open(lua_State* L);
