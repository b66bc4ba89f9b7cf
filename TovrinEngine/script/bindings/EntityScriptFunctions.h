#pragma once
// Script functions of the entity module that do more or less than call the
// engine operation of the same name: vectors built from numbers (the point
// (x, y, z, 1)), the parent or layer the entity has afterwards, the entity
// type hierarchy's questions, fixed locations and flags of the creation
// forms, the multiplayer id's low 16 bits, and the records the script owns,
// constructed in place (never copied from a record on the stack).

#include <cstdint>

class AnimationSoundSyncObject;
class Entity;
class EntityBlender;
class EntityManager;
class EntitySetIterator;
class MeshEntity;
struct AnimationParams;
class LuaRayHit;
class SFXEntity;
struct Matrix;
struct Vector;

// DeleteMe and DestroyEntity of scripts: the scene root is refused with a
// console line ("...: the scene root cannot be deleted"), as the scene lives on it.
void EntityDeleteMe(Entity* entity);
void EntityManagerDestroyEntity(EntityManager* manager, Entity* entity);
void EntitySetLocalPosition3(Entity* entity, float x, float y, float z);
void EntitySetLocalRotation3(Entity* entity, float x, float y, float z);
void EntitySetLocalScale3(Entity* entity, float x, float y, float z);
void EntitySetLocalUScale(Entity* entity, float scale);
void EntitySetGlobalPosition3(Entity* entity, float x, float y, float z);
void EntitySetGlobalRotation3(Entity* entity, float x, float y, float z);
void EntitySetGlobalScale3(Entity* entity, float x, float y, float z);
void EntitySetGlobalUScale(Entity* entity, float scale);
Vector EntityGetGlobalDirVector(Entity* entity);
Vector EntityGetGlobalSideVector(Entity* entity);

Entity* EntitySetParent(Entity* entity, Entity* parent);
Entity* EntitySetParentInPlace(Entity* entity, Entity* parent);
const char* EntitySetName(Entity* entity, const char* name);
void EntityGhostModeOn(Entity* entity, bool recursive);
void EntityGhostModeOff(Entity* entity, bool recursive);
// Valid until the next call.
const char* EntityGetTemplateFullName(Entity* entity, bool unused);
bool EntityIsMesh(Entity* entity);
bool EntityIsFlag(Entity* entity);
bool EntityIsGraph(Entity* entity);
bool EntityIsTrigger(Entity* entity);
bool EntityIsCompound(Entity* entity);
bool EntityIsSFX(Entity* entity);
bool EntityIsInGameUI(Entity* entity);
// The parent is a graph.
bool EntityIsGraphNode(Entity* entity);
void EntityStopSound(Entity* entity, uint32_t soundId, float fadeSeconds);
void EntityPauseSound(Entity* entity, uint32_t soundId, float unused, int32_t channel);
void EntityResumeSound(Entity* entity, uint32_t soundId, float unused, int32_t channel);
void EntitySetVolume(Entity* entity, float volume, float seconds, uint32_t curve, uint32_t soundId);
uint32_t EntitySetLayer(Entity* entity, int32_t layer);

Entity* EntityManagerCreateEntityInGame(EntityManager* manager, const char* templateName, Entity* parent);
Entity* EntityManagerCreateEntityInGameAt(EntityManager* manager, const char* templateName, Entity* parent,
                                          const Matrix& location, uint32_t flags);
Entity* EntityManagerCreateEntity(EntityManager* manager, const char* templateName, Entity* parent);
Entity* EntityManagerCreateEntityAt(EntityManager* manager, const char* templateName, Entity* parent,
                                    const Matrix& location, uint32_t flags);
Entity* EntityManagerGetEntityByMID(EntityManager* manager, uint32_t id);

EntitySetIterator* EntitySetIteratorInstance();
EntitySetIterator* EntitySetIteratorOfSet(const char* setName);
EntitySetIterator* EntitySetIteratorOfEntity(Entity* entity);
EntityBlender* EntityBlenderInstance(Entity* entity);
AnimationSoundSyncObject* AnimationSoundSyncObjectInstance(Entity* source);
void AnimationSoundSyncObjectAddSoundEvent(AnimationSoundSyncObject* sync, float time, const char* name,
                                           float fullVolumeRange, float zeroVolumeRange, uint32_t channel);
// The colour (r, g, b, a) of the element; Restart with its fixed values (0, 1).
void SFXEntitySetElementLocalColor4(SFXEntity* effect, const char* element, float r, float g, float b, float a);
void SFXEntityRestart(SFXEntity* effect);
// The nearest flag: any direction (the most negative cosine), or along one.
Entity* EntityManagerGetNearestFlag(EntityManager* manager, const Vector& point, float radius, Entity* excluded);
Entity* EntityManagerGetNearestFlagAlong(EntityManager* manager, const Vector& point, float radius, Entity* excluded,
                                         const Vector& direction, float minimumCosine);
// A null result record: the hit is not kept.
bool EntityManagerLOS(EntityManager* manager, const Vector& from, const Vector& to, uint32_t flags, LuaRayHit* result,
                      uint32_t mask, Entity* ignored1, Entity* ignored2);
AnimationParams* AnimationParamsInstance();
bool MeshEntityHasShaderPreset(MeshEntity* mesh, const char* name);
