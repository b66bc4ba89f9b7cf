#include "Engine/EngineRendererHooks.h"

#include "scene/sfx/SFXRenderObject.h"

#include "render/effects/DebugDrawing.h"
#include "render/effects/FakeShadows.h"
#include "render/effects/Postprocess.h"
#include "core/config/ProjectConfig.h"
#include "render/mesh/MeshRenderHooks.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleEmitter.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/roads/GraphRenderingContext.h"
#include "ui/UIElement.h"

void EngineRendererHooks::CreateParticlePoolDeviceData(TovrinRenderer& renderer)
{
    if (!gParticlePool.IsStarted())
        gParticlePool.Start(gProjectConfig.GetMaxParticles(), gProjectConfig.GetParticlesPerSystem(),
                            gProjectConfig.IsParticlePausingEnabled());
    gParticlePool.CreateDeviceData(renderer);
}

void EngineRendererHooks::ReleaseParticlePoolDeviceData(TovrinRenderer&)
{
    gParticlePool.ReleaseDeviceData();
}

void EngineRendererHooks::FreeGatheringArrays(TovrinRenderer&)
{
    gParticlePool.Stop();
}

void EngineRendererHooks::AdvanceSFX(TovrinRenderer&, const FrameClocks& clocks)
{
    SFXRenderObject::AdvanceAll(clocks);
}

void EngineRendererHooks::UpdateParticles(TovrinRenderer& renderer, const FrameClocks& clocks)
{
    constexpr uint32_t kUpdateSection = 11;
    constexpr uint32_t kLoadFactorCounter = 13;
    ParticleFrame frame;
    frame.stepA = clocks.stepA;
    frame.stepB = clocks.stepB;
    frame.stepC = clocks.stepC;
    frame.qualityLevel = renderer.GetSettings().gfxQualityLevel;
    frame.frameCounter = renderer.GetFramesCompleted();
    BeginProfilerSample(kUpdateSection);
    gParticlePool.UpdateAll(frame);
    EndProfilerSample(kUpdateSection);
    SetProfilerCounter(kLoadFactorCounter, gParticlePool.GetLoadFactor());
}

void EngineRendererHooks::DrawParticleEmitter(TovrinRenderer& renderer, ParticleEmitter* emitter, const Matrix& matrix,
                                              const Vector& color)
{
    if (emitter)
        emitter->Draw(renderer, matrix, color);
}

void EngineRendererHooks::CreateDependentDeviceData(TovrinRenderer& renderer)
{
    gPostprocess.CreateDeviceData(renderer);
    GraphRenderingContext::CreateSharedBuffers(renderer);
    gFakeShadowBatch.CreateDeviceData(renderer);
    DebugDrawing::CreateDeviceData(renderer);
}

void EngineRendererHooks::ReleaseDependentDeviceData(TovrinRenderer&)
{
    gPostprocess.ReleaseDeviceData();
    GraphRenderingContext::DestroySharedBuffers();
    gFakeShadowBatch.ReleaseDeviceData();
    DebugDrawing::ReleaseDeviceData();
}

void EngineRendererHooks::DrawDebugBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix,
                                       const Vector& color)
{
    DebugDrawing::DrawBox(renderer, box, matrix, color);
}

void EngineRendererHooks::DrawDebugSolidBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix,
                                            const Vector& color, uint8_t mirrored, uint8_t depthTest)
{
    DebugDrawing::DrawSolidBox(renderer, box, matrix, color, mirrored, depthTest);
}

void EngineRendererHooks::DrawDebugSphere(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color)
{
    DebugDrawing::DrawSphere(renderer, matrix, color);
}

void EngineRendererHooks::BeginScene(TovrinRenderer&)
{
    scenePass_.StartGathering();
}

void EngineRendererHooks::SubmitRenderObject(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags)
{
    scenePass_.Submit(renderer, object, flags);
}

void EngineRendererHooks::SubmitLight(TovrinRenderer&, RenderLight* light)
{
    scenePass_.SubmitLight(light);
}

void EngineRendererHooks::RenderScene(TovrinRenderer& renderer, const Vector& clearColor, uint32_t renderFlags,
                                      uint8_t target)
{
    scenePass_.RenderScene(renderer, clearColor, renderFlags, target);
}

void EngineRendererHooks::EndRendering(TovrinRenderer&)
{
    scenePass_.EndRendering();
}

void EngineRendererHooks::RenderPostprocess(TovrinRenderer& renderer, uint32_t effectFlags)
{
    gPostprocess.Render(renderer, effectFlags);
}

bool EngineRendererHooks::IsPostprocessCaptureActive(const TovrinRenderer&) const
{
    return gPostprocess.IsCaptureActive();
}

bool EngineRendererHooks::UsesSceneColorTexture(const TovrinRenderer&) const
{
    return gPostprocess.IsChainReady();
}

void EngineRendererHooks::ClearOutlineCells(TovrinRenderer&)
{
    gPostprocess.ClearOutlineCells();
}

void EngineRendererHooks::TickSceneLightmaps(TovrinRenderer& renderer, const FrameClocks& clocks)
{
    gSceneLightmaps.Tick(renderer, clocks);
}

void EngineRendererHooks::UpdateUIRenderSide(TovrinRenderer&, const FrameClocks&)
{
    UIElement::HandOverPendingDeletion();
}

void EngineRendererHooks::DrawInstancedMesh(TovrinRenderer& renderer, const InstancedMeshTaskPayload& payload)
{
    DrawInstancedMeshTask(renderer, payload);
}

void EngineRendererHooks::DrawMeshWireframe(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& matrix,
                                            const Vector& color, const Matrix3x4* bones, uint32_t boneCount)
{
    DrawMeshWireframeTask(renderer, mesh, matrix, color, bones, boneCount);
}
