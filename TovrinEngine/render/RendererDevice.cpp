// The GL device as a whole, on the render thread: initialisation and the
// capability probe (RENDERTASK_INITIALIZE_DEVICE), pause and resume, the frame buffers and render
// targets, discarding, the screen description (RENDERTASK_CHANGE_SCREEN_RESOLUTION), the end of a frame,
// and the two screens the render thread draws on its own (black screen and
// loading screen).
//
// Device-dependent data (frame buffers, shared buffers, layouts) is created
// when the device is resumed and dropped when it is paused; the objects that
// own it live on. A render target that the driver reports incomplete is not
// kept: drawing meant for it goes to the view framebuffer instead.

#include "render/TovrinRenderer.h"

#include "render/GLApi.h"
#include "render/LoadingScreenInterface.h"
#include "render/QuadBatch.h"

#include "platform/gl/GLView.h"

#include "core/base/GameConsole.h"
#include "core/text/TextUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Adapts the view's member function to the plain function pointer that gGL.Load takes. The void
// pointer must be the GLView that LoadGLFunctions passed in beside it, because the cast back is
// unchecked.
void* LookUpViewProc(void* view, const char* name)
{
    return static_cast<GLView*>(view)->GetProcAddress(name);
}

}  // namespace

bool HasGLExtension(const char* extensions, const char* token)
{
    return HasListToken(extensions, token);
}

// Fills the global gGL table through the view's own function lookup, so the view's context has to
// be current first; InitializeDevice sees to that. On failure the name that Load reports goes into
// the log, and the caller gives up on the device.
bool LoadGLFunctions(GLView& view)
{
    const char* missing = nullptr;
    if (gGL.Load(&LookUpViewProc, &view, &missing))
        return true;
    gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: GL initialisation failed: the GL context has no %s", missing);
    return false;
}

// --- application thread ---------------------------------------------------------------------

void TovrinRenderer::SetInitialScreenSize(int32_t width, int32_t height, uint32_t osMajor, uint32_t osMinor)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "SetInitialScreenSize sx:%d sy:%d verHi:%d verLo:%d", width, height,
                    int(osMajor), int(osMinor));
    // Negative sizes become 0 before they reach the unsigned fields, where -1 would turn into
    // 4294967295. A size of 0 is a legal state: CreateFrameBuffers then permits no render targets.
    const int w = width > 0 ? width : 0;
    const int h = height > 0 ? height : 0;
    storedWidth_ = uint32_t(w);
    storedHeight_ = uint32_t(h);
    // The render side reads these after Start publishes its first task.
    screenWidth_ = renderWidth_ = w;
    screenHeight_ = renderHeight_ = h;
    // Half of the discard decision: major version 4 and up pass, 3 and below do not.
    // InitializeDevice combines this with what the context itself reports.
    osAllowsDiscard_ = osMajor > 3;
}

// --- context and presentation ---------------------------------------------------------------------

bool TovrinRenderer::MakeGLContextCurrent()
{
    if (!view_) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: no GL view to draw into");
        return false;
    }
    return view_->MakeCurrent();
}

// Goes through the view instead of binding framebuffer 0, because the view's framebuffer has a
// nonzero name on some platforms. Both the renderer's flag and the state cache's flag must change
// with the binding: the first steers discards and rebinding, the second tells the cache whether it
// is drawing to the view.
void TovrinRenderer::BindDefaultFramebuffer()
{
    if (view_)
        view_->BindFramebuffer();
    rendererFramebufferBound_ = false;
    stateCache_.SetViewFramebufferBound(true);
}

// Pays any clear still owed to the view before showing it; otherwise a frame that drew nothing
// there would present whatever the storage held. Returns false when there is no view or the view
// cannot present.
bool TovrinRenderer::PresentRenderBuffer()
{
    ResolveDeferredViewClear();
    return view_ && view_->Present();
}

// A GL clear acts on the framebuffer bound at that moment, so the view is bound for the clear and
// the caller's binding is put back afterwards. This makes it callable in the middle of a pass that
// draws to a render target.
void TovrinRenderer::ResolveDeferredViewClear()
{
    if (!stateCache_.GetDeferredViewClear())
        return;
    // Must be read before BindDefaultFramebuffer, which overwrites the flag that says whether a
    // renderer framebuffer was bound.
    const FramebufferBinding previous = GetFramebufferBinding();
    BindDefaultFramebuffer();
    stateCache_.ResolveDeferredViewClear();
    RestoreFramebufferBinding(previous);
}

// Called for drawing that is about to overwrite the buffers in mask. The owed clear is dropped for
// them when the view is bound and the viewport reaches every edge of the screen; a smaller
// viewport leaves pixels that still need it. On a 1280x720 screen a viewport of 0, 0, 1280, 720
// qualifies and one of 0, 0, 1280, 700 does not.
void TovrinRenderer::CoverViewFramebuffer(GLbitfield mask)
{
    // The sums are made in 64 bits because the position is signed and the size unsigned: in 32
    // bits a negative x would wrap, and a large width could overflow.
    const bool wholeView = viewport_.x <= 0 && viewport_.y <= 0 &&
                           int64_t(viewport_.x) + int64_t(viewport_.width) >= screenWidth_ &&
                           int64_t(viewport_.y) + int64_t(viewport_.height) >= screenHeight_;
    if (!rendererFramebufferBound_ && wholeView)
        stateCache_.DropDeferredViewClear(mask);
}

// An invalid target falls back to the view framebuffer, which is what lets callers pass the result
// of a Use...Target method without checking whether the target could be made.
void TovrinRenderer::BindRenderTarget(const RenderTarget& target)
{
    if (!target.IsValid()) {
        BindDefaultFramebuffer();
        return;
    }
    gGL.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    rendererFramebufferBound_ = true;
    // Remembered so that UseTarget can bind the pass's framebuffer again after making another
    // target in the middle of the pass. The value has meaning only while rendererFramebufferBound_
    // is true.
    boundFramebuffer_ = target.framebuffer;
    stateCache_.SetViewFramebufferBound(false);
}

void TovrinRenderer::RestoreFramebufferBinding(const FramebufferBinding& binding)
{
    if (!binding.renderer) {
        BindDefaultFramebuffer();
        return;
    }
    gGL.BindFramebuffer(GL_FRAMEBUFFER, binding.framebuffer);
    rendererFramebufferBound_ = true;
    boundFramebuffer_ = binding.framebuffer;
    stateCache_.SetViewFramebufferBound(false);
}

// Tells the driver that the contents of the flagged attachments are no longer needed, which spares
// tiled GPUs from loading or storing them. It is a hint about the framebuffer bound now, so it has
// to follow the bind. The contents are undefined afterwards, and a pass that reads or blends with
// them must clear or cover them first.
void TovrinRenderer::DiscardFramebuffer(uint32_t flags)
{
    if (!discardSupported_ || flags == 0 || !gGL.DiscardFramebufferEXT)
        return;
    // The discard extension names the attachments of framebuffer 0 with its
    // own enums; any other framebuffer (the view's included, which is not 0
    // on every platform) uses the attachment enums.
    const bool defaultFramebuffer = !rendererFramebufferBound_ && (!view_ || view_->GetFramebuffer() == 0);
    GLenum attachments[3];
    GLsizei count = 0;
    if (flags & DISCARD_COLOR)
        attachments[count++] = defaultFramebuffer ? GL_COLOR_EXT : GL_COLOR_ATTACHMENT0;
    if (flags & DISCARD_DEPTH)
        attachments[count++] = defaultFramebuffer ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
    if (flags & DISCARD_STENCIL)
        attachments[count++] = defaultFramebuffer ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
    if (count)
        gGL.DiscardFramebufferEXT(GL_FRAMEBUFFER, count, attachments);
}

// --- initialisation (RENDERTASK_INITIALIZE_DEVICE) -------------------------------------------------------------------

void TovrinRenderer::InitializeDevice(uint32_t, uint8_t)
{
    if (deviceInitialized_)
        return;
    if (!MakeGLContextCurrent()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: GL initialisation failed: %s",
                             view_ ? view_->GetLastError() : "no GL view");
        return;
    }
    if (!LoadGLFunctions(*view_))
        return;

    const char* extensions = reinterpret_cast<const char*>(gGL.GetString(GL_EXTENSIONS));
    if (extensions) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "GL extensions");
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "%s", extensions);
    }
    packedDepthStencil_ = HasListToken(extensions, "GL_OES_packed_depth_stencil");
    // Blend mode 8 (minimum) needs the min/max blend equations.
    minimumBlend_ = HasListToken(extensions, "GL_EXT_blend_minmax");
    // The system version says whether the platform has the discard call; the
    // context must also advertise it, or the call does not exist.
    discardSupported_ = osAllowsDiscard_ && HasListToken(extensions, "GL_EXT_discard_framebuffer") &&
                        gGL.DiscardFramebufferEXT != nullptr;

    GLint value = 0;
    gGL.GetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &value);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Number of binary shader formats: %d", value);
    value = 0;
    gGL.GetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &value);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Number of vertex shader uniforms: %d", value);
    const GLenum precisions[3] = {GL_LOW_FLOAT, GL_MEDIUM_FLOAT, GL_HIGH_FLOAT};
    const char* const names[3] = {"lowp", "mediump", "highp"};
    // GL reports the range as base-2 logarithms of the smallest and largest magnitudes, not as the
    // values themselves; a 32-bit IEEE float gives 127 and 127. The numbers are logged and steer
    // nothing here.
    for (int i = 0; i < 3; ++i) {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        gGL.GetShaderPrecisionFormat(GL_VERTEX_SHADER, precisions[i], range, &precision);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "VSH %s float range: [%d,%d]", names[i], range[0], range[1]);
        range[0] = range[1] = 0;
        gGL.GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, precisions[i], range, &precision);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "PSH %s float range: [%d,%d]", names[i], range[0], range[1]);
    }

    displayModeCount_ = 0;
    layoutCache_.Clear();
    FreeSectorGrid();
    // The cache must match the context before features start to create objects. It is reset again
    // after them, since creating objects changes GL bindings that the cache may not have seen.
    stateCache_.Reset();

    // Features create their data in list order and the quad batch comes last;
    // ReleaseAllDeviceResources walks the other way, so data made later is released first.
    for (RendererFeature* feature : features_)
        feature->CreateDeviceData(*this);
    QuadBatch::CreateDeviceData(*this);
    deviceInitialized_ = true;
    // The release store publishes the capability fields set above: a thread that reads 1 here with
    // acquire ordering also sees them filled in.
    glReady_.store(1, std::memory_order_release);
    lastFrameEnd_ = Time::Now();
    stateCache_.Reset();

    // The view's framebuffer was made at the view's size when the context
    // became current, and no target or shared buffer exists yet: resuming
    // makes them beside it (releasing the framebuffer to make it again, as a
    // pause would, only allocated and cleared the same storage twice).
    settingsChanged_.store(0, std::memory_order_release);
    ResumeDevice();
}

// --- pause, resume, release ------------------------------------------------------------------------

void TovrinRenderer::PauseDevice()
{
    ReleaseSharedBuffers();
    ReleaseFrameBuffers();
    // In the background the view's own framebuffer goes too (after the
    // targets that share its depth buffer); resuming makes it again first.
    if (view_)
        view_->ReleaseFramebuffer();
    paused_ = true;
}

void TovrinRenderer::ResumeDevice()
{
    // The view's framebuffer comes first because the outline target attaches the view's depth
    // buffer to itself.
    if (view_)
        view_->CreateFramebuffer();
    CreateFrameBuffers();
    CreateSharedBuffers();
    paused_ = false;
    // Comes last because the buffer creation above binds objects directly through gGL, behind the
    // state cache.
    stateCache_.Reset();
}

// The resource queue is drained even when the device was never initialised, so queued work does
// not wait for a device that will not come. The rest runs once per initialisation: it clears
// deviceInitialized_, and a later InitializeDevice can build everything again.
void TovrinRenderer::ReleaseAllDeviceResources()
{
    DrainResourceQueue();
    if (!deviceInitialized_)
        return;
    QuadBatch::ReleaseDeviceData(*this);
    for (auto feature = features_.rbegin(); feature != features_.rend(); ++feature)
        (*feature)->ReleaseDeviceData(*this);
    ReleaseSharedBuffers();
    FreeSectorGrid();
    layoutCache_.Clear();
    ReleaseFrameBuffers();
    paused_ = true;
    deviceInitialized_ = false;
}

void TovrinRenderer::CloseOnRenderThread()
{
    DrainResourceQueue();
    // GL objects can only be deleted while the context lives on this thread;
    // a close without an earlier release must not leave them to a context
    // that is gone.
    if (deviceInitialized_)
        ReleaseAllDeviceResources();
    // Features are closed after their GL data is gone, in reverse list order, whether or not the
    // device was ever up.
    for (auto feature = features_.rbegin(); feature != features_.rend(); ++feature)
        (*feature)->Close(*this);
    displayModeCount_ = 0;
    // The loading screen is forgotten and not deleted: the renderer holds a bare pointer to it,
    // and whoever supplied the screen remains its owner.
    loadingScreen_ = nullptr;
    blackScreen_ = false;
}

// --- shared buffers ----------------------------------------------------------------------------------

void TovrinRenderer::CreateSharedBuffers()
{
    ReleaseSharedBuffers();
    // Quad i uses the vertices 4i .. 4i + 3 as the triangles (0, 1, 2) and (0, 2, 3).
    uint16_t indices[kSharedQuadCount * 6];
    for (uint32_t quad = 0; quad < kSharedQuadCount; ++quad) {
        // The indices are 16-bit, so kSharedQuadCount may be at most 16384: the last vertex of
        // that many quads is 65535. Quad 2, for example, has base 8 and gets the indices 8, 9, 10,
        // 8, 10, 11.
        const uint16_t base = uint16_t(quad * 4);
        uint16_t* out = indices + quad * 6;
        out[0] = base;
        out[1] = uint16_t(base + 1);
        out[2] = uint16_t(base + 2);
        out[3] = base;
        out[4] = uint16_t(base + 2);
        out[5] = uint16_t(base + 3);
    }
    sharedQuadIndices_ = CreateIndexBuffer(uint32_t(sizeof(indices)), 0, indices);
    auto makeShape = [this](SharedShape& shape, const SharedShapeData& data) {
        shape.vertices = CreateVertexBuffer(uint32_t(data.vertices.size() * sizeof(float)), 0, data.vertices.data());
        shape.lines = CreateIndexBuffer(uint32_t(data.lines.size() * sizeof(uint16_t)), 0, data.lines.data());
        shape.triangles =
            CreateIndexBuffer(uint32_t(data.triangles.size() * sizeof(uint16_t)), 0, data.triangles.data());
        // Two indices make a line and three make a triangle, so 24 line indices count as 12 lines.
        // The draw code works with these primitive counts and not with index counts.
        shape.lineCount = uint32_t(data.lines.size() / 2);
        shape.triangleCount = uint32_t(data.triangles.size() / 3);
    };
    makeShape(sharedCube_, BuildUnitCube());
    makeShape(sharedSphere_, BuildSphere());
    // Four vertices of five floats: position in x, y, z and then the texture coordinates in u, v.
    // This gives the 20-byte stride and the texture coordinate offset of 12 used by the layout
    // below. The array is reused for the second quad, which is fine because glBufferData has
    // copied the first by then.
    float quad[20];
    BuildUnitQuad(quad);
    sharedUnitQuad_ = CreateVertexBuffer(uint32_t(sizeof(quad)), 0, quad);
    BuildScreenQuad(quad);
    sharedScreenQuad_ = CreateVertexBuffer(uint32_t(sizeof(quad)), 0, quad);
    static const VertexElement kQuadElements[3] = {
        {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
        {0, 12, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_TEXCOORD, 0},
        {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
    };
    sharedScreenLayout_ = GetVertexLayout(kQuadElements, 3);
    // Last, because the features may use any of the shared buffers made above.
    // ReleaseSharedBuffers keeps the opposite order and lets the features go first.
    for (RendererFeature* feature : features_)
        feature->CreateDependentData(*this);
}

void TovrinRenderer::ReleaseSharedBuffers()
{
    // The quad index buffer doubles as the sign that CreateSharedBuffers has run. Without this
    // test the first creation, which begins with a release, would ask features to release data
    // they never made.
    if (sharedQuadIndices_)
        for (RendererFeature* feature : features_)
            feature->ReleaseDependentData(*this);
    ReleaseBuffer(sharedQuadIndices_);
    for (SharedShape* shape : {&sharedCube_, &sharedSphere_}) {
        ReleaseBuffer(shape->vertices);
        ReleaseBuffer(shape->lines);
        ReleaseBuffer(shape->triangles);
        shape->lineCount = shape->triangleCount = 0;
    }
    ReleaseBuffer(sharedUnitQuad_);
    ReleaseBuffer(sharedScreenQuad_);
    ReleaseBuffer(sharedScreenLayout_);
}

// Draws one quad from the shared screen vertices with whatever program and textures the caller has
// set up. It does nothing while the shared buffers are released, for example when paused.
void TovrinRenderer::DrawSharedScreenQuad()
{
    if (!sharedScreenQuad_ || !sharedScreenLayout_)
        return;
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    sharedScreenLayout_->BindBuffers(sharedScreenQuad_, 20, 0, nullptr, 0);
    // With an element buffer bound, GL would read the kIndices pointer as an offset into that
    // buffer. Binding 0 makes it read the six indices from client memory.
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    DrawIndexedPrimitivesClient(GL_TRIANGLES, kIndices, 2);
    stateCache_.CountFullTargetPass();
    sharedScreenLayout_->Unbind();
}

// --- buffers ------------------------------------------------------------------------------------------

GLVertexBuffer* TovrinRenderer::CreateVertexBuffer(uint32_t size, uint32_t flags, const void* data)
{
    GLVertexBuffer* buffer = new GLVertexBuffer();
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
    gGL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), data, (flags & 0x200) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

GLIndexBuffer* TovrinRenderer::CreateIndexBuffer(uint32_t size, uint32_t flags, const void* data)
{
    GLIndexBuffer* buffer = new GLIndexBuffer();
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->GetName());
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size), data, (flags & 0x200) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return buffer;
}

// Overwrites part of a buffer's existing storage and cannot enlarge it: when offset + size passes
// the size given at creation, GL raises an error and leaves the contents as they were. A null
// buffer is ignored.
void TovrinRenderer::UpdateVertexBuffer(GLVertexBuffer* buffer, uint32_t offset, const void* data, uint32_t size)
{
    if (!buffer)
        return;
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
    gGL.BufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void TovrinRenderer::ClearTarget(GLbitfield mask, const Vector& color, float depth, uint32_t stencil)
{
    // Clears take the same colour multiplier as the renderer's other colours, alpha included: a
    // red of 0.8 under a multiplier of 0.5 clears to 0.4. Code that needs an exact colour calls
    // the state cache directly, as ShowBlackScreen does.
    const float rgba[4] = {color.x * colorMultiplier_.x, color.y * colorMultiplier_.y, color.z * colorMultiplier_.z,
                           color.w * colorMultiplier_.w};
    stateCache_.ClearTarget(mask, rgba, depth, stencil);
}

// The three unnamed arguments have no effect: the draw depends on the type, the first index and
// the number of primitives. The count is in primitives, so the state cache has to derive the
// number of indices from the type.
void TovrinRenderer::DrawIndexedPrimitives(GLenum type, uint32_t, uint32_t, uint32_t, uint32_t startIndex,
                                           uint32_t primitiveCount)
{
    stateCache_.DrawIndexedPrimitives(type, startIndex, primitiveCount);
}

// --- frame buffers --------------------------------------------------------------------------------------

void TovrinRenderer::ReleaseRenderTarget(RenderTarget& target)
{
    if (target.framebuffer)
        gGL.DeleteFramebuffers(1, &target.framebuffer);
    if (target.depthRenderbuffer)
        gGL.DeleteRenderbuffers(1, &target.depthRenderbuffer);
    if (target.stencilRenderbuffer)
        gGL.DeleteRenderbuffers(1, &target.stencilRenderbuffer);
    ReleaseBuffer(target.color);
    target = RenderTarget();
}

// Builds a colour texture, a framebuffer and the requested depth attachment, and returns true when
// the driver calls the result complete. It returns with a changed framebuffer binding and with
// texture 0 bound, and does not tell the state cache; UseTarget repairs both.
bool TovrinRenderer::CreateRenderTarget(RenderTarget& target, const char* name, int width, int height, GLenum texelType,
                                        TargetDepth depth)
{
    if (width <= 0 || height <= 0) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "TovrinRenderer: render target %s of %dx%d not created; drawing to the view "
                               "framebuffer instead",
                               name, width, height);
        return false;
    }
    target.width = width;
    target.height = height;
    target.color = new GLTexture(false, false);
    gGL.BindTexture(GL_TEXTURE_2D, target.color->GetName());
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, texelType, nullptr);
    // Linear filtering without mipmaps and clamping at the edges are required, not just preferred:
    // plain OpenGL ES 2 treats a texture whose sides are not powers of two as incomplete with any
    // mipmap filter or repeat mode, and it would sample as black.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gGL.BindTexture(GL_TEXTURE_2D, 0);

    gGL.GenFramebuffers(1, &target.framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color->GetName(), 0);
    auto renderbuffer = [&](GLuint& buffer, GLenum format, GLenum attachment, bool alsoStencil) {
        gGL.GenRenderbuffers(1, &buffer);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, buffer);
        gGL.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
        if (alsoStencil)
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffer);
    };
    // Sharing the view's depth buffer lets this target test against depth already drawn to the
    // view. OpenGL ES 2 wants all attachments to have equal dimensions, so this mode suits
    // full-size targets only. Without a view depth buffer the target simply has no depth.
    if (depth == TARGETDEPTH_VIEW && view_ && view_->GetDepthRenderbuffer())
        gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                    view_->GetDepthRenderbuffer());
    // With the packed format a single renderbuffer serves as both depth and stencil attachment, so
    // stencilRenderbuffer stays 0 and nothing is deleted twice.
    if (depth == TARGETDEPTH_OWN_STENCIL && packedDepthStencil_) {
        renderbuffer(target.depthRenderbuffer, GL_DEPTH24_STENCIL8_OES, GL_DEPTH_ATTACHMENT, true);
    } else if (depth == TARGETDEPTH_OWN || depth == TARGETDEPTH_OWN_STENCIL) {
        // The shell does not ask for packed depth-stencil, so the quarter
        // targets get a 16-bit depth buffer only; the scene colour target
        // needs a stencil for the forward pass.
        renderbuffer(target.depthRenderbuffer, GL_DEPTH_COMPONENT16, GL_DEPTH_ATTACHMENT, false);
        if (depth == TARGETDEPTH_OWN_STENCIL)
            renderbuffer(target.stencilRenderbuffer, GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT, false);
    }
    const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "TovrinRenderer: render target %s of %dx%d is incomplete (status 0x%x); drawing "
                             "to the view framebuffer instead",
                             name, width, height, unsigned(status));
        ReleaseRenderTarget(target);
        return false;
    }
    return true;
}

// Makes no GL objects: it drops the old targets, adopts the screen size as render size and opens
// the gate for UseTarget. With an empty screen it stops before that, the gate stays closed, and
// the Use...Target methods return invalid targets, which means drawing to the view.
void TovrinRenderer::CreateFrameBuffers()
{
    ReleaseFrameBuffers();
    if (screenWidth_ <= 0 || screenHeight_ <= 0)
        return;
    renderWidth_ = screenWidth_;
    renderHeight_ = screenHeight_;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Rendering quality mode: %s. AA: %s", "low", "disabled");
    // The targets themselves are made at their first use: a scene without
    // outlines, glow or a modal pane never pays for (or clears) them.
    targetsAllowed_ = true;
}

// Returns the target, making it on the first call. The result may be invalid and callers must
// check it or rely on BindRenderTarget's fallback. Safe to call in the middle of a pass, since the
// pass's framebuffer is bound again before returning.
const RenderTarget& TovrinRenderer::UseTarget(RenderTarget& target, TargetSlot slot)
{
    if (target.IsValid() || !targetsAllowed_ || targetTried_[slot])
        return target;
    // Set before the attempt, so a target that fails is not tried and logged again every frame.
    // ReleaseFrameBuffers clears the marks, which gives a resize or a resume one new attempt.
    targetTried_[slot] = true;
    static const char* const kNames[TARGETSLOT_COUNT] = {"outline", "quarter scene", "fake shadow", "scene colour",
                                                         "blur A",  "blur B",        "glow A",      "glow B"};
    const char* name = kNames[slot];
    // Integer division rounds down: 1280x720 gives 320x180 and 1366x768 gives 341x192. A side
    // below 4 gives 0, which CreateRenderTarget refuses.
    const int quarterWidth = renderWidth_ / 4;
    const int quarterHeight = renderHeight_ / 4;
    bool made = false;
    switch (slot) {
    case TARGETSLOT_OUTLINE:
        made = description_.projectOutlines && CreateRenderTarget(target, name, renderWidth_, renderHeight_,
                                                                  GL_UNSIGNED_SHORT_4_4_4_4, TARGETDEPTH_VIEW);
        break;
    case TARGETSLOT_QUARTER_SCENE:
        made = CreateRenderTarget(target, name, quarterWidth, quarterHeight, GL_UNSIGNED_BYTE, TARGETDEPTH_OWN);
        break;
    case TARGETSLOT_SCENE_COLOR:
        if (!description_.sceneColorTexture)
            break;
        made = CreateRenderTarget(target, name, renderWidth_, renderHeight_, GL_UNSIGNED_BYTE, TARGETDEPTH_OWN_STENCIL);
        if (!made)
            gConsole.PrintWarningf(CHANNEL_ENGINE,
                                   "TovrinRenderer: no scene colour texture; the scene is drawn to the screen "
                                   "without glow and colour grading");
        break;
    default:  // the fake shadow and the effect targets
        made = CreateRenderTarget(target, name, quarterWidth, quarterHeight, GL_UNSIGNED_BYTE, TARGETDEPTH_NONE);
        break;
    }
    if (made) {
        targetsMade_.fetch_add(1, std::memory_order_acq_rel);
        gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "TovrinRenderer: render target %s made at %dx%d", name,
                        target.width, target.height);
    }
    // Making a target binds its framebuffer and unbinds a texture behind
    // the state cache's back: the pass's framebuffer is bound again and the
    // cache forgets its texture bindings.
    if (rendererFramebufferBound_)
        gGL.BindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer_);
    else
        BindDefaultFramebuffer();
    stateCache_.ForgetTextureBindings();
    return target;
}

const RenderTarget& TovrinRenderer::UseOutlineTarget()
{
    return UseTarget(outlineTarget_, TARGETSLOT_OUTLINE);
}

const RenderTarget& TovrinRenderer::UseQuarterSceneTarget()
{
    return UseTarget(quarterSceneTarget_, TARGETSLOT_QUARTER_SCENE);
}

const RenderTarget& TovrinRenderer::UseFakeShadowTarget()
{
    return UseTarget(fakeShadowTarget_, TARGETSLOT_FAKE_SHADOW);
}

const RenderTarget& TovrinRenderer::UseSceneColorTarget()
{
    return UseTarget(sceneColorTarget_, TARGETSLOT_SCENE_COLOR);
}

const RenderTarget& TovrinRenderer::UseEffectTarget(int set, int index)
{
    // Only the lowest bit of each argument counts, which keeps the array access in range for any
    // input. Set 1 with index 0 gives TARGETSLOT_EFFECT + 2, so the four effect slots must be
    // consecutive and in the order of effectTargets_.
    const int slot = TARGETSLOT_EFFECT + (set & 1) * 2 + (index & 1);
    return UseTarget(effectTargets_[set & 1][index & 1], TargetSlot(slot));
}

void TovrinRenderer::ReleaseFrameBuffers()
{
    targetsAllowed_ = false;
    for (bool& tried : targetTried_)
        tried = false;
    // The blurred picture is forgotten before the effect targets are deleted, so a texture of
    // theirs cannot remain registered as the blurred screen.
    SetBlurredScreen(nullptr, nullptr);
    ReleaseRenderTarget(outlineTarget_);
    ReleaseRenderTarget(quarterSceneTarget_);
    ReleaseRenderTarget(fakeShadowTarget_);
    ReleaseRenderTarget(sceneColorTarget_);
    for (auto& set : effectTargets_)
        for (RenderTarget& target : set)
            ReleaseRenderTarget(target);
}

// Program and texture are stored as a pair or not at all: if either is null, both fields become
// null. The atomic flag therefore tells other threads about a usable pair without their touching
// the render thread's pointers.
void TovrinRenderer::SetBlurredScreen(const LinkedShaderProgram* program, GLTexture* texture)
{
    blurProgram_ = texture ? program : nullptr;
    blurredScreen_ = program ? texture : nullptr;
    hasBlurredScreen_.store(blurProgram_ != nullptr, std::memory_order_release);
}

// --- screen description (RENDERTASK_CHANGE_SCREEN_RESOLUTION) --------------------------------------------------------

void TovrinRenderer::ApplyScreenDescription(const ScreenDescription& description)
{
    // Must be compared before description_ is overwritten. Both settings decide in UseTarget
    // whether a target may exist, so a change means dropping the targets and their tried marks.
    const bool outlinesChanged = description.projectOutlines != description_.projectOutlines ||
                                 description.sceneColorTexture != description_.sceneColorTexture;
    description_ = description;
    const int width = int(description.requestedWidth);
    const int height = int(description.requestedHeight);
    // A requested size of 0 in either direction means no size change, so a description can switch
    // settings alone.
    const bool sizeChanged = width > 0 && height > 0 && (width != screenWidth_ || height != screenHeight_);
    if (sizeChanged) {
        // The view follows the new size, and so do the targets built on it.
        if (view_ && deviceInitialized_ && !view_->ResizeFramebuffer(width, height)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: the view cannot take the size %dx%d; keeping %dx%d",
                                 width, height, screenWidth_, screenHeight_);
            return;
        }
        screenWidth_ = width;
        screenHeight_ = height;
    }
    // While paused or before initialisation the new values are just stored; ResumeDevice calls
    // CreateFrameBuffers, which reads them then.
    if ((sizeChanged || outlinesChanged) && deviceInitialized_ && !paused_) {
        CreateFrameBuffers();
        stateCache_.Reset();
    }
}

// --- render targets per pass (RENDERTASK_BEGIN_RENDER_TARGET and RENDERTASK_APPLY_FULL_SCREEN_EFFECTS) ---------------

void TovrinRenderer::BeginRenderTargetOnRenderThread(uint8_t target)
{
    MakeGLContextCurrent();
    overKeptPicture_ = target == RENDERTARGET_KEEP;
    if (target == RENDERTARGET_SCREEN) {
        BindDefaultFramebuffer();
        DiscardFramebuffer(DISCARD_ALL);
        // The pass draws on the assumption that discarded attachments start
        // fresh, as they do in a tiled GPU's memory. Here they keep what the
        // last frame left (or, at first, whatever the driver had: a zero
        // depth that fails every test), so they are cleared: opaque black,
        // depth 1, stencil 0. The clear is deferred: the scene's own clear or
        // the composition usually writes the whole view first (GLStateCache).
        const float black[4] = {0, 0, 0, 1};
        // The pixel count goes along for the frame's statistics. The sides are clamped at 0 before
        // the conversion, because a negative int would become a huge unsigned number.
        stateCache_.DeferViewClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, black, 1.0f, 0,
                                   uint64_t(std::max(screenWidth_, 0)) * uint64_t(std::max(screenHeight_, 0)));
    } else if (target == RENDERTARGET_SCENE) {
        BindSceneTarget();
    }
    stateCache_.ResetStatistics();
    colorMultiplier_ = Vector(1, 1, 1, 1);
    cameraFactor_ = 0.0f;
}

// Joins the wishes of all features bit by bit, so one feature asking is enough. No features, or
// none with a wish, gives 0, and the scene is then drawn straight to the view.
uint32_t TovrinRenderer::GetSceneTargetWishes() const
{
    uint32_t wishes = 0;
    for (const RendererFeature* feature : features_)
        wishes |= feature->GetSceneTargetWishes(*this);
    return wishes;
}

// Answers with the same tests as BindSceneTarget, and the two must stay in step. Not a plain
// query: asking may create the target, because a wish counts only if the target could really be
// made. When the scene colour target is valid, the quarter target is not even tried.
bool TovrinRenderer::IsSceneDrawnOffScreen()
{
    const uint32_t wishes = GetSceneTargetWishes();
    return ((wishes & SCENETARGETWISH_SCENE_COLOR) && UseSceneColorTarget().IsValid()) ||
           ((wishes & SCENETARGETWISH_QUARTER_CAPTURE) && UseQuarterSceneTarget().IsValid());
}

void TovrinRenderer::BindSceneTarget()
{
    RenderViewport viewport;
    const uint32_t wishes = GetSceneTargetWishes();
    // Tells the later passes that the picture is in the scene colour target and has yet to reach
    // the screen. It is rewritten on every call, so a frame that falls back to the view does not
    // inherit the mark of an earlier one.
    sceneColorPending_ = (wishes & SCENETARGETWISH_SCENE_COLOR) && UseSceneColorTarget().IsValid();
    if (sceneColorPending_) {
        // The post-process chain composes the screen from it.
        BindRenderTarget(sceneColorTarget_);
        viewport.width = uint32_t(renderWidth_);
        viewport.height = uint32_t(renderHeight_);
    } else if ((wishes & SCENETARGETWISH_QUARTER_CAPTURE) && UseQuarterSceneTarget().IsValid()) {
        BindRenderTarget(quarterSceneTarget_);
        viewport.width = uint32_t(renderWidth_ / 4);
        viewport.height = uint32_t(renderHeight_ / 4);
    } else {
        BindDefaultFramebuffer();
        viewport.width = uint32_t(renderWidth_);
        viewport.height = uint32_t(renderHeight_);
    }
    // The viewport follows the chosen target and replaces whatever the caller had set: on a
    // 1280x720 screen the quarter capture gets 320x180.
    ApplyViewport(viewport);
    DiscardFramebuffer(DISCARD_ALL);
}

void TovrinRenderer::ApplyFullScreenEffectsOnRenderThread(uint32_t flags)
{
    FullScreenEffectsTaskPayload effects;
    effects.flags = flags;
    RunFeatureTask(FeatureTask(RENDERTASK_APPLY_FULL_SCREEN_EFFECTS, effects));
    // Effects may leave a tint in the multiplier; what is drawn afterwards starts from plain white
    // again.
    colorMultiplier_ = Vector(1, 1, 1, 1);
}

void TovrinRenderer::ApplyViewport(const RenderViewport& viewport)
{
    viewport_ = viewport;
    viewportSize_ = Vector(float(viewport.width), float(viewport.height), 0.0f, 0.0f);
    // An empty side gets an inverse of 0 instead of a division by zero, so shaders that use the
    // pixel size never receive an infinity.
    viewportInverseSize_ = Vector(viewport.width ? 1.0f / float(viewport.width) : 0.0f,
                                  viewport.height ? 1.0f / float(viewport.height) : 0.0f, 0.0f, 0.0f);
    // The first factor is widened before multiplying; in 32 bits 65536 x 65536 would wrap to 0.
    // The state cache uses the area to count the pixels of full-target passes.
    stateCache_.SetViewportPixels(uint64_t(viewport.width) * viewport.height);
    gGL.Viewport(viewport.x, viewport.y, GLsizei(viewport.width), GLsizei(viewport.height));
}

void TovrinRenderer::EndRenderingOnRenderThread()
{
    RunFeatureTask(FeatureTask(RENDERTASK_END_RENDERING));
    stateCache_.UnbindAllTextures();
}

// --- end of frame (RENDERTASK_END_FRAME) -----------------------------------------------------------------------------

void TovrinRenderer::EndFrameOnRenderThread()
{
    const Time now = Time::Now();
    SetProfilerCounter(7, (now - lastFrameEnd_).ToMilliseconds());
    EndProfilerSample(6);
    lastFrameEnd_ = now;
    // A clear the frame still owes the view is this frame's work.
    if (deviceInitialized_)
        ResolveDeferredViewClear();
    PublishFrameCounters();
    // Raised before the signal, so a thread woken by the semaphore already sees the new count.
    // Both happen without a device as well; otherwise a waiting thread would hang until
    // initialisation.
    framesCompleted_.fetch_add(1, std::memory_order_acq_rel);
    frameSemaphore_.Signal();
    ProcessResourceQueue(kJobSliceCost, kEndOfFrameSliceSeconds);
    if (!deviceInitialized_)
        return;
    PresentRenderBuffer();
    // Once presented, the contents are not needed again, so the driver need not keep them for the
    // next frame.
    DiscardFramebuffer(DISCARD_ALL);
}

// Moves the finished frame's counts out of the render thread's state cache and starts the next
// frame from zero. Last frame and totals change under one lock, but the two getters lock
// separately, so a caller using both may get values from either side of a frame's end.
void TovrinRenderer::PublishFrameCounters()
{
    const FrameCounters& frame = stateCache_.GetFrameCounters();
    {
        std::lock_guard<SimpleCriticalSection> guard(frameCountersLock_);
        lastFrameCounters_ = frame;
        FrameCounterTotals& totals = frameCounterTotals_;
        ++totals.frames;
        totals.drawCalls += frame.drawCalls;
        totals.triangles += frame.triangles;
        totals.stateChanges += frame.stateChanges;
        totals.fullTargetPasses += frame.fullTargetPasses;
        totals.fullTargetPixels += frame.fullTargetPixels;
        totals.colorClears += frame.colorClears;
    }
    stateCache_.ResetFrameCounters();
}

FrameCounters TovrinRenderer::GetLastFrameCounters() const
{
    std::lock_guard<SimpleCriticalSection> guard(frameCountersLock_);
    return lastFrameCounters_;
}

TovrinRenderer::FrameCounterTotals TovrinRenderer::GetFrameCounterTotals() const
{
    std::lock_guard<SimpleCriticalSection> guard(frameCountersLock_);
    return frameCounterTotals_;
}

// Samples the time and idle ticks since the previous report, then makes the current values the new
// baseline. Until a frame has completed it returns early and leaves the baseline alone.
void TovrinRenderer::ReportStatistics()
{
    if (GetFramesCompleted() == 0)
        return;
    const Time now = Time::Now();
    const int64_t idleTicks = GetIdleTicks();
    const float sinceSample = (now - lastStatisticsSample_).ToMilliseconds();
    SetProfilerCounter(4, Time(idleTicks - lastStatisticsIdleTicks_).ToMilliseconds());
    SetProfilerCounter(1, sinceSample);
    SetProfilerCounter(0, sinceSample);
    SetProfilerCounter(9, float(stateCache_.Statistics().drawCalls));
    SetProfilerCounter(10, float(stateCache_.Statistics().primitives));
    lastStatisticsSample_ = now;
    lastStatisticsIdleTicks_ = idleTicks;
}

// --- screens drawn by the render thread alone -------------------------------------------------------------------

void TovrinRenderer::ShowBlackScreen()
{
    RenderViewport viewport;
    viewport.width = uint32_t(screenWidth_);
    viewport.height = uint32_t(screenHeight_);
    ApplyViewport(viewport);
    gGL.DepthRangef(0.0f, 1.0f);
    BeginRenderTargetOnRenderThread(RENDERTARGET_SCENE);
    stateCache_.SetDepthState(DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    DiscardFramebuffer(DISCARD_ALL);
    const float black[4] = {0, 0, 0, 0};
    stateCache_.ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, black, 1.0f, 0);
    PresentRenderBuffer();
}

// Setting the screen that is already shown redraws it without restarting its fade, since the
// colour setup runs only when the pointer changes. Null is allowed and gives an empty background.
// The screen must stay alive until it is replaced or the renderer is closed.
void TovrinRenderer::SetLoadingScreen(LoadingScreenInterface* screen, uint8_t postProcess)
{
    loadingScreenPostProcess_ = postProcess;
    if (screen != loadingScreen_) {
        loadingScreen_ = screen;
        if (screen) {
            screen->ClearActionChannel(-1);
            if (screen->HasFadeIn()) {
                // White with alpha 0 keeps the picture's colours and fades only its opacity, up to
                // the full alpha of 1.
                screen->SetColor(Vector(1, 1, 1, 0));
                screen->AddColorAction(0.3f, Vector(1, 1, 1, 1));
            } else {
                screen->SetColor(Vector(1, 1, 1, 1));
            }
        }
    }
    if (deviceInitialized_) {
        DrawLoadingScreen();
        lastLoadingScreenDraw_ = Time::Now();
    }
}

void TovrinRenderer::DrawLoadingScreen()
{
    // Held until the screen has been presented, so a thread that takes this lock waits for a whole
    // loading screen and never sees half of one.
    std::lock_guard<SimpleCriticalSection> guard(renderingLock_);
    if (!renderingEnabled_ || !deviceInitialized_)
        return;
    MakeGLContextCurrent();
    RenderViewport full;
    full.width = uint32_t(screenWidth_);
    full.height = uint32_t(screenHeight_);
    ApplyViewport(full);
    BeginRenderTargetOnRenderThread(loadingScreenPostProcess_ ? RENDERTARGET_SCENE : RENDERTARGET_SCREEN);
    LoadingScreenInterface* screen = loadingScreen_;
    const Vector background = screen ? screen->GetBackgroundColor() : Vector(0, 0, 0, 0);
    const float rgba[4] = {background.x, background.y, background.z, background.w};
    stateCache_.SetDepthState(DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    DiscardFramebuffer(DISCARD_ALL);
    stateCache_.ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, rgba, 1.0f, 0);
    // The two modes differ in when effects run. Without post-processing the pass draws to the
    // view, and the effect step runs with flags 0 before the screen is drawn, so it leaves the
    // screen untouched. With it, the screen goes to the scene target and the effect step with
    // flags 1 follows the drawing.
    if (!loadingScreenPostProcess_)
        ApplyFullScreenEffectsOnRenderThread(0);
    if (screen) {
        // A camera over the whole UI screen that keeps the render size's
        // aspect ratio: the screen is centred and nothing of it is cut.
        const float screenWidth = screen->GetScreenWidth() > 0.0f ? screen->GetScreenWidth() : 1.0f;
        const float screenHeight = screen->GetScreenHeight() > 0.0f ? screen->GetScreenHeight() : 1.0f;
        const float renderAspect =
            renderHeight_ > 0 ? float(renderWidth_) / float(renderHeight_) : screenWidth / screenHeight;
        // One direction keeps its size and the other is widened until the aspect ratios match. A
        // 1000x1000 screen on a 2000x1000 render size has aspect 2 against 1, so the visible width
        // becomes 2000 and left becomes -500: the screen sits in the middle with 500 units free on
        // each side.
        float visibleWidth = screenWidth;
        float visibleHeight = screenHeight;
        if (renderAspect > screenWidth / screenHeight)
            visibleWidth = screenHeight * renderAspect;
        else
            visibleHeight = screenWidth / renderAspect;
        const float left = (screenWidth - visibleWidth) * 0.5f;
        const float top = (screenHeight - visibleHeight) * 0.5f;
        Matrix projection;
        // y grows downwards on UI screens: the top edge maps to +1.
        projection.LoadOrthoOffCenterLH(left, left + visibleWidth, top + visibleHeight, top, 0.0f, 1.0f);
        CameraTaskPayload camera;
        camera.view = Matrix::ONE;
        camera.projection = projection;
        camera.world = Matrix::ONE;
        BuildFrustumPlanes(projection, camera.planes);
        // The renderer's own camera is set by hand, because RunFeatureTask passes the camera to
        // the features alone. Leaving this out would have the screen drawn with the last scene's
        // matrices.
        camera_.view = camera.view;
        camera_.projection = camera.projection;
        camera_.world = camera.world;
        // A negative determinant means the projection mirrors what it draws, as the downward y
        // axis does here, and so reverses the winding of triangles.
        mirrored_ = projection.Det() < 0.0f;
        RunFeatureTask(FeatureTask(RENDERTASK_SET_CAMERA, camera));
        colorMultiplier_ = Vector(1, 1, 1, 1);
        screen->Draw(*this);
        screen->AfterDraw(*this);
    }
    // The screen's drawing may have left another framebuffer bound; the effects and the
    // presentation need the view.
    BindDefaultFramebuffer();
    if (loadingScreenPostProcess_)
        ApplyFullScreenEffectsOnRenderThread(1);
    EndRenderingOnRenderThread();
    PresentRenderBuffer();
}

// --- sector grid (RENDERTASK_SET_SECTOR_GRID and RENDERTASK_SET_SECTOR_GRID_FLOOR) -----------------------------------

void TovrinRenderer::FreeSectorGrid()
{
    delete[] sectorGrid_.cells;
    sectorGrid_.cells = nullptr;
    sectorGrid_.countX = sectorGrid_.countZ = 0;
}

// Divides the box into square cells in x and z, each as tall as the whole box. The old grid is
// freed first, so a refused grid leaves no cells at all rather than outdated ones; the box and
// cell size are still stored.
void TovrinRenderer::SetSectorGridOnRenderThread(const BoundingBox4& box, uint32_t cellSize)
{
    FreeSectorGrid();
    sectorGrid_.box = box;
    const float cell = float(cellSize);
    sectorGrid_.cellSize3[0] = sectorGrid_.cellSize3[1] = sectorGrid_.cellSize3[2] = cell;
    sectorGrid_.one = 1.0f;
    sectorGrid_.cellSize = cell;
    if (cellSize == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: sector grid with cell size 0 has no cells");
        return;
    }
    // Adding 0.5 before the truncation below rounds to the nearest count. A side of 1000 with
    // cells of 64 gives 15.625 + 0.5 = 16.125, so 16 cells, the last of which reaches 24 past the
    // box. A side under half a cell gives no cells.
    const float countX = (box.Max.x - box.Min.x) / cell + 0.5f;
    const float countZ = (box.Max.z - box.Min.z) / cell + 0.5f;
    // A box so large that its cells cannot be counted (or a broken one) gets none.
    constexpr float kMaxCellsPerAxis = 4096.0f;
    // The negated comparisons also catch NaN, for which every ordinary comparison is false. The
    // upper limit keeps the conversion to integers defined and the cell index within 32 bits: 4096
    // x 4096 is 16777216. Oversized grids are logged; grids that are too small or not a number are
    // dropped silently.
    if (!(countX >= 1.0f) || !(countZ >= 1.0f) || countX > kMaxCellsPerAxis || countZ > kMaxCellsPerAxis) {
        if (countX > kMaxCellsPerAxis || countZ > kMaxCellsPerAxis)
            gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: sector grid of %.0f x %.0f cells refused",
                                 double(countX), double(countZ));
        return;
    }
    sectorGrid_.countX = uint32_t(countX);
    sectorGrid_.countZ = uint32_t(countZ);
    sectorGrid_.cells = new RenderSectorCell[size_t(sectorGrid_.countX) * sectorGrid_.countZ];
    for (uint32_t j = 0; j < sectorGrid_.countZ; ++j) {
        for (uint32_t i = 0; i < sectorGrid_.countX; ++i) {
            // Cells lie in rows along x, one row per z step: with countX 16, the cell at i = 3, j
            // = 2 has index 2 * 16 + 3 = 35. Lookups must use the same formula.
            RenderSectorCell& c = sectorGrid_.cells[j * sectorGrid_.countX + i];
            c.box.Min = Vector(box.Min.x + float(i) * cell, box.Min.y, box.Min.z + float(j) * cell, 1.0f);
            c.box.Max = Vector(c.box.Min.x + cell, box.Max.y, c.box.Min.z + cell, 1.0f);
        }
    }
}
