#include "Engine/AppShell.h"

#include "Engine/ApplicationThread.h"
#include "Engine/FrameCaptureView.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/base/Time.h"
#include "render/TovrinRenderer.h"

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::atomic<bool> gTerminationRequested{false};
// The running shell's view, whose frame pacing a termination request wakes.
std::atomic<FrameCaptureView*> gPacedView{nullptr};

constexpr double kSplashTickSeconds = 1.0 / 60.0;
constexpr float kSplashFadeStep = 0.02f;
constexpr const char* kSystemVersion = "16.4";

bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A whole word as a finite number: "0.5", never "0.5x", "nan" or "inf".
bool ParseFiniteNumber(const std::string& word, double& out)
{
    if (word.empty() || std::isspace(static_cast<unsigned char>(word[0])))
        return false;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

void SleepSeconds(double seconds)
{
    timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

std::string CheckShellOptions(const ShellOptions& options)
{
    // Negative counts and times mean "no limit"; what is not a number never is one.
    if (!std::isfinite(options.seconds))
        return "the run's seconds are not a finite number";
    if (!std::isfinite(options.framesPerSecond) || options.framesPerSecond < 0.0)
        return "the frame rate is not a finite number of at least 0";
    if (!std::isfinite(options.startupDelay) || options.startupDelay < 0.0f)
        return "the start-up delay is not a finite number of at least 0";
    if (options.width < 16 || options.height < 16 || options.width > 8192 || options.height > 8192)
        return "the screen size is not between 16 and 8192 pixels a side";
    if (options.platformId < 0 || options.platformId > 5)
        return "the device class is not from 0 to 5";
    return std::string();
}

bool ReadInputScript(const std::string& path, std::vector<ScriptedEvent>& events, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    static const char* const kNames[] = {"down", "move", "up", "cancel", "tap", "resign-active", "become-active",
                                         "background", "foreground", "memory-warning", "cloud-changed",
                                         "terminate", "key", "type"};
    // Lines run in file order: a line is dispatched no earlier than these.
    double earliestTime = 0.0;
    double earliestFrame = 0.0;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string when;
        if (!(words >> when))
            continue;
        ScriptedEvent event;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (when.size() < 3 || (when[0] != 't' && when[0] != 'f') || when[1] != '=') {
            error = where + "expected t=<seconds> or f=<frame>, got '" + when + "'";
            return false;
        }
        event.atFrame = when[0] == 'f';
        event.afterPrevious = !event.atFrame && when[2] == '+';
        // A time that can never come (NaN, infinity) would hold up every line after it.
        if (!ParseFiniteNumber(when.substr(event.afterPrevious ? 3 : 2), event.when) || event.when < 0.0) {
            error = where + "bad time '" + when + "'";
            return false;
        }
        if (event.atFrame) {
            if (event.when < earliestFrame) {
                error = where + "'" + when + "' goes back before frame " + FormatNumber(earliestFrame) +
                        " of a line above (lines run in file order)";
                return false;
            }
            earliestFrame = event.when;
        } else if (event.afterPrevious) {
            earliestTime += event.when;
        } else {
            if (event.when < earliestTime) {
                error = where + "'" + when + "' goes back before " + FormatNumber(earliestTime) +
                        " s, when the lines above are due at the earliest (lines run in file order)";
                return false;
            }
            earliestTime = event.when;
        }
        if (!(words >> event.name)) {
            error = where + "missing event";
            return false;
        }
        bool known = false;
        for (const char* name : kNames)
            known = known || event.name == name;
        if (!known) {
            error = where + "unknown event '" + event.name + "'";
            return false;
        }
        const bool touchEvent = event.name == "down" || event.name == "move" || event.name == "up" ||
                                event.name == "cancel" || event.name == "tap";
        if (touchEvent) {
            std::string xWord, yWord;
            double x = 0.0, y = 0.0;
            if (!(words >> xWord >> yWord) || !ParseFiniteNumber(xWord, x) || !ParseFiniteNumber(yWord, y) ||
                x < 0.0 || x > 1.0 || y < 0.0 || y > 1.0) {
                error = where + "'" + event.name + "' needs x and y between 0 and 1";
                return false;
            }
            event.x = float(x);
            event.y = float(y);
            std::string idWord;
            double id = 0.0;
            if (event.name != "tap" && (!(words >> idWord) || !ParseFiniteNumber(idWord, id) || id < 0.0 ||
                                        id > 4294967295.0 || id != std::floor(id))) {
                error = where + "'" + event.name + "' needs a touch id (a whole number from 0 to 4294967295)";
                return false;
            }
            event.touch = uint32_t(id);
            if (event.name == "tap")
                event.touch = 1;
        }
        if (event.name == "key") {
            std::string codeWord;
            double code = 0.0;
            if (!(words >> codeWord) || !ParseFiniteNumber(codeWord, code) || code < 1.0 || code > 127.0 ||
                code != std::floor(code)) {
                error = where + "'key' needs a character code from 1 to 127";
                return false;
            }
            event.text = std::string(1, char(code));
        } else if (event.name == "type") {
            std::getline(words >> std::ws, event.text);
            if (event.text.empty()) {
                error = where + "'type' needs a text";
                return false;
            }
        }
        std::string extra;
        if (words >> extra) {
            error = where + "unexpected '" + extra + "' after '" + event.name + "'";
            return false;
        }
        events.push_back(event);
    }
    return true;
}

AppShell::AppShell(ApplicationThread& thread, TovrinRenderer& renderer) : thread_(thread), renderer_(renderer) {}

AppShell::~AppShell()
{
    gPacedView.store(nullptr);
    delete view_;
}

void AppShell::RequestTermination()
{
    gTerminationRequested.store(true);
    if (FrameCaptureView* view = gPacedView.load())
        view->StopPacing();
}

std::string AppShell::LaunchImageName(const char* baseName, uint32_t width, uint32_t height)
{
    const char* suffix = nullptr;
    if (width == 1136 && height == 640)
        suffix = "-568h@2x.png";
    else if (width == 960 && height == 640)
        suffix = "@2x.png";
    else if ((width == 1024 && height == 768) || (width == 2048 && height == 1536))
        suffix = "-Landscape~ipad.png";
    else if (width == 480 && height == 320)
        suffix = ".png";
    return suffix ? std::string(baseName) + suffix : std::string();
}

int AppShell::Run(const ShellOptions& options)
{
    options_ = options;
    gTerminationRequested.store(false);
    const std::string refused = CheckShellOptions(options_);
    if (!refused.empty()) {
        gConsole.PrintErrorf(0, "AppShell: %s", refused.c_str());
        return 2;
    }
    // The script is read and checked before anything starts.
    std::vector<ScriptedEvent> script = options_.input;
    if (!options_.inputScript.empty()) {
        script.clear();
        std::string error;
        if (!ReadInputScript(options_.inputScript, script, error)) {
            gConsole.PrintErrorf(0, "AppShell: %s", error.c_str());
            return 2;
        }
    }
    if (!Launch())
        return 1;

    size_t nextEvent = 0;
    double lastDispatch = 0.0;  // when the line before nextEvent was dispatched
    bool stalled = false;
    const Time start = Time::Now();
    while (!terminated_) {
        const double now = (Time::Now() - start).ToSecondsPrecise();
        const uint32_t frames = view_->GetPresentCount();
        if (gTerminationRequested.load()) {
            gConsole.Printf(SEVERITY_PRINT, 0, "AppShell: termination requested");
            break;
        }
        if (thread_.HasStartupFailed())
            break;
        while (nextEvent < script.size()) {
            const ScriptedEvent& event = script[nextEvent];
            const double since = event.afterPrevious ? lastDispatch : 0.0;
            const bool due = event.atFrame ? double(frames) >= event.when : now >= since + event.when;
            if (!due)
                break;
            Dispatch(event);
            lastDispatch = now;
            ++nextEvent;
        }
        if (window_)
            window_->PumpEvents(*this);
        OnMainLoopPass();
        if (mode_ == MODE_IMAGES)
            TickInitialImageMode(now);
        if (options_.frames >= 0 && frames >= uint32_t(options_.frames))
            break;
        if (options_.seconds >= 0.0 && now >= options_.seconds)
            break;
        // An inactive game presents no frames; headless, only the script
        // could bring it back.
        if (options_.frames >= 0 && !window_ && nextEvent == script.size() && (!active_ || background_) &&
            view_->GetPresentCount() < uint32_t(options_.frames)) {
            gConsole.PrintErrorf(0,
                                 "AppShell: the game is %s and no scripted event is left to bring it back: "
                                 "ending the run after %u of %d frames",
                                 background_ ? "in the background" : "inactive", view_->GetPresentCount(),
                                 options_.frames);
            stalled = true;
            break;
        }
        SleepSeconds(0.002);
    }
    const bool failed = thread_.HasStartupFailed();
    Terminate();
    const int saveFailures = view_->GetFrameSaveFailures();
    gConsole.Printf(SEVERITY_PRINT, 0, "AppShell: %u frames presented, %d saved", view_->GetPresentCount(),
                    view_->GetFramesSaved());
    if (saveFailures > 0)
        gConsole.PrintErrorf(0, "AppShell: %d of the frames to save in %s could not be written", saveFailures,
                             options_.dumpFolder.c_str());
    return failed || stalled || saveFailures > 0 ? 1 : 0;
}

// Creates the view, initialises it and starts the application thread (message 8).
bool AppShell::Launch()
{
    GLView* inner = nullptr;
    if (options_.window) {
        window_ = CreateWindowGLView(int(options_.width), int(options_.height), "Tessary");
        window_->SetKeepPresentedFrames(options_.dumpEvery > 0);
        inner = window_;
    } else {
        inner = CreateHeadlessGLView(int(options_.width), int(options_.height));
    }
    if (!inner || !inner->Initialize()) {
        gConsole.PrintErrorf(0, "AppShell: cannot create the GL view: %s", inner ? inner->GetLastError() : "no view");
        delete inner;
        window_ = nullptr;
        return false;
    }
    view_ = new FrameCaptureView(DecorateView(inner));
    view_->SetFrameDump(options_.dumpEvery, options_.dumpFolder);
    view_->SetFrameRate(options_.framesPerSecond);
    view_->SetFrameLimit(options_.frames);
    gPacedView.store(view_);
    renderer_.SetView(view_);
    active_ = true;

    // The view's init: the game's input is blocked until the first scene is in.
    thread_.SetStartupDelay(options_.startupDelay);
    thread_.BeginInitialization(options_.width, options_.height, kSystemVersion, options_.platformId);
    renderer_.SetRenderingEnabled(false);
    OnLaunched();
    if (!imagesDelayed_)
        ContinueToImageMode();
    return true;
}

void AppShell::ContinueToImageMode()
{
    imagesDelayed_ = false;
    if (!StartInitialImageMode() && !StartInitialVideoMode())
        StartGameActiveMode();
}

bool AppShell::StartInitialImageMode()
{
    splash_ = LaunchImageName("Default", options_.width, options_.height);
    if (splash_.empty() || !FileExists(std::string(GetBundlePath()) + "/" + splash_)) {
        splash_.clear();
        return false;
    }
    gConsole.Printf(SEVERITY_INFO, 0, "AppShell: launch image %s", splash_.c_str());
    splashAlpha_ = 1.0f;
    splashStep_ = 0;
    nextSplashTick_ = 1.0;
    mode_ = MODE_IMAGES;
    return true;
}

// One tick of the launch images: fade out "Default", fade in and out
// "Dravensol", then "ExtraSplash"; a missing image ends the sequence.
void AppShell::TickInitialImageMode(double now)
{
    if (now < nextSplashTick_)
        return;
    nextSplashTick_ = now + kSplashTickSeconds;
    auto showNext = [this](const char* name) {
        splash_ = LaunchImageName(name, options_.width, options_.height);
        if (splash_.empty() || !FileExists(std::string(GetBundlePath()) + "/" + splash_))
            return false;
        gConsole.Printf(SEVERITY_INFO, 0, "AppShell: launch image %s", splash_.c_str());
        return true;
    };
    bool ended = false;
    switch (splashStep_) {
    case 0:
    case 2:
    case 4:
        splashAlpha_ -= kSplashFadeStep;
        if (splashAlpha_ > 0.0f)
            break;
        splashAlpha_ = 0.0f;
        if (splashStep_ == 4 || !showNext(splashStep_ == 0 ? "Dravensol" : "ExtraSplash"))
            ended = true;
        else
            ++splashStep_;
        break;
    default:
        splashAlpha_ += kSplashFadeStep;
        if (splashAlpha_ >= 1.0f) {
            splashAlpha_ = 1.0f;
            ++splashStep_;
            nextSplashTick_ = now + 1.0;
        }
        break;
    }
    if (!ended)
        return;
    splash_.clear();
    mode_ = MODE_NONE;
    if (imagesDelayed_)
        return;
    if (!StartInitialVideoMode())
        StartGameActiveMode();
}

bool AppShell::StartInitialVideoMode()
{
    // No movie player exists here: the intro video counts as played at once.
    const std::string video = std::string(GetBundlePath()) + "/Start.mp4";
    gConsole.Printf(SEVERITY_INFO, 0, "AppShell: no movie player on this platform; the intro video %s",
                    FileExists(video) ? "Start.mp4 counts as finished" : "Start.mp4 is not in the bundle");
    return false;
}

void AppShell::OnFinishVideo()
{
    splash_.clear();
    StartGameActiveMode();
}

void AppShell::StartGameActiveMode()
{
    mode_ = MODE_GAME_ACTIVE;
    renderer_.SetRenderingEnabled(true);
    thread_.CompleteInitialization();
    if (active_)
        thread_.RequestActivation(false);
}

void AppShell::Dispatch(const ScriptedEvent& event)
{
    const std::string& name = event.name;
    if (name == "down" || name == "move" || name == "up" || name == "cancel" || name == "tap") {
        const auto phase = name == "move" ? TOUCH_MOVED : (name == "down" || name == "tap") ? TOUCH_BEGAN : TOUCH_ENDED;
        if (OnTouchBeforeGame(phase, event.x, event.y, event.touch)) {
            if (name == "tap")
                OnTouchBeforeGame(TOUCH_ENDED, event.x, event.y, event.touch);
            return;
        }
    }
    if ((name == "down" || name == "tap") && (mode_ == MODE_IMAGES || mode_ == MODE_VIDEO)) {
        // A touch during the launch images skips them and the video.
        OnFinishVideo();
        return;
    }
    if (name == "down") {
        thread_.PostTouchBegan(event.x, event.y, event.touch);
    } else if (name == "move") {
        thread_.PostTouchMoved(event.x, event.y, event.touch);
    } else if (name == "up") {
        thread_.PostTouchEnded(event.x, event.y, event.touch);
    } else if (name == "cancel") {
        thread_.PostTouchCancelled(event.x, event.y, event.touch);
    } else if (name == "tap") {
        thread_.PostTouchBegan(event.x, event.y, event.touch);
        thread_.PostTouchEnded(event.x, event.y, event.touch);
    } else if (name == "resign-active") {
        ResignActive();
    } else if (name == "become-active") {
        BecomeActive();
    } else if (name == "background") {
        EnterBackground();
    } else if (name == "foreground") {
        EnterForeground();
    } else if (name == "memory-warning") {
        thread_.PostMemoryWarning();
    } else if (name == "cloud-changed") {
        thread_.PostCloudDataChanged();
    } else if (name == "key" || name == "type") {
        for (char character : event.text)
            thread_.PostKeyChar(int8_t(character));
    } else if (name == "terminate") {
        RequestTermination();
    }
}

void AppShell::ResignActive()
{
    if (!active_)
        return;
    active_ = false;
    thread_.RequestDeactivation(true);
    thread_.PauseSound();
}

void AppShell::BecomeActive()
{
    if (active_)
        return;
    active_ = true;
    thread_.ResumeSound();
    thread_.RequestActivation(true);
}

void AppShell::EnterBackground()
{
    background_ = true;
    thread_.RequestDeactivation(false);
    OnEnteredBackground();
}

void AppShell::EnterForeground()
{
    background_ = false;
    OnEnteringForeground();
    thread_.RequestActivation(false);
}

void AppShell::Terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    active_ = false;
    // Nothing waits for a paced frame on the way out.
    if (view_)
        view_->StopPacing();
    OnTerminate();
    thread_.RequestDeactivation(false);
    thread_.Stop();
}

// --- window events ----------------------------------------------------------------------

void AppShell::OnWindowTouch(TouchPhase phase, float x, float y, uint32_t touch)
{
    if (OnTouchBeforeGame(phase, x, y, touch))
        return;
    if (phase == TOUCH_BEGAN && (mode_ == MODE_IMAGES || mode_ == MODE_VIDEO)) {
        OnFinishVideo();
        return;
    }
    if (phase == TOUCH_BEGAN)
        thread_.PostTouchBegan(x, y, touch);
    else if (phase == TOUCH_MOVED)
        thread_.PostTouchMoved(x, y, touch);
    else
        thread_.PostTouchEnded(x, y, touch);
}

void AppShell::OnWindowKey(int8_t character)
{
    thread_.PostKeyChar(character);
}

void AppShell::OnWindowFocus(bool focused)
{
    if (focused)
        BecomeActive();
    else
        ResignActive();
}

void AppShell::OnWindowMinimized(bool minimized)
{
    if (minimized)
        EnterBackground();
    else
        EnterForeground();
}

void AppShell::OnWindowClosed()
{
    RequestTermination();
}
