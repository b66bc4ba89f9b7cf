#pragma once
// The GL view: the surface the renderer presents finished frames on, with the
// GL ES 2 context it draws with. The renderer never sees how the view is made
// (EGL, a window, a phone's layer); it calls these operations and the GL ES 2
// API.
//
// The view owns a "view framebuffer": the framebuffer the renderer binds for
// the screen, with a depth renderbuffer of its own. Its name is not 0 on every
// backend, so callers must ask for it instead of binding framebuffer 0.
//
// Thread model: Initialize on any thread; everything else on the thread that
// draws (the render thread), after MakeCurrent succeeded there.

#include <cstdint>

class FrameImage;

class GLView {
public:
    virtual ~GLView() = default;

    // --- configuration (before Initialize) ---------------------------------------
    // What the view framebuffer gets besides colour: a depth buffer (depth 24
    // with stencil 8 when a stencil is asked for as well and the context offers
    // the packed format; depth 16 otherwise), or none. Both by default.
    virtual void SetDepthStencilRequest(bool depth, bool stencil) = 0;

    // --- creation (any thread) -------------------------------------------------
    // Opens the display and creates the context. False (logged) when the
    // system cannot give a GL ES 2 context.
    virtual bool Initialize() = 0;

    // --- render thread -----------------------------------------------------------
    // Makes the context current on the calling thread and creates the view
    // framebuffer the first time. Cheap when already current. False (logged)
    // when the context cannot be made current.
    virtual bool MakeCurrent() = 0;
    // Detaches the context from the calling thread (before the thread ends).
    virtual void ReleaseCurrent() = 0;
    // Binds the view framebuffer.
    virtual void BindFramebuffer() = 0;
    virtual uint32_t GetFramebuffer() const = 0;
    virtual uint32_t GetDepthRenderbuffer() const = 0;
    // Gives the view framebuffer a new size (a rotation, a window resize). False
    // (logged) when the size is not usable; the old size then stays.
    virtual bool ResizeFramebuffer(int width, int height) = 0;
    // Deletes the view framebuffer and its renderbuffers (the application
    // went to the background); MakeCurrent or CreateFramebuffer makes it again.
    virtual void ReleaseFramebuffer() = 0;
    // Makes the view framebuffer when there is none: colour, and depth and
    // stencil as requested. Logs "Framebuffer size: WxH"; false (logged) when
    // it is incomplete.
    virtual bool CreateFramebuffer() = 0;
    // Shows the finished colour buffer of the view framebuffer; the depth and
    // stencil contents are discarded before and all contents after (where
    // the context can discard).
    virtual bool Present() = 0;
    // An extension entry point of the current context, or null.
    virtual void* GetProcAddress(const char* name) = 0;

    // --- queries (any thread) ----------------------------------------------------
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Number of frames presented so far.
    virtual uint32_t GetPresentCount() const = 0;
    // The last presented frame, top row first, RGBA. False when none was presented
    // or the backend keeps no copy.
    virtual bool CopyPresentedFrame(FrameImage& out) const = 0;
    // Why the last failing operation failed ("" when nothing failed); for test
    // messages and start-up errors.
    virtual const char* GetLastError() const = 0;
};

// A view that draws into an off-screen framebuffer of an EGL context on Mesa's
// surfaceless platform: no window, no display server, no GPU needed. Present
// reads the colour buffer back into a frame image.
GLView* CreateHeadlessGLView(int width, int height);
