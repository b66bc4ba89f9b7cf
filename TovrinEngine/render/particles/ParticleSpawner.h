#pragma once
// ParticleSpawner: how an emitter's new particles come to be. An emitter
// (ParticleEmitter.h) hands a spawner a run of particle records to fill; the
// four built-in spawners cover the combinations of "Local space" and
// "Circle velocity enabled", and an owner may give an emitter a spawner of
// its own instead (held weakly, released on the render thread).
//
// For every new particle a spawner writes its birth and death time, its
// random bits, a position in the emitter's box, a start velocity (plus the
// circle velocity of the circle kinds), placed between the emitter's
// previous and current matrix (world kinds), and advanced by its age to the
// end of the spawn period.
//
// Random numbers come from the particle generator's first four lanes: a
// draw takes u = (state >> 16) / 65536 from the state before it steps.
//
// Render thread only (inside the emitters' update); the built-ins hold no
// state and are shared by every emitter.

#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

// One particle of the pool (40 bytes).
struct ParticleRecord {
    float deathTime;  // seconds on the emitter's time base
    float birthTime;
    float inverseLife;
    uint32_t randomBits;
    float position[3];  // world space, or the emitter's frame in local space
    float velocity[3];  // the same frame, units per second
};
static_assert(sizeof(ParticleRecord) == 40, "particle records are 40 bytes");

// The particle generator: five linear congruential lanes.
struct ParticleRandom {
    static constexpr int kLanes = 5;
    uint32_t states[kLanes] = {};

    // Seeds every lane from the clock.
    void Seed();
    // u from the state before the step, then the step.
    float Draw(int lane)
    {
        const uint32_t state = states[lane];
        Step(lane);
        return float(state >> 16) * (1.0f / 65536.0f);
    }
    uint32_t Step(int lane)
    {
        states[lane] = states[lane] * 214013u + 2531011u;
        return states[lane];
    }
    // Lanes 1, 2 and 3 in x, y and z.
    Vector Draw3() { return Vector(Draw(1), Draw(2), Draw(3), 0.0f); }
};

// What a spawner reads of its emitter (prepared by the emitter).
struct ParticleSpawnValues {
    float lifeMinimum = 1.0f;  // max(life - variable, 0.0001)
    float lifeRange = 0.0f;    // 2 x variable
    float lifetimeMultiplier = 1.0f;
    Vector halfSize = Vector(0, 0, 0, 0);
    Vector velocityMinimum = Vector(0, 0, 0, 0);
    Vector velocityRange = Vector(0, 0, 0, 0);
    float yawRange = 0.0f;    // radians
    float pitchRange = 0.0f;  // radians
    float circleConst = 0.0f;
    float circleVar = 0.0f;
    Vector axisScale = Vector(1, 1, 1, 0);
    // The acceleration of the emitter's simulation (its frame), with which
    // new particles are advanced by their age.
    Vector acceleration = Vector(0, 0, 0, 0);
    Matrix previous = Matrix::ONE;
    Matrix current = Matrix::ONE;
};

// The running values of one spawn: the time, the matrix factor and the age
// continue from one call of Spawn to the next.
struct ParticleSpawnRun {
    float time = 0.0f;  // birth time of the particle before the next
    float step = 0.0f;
    float matrixFactor = 0.0f;  // 1 / n for the first particle of n
    float matrixFactorStep = 0.0f;
    float age = 0.0f;  // (n - 1) x step for the first
    uint32_t randomMask = 0xFFFFFFFFu;
};

class ParticleSpawner : public SafePointerTarget {
public:
    ~ParticleSpawner() override = default;

    // Fills count records; returns the last birth time.
    virtual float Spawn(const ParticleSpawnValues& values, ParticleRandom& random, uint32_t count,
                        ParticleRecord* records, ParticleSpawnRun& run) = 0;
    // May change the spawn rate before the emitter counts its new particles.
    virtual void AdjustSpawnRate(float* /*rate*/) {}
    // May change the emitter's kept bounding box after its update.
    virtual void AdjustBoundingBox(BoundingBox4& /*box*/) {}

    // Spawns n records at writeIndex of the ring (pool, poolSize), splitting
    // the run at the ring's end; the first birth is one step after t0.
    // Returns the last birth time (t0 + n x step).
    static float SpawnBatch(ParticleSpawner& spawner, const ParticleSpawnValues& values, ParticleRandom& random,
                            uint32_t n, ParticleRecord* pool, uint32_t poolSize, uint32_t writeIndex, float t0,
                            float step, uint32_t randomMask);
    // The built-in spawner of a definition's two switches.
    static ParticleSpawner& GetBuiltIn(bool localSpace, bool circleVelocity);
    // Application thread: the spawner is deleted on the render thread after
    // every command posted before (at once without a running renderer).
    static void ReleaseOnRenderThread(ParticleSpawner* spawner);
};

// The four built-ins.
class BuiltInParticleSpawner final : public ParticleSpawner {
public:
    BuiltInParticleSpawner(bool localSpace, bool circleVelocity) : local_(localSpace), circle_(circleVelocity) {}
    float Spawn(const ParticleSpawnValues& values, ParticleRandom& random, uint32_t count, ParticleRecord* records,
                ParticleSpawnRun& run) override;

private:
    bool local_;
    bool circle_;
};
