#pragma once
// The thread that runs the game. The platform's main thread never calls into
// the engine: it calls the posting operations below, which write messages to
// this thread's queue and, where the shell needs the effect complete, Sync.
// After each batch of messages Run performs one frame (frame step and render
// pass) while the game is initialised and neither deactivated nor under an
// overlay. All game and entity state changes on this thread only.
//
// Messages (payloads in order):
//   8  init            u32 width, u32 height, u32 major, u32 minor
//   9  start frames
//   10 close
//   11 resize          u32 width, u32 height
//   12/13 overlay on/off
//   14/15 deactivate/activate
//   16/17/18 touch began/ended/moved   f32 x, f32 y, u32 touch
//   19 key character   s8
//   20 keyboard shown  u8
//   21 renderer flush
//   22/23 sound pause/resume (the latest state wanted: one message on its way
//                     stands for every change since it was posted)
//   24 cloud data changed
//   25 back pressed
//   26 memory warning  (one on its way stands for those posted meanwhile)
//   27 input at frame  one ScriptedInput record (below)
//   28 hold frames     u32 frame count (kNoFrame: no hold); the thread takes
//                      the latest hold wanted, as for 22/23
//   29 device motion   4 x f32
// Subclasses handle 30 and up.
//
// Frame-keyed input (scripted runs). The thread counts the frames it
// performs. While the main thread has set an input frame, the input posting
// operations post their event for that frame (message 27): the thread keeps
// it until it has performed that many frames and hands it to the game before
// the next frame step, however early it arrived, so a fixed-step run meets
// its input at the same step on every run. A hold (message 28) stops the
// frames once the thread has performed that many, until a later hold moves
// it on; the shell holds the game at the next scripted frame until it has
// posted that frame's events.

#include "Engine/shell/ApplicationServices.h"
#include "core/threads/CommandThread.h"
#include "core/threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class ApplicationThread : public CommandThread {
public:
    enum : uint32_t {
        MESSAGE_INIT = 8,
        MESSAGE_START_FRAMES = 9,
        MESSAGE_CLOSE = 10,
        MESSAGE_RESIZE = 11,
        MESSAGE_OVERLAY_ON = 12,
        MESSAGE_OVERLAY_OFF = 13,
        MESSAGE_DEACTIVATE = 14,
        MESSAGE_ACTIVATE = 15,
        MESSAGE_TOUCH_BEGAN = 16,
        MESSAGE_TOUCH_ENDED = 17,
        MESSAGE_TOUCH_MOVED = 18,
        MESSAGE_KEY_CHAR = 19,
        MESSAGE_KEYBOARD = 20,
        MESSAGE_RENDERER_FLUSH = 21,
        MESSAGE_SOUND_PAUSE = 22,
        MESSAGE_SOUND_RESUME = 23,
        MESSAGE_CLOUD_CHANGED = 24,
        MESSAGE_BACK_PRESSED = 25,
        MESSAGE_MEMORY_WARNING = 26,
        MESSAGE_INPUT_AT_FRAME = 27,
        MESSAGE_HOLD_FRAMES = 28,
        MESSAGE_DEVICE_MOTION = 29,
    };
    static constexpr uint32_t kNoFrame = 0xFFFFFFFFu;

    // An input event for a frame (message 27): the message id it stands for
    // and that message's payload.
    struct ScriptedInput {
        uint32_t frame = 0;
        uint32_t id = 0;
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // touch x, y; motion
        uint32_t touch = 0;
        int8_t character = 0;
        uint8_t shown = 0;
    };

    ApplicationThread(const char* title, const ApplicationServices& services);
    ~ApplicationThread() override;

    // Seconds InitEngine waits before starting the engine (1 s by default).
    void SetStartupDelay(float seconds) { startupDelay_ = seconds; }

    // --- posting operations (platform main thread) ---------------------------
    // Starts the thread at priority 10 and posts 8. versionText is "major.minor".
    void BeginInitialization(uint32_t backingWidth, uint32_t backingHeight, const char* versionText, int platformId);
    // Lets the loaded first scene start and posts 9.
    void CompleteInitialization();
    // Lets the game go, posts 10 and syncs when the game was started, then
    // stops the thread.
    void Stop() override;
    void PauseSound();
    void ResumeSound();
    // overlay: a system overlay covers the game (requests nest); otherwise the
    // application leaves the foreground: returns with frames stopped and the GPU idle.
    void RequestDeactivation(bool overlay);
    void RequestActivation(bool overlay);
    void PostMemoryWarning();
    void PostTouchBegan(float x, float y, uint32_t touch);
    void PostTouchMoved(float x, float y, uint32_t touch);
    void PostTouchEnded(float x, float y, uint32_t touch);
    void PostTouchCancelled(float x, float y, uint32_t touch);
    void PostCloudDataChanged();
    // A typed character for the game (the console panel, a focused text input).
    void PostKeyChar(int8_t character);
    // The back button (Escape on a keyboard).
    void PostBackPressed();
    // The view's new backing size (a resized window, a rotation).
    void PostResize(uint32_t width, uint32_t height);
    // The on-screen keyboard was shown (true) or hidden.
    void PostKeyboardShown(bool shown);
    // The renderer finishes everything queued so far.
    void PostRendererFlush();
    // The device's motion vector.
    void PostDeviceMotion(const float motion[4]);

    // --- frame-keyed input (platform main thread) -------------------------------
    // The input operations above (touches, keys, back, keyboard, motion,
    // memory warning, cloud change) post for this frame from now on; kNoFrame
    // posts them for at once again. A touch's entry in the touch list and the
    // blocked-input check then happen when the thread hands it on.
    void SetInputFrame(uint32_t frame) { inputFrame_ = frame; }
    // Frames stop once the thread has performed this many (kNoFrame: never).
    // Before BeginInitialization it applies at once, later it is posted.
    void HoldFramesAt(uint32_t frame);
    // Platform main thread, before BeginInitialization: frames stop for good
    // once the renderer has been handed this many, less the frames the limit
    // counted besides the game's (shownBesides, called on this thread: those
    // shown while the game was paused), so a run cut by a frame limit ends
    // on the step of its last frame shown, however late the shell comes to
    // end it. kNoFrame: never.
    void StopFramesAfterRendered(uint32_t frames, std::function<uint32_t()> shownBesides);
    // Any thread: the frames the thread has performed.
    uint32_t GetFrameCount() const { return frameCount_.load(std::memory_order_acquire); }
    // Platform main thread, before BeginInitialization: signalled after each
    // frame and when the start-up fails (null: none), so the main loop can
    // wait for the game instead of polling it.
    void SetFrameWake(Semaphore* wake) { frameWake_ = wake; }

    // --- queries ---------------------------------------------------------------
    int GetPlatformId() const { return platformId_; }
    bool IsInitializationRequested() const { return initializationRequested_; }
    bool IsGameStartRequested() const { return gameStartRequested_; }
    // Application thread state (read by tests after a Sync).
    bool IsInitialized() const { return initialized_; }
    bool IsOverlayActive() const { return overlayActive_; }
    bool IsDeactivated() const { return deactivated_; }
    // True when the thread or the engine could not start; no frames then run.
    bool HasStartupFailed() const { return startupFailed_.load(); }
    // Any thread: scenes the run asked for and did not get: an empty
    // "Default scene" counts as one, then every scene that could not be loaded.
    uint32_t GetSceneFailures() const;

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;
    void Run() override;
    virtual void InitEngine(uint32_t width, uint32_t height, uint32_t major, uint32_t minor);
    virtual void FinishInitialization();

    const ApplicationServices& Services() const { return services_; }

private:
    void HandleResize(CommandQueue& reader);
    bool IsPastRenderedLimit() const;
    void HandleOverlayOn();
    void HandleOverlayOff();
    void HandleDeactivate();
    void HandleActivate();
    // Posts the event now, or for the input frame when one is set.
    bool PostInput(const ScriptedInput& input);
    // Application thread: an input message's effect.
    void DeliverInput(const ScriptedInput& input, bool framed);
    // Hands on the held events whose frame has come, in order.
    void DeliverDueInput();
    void HandleClose();
    // Main thread: records the sound state wanted and posts 22/23 unless one
    // is on its way already.
    void PostSoundState(bool paused);

    ApplicationServices services_;
    float startupDelay_ = 1.0f;
    int platformId_ = 0;
    Semaphore startGate_{0};
    Semaphore* frameWake_ = nullptr;

    // Main-thread state.
    bool initializationRequested_ = false;
    bool gameStartRequested_ = false;
    bool deactivationRequested_ = false;
    int overlayRequests_ = 0;
    uint32_t inputFrame_ = kNoFrame;

    // Application-thread state.
    bool initialized_ = false;
    bool overlayActive_ = false;
    bool deactivated_ = false;
    uint32_t holdAt_ = kNoFrame;
    uint32_t renderedLimit_ = kNoFrame;
    std::function<uint32_t()> shownBesides_;
    bool held_ = false;
    std::vector<ScriptedInput> heldInput_;
    std::atomic<uint32_t> frameCount_{0};
    std::atomic<bool> startupFailed_{false};
    std::atomic<bool> noDefaultScene_{false};
    // Lifecycle events and holds coalesced on their way (set by the main
    // thread, cleared by this thread when it handles the message; every
    // access sequentially consistent, so the thread that clears a pending
    // flag then reads every state stored before the flag was seen set).
    std::atomic<bool> soundPauseWanted_{false};
    std::atomic<bool> soundStatePending_{false};
    std::atomic<bool> memoryWarningPending_{false};
    std::atomic<uint32_t> holdWanted_{kNoFrame};
    std::atomic<bool> holdPending_{false};
};
