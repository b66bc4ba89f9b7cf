#pragma once
// TovrinRenderer: the engine's renderer, one object that owns the GL ES 2
// context on a thread of its own ("Renderer").
//
// The application thread never calls GL. It describes rendering work as
// tasks (RenderTask.h) appended to a 4096-byte batch inside a reservation of
// the renderer's queue; Flush or a full batch hands the batch to the render
// thread, which executes its tasks in order. Per frame the application thread
// posts BeginFrame, the render target, camera and scene tasks, blocks in
// WaitForFrame until the render thread has finished the previous frame, posts
// the UI tasks and ends with EndFrame: the render thread is never more than
// one frame behind.
//
// Other threads reach the render thread through render jobs and queued calls
// on the resource creation queue, which the render thread works off in slices
// (1000 cost units and 5 ms at the end of a frame, 10 ms when idle); a job
// runs only after every task posted before it.
//
// Render-side objects are changed only by object commands (RENDERTASK_OBJECT_COMMAND) and
// deleted on the render thread (TovrinRendererObject::Release).
//
// Start-up: SetView and SetInitialScreenSize, then Start; shut-down:
// ReleaseDeviceResources, then Close (or Stop).

#include "render/GLResource.h"
#include "render/GLStateCache.h"
#include "render/RenderTask.h"
#include "render/RendererFeature.h"
#include "render/RendererPosts.h"
#include "render/ResourceCreationQueue.h"
#include "render/ScreenDescription.h"
#include "render/SharedShapes.h"
#include "render/VertexLayoutCache.h"

#include "core/base/Time.h"
#include "core/config/OutlineParams.h"
#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/threads/CommandThread.h"
#include "core/threads/Semaphore.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class GLView;
class LinkedShaderProgram;
class LoadingScreenInterface;
class RenderJob;
class RenderProgramInterface;
class TovrinRendererObject;
class BinFont;
class EntityRenderingContext;
class MeshRenderData;
class ParticleEmitter;
class PointListRenderObject;
class Profiler;
class RenderLight;
class SceneRenderHook;

// RENDERTASK_SET_VIEWPORT: x, y, width, height, depth range.
struct RenderViewport {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};
static_assert(sizeof(RenderViewport) == 24, "the viewport record is 24 bytes");

// Render targets of BeginRenderTarget (RENDERTASK_BEGIN_RENDER_TARGET).
enum RenderTargetSelect : uint8_t {
    RENDERTARGET_KEEP = 0,
    RENDERTARGET_SCENE = 1,
    RENDERTARGET_SCREEN = 2,
};

// Attachment bits of DiscardFramebuffer (the GL clear-mask bits).
enum DiscardFlags : uint32_t {
    DISCARD_COLOR = 0x4000,
    DISCARD_DEPTH = 0x100,
    DISCARD_STENCIL = 0x400,
    DISCARD_ALL = DISCARD_COLOR | DISCARD_DEPTH | DISCARD_STENCIL,
};

// One off-screen target the renderer draws into: a framebuffer, its colour
// texture and the renderbuffers it owns.
struct RenderTarget {
    GLuint framebuffer = 0;
    GLTexture* color = nullptr;
    GLuint depthRenderbuffer = 0;    // owned (0 when the view's is borrowed or none)
    GLuint stencilRenderbuffer = 0;  // owned
    int width = 0;
    int height = 0;
    bool IsValid() const { return framebuffer != 0; }
};

// An entry of a sector cell's object lists, sorted by object address.
struct RenderSectorEntry {
    uint32_t id;
    EntityRenderingContext* object;
    uint32_t reserved;
};

struct RenderSectorCell {
    BoundingBox4 box;
    DynArray<RenderSectorEntry> lists[2];
};

// The render side's sector grid (RENDERTASK_SET_SECTOR_GRID and
// RENDERTASK_SET_SECTOR_GRID_FLOOR): render contexts register in the cells
// their bounds touch; culling reads it. Cell (x, z) is element z * countX + x.
struct RenderSectorGrid {
    BoundingBox4 box;
    float cellSize3[3] = {};
    float one = 1.0f;
    float cellSize = 0.0f;
    uint32_t countX = 0;
    uint32_t countZ = 0;
    RenderSectorCell* cells = nullptr;
};

class TovrinRenderer final : public CommandThread, public RendererPosts {
public:
    static constexpr uint32_t kRingBytes = 262144;
    static constexpr uint32_t kIdleCyclesBeforeSleep = 16;
    static constexpr uint32_t kJobSliceCost = 1000;
    static constexpr float kEndOfFrameSliceSeconds = 0.005f;
    static constexpr float kIdleSliceSeconds = 0.010f;
    static constexpr float kLoadingScreenInterval = 0.1f;
    // Quads of the shared quad index buffer (six 16-bit indices each).
    static constexpr uint32_t kSharedQuadCount = 1024;

    TovrinRenderer();
    ~TovrinRenderer() override;

    // The renderer of the program: the most recently constructed one still
    // alive. Render jobs and render objects reach the renderer through it.
    static TovrinRenderer* GetInstance();
    // The same while its thread runs, else null: what application-side code
    // posts to (nothing is posted to a renderer that is not running).
    static TovrinRenderer* GetRunningInstance();

    // --- configuration (application thread, before Start) -------------------------
    // The view the render thread draws into and presents on; not owned.
    void SetView(GLView* view) { view_ = view; }
    GLView* GetView() const { return view_; }
    // The features built on the core (not owned), in the order the composition
    // root registers them (RendererFeature.h). Add and Remove while the render
    // thread runs no task: before Start, or after a Flush(1) with nothing
    // posted since. A feature added twice is kept once.
    void AddFeature(RendererFeature& feature);
    void RemoveFeature(RendererFeature& feature);
    // The profiler the render thread's counters and samples go to (not
    // owned); none (the default): they are not counted.
    void SetProfiler(Profiler* profiler) { profiler_ = profiler; }
    void SetSettings(const RendererSettings& settings) { settings_ = settings; }
    const RendererSettings& GetSettings() const { return settings_; }
    // Called by Start before anything else: the Game learns that the renderer exists.
    void SetStartListener(void (*listener)(void* context), void* context);
    // Called by BeginFrame (application thread) before it posts the frame:
    // what the application side takes back from the render side once per
    // frame (the UI's deferred deletions).
    void SetFrameBeginListener(void (*listener)(void* context), void* context);
    // Run by ChangeScreenResolution to wait until the resource manager thread
    // has processed everything queued so far.
    void SetResourceManagerSync(void (*sync)(void* context), void* context);
    // Screen size and system version; logs them. Before Start.
    void SetInitialScreenSize(int32_t width, int32_t height, uint32_t osMajor, uint32_t osMinor);
    void SetInitialScreen(int32_t width, int32_t height, uint32_t osMajor, uint32_t osMinor)
    {
        SetInitialScreenSize(width, height, osMajor, osMinor);
    }

    // --- life (application thread) --------------------------------------------------
    // Starts the thread, initialises GL on it and waits; true when GL is ready.
    bool Start(uint32_t value, uint8_t fullScreenFlag);
    bool Start() override { return Start(0, 0); }
    // Posts the close task, drains, stops the thread. Logs "TovrinRenderer
    // closing..." and "TovrinRenderer closed".
    void Close();
    void Stop() override { Close(); }
    bool IsStarted() const { return started_; }
    bool IsPosting() const override { return started_; }
    // Hands the open batch over when the calling thread is the one that posts
    // the tasks (any thread may call it). A thread about to wait for a job
    // calls it first: the job may be stamped with tasks of that batch, and
    // only this thread could ever send them.
    void FlushIfTaskProducer();
    bool IsGLReady() const { return glReady_.load(std::memory_order_acquire) != 0; }
    // The engine's debug point list (a path shown while debugging path
    // finding): made by Start, released by Close; null in between runs.
    // Application thread.
    PointListRenderObject* GetDebugPointList() const { return debugPoints_; }
    // Whether the view framebuffer needs a stencil: the forward pass's render
    // queues and the outline mask test and write it. Any thread.
    bool WantsViewStencil() const { return true; }

    // --- the task stream (application thread) ------------------------------------------
    // Ends the current batch (kind 0) or ends it, waits for the render thread
    // to run it and drains the resource creation queue (kind 1). Nothing
    // before Start or after Close; Flush(0) on an empty batch does nothing.
    void Flush(uint32_t kind);
    // Reserves room for a task whose payload the caller writes next (exactly
    // payloadSize bytes). A batch too full for it is ended with code 0 and a
    // new one opened. False (logged) when the payload can never fit a batch or
    // the renderer is not running; nothing may be written then.
    bool BeginTask(uint32_t code, uint32_t payloadSize);
    template <class T>
    void WriteTaskValue(const T& value)
    {
        Queue().WriteValue(value);
    }
    void WriteTaskBytes(const void* bytes, uint32_t size) { Queue().Write(bytes, size); }
    // An array starting at the next 16-byte boundary of the ring; its task
    // reserved size + kRenderTaskArrayAlignBytes for it.
    void WriteTaskArray16(const void* bytes, uint32_t size);
    uint32_t GetTaskCount() const { return taskCount_.load(std::memory_order_acquire); }

    // --- frames (application thread) ------------------------------------------------------
    // RENDERTASK_BEGIN_FRAME with the three clocks; flag bit 0 skips particle and SFX simulation.
    void BeginFrame(const FrameClocks& clocks, uint32_t flags);
    // RENDERTASK_END_FRAME and Flush(0). False when the renderer is not running or the
    // render settings changed (the engine then refreshes them).
    bool EndFrame(uint32_t value);
    // Flush(0), then blocks until no more than slack frames are unfinished.
    void WaitForFrame(uint32_t slack);
    void WaitForFrames(uint32_t slack) { WaitForFrame(slack); }
    uint32_t GetFramesPosted() const { return framesPosted_; }
    uint32_t GetFramesCompleted() const { return framesCompleted_.load(std::memory_order_acquire); }

    // --- posting operations (application thread; each posts one task) -------------------
    void ReleaseDeviceResources();  // 3
    void ReleaseGLObjects() { ReleaseDeviceResources(); }
    // Flush(1), waits for the resource manager and the resource creation
    // queue, posts the new description (5) and flushes with waiting.
    void ChangeScreenResolution(uint32_t value, uint32_t width, uint32_t height, bool semiResolution, uint8_t flag);
    void SetSectorGrid(const BoundingBox4& box, uint32_t cellSize);  // 6
    void SetSectorGridFloor(float height) override;                  // 7
    void RequestSettingsRefresh();                                   // 8
    void Pause();                                                    // 10
    void Resume();                                                   // 11
    void Deactivate() { Pause(); }
    void Activate() { Resume(); }
    // The game delegate whose render hook the scene pass calls (null: none).
    void SetGameDelegate(SceneRenderHook* delegate);                                         // 9
    void SetUIScreen(LoadingScreenInterface* screen, uint8_t ignored, uint8_t postProcess);  // 12
    void SetBlackScreen(bool on);                                                            // 13
    void InvalidateStateStamp();                                                             // 14
    void SetSceneInfo(const BoundingBox4& box, uint32_t renderFlags);                        // 15
    void BeginRenderTarget(uint8_t target);                                                  // 16
    void EndRendering();                                                                     // 17
    void SetFullScreenEffectFlags(uint32_t flags);                                           // 18
    void SetRenderQueueEnabled(uint32_t queueIndex, bool on);                                // 19
    void SetOutlineParams(const void* outlineParams40);                                      // 20
    void SetUIOutlineParams(const void* outlineParams40);                                    // 21
    void SetOutlineParams(const OutlineParams& params) { SetOutlineParams(static_cast<const void*>(&params)); }
    void SetUIOutlineParams(const OutlineParams& params) { SetUIOutlineParams(static_cast<const void*>(&params)); }
    // Keeps only bit 0 unless full-screen effects are enabled in the settings.
    void ApplyFullScreenEffects(uint32_t effectFlags);               // 22
    void BeginUpscale();                                             // 23
    void SetShadowDebug(uint32_t gatherFlags, uint8_t shadowDebug);  // 24
    void ClearOutlineCells();                                        // 25
    void RenderOutlines();                                           // 26
    void SetViewport(const RenderViewport& viewport);                // 28
    void SetBrightness(float brightness);                            // 29
    void SetScreenScaleX(float value);                               // 30
    void SetScreenScaleY(float value);                               // 31
    // Stores view, projection, view x projection, their inverses and the
    // frustum in the application-side camera record, then posts RENDERTASK_SET_CAMERA.
    void SetCamera(const Matrix& view, const Matrix& projection, const Matrix& world);
    // SetCamera, then RENDERTASK_SET_UI_MATRICES with the two UI matrices.
    void SetUIMatrices(const Matrix& view, const Matrix& projection, const Matrix& world, const Matrix& uiMatrixA,
                       const Matrix& uiMatrixB);
    void SetCameraFactor(float factor);  // 34
    void PostShakeValue(float value) { SetCameraFactor(value); }
    void SetDeviceClass(uint32_t deviceClass);  // 35
    // Any thread: the device class last posted (what the render side will
    // use once the task has run). Shader variants are chosen by it.
    uint32_t GetPostedDeviceClass() const { return postedDeviceClass_.load(std::memory_order_acquire); }
    void Clear(uint32_t mask, const Vector& color, float depth, uint32_t stencil);  // 37
    void SetOverlayByte(uint8_t value);                                             // 38
    void SubmitLight(RenderLight* light);                                           // 46
    // RENDERTASK_OBJECT_COMMAND's header; the caller writes argumentBytes more. False when the
    // task could not be begun (nothing may be written).
    bool BeginObjectCommand(RenderCommandHandler handler, uint32_t command, const void* object, uint32_t argumentBytes);
    void BeginScene();                                                                               // 48
    void RenderScene(const Vector& clearColor, uint32_t renderFlags, uint8_t target);                // 49
    void ReleaseObjectInFrame(TovrinRendererObject* object);                                         // 50
    void FinishGPU();                                                                                // 52
    void DrawDebugBox(const BoundingBox4& box, const Matrix& matrix, const Vector& color) override;  // 54
    void DrawDebugSolidBox(const BoundingBox4& box, const Matrix& matrix, const Vector& color, uint8_t mirrored,
                           uint8_t depthTest);                                 // 55
    void DrawDebugSphere(const Matrix& matrix, const Vector& color) override;  // 56
    void DrawDebugPointLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff);
    void DrawDebugSpotLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff,
                            float spotWidth);
    void DrawDebugTubeLight(const Matrix& matrix, const Vector& color, float minFalloff, float maxFalloff,
                            float halfLength);
    void DrawDebugDirectionalLight(const Matrix& matrix, const Vector& color);
    void DrawDebugMarker(const Matrix& matrix, uint8_t flag) override;
    void DrawDebugFlag(const Matrix& matrix, const Vector& color, uint8_t flag) override;
    // RENDERTASK_DRAW_INSTANCED_MESH and RENDERTASK_DRAW_INSTANCED_MESH_BONES.
    // Bone matrices that do not fit one batch are cut (logged).
    void DrawInstancedMesh(MeshRenderData* mesh, const Matrix& instance, const Matrix& second,
                           const BoundingBox4& carried, const Vector& color, uint32_t presetIndex, uint8_t mirrored,
                           const Matrix3x4* bones, uint32_t boneCount);
    // RENDERTASK_DRAW_MESH_WIREFRAME and RENDERTASK_DRAW_MESH_WIREFRAME_BONES.
    void DrawMeshWireframe(MeshRenderData* mesh, const Matrix& matrix, const Vector& color, const Matrix3x4* bones,
                           uint32_t boneCount);
    void DrawParticleEmitter(ParticleEmitter* emitter, const Matrix& matrix, const BoundingBox4& carried,
                             const Vector& color);                                      // 68
    void SubmitRenderObject(EntityRenderingContext* object, uint32_t submissionFlags);  // 69
    // RENDERTASK_DRAW_TEXT (no engine operation posts it yet; the font drawing will). Text
    // longer than one batch holds is cut (logged).
    // blendMode a BlendMode, depthFunction a DepthFunction or 0 (always),
    // flip culls the other face.
    void DrawText(BinFont* font, const Matrix& matrix, const Vector& color, uint32_t blendMode, uint32_t depthFunction,
                  uint8_t flip, const char* text, uint32_t length);

    // --- application-side state -------------------------------------------------------------
    void SetRenderingEnabled(bool enabled);  // any thread
    // Any thread: while the game renders no frames (before the game starts,
    // or paused), the render thread presents a cleared frame every this many
    // seconds, so what the platform shows over the view (its views) keeps
    // reaching the screen. 0 (the default): no such frames.
    void SetIdlePresentInterval(double seconds);
    bool IsRenderingEnabled() const;
    // The camera record of the last SetCamera (application thread).
    const Matrix& GetAppViewMatrix() const { return appCamera_.view; }
    const Matrix& GetAppProjectionMatrix() const { return appCamera_.projection; }
    const Matrix& GetAppViewProjectionMatrix() const { return appViewProjection_; }
    const Matrix& GetAppInverseViewMatrix() const { return appInverseView_; }
    const Matrix& GetAppInverseViewProjectionMatrix() const { return appInverseViewProjection_; }
    const Frustum& GetAppFrustum() const { return appFrustum_; }
    uint32_t FindDisplayMode(uint32_t& width, uint32_t& height) const;

    // --- jobs and the resource creation queue (any thread) --------------------------------
    // In-frame (application thread only): RENDERTASK_RUN_JOB. Otherwise stamps the job
    // with the current task count and queues it. False (logged) when it could
    // not be queued.
    bool QueueJob(RenderJob* job, bool inFrame);
    // A queued call: reserves 16 + n bytes, writes the header and keeps the
    // queue locked until EndQueuedCall; the caller writes its n bytes. False
    // (logged, unlocked) when it could not be reserved.
    bool BeginQueuedCall(RenderCommandHandler handler, uint32_t argument, const void* object, uint32_t n);
    CommandQueue& QueuedCallWriter() { return resourceQueue_.Ring(); }
    void EndQueuedCall();
    void AddRefOnRenderThread(GLResource* resource, bool inFrame);
    void ReleaseOnRenderThread(GLResource* resource, bool inFrame);
    void DeleteOnRenderThread(TovrinRendererObject* object, bool inFrame);
    // Render thread: works the queue off within the limits (0 = no limit).
    ResourceQueueResult ProcessResourceQueue(uint32_t maxCost, float maxSeconds);
    bool HasUnfinishedJobs() const { return resourceQueue_.HasUnfinished(); }

    // --- render thread: GL state (the state cache) --------------------------------------------
    void ResetStateCache() { stateCache_.Reset(); }
    void SetBlendMode(uint32_t mode) { stateCache_.SetBlendMode(mode); }
    void SetCullMode(uint32_t mode) { stateCache_.SetCullMode(mode); }
    void SetDepthState(uint32_t function, bool write, float bias, float slopeBias)
    {
        stateCache_.SetDepthState(function, write, bias, slopeBias);
    }
    void UseProgram(const RenderProgramInterface* program) { stateCache_.UseProgram(program); }
    void SetTexture(uint32_t unit, const GLTexture* texture, uint32_t samplerFlags)
    {
        stateCache_.SetTexture(unit, texture, samplerFlags);
    }
    void SetStencilWriteMask(uint8_t mask) { stateCache_.SetStencilWriteMask(mask); }
    void SetStencilOp(GLenum pass, GLenum fail, GLenum depthFail) { stateCache_.SetStencilOp(pass, fail, depthFail); }
    void SetStencilFunc(GLenum function, GLint reference, GLuint readMask, uint8_t writeMask)
    {
        stateCache_.SetStencilFunc(function, reference, readMask, writeMask);
    }
    void DisableStencil() { stateCache_.DisableStencil(); }
    void SetColorMask(uint8_t bits) { stateCache_.SetColorMask(bits); }
    void ClearTarget(GLbitfield mask, const Vector& color, float depth, uint32_t stencil);
    void DrawPrimitives(GLenum type, uint32_t first, uint32_t primitiveCount)
    {
        stateCache_.DrawPrimitives(type, first, primitiveCount);
    }
    // The engine's form: only type, startIndex and primitiveCount are used.
    void DrawIndexedPrimitives(GLenum type, uint32_t baseVertex, uint32_t minVertex, uint32_t vertexCount,
                               uint32_t startIndex, uint32_t primitiveCount);
    void DrawIndexedPrimitivesClient(GLenum type, const uint16_t* indices, uint32_t primitiveCount)
    {
        stateCache_.DrawIndexedPrimitivesClient(type, indices, primitiveCount);
    }
    GLStateCache& StateCache() { return stateCache_; }
    const DrawStatistics& GetDrawStatistics() const { return stateCache_.Statistics(); }

    // --- render thread: buffers and layouts -------------------------------------------------------
    // flags bit 0x200: stream draw, else static draw. The buffer is unbound afterwards.
    GLVertexBuffer* CreateVertexBuffer(uint32_t size, uint32_t flags, const void* data);
    GLIndexBuffer* CreateIndexBuffer(uint32_t size, uint32_t flags, const void* data);
    void UpdateVertexBuffer(GLVertexBuffer* buffer, uint32_t offset, const void* data, uint32_t size);
    // Drops the reference held in the slot and clears it.
    template <class T>
    static void ReleaseBuffer(T*& slot)
    {
        if (slot)
            slot->Release();
        slot = nullptr;
    }
    template <class T>
    static void DestroyVertexBuffer(T*& slot)
    {
        ReleaseBuffer(slot);
    }
    template <class T>
    static void DestroyIndexBuffer(T*& slot)
    {
        ReleaseBuffer(slot);
    }
    // With one reference added for the caller.
    GLVertexLayout* GetVertexLayout(const VertexElement* elements, uint32_t count)
    {
        return layoutCache_.GetVertexLayout(elements, count);
    }
    VertexLayoutCache& GetVertexLayoutCache() { return layoutCache_; }
    const GLIndexBuffer* GetSharedQuadIndexBuffer() const { return sharedQuadIndices_; }
    // The shared shapes (SharedShapes.h), between resume and pause.
    const SharedShape& GetSharedCube() const { return sharedCube_; }
    const SharedShape& GetSharedSphere() const { return sharedSphere_; }
    const GLVertexBuffer* GetSharedUnitQuad() const { return sharedUnitQuad_; }
    const GLVertexBuffer* GetSharedScreenQuad() const { return sharedScreenQuad_; }
    // Two triangles of the screen quad (position on attribute 0, UV0 on 5)
    // with the program and textures in use.
    void DrawSharedScreenQuad();

    // --- render thread: device, targets, screen ---------------------------------------------------
    bool MakeGLContextCurrent();
    void BindDefaultFramebuffer();
    // Shows the view framebuffer (a clear it is still owed is done first).
    bool PresentRenderBuffer();
    // The caller writes these buffers (GL clear bits) of every pixel of the
    // view before anything reads them, opaque: the frame's deferred clear of
    // them is dropped. Only with the view bound and a viewport over all of it.
    void CoverViewFramebuffer(GLbitfield mask);
    // Does the view's deferred clear now, if one is owed (the binding is kept).
    void ResolveDeferredViewClear();
    void DiscardFramebuffer(uint32_t flags);
    void BindSceneTarget();
    // Whether BindSceneTarget binds a target of the renderer this frame (the
    // scene colour target, or the quarter scene target for a blurred frame).
    bool IsSceneDrawnOffScreen();
    // The features' SceneTargetWish bits, together.
    uint32_t GetSceneTargetWishes() const;
    // Whether BindSceneTarget bound the scene colour target since the last
    // call (the post-process chain composes the screen from it); clears it.
    // Marked by BindSceneTarget, or by a pass that drew the scene there itself.
    void MarkSceneColorPending() { sceneColorPending_ = UseSceneColorTarget().IsValid(); }
    bool TakeSceneColorPending()
    {
        const bool pending = sceneColorPending_;
        sceneColorPending_ = false;
        return pending;
    }
    // The off-screen targets. Each is made when a pass first asks for it
    // (Use..., render thread), at the render size of that moment, and
    // dropped by a pause, a device release and a size or description change;
    // a target the device could not complete is not tried again until then.
    // Get... only looks (invalid while not made) and may be read from any
    // thread between frames (tests).
    //   outline: full size, 4-4-4-4, the view's depth; only while the
    //     screen description projects outlines.
    //   quarter scene: quarter size, 16-bit depth of its own.
    //   fake shadow: quarter size, no depth.
    //   scene colour: full size, depth and stencil of its own; only while
    //     the description asks for a scene colour texture.
    //   effect targets: quarter size, no depth; two sets (0: the modal
    //     blur, 1: the glow) of two (A, B).
    const RenderTarget& UseOutlineTarget();
    const RenderTarget& UseQuarterSceneTarget();
    const RenderTarget& UseFakeShadowTarget();
    const RenderTarget& UseSceneColorTarget();
    const RenderTarget& UseEffectTarget(int set, int index);
    const RenderTarget& GetOutlineTarget() const { return outlineTarget_; }
    const RenderTarget& GetQuarterSceneTarget() const { return quarterSceneTarget_; }
    const RenderTarget& GetFakeShadowTarget() const { return fakeShadowTarget_; }
    const RenderTarget& GetSceneColorTarget() const { return sceneColorTarget_; }
    const RenderTarget& GetEffectTarget(int set, int index) const { return effectTargets_[set & 1][index & 1]; }
    // Targets made since Start (any thread between frames; tests and the
    // start-up timeline).
    uint32_t GetRenderTargetsMade() const { return targetsMade_.load(std::memory_order_acquire); }
    // The blurred screen behind modal panes: the program that draws it (the
    // screen quad in clip space, Texture0 times ConstantColor) and the
    // texture. The post-process chain sets them once it has blurred a frame;
    // null until then and after every pause (the texture's contents are gone).
    void SetBlurredScreen(const LinkedShaderProgram* program, GLTexture* texture);
    const LinkedShaderProgram* GetBlurProgram() const { return blurProgram_; }
    GLTexture* GetBlurredScreenTexture() const { return blurredScreen_; }
    // Any thread: whether a blurred screen exists (set by the render thread).
    bool HasBlurredScreen() const { return hasBlurredScreen_.load(std::memory_order_acquire); }
    // Render thread: whether this frame began on the picture the last one
    // left (RENDERTARGET_KEEP: the world is not drawn, a pane covers it).
    bool IsOverKeptPicture() const { return overKeptPicture_; }
    // True while a framebuffer of the renderer (not the view's) is bound.
    bool IsRendererFramebufferBound() const { return rendererFramebufferBound_; }
    void BindRenderTarget(const RenderTarget& target);
    // The framebuffer bound now, to bind again after drawing into another.
    struct FramebufferBinding {
        GLuint framebuffer = 0;
        bool renderer = false;  // false: the view's
    };
    FramebufferBinding GetFramebufferBinding() const { return {boundFramebuffer_, rendererFramebufferBound_}; }
    void RestoreFramebufferBinding(const FramebufferBinding& binding);
    int GetScreenWidth() const { return screenWidth_; }
    int GetScreenHeight() const { return screenHeight_; }
    int GetRenderWidth() const { return renderWidth_; }
    int GetRenderHeight() const { return renderHeight_; }
    const ScreenDescription& GetScreenDescription() const { return description_; }
    bool IsDiscardSupported() const { return discardSupported_; }
    // The fast-GPU switch: the device's GPU can afford the zoom blur (set by
    // the shell from what the view reports; off unless it is set).
    void SetFastGPU(bool fast) { fastGPU_.store(fast, std::memory_order_release); }
    bool IsFastGPU() const { return fastGPU_.load(std::memory_order_acquire); }
    bool HasPackedDepthStencil() const { return packedDepthStencil_; }
    // The minimum-blend byte: the device blends with the minimum equation
    // (blend mode 8), so overlapping fake shadows keep the darkest one.
    bool HasMinimumBlend() const { return minimumBlend_; }
    bool IsPaused() const { return paused_; }
    bool HasSettingsChanged() const { return settingsChanged_.load(std::memory_order_acquire) != 0; }

    // --- render thread: frame state -----------------------------------------------------------------
    const Vector& GetColorMultiplier() const { return colorMultiplier_; }
    void SetColorMultiplier(const Vector& multiplier) { colorMultiplier_ = multiplier; }
    bool IsMirrored() const { return mirrored_; }
    void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
    float GetCameraFactor() const { return cameraFactor_; }
    float GetBrightness() const { return brightness_; }
    float GetScreenScaleX() const { return screenScaleX_; }
    float GetScreenScaleY() const { return screenScaleY_; }
    uint32_t GetDeviceClass() const { return deviceClass_; }
    const FrameClocks& GetFrameClocks() const { return frameClocks_; }
    const RenderViewport& GetViewport() const { return viewport_; }
    // (width, height, 0, 0) and (1 / width, 1 / height, 0, 0) of the viewport, for shaders.
    const Vector& GetViewportSize() const { return viewportSize_; }
    const Vector& GetViewportInverseSize() const { return viewportInverseSize_; }
    // Render thread: stores the viewport and calls glViewport.
    void ApplyViewport(const RenderViewport& viewport);
    const Matrix& GetViewMatrix() const { return camera_.view; }
    const Matrix& GetProjectionMatrix() const { return camera_.projection; }
    const Matrix& GetUIMatrixA() const { return uiMatrices_[0]; }
    const Matrix& GetUIMatrixB() const { return uiMatrices_[1]; }
    // Render thread: the two UI matrices in place of the posted ones until
    // the next RENDERTASK_SET_UI_MATRICES (a UI drawn inside the scene).
    void SetCurrentUIMatrices(const Matrix& a, const Matrix& b)
    {
        uiMatrices_[0] = a;
        uiMatrices_[1] = b;
    }
    const RenderSectorGrid& GetSectorGrid() const { return sectorGrid_; }
    // Render thread: the render objects enter and leave its cells themselves.
    RenderSectorGrid& GetSectorGridOnRenderThread() { return sectorGrid_; }
    const BoundingBox4& GetSceneBounds() const { return sceneBounds_; }
    uint32_t GetSceneRenderFlags() const { return sceneRenderFlags_; }
    uint32_t GetFullScreenEffectFlags() const { return fullScreenEffectFlags_; }
    const uint8_t* GetOutlineParams() const { return outlineParams_; }
    const uint8_t* GetUIOutlineParams() const { return uiOutlineParams_; }
    bool IsRenderQueueEnabled(uint32_t index) const { return index < 32 && (renderQueueMask_ >> index) & 1; }
    LoadingScreenInterface* GetLoadingScreen() const { return loadingScreen_; }
    SceneRenderHook* GetGameDelegate() const { return gameDelegate_; }
    bool IsBlackScreenOn() const { return blackScreen_; }

    // --- render thread: self-drawn screens ----------------------------------------------------------
    void ShowBlackScreen();
    void DrawLoadingScreen();

    // --- render thread: features ----------------------------------------------------------------------
    // Runs a task through the features that serve its code, in their order:
    // the task stream's, and drawing one feature asks of another (a UI view
    // draws its mesh as RENDERTASK_DRAW_INSTANCED_MESH).
    void RunFeatureTask(const FeatureTask& task);
    // The render thread's profiler samples and counters (WaitForFrame's
    // sample is taken on the application thread); nothing without a profiler.
    void BeginProfilerSample(uint32_t counter);
    void EndProfilerSample(uint32_t counter);
    void SetProfilerCounter(uint32_t counter, float value);

    // --- statistics (any thread; for the profiler and tests) ------------------------------------------
    uint32_t GetTasksProcessed() const { return tasksProcessed_.load(std::memory_order_acquire); }
    uint32_t GetBatchesProcessed() const { return batchesProcessed_.load(std::memory_order_acquire); }
    uint32_t GetAbandonedBatches() const { return abandonedBatches_.load(std::memory_order_acquire); }
    // Render-side count of each task code run (code 70 and above counted at 70).
    uint32_t GetTaskRunCount(uint32_t code) const;
    // Called by the profiler overlay once per sample.
    void ReportStatistics();
    // The counters of the last finished frame (GLStateCache.h's FrameCounters),
    // published by the render thread before WaitForFrame lets the
    // application thread on; and their sums over every frame finished since
    // Start, with the number of frames. Close logs the average per frame.
    FrameCounters GetLastFrameCounters() const;
    struct FrameCounterTotals {
        uint64_t frames = 0;
        uint64_t drawCalls = 0;
        uint64_t triangles = 0;
        uint64_t stateChanges = 0;
        uint64_t fullTargetPasses = 0;
        uint64_t fullTargetPixels = 0;
        uint64_t colorClears = 0;
    };
    FrameCounterTotals GetFrameCounterTotals() const;

protected:
    void OnStart() override;
    void OnStop() override;
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;
    void Run() override;

private:
    // What the producer knew of a batch when it handed it over: its task
    // count after the batch's terminator, and the terminator.
    struct BatchEnd {
        uint32_t taskCount;
        uint32_t terminator;
    };

    struct CameraRecord {
        Matrix view = Matrix::ONE;
        Matrix projection = Matrix::ONE;
        Matrix world = Matrix::ONE;
    };

    // application side
    bool OpenReservation();
    void CommitReservation(uint32_t terminator);
    uint32_t ReservationBytesUsed() { return kRenderBatchBytes - Queue().ReservedBytesLeft(); }
    void PadReservationTo4();
    void PostEmpty(uint32_t code);
    void PostU32(uint32_t code, uint32_t value);
    void PostFloat(uint32_t code, float value);
    void PostPointer(uint32_t code, const void* pointer);
    void UpdateAppCamera(const Matrix& view, const Matrix& projection, const Matrix& world);
    void PostCameraTask(const Matrix& view, const Matrix& projection, const Matrix& world);
    static bool RenderThreadCanDrain(void* self);
    static void BeforeResourceQueueBlocks(void* self);
    ResourceCreationQueue::ProducerCallbacks ProducerCallbacks();

    // render side: dispatch
    bool ExecuteTask(uint32_t code, CommandQueue& reader, bool& batchResult);
    void AbandonBatch(const BatchEnd& end);
    void DrainResourceQueue();
    void RunInFrameJob(RenderJob* job);
    void CompleteQueuedJob(RenderJob* job);
    bool HasPendingWork();
    void TakeWorkCount();

    // render side: device
    void InitializeDevice(uint32_t value, uint8_t fullScreenFlag);
    void ReleaseAllDeviceResources();
    void CloseOnRenderThread();
    void PauseDevice();
    void ResumeDevice();
    void CreateFrameBuffers();
    void ReleaseFrameBuffers();
    void ReleaseRenderTarget(RenderTarget& target);
    // ownDepth: a 16-bit depth renderbuffer of its own; ownDepthStencil:
    // depth and stencil of its own (packed 24/8 where the device has it,
    // else 16-bit depth and an 8-bit stencil).
    enum TargetDepth { TARGETDEPTH_NONE, TARGETDEPTH_VIEW, TARGETDEPTH_OWN, TARGETDEPTH_OWN_STENCIL };
    bool CreateRenderTarget(RenderTarget& target, const char* name, int width, int height, GLenum texelType,
                            TargetDepth depth);
    // The first use of a target: made once per size (see UseOutlineTarget).
    enum TargetSlot {
        TARGETSLOT_OUTLINE,
        TARGETSLOT_QUARTER_SCENE,
        TARGETSLOT_FAKE_SHADOW,
        TARGETSLOT_SCENE_COLOR,
        TARGETSLOT_EFFECT,  // four: set * 2 + index
        TARGETSLOT_COUNT = TARGETSLOT_EFFECT + 4,
    };
    const RenderTarget& UseTarget(RenderTarget& target, TargetSlot slot);
    void CreateSharedBuffers();
    void ReleaseSharedBuffers();
    void ApplyScreenDescription(const ScreenDescription& description);
    void BeginRenderTargetOnRenderThread(uint8_t target);
    void ApplyFullScreenEffectsOnRenderThread(uint32_t flags);
    void SetLoadingScreen(LoadingScreenInterface* screen, uint8_t postProcess);
    void EndRenderingOnRenderThread();
    void EndFrameOnRenderThread();
    // The frame's counters become the last frame's and join the sums.
    void PublishFrameCounters();
    void SetSectorGridOnRenderThread(const BoundingBox4& box, uint32_t cellSize);
    void FreeSectorGrid();

    // --- configuration ---
    GLView* view_ = nullptr;
    std::vector<RendererFeature*> features_;
    std::vector<RendererFeature*> taskFeatures_[RENDERTASK_COUNT];
    Profiler* profiler_ = nullptr;
    RendererSettings settings_;
    void (*startListener_)(void*) = nullptr;
    void* startListenerContext_ = nullptr;
    void (*frameBeginListener_)(void*) = nullptr;
    void* frameBeginListenerContext_ = nullptr;
    void (*resourceManagerSync_)(void*) = nullptr;
    void* resourceManagerSyncContext_ = nullptr;

    // --- application side ---
    bool reservationOpen_ = false;
    pthread_t producerThread_{};
    std::atomic<uint32_t> taskCount_{0};
    uint32_t framesPosted_ = 0;
    uint32_t framesWaited_ = 0;
    bool started_ = false;
    PointListRenderObject* debugPoints_ = nullptr;
    uint8_t fullScreenFlag_ = 0;
    uint32_t storedWidth_ = 0;
    uint32_t storedHeight_ = 0;
    CameraRecord appCamera_;
    Matrix appViewProjection_ = Matrix::ONE;
    Matrix appInverseView_ = Matrix::ONE;
    Matrix appInverseViewProjection_ = Matrix::ONE;
    Frustum appFrustum_;
    uint8_t deviceClassNegation_ = 0;
    std::atomic<uint32_t> postedDeviceClass_{0};

    // --- shared between the threads ---
    std::atomic<uint8_t> glReady_{0};
    std::atomic<uint8_t> settingsChanged_{0};
    std::atomic<uint32_t> tasksProcessed_{0};
    std::atomic<uint32_t> framesCompleted_{0};
    std::atomic<uint32_t> batchesProcessed_{0};
    std::atomic<uint32_t> abandonedBatches_{0};
    std::atomic<uint32_t> taskRunCounts_[RENDERTASK_COUNT + 1] = {};
    std::atomic<bool> stopping_{false};
    Semaphore frameSemaphore_{0};
    mutable SimpleCriticalSection renderingLock_;
    bool renderingEnabled_ = true;
    ResourceCreationQueue resourceQueue_;
    SimpleCriticalSection batchEndsLock_;
    std::deque<BatchEnd> batchEnds_;  // one per committed batch, in queue order

    // --- render side ---
    uint32_t previousTask_ = 0;
    uint32_t idleCycles_ = 0;
    std::atomic<double> idlePresentInterval_{0.0};
    Time lastIdlePresent_;
    bool resourceQueueNotDue_ = false;
    GLStateCache stateCache_;
    VertexLayoutCache layoutCache_;
    GLIndexBuffer* sharedQuadIndices_ = nullptr;
    SharedShape sharedCube_;
    SharedShape sharedSphere_;
    GLVertexBuffer* sharedUnitQuad_ = nullptr;
    GLVertexBuffer* sharedScreenQuad_ = nullptr;
    GLVertexLayout* sharedScreenLayout_ = nullptr;
    ScreenDescription description_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int renderWidth_ = 0;
    int renderHeight_ = 0;
    bool discardSupported_ = false;
    bool osAllowsDiscard_ = false;
    bool packedDepthStencil_ = false;
    bool minimumBlend_ = false;
    bool deviceInitialized_ = false;
    bool paused_ = true;
    bool rendererFramebufferBound_ = false;
    GLuint boundFramebuffer_ = 0;  // while rendererFramebufferBound_
    RenderTarget outlineTarget_;
    RenderTarget quarterSceneTarget_;
    RenderTarget fakeShadowTarget_;
    RenderTarget sceneColorTarget_;
    RenderTarget effectTargets_[2][2];
    bool targetsAllowed_ = false;  // between CreateFrameBuffers and ReleaseFrameBuffers
    bool targetTried_[TARGETSLOT_COUNT] = {};
    std::atomic<uint32_t> targetsMade_{0};
    const LinkedShaderProgram* blurProgram_ = nullptr;
    GLTexture* blurredScreen_ = nullptr;  // not referenced: one of effectTargets_
    std::atomic<bool> hasBlurredScreen_{false};
    std::atomic<bool> fastGPU_{false};
    bool sceneColorPending_ = false;
    bool overKeptPicture_ = false;
    uint32_t displayModeCount_ = 0;
    RenderSectorGrid sectorGrid_;
    Vector colorMultiplier_ = Vector(1, 1, 1, 1);
    bool mirrored_ = false;
    float cameraFactor_ = 0.0f;
    float brightness_ = 0.5f;
    float screenScaleX_ = 1.0f;
    float screenScaleY_ = 1.0f;
    uint32_t deviceClass_ = 0;
    uint8_t renderStateByte_ = 0;
    uint8_t overlayByte_ = 0;
    uint8_t overlayLockByte_ = 0;
    FrameClocks frameClocks_;
    RenderViewport viewport_;
    Vector viewportSize_;
    Vector viewportInverseSize_;
    CameraRecord camera_;
    Matrix uiMatrices_[2] = {Matrix::ONE, Matrix::ONE};
    BoundingBox4 sceneBounds_;
    uint32_t sceneRenderFlags_ = 0;
    uint32_t fullScreenEffectFlags_ = 0;
    uint32_t renderQueueMask_ = 0xFFFFFFFFu;
    uint8_t outlineParams_[kOutlineParamsBytes] = {};
    uint8_t uiOutlineParams_[kOutlineParamsBytes] = {};
    LoadingScreenInterface* loadingScreen_ = nullptr;
    SceneRenderHook* gameDelegate_ = nullptr;
    uint8_t loadingScreenPostProcess_ = 0;
    Time lastLoadingScreenDraw_;
    bool blackScreen_ = false;
    Time lastFrameEnd_;
    Time lastStatisticsSample_;
    int64_t lastStatisticsIdleTicks_ = 0;
    mutable SimpleCriticalSection frameCountersLock_;
    FrameCounters lastFrameCounters_;
    FrameCounterTotals frameCounterTotals_;
};
