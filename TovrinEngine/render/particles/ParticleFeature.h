#pragma once
// ParticleFeature: the shared particle pool on the renderer. GL
// initialisation starts the pool from the project settings ("Max particles",
// particles per system, pausing) and creates its device data; device release
// releases it and the renderer's close stops the pool. Each frame not held
// updates every active emitter (profiler section 11, load factor counter 13);
// RENDERTASK_DRAW_PARTICLE_EMITTER draws the emitters effects post.
//
// Render thread only (construction aside).

#include "render/RendererFeature.h"

class ParticleFeature : public RendererFeature {
public:
    ParticleFeature();

    void CreateDeviceData(TovrinRenderer& renderer) override;
    void ReleaseDeviceData(TovrinRenderer& renderer) override;
    void Close(TovrinRenderer& renderer) override;
    void Update(TovrinRenderer& renderer, const FrameClocks& clocks, bool simulationHeld) override;
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override;
};
