/*
 * Checks particle emitters, their sounds and the wave parser by running them in fixed 1/30 s steps
 * and comparing live counts, positions, alpha and scale with worked values. Some tests call an
 * emitter's Update directly, while others add it to the shared Scenegraph and let that drive it,
 * which also shows when nodes leave. The random source, the audio player factory and the scene are
 * state shared between tests, so whatever a test installs or adds must be gone before the next
 * one. Sound tests first rely on the default player, then on a fake one whose end the test
 * triggers by hand.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

using bubbletest::GLFixture;
using testsupport::ConsoleCapture;

// Length of one update in seconds. Most tests pair it with a tick factor of 1.0, so 30 updates
// make one second and the expected update counts below follow from that.
constexpr double kStep = 1.0 / 30.0;

class EmitterTest : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, so no test runs without a GL context.
    // The one-pixel image must exist before an emitter is asked for a particle, since the default
    // description names it.
    void SetUp() override
    {
        ASSERT_TRUE(gl_.LastError().empty()) << "no headless GL ES 2 context: " << gl_.LastError();
        gl_.WriteImage("dot.png", 1, 1, {0xFFFFFFFF});
    }
    // Both hooks are static and would outlive the test. The lambdas installed in them capture
    // locals of the test body, so they must not stay in place for the next test.
    void TearDown() override
    {
        EmitterNode::SetRandomSource(nullptr);
        BubbleAudioPlayer::SetFactory(nullptr);
    }

    // Keys in extra replace the defaults, so a test states only what it varies. For example,
    // passing a duration of 2.5 overrides the 10 seconds that otherwise keep a particle alive
    // through a short test.
    static BubbleDictionary Particle(BubbleDictionary extra = BubbleDictionary::object())
    {
        BubbleDictionary description = {{"image", "dot.png"}, {"identifier", "dot"}, {"duration", 10.0}};
        description.update(extra);
        return description;
    }
    // The particle description goes under "objectProperties", while rate and duration are set on
    // the emitter itself. Duration here is how long the emitter emits, separate from the
    // particle's own "duration".
    static std::shared_ptr<EmitterNode> Emitter(const BubbleDictionary& description, float rate, double duration)
    {
        auto emitter = std::make_shared<EmitterNode>(BubbleDictionary{{"objectProperties", description}});
        emitter->SetNumberOfObjectsToEmitPerSecond(rate);
        emitter->SetDuration(duration);
        return emitter;
    }

    GLFixture gl_{16, 16};
};

// The expected totals are rate times elapsed time, rounded up, then cut by the limits. At 25 per
// second the products are 0.83, 1.67, 2.5 and 3.33, giving 1, 2, 3, 4; at 12 they are 0.4, 0.8,
// 1.2 and 1.6, giving 1, 1, 2, 2. Rounding up is why even a slow emitter shows a particle on its
// first update.
TEST_F(EmitterTest, EmissionKeepsTheAverageRateWithinTheLimits)
{
    const struct {
        float rate;
        uint32_t maxEmit, maxActive;
        double particleLife;
        std::vector<size_t> liveAfterEachUpdate;
    } cases[] = {
        // Behind at the start: enough particles at once to reach the rate.
        {1000, 100, 100, 10.0, {34, 67, 100, 100}},
        {25, 100, 100, 10.0, {1, 2, 3, 4}},
        {12, 100, 100, 10.0, {1, 1, 2, 2}},
        {1000, 1, 1, 10.0, {1, 1, 1, 1}},
        {1000, 100, 5, 10.0, {5, 5, 5, 5}},
        // A particle no longer than a step dies in the update that emitted it.
        {25, 100, 100, kStep, {0, 0, 0, 0}},
        // Two steps of life: the live count settles at two.
        {25, 100, 100, 2.5 * kStep, {1, 2, 2, 2}},
        {0, 100, 100, 10.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " limits " << c.maxEmit << "/" << c.maxActive
                                        << " life " << c.particleLife);
        // Five seconds is far longer than the four steps run here, so the emitter's own end never
        // influences the counts.
        auto emitter = Emitter(Particle({{"duration", c.particleLife}}), c.rate, 5.0);
        emitter->SetMaximumNumberOfObjectsToEmit(c.maxEmit);
        emitter->SetMaximumNumberOfObjectsActive(c.maxActive);
        std::vector<size_t> live;
        for (size_t step = 0; step < c.liveAfterEachUpdate.size(); ++step) {
            emitter->Update(kStep, 1.0);
            // The count is taken after the update, so it reflects both the particles just emitted
            // and those that expired in the same step.
            live.push_back(emitter->EmittedObjects().size());
        }
        EXPECT_EQ(live, c.liveAfterEachUpdate);
        emitter->Shutdown();
    }
}

TEST_F(EmitterTest, EmitterLeavesTheSceneOnceItsTimeIsOverAndItsLastParticleDied)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    // The particle outlives the emitter's 2 seconds on purpose. With one active particle allowed,
    // its slot frees up at 2.5 s, when emission is already over, so no second particle follows and
    // the total stays at one.
    auto emitter = Emitter(Particle({{"duration", 2.5}}), 1000, 2.0);
    emitter->SetMaximumNumberOfObjectsToEmit(1);
    emitter->SetMaximumNumberOfObjectsActive(1);
    scene.AddNode(emitter);
    int updates = 0;
    // The emitter has to count as in the scene right after AddNode, or the loop would end with
    // zero updates. The cap of 200 turns an emitter that never leaves into a failed count instead
    // of a hang.
    while (scene.NumberOfNodesInSceneOfType(EmitterNode::kClass) > 0 && updates < 200) {
        scene.Update(kStep, 1.0);
        ++updates;
        // Update 60 is the 2-second mark: the emitter's time is up, yet it must stay in the scene
        // while its particle lives.
        if (updates == 60) {
            EXPECT_EQ(emitter->EmittedObjects().size(), 1u) << "the one particle lives 2.5 s";
        }
    }
    EXPECT_EQ(emitter->TotalNumberOfObjectsEmitted(), 1u);
    // The particle dies at the 75th update (2.5 s); the removal takes effect at the next.
    EXPECT_EQ(updates, 76);

    // Rate 0 (or duration 0): nothing emitted, gone after the first update.
    for (const auto& [rate, duration] : {std::pair{0.0f, 2.0}, std::pair{1000.0f, 0.0}}) {
        auto idle = Emitter(Particle(), rate, duration);
        scene.AddNode(idle);
        scene.Update(kStep, 1.0);
        // The first update finds the emitter finished; this second one lets its removal take
        // effect.
        scene.Update(kStep, 1.0);
        EXPECT_EQ(scene.NumberOfNodesInScene(), 0u) << rate << " per second for " << duration << " s";
        EXPECT_EQ(idle->TotalNumberOfObjectsEmitted(), 0u);
    }
}

TEST_F(EmitterTest, ADescriptionWithoutASpriteEmitsNothingAndStillEnds)
{
    for (const char* missing : {"image", "identifier"}) {
        SCOPED_TRACE(missing);
        BubbleDictionary description = Particle();
        description.erase(missing);
        // Five steps cover about 0.17 s, so the updates run both during the 0.1 s of emission and
        // after it.
        auto emitter = Emitter(description, 1000, 0.1);
        for (int step = 0; step < 5; ++step)
            emitter->Update(kStep, 1.0);
        EXPECT_EQ(emitter->TotalNumberOfObjectsEmitted(), 0u);
        EXPECT_TRUE(emitter->EmittedObjects().empty());
    }
}

TEST_F(EmitterTest, ParticlesFadeLateInTheirLifeAndGrowPerNominalTick)
{
    // One step (0.033 s) fits in the 0.04 s duration and the next does not, so exactly one
    // particle is emitted and index 0 refers to the same one throughout.
    auto emitter = Emitter(Particle({{"duration", 0.5}, {"alphaMult", 1.0}, {"targetAlphaMult", 0.0}}), 25, 0.04);
    emitter->Update(kStep, 1.0);
    ASSERT_EQ(emitter->EmittedObjects().size(), 1u);
    const EmittedObjectWrapper& particle = *emitter->EmittedObjects()[0];
    std::vector<float> alphas{particle.alphaMultiplier};
    std::vector<double> ages{particle.time};
    // The state is recorded before each update, because the update that ends the particle also
    // removes it from the list. The first pass repeats the values stored above, so entries 0 and 1
    // are equal.
    while (!emitter->EmittedObjects().empty()) {
        alphas.push_back(emitter->EmittedObjects()[0]->alphaMultiplier);
        ages.push_back(emitter->EmittedObjects()[0]->time);
        emitter->Update(kStep, 1.0);
    }
    float lastShare = 0.0f;
    for (size_t at = 1; at < alphas.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "age " << ages[at]);
        // Fading starts after 60% of the life, here 0.3 s of 0.5 s. The small tolerance absorbs
        // rounding in the summed age at the ninth step, which lands right on that boundary.
        if (ages[at] <= 0.3 + 1e-6) {
            EXPECT_EQ(alphas[at], 1.0f);
        } else {
            // Each step closes the share 0.15 x progress of the gap to the target, growing with age.
            const float share = (alphas[at - 1] - alphas[at]) / alphas[at - 1];
            EXPECT_NEAR(share, float(ages[at] / 0.5) * 0.15f, 1e-4);
            EXPECT_GT(share, lastShare);
            lastShare = share;
        }
    }
    EXPECT_GT(alphas.back(), 0.0f) << "the fade need not reach its target";
    EXPECT_LT(alphas.back(), 0.7f);

    // Growth per update is 1 plus the excess over 1 times the tick factor: 1.05 at factor 0.5
    // gives 1.025. It already applies in the emitting update, so two updates square it, and scaleX
    // goes from 2 to 2.205 at factor 1.
    for (const auto& [factor, growth] : {std::pair{1.0, 1.05f}, std::pair{0.5, 1.025f}}) {
        auto growing = Emitter(Particle({{"scaleFactor", 1.05}, {"scaleX", 2.0}, {"scaleY", 4.0}}), 25, 0.04);
        growing->Update(kStep, factor);
        growing->Update(kStep, factor);
        const Point2f scale = growing->EmittedObjects()[0]->scale;
        EXPECT_NEAR(scale.x, 2.0f * growth * growth, 1e-4) << "factor " << factor;
        EXPECT_NEAR(scale.y, 4.0f * growth * growth, 1e-4) << "factor " << factor;
    }
}

TEST_F(EmitterTest, StartingPlacesFollowTheEmitterType)
{
    // Scripted numbers take the place of random ones. Each case must list at least as many as the
    // emitter draws, because front() on an empty deque is undefined.
    std::deque<int> draws;
    EmitterNode::SetRandomSource([&draws] {
        const int value = draws.front();
        draws.pop_front();
        return value;
    });
    // With centre (50, 60) and diameter 20 the radius is 10, and angles run in degrees from "up",
    // adding the sine to x and the cosine to y. Draws of 90, 50 and 77 give x = 50 + 10 * 0.5 = 55
    // and leave y at 60. The draw of 540 expects a rotation of minus pi, so whole turns are
    // dropped before the angle is used. Type 7 has no placement rule and stays at the origin.
    const struct {
        int32_t type;
        std::vector<int> randoms;
        Point2f position, direction;
        float rotation;
    } cases[] = {
        {0, {}, {50, 60}, {0, 0}, 0.0f},
        // A quarter turn from "up": the ring's right-hand point, heading right, turned back.
        {2, {90}, {60, 60}, {1, 0}, -1.5707963f},
        {2, {360 + 180}, {50, 50}, {0, -1}, -3.1415927f},
        // In the disc: the radial fractions are drawn separately (0.5 across, 0.77 up).
        {1, {90, 50, 77}, {55, 60}, {0, 0}, 0.0f},
        {1, {0, 50, 77}, {50, 67.7f}, {0, 0}, 0.0f},
        {7, {}, {0, 0}, {0, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        draws.assign(c.randoms.begin(), c.randoms.end());
        auto emitter = Emitter(Particle(), 30, 1.0);
        emitter->SetPosition({50, 60});
        emitter->SetDiameter(20);
        emitter->SetEmitterType(c.type);
        // EmitSprite is called directly rather than through Update, so the particle is inspected
        // at its starting place, before any step could move or age it.
        ASSERT_TRUE(emitter->EmitSprite());
        EXPECT_TRUE(draws.empty()) << "every random number used";
        const EmittedObjectWrapper& particle = *emitter->EmittedObjects()[0];
        EXPECT_NEAR(particle.position.x, c.position.x, 1e-3);
        EXPECT_NEAR(particle.position.y, c.position.y, 1e-3);
        EXPECT_NEAR(particle.Direction().x, c.direction.x, 1e-5);
        EXPECT_NEAR(particle.Direction().y, c.direction.y, 1e-5);
        EXPECT_NEAR(particle.rotation.x, c.rotation, 1e-5);
        // The matrix turns, scales (1, 1) and moves the quad.
        const Matrix4& matrix = particle.object->GetMatrix();
        // The matrix is column-major: elements 0 and 1 hold the turned x axis, and 12 and 13 the
        // translation.
        EXPECT_NEAR(matrix.m[0], std::cos(c.rotation), 1e-5);
        EXPECT_NEAR(matrix.m[1], std::sin(c.rotation), 1e-5);
        EXPECT_NEAR(matrix.m[12], c.position.x, 1e-3);
        EXPECT_NEAR(matrix.m[13], c.position.y, 1e-3);
        emitter->Shutdown();
    }
}

// The direction is normalised before speed applies: (3, 4) becomes (0.6, 0.8), and 30 units of
// travel give (18, 24). A zero direction has no length to divide by and must leave the particle
// where it was.
TEST_F(EmitterTest, ParticlesMoveAlongTheirDirectionOnlyWhenTheyHaveOne)
{
    const struct {
        float dx, dy;
        Point2f after;
    } cases[] = {{0, 0, {0, 0}}, {3, 4, {18, 24}}, {0, -2, {0, -30}}};
    for (const auto& c : cases) {
        auto emitter = Emitter(Particle({{"directionX", c.dx}, {"directionY", c.dy}, {"speed", 30.0}}), 1, 5.0);
        // One second at a rate of 1 emits a single particle, which also moves in this same update.
        emitter->Update(1.0, 30.0);
        emitter->Update(0.0, 0.0);  // a zero step neither emits nor moves
        ASSERT_EQ(emitter->EmittedObjects().size(), 1u);
        const Point2f position = emitter->EmittedObjects()[0]->position;
        EXPECT_NEAR(position.x, c.after.x, 1e-3) << c.dx << "," << c.dy;
        EXPECT_NEAR(position.y, c.after.y, 1e-3) << c.dx << "," << c.dy;
    }
}

// A player that starts when told and finishes when the test says so.
struct FakePlayers {
    // Stands in for a real player and reports what happens to it through its owner, so results
    // remain readable after the player is destroyed. It keeps the finish handler for the test to
    // call later.
    struct Player : BubbleAudioPlayer {
        FakePlayers* owner = nullptr;
        FinishHandler handler;
        void SetFinishHandler(FinishHandler h) override { handler = std::move(h); }
        bool Play(float volume) override
        {
            owner->volumes.push_back(volume);
            return owner->startSucceeds;
        }
        // Kept by the owner: the node lets its player go once it stopped it.
        void Stop() override { owner->stopped = true; }
        double Duration() const override { return 0.5; }
    };
    bool startSucceeds = true;
    bool stopped = false;
    std::vector<std::string> paths;
    std::vector<float> volumes;
    // These pointers do not own the players; the factory hands ownership to its caller. An entry
    // is usable only until the node releases its player.
    std::vector<Player*> made;
    void Install()
    {
        BubbleAudioPlayer::SetFactory([this](const std::string& path) -> std::unique_ptr<BubbleAudioPlayer> {
            paths.push_back(path);
            auto player = std::make_unique<Player>();
            // The owner must be set before the player is returned, since Play and Stop both go
            // through it.
            player->owner = this;
            made.push_back(player.get());
            return player;
        });
    }
};

TEST_F(EmitterTest, ParticleSoundsNeedTheThemesAudioCapabilityAndAFileThatPlays)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    const BubbleDictionary popping = Particle({{"audio", {{"name", "bubble_pop"}, {"extension", "wav"}}}});
    gl_.WriteThemeFile("audio/bubble_pop.wav", bubbletest::MakeWave(800));

    // Without the capability: silent, whatever the description says.
    auto silent = Emitter(popping, 25, 1.0);
    silent->Update(kStep, 1.0);
    EXPECT_EQ(silent->TotalNumberOfObjectsEmitted(), 1u);
    // An emitter's sound would show up as an AudioNode waiting to join the scene. The scene is not
    // updated here, so the waiting count is the one to check.
    EXPECT_EQ(scene.NumberOfNodesToBeAddedToSceneOfType(AudioNode::kClass), 0u);

    gl_.SetCapabilities({"audio"});
    {
        ConsoleCapture console;
        auto missing = Emitter(Particle({{"audio", {{"name", "no_such_sound"}, {"extension", "wav"}}}}), 25, 1.0);
        missing->Update(kStep, 1.0);
        EXPECT_EQ(missing->TotalNumberOfObjectsEmitted(), 1u) << "the particle is emitted silently";
        EXPECT_EQ(scene.NumberOfNodesToBeAddedToSceneOfType(AudioNode::kClass), 0u);
        EXPECT_TRUE(console.Contains("[DodeviDOR] Failed to start audio playback"));
    }
    // The default player reads the theme's file.
    auto sounding = Emitter(popping, 25, 1.0);
    sounding->Update(kStep, 1.0);
    EXPECT_EQ(scene.NumberOfNodesToBeAddedToSceneOfType(AudioNode::kClass), 1u);
    // Clears the AudioNode left waiting by the emitter, so the scene counts below refer to the
    // fake player's node alone.
    scene.Shutdown();

    // A node plays at its volume and leaves the scene when the player reports the end.
    FakePlayers players;
    players.Install();
    // Create already starts playback, so path and volume are recorded before the node joins the
    // scene. A null result means the sound could not be started.
    std::shared_ptr<AudioNode> node = AudioNode::Create({{"name", "bubble_pop"}, {"volume", 0.25}});
    ASSERT_TRUE(node) << "without an extension, the first file of the name";
    EXPECT_EQ(players.paths, (std::vector<std::string>{gl_.ThemePath() + "/audio/bubble_pop.wav"}));
    EXPECT_EQ(players.volumes, (std::vector<float>{0.25f}));
    EXPECT_FALSE(node->CollisionEnabled());
    EXPECT_FALSE(node->HitTestPoint({0, 0}));
    scene.AddNode(node);
    scene.Update(kStep, 1.0);
    // Calls the finish handler by hand, as a player would at the end of its sound. The node is
    // only marked for removal at this point, and the local shared pointer keeps it alive.
    players.made[0]->handler(true);
    EXPECT_EQ(scene.NumberOfNodesInScene(), 1u) << "removal waits for the next update";
    scene.Update(kStep, 1.0);
    EXPECT_EQ(scene.NumberOfNodesInScene(), 0u);
    EXPECT_TRUE(players.stopped) << "shutdown stops the player";

    players.startSucceeds = false;
    ConsoleCapture console;
    EXPECT_FALSE(AudioNode::Create({{"name", "bubble_pop"}, {"extension", "wav"}}));
    EXPECT_FALSE(AudioNode::Create({{"name", "../bubble_pop"}, {"extension", "wav"}}));
    // Every failed Create logs the message once, so two calls give two lines.
    EXPECT_EQ(console.Count("[DodeviDOR] Failed to start audio playback"), 2);
}

TEST(WaveTest, OnlyPlainPcmWavesAreRead)
{
    WaveInfo info;
    ASSERT_TRUE(ParseWave(bubbletest::MakeWave(4000), info));
    // 4000 samples lasting half a second means the helper writes 8000 per second.
    EXPECT_DOUBLE_EQ(info.Duration(), 0.5);
    std::string truncated = bubbletest::MakeWave(4000);
    // The cut keeps the header intact while its data chunk still claims the full length, so the
    // parser has to compare that size with the bytes present.
    truncated.resize(100);
    EXPECT_FALSE(ParseWave(truncated, info)) << "a data chunk longer than the file";
    EXPECT_FALSE(ParseWave("RIFF", info));
    std::string compressed = bubbletest::MakeWave(10);
    // In a wave file whose format chunk comes first, byte 20 is the low byte of the format tag,
    // after 12 bytes of RIFF header and 8 of chunk header. Plain PCM has the value 1 there.
    compressed[20] = 2;  // MS-ADPCM
    EXPECT_FALSE(ParseWave(compressed, info));
}

}  // namespace
