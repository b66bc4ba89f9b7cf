// The engine's headless present at 1280x720 (a cleared frame shown through
// the headless GL view, which reads it back into its own buffer) against a
// bare EGL program that only clears a framebuffer of the same size and reads
// it back, which is the least any headless frame costs on Mesa. The whole
// demo frame is measured too, for reference: it draws the scene on the
// CPU rasteriser, which the peer does not.
//
// Start-up is measured from outside too: one-frame runs of the game on the
// demo (the form docs/startup.md gives for the start-up timeline; the player
// taps at launch, --skip-intro, and for reference does not), from
// the fork to the exit, against the same for egl_one_frame, a bare EGL
// program that makes its context, draws one triangle at 1280x720 and reads
// it back. Wall time, CPU time (user and system, every thread) and peak
// resident memory come from the child's rusage; the game's own timeline
// (its "Startup:" lines at --log-level 1) gives the counters for where the
// wall time went: when the first scene was set up, how long the start gate
// then waited (for the intro video, unless it was skipped), and when the
// first frame was rendered.
//
// The demo's frame is measured from outside, on the game as it ships: the
// packed demo is played twice, for a short and a long run, and the
// difference in wall time divided by the difference in frames is the cost
// of one frame (start-up and shut-down cancel out), in wall time and, as the
// counter cpu_ms, in the CPU time of every thread of the game (the software
// rasteriser's included), which a shared machine's load moves less. The
// game's threads run as they do in play: logic on the application thread,
// drawing one frame behind on the render thread, each frame presented and
// read back. The player has accepted the terms before (the tests'
// AcceptTerms.sh writes that state), so the frames measured are the
// battle's, not the age screen of a first launch.

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "GameRun.h"
#include "RatioReporter.h"
#include "platform/gl/GLView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kShortRun = 60;
constexpr int kLongRun = 360;

struct ChildRun {
    bool ok = false;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double peakMiB = 0.0;
};

// Runs the program (its path first) with standard output to /dev/null and
// standard error to errorPath; wall time, CPU time and peak memory from the
// child's own rusage.
ChildRun RunChild(const std::vector<std::string>& arguments, const std::string& errorPath)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 1);
        dup2(error < 0 ? null : error, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return result;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return result;
}

// One run of the game for the given number of frames (ok false when it did
// not exit cleanly).
ChildRun PlayDemo(int frames, const std::string& scratch)
{
    return RunChild({TESSARY_GAME, "--data", TESSARY_PACK, "--documents", scratch + "/documents", "--device",
                     scratch + "/device", "--frames", std::to_string(frames), "--size",
                     std::to_string(kWidth) + "x" + std::to_string(kHeight), "--no-startup-delay", "--log-level", "4"},
                    "/dev/null");
}

void BM_DemoFrame(benchmark::State& state)
{
    const std::string scratch = gamerun::MakeAcceptedScratch(TESSARY_ACCEPT_TERMS);
    if (scratch.empty()) {
        state.SkipWithError("no scratch folder with the terms accepted");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        const ChildRun shortRun = PlayDemo(kShortRun, scratch);
        const ChildRun longRun = PlayDemo(kLongRun, scratch);
        if (!shortRun.ok || !longRun.ok) {
            state.SkipWithError("the game did not run (is the demo packed?)");
            break;
        }
        state.SetIterationTime((longRun.wallSeconds - shortRun.wallSeconds) / double(kLongRun - kShortRun));
        cpu += (longRun.cpuSeconds - shortRun.cpuSeconds) / double(kLongRun - kShortRun);
    }
    // The CPU time of a frame (every thread's, the rasteriser's included):
    // less at the mercy of a loaded machine than the wall time.
    state.counters["cpu_ms"] = 1000.0 * cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK(BM_DemoFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- start-up: a one-frame run against the bare EGL program ------------------------

// The time of a stage in the game's start-up timeline, or -1.
double StageMilliseconds(const std::string& log, const std::string& stage)
{
    std::ifstream in(log);
    std::string line;
    const std::string tail = ") " + stage;
    while (std::getline(in, line)) {
        const size_t at = line.find("Startup: ");
        if (at != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return std::strtod(line.c_str() + at + 9, nullptr);
    }
    return -1.0;
}

// How a start-up benchmark times its runs.
enum StartupClock { kWallClock, kCpuClock };

void RunStartup(benchmark::State& state, const std::vector<std::string>& arguments, const std::string& scratch,
                bool timeline)
{
    const std::string log = scratch + "/startup.txt";
    double peak = 0.0, cpu = 0.0, ready = 0.0, gate = 0.0, firstFrame = 0.0;
    for (auto _ : state) {
        const ChildRun run = RunChild(arguments, log);
        if (!run.ok) {
            state.SkipWithError("the program did not run (is the demo packed?)");
            return;
        }
        state.SetIterationTime(state.range(0) == kCpuClock ? run.cpuSeconds : run.wallSeconds);
        peak = std::max(peak, run.peakMiB);
        cpu += run.cpuSeconds;
        if (timeline) {
            const double setUp = StageMilliseconds(log, "scene set up");
            ready += setUp;
            gate += StageMilliseconds(log, "start gate passed") - setUp;
            firstFrame += StageMilliseconds(log, "first frame rendered");
        }
    }
    const double runs = double(state.iterations());
    state.counters["peak_MiB"] = peak;
    state.counters["cpu_s"] = cpu / runs;
    if (timeline) {
        state.counters["scene_set_up_ms"] = ready / runs;
        state.counters["gate_wait_ms"] = gate / runs;
        state.counters["first_frame_ms"] = firstFrame / runs;
    }
}

// A one-frame run of the demo, with the player's tap at launch (--skip-intro)
// or waiting at the start gate until the intro video has played.
void RunStartupOneFrame(benchmark::State& state, bool skipIntro)
{
    const std::string scratch = gamerun::MakeAcceptedScratch(TESSARY_ACCEPT_TERMS);
    if (scratch.empty()) {
        state.SkipWithError("no scratch folder with the terms accepted");
        return;
    }
    std::vector<std::string> arguments = {TESSARY_GAME,
                                          "--scene",
                                          "Demo",
                                          "--data",
                                          TESSARY_PACK,
                                          "--documents",
                                          scratch + "/documents",
                                          "--device",
                                          scratch + "/device",
                                          "--frames",
                                          "1",
                                          "--size",
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                          "--no-startup-delay",
                                          "--log-level",
                                          "1"};
    if (skipIntro)
        arguments.push_back("--skip-intro");
    RunStartup(state, arguments, scratch, true);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void BM_StartupOneFrame(benchmark::State& state)
{
    RunStartupOneFrame(state, true);
}
BENCHMARK(BM_StartupOneFrame)
    ->Arg(kWallClock)
    ->Arg(kCpuClock)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// For reference: the same run waiting for the intro video.
void BM_StartupOneFrameWithIntro(benchmark::State& state)
{
    RunStartupOneFrame(state, false);
}
BENCHMARK(BM_StartupOneFrameWithIntro)
    ->Arg(kWallClock)
    ->Arg(kCpuClock)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_StartupEglPeer(benchmark::State& state)
{
    char pattern[] = "/tmp/tessary-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    RunStartup(state, {EGL_ONE_FRAME}, pattern, false);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_StartupEglPeer)
    ->Arg(kWallClock)
    ->Arg(kCpuClock)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- the engine's present path: the headless view's frame --------------------------

void BM_HeadlessViewPresent(benchmark::State& state)
{
    std::unique_ptr<GLView> view(CreateHeadlessGLView(kWidth, kHeight));
    if (!view->Initialize() || !view->MakeCurrent()) {
        state.SkipWithError("no headless view");
        return;
    }
    for (auto _ : state) {
        view->BindFramebuffer();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (!view->Present()) {
            state.SkipWithError(view->GetLastError());
            break;
        }
    }
    view->ReleaseCurrent();
}
BENCHMARK(BM_HeadlessViewPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the peer: clear and read back, nothing else -------------------------------------

struct BareContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    bool ready = false;

    BareContext()
    {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return;
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API))
            return;
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return;
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~BareContext()
    {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
};

void BM_EglClearAndReadBack(benchmark::State& state)
{
    BareContext bare;
    if (!bare.ready) {
        state.SkipWithError("no surfaceless EGL context");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_EglClearAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_StartupOneFrame/0/iterations:1/manual_time", "BM_StartupEglPeer/0/iterations:1/manual_time",
          "<= 2x, under 0.6 s"},
         {"BM_StartupOneFrame/1/iterations:1/manual_time", "BM_StartupEglPeer/1/iterations:1/manual_time",
          "CPU time, for reference"},
         {"BM_StartupOneFrameWithIntro/0/iterations:1/manual_time", "BM_StartupEglPeer/0/iterations:1/manual_time",
          "with the intro video, for reference"},
         {"BM_HeadlessViewPresent/real_time", "BM_EglClearAndReadBack/real_time", "<= 1.25x"},
         {"BM_DemoFrame/iterations:1/manual_time", "BM_EglClearAndReadBack/real_time", "for reference"}});
}
