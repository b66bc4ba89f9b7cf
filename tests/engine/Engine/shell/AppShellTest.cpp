// The shell run for real (AppShell::Run: the headless view, the launch
// sequence, the scripted events) against an application thread on recording
// services: what the launch images, the video, the overlays and the scripted
// platform events turn into.
#include "Engine/shell/AppShell.h"
#include "Engine/shell/ApplicationThread.h"
#include "Engine/shell/CallLogServices.h"
#include "Engine/shell/FrameCaptureView.h"
#include "Engine/shell/MoviePlayer.h"
#include "core/base/Platform.h"
#include "core/files/MovieFile.h"
#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// The shell with what a test needs to see: each mode it enters and, when
// asked, images held back until a given time on its own clock.
class RecordingShell : public AppShell {
public:
    using AppShell::AppShell;

    std::vector<std::string> events;
    double continueImagesAt = -1.0;  // with images held back: when they continue
    float alphaAfterContinue = -1.0f;
    std::function<void()> onFirstPass;  // runs once, in the first main loop pass

protected:
    void StartGameActiveMode() override
    {
        events.push_back("game-active");
        AppShell::StartGameActiveMode();
    }
    void OnMainLoopPass() override
    {
        if (onFirstPass) {
            onFirstPass();
            onFirstPass = nullptr;
        }
        if (continueImagesAt >= 0.0 && AreImagesDelayed() && Now() >= continueImagesAt) {
            ContinueToImageMode();
            events.push_back(GetMode() == MODE_IMAGES ? "images" : "no images");
        } else if (continueImagesAt >= 0.0 && !AreImagesDelayed() && alphaAfterContinue < 0.0f) {
            // The first pass after the images started (their first tick has run).
            alphaAfterContinue = GetLaunchImageAlpha();
            RequestTermination();
        }
    }
};

// One run's application thread on its recording services.
struct RunHarness {
    CallLogServices services;
    ApplicationThread thread{"Tessary", services.Services()};
};

// The platform started on a bundle folder for the fixture's life: before the
// console's thread starts, which reads the clock the platform sets up.
class PlatformStart {
public:
    explicit PlatformStart(const std::string& bundle) { InitializePlatform(bundle.c_str()); }
    ~PlatformStart() { ShutdownPlatform(); }
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
};

class AppShellTest : public ::testing::Test {
protected:
    // The three launch images at every size of the table, and the video.
    void WriteBundle(bool images, double videoSeconds)
    {
        FrameImage picture(8, 8);
        for (const char* base : AppShell::kLaunchImages)
            for (const char* suffix : kSuffixes) {
                const std::string path = bundle_ / (std::string(base) + suffix);
                if (images)
                    ASSERT_TRUE(picture.SavePNG(path.c_str()));
                else
                    std::remove(path.c_str());
            }
        if (videoSeconds > 0.0)
            WriteHostFile(bundle_ / AppShell::kIntroVideo, WriteMovieHeaderFile(videoSeconds));
        else
            std::remove((bundle_ / AppShell::kIntroVideo).c_str());
    }

    // Runs a new shell (or the given one, made on harness_'s thread) on the script.
    int Run(uint32_t width, uint32_t height, const std::string& script, RecordingShell* shell = nullptr,
            bool skipIntro = false)
    {
        ShellOptions options;
        options.skipIntro = skipIntro;
        options.bundleFolder = bundle_.Path();
        options.width = width;
        options.height = height;
        options.startupDelay = 0.0f;
        options.seconds = 30.0;  // a safety net: every script ends the run itself
        options.inputScript = bundle_ / "input.txt";
        WriteHostFile(options.inputScript, script);
        if (shell)
            return shell->Run(options);
        RecordingShell own(harness_->thread, renderer_);
        return own.Run(options);
    }

    // A fresh application thread for the next run.
    void NewHarness() { harness_ = std::make_unique<RunHarness>(); }

    static constexpr const char* kSuffixes[4] = {"-568h@2x.png", "@2x.png", "-Landscape~ipad.png", ".png"};
    ScratchFolder bundle_;
    PlatformStart platform_{bundle_.Path()};
    ConsoleCapture console_;
    TovrinRenderer renderer_;  // never started: the shell only hands it the view
    std::unique_ptr<RunHarness> harness_ = std::make_unique<RunHarness>();
};

}  // namespace

TEST(LaunchImageNamesTest, SuffixBySizeAndPortraitPhones)
{
    const struct {
        uint32_t width, height;
        const char* name;
        bool portrait;
    } cases[] = {
        {1136, 640, "Default-568h@2x.png", true},
        {960, 640, "Default@2x.png", true},
        {1024, 768, "Default-Landscape~ipad.png", false},
        {2048, 1536, "Default-Landscape~ipad.png", false},
        {480, 320, "Default.png", true},
        {1280, 720, "", false},
        {640, 1136, "", false},  // the table holds the landscape backing sizes only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(AppShell::LaunchImageName("Default", c.width, c.height), c.name);
        EXPECT_EQ(AppShell::IsPortraitLaunchImageSize(c.width, c.height), c.portrait);
    }
}

TEST(DeviceModelTest, ClassAndScreenOfEachFamily)
{
    const struct {
        const char* model;
        bool known;
        int deviceClass;
        uint32_t width, height;
    } cases[] = {
        {"iPad1,1", true, 2, 1024, 768},   // no camera
        {"iPad2,1", true, 3, 1024, 768},   // camera, scale 1
        {"iPad3,4", true, 4, 2048, 1536},  // camera, scale 2
        {"iPhone2,1", true, 0, 480, 320},  {"iPhone4,1", true, 1, 960, 640},
        {"iPhone5,2", true, 5, 1136, 640},                                   // model number above 4
        {"iPod4,1", true, 1, 960, 640},    {"iPod5,1", true, 1, 1136, 640},  // only a phone's number counts
        {"iPhone", false, 0, 0, 0},        {"iPhoneX,1", false, 0, 0, 0},
        {"Pixel7,1", false, 0, 0, 0},      {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const DeviceModel device = DescribeDeviceModel(c.model);
        EXPECT_EQ(device.known, c.known);
        if (!c.known)
            continue;
        EXPECT_EQ(device.deviceClass, c.deviceClass);
        EXPECT_EQ(device.width, c.width);
        EXPECT_EQ(device.height, c.height);
        EXPECT_EQ(DeviceClassHasHighEndFeatures(device.deviceClass), c.deviceClass == 3 || c.deviceClass == 5);
    }
}

TEST(DeviceTokenTest, TwoUpperCaseDigitsAByte)
{
    const uint8_t token[] = {0x00, 0x0a, 0xff, 0x5c};
    EXPECT_EQ(AppShell::FormatDeviceToken(token, sizeof(token)), "000AFF5C");
}

TEST_F(AppShellTest, LaunchSequenceEdgeCases)
{
    const struct {
        const char* name;
        uint32_t width, height;
        bool images;
        double video;
        const char* script;
        std::vector<std::string> lines;   // console lines that must appear, in this order
        std::vector<std::string> absent;  // lines that must not
    } cases[] = {
        {"a touch during Default skips images and video",
         1136,
         640,
         true,
         5.0,
         "t=0 down 0.5 0.5 1\nt=0 terminate\n",
         {"launch image Default-568h@2x.png"},
         {"intro video", "launch image Dravensol"}},
        {"a size outside the table goes on to the video",
         1280,
         720,
         true,
         5.0,
         "t=0 tap 0.5 0.5\nt=0 terminate\n",
         {"no launch image for a 1280x720 screen", "intro video Start.mp4 playing (5.00 s"},
         {"launch image D"}},
        {"a missing image goes on to the video",
         960,
         640,
         false,
         5.0,
         "t=0 tap 0.5 0.5\nt=0 terminate\n",
         {"no launch image Default@2x.png", "intro video Start.mp4 playing"},
         {}},
        {"a missing video goes straight to game-active mode",
         1280,
         720,
         false,
         0.0,
         "t=0 terminate\n",
         {"Start.mp4 cannot be opened"},
         {"intro video Start.mp4 playing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBundle(c.images, c.video);
        console_.Clear();
        NewHarness();
        RecordingShell shell(harness_->thread, renderer_);
        EXPECT_EQ(Run(c.width, c.height, c.script, &shell), 0);
        EXPECT_EQ(shell.events, std::vector<std::string>{"game-active"});
        EXPECT_EQ(shell.GetMode(), AppShell::MODE_GAME_ACTIVE);
        size_t next = 0;
        const std::vector<std::string> lines = console_.Lines();
        for (const std::string& line : lines)
            if (next < c.lines.size() && line.find(c.lines[next]) != std::string::npos)
                ++next;
        EXPECT_EQ(next, c.lines.size()) << "missing: " << (next < c.lines.size() ? c.lines[next] : "");
        for (const std::string& absent : c.absent)
            EXPECT_FALSE(console_.Contains(absent)) << console_.Matching(absent);
    }
}

// The options' tap at launch ends the launch sequence where a touch during
// its first image would: game-active mode at once, nothing of the images or
// the video shown, and no touch reaching the game. Held back by the terms
// gate, it waits for the gate like the images do.
TEST_F(AppShellTest, TheTapAtLaunchSkipsImagesAndVideoAsATouchDoes)
{
    const struct {
        const char* name;
        uint32_t width, height;
        bool images;
        bool delayed;  // the images held back until a second into the run
        std::vector<std::string> touchEvents;
    } cases[] = {
        {"images and video", 1136, 640, true, false, {"game-active"}},
        {"the video alone", 1280, 720, false, false, {"game-active"}},
        {"images held back by the gate", 1136, 640, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBundle(c.images, 600.0);
        std::vector<std::string> seen[2];
        for (const bool skip : {false, true}) {
            if (c.delayed && !skip)
                continue;  // a touch before the images reaches the game
            SCOPED_TRACE(skip ? "the tap at launch" : "a touch");
            console_.Clear();
            NewHarness();
            RecordingShell shell(harness_->thread, renderer_);
            if (c.delayed) {
                shell.SetImagesDelayed(true);
                shell.continueImagesAt = 0.05;
                shell.onFirstPass = [&shell] { EXPECT_EQ(shell.GetMode(), AppShell::MODE_NONE); };
            }
            const char* script =
                skip ? (c.delayed ? "t=0.2 terminate\n" : "t=0 terminate\n") : "t=0 tap 0.5 0.5\nt=0 terminate\n";
            EXPECT_EQ(Run(c.width, c.height, script, &shell, skip), 0);
            seen[skip] = shell.events;
            EXPECT_EQ(shell.GetMode(), AppShell::MODE_GAME_ACTIVE);
            EXPECT_EQ(shell.GetLaunchImage(), "");
            for (const char* touch : {"Game.OnTouchBegan", "Game.OnTouchEnded"})
                for (const std::string& call : harness_->services.Calls())
                    EXPECT_EQ(call.find(touch), std::string::npos) << call;
            if (skip) {
                EXPECT_TRUE(console_.Contains("the player's tap at launch skips"));
                EXPECT_FALSE(console_.Contains("intro video Start.mp4 playing")) << console_.Matching("intro video");
                EXPECT_FALSE(console_.Contains("launch image D")) << console_.Matching("launch image");
            }
        }
        if (c.delayed)
            EXPECT_EQ(seen[1], (std::vector<std::string>{"game-active", "no images"}));
        else
            EXPECT_EQ(seen[1], seen[0]);
    }
}

TEST_F(AppShellTest, ResigningTwicePostsOneOverlayRequestAndOverlaysHoldTheFrames)
{
    // No images, no video: the game starts with the launch.
    ASSERT_EQ(Run(1280, 720,
                  "t=0 resign-active\nt=0 resign-active\nt=0 become-active\n"
                  "t=0 overlay-on\nt=0 overlay-on\nt=+0.2 overlay-off\nt=+0.5 terminate\n"),
              0);
    const CallLogServices& services = harness_->services;
    EXPECT_EQ(services.CountCalls("Game.Deactivate(1)"), 2);  // one for the resigns, one for the overlays
    EXPECT_EQ(services.CountCalls("Game.Activate(1)"), 2);
    // Between an overlay's start and its end no frame runs; frames run after it.
    const std::vector<std::string> calls = services.Calls();
    auto at = calls.begin();
    for (int overlay = 0; overlay < 2; ++overlay) {
        const auto on = std::find(at, calls.end(), "Game.Deactivate(1)");
        const auto off = std::find(on, calls.end(), "Game.Activate(1)");
        ASSERT_NE(off, calls.end());
        EXPECT_EQ(std::count(on, off, "Game.FrameStep"), 0) << "overlay " << overlay;
        at = off;
    }
    EXPECT_GT(std::count(at, calls.end(), "Game.FrameStep"), 0) << "no frame after the last overlay";
}

TEST_F(AppShellTest, ScriptedPlatformEventsReachTheGame)
{
    ASSERT_EQ(Run(1280, 720,
                  "t=0 key 97\nt=0 back\nt=0 resize 640 360\nt=0 keyboard shown\nt=0 keyboard hidden\nt=0 flush\n"
                  "t=0 motion 0.5 -1 0 2\nt=0 open-url tessary://hello\nt=0 push-notification\nt=0 terminate\n"),
              0);
    // What the game got before the run ended (its deactivation on the way out).
    const std::vector<std::string> calls = harness_->services.Calls();
    const auto end = std::find(calls.begin(), calls.end(), "Game.Deactivate(0)");
    for (const char* call : {"Game.OnKeyChar(97)", "Game.OnBackPressed", "Renderer.ChangeScreenResolution(640,360)",
                             "Game.SetScreenSize(640,360,1)", "Game.SlideMainScreen(1)", "Game.SlideMainScreen(0)",
                             "Game.SetDeviceMotion(0.5,-1.0,0.0,2.0)"})
        EXPECT_EQ(std::count(calls.begin(), end, call), 1) << call;
    // The flush comes between the keyboard and the motion (a resize flushes too).
    const auto hidden = std::find(calls.begin(), end, "Game.SlideMainScreen(0)");
    const auto motion = std::find(hidden, end, "Game.SetDeviceMotion(0.5,-1.0,0.0,2.0)");
    EXPECT_EQ(std::count(hidden, motion, "Renderer.Flush(1)"), 1);
    EXPECT_TRUE(console_.Contains("no handler for the URL"));
    EXPECT_TRUE(console_.Contains("[Push] Notification received."));
}

TEST_F(AppShellTest, ASceneOrShaderThatFailsMakesTheRunFail)
{
    const struct {
        const char* name;
        const char* defaultScene;
        uint32_t loadFailures;
        bool shaderFails;  // a shader fails to compile during the run
        int status;
        const char* line;  // must appear (null: no scene error at all)
    } cases[] = {
        {"a clean run", "Demo", 0, false, 0, nullptr},
        {"an empty \"Default scene\"", "", 0, false, 1, "the project's \"Default scene\" is empty"},
        {"a scene that could not be loaded", "Demo", 1, false, 1, "1 of the scenes asked for could not be loaded"},
        {"a shader that did not compile", "Demo", 0, true, 1, "1 shaders did not compile or link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console_.Clear();
        NewHarness();
        harness_->services.SetDefaultSceneName(c.defaultScene);
        harness_->services.SetSceneLoadFailures(c.loadFailures);
        RecordingShell shell(harness_->thread, renderer_);
        if (c.shaderFails)
            shell.onFirstPass = [] { gShaderManager.AddShaderFailure(); };
        EXPECT_EQ(Run(1280, 720, "t=0 terminate\n", &shell), c.status);
        if (c.line)
            EXPECT_TRUE(console_.Contains(c.line)) << console_.Matching("scene");
        else
            EXPECT_FALSE(console_.Contains("Error:")) << console_.Matching("Error:");
    }
}

TEST_F(AppShellTest, DefaultHoldsOneSecondFromWhenTheImagesReallyStart)
{
    WriteBundle(true, 0.0);
    RecordingShell shell(harness_->thread, renderer_);
    shell.SetImagesDelayed(true);
    // Held back past the second an absolute time would give "Default".
    shell.continueImagesAt = AppShell::kLaunchImageHoldSeconds + 0.05;
    EXPECT_EQ(Run(1136, 640, "", &shell), 0);
    ASSERT_EQ(shell.events.front(), "images");
    EXPECT_EQ(shell.alphaAfterContinue, 1.0f) << "\"Default\" began to fade at once";
}

// A run limited to two frames whose loading screen shows three before the
// game's first frame: the limit waits for that frame, then refuses the next;
// released early (the game paused), it refuses at once.
TEST(FrameCaptureViewTest, LimitWaitsForTheGamesFirstFrameUnlessReleased)
{
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released before the game's frame" : "held until the game's frame");
        FrameCaptureView view(CreateHeadlessGLView(8, 8));
        ASSERT_TRUE(view.Initialize());
        ASSERT_TRUE(view.MakeCurrent());
        view.SetFrameLimit(2);
        uint32_t gameFrames = 0;
        view.HoldLimitUntilGameFrame([&gameFrames]() { return gameFrames; });
        for (int loading = 0; loading < 3; ++loading)
            EXPECT_TRUE(view.Present()) << "loading frame " << loading;
        EXPECT_TRUE(view.IsLimitHeld());
        if (release)
            view.ReleaseLimitHold();
        gameFrames = 1;
        EXPECT_EQ(view.Present(), !release);
        EXPECT_FALSE(view.IsLimitHeld());
        EXPECT_FALSE(view.Present());
        EXPECT_EQ(view.GetPresentCount(), release ? 3u : 4u);
        view.ReleaseCurrent();
    }
}

// On a stepped clock the limit counts the game's frames shown: the frames of
// the launch before the first and of a loading screen between two do not
// bring it nearer, the platform's frames shown while the game is paused do,
// and the present after the limit's last frame is refused.
TEST(FrameCaptureViewTest, ALimitInGameFramesLeavesOutTheFramesBetweenThem)
{
    FrameCaptureView view(CreateHeadlessGLView(8, 8));
    ASSERT_TRUE(view.Initialize());
    ASSERT_TRUE(view.MakeCurrent());
    view.SetFrameLimit(4);
    uint32_t gameFrames = 0;
    bool paused = false;
    view.CountLimitInGameFrames([&gameFrames]() { return gameFrames; }, [&paused]() { return paused; });
    view.HoldLimitUntilGameFrame([&gameFrames]() { return gameFrames; });
    for (int launch = 0; launch < 3; ++launch)
        EXPECT_TRUE(view.Present()) << "launch frame " << launch;
    gameFrames = 1;
    EXPECT_TRUE(view.Present());
    for (int loading = 0; loading < 4; ++loading)
        EXPECT_TRUE(view.Present()) << "loading frame " << loading;
    EXPECT_EQ(view.GetLimitedFrameCount(), 1u);
    gameFrames = 2;
    EXPECT_TRUE(view.Present());
    EXPECT_EQ(view.GetLimitedFrameCount(), 2u);
    paused = true;
    EXPECT_TRUE(view.Present());
    EXPECT_EQ(view.GetLimitedFrameCount(), 3u);
    EXPECT_EQ(view.GetPausedFramesCounted(), 1u);
    paused = false;
    gameFrames = 3;
    EXPECT_TRUE(view.Present());
    EXPECT_EQ(view.GetLimitedFrameCount(), 4u);
    EXPECT_FALSE(view.Present());
    EXPECT_EQ(view.GetPresentCount(), 11u);
    view.ReleaseCurrent();
}

TEST(MoviePlayerTest, PlaysItsLengthPausesAndStops)
{
    ScratchFolder folder;
    MoviePlayer player;
    EXPECT_FALSE(player.Open(folder / "missing.mp4"));
    WriteHostFile(folder / "Start.mp4", WriteMovieHeaderFile(2.0));
    ASSERT_TRUE(player.Open(folder / "Start.mp4"));
    EXPECT_DOUBLE_EQ(player.GetDuration(), 2.0);
    player.Play(10.0);
    EXPECT_FALSE(player.HasPlayedToEnd(11.0));
    player.Pause(11.0);
    player.Pause(11.5);  // a second pause changes nothing
    EXPECT_FALSE(player.HasPlayedToEnd(20.0));
    player.Resume(15.0);  // four seconds held: the end moves to 16
    EXPECT_DOUBLE_EQ(player.GetPosition(15.5), 1.5);
    EXPECT_FALSE(player.HasPlayedToEnd(15.9));
    EXPECT_TRUE(player.HasPlayedToEnd(16.0));
    player.Stop();
    EXPECT_FALSE(player.HasPlayedToEnd(30.0));
}

TEST(MovieFileTest, ReadsTheMovieHeaderAndRefusesDamagedOnes)
{
    const std::string good = WriteMovieHeaderFile(2.5);
    double seconds = 0.0;
    std::string error;
    ASSERT_TRUE(ReadMovieDuration(reinterpret_cast<const uint8_t*>(good.data()), good.size(), seconds, error)) << error;
    EXPECT_DOUBLE_EQ(seconds, 2.5);

    auto patched = [&](size_t offset, const std::string& bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // Offsets: ftyp 0..19, moov size at 20, mvhd at 28, its version at 36,
    // time scale at 48, duration at 52.
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"cut short", good.substr(0, 40), "beyond the file"},
        {"no movie box", patched(24, "free"), "no 'moov' box"},
        {"no header", patched(32, "mdhd"), "no 'mvhd' box"},
        {"time scale 0", patched(48, std::string(4, '\0')), "time scale is 0"},
        {"unknown duration", patched(52, std::string(4, '\xff')), "not known"},
        {"version 2", patched(36, "\x02"), "version 2"},
        {"too long", patched(52, std::string("\x7f\x00\x00\x00", 4)), "longer than"},
        {"empty", std::string(), "no 'moov' box"},
        {"a box larger than the file", patched(0, std::string("\xff\xff\xff\xff", 4)), "beyond the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(
            ReadMovieDuration(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), seconds, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
