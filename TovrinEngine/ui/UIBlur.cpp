#include "ui/UIBlur.h"

#include "ui/UICommand.h"
#include "ui/UIDrawing.h"

#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"

#include "core/base/GameConsole.h"

bool UIBlur::ShowsBlurredScreen()
{
    const TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    return renderer && renderer->HasBlurredScreen();
}

UIBlur::UIBlur()
{
    className_.Set("UIBlur");
}

void UIBlur::SetBlurParams(float amount, int32_t passes)
{
    UICommand<&UIBlur::ExecuteCommand> command(UICOMMAND_BLUR_SET_PARAMS, this, 8);
    command.Write(amount);
    command.Write(passes);
}

void UIBlur::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                    const UIFadeParameters* fade)
{
    const LinkedShaderProgram* program = renderer.GetBlurProgram();
    GLTexture* blurred = renderer.GetBlurredScreenTexture();
    if (!program || !blurred || program->GetProgramName() == 0) {
        // A dim that leaves the screen behind it readable, as a blur would.
        UIDrawing::AddSolidQuad(renderer, world, GetRenderSize(), Vector(0.02f, 0.02f, 0.02f, color.w * kDimAlpha),
                                GetBlendMode(), mirrored, fade);
        return;
    }
    // Drawn at once: what the batches gathered before it goes first.
    UIDrawing::FlushBatches(renderer);
    // Where the world is not drawn under it, what lies beneath is no picture
    // of this frame: the pane, still fading in, covers it whole.
    Vector shown = color;
    if (renderer.IsOverKeptPicture())
        shown.w = 1.0f;
    int32_t blend = GetBlendMode();
    if (blend == BLEND_ALPHA && shown.w == 1.0f)
        blend = BLEND_NONE;
    renderer.SetBlendMode(uint32_t(blend));
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.UseProgram(program);
    program->SetTransform(Matrix::ONE, 0);
    program->SetUniform(SHADERUNIFORM_MAPPING_SCALE, Vector(1, 1, 1, 1));
    program->SetUniform(SHADERUNIFORM_MAPPING_OFFSET, Vector(0, 0, 0, 0));
    program->SetColor(shown);
    renderer.SetTexture(0, blurred, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
    renderer.DrawSharedScreenQuad();
    renderer.SetTexture(0, nullptr, 0);
}

void UIBlur::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIBlur* blur = in.Get<UIBlur*>();
    if (code != UICOMMAND_BLUR_SET_PARAMS) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UIBlur: unknown command %u", code);
        return;
    }
    const float amount = in.Get<float>();
    const int32_t passes = in.Get<int32_t>();
    if (!in.Ok() || !blur)
        return;
    blur->amount_ = amount;
    blur->passes_ = passes;
}
