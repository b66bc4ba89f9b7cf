#pragma once
// The engine's game object (gGame): the four game clocks, the UI screen
// slots, the game delegate, the input state, the scene switch and the frame:
// FrameStep turns measured time into logic steps of 1/15 s and runs every
// per-step service in a fixed order (engine update, input, logic, triggers,
// camera); RenderPass hands the frame to the renderer, never more than one
// frame behind. Everything here runs on the application thread.
//
// A scene switch is requested by SwitchScene and performed at the start of
// the next frame step: input blocked, entities destroyed, loading screen
// shown, resources preloaded, the binary scene read, the post-load entity
// pass run; the first scene then waits at the start gate until the shell
// lets the game begin.

#include "Engine/loop/FrameTiming.h"
#include "Engine/loop/GameInputState.h"
#include "Engine/loop/GameTimer.h"
#include "Engine/loop/GameUpdateLists.h"
#include "Engine/shell/ApplicationServices.h"
#include "core/config/OutlineParams.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/threads/Semaphore.h"
#include "ui/UIScreen.h"

#include <atomic>
#include <cstdint>
#include <string>

class GameDelegate;
class UIConsolePanel;
class UITextBase;

enum NewSceneRequestFlags : uint32_t {
    NEWSCENEREQUEST_MULTIPLAYER_CLIENT = 2,
    // Wait on the semaphore without hiding the loading screen first.
    NEWSCENEREQUEST_WAIT_KEEP_LOADING_SCREEN = 4,
};

class Game : public TouchOfferTarget {
public:
    static constexpr float kCloseWaitSeconds = 10.0f;

    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // --- lifecycle (application thread) ----------------------------------------------
    void Init(uint32_t width, uint32_t height, GameDelegate* delegate);
    void Close();
    void Activate(bool overlay);
    void Deactivate(bool overlay);
    void OnMemoryWarning();
    void OnBackPressed();
    void OnCloudDataChanged();
    void OnKeyChar(int8_t character);
    void SetScreenSize(uint32_t width, uint32_t height, bool apply);
    // The on-screen keyboard slides the main screen; false without one.
    bool SlideMainScreen(bool up);

    // --- scene switching ------------------------------------------------------------------
    // Records a request for the next frame step (replacing any earlier one);
    // nothing when the delegate refuses the scene.
    void SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate);
    bool IsSceneSwitchPending() const { return switchPending_; }
    bool IsLastSwitchedSceneEqual(const char* name) const;
    // The scene of the last switch; empty before the first.
    const char* GetLastSwitchedScene() const { return lastSwitchedScene_.c_str(); }
    // Any thread: true from the start of Init and of every switch until its end.
    static bool IsInputBlocked() { return inputBlocked_.load(std::memory_order_acquire); }
    // Any thread: how many switches so far named a scene that could not be
    // read or loaded (the run's exit status reports them).
    uint32_t GetSceneLoadFailures() const { return sceneLoadFailures_.load(std::memory_order_acquire); }

    // --- the frame ---------------------------------------------------------------------
    void FrameStep();
    // False when the renderer has stopped.
    bool RenderPass();

    // --- script methods -----------------------------------------------------------------
    void Quit();
    bool IsActive() const { return initialized_; }
    bool IsFinalBuild() const { return true; }
    // The engine runs the game, not the editor (the settings' game mode).
    bool IsStandaloneBuild() const;
    void SetTimeMultiplier(float value, float blendSeconds);
    float GetTimeMultiplier() const { return multiplier_; }
    // Every frame step measures this many seconds instead of the wall clock
    // (0, the default, measures the wall clock): the logic then steps the
    // same way on every run, so runs with the same seed and input repeat
    // (tessary --frame-time).
    void SetFixedFrameTime(float seconds) { fixedFrameSeconds_ = seconds > 0.0f ? seconds : 0.0f; }
    float GetFixedFrameTime() const { return fixedFrameSeconds_; }
    void SetUserPause(bool pause);
    bool IsUserPaused() const { return userPause_; }
    void ToggleFSE() { fseOn_ = !fseOn_; }
    void ToggleFXAA() { fxaaOn_ = !fxaaOn_; }
    void ToggleSSAO() { ssaoOn_ = !ssaoOn_; }
    void SetBlockRenderingMask(uint32_t mask) { blockRenderingMask_ = mask; }
    void SetExtraFSEFlags(uint32_t flags) { extraFseFlags_ = flags; }
    void SetOutlineParams(const OutlineParams& params) { outlineParams_ = params; }
    void RevertToDefaultOutlineParams();
    // Reads a hexadecimal number into the full-screen-effect flags; ignored when it does not parse.
    void SetOutlineMaskStr(const char* text);
    // The full-screen-effect flags (outline groups 1 << g) handed to the renderer each frame.
    void SetOutlineMask(uint32_t mask) { fullScreenEffectFlags_ = mask; }
    uint32_t GetFullScreenEffectFlags() const { return fullScreenEffectFlags_; }
    void MarkCurrentSceneAsNonGameplay() { sceneIsGameplay_ = false; }
    void SetActiveUIScreen(UIScreen* screen);
    void SetPreFSEUIScreen(UIScreen* screen);
    void SetMainUIScreen(UIScreen* screen);
    void SetOverlayUIScreen(UIScreen* screen);
    void SetLoadingUIScreen(UIScreen* screen, int showNow, uint32_t flag);
    UIScreen* GetActiveUIScreen() const { return activeScreen_.Get(); }
    UIScreen* GetPreFSEUIScreen() const { return preFseScreen_.Get(); }
    UIScreen* GetMainUIScreen() const { return mainScreen_.Get(); }
    UIScreen* GetOverlayUIScreen() const { return overlayScreen_.Get(); }
    void EnableHardwareCursor(bool enable) { hardwareCursor_ = enable; }
    bool IsHardwareCursorEnabled() const { return hardwareCursor_; }
    // Global script text after a delay on the clock the flags choose
    // (SCRIPTCALL_GAMETIME, _GAMEPLAYTIME, _SYSTEMTIME; global text does not
    // repeat); nothing while that clock's scheduler does not exist.
    void ScheduleScriptCall(const char* text, float delay, uint32_t flags);
    // Cancels that text on the engine's and the game clock's schedulers.
    void DeleteScriptCalls(const char* text);
    // The settings' key binds: the command a key runs (null or empty unbinds it).
    void BindKey(uint32_t keyCode, const char* command);
    void RemoveAllKeyBinds();
    // The memory logs of textures, fonts and geometry: one line saying that
    // this platform keeps no such accounts.
    void TexMemLog() const { LogNoMemoryAccount("texture"); }
    void FontMemLog() const { LogNoMemoryAccount("font"); }
    void GeoMemLog() const { LogNoMemoryAccount("geometry"); }

    // --- input script methods (taps, cursor, keys, controllers) ---------------------------
    uint32_t GetNewTap(int32_t* touchOut = nullptr) { return input_.GetNewTap(touchOut); }
    // As GetNewTap, limited to taps whose current position lies inside the
    // element's selection rectangle on the screen; 0 when the screen has no
    // such element (or is null).
    uint32_t GetNewTapForUIElement(UIScreen* screen, uint32_t elementId, int32_t* touchOut = nullptr);
    // Whether the tap's current position lies inside the element's selection
    // rectangle; a missing tap is at (0, 0, 0, 0). False when the screen has
    // no such element (or is null).
    bool IsTapWithinUIElement(uint32_t tapId, UIScreen* screen, uint32_t elementId) const;
    uint32_t GetNextReleasedTap() { return input_.GetNextReleasedTap(); }
    bool IsTapStillActive(uint32_t tapId) const { return input_.IsTapStillActive(tapId); }
    // The tap's current position and optionally its start position, distance
    // and duration in seconds; a missing tap gives zeros. With fromUIList the
    // position is the touch's latest one in the main screen's touch-point list
    // while the touch is listed there.
    Vector GetTapPosition(uint32_t tapId, Vector* start = nullptr, float* distance = nullptr, float* duration = nullptr,
                          bool fromUIList = false) const;
    void CancelTapAsClick(uint32_t tapId) { input_.CancelTapAsClick(tapId); }
    void MarkTapRetrieved(uint32_t tapId) { input_.MarkTapRetrieved(tapId); }
    Vector GetCursorPosition() const;
    // Each component clamped to [0, 1].
    void SetCursorPosition(const Vector& position);
    bool IsCursorOnGameWindow() const { return input_.IsCursorOnGameWindow(); }
    // No keys, mouse or controllers on this platform: false, zero, a zero
    // vector or nothing, as the input state answers.
    bool IsKeyPressed(uint32_t key) const { return input_.IsKeyPressed(key); }
    bool IsKeyPressedForTheFirstTime(uint32_t key) const { return input_.IsKeyPressedForTheFirstTime(key); }
    int GetMouseWheel() const { return input_.GetMouseWheel(); }
    float GetMouseDoubleClickTime() const { return input_.GetMouseDoubleClickTime(); }
    bool IsMouseButtonPressed(uint32_t button) const { return input_.IsMouseButtonPressed(button); }
    bool IsMouseButtonPressedForTheFirstTime(uint32_t button) const
    {
        return input_.IsMouseButtonPressedForTheFirstTime(button);
    }
    bool IsMouseButtonReleasedForTheFirstTime(uint32_t button) const
    {
        return input_.IsMouseButtonReleasedForTheFirstTime(button);
    }
    bool IsXControllerPresent(uint32_t controller = 256) const { return input_.IsXControllerPresent(controller); }
    Vector GetXControllerAnalogInput(uint32_t controller = 256) const
    {
        return input_.GetXControllerAnalogInput(controller);
    }
    float GetXControllerLeftTriggerInput(uint32_t controller = 256) const
    {
        return input_.GetXControllerLeftTriggerInput(controller);
    }
    float GetXControllerRightTriggerInput(uint32_t controller = 256) const
    {
        return input_.GetXControllerRightTriggerInput(controller);
    }
    bool IsXControllerKeyPressed(uint32_t key, uint32_t controller = 256) const
    {
        return input_.IsXControllerKeyPressed(key, controller);
    }
    bool IsXControllerKeyPressedForTheFirstTime(uint32_t key, uint32_t controller = 256) const
    {
        return input_.IsXControllerKeyPressedForTheFirstTime(key, controller);
    }
    void EnableControllerInput(bool enable, uint32_t controller = 256)
    {
        input_.EnableControllerInput(enable, controller);
    }
    bool IsDIControllerPresent(uint32_t controller) const { return input_.IsDIControllerPresent(controller); }
    void AppendDIDeviceName(UITextBase* text, uint32_t controller, bool clear) const
    {
        input_.AppendDIDeviceName(text, controller, clear);
    }
    void AppendDIKeyName(UITextBase* text, uint32_t key, uint32_t controller, bool clear) const
    {
        input_.AppendDIKeyName(text, key, controller, clear);
    }
    Vector GetDIControllerAnalogInput(uint32_t controller = 256) const
    {
        return input_.GetDIControllerAnalogInput(controller);
    }

    // --- screen and world points (through the camera controller) ---------------------------
    // The ray through a screen point (normalised to the view, (0, 0) top
    // left): the camera's position and the unit direction towards the point
    // on the near plane. Without a camera controller: from (0, 0, 0, 1)
    // along (0, 0, 1, 0).
    void ScreenPointToWorld(const Vector& point, Vector& start, Vector& direction) const;
    // Where that ray meets the plane (a, b, c, d) ahead of its start; false,
    // out unchanged, when it runs parallel to the plane or meets it behind.
    bool LoadScreenPointProjectedOnWorldPlane(const Vector& point, const Vector& plane, Vector& out) const;
    // The world position projected through the current camera onto the
    // active UI screen (its layout units); false without a camera controller,
    // without an active UI screen, or when the screen cannot place it.
    bool WorldPositionToScreenPoint(const Vector& position, Vector& point) const;

    // --- the console panel (application thread) ---------------------------------------------
    // The on-screen console, opened and closed by the backquote key (made on
    // first use, released at close). While it is open it takes every typed
    // character, and the log lines of every thread appear in it (red for
    // errors, yellow for warnings, grey otherwise).
    bool IsGameConsoleActive() const;
    // The line in grey when the echo level is 2 or lower and a panel exists.
    void AppendGameConsoleLine(const char* text);
    void ToggleConsolePanel();
    // Releases the panel (Close does); the next backquote makes a new one.
    void ReleaseConsolePanel();
    UIConsolePanel* GetConsolePanel() const { return consolePanel_; }
    void SetConsoleEchoLevel(int level) { consoleEchoLevel_ = level; }
    int GetConsoleEchoLevel() const { return consoleEchoLevel_; }
    // A command run at the next frame step, after the panel's own.
    void QueueConsoleCommand(const char* text);
    // Once a frame: the log lines gathered since the last frame go to the
    // panel, then the panel's finished command line and the queued command
    // run as script chunks (echo level 0 meanwhile).
    void RunPendingConsoleCommands();
    // The console's line hook (any thread): keeps the line for the panel.
    static void OnConsoleLine(int severity, int channel, const char* text);

    // --- clocks -----------------------------------------------------------------------------
    GameTimer& GetGameTimer() { return gameClock_; }
    GameTimer& GetGameplayTimer() { return gameplayClock_; }
    GameTimer& GetSmoothGameTimer() { return smoothGameClock_; }
    GameTimer& GetSmoothGameplayTimer() { return smoothGameplayClock_; }
    float GetGameTime() const { return gameClock_.GetTimeSeconds(); }
    float GetGameplayTime() const { return gameplayClock_.GetTimeSeconds(); }
    void Pause(bool pause) { gameClock_.Pause(pause); }
    void PauseGameplay(bool pause) { gameplayClock_.Pause(pause); }
    // Whether the game clock's pauses take effect.
    void EnablePause(bool enable) { gameClock_.EnablePause(enable); }
    // The game clock starts again from 0.
    void ResetGameTime() { gameClock_.ResetTime(Time(0)); }

    // --- queries --------------------------------------------------------------------------
    GameInputState& GetInputState() { return input_; }
    // The entity update lists and multiplayer entity events.
    GameUpdateLists& GetUpdateLists() { return updateLists_; }
    GameDelegate* GetDelegate() const { return delegate_; }
    uint32_t GetScreenWidth() const { return screenWidth_; }
    uint32_t GetScreenHeight() const { return screenHeight_; }
    bool IsInitialized() const { return initialized_; }
    bool AreResourcesEvicted() const { return resourcesEvicted_; }
    bool IsMemoryWarningPending() const { return memoryWarningPending_; }
    // Frame steps called, frames run, logic steps run (the console's frame suffix).
    uint32_t GetFrameStepCount() const { return frameSteps_; }
    uint32_t GetFramesRun() const { return framesRun_; }
    uint32_t GetStepsRun() const { return stepsRun_; }

    // TouchOfferTarget: touches go to the main screen, then the overlay screen.
    bool HasTouchScreen(bool began) const override;
    bool OfferTouchBegan(float x, float y, uint32_t touch) override;
    bool OfferTouchEnded(float x, float y, uint32_t touch) override;
    bool OfferTouchMoved(float x, float y, uint32_t touch) override;

private:
    static void LogNoMemoryAccount(const char* kind);
    void PerformSceneSwitch();
    void RunPostLoadPass(uint32_t flags);
    void ResetFrameBaselines();
    void ProcessInput();
    void RunLogic(bool gameplayOnly);
    void RunStepServices();
    void ShowLoadingScreen();
    void FadeOutLoadingScreen();
    void HideLoadingScreen();
    void EvictResources(bool overlay);
    void ReloadResources();
    void SetScreenSlot(SafePointer<UIScreen>& slot, UIScreen* screen);
    bool IsShown(const UIScreen* screen) const;
    void ClearSlots();

    // Lifecycle flags.
    bool initialized_ = false;
    bool hardwareCursor_ = true;
    bool overlayDeactivated_ = false;
    bool appDeactivated_ = false;
    bool resourcesEvicted_ = false;
    bool quitRequested_ = false;

    GameInputState input_;
    GameUpdateLists updateLists_;
    uint32_t screenWidth_ = 0;
    uint32_t screenHeight_ = 0;

    SafePointer<UIScreen> activeScreen_;
    SafePointer<UIScreen> preFseScreen_;
    SafePointer<UIScreen> mainScreen_;
    SafePointer<UIScreen> overlayScreen_;
    SafePointer<UIScreen> loadingScreen_;
    uint32_t loadingScreenFlag_ = 0;
    bool loadingScreenShown_ = false;

    // Scene switch request.
    std::string switchSceneName_;
    bool switchHasName_ = false;
    uint32_t switchFlags_ = 0;
    bool switchPending_ = false;
    Semaphore* switchSemaphore_ = nullptr;
    std::string lastSwitchedScene_;

    bool fseOn_ = true;
    bool fxaaOn_ = true;
    bool ssaoOn_ = true;

    FrameTiming timing_;
    float fixedFrameSeconds_ = 0.0f;
    float timeFactor_ = 1.0f;
    uint32_t frameSteps_ = 0;
    uint32_t framesRun_ = 0;
    uint32_t stepsRun_ = 0;
    int subStep_ = 0;

    // Time multiplier and its blend.
    bool blending_ = false;
    float multiplier_ = 1.0f;
    float frameMultiplier_ = 1.0f;
    float blendStart_ = 1.0f;
    float blendTarget_ = 1.0f;
    Time blendStartTime_;
    float blendSeconds_ = 0.0f;

    GameTimer gameClock_;
    GameTimer gameplayClock_;
    GameTimer smoothGameClock_;
    GameTimer smoothGameplayClock_;
    bool userPause_ = false;

    OutlineParams outlineParams_;
    uint32_t fullScreenEffectFlags_ = 0;
    uint32_t blockRenderingMask_ = 0;
    uint32_t extraFseFlags_ = 0;

    GameDelegate* delegate_ = nullptr;
    UIConsolePanel* consolePanel_ = nullptr;
    int consoleEchoLevel_ = 3;
    std::string pendingConsoleCommand_;
    uint64_t networkTimeConsumed_ = 0;
    uint64_t lastNetworkTimeReported_ = 0;
    bool sceneIsGameplay_ = true;
    bool firstGameplaySceneReported_ = false;
    bool memoryWarningPending_ = false;

    static std::atomic<bool> inputBlocked_;
    std::atomic<uint32_t> sceneLoadFailures_{0};
};

extern Game gGame;
