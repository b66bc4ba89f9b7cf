// The table screen against a local social host serving a page with the
// host's own page routes: the rows drawn, the links a tap posts
// ("tablelink"), confirmations, selections, a failed load, and contacts
// that go only with permission and only as the player chose.

#include "ScreensTestSupport.h"

#include "PageRoutes.h"

#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMMainNavControllerInterface.h"

#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/ContactsReader.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include "engine/core/files/TestSupport.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <thread>

using nlohmann::json;

namespace {

const char* kDemoPage = R"({"meta": {"type": "uidesc", "timestamp": 1765843200}, "data": {
    "title": "Demo",
    "groups": [
      {"title": "First", "items": [
        {"type": "text_row", "text": "HELLO"},
        {"type": "link_row", "text": "FRIENDS", "href": "friends.luid", "action": "news.luid", "flags": "no_stack_push"},
        {"type": "text_row", "text": "CAMERA", "formid": "imagesubmitcamera", "href": "x"},
        {"type": "text_row", "text": "PRODUCT", "productID": "com.unknown.gems", "href": "y"}
      ]},
      {"title": "Second", "items": [
        {"type": "text_row", "text": "SURE", "href": "lumeret://delete", "yesnoconfirm": "Really?"},
        {"type": "text_row", "text": "PICK", "href": "lumeret://selectitem", "formid": "pick"},
        {"type": "text_row", "text": "ALL", "href": "lumeret://selectall"},
        {"type": "text_row", "text": "SHARE", "href": "lumeret://invite", "formid": "submitcontacts"}
      ]}
    ]}})";

// The social host's page routes on a free port of this machine.
class PageServer {
public:
    explicit PageServer(const std::string& content)
    {
        AddPageRoutes(server_, content);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening loop runs would leave it running for good.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~PageServer()
    {
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

class Shell : public LMMainNavControllerInterface {
public:
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController&) override { ++loaded; }
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) override { ++failed; }
    void LoadUiDescription() override {}
    void PopViewWithAnimation(int animation) override { pops.push_back(animation); }
    int loaded = 0;
    std::vector<int> pops;
    int failed = 0;
};

class Consent : public LMContactsConsent {
public:
    void ChooseContactsToShare(const json& contacts, std::function<void(std::vector<std::string>)> answer) override
    {
        offered.push_back(contacts);
        answer(choice);
    }
    std::vector<std::string> choice;
    std::vector<json> offered;
};

class TableScreenTest : public ScreensTest {
protected:
    TableScreenTest() : content_(), server_(Content())
    {
        LMSocialHost::Set(server_.Base());
        NotificationCenter::Default().AddObserver(this, "tablelink", nullptr,
                                                  [this](const Notification& n) { links.push_back(n.userInfo); });
    }
    ~TableScreenTest() override
    {
        NotificationCenter::Default().RemoveObserver(this);
        if (screen)
            screen->WillDealloc();
        screen.reset();
        ContactsReader::SetPermissionPrompt(nullptr);
    }
    std::string Content()
    {
        testsupport::WriteHostFile(content_ / "pages/demo.luid", kDemoPage);
        return content_.Path();
    }
    // Opens the served page and waits until it is shown.
    void Open(const std::string& name = "demo.luid")
    {
        auto page = std::make_shared<LMUIDescription>(LMSocialHost::SocialRoot() + name, 10, 0);
        screen = std::make_shared<LMGenericTableViewController>(page, nullptr, &shell, "", "", false);
        screen->SetContactsConsent(&consent);
        Layer().Root().AddSubview(screen->GetView());
        LMFetchManager::SharedInstance().StartFetching();
        ASSERT_TRUE(RunMainQueueUntil([this] { return shell.loaded > 0; }));
    }
    // Taps the row's text (left of any button) and waits for the posted link when one is due.
    void TapRow(int section, int row)
    {
        const Rect rect = screen->Table().RectForRow({section, row});
        Tap(rect.x + 20, rect.y + rect.height / 2 - screen->Table().ContentOffset().y);
    }
    // A one-finger stroke from (x0, y) to (x1, y + dy) in layer points, in steps of 10 points.
    void Stroke(float x0, float y, float x1, float dy = 0.0f)
    {
        const uint32_t id = nextTouch_++;
        const int steps = std::max({1, int(std::abs(x1 - x0) / 10.0f), int(std::abs(dy) / 10.0f)});
        Layer().TouchBegan(x0 / 320.0f, y / 480.0f, id);
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            Layer().TouchMoved((x0 + (x1 - x0) * t) / 320.0f, (y + dy * t) / 480.0f, id);
        }
        Layer().TouchEnded(x1 / 320.0f, (y + dy) / 480.0f, id);
    }
    bool WaitForLinks(size_t count)
    {
        return RunMainQueueUntil(
            [this, count] {
                LMTimer::FireAllNow();
                return links.size() >= count;
            },
            10.0);
    }

    testsupport::ScratchFolder content_;
    PageServer server_;
    Shell shell;
    Consent consent;
    std::shared_ptr<LMGenericTableViewController> screen;
    std::vector<json> links;
};

}  // namespace

TEST_F(TableScreenTest, AServedPageFillsTheTableAndATapPostsItsLink)
{
    EXPECT_TRUE(screen == nullptr);
    Open();
    EXPECT_EQ(screen->Title(), "Demo");
    EXPECT_FALSE(screen->IsShowingLoadingView());
    // The camera row and the unknown product are gone.
    TableView& table = screen->Table();
    ASSERT_EQ(table.NumberOfSections(), 2);
    EXPECT_EQ(table.NumberOfRows(0), 2);
    EXPECT_EQ(table.NumberOfRows(1), 4);

    // Drawn: the theme's table colour, the first row's white text in its row.
    const ViewLayerPicture& picture = Draw();
    const Rect first = table.RectForRow({0, 0});
    EXPECT_EQ(PixelAt(picture, 315, int(first.y) + 2).r, 0x10);
    EXPECT_GT(CountNear(picture, 10, int(first.y), 200, int(first.MaxY()), {255, 255, 255}), 40);
    const Rect second = table.RectForRow({0, 1});
    EXPECT_GT(CountNear(picture, 10, int(second.y), 200, int(second.MaxY()), {0xf0, 0xb4, 0x3c}), 40);
    EXPECT_EQ(CountNear(picture, 260, int(second.y), 320, int(second.MaxY()), {0x20, 0xc0, 0x40}, 4), 60 * 40);

    // A tap on the link row's text: its "href" as a link record, a moment later.
    TapRow(0, 1);
    EXPECT_TRUE(links.empty());
    ASSERT_TRUE(WaitForLinks(1));
    EXPECT_EQ(links[0]["url"], "friends.luid");
    EXPECT_EQ(links[0]["sourceurl"], LMSocialHost::SocialRoot() + "demo.luid");
    EXPECT_EQ(links[0]["nostackpush"], "");
    EXPECT_EQ(links[0]["rect"], "{{0, 62}, {320, 40}}");
    // Its button posts the button's own link at once.
    Tap(290, second.y + 20);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1]["url"], "news.luid");
    // A row without a link posts nothing.
    TapRow(0, 0);
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    EXPECT_EQ(links.size(), 2u);
}

TEST_F(TableScreenTest, OnATabletASwipeOverTheTableGoesBackAndNeverOpensTheRowUnderIt)
{
    DeviceInfo::Current().idiom = DeviceInfo::IDIOM_PAD;
    ASSERT_TRUE(LMPrivateSession::SharedInstance()->IsRunningOniPad());
    Open();
    ASSERT_TRUE(screen->HasSwipeGestures());
    const Rect row = screen->Table().RectForRow({0, 1});  // the link row
    const float y = row.y + row.height / 2;
    // Left pops with animation 5, right with 4; a short stroke or a drag up and down is no swipe.
    Stroke(240, y, 60);  // clear of the row's button, which acts as soon as it is touched
    Stroke(40, y, 250);
    Stroke(200, y, 170);
    Stroke(160, y + 100, 160, -90);
    EXPECT_EQ(shell.pops, (std::vector<int>{5, 4}));
    // The swiped link row posted nothing: a tap on it afterwards is the one link.
    TapRow(0, 1);
    ASSERT_TRUE(WaitForLinks(1));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["url"], "friends.luid");
}

TEST_F(TableScreenTest, OnAPhoneSwipesAreNoGesture)
{
    ASSERT_FALSE(LMPrivateSession::SharedInstance()->IsRunningOniPad());
    Open();
    EXPECT_FALSE(screen->HasSwipeGestures());
    const Rect row = screen->Table().RectForRow({0, 0});
    Stroke(280, row.y + row.height / 2, 100);
    EXPECT_TRUE(shell.pops.empty());
}

TEST_F(TableScreenTest, ADownloadedImageReplacesItsPlaceholder)
{
    const std::string image = LMSocialHost::SocialRoot() + "images/dot.png";
    testsupport::WriteHostFile(content_ / "pages/images/dot.png", SolidPng(8, 8, 0xc0602080));
    testsupport::WriteHostFile(content_ / "pages/pictures.luid",
                               R"({"meta": {"type": "uidesc"}, "data": {"groups": [{"items": [
                                   {"type": "image_row", "pic": ")" +
                                   image + R"(", "impression": ["shown", 3]}]}]}})");
    Open("pictures.luid");
    const Rect row = screen->Table().RectForRow({0, 0});
    const int top = int(row.y) + 10;
    // The theme's placeholder while the image is fetched; then the image, half transparent over the table's colour.
    EXPECT_EQ(CountNear(Draw(), 10, top, 50, top + 40, {0x20, 0x40, 0xc0}, 4), 40 * 40);
    EXPECT_FALSE(screen->RowReadyForDisplay());
    ASSERT_TRUE(RunMainQueueUntil([&] {
        return CountNear(Draw(), 10, top, 50, top + 40, {(0xc0 + 0x10) / 2, (0x60 + 0x20) / 2, (0x20 + 0x30) / 2}, 4) ==
               40 * 40;
    }));
    EXPECT_TRUE(screen->RowReadyForDisplay());
}

TEST_F(TableScreenTest, ConfirmationsAndSelections)
{
    Open();
    TapRow(1, 0);  // "Really?"
    ASSERT_NE(screen->Dialog(), nullptr);
    EXPECT_EQ(screen->PendingConfirmedUrl(), std::optional<std::string>("lumeret://delete"));
    screen->Dialog()->SkinnedViewButtonPressed(*screen->Dialog()->SkinnedView(), "button2", "button", "");
    Advance(0.3);
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(links.empty());  // "No"
    TapRow(1, 0);
    screen->Dialog()->SkinnedViewButtonPressed(*screen->Dialog()->SkinnedView(), "button1", "button", "");
    Advance(0.3);
    ASSERT_TRUE(WaitForLinks(1));
    EXPECT_EQ(links[0]["url"], "lumeret://delete");

    // Select one swaps 0 and 1 (a missing value becomes 1); select all turns numbers into 1.
    (*screen->FormModel())["name"] = "Orrin";
    (*screen->FormModel())["other"] = 0;
    TapRow(1, 1);
    EXPECT_EQ((*screen->FormModel())["pick"], 1);
    MainQueue::Shared().RunPending();
    TapRow(1, 1);
    EXPECT_EQ((*screen->FormModel())["pick"], 0);
    MainQueue::Shared().RunPending();
    TapRow(1, 2);
    EXPECT_EQ(*screen->FormModel(), json({{"name", "Orrin"}, {"other", 1}, {"pick", 1}}));
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    EXPECT_EQ(links.size(), 1u);  // handled here, never posted
}

TEST_F(TableScreenTest, ALoadWithNoConnectionSendsTheShellBack)
{
    Open();
    screen->FetchUpdateNotification({{"status", 0}});
    ASSERT_NE(screen->Dialog(), nullptr);
    EXPECT_EQ(screen->PendingConfirmedUrl(), std::optional<std::string>("lumeret://goback"));
    screen->Dialog()->SkinnedViewButtonPressed(*screen->Dialog()->SkinnedView(), "button1", "button", "");
    Advance(0.3);
    EXPECT_EQ(shell.failed, 1);
    // A notification about another page changes nothing.
    screen->FetchUpdateNotification({{"url", "http://elsewhere/lite/x.luid"}, {"status", 3}});
    EXPECT_EQ(shell.failed, 1);
}

TEST_F(TableScreenTest, ContactsGoOnlyWithPermissionAndOnlyThoseChosen)
{
    testsupport::WriteHostFile(ContactsReader::Folder() + "/Contacts.vcf",
                               "BEGIN:VCARD\nN:Marrow;Ilsa\nEMAIL;TYPE=home:ilsa@example.test\nEND:VCARD\n"
                               "BEGIN:VCARD\nFN:Dunstan\nEMAIL:dun@example.test\nEND:VCARD\n");
    int asked = 0;
    bool grant = false;
    ContactsReader::SetPermissionPrompt([&] {
        ++asked;
        return grant;
    });
    Open();
    // Refused: asked once, nothing read, nobody asked to choose, the link goes without contacts.
    TapRow(1, 3);
    ASSERT_TRUE(WaitForLinks(1));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(consent.offered.empty());
    EXPECT_FALSE(screen->FormModel()->contains("contacts"));
    EXPECT_EQ(links[0]["formsubmit"], "");
    TapRow(1, 3);
    ASSERT_TRUE(WaitForLinks(2));
    EXPECT_EQ(asked, 1);  // the answer is kept

    // Granted: the player chooses one of the two.
    ContactsReader::ResetAuthorization();
    grant = true;
    consent.choice = {"dun@example.test"};
    TapRow(1, 3);
    ASSERT_TRUE(WaitForLinks(3));
    ASSERT_EQ(consent.offered.size(), 1u);
    EXPECT_EQ(consent.offered[0], json({"ilsa@example.test", "dun@example.test"}));
    EXPECT_EQ((*screen->FormModel())["contacts"], json({"dun@example.test"}));
    // Choosing none sends none.
    consent.choice.clear();
    TapRow(1, 3);
    ASSERT_TRUE(WaitForLinks(4));
    EXPECT_FALSE(screen->FormModel()->contains("contacts"));
}

TEST_F(TableScreenTest, GameCenterFriendsGoWithTheForm)
{
    testsupport::ScratchFolder folder;
    GameServices services(folder / "gc.db");
    ASSERT_TRUE(services.Open());
    services.SetSignInAccepted(true);
    int code = 0;
    std::string text;
    ASSERT_TRUE(services.Authenticate(code, text));
    ASSERT_TRUE(services.SetFriends({{"G:0002", "Ilsa"}, {"G:0003", "Dunstan"}}));
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->SetGameServices(&services);
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_GAME_CENTER, LMValue::String("YES"));
    testsupport::WriteHostFile(content_ / "pages/gc.luid", R"({"meta": {"type": "uidesc"}, "data": {"groups": [
        {"title": "", "items": [{"type": "text_row", "text": "SYNC", "href": "sync.luid",
                                 "formid": "getGameCenterFriends"}]}]}})");
    Open("gc.luid");
    TapRow(0, 0);
    ASSERT_TRUE(WaitForLinks(1));
    EXPECT_EQ(links[0].value("url", ""), "sync.luid");
    EXPECT_TRUE(links[0].contains("formsubmit"));
    EXPECT_EQ((*screen->FormModel())["gcfriends"], (json{{"G:0002", "Ilsa"}, {"G:0003", "Dunstan"}}));
    session->SetGameServices(nullptr);
}
