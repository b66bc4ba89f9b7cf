#pragma once
// Render jobs: small objects with a virtual Execute that the render thread
// runs, either inside the task stream of the current frame (in-frame jobs,
// application thread only) or, from any thread, through the resource creation
// queue, where a job runs only after every task posted before it.
//
// Life of a job: idle -> Submit (not idle, queued) -> Execute, once or more,
// until it answers 1 -> completed (auto-deleted, or its semaphore signalled)
// -> Wait returns (idle again). A waitable job that was submitted must be
// waited for before it is destroyed. A subclass that owns data its Execute
// reads calls Wait() at the top of its own destructor: the base destructor
// runs after the subclass's members are gone.

#include "core/threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class GLResource;
class TovrinRendererObject;
class GLTexture;

class RenderJob {
public:
    // A waitable job cannot be auto-deleted: autoDelete forces waitable off.
    RenderJob(bool inFrame, bool waitable, bool autoDelete);
    // Waits for the job unless it is auto-deleted.
    virtual ~RenderJob();
    RenderJob(const RenderJob&) = delete;
    RenderJob& operator=(const RenderJob&) = delete;

    // Work units the resource creation queue charges for one Execute.
    virtual uint32_t GetCost() const { return 0; }
    // Render thread. 1 = finished; anything else = call again later.
    virtual uint32_t Execute() { return 1; }

    // Any thread (in-frame jobs: application thread only). Queues the job when
    // it is idle; an in-frame job is then flushed to the render thread at once.
    // With wait, returns after the job completed. A job that is not idle is not
    // queued again (a later Wait still waits for the earlier submission).
    void Submit(bool wait);
    // Returns when the submitted job has completed; at once when idle. Only
    // waitable jobs may be waited for.
    void Wait();

    bool IsIdle() const { return idle_.load(std::memory_order_seq_cst); }
    bool IsInFrame() const { return inFrame_; }
    bool IsWaitable() const { return waitable_; }
    bool IsAutoDelete() const { return autoDelete_; }
    uint32_t GetTaskStamp() const { return taskStamp_.load(std::memory_order_acquire); }

    // Render thread, after Execute answered 1: deletes an auto-deleted job,
    // signals a waitable one, marks any other one idle.
    void Complete();

    // Any thread: the producer's task count when the job was queued.
    void SetTaskStamp(uint32_t stamp) { taskStamp_.store(stamp, std::memory_order_release); }

    // What a waiting thread does between its 10 ms slices (the engine services
    // its streaming file readers there). Set once at start-up; may be null.
    static void SetWaitService(void (*service)());

private:
    std::atomic<uint32_t> taskStamp_{0};
    std::atomic<bool> idle_{true};
    Semaphore* semaphore_ = nullptr;
    bool waitable_;
    bool autoDelete_;
    bool inFrame_;
};

// Adds a reference to a GPU resource on the render thread.
class GLResourceAddRefJob final : public RenderJob {
public:
    explicit GLResourceAddRefJob(GLResource* resource, bool inFrame);
    uint32_t GetCost() const override { return 50; }
    uint32_t Execute() override;

private:
    GLResource* resource_;
};

// Drops a reference to a GPU resource on the render thread.
class GLResourceReleaseJob final : public RenderJob {
public:
    explicit GLResourceReleaseJob(GLResource* resource, bool inFrame);
    uint32_t GetCost() const override { return 50; }
    uint32_t Execute() override;

private:
    GLResource* resource_;
};

// Deletes a render object on the render thread.
class RenderObjectDeleteJob final : public RenderJob {
public:
    explicit RenderObjectDeleteJob(TovrinRendererObject* object, bool inFrame);
    uint32_t GetCost() const override { return 200; }
    uint32_t Execute() override;

private:
    TovrinRendererObject* object_;
};

// Deletes the GL texture name of a texture object, if it has one.
class TextureDeleteJob final : public RenderJob {
public:
    TextureDeleteJob(GLTexture* texture, bool inFrame, bool waitable, bool autoDelete);
    uint32_t Execute() override;

private:
    GLTexture* texture_;
};

// Base of the upload jobs: owns a copy of its data (or borrows it when told
// so) and frees it after waiting. Created waitable, not auto-deleted.
class PayloadRenderJob : public RenderJob {
public:
    // Copies size bytes of data unless borrow is set. A copy that cannot be
    // allocated leaves the job without data (logged); its Execute must check.
    PayloadRenderJob(const void* data, uint32_t size, bool borrow, bool inFrame);
    ~PayloadRenderJob() override;
    uint32_t GetCost() const override { return 1000; }

    const void* GetData() const { return data_; }
    uint32_t GetSize() const { return size_; }

private:
    const void* data_ = nullptr;
    uint32_t size_ = 0;
    bool owned_ = false;
};
