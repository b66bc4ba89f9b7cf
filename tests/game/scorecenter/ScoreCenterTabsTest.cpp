// The score centre's Leaderboards, PlayerProfile, Challenges and Friends
// tabs, each on a page built here from a small recipe, driven by clicks on
// their buttons and typed characters against the demo score service on a
// local server (a port the system picks), a frame at a time on a fake clock:
// the service client polls, the tab ticks, the client's worker answers.

#include "UITestSupport.h"

#include "DemoScoreService.h"

#include "game/scorecenter/ChallengesTab.h"
#include "game/scorecenter/FriendsTab.h"
#include "game/scorecenter/HttpScoreServiceTransport.h"
#include "game/scorecenter/LeaderboardsTab.h"
#include "game/scorecenter/PlayerProfileTab.h"
#include "game/scorecenter/ScoreCenterNotifier.h"
#include "game/scorecenter/ScoreServiceClient.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "ui/UIButton.h"
#include "ui/UIClasses.h"
#include "ui/UIList.h"
#include "ui/UIRadioButtonContainer.h"
#include "ui/UIRecipe.h"
#include "ui/UIText.h"
#include "ui/UIUniTextInput.h"

#include "core/text/UnicodeTextRecord.h"

#include "platform/services/GameServices.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs real tabs against a real HTTP exchange on the local machine. SetUp stores the player's
// score, starts the demo service on its own thread and connects a client to it; MakeTab then
// builds a page from a recipe and ties tab, request, client and notifier together. A test clicks
// or sends events, calls Frames to let the answers through, and reads states and texts off the
// page. The fake clock moves only when a test writes gNow, so time-outs need no waiting. TearDown
// takes it apart in a fixed order: request, tab, page, client, server.
constexpr const char* kGameId = "test-game";
// Handed, with kGameId, to the demo service and to the client's transport alike; both ends need
// the same pair.
constexpr const char* kSecret = "test-secret";
// Rivals on the long board: more than two pages.
constexpr int kLongBoardRivals = 120;

float gNow = 0.0f;
float FakeNow()
{
    return gNow;
}

// Position comes before size here, since most nodes keep the default size and a few are moved.
UIElementRecipe* Node(UIElementRecipe* recipe, const char* name, Vector position = Vector(0, 0, 0, 1),
                      Vector size = Vector(100, 40, 0, 0))
{
    recipe->SetName(name);
    recipe->Values().size = size;
    recipe->Values().position = position;
    return recipe;
}
// The fixed height of 516 is also the y at which the second containers are placed, so they start
// right below the first.
UIElementRecipe* Element(const char* name, std::vector<UIElementRecipe*> children = {},
                         Vector position = Vector(0, 0, 0, 1))
{
    UIElementRecipe* recipe = Node(new UIElementRecipe(), name, position, Vector(1000, 516, 0, 0));
    for (UIElementRecipe* child : children)
        recipe->AddChild(child);
    return recipe;
}
UIElementRecipe* Text(const char* name)
{
    return Node(new UITextRecipe(), name);
}
// Optional children are added in the order given.
UIElementRecipe* Button(const char* name, std::vector<UIElementRecipe*> children = {})
{
    UIElementRecipe* recipe = Node(new UIButtonRecipe(), name);
    for (UIElementRecipe* child : children)
        recipe->AddChild(child);
    return recipe;
}
UIElementRecipe* Input(const char* name)
{
    return Node(new UIUniTextInputRecipe(), name, Vector(0, 0, 0, 1), Vector(400, 34, 0, 0));
}
// A list with its entry subrecipe (children named), loading icon and empty text.
UIElementRecipe* List(const char* name, const char* entryName, std::vector<UIElementRecipe*> entryChildren,
                      std::vector<UIElementRecipe*> more = {})
{
    // The entry subrecipe goes in first, then the extra children such as a pinned entry or a
    // more-entries button, then the two parts UIList finds by name.
    UIElementRecipe* list = Node(new UIListRecipe(), name, Vector(0, 60, 0, 1), Vector(1000, 400, 0, 0));
    UIElementRecipe* entry = Node(new UIElementRecipe(), entryName, Vector(0, 0, 0, 1), Vector(1000, 60, 0, 0));
    for (UIElementRecipe* child : entryChildren)
        entry->AddChild(child);
    list->AddChild(entry);
    for (UIElementRecipe* child : more)
        list->AddChild(child);
    list->AddChild(Node(new UIPictureRecipe(), UIList::kLoadingIconName));
    list->AddChild(Text(UIList::kEmptyTextName));
    return list;
}
// A preset of that name on a recipe (the colour only).
UIElementRecipe* WithPreset(UIElementRecipe* recipe, const char* presetName)
{
    auto* preset = new UIElementPreset();
    preset->SetId(presetName);
    preset->Values().color = HDRColor(90, 90, 90, 255, 1.0f);
    // The colour is set as a value and also named as an active property of the preset.
    preset->AddActiveProperty("Color");
    recipe->AddPreset(preset);
    return recipe;
}

std::string TextOf(UIElement* in, const char* name)
{
    UIElement* found = in ? in->FindElementByName(name) : nullptr;
    auto* text = dynamic_cast<UIText*>(found);
    if (!text)
        return "<none>";
    if (!text->GetLocalizationId().IsEmpty())
        return std::string("key:") + text->GetLocalizationId().c_str();
    std::string out;
    for (const char16_t* units = text->GetRenderText(); units && *units; ++units)
        out += char(*units);
    return out;
}

std::string Utf8(const char16_t* text)
{
    return ScoreServiceClient::Utf8(text);
}

// False if the parent is null, the name is not found, the element is no button, or the button
// itself refuses the click. Names recur on some pages, so pass the entry or page meant, not the
// root.
bool Click(UIElement* in, const char* name)
{
    auto* button = dynamic_cast<UIButton*>(in ? in->FindElementByName(name) : nullptr);
    return button && button->Click();
}

class ScoreCenterTabsTest : public UIAppSideTest {
protected:
    // The order matters: the score is stored before the service is made on the same path, the
    // server is bound before the client gets its address, and the connection is set before a tab
    // exists.
    void SetUp() override
    {
        RegisterUIClasses();
        gNow = 0.0f;
        ScoreCenterTab::SetClock(&FakeNow);

        // The player's best on the long board, as a played mission leaves it.
        GameServices services(GameServices::DefaultPath(folder_.Path()));
        ASSERT_TRUE(services.Open());
        int code = 0;
        std::string text;
        ASSERT_TRUE(services.Authenticate(code, text));
        // 100 * 120 - 150 = 11850 lies between Rival119 with 11900 and Rival118 with 11800, which
        // makes the player third.
        ASSERT_TRUE(services.ReportScore("Long", 100 * kLongBoardRivals - 150, code, text));

        DemoScoreService::DemoData data;
        data.playerName = "You";
        // "Long": scores 100 * n, the player between the 2nd and 3rd; "Short": three rivals.
        for (int n = kLongBoardRivals; n >= 1; --n)
            data.rivals.push_back({"Rival" + std::to_string(n), {{"Long", 100 * n}}});
        data.rivals.push_back({"Kestrel", {{"Short", 900}}});
        data.rivals.push_back({"Marrow Fen", {{"Short", 700}}});
        data.rivals.push_back({"Oddly Tern", {{"Short", 500}}});
        // On neither "Long" nor "Short", so it leaves those boards alone; it is there as a second
        // match when "kestrel" is searched.
        data.rivals.push_back({"Kestrel Junior", {{"Other", 5}}});
        data.friends = {{"Kestrel", "kestrel@example.org", 0, false}};
        // One entry has the last flag set and one has not: the direct challenges list shows just
        // Kestrel.
        data.challengers = {{"Oddly Tern", "", 12900, false}, {"Kestrel", "", 48200, true}};
        service_ =
            std::make_unique<DemoScoreService>(GameServices::DefaultPath(folder_.Path()), data, kGameId, kSecret);
        service_->Mount(server_, nullptr);
        // Binding is done on this thread so that the port is known when the client's address is
        // put together below.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind blocks until the server is stopped, hence the thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });

        client_ = std::make_unique<ScoreServiceClient>(
            std::make_unique<HttpScoreServiceTransport>("http://127.0.0.1:" + std::to_string(port_), kGameId, kSecret));
        ScoreCenterTab::SetConnection(client_.get());

        UIElementRecipe* panel = Node(new UIElementRecipe(), ScoreCenterNotifier::kSubrecipeName);
        panel->AddChild(Node(new UIPictureRecipe(), "NotifyImage"));
        panel->AddChild(Text("NotifyMessage"));
        panel->AddChild(Text("AdditionalNotifyMessage"));
        root_.AddChild(panel);
        notifier_ = new ScoreCenterNotifier(
            UIElement::CreateFromRecipeObject(&root_, nullptr, ScoreCenterNotifier::kSubrecipeName, true));
        // Starts out hidden through the flag, with no fade-out action left in its queue.
        notifier_->RaiseFlag(UIFLAG_HIDDEN);
    }
    // Whatever uses something goes before the thing it uses; changing the order leaves raw
    // pointers to destroyed objects.
    void TearDown() override
    {
        // The client watches the request by reference, so it has to let go before the tab is
        // destroyed. Two tests have already detached by then, so Detach must accept a request it
        // no longer watches.
        if (tab_ && tab_->GetRequest())
            client_->Detach(*tab_->GetRequest());
        // The tab holds raw pointers to the page and the notifier, so it goes before both.
        tab_.reset();
        if (page_)
            page_->Release();
        if (notifier_)
            notifier_->Release();
        ScoreCenterTab::SetConnection(nullptr);
        ScoreCenterTab::SetClock(nullptr);
        // The client and its worker end while the server still runs, so a call under way can still
        // be answered.
        client_.reset();
        // A stop before the server has started listening has no effect, and the join below would
        // then wait forever. A very short test can get here that early.
        while (!server_.is_running())
            std::this_thread::yield();
        server_.stop();
        // A std::thread that is still joinable when destroyed ends the program, so the join is
        // needed even if the test failed.
        thread_.join();
        UIAppSideTest::TearDown();
    }

    // The tab on a page built from the recipe, its request watched by the client.
    template <class Tab, class Request>
    Tab& MakeTab(UIElementRecipe* page, Request* request)
    {
        // The page is created from root_ by its name, so the recipe has to be added first.
        root_.AddChild(page);
        page_ = UIElement::CreateFromRecipeObject(&root_, nullptr, page->GetName().c_str(), true);
        // Attached before Init, so the client already watches the request if the tab starts one
        // there.
        client_->Attach(*request);
        auto* tab = new Tab(request);
        // The fixture owns the tab from here on; the reference returned is good until TearDown.
        tab_.reset(tab);
        tab->SetRoot(page_);
        tab->SetNotifier(notifier_);
        // Last, when root and notifier are in place: Init already fills the page, as the
        // leaderboard names are listed before any frame has run.
        tab->Init();
        return *tab;
    }
    // Frames as the score centre runs them: the client's answers go in, the
    // tab ticks, the worker answers what went out.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // What the worker fetched during Sync goes in with the next frame's Poll, so an answer
            // takes at least two frames. Sync keeps the test in step with the worker thread, so no
            // sleeping is needed.
            client_->Poll();
            tab_->Tick();
            client_->Sync();
            notifier_->Update();
        }
    }
    // Searches from the page's root, so for a name used on several subpages it is better to ask
    // the tab for its page or list.
    UIElement* Find(const char* name) const { return page_->FindElementByName(name); }
    UIList* ListOf(const char* name) const { return dynamic_cast<UIList*>(Find(name)); }
    void Type(const char* text, UIElement* focused)
    {
        // The check is that the input accepts each character as its own, not that the character is
        // stored: 126 passes here and still adds nothing to the text.
        for (; *text; ++text)
            EXPECT_TRUE(tab_->OnCharacter(int8_t(*text), focused));
    }
    // Counts from the start of the test, not since the last call, so a warning raised twice reads
    // 2.
    int Warnings(const char* key) { return log_.Count(std::string("Notify added ") + key); }

    // Declared first, so the capture is running before SetUp makes anything that could log.
    LogCapture log_;
    testsupport::ScratchFolder folder_;
    // Mounted on server_ and declared before it: members are destroyed in reverse order, so the
    // server goes before the service it calls.
    std::unique_ptr<DemoScoreService> service_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::unique_ptr<ScoreServiceClient> client_;
    UIScreenRecipe root_;
    ScoreCenterNotifier* notifier_ = nullptr;
    UIElement* page_ = nullptr;
    std::unique_ptr<ScoreCenterTab> tab_;
};

// --- Leaderboards ----------------------------------------------------------------------------------------------------

UIElementRecipe* LeaderboardsPage()
{
    // The order fixes the button indices 0 to 3, which the mode test maps to modes.
    std::vector<UIElementRecipe*> modes;
    for (const char* name : {"All", "Today", "Week", "Friends"})
        modes.push_back(WithPreset(Button(name), "selected"));
    UIElementRecipe* modeRow = Node(new UIRadioButtonContainerRecipe(), "LeaderboardModesContainer");
    for (UIElementRecipe* mode : modes)
        modeRow->AddChild(mode);
    // Makes new nodes on every call, because the pinned entry and the list's entry subrecipe each
    // need children of their own.
    auto scoreLine = [] {
        return std::vector<UIElementRecipe*>{Text("PlayerName"), Text("ScoreValue"), Text("RankValue")};
    };
    UIElementRecipe* fixed = Element("FixedEntry", scoreLine());
    UIElementRecipe* scores =
        Element("ScoresContainer",
                {Button("ShowLeaderboardsButton"), Text("CurrentLeaderboardName"), modeRow,
                 List("ScoreList", "LeaderboardsScoreEntry", scoreLine(), {fixed, Button("MoreEntriesButton")})});
    UIElementRecipe* filters =
        Element("FiltersContainer",
                {List("LeaderboardsList", "LeaderboardsListEntry",
                      {Text("LeaderboardName"), Button("LeaderboardButton"), Button("ShowScoresButton")})},
                Vector(0, 516, 0, 1));
    // Scores and filters are siblings, the filters one container height further down.
    return Element("LeaderboardsPage", {Element("LeaderboardsContainer", {scores, filters})});
}

// Boards keep the order of the names; the index is what the tests send as an event and find in the
// request.
ScoreServiceLeaderboardsConfig* Boards(std::vector<const char*> names)
{
    auto* request = new ScoreServiceLeaderboardsConfig(ScoreServiceLeaderboardsConfig::NoFile{});
    for (const char* name : names) {
        auto* board = new LeaderboardData();
        board->name = name;
        request->GetParams().leaderboards.Add(board);
    }
    return request;
}

TEST_F(ScoreCenterTabsTest, LeaderboardsPageThroughScoresWithThePlayerPinned)
{
    auto* request = Boards({"Long", "Short", "Empty"});
    LeaderboardsTab& tab = MakeTab<LeaderboardsTab>(LeaderboardsPage(), request);
    UIList* boards = ListOf("LeaderboardsList");
    ASSERT_NE(boards, nullptr);
    // Filled by Init from the request's boards, with nothing asked of the service yet.
    ASSERT_EQ(boards->GetEntryCount(), 3);
    EXPECT_EQ(TextOf(boards->GetEntry(1), "LeaderboardName"), "Short");
    EXPECT_TRUE(Find("ShowLeaderboardsButton")->IsVisible()) << "three leaderboards to choose from";

    // Activation selects board 0 by itself and asks for its first page.
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    EXPECT_EQ(tab.GetState(), LeaderboardsTab::STATE_WAITING_SCORES);
    EXPECT_EQ(TextOf(page_, "CurrentLeaderboardName"), "Long");
    Frames(6);
    ASSERT_EQ(tab.GetState(), LeaderboardsTab::STATE_IDLE);
    UIList* scores = ListOf("ScoreList");
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(scores->GetEntryCount(), 50);
    EXPECT_EQ(TextOf(scores->GetEntry(0), "PlayerName"), "Rival120");
    EXPECT_EQ(TextOf(scores->GetEntry(2), "PlayerName"), "You");
    // Index 2 is rank 3, from the stored score of 11850.
    EXPECT_EQ(TextOf(scores->GetEntry(2), "RankValue"), "3");
    ASSERT_NE(scores->GetFixedEntry(), nullptr) << "the player's own line is pinned";
    EXPECT_EQ(TextOf(scores->GetFixedEntry(), "ScoreValue"), std::to_string(100 * kLongBoardRivals - 150));
    ASSERT_NE(scores->GetMoreEntriesButton(), nullptr);
    EXPECT_TRUE(scores->GetMoreEntriesButton()->IsVisible()) << "the board holds more than a page";

    // Two clicks on the more-entries button: 100, then 150 entries of the same board and mode.
    for (int32_t wanted : {100, 150}) {
        ASSERT_TRUE(static_cast<UIButton*>(scores->GetMoreEntriesButton())->Click());
        EXPECT_EQ(tab.GetEntriesWanted(), wanted);
        Frames(6);
        // The request carries the whole number wanted, not the 50 added by the click.
        EXPECT_EQ(request->GetCurrentRequest().value, wanted);
        EXPECT_EQ(request->GetCurrentRequest().leaderboard, 0);
        EXPECT_EQ(scores->GetEntryCount(), std::min(wanted, kLongBoardRivals + 1)) << "all loaded so far";
        EXPECT_EQ(scores->GetMoreEntriesButton()->IsVisible(), wanted < kLongBoardRivals + 1);
    }

    // Fewer entries than a page: all listed, no more-entries button.
    tab.OnEvent(1);
    Frames(6);
    EXPECT_EQ(tab.GetEntriesWanted(), LeaderboardsTab::kPageSize) << "a new board starts at a page again";
    ASSERT_EQ(scores->GetEntryCount(), 3);
    EXPECT_EQ(TextOf(scores->GetEntry(2), "PlayerName"), "Oddly Tern");
    EXPECT_FALSE(scores->GetMoreEntriesButton()->IsVisible());
    // The pinned line of the board before has to go, or the player would seem to have a score
    // here.
    EXPECT_EQ(scores->GetFixedEntry(), nullptr) << "the player has no score there";

    // No entries at all: the empty text, no more-entries button.
    tab.OnEvent(2);
    Frames(6);
    EXPECT_EQ(scores->GetEntryCount(), 0);
    ASSERT_NE(scores->GetEmptyText(), nullptr);
    EXPECT_TRUE(scores->GetEmptyText()->IsVisible());
    EXPECT_FALSE(scores->GetMoreEntriesButton()->IsVisible());
}

TEST_F(ScoreCenterTabsTest, LeaderboardModeButtonsSelectTheirModes)
{
    LeaderboardsTab& tab = MakeTab<LeaderboardsTab>(LeaderboardsPage(), Boards({"Short"}));
    EXPECT_FALSE(Find("ShowLeaderboardsButton")->IsVisible()) << "one leaderboard: nothing to choose";
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    Frames(4);
    auto* modes = dynamic_cast<UIRadioButtonContainer*>(Find("LeaderboardModesContainer"));
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->GetSelectedIndex(), 0) << "the first mode is selected at the start";
    // Indexed by button: All is mode 0, Today 2, Week 3 and Friends 1. Button order and mode
    // numbers differ, so an index must not be used as a mode.
    const int32_t expected[] = {0, 2, 3, 1};
    // Button 0 is selected at the start, so it comes last; that way every click is a real change
    // and loads scores.
    for (int32_t button : {1, 3, 2, 0}) {
        ASSERT_TRUE(modes->GetButton(button)->Click());
        EXPECT_EQ(tab.GetMode(), expected[button]) << "button " << button;
        EXPECT_EQ(tab.GetState(), LeaderboardsTab::STATE_WAITING_SCORES) << "each mode loads its scores";
        Frames(4);
        // The mode has to reach the request as well; the tab's own value alone would not change
        // what is loaded.
        EXPECT_EQ(static_cast<ScoreServiceLeaderboardsConfig*>(tab.GetRequest())->GetCurrentRequest().mode,
                  expected[button]);
    }
}

// --- PlayerProfile ---------------------------------------------------------------------------------------------------

UIElementRecipe* ProfilePage()
{
    // The loading icon is outside the container that gets hidden, so it can show while the inputs
    // cannot be seen.
    return Element("ProfilePage", {Node(new UIPictureRecipe(), "LoadingIcon"),
                                   Element("ToHideContainer", {Input("PlayerName"), Input("PlayerEmail"),
                                                               Button("ProfileConfirmButton")})});
}

TEST_F(ScoreCenterTabsTest, ProfileTypedAndSavedOrRefusedWithTheServicesWarning)
{
    PlayerProfileTab& tab = MakeTab<PlayerProfileTab>(ProfilePage(), new ScoreServiceProfileRequest());
    UIUniTextInput* name = tab.GetNameInput();
    UIUniTextInput* email = tab.GetEmailInput();
    ASSERT_NE(name, nullptr);
    ASSERT_NE(email, nullptr);

    tab.OnEvent(ScoreCenterTab::kEventActivated);
    EXPECT_FALSE(Find("ToHideContainer")->IsVisible()) << "hidden while the profile loads";
    Frames(4);
    EXPECT_EQ(tab.GetState(), PlayerProfileTab::STATE_IDLE);
    EXPECT_TRUE(Find("ToHideContainer")->IsVisible());
    EXPECT_EQ(name->GetLength(), 0) << "nothing stored yet";

    // Characters 32 to 125 go in, 126 does not, 8 deletes backwards; only a focused input takes them.
    EXPECT_FALSE(tab.OnCharacter('x', nullptr));
    // '~' is 126 and is dropped, '}' is 125 and goes in, which makes "Ann}".
    Type("Ann~}", name);
    EXPECT_EQ(Utf8(name->GetInputStringUnicharPtr()), "Ann}");
    // The backspace, character 8, takes the '}' away again, and "ie" completes "Annie".
    Type("\bie", name);
    Type("ann@example.org", email);

    // Table: the texts sent and what the service's status makes of them
    // (once saved, the profile counts as saved until the tab is opened again).
    const struct {
        const char* name;
        const char* warning;  // null: saved
    } rows[] = {
        {"An", "ScoreService/USERNAME_TOO_SHORT"},
        {"Kestrel", "ScoreService/USERNAME_ALREADY_TAKEN"},
        {"Annie", nullptr},
    };
    for (const auto& row : rows) {
        // Typing appends, so without the reset the names would run together. The e-mail stays as
        // typed and goes along with every attempt.
        name->ResetInput();
        Type(row.name, name);
        ASSERT_TRUE(Click(page_, "ProfileConfirmButton"));
        // Checked before a frame runs: the click alone starts the saving and locks the inputs.
        EXPECT_EQ(tab.GetState(), PlayerProfileTab::STATE_SAVING);
        EXPECT_FALSE(name->IsInputEnabled()) << "the inputs wait for the answer";
        Frames(4);
        EXPECT_EQ(tab.GetState(), PlayerProfileTab::STATE_IDLE) << row.name;
        EXPECT_TRUE(name->IsInputEnabled());
        EXPECT_EQ(tab.IsProfileSaved(), row.warning == nullptr) << row.name;
        if (row.warning) {
            EXPECT_EQ(Warnings(row.warning), 1) << row.name;
            // Lets the shown warning go and gives it 30 s of fake time to run out, so it does not
            // stand in the way of the next row's.
            notifier_->SetSticky(false);
            gNow += 30.0f;
            Frames(2);
        }
    }

    // Opened again, the profile shows the texts the service keeps.
    tab.OnEvent(ScoreCenterTab::kEventDeactivated);
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    EXPECT_FALSE(tab.IsProfileSaved());
    Frames(4);
    EXPECT_EQ(Utf8(name->GetInputStringUnicharPtr()), "Annie");
    EXPECT_EQ(Utf8(email->GetInputStringUnicharPtr()), "ann@example.org");
}

TEST(PlayerProfileStatus, EachKnownStatusHasItsWarningAndOthersNone)
{
    EXPECT_EQ(PlayerProfileTab::WarningOf(0), nullptr);
    EXPECT_STREQ(PlayerProfileTab::WarningOf(1), "ScoreService/EMAIL_ALREADY_TAKEN");
    EXPECT_STREQ(PlayerProfileTab::WarningOf(2), "ScoreService/EMAIL_FORMAT_INVALID");
    // The statuses are single bits (1, 2, 8), looked up as whole values: 3 is 1 and 2 together and
    // finds no warning.
    EXPECT_STREQ(PlayerProfileTab::WarningOf(8), "ScoreService/USERNAME_FORMAT_INVALID");
    EXPECT_EQ(PlayerProfileTab::WarningOf(3), nullptr) << "two bits raise nothing";
}

// --- Challenges ------------------------------------------------------------------------------------------------------

UIElementRecipe* ChallengesPage()
{
    // New nodes for each list that uses them, as in the leaderboards page.
    auto playerEntry = [] { return std::vector<UIElementRecipe*>{Text("PlayerName"), Button("ChallengeButton")}; };
    std::vector<UIElementRecipe*> history;
    for (const char* name :
         {"ContenderName", "ContenderScore", "ContestantName", "ContestantScore", "WinResult", "LoseResult"})
        history.push_back(Text(name));
    history.push_back(Button("ChallengeButton"));
    // The back button sits beside the subpages, so it can show on whichever one is open. Three
    // subpages have a list of the same name, hence the tests' use of GetList with a page.
    return Element("ChallengesPage",
                   {Button("BackToChallengesButton"),
                    Element("ChallengesMain", {Button("OpenChallengesButton"), Button("DirectChallengesButton"),
                                               Button("CreateChallengeButton"), Button("ShowHistoryButton"),
                                               List("ChallengesList", "ListEntry", playerEntry())}),
                    Element("ChallengesCreate",
                            {Button("CreateOpenChallengeButton"), List("ChallengesList", "ListEntry", playerEntry())}),
                    Element("ChallengesHistory", {List("ChallengesList", "ListEntry", history)}),
                    Element("ChallengesConfirm", {Text("OpponentsNameInConfirm"), Button("ChallengeConfirmButton")}),
                    Element("ChallengesFinalResult",
                            {Text("PlayersPoints"), Text("OpponentsPoints"), Text("ResultWon"), Text("ResultLost")}),
                    Element("ChallengesSubmit")});
}

TEST_F(ScoreCenterTabsTest, ChallengeCreatedConfirmedAndListedInTheHistory)
{
    auto* request = new ScoreServiceChallengesRequest();
    ChallengesTab& tab = MakeTab<ChallengesTab>(ChallengesPage(), request);
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    Frames(3);
    EXPECT_EQ(tab.GetLoadState(), ChallengesTab::LOAD_NONE) << "nothing asked for until a button is pressed";
    EXPECT_FALSE(tab.GetPage(ChallengesTab::PAGE_CREATE)->IsVisible());

    // Open challenges are not asked again while shown; the direct ones are.
    ASSERT_TRUE(Click(page_, "OpenChallengesButton"));
    // Open challenges are what the tab starts with, so this click changes nothing and loads
    // nothing.
    EXPECT_EQ(tab.GetLoadState(), ChallengesTab::LOAD_NONE);
    ASSERT_TRUE(Click(page_, "DirectChallengesButton"));
    Frames(4);
    ASSERT_EQ(tab.GetLoadState(), ChallengesTab::LOAD_SHOWN);
    UIList* main = tab.GetList(ChallengesTab::PAGE_MAIN);
    ASSERT_NE(main, nullptr);
    // Of the two challengers set up, only Kestrel's is a direct challenge.
    ASSERT_EQ(main->GetEntryCount(), 1);
    EXPECT_EQ(TextOf(main->GetEntry(0), "PlayerName"), "Kestrel");
    ASSERT_TRUE(Click(page_, "DirectChallengesButton"));
    EXPECT_EQ(tab.GetLoadState(), ChallengesTab::LOAD_SHOWN) << "already in direct mode";

    // A new challenge: the opponents, the second one chosen, confirmed.
    ASSERT_TRUE(Click(page_, "CreateChallengeButton"));
    EXPECT_TRUE(tab.GetPage(ChallengesTab::PAGE_CREATE)->IsVisible());
    EXPECT_TRUE(Find("BackToChallengesButton")->IsVisible());
    Frames(4);
    UIList* opponents = tab.GetList(ChallengesTab::PAGE_CREATE);
    ASSERT_NE(opponents, nullptr);
    // All 124 rivals: 120 numbered ones and the four named ones.
    ASSERT_EQ(opponents->GetEntryCount(), kLongBoardRivals + 4);
    // Entry 121 is the second named rival, after Kestrel at 120. The click goes through the entry,
    // because every line has a button of that name.
    ASSERT_TRUE(Click(opponents->GetEntry(kLongBoardRivals + 1), "ChallengeButton"));
    EXPECT_EQ(tab.GetCurrentPage(), ChallengesTab::PAGE_CONFIRM);
    EXPECT_EQ(TextOf(tab.GetPage(ChallengesTab::PAGE_CONFIRM), "OpponentsNameInConfirm"), "Marrow Fen");
    // Sent as an event, since the lists' buttons are not on this page; it must not change the
    // opponent already chosen.
    tab.OnEvent(0);
    EXPECT_EQ(tab.GetCurrentPage(), ChallengesTab::PAGE_CONFIRM)
        << "an entry click on the confirmation page does nothing";
    ASSERT_TRUE(Click(page_, "ChallengeConfirmButton"));
    Frames(3);
    EXPECT_TRUE(request->IsDone()) << "the confirmation was answered";

    // The history lists it: the player (0 points) lost against the rival's best.
    ASSERT_TRUE(Click(page_, "BackToChallengesButton"));
    EXPECT_EQ(tab.GetCurrentPage(), ChallengesTab::PAGE_MAIN);
    EXPECT_FALSE(Find("BackToChallengesButton")->IsVisible());
    Frames(3);
    ASSERT_TRUE(Click(page_, "ShowHistoryButton"));
    Frames(4);
    UIList* history = tab.GetList(ChallengesTab::PAGE_HISTORY);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->GetEntryCount(), 1);
    EXPECT_EQ(TextOf(history->GetEntry(0), "ContenderName"), "You");
    EXPECT_EQ(TextOf(history->GetEntry(0), "ContestantName"), "Marrow Fen");
    // Marrow Fen's 700 on "Short" against the player's 0 makes the line a loss.
    EXPECT_EQ(TextOf(history->GetEntry(0), "ContestantScore"), "700");
    EXPECT_TRUE(history->GetEntry(0)->FindElementByName("LoseResult")->IsVisible());
    EXPECT_FALSE(history->GetEntry(0)->FindElementByName("WinResult")->IsVisible());
}

TEST_F(ScoreCenterTabsTest, HistoryShowsOnlyTheLinesBothListsHold)
{
    auto* request = new ScoreServiceChallengesRequest();
    ChallengesTab& tab = MakeTab<ChallengesTab>(ChallengesPage(), request);
    // Otherwise the client could send the request and mix the service's entries with those written
    // below.
    client_->Detach(*request);  // the test writes the answer itself
    ASSERT_TRUE(Click(page_, "ShowHistoryButton"));
    LuaUnicodeString name;
    for (const char16_t* text : {u"A", u"B", u"C"}) {
        // One record is used for all names, so it is cleared each time; the closing 0 ends the
        // text after its last character.
        name.Clear();
        for (; *text; ++text)
            name.AppendChar(*text);
        name.AppendChar(0);
        request->AddEntry(&name, 5);
    }
    // Contestants of the first two lines only: a draw and a win.
    request->AddContestant(&name, 5);
    request->AddContestant(&name, 1);
    request->MarkDone();
    // One frame is enough, as the answer is already there and the tab only has to notice it.
    Frames(1);
    UIList* history = tab.GetList(ChallengesTab::PAGE_HISTORY);
    ASSERT_NE(history, nullptr);
    // Three contenders and two contestants give min(3, 2) = 2 lines.
    ASSERT_EQ(history->GetEntryCount(), 2) << "the third contender has no contestant";
    const struct {
        bool won;
        bool lost;
    } marks[] = {{false, false}, {true, false}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(history->GetEntry(i)->FindElementByName("WinResult")->IsVisible(), marks[i].won) << i;
        EXPECT_EQ(history->GetEntry(i)->FindElementByName("LoseResult")->IsVisible(), marks[i].lost) << i;
    }
    EXPECT_EQ(request->GetChallengeResult(2), 0) << "a line either list lacks is undecided";
}

// --- Friends ---------------------------------------------------------------------------------------------------------

UIElementRecipe* FriendsPage()
{
    UIElementRecipe* display = Element(
        "FriendsDisplayContainer",
        {Button("SearchFriendsModeButton"),
         List("FriendsList", "FriendEntry", {Text("FriendName"), Text("FriendEmail"), Button("RemoveFriendButton")})});
    // The add button carries the preset the tab applies once a player is a friend, so the mark can
    // be shown.
    UIElementRecipe* search =
        Element("SearchFriendsContainer",
                {Button("ShowFriendsModeButton"), Input("SearchedPlayerLoginOrEmail"), Button("SearchButton"),
                 List("SearchResultsList", "SearchedFriendEntry",
                      {Text("SearchedFriendName"), Text("SearchedFriendEmail"),
                       WithPreset(Button("AddFriendButton"), FriendsTab::kAlreadyAddedPreset)})},
                Vector(0, 516, 0, 1));
    return Element("FriendsPage", {Element("FriendsContainer", {display, search})});
}

TEST_F(ScoreCenterTabsTest, FriendSearchedAddedAndRemoved)
{
    auto* request = new ScoreServiceFriendsRequest();
    FriendsTab& tab = MakeTab<FriendsTab>(FriendsPage(), request);
    UIUniTextInput* input = tab.GetSearchInput();
    ASSERT_NE(input, nullptr);
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_LOADING);
    Frames(4);
    ASSERT_EQ(tab.GetFriendsList()->GetEntryCount(), 1);
    EXPECT_EQ(TextOf(tab.GetFriendsList()->GetEntry(0), "FriendEmail"), "kestrel@example.org");

    tab.OnEvent(FriendsTab::kFriendsModeId);
    EXPECT_TRUE(tab.IsFriendsMode()) << "the friends view shows already: nothing happens";
    ASSERT_TRUE(Click(page_, "SearchFriendsModeButton"));
    EXPECT_FALSE(tab.IsFriendsMode());
    EXPECT_FALSE(tab.OnCharacter('e', nullptr)) << "only the focused search input takes characters";

    // One character sends nothing; more do.
    Type("k", input);
    ASSERT_TRUE(Click(page_, "SearchButton"));
    EXPECT_NE(tab.GetState(), FriendsTab::STATE_SEARCHING);
    Type("estrel", input);
    ASSERT_TRUE(Click(page_, "SearchButton"));
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_SEARCHING);
    Frames(4);
    UIList* results = tab.GetResultsList();
    ASSERT_NE(results, nullptr);
    // The search ignores case and matches part of a name, so it finds Kestrel and Kestrel Junior.
    ASSERT_EQ(results->GetEntryCount(), 2);
    EXPECT_EQ(TextOf(results->GetEntry(0), "SearchedFriendName"), "Kestrel");
    EXPECT_EQ(TextOf(results->GetEntry(1), "SearchedFriendName"), "Kestrel Junior");
    EXPECT_FALSE(results->GetEntry(0)->FindElementByName("AddFriendButton")->IsInputEnabled()) << "already a friend";
    // Kept across the adding and read again afterwards, so this relies on the tab marking the
    // existing entry and not rebuilding the results.
    UIElement* add = results->GetEntry(1)->FindElementByName("AddFriendButton");
    ASSERT_TRUE(add->IsInputEnabled());

    ASSERT_TRUE(Click(results->GetEntry(1), "AddFriendButton"));
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_ADDING);
    Frames(4);
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_IDLE);
    EXPECT_FALSE(add->IsInputEnabled()) << "added: marked and no longer pressed";

    // Back to the friends view: the new friend is listed; removing the first leaves it alone.
    ASSERT_TRUE(Click(page_, "ShowFriendsModeButton"));
    Frames(4);
    UIList* friends = tab.GetFriendsList();
    ASSERT_NE(friends, nullptr);
    ASSERT_EQ(friends->GetEntryCount(), 2);
    EXPECT_EQ(TextOf(friends->GetEntry(1), "FriendName"), "Kestrel Junior");
    // The first entry is Kestrel, the friend from SetUp; the one just added has to move up to
    // index 0.
    ASSERT_TRUE(Click(friends->GetEntry(0), "RemoveFriendButton"));
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_REMOVING);
    Frames(8);
    ASSERT_EQ(friends->GetEntryCount(), 1);
    EXPECT_EQ(TextOf(friends->GetEntry(0), "FriendName"), "Kestrel Junior");
}

TEST_F(ScoreCenterTabsTest, FriendsNotAnsweredInTimeWarnOnceAndWaitAgain)
{
    auto* request = new ScoreServiceFriendsRequest();
    FriendsTab& tab = MakeTab<FriendsTab>(FriendsPage(), request);
    // With the client no longer watching, the request is never answered and only the clock can end
    // the wait.
    client_->Detach(*request);  // no answer comes
    tab.OnEvent(ScoreCenterTab::kEventActivated);
    Frames(2);
    // The timer started at 0, so this is one second past the limit.
    gNow = ScoreCenterTab::kTimeout + 1.0f;
    Frames(1);
    EXPECT_EQ(tab.GetState(), ScoreCenterTab::kStateOffline);
    EXPECT_EQ(Warnings(ScoreCenterTab::kConnectionProblem), 1);
    Frames(1);
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_LOADING) << "waits for the friends again";
    // Two more time-outs pass. If the tab had started its timer again on going back to loading, it
    // would be offline by now.
    gNow += ScoreCenterTab::kTimeout * 2.0f;
    Frames(3);
    EXPECT_EQ(tab.GetState(), FriendsTab::STATE_LOADING) << "no second warning: the timer went with the first";
}

}  // namespace
