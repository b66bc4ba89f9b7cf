#include "scene/EntitySceneService.h"

#include "core/animation/AnimationBuffer.h"
#include "core/base/GameConsole.h"
#include "core/profiler/ProfilerService.h"
#include "render/TovrinRenderer.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTemplate.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersEntity.h"
#include "scene/SceneParametersTemplate.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "scene/VisibleEntities.h"
#include "scene/WalkMap.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/services/EntityInitPasses.h"

namespace {

// Profiler counter of the visible entities of a pass.
constexpr int kVisibleEntitiesCounter = PROFILER_VISIBLEENTITIES;

}  // namespace

EntitySceneService::EntitySceneService(SceneSequenceReader* sequences, ProfilerService* profiler)
    : sequences_(sequences), profiler_(profiler)
{
}

// --- engine start-up and shut-down ---------------------------------------------------------------

// The mesh code's per-step scratch ring (skinned collision vertices).
bool EntitySceneService::InitAnimationBuffer(uint32_t bytes)
{
    gAnimationBuffer.Init(bytes);
    return true;
}

void EntitySceneService::NewAnimationStep()
{
    gAnimationBuffer.NewStep();
}

void EntitySceneService::ReleaseAnimationBuffer()
{
    gAnimationBuffer.Release();
}

bool EntitySceneService::LoadTemplateRegistry()
{
    TemplateRegistry::Load(true);
    return TemplateRegistry::IsLoaded();
}

void EntitySceneService::UnloadTemplateRegistry()
{
    TemplateRegistry::Unload();
}

void EntitySceneService::PostRendererGrid()
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer)
        return;
    const BoundingBox4& world = gEntityManager.GetWorldBox();
    renderer->SetSectorGrid(world, uint32_t(gEntityManager.GetCellSize()));
}

void EntitySceneService::InitSectorGrid(const BoundingBox4& world, float cellSize)
{
    gEntityManager.InitSectorGrid(world, cellSize);
    // A new root keeps the floor of a new scene, whatever the last scene set.
    if (SceneEntity* root = SceneEntity::GetRoot())
        root->ApplyWorldFloor();
    PostRendererGrid();
}

void EntitySceneService::ApplyUISceneParameters(const GUID& templateGuid)
{
    if (templateGuid.IsZero())
        return;
    EntityTemplate* found = TemplateRegistry::FindTemplateByGUID(templateGuid, TEMPLATELOAD_CREATE);
    if (auto* parameters = dynamic_cast<SceneParametersTemplate*>(found))
        parameters->ApplyRenderParameters();
}

void EntitySceneService::DestroyScene()
{
    gEntityManager.DestroyScene();
}

// --- scene switching ----------------------------------------------------------------------------------

void EntitySceneService::ClearScene()
{
    // The render objects of the old scene are released (posted) before the
    // renderer's grid is rebuilt, so they leave the old cells first.
    gEntityManager.ClearScene();
    if (SceneEntity* root = SceneEntity::GetRoot())
        root->ApplyWorldFloor();
    PostRendererGrid();
}

void EntitySceneService::DestroyNetworkEntities()
{
    gEntityManager.NetDestroyAll();
}

void EntitySceneService::ReleaseAllTemplates()
{
    TemplateRegistry::ReleaseAllTemplates();
}

bool EntitySceneService::LoadOptimizedTemplates(const char* sceneName, const char* directory)
{
    TemplateRegistry::LoadOptimizedTemplates(sceneName, directory);
    return true;
}

bool EntitySceneService::LoadBinaryScene(const char* sceneName, const char* directory)
{
    const bool loaded = BinaryScene::Load(gEntityManager, sceneName, directory,
                                          BINARYSCENELOAD_WALKMAP | BINARYSCENELOAD_SEQUENCES, 0, this, &lastStats_);
    if (!loaded) {
        // Whatever a refused file left behind goes: the scene is the fresh root alone.
        ClearScene();
        return false;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES,
                    "EntityManager: scene %s loaded with %u entities (%u records skipped)%s",
                    sceneName ? sceneName : "", lastStats_.entitiesCreated, lastStats_.recordsSkipped,
                    lastStats_.walkMap ? ", with a walk map" : "");
    return true;
}

bool EntitySceneService::ReadSceneSequences(const uint8_t* data, uint32_t size)
{
    return sequences_ && sequences_->ReadSceneSequences(data, size);
}

void EntitySceneService::SetSceneFileName(const char* name)
{
    gEntityManager.SetSceneFileName(name);
}

void EntitySceneService::RunPostLoadPass(uint32_t switchFlags)
{
    // The Game's initialisation is the first post-load pass: tracking starts
    // with it. The delegate hears of each entity through the entity
    // manager's game hooks.
    TriggerTracking::Enable();
    constexpr uint32_t kMultiplayerClientSwitch = 2;
    RunPostLoadEntityPass((switchFlags & kMultiplayerClientSwitch) != 0);
}

void EntitySceneService::ActivateSceneRoot()
{
    if (SceneEntity* root = SceneEntity::GetRoot())
        root->ActivateSceneParameters();
}

Entity* EntitySceneService::GetRootEntity()
{
    return gEntityManager.GetRootEntity();
}

void EntitySceneService::DeactivateSceneParameterOverrides()
{
    SceneParametersEntity::DeactivateOverrideParams();
}

// --- logic steps -----------------------------------------------------------------------------------------

void EntitySceneService::UpdateTriggers()
{
    TriggerTracking::ProcessPending();
}

void EntitySceneService::ClearTriggerTracking()
{
    TriggerTracking::Shutdown();
}

// Sound proxies and scheduled calls run from the Game's update lists, which
// own their clocks; nothing is left for the scene side to do per step.
void EntitySceneService::UpdateEntityServices()
{
}

void EntitySceneService::UpdateWalkMap()
{
    if (auto* walkMap = static_cast<WalkMap*>(gEntityManager.GetWalkMap()))
        walkMap->Update();
}

// The tick and animation lists belong to the Game (its update lists).
void EntitySceneService::RunTickList()
{
}

void EntitySceneService::RunSmoothTickList()
{
}

void EntitySceneService::RunStepAnimationList()
{
}

void EntitySceneService::RunFrameAnimationList()
{
}

// --- render pass ---------------------------------------------------------------------------------------------

void EntitySceneService::GatherVisibleEntities()
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer)
        return;
    VisibleEntities::Gather(gEntityManager, renderer->GetAppFrustum(), renderer->GetSettings().gfxQualityLevel,
                            gatherFlags_, 0);
}

void EntitySceneService::PrepareVisibleEntities(uint32_t entityFlagMask, uint32_t blockRenderingMask)
{
    blockRenderingMask_ = blockRenderingMask;
    VisibleEntities::RemoveBlocked(gEntityManager, blockRenderingMask);
    VisibleEntities::Prepare(gEntityManager, entityFlagMask | gatherFlags_, blockRenderingMask);
}

void EntitySceneService::SubmitVisibleEntities()
{
    const uint32_t count =
        VisibleEntities::Submit(gEntityManager, gatherFlags_, blockRenderingMask_, Vector(0, 0, 0, 0), 0);
    if (profiler_)
        profiler_->SetCounter(kVisibleEntitiesCounter, float(count));
}

void EntitySceneService::SubmitPostEffectEntities()
{
    VisibleEntities::SubmitPostEffect(gEntityManager, 0);
}

void EntitySceneService::ClearVisibleEntities()
{
    VisibleEntities::Clear(gEntityManager);
}

void EntitySceneService::ReleaseDynamicRenderingContexts()
{
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
        entity->ReleaseDynamicRenderingContext();
}

void EntitySceneService::RecreateDynamicRenderingContexts()
{
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
        entity->RecreateDynamicRenderingContext();
}
