#pragma once
// SceneEntity: the root of every scene. The entity manager makes a fresh one
// at each reset (Install sets the manager's root factory), every entity
// without a parent hangs below it, and the binary scene stores its own
// properties first. It carries what belongs to the scene as a whole: the
// active scene-parameter box, the floor of the world box, the lightmap size
// and a few switches read by the game and the renderer. It is never drawn.
//
// Application thread only.

#include "core/ids/GUID.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"

#include <cstdint>

enum SceneLightmapResolution : uint32_t {
    SCENELIGHTMAP_2048 = 0,
    SCENELIGHTMAP_1024 = 1,
    SCENELIGHTMAP_512 = 2,
};

class SceneEntity : public Entity {
public:
    // Hidden, with the defaults of a new scene.
    SceneEntity();
    ~SceneEntity() override;

    TOVRIN_REFLECTED_CLASS(SceneEntity)
    // Both apply "Universe bbox min y" to the world when this is the root.
    void OnPropertyChanged(const char* propertyName) override;
    void OnAfterDeserialize(uint32_t flags) override;
    // The root is never drawn.
    bool RenderWithoutContext(uint32_t) override { return true; }

    // Makes the entity manager build its roots as SceneEntity (start-up).
    static void Install();

    // After a scene is loaded: activates the scene-parameter box named by
    // "Active scene param box" (flags 2, no blending), or tells the renderer
    // to use no parameter set when there is none.
    void ActivateSceneParameters();
    // The world box floor, the entity manager's sector cells and the
    // renderer's become "Universe bbox min y" (only for the manager's root).
    void ApplyWorldFloor();

    const GUID& GetActiveSceneParamBox() const { return activeSceneParamBox_; }
    void SetActiveSceneParamBox(const GUID& guid) { activeSceneParamBox_ = guid; }
    bool RequiresCommonResources() const { return requiresCommonResources_; }
    bool AllowsMeshOptimization() const { return allowMeshOptimization_; }
    float GetUniverseMinY() const { return universeMinY_; }
    void SetUniverseMinY(float y) { universeMinY_ = y; }
    const NameString& GetSceneTag() const { return sceneTag_; }
    uint32_t GetLightmapResolution() const { return lightmapResolution_; }

    // The manager's root when it is a SceneEntity, else null.
    static SceneEntity* GetRoot();

private:
    GUID activeSceneParamBox_;
    bool requiresCommonResources_ = true;
    bool allowMeshOptimization_ = true;
    float universeMinY_ = -25.0f;
    NameString sceneTag_;
    uint32_t lightmapResolution_ = SCENELIGHTMAP_2048;
};
