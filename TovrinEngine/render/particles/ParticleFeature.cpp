#include "render/particles/ParticleFeature.h"

#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleEmitter.h"

#include "core/config/ProjectConfig.h"

namespace {

constexpr uint32_t kUpdateSection = 11;
constexpr uint32_t kLoadFactorCounter = 13;

}  // namespace

ParticleFeature::ParticleFeature() : RendererFeature({RENDERTASK_DRAW_PARTICLE_EMITTER})
{
}

void ParticleFeature::CreateDeviceData(TovrinRenderer& renderer)
{
    if (!gParticlePool.IsStarted())
        gParticlePool.Start(gProjectConfig.GetMaxParticles(), gProjectConfig.GetParticlesPerSystem(),
                            gProjectConfig.IsParticlePausingEnabled());
    gParticlePool.CreateDeviceData(renderer);
}

void ParticleFeature::ReleaseDeviceData(TovrinRenderer&)
{
    gParticlePool.ReleaseDeviceData();
}

void ParticleFeature::Close(TovrinRenderer&)
{
    gParticlePool.Stop();
}

void ParticleFeature::Update(TovrinRenderer& renderer, const FrameClocks& clocks, bool simulationHeld)
{
    if (simulationHeld)
        return;
    ParticleFrame frame;
    frame.stepA = clocks.stepA;
    frame.stepB = clocks.stepB;
    frame.stepC = clocks.stepC;
    frame.qualityLevel = renderer.GetSettings().gfxQualityLevel;
    frame.frameCounter = renderer.GetFramesCompleted();
    renderer.BeginProfilerSample(kUpdateSection);
    gParticlePool.UpdateAll(frame);
    renderer.EndProfilerSample(kUpdateSection);
    renderer.SetProfilerCounter(kLoadFactorCounter, gParticlePool.GetLoadFactor());
}

void ParticleFeature::RunTask(TovrinRenderer& renderer, const FeatureTask& task)
{
    const ParticleEmitterTaskPayload* draw = task.Get<ParticleEmitterTaskPayload>();
    if (draw && draw->emitter)
        draw->emitter->Draw(renderer, draw->matrix, draw->color);
}
