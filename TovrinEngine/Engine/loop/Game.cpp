/*
 * Runs the game on the application thread: FrameStep advances clocks, input and logic, RenderPass
 * draws the outcome, and SwitchScene merely records a request that the next FrameStep carries out.
 * Two clocks serve game and gameplay time in logic steps and two more follow the smoothed frame
 * time; FrameTiming decides how many steps a frame gets. Pointer and key input reaches the UI
 * screens first, and the delegate receives its share while the main screen is not shown. Init must
 * come before the first frame and Close after the last one, because they install and remove the
 * pointers to this object and its delegate that other services hold.
 */
#include "Engine/loop/Game.h"

#include "scene/services/EntityScheduling.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/GameDelegate.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/config/GameConfig.h"
#include "core/files/PhysicalFileReader.h"
#include "core/math/Matrix.h"
#include "core/profiler/ProfilerService.h"
#include "core/profiler/StartupTimeline.h"
#include "core/resources/ResourceManager.h"
#include "net/InGameStore.h"
#include "net/MultiplayerService.h"
#include "net/OnlineServices.h"
#include "render/PointListRenderObject.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/RenderAssetService.h"
#include "render/textures/TextureFile.h"
#include "scene/SceneService.h"
#include "scene/camera/CameraService.h"
#include "scene/services/EntityScheduling.h"
#include "script/ScriptService.h"
#include "sequences/SequenceService.h"
#include "sound/SoundService.h"
#include "ui/UIConsolePanel.h"
#include "ui/UIScreen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

Game gGame;
// True while Init or PerformSceneSwitch is at work. Being static and atomic, it can be read
// without the Game object and without a lock.
std::atomic<bool> Game::inputBlocked_{false};

namespace {

// The in-game store of the project's store definition file, from the Game's
// start to its close; the online services reach it as their product table.
std::unique_ptr<InGameStore> gGameStore;

// A profiler sample around a section of the fixed-step frame (none without a profiler).
class FixedModeSample {
public:
    FixedModeSample(ProfilerService* profiler, int sample) : profiler_(profiler), sample_(sample)
    {
        if (profiler_)
            profiler_->BeginSample(sample_);
    }
    // Ending the sample in the destructor ties it to the enclosing block, so nested samples close
    // in the reverse of the order in which they were opened.
    ~FixedModeSample()
    {
        if (profiler_)
            profiler_->EndSample(sample_);
    }
    // A copy would end the same sample a second time.
    FixedModeSample(const FixedModeSample&) = delete;
    FixedModeSample& operator=(const FixedModeSample&) = delete;

private:
    ProfilerService* profiler_;
    int sample_;
};

// Pointer button i is offered to the screens as touch 0x10000 + i, so button 2 becomes 0x10002 and
// stays clear of touch ids below that base.
constexpr uint32_t kPointerButtonIdBase = 0x10000;
// The key that opens and closes the console panel.
constexpr int8_t kConsoleToggleKey = '`';
constexpr uint32_t kSSAOEntityFlag = 0x80000;
constexpr uint32_t kResourceTypeMaskTextures = 1;
constexpr uint32_t kResourceTypeMaskFonts = 4;
constexpr float kLoadingFadeSeconds = 0.2f;

void SleepMilliseconds(int milliseconds)
{
    // Whole seconds and the rest are split because nanosleep rejects a nanosecond field of
    // 1000000000 or more: 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

TovrinRenderer* Renderer()
{
    // Null while no renderer runs. The callers in this file test for that, so the game logic also
    // works without one.
    return TovrinRenderer::GetRunningInstance();
}

void FlushRenderer(bool wait)
{
    if (TovrinRenderer* renderer = Renderer())
        renderer->Flush(wait ? 1 : 0);
}

void SyncResourceManager()
{
    if (gResourceManager.IsStarted())
        gResourceManager.Sync();
}

// The file reader's running totals (seconds) around a scene's preload.
struct FileReadTotals {
    double decompressionSeconds = 0.0;
    double waitForReadSeconds = 0.0;
    double readSeconds = 0.0;
};

FileReadTotals ReadFileReaderTotals()
{
    // The reader goes on adding to these figures, so what one scene cost is the difference between
    // a reading before it and a reading after it.
    FileReadTotals totals;
    gPhysicalFileReader.GetTimeTotals(totals.decompressionSeconds, totals.waitForReadSeconds, totals.readSeconds);
    return totals;
}

double SecondsSince(Time start)
{
    return (Time::Now() - start).ToSecondsPrecise();
}

FrameClocks MakeFrameClocks(const GameTimer& smoothGame, const GameTimer& smoothGameplay)
{
    // The slots must hold the same clocks as in TovrinEngine::Update: A the engine timer, B smooth
    // game time, C smooth gameplay time. Otherwise the frame begun after a scene switch would run
    // on different time than the frames that follow it.
    FrameClocks clocks;
    clocks.clockA = uint64_t(gEngineTimer.GetTime().ticks_);
    clocks.stepA = gEngineTimer.GetElapsed();
    clocks.clockB = uint64_t(smoothGame.GetTime().ticks_);
    clocks.stepB = smoothGame.GetElapsed();
    clocks.clockC = uint64_t(smoothGameplay.GetTime().ticks_);
    clocks.stepC = smoothGameplay.GetElapsed();
    return clocks;
}

}  // namespace

Game::Game()
{
    // input_ gets this object as the one to offer touches to, which it does through HasTouchScreen
    // and the OfferTouch methods.
    input_.SetOfferTarget(this);
}

Game::~Game() = default;

// --- lifecycle ---------------------------------------------------------------------

void Game::Init(uint32_t width, uint32_t height, GameDelegate* delegate)
{
    // Stays blocked until the last line of Init, when screens, camera and clocks are ready for
    // input.
    inputBlocked_.store(true);
    gSubsystems.multiplayer->CreateEngine();
    delegate_ = delegate;
    // The update lists receive the addresses of these members, not their values. They see later
    // changes without being told, and Close has to uninstall them before the Game may go away.
    updateLists_.Install(delegate, &framesRun_, &gameClock_, &gameplayClock_, &smoothGameClock_, &smoothGameplayClock_);
    ProjectConfig& project = gTovrinEngine.GetProjectConfig();
    if (TovrinRenderer* renderer = Renderer()) {
        renderer->SetGameDelegate(delegate_);
        renderer->SetOutlineParams(&project.GetOutlineParams());
        renderer->SetUIOutlineParams(&project.GetUIOutlineParams());
    }
    if (delegate_ && delegate_->UsesServerRequests())
        gSubsystems.multiplayer->StartServerRequests();
    gGameStore = std::make_unique<InGameStore>(project.GetStoreDefinitionFile());
    // A store that is already registered is left in place. Close makes the matching test and takes
    // the pointer out only if it is the Game's own.
    if (!gOnlineServices.inGameStore)
        gOnlineServices.inGameStore = gGameStore.get();
    outlineParams_ = project.GetOutlineParams();
    blockRenderingMask_ = 0;
    if (GameConfig* settings = gTovrinEngine.GetSettings())
        gSubsystems.profiler->SetProfilerMask(settings->GetInGameProfilers().words, 3);

    gConsole.SetLineHook(&Game::OnConsoleLine);
    screenWidth_ = width;
    screenHeight_ = height;
    // This reaches screens that were put into their slots before Init; the loading screen is not
    // among them.
    for (SafePointer<UIScreen>* slot : {&activeScreen_, &preFseScreen_, &mainScreen_, &overlayScreen_})
        if (UIScreen* screen = slot->Get())
            screen->SetUIResolution(width, height);
    // Textures skip their largest mipmap levels on small screens.
    SetMipSkippingMode(ComputeMipSkippingMode(width, height));

    initialized_ = true;
    quitRequested_ = false;
    input_.Initialize();
    gSubsystems.camera->Create(width, height);
    userPause_ = false;
    gameClock_.Reset();
    gameplayClock_.Reset();
    smoothGameClock_.Reset();
    smoothGameplayClock_.Reset();

    if (delegate_)
        delegate_->OnPreInit();
    // Asked for after OnPreInit, so a root entity created there is found, and before OnInit, so
    // that the sequences already have their root when the delegate sets up its content.
    if (Entity* root = gSubsystems.scene->GetRootEntity())
        gSubsystems.sequences->SetRoot(root);
    if (delegate_)
        delegate_->OnInit();
    RunPostLoadPass(0);
    if (delegate_)
        delegate_->OnAfterInit();
    gSubsystems.camera->Update();

    if (loadingScreen_.Get())
        ShowLoadingScreen();

    // The hooks above may have taken long. Clocks, baselines and counters start from zero after
    // them, so the first frame does not try to catch up on the set-up time.
    gameClock_.ResetTime(Time(0));
    gameplayClock_.ResetTime(Time(0));
    ResetFrameBaselines();
    frameSteps_ = framesRun_ = stepsRun_ = 0;
    frameMultiplier_ = 1.0f;
    blending_ = false;
    multiplier_ = 1.0f;
    inputBlocked_.store(false);
}

void Game::Close()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Game closing...");
    // The renderer gives up the delegate and is flushed before the delegate hears of the close, so
    // no new frame calls into an object that is shutting down.
    if (TovrinRenderer* renderer = Renderer())
        renderer->SetGameDelegate(nullptr);
    FlushRenderer(false);
    const Time waitStart = Time::Now();
    // The wait has a limit: a delegate that never becomes ready holds up the close for about
    // kCloseWaitSeconds and is then closed regardless.
    while (delegate_ && !delegate_->IsReadyToClose() && SecondsSince(waitStart) < double(kCloseWaitSeconds))
        gTovrinEngine.PumpPlatformEvents();
    gSubsystems.sequences->StopAllSequences();
    if (initialized_ && delegate_)
        delegate_->OnClose();
    gSubsystems.scene->DeactivateSceneParameterOverrides();
    updateLists_.ProcessMultiplayerEntityEvents(true);
    gSubsystems.sound->StopAllSounds(0.8f);
    gSubsystems.sound->ResetChannelFrequencyRatios();
    gSubsystems.multiplayer->DeleteEngine();
    gSubsystems.scene->ClearScene();
    gSubsystems.scene->ClearTriggerTracking();
    if (initialized_ && delegate_)
        delegate_->OnAfterClose();
    // The shared pointer is cleared before the store is destroyed, so the online services are not
    // left with a dangling product table.
    if (gOnlineServices.inGameStore == gGameStore.get())
        gOnlineServices.inGameStore = nullptr;
    gGameStore.reset();
    initialized_ = false;
    updateLists_.Uninstall();
    gSubsystems.camera->Delete();
    ClearSlots();
    gConsole.SetLineHook(nullptr);
    ReleaseConsolePanel();
    // Commands and switch requests that nobody has carried out are dropped, so a later Init does
    // not begin with the previous run's work. The semaphore belongs to whoever passed it in; just
    // the pointer is forgotten.
    pendingConsoleCommand_.clear();
    switchSceneName_.clear();
    lastSwitchedScene_.clear();
    switchHasName_ = false;
    switchPending_ = false;
    switchSemaphore_ = nullptr;
    switchFlags_ = 0;
    gSubsystems.multiplayer->StopServerRequests();
    if (GameConfig* settings = gTovrinEngine.GetSettings())
        gSubsystems.profiler->SetProfilerMask(settings->GetEditorProfilers().words, 3);
    hardwareCursor_ = true;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Game closed");
}

void Game::ClearSlots()
{
    for (SafePointer<UIScreen>* slot :
         {&activeScreen_, &preFseScreen_, &mainScreen_, &overlayScreen_, &loadingScreen_}) {
        UIScreen* screen = slot->Get();
        // The slot is emptied before the callback and the release, so code that runs inside
        // OnDeactivated no longer finds the departing screen through the Game.
        slot->Set(nullptr);
        if (!screen)
            continue;
        screen->OnDeactivated();
        screen->Release();
    }
    loadingScreenShown_ = false;
}

void Game::Deactivate(bool overlay)
{
    // Overlay and app have a flag each and can be deactivated in either order. A repeated call for
    // the same kind does nothing new for the delegate, so each OnDeactivate is matched by one
    // OnActivate.
    if (overlay) {
        if (!overlayDeactivated_) {
            overlayDeactivated_ = true;
            input_.CancelAllTaps();
            if (delegate_)
                delegate_->OnDeactivate(true);
        }
    } else if (!appDeactivated_) {
        appDeactivated_ = true;
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Deactivating the app");
        if (gOnlineServices.analytics)
            gOnlineServices.analytics->EndSession();
        if (gSubsystems.sound->IsRunning()) {
            gSubsystems.sound->FadeMasterVolume(0.0f, 1.0f);
            // In a multiplayer game the session goes on in the background, so the sound is faded
            // out but not blocked.
            if (!gSubsystems.multiplayer->IsMultiplayerGame())
                gSubsystems.sound->SetBlocking(true);
        }
        input_.CancelAllTaps();
        if (delegate_)
            delegate_->OnDeactivate(false);
    }
    // Eviction needs an earlier memory warning, resources that are still loaded, game mode and the
    // delegate's consent. Without a delegate, consent is taken as given.
    if (memoryWarningPending_ && !resourcesEvicted_ && gTovrinEngine.IsGameMode() &&
        (!delegate_ || delegate_->MayEvictResources())) {
        EvictResources(overlay);
        resourcesEvicted_ = true;
    }
}

void Game::Activate(bool overlay)
{
    if (overlay) {
        if (!overlayDeactivated_)
            return;
        overlayDeactivated_ = false;
        // Textures come back when the second of the two flags clears. If app and overlay are both
        // deactivated, the return of the overlay alone reloads nothing, and the app's later return
        // does it.
        if (!appDeactivated_)
            ReloadResources();
        if (delegate_)
            delegate_->OnActivate(true);
        return;
    }
    if (!appDeactivated_)
        return;
    appDeactivated_ = false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Activating the app");
    if (gSubsystems.sound->IsRunning()) {
        gSubsystems.sound->FadeMasterVolume(1.0f, 1.0f);
        gSubsystems.sound->SetBlocking(false);
    }
    if (!overlayDeactivated_)
        ReloadResources();
    if (gOnlineServices.analytics)
        gOnlineServices.analytics->RestartSession();
    if (delegate_)
        delegate_->OnActivate(false);
}

void Game::EvictResources(bool overlay)
{
    // Leaving the app just asks for the unload and returns at once. The overlay case goes on
    // drawing, so it puts the loading screen up, waits for the resource manager and the renderer,
    // and then takes the screen down again.
    if (!overlay) {
        if (gResourceManager.IsStarted())
            gResourceManager.UnloadResourceData(kResourceTypeMaskTextures, false);
        return;
    }
    ShowLoadingScreen();
    if (gResourceManager.IsStarted()) {
        gResourceManager.UnloadResourceData(kResourceTypeMaskTextures, false);
        gResourceManager.Sync();
    }
    FlushRenderer(true);
    FadeOutLoadingScreen();
    HideLoadingScreen();
}

void Game::ReloadResources()
{
    // Makes the call harmless when nothing was evicted, which is why Activate need not check
    // first.
    if (!resourcesEvicted_)
        return;
    ShowLoadingScreen();
    if (gResourceManager.IsStarted())
        gResourceManager.RestoreResourceData(kResourceTypeMaskTextures);
    resourcesEvicted_ = false;
    FadeOutLoadingScreen();
    HideLoadingScreen();
}

void Game::OnMemoryWarning()
{
    memoryWarningPending_ = true;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Memory warning!");
    // A warning that arrives while the game is active just leaves its mark, and Deactivate acts on
    // it later. If the game is already deactivated that moment has passed, so the eviction happens
    // here.
    if ((overlayDeactivated_ || appDeactivated_) && !resourcesEvicted_ && gTovrinEngine.IsGameMode() &&
        (!delegate_ || delegate_->MayEvictResources())) {
        EvictResources(true);
        resourcesEvicted_ = true;
    }
}

void Game::OnBackPressed()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Game::OnBackPressed");
    if (delegate_)
        delegate_->OnBackPressed();
}

void Game::OnCloudDataChanged()
{
    if (delegate_)
        delegate_->OnCloudKeyValueChanged();
}

void Game::OnKeyChar(int8_t character)
{
    if (character == kConsoleToggleKey) {
        ToggleConsolePanel();
        return;
    }
    // An open console swallows all other keys. Without it a key goes to the main screen, then to
    // the overlay, and is queued for the delegate if neither takes it.
    if (IsGameConsoleActive()) {
        consolePanel_->OnKeyChar(character);
        return;
    }
    UIScreen* main = mainScreen_.Get();
    if (main && IsShown(main) && main->IsEnabled() && main->OnKeyChar(character))
        return;
    // Then the overlay, as touches go (its text inputs, e.g. the score centre's).
    UIScreen* overlay = overlayScreen_.Get();
    if (IsShown(overlay) && overlay->IsEnabled() && overlay->OnKeyChar(character))
        return;
    // The cast through uint8_t stops sign extension: a character of -23 is queued as 233, not as
    // 0xFFFFFFE9.
    input_.QueueEvent(INPUTEVENT_KEY, uint32_t(uint8_t(character)));
}

void Game::SetScreenSize(uint32_t width, uint32_t height, bool apply)
{
    screenWidth_ = width;
    screenHeight_ = height;
    // With apply false the screens get the new size and the fonts are evicted. With apply true
    // just the stored size changes. The delegate is told in both cases.
    if (!apply) {
        for (SafePointer<UIScreen>* slot : {&activeScreen_, &preFseScreen_, &mainScreen_, &overlayScreen_})
            if (UIScreen* screen = slot->Get())
                screen->SetUIResolution(width, height);
        if (gResourceManager.IsStarted())
            gResourceManager.EvictResources(kResourceTypeMaskFonts);
    }
    if (delegate_)
        delegate_->OnScreenResolutionChanged();
}

bool Game::SlideMainScreen(bool up)
{
    UIScreen* main = mainScreen_.Get();
    if (!main)
        return false;
    if (up)
        main->ShiftForKeyboard();
    else
        main->RestoreFromKeyboardShift();
    return true;
}

// --- the console panel ---------------------------------------------------------------------

namespace {

struct ConsoleLine {
    int severity;
    std::string text;
};

// Lines logged since the last frame step (any thread writes, the
// application thread takes them); the oldest go when too many wait.
std::mutex gConsoleLinesLock;
std::deque<ConsoleLine> gConsoleLines;
constexpr size_t kMaxWaitingConsoleLines = 64;

Vector ConsoleLineColor(int severity)
{
    if (severity >= SEVERITY_ERROR)
        return Vector(1.0f, 0.0f, 0.0f, 1.0f);
    if (severity == SEVERITY_WARNING)
        return Vector(1.0f, 1.0f, 0.0f, 1.0f);
    return Vector(0.5f, 0.5f, 0.5f, 1.0f);
}

// The text without the spaces around it.
std::string Trimmed(const char* text)
{
    // A null text is treated as an empty one, and a text of nothing but white space comes back
    // empty, which the command runner then ignores.
    std::string out(text ? text : "");
    const size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last - first + 1);
}

}  // namespace

void Game::OnConsoleLine(int severity, int /*channel*/, const char* text)
{
    if (severity < SEVERITY_PRINT || !text)
        return;
    // The console can call this from any thread, so nothing here touches the panel: the line is
    // copied into the queue under the lock and shown by RunPendingConsoleCommands. Dropping the
    // oldest line before adding keeps the queue at 64 or fewer.
    std::lock_guard<std::mutex> guard(gConsoleLinesLock);
    if (gConsoleLines.size() >= kMaxWaitingConsoleLines)
        gConsoleLines.pop_front();
    gConsoleLines.push_back(ConsoleLine{severity, text});
}

bool Game::IsGameConsoleActive() const
{
    return consolePanel_ && consolePanel_->IsVisible();
}

void Game::AppendGameConsoleLine(const char* text)
{
    // While a console command runs, the echo level is 0, so the lines it appends here pass the
    // test whatever level was set before.
    if (consoleEchoLevel_ <= 2 && consolePanel_)
        consolePanel_->AddLine(text, Vector(0.5f, 0.5f, 0.5f, 1.0f));
}

void Game::ToggleConsolePanel()
{
    // The panel is created at its first use with the current screen size. Hiding keeps it, along
    // with its lines, until ReleaseConsolePanel.
    if (!consolePanel_) {
        consolePanel_ = new UIConsolePanel();
        consolePanel_->SetUIResolution(screenWidth_, screenHeight_);
    }
    if (consolePanel_->IsVisible())
        consolePanel_->Hide();
    else
        consolePanel_->Show();
}

void Game::ReleaseConsolePanel()
{
    if (UIConsolePanel* panel = consolePanel_) {
        consolePanel_ = nullptr;
        panel->Release();
    }
}

void Game::QueueConsoleCommand(const char* text)
{
    // There is room for one command: a second call before the next frame step replaces the first,
    // and null clears it.
    pendingConsoleCommand_ = text ? text : "";
}

void Game::RunPendingConsoleCommands()
{
    std::deque<ConsoleLine> lines;
    {
        std::lock_guard<std::mutex> guard(gConsoleLinesLock);
        // Swapping empties the shared queue in one short step, so threads that log are not held up
        // while the panel takes the lines. If no panel exists yet, the lines are discarded with
        // the local queue.
        lines.swap(gConsoleLines);
    }
    if (consolePanel_)
        for (const ConsoleLine& line : lines)
            consolePanel_->AddLine(line.text.c_str(), ConsoleLineColor(line.severity));
    auto run = [this](const std::string& command) {
        if (command.empty())
            return;
        // The previous level is put back after the command, so any change the script makes to the
        // echo level while it runs does not last.
        const int echo = consoleEchoLevel_;
        consoleEchoLevel_ = 0;
        gSubsystems.scripts->ExecuteString(command.c_str());
        consoleEchoLevel_ = echo;
    };
    char buffer[UIConsolePanel::kMaxCommandCharacters + 1];
    if (consolePanel_ && consolePanel_->TakeCommand(buffer, sizeof(buffer)))
        run(Trimmed(buffer));
    if (!pendingConsoleCommand_.empty()) {
        std::string command = Trimmed(pendingConsoleCommand_.substr(0, UIConsolePanel::kMaxCommandCharacters).c_str());
        // Cleared before the command runs, because the script may call QueueConsoleCommand. Its
        // new command then survives and runs in the next frame step.
        pendingConsoleCommand_.clear();
        run(command);
    }
}

// --- UI screens ---------------------------------------------------------------------------

bool Game::IsShown(const UIScreen* screen) const
{
    return screen && !screen->IsHidden();
}

void Game::SetScreenSlot(SafePointer<UIScreen>& slot, UIScreen* screen)
{
    UIScreen* previous = slot.Get();
    // The old screen is told first, while it still sits in its slot. The new one is then installed
    // and receives its predecessor, which is null if the slot was empty.
    if (previous)
        previous->OnDeactivated();
    slot.Set(screen);
    if (screen)
        screen->OnActivated(previous);
}

void Game::SetActiveUIScreen(UIScreen* screen)
{
    SetScreenSlot(activeScreen_, screen);
}
void Game::SetPreFSEUIScreen(UIScreen* screen)
{
    SetScreenSlot(preFseScreen_, screen);
}
void Game::SetMainUIScreen(UIScreen* screen)
{
    SetScreenSlot(mainScreen_, screen);
}
void Game::SetOverlayUIScreen(UIScreen* screen)
{
    SetScreenSlot(overlayScreen_, screen);
}

void Game::SetLoadingUIScreen(UIScreen* screen, int showNow, uint32_t flag)
{
    // No activation callback is made here: the loading screen is handed to the renderer by
    // ShowLoadingScreen and is not one of the screens RenderPass draws.
    loadingScreen_.Set(screen);
    loadingScreenFlag_ = flag;
    if (!screen)
        return;
    screen->SetFlags(screen->GetFlags() | UIFLAG_PREPARED);
    if (showNow == 1)
        ShowLoadingScreen();
}

void Game::ShowLoadingScreen()
{
    UIScreen* screen = loadingScreen_.Get();
    if (!screen)
        return;
    if (TovrinRenderer* renderer = Renderer())
        renderer->SetUIScreen(screen->GetRenderScreen(), 0, 0);
    loadingScreenShown_ = true;
}

void Game::FadeOutLoadingScreen()
{
    UIScreen* screen = loadingScreen_.Get();
    if (!screen || !loadingScreenShown_)
        return;
    // Actions still running on the screen are removed first, so that none of them works against
    // the fade of its alpha to 0.
    screen->RemoveAllActions(-1);
    screen->ChangeColor(kLoadingFadeSeconds, 1.0f, 1.0f, 1.0f, 0.0f);
    // Blocks this thread for 300 ms. The fade takes 200 ms, so it has run its course before the
    // caller hides the screen.
    if (screen->HasFadeFlag())
        SleepMilliseconds(300);
}

void Game::HideLoadingScreen()
{
    // The screen stays in its slot and can be shown again; just the renderer lets go of it.
    if (!loadingScreenShown_)
        return;
    if (TovrinRenderer* renderer = Renderer())
        renderer->SetUIScreen(nullptr, 0, 0);
    loadingScreenShown_ = false;
}

// --- touches offered to the UI ---------------------------------------------------------

bool Game::HasTouchScreen(bool began) const
{
    const UIScreen* overlay = overlayScreen_.Get();
    // A new touch needs an enabled overlay, but the end or the movement of a touch passes even
    // when the overlay is disabled. A touch that began before the overlay was disabled can thus
    // still be finished. The OfferTouch methods follow the same rule.
    return IsShown(mainScreen_.Get()) || (IsShown(overlay) && (!began || overlay->IsEnabled()));
}

bool Game::OfferTouchBegan(float x, float y, uint32_t touch)
{
    UIScreen* main = mainScreen_.Get();
    // The main screen comes first, and a touch it takes is not offered to the overlay.
    if (IsShown(main) && main->OnTouchBegan(x, y, touch))
        return true;
    UIScreen* overlay = overlayScreen_.Get();
    return IsShown(overlay) && overlay->IsEnabled() && overlay->OnTouchBegan(x, y, touch);
}

bool Game::OfferTouchEnded(float x, float y, uint32_t touch)
{
    UIScreen* main = mainScreen_.Get();
    if (IsShown(main) && main->OnTouchEnded(x, y, touch))
        return true;
    UIScreen* overlay = overlayScreen_.Get();
    return IsShown(overlay) && overlay->OnTouchEnded(x, y, touch);
}

bool Game::OfferTouchMoved(float x, float y, uint32_t touch)
{
    UIScreen* main = mainScreen_.Get();
    if (IsShown(main) && main->OnTouchMoved(x, y, touch))
        return true;
    UIScreen* overlay = overlayScreen_.Get();
    return IsShown(overlay) && overlay->OnTouchMoved(x, y, touch);
}

// --- taps and the cursor -------------------------------------------------------------------

uint32_t Game::GetNewTapForUIElement(UIScreen* screen, uint32_t elementId, int32_t* touchOut)
{
    if (!screen) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE,
                        "Game::GetNewTapForUIElement: no UI screen given (element %u)", elementId);
        return 0;
    }
    // A negative index means that the screen has no such element among its selection candidates,
    // so no tap can belong to it and no warning is logged.
    const int candidate = screen->FindSelectionCandidate(elementId);
    if (candidate < 0)
        return 0;
    return input_.GetNewTapWhere(
        [screen, candidate](const Tap& tap) { return screen->IsPointInSelectionCandidate(candidate, tap.current); },
        touchOut);
}

bool Game::IsTapWithinUIElement(uint32_t tapId, UIScreen* screen, uint32_t elementId) const
{
    if (!screen) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "Game::IsTapWithinUIElement: no UI screen given (element %u)",
                        elementId);
        return false;
    }
    const int candidate = screen->FindSelectionCandidate(elementId);
    if (candidate < 0)
        return false;
    const float origin[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const Tap* tap = input_.FindTap(tapId);
    return screen->IsPointInSelectionCandidate(candidate, tap ? tap->current : origin);
}

Vector Game::GetTapPosition(uint32_t tapId, Vector* start, float* distance, float* duration, bool fromUIList) const
{
    float position[4];
    float startPosition[4];
    input_.GetTapPosition(tapId, position, start ? startPosition : nullptr, distance, duration);
    if (start)
        *start = Vector(startPosition[0], startPosition[1], startPosition[2], startPosition[3]);
    // Only a running tap still has its touch; an ended one has let go of it.
    const Tap* tap = fromUIList ? input_.FindTap(tapId) : nullptr;
    const UIScreen* main = mainScreen_.Get();
    float listed[4];
    // On request, the main screen's own record of the touch replaces the tap's position. Start,
    // distance and duration still come from the tap, and so does the position when the screen does
    // not know the touch.
    if (tap && tap->touchId != -1 && main && main->FindTouchPoint(uint32_t(tap->touchId), listed))
        return Vector(listed[0], listed[1], listed[2], listed[3]);
    return Vector(position[0], position[1], position[2], position[3]);
}

Vector Game::GetCursorPosition() const
{
    const float* cursor = input_.GetCursorPosition();
    return Vector(cursor[0], cursor[1], cursor[2], cursor[3]);
}

void Game::SetCursorPosition(const Vector& position)
{
    const float components[4] = {position.x, position.y, position.z, position.w};
    input_.SetCursorPosition(components);
}

// --- screen and world points ----------------------------------------------------------------

void Game::ScreenPointToWorld(const Vector& point, Vector& start, Vector& direction) const
{
    // Device coordinates: x to the right and y up, both -1 to 1.
    const float deviceX = (point.x - 0.5f) * 2.0f;
    // Screen y runs downwards from 0 to 1, hence the negative factor: y = 0.25 gives (0.25 - 0.5)
    // * -2 = 0.5, in the upper half.
    const float deviceY = (point.y - 0.5f) * -2.0f;
    Matrix inverseView;
    Matrix inverseViewProjection;
    // Without camera matrices the caller still gets a usable ray, from the origin along +z with
    // unit length.
    if (!gSubsystems.camera->GetCameraMatrices(nullptr, nullptr, &inverseView, &inverseViewProjection)) {
        start = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        direction = Vector(0.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    Vector eye(0.0f, 0.0f, 0.0f, 1.0f);
    eye.Transform(inverseView);
    // The point on the near plane (depth 0) in the world.
    Vector nearPoint(deviceX, deviceY, 0.0f, 1.0f);
    // The inverse projection leaves a w other than 1, so this point needs the homogeneous
    // transform. The eye passes through the inverse view alone and does not.
    nearPoint.TransformHomogen(inverseViewProjection);
    start = eye;
    direction = nearPoint - eye;
    direction.Normalize();
}

bool Game::LoadScreenPointProjectedOnWorldPlane(const Vector& point, const Vector& plane, Vector& out) const
{
    Vector start;
    Vector direction;
    ScreenPointToWorld(point, start, direction);
    Vector hit = start;
    float distance = 0.0f;
    // out is written on a hit and otherwise keeps its old value, so the caller has to look at the
    // result first.
    if (!hit.ProjectForwardOntoPlane(plane, start, direction, distance))
        return false;
    out = hit;
    return true;
}

bool Game::WorldPositionToScreenPoint(const Vector& position, Vector& point) const
{
    const UIScreen* screen = activeScreen_.Get();
    if (!screen)
        return false;
    Matrix view;
    Matrix projection;
    if (!gSubsystems.camera->GetCameraMatrices(&view, &projection, nullptr, nullptr))
        return false;
    return screen->WorldPositionToScreenPoint(position, screenWidth_, screenHeight_, view, projection, point);
}

// --- script methods ------------------------------------------------------------------------

void Game::Quit()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "gGame::Quit");
    // Repeated calls are logged, but the delegate hears of the quit once until Init clears the
    // flag.
    if (quitRequested_)
        return;
    quitRequested_ = true;
    if (delegate_)
        delegate_->OnQuit();
}

bool Game::IsStandaloneBuild() const
{
    return gTovrinEngine.IsGameMode();
}

void Game::BindKey(uint32_t keyCode, const char* command)
{
    if (GameConfig* settings = gTovrinEngine.GetSettings())
        settings->SetKeyBind(keyCode, command);
}

void Game::RemoveAllKeyBinds()
{
    if (GameConfig* settings = gTovrinEngine.GetSettings())
        settings->RemoveAllKeyBinds();
}

void Game::LogNoMemoryAccount(const char* kind)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Game: no %s memory account is kept on this platform", kind);
}

void Game::ScheduleScriptCall(const char* text, float delay, uint32_t flags)
{
    ScheduleGlobalScriptCall(text, delay, flags);
}

void Game::DeleteScriptCalls(const char* text)
{
    DeleteGlobalScriptCalls(text);
}

void Game::SetTimeMultiplier(float value, float blendSeconds)
{
    if (blendSeconds <= 0.0f) {
        blending_ = false;
        multiplier_ = value;
        return;
    }
    // A running blend is brought up to the present moment first, so the new one starts at the
    // current value without a jump. Blending from 1 to 0 over 2 s and interrupted after 0.5 s
    // gives p = 0.25 and a new start of 0.75.
    if (blending_) {
        const float p = float(SecondsSince(blendStartTime_)) / blendSeconds_;
        multiplier_ = p > 1.0f ? blendTarget_ : blendStart_ * (1.0f - p) + blendTarget_ * p;
    }
    blending_ = true;
    blendStart_ = multiplier_;
    blendTarget_ = value;
    blendStartTime_ = Time::Now();
    blendSeconds_ = blendSeconds;
}

void Game::SetUserPause(bool pause)
{
    // Ignoring a repeated state keeps the calls to the four clocks in strict pairs of pause and
    // resume.
    if (pause == userPause_)
        return;
    userPause_ = pause;
    for (GameTimer* clock : {&gameClock_, &gameplayClock_, &smoothGameClock_, &smoothGameplayClock_})
        clock->Pause(pause);
}

void Game::RevertToDefaultOutlineParams()
{
    outlineParams_ = gTovrinEngine.GetProjectConfig().GetOutlineParams();
}

void Game::SetOutlineMaskStr(const char* text)
{
    unsigned value = 0;
    // The text is read as hexadecimal, so "1f" sets 31. A text that does not parse leaves the
    // flags as they were.
    if (text && std::sscanf(text, "%x", &value) == 1)
        fullScreenEffectFlags_ = value;
}

// --- scene switching -----------------------------------------------------------------------

void Game::SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate)
{
    // Any earlier request goes first, also when the delegate refuses this one:
    // a refused switch leaves no request at all, not even its name.
    switchPending_ = false;
    switchHasName_ = false;
    switchSceneName_.clear();
    switchSemaphore_ = nullptr;
    switchFlags_ = 0;
    lastSwitchedScene_.clear();
    if (delegate_ && !delegate_->MaySwitchScene(sceneName))
        return;
    // Null and an empty name mean the same: a switch to no scene, which PerformSceneSwitch carries
    // out as an empty one and does not count as a failed load.
    switchHasName_ = sceneName && *sceneName;
    switchSceneName_ = switchHasName_ ? sceneName : "";
    switchFlags_ = flags;
    // The pointer is kept until the switch is finished, so the semaphore must live at least that
    // long.
    switchSemaphore_ = startGate;
    // From here on RenderPass draws nothing, and the next FrameStep performs the switch before its
    // other work.
    switchPending_ = true;
    lastSwitchedScene_ = switchSceneName_;
}

bool Game::IsLastSwitchedSceneEqual(const char* name) const
{
    const std::string wanted = name ? name : "";
    return lastSwitchedScene_ == wanted;
}

void Game::RunPostLoadPass(uint32_t flags)
{
    gSubsystems.scene->RunPostLoadPass(flags);
}

void Game::ResetFrameBaselines()
{
    // Time that passed without logic steps, such as a load, is written off here for both the frame
    // timing and the network clock, and is not simulated later.
    timing_.ResetBaselines(Time::Now());
    networkTimeConsumed_ = gSubsystems.multiplayer->GetFrameClock();
}

void Game::PerformSceneSwitch()
{
    inputBlocked_.store(true);
    sceneIsGameplay_ = true;
    const Time start = Time::Now();
    // This points into switchSceneName_ and is used down to the end of the function, so that
    // string must not change while the switch runs.
    const char* sceneName = switchHasName_ ? switchSceneName_.c_str() : nullptr;
    SceneService& scene = *gSubsystems.scene;
    bool loadFailed = false;

    if (delegate_)
        delegate_->OnSwitchScene(sceneName);
    updateLists_.ProcessMultiplayerEntityEvents(true);
    scene.DestroyNetworkEntities();
    if (delegate_)
        delegate_->OnSwitchSceneAfterNetEntitiesDestroyed();
    // Put up before the old scene is cleared, so that the loading screen covers the gap between
    // the two worlds.
    ShowLoadingScreen();

    // Outside game mode no scene is cleared or loaded, but the clocks, hooks and the start gate
    // below are handled in the same way.
    if (gTovrinEngine.IsGameMode()) {
        const FileReadTotals before = ReadFileReaderTotals();
        // The sequences belong to the scene that goes: a scene without a
        // sequence block of its own must not run the previous scene's.
        gSubsystems.sequences->Clear();
        scene.ClearScene();
        if (!(switchFlags_ & NEWSCENEREQUEST_NORESOURCEEVICTION))
            scene.ReleaseAllTemplates();
        FlushRenderer(false);
        const Time preloadStart = Time::Now();
        void* sceneFile = nullptr;
        bool sceneRead = false;
        if (sceneName && gResourceManager.IsStarted()) {
            gResourceManager.PreloadList(sceneName, "ResList", "scenes");
            gResourceManager.ReadFileToMemory(&sceneFile, sceneName, "BinaryScene", "scenes");
            FlushRenderer(false);
            // The preload and the read above are requests to the resource manager. sceneFile may
            // be looked at after this Sync and not before.
            gResourceManager.Sync();
            sceneRead = sceneFile != nullptr;
            StartupTimeline::Mark("scene preloaded");
        }
        const FileReadTotals after = ReadFileReaderTotals();
        gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES,
                        "Resource preloaded in %f sec. Decompression time: %f, wait for read time: %f, read time: %f",
                        SecondsSince(preloadStart), after.decompressionSeconds - before.decompressionSeconds,
                        after.waitForReadSeconds - before.waitForReadSeconds, after.readSeconds - before.readSeconds);
        if (!sceneRead) {
            scene.SetSceneFileName(nullptr);
            // Having no name is a valid request for an empty scene; failing to read a named scene
            // is an error.
            loadFailed = sceneName != nullptr;
            if (loadFailed)
                gConsole.PrintErrorf(CHANNEL_RESOURCES, "Game: scene %s could not be read; the scene is empty",
                                     sceneName);
        } else {
            // The bytes serve just to show that the file can be read. LoadBinaryScene is given the
            // name and not this buffer, so it is freed straight away.
            MemoryFree(sceneFile);
            Time step = Time::Now();
            scene.LoadOptimizedTemplates(sceneName, "scenes");
            gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Optimized templates loaded in %f sec",
                            SecondsSince(step));
            step = Time::Now();
            const bool loaded = scene.LoadBinaryScene(sceneName, "scenes");
            gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Scene deserialized in %f sec", SecondsSince(step));
            // A scene that was read but could not be deserialized leaves no file name behind, as
            // in the unreadable case.
            scene.SetSceneFileName(loaded ? sceneName : nullptr);
            loadFailed = !loaded;
            // The game names the scene's lightmap pages.
            const char* lightmap = loaded && delegate_ ? delegate_->GetLightmapName() : nullptr;
            if (lightmap && *lightmap) {
                const uint32_t pages = gSubsystems.renderAssets->LoadSceneLightmaps(lightmap);
                gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Game: lightmap %s of the scene %s: %u pages",
                                lightmap, sceneName, pages);
            }
        }
    }

    if (loadFailed)
        sceneLoadFailures_.fetch_add(1, std::memory_order_acq_rel);
    // All four clocks stand at zero before the hooks and the post-load pass, so whatever those
    // schedule counts from the start of the new scene.
    gameClock_.ResetTime(Time(0));
    gameplayClock_.ResetTime(Time(0));
    smoothGameClock_.ResetTime(Time(0));
    smoothGameplayClock_.ResetTime(Time(0));
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Scene data loaded in %f seconds (%f since program start)",
                    SecondsSince(start), Time::Now().ToSecondsPrecise());
    StartupTimeline::Mark("scene data loaded");

    if (delegate_)
        delegate_->OnDuringSwitchScene();
    RunPostLoadPass(switchFlags_);
    if (delegate_)
        delegate_->OnAfterSwitchScene();
    FlushRenderer(false);
    // Resources that the hooks asked for are finished before the gate, so the scene is complete
    // when it opens.
    SyncResourceManager();
    StartupTimeline::Mark("scene set up");

    if (Semaphore* gate = switchSemaphore_) {
        // The gate has four ways through. With the keep flag the loading screen stays up during
        // the wait and rendering is enabled afterwards. With no loading screen shown there is just
        // the wait. An open gate is passed at once, and a closed one has the loading screen taken
        // down before the wait.
        if (switchFlags_ & NEWSCENEREQUEST_WAIT_KEEP_LOADING_SCREEN) {
            gate->Wait();
            if (TovrinRenderer* renderer = Renderer())
                renderer->SetRenderingEnabled(true);
        } else if (!loadingScreenShown_) {
            gate->Wait();
        } else if (gate->TryWait()) {
            gate->Signal();  // already open: leave it open for the shell's later signals
        } else {
            FadeOutLoadingScreen();
            HideLoadingScreen();
            // The renderer must take the hiding before this thread waits:
            // the screens the shell shows meanwhile are drawn over its frames.
            FlushRenderer(false);
            gate->Wait();
        }
        StartupTimeline::Mark("start gate passed");
    }

    gSubsystems.camera->Update();
    // Starts a frame with the new camera and the zeroed clocks, since the one TovrinEngine::Update
    // would begin comes later in FrameStep.
    if (TovrinRenderer* renderer = Renderer())
        renderer->BeginFrame(MakeFrameClocks(smoothGameClock_, smoothGameplayClock_), 0);
    // Skipped if the closed-gate branch has already hidden the screen.
    if (loadingScreenShown_) {
        FadeOutLoadingScreen();
        FlushRenderer(false);
        HideLoadingScreen();
    }
    scene.ActivateSceneRoot();
    // An unreadable scene completes like any other (callers wait for these
    // calls); the delegate hears of the failure first.
    if (loadFailed && delegate_)
        delegate_->OnSceneLoadFailed(sceneName);
    // This is reported once in the lifetime of the Game object. sceneIsGameplay_ was set at the
    // start of the switch and is read here, after the loading hooks have run.
    if (sceneIsGameplay_ && !firstGameplaySceneReported_) {
        firstGameplaySceneReported_ = true;
        if (delegate_)
            delegate_->OnFirstGameplaySceneReady();
    }
    if (delegate_)
        delegate_->OnSceneLoaded();

    gameClock_.ResetTime(Time(0));
    gameplayClock_.ResetTime(Time(0));
    // A hook called above must not ask for the next scene, because this line would cancel its
    // request.
    switchPending_ = false;
    // The hooks and the gate may have taken any length of time, so the measuring of frames starts
    // afresh from this moment.
    ResetFrameBaselines();
    frameSteps_ = framesRun_ = stepsRun_ = 0;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Scene switched in %f seconds (%f since program start)",
                    SecondsSince(start), Time::Now().ToSecondsPrecise());
    StartupTimeline::Mark("scene switched");
    inputBlocked_.store(false);
    gSubsystems.sound->LogSoundMemoryPool();
    switchFlags_ = 0;
    switchSemaphore_ = nullptr;
}

// --- the frame -------------------------------------------------------------------------------

void Game::FrameStep()
{
    timeFactor_ = 1.0f;
    if (switchPending_) {
        PerformSceneSwitch();
        // With a factor of 0, the frame of a switch gets no fixed steps in fixed mode, and a
        // single sub-step of length 0 in smooth mode.
        timeFactor_ = 0.0f;
    }
    ++frameSteps_;
    ProfilerService& profiler = *gSubsystems.profiler;
    MultiplayerService& multiplayer = *gSubsystems.multiplayer;
    SceneService& scene = *gSubsystems.scene;

    // A delegate that refuses the frame stops logic, input and networking for it. The baselines
    // move along, so the skipped time is not made up for in later frames.
    if (delegate_ && !delegate_->BeginFrame()) {
        ResetFrameBaselines();
        networkTimeConsumed_ = multiplayer.GetFrameClock();
        return;
    }

    if (blending_) {
        // The blend runs on wall-clock time, so a slowed or paused game does not stretch it.
        const float p = float(SecondsSince(blendStartTime_)) / blendSeconds_;
        if (p > 1.0f) {
            blending_ = false;
            multiplier_ = blendTarget_;
        } else {
            multiplier_ = blendStart_ * (1.0f - p) + blendTarget_ * p;
        }
    }
    frameMultiplier_ = multiplier_;

    // With a fixed frame length the clock is ignored: at 0.05 s, frames are 0.05 s apart however
    // long they really take, and the sound clock is stepped by the same amount to stay in time.
    const Time now =
        fixedFrameSeconds_ > 0.0f ? timing_.GetLastFrameTime() + Time::FromSeconds(fixedFrameSeconds_) : Time::Now();
    const FrameTiming::Frame frame = timing_.Advance(now, frameMultiplier_, timeFactor_);
    if (fixedFrameSeconds_ > 0.0f)
        gSubsystems.sound->StepClock(fixedFrameSeconds_);
    profiler.SetCounter(PROFILER_TOTALFRAMETIME, frame.average * 1000.0f);
    const bool fixedMode = !delegate_ || delegate_->UsesFixedTimeStep(frame.smoothFrameTime);
    const int stepCount = fixedMode ? frame.fixedSteps : frame.subSteps;
    profiler.SetCounter(PROFILER_GAMETICKCOUNT, float(stepCount));

    // Fixed mode brackets its sections with profiler samples; smooth mode takes none.
    ProfilerService* sampled = fixedMode ? &profiler : nullptr;
    if (fixedMode)
        profiler.BeginSample(PROFILER_GAMETICK);
    {
        const FixedModeSample sample(sampled, 60);
        // Network time and received state come before the logic, so the steps of this frame
        // already work with them.
        multiplayer.AdvanceFrameClock();
    }
    {
        const FixedModeSample sample(sampled, 63);
        updateLists_.ProcessMultiplayerEntityEvents(false);
        updateLists_.RunReplicationReceiveList();
    }
    ++framesRun_;

    if (!fixedMode) {
        // In this mode a whole step runs per sub-step, with engine update, input, logic and
        // services, and all four clocks advance by the same length. subStep_ is a member, so its
        // value is kept outside this loop too.
        for (subStep_ = 0; subStep_ < frame.subSteps; ++subStep_) {
            const float length = frame.SubStepLength(subStep_);
            gameClock_.Tick(length);
            gameplayClock_.Tick(length);
            smoothGameClock_.Tick(length);
            smoothGameplayClock_.Tick(length);
            gTovrinEngine.Update(uint64_t(smoothGameClock_.GetTime().ticks_), smoothGameClock_.GetElapsed(),
                                 uint64_t(smoothGameplayClock_.GetTime().ticks_), smoothGameplayClock_.GetElapsed());
            profiler.SetCounter(PROFILER_MAINFRAMETIME, gameClock_.GetElapsed() * 1000.0f);
            ProcessInput();
            RunLogic(gameClock_.IsPaused());
            if (!gameplayClock_.IsPaused())
                updateLists_.UpdateGameplayScheduler();
            RunStepServices();
            updateLists_.RunStepAnimationList();
            ++stepsRun_;
        }
    } else {
        // Ticking by 0 gives the two game clocks an elapsed time of 0 for input and the smooth
        // tick; they advance in the step loop below. The smooth clocks take the whole averaged
        // frame here.
        gameClock_.Tick(0.0f);
        gameplayClock_.Tick(0.0f);
        smoothGameClock_.Tick(frame.smoothFrameTime);
        smoothGameplayClock_.Tick(frame.smoothFrameTime);
        gTovrinEngine.Update(uint64_t(smoothGameClock_.GetTime().ticks_), smoothGameClock_.GetElapsed(),
                             uint64_t(smoothGameplayClock_.GetTime().ticks_), smoothGameplayClock_.GetElapsed());
        profiler.SetCounter(PROFILER_MAINFRAMETIME, gameClock_.GetElapsed() * 1000.0f);
        ProcessInput();
        {
            const FixedModeSample sample(sampled, 61);
            if (gameClock_.IsPaused()) {
                if (delegate_)
                    delegate_->OnPauseTick();
            } else if (delegate_) {
                delegate_->OnSmoothTick();
            }
        }
        {
            const FixedModeSample sample(sampled, 62);
            updateLists_.RunSmoothTickList();
        }
        // The loop may run zero times. At 60 frames per second and normal speed a frame is worth
        // 0.25 step, so about three frames in four only do the smooth work.
        for (int i = 0; i < frame.fixedSteps; ++i) {
            ++stepsRun_;
            gameClock_.Tick(FrameTiming::kStepSeconds);
            gameplayClock_.Tick(FrameTiming::kStepSeconds);
            // The order is the same as in RunLogic: game scheduler, OnTick, tick list,
            // OnAfterTick, triggers, and then the gameplay scheduler. A change to one has to be
            // made in the other, or the two modes behave differently. A paused game still serves
            // the gameplay scheduler while that clock runs.
            if (gameClock_.IsPaused()) {
                if (!gameplayClock_.IsPaused()) {
                    const FixedModeSample sample(sampled, 69);
                    updateLists_.UpdateGameplayScheduler();
                }
            } else {
                {
                    const FixedModeSample sample(sampled, 64);
                    updateLists_.UpdateGameScheduler();
                }
                {
                    const FixedModeSample sample(sampled, 65);
                    if (delegate_)
                        delegate_->OnTick();
                }
                {
                    const FixedModeSample sample(sampled, 66);
                    updateLists_.RunTickList();
                }
                {
                    const FixedModeSample sample(sampled, 67);
                    if (delegate_)
                        delegate_->OnAfterTick();
                }
                {
                    const FixedModeSample sample(sampled, 68);
                    scene.UpdateTriggers();
                }
                if (!gameplayClock_.IsPaused()) {
                    const FixedModeSample sample(sampled, 69);
                    updateLists_.UpdateGameplayScheduler();
                }
            }
            updateLists_.RunStepAnimationList();
        }
        {
            const FixedModeSample sample(sampled, 71);
            // Here the services run once per frame, after the steps and even when there were none,
            // whereas smooth mode runs them in each sub-step.
            RunStepServices();
        }
        profiler.EndSample(PROFILER_GAMETICK);
    }

    updateLists_.RunFrameAnimationList();
    updateLists_.ServiceMultiplayer(frame.fixedSteps, frame.remainder, networkTimeConsumed_);
    // Commands run between frames' logic, so a script typed into the console does not change the
    // world in the middle of a step.
    RunPendingConsoleCommands();
    // The slots are read again at this point because a console command may just have replaced a
    // screen.
    if (UIScreen* main = mainScreen_.Get())
        main->LateUpdate();
    if (UIScreen* overlay = overlayScreen_.Get())
        overlay->LateUpdate();
    // Comes last, when no later code in the frame needs this frame's taps and input state.
    input_.EndFrame();
}

// One logic step's game logic (smooth mode).
void Game::RunLogic(bool gamePaused)
{
    if (gamePaused) {
        if (delegate_)
            delegate_->OnPauseTick();
        return;
    }
    updateLists_.UpdateGameScheduler();
    if (delegate_)
        delegate_->OnTick();
    updateLists_.RunTickList();
    if (delegate_)
        delegate_->OnAfterTick();
    gSubsystems.scene->UpdateTriggers();
}

void Game::RunStepServices()
{
    gSubsystems.scene->UpdateEntityServices();
    updateLists_.RunEntityServices();
    // Updated after the entity services, so that the camera works from where the entities are now
    // and not from the step before.
    gSubsystems.camera->Update();
    gSubsystems.scene->UpdateWalkMap();
}

void Game::ProcessInput()
{
    // Must come before the screens are served, since they look at which buttons have changed in
    // this step.
    input_.RollButtons();
    UIScreen* main = mainScreen_.Get();
    const bool mainShown = IsShown(main);
    auto pointerCalls = [this](UIScreen* screen) {
        screen->SetCursorPosition(input_.GetCursorPosition());
        const float* cursor = input_.GetCursorPosition();
        // The touch targets as last drawn become the ones touches are
        // dispatched to and taps are tested against.
        screen->UpdatePointedElement(cursor);
        for (int i = 0; i < GameInputState::kPointerButtons; ++i) {
            if (!input_.ButtonChanged(i))
                continue;
            const uint32_t id = kPointerButtonIdBase + uint32_t(i);
            if (input_.ButtonDown(i))
                screen->OnTouchBegan(cursor[0], cursor[1], id);
            else
                screen->OnTouchEnded(cursor[0], cursor[1], id);
        }
    };
    if (!mainShown) {
        // The active screen has precedence; the pre-effects screen gets the pointer when there is
        // no active one.
        UIScreen* target = activeScreen_.Get() ? activeScreen_.Get() : preFseScreen_.Get();
        if (target)
            pointerCalls(target);
        if (delegate_) {
            delegate_->OnTickInput();
            for (const InputEvent& event : input_.Events())
                delegate_->OnInputEvent(event.kind, event.value);
        }
        // Emptied once delivered. Smooth mode calls this method several times per frame, and the
        // next sub-step would otherwise hand the same events to the delegate again.
        input_.ClearEvents();
    } else {
        // While the main screen is shown it acts as a modal layer: the screens beneath it get no
        // pointer calls, and the delegate gets neither its input tick nor the queued events.
        pointerCalls(main);
    }
    if (UIScreen* overlay = overlayScreen_.Get(); IsShown(overlay))
        pointerCalls(overlay);
}

bool Game::RenderPass()
{
    // True means that the program should go on. With a switch pending the old scene is about to be
    // cleared, so it is not drawn once more.
    if (switchPending_)
        return true;
    TovrinRenderer* renderer = Renderer();
    if (!renderer)
        return true;
    gSubsystems.profiler->BeginSample(PROFILER_RENDERFRAME);
    UIScreen* active = activeScreen_.Get();
    // A full-screen active screen covers the world entirely, so gathering, effects and upscaling
    // are left out for it.
    const bool worldDrawn = !(active && active->IsFullScreen());
    if (worldDrawn) {
        BoundingBox4 noBox;
        noBox.Min = Vector(-1.0f, -1.0f, -1.0f, -1.0f);
        noBox.Max = Vector(-1.0f, -1.0f, -1.0f, -1.0f);
        renderer->SetSceneInfo(noBox, blockRenderingMask_);
        renderer->BeginRenderTarget(RENDERTARGET_SCREEN);
    } else {
        renderer->BeginRenderTarget(RENDERTARGET_KEEP);
    }
    CameraService& camera = *gSubsystems.camera;
    camera.PostShakeValue();
    const ScreenDescription& screen = renderer->GetScreenDescription();
    camera.SetFullScreenViewport(screen.renderWidth, screen.renderHeight);
    const float* cursor = input_.GetCursorPosition();
    if (camera.Apply(true, worldDrawn ? 0u : 0x4000u)) {
        SceneService& scene = *gSubsystems.scene;
        if (worldDrawn) {
            const uint32_t flagMask = ssaoOn_ ? kSSAOEntityFlag : 0;
            // Gathering fills the list, preparing works on it and submitting draws it. The
            // entities drawn after the effects are taken from the same list, which is why it is
            // not cleared until further down.
            scene.GatherVisibleEntities();
            scene.PrepareVisibleEntities(flagMask, blockRenderingMask_);
            if (blockRenderingMask_ != 2)
                renderer->SetShadowDebug(flagMask, 0);
            scene.SubmitVisibleEntities();
            renderer->WaitForFrame(0);
            if (delegate_)
                delegate_->OnPreUIDraw();
            // Drawn before the full-screen effects and therefore affected by them. The active,
            // main and overlay screens are drawn afterwards and stay as they are.
            if (UIScreen* preFse = preFseScreen_.Get())
                preFse->Draw(screen.renderWidth, screen.renderHeight, uint64_t(smoothGameClock_.GetTime().ticks_),
                             uint64_t(smoothGameplayClock_.GetTime().ticks_), cursor);
            renderer->SetFullScreenEffectFlags(fullScreenEffectFlags_);
            renderer->SetOutlineParams(&outlineParams_);
            // Bit 0 switches the effects on and bit 2 the FXAA, so both together give 5; the extra
            // flags are added with OR.
            renderer->ApplyFullScreenEffects((fseOn_ ? 1u : 0u) | (fxaaOn_ ? 4u : 0u) | extraFseFlags_);
            // The camera is set again after the effects pass, so that the entities and the
            // delegate's drawing that follow use the world's view.
            camera.Reapply();
            scene.SubmitPostEffectEntities();
            if (delegate_)
                delegate_->OnPostWorldDraw();
            renderer->BeginUpscale();
            scene.ClearVisibleEntities();
            if (PointListRenderObject* points = renderer->GetDebugPointList())
                points->Submit();
        } else {
            renderer->WaitForFrame(0);
            renderer->FinishGPU();
        }
        renderer->ClearOutlineCells();
        renderer->SetOverlayByte(0);
        // Later screens lie on top: active, main, overlay, and then the console panel.
        for (UIScreen* ui : {activeScreen_.Get(), mainScreen_.Get()})
            if (ui)
                ui->Draw(screen.renderWidth, screen.renderHeight, uint64_t(smoothGameClock_.GetTime().ticks_),
                         uint64_t(smoothGameplayClock_.GetTime().ticks_), cursor);
        if (UIScreen* overlay = overlayScreen_.Get(); IsShown(overlay))
            overlay->Draw(screen.renderWidth, screen.renderHeight, uint64_t(smoothGameClock_.GetTime().ticks_),
                          uint64_t(smoothGameplayClock_.GetTime().ticks_), cursor);
        if (IsGameConsoleActive())
            consolePanel_->Draw(screen.renderWidth, screen.renderHeight, uint64_t(smoothGameClock_.GetTime().ticks_),
                                uint64_t(smoothGameplayClock_.GetTime().ticks_), cursor);
        renderer->RenderOutlines();
    } else {
        // Without a camera nothing of the world is drawn, but the frame
        // protocol still holds: wait for the previous frame before this one.
        renderer->WaitForFrame(0);
    }
    // Outside the camera branch, so the profiler display also appears when there is no camera to
    // apply.
    gSubsystems.profiler->Render(screen.renderWidth, screen.renderHeight);
    camera.Reapply();
    renderer->EndRendering();
    const bool running = renderer->EndFrame(0);
    gSubsystems.profiler->EndSample(PROFILER_RENDERFRAME);
    // The result is false only when EndFrame reports a stop and the renderer is no longer started,
    // so one failed frame does not end the program.
    return running || renderer->IsStarted();
}
