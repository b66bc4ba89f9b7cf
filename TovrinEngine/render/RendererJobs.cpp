// Render jobs and the resource creation queue on the renderer: queuing from
// any thread, and the render thread's slices of work.

#include "render/TovrinRenderer.h"

#include "render/RenderJob.h"
#include "render/TovrinRendererObject.h"

#include "core/base/GameConsole.h"

// A producer may wait for room only while the render thread runs and is not
// the producer itself: otherwise nobody would ever make room.
bool TovrinRenderer::RenderThreadCanDrain(void* self)
{
    const TovrinRenderer* renderer = static_cast<const TovrinRenderer*>(self);
    return renderer->IsRunning() && !renderer->IsCurrentThread();
}

// A producer about to block on the resource creation queue: when it is the
// thread that posts tasks, its open batch goes to the render thread first.
// Jobs ahead in the ring may be stamped with tasks of that batch; holding it
// back while waiting for them would wait forever.
void TovrinRenderer::BeforeResourceQueueBlocks(void* self)
{
    static_cast<TovrinRenderer*>(self)->FlushIfTaskProducer();
}

void TovrinRenderer::FlushIfTaskProducer()
{
    if (started_ && pthread_equal(producerThread_, pthread_self()))
        Flush(0);
}

ResourceCreationQueue::ProducerCallbacks TovrinRenderer::ProducerCallbacks()
{
    ResourceCreationQueue::ProducerCallbacks callbacks;
    callbacks.canWait = &RenderThreadCanDrain;
    callbacks.beforeBlocking = &BeforeResourceQueueBlocks;
    callbacks.context = this;
    return callbacks;
}

bool TovrinRenderer::QueueJob(RenderJob* job, bool inFrame)
{
    if (!job)
        return false;
    if (inFrame) {
        if (!BeginTask(RENDERTASK_RUN_JOB, kPointerBytes))
            return false;
        WriteTaskValue(job);
        return true;
    }
    // The stamp is taken under the queue's lock so that records leave the
    // ring in stamp order.
    if (!resourceQueue_.BeginRecord(ResourceCreationQueue::RECORD_JOB, kPointerBytes, true, ProducerCallbacks()))
        return false;
    job->SetTaskStamp(taskCount_.load(std::memory_order_acquire));
    resourceQueue_.Ring().WriteValue(job);
    resourceQueue_.EndRecord();
    if (Semaphore* work = MessageCountSemaphore())
        work->Signal();
    return true;
}

bool TovrinRenderer::BeginQueuedCall(RenderCommandHandler handler, uint32_t argument, const void* object, uint32_t n)
{
    if (!handler) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: queued call %u without a handler", argument);
        return false;
    }
    if (n > ResourceCreationQueue::kRingBytes / 2 - kRenderCommandHeaderBytes) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "TovrinRenderer: queued call %u with %u bytes does not fit the resource creation "
                             "queue",
                             argument, n);
        return false;
    }
    if (!resourceQueue_.BeginRecord(ResourceCreationQueue::RECORD_CALL, kRenderCommandHeaderBytes + n, false,
                                    ProducerCallbacks()))
        return false;
    CommandQueue& ring = resourceQueue_.Ring();
    ring.WriteValue(handler);
    ring.WriteValue(uint32_t(0));
    ring.WriteValue(argument);
    ring.WriteValue(object);
    return true;
}

void TovrinRenderer::EndQueuedCall()
{
    resourceQueue_.EndRecord();
    if (Semaphore* work = MessageCountSemaphore())
        work->Signal();
}

void TovrinRenderer::AddRefOnRenderThread(GLResource* resource, bool inFrame)
{
    if (!resource)
        return;
    (new GLResourceAddRefJob(resource, inFrame))->Submit(false);
}

void TovrinRenderer::ReleaseOnRenderThread(GLResource* resource, bool inFrame)
{
    if (!resource)
        return;
    (new GLResourceReleaseJob(resource, inFrame))->Submit(false);
}

void TovrinRenderer::DeleteOnRenderThread(TovrinRendererObject* object, bool inFrame)
{
    if (!object)
        return;
    (new RenderObjectDeleteJob(object, inFrame))->Submit(false);
}

void TovrinRenderer::CompleteQueuedJob(RenderJob* job)
{
    resourceQueue_.SetCurrentJob(nullptr);
    job->Complete();
    resourceQueue_.CountCompleted();
    TakeWorkCount();
}

ResourceQueueResult TovrinRenderer::ProcessResourceQueue(uint32_t maxCost, float maxSeconds)
{
    CommandQueue& ring = resourceQueue_.Ring();
    uint32_t totalCost = 0;
    bool timing = false;
    Time start;
    for (;;) {
        while (!resourceQueue_.CurrentJob()) {
            if (!ring.BeginRead())
                return RESOURCEQUEUE_EMPTY;
            const uint32_t id = ring.CurrentId();
            if (id == ResourceCreationQueue::RECORD_CALL) {
                RenderCommandHandler handler = nullptr;
                uint32_t adjustment = 0;
                uint32_t argument = 0;
                if (ring.ReadValue(handler) && ring.ReadValue(adjustment) && ring.ReadValue(argument) && handler &&
                    adjustment == 0)
                    handler(*this, argument, ring);
                else
                    gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: malformed queued call %u skipped", argument);
                ring.EndRead();
                resourceQueue_.CountCompleted();
                TakeWorkCount();
            } else if (id == ResourceCreationQueue::RECORD_JOB) {
                RenderJob* job = nullptr;
                ring.ReadValue(job);
                ring.EndRead();
                if (job) {
                    resourceQueue_.SetCurrentJob(job);
                } else {
                    resourceQueue_.CountCompleted();
                    TakeWorkCount();
                }
            } else {
                // Wrap records and anything else carry no work.
                ring.EndRead();
            }
        }
        if (!timing) {
            timing = true;
            start = Time::Now();
        }
        RenderJob* job = resourceQueue_.CurrentJob();
        if (job->GetTaskStamp() > tasksProcessed_.load(std::memory_order_acquire))
            return RESOURCEQUEUE_NOT_DUE;
        const uint32_t cost = job->GetCost();
        if (job->Execute() == 1)
            CompleteQueuedJob(job);
        totalCost += cost;
        if (maxCost != 0 && totalCost >= maxCost)
            return RESOURCEQUEUE_MORE;
        if (maxSeconds > 0.0f && (Time::Now() - start).ToSeconds() > maxSeconds)
            return RESOURCEQUEUE_MORE;
    }
}

// Works the queue off until it is empty or only jobs remain that wait for
// tasks not yet read: those cannot become due while this batch runs, so
// waiting for them would never end.
void TovrinRenderer::DrainResourceQueue()
{
    while (ProcessResourceQueue(0, 0.0f) == RESOURCEQUEUE_MORE) {}
}

void TovrinRenderer::RunInFrameJob(RenderJob* job)
{
    while (job->Execute() != 1) {}
    job->Complete();
}
