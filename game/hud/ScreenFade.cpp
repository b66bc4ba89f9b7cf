#include "game/hud/ScreenFade.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include "core/math/Matrix.h"
#include "core/threads/CommandQueue.h"

namespace {

struct FadeVertex {
    float x, y, z;
    float r, g, b, a;
};

const VertexElement kFadeElements[3] = {
    {0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
    {0, 12, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_COLOR, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

constexpr uint32_t kDepthAlways = 519;  // GL_ALWAYS: over whatever the world drew

ScreenFade* gActive = nullptr;

} // namespace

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
        animationSeconds_ = 0.0f;
        return;
    }
    from_ = colour_;
    to_ = colour;
    animationStart_ = now;
    animationSeconds_ = seconds;
}

void ScreenFade::Clear()
{
    colour_ = HDRColor::ZERO;
    animationSeconds_ = 0.0f;
}

void ScreenFade::Update(Time now)
{
    if (animationSeconds_ <= 0.0f)
        return;
    const float t = float(double((now - animationStart_).ticks_) / Time::TicksPerSecond()) / animationSeconds_;
    if (t >= 1.0f) {
        colour_ = to_;
        animationSeconds_ = 0.0f;
        return;
    }
    colour_.Lerp(from_, to_, t < 0.0f ? 0.0f : t);
}

void ScreenFade::PostDraw(TovrinRenderer& renderer, uint32_t width, uint32_t height) const
{
    if (!IsShown() || width == 0 || height == 0)
        return;
    Matrix projection;
    // Pixels, y down from the top-left corner; z = 0 lies on the near plane.
    projection.LoadOrthoOffCenterLH(0.0f, float(width), float(height), 0.0f, 1.0f, 2.0f);
    RenderViewport viewport;
    viewport.width = width;
    viewport.height = height;
    renderer.SetViewport(viewport);
    renderer.SetCamera(Matrix::ONE, projection, Matrix::ONE);
    if (!renderer.BeginObjectCommand(&ScreenFade::HandleCommand, COMMAND_DRAW, this, 8 + 16))
        return;
    renderer.WriteTaskValue(width);
    renderer.WriteTaskValue(height);
    // The colour's value (bytes times the intensity), as the screen can show it.
    const Vector value = colour_.ToVector();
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
        bool complete = reader.ReadValue(width) && reader.ReadValue(height);
        for (float& value : rgba)
            complete = complete && reader.ReadValue(value);
        if (complete)
            fade->Draw(renderer, width, height, rgba);
        break;
    }
    case COMMAND_RELEASE_DEVICE_DATA:
        TovrinRenderer::ReleaseBuffer(fade->layout_);
        break;
    default:
        break;
    }
}

void ScreenFade::Draw(TovrinRenderer& renderer, uint32_t width, uint32_t height, const float (&rgba)[4])
{
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_COLOR);
    if (!program || !program->GetProgramName())
        return;
    if (!layout_)
        layout_ = renderer.GetVertexLayout(kFadeElements, 3);
    if (!layout_)
        return;
    const float w = float(width);
    const float h = float(height);
    const FadeVertex vertices[6] = {
        {0, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {w, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
        {w, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {0, 0, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
        {w, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]}, {0, h, 0, rgba[0], rgba[1], rgba[2], rgba[3]},
    };
    renderer.UseProgram(program);
    program->SetTransform(renderer, Matrix::ONE, 1);
    program->SetColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    renderer.SetBlendMode(BLENDMODE_ALPHA);
    renderer.SetCullMode(0);
    renderer.SetDepthState(kDepthAlways, false, 0.0f, 0.0f);
    // Colour only: the screen stays opaque under the fade.
    renderer.SetColorMask(0x7);
    layout_->BindClientArray(vertices, sizeof(FadeVertex));
    renderer.DrawPrimitives(GL_TRIANGLES, 0, 2);
    layout_->Unbind();
    renderer.SetColorMask(0xF);
    ++drawCount_;
}
