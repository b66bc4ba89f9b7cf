/*
 * Carries out the menus' requests by passing them to the game application, the engine loop, the
 * entity manager and the main screen, and notes several of them in the battle event log. Entities
 * are looked up by name on each call and never kept, so a scene switch leaves no old pointer here.
 * To continue a save, RestoreSavedGame comes first; GetSavedScene and RestartLevel from the
 * checkpoint then use the scene name the application holds.
 */
#include "game/GameMenuHost.h"

#include "game/GameApplication.h"
#include "game/menus/MenuRoot.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/scorecenter/ScoreCenterEntry.h"

#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "core/base/GameConsole.h"
#include "core/config/UserSettings.h"
#include "platform/services/UrlOpener.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypes.h"
#include "scene/SceneParametersEntity.h"
#include "scene/mesh/MeshEntity.h"

#include <cstring>
#include <string>

GameMenuHost::GameMenuHost(GameApplication& game) : game_(game), settings_(nullptr, kUserSettingsFolder)
{
}

void GameMenuHost::SwitchScene(const char* scene)
{
    if (!scene || !scene[0])
        return;
    gBattleEventLog.Record("menu switch-scene %s frame=%u", scene, gGame.GetFramesRun());
    // The front end is entered before the switch is requested, and only when the name equals
    // kMenuScene exactly, including case.
    if (std::strcmp(scene, kMenuScene) == 0)
        GameApplication::EnterFrontEnd();
    gGame.SwitchScene(scene, 0, nullptr);
}

void GameMenuHost::SetCameraMode(int mode)
{
    gBattleEventLog.Record("menu page %d", mode);
    // The screen is null until SetScreen is called, and the menus may be missing too. Each half is
    // checked on its own, so the panel can change without a screen to move the camera.
    if (screen_)
        screen_->SetMode(mode, false);
    if (MenuFrontEnd* menus = game_.GetMenus())
        menus->GetRoot()->ShowPanelForMode(mode);
}

void GameMenuHost::OpenURL(const char* url)
{
    // Null is replaced by an empty string because printing a null pointer with %s is undefined.
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "Menus: opening %s", url ? url : "");
    gBattleEventLog.Record("menu open-url %s", url ? url : "");
    if (url)
        UrlOpener::OpenURL(url);
}

void GameMenuHost::LogAnalyticsEvent(const char* event)
{
    game_.LogAnalyticsEvent(event, nullptr, nullptr);
}

bool GameMenuHost::RestoreSavedGame()
{
    game_.LoadSavedGameBuffer();
    // Both conditions count: a restore that starts but has no scene name is reported as failure,
    // so after true GetSavedScene has a scene to give.
    return game_.RestoreSavedGameStart() != 0 && !game_.GetSavedSceneName().IsEmpty();
}

const char* GameMenuHost::GetSavedScene() const
{
    return game_.GetSavedSceneName().c_str();
}

bool GameMenuHost::SaveGame(int mode)
{
    return game_.SaveGame(mode);
}

void GameMenuHost::ShowScoreCentre()
{
    gBattleEventLog.Record("menu score-centre");
    ScoreCenterEntry::Open();
}

void GameMenuHost::RestartLevel(bool fromCheckpoint)
{
    // From the checkpoint: the saved level's scene, whose load restores the
    // save read by RestoreSavedGame; from the start: the level's scene afresh.
    const std::string scene = fromCheckpoint ? std::string(game_.GetSavedSceneName().c_str())
                                             : std::string(gEntityManager.GetSceneFileName());
    // Without a session there is nowhere to note the resume, so no switch is made. The name was
    // copied into a string of its own and does not depend on the scene being replaced.
    if (scene.empty() || !gGameSession)
        return;
    // Written in both cases, so a restart from the beginning also clears a resume still pending.
    // It must be set before the switch is requested.
    gGameSession->SetResumePending(fromCheckpoint);
    gBattleEventLog.Record("menu %s scene=%s", fromCheckpoint ? "revert" : "restart", scene.c_str());
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "Menus: %s %s",
                    fromCheckpoint ? "reverting to the checkpoint of" : "restarting", scene.c_str());
    gGame.SwitchScene(scene.c_str(), 0, nullptr);
}

bool GameMenuHost::PlaysArena() const
{
    return gGameSession && gGameSession->GetWaveManager() != nullptr;
}

iPhoneGamerProfile* GameMenuHost::GetProfile() const
{
    return game_.GetCurrentProfile();
}

// Looks up both entities before deciding, so the log names each one that is missing. The area must
// be a mesh, which ShowMissionArea needs to colour it; the flag may be any entity. flagPosition is
// written only on success.
bool GameMenuHost::FindMissionPlace(const char* area, const char* flag, Vector& flagPosition)
{
    Entity* areaEntity = gEntityManager.FindEntityByName(area);
    Entity* flagEntity = gEntityManager.FindEntityByName(flag);
    if (areaEntity)
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "InitMap: area found");
    if (flagEntity)
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "InitMap: flag found");
    if (!areaEntity)
        gConsole.PrintWarningf(CHANNEL_GAME, "Mission area %s cannot be found", area);
    else if (!dynamic_cast<MeshEntity*>(areaEntity))
        gConsole.PrintWarningf(CHANNEL_GAME, "Mission area %s is not a mesh", area);
    if (!flagEntity)
        gConsole.PrintWarningf(CHANNEL_GAME, "Mission flag %s cannot be found", flag);
    if (!areaEntity || !flagEntity || !dynamic_cast<MeshEntity*>(areaEntity))
        return false;
    flagPosition = flagEntity->GetGlobalPosition();
    return true;
}

void GameMenuHost::TrackFlag(UIElement* marker, const char* flag)
{
    // Tracking starts only when the screen, the entity and the marker all exist; otherwise the
    // call does nothing.
    Entity* entity = gEntityManager.FindEntityByName(flag);
    if (screen_ && entity && marker)
        screen_->EnableEntityTracking(marker, entity, 0, Vector(), 0);
}

void GameMenuHost::ShowMissionArea(const char* area, bool shown, const Vector& colour)
{
    MeshEntity* mesh = dynamic_cast<MeshEntity*>(gEntityManager.FindEntityByName(area));
    if (!mesh)
        return;
    // The colour is applied only when showing; a hidden area keeps the one it had.
    if (shown) {
        mesh->Show(true);
        mesh->SetLocalColor(colour);
    } else {
        mesh->Hide(true);
    }
}

// Moves over the map at constant height: a target at (10, 50, 20) sent to (3, 7, 9) ends at (3,
// 50, 9). The second argument is not used here.
void GameMenuHost::MoveCameraTo(const Vector& position, bool)
{
    if (Entity* target = gEntityManager.FindEntityByName("CameraTarget"))
        target->SetGlobalPosition(Vector(position.x, target->GetGlobalPosition().y, position.z, 1.0f));
}

void GameMenuHost::ActivateSceneParameters(const char* name, float blendSeconds)
{
    Entity* entity = gEntityManager.FindEntityByName(name);
    // The type test is what makes the static_cast valid; an entity of another type with that name
    // is ignored.
    if (entity && entity->GetType() == ENTITY_SCENEPARAMBOX)
        static_cast<SceneParametersEntity*>(entity)->Activate(0, blendSeconds);
}

void GameMenuHost::OnUnlockAnnounced(uint32_t chain, uint32_t levelNumber)
{
    gBattleEventLog.Record("menu announce chain=%u level=%u", chain, levelNumber);
}
