// The menu root's panel switching, the start menu's resume and outside
// links, the credits text reader and panel, the legal addresses and the
// interruption menu's timed pause.

#include "MenuTestSupport.h"

#include "game/menus/CreditsText.h"
#include "game/menus/HelpMenus.h"
#include "game/menus/InGameMenus.h"
#include "game/menus/LinkPanels.h"
#include "game/menus/StartMenus.h"

#include "ui/UIText.h"

using namespace menustest;

namespace {

// --- the credits text ---------------------------------------------------------------------------------------------

struct Token {
    char kind;  // 't' tag, 's' text
    std::u16string value;
    bool operator==(const Token&) const = default;
};

// Turns the reader's whole output into a list that can be compared at once. The value is copied
// into the token before the loop header calls SkipToken, so nothing here depends on what the
// reader does with its buffer afterwards. A tag comes back as narrow characters and is widened one
// by one, which lets tags and texts share one string type.
std::vector<Token> ReadAll(UICreditsHelper& reader)
{
    std::vector<Token> tokens;
    for (; !reader.IsEof(); reader.SkipToken()) {
        if (reader.IsTag()) {
            std::u16string tag;
            for (const char* p = reader.GetTag(); *p; ++p)
                tag += char16_t(*p);
            tokens.push_back({'t', tag});
        } else {
            tokens.push_back({'s', reader.GetText()});
        }
    }
    return tokens;
}

TEST(CreditsTextTest, SplitsTagsAndTextsLineByLine)
{
    struct Case {
        const char* what;
        const char16_t* text;
        std::vector<Token> tokens;
        uint32_t lines;
        const char* error;
    } cases[] = {
        {"a tag, a word, leading spaces skipped, trailing space kept",
         u"<title>Team\n  Art Team \n",
         {{'t', u"title"}, {'s', u"Team"}, {'s', u"Art Team "}},
         2,
         nullptr},
        {"an open bracket without its close", u"Word <open", {{'s', u"Word "}}, 0, "Credits syntax error. Line: 0"},
        {"a close bracket inside a text", u"\nA>B", {{'s', u"A"}}, 1, "Credits syntax error. Line: 1"},
        {"tabs and empty lines", u"\t<BR>\n\n\tx", {{'t', u"BR"}, {'s', u"x"}}, 2, nullptr},
        {"nothing", u"", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ConsoleCapture console;
        UICreditsHelper reader;
        reader.OpenText(c.text);
        EXPECT_EQ(ReadAll(reader), c.tokens);
        EXPECT_TRUE(reader.IsEof());
        EXPECT_EQ(reader.GetLine(), c.lines);
        if (c.error)
            EXPECT_TRUE(console.Contains(c.error));
        else
            EXPECT_FALSE(console.Contains("Credits syntax error"));
        // The buffer is compared with the source only for cases that read to the end without an
        // error; what it holds after a syntax error is left unchecked.
        if (!c.error) {
            EXPECT_EQ(reader.GetBuffer(), std::u16string(c.text)) << "every cut character was written back";
        }
    }
}

// Covers three edges of the reader: a tag longer than its buffer is shortened rather than refused,
// a transfer attempted while a tag is current clears the size, and Instance moves the reading
// position from one reader to another.
TEST(CreditsTextTest, LongTagsAreCutAndTransferClearsOnATag)
{
    std::u16string text = u"<";
    text.append(200, u'x');
    text += u">";
    UICreditsHelper reader;
    reader.OpenText(text.c_str());
    ASSERT_TRUE(reader.IsTag());
    EXPECT_EQ(std::string(reader.GetTag()), std::string(UICreditsHelper::kMaxTag, 'x'));

    UIText* shown = new UIText("stale", nullptr, 10);
    UIText& element = *shown;
    // The size starts at nines so that the zeros expected below can only have been written by
    // TransferText.
    Vector size(9.0f, 9.0f, 9.0f, 9.0f);
    reader.TransferText(&element, &size);
    EXPECT_EQ(size, Vector(0.0f, 0.0f, 0.0f, 0.0f));

    // Instance takes over instead of duplicating: the new reader stands on the tag, while the old
    // one reports its end and has nothing more to deliver.
    UICreditsHelper other;
    other.Instance(reader);
    EXPECT_TRUE(other.IsTag()) << "the copy took the reader over";
    EXPECT_TRUE(reader.IsEof());
    shown->Release();
}

// --- panels -------------------------------------------------------------------------------------------------------

using MenuPanelsTest = MenusTest;

TEST_F(MenuPanelsTest, ShowPanelClosesThePreviousPanelAndLeavingHidesTheRoot)
{
    root_->ShowPanel(true, "StartMenu");
    SubmenuPanel* start = root_->GetCurrentPanel();
    ASSERT_NE(start, nullptr);
    root_->ShowPanel(true, "HelpMenu");
    EXPECT_FALSE(start->IsShownFlag()) << "the start menu closed";
    EXPECT_EQ(Current(), "HelpMenu");
    SubmenuPanel* help = root_->GetCurrentPanel();
    root_->ShowPanel(true, "HelpMenu");
    EXPECT_TRUE(help->IsShownFlag()) << "showing the current panel again changes nothing";
    // An unknown name still closes the current panel and leaves the root active with no panel, so
    // GetCurrentPanel can be null while the root is active. Callers have to check for it.
    root_->ShowPanel(true, "NoSuchPanel");
    EXPECT_EQ(root_->GetCurrentPanel(), nullptr);
    EXPECT_TRUE(root_->IsActive());
    root_->ShowPanel(false, nullptr);
    EXPECT_FALSE(root_->IsActive());
    EXPECT_FALSE(root_->IsVisible());
}

// A block is a deadline on the clock: no update runs here, yet the button set to 0.5 s refuses at
// 0.4 s and accepts at 0.6 s. The state is a second condition, so a disabled button stays
// unclickable even after its block has run out.
TEST_F(MenuPanelsTest, ButtonsBlockedOrDisabledIgnoreClicks)
{
    MenuPictureButton* picture = new MenuPictureButton(3, "x", "t.dds", 0, 0, 1, 1, 10, 10);
    MenuPictureButton& button = *picture;
    button.BlockInput(0.5f);
    Advance(0.4f);
    EXPECT_FALSE(button.IsClickable());
    Advance(0.2f);
    EXPECT_TRUE(button.IsClickable());
    button.SetState(MenuButton::DISABLED);
    EXPECT_FALSE(button.IsClickable());
    button.SetState(MenuButton::HIDDEN);
    EXPECT_FALSE(button.IsVisible());
    button.SetState(MenuButton::DISABLED);
    EXPECT_TRUE(button.IsVisible()) << "a colour state shows a hidden button";
    picture->Release();
}

// The resume caption carries the session's level number in two digits, so level 3 reads 03. The
// bench gives no profile here, which is what disables the trials button.
TEST_F(MenuPanelsTest, StartMenuResumesTheSavedLevelAndOpensLinksWithoutClosing)
{
    host_.hasSave = true;
    session_.SetCurrentLevelNumber(3);
    root_->ShowPanel(true, "StartMenu");
    StartMenu* start = root_->GetStartMenu();
    EXPECT_EQ(start->GetResumeButton()->GetState(), MenuButton::MARKED);
    EXPECT_EQ(start->GetResumeButton()->GetCaptionText(), "iPhone/Menu/Start/Button_Resume 03");
    EXPECT_EQ(start->GetTrialsButton()->GetState(), MenuButton::DISABLED) << "no profile: no trials";

    Step(1.0f);
    TapButton(StartMenu::FACEBOOK);
    Step();
    EXPECT_EQ(host_.urls, std::vector<std::string>({menulinks::kMakerFacebook}));
    EXPECT_EQ(Current(), "StartMenu") << "a link leaves the menu open";

    // The switch goes to the scene the host names for its save, not to L3, the scene the levels
    // list holds for level 3.
    TapButton(StartMenu::RESUME);
    Step(0.6f);
    EXPECT_EQ(host_.scenes, std::vector<std::string>({"SavedScene"}));
}

// The same tap is tried with the score centre absent and present. TapButton sends the touch
// whatever the button's state, so the first count of 0 shows that the disabled button itself
// refuses it.
TEST_F(MenuPanelsTest, TheScoreCentreButtonOpensTheAchievementsListOnlyWhereTheGameHasOne)
{
    host_.scoreCentre = false;
    root_->ShowPanel(true, "StartMenu");
    StartMenu* start = root_->GetStartMenu();
    EXPECT_EQ(start->GetScoreCentreButton()->GetState(), MenuButton::DISABLED);
    Step(1.0f);
    TapButton(StartMenu::LEADERBOARDS);
    Step();
    EXPECT_EQ(host_.scoreCentreShown, 0);

    host_.scoreCentre = true;
    // Changing the host's answer does not touch a button already on show, and showing the current
    // panel again changes nothing, so the activation is called by hand to make the menu ask again.
    start->OnActivated();
    EXPECT_EQ(start->GetScoreCentreButton()->GetState(), MenuButton::NORMAL);
    TapButton(StartMenu::LEADERBOARDS);
    Step();
    EXPECT_EQ(host_.scoreCentreShown, 1);
    EXPECT_EQ(Current(), "StartMenu") << "the score centre opens over the start menu";
    Step(1.0f);
    EXPECT_EQ(host_.scoreCentreShown, 1) << "once per tap";
}

// The text has four lines but yields three shown ones, Code, Someone and Thanks: the <BR> adds
// none to the count.
TEST_F(MenuPanelsTest, CreditsScrollAtFiftyUnitsASecondThenReturnToHelp)
{
    CreditsPanel* credits = root_->GetCreditsPanel();
    credits->SetText(u"<HEADER>Code\n<NAME>Someone\n<BR>\nThanks");
    root_->ShowPanel(true, "CreditsPanel");
    EXPECT_EQ(credits->GetLineCount(), 3);
    const float seconds = credits->GetScrollSeconds();
    // The scroll has to last longer than crossing the frame alone takes, because the text brings a
    // height of its own.
    EXPECT_GT(seconds, CreditsPanel::kFrameHeight / CreditsPanel::kScrollSpeed);
    // The two steps bracket a wait of about 2 s after the scroll: at 1.9 s the credits are still
    // current, at 2.1 s the wait is over, and the next half second covers the change to the help
    // menu.
    Step(seconds + 1.9f);
    EXPECT_EQ(Current(), "CreditsPanel");
    Step(0.2f);
    Step(0.5f);
    EXPECT_EQ(Current(), "HelpMenu");
    EXPECT_EQ(credits->GetLineCount(), 0) << "closing deletes the lines";
    credits->SetText(nullptr);
}

// The language number picks the code in the address: 8 gives ru and 0 gives pl, while 40, beyond
// the known languages, falls back to en. The EULA stays on its English address even for language
// 8.
TEST_F(MenuPanelsTest, LegalPagesTakeTheTextLanguage)
{
    struct Case {
        uint32_t language;
        int button;
        const char* path;
    } cases[] = {
        {8, LicenseMenu::EULA, "/legalapp/mobileeula/US/en/OTHER/"},
        {8, LicenseMenu::TERMS, "/legalapp/WEBTERMS/US/ru/PC/"},
        {0, LicenseMenu::PRIVACY, "/legalapp/WEBPRIVACY/US/pl/PC/"},
        {40, LicenseMenu::TERMS, "/legalapp/WEBTERMS/US/en/PC/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LicenseMenu::DocumentAddress(c.button, c.language), std::string(LicenseMenu::kLegalServer) + c.path);

    host_.settings.language = 8;
    root_->ShowPanel(true, "LicenseMenu");
    Step(0.5f);
    TapButton(LicenseMenu::TERMS);
    // The address opens on the tap itself, with no update in between, and its language comes from
    // the host's settings, set to 8 above.
    EXPECT_EQ(host_.urls, std::vector<std::string>({std::string(LicenseMenu::kLegalServer) + cases[1].path}));
    root_->OnTouchEnd(-1, -1, false);
    Step(0.5f);
    EXPECT_EQ(Current(), "LicenseMenu") << "a tap outside leaves the legal panel open";
    TapButton(LicenseMenu::BACK);
    Step(0.4f);
    EXPECT_EQ(Current(), "OptionsMenu");
    // Back led to the options, which hold the game paused while shown. Closing the root gives that
    // pause back, as the fixture's TearDown demands.
    root_->ShowPanel(false, nullptr);
}

// Follows the menu from activation to dismissal. It lets a settle time pass before pausing, which
// falls between 0.1 s and 0.3 s here, then counts updates rather than seconds until it appears:
// two updates after the pausing one it is still hidden, and the third shows it. The clock does not
// move during that count.
TEST_F(MenuPanelsTest, InterruptionPausesAfterASettleTimeAndShowsOnTheThirdUpdate)
{
    InterruptionMenu* menu = new InterruptionMenu(screen_);
    screen_->AddChild(menu);
    menu->SetActive(true);
    EXPECT_FALSE(menu->IsPaused()) << "activation holds no frame up";
    Advance(0.1f);
    menu->Update();
    EXPECT_FALSE(menu->IsPaused());
    Advance(0.2f);
    menu->Update();
    EXPECT_TRUE(menu->IsPaused());
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused());
    menu->OnTouchBegin(menu->GetContinue()->GetHitId(), 2);
    EXPECT_EQ(menu->GetContinue()->GetTouchId(), -1) << "a touch during the countdown is ignored";
    menu->Update();
    menu->Update();
    EXPECT_FALSE(menu->IsVisible());
    menu->Update();
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_EQ(screen_->GetModalCount(), 1);
    // The same touch that was ignored during the countdown now works, and its release gives back
    // both the gameplay pause and the modal count. Either one left behind would hold up the game
    // after the menu has gone.
    menu->OnTouchBegin(menu->GetContinue()->GetHitId(), 2);
    menu->OnTouchEnd(menu->GetContinue()->GetHitId(), 2);
    EXPECT_FALSE(menu->IsActive());
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());
    EXPECT_EQ(screen_->GetModalCount(), 0);
}

}  // namespace
