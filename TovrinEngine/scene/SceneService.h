#pragma once
// SceneService: the scene side of the entity system as the engine object and
// the Game drive it - the template registry and the sector grid at start-up,
// the steps of a scene switch, the per-step services and the render pass's
// gathering. The scene module's implementation is EntitySceneService; the
// engine starts with an inert stand-in that reads no scene
// (Engine/composition/EngineSubsystems.h).
//
// Every operation defaults to doing nothing (and answering success), which is
// what the engine needs while a part of the scene side is missing.
// Application thread only.

#include "core/ids/GUID.h"

#include <cstdint>

struct BoundingBox4;
class Entity;

class SceneService {
public:
    virtual ~SceneService() = default;
    // --- engine start-up and shut-down --------------------------------------------
    virtual bool InitAnimationBuffer(uint32_t) { return true; }
    virtual void NewAnimationStep() {}
    virtual void ReleaseAnimationBuffer() {}
    virtual bool LoadTemplateRegistry() { return true; }
    virtual void UnloadTemplateRegistry() {}
    virtual void InitSectorGrid(const BoundingBox4&, float) {}
    // Looks the template up; applies it when it is a scene-parameter template.
    virtual void ApplyUISceneParameters(const GUID&) {}
    virtual void DestroyScene() {}
    // --- scene switching ------------------------------------------------------------------
    virtual void ClearScene() {}
    virtual void DestroyNetworkEntities() {}
    virtual void ReleaseAllTemplates() {}
    virtual bool LoadOptimizedTemplates(const char*, const char*) { return true; }
    // Reads "<directory>/<scene>.BinaryScene"; false when it cannot be read.
    virtual bool LoadBinaryScene(const char*, const char*) { return true; }
    virtual void SetSceneFileName(const char*) {}
    // OnInitialized for every entity (the game delegate hears of each through
    // the entity manager's game hooks), with the script initialisation pass;
    // flags of the scene switch.
    virtual void RunPostLoadPass(uint32_t) {}
    virtual void ActivateSceneRoot() {}
    virtual Entity* GetRootEntity() { return nullptr; }
    virtual void DeactivateSceneParameterOverrides() {}
    // --- logic steps -------------------------------------------------------------------
    virtual void UpdateTriggers() {}
    virtual void ClearTriggerTracking() {}
    virtual void UpdateEntityServices() {}
    virtual void UpdateWalkMap() {}
    virtual void RunTickList() {}
    virtual void RunSmoothTickList() {}
    virtual void RunStepAnimationList() {}
    virtual void RunFrameAnimationList() {}
    // --- render pass -------------------------------------------------------------------
    virtual void GatherVisibleEntities() {}
    virtual void PrepareVisibleEntities(uint32_t, uint32_t) {}
    virtual void SubmitVisibleEntities() {}
    virtual void SubmitPostEffectEntities() {}
    virtual void ClearVisibleEntities() {}
    virtual void ReleaseDynamicRenderingContexts() {}
    virtual void RecreateDynamicRenderingContexts() {}
};
