#pragma once
// FontFeature: the fonts' device data (created at GL initialisation, released
// with the device) and the text of RENDERTASK_DRAW_TEXT, drawn by BinFont.
//
// Render thread only (construction aside).

#include "render/RenderTask.h"
#include "render/RendererFeature.h"
#include "render/fonts/BinFont.h"

class FontFeature : public RendererFeature {
public:
    FontFeature() : RendererFeature({RENDERTASK_DRAW_TEXT}) {}

    void CreateDeviceData(TovrinRenderer& renderer) override { BinFont::CreateDeviceData(renderer); }
    void ReleaseDeviceData(TovrinRenderer& renderer) override { BinFont::ReleaseDeviceData(renderer); }
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override
    {
        if (const TextTaskPayload* text = task.Get<TextTaskPayload>())
            BinFont::DrawTextTask(renderer, *text);
    }
};
