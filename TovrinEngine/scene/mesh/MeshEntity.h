#pragma once
// MeshEntity: the entity kind that shows a mesh template's geometry. It keeps
// the instance's shader preset, a local colour tint and lightmap coordinates,
// and - when its template's hierarchy has subobjects and bones - an animation
// controller through which animations are started and children are mounted
// on subobjects. It answers line-of-sight and player-collision tests from its
// template's collision settings (MeshCollision.h) and, with "Dynamic player
// collision", is an obstacle of the walk map.
//
// Presets: indices refer to the template geometry's preset list. A chosen
// index is stored and sent to the render object. Selection by name falls back
// to the default preset name ("Default", or "iPad2" on the big devices), then
// to preset 0. A preset forced on all meshes (TemporarySetShaderPresetForAllMeshes)
// is also taken by meshes created while it is in force.
//
// Root-animation replication. A mesh whose animation other peers must see
// names a replication target (an entity with replicated properties) and two
// of its slots; once per frame (the Game's frame animation list) it sends
// the state of its root node's first running track there: {index, loop,
// attack time} to the animation slot, the progress to the progress slot.
// A replica follows: a new index starts that animation on its "root" node
// on the smooth gameplay clock, and every progress received holds the root
// track at that progress.
//
// Application thread only.

#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"
#include "scene/mesh/AnimationTrack.h"

#include <cstdint>

class MeshAnimationController;
class MeshTemplate;
class MeshTemplateSchema;
class ProceduralTargetingAnimation;

// The entity's data: its shader preset, colour and lightmap values with the
// descriptor, and the choice of a preset, without the render object, the
// animation controller or the walk map. The content tools register it under
// "MeshEntity".
class MeshEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(MeshEntitySchema)

    const HDRColor& GetLocalColor() const override { return localColor_; }
    // The template's data, or null.
    const MeshTemplateSchema* GetMeshTemplateSchema() const;

    // --- shader presets --------------------------------------------------------------------------------
    // The "Shader preset" setter: stores the name, selects by identity with the fallback.
    void SetShaderPreset(const NameString& name);
    const NameString& GetShaderPresetName() const { return shaderPreset_; }
    // The property's text form.
    const char* GetShaderPresetText() const { return shaderPreset_.c_str(); }
    void SetShaderPresetText(const char* name);
    void TemporarySetShaderPresetById(const NameString& name, bool keepCustom);
    uint32_t GetCurrentShaderPreset() const { return currentPreset_; }
    uint8_t GetCustomTemporaryShaderPreset() const { return customPreset_; }
    static void SetDefaultPresetName(const char* name);
    static const NameString& GetDefaultPresetName();

    // --- colour and lightmap ------------------------------------------------------------------------------
    // Sends the colour only when it differs from the current one.
    void SetLocalColorValue(const HDRColor& colour);
    const Vector& GetLightmapUVMulAdd() const { return lightmapUVMulAdd_; }
    uint32_t GetLightmapID() const { return lightmapId_; }

protected:
    // Stores an index (the entity also sends it to its render object).
    virtual void SelectPreset(int index);
    // By the name (index from the caller), else the default name, else 0.
    void SelectPresetWithFallback(int found);

    NameString shaderPreset_;
    HDRColor localColor_ = HDRColor::WHITE;
    bool optimizable_ = true;
    Vector lightmapUVMulAdd_ = Vector(1, 1, 0, 0);
    uint32_t lightmapId_ = 0;

    uint8_t currentPreset_ = 0;
    uint8_t customPreset_ = 255;
};

class MeshEntity : public MeshEntitySchema {
public:
    MeshEntity();
    // Deletes the controller (unmounting what it carried), marks the walk map dirty.
    ~MeshEntity() override;

    // --- entity operations ----------------------------------------------------------------------
    void GetPropertyValueList(const char* propertyName, DynArray<const char*>& list) override;
    void InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags) override;
    void SetTemplate(EntityTemplate* entityTemplate) override;
    void OnInitialized() override;
    void DebugDraw() override;
    // 0 on a hit (filling hit), 1 when missed (MeshCollision.cpp).
    int IntersectRay(const Vector& from, const Vector& to, uint32_t flags, uint32_t mask, void* entryParameter,
                     EntityRayHit* hit) override;
    // False when the template has no collision of the kind the flags ask
    // for, the mask excludes it or the entity's line of sight is disabled.
    bool MayIntersectRay(uint32_t flags, uint32_t mask) const override;
    // Starts the replicated animation of source's slot on "root" unless its
    // index is 255 or the one started last.
    void OnReplicatedAnim(Entity* source, uint32_t slot) override;
    // Holds the root track at the replicated progress of source's slot.
    void OnReplicatedAnimProgress(Entity* source, uint32_t slot) override;
    // Kept for the next replicated start; the first running root track holds it now.
    void SetRootAnimProgress(float progress) override;
    void PrepareAnimationForRender(uint32_t flags) override;
    void DrawBox(const BoundingBox4& box, const Vector& colour) override;
    void RemoveChild(Entity* child) override;
    EntityRenderingContext* CreateRenderingContext() override;
    void OnGhostModeOn() override;
    void OnGhostModeOff() override;
    bool MountEntity(const NameString& boneName, Entity* child, const Matrix& offset, int faceCameraMode) override;
    void UnmountEntity(Entity* child) override;
    // "Optimizable", the class is exactly "MeshEntity" and the template allows it.
    virtual bool IsOptimizable() const;

    MeshTemplate* GetMeshTemplate() const;

    // --- shader presets --------------------------------------------------------------------------------
    bool HasShaderPreset(const NameString& name) const;
    void SetCustomTemporaryShaderPreset(const char* name);
    void TemporarySetShaderPreset(const char* name, bool keepCustom);
    static void TemporarySetShaderPresetForAllMeshes(const char* name, uint32_t flags);
    // The preset forced on every mesh; empty while none is.
    static const NameString& GetAllMeshesPresetName();
    static void ReturnAllMeshesToDefaultShaderPreset();

    // --- colour and lightmap ------------------------------------------------------------------------------
    // Script form: stores the converted colour and sends the vector as given.
    void SetLocalColor(const Vector& colour);
    const BoundingBox4& GetLocalCollisionBoundingBox() const;

    // --- animation --------------------------------------------------------------------------------------------
    MeshAnimationController* GetAnimationController() const { return controller_; }
    // Hints for loops over many meshes, one stage apart, ahead of a query or
    // an evaluation of this one (they change nothing): the line of the
    // controller's pointer and the global matrix; the controller, once that
    // line is loaded; the controller's lists, once the controller is.
    void PrefetchAnimationSlot() const
    {
        __builtin_prefetch(&controller_);
        __builtin_prefetch(&GetGlobalLocationMatrix());
    }
    void PrefetchAnimationController() const
    {
        if (!controller_)
            return;
        __builtin_prefetch(controller_);
        __builtin_prefetch(reinterpret_cast<const char*>(controller_) + 64);
    }
    void PrefetchAnimationLists() const;
    int GetAnimationIndex(const char* name) const;
    bool StartAnimation(const char* node, const char* animation, const AnimationParams* params);
    bool StartAnimationByIndex(const char* node, int index, const AnimationParams* params);
    ProceduralTargetingAnimation* StartProceduralTargetingAnimation(const char* node, uint32_t flags);
    void StopAnimation(const char* node, uint32_t id, float fadeTime);
    void StopAllAnimations(const char* node, float fadeTime);
    void SetAnimationSpeedMultiplier(const char* node, uint32_t id, float value);
    void SetAnimationTimeFlags(const char* node, uint32_t id, uint32_t flags);
    void SetAnimationProgress(const char* node, uint32_t id, float value);
    // Deletes the controller and makes a new one when the template's
    // hierarchy has subobjects and bones (entity flag 8 follows).
    void RecreateAnimationController();
    // Every live mesh entity of the template rebuilds its controller.
    static void RefreshEntitiesOf(const MeshTemplate* meshTemplate);

    // --- root-animation replication (see the model above) ------------------------------------------------
    // Slots 255: none. The target is held weakly.
    void SetReplicationTarget(Entity* target, uint8_t animationSlot, uint8_t progressSlot);
    Entity* GetReplicationTarget() const { return replicationTarget_.Get(); }
    // Once per frame: evaluates the controller, then sends the root track's
    // state to the target's slots. Nothing without a target, a controller
    // or a running root track.
    void ReplicateRootAnimation();
    // The root track's state in the two-byte packed form: byte 0 the index
    // (bits 0-6; 0x7F = none) with bit 7 set when it loops, byte 1 the
    // progress x 255 rounded.
    uint32_t GetReplicatedEncAnimData() const;
    uint8_t GetLastReplicatedAnimIndex() const { return lastReplicatedAnimIndex_; }
    float GetRootAnimProgress() const { return rootAnimationProgress_; }

    // --- hierarchy and mounting --------------------------------------------------------------------------------
    int GetHierarchySubobjectIndex(const char* name) const;
    Matrix GetLocalHierarchyPosition(int index);
    Matrix GetGlobalHierarchyPosition(int index);
    Vector GetGlobalHierarchyPositionVector(int index);
    bool MountEntityToSubobject(int index, Entity* entity, const Matrix& offset, int faceCameraMode);
    bool MountEntityToSubobject(const char* name, Entity* entity, const Matrix& offset, int faceCameraMode);
    void SetMountedEntityOffset(Entity* entity, const Matrix& offset);
    // Evaluates the controller and sends the palette to the render object.
    void UpdateMountedObjects();

protected:
    // Stores and sends an index.
    void SelectPreset(int index) override;

private:
    int FindNodeIndex(const char* node) const;
    void PostPalette();
    void ChangeEnforcedFlags(uint32_t clear, uint32_t raise);
    void MarkWalkMapDirty();

    MeshAnimationController* controller_ = nullptr;
    SafePointer<Entity> replicationTarget_;
    uint8_t replicatedAnimationSlot_ = 255;
    uint8_t replicatedProgressSlot_ = 255;
    uint8_t lastReplicatedAnimIndex_ = 255;
    float rootAnimationProgress_ = -1.0f;
};
