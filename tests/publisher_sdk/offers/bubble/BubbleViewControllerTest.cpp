#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BadgeNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleView.h"
#include "publisher_sdk/offers/bubble/BubbleViewController.h"
#include "publisher_sdk/offers/bubble/PlainBubbleNode.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewController.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kWidth = 320.0f;
constexpr float kHeight = 480.0f;
// No tick source: the tests tick by hand.
constexpr uint8_t kTickByHand = 9;

// A probe that records the touches and gestures it is handed; it is hit
// within 30 points of its place (given in the view's points, y down).
class TouchProbe : public bubbletest::ProbeNode {
public:
    TouchProbe(std::string name, Point2f at) : ProbeNode(std::move(name), nullptr, at) {}
    using ProbeNode::HitTestPoint;
    bool HitTestPoint(Point2f point) const override
    {
        return std::hypot(point.x - position_.x, point.y - position_.y) <= 30.0f;
    }
    void TouchesBegan(const BubbleTouchSet&, OpenGLView*) override { events.push_back("began"); }
    void TouchesEnded(const BubbleTouchSet&, OpenGLView*) override { events.push_back("ended"); }
    void TouchesMoved(const BubbleTouchSet&, OpenGLView*) override { events.push_back("moved"); }
    void GestureRecognised(const BubbleGesture& gesture) override
    {
        static const char* kinds[] = {"tap", "swipe", "pan", "long press"};
        events.push_back(std::string(kinds[int(gesture.kind)]) + " " + std::to_string(gesture.state));
    }
    std::vector<std::string> events;
};

class BubbleViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controller.LoadView(kWidth, kHeight)) << "no headless GL ES 2 context";
        layer.RootViewController().GetView()->AddSubview(controller.GetBubbleView());
        NotificationCenter::Default().AddObserver(this, "", nullptr, [this](const Notification& notice) {
            if (notice.name == BubbleViewControllerOpenGLImpl::kBackgroundLayerActive)
                posted.push_back(notice.name + (notice.userInfo.get<bool>() ? " true" : " false"));
            else if (notice.name == BubbleView::kDismissOffers)
                posted.push_back(notice.name);
        });
    }
    void TearDown() override
    {
        NotificationCenter::Default().RemoveObserver(this);
        controller.Cleanup();
        MainQueue::Shared().Clear();  // frames handed to the view
    }

    std::shared_ptr<TouchProbe> AddProbe(const std::string& name, Point2f at)
    {
        auto probe = std::make_shared<TouchProbe>(name, at);
        Scenegraph::SharedInstance().AddNode(probe);
        Scenegraph::SharedInstance().UpdateGraphState();
        return probe;
    }
    // A tap at a point of the view (points), through the layer; true when a view took it.
    bool Tap(Point2f at)
    {
        const bool taken = layer.TouchBegan(at.x / kWidth, at.y / kHeight, 1);
        layer.TouchEnded(at.x / kWidth, at.y / kHeight, 1);
        return taken;
    }
    void Release(const char* type)
    {
        NotificationCenter::Default().Post(BubbleNotices::kOfferReleased, &released, {{"releaseType", type}});
    }
    OpenGLView& View() { return *controller.View(); }

    BubbleViewControllerOpenGLImpl controller{BubbleDictionary::object(), kTickByHand};
    ViewLayer layer{int(kWidth), int(kHeight), 1.0f};
    std::vector<std::string> posted;
    int released = 0;
};

TEST_F(BubbleViewControllerTest, ATapOnABubbleReachesItAndATapElsewhereReachesTheGame)
{
    const auto bubble = AddProbe("bubble", {100, 100});

    EXPECT_TRUE(Tap({110, 95}));
    EXPECT_EQ(bubble->events, (std::vector<std::string>{"began", "ended", "tap 3"}));
    EXPECT_EQ(controller.GetBubbleView()->NodeHit(), nullptr) << "the bubble let go when the touch ended";

    bubble->events.clear();
    EXPECT_FALSE(Tap({250, 400})) << "a touch beside every bubble passes through while the grey layer is off";
    EXPECT_TRUE(bubble->events.empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(BubbleViewControllerTest, ADragBecomesAPanOnTheHeldBubble)
{
    const auto held = AddProbe("held", {100, 100});
    ASSERT_TRUE(layer.TouchBegan(100 / kWidth, 100 / kHeight, 7));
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
        bool greyWhileFloating;
    };
    const Case cases[] = {
        {"disabled: active but clear", false, false, {"auto", "auto"}, false},
        {"enabled: grey", true, false, {"auto", "auto"}, true},
        {"auto releases leave it off", false, true, {"auto", "auto"}, false},
        {"a corner release turns it on while bubbles float", false, true, {"auto", "cornerTap"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BubbleViewControllerOpenGLImpl grey(
            {{"backgroundLayerEnabled", c.enabled}, {"enableGreyBackgroundAfterAutoRelease", c.afterAutoRelease}},
            kTickByHand);
        ASSERT_TRUE(grey.LoadView(kWidth, kHeight));
        posted.clear();
        for (const char* type : c.releases)
            Release(type);
        // The test controller above hears the same notices; only the new one is looked at.
        EXPECT_EQ(grey.NumberOfOffersFloating(), 2u);
        EXPECT_TRUE(grey.View()->BackgroundLayerActive());
        EXPECT_EQ(grey.View()->TargetBackgroundColour()->alpha, c.greyWhileFloating ? 0.5f : 0.0f);
        EXPECT_EQ(grey.BackgroundLayerEnabled(), c.greyWhileFloating);

        NotificationCenter::Default().Post(BubbleNotices::kActivateOffer, &released);
        EXPECT_TRUE(grey.View()->BackgroundLayerActive()) << "one bubble still floats";
        NotificationCenter::Default().Post(BubbleNotices::kCloseOffer, &released);
        EXPECT_FALSE(grey.View()->BackgroundLayerActive());
        EXPECT_EQ(grey.View()->TargetBackgroundColour()->alpha, 0.0f);
        // Each controller posts its own; the first release and the last removal each once.
        EXPECT_EQ(std::count(posted.begin(), posted.end(), "offerBackgroundLayerActive true"), 2);
        EXPECT_EQ(std::count(posted.begin(), posted.end(), "offerBackgroundLayerActive false"), 2);
        grey.Cleanup();
    }
}

TEST_F(BubbleViewControllerTest, WhileTheGreyLayerIsUpATouchBesideTheBubblesIsTakenAndDismissesThem)
{
    controller.SetBackgroundLayerEnabled(true);
    View().SetBackgroundLayerEnabled(true);
    Release("auto");
    ASSERT_TRUE(View().BackgroundLayerActive());
    posted.clear();
    EXPECT_TRUE(Tap({250, 400}));
    EXPECT_EQ(posted, (std::vector<std::string>{"dismissoffers"}));
}

TEST_F(BubbleViewControllerTest, BubblesAreCountedFromTheirRequestAndNumbered)
{
    PlainBubbleNode::Register();
    auto first = std::make_shared<OfferData>();
    first->identifier = "first";
    auto second = std::make_shared<OfferData>();
    second->identifier = "second";
    EXPECT_EQ(controller.NumberOfBubblesActive(), 0u);
    controller.UpdateBubbleViewForOffer(first, {{"size", 64}});
    controller.UpdateBubbleViewForOffer(second, nullptr);
    EXPECT_EQ(controller.NumberOfBubblesActive(), 2u) << "requests count before they are in the scene";
    EXPECT_EQ(controller.OfferDisplayIndex(), 2u);
    EXPECT_EQ(BubbleOfferDirectory::Find("second"), second);
    Scenegraph::SharedInstance().RemoveAllNodesToBeCreated();
}

TEST_F(BubbleViewControllerTest, TheBadgeIsRemovedOnlyWhenOneIsInTheScene)
{
    BadgeNode::Register();
    controller.RemoveBadgeNotification();
    controller.UpdateBadgeNotificationWithDictionary({{"identifier", "update"}, {"text", "2"}, {"corner", 0}});
    controller.RemoveBadgeNotification();  // still a request: nothing to tell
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
    EXPECT_FLOAT_EQ(projection.m[0], 2.0f / kWidth);
    EXPECT_FLOAT_EQ(projection.m[5], 2.0f / kHeight);
    EXPECT_FLOAT_EQ(projection.m[10], -0.0009765625f);
    EXPECT_FLOAT_EQ(projection.m[12], -1.0f);
    EXPECT_FLOAT_EQ(projection.m[13], -1.0f);
    controller.DoUpdate();
    EXPECT_FALSE(controller.ProjectionMatrixChanged());
    NotificationCenter::Default().Post(OpenGLViewController::kDeviceOrientationDidChange, nullptr);
    controller.DoUpdate();  // the view rebuilds its buffers and tells the controller
    controller.DoUpdate();
    EXPECT_TRUE(controller.ProjectionMatrixChanged());
}

}  // namespace
