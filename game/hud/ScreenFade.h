#pragma once
// ScreenFade: the HUD's full-screen fade rectangle, drawn over the world and
// under the HUD. A colour whose alpha byte is not 0 shows the rectangle (in
// that colour, blended by its alpha); alpha 0 hides it. Mission sequences
// fade the screen through it (SequenceActionFade, SequenceActionHideFade).
//
// The rectangle is a render-side object: the application side keeps the
// colour and posts one draw command per frame while it is shown (PostDraw,
// from the game delegate's OnPostWorldDraw); the render thread draws two
// triangles with the colour program and alpha blending.
//
// One fade exists while the game runs (Active); application thread, except
// HandleCommand on the render thread.

#include "core/base/Time.h"
#include "core/math/HDRColor.h"

#include <cstdint>

class CommandQueue;
class GLVertexLayout;
class TovrinRenderer;

class ScreenFade {
public:
    enum Command : uint32_t {
        COMMAND_DRAW = 0,  // u32 width, u32 height, f32 r, g, b, a
        COMMAND_RELEASE_DEVICE_DATA = 1,
    };

    ScreenFade() = default;
    ScreenFade(const ScreenFade&) = delete;
    ScreenFade& operator=(const ScreenFade&) = delete;

    // The game's fade while it runs; null otherwise.
    static ScreenFade* Active();
    static void SetActive(ScreenFade* fade);

    // --- application thread -------------------------------------------------------------
    // Sets the rectangle's colour at once (seconds not above 0), or animates
    // it there over seconds of the given clock time. The flag is not read.
    void FadeTo(const HDRColor& colour, float seconds, uint32_t flag, Time now = Time());
    // Colour (0, 0, 0, 0), hidden.
    void Reset();
    // Advances an animation to the clock time now.
    void Update(Time now);
    bool IsShown() const { return colour_.a != 0; }
    const HDRColor& GetColor() const { return colour_; }
    // Posts this frame's rectangle over the whole screen when shown (sets
    // the viewport and an orthographic camera first).
    void PostDraw(TovrinRenderer& renderer, uint32_t width, uint32_t height) const;
    // Lets the render thread drop its vertex layout and waits (shut-down).
    void ReleaseDeviceData(TovrinRenderer& renderer);

    // --- render thread ---------------------------------------------------------------------
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    // Rectangles drawn since the start (tests).
    uint32_t GetDrawCount() const { return drawCount_; }

private:
    void Draw(TovrinRenderer& renderer, uint32_t width, uint32_t height, const float (&rgba)[4]);

    HDRColor colour_ = HDRColor::ZERO;
    HDRColor from_ = HDRColor::ZERO;
    HDRColor to_ = HDRColor::ZERO;
    Time animationStart_;
    float animationSeconds_ = 0.0f;
    // render side
    GLVertexLayout* layout_ = nullptr;
    uint32_t drawCount_ = 0;
};
