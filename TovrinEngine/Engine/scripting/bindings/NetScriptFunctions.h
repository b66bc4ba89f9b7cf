#pragma once
// Script functions of the network module (bindings/NetScript.pkg): the
// player's controller and peer id, and the multiplayer engine's forms that
// scripts call with fewer or other arguments than the engine takes.

#include <cstdint>

class Entity;
class LuaUnicodeString;
class MultiplayerEngine;
class Player;

Entity* PlayerGetController(Player* player);
// Null clears it; the same entity again changes nothing.
void PlayerSetController(Player* player, Entity* entity);
uint32_t PlayerGetPeerId(Player* player);
// Watched: the value empties when the engine lets the player go.
Player* MultiplayerGetLocalPlayer(MultiplayerEngine* engine);
// The remote player for index 0; null for any other index.
Player* MultiplayerGetRemotePlayer(MultiplayerEngine* engine, uint32_t index);

// Ports outside 0 .. 65535 are refused with a console line.
void MultiplayerHost(MultiplayerEngine* engine);
void MultiplayerHostOn(MultiplayerEngine* engine, uint32_t port);
void MultiplayerJoin(MultiplayerEngine* engine, const char* host, uint32_t port);
void MultiplayerJoinWith(MultiplayerEngine* engine, const char* host, uint32_t port, uint32_t secondPort);
void MultiplayerJoinLocal(MultiplayerEngine* engine);
void MultiplayerJoinDefault(MultiplayerEngine* engine, const char* host);
void MultiplayerLeave(MultiplayerEngine* engine);
void MultiplayerForceLeave(MultiplayerEngine* engine);
void MultiplayerSetNetworkParams(MultiplayerEngine* engine, float a, float b, float c, float d, float e, float f);
void MultiplayerSendChat(MultiplayerEngine* engine, bool flag, const LuaUnicodeString* text);
