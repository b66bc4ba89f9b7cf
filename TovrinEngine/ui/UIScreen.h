#pragma once
// A UI screen as the Game uses it: the Game keeps up to five of them in its
// slots (active, pre-effects, main, overlay, loading) and hands them touches,
// pointer buttons, key characters, the late update and the draw call. The UI
// system's screens implement it. Application thread unless stated.

#include "core/containers/SafePointer.h"

#include <cstdint>

class LoadingScreenInterface;
struct Matrix;
struct Vector;

enum UIScreenFlags : uint32_t {
    UIFLAG_HIDDEN = 2,
    UIFLAG_PREPARED = 32,
};

class UIScreen : public SafePointerTarget {
public:
    // Entering and leaving one of the Game's slots.
    virtual void OnActivated(UIScreen* previous) = 0;
    virtual void OnDeactivated() = 0;
    // The Game lets go of the screen (it closes).
    virtual void Release() = 0;

    virtual void SetUIResolution(uint32_t width, uint32_t height) = 0;
    // Main thread: the list of active touches.
    virtual void SetTouchPoint(uint32_t touch, float x, float y) = 0;
    virtual void RemoveTouchPoint(uint32_t touch) = 0;
    // Answers whether the screen took the input (position normalised to the view).
    virtual bool OnPress(float x, float y, uint32_t id) = 0;
    virtual bool OnRelease(float x, float y, uint32_t id) = 0;
    virtual bool OnMove(float x, float y, uint32_t id) = 0;
    virtual void SetCursorPosition(const float position[4]) = 0;
    // Answers whether the screen took the key character.
    virtual bool OnKeyChar(int8_t character) = 0;
    virtual void LateUpdate() = 0;
    virtual void Draw(uint32_t screenWidth, uint32_t screenHeight, uint64_t smoothGameTime,
                      uint64_t smoothGameplayTime, const float cursor[4]) = 0;

    virtual uint32_t GetFlags() const = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    bool IsHidden() const { return (GetFlags() & UIFLAG_HIDDEN) != 0; }
    virtual bool IsEnabled() const = 0;
    // A full-screen screen hides the world entirely.
    virtual bool IsFullScreen() const = 0;
    // The on-screen keyboard: slide up by 200 units over 0.5 s, or back.
    virtual bool AllowsKeyboardSlide() const = 0;
    virtual void SlideUp(float units, float seconds) = 0;
    virtual void SlideBack(float seconds) = 0;

    // Fading the loading screen out.
    virtual void RemoveAllActions(int channel) = 0;
    virtual void ChangeColor(float seconds, float r, float g, float b, float a) = 0;
    virtual bool HasFadeFlag() const = 0;
    // The render-side view the renderer draws on its own (the loading screen).
    virtual LoadingScreenInterface* GetRenderScreen() = 0;

    // --- queries of the Game's input and camera script methods ---------------------
    // A screen that answers none of them keeps these defaults.
    // The latest position (x, y, 0, 1) of a touch in the touch-point list;
    // false when the touch is not listed. Any thread.
    virtual bool FindTouchPoint(uint32_t /*touch*/, float /*position*/[4]) const { return false; }
    // The index of the element's selection rectangle, or -1 when the screen has none.
    virtual int FindSelectionCandidate(uint32_t /*elementId*/) const { return -1; }
    // Whether the position (normalised to the view) lies inside that rectangle.
    virtual bool IsPointInSelectionCandidate(int /*index*/, const float /*position*/[4]) const { return false; }
    // The world position projected through the camera's matrices onto the
    // screen, in layout units; false when it lies behind the camera.
    virtual bool WorldPositionToScreenPoint(const Vector& /*world*/, uint32_t /*backbufferWidth*/,
                                            uint32_t /*backbufferHeight*/, const Matrix& /*view*/,
                                            const Matrix& /*projection*/, Vector& /*point*/) const
    {
        return false;
    }
};
