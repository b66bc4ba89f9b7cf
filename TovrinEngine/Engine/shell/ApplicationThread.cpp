/*
 * Runs the engine and the game on their own thread, driven by messages the main thread posts.
 * BeginInitialization must come first; CompleteInitialization then opens the start gate and lets
 * frames run, and Stop closes the game and engine before the thread ends. The posting operations
 * test main-thread flags and use Sync where the caller must not go on early; HandleMessage carries
 * the messages out, and Run makes at most one frame per pass. Input goes out at once or tagged
 * with a frame number, and then waits in heldInput_ until frameCount_ gets there. Each service
 * pointer is tested for null before use.
 */
#include "Engine/shell/ApplicationThread.h"

#include "core/base/GameConsole.h"
#include "core/profiler/StartupTimeline.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace {

constexpr uint32_t kQueueBytes = 8192;
// Holds from BeginInitialization until FinishInitialization, which then sets the three values
// below together.
constexpr int kStartupPriority = 10;
constexpr int kRendererPriority = 99;
constexpr int kSoundPriority = 90;
constexpr int kApplicationPriority = 80;

void SleepSeconds(float seconds)
{
    if (seconds <= 0.0f)
        return;
    // The whole seconds and the rest are split: 1.25 gives tv_sec 1 and tv_nsec 250000000.
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - float(ts.tv_sec)) * 1e9f);
    // nanosleep writes the time still left back into ts, so a sleep cut short by a signal goes on
    // for the remainder instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Reads "%d.%d"; a missing part stays 0.
void ParseVersion(const char* text, uint32_t& major, uint32_t& minor)
{
    major = minor = 0;
    if (!text)
        return;
    int parsedMajor = 0;
    int parsedMinor = 0;
    // Text after the second number is ignored: "12.4.1" gives 12 and 4, and "13" gives 13 and 0.
    // An empty text returns EOF, which is negative, so the tests below compare with >= and leave
    // both at 0.
    const int fields = std::sscanf(text, "%d.%d", &parsedMajor, &parsedMinor);
    // A negative number would turn into a huge one in the unsigned cast, so it counts as 0.
    if (fields >= 1 && parsedMajor > 0)
        major = uint32_t(parsedMajor);
    if (fields >= 2 && parsedMinor > 0)
        minor = uint32_t(parsedMinor);
}

ApplicationThread::ScriptedInput TouchInput(uint32_t id, float x, float y, uint32_t touch)
{
    ApplicationThread::ScriptedInput input;
    input.id = id;
    input.values[0] = x;
    input.values[1] = y;
    input.touch = touch;
    return input;
}

}  // namespace

ApplicationThread::ApplicationThread(const char* title, const ApplicationServices& services)
    : CommandThread(title, kQueueBytes, false, -1), services_(services)
{
}

ApplicationThread::~ApplicationThread() = default;

// --- posting operations (main thread) ----------------------------------------

void ApplicationThread::BeginInitialization(uint32_t backingWidth, uint32_t backingHeight, const char* versionText,
                                            int platformId)
{
    // Set before the thread starts, because InitEngine reads it there.
    platformId_ = platformId;
    uint32_t major = 0;
    uint32_t minor = 0;
    ParseVersion(versionText, major, minor);
    if (!CommandThread::Start()) {
        // No thread, no game: the shell sees the failure and ends the run.
        startupFailed_.store(true);
        // Whoever waits for a frame has to wake up here as well, since no frame will come to
        // signal it. The flag is stored first so that the woken side finds it set.
        if (frameWake_)
            frameWake_->Signal();
        gConsole.PrintErrorf(CHANNEL_ENGINE, "ApplicationThread: the thread %s cannot start, the game does not start",
                             GetName());
        return;
    }
    SetPriority(kStartupPriority);
    PostMessageWith(MESSAGE_INIT, backingWidth, backingHeight, major, minor);
    // From here on PostSoundState may post, and Stop knows that there is an engine to close. It
    // stays false when the thread did not start.
    initializationRequested_ = true;
}

void ApplicationThread::CompleteInitialization()
{
    // The start-up message may still be waiting at this gate inside the first scene switch.
    // MESSAGE_START_FRAMES is queued behind it, so frames cannot begin before InitEngine has
    // returned.
    startGate_.Signal();
    PostMessage(MESSAGE_START_FRAMES);
    // Opens the input and lifecycle operations, which drop their events or skip their messages
    // until this is set.
    gameStartRequested_ = true;
}

void ApplicationThread::Stop()
{
    // A start-up still held at the gate could not get as far as the close message, and the Sync
    // below would wait for it without end.
    startGate_.Signal();
    // An engine that started (message 8) shuts down also when the game never
    // became active (a launch that ends at its terms screen).
    if (gameStartRequested_ || initializationRequested_) {
        PostMessage(MESSAGE_CLOSE);
        // Game and engine must be closed on the application thread, so the thread is stopped after
        // the close message has been handled.
        Sync();
    }
    CommandThread::Stop();
}

void ApplicationThread::PauseSound()
{
    PostSoundState(true);
}

void ApplicationThread::ResumeSound()
{
    PostSoundState(false);
}

// Pause and resume are a state, not a count: the thread applies the latest
// one wanted, and one message on its way carries any number of changes. So
// a burst of lifecycle events never fills the queue, whatever the thread is
// busy with (an engine start-up that waits for this thread).
void ApplicationThread::PostSoundState(bool paused)
{
    if (!initializationRequested_)
        return;
    // The wanted state is stored before the pending flag is tested. If a message is already on its
    // way, its handler clears the flag first and loads the state afterwards, so it picks up this
    // value or a new message gets posted.
    soundPauseWanted_.store(paused);
    if (!soundStatePending_.exchange(true))
        PostMessage(paused ? MESSAGE_SOUND_PAUSE : MESSAGE_SOUND_RESUME);
    // Before CompleteInitialization the thread may be waiting at the start gate for the main
    // thread; a Sync then would leave the two waiting for each other.
    if (gameStartRequested_)
        Sync();
}

void ApplicationThread::RequestDeactivation(bool overlay)
{
    if (overlay) {
        // Overlays nest, and just the outermost pair posts. Two requests followed by two releases
        // take the counter through 1, 2, 1, 0: the first posts MESSAGE_OVERLAY_ON, the last
        // MESSAGE_OVERLAY_OFF, and the two between post nothing.
        if (++overlayRequests_ == 1 && gameStartRequested_) {
            PostMessage(MESSAGE_OVERLAY_ON);
            Sync();
        }
        return;
    }
    if (deactivationRequested_)
        return;
    // A plain flag, not a counter: repeated full deactivations collapse into one, and a single
    // activation undoes them.
    deactivationRequested_ = true;
    if (services_.renderer)
        services_.renderer->SetRenderingEnabled(false);
    // The order matters: drawing is off already, Sync returns after HandleDeactivate has flushed
    // the renderer, and the GPU is waited for last, when no more work comes from that flush. After
    // that the caller can let the app go to the background.
    if (gameStartRequested_) {
        PostMessage(MESSAGE_DEACTIVATE);
        Sync();
        if (services_.renderer)
            services_.renderer->WaitForGPUIdle();
    }
}

void ApplicationThread::RequestActivation(bool overlay)
{
    if (overlay) {
        if (overlayRequests_ == 0)
            return;  // an unmatched release would make the counter negative
        if (--overlayRequests_ == 0 && gameStartRequested_)
            PostMessage(MESSAGE_OVERLAY_OFF);
        return;
    }
    if (!deactivationRequested_)
        return;
    // When the deactivation came before the game start, no message was posted for it.
    // HandleActivate then finds deactivated_ false and ignores this one.
    if (gameStartRequested_)
        PostMessage(MESSAGE_ACTIVATE);
    deactivationRequested_ = false;
    if (services_.renderer)
        services_.renderer->SetRenderingEnabled(true);
}

void ApplicationThread::PostMemoryWarning()
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_MEMORY_WARNING;
    // A warning meant for a later frame is queued without Sync, because the main thread would
    // otherwise wait for something that is not due yet.
    if (inputFrame_ != kNoFrame) {
        PostInput(input);
        return;
    }
    // A warning still on its way stands for this one too.
    if (!memoryWarningPending_.exchange(true) && !PostInput(input)) {
        memoryWarningPending_.store(false);
        return;
    }
    // Reached also when an earlier warning is still queued, so the caller returns after the game
    // has had its chance to free memory.
    Sync();
}

void ApplicationThread::PostTouchBegan(float x, float y, uint32_t touch)
{
    if (!gameStartRequested_)
        return;
    const ScriptedInput input = TouchInput(MESSAGE_TOUCH_BEGAN, x, y, touch);
    // For input posted at once, the block test and the touch list are dealt with here on the main
    // thread. Input tagged with a frame leaves both to DeliverInput, since they must reflect the
    // state at that frame and not the state now.
    if (inputFrame_ == kNoFrame) {
        if (services_.game && services_.game->IsInputBlocked()) {
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Ignoring click due to blocked input");
            return;
        }
        if (services_.touches)
            services_.touches->SetTouchPoint(touch, x, y);
    }
    PostInput(input);
}

void ApplicationThread::PostTouchMoved(float x, float y, uint32_t touch)
{
    if (!gameStartRequested_)
        return;
    const ScriptedInput input = TouchInput(MESSAGE_TOUCH_MOVED, x, y, touch);
    if (inputFrame_ == kNoFrame) {
        // Dropped without a console line, unlike a blocked touch begin, as moves arrive in large
        // numbers.
        if (services_.game && services_.game->IsInputBlocked())
            return;
        if (services_.touches)
            services_.touches->SetTouchPoint(touch, x, y);
    }
    PostInput(input);
}

void ApplicationThread::PostTouchEnded(float x, float y, uint32_t touch)
{
    if (!gameStartRequested_)
        return;
    const ScriptedInput input = TouchInput(MESSAGE_TOUCH_ENDED, x, y, touch);
    // Ends are not tested against blocked input: a touch that began before the block must still
    // leave the list and reach the game, or it would stay down.
    if (inputFrame_ == kNoFrame && services_.touches)
        services_.touches->RemoveTouchPoint(touch);
    PostInput(input);
}

void ApplicationThread::PostTouchCancelled(float x, float y, uint32_t touch)
{
    // The game sees a cancelled touch as an ordinary end.
    PostTouchEnded(x, y, touch);
}

void ApplicationThread::PostKeyChar(int8_t character)
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_KEY_CHAR;
    input.character = character;
    PostInput(input);
}

void ApplicationThread::PostBackPressed()
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_BACK_PRESSED;
    PostInput(input);
}

void ApplicationThread::PostResize(uint32_t width, uint32_t height)
{
    if (!gameStartRequested_)
        return;
    // Posted directly and not through PostInput, so a resize takes effect as soon as it is
    // handled, even while inputFrame_ tags other events.
    PostMessageWith(MESSAGE_RESIZE, width, height);
}

void ApplicationThread::PostKeyboardShown(bool shown)
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_KEYBOARD;
    input.shown = shown ? 1 : 0;
    PostInput(input);
}

void ApplicationThread::PostRendererFlush()
{
    if (!gameStartRequested_)
        return;
    PostMessage(MESSAGE_RENDERER_FLUSH);
}

void ApplicationThread::PostDeviceMotion(const float motion[4])
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_DEVICE_MOTION;
    for (int i = 0; i < 4; ++i)
        input.values[i] = motion[i];
    PostInput(input);
}

void ApplicationThread::PostCloudDataChanged()
{
    if (!gameStartRequested_)
        return;
    ScriptedInput input;
    input.id = MESSAGE_CLOUD_CHANGED;
    PostInput(input);
}

// Sends an event in one of two forms. With inputFrame_ set, the whole struct travels as
// MESSAGE_INPUT_AT_FRAME; otherwise just the fields its id needs are sent. HandleMessage reads
// those fields back in the same order and types, so both switches have to change together. Returns
// false when the message could not be posted.
bool ApplicationThread::PostInput(const ScriptedInput& input)
{
    if (inputFrame_ != kNoFrame) {
        ScriptedInput framed = input;
        framed.frame = inputFrame_;
        return PostMessageWith(MESSAGE_INPUT_AT_FRAME, framed);
    }
    switch (input.id) {
    case MESSAGE_TOUCH_BEGAN:
    case MESSAGE_TOUCH_ENDED:
    case MESSAGE_TOUCH_MOVED: return PostMessageWith(input.id, input.values[0], input.values[1], input.touch);
    case MESSAGE_KEY_CHAR: return PostMessageWith(input.id, input.character);
    case MESSAGE_KEYBOARD: return PostMessageWith(input.id, input.shown);
    case MESSAGE_DEVICE_MOTION:
        return PostMessageWith(input.id, input.values[0], input.values[1], input.values[2], input.values[3]);
    default: return PostMessage(input.id);
    }
}

// Sets a limit on frames shown, counted as frames posted to the renderer plus what shownBesides
// returns; an empty function counts as 0. Run evaluates it on the application thread before each
// frame, so the function must be callable there.
void ApplicationThread::StopFramesAfterRendered(uint32_t frames, std::function<uint32_t()> shownBesides)
{
    renderedLimit_ = frames;
    shownBesides_ = std::move(shownBesides);
}

bool ApplicationThread::IsPastRenderedLimit() const
{
    if (renderedLimit_ == kNoFrame || !services_.renderer)
        return false;
    // Added in 64 bits so that two large counts cannot wrap round to a small sum. With a limit of
    // 100, 97 posted frames and 3 besides reach it, and no further frame is made.
    const uint64_t besides = shownBesides_ ? shownBesides_() : 0;
    return uint64_t(services_.renderer->GetFramesPosted()) + besides >= renderedLimit_;
}

// Lets frames run until frameCount_ reaches the given number: a hold at 3 allows the frames
// counted 0, 1 and 2 and then stops. A later call with a higher number lets them go on.
void ApplicationThread::HoldFramesAt(uint32_t frame)
{
    // With no thread running, nothing else reads holdAt_, so it can be written directly and
    // applies from the first frame.
    if (!IsRunning()) {
        holdAt_ = frame;
        return;
    }
    // A state too: the thread takes the latest hold when it handles the
    // message, and one message on its way stands for every later change.
    holdWanted_.store(frame);
    if (!holdPending_.exchange(true))
        PostMessageWith(MESSAGE_HOLD_FRAMES, frame);
}

// --- application thread --------------------------------------------------------

void ApplicationThread::InitEngine(uint32_t width, uint32_t height, uint32_t major, uint32_t minor)
{
    SleepSeconds(startupDelay_);
    StartupTimeline::Mark("engine start-up begins");
    // The renderer needs the size and system version before the engine starts it; the resolution
    // change further down follows once the engine is up.
    if (services_.renderer)
        services_.renderer->SetInitialScreen(width, height, major, minor);
    if (services_.engine && !services_.engine->Initialize(GetName())) {
        // The engine has shut itself down again: going on into the game would
        // drive stopped threads. The shell sees the failure and exits.
        startupFailed_.store(true);
        if (frameWake_)
            frameWake_->Signal();
        gConsole.PrintErrorf(CHANNEL_ENGINE, "ApplicationThread: engine start-up failed, the game does not start");
        return;
    }
    if (services_.renderer)
        services_.renderer->ChangeScreenResolution(width, height);
    if (services_.engine)
        services_.engine->SetPlatformId(platformId_);
    StartupTimeline::Mark("engine ready");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Platform: %d", platformId_);
    if (!services_.game)
        return;
    services_.game->Init(width, height);
    StartupTimeline::Mark("game ready");
    const char* defaultScene = services_.engine ? services_.engine->GetDefaultSceneName() : nullptr;
    if (!defaultScene || !*defaultScene) {
        // The game still starts (its delegate may go on to a scene of its own),
        // but the run reports that it had no scene to begin with.
        noDefaultScene_.store(true);
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "ApplicationThread: the project's \"Default scene\" is empty: there is no scene to start");
    }
    // The gate goes along with the switch, so the loaded scene is held until
    // CompleteInitialization or Stop signals it.
    services_.game->SwitchScene(defaultScene, NEWSCENEREQUEST_NORESOURCEEVICTION, &startGate_);
    // Performs the queued switch now, as part of start-up. This step is not counted in
    // frameCount_, and nothing is rendered for it.
    services_.game->FrameStep();
}

// Adds a missing default scene to the failed loads: two scenes that could not be loaded and an
// empty default scene give 3.
uint32_t ApplicationThread::GetSceneFailures() const
{
    const uint32_t loads = services_.game ? services_.game->GetSceneLoadFailures() : 0;
    return loads + (noDefaultScene_.load() ? 1 : 0);
}

void ApplicationThread::FinishInitialization()
{
    if (services_.renderer)
        services_.renderer->SetRendererPriority(kRendererPriority);
    if (services_.sound)
        services_.sound->SetSoundPriority(kSoundPriority);
    SetPriority(kApplicationPriority);
    // After a failed start-up this stays false, so Run makes no frames although the shell asked
    // for them.
    initialized_ = !startupFailed_.load();
}

// One pass of the thread. Messages are handled first and the state flags read after that, so a
// deactivation or close takes effect before the next frame and not one frame late.
void ApplicationThread::Run()
{
    CommandThread::Run();
    if (!initialized_ || overlayActive_ || deactivated_ || !services_.game)
        return;
    // Comes before the hold test, so input tagged for the very frame at which the thread is held
    // is still delivered.
    DeliverDueInput();
    const uint32_t frames = frameCount_.load(std::memory_order_relaxed);
    if (frames >= holdAt_ || IsPastRenderedLimit()) {
        // Held: nothing to do until a message moves the hold on.
        held_ = true;
        // Lets the thread sleep on its queue; with wait mode 0 it would spin through empty passes
        // while held.
        SetWaitMode(-1);
        return;
    }
    // held_ records that the hold was what changed the wait mode, so it is put back once and not
    // on every frame.
    if (held_) {
        held_ = false;
        SetWaitMode(0);
    }
    services_.game->FrameStep();
    services_.game->RenderPass();
    if (frames == 0)
        StartupTimeline::Finish("first frame rendered");
    // Stored after the frame is complete and with release order, so a thread that loads the new
    // count with acquire also sees what the frame wrote. The signal follows the store, so a woken
    // waiter finds the new count. This thread does the counting itself, which is why its own loads
    // can be relaxed.
    frameCount_.store(frames + 1, std::memory_order_release);
    if (frameWake_)
        frameWake_->Signal();
}

bool ApplicationThread::HandleMessage(uint32_t id, CommandQueue& reader)
{
    RendererControl* renderer = services_.renderer;
    switch (id) {
    case MESSAGE_INIT: {
        // The four values BeginInitialization posted one after another, read as one block: width,
        // height, major, minor. A short read skips the start-up.
        uint32_t size[4] = {};
        if (reader.Read(size, sizeof(size)))
            InitEngine(size[0], size[1], size[2], size[3]);
        break;
    }
    case MESSAGE_START_FRAMES:
        // initialized_ has to be settled before the wait mode lets passes run freely.
        FinishInitialization();
        SetWaitMode(0);
        break;
    case MESSAGE_CLOSE: HandleClose(); break;
    case MESSAGE_RESIZE: HandleResize(reader); break;
    case MESSAGE_OVERLAY_ON: HandleOverlayOn(); break;
    case MESSAGE_OVERLAY_OFF: HandleOverlayOff(); break;
    case MESSAGE_DEACTIVATE: HandleDeactivate(); break;
    case MESSAGE_ACTIVATE: HandleActivate(); break;
    case MESSAGE_TOUCH_BEGAN:
    case MESSAGE_TOUCH_ENDED:
    case MESSAGE_TOUCH_MOVED: {
        ScriptedInput input;
        input.id = id;
        if (reader.ReadValue(input.values[0]) && reader.ReadValue(input.values[1]) && reader.ReadValue(input.touch))
            DeliverInput(input, false);
        break;
    }
    case MESSAGE_KEY_CHAR: {
        ScriptedInput input;
        input.id = id;
        if (reader.ReadValue(input.character))
            DeliverInput(input, false);
        break;
    }
    case MESSAGE_KEYBOARD: {
        ScriptedInput input;
        input.id = id;
        if (reader.ReadValue(input.shown))
            DeliverInput(input, false);
        break;
    }
    case MESSAGE_INPUT_AT_FRAME: {
        ScriptedInput input;
        if (reader.ReadValue(input)) {
            heldInput_.push_back(input);
            // An event whose frame has been reached already is delivered here at once; the rest
            // wait for Run.
            DeliverDueInput();
        }
        break;
    }
    case MESSAGE_HOLD_FRAMES: {
        uint32_t posted = kNoFrame;
        // Read to take the value out of the queue, but not used: holdWanted_ may have changed
        // since it was posted.
        reader.ReadValue(posted);
        // Cleared before the load. A change that comes after the load then posts a message of its
        // own; the other way round, a change between the two steps would be lost.
        holdPending_.store(false);
        holdAt_ = holdWanted_.load();
        break;
    }
    case MESSAGE_RENDERER_FLUSH:
        if (renderer)
            renderer->Flush(true);
        break;
    case MESSAGE_SOUND_PAUSE:
    case MESSAGE_SOUND_RESUME: {
        // The state wanted now: later changes posted no message of their own.
        soundStatePending_.store(false);
        const bool paused = soundPauseWanted_.load();
        if (services_.sound) {
            if (paused)
                services_.sound->Pause();
            else
                services_.sound->Resume();
        }
        break;
    }
    // Cleared before the game handles the warning, so one that arrives meanwhile is posted anew.
    case MESSAGE_MEMORY_WARNING: memoryWarningPending_.store(false); [[fallthrough]];
    case MESSAGE_CLOUD_CHANGED:
    case MESSAGE_BACK_PRESSED: {
        ScriptedInput input;
        input.id = id;
        DeliverInput(input, false);
        break;
    }
    case MESSAGE_DEVICE_MOTION: {
        ScriptedInput input;
        input.id = id;
        if (reader.Read(input.values, sizeof(input.values)))
            DeliverInput(input, false);
        break;
    }
    default: break;
    }
    return true;
}

void ApplicationThread::HandleClose()
{
    if (services_.game)
        services_.game->Close();
    // An engine whose start-up failed has already shut itself down, so it must not be shut down a
    // second time.
    if (services_.engine && !startupFailed_.load())
        services_.engine->Shutdown();
    initialized_ = false;
}

void ApplicationThread::HandleResize(CommandQueue& reader)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!reader.ReadValue(width) || !reader.ReadValue(height))
        return;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "Changing screen resolution to %ux%u", width, height);
    // Waits until the renderer has run its whole batch, because commands in it may still use the
    // contexts released next. These must be gone before the size changes and are rebuilt after it,
    // and the game hears of the new size when they exist again.
    if (services_.renderer)
        services_.renderer->Flush(true);
    if (services_.engine)
        services_.engine->ReleaseDynamicRenderingContexts();
    if (services_.renderer)
        services_.renderer->ChangeScreenResolution(width, height);
    if (services_.engine)
        services_.engine->RecreateDynamicRenderingContexts();
    if (services_.game)
        services_.game->SetScreenSize(width, height, true);
    if (services_.renderer)
        services_.renderer->RequestSettingsRefresh();
}

// Stops frames under an overlay but, unlike HandleDeactivate, leaves the sound and the renderer
// itself active.
void ApplicationThread::HandleOverlayOn()
{
    if (overlayActive_)
        return;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Overlay on");
    if (services_.game)
        services_.game->Deactivate(true);
    if (services_.renderer)
        services_.renderer->Flush(true);
    SetWaitMode(-1);
    overlayActive_ = true;
}

void ApplicationThread::HandleOverlayOff()
{
    if (!overlayActive_)
        return;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Overlay off");
    if (services_.game)
        services_.game->Activate(true);
    if (services_.renderer)
        services_.renderer->Flush(true);
    if (services_.sound)
        services_.sound->Sync();
    overlayActive_ = false;
    // Overlay and deactivation are separate reasons to sleep, and frames resume when both are
    // gone. If the app was deactivated under the overlay, the thread sleeps on until
    // HandleActivate, which makes the same test the other way round.
    if (!deactivated_)
        SetWaitMode(0);
}

void ApplicationThread::HandleDeactivate()
{
    if (deactivated_)
        return;
    if (services_.game)
        services_.game->Deactivate(false);
    if (services_.renderer) {
        // The render thread would otherwise go on drawing this screen on its own. The waiting
        // flush comes last so that everything queued here has run before the Sync in
        // RequestDeactivation returns.
        services_.renderer->ClearUIScreen();
        services_.renderer->Deactivate();
        services_.renderer->Flush(true);
    }
    if (services_.sound)
        services_.sound->Pause();
    SetWaitMode(-1);
    deactivated_ = true;
}

void ApplicationThread::HandleActivate()
{
    if (!deactivated_)
        return;
    // Sound and renderer come back before the game, so that the game can use both while it
    // activates.
    if (services_.sound)
        services_.sound->Resume();
    if (services_.renderer) {
        services_.renderer->Activate();
        services_.renderer->Flush(false);
    }
    if (services_.game)
        services_.game->Activate(false);
    deactivated_ = false;
    if (!overlayActive_)
        SetWaitMode(0);
}

void ApplicationThread::DeliverDueInput()
{
    const uint32_t frames = frameCount_.load(std::memory_order_relaxed);
    size_t due = 0;
    // Takes the due events from the front and stops at the first that is not due, which keeps the
    // posting order. With frames 2, 2, 5 held and a count of 2, the first two go out; an event for
    // frame 3 posted behind the 5 would wait for the 5.
    while (due < heldInput_.size() && heldInput_[due].frame <= frames)
        ++due;
    if (due == 0)
        return;
    // Taken out first: the game may post again while it handles them.
    const std::vector<ScriptedInput> ready(heldInput_.begin(), heldInput_.begin() + long(due));
    heldInput_.erase(heldInput_.begin(), heldInput_.begin() + long(due));
    for (const ScriptedInput& input : ready)
        DeliverInput(input, true);
}

// Passes one event to the game. framed tells that the posting operation left its share undone, so
// the block test and the touch list are handled here first.
void ApplicationThread::DeliverInput(const ScriptedInput& input, bool framed)
{
    GameControl* game = services_.game;
    const float x = input.values[0];
    const float y = input.values[1];
    switch (input.id) {
    case MESSAGE_TOUCH_BEGAN:
    case MESSAGE_TOUCH_MOVED:
        if (framed) {
            // What the posting operation does for an event posted for at once.
            if (game && game->IsInputBlocked()) {
                if (input.id == MESSAGE_TOUCH_BEGAN)
                    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Ignoring click due to blocked input");
                return;
            }
            if (services_.touches)
                services_.touches->SetTouchPoint(input.touch, x, y);
        }
        // Touches, keys, motion and back presses need a started game; cloud changes and memory
        // warnings below are passed on without that test.
        if (!initialized_ || !game)
            return;
        if (input.id == MESSAGE_TOUCH_BEGAN)
            game->OnTouchBegan(x, y, input.touch);
        else
            game->OnTouchMoved(x, y, input.touch);
        break;
    case MESSAGE_TOUCH_ENDED:
        if (framed && services_.touches)
            services_.touches->RemoveTouchPoint(input.touch);
        if (initialized_ && game)
            game->OnTouchEnded(x, y, input.touch);
        break;
    case MESSAGE_KEY_CHAR:
        if (initialized_ && game)
            game->OnKeyChar(input.character);
        break;
    case MESSAGE_KEYBOARD:
        if (initialized_ && game)
            game->SlideMainScreen(input.shown != 0);
        break;
    case MESSAGE_CLOUD_CHANGED:
        if (game)
            game->OnCloudDataChanged();
        break;
    case MESSAGE_BACK_PRESSED:
        if (initialized_ && game)
            game->OnBackPressed();
        break;
    case MESSAGE_MEMORY_WARNING:
        if (game)
            game->OnMemoryWarning();
        break;
    case MESSAGE_DEVICE_MOTION:
        if (initialized_ && game)
            game->SetDeviceMotion(input.values);
        break;
    default: break;
    }
}
