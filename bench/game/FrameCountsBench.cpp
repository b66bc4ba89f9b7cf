// What a frame asks of the GL, per frame, as the renderer counts it: draw
// calls, state changes that reached GL, triangles, full-target passes (screen
// quads and colour clears) and the pixels those passes write, whose ratio to
// the screen's pixels is the frame's overdraw by full-target work.
//
// The game is played as it ships, on the packed demo at 1280x720 with a fixed
// logic step and a fixed seed (the same battle every run), the player having
// accepted the terms before (the tests' AcceptTerms.sh writes that state), so
// the frames counted are the scene's. The renderer logs the averages per
// frame when it closes; this program reads that line. The rows: the demo
// battle, and the endless arena played after it (its waves grow). Each scene's row shows
// the counts as counters beside the wall time per frame (start-up included,
// so for reference only).

#include "GameRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 240;

struct Counts {
    double frames = 0;
    double drawCalls = 0;
    double stateChanges = 0;
    double triangles = 0;
    double fullTargetPasses = 0;
    double colorClears = 0;
    double fullTargetPixels = 0;
};

// The renderer's line: "TovrinRenderer: N frames; per frame D draw calls, S
// state changes, T triangles, P full-target passes (C colour clears), X
// full-target pixels".
bool ParseCounts(const std::string& log, Counts& counts)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("TovrinRenderer: ");
        if (at == std::string::npos || line.find("per frame") == std::string::npos)
            continue;
        const int read = std::sscanf(line.c_str() + at,
                                     "TovrinRenderer: %lf frames; per frame %lf draw calls, %lf state changes, %lf "
                                     "triangles, %lf full-target passes (%lf colour clears), %lf full-target pixels",
                                     &counts.frames, &counts.drawCalls, &counts.stateChanges, &counts.triangles,
                                     &counts.fullTargetPasses, &counts.colorClears, &counts.fullTargetPixels);
        if (read == 7)
            return true;
    }
    return false;
}

// Plays the scene (and then the arena, when one is named) for kFrames
// frames; the log (standard error) goes to logPath. Wall seconds, or a
// negative value when the game failed.
double PlayScene(const char* scene, const char* arena, const std::string& scratch, const std::string& logPath)
{
    std::vector<std::string> arguments = {TESSARY_GAME,
                                          "--data",
                                          TESSARY_PACK,
                                          "--documents",
                                          scratch + "/documents",
                                          "--device",
                                          scratch + "/device",
                                          "--scene",
                                          scene,
                                          "--frames",
                                          std::to_string(kFrames),
                                          "--size",
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                          "--fixed-step",
                                          "--seed",
                                          "7",
                                          "--no-startup-delay",
                                          "--log-level",
                                          "1"};
    if (arena) {
        arguments.push_back("--arena");
        arguments.push_back(arena);
    }
    return gamerun::RunGame(arguments, logPath);
}

void BM_FrameCounts(benchmark::State& state, const char* scene, const char* arena)
{
    const std::string scratch = gamerun::MakeAcceptedScratch(TESSARY_ACCEPT_TERMS);
    if (scratch.empty()) {
        state.SkipWithError("no scratch folder with the terms accepted");
        return;
    }
    const std::string logPath = scratch + "/log.txt";
    Counts counts;
    for (auto _ : state) {
        const double seconds = PlayScene(scene, arena, scratch, logPath);
        std::ifstream file(logPath);
        std::stringstream log;
        log << file.rdbuf();
        if (seconds < 0 || !ParseCounts(log.str(), counts) || counts.frames <= 0) {
            state.SkipWithError("the game did not run, or logged no frame counts (is the demo packed?)");
            break;
        }
        state.SetIterationTime(seconds / counts.frames);
    }
    state.counters["draws"] = counts.drawCalls;
    state.counters["states"] = counts.stateChanges;
    state.counters["triangles"] = counts.triangles;
    state.counters["passes"] = counts.fullTargetPasses;
    state.counters["clears"] = counts.colorClears;
    state.counters["overdraw"] = counts.fullTargetPixels / double(kWidth * kHeight);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK_CAPTURE(BM_FrameCounts, Demo, "Demo", nullptr)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameCounts, DemoArena, "Demo", "DemoArena")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
