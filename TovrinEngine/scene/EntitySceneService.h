#pragma once
// EntitySceneService: the scene side of the engine (scene/SceneService.h) on
// the entity manager, the template registry, binary scenes, triggers, scene
// parameter sets and the renderer. The engine's composition root
// (Engine/composition/Modules.h) makes one at start-up, after RegisterSceneClasses
// (scene/SceneClasses.h), hands it where a scene's sequence block goes and
// the profiler it counts visible entities on, and installs it as the
// engine's scene service.
//
// Operations whose subsystem does not exist yet (the animation buffer, the
// per-step entity services of sound proxies and schedulers, which the Game's
// update lists drive) do nothing here and say so where they stand.
//
// Application thread only.

#include "scene/BinaryScene.h"
#include "scene/SceneService.h"

#include <cstdint>

class ProfilerService;

class EntitySceneService : public SceneService, private SceneSequenceReader {
public:
    // sequences: where a scene's sequence block goes (null: it is not read);
    // profiler: the visible-entities counter (null: not counted).
    explicit EntitySceneService(SceneSequenceReader* sequences = nullptr, ProfilerService* profiler = nullptr);

    // --- engine start-up and shut-down --------------------------------------------
    bool InitAnimationBuffer(uint32_t bytes) override;
    void NewAnimationStep() override;
    void ReleaseAnimationBuffer() override;
    // TemplateRegistry::Load in game mode ("Templates/TemplateInfo.Bin").
    bool LoadTemplateRegistry() override;
    void UnloadTemplateRegistry() override;
    // The entity manager's grid and the renderer's over the same box and cells.
    void InitSectorGrid(const BoundingBox4& world, float cellSize) override;
    void ApplyUISceneParameters(const GUID& templateGuid) override;
    void DestroyScene() override;
    // --- scene switching ---------------------------------------------------------------------
    // A fresh root with the default world floor; the renderer's grid rebuilt.
    void ClearScene() override;
    void DestroyNetworkEntities() override;
    void ReleaseAllTemplates() override;
    bool LoadOptimizedTemplates(const char* sceneName, const char* directory) override;
    // Load flags 3 (walk map and sequences), deserialisation flags 0; logs
    // the entity count. A refused scene leaves a fresh, empty scene.
    bool LoadBinaryScene(const char* sceneName, const char* directory) override;
    void SetSceneFileName(const char* name) override;
    // Trigger tracking on, then the post-load entity pass.
    void RunPostLoadPass(uint32_t switchFlags) override;
    void ActivateSceneRoot() override;
    Entity* GetRootEntity() override;
    void DeactivateSceneParameterOverrides() override;
    // --- logic steps -----------------------------------------------------------------------------
    void UpdateTriggers() override;
    void ClearTriggerTracking() override;
    void UpdateEntityServices() override;
    void UpdateWalkMap() override;
    void RunTickList() override;
    void RunSmoothTickList() override;
    void RunStepAnimationList() override;
    void RunFrameAnimationList() override;
    // --- render pass -------------------------------------------------------------------------------
    // Gathers with the renderer's camera frustum and quality level.
    void GatherVisibleEntities() override;
    // The view's block mask is known here: blocked entities leave the list first.
    void PrepareVisibleEntities(uint32_t entityFlagMask, uint32_t blockRenderingMask) override;
    void SubmitVisibleEntities() override;
    void SubmitPostEffectEntities() override;
    void ClearVisibleEntities() override;
    void ReleaseDynamicRenderingContexts() override;
    void RecreateDynamicRenderingContexts() override;

    // The entities of the last loaded scene (its records that became entities).
    uint32_t GetLastSceneEntityCount() const { return lastStats_.entitiesCreated; }
    const BinarySceneStats& GetLastSceneStats() const { return lastStats_; }

private:
    bool ReadSceneSequences(const uint8_t* data, uint32_t size) override;
    void PostRendererGrid();

    SceneSequenceReader* sequences_;
    ProfilerService* profiler_;
    BinarySceneStats lastStats_;
    uint32_t blockRenderingMask_ = 0;
    uint32_t gatherFlags_ = 0;
};
