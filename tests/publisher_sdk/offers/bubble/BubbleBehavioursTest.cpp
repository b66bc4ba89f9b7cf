#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BubbleBehaviours.h"
#include "publisher_sdk/offers/bubble/BubbleNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bubbletest::GLFixture;
using bubbletest::MakeOffer;

constexpr double kStep = 1.0 / 30.0;
const std::vector<uint32_t> kThreeImages = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};

// Bubbles that wait out a long delay off screen, so only their behaviours act.
class BubbleBehavioursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl_.LastError().empty()) << "no headless GL ES 2 context: " << gl_.LastError();
        BubbleNode::SetScreenSize(160, 160);
    }
    std::shared_ptr<BubbleNode> Waiting(const std::string& transitionType, const std::vector<uint32_t>& images,
                                        BubbleDictionary settings = BubbleDictionary::object())
    {
        settings["introDelayTime"] = 1000;
        settings["size"] = 96;
        settings["iconScale"] = 0.5;  // resting icon half size 24
        return std::make_shared<BubbleNode>(settings, MakeOffer("offer-1", transitionType, images));
    }
    GLFixture gl_{16, 16};
};

// One update of a transition, as seen from outside.
struct Step {
    uint32_t iconIndex;
    bool inTransition;
    size_t sprites;
    float outgoingAlpha, incomingAlpha;
    Point2f iconRotation, iconScale;
    bool locked;
};

std::vector<Step> RunUpdates(BubbleNode& node, int steps)
{
    std::vector<Step> trail;
    for (int at = 0; at < steps; ++at) {
        node.Update(kStep, 1.0);
        SpriteArray* array = node.IconSpriteArray();
        Step step{node.IconIndex(),    node.IsInTransition(), array ? array->SpriteCount() : 0, -1, -1,
                  node.IconRotation(), node.IconScale(),      node.IsIconScaleLocked()};
        if (array && array->SpriteCount() > 0)
            step.outgoingAlpha = array->SpriteObjectAtIndex(0)->AlphaMultiplier();
        if (array && array->SpriteCount() > 1)
            step.incomingAlpha = array->SpriteObjectAtIndex(1)->AlphaMultiplier();
        trail.push_back(step);
    }
    return trail;
}

// The updates (1-based) at which a transition started and ended, and the images shown in turn.
struct Summary {
    std::vector<int> starts, ends;
    std::vector<uint32_t> shown{0};
};

Summary Summarise(const std::vector<Step>& trail)
{
    Summary summary;
    bool was = false;
    for (size_t at = 0; at < trail.size(); ++at) {
        if (trail[at].inTransition && !was)
            summary.starts.push_back(int(at) + 1);
        if (!trail[at].inTransition && was)
            summary.ends.push_back(int(at) + 1);
        was = trail[at].inTransition;
        if (trail[at].iconIndex != summary.shown.back())
            summary.shown.push_back(trail[at].iconIndex);
    }
    return summary;
}

TEST_F(BubbleBehavioursTest, AnIconOfOneImageNeverChangesWhateverItsTransition)
{
    const struct {
        const char* type;
        size_t behaviours;  // the turn, and an icon behaviour only for a known word
    } cases[] = {{"none", 2}, {"fade", 2}, {"flip", 2}, {"scale", 2}, {"animation", 2}, {"wobble", 1}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto node = Waiting(c.type, {0xFF0000FF});
        EXPECT_EQ(node->Behaviours().size(), c.behaviours);
        for (const Step& step : RunUpdates(*node, 300)) {
            ASSERT_EQ(step.iconIndex, 0u);
            ASSERT_FALSE(step.inTransition);
            ASSERT_EQ(step.iconScale.x, 24.0f);
        }
        EXPECT_TRUE(node->HasSingleImageIcon());
    }
}

TEST_F(BubbleBehavioursTest, FadeCrossesOverAndCountsTheNewImageFromHalfWay)
{
    auto node = Waiting("fade", kThreeImages);
    const std::vector<Step> trail = RunUpdates(*node, 470);
    const Summary summary = Summarise(trail);
    ASSERT_GE(summary.starts.size(), 3u);
    EXPECT_NEAR(summary.starts[0], 61, 1) << "2 s of rest first";
    for (size_t at = 0; at < summary.ends.size(); ++at) {
        EXPECT_NEAR(summary.ends[at] - summary.starts[at], 83, 2) << "0.92^n below 0.001";
        if (at + 1 < summary.starts.size()) {
            EXPECT_NEAR(summary.starts[at + 1] - summary.ends[at], 61, 1) << "2 s of rest again";
        }
    }
    EXPECT_EQ(summary.shown, (std::vector<uint32_t>{0, 1, 2, 0}));
    for (size_t at = 1; at < trail.size(); ++at) {
        const Step& step = trail[at];
        if (step.inTransition) {
            ASSERT_EQ(step.sprites, 2u);
            ASSERT_GE(step.incomingAlpha, trail[at - 1].inTransition ? trail[at - 1].incomingAlpha : 0.0f);
        }
        if (step.iconIndex != trail[at - 1].iconIndex) {
            EXPECT_GT(step.incomingAlpha, 0.5f) << "update " << at + 1;
            EXPECT_LE(trail[at - 1].incomingAlpha, 0.5f) << "update " << at;
        }
        if (!step.inTransition) {
            ASSERT_EQ(step.sprites, 1u);
        }
    }
    const Step& done = trail[size_t(summary.ends[0]) - 1];
    EXPECT_EQ(done.outgoingAlpha, 1.0f) << "the incoming image became sprite 0 at full opacity";
}

TEST_F(BubbleBehavioursTest, FlipSwapsTheImageEdgeOnAndEndsExactlyFlat)
{
    auto node = Waiting("flip", kThreeImages);
    const std::vector<Step> trail = RunUpdates(*node, 200);
    const Summary summary = Summarise(trail);
    ASSERT_GE(summary.ends.size(), 2u);
    const int start = summary.starts[0];
    const float step = std::sin(3.1415927f / 30.0f);
    // Update k of the flip turns the icon by k steps; the swap comes with the first beyond a quarter turn.
    for (int k = 1; k <= 15; ++k) {
        const Step& s = trail[size_t(start + k) - 1];
        EXPECT_NEAR(s.iconRotation.y, k * step, 1e-4) << k;
        EXPECT_EQ(s.iconIndex, 0u) << k;
        EXPECT_EQ(s.sprites, 2u) << k;
    }
    const Step& swapped = trail[size_t(start + 16) - 1];
    EXPECT_EQ(swapped.iconIndex, 1u);
    EXPECT_EQ(swapped.sprites, 1u);
    EXPECT_EQ(swapped.outgoingAlpha, 1.0f);
    EXPECT_NEAR(swapped.iconRotation.y, 16 * step - 3.1415927f, 1e-4) << "the new image continues from its back";
    EXPECT_EQ(summary.ends[0] - start, 31) << "about one second";
    const Step& flat = trail[size_t(summary.ends[0]) - 1];
    EXPECT_EQ(flat.iconRotation.x, 0.0f);
    EXPECT_EQ(flat.iconRotation.y, 0.0f);
    EXPECT_EQ(summary.shown[1], 1u);
    EXPECT_EQ(summary.shown[2], 2u);
}

TEST_F(BubbleBehavioursTest, ScaleShrinksSwapsAndGrowsBackToRestWhileHoldingTheScale)
{
    auto node = Waiting("scale", kThreeImages);
    const std::vector<Step> trail = RunUpdates(*node, 100);
    const Summary summary = Summarise(trail);
    ASSERT_GE(summary.ends.size(), 1u);
    const int start = summary.starts[0];
    const float expected[] = {20, 16, 12, 8, 4, 4, 8, 12, 16, 20, 24, 24};
    for (int k = 0; k < 12; ++k) {
        const Step& s = trail[size_t(start + k + 1) - 1];
        EXPECT_EQ(s.iconScale.x, expected[k]) << "update " << k + 1 << " of the transition";
        EXPECT_EQ(s.iconScale.y, expected[k]);
        EXPECT_EQ(s.iconIndex, k < 5 ? 0u : 1u) << "the swap when the half size falls below 4";
        if (k < 11) {
            EXPECT_TRUE(s.locked);
        }
    }
    EXPECT_EQ(summary.ends[0], start + 12);
    const Step& rest = trail[size_t(summary.ends[0]) - 1];
    EXPECT_FALSE(rest.locked);
    EXPECT_EQ(rest.iconScale.x, 24.0f);
    EXPECT_EQ(rest.sprites, 1u);

    // While another animation holds the icon scale no scale transition starts.
    auto held = Waiting("scale", kThreeImages);
    held->SetIconScaleLock(true);
    for (const Step& s : RunUpdates(*held, 150))
        ASSERT_FALSE(s.inTransition);
    held->SetIconScaleLock(false);
    const std::vector<Step> after = RunUpdates(*held, 2);
    EXPECT_TRUE(after[1].inTransition) << "waiting ends as soon as the scale is free";
    EXPECT_EQ(after[1].iconScale.x, 20.0f);
}

TEST_F(BubbleBehavioursTest, SwitchReplacesTheImageEveryTwoSeconds)
{
    auto node = Waiting("none", kThreeImages);
    const std::vector<Step> trail = RunUpdates(*node, 200);
    std::vector<int> changes;
    for (size_t at = 1; at < trail.size(); ++at) {
        ASSERT_EQ(trail[at].sprites, 1u);
        ASSERT_FALSE(trail[at].inTransition);
        if (trail[at].iconIndex != trail[at - 1].iconIndex)
            changes.push_back(int(at) + 1);
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NEAR(changes[0], 61, 1);
    EXPECT_NEAR(changes[1] - changes[0], 61, 1);
    EXPECT_EQ(Summarise(trail).shown, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(node->NextIconIndex(), node->IconIndex());
}

TEST_F(BubbleBehavioursTest, AnimationShowsEachFrameForItsStepPlusItsTime)
{
    // The node carries no icon behaviour of its own ("" chooses none); the animation is run by hand.
    auto node = Waiting("", kThreeImages);
    IconAnimationBehaviour animation(30, {0.0, 0.5});
    constexpr double kFine = 1.0 / 600.0;
    std::vector<double> changes;
    double now = 0.0;
    uint32_t shown = 0;
    while (now < 1.5) {
        animation.Update(kFine, kFine * 30.0, *node);
        now += kFine;
        if (animation.IconIndex() != shown) {
            shown = animation.IconIndex();
            changes.push_back(now);
        }
        ASSERT_EQ(node->IconSpriteArray()->SpriteCount(), 1u);
    }
    ASSERT_GE(changes.size(), 4u);
    const double frame = 1.0 / 30.0;
    const double expected[] = {frame, frame + frame + 0.5, frame + frame + 0.5 + frame, 4 * frame + 0.5};
    for (size_t at = 0; at < 4; ++at)
        EXPECT_NEAR(changes[at], expected[at], 2 * kFine) << "change " << at;
    EXPECT_EQ(node->IconIndex(), 0u) << "an animated icon is reported as image 0";
}

TEST_F(BubbleBehavioursTest, TheBubbleTurnsWithItsSpeedAgainstCruising)
{
    const struct {
        const char* what;
        float degreesPerSecond, speed, cruising;
        float expectedTurn;  // one update of 1/30 s
    } cases[] = {
        {"at cruising speed: nearly the rate", 90, 30, 30, std::sin(1.5707964f / 30.0f)},
        {"just released: 33 times faster", 90, 1000, 30, std::sin(1.5707964f / 30.0f * 1000.0f / 30.0f)},
        {"no rate: never turns", 0, 1000, 30, 0.0f},
        {"no cruising speed: the plain rate", 90, 500, 0, std::sin(1.5707964f / 30.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = Waiting("none", {0xFF0000FF}, {{"rotationRateZ", c.degreesPerSecond}});
        node->SetSpeed(c.speed);
        node->TargetSpeed() = c.cruising;
        node->SetRotation({0.0f, 0.7f});
        node->Update(kStep, 1.0);
        EXPECT_NEAR(node->Rotation().x, c.expectedTurn, 1e-5);
        EXPECT_EQ(node->Rotation().y, 0.0f);
        node->Update(kStep, 1.0);
        EXPECT_NEAR(node->Rotation().x, 2 * c.expectedTurn, 1e-5);
    }
}

}  // namespace
