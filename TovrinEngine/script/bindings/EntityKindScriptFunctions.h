#pragma once
// Script functions of the entity module's later classes that do more or less
// than call the engine operation of the same name: the GUID creation forms,
// the services' owned records, the mesh entity's mounting, hierarchy and
// shader-preset forms (a null name does nothing), the procedural targeting
// animation and its pointer, the flag's walking forms and the trigger's
// lists. A procedural targeting animation reaches scripts only through
// these functions, which watch it (WatchScriptValue): when its mesh drops it,
// its script value is emptied instead of left pointing at freed memory.

#include <cstdint>

class EntitiesVicinityMonitor;
class Entity;
class EntityManager;
class FlagEntity;
class LuaProcTgtAnimPointer;
class MeshEntity;
class NearEntitiesGatherer;
class ProceduralTargetingAnimation;
class SafePointerTarget;
class TriggerEntity;
struct GUID;
struct Matrix;
struct Vector;

// Empties the script value of target (pushed as className) when target dies;
// one watch per object. Application thread.
void WatchScriptValue(SafePointerTarget* target, const char* className);

GUID* EntityGetTemplateGUID(Entity* entity);
float EntityGetRadiusForTrigger(Entity* entity);
void EntitySetRadiusForTrigger(Entity* entity, float radius);
void EntityOnReplicatedAnim(Entity* entity, Entity* source, uint32_t slot);
void EntityOnReplicatedAnimProgress(Entity* entity, Entity* source, uint32_t slot);

Entity* EntityManagerCreateEntityInGameByGUID(EntityManager* manager, const GUID& templateGuid, Entity* parent);
Entity* EntityManagerCreateEntityInGameByGUIDAt(EntityManager* manager, const GUID& templateGuid, Entity* parent,
                                                const Matrix& location, uint32_t flags);
Entity* EntityManagerGetActiveSceneParamsEntity(EntityManager* manager);

NearEntitiesGatherer* NearEntitiesGathererInstance();
EntitiesVicinityMonitor* EntitiesVicinityMonitorInstance();

ProceduralTargetingAnimation* MeshEntityStartProceduralTargetingAnimation(MeshEntity* mesh, const char* node,
                                                                          uint32_t flags);
bool MeshEntityMountByName(MeshEntity* mesh, const char* subobject, Entity* child);
bool MeshEntityMountByNameAt(MeshEntity* mesh, const char* subobject, Entity* child, const Matrix& offset);
bool MeshEntityMountByIndex(MeshEntity* mesh, int32_t subobject, Entity* child);
bool MeshEntityMountByIndexAt(MeshEntity* mesh, int32_t subobject, Entity* child, const Matrix& offset);
void MeshEntityUnmount(MeshEntity* mesh, Entity* child);
void MeshEntitySetMountedEntityOffset(MeshEntity* mesh, Entity* child);
void MeshEntitySetMountedEntityOffsetTo(MeshEntity* mesh, Entity* child, const Matrix& offset);
int32_t MeshEntityGetHierarchySubobjectIndex(MeshEntity* mesh, const char* name);
void MeshEntityGetGlobalHierarchyPosition(MeshEntity* mesh, int32_t index, Matrix* out);
void MeshEntityGetGlobalHierarchyPositionVector(MeshEntity* mesh, int32_t index, Vector* out);
void MeshEntitySetCustomTemporaryShaderPreset(MeshEntity* mesh, const char* name);
void MeshEntityTemporarySetShaderPreset(MeshEntity* mesh, const char* name, int32_t keepCustom);
// Stores the name as the mesh's preset, then shows it.
void MeshEntitySetShaderPreset(MeshEntity* mesh, const char* name);
void MeshEntityTemporarySetShaderPresetForAllMeshes(const char* name, int32_t flags);

void ProcTgtAnimSetTargetPoint3(ProceduralTargetingAnimation* animation, float x, float y, float z, bool use);
bool ProcTgtAnimGetTargetPoint(ProceduralTargetingAnimation* animation, Vector* out);
ProceduralTargetingAnimation* ProcTgtAnimPointerGet(LuaProcTgtAnimPointer* pointer);

void FlagGetGlobalPositionOnPath(FlagEntity* flag, const FlagEntity* neighbour, float distance, Matrix* out, bool loop,
                                 const FlagEntity* previous);
void FlagGetGlobalPositionOnPathByIndex(FlagEntity* flag, int32_t index, float distance, Matrix* out, bool loop,
                                        const FlagEntity* previous);

int32_t TriggerGetEntitiesInsideCount(TriggerEntity* trigger);
Entity* TriggerGetEntityInside(TriggerEntity* trigger, int32_t index);
bool TriggerIsInside(TriggerEntity* trigger, Entity* entity);
