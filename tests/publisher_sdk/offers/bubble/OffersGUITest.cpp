/*
 * Tests how offers are handed to bubbles: which ones are released, with what delay, and what
 * notices from the bubbles trigger next. Most tests give the GUI a fake session as the source of
 * offers, a fake bubble controller that records the settings of each bubble, and a clock moved by
 * hand. Follow-up work goes through the main queue and timers, which the tests run themselves, so
 * nothing depends on real time. The last tests use the real OpenGL controller with theme files, up
 * to a touch that opens an offer.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleView.h"
#include "publisher_sdk/offers/bubble/OffersGUI.h"
#include "publisher_sdk/offers/bubble/PlainBubbleNode.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewController.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Offers "o1".."oN" in order; which were displayed before and how many new ones remain, as the test says.
class FakeSession : public OffersGUISessionProtocol {
public:
    explicit FakeSession(int count)
    {
        for (int at = 1; at <= count; ++at) {
            auto offer = std::make_shared<OfferData>();
            offer->identifier = "o" + std::to_string(at);
            offers.push_back(offer);
        }
    }
    // Gives the first offer that is not in the skip list, or null when all are skipped. The fake
    // remembers nothing, so the caller alone has to avoid repeats.
    OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& skip) override
    {
        for (const OfferDataRef& offer : offers)
            if (std::find(skip.begin(), skip.end(), offer->Identifier()) == skip.end())
                return offer;
        return nullptr;
    }
    size_t RemainingNewOffersToDisplay() override { return remainingNew; }
    bool HasOfferBeenDisplayed(const std::string& identifier) override
    {
        return std::find(displayed.begin(), displayed.end(), identifier) != displayed.end();
    }
    bool OfferDataAvailable() override { return !offers.empty(); }
    // Ignores both arguments; the test decides the answer.
    bool AreOffersAvailableAndReadyInOrder(size_t, const std::vector<std::string>&) override { return ready; }

    std::vector<OfferDataRef> offers;
    std::vector<std::string> displayed;
    size_t remainingNew = 5;
    bool ready = true;
};

// Counts the bubbles it is asked for as active and keeps their settings.
class FakeBubbles : public BubbleViewController {
public:
    uint32_t NumberOfBubblesActive() const override { return active; }
    void ParseProperties(const BubbleDictionary& settings) override { parsed.push_back(settings); }
    // The settings are a copy, so adding the offer's name for the test leaves the GUI's own
    // dictionary alone.
    void UpdateBubbleViewForOffer(const OfferDataRef& offer, BubbleDictionary settings) override
    {
        settings["offer"] = offer->Identifier();
        bubbles.push_back(settings);
        // Only counts up. A test that wants a bubble to have gone lowers the number itself.
        ++active;
    }
    void SetPaused(bool paused) override { paused_ = paused; }
    bool IsPaused() const override { return paused_; }
    void Cleanup() override {}
    void SetBackgroundLayerEnabled(bool) override {}
    bool BackgroundLayerEnabled() const override { return false; }
    void SetFrameInterval(uint8_t) override {}
    uint8_t FrameInterval() const override { return 2; }
    void SetUpdateMethod(uint8_t) override {}
    uint8_t UpdateMethod() const override { return 1; }
    void UpdateBadgeNotificationWithDictionary(const BubbleDictionary& badge) override { badges.push_back(badge); }
    void RemoveBadgeNotification() override { ++badgeRemovals; }

    uint32_t active = 0;
    std::vector<BubbleDictionary> bubbles;
    std::vector<BubbleDictionary> parsed;
    std::vector<BubbleDictionary> badges;
    int badgeRemovals = 0;
    bool paused_ = false;
};

// An empty optional leaves the value unconfigured, which is different from 0: a maximum of 0
// releases nothing.
OfferConfigRef Config(std::optional<uint32_t> autoReleased, std::optional<uint32_t> maximum = std::nullopt,
                      std::optional<uint32_t> cornerTap = std::nullopt)
{
    auto config = std::make_shared<OfferConfig>();
    config->numberOfOffersAutoReleased = autoReleased;
    config->numberOfOffers = maximum;
    config->numberOfOffersCornerTap = cornerTap;
    return config;
}

class OffersGUITest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The GUI goes first, so tasks it leaves in the shared queue are cleared and cannot run in
        // the next test.
        gui.reset();
        MainQueue::Shared().Clear();
    }
    void Make(const OfferConfigRef& config, int offers = 9)
    {
        auto fake = std::make_unique<FakeBubbles>();
        // The GUI takes over the controller below; this pointer only watches it and is valid until
        // the GUI is replaced or reset.
        bubbles = fake.get();
        session = std::make_shared<FakeSession>(offers);
        gui = std::make_unique<OffersGUI>(config, std::move(fake), session);
        // The GUI asks for the time through the fixture, so changing now moves its clock.
        gui->SetClock([this] { return now; });
        gui->SetupOfferInitialisationData();
    }
    // The releases so far as "offer delay [corner]".
    std::vector<std::string> Released() const
    {
        std::vector<std::string> lines;
        for (const BubbleDictionary& bubble : bubbles->bubbles) {
            char delay[32];
            std::snprintf(delay, sizeof(delay), "%.1f", bubble["introDelayTime"].get<double>());
            lines.push_back(bubble["offer"].get<std::string>() + " " + delay +
                            (bubble.value("tapToRelease", false) ? " corner" : ""));
        }
        return lines;
    }
    // Runs what the GUI queued and what its timers would run.
    void RunQueued(bool fireTimers = false)
    {
        // Timers first, because what they run may queue more work.
        if (fireTimers)
            LMTimer::FireAllNow();
        // Repeated until nothing is pending, as a task can queue another one.
        while (MainQueue::Shared().RunPending() > 0) {}
    }

    double now = 100.0;
    FakeBubbles* bubbles = nullptr;
    std::shared_ptr<FakeSession> session;
    std::unique_ptr<OffersGUI> gui;
};

TEST_F(OffersGUITest, TheConfigurationDecidesWhatIsReleasedAndWhen)
{
    struct Case {
        const char* name;
        OfferConfigRef config;
        std::vector<std::string> released;
    };
    // The clock stands still at 100, so the spacing is found in the delays: 0.5 for the first and
    // 1.1 more for each that follows. After a single one the corner bubble gets 0.5 + 5 = 5.5.
    const Case cases[] = {
        {"three auto-released, then the maximum is reached", Config(3, 3), {"o1 0.5", "o2 1.6", "o3 2.7"}},
        {"one auto-released, then the corner bubble 5 s after its due time", Config(1), {"o1 0.5", "o2 5.5 corner"}},
        {"none auto-released: straight to the corner", Config(0), {"o1 0.0 corner"}},
        {"a maximum of 0 releases nothing", Config(3, 0), {}},
        {"no configuration: the corner bubble of three at most", nullptr, {"o1 0.0 corner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.config);
        gui->DetermineIfAnyOffersShouldBeDisplayed();
        RunQueued();
        EXPECT_EQ(Released(), c.released);
    }
}

TEST_F(OffersGUITest, EachBubbleGetsTheSettingsAndItsOwnReleaseEntries)
{
    auto config = Config(1);
    config->bubbleSizeAdjust = 1.5;
    Make(config);
    gui->SetCornerToDisplayFrom(2);
    gui->DetermineIfAnyOffersShouldBeDisplayed();
    RunQueued();
    ASSERT_EQ(bubbles->bubbles.size(), 2u);
    const BubbleDictionary& floating = bubbles->bubbles[0];
    // The size depends on the device the test runs on.
    EXPECT_EQ(floating["size"], DeviceInfo::Current().idiom == DeviceInfo::IDIOM_PHONE ? 128.0 : 256.0);
    EXPECT_EQ(floating["corner"], 2);
    EXPECT_EQ(floating["sizeScaleFactor"], 1.5);
    // Only the size factor was configured; the factor for the corner offset keeps its default.
    EXPECT_EQ(floating["cornerOffsetScaleFactor"], 1.0);
    // The entry is absent, not false, for a bubble that floats by itself.
    EXPECT_FALSE(floating.contains("tapToRelease"));
    EXPECT_EQ(bubbles->bubbles[1]["tapToRelease"], true);
    // Per-bubble entries such as the delay go into copies. If they reached the shared settings,
    // the corner bubble's tapToRelease would carry over to later ones.
    EXPECT_EQ(gui->OfferInitialisationData().size(), 25u) << "the bubbles' copies leave the settings as they are";
}

TEST_F(OffersGUITest, AnActivatedOrClosedBubbleMakesRoomForTheNextAfterItsDelayUnlessTheViewWent)
{
    struct Case {
        const char* notice;
        bool removeView;
        std::vector<std::string> released;
    };
    const Case cases[] = {
        {BubbleNotices::kActivateOffer, false, {"o1 0.5", "o2 1.6", "o3 2.7", "o4 0.0 corner"}},
        {BubbleNotices::kCloseOffer, false, {"o1 0.5", "o2 1.6", "o3 2.7", "o4 0.0 corner"}},
        {BubbleNotices::kActivateOffer, true, {"o1 0.5", "o2 1.6", "o3 2.7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notice) + (c.removeView ? " after the view went" : ""));
        Make(Config(3, 3));
        gui->DetermineIfAnyOffersShouldBeDisplayed();
        RunQueued();
        // Well past the release times of the first three, so the fourth is due at once and gets a
        // delay of 0.0.
        now += 60.0;
        // One of the three is gone. With the maximum of 3 still reached there would be no room for
        // a fourth.
        bubbles->active = 2;
        NotificationCenter::Default().Post(c.notice, &bubbles);
        RunQueued();
        EXPECT_EQ(bubbles->bubbles.size(), 3u) << "nothing before the delay";
        // The view goes while the timer is waiting, so the timer must then release nothing.
        if (c.removeView)
            gui->RemoveView();
        RunQueued(true);
        EXPECT_EQ(Released(), c.released);
    }
}

TEST_F(OffersGUITest, ATapOnTheCornerBubbleRemovesTheBadgeAndReleasesTheNextOnes)
{
    struct Case {
        std::optional<uint32_t> cornerTap;
        std::vector<std::string> released;
    };
    // Both 0 and 1 give a single new corner bubble. With 3, two bubbles float at 0.5 and 1.6, and
    // the new corner bubble closes the group at 2.7.
    const Case cases[] = {
        {1, {"o1 0.0 corner", "o2 0.0 corner"}},
        {0, {"o1 0.0 corner", "o2 0.0 corner"}},
        {3, {"o1 0.0 corner", "o2 0.5", "o3 1.6", "o4 2.7 corner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cornerTap.value_or(99));
        Make(Config(0, 9, c.cornerTap));
        gui->DetermineIfAnyOffersShouldBeDisplayed();
        // Asked twice on purpose: while a corner bubble is waiting, another request adds none.
        gui->DetermineIfAnyOffersShouldBeDisplayed();
        EXPECT_EQ(bubbles->bubbles.size(), 1u) << "a second corner bubble waits for the tap";
        now += 60.0;
        // The releases are checked without running the queue, so they have to happen while the
        // notice is being delivered.
        NotificationCenter::Default().Post(BubbleNotices::kShowNextOffer, &bubbles);
        EXPECT_EQ(bubbles->badgeRemovals, 1);
        EXPECT_EQ(Released(), c.released);
        EXPECT_TRUE(gui->Scheduler().CornerBubbleVisible());
    }
}

TEST_F(OffersGUITest, TheBadgeCountsTheNewOffersThereIsRoomFor)
{
    struct Case {
        size_t remainingNew;
        bool displayedBefore;
        std::optional<std::string> text;
    };
    // With a maximum of 3 and two bubbles active, five new offers still show as "2", while a
    // single new one shows as "1". No badge appears when the offer was displayed before or nothing
    // new remains.
    const Case cases[] = {{5, false, "2"}, {1, false, "1"}, {5, true, std::nullopt}, {0, false, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remainingNew);
        Make(Config(0, 3));
        gui->SetCornerToDisplayFrom(1);
        bubbles->active = 2;
        session->remainingNew = c.remainingNew;
        // The same identifier as in the notice below, which is what suppresses the badge.
        if (c.displayedBefore)
            session->displayed.push_back("o7");
        NotificationCenter::Default().Post(BubbleNotices::kShowBadge, &bubbles, {{"offerId", "o7"}});
        if (!c.text) {
            EXPECT_TRUE(bubbles->badges.empty());
            continue;
        }
        ASSERT_EQ(bubbles->badges.size(), 1u);
        EXPECT_EQ(bubbles->badges[0], (BubbleDictionary{{"identifier", "update"}, {"text", *c.text}, {"corner", 1}}));
    }
}

TEST_F(OffersGUITest, TheThemesFilesReplaceTheDefaultsAndTheConfigurationOverridesTheGreyLayer)
{
    bubbletest::GLFixture fixture(16, 16);
    ASSERT_EQ(fixture.LastError(), "");
    const std::string folder = DeviceInfo::Current().idiom == DeviceInfo::IDIOM_PHONE ? "data/iphone" : "data/ipad";
    // Written before the GUI is made, since it loads the theme while being created.
    fixture.WriteThemeFile(folder + "/bubble.json", R"({"size": 90})");
    fixture.WriteThemeFile(folder + "/offersgui.json",
                           R"({"backgroundLayerEnabled": true, "enableGreyBackgroundAfterAutoRelease": true})");
    auto config = Config(1);
    // The theme turns both grey settings on. The configuration overrides only the background
    // layer, so the one for after the auto-release stays true.
    config->greyBackground = false;
    gui = OffersGUI::OfferGUIWithConfig(config, "testtheme");
    // The file replaces the defaults as a whole: just its one entry is left, nothing is merged.
    EXPECT_EQ(gui->OfferInitialisationData(), (BubbleDictionary{{"size", 90}}));
    auto* controller = dynamic_cast<BubbleViewControllerOpenGLImpl*>(gui->ViewControllerForBubbles());
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->BackgroundLayerEnabled());
    EXPECT_TRUE(controller->EnableGreyBackgroundAfterAutoRelease());

    fixture.WriteThemeFile(folder + "/bubble.json", "not a dictionary");
    // Reads the file again, and the 90 loaded earlier must not survive.
    gui->SetupOfferInitialisationData();
    EXPECT_EQ(gui->OfferInitialisationData(), BubbleDictionary::object()) << "unreadable: no settings at all";
    // The GUI is a member of the test and would outlive the local GL fixture, so it is released
    // while the fixture still exists.
    gui.reset();
}

// What the offer asks of the session when it is activated.
class RecordingHandler : public OfferEventHandler {
public:
    void AddOfferToActivatedList(const std::string& identifier) override { activated.push_back(identifier); }
    void AddOfferToDisplayedList(const std::string&) override {}
    void PresentInterstitialAdsForOffer(OfferData&, const nlohmann::json&) override {}
    void OpenOfferURL(const std::string& url, bool, const nlohmann::json& data) override
    {
        // The JSON text lists its keys in sorted order, so the joined line can be compared as a
        // plain string.
        opened.push_back(url + " " + data.dump());
    }
    std::vector<std::string> activated;
    std::vector<std::string> opened;
};

// The state a bubble of either class is in.
std::optional<std::string> StateOf(const SceneNodeRef& node)
{
    if (auto* plain = dynamic_cast<PlainBubbleNode*>(node.get()))
        return plain->Machine().CurrentState();
    if (auto* offer = dynamic_cast<BubbleNode*>(node.get()))
        return offer->Machine().CurrentState();
    return std::nullopt;
}

// With the theme's bubble picture the offer bubble floats, without it the plain one.
TEST_F(OffersGUITest, ATapOnAFloatingBubbleOpensItsOffer)
{
    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "the offer bubble" : "the plain bubble");
        bubbletest::GLFixture fixture(16, 16);
        ASSERT_EQ(fixture.LastError(), "");
        // The class is registered with this picture in both rounds; only the presence of the file
        // decides which kind of bubble appears.
        if (themed)
            fixture.WriteImage("bubble_bg.png", 2, 2, {0x80ffffffu, 0x80ffffffu, 0x80ffffffu, 0x80ffffffu});
        OffersGUI::Register();
        OffersGUI::RegisterBubbleClass({{"image", "bubble_bg.png"}});
        // A fixed seed makes the random numbers the same in each round.
        std::srand(3);
        auto controller = std::make_unique<BubbleViewControllerOpenGLImpl>(BubbleDictionary::object(), 9);
        // Taken before ownership moves to the GUI. The object itself stays where it is, so the
        // reference holds until the GUI is reset.
        BubbleViewControllerOpenGLImpl& loop = *controller;
        session = std::make_shared<FakeSession>(1);
        RecordingHandler handler;
        session->offers[0]->type = "weblink";
        session->offers[0]->href = "https://offer.example/o1";
        // A plain pointer to a local object, so the handler has to live as long as the bubbles can
        // be tapped.
        session->offers[0]->eventHandler = &handler;
        gui = std::make_unique<OffersGUI>(Config(1, 1), std::move(controller), session);
        gui->SetupOfferInitialisationData();
        ViewLayer layer(320, 480, 1.0f);
        gui->StartDrawingOnView(layer.RootViewController().GetView().get());
        ASSERT_NE(loop.GetBubbleView(), nullptr);
        RunQueued();
        ASSERT_EQ(loop.NumberOfBubblesActive(), 1u);

        SceneNodeRef bubble;
        // At most 90 updates; a bubble that does not get to float fails at the check below instead
        // of looping on.
        for (int tick = 0; tick < 90 && StateOf(bubble) != "floating"; ++tick) {
            loop.DoUpdate();
            if (!Scenegraph::SharedInstance().Nodes().empty())
                bubble = Scenegraph::SharedInstance().Nodes().front();
        }
        ASSERT_EQ(StateOf(bubble), "floating");
        EXPECT_EQ(themed, dynamic_cast<BubbleNode*>(bubble.get()) != nullptr);
        EXPECT_EQ(loop.NumberOfOffersFloating(), 1u);

        // Touches are given as fractions of the screen with y pointing down, while the scene's y
        // points up. A bubble at (160, 360) is touched at (0.5, 0.25).
        const Point2f at{bubble->Position().x / 320.0f, (480.0f - bubble->Position().y) / 480.0f};
        ASSERT_TRUE(layer.TouchBegan(at.x, at.y, 1)) << "the bubble takes the touch";
        // Lifted at the same spot, which makes it a tap and not a drag.
        layer.TouchEnded(at.x, at.y, 1);
        for (int tick = 0; tick < 30 && handler.opened.empty(); ++tick)
            loop.DoUpdate();
        EXPECT_EQ(handler.opened, (std::vector<std::string>{R"(https://offer.example/o1 {"iconIndex":0,"index":0})"}));
        EXPECT_EQ(handler.activated, (std::vector<std::string>{"o1"}));
        // The bubble stops counting as floating as soon as its offer opens, but it needs one more
        // update to leave the scene.
        EXPECT_EQ(loop.NumberOfOffersFloating(), 0u);
        loop.DoUpdate();
        EXPECT_EQ(loop.NumberOfBubblesActive(), 0u) << "the bubble left the scene";
        // Both the GUI and the extra reference to the bubble are dropped before the layer, the
        // handler and the GL fixture go out of scope.
        gui.reset();
        bubble.reset();
    }
}

}  // namespace
