// The game application's side of the front-end menus: the menu scene, its
// pages, the taps outside a level, and the way back after a level.

#include "game/GameApplication.h"
#include "game/GameMenuHost.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/launch/LumeretSocialUI.h"
#include "game/menus/InGameMenus.h"
#include "game/menus/MenuRoot.h"
#include "game/mission/SinglePlayerMission.h"

#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "core/base/GameConsole.h"
#include "core/config/GameConfig.h"
#include "scene/EntityManager.h"

#include <string>

namespace {

std::string gStartScene;
bool gStartSceneSwitched = false;
bool gMenuLaunch = false;

}  // namespace

void GameApplication::SetStartScene(const char* sceneName)
{
    gStartScene = sceneName ? sceneName : "";
    gStartSceneSwitched = false;
}

void GameApplication::SetMenuLaunch(bool menus)
{
    gMenuLaunch = menus;
    if (menus)
        SetStartScene(GameMenuHost::kMenuScene);
}

bool GameApplication::IsMenuLaunch()
{
    return gMenuLaunch;
}

bool GameApplication::SwitchToStartSceneIfDue()
{
    if (gStartScene.empty() || gStartSceneSwitched)
        return false;
    gStartSceneSwitched = true;
    const char* loaded = gEntityManager.GetSceneFileName();
    if (loaded && gStartScene == loaded)
        return false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: switching to the scene %s", gStartScene.c_str());
    gGame.SwitchScene(gStartScene.c_str(), 0, nullptr);
    return true;
}

void GameApplication::EnterFrontEnd()
{
    gMenuLaunch = true;
}

void GameApplication::PrepareMenus(const char* scene)
{
    LumeretSocialUI::MenuSceneShown(scene && std::string(scene) == GameMenuHost::kMenuScene);
    inMenuScene_ = gMenuLaunch && scene && std::string(scene) == GameMenuHost::kMenuScene;
    endPanelSeen_ = false;
    // Every level plays under the menus too (the in-game menu, the
    // interruption menu), however it was started.
    MainScreen* hud = mainScreen_.Get();
    if (!hud)
        return;
    if (!menuHost_) {
        menuHost_ = std::make_unique<GameMenuHost>(*this);
        menuHost_->GetSettingsObject().SetConfig(gTovrinEngine.GetSettings());
    }
    menuHost_->SetScreen(hud);
    if (!menus_) {
        menus_ = std::make_unique<MenuFrontEnd>(*menuHost_, *hud);
        hud->SetOverlay(menus_.get());
    }
    if (!inMenuScene_) {
        menus_->GetRoot()->ShowPanel(false, nullptr);
        return;
    }
    // The menus over the menu scene open on the page the level was left
    // for: a won level's (the campaign map with the next mission announced,
    // an arena, the trials, the campaign complete) or the one its exit
    // asked; otherwise the logo.
    const uint32_t exitState = GetMenuReturnState();
    const uint32_t page = menuReturnPage_ != 0 ? menuReturnPage_ : (exitState >= 2 && exitState <= 5 ? exitState : 0);
    const int mode = ::MenuModeForReturnPage(page);
    menuReturnPage_ = 0;
    SetMenuReturnState(0);
    hud->SetMode(mode, true);
    gBattleEventLog.Record("menu scene %s page %d", scene, mode);
    menus_->GetRoot()->ShowPanelForMode(mode);
}

void GameApplication::StepMenus()
{
    MainScreen* hud = mainScreen_.Get();
    if (!menus_ || !hud || !inMenuScene_)
        return;
    menus_->ReadTaps();
    hud->Update();
}

void GameApplication::ReturnToMenusAfterLevel()
{
    MainScreen* hud = mainScreen_.Get();
    const SinglePlayerMission* mission = GetMission();
    // A won level goes back to the menus; a lost one shows the in-game menu
    // once its panel closes (ShowInterruptionMenu).
    if (!gMenuLaunch || !hud || !gGameSession || !gGameSession->IsLevelFinished() || !mission ||
        mission->GetResult() != MISSION_WON)
        return;
    // Once the level's end panel was shown and closed, back to the menus.
    if (hud->IsSummaryPanelShown()) {
        endPanelSeen_ = true;
        return;
    }
    if (!endPanelSeen_)
        return;
    endPanelSeen_ = false;
    // The level's end line before its mission goes with the scene.
    RecordMissionEnd();
    gBattleEventLog.Record("menu return after level");
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: back to the menus");
    if (menus_ && menus_->GetInGameMenu()->IsShownFlag())
        menus_->GetInGameMenu()->SetShown(false, true, true);
    gGame.SwitchScene(GameMenuHost::kMenuScene, 0, nullptr);
}

void GameApplication::ReadArenaMenuTaps()
{
    // No tactical controller reads an arena's taps: an open menu takes them here.
    if (menus_ && PlaysArena() && !inMenuScene_ && menus_->TakesTouches())
        menus_->ReadTaps();
}

bool GameApplication::OpenInGameMenuAfterLoss()
{
    MainScreen* hud = mainScreen_.Get();
    if (!menus_ || !hud || inMenuScene_ || !(GetMission() || PlaysArena()))
        return false;
    gBattleEventLog.Record("menu in-game after loss");
    menus_->GetInGameMenu()->SetShown(true, false, true);
    return true;
}

void GameApplication::OnMenusActivated()
{
    if (!menus_)
        return;
    if (inMenuScene_) {
        menus_->GetRoot()->NotifyActivated();
        return;
    }
    // Any level that runs (a mission however started, an arena) pauses
    // under the interruption menu, unless a menu or the HQ panel already
    // holds it paused.
    const MainScreen* hud = mainScreen_.Get();
    if ((GetMission() || PlaysArena()) && gGameSession && !gGameSession->IsLevelFinished() &&
        !menus_->GetInGameMenu()->IsShownFlag() && !menus_->GetRoot()->IsActive() && hud && !hud->IsHQPanelOpen()) {
        gBattleEventLog.Record("menu interruption");
        menus_->GetInterruption()->SetActive(true);
    }
}
