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
struct ReplicatedAnim;
struct Vector;
struct Vector3;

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

// The replicated properties (MPProp...) of the entity's ReplicatedPropertySet:
// without one the getters answer 0, false, the zero vector or nil, the
// setters do nothing and the adds answer -1. A set that changes a value marks
// the property changed on the entity (it is queued for replication).
bool EntityMPPropHasChanged(Entity* entity, uint32_t index);
bool EntityMPPropHasChangedPosition(Entity* entity);
bool EntityMPPropHasChangedRotation(Entity* entity);
void EntityMPPropRaisePositionFlag(Entity* entity, uint32_t flags);
void EntityMPPropRaiseRotationFlag(Entity* entity, uint32_t flags);
void EntityMPPropRaiseFlag(Entity* entity, uint32_t index, uint32_t flags);
void EntityMPPropClearPositionFlag(Entity* entity, uint32_t flags);
void EntityMPPropClearRotationFlag(Entity* entity, uint32_t flags);
void EntityMPPropClearFlag(Entity* entity, uint32_t index, uint32_t flags);
int32_t EntityMPPropAddFloat(Entity* entity, float value, int32_t type, uint32_t flags, float minimum, float maximum,
                             float step, const char* name);
int32_t EntityMPPropAddBool(Entity* entity, bool value, int32_t type, uint32_t flags, const char* name);
int32_t EntityMPPropAddVec(Entity* entity, const Vector& value, int32_t type, uint32_t flags, const char* name);
int32_t EntityMPPropAddInt(Entity* entity, int32_t value, int32_t type, uint32_t flags, int32_t minimum,
                           int32_t maximum, const char* name);
int32_t EntityMPPropAddEntity(Entity* entity, int32_t type, uint32_t flags, const char* name);
int32_t EntityMPPropAddAnim(Entity* entity, int32_t type, uint32_t flags, const char* name);
void EntityMPPropSetPosition(Entity* entity, const Vector& position, bool immediate);
void EntityMPPropSetRotation(Entity* entity, const Vector& angles, bool immediate);
void EntityMPPropSetLocation(Entity* entity, const Matrix& location, bool immediate);
void EntityMPPropSetFloat(Entity* entity, uint32_t index, float value, bool immediate);
void EntityMPPropSetBool(Entity* entity, uint32_t index, bool value, bool immediate);
void EntityMPPropSetVec(Entity* entity, uint32_t index, const Vector& value, bool immediate);
void EntityMPPropSetVec3(Entity* entity, uint32_t index, const Vector3& value, bool immediate);
void EntityMPPropSetInt(Entity* entity, uint32_t index, int32_t value, bool immediate);
void EntityMPPropSetAnim(Entity* entity, uint32_t index, const ReplicatedAnim& value);
void EntityMPPropSetEntity(Entity* entity, uint32_t index, Entity* value);
// Byte 0 of packed: the animation index (bits 0-6, 0x7F none) and the loop
// bit 7; byte 1: the progress x 255.
void EntityMPPropSetEncAnimData(Entity* entity, uint32_t animIndex, uint32_t progressIndex, uint32_t packed);
float EntityMPPropGetFloat(Entity* entity, uint32_t index);
bool EntityMPPropGetBool(Entity* entity, uint32_t index);
Vector EntityMPPropGetVec(Entity* entity, uint32_t index);
int32_t EntityMPPropGetInt(Entity* entity, uint32_t index);
Entity* EntityMPPropGetEntity(Entity* entity, uint32_t index);
uint32_t EntityMPPropGetType(Entity* entity, uint32_t index);
