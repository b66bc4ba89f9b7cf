/*
 * Connects the engine's loop callbacks to the game: it builds the road path, squad, tactical view
 * and profile at start, sets up the state of each loaded scene, and steps a level, an arena or the
 * demo on each tick. Requests for a reset or a start-up scene are kept as flags and carried out at
 * a later frame or step, not in the middle of the call that made them. A mission's end first fixes
 * the level's id and results, and the end line is written once after that. GetMission and
 * PlaysArena decide which mode nearly every callback serves, and closing takes the objects down in
 * the reverse of their dependence.
 */
#include "game/GameApplication.h"

#include "Engine/shell/AppShell.h"
#include "game/SquadAdapters.h"
#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/UnitFactory.h"
#include "game/hud/HUDButtons.h"
#include "game/hud/InWorldMarkers.h"
#include "game/menus/MenuRoot.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/online/GameCenterBridge.h"
#include "game/profile/MissionResults.h"
#include "game/profile/iPhoneGamerProfile.h"
#include "game/regiment/Regiment.h"
#include "game/scorecenter/ScoreCenterEntry.h"
#include "game/sequences/SpeechActions.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameInputState.h"
#include "Engine/loop/GameTimer.h"
#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "net/MultiplayerService.h"
#include "render/TovrinRenderer.h"
#include "scene/EntityManager.h"
#include "scene/camera/GameCameraController.h"
#include "scene/mesh/MeshEntity.h"
#include "script/LuaWrapper.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "ui/UIScreen.h"
#include "ui/UITextBase.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Each start-up request has a flag beside it that says whether it was carried out, so later scene
// loads do not repeat the switch. Setting a request again clears its flag.
std::string gArenaScene;
bool gArenaSwitched = false;
std::string gLevelScene;
bool gLevelSwitched = false;
bool gContinue = false;
bool gContinued = false;
// The scene a checkpoint continues in. OnSceneLoaded treats it as a level even when no level scene
// was requested by name.
std::string gContinuedScene;
bool gFixedStepping = false;
// A negative value turns the timed quit off; 0 quits as soon as a mission has ended.
float gQuitAfterMission = -1.0f;
std::atomic<uint32_t> gRunFailures{0};

// The time multiplier of fast forward.
constexpr float kFastForward = 3.0f;
// The key that closes the open HQ panel.
constexpr int kCloseHQKey = 57;
// The music's sound channel, the battle channels' volume and their fade.
constexpr int kMusicChannel = 4;
constexpr float kBattleVolume = 0.95f;
// The battle under a scripted voice line.
constexpr float kBattleUnderVoiceVolume = 0.3f;
constexpr float kChannelFadeSeconds = 0.5f;

// The engine clock of a fixed-frame run: the logic steps run so far.
Time StepClock()
{
    // Steps stand in for time, so a repeated run reads the same clock however fast the machine is:
    // 30 steps give 2.0 seconds.
    return Time::FromSeconds(double(gGame.GetStepsRun()) / 15.0);
}

}  // namespace

void GameApplication::SetArenaScene(const char* sceneName)
{
    // A std::string cannot be assigned from null, so null becomes the empty string, which stands
    // for no request in the tests of OnSceneLoaded.
    gArenaScene = sceneName ? sceneName : "";
    gArenaSwitched = false;
}

void GameApplication::SetLevelScene(const char* sceneName)
{
    gLevelScene = sceneName ? sceneName : "";
    gLevelSwitched = false;
}

// The scene kept from an earlier continue is dropped as well. Otherwise OnSceneLoaded would still
// take that scene for a level.
void GameApplication::SetContinue(bool continueSaved)
{
    gContinue = continueSaved;
    gContinued = false;
    gContinuedScene.clear();
}

void GameApplication::SetQuitAfterMission(float seconds)
{
    gQuitAfterMission = seconds;
}

uint32_t GameApplication::GetRunFailures()
{
    return gRunFailures.load();
}

// Only counts the failure and asks the shell to end. Control comes back to the caller, which has
// to return by itself where it must not go on.
void GameApplication::FailRun()
{
    gRunFailures.fetch_add(1);
    AppShell::RequestTermination();
}

void GameApplication::SetFixedStepping(bool fixed)
{
    gFixedStepping = fixed;
}

bool GameApplication::IsFixedStepping()
{
    return gFixedStepping;
}

// Each bit is a separate reason for fast forward, and normal speed comes back when the last one is
// cleared. With bits 1 and 2 set the mask is 3; clearing bit 1 leaves 2, so the game keeps running
// at three times its speed.
void GameApplication::SetFastForward(int on, uint32_t bits)
{
    if (on == 1)
        speedUpMask_ |= bits;
    else
        speedUpMask_ &= ~bits;
    gGame.SetTimeMultiplier(speedUpMask_ ? kFastForward : 1.0f, 0.0f);
}

// The end time and the kept level id are cleared first. Left over from the last mission, the time
// could set off the timed quit and the id would name the wrong level in this mission's end line.
BattleMission* GameApplication::CreateMission(Entity*)
{
    missionEndTime_ = -1.0f;
    endedLevelId_[0] = '\0';
    // A campaign level's own achievement can be earned only above the casual difficulty.
    if (profile_ && gGameSession) {
        TessaryAchievementsManager& achievements = profile_->GetAchievements();
        if (gGameSession->GetCurrentLevelChain() == 0)
            achievements.MarkCurrentMissionAchievementAsFailed(gGameSession->GetDifficulty() == 0);
        achievements.OnMissionStart();
    }
    return new SinglePlayerMission(this);
}

// Answers null without a session, without a mission or for a mission of another type. A result
// that is not null therefore also proves that gGameSession exists, which several callers rely on
// before they use the session.
SinglePlayerMission* GameApplication::GetMission() const
{
    return gGameSession ? dynamic_cast<SinglePlayerMission*>(gGameSession->GetMission()) : nullptr;
}

MissionTransporter* GameApplication::CreateTransporter(Entity* startFlag)
{
    return LevelTransporter::Create(startFlag);
}

// --- what the mission actions read ------------------------------------------------------------------------------

int GameApplication::GetCameraMode() const
{
    return tactical_ ? int(tactical_->GetCameraMode()) : 1;
}

bool GameApplication::IsCameraSwitching() const
{
    return tactical_ && tactical_->IsTransitionInProgress();
}

float GameApplication::GetGameSpeed() const
{
    return speedUpMask_ ? kFastForward : 1.0f;
}

void GameApplication::BlinkEntity(const char* name, bool enable, const Vector& colour, float speed)
{
    // The count before the call shows whether the call changed anything. A name that changed
    // nothing and has no entity in the scene writes no line to the event log.
    const int before = blinks_.GetCount();
    blinks_.Blink(name, colour, speed, enable);
    if (!name || !name[0] || (blinks_.GetCount() == before && !gEntityManager.FindEntityByName(name)))
        return;
    gBattleEventLog.Record("sequence blink-entity %s %s rgb=%.2f,%.2f,%.2f speed=%.2f", name, enable ? "on" : "off",
                           double(colour.x), double(colour.y), double(colour.z), double(speed));
}

int GameApplication::CountAbilitiesOfKind(int kind) const
{
    int count = 0;
    for (int i = 0; i < gAbilities.GetCount(); ++i)
        if (const Ability* ability = gAbilities.Get(i); ability && ability->GetKind() == kind)
            ++count;
    return count;
}

// --- level reset, music and sound channels --------------------------------------------------------------------

void GameApplication::RequestLevelReset(bool restoreCheckpoint)
{
    // Only notes the wish; BeginFrame carries it out. The caller is often part of the level that
    // the reset replaces, so the scene must not be switched from inside its call. A second request
    // before the next frame replaces the first one's checkpoint choice.
    levelResetRequested_ = true;
    resetRestoresCheckpoint_ = restoreCheckpoint;
}

bool GameApplication::BeginFrame()
{
    if (levelResetRequested_)
        ResetLevel(false);
    return GameDelegate::BeginFrame();
}

void GameApplication::SetSquadInvulnerable(bool invulnerable)
{
    // Kept here as well as passed on: a request made before the session exists is applied by
    // OnInit once the game data has been set up.
    invulnerabilityRequested_ = invulnerable;
    if (gGameSession)
        gGameSession->SetSquadInvulnerable(invulnerable);
}

// Both flags are taken down before any early return, so one request leads to one reset. A reset
// that comes from a scene load ends after the cleanup, because the scene is already being loaded
// and a switch here would load it again.
void GameApplication::ResetLevel(bool fromSceneLoad)
{
    levelResetRequested_ = false;
    const bool restore = resetRestoresCheckpoint_;
    resetRestoresCheckpoint_ = false;
    if (!restore)
        blinks_.Clear();
    if (fromSceneLoad)
        return;
    // The level's scene is loaded again: a revert continues from the saved
    // checkpoint, a restart plays the level from its start.
    const char* scene = gEntityManager.GetSceneFileName();
    if (!scene || !scene[0] || !GetMission())
        return;
    gBattleEventLog.Record("flow reset %s %s", scene, restore ? "checkpoint" : "start");
    // A checkpoint counts only when it was saved in the scene being reset. savedSceneName_ is
    // compared after the restore call has answered, and when either test fails the switch below
    // plays the level from its start.
    if (restore && RestoreSavedGameStart() != SAVEDGAME_NONE && savedSceneName_ == scene) {
        gContinuedScene = scene;
        gGameSession->SetResumePending(true);
    }
    gGame.SwitchScene(scene, 0, nullptr);
}

// Changes the level's music with a cross-fade. The request is dropped for an empty name, for the
// track that already plays (compared without regard to case) and for a path that does not fit the
// buffer: snprintf answers the length it needed, so 256 or more means the text was cut.
void GameApplication::PlayMusic(const char* name, bool loop)
{
    char path[256];
    if (!name || !name[0] || (!musicName_.IsEmpty() && strcasecmp(musicName_.c_str(), name) == 0) ||
        std::snprintf(path, sizeof(path), "locals/%s.ogg", name) >= int(sizeof(path)))
        return;
    musicName_ = name;
    SoundParams music;
    music.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_MUSIC;
    music.Class = SOUNDCLASS_MUSIC;
    // Starts silent, because the volume is raised by a fade below once the sound has a handle.
    music.Volume = 0.0f;
    music.Channel = kMusicChannel;
    music.LoopCount = loop ? 0 : 1;
    // The old track fades out over the same time in which the new one fades in. The old handle
    // must be used here, before the next statement overwrites it and the track could no longer be
    // stopped.
    if (levelMusic_)
        gSoundEngine.StopSound(levelMusic_, kMusicFadeSeconds);
    levelMusic_ = gSoundEngine.PlaySystemSound(path, &music);
    if (levelMusic_)
        gSoundEngine.SetVolume(levelMusic_, kMusicVolume, kMusicFadeSeconds, 0);
}

// The array is not indexed by channel number: channels 0, 3 and 2 lie at 0, 1 and 2. That is the
// order of kChannels in MixSoundChannels, and the two have to change together. A channel that is
// not mixed answers full volume.
float GameApplication::GetChannelVolume(int channel) const
{
    switch (channel) {
    case 0: return channelVolume_[0];
    case 3: return channelVolume_[1];
    case 2: return channelVolume_[2];
    default: return 1.0f;
    }
}

// Gathers everything the mix depends on into one plain state, so the overload that takes it
// decides from its argument and the volumes set last, without asking the mission, the HUD or the
// clocks.
void GameApplication::MixSoundChannels(bool paused)
{
    SoundMixState state;
    state.level = GetMission() || PlaysArena();
    state.paused = paused;
    state.battleView = GetCameraMode() == TacticalController::MODE_BATTLE;
    const MainScreen* hud = mainScreen_.Get();
    state.modalPaused = hud && hud->IsModalPaused();
    state.voicesPlaying = SequenceActionPlaySpeech::GetPlayingSpeechCount();
    state.gameplayClockPaused = gGame.GetGameplayTimer().IsPaused();
    state.gameClockPaused = gGame.GetGameTimer().IsPaused();
    MixSoundChannels(state);
}

void GameApplication::MixSoundChannels(const SoundMixState& state)
{
    // Outside a level or an arena the channels keep the volumes they had.
    if (!state.level)
        return;
    const bool battleAudible = !state.paused && state.battleView && !state.modalPaused;
    // In the battle view with nothing paused this gives 0.95, or 0.3 while at least one scripted
    // voice plays. The tactical view, a pause or a modal panel gives 0, whether or not a voice
    // plays.
    const float battle = !battleAudible ? 0.0f : state.voicesPlaying > 0 ? kBattleUnderVoiceVolume : kBattleVolume;
    // Channel 0 follows the battle alone, channel 3 also falls silent when the gameplay clock
    // stops, and channel 2 ignores the view and the panels and follows only the game clock.
    const float targets[3] = {battle, state.gameplayClockPaused ? 0.0f : battle, state.gameClockPaused ? 0.0f : 1.0f};
    static const int kChannels[3] = {0, 3, 2};
    for (int i = 0; i < 3; ++i) {
        // A target held over many steps asks for one fade instead of one per step. The exact
        // comparison works because the targets are taken from fixed constants and not computed.
        if (targets[i] == channelVolume_[i])
            continue;
        channelVolume_[i] = targets[i];
        gSoundEngine.SetChannelVolume(kChannels[i], targets[i], kChannelFadeSeconds, 0);
    }
}

void GameApplication::SetNoUnitLostObjective()
{
    if (SinglePlayerMission* mission = GetMission())
        mission->SetNoUnitLostObjective(true);
}

int GameApplication::GetTransporterEscortState() const
{
    const SinglePlayerMission* mission = GetMission();
    return mission ? mission->GetTransporterEscortState() : -1;
}

TransporterUnit* GameApplication::GetMissionTransporter() const
{
    const SinglePlayerMission* mission = GetMission();
    const auto* transporter = mission ? dynamic_cast<const LevelTransporter*>(mission->GetTransporter()) : nullptr;
    return transporter ? transporter->GetUnit() : nullptr;
}

// An arena is a session with a wave manager and no mission. The test excludes GetMission, so at
// most one of the two modes holds at a time.
bool GameApplication::PlaysArena() const
{
    return gGameSession && gGameSession->GetWaveManager() && !gGameSession->HasMission();
}

// The regiment is the squad only in a level or an arena; elsewhere the demo battle's own squad
// answers, even though the regiment object exists all along.
BattleSquad* GameApplication::GetSquad()
{
    if (regiment_ && (GetMission() || PlaysArena()))
        return regiment_.get();
    return battle_.GetSquad();
}

void GameApplication::PlaceSquadAtStart(const Vector& position)
{
    if (!regimentSquad_)
        return;
    // The route is laid before the squad is reset and set on it, since the squad's start is a
    // place on the path and the path is rebuilt here.
    PlaceRoute();
    regimentSquad_->Reset();
    regimentSquad_->StartOnPath(position);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "Tessary: the squad starts at %s",
                    BattleEventLog::FormatPosition(position).c_str());
}

void GameApplication::FollowSquad()
{
    // An empty regiment yields no target, so the camera's target stays where it was instead of
    // following a squad without units.
    Entity* target =
        regiment_ && regiment_->GetUnitCount() > 0 ? gEntityManager.FindEntityByName("CameraTarget") : nullptr;
    if (!target)
        return;
    const Vector& squad = regiment_->GetSquadPosition();
    target->SetGlobalPosition(Vector(squad.x, squad.y + 1.0f, squad.z, 1.0f));
}

void GameApplication::OnMissionStarted(const char* helpSequence)
{
    if (gGameSession) {
        char level[64];
        gGameSession->GetLevelId(level, sizeof(level));
        gBattleEventLog.Record("mission start level=%s scene=%s difficulty=%u", level,
                               gEntityManager.GetSceneFileName() ? gEntityManager.GetSceneFileName() : "",
                               gGameSession->GetDifficulty());
    }
    if (helpSequence && helpSequence[0]) {
        const bool started = gSequenceSystem.StartSequence(helpSequence, false, true) != nullptr;
        gBattleEventLog.Record("mission help %s %s", helpSequence, started ? "started" : "missing");
    }
    if (MainScreen* hud = mainScreen_.Get())
        hud->GetSpeedUp()->SetMenuButtonVisible(true);
}

void GameApplication::OnMissionWon()
{
    if (MainScreen* hud = mainScreen_.Get())
        hud->OnLevelEnded();
    // Starts the countdown of QuitAfterMissionIfDue. A value of zero or more means that a mission
    // has ended; -1 means that none has.
    missionEndTime_ = gGame.GetGameTime();
    KeepEndedLevelId();
    RecordLevelResults(true);
    gSequenceSystem.StopAllSequences(false, true, "Win");
}

void GameApplication::OnMissionLost()
{
    if (MainScreen* hud = mainScreen_.Get())
        hud->OnLevelEnded();
    missionEndTime_ = gGame.GetGameTime();
    KeepEndedLevelId();
    RecordLevelResults(false);
    gSequenceSystem.StopAllSequences(false, true, "Lost");
}

void GameApplication::LogInProfile()
{
    // The device's profile list names the profile; the game's one is added when missing.
    profiles_.SetLevels(gLevelsList);
    profiles_.LoadList();
    profiles_.AddAvailableProfile(iPhoneGamerProfile::kDefaultName);
    // Null until the log-in has succeeded, and it stays null when that fails. The methods that use
    // profile_ test it and go on without a profile.
    profile_ = nullptr;
    if (!profiles_.LogInProfile(iPhoneGamerProfile::kDefaultName)) {
        gConsole.PrintErrorf(CHANNEL_FILES, "GameApplication: the profile %s could not be logged in",
                             iPhoneGamerProfile::kDefaultName);
        return;
    }
    profiles_.SaveList();
    profile_ = static_cast<iPhoneGamerProfile*>(profiles_.GetLoggedInProfile());
    SetCurrentProfile(profile_);
    if (profile_->RaiseProgressFlag("FirstLaunch"))
        profile_->StoreProgress();
}

MissionResultsRecord GameApplication::StoreMissionResults(bool won, uint32_t score)
{
    // The leading :: is needed: inside the class the method of the same name hides the free
    // function that stores the results.
    const MissionResultsRecord record = ::StoreMissionResults(profile_, won, score);
    if (!record.recorded)
        return record;
    char level[64];
    gGameSession->GetLevelId(level, sizeof(level));
    gBattleEventLog.Record("results level=%s %s score=%u best=%u medals=%u,%u%s%s", level, won ? "won" : "lost", score,
                           profile_->GetMissionScore(level), record.ruthlessness, record.efficiency,
                           record.flag ? " flag=" : "", record.flag ? record.flag : "");
    return record;
}

// Records once per loaded scene, because OnSceneLoaded clears the flag. Further calls get the
// record already made, so a mission's end and a later caller can both ask. Without a session or a
// profile the flag stays down, and a later call can still record.
LevelEndRecord GameApplication::RecordLevelResults(bool won)
{
    if (levelResultsRecorded_ || !gGameSession || !profile_)
        return levelEnd_;
    levelResultsRecorded_ = true;
    gGameSession->EvaluateDistinctions();
    char level[64];
    gGameSession->GetLevelId(level, sizeof(level));
    levelEnd_ = LevelEndRecord();
    // The old best has to be read before the results are stored, since storing can replace it and
    // this field holds the score that stood before the level.
    levelEnd_.previousBest = level[0] ? profile_->GetMissionScore(level) : 0;
    const bool mission = gGameSession->HasMission();
    if (mission)
        CheckMissionAchievement();
    // A lost level keeps a new best score and better distinctions too.
    {
        const uint32_t score = won ? gGameSession->GetFinalScore() : uint32_t(gGameSession->GetScore());
        const MissionResultsRecord record = StoreMissionResults(won, score);
        levelEnd_.recorded = record.recorded;
        levelEnd_.newRuthlessness = record.newRuthlessness;
        levelEnd_.newEfficiency = record.newEfficiency;
    }
    // Where the menus open once a won level's panel has closed.
    if (won)
        menuReturnPage_ = WonLevelReturnPage();
    // Only a campaign level opens the next one: an arena's chain is not the campaign's.
    if (!won || !mission)
        return levelEnd_;
    // 0 means that no level was opened, and then nothing is logged.
    if (const uint32_t opened = UnlockNextLevel(profile_))
        gBattleEventLog.Record("results opened level=%u chain=%u", opened, gGameSession->GetCurrentLevelChain());
    return levelEnd_;
}

void GameApplication::LogAnalyticsEvent(const char* event, const char* ruthlessness, const char* efficiency)
{
    if (ruthlessness && efficiency)
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "GameApplication: analytics %s Ruthlessness=%s Efficiency=%s",
                        event, ruthlessness, efficiency);
    else
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "GameApplication: analytics %s", event);
}

uint32_t GameApplication::WonLevelReturnPage() const
{
    if (!gGameSession)
        return 0;
    // Read before the win moves the session on to the next level.
    WonLevel won;
    won.endless = !gGameSession->HasMission() && gGameSession->GetWaveManager();
    won.endlessNumber = gGameSession->GetCurrentEndlessNumber();
    won.trial = gGameSession->GetTrialMode() != 0;
    // Chain numbers above 3 are taken as chain 0, and the level count below is then chain 0's too:
    // chain 2 stays 2, while chain 5 becomes 0.
    won.chain = gGameSession->GetCurrentLevelChain() > 3 ? 0 : gGameSession->GetCurrentLevelChain();
    won.level = gGameSession->GetCurrentLevelNumber();
    won.levels = gLevelsList ? gLevelsList->GetLevelCount(won.chain) : 0;
    return ReturnPageForWonLevel(won);
}

// The end line is written before the mode's objects are destroyed, because it reads the mission's
// result and objectives. A page of 0 means no choice by the caller and keeps the page that
// RecordLevelResults may have picked for a win.
void GameApplication::EndLevel(uint32_t menuReturnPage)
{
    RecordMissionEnd();
    if (menuReturnPage != 0)
        menuReturnPage_ = menuReturnPage;
    if (gGameSession)
        gGameSession->DestroyModeObjects();
}

void GameApplication::SwitchScene(const char* scene)
{
    std::string target = scene ? scene : "";
    // An empty name and the main menu's name both mean leaving the level. That leads to the menu
    // scene when the game was launched with menus and otherwise to the first scene loaded; if
    // there has been none, the request is dropped.
    if (target.empty() || target == GetMainMenuSceneName())
        target = IsMenuLaunch() ? "MainMenu" : firstScene_;
    if (target.empty())
        return;
    gBattleEventLog.Record("flow switch-scene %s", target.c_str());
    gGame.SwitchScene(target.c_str(), 0, nullptr);
}

void GameApplication::ShowInterruptionMenu()
{
    // After a lost level's panel: the in-game menu (restart, revert, exit).
    if (OpenInGameMenuAfterLoss())
        return;
    const char* scene = gEntityManager.GetSceneFileName();
    if (!scene || !scene[0])
        return;
    gBattleEventLog.Record("flow restart %s", scene);
    gGame.SwitchScene(scene, 0, nullptr);
}

bool GameApplication::ShowTriggerText(const char* textKey, bool stopGameplay, float seconds, bool endOnTouch)
{
    MainScreen* hud = mainScreen_.Get();
    return hud && hud->ShowTriggerText(textKey, stopGameplay, seconds, endOnTouch);
}

void GameApplication::KeepEndedLevelId()
{
    // The win moves the session on to the next level before the end line is
    // told: the line names the level that was played.
    endedLevelId_[0] = '\0';
    if (gGameSession)
        gGameSession->GetLevelId(endedLevelId_, sizeof(endedLevelId_));
}

// The end of a level, the timed quit and the closing of the game all come through here. The first
// one writes the line and the flag holds the others back until the next scene load.
void GameApplication::RecordMissionEnd()
{
    const SinglePlayerMission* mission = GetMission();
    if (missionEndRecorded_ || !mission || !gGameSession)
        return;
    missionEndRecorded_ = true;
    const MissionResult result = mission->GetResult();
    const char* how = result == MISSION_WON ? "won" : (result == MISSION_LOST ? "lost" : "running");
    // A won mission's score takes its bonuses; a lost one keeps the score it
    // played, as its results and its panel do.
    const uint32_t score = result == MISSION_WON ? gGameSession->GetFinalScore() : uint32_t(gGameSession->GetScore());
    char level[sizeof(endedLevelId_)];
    // The id kept at the mission's end is preferred, as the session may already stand on the next
    // level. A mission that is still running has no kept id, so the session is asked.
    if (endedLevelId_[0])
        std::snprintf(level, sizeof(level), "%s", endedLevelId_);
    else
        gGameSession->GetLevelId(level, sizeof(level));
    gBattleEventLog.Record("mission %s level=%s score=%u objectives=%u", how, level, score,
                           mission->GetMissionObjective());
    if (result == MISSION_RUNNING)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_FILES, "GameApplication: the mission %s is still running (score %u)",
                        level, score);
    else
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_FILES, "GameApplication: the mission %s was %s with the score %u",
                        level, how, score);
}

BattleWaveManager* GameApplication::CreateWaveManager(Entity*)
{
    return new EndlessWaveManager();
}

#include <sys/stat.h>

namespace {

// The mount of a start-up script given as a file of this machine.
constexpr const char* kStartupScriptMount = "startup-script";

// Accepts regular files alone: a folder or a path that does not exist answers false, and the
// script is then looked up by its folder and name without a mount.
bool IsHostFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "folder/name.lua" or "folder/name" -> folder, name.
void SplitScriptPath(const std::string& path, std::string& folder, std::string& name)
{
    // "tests/run.lua" gives the folder "tests" and the name "run"; "run" gives an empty folder and
    // "run". The length test below leaves a file called just ".lua" as it is instead of making its
    // name empty.
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
        name.resize(name.size() - 4);
}

}  // namespace

GameApplication::~GameApplication()
{
    // Taken back only while this object is still the host, so a host that was set after it stays
    // in place. This also covers an object destroyed without OnClose.
    if (GetBattleHost() == this)
        SetBattleHost(nullptr);
    ReleaseGameData();
}

void GameApplication::OnPreInit()
{
    const int deviceClass = GetDeviceClass();
    MeshEntity::SetDefaultPresetName(deviceClass == 3 || deviceClass == 5 ? "iPad2" : "Default");
}

void GameApplication::OnInit()
{
    SetStandardDataFileNames();
    GameDelegate::OnInit();
    InitGameData();
    if (invulnerabilityRequested_ && gGameSession)
        gGameSession->SetSquadInvulnerable(true);
    LogInProfile();
    // The stamps of later saves count on from the newest save found.
    LoadSavedGameBuffer();
    fade_.Reset();
    // From here on other code reaches this object's fade and host interfaces through global
    // pointers. OnClose sets each of them to null again, so an addition here needs its counterpart
    // there.
    ScreenFade::SetActive(&fade_);
    SetBattleHost(this);
    SetGameFlowHost(this);
    SetMissionActionHost(this);
    // A run of fixed frame times repeats: the HUD's panels then count logic steps, not the wall clock.
    if (gGame.GetFixedFrameTime() > 0.0f)
        MainScreen::SetEngineClock(StepClock);
    // The path comes first because the regiment is built on it, the squad on the regiment, and the
    // tactical world points to both. OnClose releases them in the opposite order.
    path_ = std::make_unique<VKTPathV2>();
    path_->ConfigureDefaultLook();
    // No junction switches while a modal panel of the HUD pauses the game.
    path_->SetModalPauseQuery([this] {
        const MainScreen* hud = mainScreen_.Get();
        return hud ? hud->GetModalCount() : 0;
    });
    regiment_ = std::make_unique<Regiment>(*path_);
    regimentSquad_ = std::make_unique<RegimentSquad>(*regiment_);
    missionSquad_ = regimentSquad_.get();
    // The level's HUD gets an HQ panel on the squad.
    hqSquad_.SetRegiment(regiment_.get());
    HQPanel::Install(&hqSquad_);
    tacticalWorld_.SetSquad(regiment_.get());
    tacticalWorld_.SetPath(path_.get());
    tactical_ = std::make_unique<TacticalController>(tacticalWorld_, nullptr);
    tactical_->Initialize();
    // The squad's units (outline group 1) are outlined; high-end devices
    // also outline group 2.
    gGame.SetOutlineMask(IsHighEndDevice() ? 6u : 2u);
    screen_.Show();
    ScoreCenterEntry::Start();
    CreateLoadingPanel();
}

void GameApplication::CreateLoadingPanel()
{
    // Called at start and again on each scene load: it does nothing while the panel lives and
    // makes a new one when it is gone. Runs of fixed frame times go without the panel.
    if (loadingPanel_.Get() || gGame.GetFixedFrameTime() > 0.0f)
        return;
    LoadingPanel* panel = new LoadingPanel();
    loadingPanel_.Set(panel);
    // The Game holds it from now on and releases it as it closes.
    gGame.SetLoadingUIScreen(panel, 0, 1);
}

void GameApplication::OnClose()
{
    // Comes first, while the session and the mission can still be read; ReleaseGameData at the end
    // of this method takes the game data away.
    RecordMissionEnd();
    musicName_ = NameString();
    levelMusic_ = 0;
    ScoreCenterEntry::Shutdown();
    // The profile's stores are written before the engine's threads stop.
    SetCurrentProfile(nullptr);
    profiles_.Close();
    profile_ = nullptr;
    ScreenFade::SetActive(nullptr);
    // The fade's device data can be released only through a renderer that still runs, so this has
    // to happen before the engine shuts down.
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted())
        fade_.ReleaseDeviceData(*renderer);
    startSequenceRunning_ = false;
    sounds_.DisableSounds();
    // The camera controller deletes the tactical views as the Game closes.
    SetMissionCameraMoves(nullptr);
    tacticalDrives_ = false;
    tacticalWorld_.ForgetTacticalEntities();
    if (tactical_)
        tactical_->ReleaseSubcontrollers();
    tactical_.reset();
    // The tactical world holds plain pointers to the squad and the path. They are cleared before
    // both are destroyed below, so that none is left pointing at a deleted object.
    tacticalWorld_.SetSquad(nullptr);
    tacticalWorld_.SetPath(nullptr);
    HQPanel::Install(nullptr);
    hqSquad_.SetRegiment(nullptr);
    // The squad goes before the road it stands on; the path's render side
    // goes while the renderer still runs.
    missionSquad_ = nullptr;
    regimentSquad_.reset();
    regiment_.reset();
    path_.reset();
    // The Game releases its screens as it closes.
    screen_.Forget();
    mainScreen_.Set(nullptr);
    loadingPanel_.Set(nullptr);
    GameDelegate::OnClose();
    ClearDataFileNames();
    MainScreen::SetEngineClock(nullptr);
    SetGameFlowHost(nullptr);
    SetMissionActionHost(nullptr);
    SetBattleHost(nullptr);
    ReleaseGameData();
}

void GameApplication::OnSwitchScene(const char*)
{
    // The blinking entities go with the scene (a checkpoint brings its own back).
    blinks_.Clear();
    tacticalWorld_.ForgetTacticalEntities();
    if (gGameSession)
        gGameSession->DestroyModeObjects();
}

// The order of the steps matters. The state of the last scene is cleared and the HUD made ready
// first, then SetupScene settles whether this is a level or an arena, and the steps after it ask
// GetMission and PlaysArena to choose the screen, the route and the camera.
void GameApplication::OnSceneLoaded()
{
    CreateLoadingPanel();
    // The squad's route points were the last scene's road.
    if (regiment_)
        regiment_->ClearRoute();
    const char* scene = gEntityManager.GetSceneFileName();
    // The scene the game began with: where a level's end leaves to until the menus exist.
    if (firstScene_.empty() && scene)
        firstScene_ = scene;
    const bool arena = !gArenaScene.empty() && scene && gArenaScene == scene;
    // The switch is asked at the first step: the one in progress clears it.
    arenaSwitchDue_ = !gArenaScene.empty() && !arena && !gArenaSwitched;
    const bool level = scene && ((!gLevelScene.empty() && gLevelScene == scene) ||
                                 (!gContinuedScene.empty() && gContinuedScene == scene));
    // Due only while some other scene is loaded and the switch has not been made yet. With a level
    // requested and the demo's scene loaded it is true; once OnTick has asked for the level it
    // stays false, even if the player later leaves for another scene.
    levelSwitchDue_ = !gLevelScene.empty() && !level && !gLevelSwitched;
    continueDue_ = gContinue && !gContinued;
    // Cleared ahead of SetupScene and read near the end of this method, where a restored
    // checkpoint skips the start-up sequence.
    restoredCheckpoint_ = false;
    missionEndTime_ = -1.0f;
    pausedAfterEnd_ = 0.0f;
    missionEndRecorded_ = false;
    endedLevelId_[0] = '\0';
    levelResultsRecorded_ = false;
    if (gUnitFactory)
        gUnitFactory->Reset(false);
    // A level and an arena play under the HUD.
    PrepareMainScreen(level || arena || (IsMenuLaunch() && scene && std::strcmp(scene, GameMenuHost::kMenuScene) == 0));
    PrepareMenus(scene);
    screen_.PlaceSign();
    if (gGameSession) {
        gGameSession->SetupScene();
        // Three cases end the run with a logged failure: a requested arena that plays a mission,
        // an arena that cannot be started, and a level without a mission. StartEndlessLevel is
        // tried only when SetupScene has left no wave manager, so an arena set up already is not
        // started twice.
        if (arena && gGameSession->HasMission()) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT,
                                 "Tessary: %s is no arena: it plays a mission (play it with --level %s)", scene, scene);
            FailRun();
        } else if (arena && !gGameSession->GetWaveManager() && !gGameSession->StartEndlessLevel(scene)) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Tessary: %s cannot be played as an arena", scene);
            FailRun();
        } else if (level && !gGameSession->HasMission()) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Tessary: the level %s cannot be played", scene);
            FailRun();
        }
    }
    // A level takes the player's orders by key: the demo's screen, which
    // would take them as the main screen, stays out of its way; an arena
    // shows its field without the demo's panels.
    if (UIScreen* demoScreen = screen_.GetScreen(); demoScreen && (GetMission() || arena || inMenuScene_))
        demoScreen->Hide();
    else
        screen_.ShowIntroCard();
    if (MainScreen* hud = mainScreen_.Get(); hud && (GetMission() || PlaysArena())) {
        hud->SetMode(1, true);
        // Smoke, EMP, slowdown and cloak share one place in the ability
        // column: the level's own one stays.
        for (int kind = ABILITY_SMOKE; kind <= ABILITY_CLOAK; ++kind)
            if (gGameSession && gGameSession->GetAbilityCount(kind) == 0)
                hud->DisableAbilityButton(kind);
    }
    battle_.OnSceneLoaded();
    arena_.OnSceneLoaded(missionSquad_);
    ScoreCenterEntry::OnSceneLoaded();
    // A level's mission and an arena's wave manager have built the road path
    // already, and the squad stands on it: building it again would pull the
    // road from under it.
    // Elsewhere no tactical map shows the road and no junction is the
    // player's to switch: the route is drawn as the battle view draws it,
    // without the junctions' arrows, which would cover what stands near them.
    if (!GetMission() && !PlaysArena())
        PlaceRoute(PATHVIEW_BATTLE);
    sounds_.OnSceneLoaded();
    // In a level the tactical controller drives the camera (and takes the
    // sequences' camera moves); elsewhere the start view follows "CameraTarget".
    if (tactical_ && GetMission()) {
        tacticalWorld_.PrepareTacticalEntities();
        tactical_->Reset();
        SetMissionCameraMoves(tactical_.get());
        // Remembers that the controller has the camera, so the next scene without a mission gives
        // it back exactly once. A scene that follows another one without a mission leaves the
        // camera as it is.
        tacticalDrives_ = true;
    } else if (tacticalDrives_) {
        SetMissionCameraMoves(nullptr);
        tacticalDrives_ = false;
        FollowGameCameraTarget(0.0f, 0);
    }
    if (!startupScriptRun_ && !startupScript_.empty()) {
        // Marked before the call, so a scene load that the script brings about does not run the
        // script again.
        startupScriptRun_ = true;
        RunStartupScript();
    }
    fade_.Reset();
    // A continued checkpoint goes on with the sequences it saved.
    if (restoredCheckpoint_) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: the level %s continues from its checkpoint",
                        scene ? scene : "");
        return;
    }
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
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: sequence %s started (%d tracks)", kStartSequence,
                    start->GetTrackCount());
}

// Rebuilds the path from the scene and lays the route from the entity START_NODE, else from
// RoadConvoy, else from the origin. It replaces the path's elements, so it must not run once a
// squad stands on the road unless the squad is then placed anew, as PlaceSquadAtStart does.
void GameApplication::PlaceRoute(int viewMode)
{
    if (!path_)
        return;
    path_->BuildFromScene(false);
    const Entity* start = gEntityManager.FindEntityByName("START_NODE");
    if (!start)
        start = gEntityManager.FindEntityByName("RoadConvoy");
    const Vector position = start ? start->GetGlobalPosition() : Vector(0, 0, 0, 1);
    // Null when no path point is found. The route is then set without a first element and without
    // a direction.
    PathElement* first = path_->FindNearestPathPoint(&position);
    path_->SetRoute(&position, nullptr, first, first ? first->direction : PATHDIR_NONE, viewMode);
    path_->UpdateEtaMarkers();
    ShowEtaMarkers();
    // The scroll's clock starts anew here, so the first drawn frame after a scene load does not
    // move the ribbon by the whole loading time.
    lastScrollTime_ = gGame.GetSmoothGameTimer().GetTimeSeconds();
    // A scene without a road has nothing worth a log line.
    if (path_->GetJunctionCount() + path_->GetConnectorCount() == 0)
        return;
    int switchable = 0;
    for (int i = 0; i < path_->GetJunctionCount(); ++i)
        switchable += path_->GetJunction(i)->switchable ? 1 : 0;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME,
                    "Tessary: road path of %d junctions and %d connectors; route %.1f long, %d junctions to switch, "
                    "%s view",
                    path_->GetJunctionCount(), path_->GetConnectorCount(), double(path_->GetRouteLength()), switchable,
                    viewMode == PATHVIEW_BATTLE ? "battle" : "tactical");
}

void GameApplication::RunStartupScript()
{
    std::string folder;
    std::string name;
    SplitScriptPath(startupScript_, folder, name);
    // A file of this machine is reached by mounting its folder, and the mount's name then replaces
    // the folder: "tests/run.lua" runs as "run" from the mount, and a bare "run.lua" mounts the
    // current folder. Any other path keeps the folder and name it was split into.
    if (IsHostFile(startupScript_)) {
        // A mount left from an earlier call is used again; only when there is none is the folder
        // mounted.
        if (!FileSystem::FindMount(kStartupScriptMount) &&
            !FileSystem::MountDirectory(kStartupScriptMount, folder.empty() ? "." : folder.c_str())) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "tessary: cannot mount the folder of the script %s",
                                 startupScript_.c_str());
            FailRun();
            return;
        }
        folder = kStartupScriptMount;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_SCRIPT, "tessary: running the script %s", startupScript_.c_str());
    if (!gLuaWrapper.ExecuteFile(name.c_str(), folder.empty() ? nullptr : folder.c_str(), true)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "tessary: the script %s was not found, or failed (see above); the run ends",
                             startupScript_.c_str());
        FailRun();
    }
}

// Needs a session and a unit factory, which OnTick has tested before it calls. While the game is
// active the marks are cleared, the abilities set them anew, and then the squad and the session
// step with the marks of this very step. Changing that order would leave units with the effects of
// an ability that no longer covers them.
void GameApplication::StepLevel()
{
    if (gGameSession->IsGameActive()) {
        // The abilities act on the marks the squad and the decoys start the step with.
        if (regiment_) {
            regiment_->ClearUnitAreaMarks();
            regiment_->ClearUnitHealMarks();
        }
        gUnitFactory->ClearLocalDecoyEffects();
        gAbilities.Update();
        if (regiment_)
            regiment_->Update();
        gGameSession->Update();
        // An arena keeps its view over the whole field.
        if (GetMission())
            FollowSquad();
    }
    // From here on the steps also run while the game is not active, so units, speech, the camera
    // and the timed quit go on after a level has ended.
    gUnitFactory->Update();
    gUnitFactory->ClearLocalDecoyEffects();
    if (gSpeechPlayer && gSpeechConfig)
        gSpeechPlayer->Update(*gSpeechConfig);
    UpdateTactical();
    QuitAfterMissionIfDue();
}

// Adds the game time since the end and the paused time since the end. A mission that ended at 100
// s, with the clock stopped at 101 s and 2 s of paused steps after it, has waited 3 s and meets a
// limit of 3.
void GameApplication::QuitAfterMissionIfDue()
{
    // The end panel pauses the game clock: its paused steps count too.
    if (gQuitAfterMission >= 0.0f && missionEndTime_ >= 0.0f &&
        gGame.GetGameTime() - missionEndTime_ + pausedAfterEnd_ >= gQuitAfterMission) {
        // The end line is written before the shell is asked to stop, so it is in the log however
        // the shutdown goes on.
        RecordMissionEnd();
        AppShell::RequestTermination();
    }
}

void GameApplication::UpdateTactical()
{
    // The frame number limits this to one update per drawn frame: a frame may run several logic
    // steps, and both OnTick and OnPauseTick lead here. Without it the camera would move faster
    // whenever a frame had to catch up.
    if (!tactical_ || !tacticalDrives_ || gGame.GetFramesRun() == tacticalFrame_)
        return;
    tacticalFrame_ = gGame.GetFramesRun();
    tactical_->Update();
}

void GameApplication::OnActivate(bool)
{
    // The blurred frame behind an open panel is gone with the background:
    // the pauses are applied again so that it is captured anew.
    if (MainScreen* hud = mainScreen_.Get())
        hud->RefreshModalPause();
    if (profile_) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_FILES, "GameApplication: the profile takes in the cloud's copy");
        profile_->MergeFromCloud();
    }
    // Every activation signs the player in again (the account may have changed meanwhile).
    gGameCenterBridge.Authenticate();
    OnMenusActivated();
}

void GameApplication::OnDeactivate(bool)
{
    // Stored on the way into the background, because the system can end an app there without
    // telling it again.
    if (profile_)
        profile_->StoreStats();
}

void GameApplication::OnBackPressed()
{
    MainScreen* hud = mainScreen_.Get();
    // The HUD is asked only where it is in use: a level, an arena or the menu scene. Elsewhere the
    // request is just logged as ignored.
    const bool taken = hud && (GetMission() || PlaysArena() || inMenuScene_) && hud->OnBackRequest();
    gBattleEventLog.Record("back %s", taken ? "taken" : "ignored");
}

void GameApplication::OnLanguageChanged()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "Delegate: OnLanguageChanged())");
    UITextBase::RefreshAllTexts();
}

void GameApplication::OnCloudKeyValueChanged()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_FILES, "iCloud: KEY VALUE CHANGE CALLBACK");
    // The saved game is read again only in the menu scene, so a change from the cloud in the
    // middle of a level does not replace the buffer under it.
    if (inMenuScene_)
        LoadSavedGameBuffer();
    if (profile_)
        profile_->MergeFromCloud();
}

const char* GameApplication::GetLightmapName()
{
    return IsHighEndDevice() ? "LightmapHi" : "Lightmap";
}

void GameApplication::OnKeyPressed(int key)
{
    MainScreen* hud = mainScreen_.Get();
    if (key == kCloseHQKey && hud && hud->IsHQPanelOpen())
        hud->CloseHQPanel();
}

// Runs instead of the battle's step while the game is paused: the units stand still, but the
// camera of a level, the blinking, the sound mix and the HUD or the menus go on, so that a panel
// over a paused level still answers.
void GameApplication::OnPauseTick()
{
    if (missionEndTime_ >= 0.0f) {
        // The game clock stands still here, so the time is counted by steps. QuitAfterMissionIfDue
        // adds it to the clock's share.
        pausedAfterEnd_ += kLogicStepSeconds;
        QuitAfterMissionIfDue();
    }
    // A pause takes back the fast forward of bit 1. Other bits stay set and keep the game fast.
    SetFastForward(0, 1u);
    if (GetMission())
        UpdateTactical();
    if (GetMission() || PlaysArena())
        blinks_.Update(GetCameraMode(), kLogicStepSeconds);
    MixSoundChannels(true);
    ReadArenaMenuTaps();
    if (PlaysArena())
        arena_.OnPauseTick();
    if (MainScreen* hud = mainScreen_.Get(); hud && (GetMission() || PlaysArena()))
        hud->Update();
    else
        StepMenus();
    if (GetMission())
        ReturnToMenusAfterLevel();
}

// Pending scene switches come first, and a switch that has been asked for ends the step, because
// the present scene is about to go. After that a single mode is stepped: a level, a running arena,
// or the menus together with the demo battle.
void GameApplication::OnTick()
{
    if (continueDue_) {
        continueDue_ = false;
        gContinued = true;
        LoadSavedGameBuffer();
        if (RestoreSavedGameStart() != SAVEDGAME_NONE && !savedSceneName_.IsEmpty()) {
            gContinuedScene = savedSceneName_.c_str();
            // The continued level takes the place of a level requested by name. Without this mark
            // the next scene load would find that request still open and switch away from the
            // checkpoint.
            gLevelSwitched = true;
            levelSwitchDue_ = false;
            gBattleEventLog.Record("continue scene=%s chain=%u level=%u", gContinuedScene.c_str(),
                                   gGameSession->GetCurrentLevelChain(), gGameSession->GetCurrentLevelNumber());
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: continuing the level %s (chain %u, level %u)",
                            gContinuedScene.c_str(), gGameSession->GetCurrentLevelChain(),
                            gGameSession->GetCurrentLevelNumber());
            gGameSession->SetResumePending(true);
            gGame.SwitchScene(gContinuedScene.c_str(), 0, nullptr);
            return;
        }
        gConsole.PrintWarningf(CHANNEL_ENGINE, "Tessary: there is no saved game to continue");
    }
    if (levelSwitchDue_) {
        levelSwitchDue_ = false;
        gLevelSwitched = true;
        const LevelInfo* found = nullptr;
        uint32_t chain = 0;
        // Both loops test found, as the inner one has no break: the first level with this scene
        // wins, and a second entry for the same scene in a later chain is ignored.
        for (uint32_t c = 0; gLevelsList && !found && c < gLevelsList->GetChainCount(); ++c)
            for (const LevelInfo& info : gLevelsList->GetChain(c).levels)
                if (!found && info.scene == gLevelScene.c_str()) {
                    found = &info;
                    chain = c;
                }
        if (!found) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Tessary: the level list names no level %s; the run ends",
                                 gLevelScene.c_str());
            FailRun();
        } else {
            // The session gets the chain and the level number before the switch, so they are in
            // place when the new scene is set up.
            gGameSession->SetCurrentLevelChain(chain);
            gGameSession->SetCurrentLevelNumber(found->levelNumber);
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: switching to the level %s (chain %u, level %u)",
                            gLevelScene.c_str(), chain, found->levelNumber);
            gGame.SwitchScene(gLevelScene.c_str(), 0, nullptr);
            return;
        }
    }
    if (SwitchToStartSceneIfDue())
        return;
    if (GetMission() && gUnitFactory) {
        ReturnToMenusAfterLevel();
        blinks_.Update(GetCameraMode(), kLogicStepSeconds);
        StepLevel();
        MixSoundChannels(false);
        if (MainScreen* hud = mainScreen_.Get()) {
            // Brought in line with the path before the HUD steps, so the HUD does not step with
            // markers that the path no longer shows.
            SyncEtaMarkers();
            hud->Update();
        }
        sounds_.OnTick(gGame.GetGameTime());
        return;
    }
    // Reached only when the scene plays no mission, as a level's step returns above. A requested
    // arena therefore waits until no mission is being stepped.
    if (arenaSwitchDue_) {
        arenaSwitchDue_ = false;
        gArenaSwitched = true;
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: switching to the arena %s", gArenaScene.c_str());
        gGame.SwitchScene(gArenaScene.c_str(), 0, nullptr);
        return;
    }
    if (PlaysArena() && gUnitFactory && arena_.IsRunning()) {
        StepLevel();
        MixSoundChannels(false);
        ReadArenaMenuTaps();
        arena_.OnTick();
        if (MainScreen* hud = mainScreen_.Get())
            hud->Update();
        sounds_.OnTick(gGame.GetGameTime());
        return;
    }
    StepMenus();
    // A joined client shows the host's battle, replicated: its own stands still.
    const MultiplayerService& multiplayer = *gSubsystems.multiplayer;
    if (!multiplayer.IsMultiplayerGame() || multiplayer.HasAuthority())
        battle_.OnTick();
    arena_.OnTick();
    sounds_.OnTick(gGame.GetGameTime());
}

void GameApplication::StartBattleSequence(const char* name)
{
    if (!name || !name[0])
        return;
    // An arena that ends starts "Win" or "Lost": its results are recorded then.
    const bool win = std::strcmp(name, "Win") == 0;
    // Results are recorded only for an arena whose level is finished. The same sequence names in a
    // mission are left to StartSequence, which ends the mission, and that end records its own
    // results.
    if (gGameSession && !gGameSession->HasMission() && gGameSession->GetWaveManager() &&
        gGameSession->IsLevelFinished() && (win || std::strcmp(name, "Lost") == 0))
        RecordLevelResults(win);
    if (!StartSequence(name, true))
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "GameApplication: the scene has no sequence %s to start", name);
}

void GameApplication::RecordCombatTime()
{
    lastCombatTime_ = gGame.GetGameplayTime();
}

void GameApplication::SetComboDisplay(int count, float multiplier)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "GameApplication: combo %d, score x%.2f", count, double(multiplier));
    if (MainScreen* hud = mainScreen_.Get())
        hud->SetComboDisplay(count != 0, multiplier);
}

void GameApplication::ShakeCamera(float duration, float xAmplitude, float yAmplitude, float xFrequency,
                                  float yFrequency, float rgbShift)
{
    if (GameCameraController* camera = GetGameCameraController())
        camera->StartCameraShakeEffect(duration, xAmplitude, yAmplitude, xFrequency, yFrequency, rgbShift, 0);
}

void GameApplication::PlayLevelMusic(const char* name)
{
    PlayMusic(name, true);
}

// For a key event tapId carries the key's code. The HQ panel's key is taken out first, and the
// remaining keys are tried as battle orders.
void GameApplication::OnInputEvent(uint32_t kind, uint32_t tapId)
{
    if (kind == INPUTEVENT_TAP_BEGAN)
        sounds_.OnTap();
    else if (kind == INPUTEVENT_KEY && int(tapId) == kCloseHQKey)
        OnKeyPressed(int(tapId));
    else if (kind == INPUTEVENT_KEY)
        HandleOrderKey(char(tapId));
}

// Answers whether the key was an order, not whether the order worked: a refused purchase still
// answers true and is logged as refused. Keys without a meaning, and keys pressed while no battle
// runs, answer false.
bool GameApplication::HandleOrderKey(char key)
{
    const SinglePlayerMission* mission = GetMission();
    // A running level implies a session in both branches: GetMission answers null without one, and
    // PlaysArena tests it. The session can therefore be used from here on without another test.
    const bool levelRuns =
        mission ? mission->GetResult() == MISSION_RUNNING : PlaysArena() && !gGameSession->IsLevelFinished();
    if (!levelRuns || !gGameSession->IsGameActive())
        return false;
    if (key == 'j') {
        // The first junction ahead on the route that the player can switch.
        PathElement* element = path_ ? path_->GetNextRouteElement() : nullptr;
        // The guard limits the walk to the number of elements on the path, so a route that closes
        // into a ring does not loop forever.
        for (int guard = 0; element && guard < path_->GetJunctionCount() + path_->GetConnectorCount(); ++guard) {
            if (element->junction && static_cast<PathJunction*>(element)->switchable)
                break;
            element = VKTPathV2::GetNextElement(element);
        }
        // The walk can also end at the guard, on an element that is no junction, or run off the
        // route with null. Both are tested again here and end as a refused order.
        const bool switched = element && element->junction && path_->SwitchJunctionNear(&element->position, 1.0f);
        if (switched) {
            // The switched junction changes the route, so the countdowns are worked out anew
            // before the HUD takes them over.
            path_->UpdateEtaMarkers();
            ShowEtaMarkers();
        }
        gBattleEventLog.Record("order switch at=%s %s",
                               element ? BattleEventLog::FormatPosition(element->position).c_str() : "-",
                               switched ? "done" : "refused");
        return true;
    }
    MissionSquad* squad = missionSquad_;
    // Keys 1 to 8 stand for the kinds 0 to 7: key 3 buys kind 2.
    if (key >= '1' && key <= '8') {
        const int kind = key - '1';
        const bool bought = squad && squad->BuyUnit(kind);
        gBattleEventLog.Record("order buy %s %s", kUnitKindNames[kind], bought ? "done" : "refused");
        return true;
    }
    if (key == 's' || key == 'u') {
        // Selling takes the last unit of the column and upgrading the first. With four units the
        // indices are 3 and 0; without units or a squad selling gets -1, which the test below
        // refuses.
        const int index = key == 's' ? (squad ? squad->GetUnitCount() - 1 : -1) : 0;
        const bool done = squad && index >= 0 && (key == 's' ? squad->SellUnit(index) : squad->UpgradeUnit(index));
        gBattleEventLog.Record("order %s unit=%d %s", key == 's' ? "sell" : "upgrade", index,
                               done ? "done" : "refused");
        return true;
    }
    // The ability buttons: each places its kind at the squad's lead (the
    // placement logs "ability placed" or "ability refused").
    static const struct {
        char key;
        int kind;
    } kAbilityKeys[] = {{'b', ABILITY_BOOST},    {'r', ABILITY_REPAIR}, {'k', ABILITY_SMOKE}, {'e', ABILITY_EMP},
                        {'w', ABILITY_SLOWDOWN}, {'c', ABILITY_CLOAK},  {'d', ABILITY_DECOY}, {'a', ABILITY_AIRSTRIKE}};
    for (const auto& ability : kAbilityKeys) {
        if (key != ability.key)
            continue;
        const BattleSquad* lead = GetSquad();
        gBattleEventLog.Record("order ability %s", kAbilityKindNames[ability.kind]);
        if (lead)
            gAbilities.Place(ability.kind, lead->GetPosition(), true, nullptr);
        return true;
    }
    return false;
}

void GameApplication::OnAfterTick()
{
    fade_.Update(gGame.GetSmoothGameTimer().GetTime());
    if (!startSequenceRunning_)
        return;
    // The sequence has ended when it can no longer be found or no longer runs. Clearing the flag
    // then lets OnPreUIDraw show the route's ribbon.
    const Sequence* start = gSequenceSystem.FindSequence(kStartSequence);
    if (start && start->IsRunning())
        return;
    startSequenceRunning_ = false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Tessary: sequence %s ended", kStartSequence);
}

void GameApplication::OnPreUIDraw()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted() || !path_ || startSequenceRunning_)
        return;
    // The world is drawn and its camera in force: the ribbon lies on the
    // road, behind what stands on it, and the full-screen effects take it
    // with the world. It shows once the start-up sequence has handed the
    // view to the player (its fade would not cover a ribbon drawn before it
    // began).
    const float now = gGame.GetSmoothGameTimer().GetTimeSeconds();
    // The clock restarts when a scene loads, so it can lie behind the last time. The scroll then
    // stands still for one frame instead of running back: from 12.0 to 0.1 gives 0, and the next
    // frame at 0.2 gives 0.1.
    path_->UpdateScroll(now > lastScrollTime_ ? now - lastScrollTime_ : 0.0f);
    lastScrollTime_ = now;
}

void GameApplication::OnPostWorldDraw()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    const ScreenDescription& screen = renderer->GetScreenDescription();
    fade_.PostDraw(*renderer, screen.renderWidth, screen.renderHeight);
}

Sequence* GameApplication::StartSequence(const char* sequenceName, bool gameplayClock)
{
    if (!sequenceName)
        return nullptr;
    // A sequence that ends the level ends the mission.
    if (SinglePlayerMission* mission = GetMission()) {
        // In a mission "Win" and "Lost" finish the mission instead of starting a sequence here.
        // The null answered in these cases does not mean that a sequence is absent.
        if (std::strcmp(sequenceName, "Win") == 0) {
            mission->CompleteMission();
            return nullptr;
        }
        if (std::strcmp(sequenceName, "Lost") == 0) {
            mission->FailMission();
            return nullptr;
        }
    }
    return gSequenceSystem.StartSequence(sequenceName, gameplayClock, true);
}

// --- the HUD --------------------------------------------------------------------------------------------------------

void GameApplication::AddUsageCount(const char* name, uint32_t count, uint32_t index, uint32_t amount,
                                    uint32_t threshold)
{
    ::AddUsageCount(GetCurrentProfile(), name, count, index, amount, threshold);
}

void GameApplication::AddAchievementProgress(const char* name, uint32_t amount, uint32_t threshold)
{
    AddStatAndUnlock(GetCurrentProfile(), name, amount, threshold);
}

// With a threshold of 120, a value of 30 reports 25 percent and a value of 120 unlocks. The
// division is reached only by a value above 0 and below the threshold, so the threshold cannot be
// 0 there.
void GameApplication::UnlockAchievementIfReached(const char* name, uint32_t value, uint32_t threshold)
{
    // A value of 0 reaches nothing (an unknown achievement's threshold is 0);
    // one below the threshold reports its share to the game services.
    if (value > 0 && value >= threshold)
        UnlockAchievement(name);
    else if (value > 0 && GetCurrentProfile())
        gGameCenterBridge.ReportAchievement(name, 100.0f * float(value) / float(threshold), true);
}

void GameApplication::UnlockAchievement(const char* name)
{
    if (iPhoneGamerProfile* profile = GetCurrentProfile())
        profile->UnlockAchievement(name);
}

// The HUD is made for the first scene that needs it and then kept. Each later load resets it, also
// in scenes that would not have made one, so nothing of the last level stays on it.
void GameApplication::PrepareMainScreen(bool levelScene)
{
    if (!mainScreen_.Get() && levelScene) {
        MainScreen* hud = new MainScreen(this);
        hud->SetUIResolution(gGame.GetScreenWidth(), gGame.GetScreenHeight());
        gGame.SetActiveUIScreen(hud);
        mainScreen_.Set(hud);
        // The tactical controller offers its taps to the HUD first.
        tacticalHud_.SetScreen(hud);
        if (tactical_)
            tactical_->SetHud(&tacticalHud_);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "GameApplication: the HUD is the active screen");
    }
    if (MainScreen* hud = mainScreen_.Get())
        hud->ResetForLevel();
}

void GameApplication::AddHealthBar(GameEntity* entity, float height, float scale, int layer)
{
    if (MainScreen* hud = mainScreen_.Get())
        hud->AddHealthBar(entity, height, scale, layer);
}

int GameApplication::ToggleTacticalView()
{
    // Without a controller the answer is the same mode that GetCameraMode gives.
    if (!tactical_)
        return 1;
    tactical_->ToggleTacticalView(false);
    return int(tactical_->GetCameraMode());
}

void GameApplication::SyncEtaMarkers()
{
    MainScreen* hud = mainScreen_.Get();
    if (!hud || !path_)
        return;
    // Only the numbers are compared: 2 markers shown against 3 on the path rebuilds them, and
    // equal numbers are left alone. Code that moves markers without changing their number has to
    // call ShowEtaMarkers itself, as the junction order does.
    const int shown = hud->GetEtaLayer()->GetAnchorCount();
    const int wanted = path_->AreEtaMarkersShown() ? int(path_->GetEtaMarkers().size()) : 0;
    if (wanted == 0 && shown > 0)
        hud->ClearEtaMarkers();
    else if (wanted != shown)
        ShowEtaMarkers();
}

void GameApplication::ShowEtaMarkers()
{
    MainScreen* hud = mainScreen_.Get();
    if (!hud || !path_ || !GetMission())
        return;
    // The old markers go first, since the loop adds the whole set again and would otherwise double
    // it.
    hud->ClearEtaMarkers();
    for (const PathEtaMarker& marker : path_->GetEtaMarkers())
        hud->AddEtaMarker(marker.position, marker.seconds);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "GameApplication: %d countdown markers on the route",
                    int(path_->GetEtaMarkers().size()));
}

bool GameApplication::ReplicatesEntity(Entity* entity)
{
    // The null test comes first, so a null entity answers false. Hiding is read at the moment of
    // the call, so the answer can change while the entity lives.
    return entity && entity->GetTemplate() && !entity->IsHidden();
}
