/*
 * Lets a test drive the menus by hand and read back what they asked for. Time stands still until
 * Advance moves the shared clock, and Step then runs one update of the root, so a delay can be
 * tested on either side of its deadline. Touches enter through the root, and the requests that
 * come out land in the host's lists; a camera mode also goes straight back into the root and opens
 * the matching panel. The fixture replaces process-wide state (levels list, session, clock, sound
 * player, menu return state), so its SetUp and TearDown have to stay matched.
 */
#pragma once
// The menus' test bench: a main screen on a fake clock, a recording
// MenuHost (scene switches, camera modes, URLs, saves, the mission places
// of its map) whose camera modes show the menu root's panels as the game
// does, a campaign levels list, a session and taps by element.

#include "GameplayTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/hud/HUDElement.h"
#include "game/hud/MainScreen.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "Engine/loop/Game.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace menustest {

// Kept outside the fixture because the sound and clock hooks are plain functions with no fixture
// to reach. Being inline, each has one copy for the whole test program, so SetUp has to reset them
// or one test would see the sounds and time of another.
inline std::vector<std::string> gSounds;
inline Time gNow;

inline void RecordSound(const char* entry)
{
    gSounds.push_back(entry);
}

inline Time Clock()
{
    return gNow;
}

class FakeSettings : public MenuSettings {
public:
    float GetMusicVolume() const override { return music; }
    float GetSoundVolume() const override { return sound; }
    bool GetSubtitles() const override { return subtitles; }
    uint32_t GetTextLanguage() const override { return language; }
    void SetMusicVolume(float v) override { music = v; }
    void SetSoundVolume(float v) override { sound = v; }
    // Writes are counted as well as stored, so setting the value it already has still shows up.
    void SetSubtitles(bool on) override
    {
        subtitles = on;
        ++subtitleWrites;
    }
    void SetTextLanguage(uint32_t l) override { language = l; }
    uint32_t GetLanguageCount() const override { return 11; }
    bool Save() override
    {
        ++saves;
        return true;
    }
    float music = 1.0f;
    float sound = 1.0f;
    bool subtitles = true;
    uint32_t language = 1;
    int subtitleWrites = 0;
    int saves = 0;
};

// Stands in for the game around the menus. Requests are stored in the order they come and nothing
// is carried out, except that a camera mode is passed on to the root. The plain fields are the
// answers a test sets before it opens a panel.
class FakeHost : public MenuHost {
public:
    // A null scene is stored as an empty name, so a switch without a scene still counts as a
    // switch.
    void SwitchScene(const char* scene) override { scenes.push_back(scene ? scene : ""); }
    const char* GetMainMenuScene() const override { return "MainMenu"; }
    void SetCameraMode(int mode) override
    {
        modes.push_back(mode);
        // With no root set, the mode is only recorded.
        if (root)
            root->ShowPanelForMode(mode);
    }
    void OpenURL(const char* url) override { urls.push_back(url); }
    bool CanShowScoreCentre() const override { return scoreCentre; }
    void ShowScoreCentre() override { ++scoreCentreShown; }
    void LogAnalyticsEvent(const char* event) override { events.push_back(event); }
    bool RestoreSavedGame() override { return hasSave; }
    const char* GetSavedScene() const override { return "SavedScene"; }
    bool SaveGame(int mode) override
    {
        saves.push_back(mode);
        return true;
    }
    void RestartLevel(bool fromCheckpoint) override { restarts.push_back(fromCheckpoint); }
    bool PlaysArena() const override { return arena; }
    bool scoreCentre = true;
    int scoreCentreShown = 0;
    iPhoneGamerProfile* GetProfile() const override { return profile; }
    // An area listed in missing is refused, which is how a test takes a level out of the scene.
    // The x coordinate is the code of the area's first letter, so A1 to A4 all lie at x = 65 in
    // ASCII: tests can tell the areas apart by name, not by place.
    bool FindMissionPlace(const char* area, const char*, Vector& position) override
    {
        if (missing.count(area))
            return false;
        position = Vector(float(area[0]), 0.0f, 0.0f, 1.0f);
        return true;
    }
    void TrackFlag(UIElement*, const char*) override {}
    // Holds the areas on show now, not a history: an area shown and then hidden leaves no trace.
    void ShowMissionArea(const char* area, bool shown, const Vector&) override
    {
        if (shown)
            shownAreas.insert(area);
        else
            shownAreas.erase(area);
    }
    void MoveCameraTo(const Vector& position, bool) override { camera.push_back(position); }
    void ActivateSceneParameters(const char* name, float) override { lighting.push_back(name); }
    MenuSettings& GetSettings() override { return settings; }

    MenuRoot* root = nullptr;
    iPhoneGamerProfile* profile = nullptr;
    bool hasSave = false;
    bool arena = false;
    std::set<std::string> missing;
    std::set<std::string> shownAreas;
    std::vector<std::string> scenes, urls, events, lighting;
    std::vector<int> modes, saves;
    std::vector<bool> restarts;
    std::vector<Vector> camera;
    FakeSettings settings;
};

// A profile logged in on a scratch documents folder, with the campaign's
// first levels unlocked and already presented (no unlock is announced).
class TestProfile {
public:
    // The order matters: the folder is mounted and the resource manager started before the profile
    // is initialized on them. The profile is built on gLevelsList as it stands at this moment, so
    // a test with its own list has to install it first. The checks are EXPECT because gtest's
    // ASSERT returns from the function and cannot be used in a constructor.
    explicit TestProfile(uint32_t unlocked)
    {
        EXPECT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        EXPECT_TRUE(gResourceManager.Start(true));
        profile_ = std::make_unique<iPhoneGamerProfile>(gLevelsList);
        EXPECT_TRUE(profile_->Initialize(iPhoneGamerProfile::kDefaultName));
        profile_->SetLastUnlockedLevel(unlocked, 0);
        profile_->SetLastPresentedLevel(unlocked, 0);
    }
    // Takes things down in reverse: the profile goes first, then pending stores are waited for
    // while the resource manager and the mount still exist. The scratch folder is a member
    // declared before the profile, so it outlives this whole body.
    ~TestProfile()
    {
        profile_.reset();
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        FileSystem::UnmountAll();
    }
    iPhoneGamerProfile* Get() const { return profile_.get(); }

private:
    testsupport::ScratchFolder scratch_;
    std::unique_ptr<iPhoneGamerProfile> profile_;
};

// Fills the interface the main screen asks for with fixed answers; the menu tests check nothing
// through it.
class NoHUDHost : public MainScreenHost {
public:
    void SetFastForward(int, uint32_t) override {}
    int ToggleTacticalView() override { return 1; }
    bool CanSquadMove() const override { return false; }
    void AddUsageCount(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void UnlockAchievement(const char*) override {}
};

// Four campaign levels (scenes L1-L4, areas A1-A4) and one arena.
inline const char* const kCampaign = R"({ "class": "LevelsList", "properties": { "LevelChains": [
    { "Levels": [
      { "Scene": "L1", "Area": "A1", "Flag": "F1", "Brief_Path": "B1", "Mission_Name": "N1", "LevelNumber": 1 },
      { "Scene": "L2", "Area": "A2", "Flag": "F2", "Brief_Path": "B2", "Mission_Name": "N2", "LevelNumber": 2 },
      { "Scene": "L3", "Area": "A3", "Flag": "F3", "Brief_Path": "B3", "Mission_Name": "N3", "LevelNumber": 3 },
      { "Scene": "L4", "Area": "A4", "Flag": "F4", "Brief_Path": "B4", "Mission_Name": "N4", "LevelNumber": 4 } ] } ],
  "EndlessLevels": [ { "Scene": "Arena", "Area": "AA", "Flag": "FA", "LevelNumber": 1 } ] } })";

class MenusTest : public scenetest::SceneTest {
protected:
    // The levels list and session are installed before the root is built, so whatever the menus
    // read while being built comes from the bench. The host needs the root and the root needs the
    // host, so the host's pointer is filled in last.
    void SetUp() override
    {
        SceneTest::SetUp();
        gSounds.clear();
        SetHUDSoundPlayer(RecordSound);
        MainScreen::SetEngineClock(Clock);
        gNow = Time::FromSeconds(10.0);
        levels_ = gameplaytest::Cook<LevelsList>(kCampaign);
        previousLevels_ = gLevelsList;
        previousSession_ = gGameSession;
        gLevelsList = levels_.get();
        gGameSession = &session_;
        SetMenuReturnState(0);
        screen_ = new MainScreen(&hudHost_);
        root_ = new MenuRoot(host_, screen_);
        screen_->AddChild(root_);
        host_.root = root_;
    }
    // Only the screen is released, since the menus hang below it as children. The pause check
    // comes after the release, so a pause still held at that point fails the test that left it.
    // The clock and the sound player stay in place until the menus are gone.
    void TearDown() override
    {
        screen_->Release();
        gLevelsList = previousLevels_;
        gGameSession = previousSession_;
        SetMenuReturnState(0);
        EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused()) << "every pause was given back";
        MainScreen::SetEngineClock(nullptr);
        SetHUDSoundPlayer(nullptr);
        SceneTest::TearDown();
    }
    // Moves the clock and nothing else; the menus act on the new time when they are next updated
    // or asked.
    void Advance(float seconds) { gNow = gNow + Time::FromSeconds(seconds); }
    // The menus' frame: the root's update after the time passed.
    void Step(float seconds = 0.05f)
    {
        Advance(seconds);
        root_->UpdateMenus();
    }
    // A finger down and up on the element.
    void Tap(uint32_t element, int touch = 7)
    {
        root_->OnTouchBegin(element, touch);
        root_->OnTouchEnd(element, touch, true);
    }
    // Works on the panel that is current at the call, so the panel has to be open already. A
    // failed ASSERT leaves only this helper, and the calling test carries on. No update is run:
    // effects with a delay need a Step afterwards.
    void TapButton(int id)
    {
        SubmenuPanel* panel = root_->GetCurrentPanel();
        ASSERT_NE(panel, nullptr);
        MenuButton* button = panel->FindButton(id);
        ASSERT_NE(button, nullptr) << panel->GetPanelName() << " has no button " << id;
        Tap(button->GetHitId());
    }
    // Gives an empty string when no panel is current, so a comparison fails with a readable
    // message instead of following a null pointer.
    std::string Current() const { return root_->GetCurrentPanel() ? root_->GetCurrentPanel()->GetPanelName() : ""; }

    FakeHost host_;
    NoHUDHost hudHost_;
    GameSession session_;
    std::unique_ptr<LevelsList> levels_;
    LevelsList* previousLevels_ = nullptr;
    GameSession* previousSession_ = nullptr;
    MainScreen* screen_ = nullptr;
    MenuRoot* root_ = nullptr;
};

}  // namespace menustest
