#pragma once
// Where the render thread hands work to the subsystems built on top of the
// renderer's core: scene gathering and passes, the post-process chain, fonts,
// meshes, particles, SFX, scene parameters, the UI's render side and the
// profiler. The task stream parses every payload itself (so no task's bytes
// are ever misread, whatever is installed); what the task means beyond the
// core is one call here. Every operation defaults to doing nothing, which is
// what the renderer does while the subsystem does not exist.
//
// All operations run on the render thread with the GL context current.
// Pointers in the payloads are the application-side objects the tasks carry;
// their owners' release rules keep them alive until the task has run.

#include "core/math/BoundingBox4.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class TovrinRenderer;
class BinFont;
class EntityRenderingContext;
class MeshRenderData;
class ParticleEmitter;
class RenderLight;

// The three game clocks of BeginFrame (RENDERTASK_BEGIN_FRAME): A the engine clock, B and C
// the game's smoothed clocks; each a tick count and the step in seconds.
struct FrameClocks {
    uint64_t clockA = 0;
    float stepA = 0.0f;
    uint64_t clockB = 0;
    float stepB = 0.0f;
    uint64_t clockC = 0;
    float stepC = 0.0f;
};

// RENDERTASK_SET_CAMERA: the camera as the application thread set it.
struct CameraTaskPayload {
    Matrix view;
    Matrix projection;
    Matrix world;
    Vector planes[FRUSTUMPLANE_COUNT];
};

// RENDERTASK_DRAW_TEXT: one line of text in a font.
struct TextTaskPayload {
    BinFont* font = nullptr;
    Matrix matrix;
    Vector color;
    uint32_t blendMode = 0;      // a BlendMode
    uint32_t depthFunction = 0;  // a DepthFunction, 0: always
    uint8_t flip = 0;            // culls the other face
    const char* text = nullptr;  // not terminated; valid during the call only
    uint32_t length = 0;
};

// RENDERTASK_DRAW_INSTANCED_MESH and RENDERTASK_DRAW_INSTANCED_MESH_BONES: one instance of a mesh.
struct InstancedMeshTaskPayload {
    MeshRenderData* mesh = nullptr;
    Matrix instance;
    Matrix second;
    Vector color;
    uint32_t presetIndex = 0;
    uint8_t mirrored = 0;
    const Matrix3x4* bones = nullptr;  // valid during the call only
    uint32_t boneCount = 0;
};

class RendererHooks {
public:
    virtual ~RendererHooks() = default;

    // --- device data -------------------------------------------------------------
    // GL initialisation (RENDERTASK_INITIALIZE_DEVICE) and close (RENDERTASK_CLOSE): the gathering arrays.
    virtual void CreateGatheringArrays(TovrinRenderer&) {}
    virtual void FreeGatheringArrays(TovrinRenderer&) {}
    // GL initialisation, then device release (RENDERTASK_RELEASE_DEVICE_RESOURCES), in this order each:
    // particle pool, fonts (the quad batch belongs to the core).
    virtual void CreateParticlePoolDeviceData(TovrinRenderer&) {}
    virtual void CreateFontDeviceData(TovrinRenderer&) {}
    virtual void ReleaseParticlePoolDeviceData(TovrinRenderer&) {}
    virtual void ReleaseFontDeviceData(TovrinRenderer&) {}
    // After the shared device buffers are created (resume), before they are
    // released (pause): profiler overlay, particle drawing, post-process
    // chain, graph renderer, instanced draw batch, fake shadows, in this order.
    virtual void CreateDependentDeviceData(TovrinRenderer&) {}
    virtual void ReleaseDependentDeviceData(TovrinRenderer&) {}

    // --- frame -------------------------------------------------------------------
    // RENDERTASK_BEGIN_FRAME: particle and SFX simulation (unless flag bit 0), then always
    // the scene parameters' tick and the UI's render-side update.
    virtual void UpdateParticles(TovrinRenderer&, const FrameClocks&) {}
    virtual void AdvanceSFX(TovrinRenderer&, const FrameClocks&) {}
    virtual void TickSceneLightmaps(TovrinRenderer&, const FrameClocks&) {}
    virtual void UpdateUIRenderSide(TovrinRenderer&, const FrameClocks&) {}

    // --- scene (camera, gathering, passes) -----------------------------------------
    virtual void SetCamera(TovrinRenderer&, const CameraTaskPayload&) {}
    virtual void BeginScene(TovrinRenderer&) {}
    virtual void SubmitRenderObject(TovrinRenderer&, EntityRenderingContext*, uint32_t /*flags*/) {}
    virtual void SubmitLight(TovrinRenderer&, RenderLight*) {}
    virtual void RenderScene(TovrinRenderer&, const Vector&, uint32_t /*renderFlags*/, uint8_t /*target*/) {}
    // RENDERTASK_END_RENDERING: empties the gathering lists (the core unbinds the textures).
    virtual void EndRendering(TovrinRenderer&) {}

    // --- post-process chain -----------------------------------------------------------
    virtual void RenderPostprocess(TovrinRenderer&, uint32_t /*effectFlags*/) {}
    virtual void ClearOutlineCells(TovrinRenderer&) {}
    // Whether the scene goes to the quarter scene target this frame (a
    // blurred frame behind a modal screen is captured or shown).
    virtual bool IsPostprocessCaptureActive(const TovrinRenderer&) const { return false; }
    // Whether the scene goes to the scene colour target (when it exists):
    // the chain that composes the screen from it is ready.
    virtual bool UsesSceneColorTexture(const TovrinRenderer&) const { return false; }

    // --- drawing carried by tasks --------------------------------------------------------
    virtual void DrawText(TovrinRenderer&, const TextTaskPayload&) {}
    virtual void DrawDebugBox(TovrinRenderer&, const BoundingBox4&, const Matrix&, const Vector& /*color*/) {}
    virtual void DrawDebugSolidBox(TovrinRenderer&, const BoundingBox4&, const Matrix&, const Vector& /*color*/,
                                   uint8_t /*mirrored*/, uint8_t /*depthTest*/)
    {
    }
    virtual void DrawDebugSphere(TovrinRenderer&, const Matrix&, const Vector& /*color*/) {}
    virtual void DrawInstancedMesh(TovrinRenderer&, const InstancedMeshTaskPayload&) {}
    virtual void DrawMeshWireframe(TovrinRenderer&, MeshRenderData*, const Matrix&, const Vector& /*color*/,
                                   const Matrix3x4* /*bones*/, uint32_t /*boneCount*/)
    {
    }
    virtual void DrawParticleEmitter(TovrinRenderer&, ParticleEmitter*, const Matrix&, const Vector& /*color*/) {}

    // --- profiler counters -------------------------------------------------------------
    virtual void BeginProfilerSample(uint32_t /*counter*/) {}
    virtual void EndProfilerSample(uint32_t /*counter*/) {}
    virtual void SetProfilerCounter(uint32_t /*counter*/, float /*value*/) {}
};
