#pragma once
// Script functions of the camera and character controller modules
// (CameraScript.pkg, CharacterScript.pkg) that do more than call the
// engine operation of the same name.
//
// Application thread only.

struct lua_State;
class Entity;
class VerySimpleCharacterController;

// A controller for the entity that the script owns; null without an entity.
VerySimpleCharacterController* CharacterControllerInstance(Entity* entity, float radius);
