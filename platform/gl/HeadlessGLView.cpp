// The headless GL view: an EGL context on Mesa's surfaceless platform (no
// window system, no GPU: llvmpipe draws), with an off-screen framebuffer
// standing in for the phone's view renderbuffers. Present reads the colour
// buffer back into the view's own buffer (rows bottom first, as GL gives
// them) and swaps it with the presented one; the top-first frame image that
// tests and tools read or save as PNG is made only when a frame is asked for.
//
// All views share one EGL display. It is initialised once and never
// terminated: terminating a display tears down every context on it, which
// would pull the context from under a render thread still drawing with
// another view.

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"

#include "core/base/GameConsole.h"
#include "core/text/TextUtils.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct SharedDisplay {
    std::mutex lock;
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string failure;
};

SharedDisplay& Shared()
{
    static SharedDisplay shared;
    return shared;
}

// The process-wide surfaceless display, or EGL_NO_DISPLAY with the reason.
EGLDisplay AcquireDisplay(std::string& failure)
{
    SharedDisplay& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.tried) {
        failure = shared.failure;
        return shared.display;
    }
    shared.tried = true;
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasListToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        shared.failure =
            "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing; is Mesa's libEGL installed?)";
        failure = shared.failure;
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        shared.failure = "eglGetPlatformDisplayEXT is not available";
        failure = shared.failure;
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        char text[160];
        std::snprintf(text, sizeof(text), "cannot initialise the surfaceless EGL display (EGL error 0x%x)",
                      unsigned(eglGetError()));
        shared.failure = text;
        failure = shared.failure;
        return EGL_NO_DISPLAY;
    }
    shared.display = display;
    return display;
}

class HeadlessGLView final : public GLView {
public:
    HeadlessGLView(int width, int height) : width_(width), height_(height) {}
    ~HeadlessGLView() override;

    void SetDepthStencilRequest(bool depth, bool stencil) override
    {
        wantDepth_ = depth;
        wantStencil_ = stencil;
    }
    bool Initialize() override;
    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void BindFramebuffer() override;
    uint32_t GetFramebuffer() const override { return framebuffer_; }
    uint32_t GetDepthRenderbuffer() const override { return depthRenderbuffer_; }
    bool ResizeFramebuffer(int width, int height) override;
    void ReleaseFramebuffer() override;
    bool CreateFramebuffer() override;
    bool Present() override;
    void* GetProcAddress(const char* name) override;

    int GetWidth() const override { return width_.load(); }
    int GetHeight() const override { return height_.load(); }
    uint32_t GetPresentCount() const override { return presentCount_.load(); }
    bool CopyPresentedFrame(FrameImage& out) const override;
    const char* GetLastError() const override { return lastError_.c_str(); }

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void DeleteFramebuffer();
    void Discard(bool colour);
    bool AllocateStorage(int width, int height, bool check);
    bool CheckComplete(int width, int height);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::atomic<int> width_;
    std::atomic<int> height_;
    GLuint framebuffer_ = 0;
    GLuint colorRenderbuffer_ = 0;
    GLuint depthRenderbuffer_ = 0;
    bool wantDepth_ = true;
    bool wantStencil_ = true;
    bool packedDepthStencil_ = false;
    bool withStencil_ = false;  // the depth renderbuffer is depth 24 with stencil 8
    bool rgba8_ = false;
    using DiscardFunction = void (*)(GLenum target, GLsizei count, const GLenum* attachments);
    DiscardFunction discard_ = nullptr;  // glDiscardFramebufferEXT, where the context has it

    std::vector<uint8_t> readBack_;  // render thread
    mutable std::mutex frameLock_;
    std::vector<uint8_t> presented_;  // the last presented frame, bottom row first
    int presentedWidth_ = 0;
    int presentedHeight_ = 0;
    std::atomic<uint32_t> presentCount_{0};
    std::string lastError_;
};

HeadlessGLView::~HeadlessGLView()
{
    if (context_ == EGL_NO_CONTEXT)
        return;
    if (eglGetCurrentContext() == context_) {
        DeleteFramebuffer();
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // A context still current on another thread is destroyed when that thread
    // lets it go.
    eglDestroyContext(display_, context_);
}

bool HeadlessGLView::Fail(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    lastError_ = text;
    gConsole.PrintErrorf(CHANNEL_ENGINE, "HeadlessGLView: %s", text);
    return false;
}

bool HeadlessGLView::Initialize()
{
    if (context_ != EGL_NO_CONTEXT)
        return true;
    if (width_ <= 0 || height_ <= 0)
        return Fail("view size %dx%d is not usable", width_.load(), height_.load());
    std::string failure;
    display_ = AcquireDisplay(failure);
    if (display_ == EGL_NO_DISPLAY)
        return Fail("%s", failure.c_str());
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    if (!HasListToken(extensions, "EGL_KHR_surfaceless_context"))
        return Fail("the EGL display cannot make a context current without a surface "
                    "(EGL_KHR_surfaceless_context missing)");
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("EGL refuses the GL ES API (EGL error 0x%x)", unsigned(eglGetError()));

    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasListToken(extensions, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display_, wanted, &config, 1, &found) || found < 1)
            return Fail("no EGL configuration renders GL ES 2");
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT)
        return Fail("cannot create a GL ES 2 context (EGL error 0x%x)", unsigned(eglGetError()));
    lastError_.clear();
    return true;
}

bool HeadlessGLView::MakeCurrent()
{
    if (context_ == EGL_NO_CONTEXT)
        return Fail("MakeCurrent before a successful Initialize");
    if (eglGetCurrentContext() != context_ && !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
        return Fail("cannot make the context current (EGL error 0x%x)", unsigned(eglGetError()));
    if (framebuffer_ == 0)
        return CreateFramebuffer();
    return true;
}

void HeadlessGLView::ReleaseCurrent()
{
    if (context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void HeadlessGLView::BindFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

bool HeadlessGLView::AllocateStorage(int width, int height, bool check)
{
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, rgba8_ ? GL_RGBA8_OES : GL_RGBA4, width, height);
    if (depthRenderbuffer_) {
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, withStencil_ ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16, width,
                              height);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return !check || CheckComplete(width, height);
}

bool HeadlessGLView::CheckComplete(int width, int height)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE)
        return Fail("the view framebuffer of %dx%d is incomplete (status 0x%x)", width, height, unsigned(status));
    return true;
}

bool HeadlessGLView::CreateFramebuffer()
{
    if (framebuffer_)
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    rgba8_ = HasListToken(extensions, "GL_OES_rgb8_rgba8");
    packedDepthStencil_ = HasListToken(extensions, "GL_OES_packed_depth_stencil");
    discard_ = HasListToken(extensions, "GL_EXT_discard_framebuffer")
                   ? reinterpret_cast<DiscardFunction>(eglGetProcAddress("glDiscardFramebufferEXT"))
                   : nullptr;

    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorRenderbuffer_);
    withStencil_ = wantDepth_ && wantStencil_ && packedDepthStencil_;
    if (wantDepth_)
        glGenRenderbuffers(1, &depthRenderbuffer_);
    if (wantStencil_ && !withStencil_)
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "HeadlessGLView: %s: the view framebuffer has no stencil",
                        wantDepth_ ? "the context offers no packed depth and stencil format"
                                   : "no depth buffer asked for");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "HeadlessGLView: view framebuffer depth: %s",
                    !wantDepth_    ? "none"
                    : withStencil_ ? "24 with stencil 8"
                                   : "16");
    // A renderbuffer name becomes an object at its first bind, and only
    // objects can be attached: give them storage first.
    AllocateStorage(width_, height_, false);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);
    if (depthRenderbuffer_)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
    if (withStencil_)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Framebuffer size: %ux%u", unsigned(width_.load()),
                    unsigned(height_.load()));
    if (!CheckComplete(width_, height_)) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "failed to make complete framebuffer object %x",
                             unsigned(glCheckFramebufferStatus(GL_FRAMEBUFFER)));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        DeleteFramebuffer();
        return false;
    }
    return true;
}

void HeadlessGLView::ReleaseFramebuffer()
{
    if (!framebuffer_)
        return;
    DeleteFramebuffer();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "HeadlessGLView: the view framebuffer is released");
}

// Tells the context that the attachments' contents are no longer needed.
void HeadlessGLView::Discard(bool colour)
{
    if (!discard_)
        return;
    // GL_COLOR_EXT and friends name the default framebuffer's buffers; a
    // framebuffer object names its attachment points.
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, GL_COLOR_ATTACHMENT0};
    discard_(GL_FRAMEBUFFER, colour ? 3 : 2, attachments);
}

void HeadlessGLView::DeleteFramebuffer()
{
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (colorRenderbuffer_)
        glDeleteRenderbuffers(1, &colorRenderbuffer_);
    if (depthRenderbuffer_)
        glDeleteRenderbuffers(1, &depthRenderbuffer_);
    framebuffer_ = colorRenderbuffer_ = depthRenderbuffer_ = 0;
}

bool HeadlessGLView::ResizeFramebuffer(int width, int height)
{
    if (width <= 0 || height <= 0)
        return Fail("view size %dx%d is not usable", width, height);
    if (width == width_ && height == height_ && framebuffer_)
        return true;
    if (framebuffer_ && !AllocateStorage(width, height, true)) {
        AllocateStorage(width_, height_, false);
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool HeadlessGLView::Present()
{
    if (framebuffer_ == 0)
        return Fail("Present without a view framebuffer");
    const int width = width_;
    const int height = height_;
    // The same size as the last frame but one: no allocation, no clearing.
    readBack_.resize(size_t(width) * size_t(height) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    Discard(false);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
    Discard(true);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        presented_.swap(readBack_);
        presentedWidth_ = width;
        presentedHeight_ = height;
    }
    presentCount_.fetch_add(1);
    return true;
}

void* HeadlessGLView::GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool HeadlessGLView::CopyPresentedFrame(FrameImage& out) const
{
    std::lock_guard<std::mutex> guard(frameLock_);
    if (presentedWidth_ <= 0 || presentedHeight_ <= 0)
        return false;
    out.SetFromBottomUpRows(presentedWidth_, presentedHeight_, presented_.data());
    return true;
}

}  // namespace

GLView* CreateHeadlessGLView(int width, int height)
{
    return new HeadlessGLView(width, height);
}
