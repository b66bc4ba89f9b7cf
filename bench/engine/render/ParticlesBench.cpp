// The CPU side of particles per frame: the shared pool's update of eight
// emitters of about 900 live particles each (simulation, compaction, spawning)
// and the vertex fill of one of them for drawing.

#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kEmitters = 8;

struct Pool {
    std::vector<ParticleEmitter*> emitters;
    ParticleSystem definition;
    Pool()
    {
        gParticlePool.Start(8192, 1024, false);
        definition.spawnRate = 300.0f;
        definition.lifeTime = 3.0f;
        definition.globalGravity = Vector(0, -2, 0, 0);
        definition.velocityDamping = 0.8f;
        definition.textureFileName = "";
        for (int i = 0; i < kEmitters; ++i) {
            Matrix at;
            at.LoadTranslation(float(i) * 4.0f, 0, 0);
            emitters.push_back(ParticleEmitter::Create(definition, at, 0));
            emitters.back()->ApplyStart();
        }
        // Four seconds of frames: every emitter at its steady count.
        for (int frame = 0; frame < 240; ++frame)
            Step(uint32_t(frame));
    }
    ~Pool()
    {
        for (ParticleEmitter* emitter : emitters)
            emitter->Release();
        gParticlePool.Stop();
    }
    static void Step(uint32_t frameCounter)
    {
        ParticleFrame frame;
        frame.stepB = 1.0f / 60.0f;
        frame.frameCounter = frameCounter;
        gParticlePool.UpdateAll(frame);
    }
};

void ParticlePoolUpdate(benchmark::State& state)
{
    Pool pool;
    uint32_t frame = 240;
    for (auto _ : state)
        Pool::Step(++frame);
    state.SetItemsProcessed(state.iterations() * int64_t(gParticlePool.GetLiveTotal()));
}
BENCHMARK(ParticlePoolUpdate);

void ParticleVertexFill(benchmark::State& state)
{
    Pool pool;
    std::vector<uint8_t> scratch(size_t(1024) * ParticlePool::kVertexBytes);
    uint32_t filled = 0;
    for (auto _ : state) {
        filled = pool.emitters.front()->FillVertices(scratch.data(), 1024);
        benchmark::DoNotOptimize(scratch.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(filled));
}
BENCHMARK(ParticleVertexFill);

}  // namespace
