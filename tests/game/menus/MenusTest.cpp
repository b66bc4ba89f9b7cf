// The front end as a player goes through it: the logo, the start menu, the
// campaign's mission selector, the difficulty and the started mission; the
// selector's entries when the scene lacks levels; the options written
// through the settings; the in-game menu's pause over a mission.

#include "MenuTestSupport.h"

#include "game/menus/DifficultyOptions.h"
#include "game/menus/EngineMenuSettings.h"
#include "game/menus/InGameMenus.h"
#include "game/menus/MissionSelector.h"
#include "game/menus/StartMenus.h"

#include "core/config/EngineConfig.h"
#include "core/config/UserSettings.h"

using namespace menustest;

namespace {

// Entries count from 0 in the order the selector shows them, and are not level numbers: with the
// full campaign entry 1 is level 2, but with level 2 absent from the scene it is level 3.
class MenuSessionTest : public MenusTest {
protected:
    // The marker element of the selector's entry.
    uint32_t Marker(int entry) const { return root_->GetMissionSelector()->GetEntry(entry).marker->GetId(); }
};

TEST_F(MenuSessionTest, LogoStartCampaignMarkerAndDifficultyStartTheChosenMission)
{
    // Three of the campaign's four levels are unlocked, so the counts below can tell entries from
    // unlocked entries.
    TestProfile profile(3);
    host_.profile = profile.Get();

    root_->ShowPanel(true, "LogoPanel");
    ASSERT_EQ(Current(), "LogoPanel");
    Step(0.3f);
    TapButton(LogoPanel::GO);
    // The two steps of 0.2 s put Go's deadline between 0.2 s and 0.4 s after the tap.
    Step(0.2f);
    EXPECT_EQ(Current(), "LogoPanel") << "Go acts only once its deadline is due";
    Step(0.2f);
    ASSERT_EQ(Current(), "StartMenu");
    // The logo reaches the start menu by asking the host for camera mode 8, which the host turns
    // into a panel. It does not open the panel without the host.
    EXPECT_EQ(host_.modes, std::vector<int>({8}));

    // Resume is disabled without a saved game; the campaign button opens the selector.
    EXPECT_EQ(root_->GetStartMenu()->GetResumeButton()->GetState(), MenuButton::DISABLED);
    Step(0.6f);
    TapButton(StartMenu::CAMPAIGN);
    Step(0.6f);
    ASSERT_EQ(Current(), "MissionSelector");
    MissionSelector* selector = root_->GetMissionSelector();
    // The locked level 4 still has an entry, but neither a visible area nor a segment: three
    // unlocked markers need 3 - 1 = 2 segments.
    EXPECT_EQ(selector->GetEntryCount(), 4);
    EXPECT_EQ(selector->GetUnlockedCount(), 3);
    EXPECT_EQ(selector->GetSegmentCount(), 2) << "three markers, two segments between them";
    EXPECT_EQ(host_.shownAreas, std::set<std::string>({"A1", "A2", "A3"}));

    // A tap on another marker selects it; a second tap opens the difficulty.
    Step();
    Tap(Marker(1));
    EXPECT_EQ(selector->GetSelected(), 1);
    EXPECT_EQ(selector->GetMissionNameId(), "N2");
    // Selecting took effect at once, but the second tap opens the next panel only after a delay,
    // again between 0.2 s and 0.4 s.
    Tap(Marker(1));
    Step(0.2f);
    EXPECT_EQ(Current(), "MissionSelector");
    Step(0.2f);
    ASSERT_EQ(Current(), "DifficultySelection");

    Step(0.1f);
    // The tap writes the whole choice to the session before any update: level 2, difficulty 2, and
    // zeros for the endless level and the trial mode, so a campaign start carries neither of those
    // modes. Only the scene switch waits.
    TapButton(DifficultySelection::HARDCORE);
    EXPECT_TRUE(root_->GetDifficultySelection()->IsStarting());
    EXPECT_EQ(session_.GetCurrentLevelNumber(), 2u);
    EXPECT_EQ(session_.GetDifficulty(), 2u);
    EXPECT_EQ(session_.GetCurrentEndlessNumber(), 0u);
    EXPECT_EQ(session_.GetTrialMode(), 0u);
    EXPECT_EQ(host_.saves, std::vector<int>({0})) << "a campaign level starts with a fresh save";
    Step(0.5f);
    EXPECT_TRUE(host_.scenes.empty()) << "the scene switches 0.8 s after the choice";
    Step(0.4f);
    EXPECT_EQ(host_.scenes, std::vector<std::string>({"L2"}));
    EXPECT_EQ(host_.events, std::vector<std::string>({"StartLevel"}));
    // One sound for each tap made here: Go, campaign, the marker twice and hardcore. The marker
    // tap that merely selects sounds too.
    EXPECT_EQ(std::count(gSounds.begin(), gSounds.end(), "MainScreenButtonPressed"), 5);
}

TEST_F(MenuSessionTest, BackFromTheDifficultyKeepsTheChosenMission)
{
    TestProfile profile(3);
    host_.profile = profile.Get();
    host_.SetCameraMode(4);
    MissionSelector* selector = root_->GetMissionSelector();
    Step();
    // Both taps fall in one frame. The first selects entry 2 at once, so the second already counts
    // as a tap on the selected marker and opens the difficulty.
    Tap(Marker(2));
    Tap(Marker(2));
    Step(0.4f);
    ASSERT_EQ(Current(), "DifficultySelection");
    Step(0.1f);
    TapButton(DifficultySelection::BACK);
    Step(0.4f);
    ASSERT_EQ(Current(), "MissionSelector");
    EXPECT_EQ(selector->GetSelected(), 2) << "the map was kept, not rebuilt";
    EXPECT_TRUE(host_.scenes.empty());
}

// The selector counts entries, not chain positions: a scene without some of
// the chain's levels still shows, names and starts the marker's own level.
TEST_F(MenuSessionTest, ALevelMissingFromTheSceneShiftsNoMarkerOntoAnotherMission)
{
    // All four levels are unlocked, so a shorter map can only come from the scene and not from a
    // lock.
    TestProfile profile(4);
    host_.profile = profile.Get();
    // Set before the mode opens the selector, as the host is asked for each place while the map is
    // built. Levels 1, 3 and 4 then become entries 0, 1 and 2.
    host_.missing = {"A2"};
    session_.SetCurrentLevelNumber(3);
    host_.SetCameraMode(4);
    MissionSelector* selector = root_->GetMissionSelector();
    ASSERT_EQ(selector->GetEntryCount(), 3);
    EXPECT_EQ(selector->GetUnlockedCount(), 3);
    EXPECT_EQ(selector->GetSegmentCount(), 2);

    // The session's level 3 is the second entry.
    EXPECT_EQ(selector->GetSelected(), 1);
    EXPECT_EQ(selector->GetMissionNameId(), "N3");
    EXPECT_EQ(selector->GetBriefId(), "B3");
    EXPECT_EQ(selector->GetLabelText(), "iPhone/Menu/MissionSelector/Mission 03");

    // The next arrow reaches the last entry (level 4) although the chain
    // holds four levels; the previous arrow goes back to level 1.
    Step();
    TapButton(MissionSelector::NEXT);
    EXPECT_EQ(selector->GetSelected(), 2);
    EXPECT_EQ(selector->GetMissionNameId(), "N4");
    EXPECT_EQ(selector->GetLabelText(), "iPhone/Menu/MissionSelector/Mission 04");
    TapButton(MissionSelector::NEXT);
    EXPECT_EQ(selector->GetSelected(), 2) << "no entry after the last one";

    // Its marker starts level 4.
    Tap(Marker(2));
    Step(0.4f);
    ASSERT_EQ(Current(), "DifficultySelection");
    Step(0.1f);
    TapButton(DifficultySelection::NORMAL);
    // Entry 2 read as a place in the chain would have started L3; the scene and the session both
    // have to say level 4.
    Step(0.9f);
    EXPECT_EQ(host_.scenes, std::vector<std::string>({"L4"}));
    EXPECT_EQ(session_.GetCurrentLevelNumber(), 4u);
}

// A permanently blocked level keeps its entry, so indices do not shift, but neither a direct
// selection nor an arrow may come to rest on it.
TEST_F(MenuSessionTest, BlockedMissionsAreSkippedByArrowsAndTaps)
{
    // Declared before the profile, so the list is destroyed after the profile that was built on
    // it.
    auto levels = gameplaytest::Cook<LevelsList>(R"({ "class": "LevelsList", "properties": { "LevelChains": [
        { "Levels": [
          { "Scene": "L1", "Area": "A1", "Flag": "F1", "LevelNumber": 1 },
          { "Scene": "L2", "Area": "A2", "Flag": "F2", "LevelNumber": 2, "PermanentlyBlocked": true },
          { "Scene": "L3", "Area": "A3", "Flag": "F3", "LevelNumber": 3 } ] } ] } })");
    // Has to come before TestProfile, whose constructor hands gLevelsList to the profile.
    gLevelsList = levels.get();
    TestProfile profile(3);
    host_.profile = profile.Get();
    session_.SetCurrentLevelNumber(1);
    host_.SetCameraMode(4);
    MissionSelector* selector = root_->GetMissionSelector();
    ASSERT_EQ(selector->GetEntryCount(), 3);
    ASSERT_EQ(selector->GetSelected(), 0);
    // The order of the cases counts: the second leaves entry 2 selected, and the arrows below
    // start from there. Previous goes from 2 past the blocked 1 to 0, and next goes from 0
    // straight to 2.
    struct Case {
        const char* what;
        int select;
        int expected;
    } cases[] = {{"the blocked entry picks the one before it", 1, 0}, {"a free entry", 2, 2}};
    for (const Case& c : cases) {
        selector->Select(c.select);
        EXPECT_EQ(selector->GetSelected(), c.expected) << c.what;
    }
    Step();
    TapButton(MissionSelector::PREVIOUS);
    EXPECT_EQ(selector->GetSelected(), 0) << "the arrow jumps over the blocked entry";
    TapButton(MissionSelector::NEXT);
    EXPECT_EQ(selector->GetSelected(), 2);
    // The local list dies with this test body while the menus live until TearDown, so the
    // fixture's list goes back in first.
    gLevelsList = levels_.get();
}

// Camera mode 5 opens the same selector on the endless levels, here a single entry, and it needs
// no profile. The started level goes into the session's endless number, and unlike a campaign
// start no save is requested.
TEST_F(MenuSessionTest, TheArenaModeStartsTheEndlessArenaWithoutASave)
{
    host_.SetCameraMode(5);
    ASSERT_EQ(Current(), "MissionSelector");
    MissionSelector* selector = root_->GetMissionSelector();
    ASSERT_EQ(selector->GetEntryCount(), 1);
    EXPECT_EQ(selector->GetSelected(), 0);
    Step();
    TapButton(MissionSelector::NEXT);
    EXPECT_EQ(selector->GetSelected(), 0) << "no arrow acts on the arena's map";
    Tap(Marker(0));
    Step(0.4f);
    ASSERT_EQ(Current(), "DifficultySelection");
    Step(0.1f);
    TapButton(DifficultySelection::CASUAL);
    Step(0.9f);
    EXPECT_EQ(host_.scenes, std::vector<std::string>({"Arena"}));
    EXPECT_EQ(session_.GetCurrentEndlessNumber(), 1u);
    EXPECT_EQ(session_.GetDifficulty(), 0u);
    EXPECT_TRUE(host_.saves.empty()) << "an arena is not saved";
}

// --- options ------------------------------------------------------------------------------------------------------

float gDragX = 0.0f;
// Together with gDragX this is the finger that FakeTap reports. Both are globals because the
// reader is installed as a plain function on the class, not on one menu.
bool gDragActive = false;

// Returns whether the finger is still down and writes x in either case. The position is a fraction
// of the 960 units of screen width, and a negative touch id is never reported as down.
bool FakeTap(int touch, float& x)
{
    x = gDragX;
    return touch >= 0 && gDragActive;
}

// Takes the options through the real settings class, a config and a file in a scratch folder, then
// loads the file into a second config. That shows that the values survive on disk and not only in
// memory.
TEST_F(MenuSessionTest, OptionsSlidersToggleAndLanguageAreWrittenAndReadBack)
{
    testsupport::ScratchFolder folder;
    EngineConfig config;
    config.SetMusicVolume(1.0f);
    config.SetSFXVolume(1.0f);
    EngineMenuSettings settings(&config, folder.Path());
    // Swaps only the settings; the other requests are still recorded as in FakeHost. The real
    // settings are held by pointer so that the end of the test can point the same host at the
    // reloaded ones.
    struct SettingsHost : FakeHost {
        MenuSettings& GetSettings() override { return *real; }
        MenuSettings* real = nullptr;
    };
    SettingsHost host;
    host.real = &settings;
    // A second root beside the fixture's root_, as the host is given at construction. The
    // fixture's Step and taps would reach root_, so this test calls UpdateMenus and the touch
    // methods on its own root.
    MenuRoot* root = new MenuRoot(host, screen_);
    screen_->AddChild(root);
    OptionsMenu::SetTapReader(FakeTap);

    root->ShowPanel(true, "OptionsMenu");
    OptionsMenu* options = root->GetOptionsMenu();
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused()) << "the options pause the game";
    Advance(0.5f);

    // The music slider dragged to the middle of its track, then released.
    MenuSlider* music = options->GetMusicSlider();
    // Left edge of the slider's track in screen units: 480 - 387 + 580 - 175 = 498.
    const float left = 0.5f * 960.0f - (0.8f * 960.0f + 6.0f) * 0.5f + 580.0f - 175.0f;
    // Half the knob's travel: 498 + 8.75 for the inset + half of 330.25 gives 671.875, or about
    // 0.70 of the width. The travel is shorter than the 350 units of track, so the middle is
    // worked out from the travel.
    gDragX = (left + 0.025f * 350.0f + 0.5f * (350.0f - 0.05f * 45.0f - 0.05f * 350.0f)) / 960.0f;
    gDragActive = true;
    // The touch only starts the drag; the value is read from the tap reader in the update that
    // follows.
    root->OnTouchBegin(music->GetHitId(), 3);
    root->UpdateMenus();
    EXPECT_NEAR(config.GetMusicVolume(), 0.5f, 0.01f) << "on the same frame";
    // The release arrives in two ways, first as the reader no longer reporting the finger, then as
    // a touch end on another element. The slider has to let go of its touch although the finger
    // did not end on it.
    gDragActive = false;
    root->UpdateMenus();
    root->OnTouchEnd(0, 3, false);
    EXPECT_EQ(music->GetDragTouch(), -1);

    // The sound slider drags both the effects and the voices.
    gDragX = left / 960.0f;
    gDragActive = true;
    root->OnTouchBegin(options->GetSoundSlider()->GetHitId(), 4);
    root->UpdateMenus();
    gDragActive = false;
    root->UpdateMenus();
    EXPECT_EQ(config.GetSFXVolume(), 0.0f);
    EXPECT_EQ(config.GetVoiceVolume(), 0.0f);

    // Subtitles off, the language stepped on, then back: the file is written.
    const uint32_t language = settings.GetTextLanguage();
    auto tap = [&](uint32_t element) {
        root->OnTouchBegin(element, 5);
        root->OnTouchEnd(element, 5, true);
    };
    tap(options->GetSubtitles()->GetHitId());
    root->UpdateMenus();
    // Off is stored in the config as mode 2, not as 0.
    EXPECT_EQ(config.GetSubtitleMode(), 2);
    tap(options->FindButton(OptionsMenu::LANGUAGE)->GetHitId());
    // The language changes on the tap, with no update between, and wraps: from the last one the
    // next is 0.
    EXPECT_EQ(settings.GetTextLanguage(), (language + 1) % EngineMenuSettings::kLanguageCount);
    tap(options->FindButton(OptionsMenu::BACK)->GetHitId());
    Advance(0.6f);
    root->UpdateMenus();
    EXPECT_STREQ(root->GetCurrentPanel()->GetPanelName(), "StartMenu");
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());

    // A config of its own, so the values below can only have come from the file.
    EngineConfig loaded;
    ASSERT_TRUE(LoadUserSettings(loaded, folder.Path().c_str()));
    EXPECT_NEAR(loaded.GetMusicVolume(), 0.5f, 0.01f);
    EXPECT_EQ(loaded.GetSFXVolume(), 0.0f);
    EXPECT_EQ(loaded.GetVoiceVolume(), 0.0f);
    EXPECT_EQ(loaded.GetSubtitleMode(), 2);
    EXPECT_EQ(loaded.GetTextLanguage(), (language + 1) % EngineMenuSettings::kLanguageCount);

    // A new options panel starts from what was read.
    EngineMenuSettings reread(&loaded, folder.Path());
    host.real = &reread;
    // Built but never shown: the slider and the toggle have to hold the loaded values from
    // construction on.
    OptionsMenu* again = new OptionsMenu(*root, host, screen_);
    EXPECT_NEAR(again->GetMusicSlider()->GetValue(), 0.5f, 0.01f);
    EXPECT_FALSE(again->GetSubtitles()->IsOn());
    again->Release();
    // The reader is shared by the class, so it is taken out again before other tests use the
    // options.
    OptionsMenu::SetTapReader(nullptr);
    root->ShowPanel(false, nullptr);
}

// --- the in-game menu ---------------------------------------------------------------------------------------------

class InGameMenuTest : public MenusTest {
protected:
    void SetUp() override
    {
        MenusTest::SetUp();
        menu_ = new InGameMenu(*root_, host_, screen_, 960.0f, 640.0f);
        screen_->AddChild(menu_);
    }
    // Touches go to the in-game menu itself and not through the root, because it is a separate
    // child of the screen. The id has to be one of its buttons.
    void TapMenu(int id)
    {
        MenuButton* button = menu_->FindButton(id);
        menu_->OnTouchBegin(button->GetHitId(), 9);
        menu_->OnTouchEnd(button->GetHitId(), 9, true);
    }
    // Updates both the in-game menu and the root, in that order, since the options opened from the
    // one are shown by the other. The default of 0.35 s is long enough for one opening or closing
    // in these tests.
    void MenuStep(float seconds = 0.35f)
    {
        Advance(seconds);
        menu_->Update();
        root_->UpdateMenus();
    }
    bool GamePaused() const { return gGame.GetGameplayTimer().IsPaused(); }

    InGameMenu* menu_ = nullptr;
};

// Runs both ways out on the same menu, so the second pass also shows that it can be opened again
// after a full close. The pause and the modal count end on the touch itself; the shown flag falls
// by the next step and the busy state by the one after, so the game runs while the menu is still
// closing.
TEST_F(InGameMenuTest, PausesWhileShownAndResumesByItsIconOrTheBackAction)
{
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "system back" : "resume icon");
        menu_->SetShown(true, false, true);
        EXPECT_TRUE(GamePaused());
        EXPECT_EQ(screen_->GetModalCount(), 1);
        MenuStep();
        if (back)
            menu_->OnTouchEnd(-1, -1, false);
        else
            TapMenu(InGameMenu::RESUME);
        EXPECT_FALSE(GamePaused()) << "the game goes on at once";
        EXPECT_EQ(screen_->GetModalCount(), 0);
        MenuStep();
        EXPECT_FALSE(menu_->IsShownFlag());
        MenuStep();
        EXPECT_FALSE(menu_->IsBusy());
    }
}

TEST_F(InGameMenuTest, OptionsOverAMissionReturnToTheInGameMenuWithThePauseHeld)
{
    menu_->SetShown(true, false, true);
    MenuStep();
    TapMenu(InGameMenu::OPTIONS);
    MenuStep();
    EXPECT_EQ(Current(), "OptionsMenu");
    // This state tells the options where Back leads: over a mission it closes the root and brings
    // the in-game menu back, where otherwise the start menu would open.
    EXPECT_EQ(GetMenuReturnState(), uint32_t(MenuRoot::RETURN_OVER_MISSION));
    EXPECT_TRUE(GamePaused());
    MenuStep();
    TapButton(OptionsMenu::BACK);
    MenuStep(0.6f);
    EXPECT_FALSE(root_->IsActive()) << "not the start menu";
    EXPECT_TRUE(menu_->IsShownFlag());
    EXPECT_TRUE(GamePaused());
    // Leaving the options saves the settings, and does so once.
    EXPECT_EQ(host_.settings.saves, 1);
    MenuStep();
    TapMenu(InGameMenu::RESUME);
    MenuStep();
    // A single resume has to end the pause. One left over from the trip through the options would
    // keep the timer stopped here.
    EXPECT_FALSE(GamePaused());
    EXPECT_EQ(screen_->GetModalCount(), 0);
}

// Each case presses a button, answers the question and compares what reached the host. A restart
// passes false, meaning not from the checkpoint; an exit goes to the host's main menu scene and
// leaves return state 2 for it; No must leave no trace in either list.
TEST_F(InGameMenuTest, ConfirmationsRestartExitOrBringTheButtonsBack)
{
    struct Case {
        int button;
        bool yes;
        std::vector<std::string> scenes;
        std::vector<bool> restarts;
        uint32_t returnState;
    } cases[] = {
        {InGameMenu::RESTART, false, {}, {}, 0},
        {InGameMenu::RESTART, true, {}, {false}, 0},
        {InGameMenu::EXIT, true, {"MainMenu"}, {}, 2},
    };
    for (const Case& c : cases) {
        // Packs both values into one number for the failure message: the last digit is 1 for yes
        // and 0 for no, and the rest is the button.
        SCOPED_TRACE(c.button * 10 + c.yes);
        // The cases share one fixture, so the records and the return state are emptied or the
        // second restart would be judged with leftovers.
        host_.scenes.clear();
        host_.restarts.clear();
        SetMenuReturnState(0);
        menu_->SetShown(true, true, true);
        MenuStep();
        TapMenu(c.button);
        MenuStep();
        ASSERT_TRUE(menu_->GetDialog()->IsShownFlag());
        ConfirmationDialog* dialog = menu_->GetDialog();
        MenuButton* answer = c.yes ? dialog->GetYes() : dialog->GetNo();
        // The answer is tapped through the menu, which hands the touch on to its dialog.
        menu_->OnTouchBegin(answer->GetHitId(), 11);
        menu_->OnTouchEnd(answer->GetHitId(), 11, true);
        MenuStep();
        MenuStep();
        EXPECT_EQ(host_.scenes, c.scenes);
        EXPECT_EQ(host_.restarts, c.restarts);
        EXPECT_EQ(GetMenuReturnState(), c.returnState);
        // After No the menu is still open, so it is resumed by hand. The checks below then hold
        // for both answers, and the next case starts from a closed menu.
        if (!c.yes) {
            EXPECT_TRUE(menu_->IsShownFlag()) << "no keeps the menu";
            EXPECT_TRUE(GamePaused());
            TapMenu(InGameMenu::RESUME);
            MenuStep();
            MenuStep();
        }
        EXPECT_FALSE(GamePaused());
        EXPECT_EQ(screen_->GetModalCount(), 0);
        EXPECT_FALSE(menu_->IsShownFlag());
    }
}

// Both conditions are set before the menu is shown, since they decide which buttons it offers.
TEST_F(InGameMenuTest, AnArenaMenuHasNoRevertAndAFinishedLevelNoResume)
{
    host_.arena = true;
    session_.SetLevelFinished(true, 1);
    menu_->SetShown(true, true, true);
    EXPECT_FALSE(menu_->GetRevertButton()->IsVisible());
    EXPECT_FALSE(menu_->GetResumeIcon()->IsVisible());
    // Without a resume icon the back action is the way out used here. Nothing is checked
    // afterwards in the test itself, but TearDown fails if the pause was not given back.
    menu_->OnTouchEnd(-1, -1, false);
    MenuStep();
}

}  // namespace
