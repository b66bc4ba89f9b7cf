// The posting operations of TovrinRenderer: each writes one task into the
// current batch (application thread only). Payload sizes are computed from
// the field types, so pointers travel at the host's width.

#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"

#include <cerrno>
#include <ctime>

namespace {

// The fixed part of an instanced-mesh task: mesh pointer, two matrices, the
// carried box, colour, preset index, mirrored byte.
constexpr uint32_t kInstancedMeshFixedBytes = kPointerBytes + 2 * kMatrixBytes + kBoxBytes + kVectorBytes + 4 + 1;
constexpr uint32_t kWireframeFixedBytes = kPointerBytes + kMatrixBytes + kVectorBytes;
constexpr uint32_t kTextFixedBytes = kPointerBytes + kMatrixBytes + kVectorBytes + 4 + 4 + 4 + 1;
// Bone arrays carry their count before the 16-aligned array.
constexpr uint32_t kBoneArrayOverhead = 4 + kRenderTaskArrayAlignBytes;

// How many bone matrices fit one batch behind a fixed part; logs a cut.
uint32_t FitBones(const char* operation, uint32_t fixedBytes, uint32_t boneCount)
{
    const uint32_t room = (kRenderTaskMaxPayload - fixedBytes - kBoneArrayOverhead) / uint32_t(sizeof(Matrix3x4));
    if (boneCount <= room)
        return boneCount;
    gConsole.PrintWarningf(CHANNEL_ENGINE,
                           "TovrinRenderer: %s carries %u bone matrices; only %u fit one task batch, the rest "
                           "are cut",
                           operation, boneCount, room);
    return room;
}

void SleepMilliseconds(long milliseconds)
{
    timespec ts{0, milliseconds * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

void TovrinRenderer::PostEmpty(uint32_t code)
{
    BeginTask(code, 0);
}

void TovrinRenderer::PostU32(uint32_t code, uint32_t value)
{
    if (BeginTask(code, 4))
        WriteTaskValue(value);
}

void TovrinRenderer::PostFloat(uint32_t code, float value)
{
    if (BeginTask(code, 4))
        WriteTaskValue(value);
}

void TovrinRenderer::PostPointer(uint32_t code, const void* pointer)
{
    if (BeginTask(code, kPointerBytes))
        WriteTaskValue(pointer);
}

void TovrinRenderer::ReleaseDeviceResources()
{
    PostEmpty(RENDERTASK_RELEASE_DEVICE_RESOURCES);
}

void TovrinRenderer::ChangeScreenResolution(uint32_t value, uint32_t width, uint32_t height, bool semiResolution,
                                            uint8_t flag)
{
    if (!started_)
        return;
    Flush(1);
    if (resourceManagerSync_)
        resourceManagerSync_(resourceManagerSyncContext_);
    // Resources the resource manager just queued must be created at the old
    // size before the description changes.
    while (!resourceQueue_.IsRingEmpty() && IsRunning())
        SleepMilliseconds(30);
    ScreenDescription description;
    ComputeScreenDescription(settings_, width, height, semiResolution, flag, storedWidth_, storedHeight_, description);
    if (BeginTask(RENDERTASK_CHANGE_SCREEN_RESOLUTION, 4 + uint32_t(sizeof(ScreenDescription)))) {
        WriteTaskValue(value);
        WriteTaskValue(description);
    }
    Flush(1);
}

void TovrinRenderer::SetSectorGrid(const BoundingBox4& box, uint32_t cellSize)
{
    if (!BeginTask(RENDERTASK_SET_SECTOR_GRID, kBoxBytes + 4))
        return;
    WriteTaskValue(box);
    WriteTaskValue(cellSize);
}

void TovrinRenderer::SetSectorGridFloor(float height)
{
    PostFloat(RENDERTASK_SET_SECTOR_GRID_FLOOR, height);
}

void TovrinRenderer::RequestSettingsRefresh()
{
    PostEmpty(RENDERTASK_REQUEST_SETTINGS_REFRESH);
}

void TovrinRenderer::Pause()
{
    PostEmpty(RENDERTASK_PAUSE);
}

void TovrinRenderer::Resume()
{
    PostEmpty(RENDERTASK_RESUME);
}

void TovrinRenderer::SetUIScreen(LoadingScreenInterface* screen, uint8_t ignored, uint8_t postProcess)
{
    if (!BeginTask(RENDERTASK_SET_UI_SCREEN, kPointerBytes + 2))
        return;
    WriteTaskValue(screen);
    WriteTaskValue(ignored);
    WriteTaskValue(postProcess);
}

void TovrinRenderer::SetBlackScreen(bool on)
{
    PostU32(RENDERTASK_BLACK_SCREEN, on ? 1u : 0u);
}

void TovrinRenderer::InvalidateStateStamp()
{
    PostEmpty(RENDERTASK_INVALIDATE_STATE_STAMP);
}

void TovrinRenderer::SetSceneInfo(const BoundingBox4& box, uint32_t renderFlags)
{
    if (!BeginTask(RENDERTASK_SET_SCENE_INFO, kBoxBytes + 4))
        return;
    WriteTaskValue(box);
    WriteTaskValue(renderFlags);
}

void TovrinRenderer::BeginRenderTarget(uint8_t target)
{
    if (!BeginTask(RENDERTASK_BEGIN_RENDER_TARGET, 4 + 1 + 1))
        return;
    WriteTaskValue(uint32_t(0));
    WriteTaskValue(uint8_t(0));
    WriteTaskValue(target);
}

void TovrinRenderer::EndRendering()
{
    PostEmpty(RENDERTASK_END_RENDERING);
}

void TovrinRenderer::SetGameDelegate(SceneRenderHook* delegate)
{
    PostPointer(RENDERTASK_SET_GAME_DELEGATE, delegate);
}

void TovrinRenderer::SetFullScreenEffectFlags(uint32_t flags)
{
    PostU32(RENDERTASK_SET_FULL_SCREEN_EFFECT_FLAGS, flags);
}

void TovrinRenderer::SetRenderQueueEnabled(uint32_t queueIndex, bool on)
{
    if (!BeginTask(RENDERTASK_SET_RENDER_QUEUE_ENABLED, 4 + 1))
        return;
    WriteTaskValue(queueIndex);
    WriteTaskValue(uint8_t(on ? 1 : 0));
}

void TovrinRenderer::SetOutlineParams(const void* outlineParams40)
{
    if (outlineParams40 && BeginTask(RENDERTASK_SET_OUTLINE_PARAMS, kOutlineParamsBytes))
        WriteTaskBytes(outlineParams40, kOutlineParamsBytes);
}

void TovrinRenderer::SetUIOutlineParams(const void* outlineParams40)
{
    if (outlineParams40 && BeginTask(RENDERTASK_SET_UI_OUTLINE_PARAMS, kOutlineParamsBytes))
        WriteTaskBytes(outlineParams40, kOutlineParamsBytes);
}

void TovrinRenderer::ApplyFullScreenEffects(uint32_t effectFlags)
{
    if (!settings_.enableFullScreenEffects)
        effectFlags &= 1u;
    PostU32(RENDERTASK_APPLY_FULL_SCREEN_EFFECTS, effectFlags);
}

void TovrinRenderer::BeginUpscale()
{
    PostEmpty(RENDERTASK_BEGIN_UPSCALE);
}

void TovrinRenderer::SetShadowDebug(uint32_t gatherFlags, uint8_t shadowDebug)
{
    if (!BeginTask(RENDERTASK_SET_SHADOW_DEBUG, 4 + 1))
        return;
    WriteTaskValue(gatherFlags);
    WriteTaskValue(shadowDebug);
}

void TovrinRenderer::ClearOutlineCells()
{
    PostEmpty(RENDERTASK_CLEAR_OUTLINE_CELLS);
}

void TovrinRenderer::RenderOutlines()
{
    PostEmpty(RENDERTASK_RENDER_OUTLINES);
}

void TovrinRenderer::SetViewport(const RenderViewport& viewport)
{
    if (BeginTask(RENDERTASK_SET_VIEWPORT, uint32_t(sizeof(RenderViewport))))
        WriteTaskValue(viewport);
}

void TovrinRenderer::SetBrightness(float brightness)
{
    PostFloat(RENDERTASK_SET_BRIGHTNESS, brightness);
}

void TovrinRenderer::SetScreenScaleX(float value)
{
    PostFloat(RENDERTASK_SET_SCREEN_SCALE_X, value);
}

void TovrinRenderer::SetScreenScaleY(float value)
{
    PostFloat(RENDERTASK_SET_SCREEN_SCALE_Y, value);
}

void TovrinRenderer::UpdateAppCamera(const Matrix& view, const Matrix& projection, const Matrix& world)
{
    appCamera_.view = view;
    appCamera_.projection = projection;
    appCamera_.world = world;
    Matrix::Multiply(appViewProjection_, projection, view);  // the view applies first
    appInverseView_.Inverse(view);
    appInverseViewProjection_.Inverse(appViewProjection_);
    appFrustum_.Build(appViewProjection_);
}

void TovrinRenderer::PostCameraTask(const Matrix& view, const Matrix& projection, const Matrix& world)
{
    if (!BeginTask(RENDERTASK_SET_CAMERA, 3 * kMatrixBytes + FRUSTUMPLANE_COUNT * kVectorBytes))
        return;
    WriteTaskValue(view);
    WriteTaskValue(projection);
    WriteTaskValue(world);
    for (const Vector& plane : appFrustum_.Planes)
        WriteTaskValue(plane);
}

void TovrinRenderer::SetCamera(const Matrix& view, const Matrix& projection, const Matrix& world)
{
    UpdateAppCamera(view, projection, world);
    PostCameraTask(view, projection, world);
}

void TovrinRenderer::SetUIMatrices(const Matrix& view, const Matrix& projection, const Matrix& world,
                                   const Matrix& uiMatrixA, const Matrix& uiMatrixB)
{
    SetCamera(view, projection, world);
    if (!BeginTask(RENDERTASK_SET_UI_MATRICES, 2 * kMatrixBytes))
        return;
    WriteTaskValue(uiMatrixA);
    WriteTaskValue(uiMatrixB);
}

void TovrinRenderer::SetCameraFactor(float factor)
{
    PostFloat(RENDERTASK_SET_CAMERA_FACTOR, factor);
}

void TovrinRenderer::SetDeviceClass(uint32_t deviceClass)
{
    deviceClassNegation_ = deviceClass == 0 ? 1 : 0;
    postedDeviceClass_.store(deviceClass, std::memory_order_release);
    PostU32(RENDERTASK_SET_DEVICE_CLASS, deviceClass);
}

void TovrinRenderer::Clear(uint32_t mask, const Vector& color, float depth, uint32_t stencil)
{
    if (!BeginTask(RENDERTASK_CLEAR, 4 + kVectorBytes + 4 + 4))
        return;
    WriteTaskValue(mask);
    WriteTaskValue(color);
    WriteTaskValue(depth);
    WriteTaskValue(stencil);
}

void TovrinRenderer::SetOverlayByte(uint8_t value)
{
    if (BeginTask(RENDERTASK_SET_OVERLAY_BYTE, 1))
        WriteTaskValue(value);
}

void TovrinRenderer::SubmitLight(RenderLight* light)
{
    PostPointer(RENDERTASK_SUBMIT_LIGHT, light);
}

bool TovrinRenderer::BeginObjectCommand(RenderCommandHandler handler, uint32_t command, const void* object,
                                        uint32_t argumentBytes)
{
    if (!handler) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: object command %u without a handler", command);
        return false;
    }
    if (!BeginTask(RENDERTASK_OBJECT_COMMAND, kRenderCommandHeaderBytes + argumentBytes))
        return false;
    WriteTaskValue(handler);
    WriteTaskValue(uint32_t(0));
    WriteTaskValue(command);
    WriteTaskValue(object);
    return true;
}

void TovrinRenderer::BeginScene()
{
    PostEmpty(RENDERTASK_BEGIN_SCENE);
}

void TovrinRenderer::RenderScene(const Vector& clearColor, uint32_t renderFlags, uint8_t target)
{
    if (!BeginTask(RENDERTASK_RENDER_SCENE, kVectorBytes + 4 + 1))
        return;
    WriteTaskValue(clearColor);
    WriteTaskValue(renderFlags);
    WriteTaskValue(target);
}

void TovrinRenderer::ReleaseObjectInFrame(TovrinRendererObject* object)
{
    PostPointer(RENDERTASK_RELEASE_OBJECT, object);
}

void TovrinRenderer::FinishGPU()
{
    PostEmpty(RENDERTASK_FINISH_GPU);
}

void TovrinRenderer::DrawDebugBox(const BoundingBox4& box, const Matrix& matrix, const Vector& color)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_BOX, kBoxBytes + kMatrixBytes + kVectorBytes))
        return;
    WriteTaskValue(box);
    WriteTaskValue(matrix);
    WriteTaskValue(color);
}

void TovrinRenderer::DrawDebugSolidBox(const BoundingBox4& box, const Matrix& matrix, const Vector& color,
                                       uint8_t mirrored, uint8_t depthTest)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_SOLID_BOX, kBoxBytes + kMatrixBytes + kVectorBytes + 2))
        return;
    WriteTaskValue(box);
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(mirrored);
    WriteTaskValue(depthTest);
}

void TovrinRenderer::DrawDebugSphere(const Matrix& matrix, const Vector& color)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_SPHERE, kMatrixBytes + kVectorBytes))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
}

void TovrinRenderer::DrawDebugPointLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_POINT_LIGHT, kMatrixBytes + kVectorBytes + 2 * 4))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(minFalloff);
    WriteTaskValue(maxFalloff);
}

void TovrinRenderer::DrawDebugSpotLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff,
                                        float spotWidth)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_SPOT_LIGHT, kMatrixBytes + kVectorBytes + 3 * 4))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(minFalloff);
    WriteTaskValue(maxFalloff);
    WriteTaskValue(spotWidth);
}

void TovrinRenderer::DrawDebugTubeLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff,
                                        float halfLength)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_TUBE_LIGHT, kMatrixBytes + kVectorBytes + 3 * 4))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(minFalloff);
    WriteTaskValue(maxFalloff);
    WriteTaskValue(halfLength);
}

void TovrinRenderer::DrawDebugDirectionalLight(const Matrix& matrix, const Vector& color)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT, kMatrixBytes + kVectorBytes))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
}

void TovrinRenderer::DrawDebugMarker(const Matrix& matrix, uint8_t flag)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_MARKER, kMatrixBytes + 1))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(flag);
}

void TovrinRenderer::DrawDebugFlag(const Matrix& matrix, const Vector& color, uint8_t flag)
{
    if (!BeginTask(RENDERTASK_DRAW_DEBUG_FLAG, kMatrixBytes + kVectorBytes + 1))
        return;
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(flag);
}

void TovrinRenderer::DrawInstancedMesh(MeshRenderData* mesh, const Matrix& instance, const Matrix& second,
                                       const BoundingBox4& carried, const Vector& color, uint32_t presetIndex,
                                       uint8_t mirrored, const Matrix3x4* bones, uint32_t boneCount)
{
    const bool withBones = bones && boneCount > 0;
    if (withBones)
        boneCount = FitBones("DrawInstancedMesh", kInstancedMeshFixedBytes, boneCount);
    const uint32_t boneBytes = withBones ? boneCount * uint32_t(sizeof(Matrix3x4)) : 0;
    const uint32_t size = kInstancedMeshFixedBytes + (withBones ? kBoneArrayOverhead + boneBytes : 0);
    if (!BeginTask(withBones ? RENDERTASK_DRAW_INSTANCED_MESH_BONES : RENDERTASK_DRAW_INSTANCED_MESH, size))
        return;
    WriteTaskValue(mesh);
    WriteTaskValue(instance);
    WriteTaskValue(second);
    WriteTaskValue(carried);
    WriteTaskValue(color);
    WriteTaskValue(presetIndex);
    WriteTaskValue(mirrored);
    if (withBones) {
        WriteTaskValue(boneCount);
        WriteTaskArray16(bones, boneBytes);
    }
}

void TovrinRenderer::DrawMeshWireframe(MeshRenderData* mesh, const Matrix& matrix, const Vector& color,
                                       const Matrix3x4* bones, uint32_t boneCount)
{
    const bool withBones = bones && boneCount > 0;
    if (withBones)
        boneCount = FitBones("DrawMeshWireframe", kWireframeFixedBytes, boneCount);
    const uint32_t boneBytes = withBones ? boneCount * uint32_t(sizeof(Matrix3x4)) : 0;
    const uint32_t size = kWireframeFixedBytes + (withBones ? kBoneArrayOverhead + boneBytes : 0);
    if (!BeginTask(withBones ? RENDERTASK_DRAW_MESH_WIREFRAME_BONES : RENDERTASK_DRAW_MESH_WIREFRAME, size))
        return;
    WriteTaskValue(mesh);
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    if (withBones) {
        WriteTaskValue(boneCount);
        WriteTaskArray16(bones, boneBytes);
    }
}

void TovrinRenderer::DrawParticleEmitter(ParticleEmitter* emitter, const Matrix& matrix, const BoundingBox4& carried,
                                         const Vector& color)
{
    if (!BeginTask(RENDERTASK_DRAW_PARTICLE_EMITTER, kPointerBytes + kMatrixBytes + kBoxBytes + kVectorBytes))
        return;
    WriteTaskValue(emitter);
    WriteTaskValue(matrix);
    WriteTaskValue(carried);
    WriteTaskValue(color);
}

void TovrinRenderer::SubmitRenderObject(EntityRenderingContext* object, uint32_t submissionFlags)
{
    if (!BeginTask(RENDERTASK_SUBMIT_RENDER_OBJECT, kPointerBytes + 4))
        return;
    WriteTaskValue(object);
    WriteTaskValue(submissionFlags);
}

void TovrinRenderer::DrawText(BinFont* font, const Matrix& matrix, const Vector& color, uint32_t blendMode,
                              uint32_t depthFunction, uint8_t flip, const char* text, uint32_t length)
{
    if (!text)
        length = 0;
    const uint32_t room = kRenderTaskMaxPayload - kTextFixedBytes;
    if (length > room) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "TovrinRenderer: DrawText of %u characters; only %u fit one task batch, the rest "
                               "is cut",
                               length, room);
        length = room;
    }
    if (!BeginTask(RENDERTASK_DRAW_TEXT, kTextFixedBytes + length))
        return;
    WriteTaskValue(font);
    WriteTaskValue(matrix);
    WriteTaskValue(color);
    WriteTaskValue(blendMode);
    WriteTaskValue(depthFunction);
    WriteTaskValue(length);
    WriteTaskValue(flip);
    WriteTaskBytes(text, length);
}
