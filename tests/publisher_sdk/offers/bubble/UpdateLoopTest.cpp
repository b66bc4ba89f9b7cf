/*
 * Tests how an OpenGLViewController turns time into ticks and how its OpenGLView draws them.
 * CountingController stands in for the game: it counts updates and view setups and clears to blue
 * on each draw. Time comes from lambdas over local variables, so a test moves the clock first and
 * then calls DoUpdate or RunOwedTicks; the thread-source test is the one that waits for real
 * ticks. The ViewTest cases add a 48 by 32 GL fixture, which must be ready before a view is made
 * on its context.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/OpenGLViewController.h"

#include "platform/gl/FrameImage.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewNotifications.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using bubbletest::GLFixture;
using testsupport::ConsoleCapture;

constexpr uint8_t kNoSource = 9;  // ticks only by hand
constexpr const char* kLateTick = "[DodeviDOR] WARNING: Update from displaylink/timer longer than expected";

// Counts its updates, clears to a colour when drawing, and lets a test wait for ticks.
class CountingController : public OpenGLViewController {
public:
    explicit CountingController(uint8_t method) : OpenGLViewController(nullptr, method) {}
    void Update() override
    {
        // With the thread source, updates arrive on another thread while the test reads the count,
        // so writer and readers share this lock.
        std::lock_guard<std::mutex> guard(lock_);
        ++updates_;
        ticked_.notify_all();
    }
    void DrawInRect(OpenGLView& /*view*/, const BubbleRect& /*rect*/) override
    {
        ++draws;
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void OnSetupView() override { ++setups; }
    int Updates()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return updates_;
    }
    bool WaitForUpdates(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate is checked before waiting and after every wake-up, so ticks counted
        // earlier still satisfy the call. After 30 seconds it returns false, so a loop that never
        // ticks fails the test instead of hanging it.
        return ticked_.wait_for(guard, std::chrono::seconds(30), [&] { return updates_ >= count; });
    }
    // Unlike updates_, these have no lock: the test that reads them ticks by hand on its own
    // thread.
    int draws = 0;
    int setups = 0;

private:
    std::mutex lock_;
    std::condition_variable ticked_;
    int updates_ = 0;
};

TEST(UpdateLoopTest, LateTicksWarnAtTenNominalFramesAndNotAfterAPause)
{
    double now = 100.0;
    CountingController controller(kNoSource);
    controller.SetClock([&now] { return now; });
    controller.StartUpdateAndRender();
    ConsoleCapture console;
    // Each gap counts from the previous tick, because now accumulates. At frame interval 2 the
    // nominal step is 2/60 = 0.0333 s and ten of them make 0.3333 s, so 0.34 warns and 0.33 does
    // not.
    const struct {
        double after;
        bool warns;
    } ticks[] = {{0.0334, false}, {0.4, true}, {0.3, false}, {0.34, true}, {0.33, false}};
    for (const auto& tick : ticks) {
        SCOPED_TRACE(testing::Message() << "tick " << tick.after << " s after the previous");
        // Without this, the warning from the 0.4 tick would still be found when the 0.3 tick is
        // checked.
        console.Clear();
        now += tick.after;
        controller.DoUpdate();
        EXPECT_EQ(console.Contains(kLateTick), tick.warns) << console.Matching("WARNING");
        if (tick.warns) {
            EXPECT_TRUE(console.Contains("Expected = 0.0333, Threshold = 0.3333, FrameInterval = 2]"));
        }
    }
    EXPECT_EQ(controller.Updates(), 5) << "late ticks still update";

    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillResignActive, nullptr);
    // An hour passes while inactive. If the gap were still measured from the last tick, it would
    // be over 3600 s and would warn; measured from becoming active it is 0.034 s.
    now += 3600.0;
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidBecomeActive, nullptr);
    now += 0.034;
    console.Clear();
    controller.DoUpdate();
    EXPECT_FALSE(console.Contains(kLateTick)) << "the first tick after becoming active measures from the start";
}

TEST(UpdateLoopTest, FrameIntervalSetsTheNominalStepAndTheThreshold)
{
    double now = 0.0;
    CountingController controller(kNoSource);
    controller.SetClock([&now] { return now; });
    EXPECT_DOUBLE_EQ(controller.TimeSinceLastUpdate(), 1.0 / 30.0);
    // The ten-digit constant is slightly below 1/30, which makes the ratio about 1 + 1e-9; the
    // 2e-9 tolerance leaves room for that and little else.
    EXPECT_NEAR(controller.TimeSinceLastUpdate() / 0.0333333333, 1.0, 2e-9);
    controller.SetFrameInterval(1);
    EXPECT_DOUBLE_EQ(controller.TimeSinceLastUpdate(), 1.0 / 60.0);
    EXPECT_NEAR(controller.TimeSinceLastUpdate() / 0.0333333333, 0.5, 2e-9);
    ConsoleCapture console;
    // 0.17 s lies just above ten steps of 1/60 s (0.1667) but well below the 0.3333 of interval 2,
    // so a warning here proves that the threshold moved with the interval.
    now += 0.17;
    controller.DoUpdate();
    EXPECT_TRUE(console.Contains(kLateTick)) << "threshold 1/6 s at interval 1";
    EXPECT_EQ(controller.UpdateMethod(), kNoSource);
    controller.SetUpdateMethod(UpdateProxy::kMethodDisplayLink);
    EXPECT_EQ(controller.UpdateMethod(), UpdateProxy::kMethodTimer) << "no display link here";
    controller.StopUpdateAndRender();
}

TEST(UpdateLoopTest, ThreadSourceTicksUntilStopped)
{
    {
        CountingController controller(UpdateProxy::kMethodThread);
        ASSERT_TRUE(controller.WaitForUpdates(3));
        controller.StopUpdateAndRender();
        // Read only after the stop has returned. A tick still running then could raise the count
        // between this read and the comparison below.
        const int stopped = controller.Updates();
        EXPECT_FALSE(controller.Proxy()->IsUpdating());
        EXPECT_EQ(controller.Updates(), stopped) << "stopping waits for the tick under way";
    }
}

// Paced by a clock of fixed frames (1/15 s, counted in single precision as
// the game counts them), the loop runs two ticks of 1/30 s per frame, all
// the ticks owed at once, and renders only the last of them.
TEST(UpdateLoopTest, APacedLoopRunsTheTicksItsClockOwesAndRendersOnlyTheLast)
{
    class PacedController : public CountingController {
    public:
        PacedController() : CountingController(UpdateProxy::kMethodTimer) {}
        void DoPacedUpdate(bool last) override
        {
            lasts.push_back(last);
            // Passing the call on keeps the base class's update and render behaviour, so Updates()
            // still counts while the flags are recorded.
            CountingController::DoPacedUpdate(last);
        }
        std::vector<bool> lasts;
    };
    PacedController controller;
    uint32_t frames = 0;
    const float frameSeconds = 1.0f / 15.0f;
    // The lambda reads frames by reference, so assigning frames moves the clock. Frame 1 gives
    // about 50.0667, two ticks of 1/30 s past the start.
    controller.SetPaceClock([&] { return 50.0 + double(frames) * double(frameSeconds); });
    ASSERT_TRUE(controller.IsPaced());
    UpdateProxy& proxy = *controller.Proxy();
    EXPECT_EQ(proxy.RunOwedTicks(), 0u) << "nothing owed before the first frame";

    frames = 1;
    EXPECT_EQ(proxy.RunOwedTicks(), 2u);
    EXPECT_EQ(controller.lasts, (std::vector<bool>{false, true}));
    EXPECT_NEAR(controller.CurrentTickTime(), 50.0 + 2.0 / 30.0, 1e-6);
    EXPECT_EQ(proxy.RunOwedTicks(), 0u) << "owed once only";

    frames = 95;
    // 95 frames owe 190 ticks in total and two have already run, leaving 188. The single-precision
    // 1/15 is slightly too large, so the error adds up to a little extra time, not to a missing
    // tick.
    EXPECT_EQ(proxy.RunOwedTicks(), 188u);
    EXPECT_EQ(controller.Updates(), 190);
    controller.SetPaused(true);
    frames = 96;
    EXPECT_EQ(proxy.RunOwedTicks(), 2u) << "paused ticks are still owed and run (rendering only)";
    EXPECT_EQ(controller.Updates(), 190);

    // Scheduled work runs at the start of the first tick at or after its time.
    std::vector<int> ran;
    controller.SetPaused(false);
    // The last tick was at 50 + 192/30 = 56.4, so the work is due at 56.45. Frame 97 owes ticks at
    // about 56.433 and 56.467: the first is too early and raises the count to 191, which the
    // second then hands to the callback.
    controller.ScheduleAtTickTime(controller.CurrentTickTime() + 0.05, [&] { ran.push_back(controller.Updates()); });
    frames = 97;
    proxy.RunOwedTicks();
    EXPECT_EQ(ran, (std::vector<int>{191})) << "at the second tick of the frame, before its update";
    // The main queue is shared, so anything left on it would outlive this test and its local
    // controller.
    MainQueue::Shared().Clear();
}

class ViewTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a working
    // context.
    void SetUp() override { ASSERT_TRUE(gl_.LastError().empty()) << gl_.LastError(); }
    GLFixture gl_{48, 32};
};

TEST_F(ViewTest, TicksRenderThroughTheViewAlsoWhilePaused)
{
    CountingController controller(kNoSource);
    controller.SetView(OpenGLView::Create({0, 0, 48, 32}, &gl_.View()));
    ASSERT_TRUE(controller.View());
    controller.DoUpdate();
    controller.SetPaused(true);
    controller.DoUpdate();
    // Pausing stops updates but not drawing: two ticks give one update and two draws.
    EXPECT_EQ(controller.Updates(), 1);
    EXPECT_EQ(controller.draws, 2);
    EXPECT_EQ(controller.setups, 1) << "the first frame builds the buffers";
    EXPECT_EQ(controller.View()->BackingWidth(), 48);
    FrameImage frame;
    ASSERT_TRUE(gl_.View().CopyPresentedFrame(frame));
    // The pixel value holds alpha in the top byte, then blue, green and red, so opaque blue reads
    // as 0xFFFF0000.
    EXPECT_EQ(frame.GetPixel(24, 16), 0xFFFF0000u) << "the delegate's blue clear";

    NotificationCenter::Default().Post(OpenGLViewController::kDeviceOrientationDidChange, nullptr);
    controller.DoUpdate();
    EXPECT_EQ(controller.setups, 2) << "a rotation rebuilds the buffers at the next frame";
    EXPECT_EQ(OpenGLView::CurrentContext(), &gl_.View()) << "the context current before stays current";

    ConsoleCapture console;
    EXPECT_FALSE(OpenGLView::Create({0, 0, 10, 10}, nullptr));
    EXPECT_TRUE(console.Contains("Invalid context specified"));
}

TEST_F(ViewTest, BoundsFollowTheInterfaceOrientation)
{
    const struct {
        int orientation;
        float width, height;
    } cases[] = {{3, 480, 320}, {4, 480, 320}, {1, 320, 480}, {2, 320, 480}, {0, 320, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // A fresh 320 by 480 view for each case keeps one orientation's swapped size from carrying
        // into the next.
        std::unique_ptr<OpenGLView> view = OpenGLView::Create({0, 0, 320, 480}, &gl_.View());
        view->SetInterfaceOrientation(c.orientation);
        view->SetupView();
        EXPECT_EQ(view->Bounds().width, c.width);
        EXPECT_EQ(view->Bounds().height, c.height);
        EXPECT_EQ(view->Center().x, c.width * 0.5f);
        EXPECT_EQ(view->Center().y, c.height * 0.5f);
    }
}

TEST_F(ViewTest, BackgroundColourFadesAFifthOfTheGapPerNominalTick)
{
    std::unique_ptr<OpenGLView> view = OpenGLView::Create({0, 0, 48, 32}, &gl_.View());
    view->SetTargetBackgroundColour(BubbleColour{1, 0.5f, 0, 1});
    view->Update(1.0 / 30.0, 1.0);
    EXPECT_FALSE(view->BackgroundColourChanged()) << "the fade is off with the background layer";
    EXPECT_EQ(view->CurrentBackgroundColour()->red, 0.0f);

    view->SetBackgroundLayerEnabled(true);
    // The target is given again now that the layer is enabled, and from here the colour counts as
    // changed.
    view->SetTargetBackgroundColour(BubbleColour{1, 0.5f, 0, 1});
    EXPECT_TRUE(view->BackgroundColourChanged());
    view->Update(1.0 / 30.0, 1.0);
    EXPECT_FLOAT_EQ(view->CurrentBackgroundColour()->red, 0.2f);
    EXPECT_FLOAT_EQ(view->CurrentBackgroundColour()->green, 0.1f);
    view->Update(1.0 / 30.0, 1.0);
    EXPECT_FLOAT_EQ(view->CurrentBackgroundColour()->red, 0.36f);
    // Red goes from 0 to 0.2, then gains a fifth of the remaining 0.8 to reach 0.36. Half a
    // nominal tick moves a tenth of the remaining 0.64, giving 0.424.
    view->Update(1.0 / 60.0, 0.5);
    EXPECT_FLOAT_EQ(view->CurrentBackgroundColour()->red, 0.36f + 0.1f * 0.64f);
    int ticks = 0;
    // Each full tick leaves four fifths of the gap, so 0.576 needs about 29 ticks to fall below
    // 0.001. The limit of 1000 only keeps a fade that never settles from looping forever.
    while (view->BackgroundColourChanged() && ticks < 1000) {
        view->Update(1.0 / 30.0, 1.0);
        ++ticks;
    }
    EXPECT_LT(ticks, 1000) << "the fade stops";
    EXPECT_NEAR(view->CurrentBackgroundColour()->red, 1.0f, 0.001f);
    EXPECT_NEAR(view->CurrentBackgroundColour()->alpha, 1.0f, 0.001f);
    EXPECT_FALSE(view->UpdateBackgroundColour(1.0 / 30.0, 1.0));
}

}  // namespace
