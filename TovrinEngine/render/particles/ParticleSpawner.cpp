#include "render/particles/ParticleSpawner.h"

#include "core/math/RandomGenerator.h"
#include "core/threads/CommandQueue.h"
#include "render/TovrinRenderer.h"

#include <cmath>

namespace {

constexpr float kHalfPi = 1.5707963f;

Vector Lerp(const Vector& a, const Vector& b, float f)
{
    return a * (1.0f - f) + b * f;
}

void Store(const Vector& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void HandleSpawnerRelease(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    ParticleSpawner* spawner = nullptr;
    if (reader.ReadValue(spawner) && command == 1)
        delete spawner;
}

}  // namespace

void ParticleRandom::Seed()
{
    RandomGenerator clock;
    clock.Seed();
    for (int lane = 0; lane < kLanes; ++lane)
        states[lane] = clock.GetState(lane);
}

float BuiltInParticleSpawner::Spawn(const ParticleSpawnValues& values, ParticleRandom& random, uint32_t count,
                                    ParticleRecord* records, ParticleSpawnRun& run)
{
    const Vector& h = values.halfSize;
    const Vector& a = values.acceleration;
    for (uint32_t i = 0; i < count; ++i) {
        ParticleRecord& record = records[i];
        run.time += run.step;
        const float u0 = random.Draw(0);
        const uint32_t bits = random.states[0];
        random.Step(0);
        const float life = values.lifeMinimum * values.lifetimeMultiplier + values.lifeRange * u0;
        record.deathTime = run.time + life;
        record.birthTime = run.time;
        record.inverseLife = 1.0f / life;
        record.randomBits = bits & run.randomMask;

        const Vector g = random.Draw3();
        Vector p = (-h) * g + h * (Vector(1, 1, 1, 1) - g);
        p.w = 1.0f;
        const Vector hv = random.Draw3();
        Vector v = values.velocityMinimum + values.velocityRange * hv;
        v.w = 0.0f;
        if (circle_) {
            const Vector r = random.Draw3();
            const float yaw = (kHalfPi - values.yawRange) + 2.0f * values.yawRange * r.x;
            const float pitch = -values.pitchRange + 2.0f * values.pitchRange * r.y;
            const float speed = (values.circleConst - values.circleVar) + 2.0f * values.circleVar * r.z;
            const Vector direction(std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw),
                                   0.0f);
            v = v + direction * speed;
        }

        const float age = run.age;
        if (local_) {
            const Vector kv = values.axisScale * v;
            Store(kv + a * age, record.velocity);
            Store(p + (kv + a * (0.5f * age)) * age, record.position);
        } else {
            Vector p0 = p, p1 = p, v0 = v, v1 = v;
            p0.TransformPoint(values.previous);
            p1.TransformPoint(values.current);
            v0.TransformDirection(values.previous);
            v1.TransformDirection(values.current);
            const Vector pw = Lerp(p0, p1, run.matrixFactor);
            const Vector vw = Lerp(v0, v1, run.matrixFactor);
            Store(vw + a * age, record.velocity);
            Store(pw + (vw + a * (0.5f * age)) * age, record.position);
        }
        run.age -= run.step;
        run.matrixFactor += run.matrixFactorStep;
    }
    return run.time;
}

float ParticleSpawner::SpawnBatch(ParticleSpawner& spawner, const ParticleSpawnValues& values, ParticleRandom& random,
                                  uint32_t n, ParticleRecord* pool, uint32_t poolSize, uint32_t writeIndex, float t0,
                                  float step, uint32_t randomMask)
{
    ParticleSpawnRun run;
    run.time = t0;
    run.step = step;
    run.matrixFactor = n ? 1.0f / float(n) : 0.0f;
    run.matrixFactorStep = run.matrixFactor;
    run.age = n ? float(n - 1) * step : 0.0f;
    run.randomMask = randomMask;
    if (n == 0 || poolSize == 0)
        return t0;
    writeIndex %= poolSize;
    const uint32_t room = poolSize - writeIndex;
    if (room < n) {
        spawner.Spawn(values, random, room, pool + writeIndex, run);
        return spawner.Spawn(values, random, n - room, pool, run);
    }
    return spawner.Spawn(values, random, n, pool + writeIndex, run);
}

ParticleSpawner& ParticleSpawner::GetBuiltIn(bool localSpace, bool circleVelocity)
{
    static BuiltInParticleSpawner worldBox(false, false);
    static BuiltInParticleSpawner localBox(true, false);
    static BuiltInParticleSpawner worldCircle(false, true);
    static BuiltInParticleSpawner localCircle(true, true);
    if (localSpace)
        return circleVelocity ? localCircle : localBox;
    return circleVelocity ? worldCircle : worldBox;
}

void ParticleSpawner::ReleaseOnRenderThread(ParticleSpawner* spawner)
{
    if (!spawner)
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted()) {
        delete spawner;
        return;
    }
    if (!renderer->BeginObjectCommand(&HandleSpawnerRelease, 1, spawner, 0))
        delete spawner;
}
