// The main screen without a renderer: the layouts of the camera modes, the
// routing of touch-downs and released taps, modal pauses, the trigger text
// box, the HQ panel's plug-in place and the saved state.

#include "engine/scene/SceneTestSupport.h"

#include "game/hud/AbilityButtons.h"
#include "game/hud/HQPanelBase.h"
#include "game/hud/HUDButtons.h"
#include "game/hud/HUDTextBoxes.h"
#include "game/hud/HealthBars.h"
#include "game/hud/InWorldMarkers.h"
#include "game/hud/InfoPanel.h"
#include "game/hud/MainScreen.h"
#include "game/hud/ScoreBar.h"
#include "game/hud/TargeterOverlay.h"
#include "game/hud/TriggerTextBox.h"
#include "game/hud/WinLostPanel.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"

#include "Engine/loop/Game.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Names of the played sounds in order. The recorder is a free function without access to the
// fixture, so the list is shared by the tests and MainScreenTest::SetUp empties it.
std::vector<std::string> gSounds;

void RecordSound(const char* entry)
{
    gSounds.push_back(entry);
}

// Counts exact matches since the list was last cleared, so a test that wants the sounds of one
// step clears it first.
int Played(const char* entry)
{
    return int(std::count(gSounds.begin(), gSounds.end(), entry));
}

// The engine time the screen sees. It stands still until a test adds to it, which makes each delay
// exact and independent of real time.
Time gFakeNow;

Time FakeClock()
{
    return gFakeNow;
}

// Stands in for the game behind the screen: it keeps the fast-forward bits, counts view toggles
// and answers them with a mode the test picks.
class FakeHost : public MainScreenHost {
public:
    // Bits are set for 1 and cleared for other values, and bits not named in the call stay as they
    // are. Starting from 0, on = 1 with bits 4 gives 4, and on = 0 with bits 4 gives 0 again.
    void SetFastForward(int on, uint32_t bits) override
    {
        if (on == 1)
            mask |= bits;
        else
            mask &= ~bits;
    }
    // The returned mode tells the screen whether the toggle entered or left the tactical view.
    int ToggleTacticalView() override
    {
        ++toggles;
        return nextMode;
    }
    bool CanSquadMove() const override { return true; }
    void AddUsageCount(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void UnlockAchievement(const char*) override {}

    uint32_t mask = 0;
    int toggles = 0;
    int nextMode = 2;
};

// An HQ panel that records what the screen asks of it.
class FakeHQPanel : public HQPanelBase {
public:
    // The panel is created inside the MainScreen constructor, out of the fixture's reach, so the
    // newest one leaves its address here. It does not own the panel.
    static inline FakeHQPanel* last = nullptr;
    FakeHQPanel() { last = this; }
    void OnTouchDown(uint32_t elementId, uint32_t) override { touchDowns.push_back(elementId); }
    // The id is signed and wider than an element id because the back request arrives as a tap on
    // -1.
    void OnTap(int64_t elementId) override { taps.push_back(elementId); }
    void Update() override { ++updates; }
    void FlashSlots() override { ++flashes; }
    void SetBuyBlocked(bool blocked) override { blocks[0] = blocked; }
    void SetSellBlocked(bool blocked) override { blocks[1] = blocked; }
    void SetUpgradeBlocked(bool blocked) override { blocks[2] = blocked; }
    // Slot 3 holds "active" where the other three hold "blocked", so its resting value is true.
    void SetExitButtonActive(bool active) override { blocks[3] = active; }
    // Must agree with the initial values of blocks below.
    void Reset() override { blocks[0] = blocks[1] = blocks[2] = false, blocks[3] = true; }
    bool LeavesRoomForHint() const override { return true; }
    // Writes one byte per slot, four in all, in index order; after a failed write the remaining
    // ones are not attempted.
    bool SaveState(FileWriter& out) const override
    {
        bool ok = true;
        for (bool b : blocks)
            ok = ok && out.WriteValue(uint8_t(b));
        return ok;
    }
    // Reads the bytes in the order SaveState wrote them, takes a nonzero byte as true, and gives
    // up at the first one that cannot be read.
    bool LoadState(FileReader& in) override
    {
        for (bool& b : blocks) {
            uint8_t v = 0;
            if (!in.ReadValue(v))
                return false;
            b = v != 0;
        }
        return true;
    }

    std::vector<uint32_t> touchDowns;
    std::vector<int64_t> taps;
    int updates = 0;
    int flashes = 0;
    // Buy, sell and upgrade blocked, then exit button active.
    bool blocks[4] = {false, false, false, true};
};

// Matches the creator hook of MainScreen. The new panel belongs to the screen, and the fixture
// finds it through FakeHQPanel::last.
HQPanelBase* MakeFakePanel(MainScreen&)
{
    return new FakeHQPanel();
}

// An element counts as shown only with no hide pending against it and its own visible flag set; a
// null element counts as not shown.
bool Shown(const HUDElement* element)
{
    return element && element->GetHideCount() == 0 && element->IsVisible();
}

// Builds a MainScreen on fakes for the host, the HQ panel, the engine clock and the sound player.
// TearDown doubles as a check made after each test: releasing the screen must give back the layout
// size and the clocks.
class MainScreenTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gSounds.clear();
        SetHUDSoundPlayer(RecordSound);
        // The creator and the clock are installed before the constructor runs, which already calls
        // the creator.
        MainScreen::SetHQPanelCreator(MakeFakePanel);
        MainScreen::SetEngineClock(FakeClock);
        // The clock is a global, so it is set back to zero for each test.
        gFakeNow = Time(0);
        screen_ = new MainScreen(&host_);
        // The constructor has just made the panel, so the newest one is this screen's.
        panel_ = FakeHQPanel::last;
    }
    void TearDown() override
    {
        // Released before the checks and before the hooks are removed: the two expectations below
        // are about what the release restores, even when a test ends with a pause still held.
        screen_->Release();
        EXPECT_EQ(UIScreen::GetLayoutWidth(), 1280.0f) << "the layout size goes back";
        EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused()) << "every pause was given back";
        // The hooks are static, so they are cleared for the tests that follow.
        MainScreen::SetHQPanelCreator(nullptr);
        MainScreen::SetEngineClock(nullptr);
        SetHUDSoundPlayer(nullptr);
        SceneTest::TearDown();
    }
    uint32_t SideButton(int index) const { return screen_->GetSideButtons()->GetButton(index)->GetId(); }

    FakeHost host_;
    MainScreen* screen_ = nullptr;
    // Owned by the screen, so it is invalid after the release in TearDown.
    FakeHQPanel* panel_ = nullptr;
    // Collects the console output, in which refused calls leave their messages.
    testsupport::ConsoleCapture console_;
};

TEST_F(MainScreenTest, BuildsInTheHUDFrameWithEverythingButTheBottomLayersHidden)
{
    // The constructor switches the layout to 960 by 640, and TearDown expects 1280 wide again
    // after the release.
    EXPECT_EQ(UIScreen::GetLayoutWidth(), 960.0f);
    EXPECT_EQ(UIScreen::GetLayoutHeight(), 640.0f);
    EXPECT_FLOAT_EQ(gHUDMetrics.columnTop, 126.0f);
    for (int i : {HUDSET_TARGETER, HUDSET_ABILITIES, HUDSET_SIDE_BUTTONS, HUDSET_HINT, HUDSET_SPEECH,
                  HUDSET_SCREEN_TEXT, HUDSET_HQ})
        EXPECT_FALSE(Shown(screen_->GetHUDSetMember(i))) << i;
    EXPECT_TRUE(Shown(screen_->GetHUDSetMember(HUDSET_SPEED_UP)));
    EXPECT_TRUE(Shown(screen_->GetHUDSetMember(HUDSET_ETA)));
    EXPECT_EQ(screen_->GetHQPanel(), panel_) << "the installed creator made the HQ panel";
    // Masking first leaves other default flags out of the comparison.
    EXPECT_EQ(screen_->GetDefaultActionFlags() & UIACTIONFLAG_SYSTEMTIME, uint32_t(UIACTIONFLAG_SYSTEMTIME));
    EXPECT_EQ(screen_->GetSpeedUp()->GetDefaultActionFlags() & UIACTIONFLAG_SYSTEMTIME,
              uint32_t(UIACTIONFLAG_SYSTEMTIME));
}

TEST_F(MainScreenTest, EachCameraModeShowsItsLayout)
{
    // One camera mode with the parts expected to show in it and the expected state of ability
    // button 0.
    struct Row {
        int mode;
        bool abilities, tactical, side, targeter, layerA, layerB, hacker;
        int buttonState;
    };
    // The rows run in order on one screen, so each also tests the change from the mode before it.
    // Mode 1 comes twice to prove that the tactical modes 2 and 3 leave nothing hidden behind
    // them.
    const Row rows[] = {
        {1, true, false, true, false, true, true, true, 0},      {2, false, false, true, true, false, true, false, 4},
        {3, false, true, true, true, false, true, false, 4},     {1, true, false, true, false, true, true, true, 0},
        {8, false, false, false, false, false, false, false, 0},
    };
    AbilityButton* disabled = screen_->GetAbilityColumn()->GetButton(6);
    // State 3 is set once before the loop, so it has to survive each of the mode changes.
    disabled->SetState(3, true);
    for (const Row& row : rows) {
        // Gives modes 2 and 3 a selection to drop; otherwise the check for no selection would pass
        // without any work done.
        screen_->SelectAbility(0);
        screen_->SetMode(row.mode, true);
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(Shown(screen_->GetAbilityColumn()), row.abilities);
        EXPECT_EQ(Shown(screen_->GetTacticalColumn()), row.tactical);
        EXPECT_EQ(Shown(screen_->GetSideButtons()), row.side);
        EXPECT_EQ(Shown(screen_->GetTargeter()), row.targeter);
        EXPECT_EQ(screen_->GetHealthBarLayer(0)->IsVisible(), row.layerA);
        EXPECT_EQ(screen_->GetHealthBarLayer(1)->IsVisible(), row.layerB);
        EXPECT_EQ(screen_->GetHackerLayer()->IsVisible(), row.hacker);
        // The speed-up buttons and the score bar depend on the mode number alone: shown in modes 1
        // to 3, gone in 8.
        EXPECT_EQ(Shown(screen_->GetSpeedUp()), row.mode <= 3);
        EXPECT_EQ(Shown(screen_->GetScoreBar()), row.mode <= 3);
        // In mode 8 the column is hidden and its button state is left open; the 0 in that row is
        // just a filler.
        if (row.mode <= 3) {
            EXPECT_EQ(screen_->GetAbilityButtonState(0), row.buttonState);
        }
        EXPECT_EQ(disabled->GetState(), 3) << "a disabled button keeps its state";
        if (row.mode == 2 || row.mode == 3) {
            EXPECT_EQ(screen_->GetSelectedAbility(), MainScreen::kNoAbility);
            EXPECT_EQ(screen_->GetSelectedTacticalItem(), MainScreen::kNoTacticalItem);
        }
    }
}

TEST_F(MainScreenTest, TheCurrentModeAgainChangesNothingNotEvenTheHQPanel)
{
    screen_->SetMode(1, true);
    screen_->OpenHQPanel();
    ASSERT_TRUE(screen_->IsHQPanelOpen());
    EXPECT_FALSE(Shown(screen_->GetAbilityColumn())) << "the HQ panel covers the columns";
    // A real mode change closes the HQ panel, as the step to mode 2 shows below, so the panel
    // staying open proves that this call did nothing.
    screen_->SetMode(1, true);
    EXPECT_TRUE(screen_->IsHQPanelOpen());
    screen_->SetMode(2, true);
    EXPECT_FALSE(screen_->IsHQPanelOpen()) << "a new mode closes it";
}

TEST_F(MainScreenTest, HQPanelOpensAndClosesOnceAndTakesTheTapsWhileOpen)
{
    screen_->SetMode(1, true);
    // Shown first, so that the panel has a speech box to hide and to bring back.
    screen_->ShowSpeechBox();
    EXPECT_TRUE(screen_->HandleTouch(SideButton(SideButtonColumn::kHQ), 3, false, 0));
    ASSERT_TRUE(screen_->IsHQPanelOpen());
    EXPECT_FALSE(screen_->IsSpeechBoxShown()) << "the panel hides the speech box";
    EXPECT_EQ(Played("MainScreenButtonPressed"), 1);
    // Kept to catch a second hide. If opening twice counted twice, a single close would leave the
    // column hidden.
    const int hideCount = screen_->GetAbilityColumn()->GetHideCount();
    screen_->OpenHQPanel();
    EXPECT_EQ(screen_->GetAbilityColumn()->GetHideCount(), hideCount) << "opening an open panel does nothing";

    // The number 77 is arbitrary: while the panel is open, the touch-down and the tap go to it
    // with the id unchanged.
    EXPECT_TRUE(screen_->OnTouchDown(77, 4, false));
    EXPECT_TRUE(screen_->HandleTouch(77, 4, false, 0));
    screen_->OnBackRequest();
    EXPECT_EQ(panel_->touchDowns, std::vector<uint32_t>{77});
    // The order matters too: first the tap on 77, then the back request as -1.
    EXPECT_EQ(panel_->taps, (std::vector<int64_t>{77, -1})) << "the back request reaches the panel";

    EXPECT_FALSE(Shown(screen_->GetEtaLayer())) << "no countdown label shows through the panel";

    screen_->CloseHQPanel();
    EXPECT_FALSE(screen_->IsHQPanelOpen());
    EXPECT_TRUE(Shown(screen_->GetEtaLayer()));
    EXPECT_TRUE(screen_->IsSpeechBoxShown()) << "the speech box comes back";
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn()));
    // A second close must not take back a hide that is no longer there.
    screen_->CloseHQPanel();
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn())) << "closing a closed panel does nothing";
    // These two calls reach the panel while it is closed, so they do not depend on its being open.
    screen_->BlinkHQUnitSlots();
    // The sell block arrives in slot 1 of the fake panel.
    screen_->SetSellBlocked(true);
    EXPECT_EQ(panel_->flashes, 1);
    EXPECT_TRUE(panel_->blocks[1]);
}

// The menus over the HUD, as far as the screen's routing reaches them.
class FakeOverlay : public MainScreenOverlay {
public:
    void Update() override {}
    bool OnTouchDown(uint32_t, uint32_t) override { return true; }
    bool OnTouchEnd(int64_t elementId, uint32_t, bool) override
    {
        ends.push_back(elementId);
        return true;
    }
    void OnMenuButton() override
    {
        ++menuButtons;
        open = true;
    }
    bool TakesTouches() const override { return open; }

    std::vector<int64_t> ends;
    int menuButtons = 0;
    bool open = false;
};

// The platform's back: the open HQ panel first, then the in-game menu, which
// then hears the next back itself.
TEST_F(MainScreenTest, BackClosesTheHQPanelThenOpensTheInGameMenu)
{
    // A local object the screen only points to, which is why the overlay is taken off again at the
    // end of the test.
    FakeOverlay menus;
    screen_->SetMode(1, true);
    // With the HQ panel closed and no overlay set, the request has no taker and is reported as
    // unhandled.
    EXPECT_FALSE(screen_->OnBackRequest()) << "without menus nothing opens";
    screen_->SetOverlay(&menus);
    screen_->OpenHQPanel();
    EXPECT_TRUE(screen_->OnBackRequest());
    EXPECT_EQ(panel_->taps, std::vector<int64_t>{-1}) << "the open panel hears it first";
    EXPECT_EQ(menus.menuButtons, 0);
    // The fake panel merely records the -1 and does not close itself, so the test closes it before
    // asking again.
    screen_->CloseHQPanel();
    EXPECT_TRUE(screen_->OnBackRequest());
    EXPECT_EQ(menus.menuButtons, 1);
    // The menu is open now, so this request goes to it as a touch end on -1 and does not press the
    // menu button a second time.
    EXPECT_TRUE(screen_->OnBackRequest());
    EXPECT_EQ(menus.ends, std::vector<int64_t>{-1}) << "the open menu takes the next back";
    // Detached before menus goes out of scope, because the screen lives on until TearDown.
    screen_->SetOverlay(nullptr);
}

// A tap on the world behind a modal pane (the HQ panel pauses the game) is
// taken by the HUD, so nothing behind it acts (a pickup is not collected).
TEST_F(MainScreenTest, TheWorldBehindAModalPaneTakesNoTap)
{
    screen_->SetMode(1, true);
    const Vector ground(10, 0, 10, 1);
    EXPECT_FALSE(screen_->OnWorldTap(ground, 0)) << "an open world leaves the tap to it";
    // The pause is pushed directly, without a panel, which shows that the modal count alone makes
    // the HUD take the tap.
    screen_->PushModalPause(true, false);
    EXPECT_TRUE(screen_->OnWorldTap(ground, 0));
    screen_->PopModalPause(true);
    EXPECT_FALSE(screen_->OnWorldTap(ground, 0));
}

// Once the level is won or lost the HUD takes no more orders: the HQ panel
// closes and does not open again, the columns and the world stay still; the
// next level's reset makes it live again.
TEST_F(MainScreenTest, AnEndedLevelsHUDTakesNoOrders)
{
    screen_->SetMode(1, true);
    screen_->OpenHQPanel();
    // Brings up the fast-forward button; a touch on it while hidden would set no bit.
    screen_->GetSpeedUp()->Update(false, true, false);
    const uint32_t fastForward = screen_->GetSpeedUp()->GetFastForwardButton()->GetId();
    // The touch is not lifted, so the end of the level meets a fast forward still held.
    screen_->OnTouchDown(fastForward, 5, false);
    ASSERT_EQ(host_.mask, MainScreen::kFastForwardBit);
    // One call has to close the panel, release the fast forward and hide the columns.
    screen_->OnLevelEnded();
    EXPECT_FALSE(screen_->IsHQPanelOpen());
    EXPECT_EQ(host_.mask, 0u) << "the held fast forward is let go";
    EXPECT_FALSE(Shown(screen_->GetAbilityColumn()));
    EXPECT_FALSE(Shown(screen_->GetSideButtons()));

    const uint32_t ability = screen_->GetAbilityColumn()->GetButton(ABILITY_REPAIR)->GetId();
    const uint32_t hq = SideButton(SideButtonColumn::kHQ);
    // False here means that the HUD leaves the touch alone, although the button still exists and
    // its id is valid.
    EXPECT_FALSE(screen_->OnTouchDown(ability, 6, false));
    EXPECT_FALSE(screen_->HandleTouch(ability, 6, false, 0));
    EXPECT_FALSE(screen_->HandleTouch(hq, 7, false, 0));
    screen_->OpenHQPanel();
    EXPECT_FALSE(screen_->IsHQPanelOpen()) << "neither the button nor an action opens it";
    // The world tap differs from the buttons: it is claimed, so that nothing in the world behind
    // the HUD reacts to it either.
    EXPECT_TRUE(screen_->OnWorldTap(Vector(0, 0, 0, 1), 0)) << "a world tap is taken without effect";
    EXPECT_EQ(screen_->GetPlacementState(), 0);

    screen_->ResetForLevel();
    // The reset ends the locked state, and setting the mode brings the layout back. The button id
    // read before the reset is still good.
    screen_->SetMode(1, true);
    EXPECT_FALSE(screen_->HasLevelEnded());
    EXPECT_TRUE(screen_->HandleTouch(hq, 8, false, 0));
    EXPECT_TRUE(screen_->IsHQPanelOpen());
}

TEST_F(MainScreenTest, FastForwardHoldsUntilTheSameTapLiftsAnywhere)
{
    screen_->SetMode(1, true);
    const uint32_t button = screen_->GetSpeedUp()->GetFastForwardButton()->GetId();
    EXPECT_TRUE(screen_->OnTouchDown(button, 9, false)) << "taken while hidden";
    EXPECT_EQ(host_.mask, 0u) << "but a hidden button does nothing";
    // The same touch works once the button is shown.
    screen_->GetSpeedUp()->Update(false, true, false);
    EXPECT_TRUE(screen_->OnTouchDown(button, 9, false));
    EXPECT_EQ(host_.mask, MainScreen::kFastForwardBit);
    // A second finger on the button is taken, but the hold stays with tap 9, which started it.
    EXPECT_TRUE(screen_->OnTouchDown(button, 10, false));
    EXPECT_FALSE(screen_->HandleTouch(0, 10, false, 0)) << "a second finger holds nothing";
    EXPECT_EQ(host_.mask, MainScreen::kFastForwardBit);
    // The hold is matched by tap id and not by element, so lifting over nothing (element 0) still
    // ends it.
    EXPECT_TRUE(screen_->HandleTouch(0, 9, false, 0)) << "released off the button";
    EXPECT_EQ(host_.mask, 0u);
}

TEST_F(MainScreenTest, TacticalButtonTogglesTheViewWithItsSound)
{
    screen_->SetMode(1, true);
    // The host answers with mode 2 here, so the screen plays the entrance sound; with mode 1 below
    // it plays the exit sound.
    EXPECT_TRUE(screen_->HandleTouch(SideButton(SideButtonColumn::kTactical), 1, false, 0));
    EXPECT_EQ(host_.toggles, 1);
    EXPECT_EQ(Played("TacticalEntrance"), 1);
    host_.nextMode = 1;
    EXPECT_TRUE(screen_->HandleTouch(SideButton(SideButtonColumn::kTactical), 2, false, 0));
    EXPECT_EQ(Played("TacticalExit"), 1);
    // The third argument marks a drag.
    EXPECT_FALSE(screen_->HandleTouch(SideButton(SideButtonColumn::kTactical), 3, true, 0)) << "a drag is not a tap";
}

TEST_F(MainScreenTest, SpeechBoxTakesItsContinueTapOnlyInModeOne)
{
    screen_->SetMode(1, true);
    const uint32_t area = screen_->GetSpeechBox()->GetTapArea()->GetId();
    // The last argument decides whether a tap continues: with 0 the tap passes through and the box
    // stays, with 1 it closes the box.
    screen_->SetSpeech("Hold the bridge", nullptr, "Sergeant", 0);
    screen_->ShowSpeechBox();
    EXPECT_FALSE(screen_->HandleTouch(area, 1, false, 0));
    EXPECT_TRUE(screen_->IsSpeechBoxShown());
    screen_->SetSpeech("Hold the bridge", nullptr, nullptr, 1);
    // The tap on the same area is now taken, closes the box and plays the button sound once.
    EXPECT_TRUE(screen_->HandleTouch(area, 2, false, 0));
    EXPECT_FALSE(screen_->IsSpeechBoxShown());
    EXPECT_EQ(Played("MainScreenButtonPressed"), 1);
}

TEST_F(MainScreenTest, ModalPausesNestAndAnUnmatchedReleaseIsRefused)
{
    screen_->SetMode(1, true);
    GameTimer& gameplay = gGame.GetGameplayTimer();
    // The pauses are counted: two pushes make 2, the first release leaves 1 with the clocks still
    // stopped, and the second reaches 0 and starts them again.
    screen_->PushModalPause(true, false);
    screen_->PushModalPause(false, false);
    screen_->PopModalPause(false);
    EXPECT_TRUE(gameplay.IsPaused());
    EXPECT_TRUE(gGame.GetGameTimer().IsPaused());
    EXPECT_TRUE(screen_->GetBlur()->IsVisible());
    // The floating texts are hidden as long as the blur shows, and return with the last release.
    EXPECT_FALSE(screen_->GetFloatingTextLayer()->IsVisible());
    screen_->PopModalPause(false);
    EXPECT_FALSE(gameplay.IsPaused());
    EXPECT_FALSE(screen_->GetBlur()->IsVisible());
    EXPECT_TRUE(screen_->GetFloatingTextLayer()->IsVisible());
    EXPECT_TRUE(Shown(screen_->GetEtaLayer())) << "mode 1 leaves the ETA markers alone";

    // One release too many is refused and the count stays at 0. At -1, the next push would only
    // bring it back to 0 and pause nothing, which the push below rules out.
    screen_->PopModalPause(false);
    EXPECT_EQ(screen_->GetModalCount(), 0);
    EXPECT_TRUE(console_.Contains("never pushed"));
    screen_->PushModalPause(true, false);
    EXPECT_TRUE(gameplay.IsPaused()) << "the next push acts";
    // Left held: releasing the screen gives the clocks back (TearDown).
}

TEST_F(MainScreenTest, ModalPauseInTheTacticalViewHidesItsMarkers)
{
    // In mode 2 the targeter markers are on, so there is something for the pause to hide; in mode
    // 1 the pause leaves the ETA markers alone.
    screen_->SetMode(2, true);
    ASSERT_TRUE(Shown(screen_->GetTargeter()));
    screen_->PushModalPause(true, true);
    EXPECT_FALSE(Shown(screen_->GetTargeter()));
    EXPECT_FALSE(Shown(screen_->GetEtaLayer()));
    // The release has to bring back both layers that the pause hid.
    screen_->PopModalPause(true);
    EXPECT_TRUE(Shown(screen_->GetTargeter()));
    EXPECT_TRUE(Shown(screen_->GetEtaLayer()));
}

TEST_F(MainScreenTest, TheWorldStaysDrawnUnderAModalPaneThatCannotShowItBlurred)
{
    // A pane that showed the blurred screen would cover the world after half
    // a second and two frames; this renderer's pane only dims, so the world
    // must go on being drawn under it.
    ASSERT_FALSE(UIBlur::ShowsBlurredScreen());
    GameTimer& frames = gGame.GetGameTimer();
    // Runs with the blur effect argument off and on, as neither may stop the world from being
    // drawn.
    for (bool effect : {false, true}) {
        SCOPED_TRACE(effect);
        screen_->PushModalPause(true, effect);
        for (int frame = 0; frame < 3; ++frame) {
            // Each round passes 0.6 s on the engine clock and one tick on the game timer. The
            // first round is thus already past the half second, and the third is past the two
            // frames as well.
            gFakeNow = gFakeNow + Time::FromSeconds(0.6);
            frames.Tick(0.1f);
            screen_->Update();
            EXPECT_FALSE(screen_->IsFullScreen()) << "frame " << frame;
        }
        screen_->PopModalPause(true);
        EXPECT_FALSE(screen_->IsFullScreen());
    }
}

TEST_F(MainScreenTest, RequesterIndicesAreCheckedEverywhere)
{
    // The first index below the range and the first above it both give null.
    EXPECT_EQ(screen_->GetHUDSetMember(-1), nullptr);
    EXPECT_EQ(screen_->GetHUDSetMember(HUDSET_COUNT), nullptr);
    // A getter answers a bad index with 0, while the calls below do nothing but print a message.
    EXPECT_EQ(screen_->GetAbilityButtonState(8), 0);
    screen_->BlinkAbilityButton(8);
    screen_->EnableAbilityButton(-1);
    screen_->DisableAbilityButton(100);
    screen_->SetSideButtonEnabled(2, true);
    screen_->ShowIntro("Intro/Line", 1.0f, 4);
    // The messages are looked up together after the calls, since the console capture keeps the
    // earlier ones.
    for (const char* line : {"BlinkAbilityButton: no ability button 8", "EnableAbilityButton: no ability button -1",
                             "DisableAbilityButton: no ability button 100", "no side button 2",
                             "ShowIntro: only 4 text boxes (0,1,2,3) are available in intro (invalid Index param: 4)"})
        EXPECT_TRUE(console_.Contains(line)) << line;
}

TEST_F(MainScreenTest, CallersVoteThroughTheirOwnBlocks)
{
    // Each caller owns one block with a vote per HUD member, and a member shows only while no
    // block votes against it.
    HUDRequesterBlock menu;
    HUDRequesterBlock help;
    screen_->SetMode(1, true);
    screen_->SetHUDVisible(false, menu, true);
    // Zeroed first, so this is a vote against everything except the abilities.
    uint8_t onlyAbilities[HUDSET_COUNT] = {};
    onlyAbilities[HUDSET_ABILITIES] = 1;
    screen_->ApplyHUDVisibility(onlyAbilities, help, true);
    // The help block allows the abilities, but the menu block still hides them, and one vote
    // against is enough.
    EXPECT_FALSE(Shown(screen_->GetAbilityColumn()));
    EXPECT_FALSE(screen_->GetIntroBox(0)->IsVisible());
    // Withdraws the menu's votes alone; those of the help block remain in force.
    screen_->SetHUDVisible(true, menu, true);
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn())) << "the only block that hid it now allows it";
    EXPECT_FALSE(Shown(screen_->GetSpeedUp())) << "the help block still hides the rest";
    // The vote is stored in the block even when there is no element to apply it to.
    EXPECT_EQ(menu.bytes[HUDSET_WIN_LOST], 1) << "a member the screen lacks keeps the vote";
}

TEST_F(MainScreenTest, TriggerTextStopsTheGameplayUntilItsTimeOnTheGameClock)
{
    EXPECT_TRUE(screen_->ShowTriggerText("Hold", true, 2.0f, false));
    TriggerTextBox* box = screen_->GetTriggerText();
    ASSERT_NE(box, nullptr);
    // Both gameplay clocks stop, while the game timer has to go on because the box measures its
    // display time on it.
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused());
    EXPECT_TRUE(gGame.GetSmoothGameplayTimer().IsPaused());
    EXPECT_FALSE(gGame.GetGameTimer().IsPaused()) << "its own time runs";
    EXPECT_FALSE(screen_->ShowTriggerText("Another", false, 1.0f, false)) << "the trigger hears it was not shown";
    EXPECT_EQ(screen_->GetTriggerText(), box) << "one box at a time";
    // At 1.5 of 2.0 the box stays; the next tick brings the sum to 2.5, and the update after it
    // removes the box and lets the gameplay run.
    gGame.GetGameTimer().Tick(1.5f);
    screen_->Update();
    EXPECT_EQ(screen_->GetTriggerText(), box);
    gGame.GetGameTimer().Tick(1.0f);
    screen_->Update();
    EXPECT_EQ(screen_->GetTriggerText(), nullptr);
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());
}

TEST_F(MainScreenTest, TriggerTextThatEndsOnTouchWaitsForATapOnItsPanel)
{
    // The last argument makes the box wait for a touch, and the display time of 0 then has no say.
    screen_->ShowTriggerText("", false, 0.0f, true);
    TriggerTextBox* box = screen_->GetTriggerText();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetLabel(), nullptr) << "an empty text shows only the panel";
    gGame.GetGameTimer().Tick(5.0f);
    screen_->Update();
    ASSERT_EQ(screen_->GetTriggerText(), box) << "the display time is ignored";
    // A tap on the box's own element does not count; only the panel inside it ends the text.
    EXPECT_FALSE(screen_->HandleTouch(box->GetId(), 1, false, 0));
    EXPECT_TRUE(screen_->HandleTouch(box->GetPanel()->GetId(), 2, false, 0));
    EXPECT_EQ(screen_->GetTriggerText(), nullptr);
}

TEST_F(MainScreenTest, ATriggerTextReleasedWhileShownGivesTheGameplayBack)
{
    // Built without the screen, so the pause and its release come from the box itself: the
    // constructor stops the gameplay, and Release gives it back before the display time is up.
    auto* box = new TriggerTextBox("Hold", false, true, 10.0f);
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused());
    box->Release();
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());
}

TEST_F(MainScreenTest, SavedStateComesBackAndACutStateIsRefused)
{
    screen_->SetMode(1, true);
    // This and the next calls change a different part of the state each, so that the load further
    // down has something to prove for all of them.
    screen_->HideInterface(false, false, true, false, true);
    screen_->DisableAbilityButton(3);
    screen_->BlinkAbilityButton(1);
    screen_->SetSideButtonEnabled(SideButtonColumn::kHQ, false);
    panel_->SetBuyBlocked(true);
    auto* stream = new MemoryOutputStream();
    FileWriter out(stream);
    ASSERT_TRUE(screen_->SaveState(out));
    // Copied out before the writer is discarded, because the data belongs to its stream.
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    out.Discard();
    // The parts add up to 50 bytes. A field added to the saved state or taken from it shows up
    // here first.
    ASSERT_EQ(bytes.size(), 4u + 2u + 8u * 5u + 1u + 2u + 1u);

    // Brings the defaults back, so what the checks after the load find can only come from the
    // saved bytes.
    screen_->ResetForLevel();
    screen_->SetMode(1, true);
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn()));
    // One byte short: the smallest cut, and at the very end, where an early part could already
    // have been applied.
    FileReader cut(new MemoryInputStream(bytes.data(), uint32_t(bytes.size() - 1)));
    EXPECT_FALSE(screen_->LoadState(cut));
    EXPECT_TRUE(console_.Contains("cut short"));
    // The column would be hidden if the load had applied the first parts before noticing the
    // missing end.
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn())) << "nothing applied";

    FileReader in(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(screen_->LoadState(in));
    EXPECT_FALSE(Shown(screen_->GetAbilityColumn()));
    // A disabled button comes back with its shown flag off, and the blinking button 1 below in
    // state 2.
    EXPECT_FALSE(screen_->GetAbilityColumn()->GetButton(3)->IsShownFlag());
    EXPECT_EQ(screen_->GetAbilityButtonState(1), 2);
    EXPECT_FALSE(screen_->GetSideButtons()->GetButton(SideButtonColumn::kHQ)->IsShownFlag());
    EXPECT_TRUE(panel_->blocks[0]);
}

}  // namespace

TEST_F(MainScreenTest, ScoreBarFollowsTheSessionsMoneyAndScore)
{
    GameSession session;
    // The global session is swapped for a local one and put back in the last line, before the
    // local one is destroyed.
    GameSession* const previous = gGameSession;
    gGameSession = &session;
    screen_->ResetForLevel();
    screen_->SetMode(1, true);
    // The start money set after the reset is no gain.
    session.AddResources(700, false);
    // The first update after the reset takes the 700 as the starting amount, so the money shows
    // and no floating text is used.
    screen_->Update();
    ScoreBar* bar = screen_->GetScoreBar();
    ASSERT_TRUE(Shown(bar));
    EXPECT_EQ(bar->GetMoneyShown(), 700);
    EXPECT_EQ(bar->GetNextFloatingText(), 0);
    EXPECT_EQ(bar->GetScoreShown(), 0);
    // Two gains rise from two floating texts; a spending rises from none.
    for (uint32_t expected : {750u, 800u}) {
        session.AddResources(50, false);
        // An update after each gain lets the bar see two steps of 50 and not one of 100, which is
        // why the next floating text is number 2.
        screen_->Update();
        EXPECT_EQ(bar->GetMoneyShown(), int(expected));
    }
    EXPECT_EQ(bar->GetNextFloatingText(), 2);
    session.AddScore(120.0f, true);
    screen_->Update();
    EXPECT_EQ(bar->GetScoreShown(), 120);
    // Outside an endless run the level is not timed: no clock.
    EXPECT_FALSE(bar->IsTimeLimited());
    EXPECT_FALSE(bar->GetTimeText()->IsVisible());
    // A sequence hides the score bar with the interface and shows it back.
    screen_->HideInterface(false, false, false, false, true);
    EXPECT_FALSE(Shown(bar));
    // Takes the same flags as the hide above, so it lifts exactly that one.
    screen_->ShowInterface(false, false, false, false, true);
    EXPECT_TRUE(Shown(bar));
    gGameSession = previous;
}

TEST_F(MainScreenTest, WaveCardStepsTheHUDBackUntilATapClosesIt)
{
    screen_->SetMode(1, true);
    struct Case {
        float timeLimit;
        const char* time;
    };
    // The limit is cut to whole seconds and shown as minutes and seconds: 90 is 1:30, 59.9 becomes
    // 0:59 and is not rounded up to 1:00, and a negative limit is held at 0:00.
    for (const Case& c : {Case{90.0f, "1:30"}, Case{59.9f, "0:59"}, Case{-5.0f, "0:00"}}) {
        screen_->ShowWaveInfo(3, 7, c.timeLimit, false);
        EXPECT_EQ(screen_->GetInfoPanel()->GetTimeText(), c.time);
        // Closes the card so that each case starts from a hidden one.
        screen_->ShowWavePanel(false);
    }
    // Wave 4 with 12 towers and a limit of 90 s; the last argument asks for a modal card.
    screen_->ShowWaveInfo(4, 12, 90.0f, false);
    InfoPanel* card = screen_->GetInfoPanel();
    ASSERT_TRUE(screen_->IsWavePanelShown());
    EXPECT_EQ(card->GetWaveShown(), 4u);
    EXPECT_EQ(card->GetTowersText(), "12");
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused()) << "the card was not asked to be modal";
    EXPECT_FALSE(Shown(screen_->GetAbilityColumn()));
    EXPECT_FALSE(Shown(screen_->GetSideButtons()));
    EXPECT_TRUE(Shown(screen_->GetScoreBar())) << "the card leaves the score bar";
    EXPECT_TRUE(Shown(screen_->GetSpeedUp()));

    // The tap area of the card takes the tap, closes the card and lifts the hides on the columns.
    EXPECT_TRUE(screen_->HandleTouch(card->GetTapArea()->GetId(), 2, false, 0));
    EXPECT_FALSE(screen_->IsWavePanelShown());
    EXPECT_TRUE(Shown(screen_->GetAbilityColumn())) << "the HUD is back";
    EXPECT_TRUE(Shown(screen_->GetSideButtons()));

    // A modal card holds the game's clocks until it closes.
    screen_->ShowWaveInfo(5, 3, 90.0f, true);
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused());
    // The back request closes the card just as a tap does, and must also release the pause it
    // held.
    screen_->OnBackRequest();
    EXPECT_FALSE(screen_->IsWavePanelShown());
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());
    EXPECT_EQ(screen_->GetModalCount(), 0);
}

TEST_F(MainScreenTest, AReportCardDrawsItsIconBesideItsTexts)
{
    InfoPanel* card = screen_->GetInfoPanel();
    // With an icon the title moves aside to kIconTextX; with an empty icon name nothing is drawn
    // and the title stays at 20.
    const struct {
        const char* icon;
        bool drawn;
        float titleX;
    } cases[] = {{"iPhone/UI/Menu/Menu_Icons_02_$cxy.dds", true, InfoPanel::kIconTextX}, {"", false, 20.0f}};
    for (const auto& c : cases) {
        // The vector is the icon's rectangle (u0, v0, u1, v1) = (0.25, 0.5, 0.5, 1.0): a scale of
        // 0.5 - 0.25 = 0.25 by 1.0 - 0.5 = 0.5, with the offset at (0.25, 0.5).
        card->ShowReport("Units/Tank", "", "", "", "Missions/Body", "", c.icon, Vector(0.25f, 0.5f, 0.5f, 1.0f));
        EXPECT_EQ(card->GetIcon()->IsVisible(), c.drawn) << c.icon;
        EXPECT_EQ(card->GetReportTitle(), "iPhone/MissionCommon/title_unit_report");
        // Found by its name, as the card has no getter for the title element used here.
        UIElement* title = card->GetTapArea()->FindElementByName("WaveTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetRenderPosition().x, c.titleX) << c.icon;
        if (c.drawn) {
            // The icon's rectangle of its texture: scale (u1 - u0, v1 - v0), offset (u0, v0).
            EXPECT_EQ(card->GetIcon()->GetMappingScale().x, 0.25f);
            EXPECT_EQ(card->GetIcon()->GetMappingScale().y, 0.5f);
            EXPECT_EQ(card->GetIcon()->GetMappingOffset().x, 0.25f);
            EXPECT_EQ(card->GetIcon()->GetMappingOffset().y, 0.5f);
        }
    }
    // The wave card hides the report's icon and centres its title again.
    card->ShowReport("Units/Tank", "", "", "", "Missions/Body", "", cases[0].icon, Vector(0, 0, 1, 1));
    // The same InfoPanel serves both cards, so the icon set by the report just before must not
    // stay on.
    screen_->ShowWaveInfo(2, 1, 30.0f, false);
    EXPECT_FALSE(card->GetIcon()->IsVisible());
}

// --- the win/lost panel --------------------------------------------------------------------------------------------

MissionSummary WonSummary(uint32_t best, uint32_t ruthlessness, uint32_t efficiency)
{
    MissionSummary summary;
    summary.won = true;
    summary.levelNumber = 2;
    summary.baseScore = 1000;
    summary.resourceBonus = 450;
    summary.squadBonus = 112;
    summary.abilityBonus = 1000;
    summary.difficulty = 1;
    summary.scoreMultiplier = 1.0f;
    // The sum of the parts at a multiplier of 1: 1000 + 450 + 112 + 1000 = 2562. Change one of
    // them and the steps 1000, 1450, 1562 and 2562 expected by the tests change too.
    summary.totalScore = 2562;
    // The best score stored before this level, against which the new total is compared.
    summary.best = best;
    // Medal levels of the two distinctions: 0 for no medal, then 1 to 3 for bronze, silver and
    // gold.
    summary.ruthlessness = ruthlessness;
    summary.efficiency = efficiency;
    return summary;
}

// The game's side of the end card, recorded.
class RecordingPanelHost : public WinLostPanelHost {
public:
    bool HasProfile() const override { return profile; }
    // Calls are kept as short texts in one list, so a test can check their order as well as their
    // number.
    void PlayMusic(const char* name) override { calls.push_back(std::string("music ") + name); }
    uint32_t StartLoop(const char* entry) override
    {
        calls.push_back(std::string("loop ") + entry);
        // A fixed id, so a later stop can be matched to this start.
        return 77;
    }
    void StopLoop(uint32_t id, float fade) override
    {
        // The fade is written in whole tenths of a second: 0.3 s becomes 3, giving "stop 77 3".
        calls.push_back("stop " + std::to_string(id) + " " + std::to_string(int(fade * 10.0f)));
    }
    uint32_t GetLevelChain() const override { return chain; }
    // Only chain 0 has levels here; other chains report none.
    uint32_t GetLevelCount(uint32_t c) const override { return c == 0 ? campaignLevels : 0; }
    void LogRatingEvent() override { calls.push_back("rating"); }
    void CheckDistinctions(const MissionSummary& summary) override
    {
        calls.push_back("distinctions " + std::to_string(summary.levelNumber));
    }
    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    bool profile = false;
    uint32_t chain = 0;
    uint32_t campaignLevels = 12;
    std::vector<std::string> calls;
};

// Adds a recording host to the main screen fixture, together with helpers that show a summary,
// move the fake clock and tap the card. The tests read the panel's progress from its state number.
class WinLostPanelTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        WinLostPanel::SetHost(&panelHost_);
    }
    void TearDown() override
    {
        // Removed before the base class releases the screen, so the panel goes away without
        // calling the host.
        WinLostPanel::SetHost(nullptr);
        MainScreenTest::TearDown();
    }
    WinLostPanel* Panel() const { return screen_->GetWinLostPanel(); }
    void Show(const MissionSummary& summary)
    {
        // The summary is set first, because showing the panel builds the card from it.
        screen_->SetSummary(summary);
        screen_->ShowSummaryPanel(true);
    }
    // The engine clock moves on, then one HUD step.
    void Step(double seconds)
    {
        // Time first, then the update, so the panel sees the new time in this same step.
        gFakeNow = gFakeNow + Time::FromSeconds(seconds);
        screen_->Update();
    }
    // Steps of a tenth of a second until the panel reaches the state (at most 10 s).
    void StepUntil(int state)
    {
        for (int i = 0; i < 100 && Panel()->GetState() != state; ++i)
            Step(0.1);
        // A fatal check inside a helper leaves just the helper; the calling test goes on and
        // reports its own failures.
        ASSERT_EQ(Panel()->GetState(), state);
    }
    // The return value tells whether the HUD took the tap, not whether the card closed.
    bool TapCard() { return screen_->HandleTouch(Panel()->GetCard()->GetId(), 7, false, 0); }
    // Taps through the pages after the count (a tap, then time for the page to stand).
    void TapThroughPages()
    {
        // A tap is noticed by the next update, so a step without time comes first, then two of one
        // second for the page to turn and stand. The limit of four rounds ends the loop should the
        // panel get stuck.
        for (int page = 0; page < 4 && Panel()->GetState() != WinLostPanel::kFinished; ++page) {
            TapCard();
            Step(0.0);
            Step(1.0);
            Step(1.0);
        }
        ASSERT_EQ(Panel()->GetState(), WinLostPanel::kFinished);
    }

    RecordingPanelHost panelHost_;
};

TEST_F(WinLostPanelTest, AWinCountsTheBonusesUpThenTurnsToTheMedalsAndClosesOnTheFinishedCard)
{
    // No best score yet, no medal for ruthlessness and level 3 for efficiency, which makes one
    // gold medal.
    Show(WonSummary(0, 0, 3));
    ASSERT_TRUE(screen_->IsSummaryPanelShown());
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused()) << "the card pauses the game";
    EXPECT_FALSE(Shown(screen_->GetScoreBar())) << "only the card shows";
    EXPECT_EQ(Panel()->GetTitleKey(), "iPhone/Menu/WinLost/VictoryRegular");
    // The level number 2 is padded to two digits.
    EXPECT_EQ(Panel()->GetSubtitle(), "iPhone/Menu/WinLost/Mission 02 ");
    EXPECT_FLOAT_EQ(Panel()->GetCardHeight(), WinLostPanel::kTallCardHeight);
    EXPECT_EQ(Panel()->GetTotalShown(), 1000u) << "the count starts from the level's own score";
    EXPECT_EQ(Panel()->GetMedalCount(), 1);

    // The first row starts after half a second: at 0.4 s the state is still 0, at 0.6 s it is 1.
    Step(0.4);
    EXPECT_EQ(Panel()->GetState(), 0) << "the first row waits half a second";
    Step(0.2);
    EXPECT_EQ(Panel()->GetState(), 1);
    Step(0.15);
    EXPECT_EQ(Panel()->GetTotalShown(), 1000u) << "the total moves only when a row ends";
    // At 0.15 s the row is still counting; this step brings it to 0.35 s, past its end, and its
    // 450 are added: 1000 + 450 = 1450.
    Step(0.2);
    EXPECT_EQ(Panel()->GetState(), 2);
    EXPECT_EQ(Panel()->GetTotalShown(), 1450u);
    // A tap during a count ends it at once.
    EXPECT_TRUE(TapCard());
    EXPECT_TRUE(screen_->IsSummaryPanelShown()) << "a tap before the end does not close the card";
    // No time passes in this step, so the row can only have ended through the tap: 1450 + 112 =
    // 1562.
    Step(0.0);
    EXPECT_EQ(Panel()->GetState(), 3);
    EXPECT_EQ(Panel()->GetTotalShown(), 1562u);
    // State 6 is reached once the last row has been counted, which adds the ability bonus: 1562 +
    // 1000 = 2562.
    StepUntil(6);
    EXPECT_EQ(Panel()->GetTotalShown(), 2562u);
    EXPECT_EQ(Panel()->GetHighScoreKey(), "iPhone/Menu/WinLost/NewHighScore");
    // The medal page waits for a tap.
    Step(2.0);
    EXPECT_EQ(Panel()->GetState(), 6);
    EXPECT_FALSE(Panel()->AreMedalsShown());
    TapCard();
    StepUntil(WinLostPanel::kFinished);
    EXPECT_TRUE(Panel()->AreMedalsShown());
    EXPECT_EQ(Panel()->GetMedalLine(0)->GetLevelKey(), "iPhone/Menu/WinLost/MedalGold");
    EXPECT_FALSE(Panel()->IsUnitPageShown()) << "nothing was unlocked";

    // In the finished state the tap closes the card, which also gives back the modal pause.
    EXPECT_TRUE(TapCard());
    EXPECT_FALSE(screen_->IsSummaryPanelShown());
    EXPECT_EQ(screen_->GetModalCount(), 0);
}

TEST_F(WinLostPanelTest, NewHighScoreOnlyWhenTheTotalBeatsTheBestStoredBefore)
{
    struct Case {
        uint32_t best;
        const char* key;
        uint32_t shown;
    };
    // The total is 2562 in each case. A best of 2561 is beaten, an equal 2562 is not, and the
    // score shown is the larger of the two, hence 9000 in the last row.
    const Case cases[] = {
        {0, "iPhone/Menu/WinLost/NewHighScore", 2562},
        {2561, "iPhone/Menu/WinLost/NewHighScore", 2562},
        {2562, "iPhone/Menu/WinLost/HighScore", 2562},
        {9000, "iPhone/Menu/WinLost/HighScore", 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.best);
        Show(WonSummary(c.best, 0, 0));
        // Without a medal or an unlock the panel runs from the count to its end with no tap in
        // between.
        StepUntil(WinLostPanel::kFinished);
        EXPECT_EQ(Panel()->GetHighScoreKey(), c.key);
        EXPECT_EQ(Panel()->GetHighScoreShown(), c.shown);
        EXPECT_TRUE(TapCard()) << "no medal and nothing unlocked: the first tap after the count closes";
        EXPECT_FALSE(screen_->IsSummaryPanelShown());
    }
}

TEST_F(WinLostPanelTest, PagesFollowWhatTheLevelEarned)
{
    struct Case {
        uint32_t ruthlessness, efficiency, unit;
        int medals;
        bool unitPage;
    };
    // A medal counts for each distinction above 0: 2 and 3 give two, 1 and 0 give one. Units 6 and
    // 7 get a page, while 8 stands for no unit.
    const Case cases[] = {{2, 3, 8, 2, false}, {0, 0, 6, 0, true}, {1, 0, 7, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medals);
        MissionSummary summary = WonSummary(0, c.ruthlessness, c.efficiency);
        summary.unitUnlocked = c.unit;
        Show(summary);
        StepUntil(6);
        // At most the medals and the unit follow the count, so three rounds are enough.
        for (int page = 0; page < 3 && Panel()->GetState() != WinLostPanel::kFinished; ++page) {
            TapCard();
            Step(0.0);
            Step(1.0);
            Step(1.0);
        }
        ASSERT_EQ(Panel()->GetState(), WinLostPanel::kFinished);
        EXPECT_EQ(Panel()->GetMedalCount(), c.medals);
        EXPECT_EQ(Panel()->IsUnitPageShown(), c.unitPage);
        // The unit page comes after the medals and replaces them, so a level that earned both ends
        // with the medals hidden.
        EXPECT_EQ(Panel()->AreMedalsShown(), c.medals > 0 && !c.unitPage) << "the medals give way to the unit";
        EXPECT_TRUE(TapCard());
    }
    // Two medals sit 250 apart around the centre.
    Show(WonSummary(0, 1, 2));
    StepUntil(6);
    TapCard();
    StepUntil(WinLostPanel::kFinished);
    EXPECT_FLOAT_EQ(Panel()->GetMedalLine(0)->GetPlacedX(), -125.0f);
    EXPECT_FLOAT_EQ(Panel()->GetMedalLine(1)->GetPlacedX(), 125.0f);
    EXPECT_EQ(Panel()->GetMedalLine(1)->GetLevelKey(), "iPhone/Menu/WinLost/MedalSilver");
    TapCard();
}

TEST_F(WinLostPanelTest, UnlockedModesAndTrialsGetTheirPageBeforeTheUnit)
{
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t trial;
        uint32_t unit;
        bool profile;
        const char* modeKey;  // nullptr: no mode page
        bool unitPage;
    };
    // Unit 8 means no unit page. A trial index above 0 names that trial and wins over the mode, as
    // 3 does; -1 and 0 name none. Mode 3 gets its page only without a profile, and mode 7 gets
    // none.
    const Case cases[] = {
        {"first arena", 1, -1, 8, true, "iPhone/Menu/Start/Button_Endless1", false},
        {"second arena", 2, 0, 8, false, "iPhone/Menu/Start/Button_Endless2", false},
        {"trials without a player", 3, -1, 8, false, "iPhone/Menu/Start/Button_Trials", false},
        {"trials offered by the start menu", 3, -1, 8, true, nullptr, false},
        {"a trial named before the mode", 1, 3, 8, true, "iPhone/Menu/WinLost/UnlockTrial03", false},
        {"a mode, then a unit", 2, -1, 6, true, "iPhone/Menu/Start/Button_Endless2", true},
        {"a mode number out of range", 7, -1, 8, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panelHost_.profile = c.profile;
        MissionSummary summary = WonSummary(0, 0, 0);
        summary.modeUnlocked = c.mode;
        summary.unlockIndex = c.trial;
        summary.unitUnlocked = c.unit;
        // Cleared per case, so the unlock sounds counted below belong to this card.
        gSounds.clear();
        Show(summary);
        StepUntil(6);
        // With no page to show, the panel finishes without a tap, and the tap that follows closes
        // it.
        if (!c.modeKey && !c.unitPage) {
            StepUntil(WinLostPanel::kFinished);
            EXPECT_FALSE(Panel()->IsModePageShown());
            EXPECT_TRUE(TapCard()) << "nothing to show: the first tap after the count closes";
            continue;
        }
        TapCard();
        Step(0.0);
        Step(1.0);
        Step(1.0);
        EXPECT_TRUE(Panel()->IsModePageShown());
        // The rows that come this far have a key, as those without one have left the loop above.
        EXPECT_EQ(Panel()->GetModeNameKey(), c.modeKey);
        EXPECT_EQ(Played("UIUnlockMode"), 1);
        Step(0.1);
        if (c.unitPage) {
            // State 12 is the mode page standing with another page still to come; without a unit
            // the panel would be finished by now.
            EXPECT_EQ(Panel()->GetState(), 12) << "the unit page waits for a tap";
            TapThroughPages();
            EXPECT_FALSE(Panel()->IsModePageShown());
            EXPECT_TRUE(Panel()->IsUnitPageShown());
            EXPECT_EQ(Played("UIUnlockUnit"), 1);
        }
        ASSERT_EQ(Panel()->GetState(), WinLostPanel::kFinished);
        EXPECT_TRUE(TapCard());
    }
}

TEST_F(WinLostPanelTest, TheEndPlaysItsMusicAndTheScoreLoopOnlyWhileTheRowsCount)
{
    Show(WonSummary(0, 3, 0));
    // At this point only the music has been asked for; the loop waits for the first row.
    EXPECT_EQ(panelHost_.calls, std::vector<std::string>{"music campaign_victory"});
    StepUntil(2);
    // Ends the second row early, which must neither start a second loop nor stop the running one.
    TapCard();
    StepUntil(6);
    EXPECT_EQ(panelHost_.Count("loop ScoreLoop"), 1) << "one loop for the three rows";
    EXPECT_EQ(panelHost_.Count("stop 77 3"), 1) << "stopped with a 0.3 s fade once the rows are counted";
    EXPECT_EQ(Played("ScoreStop"), 2) << "the rows' end and the high score";
    TapThroughPages();
    EXPECT_EQ(Played("UIMedals"), 1);
    TapCard();
    // Closing the finished card must not send another stop for the id it used before.
    EXPECT_EQ(panelHost_.Count("stop 77 3"), 1) << "a stopped loop is not stopped again";

    // A card hidden while the rows count stops the loop it started.
    panelHost_.calls.clear();
    Show(WonSummary(0, 0, 0));
    StepUntil(1);
    screen_->ShowSummaryPanel(false);
    // The whole list is compared, so the stop must come after the start and nothing else may be
    // called, the distinctions included: this card was hidden, not closed from its end.
    EXPECT_EQ(panelHost_.calls, (std::vector<std::string>{"music campaign_victory", "loop ScoreLoop", "stop 77 3"}));

    panelHost_.calls.clear();
    // A summary is a lost one unless won is set.
    MissionSummary lost;
    lost.levelNumber = 3;
    Show(lost);
    TapCard();
    EXPECT_EQ(panelHost_.calls, std::vector<std::string>{"music campaign_defeat"})
        << "a lost level neither counts, asks for a rating nor checks distinctions";
}

TEST_F(WinLostPanelTest, ClosingAWonCardAsksForARatingOnLateLevelsAndArenasAndChecksTheDistinctions)
{
    struct Case {
        uint32_t kind, level, chain;
        bool rating;
    };
    // With the 12 levels of chain 0, the campaign asks from level 5 to 11: 4 is too early and 12
    // is the last. In chain 4, for which the host reports no levels, level 6 asks as well. A trial
    // does not ask, and an arena does even at 2.
    const Case cases[] = {
        {MissionSummary::KIND_CAMPAIGN, 4, 0, false}, {MissionSummary::KIND_CAMPAIGN, 5, 0, true},
        {MissionSummary::KIND_CAMPAIGN, 11, 0, true}, {MissionSummary::KIND_CAMPAIGN, 12, 0, false},
        {MissionSummary::KIND_TRIAL, 6, 1, false},    {MissionSummary::KIND_CAMPAIGN, 6, 4, true},
        {MissionSummary::KIND_ENDLESS, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        panelHost_.calls.clear();
        panelHost_.chain = c.chain;
        MissionSummary summary = WonSummary(0, 0, 0);
        summary.kind = c.kind;
        summary.levelNumber = c.level;
        Show(summary);
        StepUntil(WinLostPanel::kFinished);
        // The rating belongs to the closing tap, so a finished card that is still open has not
        // asked yet.
        EXPECT_EQ(panelHost_.Count("rating"), 0) << "nothing before the close";
        EXPECT_TRUE(TapCard());
        EXPECT_EQ(panelHost_.Count("rating"), c.rating ? 1 : 0);
        // Checked once for each won card, whether or not it asks for a rating.
        EXPECT_EQ(panelHost_.Count("distinctions " + std::to_string(c.level)), 1);
    }
}

TEST_F(WinLostPanelTest, ALostMissionShowsTheShortCardThatTheFirstTapCloses)
{
    MissionSummary lost;
    lost.levelNumber = 12;
    lost.baseScore = lost.totalScore = 800;
    Show(lost);
    EXPECT_EQ(Panel()->GetTitleKey(), "iPhone/Menu/WinLost/DefeatRegular");
    EXPECT_EQ(Panel()->GetSubtitle(), "iPhone/Menu/WinLost/Mission 12 ");
    EXPECT_FLOAT_EQ(Panel()->GetCardHeight(), WinLostPanel::kShortCardHeight);
    // Nothing is counted for a lost mission, so the card is finished at once and the first tap
    // closes it.
    EXPECT_EQ(Panel()->GetState(), WinLostPanel::kFinished);
    // An id that belongs to no part of the card.
    screen_->HandleTouch(12345, 7, false, 0);
    EXPECT_TRUE(screen_->IsSummaryPanelShown()) << "a tap off the card does not close it";
    EXPECT_TRUE(TapCard());
    EXPECT_FALSE(screen_->IsSummaryPanelShown());
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());

    // A lost arena counts its score like a win, under the endless titles.
    lost.kind = MissionSummary::KIND_ENDLESS;
    // The same summary is reused with its 800 points; only the kind and the number change.
    lost.levelNumber = 4;
    Show(lost);
    EXPECT_EQ(Panel()->GetTitleKey(), "iPhone/Menu/WinLost/DefeatEndless");
    EXPECT_EQ(Panel()->GetSubtitle(), "iPhone/Menu/WinLost/Wave 04 ");
    EXPECT_FLOAT_EQ(Panel()->GetCardHeight(), WinLostPanel::kTallCardHeight);
    // Unlike the lost mission above, the count starts at its first state.
    EXPECT_EQ(Panel()->GetState(), 0);
    StepUntil(WinLostPanel::kFinished);
    // The bonuses were left at their defaults, so counting the rows adds nothing to the 800.
    EXPECT_EQ(Panel()->GetTotalShown(), 800u);
    EXPECT_TRUE(TapCard());
}

// Needs no fixture, as the line is used without a screen.
TEST(MedalLineTest, TakesOnlyTheTwoDistinctionsAndTheThreeMedals)
{
    MedalLine line;
    // The first argument picks the distinction, 0 or 1, and the second the level, 1 to 3. The
    // three refused calls lie just outside: distinction 2, level 0 and level 4.
    EXPECT_FALSE(line.Set(2, 1));
    EXPECT_FALSE(line.Set(0, 0));
    EXPECT_FALSE(line.Set(1, 4));
    EXPECT_TRUE(line.Set(1, 1));
    // Level 1 is bronze, so the accepted call has set the line after the refusals before it.
    EXPECT_EQ(line.GetLevelKey(), "iPhone/Menu/WinLost/MedalBronze");
}
