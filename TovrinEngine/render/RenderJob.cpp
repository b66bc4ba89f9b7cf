/*
 * Hands small jobs to the render thread and lets the submitter wait for them. Submit claims the
 * idle flag, creates the semaphore of a waitable job and queues it; once Execute has answered 1,
 * Complete deletes the job, signals its semaphore or marks it idle. With a semaphore it is Wait,
 * not Complete, that sets the job idle again, so such a job is not queued a second time until it
 * has been waited for. The subclasses supply Execute or carry the data it needs.
 */
#include "render/RenderJob.h"

#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/TovrinRendererObject.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::atomic<void (*)()> gWaitService{nullptr};

void SleepTenMilliseconds()
{
    timespec ts{0, 10 * 1000000L};
    // nanosleep writes the remaining time back into ts, so a sleep cut short by a signal resumes
    // instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

// Runs the engine's wait service (streaming file readers) when one is set.
void RenderJobServiceWaiters()
{
    if (void (*service)() = gWaitService.load(std::memory_order_acquire))
        service();
}

void RenderJob::SetWaitService(void (*service)())
{
    // The release store pairs with the acquire load in RenderJobServiceWaiters: what the setter
    // wrote before is visible to the service.
    gWaitService.store(service, std::memory_order_release);
}

RenderJob::RenderJob(bool inFrame, bool waitable, bool autoDelete)
    : waitable_(waitable && !autoDelete), autoDelete_(autoDelete), inFrame_(inFrame)
{
}

RenderJob::~RenderJob()
{
    // An auto-deleted job gets here from Complete with idle_ still false, and Wait would only log
    // an error for it.
    if (!autoDelete_)
        Wait();
    delete semaphore_;
}

void RenderJob::Submit(bool wait)
{
    // An auto-deleted job may be run and deleted by the render thread as soon
    // as it is queued: nothing of it is touched after QueueJob.
    const bool inFrame = inFrame_;
    const bool autoDelete = autoDelete_;
    bool expected = true;
    // Only the caller that turns idle_ from true to false queues the job; a Submit on a busy job
    // skips to the optional wait.
    if (idle_.compare_exchange_strong(expected, false, std::memory_order_seq_cst)) {
        // Has to exist before the job is queued, because Complete picks its way of reporting by
        // this pointer. Later submissions reuse it.
        if (waitable_ && !semaphore_)
            semaphore_ = new Semaphore(0);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        TovrinRenderer* renderer = TovrinRenderer::GetInstance();
        if (!renderer || !renderer->QueueJob(this, inFrame)) {
            if (!renderer)
                gConsole.PrintErrorf(CHANNEL_ENGINE, "RenderJob: no renderer to run the job");
            // Not queued: nothing will complete it. An auto-deleted job is
            // forgotten by its creator, so it goes now.
            if (autoDelete) {
                delete this;
                return;
            }
            // Without this, Wait and the destructor would block on a completion that never comes.
            idle_.store(true, std::memory_order_seq_cst);
            return;
        }
        if (inFrame)
            renderer->Flush(0);
    }
    if (autoDelete)
        return;
    if (wait)
        Wait();
}

void RenderJob::Wait()
{
    if (idle_.load(std::memory_order_seq_cst))
        return;
    // A job in the creation queue runs after the tasks posted before it, so tasks this thread has
    // not flushed yet could hold it back.
    if (!inFrame_)
        if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
            renderer->FlushIfTaskProducer();
    if (semaphore_) {
        if (inFrame_) {
            semaphore_->Wait();
        } else {
            // Waits in 10 ms slices so that the wait service keeps running; an in-frame wait
            // blocks without servicing it.
            while (!semaphore_->TimedWait(0.010f))
                RenderJobServiceWaiters();
        }
    } else {
        if (autoDelete_) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "RenderJob: an auto-deleted job cannot be waited for");
            return;
        }
        // A job that is neither waitable nor auto-deleted has no semaphore, so the flag set by
        // Complete is polled.
        while (!idle_.load(std::memory_order_seq_cst)) {
            if (!inFrame_)
                RenderJobServiceWaiters();
            SleepTenMilliseconds();
        }
    }
    idle_.store(true, std::memory_order_seq_cst);
}

void RenderJob::Complete()
{
    if (autoDelete_) {
        delete this;
        return;
    }
    // Comes last: once signalled, the waiting thread may destroy the job.
    if (semaphore_)
        semaphore_->Signal();
    else
        idle_.store(true, std::memory_order_seq_cst);
}

GLResourceAddRefJob::GLResourceAddRefJob(GLResource* resource, bool inFrame)
    : RenderJob(inFrame, false, true), resource_(resource)
{
}

uint32_t GLResourceAddRefJob::Execute()
{
    if (resource_)
        resource_->AddRef();
    // Answers 1 even without a resource, since any other value would have the job called again.
    return 1;
}

GLResourceReleaseJob::GLResourceReleaseJob(GLResource* resource, bool inFrame)
    : RenderJob(inFrame, false, true), resource_(resource)
{
}

uint32_t GLResourceReleaseJob::Execute()
{
    if (resource_)
        resource_->Release();
    return 1;
}

RenderObjectDeleteJob::RenderObjectDeleteJob(TovrinRendererObject* object, bool inFrame)
    : RenderJob(inFrame, false, true), object_(object)
{
}

uint32_t RenderObjectDeleteJob::Execute()
{
    TovrinRendererObject::Delete(object_);
    object_ = nullptr;
    return 1;
}

TextureDeleteJob::TextureDeleteJob(GLTexture* texture, bool inFrame, bool waitable, bool autoDelete)
    : RenderJob(inFrame, waitable, autoDelete), texture_(texture)
{
}

uint32_t TextureDeleteJob::Execute()
{
    // Only the GL name goes; the texture object itself is not deleted here.
    if (texture_)
        texture_->DeleteName();
    return 1;
}

PayloadRenderJob::PayloadRenderJob(const void* data, uint32_t size, bool borrow, bool inFrame)
    : RenderJob(inFrame, true, false), size_(size)
{
    // Borrowed data must stay valid until the job has completed. Null data keeps the given size,
    // so GetSize alone does not tell whether there is data.
    if (borrow || !data || size == 0) {
        data_ = data;
        return;
    }
    void* copy = MemoryTryAllocate(size);
    if (!copy) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "PayloadRenderJob: cannot copy %u bytes of upload data", size);
        size_ = 0;
        return;
    }
    std::memcpy(copy, data, size);
    data_ = copy;
    owned_ = true;
}

PayloadRenderJob::~PayloadRenderJob()
{
    // The base destructor waits too, but by then the copy would be freed while Execute might still
    // read it.
    Wait();
    if (owned_)
        MemoryFree(const_cast<void*>(data_));
}
