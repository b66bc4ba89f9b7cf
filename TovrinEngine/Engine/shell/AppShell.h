#pragma once
// The program's shell on Linux: it owns the main thread, creates the GL view,
// runs the launch sequence (launch images, intro video, game-active mode) and
// turns platform events into the application thread's posting operations,
// exactly as a phone's application delegate would. It holds no game logic.
//
// Events come from a scripted input file (timed touches and lifecycle events,
// for reproducible runs) and from SIGINT, SIGTERM and SIGHUP (termination).
// The run ends after a number of presented frames or seconds, or on
// termination.

#include "core/threads/Semaphore.h"
#include "platform/gl/WindowGLView.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ApplicationThread;
class FrameCaptureView;
class GLView;
class LaunchImageView;
class MoviePlayer;
class TovrinRenderer;

// One line of a scripted input file:
//   <when> <event> [arguments]
// when: "t=<seconds>" since launch, "t=+<seconds>" after the line before it
//       was delivered (its posting operation returned), or "f=<frame>": the
//       game's frames (the frames the application thread has performed;
//       presented frames while the game runs none yet). The game is held at
//       a frame line's frame until the line is dispatched, and the line's
//       input reaches the game at exactly that frame
//       (ApplicationThread::SetInputFrame). Lines are dispatched
//       in file order: a line waits for the lines before it, so a time or a
//       frame earlier than one of a line before it is refused.
// events: down x y id | move x y id | up x y id | cancel x y id | tap x y
//         resign-active | become-active | background | foreground
//         memory-warning | cloud-changed | terminate
//         | key <code> (a typed character, 1-127) | type <text> (its characters)
//         | back (the back button) | resize <width> <height> (the view's new size)
//         | keyboard shown|hidden | flush (the renderer finishes its work)
//         | motion <x> <y> <z> <w> (the device's motion vector)
//         | overlay-on | overlay-off (a platform screen covers the game, or goes)
//         | open-url <url> | push-notification (a remote notification arrives)
//         | store-outcome purchased|failed|restored (how the store ends its next payment)
//         | store-purchase <product id> (the player buys it in the platform's store)
//         | click x y | drag x1 y1 x2 y2 | escape | close: a left click, a
//           left-button drag, the Escape key, the close button, put into the
//           window's own event queue as a user's would be (--window only)
struct ScriptedEvent {
    bool atFrame = false;
    bool afterPrevious = false;  // "t=+<seconds>": counted from the line before
    double when = 0.0;
    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t touch = 1;
    // "key <code>" (one character, 1 to 127) and "type <text>" (the rest of
    // the line, one key after another); the URL of "open-url".
    std::string text;
    // "resize": the size; "motion": the four values; "keyboard": 1 shown, 0
    // hidden; "drag": from x, y to x, y.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct ShellOptions {
    std::string bundleFolder;     // read-only data ("locals", data mounts)
    std::string documentsFolder;  // the player's data ("project"); empty: the default
    bool window = false;          // a desktop window instead of the headless view
    uint32_t width = 1280;
    uint32_t height = 720;
    int platformId = 0;
    // The hardware model text ("iPhone5,2"); empty: none. The caller takes
    // the device class and size from DescribeDeviceModel.
    std::string deviceModel;
    int frames = -1;  // stop after this many presented frames (-1: no limit)
    // The limit counts the game's frames shown, and the game stops after the
    // last: the frames shown before and between them (launch images, loading
    // screens, idle frames) follow the wall clock, so a run that must repeat
    // to the step (a stepped clock) leaves them out.
    bool framesFromGame = false;
    double seconds = -1.0;  // stop after this many seconds (-1: no limit)
    double framesPerSecond = 0.0;
    int dumpEvery = 0;  // save every Nth frame as PNG
    std::string dumpFolder = "frames";
    std::string inputScript;           // timed touches and lifecycle events (read before the launch)
    std::vector<ScriptedEvent> input;  // events read already (used when inputScript is empty)
    float startupDelay = 1.0f;
    // The GPU affords the zoom blur (the renderer's fast-GPU switch); no GL
    // view of this platform says so by itself.
    bool fastGPU = false;
    // The player's tap at launch: the launch images and the intro video are
    // skipped as a touch skips them, and the game-active mode starts as soon
    // as the launch sequence would have shown them (after the terms gate).
    bool skipIntro = false;
};

// What a hardware model text ("iPhone5,2", "iPad3,1", "iPod4,1") says of
// the device: its family, camera, screen and backing size (landscape), and
// the device class the GL view gives it: tablets 2 without a camera (the
// first generation), else 3 with a scale-1 and 4 with a scale-2 screen;
// phones and players 5 when the model number (the text without "iPhone",
// before the comma) is above 4, else 1 with a scale-2 screen and 0 otherwise.
struct DeviceModel {
    bool known = false;  // a family this table knows ("iPhone", "iPod", "iPad")
    bool tablet = false;
    bool camera = false;
    bool scale2Screen = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int deviceClass = 0;
};
DeviceModel DescribeDeviceModel(const std::string& model);
// A phone of class 1 whose GL renderer text contains "SGX 543" becomes class 5.
int DeviceClassForRenderer(int deviceClass, const char* rendererText);
// Classes 3 and 5 switch the renderer's two high-end features on.
inline bool DeviceClassHasHighEndFeatures(int deviceClass)
{
    return deviceClass == 3 || deviceClass == 5;
}

// Why a shell's options cannot run (a number that is not finite or out of its
// range); empty when they can.
std::string CheckShellOptions(const ShellOptions& options);

// Reads a text file from outside the game whole: false, with the reason in
// error, when it cannot be opened, is no regular file (a folder, a device, a
// FIFO: never waited on) or holds more than maxBytes.
bool ReadOutsideTextFile(const std::string& path, size_t maxBytes, std::string& text, std::string& error);
// "1 MiB", "64 KiB", "100 bytes": a limit as the refusals name it.
std::string FormatByteLimit(size_t bytes);

// Lines that go through a window's event queue (click, drag, escape, close).
bool IsWindowEvent(const std::string& name);

// The longest scripted input file read.
constexpr size_t kMaxInputScriptBytes = size_t(1) << 20;
// Reads a scripted input file (at most kMaxInputScriptBytes); false (with
// "file:line: " in error) on a bad line. Frame lines take whole frames from
// 0 to 4294967294.
bool ReadInputScript(const std::string& path, std::vector<ScriptedEvent>& events, std::string& error);

class AppShell : private WindowEventSink {
public:
    enum Mode { MODE_NONE = 0, MODE_IMAGES = 1, MODE_VIDEO = 2, MODE_GAME_ACTIVE = 3 };

    // The launch images in the order they show, and the intro video; all in
    // the bundle folder.
    static constexpr const char* kLaunchImages[3] = {"Default", "Dravensol", "ExtraSplash"};
    static constexpr const char* kIntroVideo = "Start.mp4";
    // "Default" shows this long before it fades; a shown image waits this long.
    static constexpr double kLaunchImageHoldSeconds = 1.0;
    static constexpr double kLaunchImageTickSeconds = 1.0 / 60.0;
    static constexpr float kLaunchImageFadeStep = 0.02f;

    AppShell(ApplicationThread& thread, TovrinRenderer& renderer);
    virtual ~AppShell();

    // Runs the program to its end; answers the exit status: 0 clean, 1 when
    // the engine could not start, the view could not be made, frames asked
    // for could not be saved or a run of --frames can present no more (the
    // game inactive with no scripted event left to bring it back), 2 when the
    // options or the input script are refused (before anything starts).
    int Run(const ShellOptions& options);

    // From a signal handler: end the run at the next main-loop pass (a
    // frame waiting for its paced turn is woken there). A request made before
    // Run (a signal during the engine's start-up) ends the run at its first
    // pass.
    static void RequestTermination();

    // The launch image file for a base name at the backing size (empty when
    // the size has no launch image): 1136 x 640 "-568h@2x.png", 960 x 640
    // "@2x.png", 1024 x 768 and 2048 x 1536 "-Landscape~ipad.png", 480 x 320
    // ".png".
    static std::string LaunchImageName(const char* baseName, uint32_t width, uint32_t height);
    // Phone images (all sizes but the tablets') are portrait and are shown
    // turned a quarter turn.
    static bool IsPortraitLaunchImageSize(uint32_t width, uint32_t height);

    Mode GetMode() const { return mode_; }
    // The launch image shown ("" when none) and its alpha.
    const std::string& GetLaunchImage() const { return splash_; }
    float GetLaunchImageAlpha() const { return splashAlpha_; }

    // A game's shell holds the launch images back (its terms gate decides
    // when they start) and continues with ContinueToImageMode.
    void SetImagesDelayed(bool delayed)
    {
        imagesDelayed_ = delayed;
        NoteGamePaused();
    }
    bool AreImagesDelayed() const { return imagesDelayed_; }
    // Images, else the video, else game-active mode (at once with the
    // options' tap at launch).
    void ContinueToImageMode();

    // --- overlays (main thread) ----------------------------------------------------------
    // A platform screen (an alert, the publisher's screens, the terms gate)
    // takes the key window from the game's, or gives it back: the game
    // pauses under it and resumes after. A second call of the same kind in a
    // row changes nothing.
    void OverlayShown();
    void OverlayHidden();
    bool IsOverlayShown() const { return windowPaused_; }

    // --- push notifications (main thread) ---------------------------------------------------
    // The platform's answers to a push registration: the device token (its
    // bytes), a failure, a notification.
    void DidRegisterForRemoteNotifications(const uint8_t* token, size_t length);
    void DidFailToRegisterForRemoteNotifications(int code, const std::string& description);
    void DidReceiveRemoteNotification();
    // The token as the push registration takes it: two upper-case hexadecimal
    // digits a byte.
    static std::string FormatDeviceToken(const uint8_t* token, size_t length);

    // Another application hands the game a URL; true when it was handled.
    virtual bool HandleOpenURL(const std::string& url);

protected:
    // After the engine's launch (view made, application thread started).
    virtual void OnLaunched() {}
    // Game-active mode: the application thread gets message 9.
    virtual void StartGameActiveMode();
    // Before the application thread stops.
    virtual void OnTerminate() {}
    // After the frames stopped for the background (the cloud store synchronises here).
    virtual void OnEnteredBackground() {}
    // Once per pass of the main loop, on the main thread (the platform's main queue runs here).
    virtual void OnMainLoopPass() {}
    // The view the renderer draws into, before frames are captured: a shell
    // may wrap it (the platform's views over the game's). Takes ownership of
    // inner and answers the view to use.
    virtual GLView* DecorateView(GLView* inner) { return inner; }
    // A touch (phase, x and y from 0 to 1, id) before the game sees it; true
    // when the shell's own views took it.
    virtual bool OnTouchBeforeGame(WindowEventSink::TouchPhase, float, float, uint32_t) { return false; }
    // The application returns to the foreground (before the frames resume).
    virtual void OnEnteringForeground() {}
    // The application became active (after the frames resumed) or is about
    // to become inactive (before they pause).
    virtual void OnBecameActive() {}
    virtual void OnResigningActive() {}
    // Seconds between the idle frames a shell's own views need while the
    // game draws none (0: none). The launch images and the video have theirs.
    virtual double IdleFrameInterval() const { return 0.0; }
    // The device token's text for the push registration.
    virtual void OnDeviceToken(const std::string& /*hexText*/) {}
    // A scripted "store-outcome" line: how the platform's store ends its next
    // payment ("purchased", "failed" or "restored").
    virtual void OnStoreOutcome(const std::string& /*outcome*/) {}
    // A scripted "store-purchase" line: the player buys the product in the
    // platform's store (outside the game); the game hears of it as of any payment.
    virtual void OnStorePurchase(const std::string& /*productId*/) {}
    TovrinRenderer& Renderer() { return renderer_; }
    ApplicationThread& Thread() { return thread_; }
    // Seconds since the run began (main thread).
    double Now() const;

private:
    bool Launch();
    void NoteGamePaused() { gamePaused_.store(!active_ || background_ || windowPaused_ || imagesDelayed_); }
    bool StartInitialImageMode();
    void CleanInitialImageMode();
    bool SetLaunchImage(const char* baseName);
    void TickInitialImageMode(double now);
    void TickInitialImage();
    void OnImageClick();
    bool StartInitialVideoMode();
    void CleanInitialVideoMode();
    void OnVideoClick();
    void OnFinishVideo();
    void UpdateIdleFrames();
    // Waits until the game performs or presents a frame, a termination is
    // requested, or the given second of the run (never longer than a short
    // poll: the window's events and the video's end are looked at then).
    void WaitForLoopEvent(double now, double nextDue);
    void Dispatch(const ScriptedEvent& event);
    void ResignActive();
    void BecomeActive();
    void EnterBackground();
    void EnterForeground();
    void Terminate();

    // WindowEventSink: the window's events (main thread).
    void OnWindowTouch(TouchPhase phase, float x, float y, uint32_t touch) override;
    void OnWindowFocus(bool focused) override;
    void OnWindowKey(int8_t character) override;
    void OnWindowBack() override;
    void OnWindowResized(int width, int height) override;
    void OnWindowShown(bool shown) override;
    void OnWindowMinimized(bool minimized) override;
    void OnWindowClosed() override;

    ApplicationThread& thread_;
    TovrinRenderer& renderer_;
    ShellOptions options_;
    FrameCaptureView* view_ = nullptr;
    LaunchImageView* launchView_ = nullptr;  // inside view_
    WindowGLView* window_ = nullptr;         // the window inside view_, when there is one
    Mode mode_ = MODE_NONE;
    bool active_ = false;
    bool background_ = false;
    bool terminated_ = false;
    bool imagesDelayed_ = false;
    bool windowPaused_ = false;
    // Inactive, in the background, covered or held before the launch (the
    // terms gate): the game's frames stop or have not begun, and a limit in
    // the game's frames counts the platform's frames shown instead (read by
    // the render thread).
    std::atomic<bool> gamePaused_{false};
    int64_t runStartTicks_ = 0;
    double idleInterval_ = 0.0;
    // Signalled by the game's frames, the view's presents and termination
    // requests; the main loop waits on it between passes.
    Semaphore loopWake_{0};
    // Launch images: the current image, its alpha, the fade step and when the
    // next tick is due.
    std::string splash_;
    float splashAlpha_ = 0.0f;
    int splashStep_ = 0;
    double nextSplashTick_ = 0.0;
    // The intro video.
    std::unique_ptr<MoviePlayer> movie_;
    bool videoSkipped_ = false;
};
