#pragma once
// EngineRendererHooks: the render thread's calls into the engine's drawing, as
// the running game installs them on the renderer. On top of the fonts and the
// profiler counters (ProfilerCounterHooks) it draws the gathered scene
// (SceneRenderPass: RENDERTASK_END_RENDERING, RENDERTASK_SUBMIT_LIGHT,
// RENDERTASK_BEGIN_SCENE, RENDERTASK_RENDER_SCENE and
// RENDERTASK_SUBMIT_RENDER_OBJECT), the scene environment's frame step, the outlines' composition, the debug drawing, the mesh tasks (instanced draws and
// wireframes) and the UI's render-side frame step (RENDERTASK_BEGIN_FRAME:
// the deferred deletions handed back to the application thread) and the
// particles (the pool from the project settings at GL initialisation, its
// device data, every emitter's frame update and the drawing of emitters
// that effects post).
//
// Render thread only, except construction and destruction (while the
// renderer does not use the hooks).

#include "render/profiler/ProfilerOverlay.h"
#include "scene/SceneRenderPass.h"

class EngineRendererHooks : public ProfilerCounterHooks {
public:
    void CreateParticlePoolDeviceData(TovrinRenderer& renderer) override;
    void ReleaseParticlePoolDeviceData(TovrinRenderer& renderer) override;
    // Close: the particle pool goes with the gathering arrays.
    void FreeGatheringArrays(TovrinRenderer& renderer) override;
    void UpdateParticles(TovrinRenderer& renderer, const FrameClocks& clocks) override;
    // Every playing effect's step (scene/sfx).
    void AdvanceSFX(TovrinRenderer& renderer, const FrameClocks& clocks) override;
    void DrawParticleEmitter(TovrinRenderer& renderer, ParticleEmitter* emitter, const Matrix& matrix,
                             const Vector& color) override;
    void CreateDependentDeviceData(TovrinRenderer& renderer) override;
    void ReleaseDependentDeviceData(TovrinRenderer& renderer) override;

    void BeginScene(TovrinRenderer& renderer) override;
    void SubmitRenderObject(TovrinRenderer& renderer, EntityRenderingContext* object, uint32_t flags) override;
    void SubmitLight(TovrinRenderer& renderer, RenderLight* light) override;
    void RenderScene(TovrinRenderer& renderer, const Vector& clearColor, uint32_t renderFlags,
                     uint8_t target) override;
    void EndRendering(TovrinRenderer& renderer) override;
    void TickSceneLightmaps(TovrinRenderer& renderer, const FrameClocks& clocks) override;
    void RenderPostprocess(TovrinRenderer& renderer, uint32_t effectFlags) override;
    bool IsPostprocessCaptureActive(const TovrinRenderer& renderer) const override;
    bool UsesSceneColorTexture(const TovrinRenderer& renderer) const override;
    void ClearOutlineCells(TovrinRenderer& renderer) override;
    void UpdateUIRenderSide(TovrinRenderer& renderer, const FrameClocks& clocks) override;

    void DrawDebugBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix,
                      const Vector& color) override;
    void DrawDebugSolidBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color,
                           uint8_t mirrored, uint8_t depthTest) override;
    void DrawDebugSphere(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color) override;
    void DrawInstancedMesh(TovrinRenderer& renderer, const InstancedMeshTaskPayload& payload) override;
    void DrawMeshWireframe(TovrinRenderer& renderer, MeshRenderData* mesh, const Matrix& matrix, const Vector& color,
                           const Matrix3x4* bones, uint32_t boneCount) override;

    // The frame's gathering (render thread).
    const SceneRenderPass& GetScenePass() const { return scenePass_; }

private:
    SceneRenderPass scenePass_;
};
