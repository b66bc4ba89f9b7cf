// tessary: the game. Starts the application thread the way the platform
// shell does (initialise, let the game start, run frames, terminate) and
// reports what it did.

#include "Engine/ApplicationThread.h"
#include "Engine/CallLogServices.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/threads/Semaphore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kProductTitle = "Tessary";

struct Options {
    int frames = 60;
    unsigned width = 1280;
    unsigned height = 720;
    int logLevel = SEVERITY_PRINT;
    std::string dataFolder;
    bool help = false;
    std::string error;
};

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: tessary [options]\n"
                 "Runs the game headless.\n"
                 "\n"
                 "Options:\n"
                 "  --frames N        run N frames, then quit (default 60)\n"
                 "  --size WxH        screen size in pixels (default 1280x720)\n"
                 "  --data DIR        folder with the game's data (default: next to the program)\n"
                 "  --log-level L     lowest severity printed: 0 debug, 1 info, 2 print, 3 warning, 4 error\n"
                 "                    (default 2)\n"
                 "  --help            show this text\n");
}

bool ParseInt(const char* text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!text[0] || *end || value < 0 || value > 1000000000)
        return false;
    out = int(value);
    return true;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (!value)
                options.error = "option " + arg + " needs a value";
            return value != nullptr;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--frames") {
            if (!needValue())
                break;
            if (!ParseInt(value, options.frames))
                options.error = "--frames expects a number, got '" + std::string(value) + "'";
            ++i;
        } else if (arg == "--size") {
            if (!needValue())
                break;
            if (std::sscanf(value, "%ux%u", &options.width, &options.height) != 2 || !options.width ||
                !options.height)
                options.error = "--size expects WxH, got '" + std::string(value) + "'";
            ++i;
        } else if (arg == "--data") {
            if (!needValue())
                break;
            options.dataFolder = value;
            ++i;
        } else if (arg == "--log-level") {
            if (!needValue())
                break;
            if (!ParseInt(value, options.logLevel) || options.logLevel > 4)
                options.error = "--log-level expects 0 to 4, got '" + std::string(value) + "'";
            ++i;
        } else {
            options.error = "unknown option '" + arg + "'";
        }
        if (!options.error.empty())
            break;
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessary: %s\n", options.error.c_str());
        PrintUsage(stderr);
        return 2;
    }

    InitializePlatform(options.dataFolder.empty() ? nullptr : options.dataFolder.c_str());
    ConsoleOutput output;
    output.minimumSeverity = options.logLevel;
    gConsole.Start(output);

    CallLogServices services;
    services.SetEcho(true);
    Semaphore framesDone(0);
    // The first frame step loads the first scene; then the requested frames.
    services.SignalAfterFrames(options.frames + 1, &framesDone);
    services.SetFrameLimit(options.frames + 1);

    ApplicationThread application(kProductTitle, services.Services());
    application.BeginInitialization(options.width, options.height, "1.0", 0);
    application.CompleteInitialization();
    if (options.frames > 0)
        framesDone.Wait();
    else
        application.Sync();
    const bool failed = application.HasStartupFailed();
    application.Stop();

    gConsole.Printf(SEVERITY_PRINT, 0, "tessary: %d frames run, %d calls to the engine services, %s",
                    services.FramesStepped() > 0 ? services.FramesStepped() - 1 : 0, int(services.Calls().size()),
                    failed ? "start-up failed" : "shut down cleanly");
    ShutdownPlatform();
    return failed ? 1 : 0;
}
