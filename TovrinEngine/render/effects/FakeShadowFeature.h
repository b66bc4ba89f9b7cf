#pragma once
// FakeShadowFeature: the fake shadows' batch (gFakeShadowBatch) makes its
// device data with the shared buffers and releases it before they go.
//
// Render thread only (construction aside).

#include "render/RendererFeature.h"
#include "render/effects/FakeShadows.h"

class FakeShadowFeature : public RendererFeature {
public:
    void CreateDependentData(TovrinRenderer& renderer) override { gFakeShadowBatch.CreateDeviceData(renderer); }
    void ReleaseDependentData(TovrinRenderer&) override { gFakeShadowBatch.ReleaseDeviceData(); }
};
