// The score centre from a recipe built here: the screen's tabs and their
// switches, the opening and closing animations, the Achievements tab filled
// from a score service client (or listed offline after the time-out, with
// one connection warning), the tab base's activation, and the notifier's
// message queue on a fake clock.

#include "UITestSupport.h"

#include "game/scorecenter/AchievementsTab.h"
#include "game/scorecenter/ScoreCenterNotifier.h"
#include "game/scorecenter/ScoreCenterScreen.h"
#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceClient.h"

#include "ui/UIAction.h"
#include "ui/UIButton.h"
#include "ui/UIClasses.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIRecipe.h"
#include "ui/UITabbedContainer.h"
#include "ui/UIText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a small recipe tree in code, makes a score centre screen and its notifier from it, and
// checks states, queued actions and shown texts after frames stepped by hand. SetUp registers the
// UI classes, the clock and the recipes; MakeScreen adds the connection, the screen and its
// achievements; a test then calls Show and RunFrames. Time stands still unless a test writes gNow,
// which FakeNow returns to the score centre. Clock and connection are static on ScoreCenterTab, so
// TearDown clears both before the next test.
float gNow = 0.0f;
float FakeNow()
{
    return gNow;
}

// Walks the channel's linked list of actions to its end; a channel with nothing queued gives a
// null first action and so 0.
size_t ActionCount(const UIElement& element, int channel)
{
    size_t count = 0;
    for (const UIAction* action = element.GetFirstAction(channel); action; action = action->GetNext())
        ++count;
    return count;
}

// Returns the recipe it was given, so calls can be nested straight into AddChild.
UIElementRecipe* Node(UIElementRecipe* recipe, const char* name, Vector size, Vector position = Vector(0, 0, 0, 1))
{
    recipe->SetName(name);
    recipe->Values().size = size;
    recipe->Values().position = position;
    return recipe;
}

UIElementRecipe* Text(const char* name)
{
    auto* text = new UITextRecipe();
    text->SetName(name);
    return text;
}

// A service whose answers the test writes (achievement id and share lines),
// or which refuses every call.
class ScriptedTransport : public ScoreServiceTransport {
public:
    // With refuse set, Get answers ok = false and status 0, as when no connection is made;
    // otherwise ok and status 200 with the scripted body.
    explicit ScriptedTransport(std::string body, bool refuse = false) : body_(std::move(body)), refuse_(refuse) {}
    // The argument is ignored: whatever is asked, the same reply comes back, so a script fits a
    // test with one kind of request.
    ScoreServiceReply Get(const std::string&) override
    {
        ScoreServiceReply reply;
        reply.ok = !refuse_;
        reply.status = refuse_ ? 0 : 200;
        reply.body = body_;
        reply.error = refuse_ ? "refused" : "";
        return reply;
    }

private:
    std::string body_;
    bool refuse_;
};

// Exposes the tab base's support operations.
class ProbeTab : public ScoreCenterTab {
public:
    // There is no request behind this tab; the using-declarations below make the base's operations
    // callable from a test, without a derived tab's behaviour in the way.
    ProbeTab() : ScoreCenterTab(nullptr) {}
    using ScoreCenterTab::AddControl;
    using ScoreCenterTab::CheckTimeout;
    using ScoreCenterTab::ReportOffline;
    using ScoreCenterTab::ResetContent;
    using ScoreCenterTab::StartTimer;
};

class ScoreCenterScreenTest : public UIAppSideTest {
protected:
    // The classes are registered and the clock is set before a screen exists. Recipes are found by
    // name later, so the names here have to be the constants the screen, the tab and the notifier
    // look up.
    void SetUp() override
    {
        RegisterUIClasses();
        gNow = 0.0f;
        ScoreCenterTab::SetClock(&FakeNow);
        UIElementRecipe* screen =
            Node(new UIElementRecipe(), ScoreCenterScreen::kSubrecipeName, Vector(960, 640, 0, 0));
        UIElementRecipe* tabs =
            Node(new UITabbedContainerRecipe(), ScoreCenterScreen::kTabsName, Vector(900, 560, 0, 0));
        for (int s = 0; s < ScoreCenterScreen::kSlots; ++s) {
            UIElementRecipe* slot =
                Node(new UIElementRecipe(), ScoreCenterScreen::kSlotNames[s], Vector(900, 560, 0, 0));
            // Page widths fall by 20 a slot (900, 880, 860 and so on), so no two recipe pages are
            // equally wide.
            UIElementRecipe* page =
                Node(new UIElementRecipe(), "Tab", Vector(900.0f - 20.0f * float(s), 480, 0, 0), Vector(0, 60, 0, 1));
            // Only this slot gets a list, as its tab is the one whose content is tested; the other
            // pages stay bare and serve for switching.
            if (s == ScoreCenterScreen::SLOT_ACHIEVEMENTS) {
                UIElementRecipe* list = Node(new UIListRecipe(), AchievementsTab::kListName, Vector(860, 400, 0, 0));
                UIElementRecipe* entry =
                    Node(new UIElementRecipe(), AchievementsTab::kEntryName, Vector(860, 80, 0, 0));
                for (const char* name : {"Title", "Description", "Progress"})
                    entry->AddChild(Text(name));
                entry->AddChild(Node(new UIPictureRecipe(), "Icon", Vector(64, 64, 0, 0)));
                list->AddChild(entry);
                // The loading icon and the empty text are children of the list itself, under the
                // names UIList defines for them.
                list->AddChild(Node(new UIPictureRecipe(), UIList::kLoadingIconName, Vector(32, 32, 0, 0)));
                list->AddChild(Text(UIList::kEmptyTextName));
                page->AddChild(list);
            }
            slot->AddChild(page);
            slot->AddChild(Node(new UIButtonRecipe(), "TabButton", Vector(120, 40, 0, 0)));
            tabs->AddChild(slot);
        }
        screen->AddChild(tabs);
        screen->AddChild(Node(new UIButtonRecipe(), "CloseButton", Vector(40, 40, 0, 0)));
        root_.AddChild(screen);
        // A screen recipe without the tabs container, for the test of a screen that finds none.
        root_.AddChild(Node(new UIScreenRecipe(), "NoTabs", Vector(960, 640, 0, 0)));
        // Height 90 at y = 10 are the numbers behind the notifier test: it slides 90 and waits at
        // 10 - 90 = -80.
        UIElementRecipe* panel = Node(new UIElementRecipe(), ScoreCenterNotifier::kSubrecipeName, Vector(400, 90, 0, 0),
                                      Vector(0, 10, 0, 1));
        panel->AddChild(Node(new UIPictureRecipe(), "NotifyImage", Vector(64, 64, 0, 0)));
        panel->AddChild(Text("NotifyMessage"));
        panel->AddChild(Text("AdditionalNotifyMessage"));
        root_.AddChild(panel);
    }
    // The screen goes first, while the client its tabs use still exists. The static connection is
    // a raw pointer to client_, so it is cleared before client_ is destroyed.
    void TearDown() override
    {
        // Null in the tests that make just a notifier or a bare tab.
        if (screen_)
            screen_->Release();
        ScoreCenterTab::SetConnection(nullptr);
        ScoreCenterTab::SetClock(nullptr);
        client_.reset();
        UIAppSideTest::TearDown();
    }

    // The caller has to see to the release: MakeScreen hands the notifier to the screen, other
    // tests pass it to Own.
    ScoreCenterNotifier* MakeNotifier()
    {
        return new ScoreCenterNotifier(
            UIElement::CreateFromRecipeObject(&root_, nullptr, ScoreCenterNotifier::kSubrecipeName, true));
    }
    // The screen, its achievements (Repairman, an empty slot, MilitaryNurse,
    // the invisible CovertOp), and a client when given a transport.
    void MakeScreen(std::unique_ptr<ScoreServiceTransport> transport)
    {
        // A null transport leaves the connection null, which the tabs treat as offline. Otherwise
        // the connection is set before the screen is made, so its tabs find it from the start.
        if (transport) {
            client_ = std::make_unique<ScoreServiceClient>(std::move(transport));
            ScoreCenterTab::SetConnection(client_.get());
        }
        screen_ = new ScoreCenterScreen(
            UIElement::CreateFromRecipeObject(&root_, nullptr, ScoreCenterScreen::kSubrecipeName, true),
            MakeNotifier());
        // The static_cast holds as long as the Achievements tab is given this request type. The
        // achievements go in after construction but before a test calls Show, so they are there
        // when the tab is first entered.
        auto* request = static_cast<ScoreServiceAchievementsConfig*>(
            screen_->GetController(ScoreCenterScreen::SLOT_ACHIEVEMENTS)->GetRequest());
        const struct {
            const char* id;
            bool invisible;
        } listed[] = {{"Repairman", false}, {nullptr, false}, {"MilitaryNurse", false}, {"CovertOp", true}};
        for (const auto& row : listed) {
            if (!row.id) {
                // An empty slot between two real ones: four slots are added but three entries are
                // expected in the list.
                request->GetParams().achievements.Add(nullptr);
                continue;
            }
            auto* data = new AchievementsData();
            data->achievementId = row.id;
            data->title = (std::string(row.id) + "Title").c_str();
            data->description = "Description";
            data->image.file = "Atlas";
            // The atlas has 4 by 2 tiles. The coloured picture keeps the default row, the grey one
            // takes row 1, which as a mapping offset is 1 / 2 = 0.5.
            data->image.tilesX = 4;
            data->image.tilesY = 2;
            data->grayImage = data->image;
            data->grayImage.y = 1;
            data->isInvisible = row.invisible;
            request->GetParams().achievements.Add(data);
        }
    }
    UIList* AchievementsList() const
    {
        // Null when the element is absent or is no list; the tests assert on that before using it.
        return dynamic_cast<UIList*>(screen_->FindElementByName(AchievementsTab::kListName));
    }
    // Frames of the screen (the client answering between them) until the
    // Achievements tab leaves its loading state.
    void RunFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // The screen steps before the client synchronizes, so the tab sees an answer in a
            // later pass, and a test has to allow several frames. Without a client only the screen
            // steps.
            screen_->Update();
            if (client_)
                client_->Sync();
        }
    }
    static std::string TextOf(UIElement* entry, const char* name)
    {
        auto* text = dynamic_cast<UIText*>(entry->FindElementByName(name));
        if (!text)
            return "<none>";
        if (!text->GetLocalizationId().IsEmpty())
            return std::string("key:") + text->GetLocalizationId().c_str();
        const char16_t* units = text->GetRenderText();
        std::string out;
        // Each 16-bit unit is cut down to a char, which is enough for the ASCII texts compared
        // here.
        for (; units && *units; ++units)
            out += char(*units);
        return out;
    }

    // Owns the recipe tree that screens and notifiers are created from, by name; it is a member,
    // so it outlasts the elements released in TearDown.
    UIScreenRecipe root_;
    ScoreCenterScreen* screen_ = nullptr;
    // Stays null without a transport; RunFrames and the connection both depend on that.
    std::unique_ptr<ScoreServiceClient> client_;
};

TEST_F(ScoreCenterScreenTest, RecipeWithoutTabsMakesAnEmptyHiddenScreenThatIgnoresEverything)
{
    screen_ = new ScoreCenterScreen(UIElement::CreateFromRecipeObject(&root_, nullptr, "NoTabs", true), MakeNotifier());
    EXPECT_EQ(screen_->GetTabs(), nullptr);
    EXPECT_EQ(screen_->GetNotifier(), nullptr) << "the notifier goes with the tabs";
    EXPECT_TRUE(screen_->IsHidden());
    // Show, SelectTab and Close have to return early here, as there is no container to animate or
    // switch.
    screen_->Show();
    screen_->SelectTab(2);
    screen_->Close();
    EXPECT_TRUE(screen_->IsHidden());
    EXPECT_EQ(screen_->GetCurrentTabIndex(), 0);
    // With tabs, Close queues one fade on this channel, as the next test shows; 0 means that Close
    // did nothing.
    EXPECT_EQ(ActionCount(*screen_, 3), 0u);
}

TEST_F(ScoreCenterScreenTest, TabsAreNumberedSwitchedAndAnimated)
{
    // No client is needed: switching and animation work the same while the Achievements tab is
    // offline.
    MakeScreen(nullptr);
    ASSERT_NE(screen_->GetTabs(), nullptr);
    EXPECT_TRUE(screen_->IsHidden()) << "created hidden";
    for (int s = 0; s < ScoreCenterScreen::kSlots; ++s) {
        EXPECT_EQ(screen_->GetTabIndex(ScoreCenterScreen::Slot(s)), s);
        EXPECT_EQ(screen_->GetPage(ScoreCenterScreen::Slot(s))->GetRenderSize().x, 900.0f)
            << "the reference page's size for all";
    }

    screen_->Show();
    EXPECT_FALSE(screen_->IsHidden());
    EXPECT_EQ(ActionCount(*screen_->GetTabs(), 3), 3u) << "from nothing to a line to full size";
    // Looks at the inner "Tab" element, since that is what switching shows and hides.
    auto tabVisible = [this](ScoreCenterScreen::Slot slot) {
        return screen_->GetPage(slot)->FindElementByName("Tab")->IsVisible();
    };
    EXPECT_TRUE(tabVisible(ScoreCenterScreen::SLOT_ACHIEVEMENTS));
    EXPECT_FALSE(tabVisible(ScoreCenterScreen::SLOT_FRIENDS));

    // A click on the fifth tab button switches through the container.
    ASSERT_TRUE(screen_->GetTabs()->GetButton(4)->Click());
    EXPECT_EQ(screen_->GetCurrentTabIndex(), 4);
    EXPECT_TRUE(tabVisible(ScoreCenterScreen::SLOT_FRIENDS));
    EXPECT_FALSE(tabVisible(ScoreCenterScreen::SLOT_ACHIEVEMENTS));
    EXPECT_FALSE(screen_->OnKeyChar('a')) << "no input is focused";

    screen_->SelectTab(-7);
    EXPECT_EQ(screen_->GetCurrentTabIndex(), 4) << "other negative ids do nothing";
    screen_->Close();
    // No Update runs in this test, so the three steps queued by Show have not been played. A count
    // of 3 and not 6 shows that closing replaces them instead of lining up behind them.
    EXPECT_EQ(ActionCount(*screen_->GetTabs(), 3), 3u) << "squeezed to a line, then to nothing";
    // The wait and the fade are on the screen itself, on two channels, apart from the squeeze on
    // the tabs container.
    EXPECT_EQ(ActionCount(*screen_, 0), 1u) << "a wait";
    EXPECT_EQ(ActionCount(*screen_, 3), 1u) << "then the fade-out";
}

TEST_F(ScoreCenterScreenTest, AchievementsTabListsTheServiceAnswer)
{
    // One line per achievement, id and share parted by a tab: 100 counts as unlocked, 89 shows as
    // "89%". CovertOp is left out of the answer and so stays locked.
    MakeScreen(std::make_unique<ScriptedTransport>("Repairman\t100\nMilitaryNurse\t89\n"));
    screen_->Show();
    UIList* list = AchievementsList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetLoadingIcon(), nullptr);
    EXPECT_TRUE(list->GetLoadingIcon()->IsVisible()) << "while the service answers";
    auto* tab = screen_->GetController(ScoreCenterScreen::SLOT_ACHIEVEMENTS);
    EXPECT_EQ(tab->GetState(), AchievementsTab::STATE_LOADING);

    RunFrames(6);
    ASSERT_EQ(tab->GetState(), AchievementsTab::STATE_LISTED);
    EXPECT_FALSE(list->GetLoadingIcon()->IsVisible());
    // Entries follow the order of adding with the empty slot skipped: Repairman 0, MilitaryNurse
    // 1, CovertOp 2.
    ASSERT_EQ(list->GetEntryCount(), 3) << "the empty slot lists nothing";
    EXPECT_EQ(TextOf(list->GetEntry(0), "Title"), "key:RepairmanTitle");
    EXPECT_EQ(TextOf(list->GetEntry(0), "Progress"), std::string("key:") + AchievementsTab::kUnlockedKey);
    EXPECT_EQ(TextOf(list->GetEntry(1), "Progress"), "89%");
    // An invisible achievement shows the hidden title in place of its own as long as it is locked.
    EXPECT_EQ(TextOf(list->GetEntry(2), "Title"), std::string("key:") + AchievementsTab::kHiddenTitle)
        << "the invisible one, still locked";
    // The unlocked picture is row 0 of the atlas, the locked one row 1.
    auto* unlocked = dynamic_cast<UIPicture*>(list->GetEntry(0)->FindElementByName("Icon"));
    auto* locked = dynamic_cast<UIPicture*>(list->GetEntry(1)->FindElementByName("Icon"));
    ASSERT_TRUE(unlocked && locked);
    EXPECT_EQ(unlocked->GetMappingOffset().y, 0.0f);
    EXPECT_EQ(locked->GetMappingOffset().y, 0.5f);
    EXPECT_TRUE(screen_->GetNotifier()->IsHidden()) << "no warning";
}

TEST_F(ScoreCenterScreenTest, NoAnswerWithinTheTimeOutListsOfflineWithOneWarning)
{
    // Captures from before the screen exists, so the counts below cover every warning of the test.
    LogCapture log;
    MakeScreen(std::make_unique<ScriptedTransport>("", true));
    screen_->Show();
    auto* tab = screen_->GetController(ScoreCenterScreen::SLOT_ACHIEVEMENTS);
    RunFrames(4);
    EXPECT_EQ(tab->GetState(), AchievementsTab::STATE_LOADING) << "the refused call is not reported at once";
    // The timer started at 0 when the tab was entered. The limit itself does not count: at 20 the
    // tab still waits, at 20.5 it gives up.
    gNow = 20.0f;
    RunFrames(1);
    EXPECT_EQ(tab->GetState(), AchievementsTab::STATE_LOADING) << "20 s is not past the time-out";
    gNow = 20.5f;
    RunFrames(1);
    EXPECT_EQ(tab->GetState(), ScoreCenterTab::kStateOffline);
    ScoreCenterNotifier* notifier = screen_->GetNotifier();
    EXPECT_FALSE(notifier->IsHidden());
    // A single frame both raised the warning and started its slide.
    EXPECT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_SLIDING_DOWN) << "the screen steps its notifier";
    EXPECT_EQ(log.Count("Notify added ScoreService/InternetConnectionProblem"), 1);
    UIList* list = AchievementsList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetEntryCount(), 3) << "listed, all locked";
    EXPECT_EQ(TextOf(list->GetEntry(0), "Progress"), "0%");

    // The tab entered again while the warning shows: the service is
    // unreachable, and the second warning is not queued.
    screen_->SelectTab(0);
    EXPECT_EQ(tab->GetState(), ScoreCenterTab::kStateOffline);
    EXPECT_EQ(notifier->GetMessageCount(), 0u);
    EXPECT_EQ(log.Count("Notify added"), 1);
}

TEST_F(ScoreCenterScreenTest, WithoutAClientTheTabReportsOfflineAtOnce)
{
    MakeScreen(nullptr);
    screen_->Show();
    EXPECT_EQ(screen_->GetController(ScoreCenterScreen::SLOT_ACHIEVEMENTS)->GetState(), ScoreCenterTab::kStateOffline);
    // No frame has run since Show, so the warning is still in the queue and not yet on its way
    // down.
    EXPECT_EQ(screen_->GetNotifier()->GetMessageCount(), 1u);
    UIList* list = AchievementsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetEntryCount(), 3);
}

TEST_F(ScoreCenterScreenTest, TabBaseActivationAndTimeOut)
{
    // This tab has neither notifier nor request, so the base has to manage without both.
    ProbeTab tab;
    UIElement* page = New<UIElement>();
    UIElement* inner = new UIElement();
    // HasTab depends on this child: the base looks for an element of that name under its root.
    inner->SetName("Tab");
    page->AddChild(inner);
    UIElement* control = New<UIElement>();
    tab.SetRoot(page);
    tab.AddControl(control);
    EXPECT_TRUE(tab.HasTab());

    // The return value tells whether anything changed; the first call succeeds, so a new tab
    // counts as active. The flag forces the work even if the tab is already in that state.
    EXPECT_TRUE(tab.Deactivate(false));
    EXPECT_FALSE(control->IsInputEnabled());
    EXPECT_FALSE(tab.Deactivate(false)) << "already inactive";
    EXPECT_TRUE(tab.Deactivate(true)) << "unless forced";
    EXPECT_TRUE(tab.Activate(false));
    EXPECT_TRUE(control->IsInputEnabled());
    EXPECT_FALSE(tab.Activate(false));

    // The time-out: nothing before it, nothing without a running timer.
    EXPECT_FALSE(tab.CheckTimeout(false));
    gNow = 100.0f;
    // Started at 100, the timer has run 19 s at 119 and 21 s at 121, on either side of the 20 s
    // limit.
    tab.StartTimer();
    gNow = 119.0f;
    EXPECT_FALSE(tab.CheckTimeout(false));
    gNow = 121.0f;
    EXPECT_TRUE(tab.CheckTimeout(false)) << "no notifier: still reported";
    EXPECT_FALSE(tab.IsTimerRunning());
    EXPECT_EQ(tab.GetState(), ScoreCenterTab::kStateOffline);
    // Reporting stopped the timer, so the same lapse of time cannot be reported twice.
    EXPECT_FALSE(tab.CheckTimeout(false)) << "once";
    EXPECT_TRUE(tab.ReportOffline(false)) << "no client: unreachable";
}

TEST_F(ScoreCenterScreenTest, NotifierShowsQueuedMessagesOneAfterTheOtherThenHides)
{
    ScoreCenterNotifier* notifier = MakeNotifier();
    Own(notifier);
    notifier->Hide();
    EXPECT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_IDLE);
    EXPECT_EQ(notifier->GetSlideDistance(), 90.0f);
    EXPECT_EQ(notifier->GetRestPosition().y, 10.0f - 90.0f) << "waits above the top edge";
    for (const char* message : {"one", "two", "three"})
        notifier->QueueMessage(message, "Title", "", 0, 0, 1, 1, false, false);
    notifier->ShowNotifier();
    EXPECT_FALSE(notifier->IsHidden());

    std::vector<int> states;
    int last = -1;
    // Ends when the notifier is idle; the bound of 200 steps, 50 s of fake time, keeps a stuck
    // notifier from hanging the test.
    for (int step = 0; step < 200 && notifier->GetState() != ScoreCenterNotifier::STATE_IDLE; ++step) {
        notifier->Update();
        // Records changes only, so a state that lasts several steps appears once. Starting from -1
        // makes sure the first state is recorded.
        if (notifier->GetState() != last) {
            last = notifier->GetState();
            states.push_back(last);
        }
        gNow += 0.25f;
    }
    // The states of one message. Three rounds and a closing 5 make 13 entries. The 0 between
    // messages is not STATE_IDLE, or the loop would have ended after the first one.
    const std::vector<int> once = {1, 4, 3, 0};
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back(5);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(notifier->GetMessageCount(), 0u);
    EXPECT_EQ(ActionCount(*notifier, 3), 1u) << "faded out and hidden";
}

TEST_F(ScoreCenterScreenTest, StickyMessageStaysDownUntilReleased)
{
    ScoreCenterNotifier* notifier = MakeNotifier();
    Own(notifier);
    notifier->Hide();
    // The last two flags, false in the test above, are set here, and SetSticky below adds the hold
    // from outside.
    notifier->QueueMessage("held", "Title", "", 0, 0, 1, 1, true, true);
    notifier->ShowNotifier();
    notifier->Update();
    ASSERT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_SLIDING_DOWN);
    notifier->SetSticky(true);  // as while the score centre shows under it
    gNow += 1.0f;
    notifier->Update();
    EXPECT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_HELD);
    gNow += 30.0f;
    notifier->Update();
    EXPECT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_HELD) << "long past the display time";

    // A tab that moves on releases it.
    ProbeTab tab;
    tab.SetNotifier(notifier);
    // The tab shares the notifier, and dropping its content ends the hold. The slide up begins
    // with the next Update, not inside this call.
    tab.ResetContent();
    notifier->Update();
    EXPECT_EQ(notifier->GetState(), ScoreCenterNotifier::STATE_SLIDING_UP);
}

}  // namespace
