/*
 * Connects the engine's delegate callbacks to the game's data, battle, road route, sounds, screen
 * fade and optional arena or start-up script. OnInit sets up the data and registers this object as
 * battle host, and OnClose undoes that. Each scene load resets the per-scene state and starts the
 * "Start" sequence; the ticks then step battle and sounds, and OnAfterTick and OnPostWorldDraw
 * advance the fade and the route ribbon. startSequenceRunning_ links these callbacks: it is set at
 * load, cleared when the sequence ends, and holds the ribbon's scrolling back meanwhile.
 */
#include "game/TessaryApplication.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitFactory.h"

#include "Engine/Game.h"
#include "Engine/GameInputState.h"
#include "Engine/CameraServices.h"
#include "Engine/GameTimer.h"
#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "render/TovrinRenderer.h"
#include "scene/EntityManager.h"
#include "scene/camera/GameCameraController.h"
#include "scene/mesh/MeshEntity.h"
#include "script/LuaWrapper.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string gArenaScene;
// True once the switch to gArenaScene has been asked, so a later load of some other scene does not
// ask for it again.
bool gArenaSwitched = false;

} // namespace

// A null or empty name means no arena. The name is looked at when a scene finishes loading, so a
// call made later waits for the next load. Clearing the flag gives a new name its own switch.
void TessaryApplication::SetArenaScene(const char* sceneName)
{
    gArenaScene = sceneName ? sceneName : "";
    gArenaSwitched = false;
}

BattleWaveManager* TessaryApplication::CreateWaveManager(Entity*)
{
    // This object keeps no pointer to the new manager, so its lifetime is the caller's matter.
    return new EndlessWaveManager();
}

#include <sys/stat.h>

namespace {

// The mount of a start-up script given as a file of this machine.
constexpr const char* kStartupScriptMount = "startup-script";

// stat follows symbolic links, so a link to a regular file counts. A folder or a missing path
// gives false, and the name is then taken as a path in the game data.
bool IsHostFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "folder/name.lua" or "folder/name" -> folder, name.
void SplitScriptPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The size test keeps a file named just ".lua" from ending up with an empty name.
    // "scripts/Demo.lua" gives "scripts" and "Demo"; "Demo" alone gives an empty folder and
    // "Demo".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
        name.resize(name.size() - 4);
}

} // namespace

TessaryApplication::~TessaryApplication()
{
    // Another object may have become the host since, and its registration must stay. After a
    // normal OnClose the data is released here a second time, so ReleaseGameData has to tolerate a
    // repeated call.
    if (GetBattleHost() == this)
        SetBattleHost(nullptr);
    ReleaseGameData();
}

void TessaryApplication::OnPreInit()
{
    const int deviceClass = GetDeviceClass();
    MeshEntity::SetDefaultPresetName(deviceClass == 3 || deviceClass == 5 ? "iPad2" : "Default");
}

void TessaryApplication::OnInit()
{
    SetStandardDataFileNames();
    GameDelegate::OnInit();
    InitGameData();
    fade_.Clear();
    // The active fade is a pointer to this object's member, which is why OnClose must take it back
    // before the object goes.
    ScreenFade::SetActive(&fade_);
    SetBattleHost(this);
    path_ = std::make_unique<VKTPathV2>();
    path_->ConfigureDefaultLook();
    screen_.Show();
}

void TessaryApplication::OnClose()
{
    ScreenFade::SetActive(nullptr);
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    // Device data can only be given back to a running renderer, so this comes before the base
    // class closes.
    if (renderer && renderer->IsStarted())
        fade_.ReleaseDeviceData(*renderer);
    startSequenceRunning_ = false;
    sounds_.DisableSounds();
    // The path's render side goes while the renderer still runs.
    path_.reset();
    // The Game releases its screens as it closes.
    screen_.Forget();
    GameDelegate::OnClose();
    ClearDataFileNames();
    SetBattleHost(nullptr);
    ReleaseGameData();
}

void TessaryApplication::OnSceneLoaded()
{
    const char* scene = gEntityManager.GetSceneFileName();
    const bool arena = !gArenaScene.empty() && scene && gArenaScene == scene;
    // The switch is asked at the first step: the one in progress clears it.
    arenaSwitchDue_ = !gArenaScene.empty() && !arena && !gArenaSwitched;
    if (gUnitFactory)
        gUnitFactory->Reset(false);
    if (gGameSession) {
        gGameSession->SetupScene();
        // Only a session that SetupScene left without a wave manager gets an endless level. A
        // failure is logged and the load carries on.
        if (arena && !gGameSession->GetWaveManager() && !gGameSession->StartEndlessLevel(scene))
            gConsole.PrintErrorf(4, "Tessary: %s cannot be played as an arena", scene);
    }
    battle_.OnSceneLoaded();
    arena_.OnSceneLoaded();
    PlaceRoute();
    sounds_.OnSceneLoaded();
    if (!startupScriptRun_ && !startupScript_.empty()) {
        // Set before the run, so the script is tried once per object even when it fails.
        startupScriptRun_ = true;
        RunStartupScript();
    }
    // Cleared before "Start" begins, as its first step below may set the fade again.
    fade_.Clear();
    gSequenceSystem.StopAllSequences(true, false, nullptr);
    Sequence* start = gSequenceSystem.StartSequence(kStartSequence, false, false);
    startSequenceRunning_ = start != nullptr;
    if (!start)
        return;
    start->SetSkippableNow(true);
    // The clocks restart at zero once the scene is in: the sequence takes its
    // first step at that time now, so its opening state (the fade's black)
    // holds from the scene's first drawn frame, even when that frame runs no
    // logic step.
    start->Update(Time(0));
    gConsole.Printf(SEVERITY_PRINT, 0, "Tessary: sequence %s started (%d tracks)", kStartSequence,
                    start->GetTrackCount());
}

void TessaryApplication::PlaceRoute()
{
    if (!path_)
        return;
    path_->BuildFromScene(false);
    const Entity* start = gEntityManager.FindEntityByName("START_NODE");
    if (!start)
        start = gEntityManager.FindEntityByName("RoadConvoy");
    // Without either entity the route starts from the world's origin.
    const Vector position = start ? start->GetGlobalPosition() : Vector(0, 0, 0, 1);
    PathElement* first = path_->FindNearestPathPoint(&position);
    // With no path point near, first is null and the route is set without a direction.
    path_->SetRoute(&position, nullptr, first, first ? first->direction : PATHDIR_NONE, PATHVIEW_TACTICAL);
    path_->UpdateEtaMarkers();
    lastScrollTime_ = gGame.GetSmoothGameTimer().GetTimeSeconds();
    if (path_->GetJunctionCount() + path_->GetConnectorCount() == 0)
        return;
    int switchable = 0;
    for (int i = 0; i < path_->GetJunctionCount(); ++i)
        switchable += path_->GetJunction(i)->switchable ? 1 : 0;
    gConsole.Printf(SEVERITY_PRINT, 6,
                    "Tessary: road path of %d junctions and %d connectors; route %.1f long, %d junctions to switch",
                    path_->GetJunctionCount(), path_->GetConnectorCount(), double(path_->GetRouteLength()),
                    switchable);
}

void TessaryApplication::RunStartupScript()
{
    std::string folder;
    std::string name;
    SplitScriptPath(startupScript_, folder, name);
    if (IsHostFile(startupScript_)) {
        // A mount left by an earlier run is reused. A bare file name has no folder, so the current
        // directory is mounted.
        if (!FileSystem::FindMount(kStartupScriptMount) &&
            !FileSystem::MountDirectory(kStartupScriptMount, folder.empty() ? "." : folder.c_str())) {
            gConsole.PrintErrorf(4, "tessary: cannot mount the folder of the script %s", startupScript_.c_str());
            return;
        }
        folder = kStartupScriptMount;
    }
    gConsole.Printf(SEVERITY_PRINT, 4, "tessary: running the script %s", startupScript_.c_str());
    gLuaWrapper.ExecuteFile(name.c_str(), folder.empty() ? nullptr : folder.c_str(), true);
}

void TessaryApplication::OnTick()
{
    if (arenaSwitchDue_) {
        arenaSwitchDue_ = false;
        // Marked before the switch, so the load that follows does not ask again. The return skips
        // the battle's step in the scene being left.
        gArenaSwitched = true;
        gConsole.Printf(SEVERITY_PRINT, 0, "Tessary: switching to the arena %s", gArenaScene.c_str());
        gGame.SwitchScene(gArenaScene.c_str(), 0, nullptr);
        return;
    }
    battle_.OnTick();
    arena_.OnTick();
    sounds_.OnTick(gGame.GetGameTime());
}

void TessaryApplication::StartBattleSequence(const char* name)
{
    if (!name || !name[0])
        return;
    if (!StartSequence(name, true))
        gConsole.Printf(SEVERITY_INFO, 6, "TessaryApplication: the scene has no sequence %s to start", name);
}

void TessaryApplication::RecordCombatTime()
{
    lastCombatTime_ = gGame.GetGameplayTime();
}

void TessaryApplication::SetComboDisplay(int count, float multiplier)
{
    gConsole.Printf(SEVERITY_INFO, 6, "TessaryApplication: combo %d, score x%.2f", count, double(multiplier));
}

void TessaryApplication::ShakeCamera(float duration, float xAmplitude, float yAmplitude, float xFrequency,
                                     float yFrequency, float rgbShift)
{
    if (GameCameraController* camera = GetGameCameraController())
        camera->StartCameraShakeEffect(duration, xAmplitude, yAmplitude, xFrequency, yFrequency, rgbShift, 0);
}

void TessaryApplication::PlayLevelMusic(const char* name)
{
    char path[256];
    // The fixed parts take 11 characters, so a name of up to 244 fits with the terminator. A
    // longer or empty one leaves the current music playing.
    if (!name || !name[0] || std::snprintf(path, sizeof(path), "locals/%s.ogg", name) >= int(sizeof(path)))
        return;
    SoundParams music;
    music.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_MUSIC;
    music.Class = SOUNDCLASS_MUSIC;
    music.LoopCount = 0;
    // The old track gets 0.5 as its stop time and the new one starts without waiting for it.
    if (levelMusic_)
        gSoundEngine.StopSound(levelMusic_, 0.5f);
    levelMusic_ = gSoundEngine.PlaySystemSound(path, &music);
}

void TessaryApplication::OnInputEvent(uint32_t kind, uint32_t)
{
    if (kind == INPUTEVENT_TAP_BEGAN)
        sounds_.OnTap();
}

void TessaryApplication::OnAfterTick()
{
    fade_.Update(gGame.GetSmoothGameTimer().GetTime());
    if (!startSequenceRunning_)
        return;
    // Looked up by name each time instead of keeping a pointer; a sequence no longer found counts
    // as ended.
    const Sequence* start = gSequenceSystem.FindSequence(kStartSequence);
    if (start && start->IsRunning())
        return;
    startSequenceRunning_ = false;
    gConsole.Printf(SEVERITY_PRINT, 0, "Tessary: sequence %s ended", kStartSequence);
}

void TessaryApplication::OnPostWorldDraw()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    if (path_ && !startSequenceRunning_) {
        // The world camera is in force here: the ribbon goes over the world.
        // It shows once the start-up sequence has handed the view to the
        // player (its fade would not cover a ribbon drawn before it began).
        const float now = gGame.GetSmoothGameTimer().GetTimeSeconds();
        // The clock can restart behind the stored time: from 12.0 to 0.5 the step is 0, not -11.5.
        path_->UpdateScroll(now > lastScrollTime_ ? now - lastScrollTime_ : 0.0f);
        lastScrollTime_ = now;
    }
    const ScreenDescription& screen = renderer->GetScreenDescription();
    fade_.PostDraw(*renderer, screen.renderWidth, screen.renderHeight);
}

Sequence* TessaryApplication::StartSequence(const char* sequenceName, bool gameplayClock)
{
    if (!sequenceName)
        return nullptr;
    return gSequenceSystem.StartSequence(sequenceName, gameplayClock, true);
}
