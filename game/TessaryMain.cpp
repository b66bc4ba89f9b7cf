// tessary: the game. The shell starts the application thread the way the
// phone's platform would (launch, game start, frames, termination) and the
// engine runs the demo content it finds in the data folder.

#include "Engine/composition/Modules.h"
#include "Engine/loop/Game.h"
#include "Engine/shell/AppShell.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/base/Sanitizers.h"
#include "core/config/GameConfig.h"
#include "core/files/DataMounts.h"
#include "core/math/RandomGenerator.h"
#include "core/profiler/StartupTimeline.h"
#include "core/text/NumberText.h"
#include "core/threads/ProgramEnding.h"
#include "game/GameApplication.h"
#include "game/GameClasses.h"
#include "game/bindings/GameScriptFunctions.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/launch/LumeretSocialUI.h"
#include "game/launch/TessaryAppDelegate.h"
#include "game/launch/TessaryApplicationThread.h"
#include "game/launch/TessaryLaunch.h"
#include "game/mission/MissionEndHost.h"
#include "game/scorecenter/ScoreCenterEntry.h"
#include "net/NetSessionRun.h"
#include "platform/services/AudioOutput.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/GameServices.h"
#include "platform/services/LaunchSettings.h"
#include "script/LuaWrapper.h"
#include "sound/AudioDevice.h"
#include "sound/SoundEngine.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kProductTitle = "Tessary";

// The game's delegate, for the engine's whole life.
GameApplication gApplication;
// What a level's end card asks of the game.
MissionEndHost gMissionEndHost;

struct Options {
    ShellOptions shell;
    ModuleOptions modules;
    TessaryLaunchOptions launch;
    bool directories = false;
    int logLevel = SEVERITY_PRINT;
    std::string logFile;
    std::string audioOut;
    std::string eventLog;
    std::string arena;
    std::string scene;
    bool menus = false;
    std::string level;
    bool scoreCentre = false;
    std::string scoreService;
    bool continueSaved = false;
    bool fixedStep = false;
    bool squadInvulnerable = false;
    double quitAfterMission = -1.0;
    bool seedGiven = false;
    uint32_t seed = 0;
    float frameTime = 0.0f;
    std::string script;
    bool servicesReport = false;
    bool help = false;
    std::string error;
    bool netSession = false;
    NetSessionRunOptions net;
};

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: tessary [options]\n"
                 "Plays the game headless (or in a window with --window): the logo and the menus over the menu\n"
                 "scene, or the scene --scene names (--scene Demo: the demo battle).\n"
                 "\n"
                 "Options:\n"
                 "  --data DIR          the game's data folder (default: the packed demo next to the program)\n"
                 "  --documents DIR     the player's folder for settings and saves\n"
                 "                      (default: $XDG_DATA_HOME/Tessary)\n"
                 "  --directories       read the data folder's directories instead of its container files\n"
                 "  --window            play in a desktop window instead of headless (needs a display: refused\n"
                 "                      without DISPLAY or WAYLAND_DISPLAY unless SDL_VIDEODRIVER names a driver)\n"
                 "  --host PORT         host a multiplayer session on the UDP port (no game): answers a\n"
                 "                      client's reliable calls, ends when the client has left\n"
                 "  --join HOST:PORT    join that host (no game), send reliable calls, leave once answered\n"
                 "  --frames N          quit after N presented frames (at least the game's first one); with\n"
                 "                      --fixed-step or --frame-time, N frames of the game: the frames shown\n"
                 "                      before its first (launch images, video) are not counted\n"
                 "  --seconds S         quit after S seconds (default 5 when no --frames is given; a --window\n"
                 "                      run plays until its window is closed)\n"
                 "  --fps F             present at most F frames per second (default: as fast as possible)\n"
                 "  --size WxH          screen size in pixels (default 1280x720)\n"
                 "  --platform ID       device class 0-5 (default 0, or the device model's)\n"
                 "  --device-model M    the device's hardware model (iPhone5,2, iPad3,1, iPod4,1): its device\n"
                 "                      class and, without --size, its screen size (which shows the launch images)\n"
                 "  --dump-every N      save every Nth frame as a PNG into the dump folder\n"
                 "  --dump-folder DIR   where frames go (default ./frames)\n"
                 "  --device DIR        the device's own folder: iCloud store, keychain, preferences\n"
                 "                      (default: $XDG_DATA_HOME/TessaryDevice)\n"
                 "  --launch-settings F the launch's settings file, at most 64 KiB (default: settings/Launch.json\n"
                 "                      in the data)\n"
                 "  --social-host URL   the publisher's social host (http only to this machine), in place of the\n"
                 "                      launch settings' one\n"
                 "  --social-page NAME  show the social host's page NAME (profile, friends, news) over the game\n"
                 "  --offers-host URL   the publisher's offers host (http only to this machine), in place of the\n"
                 "                      launch settings' one; its ready offers show as tiles over the game\n"
                 "  --profile FILTER    show the profiler panels of the counters whose names contain FILTER\n"
                 "  --input FILE        scripted touches and lifecycle events, at most 1 MiB (see docs/game-runs.md)\n"
                 "  --no-startup-delay  start the engine at once instead of after 1 s\n"
                 "  --skip-intro        the player's tap at launch: skip the launch images and the intro video as a\n"
                 "                      touch does (the terms screen still asks first); the game starts as soon\n"
                 "                      as its first scene is ready\n"
                 "  --fast-gpu          treat the GPU as one that affords the zoom blur (as the phone's fast GPUs\n"
                 "                      do): the scene's zoom blur is drawn at quality levels above 2\n"
                 "  --log-level L       lowest severity printed: 0 debug ... 4 error (default 2)\n"
                 "  --log-file FILE     also append every log line to FILE (a regular file or a device)\n"
                 "  --audio-out FILE    write what the game plays into FILE (16-bit stereo WAV, 44100 Hz)\n"
                 "                      instead of the audio device\n"
                 "  --event-log FILE    write the battle's events into FILE (a regular file, emptied first), one\n"
                 "                      line per event with its logic step\n"
                 "  --arena NAME        after the first scene, play the scene NAME as an endless arena (DemoArena)\n"
                 "  --scene NAME        start in the scene NAME (Demo: the demo battle) instead of the front end;\n"
                 "                      --level, --arena and --continue play their own scene\n"
                 "  --menus             the front end: logo, start menu and mission selector over the menu scene,\n"
                 "                      a level's end panel leading back to them; what a launch without --scene,\n"
                 "                      --level, --arena or --continue plays\n"
                 "  --level NAME        after the first scene, play the level list's level of scene NAME\n"
                 "                      (DemoMission); the event log ends with how it ended and its score\n"
                 "  --score-centre      open the score centre over the first scene\n"
                 "  --score-service URL the score service's address (http://host:port; default: the launch settings')\n"
                 "  --continue          after the first scene, continue the saved level of --documents from its\n"
                 "                      last checkpoint (a --level starts afresh when nothing is saved)\n"
                 "  --fixed-step        one logic step of 1/15 s per frame, whatever the wall clock: with --seed\n"
                 "                      a headless run plays as fast as the machine can and repeats exactly\n"
                 "  --quit-after-mission S  end the run S seconds (game time) after the level was won or lost\n"
                 "  --squad-invulnerable  the squad's units take no damage (a debugging switch)\n"
                 "  --seed N            start the game's random numbers from N (0 to 4294967295)\n"
                 "  --frame-time S      count every frame as S seconds (0.001 to 0.2) instead of the wall clock;\n"
                 "                      with --seed, runs repeat step for step\n"
                 "  --script FILE       start the Lua scripting layer and run FILE once the first scene is\n"
                 "                      loaded: a file of this machine (at most 4 MiB) or a path in the game data\n"
                 "                      (common/scripts/Demo is the demo's)\n"
                 "  --services-report   print what the game services hold for the player of --documents\n"
                 "                      (achievements with their shares, leaderboards with their best scores)\n"
                 "                      and quit\n"
                 "  --help              show this text\n"
                 "\n"
                 "Files named by the options are read only when they are regular files; the outputs are never\n"
                 "a FIFO or a folder. SIGINT, SIGTERM and SIGHUP end the run cleanly (a second one at once).\n"
                 "Exit status: 0 a clean run; 1 the engine could not start, or something the run was asked for\n"
                 "could not be done (frames or log lines not written, a level, arena or script not there);\n"
                 "2 options, files or folders refused before anything started; 3 the game's own data did not\n"
                 "all read (a damaged data folder: errors on the data channel, the run went on without it).\n");
}

// The whole text as a finite decimal number from low to high: never "nan",
// "inf", "0x10", "5x" or " 5".
bool ParseNumber(const char* text, double low, double high, double& out)
{
    return ParseFiniteNumberText(text, low, high, out);
}

// A count: decimal digits alone, from low to high ("2.5", "1e3" and "0x10"
// are refused, not read as something else).
bool ParseWholeNumber(const char* text, double low, double high, double& out)
{
    uint64_t value = 0;
    if (!ParseWholeNumberText(text, uint64_t(low), uint64_t(high), value))
        return false;
    out = double(value);
    return true;
}

// "WxH" with both sides from 16 to 8192 and nothing after them.
bool ParseSize(const char* text, uint32_t& width, uint32_t& height)
{
    auto side = [](const char*& at, uint32_t& out) {
        if (!std::isdigit(static_cast<unsigned char>(*at)))
            return false;
        char* end = nullptr;
        const unsigned long value = std::strtoul(at, &end, 10);
        at = end;
        if (value < 16 || value > 8192)
            return false;
        out = uint32_t(value);
        return true;
    };
    const char* at = text;
    return side(at, width) && *at++ == 'x' && side(at, height) && !*at;
}

std::string ProgramFolder(const char* argv0)
{
    char path[4096] = "";
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe = length > 0 ? std::string(path, size_t(length)) : std::string(argv0);
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool framesGiven = false;
    bool platformGiven = false;
    bool sizeGiven = false;
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        const std::string arg = argv[i];
        // An empty value is refused, never taken as the option not given.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                options.error = "option " + arg + " needs a value";
                return nullptr;
            }
            if (!*argv[i + 1]) {
                options.error = "option " + arg + " needs a value that is not empty";
                return nullptr;
            }
            return argv[++i];
        };
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--data") {
            if (const char* v = value())
                options.shell.bundleFolder = v;
        } else if (arg == "--documents") {
            if (const char* v = value())
                options.shell.documentsFolder = v;
        } else if (arg == "--directories") {
            options.directories = true;
        } else if (arg == "--window") {
            options.shell.window = true;
        } else if (arg == "--frames" || arg == "--seconds" || arg == "--fps" || arg == "--platform" ||
                   arg == "--dump-every" || arg == "--log-level") {
            const char* v = value();
            if (!v)
                break;
            const double high = arg == "--platform" ? 5 : (arg == "--log-level" ? 4 : 1e9);
            const bool count = arg != "--seconds" && arg != "--fps";
            if (count ? !ParseWholeNumber(v, 0, high, number) : !ParseNumber(v, 0, high, number)) {
                options.error = arg + " expects " + (count ? "a whole number" : "a number") + " from 0 to " +
                                std::to_string(int(high)) + ", got '" + v + "'";
                break;
            }
            if (arg == "--frames") {
                options.shell.frames = int(number);
                framesGiven = true;
            } else if (arg == "--seconds") {
                options.shell.seconds = number;
            } else if (arg == "--fps") {
                options.shell.framesPerSecond = number;
            } else if (arg == "--platform") {
                options.shell.platformId = int(number);
                platformGiven = true;
            } else if (arg == "--dump-every") {
                options.shell.dumpEvery = int(number);
            } else {
                options.logLevel = int(number);
            }
        } else if (arg == "--size") {
            const char* v = value();
            if (v && !ParseSize(v, options.shell.width, options.shell.height))
                options.error = "--size expects WxH between 16 and 8192, got '" + std::string(v) + "'";
            sizeGiven = true;
        } else if (arg == "--device-model") {
            if (const char* v = value()) {
                options.shell.deviceModel = v;
                if (!DescribeDeviceModel(v).known)
                    options.error = "--device-model expects a model such as iPhone5,2, iPad3,1 or iPod4,1, got '" +
                                    std::string(v) + "'";
            }
        } else if (arg == "--dump-folder") {
            if (const char* v = value())
                options.shell.dumpFolder = v;
        } else if (arg == "--input") {
            if (const char* v = value())
                options.shell.inputScript = v;
        } else if (arg == "--no-startup-delay") {
            options.shell.startupDelay = 0.0f;
        } else if (arg == "--skip-intro") {
            options.shell.skipIntro = true;
        } else if (arg == "--fast-gpu") {
            options.shell.fastGPU = true;
        } else if (arg == "--device") {
            if (const char* v = value())
                options.launch.deviceFolder = v;
        } else if (arg == "--launch-settings") {
            if (const char* v = value())
                options.launch.launchSettingsPath = v;
        } else if (arg == "--offers-host") {
            if (const char* v = value())
                options.launch.offersHost = v;
        } else if (arg == "--social-host") {
            if (const char* v = value())
                options.launch.socialHost = v;
        } else if (arg == "--social-page") {
            if (const char* v = value())
                options.launch.socialPage = v;
        } else if (arg == "--profile") {
            if (const char* v = value())
                options.modules.profileFilter = v;
        } else if (arg == "--log-file") {
            if (const char* v = value())
                options.logFile = v;
        } else if (arg == "--audio-out") {
            if (const char* v = value())
                options.audioOut = v;
        } else if (arg == "--event-log") {
            if (const char* v = value())
                options.eventLog = v;
        } else if (arg == "--arena") {
            if (const char* v = value())
                options.arena = v;
        } else if (arg == "--scene") {
            if (const char* v = value())
                options.scene = v;
        } else if (arg == "--menus") {
            options.menus = true;
        } else if (arg == "--level") {
            if (const char* v = value())
                options.level = v;
        } else if (arg == "--score-centre") {
            options.scoreCentre = true;
        } else if (arg == "--score-service") {
            if (const char* v = value())
                options.scoreService = v;
        } else if (arg == "--continue") {
            options.continueSaved = true;
        } else if (arg == "--fixed-step") {
            options.fixedStep = true;
        } else if (arg == "--squad-invulnerable") {
            options.squadInvulnerable = true;
        } else if (arg == "--quit-after-mission") {
            const char* v = value();
            if (!v)
                break;
            if (!ParseNumber(v, 0, 600, number)) {
                options.error = "--quit-after-mission expects seconds from 0 to 600, got '" + std::string(v) + "'";
                break;
            }
            options.quitAfterMission = number;
        } else if (arg == "--seed" || arg == "--frame-time") {
            const char* v = value();
            if (!v)
                break;
            const bool seed = arg == "--seed";
            if (seed ? !ParseWholeNumber(v, 0, 4294967295.0, number) : !ParseNumber(v, 0.001, 0.2, number)) {
                options.error =
                    arg +
                    (seed ? " expects a whole number from 0 to 4294967295" : " expects seconds from 0.001 to 0.2") +
                    ", got '" + v + "'";
                break;
            }
            if (seed) {
                options.seedGiven = true;
                options.seed = uint32_t(number);
            } else {
                options.frameTime = float(number);
            }
        } else if (arg == "--services-report") {
            options.servicesReport = true;
        } else if (arg == "--host" || arg == "--join") {
            const char* v = value();
            if (!v)
                break;
            options.netSession = true;
            options.net.host = arg == "--host";
            if (!ParseNetAddress(v, !options.net.host, options.net.address, options.net.port)) {
                options.error = arg + (options.net.host ? " expects a port from 1 to 65535" : " expects HOST:PORT") +
                                ", got '" + v + "'";
                break;
            }
        } else if (arg == "--script") {
            if (const char* v = value())
                options.script = v;
        } else {
            options.error = "unknown option '" + arg + "'";
        }
    }
    // Without a scene of its own a launch goes through the front end.
    if (options.scene.empty() && options.level.empty() && options.arena.empty() && !options.continueSaved)
        options.menus = true;
    if (options.error.empty() && options.menus && !options.scene.empty())
        options.error = "--menus starts the front end's own scene; --scene cannot be given with it";
    if (options.error.empty() && options.fixedStep && options.frameTime > 0.0f)
        options.error = "--fixed-step counts every frame as one step's time; --frame-time cannot be given with it";
    // A run on a stepped clock repeats to the step: its frame limit leaves
    // out the launch's frames, whose number follows the wall clock.
    options.shell.framesFromGame = options.fixedStep || options.frameTime > 0.0f;
    // A window is played by hand: it runs until it is closed.
    if (!framesGiven && options.shell.seconds < 0.0 && !options.shell.window)
        options.shell.seconds = 5.0;
    // The device model decides what --platform and --size leave open.
    if (const DeviceModel device = DescribeDeviceModel(options.shell.deviceModel); device.known) {
        if (!platformGiven)
            options.shell.platformId = device.deviceClass;
        if (!sizeGiven) {
            options.shell.width = device.width;
            options.shell.height = device.height;
        }
        // A tablet's device answers as one: the publisher SDK shows its tablet layout.
        if (device.tablet) {
            DeviceInfo& info = DeviceInfo::Current();
            info.idiom = DeviceInfo::IDIOM_PAD;
            info.screenWidthPoints = 768.0f;
            info.screenHeightPoints = 1024.0f;
            info.screenScale = device.scale2Screen ? 2.0f : 1.0f;
        }
    }
    if (options.shell.bundleFolder.empty()) {
        const std::string build = ProgramFolder(argv[0]) + "/..";
        options.shell.bundleFolder = build + (options.directories ? "/data" : "/pack");
    }
    options.modules.bundleFolder = options.shell.bundleFolder;
    options.modules.documentsFolder = options.shell.documentsFolder;
    options.modules.containerFiles = !options.directories;
    return options;
}

// The game services' database of the player's documents, as text.
int PrintServicesReport(const std::string& documentsFolder)
{
    const std::string documents = documentsFolder.empty() ? std::string(GetDefaultDocumentsPath()) : documentsFolder;
    GameServices services(GameServices::DefaultPath(documents));
    if (!services.OpenForReading()) {
        std::fprintf(stderr, "tessary: no game services database at %s: %s\n", services.GetPath().c_str(),
                     services.GetOpenError().c_str());
        return 1;
    }
    std::printf("game services %s (schema %d), local player %s\n", services.GetPath().c_str(),
                services.GetSchemaVersion(), services.GetPlayerId());
    if (access((services.GetPath() + ".damaged").c_str(), F_OK) == 0)
        std::printf("a damaged database is kept beside it as %s.damaged\n", services.GetPath().c_str());
    const std::vector<GameServicesAchievement> achievements = services.LoadAchievements();
    std::printf("achievements: %zu\n", achievements.size());
    for (const GameServicesAchievement& achievement : achievements)
        std::printf("  %s %.1f%%%s\n", achievement.identifier.c_str(), achievement.percent,
                    achievement.completed ? " completed" : "");
    const std::vector<GameServicesScore> scores = services.LoadScores();
    std::printf("leaderboards: %zu\n", scores.size());
    for (const GameServicesScore& score : scores)
        std::printf("  %s best %lld (%d %s)\n", score.leaderboard.c_str(), static_cast<long long>(score.value),
                    score.reports, score.reports == 1 ? "score" : "scores");
    return 0;
}

// The longest start-up script read from this machine's files.
constexpr size_t kMaxScriptBytes = size_t(4) << 20;

// A --host or --join session reads it between its passes.
std::atomic<bool> gNetSessionStop{false};

extern "C" void OnTerminationSignal(int number)
{
    // The first signal ends the run cleanly; a second one ends it at once,
    // whatever the run waits on.
    static volatile sig_atomic_t received = 0;
    if (received) {
        static const char kLine[] = "tessary: a second signal: ending at once\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
        _exit(128 + number);
    }
    received = 1;
    gNetSessionStop.store(true);
    // No wait on another thread holds the end up for long (a queue that
    // stays full, a thread that does not answer).
    RequestProgramEnding();
    AppShell::RequestTermination();
}

void WriteToStandardError(const char* text)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

// The signals the fault report below covers, with the names it prints.
struct FaultSignal {
    int number;
    const char* name;
};
constexpr FaultSignal kFaultSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};

// A fault (a bad address, an illegal instruction, an arithmetic trap, an
// abort: the C library stops the program when it finds its heap damaged)
// ends the run as it would anyway, with the signal's status, but first leaves on
// standard error the signal, the thread it hit and the call stack
// (module+offset frames: `addr2line -f -C -e build/game/tessary OFFSET`).
// Log lines the console's thread had not written yet are lost with the
// process: the report comes after them in time, not in the output.
extern "C" void OnFaultSignal(int number)
{
    char thread[17] = {};
    prctl(PR_GET_NAME, thread, 0, 0, 0);
    char line[160];
    const char* name = "a signal";
    for (const FaultSignal& fault : kFaultSignals)
        if (fault.number == number)
            name = fault.name;
    std::snprintf(line, sizeof(line), "tessary: crashed with %s on the thread \"%s\"; its call stack:\n", name, thread);
    WriteToStandardError(line);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The default action then ends the process with the signal's status.
    std::signal(number, SIG_DFL);
    raise(number);
}

void InstallFaultReport()
{
    if (kSanitizerReportsFaults)
        return;
    // backtrace() loads its unwinder on first use: not inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = OnFaultSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const FaultSignal& fault : kFaultSignals)
        sigaction(fault.number, &action, nullptr);
}

// SIGINT, SIGTERM and SIGHUP end the run; a write to a closed pipe or past a
// file size limit fails with its error (reported) instead of killing the game.
void InstallSignalHandlers()
{
    InstallFaultReport();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits is interrupted by the signal.
    action.sa_flags = 0;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// A thread the system cannot create (too little memory or too many
// threads): the engine's own threads report it and the run ends with status
// 1, but a library thread (std::thread) throws. The run cannot go on without
// it either: it ends with the reason and status 1 instead of an abort.
[[noreturn]] void OnUncaughtException()
{
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "tessary: a thread could not be started (%s): the run ends\n", error.what());
            std::fflush(stderr);
            _exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

// Why an output path cannot be written without waiting or replacing what is
// not ours: empty when it is missing (to be made) or a regular file, or a
// character device where devices are allowed (the log's /dev/null).
std::string CheckOutputPath(const std::string& path, bool devicesAllowed)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    if (S_ISREG(info.st_mode) || (devicesAllowed && S_ISCHR(info.st_mode)))
        return std::string();
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (S_ISFIFO(info.st_mode))
        return "it is a FIFO, which would hold the game until read";
    return devicesAllowed ? "it is not a regular file or a device" : "it is not a regular file (a device or socket)";
}

// The log file is opened for appending without waiting; a character device
// (/dev/null, /dev/full) is written like a file, its failures reported.
std::string CheckLogFile(const std::string& path)
{
    std::string why = CheckOutputPath(path, true);
    if (!why.empty())
        return why;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return std::string();
}

// The event log is emptied only once the run starts: here a file it
// replaces is only opened, one it makes is made and removed again.
std::string CheckEventLog(const std::string& path)
{
    std::string why = CheckOutputPath(path, false);
    if (!why.empty())
        return why;
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL), 0644);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    if (!exists)
        unlink(path.c_str());
    return std::string();
}

// The player's folder (made when missing) must take a file: without it the
// player's progress is lost.
std::string CheckDocumentsFolder(const std::string& folder)
{
    std::string path;
    for (size_t at = 0; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        path = folder.substr(0, at);
        if (!path.empty() && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + path + ": " + std::strerror(errno);
    }
    std::string probe = folder + "/.tessary-write-check-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return std::string();
}

// Why a folder could never be made or written, without making anything:
// a part of its path that is no folder, or a missing part whose parent may
// not be written. Empty when nothing is in its way.
std::string CheckFolderCanBeMade(const std::string& folder)
{
    std::string existing;
    for (size_t at = 0; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string path = folder.substr(0, at);
        struct stat info {};
        if (path.empty())
            continue;
        if (stat(path.c_str(), &info) != 0)
            break;
        if (!S_ISDIR(info.st_mode))
            return path == folder ? "it is not a folder" : "cannot make " + folder + ": " + std::strerror(ENOTDIR);
        existing = path;
    }
    if (!existing.empty() && access(existing.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::string();
}

// What the options name outside the game, checked before anything starts;
// the refusal's message, or empty.
std::string CheckOutsideFiles(const Options& options)
{
    if (!options.launch.launchSettingsPath.empty()) {
        const std::string& path = options.launch.launchSettingsPath;
        std::string text, error;
        if (!ReadOutsideTextFile(path, LaunchSettings::kMaxFileBytes, text, error))
            return "--launch-settings: " + error;
        LaunchSettings settings;
        if (!settings.Load(path))
            return "--launch-settings: " + path +
                   " holds no launch settings (a JSON object; see platform/services/LaunchSettings.h)";
    }
    // The page is a name on the social root, never a path or an address.
    if (!options.launch.socialPage.empty() &&
        (options.launch.socialPage.size() > 64 ||
         options.launch.socialPage.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") != std::string::npos))
        return "--social-page: \"" + options.launch.socialPage.substr(0, 64) +
               "\" is no page name (letters, digits, '_' and '-')";
    // A script that is a file of this machine is read as such; any other
    // name is a path in the game data, looked for once the data is mounted.
    if (!options.script.empty()) {
        struct stat info {};
        std::string text, error;
        if (stat(options.script.c_str(), &info) == 0 &&
            !ReadOutsideTextFile(options.script, kMaxScriptBytes, text, error))
            return "--script: " + error;
    }
    if (!options.eventLog.empty()) {
        const std::string why = CheckEventLog(options.eventLog);
        if (!why.empty())
            return "cannot write the event log " + options.eventLog + ": " + why;
    }
    if (!options.logFile.empty()) {
        const std::string why = CheckLogFile(options.logFile);
        if (!why.empty())
            return "cannot write the log file " + options.logFile + ": " + why;
    }
    // Without a display SDL would draw the window offscreen, where no one sees it.
    if (options.shell.window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        return "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set (run without --window "
               "to play headless, or set SDL_VIDEODRIVER=offscreen for a window no one sees)";
    return std::string();
}

// The outputs that lost lines during the run, on the console (which still
// reaches the outputs that work); true when one did.
bool ReportLostOutput(const Options& options)
{
    bool lost = false;
    if (gBattleEventLog.GetLostLines() > 0) {
        gConsole.PrintErrorf(
            CHANNEL_ENGINE, "tessary: writing the event log %s failed (%s): %u of its lines are missing",
            options.eventLog.c_str(), std::strerror(gBattleEventLog.GetWriteError()), gBattleEventLog.GetLostLines());
        lost = true;
    }
    gConsole.Flush();
    const ConsoleOutputFailures console = gConsole.GetOutputFailures();
    if (console.fileLines > 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "tessary: writing the log file %s failed (%s): %u lines are missing from it",
                             options.logFile.c_str(), std::strerror(console.fileError), console.fileLines);
        lost = true;
    }
    if (console.streamLines > 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "tessary: writing the console to stderr failed (%s): %u lines are missing there",
                             std::strerror(console.streamError), console.streamLines);
        lost = true;
    }
    return lost;
}

// The exit status of a run that went on past damaged data of its own.
constexpr int kDamagedDataStatus = 3;

// Errors of the readers of the game's own templates and scenes on the data
// channel: the template list, a template (a mesh among them) or a scene's
// record did not read, and the run went on without it. (The channel also
// carries the player's files and the writes, which fail runs of their own.)
std::atomic<uint32_t> gDataErrors{0};

// The console sink's capture (its thread): counts those lines.
void CountDataErrors(void*, int severity, int channel, const char* text)
{
    static const char* const kReaders[] = {"TemplateRegistry: ", "EntityTemplate: ", "BinaryScene: ",
                                           "Unable to find template!", "Unable to load template entity"};
    if (severity < SEVERITY_ERROR || channel != CHANNEL_DATA || !text)
        return;
    for (const char* reader : kReaders)
        if (std::strncmp(text, reader, std::strlen(reader)) == 0) {
            gDataErrors.fetch_add(1, std::memory_order_relaxed);
            return;
        }
}

}  // namespace

int main(int argc, char** argv)
{
    // The shared libraries are loaded and the static objects made: the
    // timeline's first stage, logged once the console prints.
    const double librariesLoaded = StartupTimeline::MillisecondsSinceProcessStart();
    InstallSignalHandlers();
    std::set_terminate(&OnUncaughtException);
    RegisterGameClasses();
    Options options = ParseOptions(argc, argv);
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessary: %s\n", options.error.c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (options.servicesReport)
        return PrintServicesReport(options.shell.documentsFolder);
    // The input script is read and checked before anything starts.
    if (!options.shell.inputScript.empty()) {
        std::string error;
        if (!ReadInputScript(options.shell.inputScript, options.shell.input, error)) {
            std::fprintf(stderr, "tessary: %s\n", error.c_str());
            return 2;
        }
        options.shell.inputScript.clear();
    }
    // A multiplayer session on its own needs no data.
    if (options.netSession) {
        if (const std::string refused = CheckOutsideFiles(options); !refused.empty()) {
            std::fprintf(stderr, "tessary: %s\n", refused.c_str());
            return 2;
        }
        ConsoleOutput output;
        output.minimumSeverity = options.logLevel;
        output.filePath = options.logFile.empty() ? nullptr : options.logFile.c_str();
        gConsole.Start(output);
        options.net.stop = &gNetSessionStop;
        const int result = RunNetSession(options.net);
        gConsole.Close();
        return result;
    }
    struct stat info {};
    if (stat(options.shell.bundleFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "tessary: data folder %s does not exist (build the project first, or give --data)\n",
                     options.shell.bundleFolder.c_str());
        return 2;
    }

    // The console opens its file on its own thread and cannot say why it
    // failed; nothing named outside is waited on or replaced when it is not ours.
    if (const std::string refused = CheckOutsideFiles(options); !refused.empty()) {
        std::fprintf(stderr, "tessary: %s\n", refused.c_str());
        return 2;
    }
    // The capture: only a file of its own, its header written once.
    std::unique_ptr<WaveFileSink> capture;
    if (!options.audioOut.empty()) {
        capture = std::make_unique<WaveFileSink>();
        std::string error;
        if (!capture->Open(options.audioOut.c_str(), kLoopbackSampleRate, error)) {
            std::fprintf(stderr, "tessary: %s\n", error.c_str());
            return 2;
        }
    }

    // The device folder keeps the cloud's copy of the progress: one that can
    // never be made is refused before any folder is made.
    const std::string device =
        options.launch.deviceFolder.empty() ? DeviceFolder::GetDefault() : options.launch.deviceFolder;
    if (const std::string why = CheckFolderCanBeMade(device); !why.empty()) {
        std::fprintf(stderr,
                     "tessary: the device folder %s cannot be written (%s): the cloud copy of the player's "
                     "progress could not be kept\n",
                     device.c_str(), why.c_str());
        return 2;
    }

    // Last, as it makes the folder: the refusals above leave none behind.
    const std::string documents =
        options.shell.documentsFolder.empty() ? std::string(GetDefaultDocumentsPath()) : options.shell.documentsFolder;
    if (const std::string why = CheckDocumentsFolder(documents); !why.empty()) {
        std::fprintf(stderr,
                     "tessary: the documents folder %s cannot be written (%s): the player's progress "
                     "could not be saved\n",
                     documents.c_str(), why.c_str());
        return 2;
    }
    if (const std::string why = CheckDocumentsFolder(device); !why.empty()) {
        std::fprintf(stderr,
                     "tessary: the device folder %s cannot be written (%s): the cloud copy of the player's "
                     "progress could not be kept\n",
                     device.c_str(), why.c_str());
        return 2;
    }

    InitializePlatform(options.shell.bundleFolder.c_str());
    ConsoleOutput output;
    output.minimumSeverity = options.logLevel;
    output.filePath = options.logFile.empty() ? nullptr : options.logFile.c_str();
    output.capture = &CountDataErrors;
    gConsole.Start(output);
    StartupTimeline::MarkAt("libraries loaded", librariesLoaded);
    StartupTimeline::Mark("options checked, console started");

    if (options.seedGiven)
        gRandomGenerator.Seed(options.seed);
    if (!options.arena.empty())
        GameApplication::SetArenaScene(options.arena.c_str());
    GameApplication::SetMenuLaunch(options.menus);
    // A level, an arena or a continued save plays its own scene: --scene then
    // names no switch of its own (which would leave that scene again).
    if (!options.scene.empty() && options.level.empty() && options.arena.empty() && !options.continueSaved)
        GameApplication::SetStartScene(options.scene.c_str());
    if (!options.level.empty())
        GameApplication::SetLevelScene(options.level.c_str());
    GameApplication::SetContinue(options.continueSaved);
    if (options.quitAfterMission >= 0.0)
        GameApplication::SetQuitAfterMission(float(options.quitAfterMission));
    GameApplication::SetFixedStepping(options.fixedStep);
    if (options.fixedStep)
        gGame.SetFixedFrameTime(1.0f / 15.0f);
    else if (options.frameTime > 0.0f)
        gGame.SetFixedFrameTime(options.frameTime);
    if (std::string why; !options.eventLog.empty() && !gBattleEventLog.OpenFile(options.eventLog.c_str(), &why)) {
        std::fprintf(stderr, "tessary: cannot write the event log %s: %s\n", options.eventLog.c_str(), why.c_str());
        ShutdownPlatform();
        return 2;
    }
    // Where the sound engine's mix goes: the default audio device, or the
    // capture file, which the loopback device fills in step with the game.
    if (capture) {
        options.modules.audioDevice = CreateLoopbackAudioDevice(capture.get());
    } else if (!HasAudioOutputDevice()) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_GAME,
                        "tessary: this machine has no audio output; the game runs silent");
        options.modules.audioDevice = CreateLoopbackAudioDevice(nullptr);
    }
    // Frames of a fixed time: a mix that no device plays by itself follows the
    // game, not the wall clock, so its sounds start and end at the same steps
    // on every run however fast the frames come (a silent run as a capture).
    // The default device may still fail to open: the sound engine then steps
    // its mix with the frames by itself.
    if (options.fixedStep || options.frameTime > 0.0f) {
        if (options.modules.audioDevice) {
            gSoundEngine.SetSteppedClock(true);
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "tessary: the mix follows the game's frames");
        } else {
            gSoundEngine.SetSteppedIfSilent(true);
        }
    }

    gApplication.SetStartupScript(options.script);
    gApplication.SetSquadInvulnerable(options.squadInvulnerable);

    // The engine's subsystems, made and connected by its composition root.
    Modules engine(std::move(options.modules), gApplication);
    // The game's script module after the engine's.
    gLuaWrapper.AddBindingModule(&OpenGameScriptModule);
    gLuaWrapper.AddBindingModule(&ScoreCenterEntry::OpenScriptModule);
    gLuaWrapper.AddBindingModule(&LumeretSocialUI::OpenScriptModule);
    TessaryLaunchOptions launchOptions = options.launch;
    launchOptions.documentsFolder = options.shell.documentsFolder;
    TessaryLaunch launch(&engine.Settings(), launchOptions);
    ScoreCenterEntry::Configure(
        options.scoreService.empty() ? launch.Settings().scoreServiceHost : options.scoreService,
        launch.Settings().scoreServiceGameId, launch.Settings().scoreServiceGameSecret, options.scoreCentre);
    TessaryApplicationThread application(kProductTitle, engine.Services(), launch.Online());
    TessaryAppDelegate shell(application, engine.Renderer(), launch.Settings(), launch.Services());
    WinLostPanel::SetHost(&gMissionEndHost);
    MissionEndHost::SetRatingEventSink([&shell] { shell.LogRatingEvent(); });
    int status = shell.Run(options.shell);
    MissionEndHost::SetRatingEventSink(nullptr);
    WinLostPanel::SetHost(nullptr);
    // Until the player accepts the terms the game clock waits on the terms
    // screen, and with it every call the script scheduled.
    if (!options.script.empty() && !TessaryAppDelegate::IsAgeGatePassed())
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_SCRIPT,
                        "tessary: the terms screen waited for the player: the script's scheduled calls did not run "
                        "(accept the terms first, as tests/game/AcceptTerms.sh does for a documents folder)");
    launch.Shutdown();
    // The sound thread has stopped: a capture that could not be written fails the run.
    if (capture && capture->Failed()) {
        std::fprintf(stderr, "tessary: %s\n", capture->GetError().c_str());
        status = status ? status : 1;
    }
    if (const uint32_t failures = GameApplication::GetRunFailures(); failures > 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "tessary: %u of the things this run was asked to do could not be done (see above)",
                             failures);
        status = status != 0 ? status : 1;
    }
    gBattleEventLog.Close();
    if (ReportLostOutput(options))
        status = status != 0 ? status : 1;
    // Counted by the sink: every line before this one has been written.
    if (const uint32_t dataErrors = gDataErrors.load(); dataErrors > 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "tessary: %u errors reading the game's own data (see above): the run went on without "
                             "it, and the data folder is damaged",
                             dataErrors);
        status = status != 0 ? status : kDamagedDataStatus;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "tessary: %s",
                    status == 0 ? "shut down cleanly" : "stopped after an error");
    ShutdownPlatform();
    return status;
}
