/*
 * Adapts engine calls on entities, meshes, flags, triggers and replicated properties to the plain
 * arguments that script bindings pass, giving a neutral result or doing nothing where a checked
 * argument is null. Objects whose life the engine controls get a watch, which hangs on the
 * target's referrer list and empties the script value when the target dies. The replicated
 * property functions look up the entity's property set on each call, and their setters mark a
 * property as changed when the set reports a change. The object the call is made on, such as the
 * entity or mesh, is generally used unchecked and must exist.
 */
#include "script/bindings/EntityKindScriptFunctions.h"

#include "core/ids/GUID.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/ReplicatedPropertySet.h"
#include "scene/SceneEntity.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "scene/roads/FlagEntity.h"
#include "scene/services/NearEntitiesGatherer.h"
#include "script/LuaProcTgtAnimPointer.h"
#include "script/LuaWrapper.h"

namespace {

// A holder that lives as long as its target and, when the target dies,
// empties the target's script value and frees itself.
class ScriptValueWatch final : public SafePointerBase {
public:
    // Setting the target links the watch into that object's referrer list, where WatchScriptValue
    // later finds it. The name is kept as a pointer, not copied, so it has to outlive the watch; a
    // string literal does.
    ScriptValueWatch(SafePointerTarget* target, const char* className) : className_(className) { SetTarget(target); }
    void Reset() override
    {
        // Taken before the base Reset, so that the release below has the address whatever the base
        // leaves in the holder.
        SafePointerTarget* target = TargetObject();
        SafePointerBase::Reset();
        gLuaWrapper.ReleaseObjectAs(target, className_);
        // Has to stay the last statement, since no member may be touched afterwards. It also means
        // a watch must come from new.
        delete this;
    }

private:
    // Private, so that nobody outside can delete a watch or place one on the stack; Reset is what
    // ends it.
    ~ScriptValueWatch() override = default;
    const char* className_;
};

}  // namespace

// Safe to call on every push of the same object: the target's referrers are searched first, and a
// watch already there ends the call. The first class name therefore stays in force, and a later
// call with another name changes nothing. A null target is ignored, which lets callers pass on a
// result without testing it.
void WatchScriptValue(SafePointerTarget* target, const char* className)
{
    if (!target)
        return;
    for (SafePointerBase* holder = target->GetReferrerHead(); holder; holder = holder->Next()) {
        if (dynamic_cast<ScriptValueWatch*>(holder))
            return;
    }
    // Not stored anywhere here: the target's referrer list leads to it, and it deletes itself in
    // Reset.
    new ScriptValueWatch(target, className);
}

// Returns a new heap copy at each call, so the receiver has to take ownership of it; later changes
// to the entity do not reach the copy.
GUID* EntityGetTemplateGUID(Entity* entity)
{
    return new GUID(entity->GetTemplateGUID());
}

float EntityGetRadiusForTrigger(Entity* entity)
{
    return TriggerTracking::GetRadiusForTrigger(entity);
}

void EntitySetRadiusForTrigger(Entity* entity, float radius)
{
    TriggerTracking::SetRadiusForTrigger(entity, radius);
}

void EntityOnReplicatedAnim(Entity* entity, Entity* source, uint32_t slot)
{
    entity->OnReplicatedAnim(source, slot);
}

void EntityOnReplicatedAnimProgress(Entity* entity, Entity* source, uint32_t slot)
{
    entity->OnReplicatedAnimProgress(source, slot);
}

// Places the new entity with the identity matrix and no flags; the variant below takes both from
// the script.
Entity* EntityManagerCreateEntityInGameByGUID(EntityManager* manager, const GUID& templateGuid, Entity* parent)
{
    return manager->CreateEntityInGame(templateGuid, parent, Matrix::ONE, 0, nullptr);
}

Entity* EntityManagerCreateEntityInGameByGUIDAt(EntityManager* manager, const GUID& templateGuid, Entity* parent,
                                                const Matrix& location, uint32_t flags)
{
    return manager->CreateEntityInGame(templateGuid, parent, location, flags, nullptr);
}

Entity* EntityManagerGetActiveSceneParamsEntity(EntityManager* manager)
{
    const SceneEntity* root = SceneEntity::GetRoot();
    // Without a root scene, or with a zero box identifier, there is nothing to look up, so the
    // manager is not asked and the script gets null.
    if (!root || root->GetActiveSceneParamBox().IsZero())
        return nullptr;
    return manager->GetActiveSceneParamsEntity(root->GetActiveSceneParamBox());
}

// Each call allocates a separate gatherer, which the receiver owns.
NearEntitiesGatherer* NearEntitiesGathererInstance()
{
    return new NearEntitiesGatherer();
}

EntitiesVicinityMonitor* EntitiesVicinityMonitorInstance()
{
    return new EntitiesVicinityMonitor();
}

ProceduralTargetingAnimation* MeshEntityStartProceduralTargetingAnimation(MeshEntity* mesh, const char* node,
                                                                          uint32_t flags)
{
    if (!node)
        return nullptr;
    ProceduralTargetingAnimation* animation = mesh->StartProceduralTargetingAnimation(node, flags);
    // The mesh may have returned null, which WatchScriptValue accepts. Otherwise the script's
    // value is emptied when the animation ends its life, rather than keeping a stale address.
    WatchScriptValue(animation, "ProceduralTargetingAnimation");
    return animation;
}

bool MeshEntityMountByName(MeshEntity* mesh, const char* subobject, Entity* child)
{
    return MeshEntityMountByNameAt(mesh, subobject, child, Matrix::ONE);
}

bool MeshEntityMountByNameAt(MeshEntity* mesh, const char* subobject, Entity* child, const Matrix& offset)
{
    // The checks run left to right and stop at the first failure, so the mesh never sees a null
    // name or child. False thus means either a missing argument or a mount the mesh refused.
    return subobject && child && mesh->MountEntityToSubobject(subobject, child, offset, 0);
}

bool MeshEntityMountByIndex(MeshEntity* mesh, int32_t subobject, Entity* child)
{
    return MeshEntityMountByIndexAt(mesh, subobject, child, Matrix::ONE);
}

bool MeshEntityMountByIndexAt(MeshEntity* mesh, int32_t subobject, Entity* child, const Matrix& offset)
{
    // Only the child is checked here; the index goes to the mesh as the script gave it, negative
    // values included.
    return child && mesh->MountEntityToSubobject(subobject, child, offset, 0);
}

void MeshEntityUnmount(MeshEntity* mesh, Entity* child)
{
    if (child)
        mesh->UnmountEntity(child);
}

void MeshEntitySetMountedEntityOffset(MeshEntity* mesh, Entity* child)
{
    // Leaving out the offset resets the child to the identity offset instead of keeping its
    // current one.
    MeshEntitySetMountedEntityOffsetTo(mesh, child, Matrix::ONE);
}

void MeshEntitySetMountedEntityOffsetTo(MeshEntity* mesh, Entity* child, const Matrix& offset)
{
    if (child)
        mesh->SetMountedEntityOffset(child, offset);
}

int32_t MeshEntityGetHierarchySubobjectIndex(MeshEntity* mesh, const char* name)
{
    // -1 stands for a missing name, since 0 could be a real index.
    return name ? mesh->GetHierarchySubobjectIndex(name) : -1;
}

void MeshEntityGetGlobalHierarchyPosition(MeshEntity* mesh, int32_t index, Matrix* out)
{
    // The matrix goes into an object the caller supplies and is copied by value, so later movement
    // of the mesh does not alter it.
    if (out)
        *out = mesh->GetGlobalHierarchyPosition(index);
}

void MeshEntityGetGlobalHierarchyPositionVector(MeshEntity* mesh, int32_t index, Vector* out)
{
    if (out)
        *out = mesh->GetGlobalHierarchyPositionVector(index);
}

void MeshEntitySetCustomTemporaryShaderPreset(MeshEntity* mesh, const char* name)
{
    if (name)
        mesh->SetCustomTemporaryShaderPreset(name);
}

void MeshEntityTemporarySetShaderPreset(MeshEntity* mesh, const char* name, int32_t keepCustom)
{
    // Any nonzero number counts as true, so 2 and -1 behave like 1.
    if (name)
        mesh->TemporarySetShaderPreset(name, keepCustom != 0);
}

void MeshEntitySetShaderPreset(MeshEntity* mesh, const char* name)
{
    if (name)
        mesh->SetShaderPreset(NameString(name));
}

void MeshEntityTemporarySetShaderPresetForAllMeshes(const char* name, int32_t flags)
{
    // Needs no mesh, as the call is static. The conversion keeps the bit pattern of a negative
    // number: -1 arrives as 0xFFFFFFFF, with all flags set.
    if (name)
        MeshEntity::TemporarySetShaderPresetForAllMeshes(name, uint32_t(flags));
}

void ProcTgtAnimSetTargetPoint3(ProceduralTargetingAnimation* animation, float x, float y, float z, bool use)
{
    // The fourth component is 1 because the three numbers describe a point, not a direction.
    animation->SetTargetPoint(Vector(x, y, z, 1.0f), use);
}

bool ProcTgtAnimGetTargetPoint(ProceduralTargetingAnimation* animation, Vector* out)
{
    Vector point;
    const bool has = animation->GetTargetPoint(point);
    // The caller's vector is left untouched when there is no target point, so the result must be
    // checked before reading it. With a null out the call still tells whether a point exists.
    if (has && out)
        *out = point;
    return has;
}

ProceduralTargetingAnimation* ProcTgtAnimPointerGet(LuaProcTgtAnimPointer* pointer)
{
    ProceduralTargetingAnimation* animation = pointer->Get();
    // Fetching the same animation repeatedly adds no further watches, as an existing one is found
    // and kept.
    WatchScriptValue(animation, "ProceduralTargetingAnimation");
    return animation;
}

void FlagGetGlobalPositionOnPath(FlagEntity* flag, const FlagEntity* neighbour, float distance, Matrix* out, bool loop,
                                 const FlagEntity* previous)
{
    if (out)
        flag->GetGlobalPositionOnPath(neighbour, distance, *out, loop, previous);
}

void FlagGetGlobalPositionOnPathByIndex(FlagEntity* flag, int32_t index, float distance, Matrix* out, bool loop,
                                        const FlagEntity* previous)
{
    if (out)
        flag->GetGlobalPositionOnPath(index, distance, *out, loop, previous);
}

int32_t TriggerGetEntitiesInsideCount(TriggerEntity* trigger)
{
    return trigger->GetInsideList().Count();
}

Entity* TriggerGetEntityInside(TriggerEntity* trigger, int32_t index)
{
    const auto& inside = trigger->GetInsideList();
    // Indices start at 0: with three entities inside, 0 to 2 are accepted, while -1 and 3 give
    // null. The list is read live, so an index obtained before entities entered or left may refer
    // to another one.
    return index >= 0 && index < inside.Count() ? inside[index].entity : nullptr;
}

bool TriggerIsInside(TriggerEntity* trigger, Entity* entity)
{
    return entity && trigger->IsInside(entity);
}

// --- replicated properties ---------------------------------------------------------------------

namespace {

// Gives null both when the entity has no replication descriptor and when the descriptor is of
// another kind. The functions below treat the two alike: reads return a default, adds return -1
// and writes do nothing.
ReplicatedPropertySet* PropertiesOf(Entity* entity)
{
    return dynamic_cast<ReplicatedPropertySet*>(entity->GetReplicationDescriptor());
}

// The setters pass the set's own answer as changed, so writing a value that the set reports as
// unchanged leaves the entity unmarked.
void MarkIfChanged(Entity* entity, uint32_t index, bool changed)
{
    if (changed)
        entity->MarkPropertyChanged(index);
}

}  // namespace

bool EntityMPPropHasChanged(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    return set && set->HasChanged(index);
}

bool EntityMPPropHasChangedPosition(Entity* entity)
{
    // A position is held as two properties, horizontal and height, so a change in either one
    // counts. The flag functions below likewise have to treat both.
    return EntityMPPropHasChanged(entity, ReplicatedPropertySet::kPosXZ) ||
           EntityMPPropHasChanged(entity, ReplicatedPropertySet::kPosY);
}

bool EntityMPPropHasChangedRotation(Entity* entity)
{
    return EntityMPPropHasChanged(entity, ReplicatedPropertySet::kRot);
}

void EntityMPPropRaisePositionFlag(Entity* entity, uint32_t flags)
{
    EntityMPPropRaiseFlag(entity, ReplicatedPropertySet::kPosXZ, flags);
    EntityMPPropRaiseFlag(entity, ReplicatedPropertySet::kPosY, flags);
}

void EntityMPPropRaiseRotationFlag(Entity* entity, uint32_t flags)
{
    EntityMPPropRaiseFlag(entity, ReplicatedPropertySet::kRot, flags);
}

void EntityMPPropRaiseFlag(Entity* entity, uint32_t index, uint32_t flags)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        set->RaiseFlags(index, flags);
}

void EntityMPPropClearPositionFlag(Entity* entity, uint32_t flags)
{
    EntityMPPropClearFlag(entity, ReplicatedPropertySet::kPosXZ, flags);
    EntityMPPropClearFlag(entity, ReplicatedPropertySet::kPosY, flags);
}

void EntityMPPropClearRotationFlag(Entity* entity, uint32_t flags)
{
    EntityMPPropClearFlag(entity, ReplicatedPropertySet::kRot, flags);
}

void EntityMPPropClearFlag(Entity* entity, uint32_t index, uint32_t flags)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        set->ClearFlags(index, flags);
}

int32_t EntityMPPropAddFloat(Entity* entity, float value, int32_t type, uint32_t flags, float minimum, float maximum,
                             float step, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    // The script's signed type is converted without a range check. Callers should test for -1
    // before using the result as an index, because the accessors take unsigned indices and -1
    // would become 4294967295.
    return set ? set->AddFloat(value, uint32_t(type), flags, minimum, maximum, step, name) : -1;
}

int32_t EntityMPPropAddBool(Entity* entity, bool value, int32_t type, uint32_t flags, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->AddBool(value, uint32_t(type), flags, name) : -1;
}

int32_t EntityMPPropAddVec(Entity* entity, const Vector& value, int32_t type, uint32_t flags, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->AddVector(value, uint32_t(type), flags, name) : -1;
}

int32_t EntityMPPropAddInt(Entity* entity, int32_t value, int32_t type, uint32_t flags, int32_t minimum,
                           int32_t maximum, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->AddInt(value, uint32_t(type), flags, minimum, maximum, name) : -1;
}

// The unnamed type argument is accepted but has no effect, since AddEntity already fixes the kind
// of property.
int32_t EntityMPPropAddEntity(Entity* entity, int32_t, uint32_t flags, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->AddEntity(flags, name) : -1;
}

int32_t EntityMPPropAddAnim(Entity* entity, int32_t, uint32_t flags, const char* name)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->AddAnim(flags, name) : -1;
}

void EntityMPPropSetPosition(Entity* entity, const Vector& position, bool immediate)
{
    ReplicatedPropertySet* set = PropertiesOf(entity);
    if (!set)
        return;
    // The full vector goes to the horizontal property and y goes separately to the height
    // property. Each is marked on its own result, so one can be marked without the other.
    MarkIfChanged(entity, ReplicatedPropertySet::kPosXZ,
                  set->SetVector(ReplicatedPropertySet::kPosXZ, position, immediate));
    MarkIfChanged(entity, ReplicatedPropertySet::kPosY,
                  set->SetFloat(ReplicatedPropertySet::kPosY, position.y, immediate));
}

void EntityMPPropSetRotation(Entity* entity, const Vector& angles, bool immediate)
{
    EntityMPPropSetVec(entity, ReplicatedPropertySet::kRot, angles, immediate);
}

void EntityMPPropSetLocation(Entity* entity, const Matrix& location, bool immediate)
{
    Vector position;
    Vector angles;
    Vector scale;
    // Splits the matrix so that position and angles can go to their own properties; the scale is
    // dropped and not replicated by this call.
    location.Decompose(position, angles, scale);
    EntityMPPropSetPosition(entity, position, immediate);
    EntityMPPropSetRotation(entity, angles, immediate);
}

void EntityMPPropSetFloat(Entity* entity, uint32_t index, float value, bool immediate)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetFloat(index, value, immediate));
}

void EntityMPPropSetBool(Entity* entity, uint32_t index, bool value, bool immediate)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetBool(index, value, immediate));
}

void EntityMPPropSetVec(Entity* entity, uint32_t index, const Vector& value, bool immediate)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetVector(index, value, immediate));
}

void EntityMPPropSetVec3(Entity* entity, uint32_t index, const Vector3& value, bool immediate)
{
    // Widened with a fourth component of 1 to fit the vector property, then handled exactly like
    // EntityMPPropSetVec.
    EntityMPPropSetVec(entity, index, Vector(value.x, value.y, value.z, 1.0f), immediate);
}

void EntityMPPropSetInt(Entity* entity, uint32_t index, int32_t value, bool immediate)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetInt(index, value, immediate));
}

void EntityMPPropSetAnim(Entity* entity, uint32_t index, const ReplicatedAnim& value)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetAnim(index, value));
}

void EntityMPPropSetEntity(Entity* entity, uint32_t index, Entity* value)
{
    if (ReplicatedPropertySet* set = PropertiesOf(entity))
        MarkIfChanged(entity, index, set->SetEntity(index, value));
}

// Unpacks an animation state from the low 16 bits: bits 0 to 6 hold the index, bit 7 the flag and
// bits 8 to 15 the progress in 255 steps; higher bits are ignored. For example 0x80A5 gives index
// 37, flag 1 and progress 128 / 255, about 0.502.
void EntityMPPropSetEncAnimData(Entity* entity, uint32_t animIndex, uint32_t progressIndex, uint32_t packed)
{
    const uint32_t low = packed & 0x7Fu;
    ReplicatedAnim anim;
    // The largest 7-bit value, 127, is widened to 255, the largest value of the byte-sized index;
    // 0 to 126 pass through unchanged.
    anim.index = low == 0x7Fu ? uint8_t(255) : uint8_t(low);
    anim.flags = (packed & 0x80u) ? 1 : 0;
    anim.time = float((packed >> 8) & 0xFFu) / 255.0f;
    // The progress is written twice, inside the animation record and as a float property of its
    // own, so both indices must belong to properties of the matching kind.
    EntityMPPropSetAnim(entity, animIndex, anim);
    EntityMPPropSetFloat(entity, progressIndex, anim.time, false);
}

float EntityMPPropGetFloat(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    // A result of 0 does not prove that the property exists, as an entity without a property set
    // gives the same; EntityMPPropGetType can tell the cases apart.
    return set ? set->GetFloat(index) : 0.0f;
}

bool EntityMPPropGetBool(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    return set && set->GetBool(index);
}

Vector EntityMPPropGetVec(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    // The default has 0 as its fourth component too, unlike vectors written through
    // EntityMPPropSetVec3, which carry 1.
    return set ? set->GetVector(index) : Vector(0, 0, 0, 0);
}

int32_t EntityMPPropGetInt(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->GetInt(index) : 0;
}

Entity* EntityMPPropGetEntity(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    return set ? set->GetEntity(index) : nullptr;
}

uint32_t EntityMPPropGetType(Entity* entity, uint32_t index)
{
    const ReplicatedPropertySet* set = PropertiesOf(entity);
    // An entity without a property set reports the unknown type, so scripts can query the type
    // without first testing for a set.
    return set ? set->GetType(index) : uint32_t(MPPROPTYPE_UNKNOWN);
}
