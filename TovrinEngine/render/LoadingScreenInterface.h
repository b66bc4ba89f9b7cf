#pragma once
// What the render thread needs of a UI screen it draws on its own: the
// loading screen during scene switches (RENDERTASK_SET_UI_SCREEN), redrawn every 0.1 s while
// the application thread is busy. The UI system's screens implement it.
//
// Every operation runs on the render thread, on the screen's render-side tree.

#include "core/math/Vector.h"

class TovrinRenderer;

class LoadingScreenInterface {
public:
    virtual ~LoadingScreenInterface() = default;

    virtual float GetScreenWidth() const = 0;
    virtual float GetScreenHeight() const = 0;
    virtual Vector GetBackgroundColor() const = 0;
    virtual bool HasFadeIn() const = 0;

    // The fade-in: clear every action channel (-1), set the colour, add a
    // colour action towards a target over the given seconds.
    virtual void ClearActionChannel(int channel) = 0;
    virtual void SetColor(const Vector& color) = 0;
    virtual void AddColorAction(float seconds, const Vector& target) = 0;

    // Draws the screen with the renderer's camera and colour multiplier, then
    // its after-draw step.
    virtual void Draw(TovrinRenderer& renderer) = 0;
    virtual void AfterDraw(TovrinRenderer& renderer) = 0;
};
