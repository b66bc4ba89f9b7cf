// The scene environment without a render thread: every command runs on the
// calling thread, so a test posts, ticks and checks.

#include "RenderTestSupport.h"

#include "render/TovrinRenderer.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"

#include "core/base/Time.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds a set that differs from the defaults in its sun pitch and fog range. The caller owns it.
// A test that also changes the cloud pitch has to call ComputeCloudMatrices itself, as only the
// light directions are worked out here.
std::unique_ptr<SceneParametersRenderObject> MakeSet(float pitch, float fogStart, float fogEnd)
{
    auto set = std::make_unique<SceneParametersRenderObject>();
    set->SetDefaults();
    // Every group of the set is in force when it is activated.
    set->affectsSun = set->affectsTextureAndColor = set->affectsProjection = 1;
    set->affectsLayerTexture = set->affectsLayerProjection = 1;
    set->lightPitch = pitch;
    // Has to follow the pitch: the directions are derived values, and a set changed afterwards
    // would keep those of its old angle.
    set->ComputeDirections();
    set->fogStart = fogStart;
    set->fogEnd = fogEnd;
    return set;
}

// Puts the same time and step on the three clocks, so a test's result does not depend on which
// clock a transition or a drift follows. The cast cuts off part ticks and needs seconds of zero or
// more.
FrameClocks ClocksAt(double seconds, float step = 0.0f)
{
    FrameClocks clocks;
    const uint64_t ticks = uint64_t(seconds * Time::TicksPerSecond());
    clocks.clockA = clocks.clockB = clocks.clockC = ticks;
    clocks.stepA = clocks.stepB = clocks.stepC = step;
    return clocks;
}

// The environment is a single global object, so each test starts it and stops it again. Tests that
// read the defaults first rely on Start bringing them back whatever an earlier test had set.
class SceneLightmapsTest : public ::testing::Test {
protected:
    void SetUp() override { gSceneLightmaps.Start(); }
    void TearDown() override { gSceneLightmaps.Stop(); }
    void Tick(double seconds, float step = 0.0f) { gSceneLightmaps.Tick(renderer_, ClocksAt(seconds, step)); }
    const SceneParametersRenderObject& Current() const { return gSceneLightmaps.GetCurrentParameters(); }

    // Never started: the environment's commands run on this thread.
    TovrinRenderer renderer_;
};

// The middle tells the two sine curves apart: 0x10 is ahead at sin(pi/4) = 0.707 and 0x20 is its
// mirror image at 0.293. 0x00 and 0x30 both pass through 0.5 there, so this point does not
// distinguish them.
TEST(SceneLightmapsEasingTest, EachEasingAtTheMiddle)
{
    const float pi = 3.14159265f;
    struct Case {
        uint32_t flags;
        float expected;
    } cases[] = {{0x00, 0.5f}, {0x10, std::sin(pi / 4)}, {0x20, 1.0f - std::sin(pi / 4)}, {0x30, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(SceneLightmaps::Ease(0.5f, c.flags), c.expected, 1e-5f) << c.flags;
        // Whatever the curve, the ends have to be 0 and 1, or a blend would jump when it starts or
        // stop short of its target.
        EXPECT_NEAR(SceneLightmaps::Ease(0.0f, c.flags), 0.0f, 1e-5f) << c.flags;
        EXPECT_NEAR(SceneLightmaps::Ease(1.0f, c.flags), 1.0f, 1e-5f) << c.flags;
    }
}

// Reads the set without a single tick. The change flag is already up after Start, so a reader that
// waits for changes picks up the defaults too.
TEST_F(SceneLightmapsTest, BeforeAnyUpdateTheDefaultsAreInForce)
{
    EXPECT_FLOAT_EQ(Current().lightPitch, 45.0f);
    EXPECT_FLOAT_EQ(Current().fogStart, 700.0f);
    EXPECT_TRUE(gSceneLightmaps.TakeChanged());
}

TEST_F(SceneLightmapsTest, ATransitionBlendsOnItsClockAndAVeryShortOneEndsAtOnce)
{
    const auto target = MakeSet(15.0f, 0.0f, 100.0f);
    // Leaves the clock at 10 before the update is queued. The blend is still measured from 0: at
    // clock 1 it is half way through its 2 s, 45 + (15 - 45) * 0.5 = 30.
    Tick(10.0);
    // Linear easing (0x30) on the game clock over 2 s, starting at clock 0.
    gSceneLightmaps.QueueUpdate(target.get(), 2.0f, 0x30);
    EXPECT_TRUE(gSceneLightmaps.IsTransitionActive());
    Tick(1.0);
    EXPECT_NEAR(Current().lightPitch, 30.0f, 1e-3f);
    // Half a second past the end: the position stops at 1, so the pitch is the target's own 15 and
    // does not run on beyond it.
    Tick(2.5);
    EXPECT_FALSE(gSceneLightmaps.IsTransitionActive());
    EXPECT_FLOAT_EQ(Current().lightPitch, 15.0f);

    const auto back = MakeSet(45.0f, 0.0f, 100.0f);
    gSceneLightmaps.QueueUpdate(back.get(), 0.0005f, 0);
    // No time has passed at clock 0, so a plain blend would still show 15. Getting 45 means that a
    // duration as short as 0.0005 s counts as finished at the first tick.
    Tick(0.0);
    EXPECT_FALSE(gSceneLightmaps.IsTransitionActive());
    EXPECT_FLOAT_EQ(Current().lightPitch, 45.0f);

    // Duration 0: in force at once, no transition.
    gSceneLightmaps.SetSceneParameters(target.get());
    EXPECT_FALSE(gSceneLightmaps.IsTransitionActive());
    EXPECT_FLOAT_EQ(Current().lightPitch, 15.0f);
}

// The three sets have pitches 10, 20 and 30, so the pitch read back names the source in force.
TEST_F(SceneLightmapsTest, OverrideThenDirectThenTheBlendAreCurrent)
{
    const auto blended = MakeSet(10.0f, 0.0f, 100.0f);
    const auto direct = MakeSet(20.0f, 0.0f, 100.0f);
    const auto screen = MakeSet(30.0f, 0.0f, 100.0f);
    gSceneLightmaps.SetSceneParameters(blended.get());
    gSceneLightmaps.QueueUpdate(direct.get(), 0.0f, SceneLightmaps::UPDATE_DIRECT);
    EXPECT_FLOAT_EQ(Current().lightPitch, 20.0f);
    gSceneLightmaps.SetOverrideParameters(screen.get());
    EXPECT_FLOAT_EQ(Current().lightPitch, 20.0f) << "an override set is used only while enabled";
    gSceneLightmaps.EnableOverride();
    EXPECT_FLOAT_EQ(Current().lightPitch, 30.0f);
    gSceneLightmaps.DisableOverride();
    // Bit 1 ends the direct set; the blend shows again.
    gSceneLightmaps.QueueUpdate(nullptr, 0.0f, SceneLightmaps::UPDATE_END_DIRECT);
    // Ending the direct set takes no parameters, hence the null set. The blended set was kept
    // underneath all along, so its 10 returns without being set again.
    EXPECT_FALSE(gSceneLightmaps.IsDirectValid());
    EXPECT_FLOAT_EQ(Current().lightPitch, 10.0f);
}

// The factors form a line, x * distance + y, that is 1 at the fog's start and 0 at its end: x = -1
// / (end - start), y = end / (end - start). For 250..900 the start gives (900 - 250) / 650 = 1. An
// empty range such as 10..10 would divide by zero and yields 0 and 1 instead, which is no fog at
// any distance.
TEST_F(SceneLightmapsTest, FogFactorsAndCloudScrollFollowTheCurrentSet)
{
    struct Case {
        float start, end, a, b;
    } cases[] = {{10.0f, 10.0f, 0.0f, 1.0f}, {0.0f, 100.0f, -0.01f, 1.0f}, {250.0f, 900.0f, -1.0f / 650, 900.0f / 650}};
    for (const Case& c : cases) {
        const auto set = MakeSet(45.0f, c.start, c.end);
        gSceneLightmaps.SetSceneParameters(set.get());
        Tick(0.0);
        EXPECT_NEAR(gSceneLightmaps.GetFogFactors().x, c.a, 1e-6f) << c.start << ".." << c.end;
        EXPECT_NEAR(gSceneLightmaps.GetFogFactors().y, c.b, 1e-5f) << c.start << ".." << c.end;
    }

    // The first layer drifts by drift x step, modulo 1.
    const auto drifting = MakeSet(45.0f, 0.0f, 100.0f);
    drifting->cloudDrift = Vector(0.5f, -0.25f, 0, 0);
    gSceneLightmaps.SetSceneParameters(drifting.get());
    // A step of 3 carries both components out of 0..1: 0.5 * 3 = 1.5 wraps to 0.5, and -0.25 * 3 =
    // -0.75 wraps upwards to 0.25. The ticks before had step 0 and so left the scroll at 0.
    Tick(0.0, 3.0f);
    EXPECT_NEAR(gSceneLightmaps.GetCloudScroll(0).x, 0.5f, 1e-5f);
    EXPECT_NEAR(gSceneLightmaps.GetCloudScroll(0).y, 0.25f, 1e-5f);
    // The scroll is added to the translation row of the set's own cloud matrix.
    EXPECT_NEAR(gSceneLightmaps.GetCloudScrollMatrix().v[3].x, drifting->cloudMatrix.v[3].x + 0.5f, 1e-5f);
}

// The cloud map block of a scene stream: size, byte count, rectangle, texels.
std::vector<uint8_t> CloudBlock(uint32_t size, uint32_t byteCount, uint32_t texelsWritten)
{
    // The header takes 24 bytes: two 4-byte numbers and four floats. The texels written are
    // counted apart from the declared byte count, so a case can promise more than the stream
    // holds.
    std::vector<uint8_t> bytes(8 + 16 + texelsWritten, 0x80);
    const float rectangle[4] = {-10.0f, -20.0f, 30.0f, 20.0f};
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &byteCount, 4);
    std::memcpy(bytes.data() + 8, rectangle, 16);
    return bytes;
}

// The byte count has to match the whole mip chain, for size 4 that is 16 + 4 + 1 = 21, so both 16
// and 64 are refused.
TEST_F(SceneLightmapsTest, ACloudMapIsCheckedBeforeItsTexelsAreTaken)
{
    LogCapture log;
    struct Case {
        const char* what;
        uint32_t size, byteCount, written;
        bool accepted;
    } cases[] = {
        {"4 x 4 with its mip chain", 4, 21, 21, true},
        {"1 x 1", 1, 1, 1, true},
        {"not a power of two", 3, 14, 14, false},
        {"size 0", 0, 0, 0, false},
        {"byte count without the mip chain", 4, 16, 16, false},
        {"byte count larger than the chain", 4, 64, 64, false},
        {"texels cut short", 4, 21, 10, false},
        {"beyond the largest size", 8192, 0xFFFFFFFFu, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = CloudBlock(c.size, c.byteCount, c.written);
        // Each case reads from a stream of its own, so bytes left unread by a refused block cannot
        // shift the next one.
        FileReader reader(new MemoryInputStream(block.data(), uint32_t(block.size())));
        EXPECT_EQ(gSceneLightmaps.LoadCloudMap(reader), c.accepted) << c.what;
    }
    // The six refused blocks come after the 1 x 1 map and leave it in place: a refusal does not
    // clear or replace the map already loaded.
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 1u) << "the last accepted map";
    EXPECT_TRUE(log.Contains("is refused"));
}

// The rectangle is least x, least z, greatest x, greatest z, so u = (x + 10) / 40 and v = (z + 20)
// / 40; x = 10, z = 0 gives 0.5, 0.5. Height plays no part, as the corner at y = 5 shows, and the
// way back lands at y = 0.
TEST(SceneLightmapsProjectionTest, TheCloudRectangleMapsToTheUnitSquareAndBack)
{
    const float rectangle[4] = {-10.0f, -20.0f, 30.0f, 20.0f};
    Matrix projection;
    Matrix textureProjection;
    SceneLightmaps::ComputeCloudProjections(rectangle, projection, textureProjection);
    struct Case {
        Vector world;
        float u, v;
    } cases[] = {{Vector(-10, 0, -20, 1), 0, 0}, {Vector(30, 5, 20, 1), 1, 1}, {Vector(10, 0, 0, 1), 0.5f, 0.5f}};
    for (const Case& c : cases) {
        Vector p = c.world;
        p.TransformPoint(projection);
        EXPECT_NEAR(p.x, c.u, 1e-5f);
        EXPECT_NEAR(p.y, c.v, 1e-5f);
        // The unit square's point lies on the ground where the world point is.
        Vector back(c.u, c.v, 0, 1);
        back.TransformPoint(textureProjection);
        EXPECT_NEAR(back.x, c.world.x, 1e-4f);
        EXPECT_NEAR(back.y, 0.0f, 1e-5f);
        EXPECT_NEAR(back.z, c.world.z, 1e-4f);
    }
}

}  // namespace

// An activated set changes only the groups its switches mark: with "Affects
// sun" off the sun in force stays while its fog (outside every group) and
// its marked cloud projection come; a set without switches set through
// SetSceneParameters is taken whole.
TEST_F(SceneLightmapsTest, AnActivatedSetChangesOnlyTheGroupsItsSwitchesMark)
{
    const auto first = MakeSet(20.0f, 0.0f, 100.0f);
    first->cloudPitch = 30.0f;
    first->layerHeight = 5.0f;
    // Run after the cloud pitch and layer height are stored, so that the matrices compared below
    // belong to the new values.
    first->ComputeCloudMatrices();
    gSceneLightmaps.QueueUpdate(first.get(), 0.0f, 0);
    ASSERT_FLOAT_EQ(Current().lightPitch, 20.0f);

    // The unmarked groups still carry values unlike the first set's, pitch 70, a red light and
    // layer height 9, so any that slipped through would show.
    const auto partial = MakeSet(70.0f, 10.0f, 50.0f);
    partial->affectsSun = 0;
    partial->affectsLayerProjection = 0;
    partial->lightColor = Vector(1, 0, 0, 1);
    partial->cloudPitch = 80.0f;
    partial->layerHeight = 9.0f;
    partial->ComputeCloudMatrices();
    gSceneLightmaps.QueueUpdate(partial.get(), 0.0f, 0);
    EXPECT_FLOAT_EQ(Current().lightPitch, 20.0f) << "the sun stays";
    // Green tells the colours apart: it is 1 in the first set's light and 0 in the partial set's
    // red.
    EXPECT_FLOAT_EQ(Current().lightColor.y, 1.0f) << "the sun's colour stays";
    EXPECT_NEAR(Current().lightDirection.y, first->lightDirection.y, 1e-6f);
    EXPECT_FLOAT_EQ(Current().layerHeight, 5.0f) << "the layer projection stays";
    EXPECT_FLOAT_EQ(Current().cloudPitch, 80.0f) << "the marked cloud projection comes";
    EXPECT_NEAR(Current().cloudMatrix.v[1].y, partial->cloudMatrix.v[1].y, 1e-6f);
    EXPECT_FLOAT_EQ(Current().fogStart, 10.0f) << "values outside the groups come";

    // A transition towards a partial set keeps the unmarked sun all the way.
    gSceneLightmaps.QueueUpdate(partial.get(), 2.0f, 0x30);
    // Half way through, a sun that took part in the blend would stand at 20 + (70 - 20) * 0.5 =
    // 45.
    Tick(1.0);
    EXPECT_FLOAT_EQ(Current().lightPitch, 20.0f);

    auto whole = MakeSet(60.0f, 0.0f, 100.0f);
    whole->affectsSun = 0;
    gSceneLightmaps.SetSceneParameters(whole.get());
    EXPECT_FLOAT_EQ(Current().lightPitch, 60.0f);
}
