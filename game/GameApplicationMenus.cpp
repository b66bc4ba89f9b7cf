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

void GameApplication::PrepareMenus(const char* scene)
{
    LumeretSocialUI::MenuSceneShown(scene && std::string(scene) == GameMenuHost::kMenuScene);
    inMenuScene_ = gMenuLaunch && scene && std::string(scene) == GameMenuHost::kMenuScene;
    endPanelSeen_ = false;
    MainScreen* hud = mainScreen_.Get();
    if (!gMenuLaunch || !hud)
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
    // The menus over the menu scene: the logo at the first launch, the
    // start menu when a level was left.
    hud->SetMode(8, true);
    const int page = menusShownOnce_ ? 8 : 10;
    menusShownOnce_ = true;
    SetMenuReturnState(0);
    gBattleEventLog.Record("menu scene %s page %d", scene, page);
    menus_->GetRoot()->ShowPanelForMode(page);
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
    if (!gMenuLaunch || !hud || !gGameSession || !gGameSession->IsLevelFinished())
        return;
    // Once the level's end panel was shown and closed, back to the menus.
    if (hud->IsSummaryPanelShown()) {
        endPanelSeen_ = true;
        return;
    }
    if (!endPanelSeen_)
        return;
    endPanelSeen_ = false;
    gBattleEventLog.Record("menu return after level");
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: back to the menus");
    if (menus_ && menus_->GetInGameMenu()->IsShownFlag())
        menus_->GetInGameMenu()->SetShown(false, true, true);
    gGame.SwitchScene(GameMenuHost::kMenuScene, 0, nullptr);
}

void GameApplication::OnMenusActivated()
{
    if (!menus_)
        return;
    if (inMenuScene_) {
        menus_->GetRoot()->NotifyActivated();
        return;
    }
    if (GetMission() && gGameSession && !gGameSession->IsLevelFinished() && !menus_->GetInGameMenu()->IsShownFlag() &&
        !menus_->GetRoot()->IsActive()) {
        gBattleEventLog.Record("menu interruption");
        menus_->GetInterruption()->SetActive(true);
    }
}
