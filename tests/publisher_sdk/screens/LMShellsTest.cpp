// The navigation shells: the in-page command dispatcher's table (each
// command and its bad arguments) on a recording shell; the iPhone shell
// against a local social host, navigated by scripted touches with its page
// stack dumped after each step; the redirect controller; the session's
// popups queued and shown in order.

#include "ScreensTestSupport.h"

#include "PageRoutes.h"
#include "ShareRoutes.h"

#include "publisher_sdk/screens/LMBlockUIViewController.h"
#include "publisher_sdk/screens/LMEventButton.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMGlobalNavController.h"
#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMRedirectViewController.h"
#include "publisher_sdk/screens/LMSessionUI.h"
#include "publisher_sdk/screens/LMTestUIViewController.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSKProductInfo.h"
#include "publisher_sdk/core/LMSKTransactionHandler.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/LocationService.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/UrlOpener.h"
#include "platform/views/Image.h"
#include "platform/views/ImagePickerController.h"
#include "platform/views/ViewAnimator.h"

#include "engine/core/files/TestSupport.h"

#include <httplib.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <thread>

using nlohmann::json;

namespace {

// The social host's page routes (plus a redirect chain) on a free port of this machine.
class PageServer {
public:
    // Routes go in before the thread starts, because the handlers run on that thread from then on.
    // The /a, /b, /c chain gives the redirect tests a known answer: /a and /b redirect and /c does
    // not, so /b is the last address that redirects.
    explicit PageServer(const std::string& content)
    {
        AddPageRoutes(server_, content);
        AddShareRoutes(server_, content, received_);
        server_.Get("/a", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/b"); });
        server_.Get("/b", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/c"); });
        server_.Get("/c", [](const httplib::Request&, httplib::Response& r) { r.set_content("store", "text/plain"); });
        // Binding here and listening in the thread are two steps so that the port is known before
        // the constructor returns. Base() can then be used at once, and the system picks a free
        // port, so test runs side by side do not collide.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening loop runs would leave it running for good.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
        // stop() makes the listening call return, which lets the join below finish. A std::thread
        // still joinable at its destruction would end the program.
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Received() const { return received_->Lines(); }

private:
    httplib::Server server_;
    // Shared with the upload and share routes, which are handed this pointer in the constructor.
    // Being a member with an initializer, it exists before the constructor body passes it on.
    std::shared_ptr<TelemetryLog> received_ = std::make_shared<TelemetryLog>();
    std::thread thread_;
    int port_ = 0;
};

// A shell that records what the dispatcher asks of it.
class RecordingShell : public LMNavControllerBase {
public:
    // Subscribing puts this shell on the "tablelink" notifications that Dispatch posts; the real
    // dispatcher code in the base class then runs and ends in the overrides below. The destructor
    // unsubscribes so that a later post does not reach a destroyed shell.
    RecordingShell() { ObserveLinks(); }
    ~RecordingShell() override { NotificationCenter::Default().RemoveObserver(this); }

    void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tab, const std::optional<std::string>& url) override
    {
        // The guest mark and the address appear only when they are set, so one string tells the
        // variants apart: "global profiletab", "global guest profiletab", "global guest profiletab
        // news.luid".
        calls.push_back(std::string("global ") + (guest ? "guest " : "") + tab + (url ? " " + *url : ""));
    }
    void ActivateBasicNavUiWithTab(bool, const std::optional<std::string>& url) override
    {
        calls.push_back("basic" + (url ? " " + *url : std::string()));
    }
    void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>&, int animation,
                  bool noStackPush) override
    {
        calls.push_back("push " + page->Url() + " " + std::to_string(animation) + (noStackPush ? " nostack" : ""));
        // The page object is kept as well as its text, since the form tests read its post data and
        // source address.
        pushed.push_back(page);
    }
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect&, View*) override
    {
        calls.push_back("picker " + std::to_string(type) + " " + url);
    }
    void InitiateSendSMSMessage(const std::string& body, const std::vector<std::string>& recipients) override
    {
        // Just the first recipient is written down; an empty list leaves nothing after "to ".
        calls.push_back("sms " + body + " to " + (recipients.empty() ? "" : recipients[0]));
    }
    void InitiateAffiliateRedirect(const std::string& url) override { calls.push_back("redirect " + url); }
    // Null until a test sets it. The form tests point it at the page whose form is being sent,
    // which is where the dispatcher gets the form's address from.
    std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const override { return current; }
    void ClearTopTableSelection() override {}
    void BlockUserInput(bool block) override { calls.push_back(block ? "block" : "unblock"); }
    void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog, LMModalViewDelegate*) override
    {
        const json* element = dialog->FlatUIElement();
        // A dialog without an element or without a title is recorded with an empty title, so a
        // wrong dialog shows up as a failed comparison and not as a crash.
        calls.push_back("dialog " + (element ? element->value("title", std::string()) : std::string()));
    }
    void LoadUiDescription() override {}
    void PopViewWithAnimation(int) override {}
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController&) override {}
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) override {}

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<LMUIDescription>> pushed;
    std::shared_ptr<LMUIDescription> current;
};

// Runs the dispatcher without pages, server or window: a link is posted as a notification, the
// base class picks its action, and the shell, the observer and the browser hook write down what
// came of it. The observer and the browser hook capture this fixture, and they and the click hosts
// outlive a single test, so the destructor takes all three back.
class DispatcherTest : public ScreensTest {
protected:
    DispatcherTest()
    {
        // No server is started for this fixture. The host only gives page names a root to be
        // resolved against, and the recording shell loads nothing.
        LMSocialHost::Set("http://127.0.0.1:9");
        // The shell is given as the posting object, so the record holds what the shell itself
        // posts. The "tablelink" posts made by Dispatch carry no object and stay out of it, which
        // is why the social test can compare the whole list.
        NotificationCenter::Default().AddObserver(this, std::string(), &shell,
                                                  [this](const Notification& n) { posted.push_back(n.name); });
        // Returning true reports the address as opened. Without this hook a link meant for the
        // browser would go to the machine's own opener.
        UrlOpener::SetBrowser([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~DispatcherTest() override
    {
        NotificationCenter::Default().RemoveObserver(this);
        UrlOpener::SetBrowser(nullptr);
        LMNavControllerBase::SetAffiliateClickHosts({});
    }
    // The calls one link made.
    std::vector<std::string> Dispatch(json link)
    {
        // Clearing first limits the result to this link. Reading the calls straight after the post
        // relies on the notification being delivered before Post returns. The pushed pages are not
        // cleared here, so tests that index them count across dispatches or clear them on their
        // own.
        shell.calls.clear();
        NotificationCenter::Default().Post("tablelink", nullptr, std::move(link));
        return shell.calls;
    }
    std::string Root() const { return LMSocialHost::SocialRoot(); }

    RecordingShell shell;
    std::vector<std::string> posted;
    std::vector<std::string> opened;
};

}  // namespace

TEST_F(DispatcherTest, EachCommandBecomesItsOneAction)
{
    // This list decides what a lumeret-http link becomes: a listed host goes through the affiliate
    // redirect, another host goes to the browser. The table has one link of each kind.
    LMNavControllerBase::SetAffiliateClickHosts({"click.affiliates.example"});
    struct Case {
        json link;
        std::vector<std::string> calls;
    };
    // Each row is a link as a table row would send it and the full list of calls expected. An
    // empty list means that the shell was asked for nothing, not that nothing happened: the
    // elsewhere.example row still reaches the browser, which is checked after the loop.
    const std::vector<Case> cases = {
        {{{"url", "lumeret://activateui"}}, {"global profiletab"}},
        {{{"url", "lumeret://activateuiasguest"}}, {"global guest profiletab"}},
        {{{"url", "lumeret-activateui://news.luid"}}, {"global profiletab news.luid"}},
        {{{"url", "lumeret-activateuiasguest://news.luid"}}, {"global guest profiletab news.luid"}},
        {{{"url", "lumeret://deactivateui"}}, {"basic"}},
        {{{"url", "https://h/sign_up_reminder.luid"}}, {"basic https://h/sign_up_reminder.luid"}},
        {{{"url", "lumeret://create-sms/5551234"}, {"sms-text", "join"}}, {"sms join to 5551234"}},
        {{{"url", "lumeret-affiliate://click.affiliates.example/x"}}, {"redirect https://click.affiliates.example/x"}},
        {{{"url", "lumeret-http://click.affiliates.example/y"}}, {"redirect https://click.affiliates.example/y"}},
        {{{"url", "lumeret-http://elsewhere.example/z"}}, {}},
        {{{"url", "x"}}, {}},
        {{{"nourl", "lumeret://activateui"}}, {}},
        // Whole-string commands with more behind them are plain pages.
        {{{"url", "lumeret://activateui?x=1"}}, {"push lumeret://activateui?x=1 1"}},
        {{{"url", "https://h/news.luid"}, {"nostackpush", ""}}, {"push https://h/news.luid 0 nostack"}},
        {{{"url", "https://h/up"}, {"imagesubmitcamera", ""}, {"imagesubmitalbum", ""}}, {"picker 1 https://h/up"}},
        {{{"url", "https://h/up"}, {"imagesubmitcamera", ""}, {"imagesubmitlibrary", ""}}, {"picker 0 https://h/up"}},
        {{{"url", "https://h/up"}, {"imagesubmitalbum", ""}}, {"picker 2 https://h/up"}},
        // A purchase link without a product id buys nothing and blocks nothing.
        {{{"url", "lumeret://buyvirtualcurrency"}}, {}},
        {{{"url", "lumeret://buyvirtualcurrency?productID="}}, {}},
        // A product the store does not offer: refused with the dialog, no block.
        {{{"url", "lumeret://buyvirtualcurrency?productID=gems"}}, {"dialog Unable to Purchase"}},
        // A start-challenge link without its configuration opens nothing.
        {{{"url", "lumeret://startchallenge?challengeID=7"}}, {}},
    };
    // One fixture serves the whole table, so a state left by one row, such as a purchase block,
    // would be seen by the rows after it and by the checks that follow.
    for (const Case& c : cases)
        EXPECT_EQ(Dispatch(c.link), c.calls) << c.link.dump();
    EXPECT_FALSE(shell.IsPurchaseBlocking());
    // Over the whole table exactly one address reached the browser, with its lumeret-http scheme
    // turned into https.
    EXPECT_EQ(opened, std::vector<std::string>{"https://elsewhere.example/z"});
    // A page name is on the page root.
    EXPECT_EQ(Dispatch({{"url", "friends.luid"}}), std::vector<std::string>{"push " + Root() + "friends.luid 1"});

    // A start-challenge link with both ids opens the challenge's start page and awaits it.
    const auto calls = Dispatch({{"url", "lumeret://startchallenge?challengeID=7&gameConfigID=duel"}});
    // Stops the test before the index below when the link led to no call.
    ASSERT_EQ(calls.size(), 1u);
    // The configuration id is needed for the link to be accepted but is not part of the page's
    // address: only challengeID=7 is carried over.
    EXPECT_EQ(calls[0], "push " + Root() + "challenge_start?challengeID=7 1");
    EXPECT_EQ(shell.StartChallengeUrl(), Root() + "challenge_start?challengeID=7");
}

// The shell does not handle these four commands by a call of its own; it posts a notification with
// itself as the object. Comparing the whole list checks the names, their order and that nothing
// else was posted.
TEST_F(DispatcherTest, SocialRequestsArePostedForTheAddOns)
{
    Dispatch({{"url", "lumeret://facebooklogin"}});
    Dispatch({{"url", "lumeret://facebookinvite"}, {"invitetext", "hi"}});
    Dispatch({{"url", "lumeret://twitterpin"}});
    Dispatch({{"url", "lumeret://twitterinvite"}});
    EXPECT_EQ(posted, (std::vector<std::string>{"LumeretFBLogin", "LumeretFBInvite", "LumeretTwitterProcessPin",
                                                "LumeretTwitterInvite"}));
}

TEST_F(DispatcherTest, AFormPostCarriesNoForcedFieldsAndKeepsItsSource)
{
    // The form's values are kept by page address, so the current page and the model asked for
    // below must use the same address for the dispatcher to find "Orrin".
    auto current = std::make_shared<LMUIDescription>(Root() + "form.luid", 10, 0);
    shell.current = current;
    // A reference to the shell's own model, not a copy: the name written through it is what the
    // next submit sends.
    LMFormModelRef model = shell.FormModelForUrl(current->Url(), true);
    (*model)["name"] = "Orrin";
    Dispatch({{"url", "save.luid"}, {"formsubmit", ""}, {"sourceurl", current->Url()}});
    ASSERT_EQ(shell.pushed.size(), 1u);
    EXPECT_EQ(shell.pushed[0]->Url(), Root() + "save.luid");
    // A page without post data is read as an empty object, so the comparison fails with a readable
    // difference where parsing an empty text would throw.
    const json body = json::parse(shell.pushed[0]->PostData().value_or("{}"));
    // No location manager has run: the location is unavailable.
    EXPECT_EQ(body,
              (json{{"name", "Orrin"}, {"lumeret-latitude", "unavailable"}, {"lumeret-longitude", "unavailable"}}));
    // The source address travels in the link as "sourceurl" and has to arrive on the pushed page,
    // apart from the posted fields.
    EXPECT_EQ(shell.pushed[0]->SourceUrl(), current->Url());

    Dispatch({{"url", "save.luid"}, {"formsubmiturlencoded", ""}});
    // The first page is still in the list, so the second submit is entry 1. It sends the name
    // again, which shows that a submit does not empty the form's model.
    ASSERT_EQ(shell.pushed.size(), 2u);
    EXPECT_EQ(shell.pushed[1]->PostData().value_or(""),
              "lumeret-latitude=unavailable&lumeret-longitude=unavailable&name=Orrin");
}

// Where the device is, and what a form posted after the session's location
// manager heard of it carries: two decimals of a degree (about a kilometre).
TEST_F(DispatcherTest, ALocatedFormPostCarriesTheLocationRoundedToAboutAKilometre)
{
    // Each case puts the device somewhere and names the result twice, because the JSON body
    // carries the coordinates as numbers while the URL-encoded body carries them as text.
    struct Case {
        const char* name;
        std::optional<LocationPosition> device;
        json latitude;
        json longitude;
        const char* encoded;  // the location's part of the URL-encoded form
    };
    // Rounding is to the nearest hundredth: 48.856613 gives 48.86 and 2.352222 gives 2.35. The
    // last two cases are the edges: -0.004 has to come out as 0.0 without a minus sign in the
    // encoded text, and -89.999 rounds to the pole, -90.0. A missing position stands for location
    // services being off and yields the word "unavailable" in place of numbers.
    const Case cases[] = {
        {"services off", std::nullopt, "unavailable", "unavailable",
         "lumeret-latitude=unavailable&lumeret-longitude=unavailable"},
        {"north-east", LocationPosition{48.856613, 2.352222}, 48.86, 2.35,
         "lumeret-latitude=48.86&lumeret-longitude=2.35"},
        {"south-east", LocationPosition{-33.868820, 151.209296}, -33.87, 151.21,
         "lumeret-latitude=-33.87&lumeret-longitude=151.21"},
        {"near zero", LocationPosition{0.004, -0.004}, 0.0, 0.0, "lumeret-latitude=0.0&lumeret-longitude=0.0"},
        {"the antimeridian", LocationPosition{-89.999, -180.0}, -90.0, -180.0,
         "lumeret-latitude=-90.0&lumeret-longitude=-180.0"},
    };
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    // The manager belongs to the shared session and not to the shell. It runs through all the
    // cases, so each new position reaches it as a move.
    session->StartLocationManager();
    auto current = std::make_shared<LMUIDescription>(Root() + "form.luid", 10, 0);
    shell.current = current;
    (*shell.FormModelForUrl(current->Url(), true))["name"] = "Orrin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LocationService::SetDevicePosition(c.device));
        MainQueue::Shared().RunPending();  // the manager reports the move
        // Leaves exactly this case's two pages in the list: entry 0 from the JSON submit and entry
        // 1 from the URL-encoded one.
        shell.pushed.clear();
        Dispatch({{"url", "save.luid"}, {"formsubmit", ""}});
        Dispatch({{"url", "save.luid"}, {"formsubmiturlencoded", ""}});
        ASSERT_EQ(shell.pushed.size(), 2u);
        const json body = json::parse(shell.pushed[0]->PostData().value_or("{}"));
        EXPECT_EQ(body["lumeret-latitude"], c.latitude);
        EXPECT_EQ(body["lumeret-longitude"], c.longitude);
        EXPECT_EQ(body["name"], "Orrin");
        EXPECT_FALSE(body.contains("_spring_security_remember_me"));
        // The fields are in name order, with the location ahead of "name", so the case's own text
        // can simply be put in front.
        EXPECT_EQ(shell.pushed[1]->PostData().value_or(""), std::string(c.encoded) + "&name=Orrin");
    }
    // A stopped manager hears of no move: the forms keep the last location it reported.
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{48.856613, 2.352222}));
    // The move must be delivered before the stop below. Otherwise the manager would be stopped
    // with the last case's position, and 48.86 and 2.35 would not be what it keeps.
    MainQueue::Shared().RunPending();
    session->StopLocationManager();
    // The device is now at 51.51, -0.13 after rounding. The check at the end still finds 48.86 and
    // 2.35, so a position read afresh at submit time would fail here.
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{51.507351, -0.127758}));
    MainQueue::Shared().RunPending();
    shell.pushed.clear();
    Dispatch({{"url", "save.luid"}, {"formsubmiturlencoded", ""}});
    ASSERT_EQ(shell.pushed.size(), 1u);
    EXPECT_EQ(shell.pushed[0]->PostData().value_or(""), "lumeret-latitude=48.86&lumeret-longitude=2.35&name=Orrin");
}

TEST(LMTestUIViewControllerTest, RotationTransformsAndDurations)
{
    // The numbers are interface orientations as in the rotation tests below, where 1 is portrait
    // and 3 and 4 are the two landscape ones. Going from 1 to 2 takes twice as long as from 1 to
    // 3, and a start from 0 takes the shorter time.
    EXPECT_DOUBLE_EQ(LMTestUIViewController::RotationSeconds(1, 2), 0.6);
    EXPECT_DOUBLE_EQ(LMTestUIViewController::RotationSeconds(1, 3), 0.3);
    EXPECT_DOUBLE_EQ(LMTestUIViewController::RotationSeconds(0, 1), 0.3);
    // In the transform's matrix b is the sine of the angle and a its cosine. A quarter turn
    // therefore has b = 1, and no turn, as in the second case, has a = 1.
    const LMAffineTransform fromLeft = LMTestUIViewController::WorkaroundTransform(4, 1);
    EXPECT_NEAR(fromLeft.b, 1.0f, 1e-5);  // +pi/2
    const LMAffineTransform same = LMTestUIViewController::WorkaroundTransform(3, 3);
    EXPECT_FLOAT_EQ(same.a, 1.0f);
}

// --- the iPhone shell ------------------------------------------------------------------------------------------

namespace {

// The touch positions in the tests depend on these rectangles. With the panel at the left of the
// window, (80, 90) is in the news tab (60 to 120 down), (80, 225) in the back button (200 to 250)
// and (80, 290) in the close button (260 to 320). Moving an item here means moving those touches.
const char* kNavSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 160, "h": 320},
    {"id": "profiletab", "type": "tab", "href": "profile.luid", "x": 0, "y": 0, "w": 160, "h": 60},
    {"id": "newstab", "type": "tab", "href": "news.luid", "x": 0, "y": 60, "w": 160, "h": 60},
    {"id": "backbutton", "type": "button", "x": 0, "y": 200, "w": 160, "h": 50},
    {"id": "closebutton", "type": "button", "x": 0, "y": 260, "w": 160, "h": 60}]})";

// Puts all the items into one group, so they are the rows of section 0 and the first of them is
// row {0, 0}, the one that TapFirstRow touches. The title is what WaitForPage looks for.
std::string Page(const std::string& title, const json& items)
{
    return json{{"meta", {{"type", "uidesc"}, {"timestamp", 1765843200}}},
                {"data", {{"title", title}, {"groups", json::array({{{"title", ""}, {"items", items}}})}}}}
        .dump();
}

std::map<std::string, std::string> ShellSkins(std::map<std::string, std::string> skins)
{
    // emplace leaves a name that is already in the map alone, so a skin given by a derived fixture
    // wins and the default fills only the gaps. Assigning with [] would overwrite the derived
    // fixture's skins.
    for (const char* name :
         {"globalnav_portrait.ltd", "globalnav_landscape.ltd", "basicnav_portrait.ltd", "basicnav_landscape.ltd"})
        skins.emplace(name, kNavSkin);
    return skins;
}

// Runs the real shell from end to end: pages are files in a scratch folder, a local server hands
// them out, and the session's UI shows them in a 480 x 320 window that tests touch. Tests open the
// UI, wait with WaitForPage, touch, and wait again; time moves only as far as the tests push it,
// by Advance and by firing timers.
class ShellTest : public ScreensTest {
protected:
    // Skins given here take the place of the navigation skins of the same name.
    explicit ShellTest(std::map<std::string, std::string> skins = {})
        : ScreensTest(ShellSkins(std::move(skins))), server_(Content())
    {
        // Has to come before any page is opened, since the addresses are built from this host and
        // the server's port differs from run to run.
        LMSocialHost::Set(server_.Base());
        // Orientation 3 is a landscape one and fits the window, which is wider than high. It is
        // why the tests below find the landscape bars on screen.
        LMPrivateSession::SharedInstance()->SetCurrentDeviceOrientation(3);
        window_ = std::make_unique<ViewLayer>(480, 320, 1.0f);
        // The UI gets a bare pointer to the window's root, so the window has to outlive the UI.
        // The destructor keeps to that order.
        LMSessionUI::SharedInstance().SetTopWindow(&window_->Root());
        LMSessionUI::SharedInstance().ShowSessionPopups(true);
        LMFetchManager::SharedInstance().StartFetching();
    }
    ~ShellTest() override
    {
        // The UI goes first, while the window its views are in still exists. Work it left on the
        // main queue is run next, and only then is the window dropped.
        LMSessionUI::ReleaseSharedInstance();
        // The challenge test scripts the network status and does not take it back itself; without
        // this its answer would carry over to the next test.
        NetworkReachability::SetScriptedStatus(-1);
        MainQueue::Shared().RunPending();
        window_.reset();
    }
    // Called while the members are being set up, so it may use nothing but content_. The pages
    // form the path the tests walk: the splash row enters as a guest, the profile row leads to the
    // friends page, and the news page is reached by its tab.
    std::string Content()
    {
        testsupport::WriteHostFile(
            content_ / "pages/splash.luid",
            Page("Splash",
                 json::array({{{"type", "text_row"}, {"text", "ENTER"}, {"href", "lumeret://activateuiasguest"}}})));
        testsupport::WriteHostFile(
            content_ / "pages/profile.luid",
            Page("Profile", json::array({{{"type", "text_row"}, {"text", "FRIENDS"}, {"href", "friends.luid"}}})));
        testsupport::WriteHostFile(content_ / "pages/friends.luid",
                                   Page("Friends", json::array({{{"type", "text_row"}, {"text", "ILSA"}}})));
        testsupport::WriteHostFile(content_ / "pages/news.luid",
                                   Page("News", json::array({{{"type", "text_row"}, {"text", "WAVE"}}})));
        return content_.Path();
    }
    // Null when no shell is the root controller, for instance before the UI is opened, so tests
    // check it before use. After a close the tests ask the session's UI about its state and leave
    // the old pointer alone.
    LMGlobalNavController* Shell()
    {
        return dynamic_cast<LMGlobalNavController*>(LMSessionUI::SharedInstance().RootViewController());
    }
    // Takes window points and turns them into the fractions of width and height that the layer
    // expects: (80, 225) becomes about (0.17, 0.70). Each tap has a new touch id, with the same
    // one for its beginning and its end.
    void TapWindow(float x, float y)
    {
        const uint32_t id = nextTouch_++;
        window_->TouchBegan(x / 480.0f, y / 320.0f, id);
        window_->TouchEnded(x / 480.0f, y / 320.0f, id);
    }
    // Waits until the shell's page on screen is the named one with its rows, animations done.
    bool WaitForPage(const std::string& title)
    {
        // Tried again and again for up to 10 seconds, since the page comes from the server on
        // another thread. Each try also fires the timers and moves the clock by a quarter second,
        // without which the slide between pages would not end.
        return RunMainQueueUntil(
            [this, title] {
                LMTimer::FireAllNow();
                Advance(0.25);
                // Looked up afresh on each try, because the shell may not be there yet or may have
                // closed. An incoming controller means that a transition is still running; the
                // title alone would not do, as the rows can arrive later.
                LMGlobalNavController* shell = Shell();
                return shell && shell->PrimaryViewController() && !shell->IncomingViewController() &&
                       shell->PrimaryViewController()->Title() == title &&
                       shell->PrimaryViewController()->Table().NumberOfRows(0) > 0;
            },
            10.0);
    }
    // A tap on the first row of the page on screen.
    void TapFirstRow()
    {
        // Needs a page on screen, so call WaitForPage first: neither the shell nor its page is
        // checked for null here.
        const Rect row = Shell()->PrimaryViewController()->Table().RectForRow({0, 0});
        // 180 across lies in the content both beside the 160 wide panel and beside the 115 wide
        // one of the status-bar skins. The row's height is used as the window's, which holds while
        // the table starts at the window's top and is not scrolled.
        TapWindow(160 + 20, row.y + row.height / 2);
        // The condition holds at the first try, so this is one pass over the main queue with the
        // timers fired in it. The two calls after it run what that pass has scheduled in turn.
        RunMainQueueUntil([] {
            LMTimer::FireAllNow();
            return true;
        });
        LMTimer::FireAllNow();
        MainQueue::Shared().RunPending();
    }

    // The order of these members matters. The server's initializer calls Content(), which writes
    // into this folder, so the folder has to be built first; at the end the server stops before
    // the folder goes.
    testsupport::ScratchFolder content_;
    PageServer server_;
    std::unique_ptr<ViewLayer> window_;
};

}  // namespace

TEST_F(ShellTest, ScriptedTouchesNavigatePagesAndTabs)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(LMSessionUI::SharedInstance().IsLumeretUIActive());
    ASSERT_TRUE(WaitForPage("Splash"));
    LMGlobalNavController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    // The dump reads: whether the user has entered, the selected tab, then the pages from the
    // oldest to the one on screen, joined by " > ".
    EXPECT_EQ(shell->DumpStack(), "signed-out tab=profiletab | splash.luid");
    EXPECT_TRUE(shell->IsFirstPageOfSession());

    TapFirstRow();  // "ENTER": the guest entry
    ASSERT_TRUE(WaitForPage("Profile"));
    // Entering starts a new history: the splash page is not below the profile page, so Back cannot
    // lead to it.
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=profiletab | profile.luid");

    TapFirstRow();  // "FRIENDS": pushed from the right
    ASSERT_TRUE(WaitForPage("Friends")) << shell->DumpStack();
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=profiletab | profile.luid > friends.luid");

    TapWindow(80, 225);  // back
    ASSERT_TRUE(WaitForPage("Profile"));
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=profiletab | profile.luid");

    TapFirstRow();
    ASSERT_TRUE(WaitForPage("Friends"));
    TapWindow(80, 90);  // the news tab: a fresh history
    ASSERT_TRUE(WaitForPage("News"));
    // Choosing a tab dropped both the profile and the friends page; a tab does not go on top of
    // the pages before it.
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=newstab | news.luid");
    LMSkinnedView* bar = shell->NavBar(true);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->DepressedButton(), std::optional<std::string>("newstab"));

    TapWindow(80, 225);  // back on the only signed-in page: nothing
    // Gives a pop that was started by mistake the chance to take effect, so the unchanged stack
    // below means something.
    MainQueue::Shared().RunPending();
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=newstab | news.luid");

    TapWindow(80, 290);  // close
    EXPECT_FALSE(LMSessionUI::SharedInstance().IsLumeretUIActive());
    // The shell's view has really left the window; the flag alone would also be false with a dead
    // view still covering the game.
    EXPECT_TRUE(window_->Root().Subviews().empty());
}

TEST_F(ShellTest, TheLocationManagerRunsWhileTheInterfaceIsOpen)
{
    // Set before the UI opens, so the manager has a position to report as soon as it is started.
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{59.329323, 18.068581}));
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    ASSERT_TRUE(
        session->SessionActivatedWithAppID("Tessary-Test", nullptr, 1.0, "screens", "ABCDEFGHIJ0123456789KLMNOPQRST"));
    EXPECT_EQ(session->GetLocationManager(), nullptr);  // not before the interface opens
    LMSessionUI::SharedInstance().ActivateLumeretUIOnTabId("profiletab");
    ASSERT_TRUE(LMSessionUI::SharedInstance().IsLumeretUIActive());
    ASSERT_NE(session->GetLocationManager(), nullptr);
    EXPECT_TRUE(session->GetLocationManager()->IsUpdating());
    EXPECT_EQ(session->GetLocationManager()->DesiredAccuracy(), 1000.0);
    ASSERT_TRUE(WaitForPage("Splash"));
    // Checked before it is read through below, since there is no location until the manager has
    // reported one.
    ASSERT_TRUE(session->CurrentLocation());
    // The session keeps the rounded value, not the device's: 59.329323 is held as 59.33 and
    // 18.068581 as 18.07. Rounding at this point means that the forms cannot send more than two
    // decimals.
    EXPECT_EQ(session->CurrentLocation()->latitude, 59.33);
    EXPECT_EQ(session->CurrentLocation()->longitude, 18.07);

    // The device moves while the interface is open: the forms follow it.
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{60.169857, 24.938379}));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(session->CurrentLocation()->latitude, 60.17);

    TapWindow(80, 290);  // close
    EXPECT_FALSE(LMSessionUI::SharedInstance().IsLumeretUIActive());
    // Closing stops the manager but does not delete it. The session keeps it, which the start
    // count of 2 after the second opening confirms.
    EXPECT_FALSE(session->GetLocationManager()->IsUpdating());
    EXPECT_EQ(session->GetLocationManager()->StopCount(), 1);
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{55.676098, 12.568337}));
    MainQueue::Shared().RunPending();
    // Still the Helsinki value: the move made after the close went unheard, as the manager was
    // stopped.
    EXPECT_EQ(session->CurrentLocation()->latitude, 60.17);

    // Opening again starts the same manager again; location services turned
    // off make the forms' location unavailable.
    LMSessionUI::SharedInstance().ActivateLumeretUIOnTabId("profiletab");
    EXPECT_TRUE(session->GetLocationManager()->IsUpdating());
    EXPECT_EQ(session->GetLocationManager()->StartCount(), 2);
    // A missing position is how the tests say that location services are off. The last known place
    // must then not be sent; the form gets the word "unavailable" for both fields.
    ASSERT_TRUE(LocationService::SetDevicePosition(std::nullopt));
    MainQueue::Shared().RunPending();
    EXPECT_FALSE(session->LocationServicesAvailable());
    LMDictionary form;
    session->AddCommonFieldsToFormModel(form);
    EXPECT_TRUE(LMDictionaryGet(form, "lumeret-latitude").IsString("unavailable"));
    EXPECT_TRUE(LMDictionaryGet(form, "lumeret-longitude").IsString("unavailable"));
}

TEST_F(ShellTest, PushesWithoutStackAndPopsRestoreTheHistory)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(WaitForPage("Splash"));
    LMGlobalNavController* found = Shell();
    ASSERT_NE(found, nullptr);
    LMGlobalNavController& shell = *found;
    const std::string root = LMSocialHost::SocialRoot();
    // With noStackPush set, the new page takes the place of the one on top: the stack was the
    // splash page and is now just the news page. The stack changes during the call, so the dump
    // needs no waiting.
    shell.PushView(std::make_shared<LMUIDescription>(root + "news.luid", 10, 0), std::nullopt, 0, true);
    EXPECT_EQ(shell.DumpStack(), "signed-out tab=profiletab | news.luid");
    // Without the flag the page goes on top of the news page, which is what the pop below has to
    // bring back.
    shell.PushView(std::make_shared<LMUIDescription>(root + "friends.luid", 10, 0), std::nullopt, 1, false);
    ASSERT_TRUE(WaitForPage("Friends"));
    shell.PopViewWithAnimation(4);
    ASSERT_TRUE(WaitForPage("News"));
    EXPECT_EQ(shell.DumpStack(), "signed-out tab=profiletab | news.luid");
    // Back on the only signed-out page closes the UI.
    TapWindow(80, 225);
    // The same touch on the only page does nothing once the user has entered, as the navigation
    // test shows. Signed out there is nowhere to go back to, so it ends the UI.
    EXPECT_FALSE(LMSessionUI::SharedInstance().IsLumeretUIActive());
}

TEST_F(ShellTest, AnInputBlockGoesUpOnceAndOneCallLiftsIt)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    LMGlobalNavController* found = Shell();
    ASSERT_NE(found, nullptr);
    LMGlobalNavController& shell = *found;
    // Blocks are not counted: the second call finds the block in place and adds nothing, and a
    // single false lifts it whatever the number of calls before.
    shell.BlockUserInput(true);
    shell.BlockUserInput(true);
    LMBlockUIViewController* block = shell.BlockController();
    ASSERT_NE(block, nullptr);
    const std::shared_ptr<View> blockView = block->GetView();
    size_t overlays = 0;
    // Counts how often the block's view itself is in the window. Two layers would leave one behind
    // after the single lift below.
    for (const auto& view : window_->Root().Subviews())
        overlays += view == blockView;
    EXPECT_EQ(overlays, 1u);
    shell.BlockUserInput(false);
    EXPECT_EQ(shell.BlockController(), nullptr);
}

TEST_F(ShellTest, AnAffiliateRedirectOpensTheLastRedirectingAddress)
{
    std::vector<std::string> opened;
    // The hook is shared by the whole process and refers to a local list, so it is taken off again
    // at the end of the test.
    UrlOpener::SetBrowser([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    LMGlobalNavController* found = Shell();
    ASSERT_NE(found, nullptr);
    LMGlobalNavController& shell = *found;
    // The chain is /a to /b to /c. The controller notes each address that redirects and stops
    // being one at the final answer.
    shell.InitiateAffiliateRedirect(server_.Base() + "/a");
    LMRedirectViewController* redirect = shell.RedirectController();
    ASSERT_NE(redirect, nullptr);
    shell.InitiateAffiliateRedirect(server_.Base() + "/c");  // ignored while one runs
    EXPECT_EQ(shell.RedirectController(), redirect);
    // The shell lets its controller go when the redirect has ended, with or without a result, so a
    // null controller is the sign that it is over.
    ASSERT_TRUE(RunMainQueueUntil([&shell] { return shell.RedirectController() == nullptr; }));
    // /b is opened, not /c, although /c is where the chain ends: the browser gets the last address
    // that answered with a redirect and follows that last step itself. The /c asked for while the
    // first was running left no trace.
    EXPECT_EQ(opened, std::vector<std::string>{server_.Base() + "/b"});

    // A link without a redirect opens nothing; a refused one neither.
    shell.InitiateAffiliateRedirect(server_.Base() + "/c");
    ASSERT_TRUE(RunMainQueueUntil([&shell] { return shell.RedirectController() == nullptr; }));
    shell.InitiateAffiliateRedirect("http://127.0.0.1:1/none");
    ASSERT_TRUE(RunMainQueueUntil([&shell] { return shell.RedirectController() == nullptr; }));
    // Still the one address from the first redirect: the direct answer of /c and the refused
    // connection added none, and both let the shell accept a new redirect.
    EXPECT_EQ(opened.size(), 1u);
    UrlOpener::SetBrowser(nullptr);
}

// --- popups ----------------------------------------------------------------------------------------------------

TEST_F(ShellTest, PopupsShowOneAtATimeInArrivalOrder)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    std::vector<std::string> shown;
    // Gives an empty text when no popup is up, so a gap between two popups shows as a wrong title
    // in the final comparison.
    auto title = [&ui] {
        LMModalPopupController* popup = ui.ActivePopup();
        return popup && popup->PopupView() ? popup->PopupView()->UIElement()->value("title", std::string())
                                           : std::string();
    };
    ui.PresentPopupNotification("one", "a");
    ui.PresentPopupNotification("two", "b");
    // Through the session as the SDK's other classes report them.
    LMPrivateSession::SharedInstance()->PresentPopupNotification("three", "c");
    // The first popup went up at once and does not count as waiting. The one that came through the
    // session is in the same queue as the one given to the UI directly.
    EXPECT_EQ(ui.WaitingPopupCount(), 2u);
    for (int step = 0; step < 3; ++step) {
        shown.push_back(title());
        EXPECT_TRUE(ui.PopupIsActive());
        // One stay plus 1.2 seconds is enough for a popup to leave and for the next to take its
        // place. The queue is run after it, so the next round's title is that of the following
        // popup.
        Advance(LMModalPopupController::kStaySeconds + 1.2);
        MainQueue::Shared().RunPending();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(ui.PopupIsActive());
}

TEST_F(ShellTest, APopupThatCannotShowDoesNotHoldTheOthers)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    // Without a window there is nothing to put a popup into, which is how this test makes showing
    // fail.
    ui.SetTopWindow(nullptr);
    ui.PresentPopupNotification("lost", "a");
    ui.PresentPopupNotification("also", "b");
    // The first failed popup has to hand on to the second and the second has to end the series. If
    // a failure left its popup active, this would wait in vain and the queue would stay blocked.
    ASSERT_TRUE(RunMainQueueUntil([&ui] { return !ui.PopupIsActive(); }, 5.0));
    EXPECT_EQ(ui.WaitingPopupCount(), 0u);
    // With a window again the next notice shows at once.
    ui.SetTopWindow(&window_->Root());
    ui.PresentPopupNotification("shown", "c");
    // No timer is fired and no queue is run before this check, so the popup must be up by the time
    // the call returns.
    EXPECT_NE(ui.ActivePopup(), nullptr);
}

TEST_F(ShellTest, ReleasingTheUIEndsANoticeShownThroughTheWorkaround)
{
    // With the popup workaround on (as the game sets it) a notice shows a
    // moment late through a controller that reports to the UI. The UI going
    // while the notice shows takes it off the window, and the notice's later
    // steps report to nothing that is gone.
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_WORKAROUND_POPUPS, LMValue::String("YES"));
    LMSessionUI::SharedInstance().PresentPopupNotification("Achievement", "Heal 400 hit points with repairs.");
    // The delay of the workaround is a timer. Firing it and then running the queue brings the
    // notice on screen without waiting.
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(window_->HasVisibleContent());

    // Done by the test itself while the notice is up; the fixture's destructor releases the UI
    // once more later.
    LMSessionUI::ReleaseSharedInstance();
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(window_->Root().Subviews().empty());
    // Goes well past the notice's stay, so that any timer or animation it left behind comes due
    // while the UI is gone.
    for (int step = 0; step < 4; ++step) {
        Advance(LMModalPopupController::kStaySeconds);
        MainQueue::Shared().RunPending();
    }
    EXPECT_TRUE(window_->Root().Subviews().empty());
    // The session is shared with the tests that follow, which expect popups without the
    // workaround.
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_WORKAROUND_POPUPS, LMValue());
}

// --- purchases -------------------------------------------------------------------------------------------------

TEST_F(DispatcherTest, APurchaseBlocksInputOnlyWhileAPaymentIsReallyQueued)
{
    PaymentQueue store;
    store.SetProducts({{"gems_small", "Small gems", 0.99, "USD"}});
    // The store never answers this payment.
    store.SetDefaultOutcome(TransactionState::Purchasing);
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->SetPaymentQueue(&store);
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_PRODUCT_IDS, LMValue::String("gems_small"));
    // A purchase is only accepted for a product the store has confirmed. The ids in the setting
    // are looked up in the background, so the links must wait for this.
    ASSERT_TRUE(RunMainQueueUntil([] { return LMSKProductInfo::SharedInstance().ProductInfoIsUpToDate(); }));

    // Not in the store's catalogue: no payment, so no block.
    EXPECT_FALSE(shell.InitiateInAppPurchaseWithUrlString("lumeret://buyvirtualcurrency?productID=gems_none"));
    EXPECT_FALSE(shell.IsPurchaseBlocking());

    // The product id in the link is percent-encoded: gems%5Fsmall has to be decoded to gems_small
    // to match the store's product. The payment is then queued and the shell asks for the block.
    EXPECT_EQ(Dispatch({{"url", "lumeret://buyvirtualcurrency?productID=gems%5Fsmall"}}),
              std::vector<std::string>{"block"});
    EXPECT_TRUE(shell.IsPurchaseBlocking());
    // No answer from the store: the time-out lifts the block.
    shell.calls.clear();
    // Firing all the timers makes the time-out happen at once; the test does not sit through the
    // real delay.
    ASSERT_TRUE(RunMainQueueUntil([this] {
        LMTimer::FireAllNow();
        return !shell.IsPurchaseBlocking();
    }));
    // One lift for the one block, and nothing else such as a dialog.
    EXPECT_EQ(shell.calls, std::vector<std::string>{"unblock"});
    // The store's users go before it does.
    LMSKTransactionHandler::ReleaseSharedInstance();
    // The store is a local variable, and the session and these shared objects were working with
    // it. They let go here, before the store ends with the test.
    LMSKProductInfo::ReleaseSharedInstance();
    session->SetPaymentQueue(nullptr);
    store.Sync();
}

// --- challenges and session dialogs -----------------------------------------------------------------------------

TEST_F(ShellTest, AChallengeIsStoredStartedAndItsResultPostedOrShown)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    const std::string root = LMSocialHost::SocialRoot();
    // The configuration id is missing, so there is no challenge to start and no address to open.
    // With it, as in the next check, the UI answers with the start page and remembers challenge 9
    // for the results below.
    EXPECT_EQ(ui.NotifyStartChallengeWithUrlString("lumeret://startchallenge?challengeID=9"), std::nullopt);
    EXPECT_EQ(ui.NotifyStartChallengeWithUrlString("lumeret://startchallenge?challengeID=9&gameConfigID=duel"),
              std::optional<std::string>(root + "challenge_start?challengeID=9"));

    // Without a dialog the signed result goes to the post queue.
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->StartPostManager();
    ASSERT_NE(session->PostManager(), nullptr);
    ui.PostChallengeResultForLastChallenge(42.5, false);
    // A reference to the manager's own list, so the size taken from it later in this test is the
    // current one.
    const auto& queued = session->PostManager()->ServerDataArray();
    ASSERT_FALSE(queued.empty());
    // rfind from position 0 compares the beginning only. The signature that follows differs with
    // its input and is left out; the score 42.5 is written with six decimals as 42.500000.
    EXPECT_EQ(queued.back()->Url().rfind(root + "challenge_result?challengeID=9&result=42.500000&sig=", 0), 0u)
        << queued.back()->Url();

    // Offline: the one-button dialog; its button posts and ends the dialog.
    NetworkReachability::SetScriptedStatus(NetworkReachability::NOT_REACHABLE);
    ui.PostChallengeResultForLastChallenge(7.0, true);
    // State 3 is the offline dialog with one button, 2 the online one that offers to open the
    // challenges, and 0 means that no session dialog is up.
    EXPECT_EQ(ui.DialogState(), 3);
    LMModalViewController* dialog = ui.SessionDialog();
    ASSERT_NE(dialog, nullptr);
    // Taken before the press, so that the later check finds exactly the one result that the button
    // posted. The dialog alone must not have posted it.
    const size_t before = queued.size();
    // Calls the button handler directly, as the dialog's skinned view would do on a touch, so the
    // test does not depend on the dialog's layout.
    dialog->SkinnedViewButtonPressed(*dialog->SkinnedView(), "button1", "button", "");
    ASSERT_TRUE(RunMainQueueUntil([this, &ui] {
        Advance(0.25);
        return ui.SessionDialog() == nullptr;
    }));
    EXPECT_EQ(session->PostManager()->ServerDataArray().size(), before + 1);

    // Online, "Yes": the challenges tab opens on the result.
    NetworkReachability::SetScriptedStatus(NetworkReachability::REACHABLE_VIA_WIFI);
    ui.PostChallengeResultForLastChallenge(7.0, true);
    EXPECT_EQ(ui.DialogState(), 2);
    // Fetched again: the offline dialog is gone by now and the old pointer with it.
    dialog = ui.SessionDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SkinnedViewButtonPressed(*dialog->SkinnedView(), "button1", "button", "");
    // The dialog first has to slide away before the UI opens, hence the clock is moved on each
    // try.
    ASSERT_TRUE(RunMainQueueUntil([this, &ui] {
        Advance(0.25);
        return ui.IsLumeretUIActive();
    }));
    EXPECT_EQ(ui.DialogState(), 0);
}

TEST_F(ShellTest, AConfirmedChallengeStartClosesTheUi)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(WaitForPage("Splash"));
    // The host answers the start page without a page: the challenge is on.
    NotificationCenter::Default().Post("tablelink", nullptr,
                                       {{"url", "lumeret://startchallenge?challengeID=9&gameConfigID=duel"}});
    LMGlobalNavController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    // The shell remembers which page starts the challenge. That lets it tell this page's empty
    // answer, which means the challenge is on, from that of another page.
    EXPECT_EQ(shell->StartChallengeUrl(), LMSocialHost::SocialRoot() + "challenge_start?challengeID=9");
    ASSERT_TRUE(RunMainQueueUntil([&ui] { return !ui.IsLumeretUIActive(); }, 10.0));
    // The configuration id is not in the page's address. It is stored on this side, where the game
    // can find what to play after the UI has closed.
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "challengeconfig").IsString("duel"));
}

// The event button keeps each touch before the button handles it, so its
// own touch-down action already sees where the touch is.
TEST_F(DispatcherTest, AnEventButtonKnowsItsTouchInsideItsOwnActions)
{
    // The button covers 100 to 150 both ways, and locations are given from its corner: a touch at
    // (110, 120) is (10, 20) in the button. The second touch, (140, 149), is just inside the lower
    // edge.
    auto button = std::make_shared<LMEventButton>(Rect{100, 100, 50, 50});
    EXPECT_FALSE(button->LastBeganTouch());
    EXPECT_FALSE(button->LastBeganLocationInButton());
    std::vector<std::string> seen;
    button->AddAction(Control::EVENT_TOUCH_DOWN, [&](Control&) {
        const std::optional<Point> at = button->LastBeganLocationInButton();
        // The "?" texts mark a touch that is not known yet. They would appear if the button ran
        // its actions before keeping the touch.
        seen.push_back(at ? "down " + std::to_string(int(at->x)) + "," + std::to_string(int(at->y)) : "down ?");
    });
    button->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [&](Control&) {
        seen.push_back(button->LastEndedTouch() ? "up " + std::to_string(button->LastEndedTouch()->id) : "up ?");
    });
    Layer().Root().AddSubview(button);
    Tap(110, 120);
    Tap(140, 149);
    EXPECT_EQ(seen, (std::vector<std::string>{"down 10,20", "up 1", "down 40,49", "up 2"}));
    // The last touch stays readable after it has ended and after the actions have run.
    EXPECT_EQ(button->LastBeganTouch()->id, 2u);
}

// Turned upside down, the shell's root is drawn and touched half a turn
// about the screen's centre: the bars' tabs are found where the player sees
// them; turned back, where they were.
TEST_F(ShellTest, TheShellFollowsTheSessionsRotationOnTheScreen)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(WaitForPage("Splash"));
    TapFirstRow();
    ASSERT_TRUE(WaitForPage("Profile"));
    LMGlobalNavController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetView()->Rotation(), 0.0f);

    LMPrivateSession& session = *LMPrivateSession::SharedInstance();
    // A rotation is reported in two steps: the first names the orientation to come, the second the
    // one that was left. The tests make both calls in this order for each turn.
    session.WillRotateToInterfaceOrientation(4, 0.3);
    session.DidRotateFromInterfaceOrientation(3);
    // Half a turn either way gives the same picture, so the sign is left open.
    EXPECT_NEAR(std::fabs(shell->GetView()->Rotation()), kPi, 1e-5);
    // The news tab at (80, 90) of the shell is at (400, 230) of the turned screen.
    TapWindow(80, 90);
    MainQueue::Shared().RunPending();
    // The touch at the tab's old place must not choose the news tab, or the shell would be drawn
    // turned but touched unturned.
    EXPECT_EQ(shell->SelectedTabId(), "profiletab");
    // Half a turn about the centre of a 480 x 320 screen takes (x, y) to (480 - x, 320 - y): 480 -
    // 80 = 400 and 320 - 90 = 230.
    TapWindow(400, 230);
    ASSERT_TRUE(WaitForPage("News"));
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=newstab | news.luid");

    session.WillRotateToInterfaceOrientation(3, 0.3);
    session.DidRotateFromInterfaceOrientation(4);
    EXPECT_EQ(shell->GetView()->Rotation(), 0.0f);
    TapWindow(80, 290);  // close
    EXPECT_FALSE(LMSessionUI::SharedInstance().IsLumeretUIActive());
}

// The status-bar look: a status panel (back and close) beside the content,
// a thin bar at the far side: the signed-out banner, then the signed-in
// navigation bar.
namespace {

// The status panel carries back and close but no tabs; the thin bar below carries the tabs but no
// buttons. Together they take 115 + 45 = 160 of the window's 480, which leaves 320 for the content
// between them.
const char* kStatusSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 115, "h": 320},
    {"id": "backbutton", "type": "button", "x": 0, "y": 200, "w": 115, "h": 50},
    {"id": "closebutton", "type": "button", "x": 0, "y": 260, "w": 115, "h": 60}]})";
const char* kThinSkin = R"({"items": [
    {"id": "background", "type": "none", "x": 0, "y": 0, "w": 45, "h": 320},
    {"id": "profiletab", "type": "tab", "href": "profile.luid", "x": 0, "y": 0, "w": 45, "h": 60},
    {"id": "newstab", "type": "tab", "href": "news.luid", "x": 0, "y": 60, "w": 45, "h": 60}]})";

// Repeats the shell with the status-bar skins. The four navigation skins are given here too,
// because the defaults would otherwise fill those names with the wide panel.
class StatusBarShellTest : public ShellTest {
protected:
    StatusBarShellTest()
        : ShellTest({{"globalstatusbar_portrait.ltd", kStatusSkin},
                     {"globalstatusbar_landscape.ltd", kStatusSkin},
                     {"basicstatusbar_portrait.ltd", kStatusSkin},
                     {"basicstatusbar_landscape.ltd", kStatusSkin},
                     {"globalnav_portrait.ltd", kThinSkin},
                     {"globalnav_landscape.ltd", kThinSkin},
                     {"basicnav_portrait.ltd", kThinSkin},
                     {"basicnav_landscape.ltd", kThinSkin}})
    {
    }
    // A bar can be missing, hidden or simply not placed in a view, and each of these counts as not
    // shown.
    static bool Shown(const LMSkinnedView* bar) { return bar && !bar->IsHidden() && bar->Superview(); }
};

}  // namespace

TEST_F(StatusBarShellTest, StatusBarsAndBannersFrameTheContentAndCarryTheBackButton)
{
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(WaitForPage("Splash"));
    LMGlobalNavController* shell = Shell();
    ASSERT_NE(shell, nullptr);
    // Signed out: the status panel and the banner, no navigation bar.
    ASSERT_TRUE(LMThemeLookups::StatusBarSkinInTheme());
    ASSERT_NE(shell->StatusBar(true), nullptr);
    EXPECT_FALSE(shell->StatusBar(true)->IsHidden());
    EXPECT_TRUE(Shown(shell->StatusBar(true)));
    EXPECT_FALSE(Shown(shell->StatusBar(false)));
    ASSERT_TRUE(Shown(shell->Banner(true)));
    // The far side begins at 480 - 45 = 435, the window's width less the thin bar's. The content
    // begins at 115, right after the status panel.
    EXPECT_EQ(shell->Banner(true)->Frame().x, 435.0f);
    EXPECT_FALSE(Shown(shell->NavBar(true)));
    EXPECT_EQ(shell->PrimaryViewController()->GetView()->Frame().x, 115.0f);

    TapFirstRow();  // "ENTER"
    ASSERT_TRUE(WaitForPage("Profile"));
    // Signed in: the banners go, the navigation bar takes the far side.
    EXPECT_EQ(shell->Banner(true), nullptr);
    EXPECT_EQ(shell->Banner(false), nullptr);
    ASSERT_TRUE(Shown(shell->NavBar(true)));
    EXPECT_EQ(shell->NavBar(true)->Frame().x, 435.0f);
    EXPECT_TRUE(Shown(shell->StatusBar(true)));
    // The portrait panel is already laid out while landscape is on screen. It lies along the
    // screen's edge, so the 115 that is the landscape panel's width is its height.
    EXPECT_EQ(shell->StatusBar(false)->Frame().height, 115.0f);

    TapFirstRow();  // "FRIENDS"
    ASSERT_TRUE(WaitForPage("Friends"));
    TapWindow(50, 225);  // back, on the status panel
    ASSERT_TRUE(WaitForPage("Profile"));
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=profiletab | profile.luid");
    // 455 is 20 points into the thin bar, which starts at 435, and 90 is in its news tab.
    TapWindow(455, 90);  // the news tab on the thin bar
    ASSERT_TRUE(WaitForPage("News"));
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=newstab | news.luid");

    // Portrait: the portrait panel under the content, the landscape one hidden.
    LMPrivateSession& session = *LMPrivateSession::SharedInstance();
    session.WillRotateToInterfaceOrientation(1, 0.3);
    session.DidRotateFromInterfaceOrientation(3);
    EXPECT_TRUE(Shown(shell->StatusBar(false)));
    EXPECT_FALSE(Shown(shell->StatusBar(true)));
    EXPECT_TRUE(Shown(shell->NavBar(false)));
    // Turned back to landscape because the close touch below is aimed at the landscape panel.
    session.WillRotateToInterfaceOrientation(3, 0.3);
    session.DidRotateFromInterfaceOrientation(1);

    TapWindow(50, 290);  // close, on the status panel
    EXPECT_FALSE(LMSessionUI::SharedInstance().IsLumeretUIActive());
}

// The phone's image picking: the row opens the platform's picker over the
// screen; the picked picture goes to the row's upload page as a 114 x 114
// JPEG and the answer page is pushed; the underlay goes 2 seconds later.
TEST_F(ShellTest, APickedImageIsPostedAndItsAnswerPageShown)
{
    std::filesystem::create_directories(sdk_.Device() + "/Pictures");
    // The picture is 40 x 70, neither square nor of the upload's size, so the 114 x 114 found on
    // the server has to come from the shell's own scaling.
    ASSERT_EQ(cairo_surface_write_to_png(Image::FromPngData(SolidPng(40, 70, 0x2080c0ff))->Surface(),
                                         (sdk_.Device() + "/Pictures/harbour.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    testsupport::WriteHostFile(
        content_ / "pages/photo.luid",
        Page("Photo",
             json::array(
                 {{{"type", "text_row"}, {"text", "PICK"}, {"href", "avatar.luid"}, {"formid", "imagesubmitalbum"}}})));
    // The upload goes to the address of this page, and the page is also the answer that the shell
    // shows afterwards.
    testsupport::WriteHostFile(content_ / "pages/avatar.luid",
                               Page("Avatar", json::array({{{"type", "text_row"}, {"text", "SAVED"}}})));
    LMSessionUI::SharedInstance().ActivateMainUIOnTabId("profiletab");
    ASSERT_TRUE(WaitForPage("Splash"));
    LMGlobalNavController* shell = Shell();
    TapFirstRow();
    ASSERT_TRUE(WaitForPage("Profile"));
    shell->PushView(std::make_shared<LMUIDescription>(LMSocialHost::SocialRoot() + "photo.luid", 10, 0), std::nullopt,
                    0, false);
    ASSERT_TRUE(WaitForPage("Photo"));
    TapFirstRow();
    // The underlay and its picker do not have to appear in the same step, so both are waited for.
    ASSERT_TRUE(
        RunMainQueueUntil([&] { return shell->ImagePickerUnderlay() && shell->ImagePickerUnderlay()->Picker(); }));
    ImagePickerController* picker = shell->ImagePickerUnderlay()->Picker();
    // The row's "imagesubmitalbum" chose this source; the dispatcher's table has the same link as
    // picker type 2.
    EXPECT_EQ(picker->SourceType(), ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM);
    EXPECT_TRUE(picker->Pick(0));
    ASSERT_NE(shell->ImagePickerUnderlay(), nullptr);
    EXPECT_EQ(shell->ImagePickerUnderlay()->Picker(), nullptr);  // dismissed at once
    ASSERT_TRUE(WaitForPage("Avatar")) << shell->DumpStack();
    // The photo page is missing from the stack: the answer page took its place, so Back leads to
    // the profile and not to the page that asked for the picture.
    EXPECT_EQ(shell->DumpStack(), "signed-in tab=profiletab | profile.luid > avatar.luid");
    // The log is filled on the server's thread, so it is waited for before its first line is read.
    ASSERT_TRUE(RunMainQueueUntil([&] { return !server_.Received().empty(); }));
    EXPECT_NE(server_.Received()[0].find("upload avatar.luid "), std::string::npos);
    EXPECT_NE(server_.Received()[0].find(" bytes jpeg 114x114"), std::string::npos);
    LMTimer::FireAllNow();
    EXPECT_EQ(shell->ImagePickerUnderlay(), nullptr);  // the underlay after its 2 seconds
}
