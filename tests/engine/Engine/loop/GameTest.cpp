/*
 * Drives the global gGame through whole frames and checks scene switching, pausing, clocks, memory
 * warnings and profiler samples, largely through the log of a recording delegate. The fixture
 * mounts a temporary folder with one readable scene, installs a scene service and settings, and
 * then initializes the game. A scene switch is only requested by SwitchScene and carried out by
 * the next FrameStep, so tests request, step and then read the log. gGame outlives each test, so a
 * test that changes the pause, the time multiplier or the fixed frame time puts it back.
 */
#include "Engine/loop/Game.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/GameDelegate.h"
#include "core/config/GameConfig.h"
#include "core/files/FileSystem.h"
#include "core/profiler/ProfilerService.h"
#include "core/resources/ResourceManager.h"
#include "scene/SceneService.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs the callbacks as text with their argument appended, so one vector comparison checks both
// order and arguments. The two flags steer the answers the game gets back.
class RecordingDelegate : public GameDelegate {
public:
    std::vector<std::string> calls;
    bool refuseScenes = false;
    bool smooth = true;

    // Not logged, so asking for the time step mode leaves no entry between the calls the tests
    // compare.
    bool UsesFixedTimeStep(float) override { return !smooth; }
    bool MaySwitchScene(const char* name) override
    {
        calls.push_back(std::string("MaySwitchScene ") + (name ? name : ""));
        return !refuseScenes;
    }
    void OnInit() override { calls.push_back("OnInit"); }
    void OnSwitchScene(const char* name) override
    {
        calls.push_back(std::string("OnSwitchScene ") + (name ? name : ""));
    }
    void OnSwitchSceneAfterNetEntitiesDestroyed() override
    {
        calls.push_back("OnSwitchSceneAfterNetEntitiesDestroyed");
    }
    void OnDuringSwitchScene() override { calls.push_back("OnDuringSwitchScene"); }
    const char* GetLightmapName() override
    {
        calls.push_back("GetLightmapName");
        return nullptr;
    }
    void OnAfterSwitchScene() override { calls.push_back("OnAfterSwitchScene"); }
    void OnFirstGameplaySceneReady() override { calls.push_back("OnFirstGameplaySceneReady"); }
    void OnSceneLoaded() override { calls.push_back("OnSceneLoaded"); }
    void OnSceneLoadFailed(const char* name) override { calls.push_back(std::string("OnSceneLoadFailed ") + name); }
    void OnTick() override { calls.push_back("OnTick"); }
    void OnPauseTick() override { calls.push_back("OnPauseTick"); }
    // The reason becomes part of the text, so Count can tell an overlay from the app itself.
    void OnDeactivate(bool overlay) override { calls.push_back(overlay ? "OnDeactivate overlay" : "OnDeactivate app"); }
    void OnActivate(bool overlay) override { calls.push_back(overlay ? "OnActivate overlay" : "OnActivate app"); }

    // Matches the whole text including the argument: "OnSwitchScene First" does not count
    // "OnSwitchScene Demo".
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

// The scene side as far as these tests need it: the defaults, so every scene
// file that could be read loads.
class LoadingScene : public SceneService {};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::InitializeTimebase();
        // A "scenes" folder holding the scene "Demo".
        char folder[] = "/tmp/tessary-game-test-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the array must be writable and
        // is read only afterwards.
        ASSERT_NE(mkdtemp(folder), nullptr);
        scenes_ = folder;
        FILE* file = std::fopen((scenes_ + "/Demo.BinaryScene").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("scene bytes", file);
        std::fclose(file);
        ASSERT_TRUE(FileSystem::MountDirectory("scenes", scenes_.c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
        gSubsystems.scene = &scene_;
        gTovrinEngine.SetSettings(&settings_);
        gGame.Init(1280, 720, &delegate_);
        // Drops whatever Init reported, so a test's log starts with its own actions.
        delegate_.calls.clear();
    }
    void TearDown() override
    {
        // The game closes first, while the delegate, settings and scene service it was given are
        // still in place. The scene file goes before its folder, because rmdir removes only empty
        // folders.
        gGame.Close();
        gTovrinEngine.SetSettings(nullptr);
        gSubsystems.ResetToInert();
        gResourceManager.Stop();
        FileSystem::UnmountAll();
        std::remove((scenes_ + "/Demo.BinaryScene").c_str());
        rmdir(scenes_.c_str());
    }
    std::string scenes_;
    LoadingScene scene_;
    GameConfig settings_;
    RecordingDelegate delegate_;
};

}  // namespace

TEST_F(GameTest, SceneSwitchCallsTheDelegateInOrder)
{
    Semaphore gate(1);  // the shell already let the game start
    gGame.SwitchScene("Demo", NEWSCENEREQUEST_NORESOURCEEVICTION, &gate);
    EXPECT_TRUE(gGame.IsSceneSwitchPending());
    gGame.FrameStep();
    EXPECT_FALSE(gGame.IsSceneSwitchPending());
    EXPECT_FALSE(Game::IsInputBlocked());
    const std::vector<std::string> expected = {
        "MaySwitchScene Demo", "OnSwitchScene Demo", "OnSwitchSceneAfterNetEntitiesDestroyed",
        "GetLightmapName",  // the scene was read: its lightmap is asked for
        "OnDuringSwitchScene", "OnAfterSwitchScene", "OnFirstGameplaySceneReady",
        "OnSceneLoaded",
    };
    // The range below reaches eight entries past begin, so a shorter log has to stop the test
    // here. Only the start of the log is compared, as the same frame may add further calls.
    ASSERT_GE(delegate_.calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(delegate_.calls.begin(), delegate_.calls.begin() + long(expected.size())),
              expected);
    // The second switch does not report the first gameplay scene again.
    delegate_.calls.clear();
    gGame.SwitchScene("Demo", 0, nullptr);
    gGame.FrameStep();
    EXPECT_EQ(delegate_.Count("OnFirstGameplaySceneReady"), 0);
    EXPECT_EQ(delegate_.Count("OnSceneLoaded"), 1);
}

TEST_F(GameTest, UnreadableSceneIsReportedAndStillCompletesWithEveryCall)
{
    Semaphore gate(1);
    // The count is compared as a difference, so failures from earlier tests do not matter.
    const uint32_t failuresBefore = gGame.GetSceneLoadFailures();
    gGame.SwitchScene("Missing", 0, &gate);
    gGame.FrameStep();
    // Counted for the run's exit status.
    EXPECT_EQ(gGame.GetSceneLoadFailures(), failuresBefore + 1);
    // The failure report comes first; the calls callers wait for still follow
    // (the first gameplay scene is reported once per run: an earlier test may have had it).
    const std::vector<std::string> tail = {"OnAfterSwitchScene", "OnSceneLoadFailed Missing", "OnSceneLoaded"};
    // Keeps just the calls named in tail, in the order they came. A repeated call would be kept
    // too, so the comparison also proves that each came exactly once.
    std::vector<std::string> seen;
    for (const std::string& call : delegate_.calls)
        if (std::find(tail.begin(), tail.end(), call) != tail.end())
            seen.push_back(call);
    EXPECT_EQ(seen, tail);
    EXPECT_FALSE(gGame.IsSceneSwitchPending());
    EXPECT_FALSE(Game::IsInputBlocked());
}

TEST_F(GameTest, RefusedSwitchLeavesNoRequestAtAll)
{
    gGame.SwitchScene("First", 0, nullptr);
    delegate_.refuseScenes = true;
    // The delegate is asked inside SwitchScene, not in the frame: its refusal has already cleared
    // the pending "First" when this call returns.
    gGame.SwitchScene("Second", 0, nullptr);
    EXPECT_FALSE(gGame.IsSceneSwitchPending());
    // The next frame switches to nothing: the earlier request is gone too.
    delegate_.calls.clear();
    gGame.FrameStep();
    EXPECT_EQ(delegate_.Count("OnSwitchScene First"), 0);
    EXPECT_FALSE(gGame.IsLastSwitchedSceneEqual("First"));
    EXPECT_TRUE(gGame.IsLastSwitchedSceneEqual(""));
}

TEST_F(GameTest, LastSwitchedSceneComparison)
{
    EXPECT_TRUE(gGame.IsLastSwitchedSceneEqual(""));
    gGame.SwitchScene("Demo", 0, nullptr);
    EXPECT_FALSE(gGame.IsLastSwitchedSceneEqual(nullptr));
    // The name counts as last switched as soon as the switch is requested, before any frame has
    // run. The comparison is case-sensitive, and null does not match a set name.
    EXPECT_TRUE(gGame.IsLastSwitchedSceneEqual("Demo"));
    EXPECT_FALSE(gGame.IsLastSwitchedSceneEqual("demo"));
    // Carries out the switch, so the request does not remain pending at teardown.
    gGame.FrameStep();
}

TEST_F(GameTest, PausedGameClockRunsPauseTicksOnly)
{
    gGame.FrameStep();  // smooth mode: at least one sub-step per frame
    EXPECT_GE(delegate_.Count("OnTick"), 1);
    delegate_.calls.clear();
    gGame.Pause(true);
    gGame.FrameStep();
    EXPECT_EQ(delegate_.Count("OnTick"), 0);
    EXPECT_GE(delegate_.Count("OnPauseTick"), 1);
    gGame.Pause(false);
}

TEST_F(GameTest, MemoryWarningEvictsAtDeactivationAndActivationReloads)
{
    gGame.OnMemoryWarning();
    EXPECT_TRUE(gGame.IsMemoryWarningPending());
    EXPECT_FALSE(gGame.AreResourcesEvicted());  // active: only the flag
    // The overlay and the app deactivate separately. Resources are evicted once both are inactive
    // and come back only when both are active again, so lifting the app's deactivation alone
    // reloads nothing.
    gGame.Deactivate(true);
    gGame.Deactivate(false);
    EXPECT_TRUE(gGame.AreResourcesEvicted());
    gGame.Activate(false);
    EXPECT_TRUE(gGame.AreResourcesEvicted());  // the overlay still covers the game
    gGame.Activate(true);
    EXPECT_FALSE(gGame.AreResourcesEvicted());
    EXPECT_EQ(delegate_.Count("OnDeactivate overlay"), 1);
    EXPECT_EQ(delegate_.Count("OnActivate app"), 1);
}

TEST_F(GameTest, TimeMultiplierBlendsFromTheCurrentValue)
{
    gGame.SetTimeMultiplier(2.0f, 0.0f);
    EXPECT_EQ(gGame.GetTimeMultiplier(), 2.0f);
    gGame.SetTimeMultiplier(0.5f, 1000.0f);  // a long blend: still at its start
    // Were the new blend to start from the old target, the value would be near 0.5 after the
    // frame. Starting from the blended value keeps it near 2, as hardly any of the long blend has
    // passed.
    gGame.SetTimeMultiplier(1.0f, 1000.0f);  // starts from the blended value, about 2
    gGame.FrameStep();
    EXPECT_NEAR(gGame.GetTimeMultiplier(), 2.0f, 0.01f);
    // A zero duration applies the value at once, which restores normal speed for later tests.
    gGame.SetTimeMultiplier(1.0f, 0.0f);
}

TEST_F(GameTest, AFixedFrameTimeStepsTheClocksTheSameWhateverTheWallClock)
{
    // The first frames after Init fill the four-frame average; a pause of
    // the wall clock between frames changes nothing.
    gGame.SetFixedFrameTime(1.0f / 15.0f);
    // After four frames the average holds nothing but the fixed 1/15.
    for (int i = 0; i < 4; ++i)
        gGame.FrameStep();
    const float before = gGame.GetGameTime();
    usleep(30000);
    // 15 frames of 1/15 add up to 1.0, the difference expected below; the 30 ms sleep would show
    // here if the wall clock counted.
    for (int i = 0; i < 15; ++i)
        gGame.FrameStep();
    EXPECT_NEAR(gGame.GetGameTime() - before, 1.0f, 1e-4f);
    gGame.SetFixedFrameTime(0.0f);
    EXPECT_EQ(gGame.GetFixedFrameTime(), 0.0f);
}

TEST_F(GameTest, OutlineMaskTextIsHexadecimal)
{
    // Base 16 gives 1 * 16 + 15 = 31. The text "zz" holds no hexadecimal digit and leaves the
    // earlier flags as they were.
    gGame.SetOutlineMaskStr("1f");
    EXPECT_EQ(gGame.GetFullScreenEffectFlags(), 0x1Fu);
    gGame.SetOutlineMaskStr("zz");
    EXPECT_EQ(gGame.GetFullScreenEffectFlags(), 0x1Fu);
}

namespace {

// The samples a frame takes, in order (begin as +id, end as -id).
class SampleRecorder : public ProfilerService {
public:
    void SetCounter(int, float) override {}
    void BeginSample(int sample) override { samples.push_back(sample); }
    // The sign alone separates an end from a begin, so this log works for ids above zero.
    void EndSample(int sample) override { samples.push_back(-sample); }
    void SetProfilerMask(const uint32_t*, int) override {}
    void Clear() override {}
    std::vector<int> samples;
};

}  // namespace

TEST_F(GameTest, FixedModeBracketsItsSectionsWithSamplesAndSmoothModeTakesNone)
{
    static SampleRecorder profiler;  // outlives the fixture's Close, whatever fails here
    // The recorder is static and would otherwise keep the samples of an earlier run of this test
    // in the same process.
    profiler.samples.clear();
    gSubsystems.profiler = &profiler;
    gGame.SetFixedFrameTime(0.1f);  // at least one fixed step a frame
    gGame.FrameStep();
    EXPECT_TRUE(profiler.samples.empty()) << "smooth mode took samples";

    // The mode follows the delegate's answer, so flipping the flag is enough and the game needs no
    // new Init.
    delegate_.smooth = false;
    for (int i = 0; i < 3; ++i)
        gGame.FrameStep();
    // Every sample is closed, in nesting order, inside the whole update (22).
    std::vector<int> open;
    // A begin pushes its id and an end must match the top: 22, 60, -60, -22 passes, while 22, 60,
    // -22 fails because 60 is still open.
    for (int sample : profiler.samples) {
        if (sample > 0) {
            open.push_back(sample);
        } else {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(open.back(), -sample);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());
    for (int sample : {22, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 71})
        EXPECT_NE(std::find(profiler.samples.begin(), profiler.samples.end(), sample), profiler.samples.end())
            << "sample " << sample;
    EXPECT_EQ(profiler.samples.front(), 22);
    // This removes the profiler but also the scene service, which is put back so that teardown
    // closes the game with it in place.
    gSubsystems.ResetToInert();
    gSubsystems.scene = &scene_;
    gGame.SetFixedFrameTime(0.0f);
}

TEST_F(GameTest, ClockAndSettingsScriptMethods)
{
    // A paused game clock whose pauses are disabled keeps ticking.
    gGame.EnablePause(false);
    gGame.Pause(true);
    gGame.FrameStep();
    EXPECT_GE(delegate_.Count("OnTick"), 1);
    EXPECT_EQ(delegate_.Count("OnPauseTick"), 0);
    gGame.Pause(false);
    gGame.EnablePause(true);

    gGame.SetFixedFrameTime(0.1f);
    gGame.FrameStep();
    gGame.FrameStep();
    EXPECT_GT(gGame.GetGameTime(), 0.0f);
    // The clock reads zero right away, without another frame.
    gGame.ResetGameTime();
    EXPECT_EQ(gGame.GetGameTime(), 0.0f);
    gGame.SetFixedFrameTime(0.0f);

    // The binding is stored in the settings handed to the engine by the fixture, so it is read
    // back from there and not from the game.
    gGame.BindKey(112, "print('p')");
    ASSERT_EQ(settings_.GetKeyBinds().Count(), 1);
    EXPECT_EQ(settings_.GetKeyBinds()[0].keyCode, 112u);
    gGame.RemoveAllKeyBinds();
    EXPECT_EQ(settings_.GetKeyBinds().Count(), 0);

    EXPECT_EQ(gGame.IsStandaloneBuild(), gTovrinEngine.IsGameMode());
}
