/*
 * Drives the bubble view controller from outside, through layer touches, notifications and
 * hand-made ticks, and checks what reaches the bubbles, the view and the offer's handler. The
 * fixture owns the clock: a tick advances it by one nominal step, updates the controller and then
 * runs what was queued for the main thread, so timed gestures depend on ticks and not on real
 * time. Nodes live in a shared scene graph, which is why tests that loop over cases empty it
 * between them. Touches are given as fractions of the layer with y down, while bubbles are placed
 * in scene points with y up. The last test installs a host clock instead and compares two ways of
 * catching up with it.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BadgeNode.h"
#include "publisher_sdk/offers/bubble/BubbleClock.h"
#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleView.h"
#include "publisher_sdk/offers/bubble/BubbleViewController.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewController.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The layer is built with this size and a scale of 1, so points and pixels are the same number
// throughout.
constexpr float kWidth = 320.0f;
constexpr float kHeight = 480.0f;
// No tick source: the tests tick by hand.
constexpr uint8_t kTickByHand = 9;

// A probe that records the touches and gestures it is handed; it is hit
// within 30 points of its place (given in the view's points, y down).
class TouchProbe : public bubbletest::ProbeNode {
public:
    // The base gets no log: this probe collects what it is handed in its own events list instead.
    TouchProbe(std::string name, Point2f at) : ProbeNode(std::move(name), nullptr, at) {}
    using ProbeNode::HitTestPoint;
    // Overriding one overload hides the other, hence the using-declaration above. The overload
    // with a radius still works with the base's radius of 10, not with 30.
    bool HitTestPoint(Point2f point) const override
    {
        return std::hypot(point.x - position_.x, point.y - position_.y) <= 30.0f;
    }
    void TouchesBegan(const BubbleTouchSet&, OpenGLView*) override { events.push_back("began"); }
    void TouchesEnded(const BubbleTouchSet&, OpenGLView*) override { events.push_back("ended"); }
    void TouchesMoved(const BubbleTouchSet&, OpenGLView*) override { events.push_back("moved"); }
    void GestureRecognised(const BubbleGesture& gesture) override
    {
        // The names are indexed by the gesture's kind, so their order must match the enum's. The
        // number behind the name is the gesture's state: the tests below expect 1 when it begins,
        // 2 when it changes and 3 when it ends.
        static const char* kinds[] = {"tap", "swipe", "pan", "long press"};
        events.push_back(std::string(kinds[int(gesture.kind)]) + " " + std::to_string(gesture.state));
    }
    bool GestureShouldBegin(const BubbleGesture& gesture) override
    {
        // Taps, swipes and pans may always begin; just the long press can be turned down.
        return gesture.kind != BubbleGesture::Kind::LONG_PRESS || refusesPress != Refusal::BEGIN;
    }
    bool GestureShouldReceiveTouch(const BubbleGesture& gesture, const BubbleTouch&) override
    {
        // Refusing the touch keeps the long press from seeing it at all, one stage earlier than
        // refusing to let it begin.
        return gesture.kind != BubbleGesture::Kind::LONG_PRESS || refusesPress != Refusal::TOUCH;
    }
    // Like a floating bubble: a pan may run together with a long press.
    bool GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other) override
    {
        // The answer is yes in one direction only: asked about a pan with a long press as the
        // other gesture. The reverse question gets no.
        return sharesPanAndPress && gesture.kind == BubbleGesture::Kind::PAN &&
               other.kind == BubbleGesture::Kind::LONG_PRESS;
    }
    std::vector<std::string> events;
    // Whether the probe keeps the long press from beginning or from seeing the touch at all.
    enum class Refusal { NONE, BEGIN, TOUCH } refusesPress = Refusal::NONE;
    bool sharesPanAndPress = false;
};

// Where an offer's activation ends up.
class OpenedOffers : public OfferEventHandler {
public:
    // Activation and opening are recorded in separate lists, so a test can check both steps; the
    // other two callbacks are ignored.
    void AddOfferToActivatedList(const std::string& identifier) override { activated.push_back(identifier); }
    void AddOfferToDisplayedList(const std::string&) override {}
    void PresentInterstitialAdsForOffer(OfferData&, const nlohmann::json&) override {}
    void OpenOfferURL(const std::string& url, bool, const nlohmann::json&) override { opened.push_back(url); }
    std::vector<std::string> activated;
    std::vector<std::string> opened;
};

// Sets up a controller whose bubble view sits in a layer, with a clock and notification log the
// tests can read.
class BubbleViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bubble view is used right below, so loading has to succeed first. A failed assertion
        // here keeps the test body from running.
        ASSERT_TRUE(controller.LoadView(kWidth, kHeight)) << "no headless GL ES 2 context";
        // The view reads the fixture's time, so a held finger ages only when a test moves "now"
        // on.
        controller.GetBubbleView()->SetClock([this] { return now; });
        layer.RootViewController().GetView()->AddSubview(controller.GetBubbleView());
        // An empty name and no sender leave the filtering to the callback, which keeps two kinds
        // of notice. The fixture's address identifies the observer when it is removed.
        NotificationCenter::Default().AddObserver(this, "", nullptr, [this](const Notification& notice) {
            if (notice.name == BubbleViewControllerOpenGLImpl::kBackgroundLayerActive)
                posted.push_back(notice.name + (notice.userInfo.get<bool>() ? " true" : " false"));
            else if (notice.name == BubbleView::kDismissOffers)
                posted.push_back(notice.name);
        });
    }
    void TearDown() override
    {
        // The observer goes first, so nothing posted during the cleanup is recorded. The queue is
        // emptied last, to catch what the cleanup itself may have queued.
        NotificationCenter::Default().RemoveObserver(this);
        controller.Cleanup();
        MainQueue::Shared().Clear();  // frames handed to the view
    }

    std::shared_ptr<TouchProbe> AddProbe(const std::string& name, Point2f at)
    {
        auto probe = std::make_shared<TouchProbe>(name, at);
        Scenegraph::SharedInstance().AddNode(probe);
        // Brings the added node into the scene at once, so a test can touch it without running a
        // tick.
        Scenegraph::SharedInstance().UpdateGraphState();
        return probe;
    }
    // A tap at a point of the view (points), through the layer; true when a view took it.
    bool Tap(Point2f at)
    {
        // The layer takes fractions of its size: the point (160, 120) becomes (0.5, 0.25). Whether
        // a view took the tap is decided when the touch begins.
        const bool taken = layer.TouchBegan(at.x / kWidth, at.y / kHeight, 1);
        layer.TouchEnded(at.x / kWidth, at.y / kHeight, 1);
        return taken;
    }
    void Release(const char* type)
    {
        // The address of a fixture member stands for the released bubble; its value is never read.
        NotificationCenter::Default().Post(BubbleNotices::kOfferReleased, &released, {{"releaseType", type}});
    }
    OpenGLView& View() { return *controller.View(); }
    // One tick a nominal step later, and what it queued for the main thread (the frame, the long press).
    void Tick()
    {
        // Time moves before the update, so the controller and the view see the new time. The queue
        // is run until nothing is left, because one piece of work may queue another.
        now += BubbleViewControllerOpenGLImpl::kNominalStep;
        controller.DoUpdate();
        while (MainQueue::Shared().RunPending() > 0) {}
    }
    // A bubble of this offer made by name, in the scene after one tick.
    std::shared_ptr<BubbleNode> MakeBubble(const OfferDataRef& offer, BubbleDictionary settings)
    {
        // The class must be registered before the request, since the bubble is made by name during
        // the tick. The result is null when the scene is empty or its last node is no bubble, so
        // callers check it.
        BubbleNode::Register(BubbleOfferDirectory::Find, true);
        controller.UpdateBubbleViewForOffer(offer, std::move(settings));
        Tick();
        const auto& nodes = Scenegraph::SharedInstance().Nodes();
        return nodes.empty() ? nullptr : std::dynamic_pointer_cast<BubbleNode>(nodes.back());
    }

    BubbleViewControllerOpenGLImpl controller{BubbleDictionary::object(), kTickByHand};
    double now = 100.0;
    ViewLayer layer{int(kWidth), int(kHeight), 1.0f};
    std::vector<std::string> posted;
    int released = 0;
};

TEST_F(BubbleViewControllerTest, ATapOnABubbleReachesItAndATapElsewhereReachesTheGame)
{
    const auto bubble = AddProbe("bubble", {100, 100});

    // The point lies about 11 from the bubble's centre, well within its 30.
    EXPECT_TRUE(Tap({110, 95}));
    EXPECT_EQ(bubble->events, (std::vector<std::string>{"began", "ended", "tap 3"}));
    EXPECT_EQ(controller.GetBubbleView()->NodeHit(), nullptr) << "the bubble let go when the touch ended";

    bubble->events.clear();
    // This point is some 335 away from the bubble, so no node is hit and the layer reports the
    // touch as not taken.
    EXPECT_FALSE(Tap({250, 400})) << "a touch beside every bubble passes through while the grey layer is off";
    EXPECT_TRUE(bubble->events.empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(BubbleViewControllerTest, ADragBecomesAPanOnTheHeldBubble)
{
    const auto held = AddProbe("held", {100, 100});
    ASSERT_TRUE(layer.TouchBegan(100 / kWidth, 100 / kHeight, 7));
    // Four points are too little for a pan, so this gives a plain "moved". The jump to 25 points
    // begins the pan, the next point changes it and the lift ends it, with the raw touch event
    // coming before the gesture each time.
    layer.TouchMoved(104 / kWidth, 100 / kHeight, 7);
    layer.TouchMoved(125 / kWidth, 100 / kHeight, 7);
    layer.TouchMoved(126 / kWidth, 100 / kHeight, 7);
    layer.TouchEnded(126 / kWidth, 100 / kHeight, 7);
    EXPECT_EQ(held->events,
              (std::vector<std::string>{"began", "moved", "moved", "pan 1", "moved", "pan 2", "ended", "pan 3"}));
}

TEST_F(BubbleViewControllerTest, ABubbleDriftingUnderAHeldFingerDoesNotTakeItOver)
{
    // The drifting bubble is first in the scene, so a hit test finds it first.
    const auto drifting = AddProbe("drifting", {300, 400});
    const auto held = AddProbe("held", {100, 100});
    ASSERT_TRUE(layer.TouchBegan(100 / kWidth, 100 / kHeight, 7));
    // Both bubbles are now 5 points from the second touch at x = 105, so either could be hit; the
    // one already held has to win.
    drifting->SetPosition({110, 100});
    // The platform asks the view again for a touch at that point while the finger is down.
    EXPECT_TRUE(layer.TouchBegan(105 / kWidth, 100 / kHeight, 8));
    EXPECT_EQ(controller.GetBubbleView()->NodeHit(), held);
    layer.TouchEnded(105 / kWidth, 100 / kHeight, 8);
    layer.TouchEnded(100 / kWidth, 100 / kHeight, 7);
    EXPECT_TRUE(drifting->events.empty());
}

TEST_F(BubbleViewControllerTest, TheGreyLayerFollowsTheFloatingBubbles)
{
    struct Case {
        const char* name;
        bool enabled;
        bool afterAutoRelease;
        std::vector<const char*> releases;
        // The expected state while two bubbles float; the layer must be clear again after both are
        // gone, in all cases.
        bool greyWhileFloating;
    };
    // The last two cases share their settings and their first release, so the second release alone
    // decides whether the layer turns grey.
    const Case cases[] = {
        {"disabled: active but clear", false, false, {"auto", "auto"}, false},
        {"enabled: grey", true, false, {"auto", "auto"}, true},
        {"auto releases leave it off", false, true, {"auto", "auto"}, false},
        {"a corner release turns it on while bubbles float", false, true, {"auto", "cornerTap"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A controller of its own for each case, because the settings are passed at construction.
        // The fixture's controller stays alive beside it and counts the same bubbles.
        BubbleViewControllerOpenGLImpl grey(
            {{"backgroundLayerEnabled", c.enabled}, {"enableGreyBackgroundAfterAutoRelease", c.afterAutoRelease}},
            kTickByHand);
        ASSERT_TRUE(grey.LoadView(kWidth, kHeight));
        posted.clear();
        for (const char* type : c.releases)
            Release(type);
        // The test controller above hears the same notices; only the new one is looked at.
        EXPECT_EQ(grey.NumberOfOffersFloating(), 2u);
        // The layer counts as active even where it is clear: activity follows the floating
        // bubbles, the colour follows the settings.
        EXPECT_TRUE(grey.View()->BackgroundLayerActive());
        EXPECT_EQ(grey.View()->TargetBackgroundColour()->alpha, c.greyWhileFloating ? 0.5f : 0.0f);
        EXPECT_EQ(grey.BackgroundLayerEnabled(), c.greyWhileFloating);

        // Activating and closing an offer both take one bubble off the count: two become one here
        // and none after the next notice.
        NotificationCenter::Default().Post(BubbleNotices::kActivateOffer, &released);
        EXPECT_TRUE(grey.View()->BackgroundLayerActive()) << "one bubble still floats";
        NotificationCenter::Default().Post(BubbleNotices::kCloseOffer, &released);
        EXPECT_FALSE(grey.View()->BackgroundLayerActive());
        EXPECT_EQ(grey.View()->TargetBackgroundColour()->alpha, 0.0f);
        // Each controller posts its own; the first release and the last removal each once.
        EXPECT_EQ(std::count(posted.begin(), posted.end(), "offerBackgroundLayerActive true"), 2);
        EXPECT_EQ(std::count(posted.begin(), posted.end(), "offerBackgroundLayerActive false"), 2);
        // Ends this controller before the next case posts its notices, which count two controllers
        // and no more.
        grey.Cleanup();
    }
}

TEST_F(BubbleViewControllerTest, WhileTheGreyLayerIsUpATouchBesideTheBubblesIsTakenAndDismissesThem)
{
    // The controller and its GL view each have their own switch, and both are set before a bubble
    // is released.
    controller.SetBackgroundLayerEnabled(true);
    View().SetBackgroundLayerEnabled(true);
    Release("auto");
    ASSERT_TRUE(View().BackgroundLayerActive());
    // Drops the notice the release has just posted, so that the dismissal is the only one
    // compared.
    posted.clear();
    // No node is in the scene here, so it is the layer itself that takes the tap. Began and ended
    // together must post one dismissal, not two.
    EXPECT_TRUE(Tap({250, 400}));
    EXPECT_EQ(posted, (std::vector<std::string>{"dismissoffers"}));
}

TEST_F(BubbleViewControllerTest, BubblesAreCountedFromTheirRequestAndNumbered)
{
    BubbleNode::Register(BubbleOfferDirectory::Find, true);
    auto first = std::make_shared<OfferData>();
    first->identifier = "first";
    auto second = std::make_shared<OfferData>();
    second->identifier = "second";
    EXPECT_EQ(controller.NumberOfBubblesActive(), 0u);
    controller.UpdateBubbleViewForOffer(first, {{"size", 64}});
    // Null settings are accepted too and count like the request with a size.
    controller.UpdateBubbleViewForOffer(second, nullptr);
    EXPECT_EQ(controller.NumberOfBubblesActive(), 2u) << "requests count before they are in the scene";
    EXPECT_EQ(controller.OfferDisplayIndex(), 2u);
    EXPECT_EQ(BubbleOfferDirectory::Find("second"), second);
    // No tick has run, so both bubbles are still requests; they are dropped so that none is made
    // later.
    Scenegraph::SharedInstance().RemoveAllNodesToBeCreated();
}

TEST_F(BubbleViewControllerTest, TheBadgeIsRemovedOnlyWhenOneIsInTheScene)
{
    BadgeNode::Register();
    // With neither a badge nor a request, the removal has nothing to act on and must do no harm.
    controller.RemoveBadgeNotification();
    controller.UpdateBadgeNotificationWithDictionary({{"identifier", "update"}, {"text", "2"}, {"corner", 0}});
    controller.RemoveBadgeNotification();  // still a request: nothing to tell
    // The tick turns the request into a node. The count of one also shows that the removal before
    // it did not cancel the request.
    controller.DoUpdate();
    ASSERT_EQ(Scenegraph::SharedInstance().NumberOfNodesInSceneOfType(BadgeNode::kClass), 1u);
    controller.RemoveBadgeNotification();
    EXPECT_EQ(Scenegraph::SharedInstance().NumberOfNodesInSceneOfType(BadgeNode::kClass), 1u) << "queued";
}

TEST_F(BubbleViewControllerTest, TheProjectionIsRebuiltAfterALayoutAndPassedAsChangedToThatTicksDraw)
{
    controller.DoUpdate();
    EXPECT_TRUE(controller.ProjectionMatrixChanged());
    controller.DoUpdate();  // the first frame built the buffers: once more
    EXPECT_TRUE(controller.ProjectionMatrixChanged());
    const Matrix4& projection = controller.ProjectionMatrix();
    // The matrix maps scene points to -1..1: x = 0 gives -1 and x = 320 gives 320 * 2 / 320 - 1 =
    // 1. The positive vertical scale puts y = 0 at the bottom, which is why touches have to be
    // flipped.
    EXPECT_FLOAT_EQ(projection.m[0], 2.0f / kWidth);
    EXPECT_FLOAT_EQ(projection.m[5], 2.0f / kHeight);
    EXPECT_FLOAT_EQ(projection.m[10], -0.0009765625f);
    EXPECT_FLOAT_EQ(projection.m[12], -1.0f);
    EXPECT_FLOAT_EQ(projection.m[13], -1.0f);
    // With no layout in between, the matrix is kept and the flag falls back to false.
    controller.DoUpdate();
    EXPECT_FALSE(controller.ProjectionMatrixChanged());
    NotificationCenter::Default().Post(OpenGLViewController::kDeviceOrientationDidChange, nullptr);
    controller.DoUpdate();  // the view rebuilds its buffers and tells the controller
    controller.DoUpdate();
    EXPECT_TRUE(controller.ProjectionMatrixChanged());
}

// The finger's script: down, moved to, held for (seconds of ticks), lifted.
struct FingerStep {
    // MOVE reads x, an offset from the bubble's centre and not from the previous step; HOLD reads
    // seconds. DOWN and UP use neither and happen where the finger is.
    enum { DOWN, MOVE, HOLD, UP } what;
    float x = 0.0f;
    float seconds = 0.0f;
};

TEST_F(BubbleViewControllerTest, AFingerHeldStillOnABubbleBecomesALongPress)
{
    using S = FingerStep;
    using Refusal = TouchProbe::Refusal;
    constexpr Refusal kNone = Refusal::NONE;
    struct Case {
        const char* name;
        std::vector<FingerStep> steps;
        bool sharesPanAndPress;
        Refusal refusesPress;
        std::vector<std::string> events;
    };
    // The distances enclose the press's tolerance: after 25 points it still begins, after 31 it
    // does not. When it is refused or lifted too early, the same touch ends as a tap, even after
    // 0.2 s. Once it has begun, a move of 15 points changes it and starts no pan.
    const Case cases[] = {
        {"held 0.1 s",
         {{S::DOWN}, {S::HOLD, 0, 0.1f}, {S::UP}},
         false,
         kNone,
         {"began", "long press 1", "ended", "long press 3"}},
        {"lifted before 0.1 s", {{S::DOWN}, {S::HOLD, 0, 0.066f}, {S::UP}}, false, kNone, {"began", "ended", "tap 3"}},
        {"held, then moved: changed, and no pan takes over",
         {{S::DOWN}, {S::HOLD, 0, 0.1f}, {S::MOVE, 15}, {S::UP}},
         false,
         kNone,
         {"began", "long press 1", "moved", "long press 2", "ended", "long press 3"}},
        {"moved 25 points with a pan beside it",
         {{S::DOWN}, {S::MOVE, 25}, {S::HOLD, 0, 0.1f}, {S::UP}},
         true,
         kNone,
         {"began", "moved", "pan 1", "long press 1", "ended", "pan 3", "long press 3"}},
        {"moved 31 points",
         {{S::DOWN}, {S::MOVE, 31}, {S::HOLD, 0, 0.2f}, {S::UP}},
         true,
         kNone,
         {"began", "moved", "pan 1", "ended", "pan 3"}},
        {"a pan that may not share the touch",
         {{S::DOWN}, {S::MOVE, 25}, {S::HOLD, 0, 0.2f}, {S::UP}},
         false,
         kNone,
         {"began", "moved", "pan 1", "ended", "pan 3"}},
        {"refused by the bubble",
         {{S::DOWN}, {S::HOLD, 0, 0.2f}, {S::UP}},
         false,
         Refusal::BEGIN,
         {"began", "ended", "tap 3"}},
        {"the bubble keeps the touch from it",
         {{S::DOWN}, {S::HOLD, 0, 0.2f}, {S::UP}},
         false,
         Refusal::TOUCH,
         {"began", "ended", "tap 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The probes all sit at the same place, so one left over from the previous case could take
        // the touches meant for the new one.
        Scenegraph::SharedInstance().RemoveAllNodes();
        const auto bubble = AddProbe("bubble", {100, 100});
        bubble->sharesPanAndPress = c.sharesPanAndPress;
        bubble->refusesPress = c.refusesPress;
        // Kept across steps, so the finger is lifted where it last moved to.
        float x = 100.0f;
        for (const FingerStep& step : c.steps) {
            switch (step.what) {
            case S::DOWN: ASSERT_TRUE(layer.TouchBegan(x / kWidth, 100 / kHeight, 3)); break;
            case S::MOVE:
                x = 100.0f + step.x;
                layer.TouchMoved(x / kWidth, 100 / kHeight, 3);
                break;
            case S::HOLD:
                // A hold runs whole ticks until the time is reached. The small margin keeps
                // rounding from adding one more tick when the hold is an exact number of steps.
                for (double until = now + step.seconds - 1e-6; now < until;)
                    Tick();
                break;
            case S::UP: layer.TouchEnded(x / kWidth, 100 / kHeight, 3); break;
            }
        }
        EXPECT_EQ(bubble->events, c.events);
    }
}

// A floating bubble that pops on a long press (pop method 0): held, it swells and
// bursts and its offer opens; a tap only makes it wobble.
TEST_F(BubbleViewControllerTest, ALongPressBurstsABubbleThatPopsOnALongPress)
{
    // Both runs share one script and differ in when the finger is lifted: after the offer has
    // opened, or one tick after touching down.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "tapped");
        Scenegraph::SharedInstance().RemoveAllNodes();
        OpenedOffers handler;
        OfferDataRef offer = bubbletest::MakeOffer(held ? "held" : "tapped", "none", {0xFF0000FF});
        offer->type = "weblink";
        offer->href = "https://offers.invalid/" + offer->Identifier();
        offer->eventHandler = &handler;
        // The bubble's screen size is set before the bubble is made, and matches the view's.
        BubbleNode::SetScreenSize(kWidth, kHeight);
        const auto bubble =
            MakeBubble(offer, {{"corner", 1}, {"introDelayTime", 0}, {"size", 80}, {"floatingPopMethod", 0}});
        ASSERT_NE(bubble, nullptr);
        // The limit of 300 ticks makes a bubble that never floats fail at the check below instead
        // of hanging the test.
        for (int tick = 0; tick < 300 && bubble->Machine().CurrentState() != "floating"; ++tick)
            Tick();
        ASSERT_EQ(bubble->Machine().CurrentState(), "floating");

        // Scene y runs up and touch y runs down, so it is flipped: a bubble at y = 360 is touched
        // at (480 - 360) / 480 = 0.25.
        const Point2f at{bubble->Position().x / kWidth, (kHeight - bubble->Position().y) / kHeight};
        ASSERT_TRUE(layer.TouchBegan(at.x, at.y, 5)) << "the bubble takes the touch";
        Tick();
        if (!held)
            layer.TouchEnded(at.x, at.y, 5);
        // The held run stops as soon as the offer opens. The tapped run goes through all 60 ticks,
        // which shows that nothing opens late either.
        for (int tick = 0; tick < 60 && handler.opened.empty(); ++tick)
            Tick();
        if (held) {
            layer.TouchEnded(at.x, at.y, 5);
            EXPECT_EQ(handler.opened, (std::vector<std::string>{"https://offers.invalid/held"}));
            EXPECT_EQ(handler.activated, (std::vector<std::string>{"held"}));
            // One more tick lets the scene drop the burst bubble before the bubbles are counted.
            Tick();
            EXPECT_EQ(controller.NumberOfBubblesActive(), 0u) << "the burst bubble left the scene";
        } else {
            EXPECT_TRUE(handler.opened.empty());
            EXPECT_EQ(bubble->Machine().CurrentState(), "floating");
        }
    }
    Scenegraph::SharedInstance().RemoveAllNodes();
}

// The host grows or shrinks after the start: the next frame is drawn at its size, with
// the scene stretched to it, and a tap where the bubble now shows finds it.
TEST_F(BubbleViewControllerTest, TheBubblesFollowTheirHostsNewSize)
{
    // The type needs its leading colons because the fixture has a method called View, which hides
    // it.
    const auto host = std::make_shared<::View>(Rect{0, 0, kWidth, kHeight});
    layer.RootViewController().GetView()->AddSubview(host);
    // Both flexible flags let the bubble view take on the host's change of size without being
    // resized by the test.
    controller.GetBubbleView()->SetAutoresizingMask(::View::AUTORESIZE_FLEXIBLE_WIDTH |
                                                    ::View::AUTORESIZE_FLEXIBLE_HEIGHT);
    // Moves the bubble view from the root view, where SetUp put it, into the host.
    host->AddSubview(controller.GetBubbleView());
    BubbleNode::SetScreenSize(kWidth, kHeight);
    auto offer = bubbletest::MakeOffer("resized", "none", {0xFF0000FF});
    // It waits at its corner until it is put where the test wants it.
    const auto bubble = MakeBubble(offer, {{"corner", 1}, {"introDelayTime", 1000}, {"size", 60}});
    ASSERT_NE(bubble, nullptr);
    Tick();

    constexpr float kNewWidth = 280.0f, kNewHeight = 360.0f;
    // Only the host is resized; the layer keeps its 320 x 480. The layer renders before the tick,
    // and a single tick must then be enough for the new size to show.
    host->SetFrame({0, 0, kNewWidth, kNewHeight});
    layer.Render();
    bubble->SetPosition({140, 100});  // scene points, y up
    Tick();

    EXPECT_EQ(controller.Context()->GetWidth(), int(kNewWidth));
    EXPECT_EQ(controller.Context()->GetHeight(), int(kNewHeight));
    EXPECT_EQ(View().Bounds().width, kNewWidth);
    EXPECT_EQ(View().Bounds().height, kNewHeight);
    EXPECT_TRUE(controller.ProjectionMatrixChanged()) << "this tick's frame draws with the new projection";
    EXPECT_FLOAT_EQ(controller.ProjectionMatrix().m[0], 2.0f / kNewWidth);
    EXPECT_FLOAT_EQ(controller.ProjectionMatrix().m[5], 2.0f / kNewHeight);
    // The frame has reached the view by now because the tick also ran the main thread's queue.
    EXPECT_EQ(controller.GetBubbleView()->FrameWidth(), int(kNewWidth));
    EXPECT_EQ(controller.GetBubbleView()->FrameHeight(), int(kNewHeight));

    // The bubble shows centred where its place says, in the new frame (y down).
    FrameImage frame;
    ASSERT_TRUE(controller.Context()->CopyPresentedFrame(frame));
    // The box starts inside out, so the first visible pixel sets all four sides; if there is none,
    // right stays -1 and the check below fails.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = 0; y < frame.GetHeight(); ++y) {
        for (int x = 0; x < frame.GetWidth(); ++x) {
            // The top byte is the alpha. The layer behind the bubbles is clear here, so a pixel
            // that is not fully transparent belongs to the bubble.
            if ((frame.GetPixel(x, y) >> 24) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "the bubble is drawn";
    // Both edges are inclusive pixel indices, hence the added 1: a box from 110 to 169 is centred
    // on (110 + 169 + 1) / 2 = 140. Two pixels of slack are allowed.
    EXPECT_NEAR((left + right + 1) * 0.5f, 140.0f, 2.0f);
    // The scene's y = 100 counts from the bottom, so in the frame the centre is 360 - 100 = 260
    // rows down.
    EXPECT_NEAR((top + bottom + 1) * 0.5f, kNewHeight - 100.0f, 2.0f);

    // The host takes touches beside the bubbles itself: which view took it does not tell.
    ASSERT_TRUE(layer.TouchBegan(140 / kWidth, (kNewHeight - 100) / kHeight, 9));
    EXPECT_EQ(controller.GetBubbleView()->NodeHit(), bubble) << "the bubble is hit where it now shows";
    layer.TouchEnded(140 / kWidth, (kNewHeight - 100) / kHeight, 9);
    Scenegraph::SharedInstance().RemoveAllNodes();
}

// A host clock of fixed frames of 1/15 s, stepped by the test.
class FrameClock : public BubbleClock {
public:
    // Time is worked out from the whole count, not added up frame by frame, so it gathers no
    // rounding error.
    double Now() const override { return double(frames) / 15.0; }
    // The controller takes this as the sign to pace itself by the host's frames, which the test
    // checks with IsPaced().
    bool StepsWithHostFrames() const override { return true; }
    uint32_t frames = 0;
};

// On the host's frames the loop runs what the frames owe: a bubble ends
// where 90 frames (180 ticks) take it whether the loop caught up every frame
// (the timer keeping pace) or once at the end (a loaded main thread, a touch
// coming first), and the release decision waits for the loop's ticks.
TEST(PacedBubbleTest, OnTheHostsFramesABubbleIsWhereTheFramesSayHoweverTheTicksCame)
{
    // For each run, the bubble's final place and the loop's time.
    std::vector<std::pair<Point2f, double>> ends;
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "caught up once" : "caught up every frame");
        auto clock = std::make_shared<FrameClock>();
        clock->frames = 3;  // the GUI may start after the host's first frames
        // The clock has to be in place before the controller is made, since the controller is
        // expected to be paced from the start.
        BubbleClock::Install(clock);
        {
            BubbleViewControllerOpenGLImpl controller(BubbleDictionary::object());
            ASSERT_TRUE(controller.IsPaced());
            ASSERT_TRUE(controller.LoadView(kWidth, kHeight)) << "no headless GL ES 2 context";
            BubbleNode::Register(BubbleOfferDirectory::Find, true);
            BubbleNode::SetScreenSize(kWidth, kHeight);
            // The same seed in both runs gives the same turns; without it the two places could not
            // be compared exactly.
            std::srand(7);  // the meander's turns
            OfferDataRef offer = bubbletest::MakeOffer("paced", "none", {0xFF0000FF});
            bool decided = false;
            // The work is due at once, yet it must not run inside this call or before the frames
            // move on.
            controller.ScheduleAtTickTime(controller.CurrentTickTime(), [&] { decided = true; });
            controller.UpdateBubbleViewForOffer(offer, {{"corner", 1}, {"introDelayTime", 0.2}, {"size", 80}});
            EXPECT_FALSE(decided) << "work waits for the next tick";
            // Frames 4 to 93 are 90 frames, or 6 s. In the batched run they all pile up for the
            // single call after the loop; in the other run that call finds nothing left to do.
            for (uint32_t frame = 4; frame <= 93; ++frame) {
                clock->frames = frame;
                if (!batched)
                    BubbleClock::CatchUp();
            }
            BubbleClock::CatchUp();
            EXPECT_TRUE(decided);
            const auto& nodes = Scenegraph::SharedInstance().Nodes();
            ASSERT_FALSE(nodes.empty());
            // The place and time are copied out here, because the controller and its scene are
            // gone before the runs are compared.
            ends.emplace_back(nodes.back()->Position(), controller.CurrentTickTime());
            controller.Cleanup();
        }
        // The controller's scope has closed before the clock is taken away, and later tests do not
        // inherit it.
        BubbleClock::Install(nullptr);
        MainQueue::Shared().Clear();
    }
    ASSERT_EQ(ends.size(), 2u);
    // The loop must end at frame 93, which is 6.2 s, within rounding. Between the two runs
    // equality is exact, since both are meant to go through the same ticks in the same order.
    EXPECT_NEAR(ends[0].second, 93.0 / 15.0, 1e-9);
    EXPECT_EQ(ends[0].second, ends[1].second);
    EXPECT_EQ(ends[0].first.x, ends[1].first.x);
    EXPECT_EQ(ends[0].first.y, ends[1].first.y);
}

}  // namespace
