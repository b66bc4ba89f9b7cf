#pragma once
// UIRenderFeature: the UI's render side at each frame's start - the elements
// its actions deleted on the render thread are handed over to the
// application thread (UIElement::HandOverPendingDeletion), which releases
// them when it begins its next frame.
//
// Render thread only (construction aside).

#include "ui/UIElement.h"

#include "render/RendererFeature.h"

class UIRenderFeature : public RendererFeature {
public:
    void Update(TovrinRenderer&, const FrameClocks&, bool) override { UIElement::HandOverPendingDeletion(); }
};
