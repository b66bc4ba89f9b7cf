#pragma once
// MeshTemplate: the template of mesh entities (buildings, units, towers,
// props). On top of EntityTemplate it holds the mesh's geometry (a
// MeshGeometry for the schema; for the template itself a MeshRenderData,
// owned here and released to the render thread), its
// hierarchy of subobjects, bones and animation nodes, its named animations
// with the animation resources they name, and the collision settings that
// line-of-sight and player-collision tests use.
//
// Class data after the template's properties (version 42, little-endian):
// | field              | size | meaning                                          |
// |--------------------|------|--------------------------------------------------|
// | geometry present   | u8   | then the geometry block (MeshGeometry.h)         |
// | hierarchy present  | u8   | then the hierarchy (MeshHierarchy.h)             |
// | kept words         | 2x4  | carried, not interpreted                         |
// The writer writes the geometry block too, so a saved template reads back.
//
// Animations: "Animations" is kept in ascending order of "Name" compared
// without regard to case (FindAnimation searches it by bisection); after a
// load every definition's animation resource is fetched and loaded.
//
// Threads: loaded on the thread that asks for the template (application or
// resource thread); used by its entities on the application thread.

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"
#include "core/reflection/OwnedText.h"
#include "core/text/NameString.h"
#include "scene/EntityTemplate.h"

#include <cstdint>
#include <initializer_list>

class AnimationResource;
class MeshHierarchy;
class MeshGeometry;
class MeshRenderData;

enum MeshCollisionType : uint32_t {
    MESHCOLLISION_NONE = 0,
    MESHCOLLISION_BOX = 1,
    MESHCOLLISION_FACE = 2,
};

class MeshTemplateAnimationDefinition : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(MeshTemplateAnimationDefinition)

    MeshTemplateAnimationDefinition() = default;
    MeshTemplateAnimationDefinition(const char* name, const char* fileName, float time)
        : name_(name), fileName_(fileName), time_(time)
    {
    }

    const NameString& GetName() const { return name_; }
    const NameString& GetFileName() const { return fileName_; }
    float GetTime() const { return time_; }

private:
    NameString name_;
    NameString fileName_;
    float time_ = 1.0f;
};

// The template's data: its properties and descriptor, the geometry, the
// hierarchy, the animations and the collision settings with their class
// data, without drawing or making mesh entities. The content tools register
// it under "MeshTemplate" (its entities are made by their registered class).
class MeshTemplateSchema : public EntityTemplate {
public:
    TOVRIN_REFLECTED_CLASS(MeshTemplateSchema)

    MeshTemplateSchema();
    // Releases the geometry (render thread), the hierarchy and the animations.
    ~MeshTemplateSchema() override;

    // --- template kind ------------------------------------------------------------------------
    const char* GetClassName() const override { return "MeshTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "MeshEntity"; }
    // The template's load, then its animations.
    bool LoadBinaryTemplate() override;
    bool LoadClassData(FileReader& reader, uint32_t version) override;
    bool SaveClassData(FileWriter& writer) const override;
    void ListBoneNames(DynArray<const char*>& list) const override;
    void OnPropertyChanged(const char* propertyName) override;
    void OnAfterDeserialize(uint32_t flags) override;

    // --- animations ------------------------------------------------------------------------------
    // Bisection by "Name" without regard to case; -1 when absent.
    int FindAnimation(const char* name) const;
    int GetAnimationCount() const { return animations_.Count(); }
    const MeshTemplateAnimationDefinition& GetAnimation(int index) const { return animations_[index]; }
    // Releases the current resources, then fetches and loads one per definition.
    void LoadAnimations(uint32_t flags);
    int GetAnimationResourceCount() const { return animationResources_.Count(); }
    // Null when the definition's resource is missing or not loaded yet.
    AnimationResource* GetAnimationResource(int index) const;
    // Tools and tests: records made in memory (one per definition, null for
    // none) instead of LoadAnimations; a reference is taken on each.
    void SetAnimationResourcesForTools(std::initializer_list<AnimationResource*> resources);
    // Tools: the definitions (kept sorted by name).
    void SetAnimations(const DynArray<MeshTemplateAnimationDefinition>& animations);

    // --- geometry and hierarchy ------------------------------------------------------------------------
    MeshGeometry* GetGeometry() const { return geometry_; }
    MeshHierarchy* GetHierarchy() const { return hierarchy_; }
    // Takes ownership (tools build templates in memory).
    void SetGeometry(MeshGeometry* geometry);
    void SetHierarchy(MeshHierarchy* hierarchy);
    // -1 without geometry, name or presets; by text without case / by interned name.
    int FindShaderPreset(const char* name) const;
    int FindShaderPresetById(const NameString& name) const;

    // --- collision settings ---------------------------------------------------------------------------------
    const BoundingBox4& GetEffectiveCollisionBox() const { return effectiveCollisionBox_; }
    void SetCollisionBox(const BoundingBox4& box, const Vector& scale, const Vector& offset);
    uint32_t GetPlayerCollisionType() const { return playerCollisionType_; }
    uint32_t GetRoughLOSCollisionType() const { return roughLOSCollisionType_; }
    uint32_t GetExactLOSCollisionType() const { return exactLOSCollisionType_; }
    void SetCollisionTypes(uint32_t player, uint32_t rough, uint32_t exact);
    uint32_t GetLOSMask() const { return losMask_; }
    bool HasDynamicPlayerCollision() const { return dynamicPlayerCollision_; }
    bool IsOptimizableMesh() const { return optimizableMesh_; }
    float GetAnimationScale() const { return animationScale_; }
    const char* GetImportedFromFile() const { return importedFrom_.Get(); }

    // A new empty geometry of the kind the template holds, which a load
    // reads into and tools build into: the schema keeps the data alone.
    virtual MeshGeometry* CreateGeometry() const;

protected:
    void RecomputeCollisionBox();

private:
    void ReleaseAnimationResources();
    void ReleaseGeometry();

    OwnedText importedFrom_;
    bool optimizableMesh_ = true;
    uint32_t playerCollisionType_ = MESHCOLLISION_NONE;
    bool dynamicPlayerCollision_ = false;
    BoundingBox4 collisionBox_ = BoundingBox4::UNITCUBE3D;
    Vector collisionScale_ = Vector(1, 1, 1, 1);
    Vector collisionOffset_ = Vector(0, 0, 0, 0);
    uint32_t roughLOSCollisionType_ = MESHCOLLISION_NONE;
    uint32_t exactLOSCollisionType_ = MESHCOLLISION_NONE;
    uint32_t losMask_ = 0;
    bool expandsWalkableArea_ = false;
    OwnedText animationTreeDefinition_;
    DynArray<MeshTemplateAnimationDefinition> animations_;
    float animationScale_ = 1.0f;

    MeshGeometry* geometry_ = nullptr;
    MeshHierarchy* hierarchy_ = nullptr;
    BoundingBox4 effectiveCollisionBox_ = BoundingBox4::UNITCUBE3D;
    DynArray<AnimationResource*> animationResources_;
    uint32_t keptWords_[2] = {};
};

class MeshTemplate final : public MeshTemplateSchema {
public:
    Entity* CreateEntityInstance() override;
    // Preview draws through the renderer (RENDERTASK_DRAW_INSTANCED_MESH and
    // RENDERTASK_DRAW_MESH_WIREFRAME): 1, or 0 without geometry.
    int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra) override;
    int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags) override;
    // A change of "Animation tree definition" rebuilds the entities' controllers.
    void OnPropertyChanged(const char* propertyName) override;
    // The base's, and the materials' textures and shaders.
    void SetResourceFlags(uint32_t bits) override;

    // The geometry as drawn; null without geometry or for a geometry made
    // as data alone (SetGeometry with a MeshGeometry).
    MeshRenderData* GetRenderData() const;
    // A MeshRenderData: the geometry drawn.
    MeshGeometry* CreateGeometry() const override;
};
