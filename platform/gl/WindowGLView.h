#pragma once
// A GL view in a desktop window (SDL2 with a GL ES 2 context): the window's
// own framebuffer is the view framebuffer, and Present swaps it to the
// screen. The window is made and its events are read on the main thread; the
// render thread draws with the context.

#include "platform/gl/GLView.h"

#include <cstdint>

// What the window's events become: touches in coordinates normalised to the
// window (mouse or touch screen), focus and minimise changes, and closing.
// The mouse is one finger (a click a tap, a drag a swipe); a turn of its
// wheel is a short pinch of two fingers of their own around the pointer
// (away from the user spreads them: the view zooms in).
class WindowEventSink {
public:
    enum TouchPhase { TOUCH_BEGAN, TOUCH_MOVED, TOUCH_ENDED };

    virtual ~WindowEventSink() = default;
    virtual void OnWindowTouch(TouchPhase phase, float x, float y, uint32_t touch) = 0;
    virtual void OnWindowFocus(bool focused) = 0;
    virtual void OnWindowMinimized(bool minimized) = 0;
    virtual void OnWindowClosed() = 0;
    // A typed character (ASCII; Return is 13, Backspace 8).
    virtual void OnWindowKey(int8_t /*character*/) {}
    // Escape: the phone's back button.
    virtual void OnWindowBack() {}
    // The window's new size in pixels (its framebuffer follows).
    virtual void OnWindowResized(int /*width*/, int /*height*/) {}
    // The window was shown or hidden.
    virtual void OnWindowShown(bool /*shown*/) {}
};

class WindowGLView : public GLView {
public:
    // Main thread: delivers the window's pending events.
    virtual void PumpEvents(WindowEventSink& sink) = 0;
    // Keep a copy of every presented frame (for frame dumps); off by default.
    virtual void SetKeepPresentedFrames(bool keep) = 0;
    // Main thread: a left mouse click (press, then release) at the window
    // point (pixels from the top left) enters the window's own event queue,
    // where the system puts a user's clicks; the next PumpEvents delivers it.
    virtual void PostMouseClick(int x, int y) = 0;
    // Main thread: a left-button drag from one window point to another
    // (press, moves, release), the Escape key, and a press of the window's
    // close button enter the window's event queue the same way.
    virtual void PostMouseDrag(int fromX, int fromY, int toX, int toY) = 0;
    virtual void PostEscapeKey() = 0;
    virtual void PostCloseRequest() = 0;
};

// Opens a window of the given size titled as given. Null (logged) when no
// display can be opened.
WindowGLView* CreateWindowGLView(int width, int height, const char* title);
