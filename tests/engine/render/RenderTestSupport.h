#pragma once
// Shared pieces of the renderer tests: console capture, a headless view with
// a started renderer, and jobs that record what the render thread saw.
//
// Every test that needs GL fails (never skips) when the machine cannot give
// a headless GL ES 2 context, with the reason in the failure message.

#include "engine/core/files/TestSupport.h"
#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"

#include "platform/gl/GLView.h"

#include "core/base/GameConsole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Captures console lines for the lifetime of the object.
using LogCapture = testsupport::ConsoleCapture;

// A renderer started on a headless view of the given size.
class StartedRenderer {
public:
    StartedRenderer(int width = 64, int height = 32, uint32_t osMajor = 7);
    ~StartedRenderer();
    // Empty when the renderer started; the reason otherwise.
    const std::string& Failure() const { return failure_; }
    TovrinRenderer& Renderer() { return *renderer_; }
    GLView& View() { return *view_; }

private:
    std::unique_ptr<GLView> view_;
    std::unique_ptr<TovrinRenderer> renderer_;
    std::string failure_;
};

#define ASSERT_RENDERER_STARTED(started)                                                                               \
    ASSERT_TRUE((started).Failure().empty()) << "the renderer could not start: " << (started).Failure()

// A job that records the render thread's task count when it runs.
class RecordingJob : public RenderJob {
public:
    RecordingJob(TovrinRenderer& renderer, bool inFrame, bool waitable, bool autoDelete,
                 std::atomic<int>* executions = nullptr)
        : RenderJob(inFrame, waitable, autoDelete), renderer_(renderer), executions_(executions)
    {
    }
    ~RecordingJob() override { Wait(); }
    uint32_t Execute() override
    {
        tasksSeen_.store(renderer_.GetTasksProcessed());
        ran_.fetch_add(1);
        if (executions_)
            executions_->fetch_add(1);
        return 1;
    }
    uint32_t GetCost() const override { return 50; }
    int RunCount() const { return ran_.load(); }
    uint32_t TasksSeen() const { return tasksSeen_.load(); }

private:
    TovrinRenderer& renderer_;
    std::atomic<int>* executions_;
    std::atomic<int> ran_{0};
    std::atomic<uint32_t> tasksSeen_{0};
};

// Runs a function on the render thread inside the frame being posted
// (application thread; returns when it ran).
template <class Function>
class FunctionJob final : public RenderJob {
public:
    explicit FunctionJob(Function function) : RenderJob(true, true, false), function_(function) {}
    ~FunctionJob() override { Wait(); }
    uint32_t Execute() override
    {
        function_();
        return 1;
    }

private:
    Function function_;
};

template <class Function>
void RunOnRenderThread(Function function)
{
    FunctionJob<Function> job(function);
    job.Submit(true);
}
