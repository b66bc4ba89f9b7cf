// Particles without GL: the shader options a definition asks for, the
// spawners' runs, and the shared pool's frame update at fixed steps.

#include "render/TovrinRenderer.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSpawner.h"
#include "render/particles/ParticleSystem.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each case changes a new definition and compares the whole option string, so an unwanted extra
// option fails as well as a missing one. Every option is followed by a space, including the last.
TEST(ParticleSystemTest, OptionStringsFollowTheDrawingProperties)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(ParticleSystem&);
        // The quality level, where 0 is "Ultra low". It matters to the desaturation cases: the
        // option is there at 1 and dropped at 0.
        uint32_t quality;
        const char* options;
    } cases[] = {
        {"a new definition", [](ParticleSystem&) {}, 3, ""},
        {"velocity align", [](ParticleSystem& d) { d.faceCameraMode = PARTICLEFACE_VELOCITY_ALIGN; }, 3,
         "VELOCITY_ALIGN "},
        {"velocity normal", [](ParticleSystem& d) { d.faceCameraMode = PARTICLEFACE_VELOCITY_NORMAL; }, 3,
         "VELOCITY_NORMAL "},
        {"random start angle", [](ParticleSystem& d) { d.randomRotationAtStart = true; }, 3, "ROTATION "},
        {"rotation speed spread", [](ParticleSystem& d) { d.rotationSpeedVar = 2.0f; }, 3, "ROTATION "},
        {"the secondary rotation does not count", [](ParticleSystem& d) { d.secondaryRotationSpeed = 5.0f; }, 3, ""},
        {"1 x 4 frames, random frame",
         [](ParticleSystem& d) {
             // Four frames in one column are enough to count as animated. The next case leaves the
             // animation mode alone and so shows that a new definition blends between frames.
             d.textureFramesY = 4;
             d.animationMode = PARTICLEANIMATION_RANDOM_FRAME;
         },
         3, "TEXTURE_ANIMATION RANDOM_TEXTURE_FRAME "},
        {"2 x 1 frames, cycle with blend", [](ParticleSystem& d) { d.textureFramesX = 2; }, 3,
         "TEXTURE_ANIMATION TEXTURE_FRAME_INTERPOLATION "},
        {"cycle adds nothing",
         [](ParticleSystem& d) {
             d.textureFramesX = 2;
             d.animationMode = PARTICLEANIMATION_CYCLE;
         },
         3, "TEXTURE_ANIMATION "},
        {"desaturation", [](ParticleSystem& d) { d.battleDesaturationFactor = 0.5f; }, 1, "TEXTURE_DESATURATION "},
        {"no desaturation at Ultra low", [](ParticleSystem& d) { d.desaturationFactor = 0.5f; }, 0, ""},
        {"alpha blending", [](ParticleSystem& d) { d.blendingMode = 1; }, 3, "BLEND_ALPHA "},
        {"inverse alpha blending", [](ParticleSystem& d) { d.blendingMode = 4; }, 3, "BLEND_ALPHA "},
        {"high precision", [](ParticleSystem& d) { d.highPrecisionMode = true; }, 3, "HIGH_PRECISION "},
        {"in their order",
         [](ParticleSystem& d) {
             // Set in a different order from the expected string: high precision comes first here
             // and last there, so the order belongs to the builder and not to the caller.
             d.highPrecisionMode = true;
             d.blendingMode = 1;
             d.rotationSpeed = 10.0f;
             d.faceCameraMode = PARTICLEFACE_VELOCITY_ALIGN;
         },
         3, "VELOCITY_ALIGN ROTATION BLEND_ALPHA HIGH_PRECISION "},
    };
    for (const Case& c : cases) {
        ParticleSystem definition;
        c.set(definition);
        EXPECT_EQ(definition.BuildOptionString(c.quality), c.options) << c.what;
    }
}

// A definition with a mesh template is refused in two places: PrepareResources logs it and leaves
// no shader source or texture, and an emitter made from it exists but does nothing.
TEST(ParticleSystemTest, MeshParticlesAreRefusedWithALogLine)
{
    testsupport::ConsoleCapture log;
    ParticleSystem definition;
    GUID::FromString(definition.meshTemplate, "6F1C2A4E-0B7D-4E21-9C3A-5D8E7F10AAAA");
    definition.PrepareResources(true);
    EXPECT_NE(log.Matching("mesh particles").find("refused"), std::string::npos) << log.Matching("");
    EXPECT_EQ(definition.GetVertexSource(), nullptr);
    EXPECT_EQ(definition.GetTexture(), nullptr);

    // The emitter lives between Start and Stop of the pool, and is released before the pool goes.
    gParticlePool.Start(64, 64, false);
    ParticleEmitter* emitter = ParticleEmitter::Create(definition, Matrix::ONE, 0);
    // Create still returns an object for a refused definition, so the caller has to release it
    // like any other. It takes part in no pass and does not begin to spawn when started.
    EXPECT_TRUE(emitter->IsRefused());
    EXPECT_EQ(emitter->GetPassMask(), 0u);
    emitter->PostStart();
    EXPECT_FALSE(emitter->IsSpawning());
    emitter->Release();
    gParticlePool.Stop();
}

// --- spawners ----------------------------------------------------------------------------------------

TEST(ParticleSpawnerTest, ARunOverTheRingEndContinuesItsTimesAgesAndMatrixFactors)
{
    ParticleSpawnValues values;
    // No life range is set, so each particle lives for exactly this one second.
    values.lifeMinimum = 1.0f;
    values.velocityMinimum = Vector(0, 0, 0, 0);
    values.previous.LoadTranslation(0, 0, 0);
    values.current.LoadTranslation(10, 0, 0);
    std::vector<ParticleRecord> ring(8);
    ParticleRandom random;
    // Ten particles from index 5 of 8: 3 at the end, 7 (one overwriting
    // the first) from the start.
    std::vector<ParticleRecord> big(13);
    // The run starts at index 10 of 13: the first three particles fill 10 to 12 and the other
    // seven go on at 0 to 6. The return value is the birth time of the last one, 2 + 10 * 0.5 = 7.
    const float last = ParticleSpawner::SpawnBatch(ParticleSpawner::GetBuiltIn(false, false), values, random, 10,
                                                   big.data(), 13, 10, 2.0f, 0.5f, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(last, 7.0f);
    for (uint32_t i = 0; i < 10; ++i) {
        const ParticleRecord& record = big[(10 + i) % 13];
        // Births start one step after the given time, at 2.5, and must go on evenly across the
        // wrap: particle 2 in slot 12 is born at 3.5, particle 3 in slot 0 at 4.
        EXPECT_FLOAT_EQ(record.birthTime, 2.0f + 0.5f * float(i + 1)) << i;
        EXPECT_FLOAT_EQ(record.deathTime, record.birthTime + 1.0f) << i;
        // Spread along the emitter's path, the last one at its current place.
        EXPECT_NEAR(record.position[0], float(i + 1), 1e-4f) << i;
    }

    // One particle: born one step after t0, at the current matrix, age 0.
    values.acceleration = Vector(0, -10, 0, 0);
    // For a run of one the same rules give birth at 1 + 0.25 and a place at the very end of the
    // path, x = 10.
    ParticleSpawner::SpawnBatch(ParticleSpawner::GetBuiltIn(false, false), values, random, 1, ring.data(), 8, 0, 1.0f,
                                0.25f, 0xFFFF00FFu);
    EXPECT_FLOAT_EQ(ring[0].birthTime, 1.25f);
    EXPECT_FLOAT_EQ(ring[0].position[0], 10.0f);
    // The acceleration has had no time to act on a particle of age 0, so the velocity is still the
    // initial one.
    EXPECT_FLOAT_EQ(ring[0].velocity[1], 0.0f);
    // The last argument is a mask for the random bits. 0xFFFF00FF clears bits 8 to 15, which hold
    // the start angle.
    EXPECT_EQ(ring[0].randomBits & 0xFF00u, 0u) << "no random start angle";
}

// Draws 500 particles and checks that each random value stays between its minimum and its minimum
// plus range.
TEST(ParticleSpawnerTest, LivesAndBoxPositionsStayInTheirRanges)
{
    ParticleSpawnValues values;
    values.lifeMinimum = 0.0001f;  // "Life time" 1, "Life time variable" 2
    // Lives run from 0.0001 up to, but not including, 4.0001. The small minimum keeps a life above
    // zero even though the variable part is larger than the life time itself.
    values.lifeRange = 4.0f;
    values.halfSize = Vector(1, 2, 3, 1);
    values.velocityMinimum = Vector(-1, -1, -1, 0);
    // Minimum -1 and range 2 give velocities from -1 to 1 on each axis.
    values.velocityRange = Vector(2, 2, 2, 0);
    std::vector<ParticleRecord> records(500);
    ParticleRandom random;
    random.Seed();
    // Start time and step are both 0, so all are born at 0 and the death time is the life itself,
    // without rounding from a subtraction.
    ParticleSpawner::SpawnBatch(ParticleSpawner::GetBuiltIn(true, false), values, random, 500, records.data(), 500, 0,
                                0.0f, 0.0f, 0xFFFFFFFFu);
    for (const ParticleRecord& r : records) {
        const float life = r.deathTime - r.birthTime;
        EXPECT_GE(life, 0.0001f);
        EXPECT_LT(life, 4.0001f);
        EXPECT_LE(std::fabs(r.position[0]), 1.0f);
        EXPECT_LE(std::fabs(r.position[1]), 2.0f);
        EXPECT_LE(std::fabs(r.position[2]), 3.0f);
        EXPECT_LT(std::fabs(r.velocity[0]), 1.0f + 1e-6f);
    }
}

// --- the pool ----------------------------------------------------------------------------------------

// A definition that spawns exactly where and how the test says.
ParticleSystem& Exact(ParticleSystem& d)
{
    // Call this before setting a value of the test's own, since it overwrites both velocities and
    // the life time. The spawn rate is left alone. It returns its argument, which allows
    // Exact(d).lifeTime = 1.0f.
    d.initialVelocityVar = Vector(0, 0, 0, 0);
    d.initialVelocity = Vector(0, 0, 0, 0);
    d.textureFileName = "";
    d.lifeTime = 10.0f;
    return d;
}

// Runs each test on the global pool, started anew with 4096 particles, 1024 per system and parking
// allowed. Emitters made through Emit are released before the pool stops.
class ParticlePoolTest : public ::testing::Test {
protected:
    void SetUp() override { gParticlePool.Start(4096, 1024, true); }
    void TearDown() override
    {
        for (ParticleEmitter* emitter : emitters_)
            emitter->Release();
        gParticlePool.Stop();
    }
    // Remembers the emitter for TearDown. A test that releases one itself must take it out of the
    // list first, or it would be released twice.
    ParticleEmitter* Emit(const ParticleSystem& definition, const Matrix& at, uint32_t flags = 0)
    {
        ParticleEmitter* emitter = ParticleEmitter::Create(definition, at, flags);
        emitters_.push_back(emitter);
        return emitter;
    }
    // Advances the pool by one frame of the given length. The counter goes up even for a step of
    // zero seconds, so such a step is still a new frame.
    void Step(float seconds)
    {
        ParticleFrame frame;
        frame.stepB = seconds;
        frame.frameCounter = ++frameCounter_;
        gParticlePool.UpdateAll(frame);
    }
    // The emitter's oldest particle. The ring start can change with each update, so fetch the
    // record again after a step instead of keeping the reference.
    const ParticleRecord& First(const ParticleEmitter* emitter) const
    {
        return gParticlePool.GetRecords()[emitter->GetRingStart()];
    }

    std::vector<ParticleEmitter*> emitters_;
    uint32_t frameCounter_ = 0;
};

TEST_F(ParticlePoolTest, OneParticleFollowsGravityDampingAndCircleVelocityStepByStep)
{
    // The first step after the start spawns one particle (rate x (1 / rate
    // + step) < 2), born at its emitter at the end of the step; the emitter
    // then stops and the particle is followed.
    struct Case {
        const char* what;
        void (*set)(ParticleSystem&);
        float rate;
        // Used for the spawning step and for each step after it. At rate 4 and step 0.1 the spawn
        // sum is 4 * (0.25 + 0.1) = 1.4, at rate 1.5 and step 0.5 it is 1.75; both give one
        // particle.
        float step;
        // Steps taken after the particle's birth, not counting the one that spawns it.
        int steps;
        Vector position;
        Vector velocity;
    } cases[] = {
        {"global gravity", [](ParticleSystem& d) { d.globalGravity = Vector(0, -10, 0, 0); }, 4.0f, 0.1f, 3,
         Vector(5, -0.6f, 0, 0), Vector(0, -3, 0, 0)},
        {"damping halves the velocity per second",
         [](ParticleSystem& d) {
             // Each half second multiplies the velocity by the square root of 0.5: from 4 to 2.83
             // and then to 2. The moves are 1.41 and 1, so x ends at about 7.41. Local +z points
             // along world +x here.
             d.initialVelocity = Vector(0, 0, 4, 0);
             d.velocityDamping = 0.5f;
         },
         1.5f, 0.5f, 2, Vector(5.0f + 2.0f * std::sqrt(0.5f) + 1.0f, 0, 0, 0), Vector(2, 0, 0, 0)},
        {"circle velocity with no yaw or pitch goes along the emitter's +z",
         [](ParticleSystem& d) {
             // With no yaw, pitch or speed variation the particle leaves at speed 3 along local
             // +z, and two steps of 0.1 take it from 5 to 5.6.
             d.circleVelocityEnabled = true;
             d.circleYawRange = 0.0f;
             d.circlePitchRange = 0.0f;
             d.circleVelocityConst = 3.0f;
             d.circleVelocityVar = 0.0f;
         },
         4.0f, 0.1f, 2, Vector(5.6f, 0, 0, 0), Vector(3, 0, 0, 0)},
        {"local gravity turns with the emitter", [](ParticleSystem& d) { d.localGravity = Vector(0, 0, 10, 0); }, 4.0f,
         0.1f, 1, Vector(5.1f, 0, 0, 0), Vector(1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        ParticleSystem definition;
        definition.spawnRate = c.rate;
        // Exact comes first, so that what the case sets is not overwritten.
        c.set(Exact(definition));
        // At x = 5; turned so that its local +z is world +x.
        const Matrix at(Vector(0, 0, -1, 0), Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(5, 0, 0, 1));
        ParticleEmitter* emitter = Emit(definition, at);
        emitter->ApplyStart();
        Step(c.step);
        ASSERT_EQ(emitter->GetLiveCount(), 1u) << c.what;
        // Stopped after the first particle, otherwise the following steps would spawn more and the
        // count of one would not hold.
        emitter->ApplyStop();
        EXPECT_NEAR(First(emitter).position[0], 5.0f, 1e-5f) << c.what << ": born at its emitter";
        for (int i = 0; i < c.steps; ++i)
            Step(c.step);
        ASSERT_EQ(emitter->GetLiveCount(), 1u) << c.what;
        const ParticleRecord& r = First(emitter);
        EXPECT_NEAR(r.position[0], c.position.x, 1e-4f) << c.what;
        EXPECT_NEAR(r.position[1], c.position.y, 1e-4f) << c.what;
        EXPECT_NEAR(r.position[2], c.position.z, 1e-4f) << c.what;
        EXPECT_NEAR(r.velocity[0], c.velocity.x, 1e-4f) << c.what;
        EXPECT_NEAR(r.velocity[1], c.velocity.y, 1e-4f) << c.what;
        EXPECT_NEAR(r.velocity[2], c.velocity.z, 1e-4f) << c.what;
        // Taken off the list before the release, so TearDown does not release it again. If an
        // ASSERT above ends the test early, the emitter is still listed and TearDown takes care of
        // it.
        emitters_.pop_back();
        emitter->Release();
    }
}

TEST_F(ParticlePoolTest, AMovingWorldEmitterSpreadsItsParticlesAlongItsPath)
{
    ParticleSystem definition;
    // 64 and the steps in 64ths are exact in binary floating point, so the number spawned does not
    // hang on rounding.
    definition.spawnRate = 64.0f;
    Exact(definition);
    ParticleEmitter* emitter = Emit(definition, Matrix::ONE);
    emitter->ApplyStart();
    Matrix moved;
    moved.LoadTranslation(10, 0, 0);
    // Moved after the start but before the first step, so that step's run covers the way from the
    // origin to x = 10: the ten particles lie at 1, 2 and so on up to 10.
    emitter->PostTransform(moved);
    // 1/64 s before the start plus 9/64 s: ten particles.
    Step(9.0f / 64.0f);
    ASSERT_EQ(emitter->GetLiveCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_NEAR(gParticlePool.GetRecords()[emitter->GetRingStart() + i].position[0], float(i + 1), 1e-4f) << i;
}

TEST_F(ParticlePoolTest, TwoEmittersShareOneExhaustedPoolWithoutOverlapping)
{
    // Starts the pool again with 16 places and no parking, before any emitter exists, so that two
    // emitters are enough to run it dry.
    gParticlePool.Start(16, 1024, false);
    ParticleSystem definition;
    definition.spawnRate = 64.0f;
    Exact(definition).lifeTime = 1.0f;
    Matrix far;
    far.LoadTranslation(100, 0, 0);
    ParticleEmitter* a = Emit(definition, Matrix::ONE);
    ParticleEmitter* b = Emit(definition, far);
    a->ApplyStart();
    b->ApplyStart();
    // Twelve particles asked by each: the first takes 12 of the 15 the
    // pool lends (one place stays free), the second the last 3.
    Step(11.0f / 64.0f);
    EXPECT_EQ(a->GetLiveCount(), 12u);
    EXPECT_EQ(b->GetLiveCount(), 3u);
    // 12 + 3 fills all but the one place that stays free.
    EXPECT_EQ(gParticlePool.GetLiveTotal(), 15u);
    // An emitter's range can run over the end of the ring, hence the index modulo 16. The two
    // emitters stand 100 units apart, so a record overwritten by the other one shows in its
    // position.
    for (uint32_t i = 0; i < a->GetLiveCount(); ++i)
        EXPECT_NEAR(gParticlePool.GetRecords()[(a->GetRingStart() + i) % 16].position[0], 0.0f, 1e-4f) << i;
    for (uint32_t i = 0; i < b->GetLiveCount(); ++i)
        EXPECT_NEAR(gParticlePool.GetRecords()[(b->GetRingStart() + i) % 16].position[0], 100.0f, 1e-4f) << i;

    // The next frame: both keep theirs (compacted behind the old ones) and
    // the full pool lends nothing more.
    Step(1.0f / 64.0f);
    EXPECT_EQ(a->GetLiveCount() + b->GetLiveCount(), 15u);
    // One place of 16 is free, at quality 3.
    EXPECT_FLOAT_EQ(gParticlePool.GetLoadFactor(), ParticlePool::LoadFactor(1, 16, 3));
    for (uint32_t i = 0; i < b->GetLiveCount(); ++i)
        EXPECT_NEAR(gParticlePool.GetRecords()[(b->GetRingStart() + i) % 16].position[0], 100.0f, 1e-4f) << i;
    for (uint32_t i = 0; i < a->GetLiveCount(); ++i)
        EXPECT_NEAR(gParticlePool.GetRecords()[(a->GetRingStart() + i) % 16].position[0], 0.0f, 1e-4f) << i;

    // Once they die the pool is free again.
    a->ApplyStop();
    b->ApplyStop();
    // Longer than the life of one second, so every particle is past its death time.
    Step(1.1f);
    EXPECT_EQ(gParticlePool.GetLiveTotal(), 0u);
}

TEST_F(ParticlePoolTest, LoadFactorsByFreeShareAndQuality)
{
    // At quality 3 this is five times the free share: 5 * 192 / 8192. Half a pool free would give
    // 2.5 by that rule, yet the result at quality 4 is 1, so the factor stops there. Lower
    // qualities end at 0.8, 0.6 and 0.4.
    EXPECT_FLOAT_EQ(ParticlePool::LoadFactor(192, 8192, 3), 0.1171875f);
    EXPECT_FLOAT_EQ(ParticlePool::LoadFactor(4096, 8192, 4), 1.0f);
    EXPECT_FLOAT_EQ(ParticlePool::LoadFactor(4096, 8192, 0), 0.4f);
    EXPECT_FLOAT_EQ(ParticlePool::LoadFactor(4096, 8192, 1), 0.6f);
    EXPECT_FLOAT_EQ(ParticlePool::LoadFactor(4096, 8192, 2), 0.8f);
}

TEST_F(ParticlePoolTest, ARateOfAThousandthNeverSpawnsAndAParticleDiesAtItsDeathTime)
{
    ParticleSystem never;
    // By the usual sum for a first step this rate would give 0.001 * (1000 + 2) = 1.002, one
    // particle, so it has to be treated as no spawning at all.
    never.spawnRate = 0.001f;
    ParticleEmitter* idle = Emit(Exact(never), Matrix::ONE);
    idle->ApplyStart();
    Step(2.0f);
    EXPECT_FALSE(idle->IsSpawning());
    EXPECT_EQ(idle->GetLiveCount(), 0u);

    ParticleSystem once;
    once.spawnRate = 4.0f;
    Exact(once).lifeTime = 0.5f;
    ParticleEmitter* emitter = Emit(once, Matrix::ONE);
    emitter->ApplyStart();
    Step(0.1f);
    ASSERT_EQ(emitter->GetLiveCount(), 1u);
    emitter->ApplyStop();
    const float death = First(emitter).deathTime;
    // The particle is born at the end of the step, so at this moment its whole life is still
    // ahead.
    EXPECT_NEAR(death - emitter->GetTime(), 0.5f, 1e-4f);
    Step(0.45f);
    EXPECT_EQ(emitter->GetLiveCount(), 1u);
    // The two steps add up to 0.51, just past the life of 0.5; after the first, at 0.45, it was
    // still alive.
    Step(0.06f);
    EXPECT_EQ(emitter->GetLiveCount(), 0u) << "gone at its death time";
}

TEST_F(ParticlePoolTest, AnEmitterNotDrawnIsParkedAndComesBackWhenDrawn)
{
    ParticleSystem definition;
    definition.spawnRate = 64.0f;
    // Parking needs both this flag on the emitter and a pool started with parking allowed, as
    // SetUp does.
    ParticleEmitter* emitter = Emit(Exact(definition), Matrix::ONE, PARTICLEEMITTER_MAY_PARK);
    emitter->ApplyStart();
    Step(9.0f / 64.0f);
    ASSERT_EQ(emitter->GetLiveCount(), 10u);
    // Steps of zero seconds pass as frames without a draw, while no particle ages or is born. The
    // loop allows up to four of them, so the test does not depend on the exact number.
    for (int i = 0; i < 4 && !emitter->IsParked(); ++i)
        Step(0.0f);
    ASSERT_TRUE(emitter->IsParked());
    // All ten moved from the live count to the parked count, and the emitter left the active ones.
    EXPECT_EQ(gParticlePool.GetParkedTotal(), 10u);
    EXPECT_EQ(emitter->GetLiveCount(), 0u);
    EXPECT_EQ(gParticlePool.GetActiveCount(), 0u);

    // A draw (no device data: only its bookkeeping runs) brings it back,
    // with its particles, at the next frame.
    TovrinRenderer renderer;
    emitter->Draw(renderer, Matrix::ONE, Vector(1, 1, 1, 1));
    // The draw makes the emitter active at once, but its particles return with the next update.
    // That update is again of zero length, so exactly the ten parked ones must reappear.
    EXPECT_EQ(gParticlePool.GetActiveCount(), 1u);
    Step(0.0f);
    EXPECT_FALSE(emitter->IsParked());
    EXPECT_EQ(emitter->GetLiveCount(), 10u);
    EXPECT_EQ(gParticlePool.GetParkedTotal(), 0u);
    EXPECT_EQ(gParticlePool.GetLiveTotal(), 10u);
}

// Asks for 20000 particles in one system. At four vertices each that is 80000, more than 16-bit
// indices can address, so the pool lowers the number and logs why. Without the fixture, the test
// starts and stops the pool itself.
TEST(ParticlePoolLimitsTest, ParticlesPerSystemIsCappedForSixteenBitIndices)
{
    testsupport::ConsoleCapture log;
    gParticlePool.Start(1024, 20000, false);
    EXPECT_EQ(gParticlePool.GetParticlesPerSystem(), ParticlePool::kMaxParticlesPerSystem);
    EXPECT_NE(log.Matching("Particles per system").find("16-bit"), std::string::npos) << log.Matching("");
    // Four vertices a particle: the last index still fits 16 bits.
    EXPECT_LE(4u * ParticlePool::kMaxParticlesPerSystem - 1u, 65535u);
    gParticlePool.Stop();
}

TEST(ParticlePoolLimitsTest, PoolSizeIsCappedWithParkingAndLogged)
{
    // A project's "Max particles" of 2^31 - 1 would ask for 80 GiB, twice with pausing.
    testsupport::ConsoleCapture log;
    // The largest signed 32-bit value, with parking on. The limit has to be applied before memory
    // is reserved.
    gParticlePool.Start(0x7FFFFFFFu, 1024, true);
    EXPECT_EQ(gParticlePool.GetMaxParticles(), ParticlePool::kMaxPoolParticles);
    // The log line must name the number that was asked for, not just the one used instead.
    EXPECT_NE(log.Matching("Max particles").find("2147483647"), std::string::npos) << log.Matching("");
    gParticlePool.Stop();
}

}  // namespace
