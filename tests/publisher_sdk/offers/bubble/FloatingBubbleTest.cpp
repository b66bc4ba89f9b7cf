/*
 * Drives the floating state of offer bubbles, and then the whole bubble state machine, with fixed
 * time steps and compares the resulting motion, states and notices with worked numbers. The first
 * half builds a simple bubble that acts as the state's owner: the state reads and writes its
 * position, course and speed, and the tests look at the bubble afterwards. Bubbles find each other
 * through the shared scene and affect each other through the shared notification centre, so a test
 * has to watch what earlier bubbles left there. The second half runs complete lives and compares
 * one ordered trail of states and notices.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One nominal frame. Updates take this time together with a factor of 1.0; a shorter frame scales
// both, as the speed test does with 0.5.
constexpr double kStep = 1.0 / 30.0;

// A round bubble of radius 20 whose hits are circle against circle.
class TestBubble : public FloatingBubbleOwner {
public:
    // The cruising value is what TargetSpeed() hands out, so a bubble built with another speed
    // drifts towards 30 unless the test passes its own.
    TestBubble(Point2f position, Point2f direction, float speed, float cruising = 30.0f)
        : position_(position), direction_(direction), speed_(speed), cruising_(cruising)
    {
    }
    bool HitTestPoint(Point2f point) const override { return HitTestPoint(point, 0.0f); }
    bool HitTestPoint(Point2f point, float radius) const override
    {
        // Called with another bubble's radius, this makes two bubbles touch when their centres are
        // at most 40 apart: centres at x 100 and 130 are 30 apart and hit.
        return std::hypot(point.x - position_.x, point.y - position_.y) <= 20.0f + radius;
    }
    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    void SetDirection(Point2f direction) override { direction_ = direction; }
    Point2f Direction() const override { return direction_; }
    void SetSpeed(float speed) override { speed_ = speed; }
    float Speed() const override { return speed_; }
    Point2f Velocity() const override { return {direction_.x * speed_, direction_.y * speed_}; }
    void SetScale(Point2f scale) override { scale_ = scale; }
    Point2f Scale() const override { return scale_; }
    void SetRotation(Point2f) override {}
    Point2f Rotation() const override { return {}; }
    float Radius() const override { return 20.0f; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_; }
    void SetAllowCollisionChanges(bool allow) override { allow_ = allow; }
    bool AllowCollisionChanges() const override { return allow_; }
    void SetAlphaMultiplier(float alpha) override { alpha_ = alpha; }
    float AlphaMultiplier() const override { return alpha_; }
    // A reference, like TargetSpeed(), so the state can change the value in place without a
    // setter.
    Point2f& IconOffset() override { return iconOffset_; }
    float& TargetSpeed() override { return cruising_; }

    // The floating state, entered, on a 320 x 480 screen, meandering only when asked.
    FloatingBubbleState& Float(bool meander = false, BubbleDictionary properties = BubbleDictionary::object())
    {
        // Overwrites an entry of the same name in the caller's properties, so the argument
        // decides. Without meandering only hits and edges can turn the bubble, which lets the
        // tests expect exact directions.
        properties["floatingAngleChangeEnabled"] = meander;
        // The state keeps working on this very bubble, so the bubble has to stay where it is while
        // the state is used. Calling Float again replaces the earlier state, and references to
        // that one dangle.
        state = std::make_unique<FloatingBubbleState>(*this);
        state->ParseProperties(properties);
        state->SetInvertedYAxis(true);
        state->Enter();
        return *state;
    }
    std::unique_ptr<FloatingBubbleState> state;

private:
    Point2f position_, direction_, scale_{1, 1};
    float speed_;
    float cruising_;
    bool collisionEnabled_ = true;
    // Starts out false, so a bubble without a state of its own keeps its course when hit unless
    // the test allows changes.
    bool allow_ = false;
    float alpha_ = 1.0f;
    Point2f iconOffset_;
};

// In these tests state 1 is a press that begins, 2 a movement under way and 3 a finished gesture.
// The default of 3 therefore gives a completed gesture without any movement.
BubbleGesture Gesture(BubbleGesture::Kind kind, int state = 3, Point2f translation = {})
{
    BubbleGesture gesture;
    gesture.kind = kind;
    gesture.state = state;
    gesture.translation = translation;
    return gesture;
}

bool Finite(Point2f p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The scene is one shared instance. Releasing it after each test keeps nodes added by one test
// from being hit in the next.
class FloatingBubbleTest : public ::testing::Test {
protected:
    void TearDown() override { Scenegraph::ReleaseInstance(); }
};

TEST_F(FloatingBubbleTest, HitsTurnBothBubblesAndShareTheirSpeedWithinTheBounds)
{
    // Component of a unit vector along the diagonal, about 0.7071.
    const float s = std::sqrt(0.5f);
    // The expected speeds agree with half of the speed gap passing from the hitting bubble to the
    // other, followed by the limits. With 200 and 40 the gap is 160, so 80 moves over and both
    // have 120. With 40 and 200 the first would drop to -40 and is held at its cruising speed of
    // 30, while the other rises to 280. With 2400 and 0 both would have 1200 and are held at 1000.
    const struct {
        const char* what;
        Point2f p, d;
        float speed;
        Point2f q, otherD;
        float otherSpeed;
        bool otherAllows;
        Point2f newD;
        float newSpeed;
        Point2f otherNewD;
        float otherNewSpeed;
    } cases[] = {
        {"glancing",
         {100, 100},
         {1, 0},
         200,
         {120, 120},
         {0, 1},
         40,
         true,
         {0.38268f, -0.92388f},
         120,
         {0.38268f, 0.92388f},
         120},
        {"never below cruising", {100, 100}, {0, 1}, 40, {100, 130}, {0, -1}, 200, true, {0, -1}, 30, {0, 1}, 280},
        {"never above 1000", {100, 100}, {0, 1}, 2400, {100, 130}, {1, 0}, 0, true, {0, -1}, 1000, {s, s}, 1000},
        {"the other keeps its course",
         {100, 100},
         {0, 1},
         200,
         {100, 130},
         {1, 0},
         40,
         false,
         {0, -1},
         120,
         {1, 0},
         40},
        // No normal between equal centres: pushed back along its own course; nothing becomes NaN.
        {"same centre", {100, 100}, {0, 1}, 200, {100, 100}, {1, 0}, 40, true, {0, -1}, 120, {s, s}, 120},
        {"same centre, standing", {100, 100}, {0, 0}, 30, {100, 100}, {0, 0}, 30, true, {0, 1}, 30, {0, -1}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestBubble own(c.p, c.d, c.speed);
        // The other bubble gets no floating state. Its new course and speed are written by the
        // first bubble's state through the owner interface.
        TestBubble other(c.q, c.otherD, c.otherSpeed);
        other.SetAllowCollisionChanges(c.otherAllows);
        FloatingBubbleState& state = own.Float();
        // Called directly, so neither the scene nor the grace period plays a part. The new course
        // is checked on the return value, the new speed on the bubble itself.
        const Point2f turned = state.OnNodeCollision(other);
        // The expected components are rounded to five decimals, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(turned.x, c.newD.x, 1e-4);
        EXPECT_NEAR(turned.y, c.newD.y, 1e-4);
        EXPECT_FLOAT_EQ(own.Speed(), c.newSpeed);
        EXPECT_NEAR(other.Direction().x, c.otherNewD.x, 1e-4);
        EXPECT_NEAR(other.Direction().y, c.otherNewD.y, 1e-4);
        EXPECT_FLOAT_EQ(other.Speed(), c.otherNewSpeed);
        EXPECT_EQ(state.LastSceneNodeCollidedWith(), &other);
        // A hit between bubbles wobbles at full strength; edges and refused taps give 0.6.
        EXPECT_FLOAT_EQ(state.CollisionWobbleStrength(), 1.0f);
        state.Exit();
    }
}

TEST_F(FloatingBubbleTest, EdgesReflectOnlyOutwardMovementAndOnlyAfterTheGracePeriod)
{
    // Overlapping the left edge: moving left it turns, moving right it keeps going.
    TestBubble leaving({10, 200}, {-1, 0}, 30);
    TestBubble returning({10, 200}, {1, 0}, 30);
    FloatingBubbleState& leavingState = leaving.Float();
    FloatingBubbleState& returningState = returning.Float();
    int updates = 0;
    // The cap of 60 steps ends the loop even if the bubble does not turn, and the count below then
    // fails instead of the test hanging.
    while (leaving.Direction().x < 0 && updates < 60) {
        leavingState.Update(kStep, 1.0);
        returningState.Update(kStep, 1.0);
        ++updates;
    }
    // 0.75 s of grace is 23 steps of 1/30 s; the first check comes at the next update.
    EXPECT_EQ(updates, 24);
    EXPECT_FALSE(leaving.AllowCollisionChanges() && updates < 23);
    // The bubble was built with this switched off and the test does not touch it, so the state
    // itself turned it on when the grace period ran out.
    EXPECT_TRUE(leaving.AllowCollisionChanges());
    EXPECT_GT(returning.Direction().x, 0.0f);
    EXPECT_FLOAT_EQ(leavingState.CollisionWobbleStrength(), 0.6f) << "the edge wobble";

    // The top edge, likewise.
    TestBubble rising({160, 470}, {0, 1}, 30);
    FloatingBubbleState& risingState = rising.Float();
    for (int step = 0; step < 24; ++step)
        risingState.Update(kStep, 1.0);
    EXPECT_LT(rising.Direction().y, 0.0f);
}

TEST_F(FloatingBubbleTest, BubblesMeetInTheSceneOnceUntilTheHitWobbleEnds)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    auto a = std::make_shared<TestBubble>(Point2f{100, 200}, Point2f{1, 0}, 30);
    // This bubble has no state and stands still at x 130. The first one moves 1 unit per step from
    // 100 and is at about 123 after 23 steps, so the two overlap during the whole grace period and
    // only the grace can hold back the hit.
    auto b = std::make_shared<TestBubble>(Point2f{130, 200}, Point2f{-1, 0}, 30);
    scene.AddNode(a);
    scene.AddNode(b);
    scene.Update(kStep, 1.0);
    FloatingBubbleState& state = a->Float();
    for (int step = 0; step < 23; ++step)
        state.Update(kStep, 1.0);
    EXPECT_EQ(state.LastSceneNodeCollidedWith(), nullptr) << "no hits in the grace period";
    state.Update(kStep, 1.0);
    EXPECT_EQ(state.LastSceneNodeCollidedWith(), b.get());
    // Kept overlapping: not hit again while the wobble runs (0.75 s), free again after.
    a->SetPosition({100, 200});
    int steps = 0;
    while (state.LastSceneNodeCollidedWith() == b.get() && steps < 60) {
        // Position and course are put back before every update so the bubble cannot drift away.
        // The remembered partner can then be forgotten only because the wobble ended, and any new
        // turn would show in the direction.
        a->SetPosition({100, 200});
        a->SetDirection({1, 0});
        state.Update(kStep, 1.0);
        EXPECT_NEAR(a->Direction().x, 1.0f, 1e-5) << "not turned again, step " << steps;
        ++steps;
    }
    // 0.75 s is 22.5 steps, rounded up to 23. One of them was spent in the update that made the
    // hit, which leaves 22 for this loop.
    EXPECT_EQ(steps, 22) << "the hitting update already ran the wobble once";
    a->SetPosition({100, 200});
    state.Update(kStep, 1.0);
    EXPECT_EQ(state.LastSceneNodeCollidedWith(), b.get()) << "met again once the wobble ended";
    state.Exit();
}

TEST_F(FloatingBubbleTest, SpeedClosesATenthOfTheGapPerNominalFrame)
{
    // At factor 1 the gap from 1000 to 30 is 970 and a tenth of it is 97, giving 903; the next gap
    // of 873 gives 815.7. At factor 0.5 a twentieth is closed, 48.5, giving 951.5. The share is
    // scaled linearly, so two half frames end at 905.425 and not exactly at 903.
    const struct {
        double factor;
        std::vector<float> speeds;
    } cases[] = {{1.0, {903.0f, 815.7f, 737.13f}}, {0.5, {951.5f, 905.425f, 861.654f}}};
    for (const auto& c : cases) {
        TestBubble bubble({160, 240}, {0, 1}, 1000);
        FloatingBubbleState& state = bubble.Float();
        for (float expected : c.speeds) {
            // Time and factor shrink together; passing only one of them would describe a frame
            // that cannot occur.
            state.Update(kStep * c.factor, c.factor);
            EXPECT_NEAR(bubble.Speed(), expected, 0.01) << "factor " << c.factor;
        }
    }
}

TEST_F(FloatingBubbleTest, NoCruisingSpeedAndSharedCentresStayFinite)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    // Equal centres give no direction between the bubbles, the second has no course to fall back
    // on, and speed and cruising speed are both 0. Any division by a distance, length or speed
    // would show up as NaN or infinity.
    auto a = std::make_shared<TestBubble>(Point2f{160, 240}, Point2f{0, 1}, 0, 0.0f);
    auto b = std::make_shared<TestBubble>(Point2f{160, 240}, Point2f{0, 0}, 0, 0.0f);
    b->SetAllowCollisionChanges(true);
    scene.AddNode(a);
    scene.AddNode(b);
    scene.Update(kStep, 1.0);
    FloatingBubbleState& stateA = a->Float(true, {{"floatingAngleChangeTime", 0.5}});
    FloatingBubbleState& stateB = b->Float(true);
    // 120 steps are 4 s, far beyond the 0.75 s of grace, so the hit at the shared centre really
    // takes place within the loop.
    for (int step = 0; step < 120; ++step) {
        stateA.Update(kStep, 1.0);
        stateB.Update(kStep, 1.0);
        // An ASSERT, because a NaN spreads into every later step and only the first bad step tells
        // where it came from.
        ASSERT_TRUE(Finite(a->Position()) && Finite(a->Direction()) && Finite(b->Position()) &&
                    Finite(b->Direction()) && std::isfinite(a->Speed()) && Finite(a->Scale()))
            << "step " << step;
    }
    // Without a hit the finite values above would say nothing about equal centres.
    EXPECT_NE(stateA.LastSceneNodeCollidedWith(), nullptr) << "the shared centre was a hit";
    stateA.Exit();
    stateB.Exit();

    // Alone, without a cruising speed, the course still meanders at its plain turn.
    TestBubble alone({60, 100}, {0, 1}, 50, 0.0f);
    FloatingBubbleState& state = alone.Float(true, {{"floatingAngleChangeTime", 10.0}});
    for (int step = 0; step < 60; ++step)
        state.Update(kStep, 1.0);
    EXPECT_TRUE(Finite(alone.Direction()) && Finite(alone.Position()));
    // 0.05 sideways is a turn of a little under 3 degrees, enough to tell a real turn from
    // rounding.
    EXPECT_GT(std::fabs(alone.Direction().x), 0.05f) << "turned away from straight up";
    state.Exit();
}

TEST_F(FloatingBubbleTest, TapsPopOneBubbleAtATimeAndLongPressesSwellThenPop)
{
    TestBubble first({100, 100}, {0, 1}, 30), second({200, 300}, {0, 1}, 30);
    FloatingBubbleState& one = first.Float();
    FloatingBubbleState& two = second.Float();
    // A default gesture serves as the tap.
    const BubbleGesture tap;
    // The tap chooses the next state at once and announces the activation, which is how the second
    // bubble learns that it must not pop.
    one.GestureRecognised(tap);
    EXPECT_EQ(one.NextState(), "pop");
    EXPECT_TRUE(one.CanPop()) << "its own activation does not stop it";
    EXPECT_FALSE(two.CanPop());
    two.GestureRecognised(tap);
    // An empty result from Update means the bubble stays in its state.
    EXPECT_EQ(two.Update(kStep, 1.0), std::nullopt) << "the second tap only wobbles";
    EXPECT_FLOAT_EQ(two.CollisionWobbleStrength(), 0.6f);
    // Ends the activation by hand, standing in for the pop state that is not part of this half.
    // Only then is the second bubble free again.
    NotificationCenter::Default().Post(FloatingBubbleState::kActivationEnd, nullptr);
    EXPECT_TRUE(two.CanPop());
    one.Exit();
    two.Exit();

    // Pop method 0: taps wobble, a long press held 0.75 s pops, lifting early cancels.
    TestBubble pressed({100, 100}, {0, 1}, 30);
    FloatingBubbleState& state = pressed.Float(false, {{"floatingPopMethod", 0}});
    EXPECT_TRUE(state.GestureShouldBegin(Gesture(BubbleGesture::Kind::LONG_PRESS)));
    state.GestureRecognised(tap);
    EXPECT_EQ(state.Update(kStep, 1.0), std::nullopt);
    BubbleGesture press = Gesture(BubbleGesture::Kind::LONG_PRESS, 1);
    state.GestureRecognised(press);
    // Ten steps are a third of a second, well short of the 0.75 s needed.
    for (int step = 0; step < 10; ++step)
        EXPECT_EQ(state.Update(kStep, 1.0), std::nullopt);
    press.state = 3;
    state.GestureRecognised(press);
    // A full second passes after the release, so a hold timer that was still running would have
    // popped the bubble here.
    for (int step = 0; step < 30; ++step)
        EXPECT_EQ(state.Update(kStep, 1.0), std::nullopt) << "lifted early";
    press.state = 1;
    state.GestureRecognised(press);
    const float restWidth = pressed.Scale().x;
    int steps = 0;
    // The update that pops ends the loop uncounted. 22 counted steps and that one make 23, which
    // is 0.75 s rounded up to whole steps.
    while (!state.Update(kStep, 1.0) && steps < 60)
        ++steps;
    EXPECT_EQ(state.NextState(), "pop");
    EXPECT_EQ(steps, 22);
    EXPECT_GT(pressed.Scale().x, restWidth + 10.0f) << "it swelled before bursting";
    state.Exit();
}

TEST_F(FloatingBubbleTest, DismissSwipeAndHoldingFollowTheirRules)
{
    TestBubble a({100, 100}, {0, 1}, 30), b({200, 100}, {0, 1}, 30);
    FloatingBubbleState& stateA = a.Float();
    FloatingBubbleState& stateB = b.Float();
    // One notice reaches both bubbles, in contrast to a tap, which concerns a single one.
    NotificationCenter::Default().Post(FloatingBubbleState::kDismissOffers, nullptr);
    EXPECT_EQ(stateA.Update(kStep, 1.0), "fadeoff");
    EXPECT_EQ(stateB.Update(kStep, 1.0), "fadeoff");
    stateA.Exit();
    // The same notice would block an entered bubble, as the tap test shows. Exit has ended the
    // listening, so this one can still pop.
    NotificationCenter::Default().Post(FloatingBubbleState::kActivationBegin, nullptr);
    EXPECT_TRUE(stateA.CanPop()) << "no notices after exit";
    stateB.Exit();

    TestBubble held({100, 100}, {0, 1}, 30);
    FloatingBubbleState& state = held.Float();
    state.TouchesBegan({}, nullptr);
    const Point2f before = held.Position();
    state.Update(kStep, 1.0);
    EXPECT_EQ(held.Position().y, before.y) << "a held bubble stays";
    EXPECT_FALSE(held.CollisionEnabled()) << "others pass through it";
    // The drag moves the bubble by the full translation while it is held: x goes up by 5, y down
    // by 10.
    state.GestureRecognised(Gesture(BubbleGesture::Kind::PAN, 2, {5, 10}));
    EXPECT_EQ(held.Position().x, before.x + 5);
    EXPECT_EQ(held.Position().y, before.y - 10) << "touch y points down";
    state.TouchesEnded({}, nullptr);
    EXPECT_TRUE(held.CollisionEnabled());
    state.GestureRecognised(Gesture(BubbleGesture::Kind::SWIPE));
    EXPECT_EQ(state.Update(kStep, 1.0), "swipeoffright");
    // Under the default pop method a long press is refused before it begins; the tap test gets it
    // accepted with method 0.
    EXPECT_FALSE(state.GestureShouldBegin(Gesture(BubbleGesture::Kind::LONG_PRESS)));
    EXPECT_TRUE(state.GestureShouldRecognizeSimultaneously(Gesture(BubbleGesture::Kind::PAN),
                                                           Gesture(BubbleGesture::Kind::SWIPE)));
    EXPECT_FALSE(state.GestureShouldRecognizeSimultaneously(BubbleGesture{}, Gesture(BubbleGesture::Kind::PAN)));
    state.Exit();
    // Leaving the state also tidies up the owner: the icon is back in its place and collisions may
    // no longer change the course.
    EXPECT_EQ(held.IconOffset().x, 0.0f);
    EXPECT_FALSE(held.AllowCollisionChanges());
}

// --- the ten states ------------------------------------------------------------------------------------------------

// Drives one bubble's machine and writes down every state it passes and
// every notice it posts.
class BubbleLife {
public:
    // The default delay of 0.5 s is 15 steps. A corner bubble heads for (290, 30) on a 320 x 480
    // screen.
    BubbleLife(bool cornerTap, Point2f start, Point2f direction,
               BubbleDictionary properties = {{"introDelayTime", 0.5}})
        : bubble(start, direction, 30)
    {
        // Registered before the states are added, so no notice from their setup is missed. Notices
        // get a leading "!" to tell them from states, and those whose names begin with "UI" are
        // left out. The callback writes into this object, so the destructor has to remove it.
        NotificationCenter::Default().AddObserver(this, "", nullptr, [this](const Notification& notice) {
            if (notice.name.rfind("UI", 0) != 0)
                trail.push_back("!" + notice.name +
                                (notice.userInfo.contains("releaseType")
                                     ? " " + notice.userInfo["releaseType"].get<std::string>()
                                     : ""));
        });
        AddBubbleStates(machine, bubble, properties, cornerTap, {290, 30}, "offer-7", 320, 480);
        trail.push_back(*machine.CurrentState());
    }
    ~BubbleLife()
    {
        // Shut down while still listening, because leaving a state can post notices that belong in
        // the trail. A test may have shut the machine down already, so this can be the second
        // call.
        machine.Shutdown();
        NotificationCenter::Default().RemoveObserver(this);
    }
    // Updates until the state is the one asked for; false after too many steps.
    bool RunUntil(const std::string& state, int maxSteps = 400)
    {
        for (int step = 0; step < maxSteps && machine.CurrentState() != state; ++step) {
            machine.UpdateState(kStep, 1.0);
            ++steps;
            // The state is written after the update returns, so notices posted during a change
            // stand before the name of the new state. If one update passed through two states,
            // only the last would be noted.
            if (machine.CurrentState() && *machine.CurrentState() != lastState()) {
                trail.push_back(*machine.CurrentState());
            }
        }
        return machine.CurrentState() == state;
    }
    // Walks back over the notices to the latest state name. Without this a notice at the end of
    // the trail would make the unchanged state look new.
    std::string lastState() const
    {
        for (auto at = trail.rbegin(); at != trail.rend(); ++at)
            if ((*at)[0] != '!')
                return *at;
        return "";
    }

    TestBubble bubble;
    StateMachine machine;
    std::vector<std::string> trail;
    int steps = 0;
};

TEST_F(FloatingBubbleTest, BubblesLiveThroughTheirStatesAndPostTheirNotices)
{
    {
        SCOPED_TRACE("auto bubble: delay, fly in, float, tap to pop");
        BubbleLife life(false, {-30, 200}, {1, 0});
        ASSERT_TRUE(life.RunUntil("releasewithvelocity"));
        EXPECT_NEAR(life.steps, 15, 1) << "0.5 s of delay";
        EXPECT_FLOAT_EQ(life.bubble.Speed(), 1000.0f);
        ASSERT_TRUE(life.RunUntil("floating"));
        EXPECT_GT(life.bubble.Position().x, 0.0f);
        life.machine.GestureRecognised(BubbleGesture{});
        ASSERT_TRUE(life.RunUntil("pop"));
        // RunUntil stopped on entering "pop", so the closing notice of the activation at the end
        // of the trail comes from this shutdown.
        life.machine.Shutdown();
        EXPECT_EQ(life.trail, (std::vector<std::string>{"introdelay", "!offerreleased auto", "releasewithvelocity",
                                                        "floating", "!offerActivationTransactionBegin",
                                                        "!activateoffer", "pop", "!offerActivationTransactionEnd"}));
    }
    {
        SCOPED_TRACE("corner bubble: glide, wait, tap, float, dismissed");
        // The start lies outside the screen, 50 units right of and 50 below the corner, so the
        // diagonal course leads straight to it.
        BubbleLife life(true, {340, -20}, {-1, 1}, {{"introDelayTime", 0}});
        ASSERT_TRUE(life.RunUntil("corner"));
        EXPECT_EQ(life.bubble.Position().x, 290.0f) << "snapped onto the corner";
        EXPECT_EQ(life.bubble.Position().y, 30.0f);
        life.machine.UpdateState(kStep, 1.0);
        life.machine.TouchesEnded({}, nullptr);  // lifted without dragging: released like a tap
        ASSERT_TRUE(life.RunUntil("floating"));
        // The test's own post is heard as well and appears in the trail as "!dismissoffers".
        NotificationCenter::Default().Post(FloatingBubbleState::kDismissOffers, nullptr);
        ASSERT_TRUE(life.RunUntil("close"));
        EXPECT_EQ(life.bubble.AlphaMultiplier(), 0.0f) << "faded out";
        EXPECT_EQ(life.trail,
                  (std::vector<std::string>{"introdelay", "!showBadgeNotification", "transtocorner", "corner",
                                            "!shownextoffer", "!offerreleased cornerTap", "releasewithvelocity",
                                            "floating", "!dismissoffers", "fadeoff", "!closeoffer", "close"}));
    }
    {
        SCOPED_TRACE("gliding bubble dragged and flung, then swiped off");
        BubbleLife life(true, {340, -20}, {-1, 1}, {{"introDelayTime", 0}});
        ASSERT_TRUE(life.RunUntil("transtocorner"));
        BubbleGesture pan;
        pan.kind = BubbleGesture::Kind::PAN;
        pan.state = 2;
        // The bubble is caught before it reaches the corner, so "corner" is missing from the trail
        // below.
        pan.translation = {-40, -40};
        life.machine.GestureRecognised(pan);
        BubbleTouch touch;
        touch.location = {100, 100};
        // The last touch moved 10 right and 10 up. Lifting after a drag leads to "release", where
        // a plain tap leads to "releasewithvelocity".
        touch.previousLocation = {90, 110};
        life.machine.TouchesEnded({touch}, nullptr);
        ASSERT_TRUE(life.RunUntil("floating"));
        life.machine.GestureRecognised(Gesture(BubbleGesture::Kind::SWIPE));
        ASSERT_TRUE(life.RunUntil("close"));
        EXPECT_GT(life.bubble.Position().x, 320.0f + 20.0f - 20.0f);
        EXPECT_EQ(life.trail, (std::vector<std::string>{"introdelay", "!showBadgeNotification", "transtocorner",
                                                        "!shownextoffer", "!offerreleased cornerTap", "release",
                                                        "floating", "swipeoffright", "!closeoffer", "close"}));
    }
}

TEST_F(FloatingBubbleTest, AReleasedBubbleThatNeverEntersTheScreenClosesAfterItsTimeOut)
{
    // It starts left of the screen and flies further left, so it cannot begin to float and only
    // the time-out can end it.
    BubbleLife life(false, {-30, 200}, {-1, 0}, {{"introDelayTime", 0}, {"releaseSpeed", 100}});
    ASSERT_TRUE(life.RunUntil("releasewithvelocity"));
    const int released = life.steps;
    ASSERT_TRUE(life.RunUntil("close"));
    // Steps are whole frames and the time-out need not be a multiple of one, hence the tolerance
    // of one and a half steps.
    EXPECT_NEAR((life.steps - released) * kStep, ReleaseWithVelocityState::kReleaseTimeout, kStep * 1.5);
    EXPECT_EQ(life.trail.back(), "close");
    EXPECT_EQ(life.trail[life.trail.size() - 2], "!closeoffer");
}

}  // namespace
