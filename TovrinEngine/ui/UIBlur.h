#pragma once
// UIBlur: a pane that shows the blurred screen behind it (modal panes).
//
// Once the post-process chain has blurred a frame (the renderer's blurred
// screen, TovrinRenderer::GetBlurredScreenTexture), the pane draws that
// picture over the whole screen in the element's colour: the element's blend
// mode, except that alpha blending at an alpha of exactly 1 draws opaque. In
// a frame that draws no world (it began on the kept picture) the pane is
// opaque whatever its alpha: nothing of that frame lies beneath it.
// Without it (no blurred frame yet, or a device without the chain's
// targets) the pane dims what is behind it: a dark quad of its size at
// kDimAlpha of the element's alpha, and the world must go on being drawn
// under it.
//
// The two blur parameters (amount, passes) are kept on the render side; the
// drawing does not read them.
//
// Threads: construction and SetBlurParams on the application thread,
// ShowsBlurredScreen on any thread, Render and the command on the render
// thread.

#include "ui/UIElement.h"

#include <cstdint>

class UIBlur : public UIElement {
public:
    static constexpr float kDimAlpha = 0.6f;
    // Whether the pane shows the blurred screen (the running renderer has
    // one), so that a screen it covers may stop drawing the world behind it.
    static bool ShowsBlurredScreen();

    UIBlur();
    void SetBlurParams(float amount, int32_t passes);
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

    float GetBlurAmount() const { return amount_; }
    int32_t GetBlurPasses() const { return passes_; }

private:
    float amount_ = 4.0f;
    int32_t passes_ = 1;
};
