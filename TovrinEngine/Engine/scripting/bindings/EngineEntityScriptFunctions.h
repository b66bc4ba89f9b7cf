#pragma once
// Script functions of the engine's entity additions (bindings/EngineEntityScript.pkg):
// the owner player, the root-animation replication of mesh entities and the
// clock of a procedural targeting animation.

#include <cstdint>

class Entity;
class Game;
class GameCameraController;
class GameTimer;
class Player;
class ProceduralTargetingAnimation;

void EntitySetPlayerOwner(Entity* entity, Player* player);
// Watched: the value empties when the player goes.
Player* EntityGetPlayerOwner(Entity* entity);
// Nothing for an entity that is no mesh entity; slots outside 0 .. 254 are none.
void EntityReplicateAnimEnable(Entity* entity, Entity* target, int32_t animationSlot, int32_t progressSlot);
void EntityReplicateAnimDisable(Entity* entity);
// The Game's camera controller (watched: its value empties when it goes).
GameCameraController* GameGetCameraController(Game* game);
void ProcTgtAnimSetTimer(ProceduralTargetingAnimation* animation, GameTimer* timer);
