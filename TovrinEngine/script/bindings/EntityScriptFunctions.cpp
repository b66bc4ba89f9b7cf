/*
 * Adapts script calls to the engine's entity operations: each function takes the engine object as
 * its first argument, fills in or reorders what the script does not supply, and forwards the call.
 * Questions about an entity's kind go through one hierarchy helper, and both deletion functions
 * pass one scene root guard before they reach the engine. The factories return objects made with
 * new and keep no pointer to them, so ownership leaves with the result. The only state kept
 * between calls is the buffer for template names. Object arguments are mostly dereferenced
 * unchecked, while a null template, set or preset name has a defined answer.
 */
#include "script/bindings/EntityScriptFunctions.h"

#include "core/base/GameConsole.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/LineOfSight.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/AnimationSoundSyncObject.h"
#include "scene/mesh/AnimationTrack.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/services/EntityBlender.h"
#include "scene/services/EntitySoundProxy.h"
#include "script/LuaRayHit.h"

#include <cfloat>

namespace {

// Asks the type hierarchy instead of comparing for equality, so related types can answer true as
// well. The entity's type is read straight away, so entity must not be null.
bool IsKind(const Entity* entity, uint32_t type)
{
    return EntityTypeHierarchy::IsKindOf(entity->GetType(), type);
}

}  // namespace

void EntitySetLocalPosition3(Entity* entity, float x, float y, float z)
{
    entity->SetLocalPosition(Vector(x, y, z, 1.0f));
}

void EntitySetLocalRotation3(Entity* entity, float x, float y, float z)
{
    entity->SetLocalRotation(Vector(x, y, z, 1.0f));
}

void EntitySetLocalScale3(Entity* entity, float x, float y, float z)
{
    entity->SetLocalScale(Vector(x, y, z, 1.0f));
}

// One factor fills x, y and z while w stays 1: a scale of 2 is passed on as (2, 2, 2, 1).
void EntitySetLocalUScale(Entity* entity, float scale)
{
    entity->SetLocalScale(Vector(scale, scale, scale, 1.0f));
}

void EntitySetGlobalPosition3(Entity* entity, float x, float y, float z)
{
    entity->SetGlobalPosition(Vector(x, y, z, 1.0f));
}

void EntitySetGlobalRotation3(Entity* entity, float x, float y, float z)
{
    entity->SetGlobalRotation(Vector(x, y, z, 1.0f));
}

void EntitySetGlobalScale3(Entity* entity, float x, float y, float z)
{
    entity->SetGlobalScale(Vector(x, y, z, 1.0f));
}

void EntitySetGlobalUScale(Entity* entity, float scale)
{
    entity->SetGlobalScale(Vector(scale, scale, scale, 1.0f));
}

// Row 2 of the global matrix, returned by value, so the result does not follow later movement. It
// is not normalised here: any scale in that row shows in the vector's length.
Vector EntityGetGlobalDirVector(Entity* entity)
{
    return entity->GetGlobalLocationMatrix().v[2];
}

// Row 0 of the same matrix, with the same lack of normalising.
Vector EntityGetGlobalSideVector(Entity* entity)
{
    return entity->GetGlobalLocationMatrix().v[0];
}

Entity* EntitySetParent(Entity* entity, Entity* parent)
{
    entity->SetParent(parent);
    // Read back from the entity rather than echoing the argument, so the script sees the parent
    // that is really in force.
    return entity->GetParent();
}

Entity* EntitySetParentInPlace(Entity* entity, Entity* parent)
{
    entity->SetParentInPlace(parent);
    return entity->GetParent();
}

// The result is the caller's own pointer, not the entity's stored name, so it lives only as long
// as the string passed in.
const char* EntitySetName(Entity* entity, const char* name)
{
    entity->SetName(name);
    return name;
}

void EntityGhostModeOn(Entity* entity, bool recursive)
{
    entity->RaiseFlag(ENTITYFLAG_GHOSTMODE, recursive);
}

void EntityGhostModeOff(Entity* entity, bool recursive)
{
    entity->ClearFlag(ENTITYFLAG_GHOSTMODE, recursive);
}

// The static buffer serves all entities: a pointer kept from one entity shows another's name after
// the next successful call. When the engine reports failure the answer is null, so old buffer
// contents are not handed out.
const char* EntityGetTemplateFullName(Entity* entity, bool)
{
    static char name[512];
    return entity->GetTemplateFullName(name, sizeof(name)) ? name : nullptr;
}

bool EntityIsMesh(Entity* entity)
{
    return IsKind(entity, ENTITY_MESH);
}

bool EntityIsFlag(Entity* entity)
{
    return IsKind(entity, ENTITY_FLAG);
}

bool EntityIsGraph(Entity* entity)
{
    return IsKind(entity, ENTITY_GRAPH);
}

bool EntityIsTrigger(Entity* entity)
{
    return IsKind(entity, ENTITY_TRIGGER);
}

bool EntityIsCompound(Entity* entity)
{
    return IsKind(entity, ENTITY_COMPOUND);
}

bool EntityIsSFX(Entity* entity)
{
    return IsKind(entity, ENTITY_SFX);
}

bool EntityIsInGameUI(Entity* entity)
{
    return IsKind(entity, ENTITY_INGAMEUI);
}

// Tests the direct parent, not the entity itself: a grandchild of a graph answers false unless its
// own parent is a graph too, and so does an entity without a parent.
bool EntityIsGraphNode(Entity* entity)
{
    const Entity* parent = entity->GetParent();
    return parent && IsKind(parent, ENTITY_GRAPH);
}

void EntityStopSound(Entity* entity, uint32_t soundId, float fadeSeconds)
{
    StopSound(entity, soundId, fadeSeconds);
}

// The unnamed float is accepted but not used; only the sound id and the channel reach the engine.
void EntityPauseSound(Entity* entity, uint32_t soundId, float, int32_t channel)
{
    PauseSound(entity, soundId, channel);
}

void EntityResumeSound(Entity* entity, uint32_t soundId, float, int32_t channel)
{
    ResumeSound(entity, soundId, channel);
}

// The sound id comes last here but second in SetVolume. Numeric types convert silently, so a
// mistaken order would still compile.
void EntitySetVolume(Entity* entity, float volume, float seconds, uint32_t curve, uint32_t soundId)
{
    SetVolume(entity, soundId, volume, seconds, curve);
}

uint32_t EntitySetLayer(Entity* entity, int32_t layer)
{
    // Only the low 8 bits are kept: 257 becomes layer 1 and -1 becomes 255. The return value is
    // read back, so the script can notice the difference.
    entity->SetLayer(uint8_t(uint32_t(layer) & 0xFFu));
    return entity->GetLayer();
}

// A null name answers null without reaching the manager. Otherwise the entity is created at
// Matrix::ONE with flags 0.
Entity* EntityManagerCreateEntityInGame(EntityManager* manager, const char* templateName, Entity* parent)
{
    return templateName ? manager->CreateEntityInGame(templateName, parent, Matrix::ONE, 0, nullptr) : nullptr;
}

Entity* EntityManagerCreateEntityInGameAt(EntityManager* manager, const char* templateName, Entity* parent,
                                          const Matrix& location, uint32_t flags)
{
    return templateName ? manager->CreateEntityInGame(templateName, parent, location, flags, nullptr) : nullptr;
}

Entity* EntityManagerCreateEntity(EntityManager* manager, const char* templateName, Entity* parent)
{
    return templateName ? manager->CreateEntity(templateName, parent, Matrix::ONE, 0) : nullptr;
}

Entity* EntityManagerCreateEntityAt(EntityManager* manager, const char* templateName, Entity* parent,
                                    const Matrix& location, uint32_t flags)
{
    return templateName ? manager->CreateEntity(templateName, parent, location, flags) : nullptr;
}

Entity* EntityManagerGetEntityByMID(EntityManager* manager, uint32_t id)
{
    // Only the low 16 bits name the entity; the table holds ids below 2047.
    const uint32_t multiplayerId = id & 0xFFFFu;
    // Checked after masking and before the lookup: 0x10005 is reduced to 5 and looked up, while
    // 0xFFFF stays 65535 and answers null.
    if (multiplayerId >= NULL_ENTITY_MULTIPLAYER_ID)
        return nullptr;
    return manager->GetEntityByMID(multiplayerId);
}

EntitySetIterator* EntitySetIteratorInstance()
{
    return new EntitySetIterator();
}

EntitySetIterator* EntitySetIteratorOfSet(const char* setName)
{
    auto* iterator = new EntitySetIterator();
    // A null name still yields an iterator, just one on which Init was not called, so the caller
    // gets an object either way.
    if (setName)
        iterator->Init(setName);
    return iterator;
}

EntitySetIterator* EntitySetIteratorOfEntity(Entity* entity)
{
    auto* iterator = new EntitySetIterator();
    if (entity)
        iterator->Init(entity);
    return iterator;
}

EntityBlender* EntityBlenderInstance(Entity* entity)
{
    // Made where it lives: the blender holds a safe pointer and list links.
    return new EntityBlender(entity);
}

AnimationSoundSyncObject* AnimationSoundSyncObjectInstance(Entity* source)
{
    // Made where it lives: the object holds a safe pointer to its entity.
    return new AnimationSoundSyncObject(source);
}

void AnimationSoundSyncObjectAddSoundEvent(AnimationSoundSyncObject* sync, float time, const char* name,
                                           float fullVolumeRange, float zeroVolumeRange, uint32_t channel)
{
    // The unsigned channel is converted to signed here, so 0xFFFFFFFF arrives as -1.
    sync->AddSoundEvent(time, name, fullVolumeRange, zeroVolumeRange, int32_t(channel));
}

void SFXEntitySetElementLocalColor4(SFXEntity* effect, const char* element, float r, float g, float b, float a)
{
    effect->SetElementLocalColor(element, Vector(r, g, b, a));
}

void SFXEntityRestart(SFXEntity* effect)
{
    effect->Restart(false, true);
}

Entity* EntityManagerGetNearestFlag(EntityManager* manager, const Vector& point, float radius, Entity* excluded)
{
    // Cosines lie between -1 and 1, so none can fall below -FLT_MAX and the zero direction merely
    // fills the argument.
    return LineOfSight::GetNearestFlag(*manager, point, radius, excluded, Vector(0, 0, 0, 0), -FLT_MAX);
}

Entity* EntityManagerGetNearestFlagAlong(EntityManager* manager, const Vector& point, float radius, Entity* excluded,
                                         const Vector& direction, float minimumCosine)
{
    return LineOfSight::GetNearestFlag(*manager, point, radius, excluded, direction, minimumCosine);
}

namespace {

// True means the deletion must not go ahead, and the refusal has already been printed with
// operation as its prefix. The entity is compared with the global manager's root and, when a
// manager is given, with that manager's root as well.
bool IsSceneRoot(const EntityManager* manager, const Entity* entity, const char* operation)
{
    if (entity != gEntityManager.GetRootEntity() && (!manager || entity != manager->GetRootEntity()))
        return false;
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "%s: the scene root cannot be deleted", operation);
    return true;
}

}  // namespace

void EntityDeleteMe(Entity* entity)
{
    // No manager is at hand here, so only the global manager's root is protected.
    if (!IsSceneRoot(nullptr, entity, "Entity:DeleteMe"))
        entity->DeleteMe();
}

void EntityManagerDestroyEntity(EntityManager* manager, Entity* entity)
{
    // A null entity is dropped silently, before the root check, so it prints nothing.
    if (entity && !IsSceneRoot(manager, entity, "EntityManager:DestroyEntity"))
        manager->DestroyEntity(entity);
}

bool EntityManagerLOS(EntityManager* manager, const Vector& from, const Vector& to, uint32_t flags, LuaRayHit* result,
                      uint32_t mask, Entity* ignored1, Entity* ignored2)
{
    // The ray always writes to this local record, which lets the script leave out its own.
    EntityRayHit hit;
    const bool clear = LineOfSight::LOS(*manager, from, to, flags, hit, mask, ignored1, ignored2);
    // Filled whatever the outcome, so a supplied record is also updated when the line is clear.
    if (result)
        result->Fill(hit);
    return clear;
}

AnimationParams* AnimationParamsInstance()
{
    return new AnimationParams();
}

bool MeshEntityHasShaderPreset(MeshEntity* mesh, const char* name)
{
    // The null test must come first, because a NameString is built from the name only after it
    // passes.
    return name && mesh->HasShaderPreset(NameString(name));
}
