#pragma once
// Replicated script methods. A script marks a method of an entity class or
// of "Player" as replicated:
//
//   ReplicateMethod(Tower, "Fire", toClient, reliable [, REPLICATEMETHOD_NOLOG])
//
// and then calls it like any other method. The decorated method runs here
// when this side is the one the direction names (toClient: the owner is the
// local player; toServer on an entity: the entity is the multiplayer
// authority here; toServer on a player: no session, or this is the server);
// otherwise its arguments travel as a NetMessage to the peer that runs it
// (an entity class sends its entity as the first argument; a player class
// sends nothing for self, the receiver supplies the player). Methods are
// named on the wire by their decoration order, so every peer decorates the
// same methods in the same order; at most 256 per state (the id is 8 bits):
// a 257th decoration is refused with a console line and the method stays
// as it was.
//
// A received call is taken only when it can have come from the peer it came
// from: on the server only methods toward the server, and an entity's only
// when the entity belongs to the sending player; on a client only methods
// toward clients. Anything else is refused with a console line.
//
// Registry table "REP_METHODS__": per id {function, is-player, flags,
// toServer}. Script globals: toServer, toClient, reliable, unreliable,
// ReplicateMethod. Application thread, inside the Lua wrapper's state.

#include <cstdint>

struct lua_State;
class Entity;
class LuaWrapper;
class MultiplayerEngine;
class NetMessage;
class Player;

// The binding-module opener: the globals, an empty registry table and the
// ids from 0. Added to the script host before the engine's modules.
int OpenReplicatedMethods(lua_State* L);
// The scripts' ResetReplication: forgets every decoration, ids from 0.
void ResetReplicatedMethods(lua_State* L);

// Where decorated methods send and whom they ask about the session (null:
// no multiplayer engine; toServer methods of players then run here).
void SetReplicatedMethodEngine(MultiplayerEngine* engine);

// Runs a call received from the peer of player (its player on the server,
// the local player on a client). False when refused or when an argument
// could not be given to the script; a script error is reported by the
// wrapper and answers true.
bool CallReplicatedMethod(LuaWrapper& wrapper, Player* player, const NetMessage& message);
// The entity's replicated properties arrived: its script class's
// "OnPropertiesReplicated" (self only), when it has one.
void SetEntityReplicatedProperty(LuaWrapper& wrapper, Entity* entity);

// One argument each way. False (with a console line) when the value cannot
// travel: unsupported type, entity without multiplayer id, string over 255
// bytes, or the record full; an entity id that names no entity pushes nil
// and answers false (2047, no entity, is nil and fine).
bool ToMPMethodCallArg(lua_State* L, int index, NetMessage& message);
bool PushMPMethodCallArg(LuaWrapper& wrapper, const NetMessage& message, int argument);
