// The pull tab, the embedded view and the tablet shell against a local
// social host, on the fake animation clock: the pull tab's states and
// banner steps, its deactivation before it first shows and fetch results
// announced off the main thread; the embedded view's scale, clear
// background and deactivation before its first page; the tablet shell's
// popover pushed, replaced and popped, closed and opened again around a
// rotation, and its dimming.

#include "ScreensTestSupport.h"
#include "ShareRoutes.h"

#include "PageRoutes.h"

#include "publisher_sdk/screens/LMEmbeddedViewController.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMPadTabController.h"
#include "publisher_sdk/screens/LMPullTabViewController.h"
#include "publisher_sdk/screens/LMSessionQueries.h"
#include "publisher_sdk/screens/LMSessionUI.h"
#include "publisher_sdk/screens/LMShellImagePicker.h"
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/ImagePickerController.h"
#include "platform/views/TextField.h"
#include "platform/views/ViewAnimator.h"

#include "engine/core/files/TestSupport.h"

#include <httplib.h>

#include <cairo.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

using nlohmann::json;

namespace {

class PageServer {
public:
    explicit PageServer(const std::string& content)
    {
        AddPageRoutes(server_, content);
        // Uploads (the picked images) answered with their page and recorded.
        AddShareRoutes(server_, content, received_);
        // "/held/NAME.png": an image answered only once the test lets NAME go.
        server_.Get(R"(/held/([A-Za-z0-9_-]+)\.png)",
                    [this](const httplib::Request& request, httplib::Response& answer) {
                        const std::string name = request.matches[1].str();
                        std::unique_lock<std::mutex> hold(lock_);
                        releasedChanged_.wait(hold, [this, &name] { return stopping_ || released_.count(name) != 0; });
                        answer.set_content(SolidPng(4, 4, 0x30a0f0ff), "image/png");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        releasedChanged_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Received() const { return received_->Lines(); }
    void Release(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            released_.insert(name);
        }
        releasedChanged_.notify_all();
    }

private:
    httplib::Server server_;
    std::shared_ptr<TelemetryLog> received_ = std::make_shared<TelemetryLog>();
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable releasedChanged_;
    std::set<std::string> released_;
    bool stopping_ = false;
};

std::string Page(const std::string& title, const json& items)
{
    return json{{"meta", {{"type", "uidesc"}, {"timestamp", 1765843200}}},
                {"data", {{"title", title}, {"groups", json::array({{{"title", ""}, {"items", items}}})}}}}
        .dump();
}

// A bar of 300 x 240 points: the tab on top, the page below it.
const char* kBarSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 300, "h": 240},
    {"id": "newstab", "type": "tab", "href": "newsfeed.luid", "x": 0, "y": 0, "w": 80, "h": 30},
    {"id": "backbutton", "type": "button", "x": 220, "y": 0, "w": 80, "h": 30}]})";

const char* kConfig = R"({"iPhone": {"contentwidth": 300, "contentheight": 200, "bordersize": 10, "tabsize": 30,
    "translations": {"offscreen": 0, "tabvisible": 40, "news": 90, "fullvisibility": 240},
    "keyboard_portrait": {"height": 216, "offset": 16, "offset_bottom": 150, "offset_left": 60}},
  "iPad": {"contentwidth": 300, "contentheight": 200, "bordersize": 10, "tabsize": 30,
    "translations": {"offscreen": 0, "tabvisible": 40, "news": 90, "fullvisibility": 240}}})";

// Portrait bars just outside the bottom and the left edge of a 320 x 480 screen.
const char* kBottomFrames = R"({"iPhoneFrames": [{"id": "portrait", "x": 10, "y": 480, "w": 300, "h": 240}]})";
const char* kLeftFrames = R"({"iPhoneFrames": [{"id": "portrait", "x": -300, "y": 100, "w": 300, "h": 240}]})";

// Left bar of the tablet shell: three tabs, back and close.
const char* kPadBarSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 100, "h": 484},
    {"id": "profiletab", "type": "tab", "href": "profile.luid", "x": 0, "y": 20, "w": 100, "h": 80},
    {"id": "friendstab", "type": "tab", "href": "friends.luid", "x": 0, "y": 110, "w": 100, "h": 80},
    {"id": "newstab", "type": "tab", "href": "news.luid", "x": 0, "y": 200, "w": 100, "h": 80},
    {"id": "backbutton", "type": "button", "x": 0, "y": 300, "w": 100, "h": 80},
    {"id": "closebutton", "type": "button", "x": 0, "y": 390, "w": 100, "h": 80}]})";

std::map<std::string, std::string> PullTabTheme()
{
    const char* banner = R"({"items": [{"id": "background", "type": "none", "x": 0, "y": 0, "w": 300, "h": 50}]})";
    return {
        {"pulltab/config.ltd", kConfig},
        {"pulltab/bottom/overlay_position.ltd", kBottomFrames},
        {"pulltab/left/overlay_position.ltd", kLeftFrames},
        {"pulltab/bottom/news_portrait.ltd", kBarSkin},
        {"pulltab/bottom/news_landscape.ltd", kBarSkin},
        {"pulltab/left/news_portrait.ltd", kBarSkin},
        {"pulltab/left/news_landscape.ltd", kBarSkin},
        {"pulltab/left/news_portrait_ipad.ltd", kBarSkin},
        {"pulltab/left/news_landscape_ipad.ltd", kBarSkin},
        {"banner.ltd", banner},
        {"form_textinput.ltd", R"({"items": [{"id": "background", "type": "none", "x": 0, "y": 0, "w": 300, "h": 44},
                                                 {"id": "textinput", "x": 120, "y": 7, "w": 170, "h": 30}]})"},
        {"lite_banner.ltd", banner},
        {"padnav_left.ltd", kPadBarSkin},
        {"padnav_basic_left.ltd", kPadBarSkin}};
}

class SocialShellsTest : public ScreensTest {
protected:
    SocialShellsTest() : ScreensTest(PullTabTheme())
    {
        WriteFeed(json::array({{{"type", "banner"}, {"text", "ONE"}, {"delay", 3}, {"height", 100}},
                               {{"type", "banner"}, {"text", "TWO"}}}));
        testsupport::WriteHostFile(
            content_ / "pages/profile.luid",
            Page("Profile", json::array({{{"type", "text_row"}, {"text", "FRIENDS"}, {"href", "friends.luid"}}})));
        testsupport::WriteHostFile(content_ / "pages/friends.luid",
                                   Page("Friends", json::array({{{"type", "text_row"}, {"text", "ILSA"}}})));
        server_ = std::make_unique<PageServer>(content_.Path());
        LMSocialHost::Set(server_->Base());
        StartSession();
        LMPrivateSession::SharedInstance()->SetCurrentDeviceOrientation(1);
        LMSessionUI::SharedInstance().SetTopWindow(&Layer().Root());
        LMFetchManager::SharedInstance().StartFetching();
    }
    ~SocialShellsTest() override
    {
        LMSessionUI::ReleaseSharedInstance();
        MainQueue::Shared().RunPending();
        server_.reset();
    }
    // The activations check the session (an application id) and its theme.
    static void StartSession()
    {
        LMPrivateSession::SharedInstance()->SessionActivatedWithAppID("Tessary-Test", nullptr, 1.0, "screens",
                                                                      "ABCDEFGHIJ0123456789KLMNOPQRST");
    }
    void WriteFeed(const json& rows)
    {
        testsupport::WriteHostFile(content_ / "pages/newsfeed.luid", Page("News", rows));
    }
    // Runs the main queue (and the fetch timers) until done holds; the animation clock stays.
    bool Until(const std::function<bool()>& done)
    {
        return RunMainQueueUntil(
            [&done] {
                LMTimer::FireAllNow();
                return done();
            },
            10.0);
    }
    LMPullTabViewController* Tab() { return LMSessionUI::SharedInstance().PullTabController(); }

    testsupport::ScratchFolder content_;
    std::unique_ptr<PageServer> server_;
};

// The tab's state, its last animation and the banner row, as one line.
std::string Describe(const LMPullTabViewController& tab)
{
    return "state " + std::to_string(tab.State()) + " " + tab.LastAnimation() + " row " +
           std::to_string(tab.CurrentBannerRow());
}

}  // namespace

TEST_F(SocialShellsTest, OneStageNewsOpensOnTheFeedAndStepsItsBannersByTheirDelays)
{
    LMSessionUI::SharedInstance().ActivateLumeretPullTabOn("news", 0, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->TwoStageMode());
    EXPECT_EQ(tab->InitialState(), 2);
    EXPECT_EQ(tab->State(), 0);  // parked until the feed is in
    ASSERT_TRUE(Until([&] { return tab->State() == 2; }));
    EXPECT_EQ(tab->LastAnimation(), "pull_expand_1");
    // Pulled in by the first row's height plus border and tab.
    const float first = tab->PrimaryViewController()->Table().RectForRow({0, 0}).height;
    EXPECT_EQ(tab->Offset().y, first + 40.0f);
    EXPECT_EQ(tab->TabBar(false)->Translation().y, -(first + 40.0f));
    ASSERT_EQ(tab->BannerOverrides().size(), 1u);  // the row with neither delay nor height has none
    EXPECT_EQ(tab->BannerOverrides()[0].height, 50.0f);
    EXPECT_EQ(tab->BannerOverrides()[0].delay, 3.0);

    // The expansion ends after 0.1 s; then the rows step by their delays: 3 s, then 5 s, wrapping.
    std::vector<std::string> steps;
    for (double seconds : {0.1, 2.9, 0.1, 4.9, 0.1, 2.9, 0.1}) {
        Advance(seconds);
        MainQueue::Shared().RunPending();
        steps.push_back(Describe(*tab));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"state 2 pull_expand_1 row 0", "state 2 pull_expand_1 row 0",
                                               "state 2 resize row 1", "state 2 resize row 1", "state 2 resize row 0",
                                               "state 2 resize row 0", "state 2 resize row 1"}));
    // Each step pulls the panel in by the shown row's height plus border and tab.
    const float row = tab->PrimaryViewController()->Table().RectForRow({0, 1}).height;
    EXPECT_EQ(tab->Offset().y, row + 40.0f);
    EXPECT_EQ(tab->TabBar(false)->Translation().y, -(row + 40.0f));

    // Touching the open tab contracts it and stops the steps; touching again expands from row 0.
    ASSERT_TRUE(tab->BannerStepScheduled());
    tab->SkinnedViewButtonPressed(*tab->TabBar(false), "newstab", "tab", "newsfeed.luid");
    EXPECT_EQ(Describe(*tab), "state 1 pull_contract row 1");
    EXPECT_FALSE(tab->BannerStepScheduled());
    EXPECT_EQ(tab->Offset().y, 40.0f);
    Advance(0.1);
    EXPECT_EQ(tab->SelectedTabId(), "");
    tab->SkinnedViewButtonPressed(*tab->TabBar(false), "newstab", "tab", "newsfeed.luid");
    EXPECT_EQ(Describe(*tab), "state 2 pull_expand_1 row 0");
}

TEST_F(SocialShellsTest, ASingleLiteBannerShowsOnceForItsDelayAndStoresItsId)
{
    WriteFeed(json::array({{{"type", "lite_banner"},
                            {"delay", 2},
                            {"height", 80},
                            {"image", "https://cdn.test/b.png?liteBannerId=spring7"}}}));
    LMSessionUI::SharedInstance().ActivateLumeretPullTabOn("news", 0, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_TRUE(Until([&] { return tab->State() == 2; }));
    Advance(0.1);  // the expansion ends: the banner shows
    EXPECT_EQ(LMDataStore::SharedInstance().LastBannerId().AsString(), "spring7");
    EXPECT_FALSE(tab->BannerStepScheduled());
    Advance(1.9);
    EXPECT_EQ(tab->State(), 2);
    Advance(0.1);  // after its delay it goes back to the tab by itself
    EXPECT_EQ(tab->State(), 1);
    EXPECT_EQ(tab->LastAnimation(), "pull_contract");
    // The feed request carried the player's data, and no last banner on the first run.
    const std::string url = tab->CurrentDisplayedUiDescription()->Url();
    EXPECT_NE(url.find("maxHeight=400"), std::string::npos) << url;
    EXPECT_NE(url.find("optOut=0"), std::string::npos) << url;
    EXPECT_EQ(url.find("lastBannerId"), std::string::npos) << url;
    EXPECT_EQ(url.find("inTabbedView"), std::string::npos) << url;
}

TEST_F(SocialShellsTest, AOneStageTabWaitsForItsBannerImagesOrUntilTheWaitRunsOut)
{
    // Each case: the first banner's image is held by the host; it is let go, or never.
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the image comes" : "the image never comes");
        const std::string name = released ? "comes" : "never";
        WriteFeed(json::array(
            {{{"type", "banner"}, {"delay", 3}, {"height", 100}, {"image", server_->Base() + "/held/" + name + ".png"}},
             {{"type", "banner"}, {"text", "TWO"}}}));
        LMFetchManager::SharedInstance().ClearDataWithCompleteClean(true);
        LMSessionUI& ui = LMSessionUI::SharedInstance();
        ui.ActivateLumeretPullTabOn("news", 0, false);
        LMPullTabViewController* tab = Tab();
        ASSERT_NE(tab, nullptr);
        // The feed is in and shown in the parked tab, which waits for its banner image.
        ASSERT_TRUE(Until([&] {
            return tab->PrimaryViewController() && tab->PrimaryViewController()->Table().NumberOfRows(0) == 2;
        }));
        MainQueue::Shared().RunPending();
        EXPECT_EQ(tab->State(), 0);
        EXPECT_TRUE(tab->WaitingForFeed());
        Advance(LMGenericTableViewController::kBannerImageWaitSeconds - 0.1);
        MainQueue::Shared().RunPending();
        EXPECT_EQ(tab->State(), 0);
        if (released)
            server_->Release(name);
        else
            Advance(0.1);
        ASSERT_TRUE(Until([&] { return tab->State() == 2; }));
        EXPECT_EQ(tab->LastAnimation(), "pull_expand_1");
        EXPECT_FALSE(tab->WaitingForFeed());
        ui.DeactivateLumeretPullTab(false);
        ASSERT_TRUE(Until([&] { return !ui.IsLumeretPullTabUIActive(); }));
    }
}

TEST_F(SocialShellsTest, AFormFieldsKeyboardShiftsTheOpenTabAndShortensItsPageUntilItGoes)
{
    WriteFeed(json::array({{{"type", "form_textinput"}, {"formid", "name"}}, {{"type", "banner"}, {"text", "TWO"}}}));
    // At the left edge the tab opens fully: the bars move 200 points right.
    LMSessionUI::SharedInstance().ActivateLumeretPullTabOn("news", 3, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_TRUE(Until([&] {
        return tab->State() == 3 && tab->PrimaryViewController() &&
               tab->PrimaryViewController()->Table().NumberOfRows(0) == 2;
    }));
    Advance(0.5);
    LMSkinnedView* bar = tab->TabBar(false);
    View& page = *tab->PrimaryViewController()->GetView();
    ASSERT_EQ(bar->Translation().x, 200.0f);
    ASSERT_EQ(bar->Translation().y, 0.0f);
    ASSERT_EQ(page.Frame().height, 200.0f);
    // Taps the form row's field (in the part of the bar pulled onto the screen) and checks it edits.
    const auto edit = [&] {
        auto* cell = dynamic_cast<LMSkinnedTableViewCell*>(tab->PrimaryViewController()->Table().CellAt({0, 0}));
        ASSERT_NE(cell, nullptr);
        TextField* field = cell->SkinnedView().FormTextField();
        ASSERT_NE(field, nullptr);
        const Point centre = field->ConvertToLayer({85, 15});
        Tap(centre.x, centre.y);
        ASSERT_EQ(Layer().FirstResponder(), field);
    };

    // The field takes the keyboard: both bars go up by the left edge's keyboard offset, the page gives up height.
    edit();
    EXPECT_EQ(tab->KeyboardViewOffset().y, 60.0f);
    EXPECT_EQ(tab->Offset().y, 60.0f);
    for (bool landscape : {false, true})
        EXPECT_EQ(tab->TabBar(landscape)->Translation().y, -60.0f);
    const float squish = tab->KeyboardSquishAmount();
    EXPECT_GT(squish, 0.0f);
    EXPECT_LE(squish, 200.0f);  // at most the keyboard's height less its offset
    EXPECT_EQ(page.Frame().height, 200.0f - squish);

    // Done editing: everything is back.
    Layer().ResignFirstResponder();
    EXPECT_EQ(tab->KeyboardViewOffset().y, 0.0f);
    EXPECT_EQ(tab->Offset().y, 0.0f);
    EXPECT_EQ(bar->Translation().y, 0.0f);
    EXPECT_EQ(page.Frame().height, 200.0f);

    // Editing again and touching the tab: the keyboard goes, the page is whole and the bars sit at the tab state.
    edit();
    tab->SkinnedViewButtonPressed(*bar, "newstab", "tab", "newsfeed.luid");
    EXPECT_EQ(Layer().FirstResponder(), nullptr);
    EXPECT_EQ(tab->State(), 1);
    EXPECT_EQ(page.Frame().height, 200.0f);
    EXPECT_EQ(bar->Translation().x, 40.0f);
    EXPECT_EQ(bar->Translation().y, 0.0f);

    // A turn while a field edits drops the shift: the bars are placed at the open state alone.
    tab->ChangeState();
    Advance(0.5);
    ASSERT_EQ(tab->State(), 3);
    edit();
    ASSERT_EQ(bar->Translation().y, -60.0f);
    tab->WillRotate();
    tab->DidRotate();
    EXPECT_EQ(tab->KeyboardViewOffset().y, 0.0f);
    EXPECT_EQ(bar->Translation().x, 200.0f);
    EXPECT_EQ(bar->Translation().y, 0.0f);
}

TEST_F(SocialShellsTest, TwoStageOpensFullyAndADeactivationBeforeItShowsRemovesIt)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.ActivateLumeretPullTabOn("news", 3, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->TwoStageMode());
    ASSERT_TRUE(Until([&] { return tab->State() == 3; }));
    EXPECT_EQ(tab->LastAnimation(), "pull_expand_2");
    EXPECT_EQ(tab->Offset().x, -200.0f);  // the left edge is long in portrait: the content height
    // A second activation while one exists changes nothing.
    ui.ActivateLumeretPullTabOn("news", 0, true);
    EXPECT_EQ(Tab(), tab);
    // Animated away: to state 0, then gone.
    ui.DeactivateLumeretPullTab(true);
    EXPECT_EQ(tab->LastAnimation(), "deactivate");
    Advance(0.15);
    ASSERT_TRUE(Until([&] { return !ui.IsLumeretPullTabUIActive(); }));

    // Closed at the bottom: a deactivation before the first showing takes it away when it would show.
    ui.ActivateLumeretPullTabOn("leaderboards", 0, true);
    EXPECT_FALSE(ui.IsLumeretPullTabUIActive());  // the theme has no leaderboard views
    ui.ActivateLumeretPullTabOn("lumeret", 3, true);
    EXPECT_FALSE(ui.IsLumeretPullTabUIActive());
    ui.ActivateLumeretPullTabOn("news", 0, false);
    ASSERT_TRUE(ui.IsLumeretPullTabUIActive());
    ui.DeactivateLumeretPullTab(true);
    EXPECT_TRUE(Tab()->DeactivateOnShow());
    ASSERT_TRUE(Until([&] { return !ui.IsLumeretPullTabUIActive(); }));
    MainQueue::Shared().RunPending();  // the controller is let go after its own call
    EXPECT_TRUE(Layer().Root().Subviews().empty());
}

TEST_F(SocialShellsTest, FetchResultsAnnouncedOffTheMainThreadChangeNothingThere)
{
    LMSessionUI::SharedInstance().ActivateLumeretPullTabOn("news", 3, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_TRUE(Until([&] { return tab->State() == 3 && tab->PrimaryViewController(); }));
    tab->ResetLumeretPullTabState();
    Advance(0.15);
    ASSERT_EQ(tab->State(), 1);
    // The server refused the shown page: a two-stage tab opens fully, but only on the main thread.
    const json info = {{"url", tab->CurrentDisplayedUiDescription()->Url()}, {"status", 3}};
    std::thread([info] {
        NotificationCenter::Default().Post("update", &LMFetchManager::SharedInstance(), info);
    }).join();
    EXPECT_EQ(tab->State(), 1);
    EXPECT_EQ(tab->LastAnimation(), "pull_contract");
    MainQueue::Shared().RunPending();
    EXPECT_EQ(tab->State(), 3);
    EXPECT_EQ(tab->LastAnimation(), "pull_expand_2");
}

TEST_F(SocialShellsTest, TouchesOutsideTheVisibleBarReachTheGame)
{
    LMSessionUI::SharedInstance().ActivateLumeretPullTabOn("news", 3, false);
    LMPullTabViewController* tab = Tab();
    ASSERT_TRUE(Until([&] { return tab->State() == 3; }));
    Advance(0.5);
    View& root = Layer().Root();
    // The bar is pulled in 200 points from the left: x 0..100 of it shows over y 100..340.
    EXPECT_NE(root.HitTest({50, 200}), nullptr);
    EXPECT_EQ(root.HitTest({250, 200}), nullptr);
    EXPECT_EQ(root.HitTest({50, 420}), nullptr);
    // It is drawn, but the game under it keeps running.
    EXPECT_TRUE(Layer().HasVisibleContent());
    EXPECT_FALSE(Layer().CoversGame());
}

TEST_F(SocialShellsTest, TheEmbeddedPageIsScaledIntoItsFrameOverAClearView)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.ActivateLumeretEmbeddedUIOnPage("profile.luid", &Layer().Root(), {10, 20, 160, 160});
    LMEmbeddedViewController* embedded = ui.EmbeddedController();
    ASSERT_NE(embedded, nullptr);
    // A second one while it is shown is not made.
    ui.ActivateLumeretEmbeddedUIOnPage("friends.luid", &Layer().Root(), {0, 0, 320, 320});
    EXPECT_EQ(ui.EmbeddedController(), embedded);
    EXPECT_TRUE(embedded->GetView()->BackgroundColor().IsClear());
    for (bool landscape : {false, true}) {
        View* container = embedded->Container(landscape);
        EXPECT_EQ(container->Scale(), 0.5f);
        EXPECT_EQ(container->Translation().x, -80.0f);
        EXPECT_EQ(container->IsHidden(), landscape);
    }
    ASSERT_TRUE(Until([&] {
        return embedded->PrimaryViewController() && embedded->PrimaryViewController()->Table().NumberOfRows(0) > 0;
    }));
    EXPECT_NE(embedded->CurrentDisplayedUiDescription()->Url().find("profile.luid?inTabbedView=1"), std::string::npos);
    // Drawn over a white game, the frame outside the half-size page stays white: nothing green.
    const ViewLayerPicture& picture = Draw();
    EXPECT_EQ(CountNear(picture, 10, 20, 170, 180, {0, 255, 0}, 60), 0);

    // A turn swaps the containers and keeps the scale.
    LMPrivateSession::SharedInstance()->SetCurrentDeviceOrientation(3);
    embedded->DidRotate();
    EXPECT_FALSE(embedded->Container(true)->IsHidden());
    EXPECT_TRUE(embedded->Container(false)->IsHidden());
    EXPECT_EQ(embedded->Container(true)->Scale(), 0.5f);
    EXPECT_TRUE(embedded->PrimaryViewController()->GetView()->IsDescendantOf(*embedded->Container(true)));
}

TEST_F(SocialShellsTest, TheEmbeddedViewGoesWhenDeactivatedBeforeItsFirstPage)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.ActivateLumeretEmbeddedUIOnPage("profile.luid", &Layer().Root(), {0, 0, 320, 320});
    ASSERT_TRUE(ui.IsLumeretEmbeddedUIActive());
    ASSERT_EQ(ui.EmbeddedController()->PrimaryViewController(), nullptr);
    ui.DeactivateLumeretEmbeddedUI();
    EXPECT_FALSE(ui.IsLumeretEmbeddedUIActive());
    EXPECT_TRUE(Layer().Root().Subviews().empty());
    // Nothing shows later either, and a new one can be made.
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(Layer().Root().Subviews().empty());
    ui.ActivateLumeretEmbeddedUIOnPage("profile.luid", &Layer().Root(), {0, 0, 320, 320});
    EXPECT_TRUE(ui.IsLumeretEmbeddedUIActive());
}

namespace {

class PadShellTest : public SocialShellsTest {
protected:
    PadShellTest()
    {
        DeviceInfo::Current().idiom = DeviceInfo::IDIOM_PAD;
        SdkEnvironment::ReleaseSdk();
        StartSession();
        LMPrivateSession::SharedInstance()->SetCurrentDeviceOrientation(3);
        window_ = std::make_unique<ViewLayer>(1024, 768, 1.0f);
        LMSessionUI::SharedInstance().SetTopWindow(&window_->Root());
        LMSessionUI::SharedInstance().SetPopoversObserver(
            [this](bool active) { told.push_back(active ? "active" : "inactive"); });
        LMFetchManager::SharedInstance().StartFetching();
    }
    ~PadShellTest() override
    {
        LMSessionUI::ReleaseSharedInstance();
        MainQueue::Shared().RunPending();
        window_.reset();
    }
    LMPadTabController* Shell()
    {
        return dynamic_cast<LMPadTabController*>(LMSessionUI::SharedInstance().RootViewController());
    }
    std::string TopPage()
    {
        LMGenericTableViewController* screen = Shell()->CurrentDisplayedGenericTableViewController();
        return screen && screen->Table().NumberOfRows(0) > 0 ? screen->Title() : std::string();
    }

    std::unique_ptr<ViewLayer> window_;
    std::vector<std::string> told;
};

}  // namespace

TEST_F(PadShellTest, PopoversArePushedReplacedAndPoppedAndComeBackAfterARotation)
{
    ASSERT_TRUE(LMSessionQueries::RunningOnIPad());
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.ActivateMainUIOnTabId("profiletab", std::nullopt, false);
    LMPadTabController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    // Signed out, it opens on the welcome page; the guest entry opens the profile tab.
    ASSERT_TRUE(Until([&] { return shell->PopoverStack().size() == 1; }));
    EXPECT_EQ(shell->DumpStack(), "signed-out tab= popovers=1 | splash.luid");
    shell->ActivateGlobalNavUiAsGuest(true, "profiletab", std::nullopt);
    ASSERT_TRUE(Until([&] { return TopPage() == "Profile"; })) << shell->DumpStack();
    ASSERT_EQ(shell->PopoverStack().size(), 1u);
    EXPECT_TRUE(shell->IsIntercepting());
    EXPECT_TRUE(shell->IsDimmed());
    EXPECT_EQ(told, std::vector<std::string>{"active"});
    // The arrow points 5 points inside the profile tab's button.
    const Rect button = shell->LeftBar()->Frame();
    EXPECT_EQ(shell->PopoverStack()[0].startRect.MaxX(), button.x + 95.0f);
    EXPECT_EQ(shell->FirstPopoverNormalisedX(), button.x + 95.0f);

    // A push while it is open replaces its page: still one popover.
    shell->PushView(std::make_shared<LMUIDescription>(LMSocialHost::SocialRoot() + "friends.luid", 10, 0), std::nullopt,
                    1, false);
    ASSERT_TRUE(Until([&] { return TopPage() == "Friends"; }));
    EXPECT_EQ(shell->DumpStack(), "signed-in tab= popovers=1 | profile.luid > friends.luid");

    // A turn closes it before and opens it again on the same page 0.1 s after.
    std::vector<std::string> recreated;
    NotificationCenter::Default().AddObserver(this, "LMPopoverRecreatedPostOrientationChange", shell,
                                              [&](const Notification& n) { recreated.push_back(n.name); });
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->WillRotateToInterfaceOrientation(4, 0.3);
    EXPECT_TRUE(shell->PopoverStack().empty());
    EXPECT_TRUE(shell->LeftBar()->IsHidden());
    session->SetCurrentDeviceOrientation(4);
    session->DidRotateFromInterfaceOrientation(3);
    EXPECT_TRUE(shell->PopoverStack().empty());
    EXPECT_TRUE(shell->IsIntercepting());
    Advance(0.1);
    ASSERT_TRUE(Until([&] { return TopPage() == "Friends"; }));
    EXPECT_EQ(shell->PopoverStack().size(), 1u);
    EXPECT_FALSE(shell->LeftBar()->IsHidden());
    EXPECT_EQ(recreated.size(), 1u);
    EXPECT_EQ(shell->DumpStack(), "signed-in tab= popovers=1 | profile.luid > friends.luid");
    NotificationCenter::Default().RemoveObserver(this);

    // Back shows the page before in the same popover; back again closes it and the host hears once.
    shell->PopViewWithAnimation(0);
    ASSERT_TRUE(Until([&] { return TopPage() == "Profile"; }));
    EXPECT_EQ(shell->PopoverStack().size(), 1u);
    shell->PopViewWithAnimation(0);
    EXPECT_TRUE(shell->PopoverStack().empty());
    EXPECT_FALSE(shell->IsIntercepting());
    EXPECT_EQ(told, (std::vector<std::string>{"active", "inactive"}));
    // The bar-only layout gives the game everything outside the bar.
    EXPECT_EQ(shell->GetView()->Frame().width, 100.0f);
    EXPECT_EQ(window_->Root().HitTest({600, 400}), nullptr);

    // Closing slides the bar out first; the UI goes when the slide has ended.
    ui.DeactivateLumeretUI();
    EXPECT_TRUE(ui.IsLumeretUIActive());
    Advance(0.2);
    ASSERT_TRUE(Until([&] { return !ui.IsLumeretUIActive(); }));
}

TEST_F(PadShellTest, LowerPagesAreDimmedAndATapOnOneClosesThoseAbove)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab", std::nullopt, false);
    LMPadTabController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    auto screen = [&] {
        auto page = std::make_shared<LMUIDescription>(LMSocialHost::SocialRoot() + "friends.luid", 10, 0);
        return std::make_shared<LMPadPopover>(
            std::make_shared<LMGenericTableViewController>(page, nullptr, shell, "", "", false));
    };
    std::vector<std::shared_ptr<LMPadPopover>> popovers{screen(), screen(), screen()};
    float x = 200;
    for (const auto& popover : popovers) {
        popover->PresentFromRect({0, 100, x, 40}, *shell->GetView());
        shell->AddPopoverToStack(popover, {0, 100, x, 40});
        x += 20;
    }
    shell->DimPopovers();
    EXPECT_EQ(popovers[0]->DimAmount(), 0.6f);
    EXPECT_EQ(popovers[1]->DimAmount(), 0.2f);
    EXPECT_EQ(popovers[2]->DimAmount(), 0.0f);
    // A tap on the lowest page's cover closes the two above it.
    const View& content = popovers[0]->ContentView();
    shell->GotTouchPoint(content.ConvertToLayer({10, 10}));
    ASSERT_EQ(shell->PopoverStack().size(), 1u);
    EXPECT_EQ(shell->PopoverStack()[0].popover, popovers[0]);
    EXPECT_EQ(popovers[0]->DimAmount(), 0.0f);
    EXPECT_FALSE(popovers[1]->IsPresented());
}

TEST_F(PadShellTest, ASwipeAcrossThePopoverGoesBack)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab", std::nullopt, false);
    LMPadTabController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(Until([&] { return shell->PopoverStack().size() == 1; }));
    shell->ActivateGlobalNavUiAsGuest(true, "profiletab", std::nullopt);
    ASSERT_TRUE(Until([&] { return TopPage() == "Profile"; })) << shell->DumpStack();
    ASSERT_EQ(shell->PopoverStack().size(), 1u);
    LMGenericTableViewController* screen = shell->CurrentDisplayedGenericTableViewController();
    ASSERT_TRUE(screen->HasSwipeGestures());
    const Point start = screen->Table().ConvertToLayer({200, 30});
    View* hit = window_->Root().HitTest(start);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->IsDescendantOf(screen->Table())) << start.x << "," << start.y;
    const float w = 1024.0f, h = 768.0f;
    window_->TouchBegan(start.x / w, start.y / h, 9);
    for (float dx : {-20.0f, -40.0f, -60.0f})
        window_->TouchMoved((start.x + dx) / w, start.y / h, 9);
    window_->TouchEnded((start.x - 60) / w, start.y / h, 9);
    EXPECT_TRUE(shell->PopoverStack().empty()) << shell->DumpStack();
}

// The picture of a row that submits an image: the tablet's picker opens in a
// popover above the page, a tap on a picture posts it (114 x 114 JPEG) to
// the row's upload page, the picker's popover closes and the answer page
// replaces the page; a cancel only closes the picker.
TEST_F(PadShellTest, APickedImageIsPostedToTheRowsUploadPage)
{
    std::filesystem::create_directories(sdk_.Device() + "/Pictures");
    ASSERT_EQ(cairo_surface_write_to_png(Image::FromPngData(SolidPng(90, 60, 0xc04020ff))->Surface(),
                                         (sdk_.Device() + "/Pictures/ridge.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    testsupport::WriteHostFile(
        content_ / "pages/profile.luid",
        Page("Profile",
             json::array(
                 {{{"type", "text_row"}, {"text", "PHOTO"}, {"href", "avatar.luid"}, {"formid", "imagesubmitlibrary"}},
                  {{"type", "text_row"},
                   {"text", "ALBUM"},
                   {"href", "avatar.luid"},
                   {"formid", "imagesubmitcamera"}}})));
    testsupport::WriteHostFile(content_ / "pages/avatar.luid",
                               Page("Avatar", json::array({{{"type", "text_row"}, {"text", "SAVED"}}})));
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab", std::nullopt, false);
    LMPadTabController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(Until([&] { return shell->PopoverStack().size() == 1; }));
    shell->ActivateGlobalNavUiAsGuest(true, "profiletab", std::nullopt);
    ASSERT_TRUE(Until([&] { return TopPage() == "Profile"; })) << shell->DumpStack();
    // No camera pictures on this device: the camera's row is gone.
    LMGenericTableViewController* screen = shell->CurrentDisplayedGenericTableViewController();
    ASSERT_EQ(screen->Table().NumberOfRows(0), 1);

    for (const bool pick : {false, true}) {
        screen = shell->CurrentDisplayedGenericTableViewController();
        screen->DidSelectRow(screen->Table(), {0, 0});
        ASSERT_TRUE(Until([&] { return shell->ShownImagePicker() != nullptr; }));
        ASSERT_EQ(shell->PopoverStack().size(), 2u);
        ImagePickerController* picker = shell->ShownImagePicker();
        EXPECT_EQ(picker->SourceType(), ImagePickerController::SOURCE_PHOTO_LIBRARY);
        ASSERT_EQ(picker->PictureNames(), std::vector<std::string>{"ridge.png"});
        // Its arrow points 270 points inside the tab's button (another popover is open).
        EXPECT_EQ(shell->PopoverStack()[1].startRect.MaxX(), shell->LeftBar()->Frame().x + 100.0f - 270.0f);
        if (!pick) {
            picker->Cancel();
            EXPECT_EQ(shell->PopoverStack().size(), 1u);
            EXPECT_TRUE(server_->Received().empty());
            continue;
        }
        window_->Render();
        const Point at = picker->PictureButton(0)->ConvertToLayer({20, 20});
        window_->TouchBegan(at.x / 1024, at.y / 768, 7);
        window_->TouchEnded(at.x / 1024, at.y / 768, 7);
        EXPECT_EQ(shell->PopoverStack().size(), 1u);  // the picker's popover closed
        ASSERT_TRUE(Until([&] { return TopPage() == "Avatar"; })) << shell->DumpStack();
        ASSERT_TRUE(Until([&] { return !server_->Received().empty(); }));
        const std::vector<std::string> received = server_->Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].rfind("upload avatar.luid ", 0), 0u) << received[0];
        EXPECT_NE(received[0].find(" bytes jpeg 114x114"), std::string::npos) << received[0];
    }
}

// The pull tab's and the embedded view's picking: over the screen on a
// phone (the underlay goes 2 s after the choice, the selection cleared
// then), in a popover on the shell's view on a tablet; a pick posts a
// 114 x 114 JPEG to the upload address and hands its page to the shell.
TEST_F(SocialShellsTest, TheShellsPickerPostsFromTheUnderlayOrThePopover)
{
    std::filesystem::create_directories(sdk_.Device() + "/Camera");
    ASSERT_EQ(cairo_surface_write_to_png(Image::FromPngData(SolidPng(50, 30, 0x40c040ff))->Surface(),
                                         (sdk_.Device() + "/Camera/shot.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    auto shellView = std::make_shared<View>(Rect{0, 0, 320, 480});
    Layer().Root().AddSubview(shellView);
    std::vector<std::string> pushed;
    int clears = 0;
    LMShellImagePicker picking(
        LMShellImagePicker::Host{[&] { return shellView.get(); },
                                 [&](const std::shared_ptr<LMUIDescription>& page) {
                                     pushed.push_back(page->Url() + " " + DescribeJpeg(page->PostData().value_or("")));
                                 },
                                 [&] { ++clears; }});
    const std::string upload = LMSocialHost::SocialRoot() + "avatar.luid";

    // A phone: the underlay over the screen presents the picker; a cancel posts nothing.
    for (const bool pick : {false, true}) {
        picking.InitiateImagePickerWithType(ImagePickerController::SOURCE_CAMERA, upload, Rect{0, 100, 320, 44},
                                            nullptr);
        ASSERT_NE(picking.Underlay(), nullptr);
        MainQueue::Shared().RunPending();
        ImagePickerController* picker = picking.ShownPicker();
        ASSERT_NE(picker, nullptr);
        if (pick)
            EXPECT_TRUE(picker->Pick(0));
        else
            picker->Cancel();
        EXPECT_EQ(picking.Underlay()->Picker(), nullptr);  // dismissed at once
        if (!pick)
            continue;  // the next picking calls the underlay's release off and takes a new one
        EXPECT_TRUE(RunMainQueueUntil([&] {
            LMTimer::FireAllNow();
            return picking.Underlay() == nullptr;
        }));
    }
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(pushed, std::vector<std::string>{upload + " jpeg 114x114"});

    // A tablet: a popover on the shell's view; the pick closes it and hands the page on.
    DeviceInfo::Current().idiom = DeviceInfo::IDIOM_PAD;
    SdkEnvironment::ReleaseSdk();
    StartSession();
    ASSERT_TRUE(LMSessionQueries::RunningOnIPad());
    picking.InitiateImagePickerWithType(ImagePickerController::SOURCE_CAMERA, upload, Rect{0, 100, 320, 44}, nullptr);
    ASSERT_NE(picking.ImagePickerPopover(), nullptr);
    EXPECT_TRUE(picking.ImagePickerPopover()->IsPresented());
    EXPECT_EQ(picking.Underlay(), nullptr);
    ASSERT_NE(picking.ShownPicker(), nullptr);
    EXPECT_TRUE(picking.ShownPicker()->Pick(0));
    EXPECT_EQ(picking.ImagePickerPopover(), nullptr);
    EXPECT_EQ(pushed.size(), 2u);
    MainQueue::Shared().RunPending();
}
