// The window view on SDL2: a GL ES 2 context on an SDL window. SDL is loaded
// when the first window is made (SdlLibrary) and set up on the main thread
// (window, events); the context is released there after
// creation and made current on the render thread, which draws into the
// window's framebuffer (0) and swaps at Present.

#include "platform/gl/FrameImage.h"
#include "platform/gl/SdlLibrary.h"
#include "platform/gl/TouchIds.h"
#include "platform/gl/WindowGLView.h"

#include "core/base/GameConsole.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The mouse is touch 1; touch-screen fingers keep their own ids above it.
constexpr uint32_t kMouseTouch = 1;
// The wheel's pinch fingers, named as no touch screen names its fingers.
constexpr int64_t kWheelFirstFinger = INT64_MIN;
constexpr int64_t kWheelSecondFinger = INT64_MIN + 1;

class SdlWindowGLView : public WindowGLView {
public:
    SdlWindowGLView(int width, int height, const char* title)
        : width_(width), height_(height), mouseX_(width / 2), mouseY_(height / 2), title_(title)
    {
    }

    ~SdlWindowGLView() override
    {
        if (!sdl_)
            return;  // SDL was never loaded: nothing of it was made
        if (context_)
            sdl_->SDL_GL_DeleteContext(context_);
        if (window_)
            sdl_->SDL_DestroyWindow(window_);
        sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetDepthStencilRequest(bool depth, bool stencil) override
    {
        wantDepth_ = depth;
        wantStencil_ = stencil;
    }

    bool Initialize() override
    {
        std::string loadError;
        sdl_ = SdlLibrary::Get(loadError);
        if (!sdl_)
            return Fail(loadError);
        if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(std::string("SDL cannot open a display: ") + sdl_->SDL_GetError());
        // Without a display SDL falls back to drawing offscreen, where no one
        // sees the window; only a driver asked for by name may do that.
        const char* driver = sdl_->SDL_GetCurrentVideoDriver();
        const std::string name = driver ? driver : "";
        if ((name == "offscreen" || name == "dummy" || name.empty()) && !sdl_->SDL_getenv("SDL_VIDEODRIVER")) {
            sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return Fail("SDL found no display (only its " + (name.empty() ? std::string("unnamed") : name) +
                        " driver, which shows nothing); set SDL_VIDEODRIVER=" +
                        (name.empty() ? std::string("offscreen") : name) + " to draw there anyway");
        }
        sdl_->SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        sdl_->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        sdl_->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        const bool withStencil = wantDepth_ && wantStencil_;
        sdl_->SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, !wantDepth_ ? 0 : withStencil ? 24 : 16);
        sdl_->SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, withStencil ? 8 : 0);
        sdl_->SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = sdl_->SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                                         height_, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window_)
            return Fail(std::string("SDL cannot create the window: ") + sdl_->SDL_GetError());
        context_ = sdl_->SDL_GL_CreateContext(window_);
        if (!context_)
            return Fail(std::string("SDL cannot create a GL ES 2 context: ") + sdl_->SDL_GetError());
        // The render thread takes the context.
        sdl_->SDL_GL_MakeCurrent(window_, nullptr);
        return true;
    }

    bool MakeCurrent() override
    {
        if (!sdl_ || !window_)
            return Fail("the window was not made");
        if (sdl_->SDL_GL_MakeCurrent(window_, context_) != 0)
            return Fail(std::string("SDL cannot make the context current: ") + sdl_->SDL_GetError());
        sdl_->SDL_GL_SetSwapInterval(0);
        return true;
    }

    void ReleaseCurrent() override
    {
        if (sdl_ && window_)
            sdl_->SDL_GL_MakeCurrent(window_, nullptr);
    }
    void BindFramebuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    uint32_t GetFramebuffer() const override { return 0; }
    uint32_t GetDepthRenderbuffer() const override { return 0; }

    // The window's framebuffer belongs to the window: it is neither released
    // nor made here.
    void ReleaseFramebuffer() override {}
    bool CreateFramebuffer() override { return true; }

    bool ResizeFramebuffer(int width, int height) override
    {
        if (width <= 0 || height <= 0)
            return Fail("the window size must be positive");
        // The window belongs to the main thread; the framebuffer follows it.
        width_ = width;
        height_ = height;
        return true;
    }

    bool Present() override
    {
        if (keepFrames_.load()) {
            // One size for the whole read: the main thread may change it meanwhile.
            const int width = width_;
            const int height = height_;
            std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
            std::lock_guard<std::mutex> guard(frameLock_);
            frame_.SetFromBottomUpRows(width, height, rows.data());
        }
        sdl_->SDL_GL_SwapWindow(window_);
        presents_.fetch_add(1);
        return true;
    }

    void* GetProcAddress(const char* name) override { return sdl_ ? sdl_->SDL_GL_GetProcAddress(name) : nullptr; }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    uint32_t GetPresentCount() const override { return presents_.load(); }

    bool CopyPresentedFrame(FrameImage& out) const override
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        if (frame_.IsEmpty())
            return false;
        out = frame_;
        return true;
    }

    const char* GetLastError() const override { return error_.c_str(); }
    void SetKeepPresentedFrames(bool keep) override { keepFrames_.store(keep); }

    void PostMouseClick(int x, int y) override
    {
        PushButton(SDL_MOUSEBUTTONDOWN, x, y);
        PushButton(SDL_MOUSEBUTTONUP, x, y);
    }

    void PostMouseDrag(int fromX, int fromY, int toX, int toY) override
    {
        PushButton(SDL_MOUSEBUTTONDOWN, fromX, fromY);
        // A hand's drag passes through the points between: the steps a
        // slider or a swipe follows.
        constexpr int kSteps = 8;
        int lastX = fromX, lastY = fromY;
        for (int step = 1; step <= kSteps; ++step) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.windowID = WindowId();
            event.motion.state = SDL_BUTTON_LMASK;
            event.motion.x = fromX + (toX - fromX) * step / kSteps;
            event.motion.y = fromY + (toY - fromY) * step / kSteps;
            event.motion.xrel = event.motion.x - lastX;
            event.motion.yrel = event.motion.y - lastY;
            lastX = event.motion.x;
            lastY = event.motion.y;
            Push(event, "drag");
        }
        PushButton(SDL_MOUSEBUTTONUP, toX, toY);
    }

    void PostEscapeKey() override
    {
        for (const uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.windowID = WindowId();
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            event.key.keysym.sym = SDLK_ESCAPE;
            Push(event, "Escape key");
        }
    }

    void PostCloseRequest() override
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        Push(event, "close request");
    }

    void PumpEvents(WindowEventSink& sink) override
    {
        if (!sdl_)
            return;
        SDL_Event event;
        while (sdl_->SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT: sink.OnWindowClosed(); break;
            case SDL_MOUSEWHEEL:
                if (event.wheel.which != SDL_TOUCH_MOUSEID && event.wheel.y != 0)
                    Pinch(sink, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // A finger on a touch screen also comes as a mouse: it is
                // taken once, as the finger.
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                    sink.OnWindowTouch(
                        event.type == SDL_MOUSEBUTTONDOWN ? WindowEventSink::TOUCH_BEGAN : WindowEventSink::TOUCH_ENDED,
                        float(event.button.x) / float(width_), float(event.button.y) / float(height_), kMouseTouch);
                break;
            case SDL_MOUSEMOTION:
                mouseX_ = event.motion.x;
                mouseY_ = event.motion.y;
                if ((event.motion.state & SDL_BUTTON_LMASK) && event.motion.which != SDL_TOUCH_MOUSEID)
                    sink.OnWindowTouch(WindowEventSink::TOUCH_MOVED, float(event.motion.x) / float(width_),
                                       float(event.motion.y) / float(height_), kMouseTouch);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                const WindowEventSink::TouchPhase phase = event.type == SDL_FINGERDOWN ? WindowEventSink::TOUCH_BEGAN
                                                          : event.type == SDL_FINGERUP ? WindowEventSink::TOUCH_ENDED
                                                                                       : WindowEventSink::TOUCH_MOVED;
                const uint32_t touch = phase == WindowEventSink::TOUCH_BEGAN   ? fingers_.Begin(event.tfinger.fingerId)
                                       : phase == WindowEventSink::TOUCH_ENDED ? fingers_.End(event.tfinger.fingerId)
                                                                               : fingers_.Find(event.tfinger.fingerId);
                if (touch)  // a finger that was down before the window saw it is not ours
                    sink.OnWindowTouch(phase, event.tfinger.x, event.tfinger.y, touch);
                break;
            }
            case SDL_TEXTINPUT:
                for (const char* c = event.text.text; *c; ++c)
                    if (uint8_t(*c) < 128)
                        sink.OnWindowKey(int8_t(*c));
                break;
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_RETURN)
                    sink.OnWindowKey(13);
                else if (event.key.keysym.sym == SDLK_BACKSPACE)
                    sink.OnWindowKey(8);
                else if (event.key.keysym.sym == SDLK_ESCAPE)
                    sink.OnWindowBack();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    sink.OnWindowFocus(true);
                else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    sink.OnWindowFocus(false);
                else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    sink.OnWindowMinimized(true);
                else if (event.window.event == SDL_WINDOWEVENT_RESTORED)
                    sink.OnWindowMinimized(false);
                else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    sink.OnWindowClosed();
                else if (event.window.event == SDL_WINDOWEVENT_SHOWN)
                    sink.OnWindowShown(true);
                else if (event.window.event == SDL_WINDOWEVENT_HIDDEN)
                    sink.OnWindowShown(false);
                else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && event.window.data1 > 0 &&
                         event.window.data2 > 0) {
                    width_ = event.window.data1;
                    height_ = event.window.data2;
                    sink.OnWindowResized(event.window.data1, event.window.data2);
                }
                break;
            default: break;
            }
        }
    }

private:
    uint32_t WindowId() const { return sdl_ && window_ ? sdl_->SDL_GetWindowID(window_) : 0; }

    void Push(SDL_Event& event, const char* what)
    {
        if (!sdl_) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "SdlWindowGLView: the %s has no window to go to", what);
            return;
        }
        if (sdl_->SDL_PushEvent(&event) < 0)
            gConsole.PrintErrorf(CHANNEL_ENGINE, "SdlWindowGLView: the %s cannot enter the event queue: %s", what,
                                 sdl_->SDL_GetError());
    }

    void PushButton(uint32_t type, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = WindowId();
        event.button.which = 0;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        Push(event, "click");
    }

    // The wheel's notches (positive: turned away from the user) as one pinch
    // of two fingers of their own, side by side at the pointer: the second
    // moves out by a quarter of their distance a notch away from the user,
    // in by a fifth a notch towards.
    void Pinch(WindowEventSink& sink, int notches)
    {
        const int turns = notches > 5 ? 5 : notches < -5 ? -5 : notches;
        const float centreX = float(mouseX_) / float(width_);
        const float centreY = float(mouseY_) / float(height_);
        constexpr float kHalfSpan = 0.05f;
        float spread = 1.0f;
        for (int turn = 0; turn < (turns > 0 ? turns : -turns); ++turn)
            spread *= turns > 0 ? 1.25f : 0.8f;
        const auto clamp01 = [](float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; };
        const float firstX = clamp01(centreX - kHalfSpan);
        const float secondX = clamp01(centreX + kHalfSpan);
        const float movedX = clamp01(centreX + kHalfSpan * spread);
        const float y = clamp01(centreY);
        const uint32_t first = fingers_.Begin(kWheelFirstFinger);
        const uint32_t second = fingers_.Begin(kWheelSecondFinger);
        sink.OnWindowTouch(WindowEventSink::TOUCH_BEGAN, firstX, y, first);
        sink.OnWindowTouch(WindowEventSink::TOUCH_BEGAN, secondX, y, second);
        sink.OnWindowTouch(WindowEventSink::TOUCH_MOVED, (secondX + movedX) * 0.5f, y, second);
        sink.OnWindowTouch(WindowEventSink::TOUCH_MOVED, movedX, y, second);
        sink.OnWindowTouch(WindowEventSink::TOUCH_ENDED, movedX, y, fingers_.End(kWheelSecondFinger));
        sink.OnWindowTouch(WindowEventSink::TOUCH_ENDED, firstX, y, fingers_.End(kWheelFirstFinger));
    }

    bool Fail(const std::string& reason)
    {
        error_ = reason;
        gConsole.PrintErrorf(CHANNEL_ENGINE, "WindowGLView: %s", reason.c_str());
        return false;
    }

    // Written by the main thread (the window's size changed) and the render
    // thread (its framebuffer followed).
    std::atomic<int> width_;
    TouchIds fingers_{kMouseTouch + 1};
    std::atomic<int> height_;
    // Where the pointer was last seen over the window (pixels).
    int mouseX_ = 0;
    int mouseY_ = 0;
    std::string title_;
    bool wantDepth_ = true;
    bool wantStencil_ = true;
    // Set by Initialize: the window's SDL, loaded at the first window.
    const SdlLibrary* sdl_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::atomic<uint32_t> presents_{0};
    std::atomic<bool> keepFrames_{false};
    mutable std::mutex frameLock_;
    FrameImage frame_;
    std::string error_;
};

}  // namespace

WindowGLView* CreateWindowGLView(int width, int height, const char* title)
{
    return new SdlWindowGLView(width, height, title ? title : "");
}
