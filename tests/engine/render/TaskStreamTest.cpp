// The renderer's task stream: batches, terminators, flushing, the frame
// protocol, render objects, jobs and the resource creation queue, on a real
// render thread drawing through Mesa.

#include "RenderTestSupport.h"

#include "render/TovrinRendererObject.h"
#include "render/lights/RenderLight.h"

#include <chrono>
#include <thread>

namespace {

// Waits (without sleeping) for a condition another thread makes true; false
// after a generous bound so that a broken renderer fails instead of hanging.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class TaskStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_RENDERER_STARTED(started_); }
    TovrinRenderer& R() { return started_.Renderer(); }

    StartedRenderer started_;
};

TEST_F(TaskStreamTest, StartInitialisesGLAndReportsReady)
{
    EXPECT_TRUE(R().IsGLReady());
    EXPECT_TRUE(R().IsStarted());
    EXPECT_EQ(R().GetScreenWidth(), 64);
    EXPECT_FALSE(R().IsPaused());
    // RENDERTASK_INITIALIZE_DEVICE and Start's code-1 terminator are the first two task words.
    EXPECT_EQ(R().GetTaskRunCount(RENDERTASK_INITIALIZE_DEVICE), 1u);
    EXPECT_EQ(R().GetTaskCount(), 2u);
    // Start returns once GL is ready, which the render thread reports while
    // it runs RENDERTASK_INITIALIZE_DEVICE: the terminator behind it may still be on its way.
    EXPECT_TRUE(Eventually([this] { return R().GetTasksProcessed() == 2u; }));
}

TEST_F(TaskStreamTest, TaskThatDoesNotFitEndsTheBatchWithCodeZero)
{
    const uint32_t batchesBefore = R().GetBatchesProcessed();
    const uint32_t countBefore = R().GetTaskCount();
    // A brightness task takes 8 bytes: 511 of them use 4088 of the 4096
    // bytes, leaving 8, fewer than the 4 + 8 the 512th needs.
    for (int i = 0; i < 511; ++i)
        R().SetBrightness(float(i));
    EXPECT_EQ(R().GetTaskCount(), countBefore + 511);
    R().SetBrightness(0.25f);
    EXPECT_EQ(R().GetTaskCount(), countBefore + 513) << "the spill adds its code 0 and the task";
    R().Flush(1);
    EXPECT_EQ(R().GetBatchesProcessed(), batchesBefore + 2);
    EXPECT_EQ(R().GetTaskRunCount(RENDERTASK_SET_BRIGHTNESS), 512u);
    EXPECT_EQ(R().GetBrightness(), 0.25f);
    EXPECT_EQ(R().GetTasksProcessed(), R().GetTaskCount());
}

TEST_F(TaskStreamTest, PayloadLargerThanAnyBatchIsRefused)
{
    LogCapture log;
    const uint32_t countBefore = R().GetTaskCount();
    EXPECT_FALSE(R().BeginTask(RENDERTASK_SET_BRIGHTNESS, kRenderTaskMaxPayload + 1));
    EXPECT_TRUE(R().BeginTask(RENDERTASK_UNUSED_27, 0));
    EXPECT_EQ(R().GetTaskCount(), countBefore + 1);
    EXPECT_TRUE(log.Contains("can never fit a batch"));
}

TEST_F(TaskStreamTest, FlushZeroOnAnEmptyBatchDoesNothingAndFlushOneStillSyncs)
{
    const uint32_t count = R().GetTaskCount();
    const uint32_t batches = R().GetBatchesProcessed();
    R().Flush(0);
    EXPECT_EQ(R().GetTaskCount(), count);
    R().Flush(1);
    EXPECT_EQ(R().GetTaskCount(), count + 1);
    EXPECT_EQ(R().GetBatchesProcessed(), batches + 1);
}

TEST_F(TaskStreamTest, FlushOneReturnsAfterTasksAndQueuedJobsRan)
{
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    R().SetBrightness(0.3f);
    job.Submit(false);
    R().Flush(1);
    EXPECT_EQ(R().GetBrightness(), 0.3f);
    EXPECT_EQ(executions.load(), 1) << "Flush(1) drains the resource creation queue";
    EXPECT_EQ(R().GetTasksProcessed(), R().GetTaskCount());
}

TEST_F(TaskStreamTest, UnknownTaskCodeAbandonsTheRestOfItsBatch)
{
    LogCapture log;
    R().SetBrightness(0.5f);
    // Code 75 followed by words that read like a brightness task: executing
    // payload words would set the brightness to 0.125.
    ASSERT_TRUE(R().BeginTask(75, 8));
    R().WriteTaskValue(uint32_t(RENDERTASK_SET_BRIGHTNESS));
    R().WriteTaskValue(0.125f);
    R().SetBrightness(0.75f);  // same batch, after the bad code: dropped
    const uint32_t abandoned = R().GetAbandonedBatches();
    R().Flush(1);
    EXPECT_EQ(R().GetBrightness(), 0.5f);
    EXPECT_EQ(R().GetAbandonedBatches(), abandoned + 1);
    EXPECT_EQ(R().GetTaskRunCount(RENDERTASK_COUNT), 1u);
    EXPECT_TRUE(log.Contains("Unknown QR task: 75, previous: 29"));
    // The next batch runs normally.
    R().SetBrightness(0.875f);
    R().Flush(1);
    EXPECT_EQ(R().GetBrightness(), 0.875f);
}

TEST_F(TaskStreamTest, TheTasksOfADroppedBatchCountAsReadAndFlushOneStillDrains)
{
    LogCapture log;
    ASSERT_TRUE(R().BeginTask(75, 0));
    for (int i = 0; i < 5; ++i)
        R().SetBrightness(0.1f);  // dropped with the rest of the batch
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    job.Submit(false);  // stamped behind the dropped tasks
    R().Flush(1);
    EXPECT_EQ(executions.load(), 1) << "Flush(1) returns after the queued jobs ran";
    EXPECT_EQ(R().GetTasksProcessed(), R().GetTaskCount());
    EXPECT_TRUE(log.Contains("Unknown QR task: 75"));
}

TEST_F(TaskStreamTest, AnObjectCommandForNoObjectStillConsumesItsArguments)
{
    R().SetBrightness(0.5f);
    R().Flush(1);
    const uint32_t brightnessTasks = R().GetTaskRunCount(RENDERTASK_SET_BRIGHTNESS);
    // The light's transform for no light; its words read like brightness
    // tasks, which would run if the handler left them unread.
    ASSERT_TRUE(R().BeginObjectCommand(&RenderLight::HandleCommand, RENDERLIGHTCOMMAND_TRANSFORM, nullptr,
                                       uint32_t(sizeof(Matrix))));
    for (int i = 0; i < 8; ++i) {
        R().WriteTaskValue(uint32_t(RENDERTASK_SET_BRIGHTNESS));
        R().WriteTaskValue(0.125f);
    }
    R().Flush(1);
    EXPECT_EQ(R().GetBrightness(), 0.5f);
    EXPECT_EQ(R().GetTaskRunCount(RENDERTASK_SET_BRIGHTNESS), brightnessTasks);
    EXPECT_EQ(R().GetTasksProcessed(), R().GetTaskCount());
}

TEST_F(TaskStreamTest, ScreenScaleIsClampedAndSmallChangesIgnored)
{
    struct Case {
        float value;
        float expected;
    };
    // clamp(0.85 + 0.15 v, 0.85, 1); a change below 0.001 keeps the old value.
    const Case cases[] = {{0.0f, 0.85f}, {2.0f, 1.0f}, {0.5f, 0.925f}, {0.505f, 0.925f}, {-3.0f, 0.85f}};
    for (const Case& c : cases) {
        R().SetScreenScaleX(c.value);
        R().SetScreenScaleY(c.value);
        R().Flush(1);
        EXPECT_FLOAT_EQ(R().GetScreenScaleX(), c.expected) << c.value;
        EXPECT_FLOAT_EQ(R().GetScreenScaleY(), c.expected) << c.value;
    }
}

TEST_F(TaskStreamTest, WaitForFrameReturnsOnlyAfterTheFrameTaskRan)
{
    std::atomic<int> executions{0};
    RecordingJob inFrame(R(), true, true, false, &executions);
    R().BeginFrame(FrameClocks(), 1);
    inFrame.Submit(false);
    R().EndFrame(0);
    R().WaitForFrame(0);
    // WaitForFrame can only return once RENDERTASK_END_FRAME signalled, which runs after
    // everything posted before it in the frame.
    EXPECT_EQ(R().GetFramesCompleted(), R().GetFramesPosted());
    EXPECT_EQ(executions.load(), 1);
    inFrame.Wait();

    // With slack 1 the application thread may stay one frame ahead.
    for (int i = 0; i < 3; ++i)
        R().EndFrame(0);
    R().WaitForFrame(1);
    EXPECT_GE(R().GetFramesCompleted() + 1, R().GetFramesPosted());
}

TEST_F(TaskStreamTest, JobQueuedAtTaskCountNNeverRunsBeforeNTasks)
{
    // Tasks written but not yet handed over: the render thread has read fewer
    // words than the producer has written.
    for (int i = 0; i < 10; ++i)
        R().SetBrightness(0.1f);
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    std::thread other([&] { job.Submit(false); });
    other.join();
    const uint32_t stamp = job.GetTaskStamp();
    EXPECT_EQ(stamp, R().GetTaskCount());
    EXPECT_LT(R().GetTasksProcessed(), stamp);
    // The render thread looks at the queue in its idle cycles; the job must
    // stay put while its tasks are unread.
    EXPECT_TRUE(Eventually([&] { return R().GetTasksProcessed() < stamp && executions.load() == 0; }));
    EXPECT_EQ(executions.load(), 0);
    R().Flush(1);
    EXPECT_EQ(executions.load(), 1);
    EXPECT_GE(job.TasksSeen(), stamp);
}

TEST_F(TaskStreamTest, JobTheTaskThreadWaitsForRunsAfterItsOwnOpenBatch)
{
    // The job is stamped with tasks only this thread can hand over; waiting
    // for it without sending them first would never end.
    for (int i = 0; i < 10; ++i)
        R().SetBrightness(0.1f);
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    job.Submit(true);
    EXPECT_EQ(executions.load(), 1);
    EXPECT_GE(job.TasksSeen(), job.GetTaskStamp());
}

TEST_F(TaskStreamTest, SubmittingASubmittedJobDoesNotQueueItTwice)
{
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    R().SetBrightness(0.2f);  // keeps the job waiting until the flush
    job.Submit(false);
    job.Submit(false);
    R().Flush(1);
    job.Wait();
    EXPECT_EQ(executions.load(), 1);
    // Once waited for it can run again.
    job.Submit(true);
    EXPECT_EQ(executions.load(), 2);
}

// A render object that records the brightness the render thread had when it
// was deleted, to show where in the task order the deletion happened.
class MarkerObject : public TovrinRendererObject {
public:
    MarkerObject(TovrinRenderer& renderer, float* deletedAt, bool* released)
        : renderer_(renderer), deletedAt_(deletedAt), released_(released)
    {
    }
    ~MarkerObject() override { *deletedAt_ = renderer_.GetBrightness(); }

protected:
    void OnRelease() override { *released_ = true; }

private:
    TovrinRenderer& renderer_;
    float* deletedAt_;
    bool* released_;
};

TEST_F(TaskStreamTest, InFrameReleaseDeletesTheObjectAtItsPlaceInTheFrame)
{
    float deletedAt = -1.0f;
    bool released = false;
    MarkerObject* object = new MarkerObject(R(), &deletedAt, &released);
    object->MarkCreated();
    R().SetBrightness(0.1f);
    object->Release(true);
    R().SetBrightness(0.9f);
    EXPECT_TRUE(released);
    R().Flush(1);
    EXPECT_EQ(deletedAt, 0.1f);

    // Released through the queue it goes after the tasks posted before it.
    object = new MarkerObject(R(), &deletedAt, &released);
    object->MarkCreated();
    R().SetBrightness(0.4f);
    object->Release(false);
    R().Flush(1);
    EXPECT_EQ(deletedAt, 0.4f);
}

struct CommandRecord {
    uint32_t command = 0;
    const void* object = nullptr;
    uint64_t big = 0;
    uint8_t small = 0;
    int calls = 0;
};

void RecordCommand(TovrinRenderer&, uint32_t command, CommandQueue& reader)
{
    CommandRecord* record = nullptr;
    if (!reader.ReadValue(record) || !record)
        return;
    record->command = command;
    record->object = record;
    reader.ReadValue(record->big);
    reader.ReadValue(record->small);
    ++record->calls;
}

TEST_F(TaskStreamTest, ObjectCommandCallsItsHandlerWithObjectAndArguments)
{
    CommandRecord record;
    ASSERT_TRUE(R().BeginObjectCommand(&RecordCommand, 7, &record, 8 + 1));
    R().WriteTaskValue(uint64_t(0x1122334455667788ull));
    R().WriteTaskValue(uint8_t(0x5A));
    R().SetBrightness(0.6f);  // the command's arguments end exactly where this starts
    R().Flush(1);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.command, 7u);
    EXPECT_EQ(record.big, 0x1122334455667788ull);
    EXPECT_EQ(record.small, 0x5A);
    EXPECT_EQ(R().GetBrightness(), 0.6f);
}

void RecordQueuedCall(TovrinRenderer&, uint32_t argument, CommandQueue& reader)
{
    CommandRecord* record = nullptr;
    if (!reader.ReadValue(record) || !record)
        return;
    record->command = argument;
    reader.ReadValue(record->big);
    ++record->calls;
}

TEST_F(TaskStreamTest, QueuedCallRunsOnTheRenderThread)
{
    CommandRecord record;
    std::thread other([&] {
        ASSERT_TRUE(R().BeginQueuedCall(&RecordQueuedCall, 11, &record, 8));
        R().QueuedCallWriter().WriteValue(uint64_t(42));
        R().EndQueuedCall();
    });
    other.join();
    R().Flush(1);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.command, 11u);
    EXPECT_EQ(record.big, 42u);
}

TEST_F(TaskStreamTest, DrainsOfDeviceReleaseStopAtJobsNotYetDue)
{
    // The job is stamped with a count that includes RENDERTASK_RELEASE_DEVICE_RESOURCES, so it is not due
    // while RENDERTASK_RELEASE_DEVICE_RESOURCES drains the queue; a drain that waited for it would never
    // end. It runs in the drain of the code-1 terminator instead.
    std::atomic<int> executions{0};
    RecordingJob job(R(), false, true, false, &executions);
    R().ReleaseDeviceResources();
    job.Submit(false);
    R().Flush(1);
    EXPECT_EQ(executions.load(), 1);
    EXPECT_FALSE(R().IsGLReady() && R().GetOutlineTarget().IsValid());
}

TEST_F(TaskStreamTest, TwoThreadsOfTasksJobsAndDrainsFinish)
{
    constexpr int kFrames = 60;
    constexpr int kJobsPerWorker = 400;
    std::atomic<int> workerExecutions{0};
    std::atomic<int> frameJobExecutions{0};
    std::atomic<int> calls{0};
    std::atomic<bool> go{false};

    struct CountingJob : RenderJob {
        explicit CountingJob(std::atomic<int>* counter) : RenderJob(false, false, true), counter_(counter) {}
        uint32_t GetCost() const override { return 200; }
        uint32_t Execute() override
        {
            counter_->fetch_add(1);
            return 1;
        }
        std::atomic<int>* counter_;
    };
    auto call = [](TovrinRenderer&, uint32_t, CommandQueue& reader) {
        std::atomic<int>* counter = nullptr;
        reader.ReadValue(counter);
        counter->fetch_add(1);
    };

    std::thread worker([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < kJobsPerWorker; ++i) {
            (new CountingJob(&workerExecutions))->Submit(false);
            if (i % 4 == 0 && R().BeginQueuedCall(call, 0, &calls, 0))
                R().EndQueuedCall();
            if (i % 50 == 0) {
                RecordingJob waited(R(), false, true, false);
                waited.Submit(true);
            }
        }
    });
    go.store(true);
    for (int frame = 0; frame < kFrames; ++frame) {
        R().BeginFrame(FrameClocks(), 1);
        R().BeginRenderTarget(RENDERTARGET_SCREEN);
        R().Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, float(frame % 2), 1), 1.0f, 0);
        (new CountingJob(&frameJobExecutions))->Submit(false);
        RecordingJob inFrame(R(), true, true, false);
        inFrame.Submit(false);
        R().WaitForFrame(0);
        inFrame.Wait();
        R().EndFrame(0);
        if (frame % 20 == 0)
            R().Flush(1);
    }
    worker.join();
    R().WaitForFrame(0);
    R().Flush(1);
    EXPECT_EQ(workerExecutions.load(), kJobsPerWorker);
    EXPECT_EQ(frameJobExecutions.load(), kFrames);
    EXPECT_EQ(calls.load(), kJobsPerWorker / 4);
    EXPECT_EQ(R().GetFramesCompleted(), uint32_t(kFrames));
    EXPECT_FALSE(R().HasUnfinishedJobs());
}

TEST(TaskStreamSetupTest, PostingBeforeStartAndFlushAfterCloseDoNothing)
{
    LogCapture log;
    TovrinRenderer renderer;
    renderer.Flush(1);
    renderer.SetBrightness(0.5f);
    EXPECT_EQ(renderer.GetTaskCount(), 0u);
    EXPECT_FALSE(renderer.EndFrame(0));
    renderer.WaitForFrame(0);
    renderer.Close();
    renderer.Flush(1);
    EXPECT_TRUE(log.Contains("TovrinRenderer closing..."));
    EXPECT_TRUE(log.Contains("TovrinRenderer closed"));
}

TEST(TaskStreamSetupTest, StartWithoutAViewFailsAndCloses)
{
    LogCapture log;
    TovrinRenderer renderer;
    EXPECT_FALSE(renderer.Start(0, 0));
    EXPECT_TRUE(log.Contains("no GL view"));
    renderer.Close();
    EXPECT_FALSE(renderer.IsRunning());
}

}  // namespace
