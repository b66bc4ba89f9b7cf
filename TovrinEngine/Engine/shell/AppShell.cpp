/*
 * Runs the shell around the game: it checks the options, reads an optional input script, makes the
 * views, starts the application thread and loops until a limit, failure or request ends the run.
 * Each pass delivers due script lines, pumps the window, advances the intro by mode_ and sleeps on
 * loopWake_. The intro goes from launch images to video to the active game, and a missing stage
 * falls through to the next. Touches go to the platform's views first, then to the intro, then to
 * the game's thread. File-level atomics let a signal handler stop the running shell, and Terminate
 * stops the thread.
 */
#include "Engine/shell/AppShell.h"

#include "Engine/shell/ApplicationThread.h"
#include "Engine/shell/FrameCaptureView.h"
#include "Engine/shell/LaunchImageView.h"
#include "Engine/shell/MoviePlayer.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/base/Time.h"
#include "core/profiler/StartupTimeline.h"
#include "platform/gl/FrameImage.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"
#include "script/LuaWrapper.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic because it can be set from a signal handler or another thread while Run polls it at the
// top of each pass.
std::atomic<bool> gTerminationRequested{false};
// The running shell's view, whose frame pacing a termination request wakes.
std::atomic<FrameCaptureView*> gPacedView{nullptr};
// The running shell's main-loop wake, which a termination request signals
// (posting a semaphore is safe in a signal handler).
std::atomic<Semaphore*> gLoopWake{nullptr};

constexpr const char* kSystemVersion = "16.4";

bool FileExists(const std::string& path)
{
    struct stat info {};
    // Follows symbolic links, so a link to a regular file counts, while a folder of that name does
    // not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A whole word as a finite number: "0.5", never "0.5x", "nan" or "inf".
bool ParseFiniteNumber(const std::string& word, double& out)
{
    // strtod skips leading white space by itself, so a word starting with a blank has to be
    // refused before the call.
    if (word.empty() || std::isspace(static_cast<unsigned char>(word[0])))
        return false;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // A character left over at end means the word was not wholly a number. The finite test also
    // catches overflow: "1e999" comes back as infinity.
    if (*end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

std::string FormatNumber(double value)
{
    char text[32];
    // Ten significant digits show any 32-bit frame number in full, without an exponent.
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

}  // namespace

// Returns the reason for the first option refused, or an empty string when all are accepted. Run
// calls it before anything is created.
std::string CheckShellOptions(const ShellOptions& options)
{
    // Negative counts and times mean "no limit"; what is not a number never is one.
    if (!std::isfinite(options.seconds))
        return "the run's seconds are not a finite number";
    // The comparison alone would let NaN through, because every ordered comparison with NaN is
    // false; the finite test is what stops it.
    if (!std::isfinite(options.framesPerSecond) || options.framesPerSecond < 0.0)
        return "the frame rate is not a finite number of at least 0";
    if (!std::isfinite(options.startupDelay) || options.startupDelay < 0.0f)
        return "the start-up delay is not a finite number of at least 0";
    // The same bounds apply to the script's "resize" event, so a scripted size cannot leave the
    // range accepted here.
    if (options.width < 16 || options.height < 16 || options.width > 8192 || options.height > 8192)
        return "the screen size is not between 16 and 8192 pixels a side";
    if (options.platformId < 0 || options.platformId > 5)
        return "the device class is not from 0 to 5";
    return std::string();
}

// Uses the largest unit that divides the count exactly, so the text is never rounded: 1048576
// gives "1 MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
std::string FormatByteLimit(size_t bytes)
{
    char text[32];
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        std::snprintf(text, sizeof(text), "%zu MiB", bytes >> 20);
    else if (bytes >= 1024 && bytes % 1024 == 0)
        std::snprintf(text, sizeof(text), "%zu KiB", bytes >> 10);
    else
        std::snprintf(text, sizeof(text), "%zu bytes", bytes);
    return text;
}

// Reads a whole regular file of at most maxBytes. On failure text is empty and error holds a
// message with the path; on success error is left as it was.
bool ReadOutsideTextFile(const std::string& path, size_t maxBytes, std::string& text, std::string& error)
{
    text.clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the answer holds for the file that
    // will be read even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = "cannot read " + path + ": it is not a regular file (a folder, device or FIFO)";
        return false;
    }
    const std::string tooLarge = "cannot read " + path + ": it is larger than " + FormatByteLimit(maxBytes);
    // Refuses by the reported size before any buffer is allocated; the loop below repeats the test
    // on the bytes really read.
    if (uint64_t(info.st_size) > maxBytes) {
        close(fd);
        error = tooLarge;
        return false;
    }
    // A file that grows while it is read still stops at the limit.
    text.resize(size_t(info.st_size) + 1);
    // The spare byte in the buffer lets an unchanged file reach its end without growing it. With a
    // limit of 100 and a reported size of 60, the buffer starts at 61; if the file has grown, it
    // becomes min(122, 101) = 101, and a 101st byte proves the file too large.
    size_t got = 0;
    while (got <= maxBytes) {
        if (got == text.size())
            text.resize(std::min(text.size() * 2, maxBytes + 1));
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        // A signal interrupted the read before any byte came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The message is built before close, which may change errno.
            error = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            text.clear();
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    if (got > maxBytes) {
        error = tooLarge;
        text.clear();
        return false;
    }
    // Cuts the unused tail, which would otherwise reach the parser as zero bytes.
    text.resize(got);
    return true;
}

// Names the events that need a real window. Run refuses a headless script containing one, since
// Dispatch would silently drop it.
bool IsWindowEvent(const std::string& name)
{
    return name == "click" || name == "drag" || name == "escape" || name == "close";
}

// Parses one event per line: a time or frame, a name, then that event's arguments. It stops at the
// first bad line with path and line number in error; events then already holds the lines before
// it, so a caller must discard the list on false.
bool ReadInputScript(const std::string& path, std::vector<ScriptedEvent>& events, std::string& error)
{
    std::string text;
    if (!ReadOutsideTextFile(path, kMaxInputScriptBytes, text, error))
        return false;
    std::istringstream file(text);
    static const char* const kNames[] = {"down",
                                         "move",
                                         "up",
                                         "cancel",
                                         "tap",
                                         "resign-active",
                                         "become-active",
                                         "background",
                                         "foreground",
                                         "memory-warning",
                                         "cloud-changed",
                                         "terminate",
                                         "key",
                                         "type",
                                         "back",
                                         "resize",
                                         "keyboard",
                                         "flush",
                                         "motion",
                                         "overlay-on",
                                         "overlay-off",
                                         "open-url",
                                         "push-notification",
                                         "click",
                                         "drag",
                                         "escape",
                                         "close",
                                         "store-outcome",
                                         "store-purchase"};
    // Lines run in file order: a line is dispatched no earlier than these.
    double earliestTime = 0.0;
    // Frames and seconds are checked separately, since nothing here relates one to the other.
    // Their order relative to each other is settled when Run delivers the lines.
    double earliestFrame = 0.0;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Blank and comment lines are counted too, so the number in a message matches the file.
        ++number;
        // A '#' starts a comment anywhere in the line, so neither a typed text nor a URL can
        // contain one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string when;
        if (!(words >> when))
            continue;
        ScriptedEvent event;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // The length test comes first and makes the indexed reads valid; the shortest accepted
        // form has three characters, as in "t=0".
        if (when.size() < 3 || (when[0] != 't' && when[0] != 'f') || when[1] != '=') {
            error = where + "expected t=<seconds> or f=<frame>, got '" + when + "'";
            return false;
        }
        event.atFrame = when[0] == 'f';
        // The plus sign makes a time relative to the delivery of the line before: "t=+0.5" is half
        // a second after it.
        event.afterPrevious = !event.atFrame && when[2] == '+';
        // A time that can never come (NaN, infinity) would hold up every line after it.
        if (!ParseFiniteNumber(when.substr(event.afterPrevious ? 3 : 2), event.when) || event.when < 0.0) {
            error = where + "bad time '" + when + "'";
            return false;
        }
        if (event.atFrame) {
            // The last frame a line can wait for: one frame number is the thread's "no frame".
            constexpr double kLastFrame = double(ApplicationThread::kNoFrame - 1);
            // Besides rejecting fractions, the upper bound keeps the later conversion to uint32_t
            // in range and apart from the "no frame" value.
            if (event.when != std::floor(event.when) || event.when > kLastFrame) {
                error = where + "bad frame '" + when + "' (frames are whole numbers from 0 to " +
                        FormatNumber(kLastFrame) + ")";
                return false;
            }
            if (event.when < earliestFrame) {
                error = where + "'" + when + "' goes back before frame " + FormatNumber(earliestFrame) +
                        " of a line above (lines run in file order)";
                return false;
            }
            earliestFrame = event.when;
        } else if (event.afterPrevious) {
            // Relative times add up for the order check: after "t=2" and "t=+0.5" the earliest
            // time is 2.5, so a following "t=2.2" is refused.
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
        // These share the parsing of x and y as fractions of the screen, and are the names whose
        // position is kept in event.x and event.y.
        const bool touchEvent = event.name == "down" || event.name == "move" || event.name == "up" ||
                                event.name == "cancel" || event.name == "tap" || event.name == "click";
        if (touchEvent) {
            std::string xWord, yWord;
            double x = 0.0, y = 0.0;
            if (!(words >> xWord >> yWord) || !ParseFiniteNumber(xWord, x) || !ParseFiniteNumber(yWord, y) || x < 0.0 ||
                x > 1.0 || y < 0.0 || y > 1.0) {
                error = where + "'" + event.name + "' needs x and y between 0 and 1";
                return false;
            }
            event.x = float(x);
            event.y = float(y);
            // A tap or a click is one finger, touch 1; the others name their touch.
            const bool singleTouch = event.name == "tap" || event.name == "click";
            std::string idWord;
            double id = 0.0;
            // The number is parsed as a double, which holds every 32-bit whole number exactly, and
            // its range is checked before the cast, because converting an out-of-range double to
            // uint32_t is undefined.
            if (!singleTouch && (!(words >> idWord) || !ParseFiniteNumber(idWord, id) || id < 0.0 ||
                                 id > 4294967295.0 || id != std::floor(id))) {
                error = where + "'" + event.name + "' needs a touch id (a whole number from 0 to 4294967295)";
                return false;
            }
            event.touch = singleTouch ? 1u : uint32_t(id);
        }
        if (event.name == "drag") {
            // Fills the four values in the order Dispatch reads them: start x, start y, end x, end
            // y.
            for (float& value : event.values) {
                std::string word;
                double coordinate = 0.0;
                if (!(words >> word) || !ParseFiniteNumber(word, coordinate) || coordinate < 0.0 || coordinate > 1.0) {
                    error = where + "'drag' needs two points, x and y between 0 and 1";
                    return false;
                }
                value = float(coordinate);
            }
        } else if (event.name == "key") {
            std::string codeWord;
            double code = 0.0;
            if (!(words >> codeWord) || !ParseFiniteNumber(codeWord, code) || code < 1.0 || code > 127.0 ||
                code != std::floor(code)) {
                error = where + "'key' needs a character code from 1 to 127";
                return false;
            }
            // Stored as a one-character text, so Dispatch can send "key" and "type" through the
            // same loop.
            event.text = std::string(1, char(code));
        } else if (event.name == "type") {
            // Takes the rest of the line, inner and trailing blanks included; only the blanks
            // before the text are skipped. Nothing is then left for the check for extra words.
            std::getline(words >> std::ws, event.text);
            if (event.text.empty()) {
                error = where + "'type' needs a text";
                return false;
            }
        } else if (event.name == "resize") {
            std::string widthWord, heightWord;
            double width = 0.0, height = 0.0;
            if (!(words >> widthWord >> heightWord) || !ParseFiniteNumber(widthWord, width) ||
                !ParseFiniteNumber(heightWord, height) || width != std::floor(width) || height != std::floor(height) ||
                width < 16.0 || height < 16.0 || width > 8192.0 || height > 8192.0) {
                error = where + "'resize' needs a width and a height, whole numbers from 16 to 8192";
                return false;
            }
            // Whole numbers up to 8192 are exact in a float, so the size survives being kept in
            // the shared values array.
            event.values[0] = float(width);
            event.values[1] = float(height);
        } else if (event.name == "keyboard") {
            std::string state;
            if (!(words >> state) || (state != "shown" && state != "hidden")) {
                error = where + "'keyboard' needs 'shown' or 'hidden'";
                return false;
            }
            event.values[0] = state == "shown" ? 1.0f : 0.0f;
        } else if (event.name == "motion") {
            for (float& value : event.values) {
                std::string word;
                double component = 0.0;
                // The finite test alone would still allow numbers too large for a float; the limit
                // of one million in either direction rules them out before the cast.
                if (!(words >> word) || !ParseFiniteNumber(word, component) || std::fabs(component) > 1e6) {
                    error = where + "'motion' needs four finite numbers";
                    return false;
                }
                value = float(component);
            }
        } else if (event.name == "open-url") {
            if (!(words >> event.text)) {
                error = where + "'open-url' needs a URL";
                return false;
            }
        } else if (event.name == "store-purchase") {
            if (!(words >> event.text)) {
                error = where + "'store-purchase' needs a product id";
                return false;
            }
        } else if (event.name == "store-outcome") {
            // Just these three words are accepted, so OnStoreOutcome gets no other text from a
            // script file.
            if (!(words >> event.text) ||
                (event.text != "purchased" && event.text != "failed" && event.text != "restored")) {
                error = where + "'store-outcome' needs 'purchased', 'failed' or 'restored'";
                return false;
            }
        }
        std::string extra;
        // A surplus word is an error rather than ignored, so a line such as "t=1 back 3" does not
        // run with part of it unread.
        if (words >> extra) {
            error = where + "unexpected '" + extra + "' after '" + event.name + "'";
            return false;
        }
        events.push_back(event);
    }
    return true;
}

// Derives screen size and device class from a model text such as "iPad3,1". A text of another
// family, or without a number before the comma, returns the default DeviceModel with the fields
// here left unset.
DeviceModel DescribeDeviceModel(const std::string& model)
{
    DeviceModel device;
    const size_t comma = model.find(',');
    auto generation = [&](size_t familyLength) {
        // The number between the family's name and the comma; 0 when there is none.
        if (comma == std::string::npos || comma <= familyLength)
            return 0;
        int number = 0;
        for (size_t i = familyLength; i < comma; ++i) {
            // The size test runs before the next digit is added, so at most four digits are
            // accepted and the number cannot overflow: at a fifth digit it is already above 999
            // and the result is 0.
            if (!std::isdigit(static_cast<unsigned char>(model[i])) || number > 999)
                return 0;
            number = number * 10 + (model[i] - '0');
        }
        return number;
    };
    if (model.rfind("iPad", 0) == 0) {
        const int number = generation(4);
        if (number <= 0)
            return device;
        device.known = true;
        device.tablet = true;
        device.camera = number >= 2;
        device.scale2Screen = number >= 3;
        device.width = device.scale2Screen ? 2048 : 1024;
        device.height = device.scale2Screen ? 1536 : 768;
        // The class follows from the two flags: number 1 gives 2, number 2 gives 3, and 3 or more
        // gives 4.
        device.deviceClass = !device.camera ? 2 : (device.scale2Screen ? 4 : 3);
        return device;
    }
    const bool phone = model.rfind("iPhone", 0) == 0;
    if (!phone && model.rfind("iPod", 0) != 0)
        return device;
    // The family name's length tells where the digits start: six letters for "iPhone", four for
    // "iPod".
    const int number = generation(phone ? 6 : 4);
    if (number <= 0)
        return device;
    device.known = true;
    // Phones from the third model number and players from the fourth on have
    // a scale-2 screen, from the fifth on the tall one.
    device.scale2Screen = phone ? number >= 3 : number >= 4;
    device.camera = true;
    const bool tallScreen = number >= 5;
    // A phone with number 2 gets 480x320, number 4 gets 960x640 and number 5 gets 1136x640. The
    // tall test matters only once the scale-2 flag is set, which number 5 implies in both
    // families.
    device.width = !device.scale2Screen ? 480 : (tallScreen ? 1136 : 960);
    device.height = !device.scale2Screen ? 320 : 640;
    // Only a phone's own number counts: the rule takes the text without "iPhone".
    if (phone && number > 4)
        device.deviceClass = 5;
    else
        device.deviceClass = device.scale2Screen ? 1 : 0;
    return device;
}

// Keeps references to the thread and the renderer, so both must outlive the shell.
AppShell::AppShell(ApplicationThread& thread, TovrinRenderer& renderer)
    : thread_(thread), renderer_(renderer), movie_(std::make_unique<MoviePlayer>())
{
}

AppShell::~AppShell()
{
    // The global pointers are withdrawn before the view is deleted and before the shell's
    // semaphore goes away with its members, so a later termination request finds null and skips
    // them.
    gPacedView.store(nullptr);
    gLoopWake.store(nullptr);
    delete view_;
}

// Sets the flag before waking anything, so a loop that wakes up because of this call already sees
// the request. Run does the actual shutdown; this call returns without waiting for it.
void AppShell::RequestTermination()
{
    gTerminationRequested.store(true);
    // A script that runs on (a loop, a runaway pattern) stops at its next step.
    LuaWrapper::RequestInterrupt();
    if (FrameCaptureView* view = gPacedView.load())
        view->StopPacing();
    if (Semaphore* wake = gLoopWake.load())
        wake->Signal();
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

// Covers the phone-sized screens from LaunchImageName; the two tablet sizes use the "-Landscape"
// file and return false.
bool AppShell::IsPortraitLaunchImageSize(uint32_t width, uint32_t height)
{
    return (width == 1136 && height == 640) || (width == 960 && height == 640) || (width == 480 && height == 320);
}

std::string AppShell::FormatDeviceToken(const uint8_t* token, size_t length)
{
    std::string text;
    text.reserve(length * 2);
    // Room for two hexadecimal digits and the terminating zero; the bytes 0x0A 0xFF become "0AFF".
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", token[i]);
        text += digits;
    }
    return text;
}

double AppShell::Now() const
{
    // Seconds since Run began. Script times, the intro's schedule and the time limit all use this
    // clock.
    return (Time::Now() - Time(runStartTicks_)).ToSecondsPrecise();
}

// Carries out one whole run and returns its exit code: 2 when the options or script are refused, 1
// when the launch, a scene, a shader or a frame save failed or the run stalled, and 0 otherwise.
int AppShell::Run(const ShellOptions& options)
{
    options_ = options;
    runStartTicks_ = Time::Now().ticks_;
    // The shader manager is global and its count may already be above zero, so the run reports
    // only the difference from here.
    const uint32_t shaderFailuresBefore = gShaderManager.GetShaderFailures();
    const std::string refused = CheckShellOptions(options_);
    if (!refused.empty()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: %s", refused.c_str());
        return 2;
    }
    // The script is read and checked before anything starts.
    std::vector<ScriptedEvent> script = options_.input;
    if (!options_.inputScript.empty()) {
        // A script file replaces the events given in the options; the two are not merged.
        script.clear();
        std::string error;
        if (!ReadInputScript(options_.inputScript, script, error)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: %s", error.c_str());
            return 2;
        }
    }
    // Clicks, drags, the Escape key and the close button go through the
    // window's event queue: there is none headless.
    if (!options_.window)
        for (const ScriptedEvent& event : script)
            if (IsWindowEvent(event.name)) {
                gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: the input script's '%s' needs a window (--window)",
                                     event.name.c_str());
                return 2;
            }
    // Frame-keyed lines count the game's own frames: the game is held at the
    // next such line's frame until its events are posted, and they reach the
    // game at exactly that frame however late this thread comes to them.
    const auto holdAtNextFrameLine = [&](size_t from) {
        // Looks past time-keyed lines to the next frame-keyed one, so the hold is in place well
        // before that line's turn. With none left, kNoFrame is passed.
        uint32_t frame = ApplicationThread::kNoFrame;
        for (size_t i = from; i < script.size(); ++i)
            if (script[i].atFrame) {
                frame = uint32_t(script[i].when);
                break;
            }
        thread_.HoldFramesAt(frame);
    };
    // Set before Launch starts the application thread, so the game cannot run past the first frame
    // line before its hold exists.
    holdAtNextFrameLine(0);
    if (!Launch())
        return 1;

    size_t nextEvent = 0;
    double lastDispatch = 0.0;  // when the line before nextEvent was delivered
    bool stalled = false;
    while (!terminated_) {
        // Taken once per pass, so the script, the intro and the time limit judge by the same
        // moment.
        const double now = Now();
        // Read before the frames: a hold released by then was released by
        // the game's first frame, so this pass's main-queue work includes
        // what the game posted before it.
        const bool limitHeld = view_->IsLimitHeld();
        const uint32_t frames = view_->GetLimitedFrameCount();
        // Until the game runs its frames (a screen of the shell's own, the
        // launch images) the presented frames count.
        const uint32_t gameFrames = thread_.GetFrameCount();
        const uint32_t scriptFrames = gameFrames > 0 ? gameFrames : view_->GetPresentCount();
        if (gTerminationRequested.load()) {
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "AppShell: termination requested");
            break;
        }
        // Leaves through the normal shutdown below, where the failure is read again for the exit
        // code.
        if (thread_.HasStartupFailed())
            break;
        const size_t firstEvent = nextEvent;
        while (nextEvent < script.size()) {
            const ScriptedEvent& event = script[nextEvent];
            const double since = event.afterPrevious ? lastDispatch : 0.0;
            // The first line that is not due stops the pass, so a later line waits even if its own
            // time has come. After a line delivered at 2.1 s, "t=+0.5" is due at 2.6 s.
            const bool due = event.atFrame ? double(scriptFrames) >= event.when : now >= since + event.when;
            if (!due)
                break;
            // Holds for what this one Dispatch posts and is reset right after, so later window
            // events are not tied to the frame.
            thread_.SetInputFrame(event.atFrame ? uint32_t(event.when) : ApplicationThread::kNoFrame);
            Dispatch(event);
            thread_.SetInputFrame(ApplicationThread::kNoFrame);
            // Counted from when the event was delivered: delivering a
            // lifecycle event waits for the application thread, which can
            // take long on a loaded machine, and a following "t=+" line must
            // still come its full interval after it.
            lastDispatch = Now();
            ++nextEvent;
        }
        // Moved on only after the pass has posted all its due lines; releasing the game earlier
        // could let it run past a frame whose events are still on their way.
        if (nextEvent != firstEvent)
            holdAtNextFrameLine(nextEvent);
        if (window_)
            window_->PumpEvents(*this);
        // A hook in each pass, run after the script and the window have had their turn.
        OnMainLoopPass();
        if (mode_ == MODE_IMAGES)
            TickInitialImageMode(now);
        // The movie player's playback-did-finish notification.
        if (mode_ == MODE_VIDEO && movie_->HasPlayedToEnd(now)) {
            // The end of the video takes the same route as a touch, so whichever comes first
            // starts the game and the other is ignored.
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: the intro video played to its end");
            StartupTimeline::Mark("intro video ended");
            OnVideoClick();
        }
        UpdateIdleFrames();
        // A game that is paused, in the background or covered draws no
        // first frame soon: the limit counts the frames shown meanwhile.
        if (limitHeld && (!active_ || background_ || windowPaused_))
            view_->ReleaseLimitHold();
        // Compares the count read at the top of the pass, not a fresh one, so work done for the
        // last counted frame has had this pass to be handled. A negative limit turns the test off.
        if (options_.frames >= 0 && frames >= uint32_t(options_.frames) && !limitHeld)
            break;
        if (options_.seconds >= 0.0 && now >= options_.seconds)
            break;
        // An inactive game presents no frames; headless, only the script
        // could bring it back.
        if (options_.frames >= 0 && !window_ && nextEvent == script.size() && (!active_ || background_) &&
            view_->GetLimitedFrameCount() < uint32_t(options_.frames)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "AppShell: the game is %s and no scripted event is left to bring it back: "
                                 "ending the run after %u of %d frames",
                                 background_ ? "in the background" : "inactive", view_->GetLimitedFrameCount(),
                                 options_.frames);
            // Remembered for the exit code: without this the run would wait for frames that cannot
            // come.
            stalled = true;
            break;
        }
        // The large number stands for "nothing due", leaving the poll interval to bound the wait.
        double nextDue = options_.seconds >= 0.0 ? options_.seconds : 1e30;
        // A frame-keyed line adds no deadline here, because its moment is announced by the frame
        // wake rather than by the clock.
        if (nextEvent < script.size() && !script[nextEvent].atFrame)
            nextDue =
                std::min(nextDue, (script[nextEvent].afterPrevious ? lastDispatch : 0.0) + script[nextEvent].when);
        if (mode_ == MODE_IMAGES)
            nextDue = std::min(nextDue, nextSplashTick_);
        WaitForLoopEvent(now, nextDue);
    }
    const bool failed = thread_.HasStartupFailed();
    // Comes before the totals below, so frames and failures are counted after the thread has been
    // stopped.
    Terminate();
    const uint32_t sceneFailures = thread_.GetSceneFailures();
    if (sceneFailures > 0)
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: %u of the scenes asked for could not be loaded (see above)",
                             sceneFailures);
    const uint32_t shaderFailures = gShaderManager.GetShaderFailures() - shaderFailuresBefore;
    if (shaderFailures > 0)
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "AppShell: %u shaders did not compile or link: what they draw is missing (see above)",
                             shaderFailures);
    const int saveFailures = view_->GetFrameSaveFailures();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "AppShell: %u frames presented, %d saved", view_->GetPresentCount(),
                    view_->GetFramesSaved());
    if (saveFailures > 0)
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: %d of the frames to save in %s could not be written",
                             saveFailures, options_.dumpFolder.c_str());
    // A request that came before the run (a signal during the start-up) ended
    // this one; the next run starts without it.
    gTerminationRequested.store(false);
    return failed || stalled || saveFailures > 0 || sceneFailures > 0 || shaderFailures > 0 ? 1 : 0;
}

// Creates the view, initialises it and starts the application thread (message 8).
bool AppShell::Launch()
{
    GLView* inner = nullptr;
    if (options_.window) {
        // Kept in window_ as well as inner: window_ is for events, while inner is the base of the
        // view chain built below.
        window_ = CreateWindowGLView(int(options_.width), int(options_.height), "Tessary");
        window_->SetKeepPresentedFrames(options_.dumpEvery > 0);
        inner = window_;
    } else {
        inner = CreateHeadlessGLView(int(options_.width), int(options_.height));
    }
    // The view's depth buffer: none where the device keeps depth of its own
    // (a high-end platform with hardware depth), else with the stencil the
    // renderer asks for.
    if (inner)
        inner->SetDepthStencilRequest(!(options_.platformId >= 3 && gShaderManager.UsesHardwareDepth()),
                                      renderer_.WantsViewStencil());
    if (!inner || !inner->Initialize()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: cannot create the GL view: %s",
                             inner ? inner->GetLastError() : "no view");
        delete inner;
        // window_ points at the object just deleted when a window was asked for, so it must not
        // keep the address.
        window_ = nullptr;
        return false;
    }
    if (!window_)
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Window just shown: headless view %ux%u", options_.width,
                        options_.height);
    StartupTimeline::Mark("GL view made");
    // The launch images lie over the game's view, the platform's views over both.
    launchView_ = new LaunchImageView(inner);
    // Presented frames enter at the outermost view, which counts, saves and paces them; the
    // platform's own views sit between it and the launch images.
    view_ = new FrameCaptureView(DecorateView(launchView_));
    view_->SetFrameDump(options_.dumpEvery, options_.dumpFolder);
    view_->SetFrameRate(options_.framesPerSecond);
    view_->SetFrameLimit(options_.frames);
    if (options_.framesFromGame && options_.frames >= 0) {
        // Both callbacks read members of this shell, so the view and the thread must not call them
        // after it is gone.
        view_->CountLimitInGameFrames([this]() { return renderer_.GetFramesCompleted(); },
                                      [this]() { return gamePaused_.load(); });
        thread_.StopFramesAfterRendered(uint32_t(options_.frames),
                                        [this]() { return view_->GetPausedFramesCounted(); });
    }
    view_->SetPresentWake(&loopWake_);
    thread_.SetFrameWake(&loopWake_);
    // Published only now that the view and its wake are connected; a request made earlier still
    // sets the flag, which Run reads on its first pass.
    gLoopWake.store(&loopWake_);
    gPacedView.store(view_);
    renderer_.SetView(view_);
    renderer_.SetFastGPU(options_.fastGPU);
    active_ = true;
    NoteGamePaused();

    // The view's init: the game's input is blocked until the first scene is in.
    thread_.SetStartupDelay(options_.startupDelay);
    thread_.BeginInitialization(options_.width, options_.height, kSystemVersion, options_.platformId);
    // The game's rendering stays off during the intro and is turned on by StartGameActiveMode.
    renderer_.SetRenderingEnabled(false);
    // The hook runs before imagesDelayed_ is read, so a delay set there takes effect.
    // ContinueToImageMode must then be called later, or the intro and the game do not start.
    OnLaunched();
    if (!imagesDelayed_)
        ContinueToImageMode();
    return true;
}

void AppShell::ContinueToImageMode()
{
    imagesDelayed_ = false;
    NoteGamePaused();
    if (options_.skipIntro) {
        // The tap came before anything showed: the images and the video end
        // before they begin, as a touch during the first image ends both.
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                        "AppShell: the player's tap at launch skips the launch images and the intro video");
        // Marks the video as dealt with, so a later OnVideoClick does nothing.
        videoSkipped_ = true;
        OnFinishVideo();
        return;
    }
    // Each stage reports whether it could start, so without images the video is tried, and without
    // the video the game becomes active at once.
    if (!StartInitialImageMode() && !StartInitialVideoMode())
        StartGameActiveMode();
}

// --- launch images ------------------------------------------------------------------------

bool AppShell::StartInitialImageMode()
{
    // The first image starts fully opaque, as step 0 is a fade-out.
    splashAlpha_ = 1.0f;
    splashStep_ = 0;
    if (!SetLaunchImage(kLaunchImages[0])) {
        CleanInitialImageMode();
        return false;
    }
    // "Default" holds for its second from now, whenever the images start.
    nextSplashTick_ = Now() + kLaunchImageHoldSeconds;
    // Set only once an image is up, so the cleaning after a failed start above does not report
    // images that were not shown.
    mode_ = MODE_IMAGES;
    return true;
}

void AppShell::CleanInitialImageMode()
{
    splash_.clear();
    if (launchView_)
        launchView_->Clear();
    // The function may be called when no images show, as OnFinishVideo does; the mode then belongs
    // to another stage and is left alone.
    if (mode_ != MODE_IMAGES)
        return;
    mode_ = MODE_NONE;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: the launch images were shown over %u frames",
                    launchView_ ? launchView_->GetBlendedCount() : 0u);
}

// Shows the image of that base name at the backing size at the current
// alpha; false when the size has no launch image or the file is missing or
// unreadable.
bool AppShell::SetLaunchImage(const char* baseName)
{
    // Cleared before the checks, so any failure leaves splash_ empty, which TickInitialImage takes
    // as the end of the sequence.
    splash_.clear();
    if (launchView_)
        launchView_->Clear();
    const std::string name = LaunchImageName(baseName, options_.width, options_.height);
    if (name.empty()) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: no launch image for a %ux%u screen", options_.width,
                        options_.height);
        return false;
    }
    const std::string path = std::string(GetBundlePath()) + "/" + name;
    if (!FileExists(path)) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: no launch image %s", name.c_str());
        return false;
    }
    auto image = std::make_shared<FrameImage>();
    if (!image->LoadPNG(path.c_str())) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "AppShell: the launch image %s cannot be read", name.c_str());
        return false;
    }
    splash_ = name;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: launch image %s", name.c_str());
    if (launchView_) {
        // The alpha goes in before the image, so a new image that should start invisible does not
        // appear for a frame at the previous strength.
        launchView_->SetAlpha(splashAlpha_);
        launchView_->SetImage(std::move(image), IsPortraitLaunchImageSize(options_.width, options_.height));
    }
    return true;
}

// The ticks of the launch images due by now, each on its own schedule, so a
// slow pass of the main loop does not slow the fades down.
void AppShell::TickInitialImageMode(double now)
{
    // Catches up one tick at a time: a pass that comes three ticks late runs three. The mode is
    // tested again each time because a tick may end the sequence.
    while (mode_ == MODE_IMAGES && now >= nextSplashTick_)
        TickInitialImage();
}

// One tick of the launch images: fade out "Default", fade in and out
// "Dravensol", then "ExtraSplash"; a missing image ends the sequence.
void AppShell::TickInitialImage()
{
    // Advances from the planned time, not from the present one, so lateness does not add up.
    nextSplashTick_ += kLaunchImageTickSeconds;
    bool ended = splash_.empty();
    // Even steps fade out and odd steps fade in: 0 takes "Default" away, 1 and 2 bring the second
    // image and remove it, 3 and 4 do so with the third. An empty splash_ jumps to -1 and ends the
    // sequence.
    switch (ended ? -1 : splashStep_) {
    case -1: break;
    case 0:
    case 2:
    case 4:
        splashAlpha_ -= kLaunchImageFadeStep;
        if (splashAlpha_ > 0.0f)
            break;
        splashAlpha_ = 0.0f;
        // The alpha is already 0 here, so the next image is loaded invisible and the following odd
        // step raises it. Leaving step 0 loads index 1, leaving step 2 loads index 2, and step 4
        // has no successor.
        if (splashStep_ == 4 || !SetLaunchImage(kLaunchImages[splashStep_ == 0 ? 1 : 2]))
            ended = true;
        else
            ++splashStep_;
        break;
    default:
        splashAlpha_ += kLaunchImageFadeStep;
        if (splashAlpha_ >= 1.0f) {
            splashAlpha_ = 1.0f;
            ++splashStep_;
            // The tick length was already added on entry, so subtracting it here makes the pause
            // before the fade-out exactly the hold time.
            nextSplashTick_ += kLaunchImageHoldSeconds - kLaunchImageTickSeconds;
        }
        break;
    }
    if (launchView_)
        launchView_->SetAlpha(splashAlpha_);
    if (!ended)
        return;
    CleanInitialImageMode();
    // While the start is delayed, the next stage is left to ContinueToImageMode.
    if (imagesDelayed_)
        return;
    if (!StartInitialVideoMode())
        StartGameActiveMode();
}

// A touch during the images skips them and the video.
void AppShell::OnImageClick()
{
    CleanInitialImageMode();
    OnFinishVideo();
}

// --- the intro video -------------------------------------------------------------------------

bool AppShell::StartInitialVideoMode()
{
    const std::string path = std::string(GetBundlePath()) + "/" + kIntroVideo;
    // A movie that is already open is not opened again; a failed opening returns false, and the
    // caller goes straight to the game.
    if (!movie_->IsOpen() && !movie_->Open(path)) {
        CleanInitialVideoMode();
        return false;
    }
    videoSkipped_ = false;
    // The player's view covers the game's while it plays; it has no picture here.
    if (launchView_) {
        auto black = std::make_shared<FrameImage>(1, 1);
        // Sets the single pixel's alpha byte to opaque, so the image hides what lies under it.
        black->Pixels()[3] = 255;
        // The image sequence ends with an alpha of 0, at which the cover would be invisible.
        launchView_->SetAlpha(1.0f);
        launchView_->SetImage(std::move(black), false);
    }
    movie_->Play(Now());
    StartupTimeline::Mark("intro video starts");
    // When the shell is inactive at this point the movie is held at its start, and BecomeActive
    // resumes it.
    if (!active_)
        movie_->Pause(Now());
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "AppShell: intro video %s playing (%.2f s; no picture on this platform)", kIntroVideo,
                    movie_->GetDuration());
    mode_ = MODE_VIDEO;
    return true;
}

void AppShell::CleanInitialVideoMode()
{
    movie_->Stop();
    // The mode test keeps a call from another stage from clearing an image that is not the
    // video's.
    if (launchView_ && mode_ == MODE_VIDEO)
        launchView_->Clear();
    if (mode_ == MODE_VIDEO)
        mode_ = MODE_NONE;
}

// A touch during the video, or its end: only the first counts.
void AppShell::OnVideoClick()
{
    // A touch and the end of playback can both arrive; without this the game would be started
    // twice.
    if (videoSkipped_)
        return;
    videoSkipped_ = true;
    OnFinishVideo();
}

void AppShell::OnFinishVideo()
{
    // Cleans both stages, whichever was running, so every way out of the intro reaches the game
    // with the cover gone and the movie stopped.
    CleanInitialImageMode();
    CleanInitialVideoMode();
    StartGameActiveMode();
}

void AppShell::StartGameActiveMode()
{
    mode_ = MODE_GAME_ACTIVE;
    renderer_.SetRenderingEnabled(true);
    // Frames of the intro and of the wait for the game must not use up the run's limit, so it is
    // held until the renderer completes a frame. Run releases the hold itself if the game is
    // paused.
    if (options_.frames >= 0)
        view_->HoldLimitUntilGameFrame([this]() { return renderer_.GetFramesCompleted(); });
    thread_.CompleteInitialization();
    // An inactive shell skips this, and the later BecomeActive makes the request instead.
    if (active_)
        thread_.RequestActivation(false);
}

// While the launch images show, and while a shell's own views need them, the
// renderer presents idle frames (the video has no picture to show here).
void AppShell::WaitForLoopEvent(double now, double nextDue)
{
    // A window's events are only seen by polling it; headless, every event
    // of the run wakes the loop and the poll only bounds a missed one.
    const double poll = window_ ? 0.002 : 0.02;
    // With a line due in 5 ms a headless run waits 5 ms instead of 20; a deadline already past
    // gives a negative result and no wait at all.
    const double wait = std::min(poll, nextDue - now);
    if (wait > 0.0)
        loopWake_.TimedWait(float(wait));
    // Whatever else was signalled meanwhile is looked at by the same pass.
    while (loopWake_.TryWait()) {}
}

void AppShell::UpdateIdleFrames()
{
    double interval = IdleFrameInterval();
    if (mode_ == MODE_IMAGES)
        interval = kLaunchImageTickSeconds;
    // Called in each pass, so the renderer is told only about a change. Exact comparison works
    // because the stored value is a copy of the one sent before.
    if (interval == idleInterval_)
        return;
    idleInterval_ = interval;
    renderer_.SetIdlePresentInterval(interval);
}

// --- events ------------------------------------------------------------------------------------

void AppShell::Dispatch(const ScriptedEvent& event)
{
    const std::string& name = event.name;
    if (name == "down" || name == "move" || name == "up" || name == "cancel" || name == "tap") {
        // Both "up" and "cancel" count as an end for the platform's views; the game, further down,
        // is told them apart.
        const auto phase = name == "move" ? TOUCH_MOVED : (name == "down" || name == "tap") ? TOUCH_BEGAN : TOUCH_ENDED;
        if (OnTouchBeforeGame(phase, event.x, event.y, event.touch)) {
            // A tap is two phases, so a view that took the beginning also gets the end and is not
            // left with a finger down.
            if (name == "tap")
                OnTouchBeforeGame(TOUCH_ENDED, event.x, event.y, event.touch);
            return;
        }
    }
    // The touch that skips the intro is used up here and does not reach the game as a press.
    if ((name == "down" || name == "tap") && mode_ == MODE_IMAGES) {
        OnImageClick();
        return;
    }
    if ((name == "down" || name == "tap") && mode_ == MODE_VIDEO) {
        OnVideoClick();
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
        // Both halves are posted in one go, the beginning first, with the same place and touch
        // number.
        thread_.PostTouchBegan(event.x, event.y, event.touch);
        thread_.PostTouchEnded(event.x, event.y, event.touch);
    } else if (name == "click") {
        // Where the window is now: it may have been resized since the start.
        if (window_)
            window_->PostMouseClick(int(event.x * float(window_->GetWidth())),
                                    int(event.y * float(window_->GetHeight())));
    } else if (name == "drag") {
        // Fractions become pixels of the window's present size: 0.25 across a window 1024 wide is
        // pixel 256.
        if (window_) {
            const float width = float(window_->GetWidth());
            const float height = float(window_->GetHeight());
            window_->PostMouseDrag(int(event.values[0] * width), int(event.values[1] * height),
                                   int(event.values[2] * width), int(event.values[3] * height));
        }
    } else if (name == "escape") {
        if (window_)
            window_->PostEscapeKey();
    } else if (name == "close") {
        if (window_)
            window_->PostCloseRequest();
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
        // Sent one byte at a time, in order, so a character that takes several bytes in UTF-8
        // arrives as several key events.
        for (char character : event.text)
            thread_.PostKeyChar(int8_t(character));
    } else if (name == "back") {
        thread_.PostBackPressed();
    } else if (name == "resize") {
        // Uses the handler of a real window resize, so options_ follows the scripted size too.
        OnWindowResized(int(event.values[0]), int(event.values[1]));
    } else if (name == "keyboard") {
        thread_.PostKeyboardShown(event.values[0] != 0.0f);
    } else if (name == "flush") {
        thread_.PostRendererFlush();
    } else if (name == "motion") {
        thread_.PostDeviceMotion(event.values);
    } else if (name == "overlay-on") {
        OverlayShown();
    } else if (name == "overlay-off") {
        OverlayHidden();
    } else if (name == "open-url") {
        HandleOpenURL(event.text);
    } else if (name == "push-notification") {
        DidReceiveRemoteNotification();
    } else if (name == "store-outcome") {
        OnStoreOutcome(event.text);
    } else if (name == "store-purchase") {
        OnStorePurchase(event.text);
    } else if (name == "terminate") {
        // Only raises the request: other lines already due are still delivered in this pass, and
        // the loop ends at the top of the next.
        RequestTermination();
    }
}

void AppShell::ResignActive()
{
    // A focus loss and a scripted event can both report the same change; the second is ignored,
    // which keeps deactivation and activation requests paired.
    if (!active_)
        return;
    // The hook runs while active_ is still true and the game has not yet been asked to stop.
    OnResigningActive();
    active_ = false;
    NoteGamePaused();
    movie_->Pause(Now());
    thread_.RequestDeactivation(true);
    thread_.PauseSound();
}

void AppShell::BecomeActive()
{
    if (active_)
        return;
    active_ = true;
    NoteGamePaused();
    // Undoes ResignActive: sound and movie go on before the game is asked to run again, and the
    // hook follows at the end.
    thread_.ResumeSound();
    movie_->Resume(Now());
    thread_.RequestActivation(true);
    OnBecameActive();
}

void AppShell::EnterBackground()
{
    // Kept apart from active_, since a window can lose focus without being minimised; Run treats
    // the game as paused when either flag says so.
    background_ = true;
    NoteGamePaused();
    thread_.RequestDeactivation(false);
    OnEnteredBackground();
}

void AppShell::EnterForeground()
{
    background_ = false;
    NoteGamePaused();
    // The hook comes before the activation request, so what it prepares is ready when the game is
    // asked to go on.
    OnEnteringForeground();
    thread_.RequestActivation(false);
}

void AppShell::OverlayShown()
{
    // A repeated notice must not ask for a second deactivation, as OverlayHidden requests a single
    // activation in return.
    if (windowPaused_)
        return;
    windowPaused_ = true;
    NoteGamePaused();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: a platform screen covers the game");
    thread_.RequestDeactivation(true);
}

void AppShell::OverlayHidden()
{
    if (!windowPaused_)
        return;
    windowPaused_ = false;
    NoteGamePaused();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: the platform screen over the game is gone");
    thread_.RequestActivation(true);
}

bool AppShell::HandleOpenURL(const std::string& url)
{
    // Logs the length and not the URL itself, whose text may carry private data. Returning false
    // tells the caller the URL was not handled.
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "AppShell: no handler for the URL given (%zu characters)",
                    url.size());
    return false;
}

void AppShell::DidRegisterForRemoteNotifications(const uint8_t* token, size_t length)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] Device token received (%d).", int(length));
    // The log above gets just the length; the token itself goes to the hook as hexadecimal text.
    OnDeviceToken(FormatDeviceToken(token, length));
}

void AppShell::DidFailToRegisterForRemoteNotifications(int code, const std::string& description)
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Push] Failed to register for push notifications. Error: %d (%s)",
                    code, description.c_str());
}

void AppShell::DidReceiveRemoteNotification()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] Notification received.");
}

void AppShell::Terminate()
{
    // May be called more than once; the first call does the work and its flag also ends Run's
    // loop.
    if (terminated_)
        return;
    terminated_ = true;
    active_ = false;
    movie_->Stop();
    // Nothing waits for a paced frame on the way out.
    if (view_)
        view_->StopPacing();
    renderer_.SetIdlePresentInterval(0.0);
    // Keeps the remembered interval equal to the one just sent, which UpdateIdleFrames compares
    // against.
    idleInterval_ = 0.0;
    // The hook runs while the application thread still exists; the deactivation and the stop come
    // after it, in that order.
    OnTerminate();
    thread_.RequestDeactivation(false);
    thread_.Stop();
}

// --- window events ----------------------------------------------------------------------

void AppShell::OnWindowTouch(TouchPhase phase, float x, float y, uint32_t touch)
{
    // Follows the order used for scripted touches: the platform's views first, then the intro,
    // then the game. Any phase other than began or moved is posted as an end.
    if (OnTouchBeforeGame(phase, x, y, touch))
        return;
    if (phase == TOUCH_BEGAN && mode_ == MODE_IMAGES) {
        OnImageClick();
        return;
    }
    if (phase == TOUCH_BEGAN && mode_ == MODE_VIDEO) {
        OnVideoClick();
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

void AppShell::OnWindowBack()
{
    thread_.PostBackPressed();
}

void AppShell::OnWindowResized(int width, int height)
{
    // Drops empty sizes, and negative ones would turn into huge numbers in the unsigned
    // conversion.
    if (width <= 0 || height <= 0)
        return;
    // Remembered because the launch images are chosen by options_ size, so one loaded after a
    // resize fits the new screen.
    options_.width = uint32_t(width);
    options_.height = uint32_t(height);
    thread_.PostResize(uint32_t(width), uint32_t(height));
}

void AppShell::OnWindowShown(bool shown)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, shown ? "Window just shown: %s" : "Window just hidden: %s",
                    "Tessary");
}

void AppShell::OnWindowFocus(bool focused)
{
    // Focus drives the active state and minimising the background state, so a minimised window
    // that also loses focus needs both to come back.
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
    // Takes the same path as a signal. The close arrives inside PumpEvents, so the shutdown is
    // left to Run, which finishes the current pass first.
    RequestTermination();
}
