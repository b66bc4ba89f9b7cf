#pragma once
// SceneLightmapsFeature: the scene environment's frame step - every frame
// (held or not) gSceneLightmaps advances its blends and cloud scroll on the
// frame's clocks.
//
// Render thread only (construction aside).

#include "render/RendererFeature.h"
#include "render/scene/SceneLightmaps.h"

class SceneLightmapsFeature : public RendererFeature {
public:
    void Update(TovrinRenderer& renderer, const FrameClocks& clocks, bool) override
    {
        gSceneLightmaps.Tick(renderer, clocks);
    }
};
