#pragma once
// The game's application object: the engine's one GameDelegate, for the
// whole process. The game runs smooth sub-steps (fixed 1/15-s steps with
// SetFixedStepping: one step per frame of a fixed frame time, so that a
// headless run plays as fast as the machine can and repeats step for
// step). It is also the battle's host (BattleServices.h) and the mission's
// (MissionSquad.h): after every scene load the unit factory is reset and
// the session sets the scene up, which makes a level scene's mission
// (SinglePlayerMission); the demo battle starts on scenes with tower sites.
//
// The squad (game/regiment/Regiment.h) is made with the road path and kept
// for the program's life; in a level it is the battle's squad and the
// mission's (SquadAdapters.h), and the camera follows its lead; in an arena
// it is the battle's squad, put on the start flag by the wave manager
// (PlaceSquadAtStart), and the camera stays over the whole arena.
//
// One logic step (OnTick), in a level or arena scene whose session is active: the
// decoys' and units' area marks cleared, the placed abilities, the squad's
// step (it drives along the route the junctions select), the session (the
// mission's or the wave manager's per-step check); then always the unit
// factory's step (an arena's script, DemoArena, runs after it). A
// mission that ends starts its "Win" or "Lost" sequence after the running
// ones stop; the end and the final score go to the event log when the game
// closes ("mission won level=M02 score=N ...", "mission lost ...",
// "mission running ...").
//
// Sequences: every scene that loads starts its "Start" sequence the way a
// mission starts (everything stopped, the global semaphores cleared, "Start"
// skippable now), and the game starts on the sequence system whatever a
// sequence action asks it to start. The HUD's fade rectangle (ScreenFade) is
// drawn over the world every frame it is shown.
//
// The road path (VKTPathV2) is built from every scene that loads (in a
// level by its mission, before the squad goes on it); the squad's route
// starts at the scene's "START_NODE" flag, or where the convoy
// ("RoadConvoy") starts, and is drawn as the tactical view's ribbon with
// arrows over the junctions the player can switch.
//
// Endless arenas: a scene whose level parameters say so, or the scene given
// by SetArenaScene, is played as an endless level (GameSession::SetupScene
// or StartEndlessLevel), its waves started by DemoArena.
//
// The player's profile ("iPhoneDefUser" in the documents) is logged in at
// start-up; a level that ends records its results there (a won or lost
// arena, a won mission: best score, medals, mission flags, and a win opens
// the next level) and tells the event log ("results ...").

#include "DemoArena.h"
#include "DemoBattle.h"
#include "DemoScreen.h"
#include "DemoSoundscape.h"
#include "Engine/loop/GameDelegate.h"
#include "GameApplicationBlinks.h"
#include "game/GameMenuHost.h"
#include "game/SquadAdapters.h"
#include "game/gameplay/BattleServices.h"
#include "game/hud/HQPanelSquad.h"
#include "game/hud/LoadingPanel.h"
#include "game/hud/MainScreen.h"
#include "game/hud/MainScreenTacticalHud.h"
#include "game/hud/ScreenFade.h"
#include "game/menus/MenuFrontEnd.h"
#include "game/mission/MissionSquad.h"
#include "game/path/VKTPathV2.h"
#include "game/profile/MissionResults.h"
#include "game/profile/TessaryProfileList.h"
#include "game/profile/iPhoneGamerProfile.h"
#include "game/regiment/Regiment.h"
#include "game/savegame/SavedGame.h"
#include "game/sequences/GameFlowActions.h"
#include "game/sequences/MissionActionHost.h"
#include "game/tactical/GameTacticalWorld.h"
#include "game/tactical/TacticalController.h"

#include <memory>
#include <string>

class SinglePlayerMission;

class GameApplication : public GameDelegate,
                        public BattleHost,
                        public MissionHost,
                        public MainScreenHost,
                        public GameFlowHost,
                        public MissionActionHost {
public:
    // The sequence every scene starts with.
    static constexpr const char* kStartSequence = "Start";

    // The gameplay data goes with the object.
    ~GameApplication() override;

    // A script to run once the first scene is loaded (tessary --script): a
    // file on this machine, or a path in the game's data ("common/scripts/
    // Demo"; ".lua" may be left out). Set before the engine starts; with one,
    // the game asks the engine for scripting.
    void SetStartupScript(const std::string& script) { startupScript_ = script; }
    bool UsesScripting() override { return !startupScript_.empty(); }

    // "tessary --fixed-step": fixed 1/15-s steps, and every frame counts as
    // one step's time (the Game's fixed frame time), whatever the wall clock.
    static void SetFixedStepping(bool fixed);
    static bool IsFixedStepping();
    bool UsesFixedTimeStep(float /*averageScaledFrameTime*/) override { return IsFixedStepping(); }
    // A hosted battle takes the one player who joins, and shows it every
    // object made from a template at the top of the scene while the session
    // runs (units, shots, effects).
    bool OnPlayerConnecting(int32_t /*peer*/) override { return true; }
    bool ReplicatesEntity(Entity* entity) override;
    // Before the game starts: the faster device classes (3 and 5) draw their
    // meshes with the "iPad2" shader presets, the others with "Default".
    void OnPreInit() override;
    // The data file names, the engine delegate's own start (store), then the
    // sound table and the gameplay singletons with their configurations
    // (InitGameData); the fade rectangle becomes the active one; the demo's
    // screen is shown.
    void OnInit() override;
    // The fade rectangle goes, sounds off, the engine delegate's own close,
    // the data file names, then the gameplay singletons (ReleaseGameData).
    void OnClose() override;
    // The scene being left takes its level objects along: the session's
    // mission (with its transporter) and endless waves go while their
    // entities still exist.
    void OnSwitchScene(const char* sceneName) override;
    // The scene's sounds; its "Start" sequence starts.
    void OnSceneLoaded() override;
    void OnTick() override;
    // A logic step while the game clock is paused: the pause releases the
    // hold-to-fast-forward bit (bit 0) of the speed-up mask; in a level the
    // tactical controller still reads the taps and the HUD goes on updating.
    void OnPauseTick() override;
    // Back to the front: the HUD's modal pauses applied again (the blurred
    // frame behind an open panel is captured anew), the cloud's copy of the
    // profile merged in (another device may have played meanwhile), the
    // interruption menu over a running level.
    void OnActivate(bool overlay) override;
    // To the back: the profile's statistics stored.
    void OnDeactivate(bool overlay) override;
    // Before each frame: a level reset asked for (RequestLevelReset) runs.
    bool BeginFrame() override;
    // The platform's back: the HUD's back request (the open panel closes, or
    // the in-game menu opens); logged to the event log ("back ...").
    void OnBackPressed() override;
    // The texts on the screens take the new language.
    void OnLanguageChanged() override;
    // Another device changed the cloud's store: the saved game and the
    // profile read again.
    void OnCloudKeyValueChanged() override;
    // "LightmapHi" on high-end devices, else "Lightmap".
    const char* GetLightmapName() override;
    // Key 57 closes the open HQ panel; other keys do nothing.
    void OnKeyPressed(int key);
    // A debugging switch ("tessary --squad-invulnerable"): the squad's units
    // take no damage. Set on the running session (when the gameplay data
    // exists) and kept for the session OnInit makes.
    void SetSquadInvulnerable(bool invulnerable);
    bool IsSquadInvulnerabilityRequested() const { return invulnerabilityRequested_; }
    // The fade rectangle's animation; logs the end of "Start".
    void OnAfterTick() override;
    // The road path's scroll step: its ribbon drawn into the world.
    void OnPreUIDraw() override;
    // The fade rectangle over the world.
    void OnPostWorldDraw() override;
    // Taps click; in a running level the order keys give the player's orders
    // (HandleOrderKey).
    void OnInputEvent(uint32_t kind, uint32_t tapId) override;
    // The player's orders by key, as the HUD's buttons give them: 'j' switches
    // the first junction ahead on the squad's route that can be switched
    // (the tactical map's tap on it), '1' to '8' buy a unit of kind 0 to 7,
    // 's' sells the last unit of the column, 'u' upgrades the lead unit; the
    // ability buttons place at the squad's position: 'b' BOOST, 'r' REPAIR,
    // 'k' SMOKE, 'e' EMP, 'w' SLOWDOWN, 'c' CLOAK, 'd' DECOY, 'a' AIRSTRIKE.
    // Each order and its outcome goes to the event log ("order ..."). False
    // for a key that is no order or when no level or arena runs.
    bool HandleOrderKey(char key);
    // Missions ("Win" and "Lost" ending one) come with the gameplay; until
    // then every name is started on the sequence system.
    Sequence* StartSequence(const char* sequenceName, bool gameplayClock) override;

    ScreenFade& GetScreenFade() { return fade_; }

    // The loading panel (game/hud/LoadingPanel.h), made once and handed to
    // the Game as its loading screen, which the renderer draws while a scene
    // loads. A run of fixed frame times (--fixed-step, --frame-time) gets
    // none: its presented frames stay the game's own, one per frame time,
    // where the panel's redraws would follow the wall clock.
    void CreateLoadingPanel();
    LoadingPanel* GetLoadingPanel() const { return loadingPanel_.Get(); }

    // --- level reset, music and sound channels --------------------------------------------------
    // The in-game menu's restart (false) or revert to the checkpoint (true):
    // done at the start of the next frame (ResetLevel).
    void RequestLevelReset(bool restoreCheckpoint);
    bool IsLevelResetRequested() const { return levelResetRequested_; }
    // The level's scene loaded again, from its start or continued from the
    // saved checkpoint; the blink list emptied unless a checkpoint is restored.
    void ResetLevel(bool fromSceneLoad);
    // "locals/<name>.ogg" as the music: the previous music fades out over
    // 2 s while the new one fades in to kMusicVolume; the name now playing
    // (any case) or no name changes nothing. loop: endless, else once.
    void PlayMusic(const char* name, bool loop);
    const char* GetMusicName() const { return musicName_.c_str(); }
    static constexpr float kMusicVolume = 0.22f;
    static constexpr float kMusicFadeSeconds = 2.0f;
    // The options menu's sliders run up to these.
    static float GetMaxSFXVolume() { return 1.0f; }
    static float GetMaxMusicVolume() { return 1.0f; }
    // The sound channels of a level's logic step: channel 0 (the battle)
    // plays at 0.95 only while the battle view is shown and no modal pane
    // pauses the game, lowered to 0.3 while a scripted voice line plays;
    // channel 3 (the battle's scripted side) the same but silent while the
    // gameplay clock is paused, channel 2 silent while the game clock is
    // paused. A channel changes (fading over 0.5 s) only when its target
    // does. paused: the game clock's pause step (0, 0, as ever). Outside a
    // level the channels stay as they are.
    void MixSoundChannels(bool paused);
    // What the mix reads of the game (MixSoundChannels(bool) gathers it).
    struct SoundMixState {
        bool level = false;
        bool paused = false;
        bool battleView = false;
        bool modalPaused = false;
        int voicesPlaying = 0;
        bool gameplayClockPaused = false;
        bool gameClockPaused = false;
    };
    void MixSoundChannels(const SoundMixState& state);
    float GetChannelVolume(int channel) const;
    // Placed abilities of the kind (the sequences' ability condition).
    int CountAbilitiesOfKind(int kind) const;
    // The blinking entities of the tactical map.
    EntityBlinkList& GetEntityBlinks() { return blinks_; }
    // "tessary --arena NAME": once the first scene has loaded the game
    // switches to that scene and plays it as an endless arena.
    static void SetArenaScene(const char* sceneName);
    // "tessary --level NAME": once the first scene has loaded the game
    // switches to the level list's level of that scene (its chain and number
    // become the session's) and plays it. False when the list names no such
    // level (checked once the game data is loaded; the game then stays in
    // the first scene, logged).
    static void SetLevelScene(const char* sceneName);
    // "tessary --continue": once the first scene has loaded the game reads
    // the saved game (SavedGame.h) and, when it holds a level, switches to
    // that level's scene and continues it from its checkpoint (or from its
    // start after a level-start save); the event log tells it ("continue
    // ..."). With nothing to continue the run goes on as asked without it
    // (a --level starts afresh), logged.
    static void SetContinue(bool continueSaved);
    // "tessary --quit-after-mission": the run ends once the mission has
    // ended and its closing sequence has had the given seconds.
    static void SetQuitAfterMission(float seconds);
    // "tessary --scene NAME": once the first scene has loaded the game
    // switches to that scene (nothing when it is the loaded one).
    static void SetStartScene(const char* sceneName);
    // "tessary --menus": the front end - the menu scene ("MainMenu") with the
    // logo, the start menu and the mission selector - and a level's end
    // (its win or lost panel closed) or exit back to it.
    static void SetMenuLaunch(bool menus);
    static bool IsMenuLaunch();
    // The player leaves a level for the front end (the in-game menu's exit
    // of a run started with --level or --arena): the menu scene shows the
    // menus from now on.
    static void EnterFrontEnd();
    // The menus on the main screen; null before the menu scene or a level
    // made the main screen.
    MenuFrontEnd* GetMenus() const { return menus_.get(); }

    // What the run was asked to do and could not (--level naming no level of
    // the list, --arena naming a scene that is no arena, a --script that
    // cannot be found or fails): each logs an error and ends the run, which
    // then exits non-zero. Any thread.
    static uint32_t GetRunFailures();

    // Fast forward: requesters hold bits of one mask; any bit set runs the
    // game at 3x. on = 1 sets the bits, anything else clears them.
    void SetFastForward(int on, uint32_t bits) override;
    uint32_t GetSpeedUpMask() const { return speedUpMask_; }
    // The running level's mission, or null.
    SinglePlayerMission* GetMission() const;
    // The road path; null before OnInit and after OnClose.
    VKTPathV2* GetPath() { return path_.get(); }
    // The camera and view controller: it drives the camera in a level (the
    // battle view and the tactical map) and reads the taps there, once per
    // frame; null before OnInit and after OnClose.
    TacticalController* GetTacticalController() const override { return tactical_.get(); }

    // --- the HUD ----------------------------------------------------------------------------
    // The level's HUD (made when the first level scene loads and kept as
    // the Game's active screen from then on); null before.
    MainScreen* GetMainScreen() const { return mainScreen_.Get(); }
    // Battle view (1) and tactical map (2) in turn; answers the new mode.
    int ToggleTacticalView() override;
    bool CanSquadMove() const override { return regiment_ && regiment_->CanMove(); }
    // On the logged-in profile (game/profile/MissionResults.h).
    void AddUsageCount(const char* name, uint32_t count, uint32_t index, uint32_t amount, uint32_t threshold) override;
    void UnlockAchievement(const char* name) override;
    // The abilities' achievements (BattleHost), on the current profile.
    void AddAchievementProgress(const char* name, uint32_t amount, uint32_t threshold) override;
    void UnlockAchievementIfReached(const char* name, uint32_t value, uint32_t threshold) override;

    // --- BattleHost ------------------------------------------------------------------------
    // The squad is the demo battle's convoy escort; no mission or wave
    // manager exists yet: none is made; the HUD's health bars and combo
    // display are not built (the combo is logged).
    // In a level and in an arena the squad is the Regiment; elsewhere the
    // demo battle's escort.
    BattleSquad* GetSquad() override;
    // On the sequence system (gameplay clock); a name the scene does not hold is logged.
    void StartBattleSequence(const char* name) override;
    void RecordCombatTime() override;
    // On the HUD's health bar layers while a level's HUD exists.
    void AddHealthBar(GameEntity* entity, float height, float scale, int layer) override;
    void SetComboDisplay(int count, float multiplier) override;
    // Through the game camera controller (nothing before the Game has one).
    void ShakeCamera(float duration, float xAmplitude, float yAmplitude, float xFrequency, float yFrequency,
                     float rgbShift) override;
    // The profile's achievements: a destroyed combat tower counts towards
    // threat, warmonger, humanity's hero, all in the family (its type) and
    // blitzkrieg.
    void OnTowerDestroyedInBattle(int towerType) override;
    // The profile's achievements (game/profile/AchievementEvents.h).
    void OnAchievementEvent(int event, int kind, int value) override;
    // The running campaign level's own achievement judged (chain 0 only).
    void CheckMissionAchievement();
    // A campaign level's SinglePlayerMission.
    BattleMission* CreateMission(Entity* levelParams) override;
    // The endless wave manager (reading the session's endless configuration).
    BattleWaveManager* CreateWaveManager(Entity*) override;
    // The road and its route from the arena's start, then the Regiment
    // emptied and put on it.
    void PlaceSquadAtStart(const Vector& position) override;
    // "locals/<name>.ogg", in place of the level music playing.
    void PlayLevelMusic(const char* name) override;
    // A continue or revert asked for by the session: RestoreCheckpoint.
    bool RestoreSavedGame() override { return RestoreCheckpoint() == 1; }
    // Gameplay seconds of the last tower or unit shot.
    float GetLastCombatTime() const { return lastCombatTime_; }

    // --- MissionHost ------------------------------------------------------------------------
    // The Regiment (made by OnInit with the road path) as the mission sees it;
    // SetMissionSquad puts another in its place (null: the level has none).
    MissionSquad* GetMissionSquad() override { return missionSquad_; }
    void SetMissionSquad(MissionSquad* squad) { missionSquad_ = squad; }
    Regiment* GetRegiment() const { return regiment_.get(); }
    // A TransporterUnit on its start flag, started at once; null, logged,
    // when it cannot be made.
    MissionTransporter* CreateTransporter(Entity* startFlag) override;
    void RefreshRoute() override { PlaceRoute(); }
    // The running sequences stop at their next update, then "Win" / "Lost" starts.
    void OnMissionWon() override;
    void OnMissionLost() override;
    // The HUD has no trigger text box yet: false (the trigger logs it).
    bool ShowTriggerText(const char* textKey, bool stopGameplay, float seconds, bool endOnTouch) override;
    // SaveGame(mode): the checkpoint trigger asks for mode 2, the mission's
    // start for mode 1.
    bool SaveCheckpoint(int mode) override { return SaveGame(mode); }
    // The help sequence started (told to the event log), the menu button shown.
    void OnMissionStarted(const char* helpSequence) override;
    // The event log's closing line: how the level ended and its final score.
    void RecordMissionEnd();
    // The level id of the mission that just ended (the end line's level).
    void KeepEndedLevelId();

    // --- the profile ----------------------------------------------------------------------------
    // The logged-in profile; null before OnInit and after OnClose.
    iPhoneGamerProfile* GetCurrentProfile() const { return profile_; }
    // What a finished level leaves in the profile (game/profile/MissionResults.h).
    MissionResultsRecord StoreMissionResults(bool won, uint32_t score);
    // The level's medals and final score, its results stored (a lost level
    // too: a new best score or better distinctions stay) and, when a
    // mission was won, the next level opened (an arena opens no campaign
    // level). Once per level; answers what the profile held before.
    LevelEndRecord RecordLevelResults(bool won);

    // --- GameFlowHost (the level's end and the flow actions) ---------------------------------------
    LevelEndRecord RecordLevelEnd(bool won) override { return RecordLevelResults(won); }
    // The analytics event with its medal names, on the console.
    void LogAnalyticsEvent(const char* event, const char* ruthlessness, const char* efficiency) override;
    // The end line told, the return page kept (0 keeps the one the win
    // chose), the mission and arena released.
    void EndLevel(uint32_t menuReturnPage) override;
    // A scene the data does not hold (the main menu, until it exists) is the
    // game's first scene.
    void SwitchScene(const char* scene) override;
    // The end of a lost level's panel: the in-game menu (restart, revert to
    // the last checkpoint, exit) over the finished level; without the menus
    // the level starts again.
    void ShowInterruptionMenu() override;

    // --- MissionActionHost: what the mission actions read of the game ---------------------------------
    int GetCameraMode() const override;
    bool IsCameraSwitching() const override;
    VKTPathV2* GetRoadPath() override { return path_.get(); }
    float GetGameSpeed() const override;
    // On the blink list (EntityBlinkList), told to the event log.
    void BlinkEntity(const char* name, bool enable, const Vector& colour, float speed) override;
    // The mission's transporter past its escort objects (-1 without one).
    int GetTransporterEscortState() const override;
    // The campaign mission's objective (nothing outside one).
    void SetNoUnitLostObjective() override;
    // The campaign mission's transporter unit (null: none).
    TransporterUnit* GetMissionTransporter() const override;
    // The page a level's end asks the menus to open (2 campaign map, 3 and
    // 4 the arenas, 5 the trials, 6 the campaign complete; 0 none), kept
    // until the menu scene shows it.
    uint32_t GetMenuReturnPage() const { return menuReturnPage_; }
    // The page of the level being won, read before the win moves the
    // session on: the campaign complete after the campaign's last level.
    uint32_t WonLevelReturnPage() const;

    // --- the saved game (SavedGame.h) -------------------------------------------------------------
    // 0 erases (a header of mode 0), 1 a level-start save, 2 a checkpoint.
    // Refused (false, logged): a checkpoint while a running sequence action
    // forbids saving, a level or checkpoint save with no mission (an arena),
    // a level-start save whose chain holds no such level (also a trial chain
    // with no level unlocked). The checkpoint event goes to the event log
    // ("checkpoint saved scene=... resources=... units=... towers=..." once
    // the save's file was written, "checkpoint not saved scene=..." when not).
    bool SaveGame(int mode) override;
    // The header and the mode's blocks: the session, then for a checkpoint
    // the road path, the factory, the entity blinks, the squad, the mission,
    // the HUD, the placed abilities and the sequences.
    bool WriteGameState(int mode, FileWriter& out);
    // The save buffer from the cloud or the file, whichever is newer.
    void LoadSavedGameBuffer();
    // The buffer's header: the saved scene name kept, the session read
    // into the live one. Answers the mode; 0 for nothing usable.
    uint32_t RestoreSavedGameStart();
    // A checkpoint save put back into the loaded level: 1 when it was
    // restored; 0 for a level-start save (the session's level values reset:
    // the mission starts from its beginning) or for nothing usable. A save
    // whose blocks do not read is refused with a line: the session is put
    // back as it was and the level starts afresh.
    int RestoreCheckpoint();
    const SavedGame& GetSavedGame() const { return savedGame_; }
    const NameString& GetSavedSceneName() const { return savedSceneName_; }

private:
    static constexpr float kLogicStepSeconds = 1.0f / 15.0f;
    // "--quit-after-mission": the run ends once its seconds passed since the level's end.
    void QuitAfterMissionIfDue();
    // The squad, resources and towers as the event log tells them at a
    // checkpoint and after a continue.
    std::string DescribeLevelState() const;
    // The level objects after a restore that failed half way: the factory
    // emptied, the squad and the abilities gone.
    void ClearLevelObjects();
    // An endless level (the session's wave manager) is being played.
    bool PlaysArena() const;
    // A level or arena scene's logic step (see the header comment).
    void StepLevel();
    // The camera's target ("CameraTarget") goes with the squad's lead.
    void FollowSquad();
    // The route from the scene's start, in the tactical view (with an arrow
    // over each junction to switch) or the battle view (dotted, no arrows).
    void PlaceRoute(int viewMode = PATHVIEW_TACTICAL);
    // The tactical controller's step, on the frame's first logic step.
    void UpdateTactical();
    // "iPhoneDefUser" logged in; "FirstLaunch" raised (and stored) once.
    void LogInProfile();
    // Runs the start-up script (its folder mounted first when it is a host file).
    void RunStartupScript();
    // One thing the run was asked for failed (logged by the caller): the run ends.
    static void FailRun();
    // The HUD: made for a level scene before the level's objects.
    void PrepareMainScreen(bool levelScene);
    // The road path's countdown markers on the HUD; Sync puts them there
    // again when the path shows them and the HUD lost them (the tactical
    // controller clears them as the map closes), or takes them away.
    void ShowEtaMarkers();
    void SyncEtaMarkers();
    // The menus (GameApplicationMenus.cpp): made with the main screen; the
    // menu scene's pages; the taps and update of a step outside a level; the
    // way back to the menu scene once a level's end panel closed.
    void PrepareMenus(const char* scene);
    void StepMenus();
    bool SwitchToStartSceneIfDue();
    void ReturnToMenusAfterLevel();
    // An arena's taps while a menu is open over it.
    void ReadArenaMenuTaps();
    // The in-game menu over a lost level; false without the menus.
    bool OpenInGameMenuAfterLoss();

    // Back from an interruption: a running level shows the interruption
    // menu (unless a menu is open); the menu scene's panel hears it.
    void OnMenusActivated();

    DemoSoundscape sounds_;
    std::unique_ptr<VKTPathV2> path_;
    float lastScrollTime_ = 0.0f;
    bool arenaSwitchDue_ = false;
    ScreenFade fade_;
    bool startSequenceRunning_ = false;
    DemoBattle battle_;
    DemoArena arena_;
    float lastCombatTime_ = 0.0f;
    uint32_t levelMusic_ = 0;
    DemoScreen screen_;
    SafePointer<MainScreen> mainScreen_;
    SafePointer<LoadingPanel> loadingPanel_;
    MainScreenTacticalHud tacticalHud_;
    HQPanelSquad hqSquad_;
    std::string startupScript_;
    bool startupScriptRun_ = false;
    bool levelSwitchDue_ = false;
    std::unique_ptr<Regiment> regiment_;
    std::unique_ptr<RegimentSquad> regimentSquad_;
    GameTacticalWorld tacticalWorld_;
    std::unique_ptr<TacticalController> tactical_;
    bool tacticalDrives_ = false;
    uint32_t tacticalFrame_ = 0;
    MissionSquad* missionSquad_ = nullptr;
    uint32_t speedUpMask_ = 0;
    // Game seconds at which the mission ended (negative while it runs).
    float missionEndTime_ = -1.0f;
    bool missionEndRecorded_ = false;
    char endedLevelId_[64] = {};
    TessaryProfileList profiles_;
    iPhoneGamerProfile* profile_ = nullptr;
    bool levelResultsRecorded_ = false;
    // Game seconds paused since the level ended (the end panel's modal pause).
    float pausedAfterEnd_ = 0.0f;
    LevelEndRecord levelEnd_;
    uint32_t menuReturnPage_ = 0;
    std::string firstScene_;
    SavedGame savedGame_;
    NameString savedSceneName_;
    bool continueDue_ = false;
    bool restoredCheckpoint_ = false;
    std::unique_ptr<GameMenuHost> menuHost_;
    std::unique_ptr<MenuFrontEnd> menus_;
    bool inMenuScene_ = false;
    bool endPanelSeen_ = false;
    EntityBlinkList blinks_;
    bool levelResetRequested_ = false;
    bool resetRestoresCheckpoint_ = false;
    bool invulnerabilityRequested_ = false;
    NameString musicName_;
    // The last volume set on the sound channels 0, 3 and 2.
    float channelVolume_[3] = {1.0f, 1.0f, 1.0f};
};
