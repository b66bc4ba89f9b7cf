/*
 * Implements the mesh entity's behaviour around its template: shader presets, colour, animation
 * tracks, root-animation replication and the mounting of children on the skeleton. The template
 * supplies geometry and hierarchy, while the entity owns an animation controller that exists only
 * when the hierarchy has both subobjects and bones. Animation calls resolve names to indices and
 * hand tracks to that controller. Evaluating it updates the pose, and the palette is then posted
 * to the rendering context. A changed template or hierarchy requires the controller to be rebuilt,
 * because it is sized from the hierarchy.
 */
#include "scene/mesh/MeshEntity.h"

#include "core/base/GameConsole.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/WalkMap.h"
#include "scene/mesh/KeyframeAnimation.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshHierarchy.h"
#include "scene/mesh/MeshRenderingContext.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDataChannel = CHANNEL_DATA;

// Name of the preset currently forced on all meshes; empty when none is. A function-local static
// is constructed on first use, so it does not depend on the initialisation order of other files.
NameString& AllMeshesPresetName()
{
    static NameString name;
    return name;
}

// May be null, so callers check the result before using it.
WalkMap* CurrentWalkMap()
{
    return static_cast<WalkMap*>(gEntityManager.GetWalkMap());
}

}  // namespace

MeshEntity::MeshEntity() = default;

// The base class part is still alive here, so the template can be read to decide whether the walk
// map has to be refreshed for a disappearing obstacle.
MeshEntity::~MeshEntity()
{
    delete controller_;
    controller_ = nullptr;
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (meshTemplate && meshTemplate->HasDynamicPlayerCollision())
        MarkWalkMapDirty();
}

// Null when there is no template or when it is of another kind, which is why the callers test the
// result.
MeshTemplate* MeshEntity::GetMeshTemplate() const
{
    return dynamic_cast<MeshTemplate*>(GetTemplate());
}

// Offers the geometry's preset names as choices for "Shader preset" and leaves other properties to
// the base class. The list holds pointers to the names, not copies, so it must not be kept longer
// than the strings it refers to.
void MeshEntity::GetPropertyValueList(const char* propertyName, DynArray<const char*>& list)
{
    if (!propertyName || std::strcmp(propertyName, "Shader preset") != 0) {
        Entity::GetPropertyValueList(propertyName, list);
        return;
    }
    // Cleared before the geometry is looked up, so a mesh without geometry offers an empty list
    // and not leftovers.
    list.Clear();
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshGeometry* geometry = meshTemplate ? meshTemplate->GetGeometry() : nullptr;
    for (int i = 0; geometry && i < geometry->GetPresetCount(); ++i)
        list.Add(geometry->GetPreset(i).name.c_str());
}

// The base class goes first because the controller and the preset lookup both read the template.
void MeshEntity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    Entity::InitFromTemplate(entityTemplate, creationFlags);
    RecreateAnimationController();
    // A mesh created while a preset is forced on all meshes has missed the loop that applied it,
    // so it picks the preset up here. A name its template lacks arrives as -1 and takes the
    // fallback.
    if (!AllMeshesPresetName().IsEmpty())
        SelectPresetWithFallback(GetMeshTemplate() ? GetMeshTemplate()->FindShaderPreset(AllMeshesPresetName().c_str())
                                                   : -1);
}

// Rebuilding discards the old controller together with its running tracks, since node and bone
// indices of the former hierarchy mean nothing in the new one.
void MeshEntity::SetTemplate(EntityTemplate* entityTemplate)
{
    Entity::SetTemplate(entityTemplate);
    RecreateAnimationController();
}

// Only templates with dynamic player collision register as obstacles; the same condition guards
// the dirty marks in the destructor and the ghost mode handlers.
void MeshEntity::OnInitialized()
{
    Entity::OnInitialized();
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (meshTemplate && meshTemplate->HasDynamicPlayerCollision())
        if (WalkMap* walkMap = CurrentWalkMap())
            walkMap->AddObstacle(this);
}

void MeshEntity::MarkWalkMapDirty()
{
    if (WalkMap* walkMap = CurrentWalkMap())
        walkMap->MarkDirty();
}

// Switching ghost mode can change what blocks the way, so the walk map is marked for both
// directions; OnGhostModeOff simply calls this.
void MeshEntity::OnGhostModeOn()
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (meshTemplate && meshTemplate->HasDynamicPlayerCollision())
        MarkWalkMapDirty();
}

void MeshEntity::OnGhostModeOff()
{
    OnGhostModeOn();
}

void MeshEntity::DebugDraw()
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer();
    if (meshTemplate && drawer)
        drawer->DrawBox(GetGlobalLocationMatrix(), meshTemplate->GetEffectiveCollisionBox(), Vector(0, 1, 0, 1), 0);
}

// Adds the template's collision box to the base drawing only when the player collides with that
// box; for triangle collision it would be misleading.
void MeshEntity::DrawBox(const BoundingBox4& box, const Vector& colour)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer();
    if (meshTemplate && drawer && meshTemplate->GetPlayerCollisionType() == MESHCOLLISION_BOX)
        drawer->DrawBox(GetGlobalLocationMatrix(), meshTemplate->GetEffectiveCollisionBox(), Vector(0, 1, 0, 0), 0);
    Entity::DrawBox(box, colour);
}

// An entity with a script class of its own is excluded by the exact name comparison, even if its
// flag and template would allow it.
bool MeshEntity::IsOptimizable() const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    return optimizable_ && std::strcmp(GetScriptClassName(), "MeshEntity") == 0 && meshTemplate &&
           meshTemplate->IsOptimizableMesh();
}

// --- rendering ------------------------------------------------------------------------------------------

void MeshEntity::ChangeEnforcedFlags(uint32_t clear, uint32_t raise)
{
    // The enforced flags are the entity's own property; the mesh changes them
    // the way a loader would.
    const PropertyDescriptor* property = Entity::GetStaticClassDescriptor()->FindProperty("Enforced rendering flags");
    // Without the descriptor there is no way to write the value, and the flags stay as they were.
    if (!property)
        return;
    // Clearing comes before raising, so a flag in both sets ends up on: flags 96 with clear 224
    // and raise 128 give 128.
    const uint32_t flags = (GetEnforcedRenderingFlags() & ~clear) | raise;
    // The reader works on the local variable's bytes, which therefore have to stay in scope until
    // ReadBinary returns.
    BinaryReader reader(&flags, sizeof(flags));
    property->ReadBinary(reader, static_cast<RTTIPropertiesBase*>(this), 0);
}

EntityRenderingContext* MeshEntity::CreateRenderingContext()
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshGeometry* geometry = meshTemplate ? meshTemplate->GetGeometry() : nullptr;
    // The geometry's render-pass bytes become the submission flags the
    // gathering hands the renderer with this entity's render object.
    static constexpr struct {
        int byte;
        uint32_t flag;
    } kPassFlags[] = {{MESHFLAGBYTE_SHADOW_CASTER, 64},
                      {MESHFLAGBYTE_DEFERRED, 128},
                      {MESHFLAGBYTE_FORWARD, 32},
                      {MESHFLAGBYTE_OUTLINE, 512}};
    // A geometry with the shadow caster and forward bytes set gives 64 | 32 = 96; without geometry
    // nothing is raised.
    uint32_t raise = 0;
    for (const auto& pass : kPassFlags)
        if (geometry && geometry->GetFlagByte(pass.byte))
            raise |= pass.flag;
    // The shadow, deferred and forward flags are cleared first, so passes of a previous geometry
    // do not survive when the context is created again.
    ChangeEnforcedFlags(32 | 64 | 128, raise);
    // The current preset and colour are passed in because changes made while no context existed
    // could not be posted to one.
    return new MeshRenderingContext(GetReusableId(), this, 0, meshTemplate ? meshTemplate->GetRenderData() : nullptr,
                                    currentPreset_, localColor_.ToVector());
}

// Sends the last evaluated palette to the renderer. The cast relies on CreateRenderingContext,
// which makes a MeshRenderingContext for this class; without a context or controller nothing is
// posted.
void MeshEntity::PostPalette()
{
    auto* context = static_cast<MeshRenderingContext*>(GetRenderingContext());
    if (context && controller_)
        context->PostPalette(controller_->GetPalette(), controller_->GetPaletteCount());
}

// Reuses the mount update because that both evaluates the controller and posts the palette.
void MeshEntity::PrepareAnimationForRender(uint32_t)
{
    UpdateMountedObjects();
}

// --- presets -----------------------------------------------------------------------------------------------

void MeshEntity::SelectPreset(int index)
{
    MeshEntitySchema::SelectPreset(index);
    // Tells an existing context about the change. If there is none yet, CreateRenderingContext
    // hands over currentPreset_ later.
    if (auto* context = static_cast<MeshRenderingContext*>(GetRenderingContext()))
        context->PostShaderPreset(uint32_t(index));
}

bool MeshEntity::HasShaderPreset(const NameString& name) const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    return meshTemplate && meshTemplate->FindShaderPresetById(name) >= 0;
}

// Remembers a preset for this mesh without showing it. It takes effect when a temporary preset is
// applied with the option to keep custom ones.
void MeshEntity::SetCustomTemporaryShaderPreset(const char* name)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const int found = meshTemplate ? meshTemplate->FindShaderPreset(name) : -1;
    // 255 marks "no custom preset" in the byte, so an unknown name clears an earlier choice: index
    // 3 is stored as 3, a failed lookup as 255.
    customPreset_ = found < 0 ? 255 : uint8_t(found);
}

// A custom preset wins over the requested name when keepCustom is set. Otherwise a name the
// template lacks goes to the fallback as -1.
void MeshEntity::TemporarySetShaderPreset(const char* name, bool keepCustom)
{
    if (keepCustom && customPreset_ != 255) {
        SelectPreset(customPreset_);
        return;
    }
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    SelectPresetWithFallback(meshTemplate ? meshTemplate->FindShaderPreset(name) : -1);
}

void MeshEntity::TemporarySetShaderPresetForAllMeshes(const char* name, uint32_t flags)
{
    // Kept for meshes created later, which read it in InitFromTemplate; the loop below reaches
    // only those that exist now.
    AllMeshesPresetName() = name;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        // The type check weeds out other entities before the costlier dynamic_cast.
        if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
            continue;
        auto* mesh = dynamic_cast<MeshEntity*>(entity);
        if (!mesh)
            continue;
        // Bit 0 of the flags plays the part of keepCustom in TemporarySetShaderPreset.
        if ((flags & 1) && mesh->customPreset_ != 255) {
            mesh->SelectPreset(mesh->customPreset_);
            continue;
        }
        const MeshTemplate* meshTemplate = mesh->GetMeshTemplate();
        const int found = meshTemplate ? meshTemplate->FindShaderPreset(name) : -1;
        // Meshes without this preset keep what they show; unlike the single-mesh call, no fallback
        // is chosen here.
        if (found >= 0)
            mesh->SelectPreset(found);
    }
}

const NameString& MeshEntity::GetAllMeshesPresetName()
{
    return AllMeshesPresetName();
}

void MeshEntity::ReturnAllMeshesToDefaultShaderPreset()
{
    // Emptied before the loop so that meshes initialised from now on no longer take the forced
    // preset.
    AllMeshesPresetName() = NameString();
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
        if (auto* mesh = dynamic_cast<MeshEntity*>(entity))
            mesh->SetShaderPreset(mesh->shaderPreset_);
}

// --- colour ---------------------------------------------------------------------------------------------------

void MeshEntity::SetLocalColor(const Vector& colour)
{
    localColor_ = HDRColor(colour);
    if (EntityRenderingContext* context = GetRenderingContext())
        context->PostLocalColor(colour);
}

// Returns a reference, so the fallback has to be a shared constant and not a temporary.
const BoundingBox4& MeshEntity::GetLocalCollisionBoundingBox() const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    return meshTemplate ? meshTemplate->GetEffectiveCollisionBox() : BoundingBox4::UNITCUBE3D;
}

// --- animation -----------------------------------------------------------------------------------------------

void MeshEntity::RecreateAnimationController()
{
    delete controller_;
    // Reset at once because the early return below would otherwise leave a dangling pointer, which
    // the destructor would delete a second time.
    controller_ = nullptr;
    ClearFlag(ENTITYFLAG_ANIMATED, false);
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshHierarchy* hierarchy = meshTemplate ? meshTemplate->GetHierarchy() : nullptr;
    // The controller needs both subobjects to move and bones to fill a palette, so a mesh lacking
    // either stays static.
    if (!hierarchy || hierarchy->GetSubobjectCount() == 0 || hierarchy->GetBoneCount() == 0)
        return;
    controller_ = new MeshAnimationController(hierarchy->GetSubobjectCount(), hierarchy->GetBoneCount(),
                                              hierarchy->GetNodeCount());
    RaiseFlag(ENTITYFLAG_ANIMATED, false);
}

// Brings the entities using a template up to date after its data changed. Controllers are sized
// from the hierarchy and contexts hold the render data, so both have to be made again.
void MeshEntity::RefreshEntitiesOf(const MeshTemplate* meshTemplate)
{
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        auto* mesh = dynamic_cast<MeshEntity*>(entity);
        if (mesh && mesh->GetTemplate() == meshTemplate) {
            mesh->RecreateAnimationController();
            mesh->RecreateRenderingContext(true);
        }
    }
}

// Returns -1 without a hierarchy as well as for an unknown node, so callers need only one check.
int MeshEntity::FindNodeIndex(const char* node) const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshHierarchy* hierarchy = meshTemplate ? meshTemplate->GetHierarchy() : nullptr;
    return hierarchy ? hierarchy->FindNode(NameString(node)) : -1;
}

// Also -1 without a controller, because such a mesh could not play the animation even if the
// template lists it.
int MeshEntity::GetAnimationIndex(const char* name) const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    return controller_ && meshTemplate ? meshTemplate->FindAnimation(name) : -1;
}

bool MeshEntity::StartAnimation(const char* node, const char* animation, const AnimationParams* params)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate)
        return false;
    const int index = meshTemplate->FindAnimation(animation);
    if (index < 0) {
        gConsole.PrintErrorf(kDataChannel, "Animation %s not found in %s", animation ? animation : "",
                             meshTemplate->GetTemplateName());
        return false;
    }
    return StartAnimationByIndex(node, index, params);
}

// Builds a track from the template's resource and hands it to the controller. False does not
// always mean failure: it is also returned when a running track was updated in place.
bool MeshEntity::StartAnimationByIndex(const char* node, int index, const AnimationParams* params)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate || !meshTemplate->GetHierarchy())
        return false;
    // The index is used on both the animation list and the resource list, so it has to fit each of
    // them.
    if (index < 0 || index >= meshTemplate->GetAnimationCount() || index >= meshTemplate->GetAnimationResourceCount())
        return false;
    AnimationResource* resource = meshTemplate->GetAnimationResource(index);
    if (!resource)
        return false;
    AnimationParams copy = params ? *params : AnimationParams();
    // An id of all ones means the caller chose none, and the index takes its place. Animation 4
    // started this way can then be stopped with id 4.
    if (copy.id == 0xFFFFFFFFu)
        copy.id = uint32_t(index);
    copy.animationIndex = index;
    const int nodeIndex = FindNodeIndex(node);
    // With ANIMFLAG_IGNORESAME a matching track on the node takes the new parameters, and no
    // second one is created. The node must be known, as the controller is addressed by index here.
    if ((copy.flags & ANIMFLAG_IGNORESAME) && nodeIndex >= 0 && controller_->UpdateSameTrack(nodeIndex, copy))
        return false;
    auto* track = new KeyframeAnimation(resource, copy, meshTemplate->GetAnimation(index).GetTime());
    // On success the controller takes over the track; on failure it stays with this method, which
    // has to delete it.
    if (controller_->AttachTrack(*meshTemplate->GetHierarchy(), NameString(node), track))
        return true;
    gConsole.PrintWarningf(kDataChannel, "Cannot start animation because the node %s cannot be found",
                           node ? node : "");
    delete track;
    return false;
}

// Returns the track so that the caller can steer it, but the controller owns it. The pointer must
// not be used once the track or the controller is gone. Null means that no track was started.
ProceduralTargetingAnimation* MeshEntity::StartProceduralTargetingAnimation(const char* node, uint32_t flags)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate || !meshTemplate->GetHierarchy())
        return nullptr;
    AnimationParams params;
    params.flags = flags;
    params.attackTime = 0.0f;
    auto* track = new ProceduralTargetingAnimation(params);
    if (controller_->AttachTrack(*meshTemplate->GetHierarchy(), NameString(node), track))
        return track;
    gConsole.PrintWarningf(kDataChannel, "Cannot start animation because the node %s cannot be found",
                           node ? node : "");
    delete track;
    return nullptr;
}

// An unknown node or a missing controller makes this a silent no-op, as it does for the other
// track controls below.
void MeshEntity::StopAnimation(const char* node, uint32_t id, float fadeTime)
{
    const int index = FindNodeIndex(node);
    if (controller_ && index >= 0)
        controller_->StopTracks(index, id, fadeTime);
}

void MeshEntity::StopAllAnimations(const char* node, float fadeTime)
{
    const int index = FindNodeIndex(node);
    if (controller_ && index >= 0)
        controller_->StopAllTracks(index, fadeTime);
}

void MeshEntity::SetAnimationSpeedMultiplier(const char* node, uint32_t id, float value)
{
    const int index = FindNodeIndex(node);
    if (controller_ && index >= 0)
        controller_->SetTrackSpeed(index, id, value);
}

void MeshEntity::SetAnimationTimeFlags(const char* node, uint32_t id, uint32_t flags)
{
    const int index = FindNodeIndex(node);
    if (controller_ && index >= 0)
        controller_->SetTrackTimeFlags(index, id, flags);
}

void MeshEntity::SetAnimationProgress(const char* node, uint32_t id, float value)
{
    const int index = FindNodeIndex(node);
    if (controller_ && index >= 0)
        controller_->SetTrackProgress(index, id, value);
}

// The value is stored even without a controller, because a replicated animation that starts later
// takes its initial progress from it.
void MeshEntity::SetRootAnimProgress(float progress)
{
    rootAnimationProgress_ = progress;
    if (controller_)
        controller_->SetRootProgress(progress);
}

// --- root-animation replication ------------------------------------------------------------------------

void MeshEntity::SetReplicationTarget(Entity* target, uint8_t animationSlot, uint8_t progressSlot)
{
    replicationTarget_.Set(target);
    replicatedAnimationSlot_ = animationSlot;
    replicatedProgressSlot_ = progressSlot;
}

void MeshEntity::ReplicateRootAnimation()
{
    Entity* target = replicationTarget_.Get();
    if (!target || !controller_)
        return;
    // Evaluated first so that the track state read next belongs to the current moment and not to
    // the last rendered pose.
    UpdateMountedObjects();
    RootTrackState state;
    if (!controller_->GetRootTrackState(state))
        return;
    ReplicatedAnim animation;
    // The index travels as one byte, and the receiver treats 255 as no animation.
    animation.index = uint8_t(state.animationIndex);
    animation.flags = state.loop ? uint8_t(ANIMFLAG_LOOP) : uint8_t(0);
    animation.time = state.attackTime;
    target->MPPropSetAnim(replicatedAnimationSlot_, animation);
    // Progress has a slot of its own because it changes constantly, while the animation changes
    // only when another one starts.
    target->MPPropSetFloat(replicatedProgressSlot_, state.progress, false);
}

void MeshEntity::OnReplicatedAnim(Entity* source, uint32_t slot)
{
    if (!source)
        return;
    const ReplicatedAnim animation = source->MPPropGetAnim(slot);
    // Receiving the index already playing must not restart it; after 7, another 7 is ignored and 8
    // starts a new track.
    if (animation.index == 255 || animation.index == lastReplicatedAnimIndex_)
        return;
    // Replicas play on the smooth gameplay clock and hold the progress last
    // received until the next one arrives.
    AnimationParams params;
    params.flags = uint32_t(animation.flags) | ANIMFLAG_SMOOTHGAMEPLAYTIME;
    // Replaced by the animation's index in StartAnimationByIndex.
    params.id = 0xFFFFFFFFu;
    params.attackTime = animation.time;
    params.autoFinishTime = 0.2f;
    params.speedMultiplier = 1.0f;
    // Starts from the progress already received, so it does not matter if that arrived before the
    // animation itself.
    params.overrideProgress = rootAnimationProgress_;
    params.startTimeOffset = 0.0f;
    StartAnimationByIndex("root", animation.index, &params);
    lastReplicatedAnimIndex_ = animation.index;
}

// Stores the progress as well as applying it, which lets OnReplicatedAnim begin from it.
void MeshEntity::OnReplicatedAnimProgress(Entity* source, uint32_t slot)
{
    if (source)
        SetRootAnimProgress(source->MPPropGetFloat(slot));
}

// Packs the root track into 16 bits: the index in bits 0 to 6, the loop flag in bit 7 and the
// progress in bits 8 to 15. A looping animation 5 at progress 0.5 gives 0x85 and 128, together
// 0x8085. Indices above 127 do not fit; 130 would come out as 2.
uint32_t MeshEntity::GetReplicatedEncAnimData() const
{
    RootTrackState state;
    if (controller_)
        controller_->GetRootTrackState(state);
    uint32_t indexByte = uint32_t(state.animationIndex) & 0x7Fu;
    if (state.loop)
        indexByte |= 0x80u;
    // Clamped so that the rounded value stays within 0 to 255 and cannot spill beyond its byte.
    const float progress = std::clamp(state.progress, 0.0f, 1.0f);
    const uint32_t progressByte = uint32_t(progress * 255.0f + 0.5f);
    return indexByte | (progressByte << 8);
}

// --- hierarchy and mounting --------------------------------------------------------------------------------

int MeshEntity::GetHierarchySubobjectIndex(const char* name) const
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshHierarchy* hierarchy = meshTemplate ? meshTemplate->GetHierarchy() : nullptr;
    return hierarchy ? hierarchy->FindSubobject(NameString(name)) : -1;
}

void MeshEntity::PrefetchAnimationLists() const
{
    if (controller_)
        controller_->PrefetchLists();
}

// Returns the identity matrix when the mesh has no skeleton, so a lookup then falls back to the
// entity's own position.
Matrix MeshEntity::GetLocalHierarchyPosition(int index)
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    const MeshHierarchy* hierarchy = meshTemplate ? meshTemplate->GetHierarchy() : nullptr;
    if (!controller_ || !hierarchy)
        return Matrix::ONE;
    return controller_->GetSubobjectMatrix(gMeshEvaluationContext, index, GetGlobalLocationMatrix(), *hierarchy,
                                           meshTemplate->GetAnimationScale());
}

// Combines the entity's world matrix with the subobject's local one; the operand order matters, as
// matrix products do not commute.
Matrix MeshEntity::GetGlobalHierarchyPosition(int index)
{
    Matrix global;
    Matrix::Multiply(global, GetGlobalLocationMatrix(), GetLocalHierarchyPosition(index));
    return global;
}

Vector MeshEntity::GetGlobalHierarchyPositionVector(int index)
{
    // Row 3 of the matrix holds the translation.
    return GetGlobalHierarchyPosition(index).v[3];
}

// Attaches a child to a subobject so that it follows the animation. Being a child is a
// precondition, and the mesh needs a controller and a hierarchy to supply the subobject's matrix.
bool MeshEntity::MountEntityToSubobject(int index, Entity* entity, const Matrix& offset, int faceCameraMode)
{
    if (!entity)
        return false;
    if (entity->GetParent() != this) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount %s to %s because only children can be mounted",
                             entity->ToString(), ToString());
        return false;
    }
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate || !meshTemplate->GetHierarchy()) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount %s to %s because %s has no hierarchy", entity->ToString(),
                             ToString(), ToString());
        return false;
    }
    return controller_->MountToSubobject(index, entity, offset, faceCameraMode);
}

bool MeshEntity::MountEntityToSubobject(const char* name, Entity* entity, const Matrix& offset, int faceCameraMode)
{
    if (!entity)
        return false;
    // Stands in for a null name in the messages, since passing null to %s is undefined.
    const char* subobject = name ? name : "";
    if (entity->GetParent() != this) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount %s to %s in %s because only children can be mounted",
                             entity->ToString(), subobject, ToString());
        return false;
    }
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate || !meshTemplate->GetHierarchy()) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount %s to %s in %s because %s has no hierarchy",
                             entity->ToString(), subobject, ToString(), ToString());
        return false;
    }
    return controller_->MountToSubobjectByName(*meshTemplate->GetHierarchy(), NameString(name), entity, offset,
                                               faceCameraMode);
}

// The bone name is looked up among the subobjects, so it follows the same rules as mounting by
// name.
bool MeshEntity::MountEntity(const NameString& boneName, Entity* child, const Matrix& offset, int faceCameraMode)
{
    return MountEntityToSubobject(boneName.c_str(), child, offset, faceCameraMode);
}

void MeshEntity::SetMountedEntityOffset(Entity* entity, const Matrix& offset)
{
    if (controller_)
        controller_->SetMountOffset(entity, offset);
}

void MeshEntity::UnmountEntity(Entity* child)
{
    if (controller_)
        controller_->Unmount(child);
}

void MeshEntity::RemoveChild(Entity* child)
{
    // Unmounted while still a child; otherwise the controller would go on holding an entity that
    // no longer belongs to this mesh.
    if (child && child->IsMounted())
        UnmountEntity(child);
    Entity::RemoveChild(child);
}

// Evaluates the controller, which moves the mounted children, and publishes the result. Rendering
// and replication both come through here to get a current pose.
void MeshEntity::UpdateMountedObjects()
{
    const MeshTemplate* meshTemplate = GetMeshTemplate();
    if (!controller_ || !meshTemplate || !meshTemplate->GetHierarchy())
        return;
    controller_->Evaluate(gMeshEvaluationContext, GetGlobalLocationMatrix(), *meshTemplate->GetHierarchy(),
                          meshTemplate->GetAnimationScale());
    // Has to follow the evaluation, or the renderer would receive the previous palette.
    PostPalette();
}
