/*
 * Animates one colour on the application thread and draws it over the whole screen on the render
 * thread. FadeTo sets the goal, Update moves colour_ towards it, and PostDraw writes the colour
 * and screen size into a draw command. HandleCommand reads them back in the same order and passes
 * them to Draw, so the render thread works from the copied numbers and never reads colour_.
 */
#include "game/hud/ScreenFade.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/ScreenOverlay.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"

#include "core/math/Matrix.h"
#include "core/threads/CommandQueue.h"

namespace {

// Not owned: SetActive just stores the pointer, so it must be set to null before that fade is
// destroyed.
ScreenFade* gActive = nullptr;

}  // namespace

ScreenFade* ScreenFade::Active()
{
    return gActive;
}

void ScreenFade::SetActive(ScreenFade* fade)
{
    gActive = fade;
}

void ScreenFade::FadeTo(const HDRColor& colour, float seconds, uint32_t, Time now)
{
    if (seconds <= 0.0f) {
        colour_ = colour;
        // Also ends a running animation; otherwise the next Update would write over the colour
        // just set.
        animationSeconds_ = 0.0f;
        return;
    }
    // Starts from the colour shown now, so a fade begun in the middle of another goes on without a
    // jump.
    from_ = colour_;
    to_ = colour;
    animationStart_ = now;
    animationSeconds_ = seconds;
}

void ScreenFade::Reset()
{
    colour_ = HDRColor::ZERO;
    animationSeconds_ = 0.0f;
}

void ScreenFade::Update(Time now)
{
    if (animationSeconds_ <= 0.0f)
        return;
    // The share of the fade that has passed: 0.5 s into a fade of 2 s gives 0.25. The return above
    // keeps the divisor above 0.
    const float t = float(double((now - animationStart_).ticks_) / Time::TicksPerSecond()) / animationSeconds_;
    if (t >= 1.0f) {
        colour_ = to_;
        animationSeconds_ = 0.0f;
        return;
    }
    // A clock time before the start holds the first colour instead of extrapolating past it.
    colour_.Lerp(from_, to_, t < 0.0f ? 0.0f : t);
}

void ScreenFade::PostDraw(TovrinRenderer& renderer, uint32_t width, uint32_t height) const
{
    if (!IsShown() || width == 0 || height == 0)
        return;
    SetScreenPixelCamera(renderer, width, height);
    // The size must match the writes below: two 4-byte integers make 8, four floats make 16. The
    // command carries this pointer, so the fade must outlive the commands it has posted.
    if (!renderer.BeginObjectCommand(&ScreenFade::HandleCommand, COMMAND_DRAW, this, 8 + 16))
        return;
    renderer.WriteTaskValue(width);
    renderer.WriteTaskValue(height);
    // The colour's value (bytes times the intensity), as the screen can show it.
    const Vector value = colour_.ToVector();
    // The intensity can lift a channel above 1: 2.5 is sent as 1.
    for (float channel : {value.x, value.y, value.z, value.w})
        renderer.WriteTaskValue(channel < 0.0f ? 0.0f : (channel > 1.0f ? 1.0f : channel));
}

void ScreenFade::ReleaseDeviceData(TovrinRenderer& renderer)
{
    if (renderer.BeginObjectCommand(&ScreenFade::HandleCommand, COMMAND_RELEASE_DEVICE_DATA, this, 0))
        renderer.Flush(1);
}

// --- render thread -------------------------------------------------------------------------------

void ScreenFade::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    ScreenFade* fade = nullptr;
    if (!reader.ReadValue(fade) || !fade)
        return;
    switch (command) {
    case COMMAND_DRAW: {
        uint32_t width = 0;
        uint32_t height = 0;
        float rgba[4] = {};
        // Reading stops at the first value that fails, and an incomplete command draws nothing.
        bool complete = reader.ReadValue(width) && reader.ReadValue(height);
        for (float& value : rgba)
            complete = complete && reader.ReadValue(value);
        if (complete)
            fade->Draw(renderer, width, height, rgba);
        break;
    }
    case COMMAND_RELEASE_DEVICE_DATA: TovrinRenderer::ReleaseBuffer(fade->layout_); break;
    default: break;
    }
}

void ScreenFade::Draw(TovrinRenderer& renderer, uint32_t width, uint32_t height, const float (&rgba)[4])
{
    if (!BeginColorOverlay(renderer, layout_))
        return;
    const float w = float(width);
    const float h = float(height);
    // Two triangles that share the diagonal from (0, 0) to (w, h), in pixels to suit the camera
    // PostDraw set up.
    const ColorVertex vertices[6] = {
        {0, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {w, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
        {w, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {0, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
        {w, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {0, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
    };
    renderer.SetBlendMode(BLENDMODE_ALPHA);
    renderer.SetCullMode(CULLMODE_NONE);
    // Over whatever the world drew.
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    // Colour only: the screen stays opaque under the fade.
    renderer.SetColorMask(0x7);
    layout_->BindClientArray(vertices, sizeof(ColorVertex));
    renderer.DrawPrimitives(GL_TRIANGLES, 0, 2);
    layout_->Unbind();
    // The mask would otherwise stay in force and keep later draws from writing alpha.
    renderer.SetColorMask(0xF);
    ++drawCount_;
}
