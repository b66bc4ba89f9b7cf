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
//
// The battle at ten times its size: the bench scene DemoBattle10
// (data/scenes/DemoBattle10.json: the demo's scene with nine more towers
// round each of its fourteen tower sites and nine parked columns of the
// convoy's five vehicles, so ten times the towers and vehicles where the
// camera looks) against the demo itself. Its 140 towers rise 0.3 s apart,
// so both are counted over the same window once every tower stands: each
// is played for kWarmUpFrames and for kWarmUpFrames + kWindowFrames frames,
// and the difference of the two runs' totals is the window's. The two rows
// are printed side by side at the end with their ratio and the cost per
// tower or vehicle added.

#include "GameRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
// The last of DemoBattle10's towers rises at 41.7 s, frame 626 at 15 steps a second.
constexpr int kWarmUpFrames = 660;
constexpr int kWindowFrames = 240;
// What DemoBattle10 adds to the demo: 126 towers and 45 parked vehicles.
constexpr int kAddedEntities = 126 + 45;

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

// Plays the scene (and then the arena, when one is named) for the frames;
// the log (standard error) goes to logPath. Wall seconds, or a negative value
// when the game failed.
double PlayScene(const char* scene, const char* arena, const std::string& scratch, const std::string& logPath,
                 int frames = kFrames)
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
                                          std::to_string(frames),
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

// The counts per frame as the benchmark's counters; the overdraw is the
// full-target pixels over the frame's.
void ReportCounts(benchmark::State& state, const Counts& counts)
{
    state.counters["draws"] = counts.drawCalls;
    state.counters["states"] = counts.stateChanges;
    state.counters["triangles"] = counts.triangles;
    state.counters["passes"] = counts.fullTargetPasses;
    state.counters["clears"] = counts.colorClears;
    state.counters["overdraw"] = counts.fullTargetPixels / double(kWidth * kHeight);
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
    ReportCounts(state, counts);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK_CAPTURE(BM_FrameCounts, Demo, "Demo", nullptr)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameCounts, DemoArena, "Demo", "DemoArena")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Plays the scene for frames frames and reads the counts; false when the
// game failed or logged none.
bool PlayAndCount(const char* scene, const std::string& scratch, int frames, Counts& counts, double& seconds)
{
    const std::string logPath = scratch + "/log.txt";
    seconds = PlayScene(scene, nullptr, scratch, logPath, frames);
    std::ifstream file(logPath);
    std::stringstream log;
    log << file.rdbuf();
    return seconds >= 0 && ParseCounts(log.str(), counts) && counts.frames > 0;
}

// The counts per frame over the frames between two runs' ends: the longer
// run's totals less the shorter one's (the same battle up to the shorter
// run's end: fixed step, fixed seed).
Counts WindowCounts(const Counts& shorter, const Counts& longer)
{
    Counts window;
    window.frames = longer.frames - shorter.frames;
    if (window.frames <= 0)
        return window;
    auto per = [&](double Counts::*field) {
        return (longer.*field * longer.frames - shorter.*field * shorter.frames) / window.frames;
    };
    window.drawCalls = per(&Counts::drawCalls);
    window.stateChanges = per(&Counts::stateChanges);
    window.triangles = per(&Counts::triangles);
    window.fullTargetPasses = per(&Counts::fullTargetPasses);
    window.colorClears = per(&Counts::colorClears);
    window.fullTargetPixels = per(&Counts::fullTargetPixels);
    return window;
}

// The window's counts of the demo (1x) and of its bench scene at ten times
// its size (10x), kept for the table after the run.
Counts gWindow[2];
bool gWindowMeasured[2] = {false, false};

void BM_FrameCountsAtSize(benchmark::State& state, const char* scene, int size)
{
    const std::string scratch = gamerun::MakeAcceptedScratch(TESSARY_ACCEPT_TERMS);
    if (scratch.empty()) {
        state.SkipWithError("no scratch folder with the terms accepted");
        return;
    }
    Counts window;
    for (auto _ : state) {
        Counts shorter, longer;
        double shorterSeconds = 0, longerSeconds = 0;
        if (!PlayAndCount(scene, scratch, kWarmUpFrames, shorter, shorterSeconds) ||
            !PlayAndCount(scene, scratch, kWarmUpFrames + kWindowFrames, longer, longerSeconds)) {
            state.SkipWithError("the game did not run, or logged no frame counts (is the demo packed?)");
            break;
        }
        window = WindowCounts(shorter, longer);
        if (window.frames <= 0) {
            state.SkipWithError("the longer run counted no more frames than the shorter one");
            break;
        }
        state.SetIterationTime(std::max(longerSeconds - shorterSeconds, 0.0) / window.frames);
    }
    const int slot = size == 10 ? 1 : 0;
    gWindow[slot] = window;
    gWindowMeasured[slot] = window.frames > 0;
    ReportCounts(state, window);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK_CAPTURE(BM_FrameCountsAtSize, Battle1x, "Demo", 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameCountsAtSize, Battle10x, "DemoBattle10", 10)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 1x and 10x side by side: each count, its ratio and what each tower or
// vehicle added costs.
void PrintSizeTable()
{
    if (!gWindowMeasured[0] || !gWindowMeasured[1])
        return;
    const Counts& one = gWindow[0];
    const Counts& ten = gWindow[1];
    std::printf("\nPer frame over frames %d to %d of the battle, at 1x and at 10x its size (%d towers and vehicles "
                "added):\n",
                kWarmUpFrames, kWarmUpFrames + kWindowFrames, kAddedEntities);
    std::printf("%-22s %12s %12s %8s %16s\n", "count", "1x", "10x", "10x/1x", "per one added");
    auto row = [](const char* name, double a, double b) {
        std::printf("%-22s %12.1f %12.1f %8.2f %16.3f\n", name, a, b, a > 0 ? b / a : 0.0,
                    (b - a) / double(kAddedEntities));
    };
    row("draw calls", one.drawCalls, ten.drawCalls);
    row("state changes", one.stateChanges, ten.stateChanges);
    row("triangles", one.triangles, ten.triangles);
    row("full-target passes", one.fullTargetPasses, ten.fullTargetPasses);
    row("colour clears", one.colorClears, ten.colorClears);
    const double pixels = double(kWidth * kHeight);
    row("overdraw", one.fullTargetPixels / pixels, ten.fullTargetPixels / pixels);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSizeTable();
    return 0;
}
