#include "Engine/shell/ApplicationThread.h"
#include "Engine/shell/CallLogServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ApplicationThreadTest : public ::testing::Test {
protected:
    ApplicationThreadTest() : thread_("Tessary", services_.Services()) { thread_.SetStartupDelay(0.0f); }
    ~ApplicationThreadTest() override { thread_.Stop(); }

    void StartGame()
    {
        thread_.BeginInitialization(1280, 720, "16.4", 2);
        thread_.CompleteInitialization();
        thread_.Sync();
    }

    // True when no frame runs between two syncs with the thread.
    bool FramesStopped()
    {
        thread_.Sync();
        const int before = services_.FramesStepped();
        thread_.Sync();
        thread_.Sync();
        return services_.FramesStepped() == before;
    }

    // True when frames run on: two more frame steps arrive (bounded wait, so a
    // stopped thread fails the test instead of hanging it).
    bool FramesRun()
    {
        Semaphore twoMore(0);
        services_.SignalAfterFrames(services_.FramesStepped() + 2, &twoMore);
        const bool ran = twoMore.TimedWait(10.0f);
        services_.SignalAfterFrames(-1, nullptr);
        return ran;
    }

    bool Called(const std::string& call) const { return services_.CountCalls(call) > 0; }
    void ExpectGameClosedThenEngineShutDown() const
    {
        const std::vector<std::string> calls = services_.Calls();
        const auto close = std::find(calls.begin(), calls.end(), "Game.Close");
        const auto shutdown = std::find(calls.begin(), calls.end(), "Engine.Shutdown");
        ASSERT_NE(close, calls.end());
        ASSERT_NE(shutdown, calls.end());
        EXPECT_LT(close, shutdown);
    }

    CallLogServices services_;
    ApplicationThread thread_;
};

}  // namespace

TEST_F(ApplicationThreadTest, StartUpRunsInitEngineInOrderAndThenFrames)
{
    StartGame();
    const std::vector<std::string> expected = {
        "Renderer.SetInitialScreen(1280,720,16,4)",
        "Engine.Initialize(Tessary)",
        "Renderer.ChangeScreenResolution(1280,720)",
        "Engine.SetPlatformId(2)",
        "Game.Init(1280,720)",
        "Game.SwitchScene(Demo,1)",
        "Game.FrameStep",
    };
    const std::vector<std::string> calls = services_.Calls();
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    EXPECT_TRUE(thread_.IsInitialized());
    EXPECT_TRUE(Called("Renderer.SetPriority(99)"));
    EXPECT_TRUE(Called("Sound.SetPriority(90)"));
    EXPECT_TRUE(FramesRun());
    EXPECT_TRUE(Called("Game.RenderPass"));
}

TEST_F(ApplicationThreadTest, FailedEngineStartUpNeverReachesTheGame)
{
    services_.SetInitializeResult(false);
    StartGame();
    EXPECT_TRUE(thread_.HasStartupFailed());
    EXPECT_FALSE(thread_.IsInitialized());
    EXPECT_FALSE(Called("Game.Init(1280,720)"));
    EXPECT_EQ(services_.FramesStepped(), 0);
    thread_.Stop();
    EXPECT_FALSE(Called("Engine.Shutdown"));  // it already shut itself down
}

TEST_F(ApplicationThreadTest, NestedOverlaysStopFramesUntilTheLastRelease)
{
    StartGame();
    thread_.RequestDeactivation(true);
    thread_.RequestDeactivation(true);
    EXPECT_EQ(services_.CountCalls("Game.Deactivate(1)"), 1);
    thread_.RequestActivation(true);
    EXPECT_TRUE(FramesStopped());
    EXPECT_EQ(services_.CountCalls("Game.Activate(1)"), 0);
    thread_.RequestActivation(true);  // the second release posts 13
    thread_.Sync();
    EXPECT_EQ(services_.CountCalls("Game.Activate(1)"), 1);
    EXPECT_TRUE(FramesRun());
}

TEST_F(ApplicationThreadTest, DeactivationOutlastsAnOverlayRelease)
{
    StartGame();
    thread_.RequestDeactivation(true);
    thread_.RequestDeactivation(false);
    EXPECT_TRUE(Called("Renderer.SetRenderingEnabled(0)"));
    EXPECT_TRUE(Called("Renderer.WaitForGPUIdle"));
    EXPECT_TRUE(Called("Sound.Pause"));
    thread_.RequestActivation(true);
    EXPECT_TRUE(FramesStopped());
    thread_.RequestActivation(false);
    thread_.Sync();
    EXPECT_TRUE(Called("Renderer.SetRenderingEnabled(1)"));
    EXPECT_TRUE(Called("Sound.Resume"));
    EXPECT_TRUE(FramesRun());
}

TEST_F(ApplicationThreadTest, OverlayMessageWhileOverlayActiveDoesNothing)
{
    StartGame();
    thread_.RequestDeactivation(true);
    thread_.PostMessage(ApplicationThread::MESSAGE_OVERLAY_ON);
    thread_.Sync();
    EXPECT_EQ(services_.CountCalls("Game.Deactivate(1)"), 1);
    EXPECT_TRUE(thread_.IsOverlayActive());
}

TEST_F(ApplicationThreadTest, BlockedInputDropsTouchBeganButNotItsEnd)
{
    StartGame();
    services_.SetInputBlocked(true);
    thread_.PostTouchBegan(0.25f, 0.5f, 7);
    thread_.PostTouchMoved(0.3f, 0.5f, 7);
    thread_.PostTouchEnded(0.3f, 0.5f, 7);
    thread_.Sync();
    EXPECT_FALSE(Called("Game.OnTouchBegan(0.25,0.50,7)"));
    EXPECT_FALSE(Called("Game.OnTouchMoved(0.30,0.50,7)"));
    EXPECT_TRUE(Called("UI.RemoveTouchPoint(7)"));
    EXPECT_TRUE(Called("Game.OnTouchEnded(0.30,0.50,7)"));

    services_.SetInputBlocked(false);
    thread_.PostTouchBegan(0.25f, 0.5f, 8);
    thread_.Sync();
    EXPECT_TRUE(Called("UI.SetTouchPoint(8,0.25,0.50)"));
    EXPECT_TRUE(Called("Game.OnTouchBegan(0.25,0.50,8)"));
}

TEST_F(ApplicationThreadTest, StopBeforeGameStartStillShutsTheStartedEngineDown)
{
    // A launch that ends before the game became active (at a screen laid over
    // the first scene): the first scene waits at the start gate, which Stop
    // opens, and the engine that started shuts down behind the game.
    thread_.BeginInitialization(800, 500, "7", 1);
    thread_.Stop();
    EXPECT_FALSE(thread_.IsRunning());
    EXPECT_TRUE(Called("Renderer.SetInitialScreen(800,500,7,0)"));
    ExpectGameClosedThenEngineShutDown();
}

TEST_F(ApplicationThreadTest, StopBeforeInitializationOnlyStopsTheThread)
{
    thread_.Stop();
    EXPECT_FALSE(thread_.IsRunning());
    EXPECT_FALSE(Called("Game.Close"));
    EXPECT_FALSE(Called("Engine.Shutdown"));
}

TEST_F(ApplicationThreadTest, StopAfterGameStartClosesGameThenEngine)
{
    StartGame();
    thread_.Stop();
    ExpectGameClosedThenEngineShutDown();
    EXPECT_FALSE(thread_.IsInitialized());
}

TEST_F(ApplicationThreadTest, ResizeRebuildsRenderingContextsAroundTheRenderer)
{
    StartGame();
    services_.ClearCalls();
    thread_.PostMessageWith(ApplicationThread::MESSAGE_RESIZE, uint32_t(1024), uint32_t(768));
    thread_.RequestDeactivation(true);  // stops frames so the log holds only the resize
    std::vector<std::string> calls = services_.Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                   return c.rfind("Game.FrameStep", 0) == 0 || c.rfind("Game.RenderPass", 0) == 0;
                               }),
                calls.end());
    const std::vector<std::string> expected = {
        "Renderer.Flush(1)",
        "Engine.ReleaseDynamicRenderingContexts",
        "Renderer.ChangeScreenResolution(1024,768)",
        "Engine.RecreateDynamicRenderingContexts",
        "Game.SetScreenSize(1024,768,1)",
        "Renderer.RequestSettingsRefresh",
    };
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
}

TEST_F(ApplicationThreadTest, MessagesBeforeStartAreRefusedOnTheMainThread)
{
    thread_.PostMemoryWarning();
    thread_.PostTouchBegan(0, 0, 1);
    thread_.PauseSound();
    EXPECT_TRUE(services_.Calls().empty());
    EXPECT_FALSE(thread_.IsRunning());
}

namespace {

// The game's frame steps in the call log before the first call of that name
// (-1 when it was never called); the start-up's own step counts as 0.
int FramesBefore(const std::vector<std::string>& calls, const std::string& call)
{
    int steps = -1;
    for (const std::string& entry : calls) {
        if (entry == call)
            return steps;
        if (entry == "Game.FrameStep")
            ++steps;
    }
    return -1;
}

}  // namespace

TEST_F(ApplicationThreadTest, FrameKeyedInputReachesTheGameAtItsFrameWheneverItIsPosted)
{
    // Held before its first frame, so that every event below is posted early.
    thread_.HoldFramesAt(0);
    StartGame();
    EXPECT_TRUE(FramesStopped());
    EXPECT_EQ(thread_.GetFrameCount(), 0u);
    thread_.SetInputFrame(3);
    thread_.PostTouchBegan(0.25f, 0.5f, 7);
    thread_.PostTouchEnded(0.25f, 0.5f, 7);
    thread_.SetInputFrame(5);
    thread_.PostKeyChar('j');
    thread_.PostBackPressed();
    thread_.SetInputFrame(ApplicationThread::kNoFrame);
    thread_.Sync();
    EXPECT_FALSE(Called("UI.SetTouchPoint(7,0.25,0.50)")) << "a framed touch enters the touch list at its frame";
    EXPECT_FALSE(Called("Game.OnTouchBegan(0.25,0.50,7)"));

    Semaphore held(0);
    services_.SignalAfterFrames(services_.FramesStepped() + 6, &held);
    thread_.HoldFramesAt(6);
    ASSERT_TRUE(held.TimedWait(10.0f));
    services_.SignalAfterFrames(-1, nullptr);
    EXPECT_TRUE(FramesStopped());
    EXPECT_EQ(thread_.GetFrameCount(), 6u);

    const std::vector<std::string> calls = services_.Calls();
    const std::pair<const char*, int> expected[] = {
        {"UI.SetTouchPoint(7,0.25,0.50)", 3}, {"Game.OnTouchBegan(0.25,0.50,7)", 3},
        {"UI.RemoveTouchPoint(7)", 3},        {"Game.OnTouchEnded(0.25,0.50,7)", 3},
        {"Game.OnKeyChar(106)", 5},           {"Game.OnBackPressed", 5},
    };
    for (const auto& [call, frame] : expected)
        EXPECT_EQ(FramesBefore(calls, call), frame) << call;

    // An event for a frame already past goes to the game at once; so does an unframed one.
    thread_.SetInputFrame(2);
    thread_.PostKeyChar('k');
    thread_.SetInputFrame(ApplicationThread::kNoFrame);
    thread_.PostKeyChar('m');
    thread_.Sync();
    EXPECT_TRUE(Called("Game.OnKeyChar(107)"));
    EXPECT_TRUE(Called("Game.OnKeyChar(109)"));
    EXPECT_EQ(thread_.GetFrameCount(), 6u);

    thread_.HoldFramesAt(ApplicationThread::kNoFrame);
    EXPECT_TRUE(FramesRun());
}

// A run cut by a frame limit on a stepped clock: frames stop once the
// renderer has been handed that many less those the limit counted besides
// the game's, frames that hand it none (a scene switch's) are not counted,
// and the stopped thread still answers.
TEST_F(ApplicationThreadTest, FramesStopOnceTheRendererHasBeenHandedTheLimit)
{
    Semaphore frameWake(0);
    thread_.SetFrameWake(&frameWake);
    services_.SkipFramePosts(3);
    thread_.StopFramesAfterRendered(7, []() { return 2u; });
    StartGame();
    bool woken = true;
    while (woken && thread_.GetFrameCount() < 8)
        woken = frameWake.TimedWait(10.0f);
    EXPECT_TRUE(FramesStopped());
    EXPECT_EQ(thread_.GetFrameCount(), 8u);
    EXPECT_EQ(services_.GetFramesPosted(), 5u);
    thread_.PostKeyChar('k');
    thread_.Sync();
    EXPECT_TRUE(Called("Game.OnKeyChar(107)"));
    thread_.Stop();
    ExpectGameClosedThenEngineShutDown();
}

// The shell's lifecycle events come in bursts (a script of hundreds of
// resign/become-active lines) while the thread may be waiting for the shell
// itself (the first scene's step waits at the start gate until the game
// starts). Sound pause and resume are a state: the posts never wait for
// room in the queue, and the thread applies the latest state wanted.
TEST_F(ApplicationThreadTest, LifecycleBurstsWhileTheStartUpWaitsNeverFillTheQueue)
{
    Semaphore frameWake(0);
    thread_.SetFrameWake(&frameWake);
    thread_.BeginInitialization(1280, 720, "16.4", 2);
    for (uint32_t i = 0; i < 5000; ++i) {
        thread_.PauseSound();
        thread_.ResumeSound();
        // The shell holds the game at the next frame line after every line it dispatches.
        thread_.HoldFramesAt(i % 2 ? ApplicationThread::kNoFrame : 100 + i);
    }
    thread_.PauseSound();
    thread_.HoldFramesAt(3);
    EXPECT_EQ(thread_.GetSpaceWaits(), 0u);
    thread_.CompleteInitialization();
    thread_.Sync();
    const auto lastSoundCall = [this] {
        const std::vector<std::string> calls = services_.Calls();
        const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
            return call == "Sound.Pause" || call == "Sound.Resume";
        });
        return last == calls.rend() ? std::string() : *last;
    };
    EXPECT_EQ(lastSoundCall(), "Sound.Pause");
    EXPECT_LE(services_.CountCalls("Sound.Pause") + services_.CountCalls("Sound.Resume"), 2);
    // The latest hold holds.
    bool woken = true;
    while (woken && thread_.GetFrameCount() < 3)
        woken = frameWake.TimedWait(10.0f);
    EXPECT_TRUE(FramesStopped());
    EXPECT_EQ(thread_.GetFrameCount(), 3u);
    thread_.HoldFramesAt(ApplicationThread::kNoFrame);

    // After the start every change is synced and reaches the sound at once.
    thread_.ResumeSound();
    EXPECT_EQ(lastSoundCall(), "Sound.Resume");
    for (int i = 0; i < 1000; ++i)
        thread_.PostMemoryWarning();
    EXPECT_EQ(services_.CountCalls("Game.OnMemoryWarning"), 1000);
    EXPECT_EQ(thread_.GetSpaceWaits(), 0u);
    // The thread signals the wake at every frame: it stops before the wake goes.
    thread_.Stop();
}
