#pragma once
// SFXFeature: every playing effect's step (SFXRenderObject::AdvanceAll) in
// each frame that does not hold the simulations.
//
// Render thread only (construction aside).

#include "scene/sfx/SFXRenderObject.h"

#include "render/RendererFeature.h"

class SFXFeature : public RendererFeature {
public:
    void Update(TovrinRenderer&, const FrameClocks& clocks, bool simulationHeld) override
    {
        if (!simulationHeld)
            SFXRenderObject::AdvanceAll(clocks);
    }
};
