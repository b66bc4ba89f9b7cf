// The renderer thread: its queue, the batches of tasks, the dispatcher and the
// render thread's cycle.
//
// Batches. The application thread keeps one 4096-byte reservation of message
// 8 open in the ring and appends tasks to it. A task that does not fit ends
// the batch with code 0 and opens a new reservation; Flush ends it with the
// terminator 0 or 1. Every task word written is counted (taskCount); the
// render thread counts every word it reads (tasksProcessed), so a render job
// stamped with the producer's count runs only after the tasks before it.
//
// The work semaphore is the queue's message-count semaphore: one count per
// committed message and per resource-queue record, taken back per finished
// one. The render thread spins through a few empty cycles, then sleeps on it.
// Because the queue publishes a message before it counts it, the render
// thread can finish a message before its count arrives; a count found with no
// work behind it is therefore dropped instead of handed back, or the thread
// would never sleep again.

#include "render/TovrinRenderer.h"

#include "render/GLApi.h"
#include "render/LoadingScreenInterface.h"
#include "render/PointListRenderObject.h"
#include "render/RenderJob.h"
#include "render/TovrinRendererObject.h"

#include "platform/gl/GLView.h"

#include "core/base/GameConsole.h"
#include "core/profiler/Profiler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Holds the last renderer constructed until its destructor clears it. The release store and
// acquire load let another thread that sees the pointer also see the semaphore set up before it.
std::atomic<TovrinRenderer*> gRendererInstance{nullptr};

// nanosleep writes the unslept time back into ts, so a sleep cut short by a signal goes on with
// the remainder instead of starting over. 1500 ms becomes 1 s and 500,000,000 ns, which keeps the
// nanosecond field below one second as the call requires.
void SleepMilliseconds(uint32_t milliseconds)
{
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Reads a task's payload fields in place; any read past the end of the batch
// marks the reader broken and the rest of the batch is abandoned.
class TaskReader {
public:
    explicit TaskReader(CommandQueue& queue) : queue_(queue) {}

    // A failed read does not stop the caller. It clears ok_, which nothing sets again, so a task
    // can read all its fields in order and test Ok once before it acts on them.
    template <class T>
    T Get()
    {
        T value{};
        if (!queue_.ReadValue(value))
            ok_ = false;
        return value;
    }
    void Skip(uint32_t bytes)
    {
        if (!queue_.SkipRead(bytes))
            ok_ = false;
    }
    // An array at the next 16-byte boundary: padding, the array, then 16
    // minus the padding, as the writer laid it out.
    const void* GetArray16(uint32_t bytes)
    {
        // The padding comes back as a count, negative on failure. With a padding of 4, another 12
        // bytes are skipped behind the array, so the field takes bytes + 16 wherever it starts and
        // the sender can state its size in advance.
        const int padding = queue_.AlignRead16();
        if (padding < 0) {
            ok_ = false;
            return nullptr;
        }
        const void* array = queue_.SkipRead(bytes);
        if (!array || !queue_.SkipRead(uint32_t(16 - padding))) {
            ok_ = false;
            return nullptr;
        }
        return array;
    }
    bool Ok() const { return ok_; }

private:
    // The reader has no cursor of its own. It moves the queue's, so ExecuteTask can mix these
    // calls with direct SkipRead calls on the same queue.
    CommandQueue& queue_;
    bool ok_ = true;
};

}  // namespace

// Registers the instance before the render thread is started, so GetInstance can return a renderer
// that takes no tasks yet; code that wants to post goes through GetRunningInstance.
TovrinRenderer::TovrinRenderer() : CommandThread("Renderer", kRingBytes, false, 0)
{
    SetSignalOnCommit(false);
    CreateMessageCountSemaphore();
    gRendererInstance.store(this, std::memory_order_release);
    RendererPosts::Enter(this);
}

TovrinRenderer::~TovrinRenderer()
{
    // IsRunning covers a thread that runs while started_ is still false, as when Start launched it
    // but could not open a reservation.
    if (started_ || IsRunning())
        Close();
    FreeSectorGrid();
    // The exchange clears the global only while it still points here, so a renderer constructed
    // later stays registered. It needs a local because a failed exchange overwrites its expected
    // value.
    TovrinRenderer* self = this;
    gRendererInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    RendererPosts::Leave(this);
}

TovrinRenderer* TovrinRenderer::GetInstance()
{
    return gRendererInstance.load(std::memory_order_acquire);
}

TovrinRenderer* TovrinRenderer::GetRunningInstance()
{
    TovrinRenderer* renderer = GetInstance();
    return renderer && renderer->IsStarted() ? renderer : nullptr;
}

// Adding a feature twice has no effect. Features serve a task in the order they were added. The
// lists have no lock and RunFeatureTask iterates over them directly, so they must not change while
// the render thread runs tasks, nor from inside a feature's RunTask.
void TovrinRenderer::AddFeature(RendererFeature& feature)
{
    if (std::find(features_.begin(), features_.end(), &feature) != features_.end())
        return;
    features_.push_back(&feature);
    for (uint32_t code : feature.GetTasks())
        if (code < RENDERTASK_COUNT)
            taskFeatures_[code].push_back(&feature);
}

void TovrinRenderer::RemoveFeature(RendererFeature& feature)
{
    // Both lists hold plain pointers, so a feature has to be removed from them before it is
    // destroyed.
    std::erase(features_, &feature);
    for (std::vector<RendererFeature*>& serving : taskFeatures_)
        std::erase(serving, &feature);
}

void TovrinRenderer::RunFeatureTask(const FeatureTask& task)
{
    if (task.GetCode() >= RENDERTASK_COUNT)
        return;
    for (RendererFeature* feature : taskFeatures_[task.GetCode()])
        feature->RunTask(*this, task);
}

void TovrinRenderer::BeginProfilerSample(uint32_t counter)
{
    if (profiler_)
        profiler_->BeginSample(int(counter), PROFILERMODE_OWNER);
}

void TovrinRenderer::EndProfilerSample(uint32_t counter)
{
    if (profiler_)
        profiler_->EndSample(int(counter), PROFILERMODE_OWNER);
}

void TovrinRenderer::SetProfilerCounter(uint32_t counter, float value)
{
    if (profiler_)
        profiler_->SetCounterValue(int(counter), value, PROFILERMODE_OWNER);
}

void TovrinRenderer::SetStartListener(void (*listener)(void*), void* context)
{
    startListener_ = listener;
    startListenerContext_ = context;
}

void TovrinRenderer::SetResourceManagerSync(void (*sync)(void*), void* context)
{
    resourceManagerSync_ = sync;
    resourceManagerSyncContext_ = context;
}

uint32_t TovrinRenderer::GetTaskRunCount(uint32_t code) const
{
    // Any code out of range reads the extra slot at RENDERTASK_COUNT, where HandleMessage counts
    // the unknown codes it meets.
    return taskRunCounts_[code < RENDERTASK_COUNT ? code : RENDERTASK_COUNT].load(std::memory_order_acquire);
}

// --- life ----------------------------------------------------------------------------

bool TovrinRenderer::Start(uint32_t value, uint8_t fullScreenFlag)
{
    // A second Start does not call the listener or post anything; it only reports whether GL is
    // ready.
    if (started_)
        return IsGLReady();
    if (startListener_)
        startListener_(startListenerContext_);
    stopping_.store(false);
    if (!CommandThread::Start()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: cannot start the render thread");
        return false;
    }
    fullScreenFlag_ = fullScreenFlag;
    producerThread_ = pthread_self();
    // Written before the first task is published, so the render thread reads
    // it after the queue's barrier.
    ComputeScreenDescription(settings_, 0, 0, true, fullScreenFlag, storedWidth_, storedHeight_, description_);
    if (!OpenReservation())
        return false;
    // The size given here, 4 + 1, must match the two values written below and the two that
    // ExecuteTask reads back.
    if (BeginTask(RENDERTASK_INITIALIZE_DEVICE, 4 + 1)) {
        WriteTaskValue(value);
        WriteTaskValue(fullScreenFlag);
    }
    // Set before the Flush below, which returns at once while started_ is false and would leave
    // the device task in the open batch.
    started_ = true;
    debugPoints_ = new PointListRenderObject();
    debugPoints_->MarkCreated();
    // The draining flush comes before the readiness test, so the result reflects the device
    // initialisation just posted.
    Flush(1);
    return IsGLReady();
}

// Shuts down in a fixed order: release the debug points, post the close task and flush it, close
// the open reservation, then stop the thread. The release and the close task need started_ and an
// open reservation, so both come before started_ is cleared.
void TovrinRenderer::Close()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "TovrinRenderer closing...");
    if (started_) {
        if (debugPoints_) {
            debugPoints_->Release(true);
            debugPoints_ = nullptr;
        }
        PostEmpty(RENDERTASK_CLOSE);
        Flush(1);
        // A lone terminator closes the reservation Flush opened.
        if (reservationOpen_) {
            PadReservationTo4();
            CommitReservation(RENDERTASK_END_BATCH);
        }
        started_ = false;
        glReady_.store(0, std::memory_order_release);
    }
    if (IsRunning()) {
        // The stop message is not counted on the work semaphore: wake a
        // sleeping render thread and keep it from sleeping again.
        stopping_.store(true, std::memory_order_release);
        if (Semaphore* work = MessageCountSemaphore())
            work->Signal();
    }
    CommandThread::Stop();
    // Cleared again once the thread has stopped, so that a later Start does not begin with
    // sleeping switched off.
    stopping_.store(false, std::memory_order_release);
    const FrameCounterTotals totals = GetFrameCounterTotals();
    // Guards the divisions below when no frame was drawn. With 100 frames and 300 draw calls the
    // line prints 3.0 draw calls.
    if (totals.frames > 0) {
        const double frames = double(totals.frames);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                        "TovrinRenderer: %llu frames; per frame %.1f draw calls, %.1f state changes, %.0f "
                        "triangles, %.1f full-target passes (%.1f colour clears), %.0f full-target pixels",
                        static_cast<unsigned long long>(totals.frames), double(totals.drawCalls) / frames,
                        double(totals.stateChanges) / frames, double(totals.triangles) / frames,
                        double(totals.fullTargetPasses) / frames, double(totals.colorClears) / frames,
                        double(totals.fullTargetPixels) / frames);
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "TovrinRenderer closed");
}

// --- reservation and batches (application thread) --------------------------------------

bool TovrinRenderer::OpenReservation()
{
    // An open reservation counts as success, so callers need not track whether one exists.
    if (reservationOpen_)
        return true;
    if (!BeginMessage(kRenderBatchMessage, kRenderBatchBytes)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: cannot reserve a task batch");
        return false;
    }
    reservationOpen_ = true;
    return true;
}

void TovrinRenderer::PadReservationTo4()
{
    // The unsigned negation gives the distance to the next multiple of 4: 5 bytes used need 3
    // more, 8 need none. HandleMessage works out the same padding from the bytes it has consumed,
    // so both sides must keep the same rule.
    const uint32_t padding = (0u - ReservationBytesUsed()) & 3u;
    if (padding) {
        const uint32_t zero = 0;
        Queue().Write(&zero, padding);
    }
}

// Writes the terminator (counted as a task word) and hands the batch over.
void TovrinRenderer::CommitReservation(uint32_t terminator)
{
    // Adding 1 turns the old value that fetch_add returns into the total that includes this
    // terminator. The caller must already have padded the reservation, since the terminator is
    // read from a 4-byte boundary.
    const uint32_t endCount = taskCount_.fetch_add(1, std::memory_order_acq_rel) + 1;
    {
        // Published before the batch: the render thread takes it with the batch.
        std::lock_guard<SimpleCriticalSection> guard(batchEndsLock_);
        batchEnds_.push_back({endCount, terminator});
    }
    Queue().WriteValue(terminator);
    reservationOpen_ = false;
    EndMessage();
}

// On true the code word is written and the caller must follow it with exactly payloadSize bytes,
// in the order ExecuteTask reads them. On false it must write nothing, because there may be no
// reservation to write to.
bool TovrinRenderer::BeginTask(uint32_t code, uint32_t payloadSize)
{
    if (!reservationOpen_) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: task %u posted while the renderer is not running", code);
        return false;
    }
    // A payload over the limit would not fit even an empty batch, so opening a new one would not
    // help.
    if (payloadSize > kRenderTaskMaxPayload) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "TovrinRenderer: task %u with %u payload bytes can never fit a batch; dropped", code,
                             payloadSize);
        return false;
    }
    taskCount_.fetch_add(1, std::memory_order_acq_rel);
    PadReservationTo4();
    // Room is needed for the code, the payload and the terminator that must still end the batch.
    // With 4-byte words a 5-byte payload asks for 13 free bytes; without the second word the batch
    // could fill up and have no place for its end.
    if (Queue().ReservedBytesLeft() < payloadSize + 2 * kRenderTaskWordBytes) {
        CommitReservation(RENDERTASK_END_BATCH);
        if (!OpenReservation())
            return false;
    }
    Queue().WriteValue(code);
    return true;
}

void TovrinRenderer::WriteTaskArray16(const void* bytes, uint32_t size)
{
    // Mirrors TaskReader::GetArray16. Alignment padding and tail add up to 16 bytes, so a caller
    // reserves size + 16 for the array without knowing where in the batch it will land.
    const int padding = Queue().AlignWrite16();
    if (padding < 0)
        return;
    Queue().Write(bytes, size);
    Queue().SkipWrite(uint32_t(16 - padding));
}

void TovrinRenderer::Flush(uint32_t kind)
{
    if (!started_ || !reservationOpen_)
        return;
    // An empty batch is not worth a message, but a draining flush goes ahead even then, because
    // its terminator has work to do.
    if (kind == 0 && ReservationBytesUsed() == 0)
        return;
    PadReservationTo4();
    CommitReservation(kind == 0 ? RENDERTASK_END_BATCH : RENDERTASK_END_BATCH_AND_DRAIN);
    // Sync runs between the commit and the next reservation, so no half-written batch is open
    // while it does.
    if (kind != 0)
        Sync();
    // Reopened at once because BeginTask refuses tasks while no reservation is open.
    OpenReservation();
}

// --- frames (application thread) --------------------------------------------------------

void TovrinRenderer::SetFrameBeginListener(void (*listener)(void*), void* context)
{
    frameBeginListener_ = listener;
    frameBeginListenerContext_ = context;
}

void TovrinRenderer::BeginFrame(const FrameClocks& clocks, uint32_t flags)
{
    // Runs before the frame task is written, so tasks the listener posts come ahead of this
    // frame's clocks in the queue.
    if (frameBeginListener_)
        frameBeginListener_(frameBeginListenerContext_);
    // Three pairs of an 8-byte clock and a 4-byte step plus the 4-byte flags make 40 bytes. The
    // render thread reads them back in this same order.
    if (!BeginTask(RENDERTASK_BEGIN_FRAME, 3 * (8 + 4) + 4))
        return;
    WriteTaskValue(clocks.clockA);
    WriteTaskValue(clocks.stepA);
    WriteTaskValue(clocks.clockB);
    WriteTaskValue(clocks.stepB);
    WriteTaskValue(clocks.clockC);
    WriteTaskValue(clocks.stepC);
    WriteTaskValue(flags);
}

bool TovrinRenderer::EndFrame(uint32_t value)
{
    if (!started_)
        return false;
    // Counts the frame for WaitForFrame, which compares this number with the frames already waited
    // for.
    ++framesPosted_;
    PostU32(RENDERTASK_END_FRAME, value);
    Flush(0);
    // False tells the caller that the renderer is not started or that its settings have changed;
    // the frame has been posted in the second case.
    return !HasSettingsChanged();
}

void TovrinRenderer::WaitForFrame(uint32_t slack)
{
    // Hands over whatever is still in the open batch, so the thread that is about to block does
    // not hold back work of its own.
    Flush(0);
    BeginProfilerSample(3);
    // slack is how many posted frames may stay unwaited. With 10 posted, 7 waited for and a slack
    // of 1, the loop waits twice and stops at 9 + 1 = 10.
    while (framesWaited_ + slack < framesPosted_) {
        ++framesWaited_;
        frameSemaphore_.Wait();
    }
    EndProfilerSample(3);
}

// --- rendering enabled -------------------------------------------------------------------

void TovrinRenderer::SetIdlePresentInterval(double seconds)
{
    // Zero, negative and NaN intervals all become 0, which Run takes as idle presenting switched
    // off.
    idlePresentInterval_.store(seconds > 0.0 ? seconds : 0.0, std::memory_order_release);
    // Wakes a render thread that sleeps without a time limit, so that it looks at the new interval
    // now and not at its next message.
    if (Semaphore* work = MessageCountSemaphore())
        work->Signal();
}

void TovrinRenderer::SetRenderingEnabled(bool enabled)
{
    // Run holds this lock while it presents an idle frame, so a call made meanwhile returns only
    // after that present is over.
    std::lock_guard<SimpleCriticalSection> guard(renderingLock_);
    renderingEnabled_ = enabled;
}

bool TovrinRenderer::IsRenderingEnabled() const
{
    std::lock_guard<SimpleCriticalSection> guard(renderingLock_);
    return renderingEnabled_;
}

uint32_t TovrinRenderer::FindDisplayMode(uint32_t&, uint32_t&) const
{
    // The display-mode table is empty on this platform: the size stays and
    // the answer is the first entry.
    return 0;
}

// --- the render thread ----------------------------------------------------------------------

void TovrinRenderer::OnStart()
{
    // A restarted thread begins awake and without the last task code of the previous run, which
    // would mislead the error messages.
    previousTask_ = 0;
    idleCycles_ = 0;
}

void TovrinRenderer::OnStop()
{
    if (view_)
        view_->ReleaseCurrent();
}

// Decides whether the render thread may sleep. It compares the queue's offsets instead of the
// semaphore's count, which can run ahead of or behind the real work.
bool TovrinRenderer::HasPendingWork()
{
    if (Queue().ReadOffset() != Queue().WriteOffset())
        return true;
    // A current job counts as work only once its stamp is reached: stamped 12 with 10 tasks
    // processed, it is not due and the thread may sleep, since only new tasks can make it due.
    // Records behind such a job are not looked at.
    if (RenderJob* job = resourceQueue_.CurrentJob())
        return job->GetTaskStamp() <= GetTasksProcessed();
    return !resourceQueue_.IsRingEmpty();
}

void TovrinRenderer::TakeWorkCount()
{
    // TryWait does not block, so finishing work whose count has not arrived yet does not stall the
    // render thread.
    if (Semaphore* work = MessageCountSemaphore())
        work->TryWait();
}

void TovrinRenderer::Run()
{
    // Sampled before the base class runs the queue, because afterwards the offsets could be equal
    // although this cycle did have a message.
    const bool hadMessage = Queue().ReadOffset() != Queue().WriteOffset();
    CommandThread::Run();
    idleCycles_ = hadMessage ? 0 : idleCycles_ + 1;
    Semaphore* work = MessageCountSemaphore();
    const bool stopping = stopping_.load(std::memory_order_acquire);

    // The black screen goes ahead of the loading screen, and both go ahead of sleeping. Without an
    // initialised device neither is drawn and the cycle can fall through to the plain wait at the
    // end.
    if (blackScreen_ && deviceInitialized_) {
        ShowBlackScreen();
    } else if (loadingScreen_ && deviceInitialized_) {
        const float since = (Time::Now() - lastLoadingScreenDraw_).ToSeconds();
        bool draw = since >= kLoadingScreenInterval;
        // Sleeps for what is left of the interval but still wakes for work: a timeout makes the
        // screen due, while a signal leaves draw false so that the next cycle handles the message
        // first.
        if (!draw && !stopping && !HasPendingWork())
            draw = !work->TimedWait(kLoadingScreenInterval - since);
        if (draw) {
            DrawLoadingScreen();
            lastLoadingScreenDraw_ = Time::Now();
        }
    } else if (const double interval = idlePresentInterval_.load(std::memory_order_acquire);
               interval > 0.0 && deviceInitialized_ && idleCycles_ > kIdleCyclesBeforeSleep && !stopping &&
               !HasPendingWork()) {
        // No frame is being drawn: present a cleared one now and then.
        const double since = (Time::Now() - lastIdlePresent_).ToSecondsPrecise();
        // The time since the last present is tested on each idle pass. With an interval of 1 s and
        // 0.4 s gone, the thread waits up to 0.6 s, and an earlier signal simply starts another
        // cycle.
        if (since >= interval) {
            std::lock_guard<SimpleCriticalSection> guard(renderingLock_);
            MakeGLContextCurrent();
            ShowBlackScreen();
            lastIdlePresent_ = Time::Now();
        } else {
            work->TimedWait(float(interval - since));
        }
    } else if (idleCycles_ > kIdleCyclesBeforeSleep && !stopping && !HasPendingWork()) {
        // The work semaphore only wakes this thread; its count is not trusted
        // to match the queued work (producers signal after publishing, so a
        // record can be worked off and counted down before its signal comes,
        // and a count taken here can belong to a job that is not due yet).
        // What decides is the check above: anything published before it is
        // seen there, and anything published after it signals afterwards.
        work->Wait();
    }

    // Comes after the waits, so records that arrived during a sleep are handled in this cycle. The
    // cost and time limits bound the slice before the thread returns to its message queue.
    if (resourceQueue_.HasUnfinished())
        ProcessResourceQueue(kJobSliceCost, kIdleSliceSeconds);
}

bool TovrinRenderer::HandleMessage(uint32_t id, CommandQueue& reader)
{
    // Messages with another id are ignored and reported as handled.
    if (id != kRenderBatchMessage)
        return true;
    batchesProcessed_.fetch_add(1, std::memory_order_acq_rel);
    // A batch with no recorded end keeps this count of 0, which AbandonBatch takes to mean that
    // there is no producer count to catch up with.
    BatchEnd end{0, RENDERTASK_END_BATCH};
    {
        std::lock_guard<SimpleCriticalSection> guard(batchEndsLock_);
        // The producer pushes one end per batch before it publishes the batch, and both are taken
        // in order, so the front entry belongs to this batch. It is removed even if the batch runs
        // normally, or later batches would get the wrong end.
        if (!batchEnds_.empty()) {
            end = batchEnds_.front();
            batchEnds_.pop_front();
        }
    }
    // Becomes false when the batch holds an end-of-frame task. The tasks behind that one still
    // run; only the value returned at the end differs.
    bool batchResult = true;
    for (;;) {
        // Every task starts on a 4-byte boundary of the batch.
        const uint32_t consumed = reader.CurrentLength() - reader.UnreadBytes();
        // A batch position of 9 after a payload with an odd byte gives 3 bytes to skip. A task
        // that ends on a boundary skips nothing.
        const uint32_t padding = (0u - consumed) & 3u;
        uint32_t code = 0;
        if ((padding && !reader.SkipRead(padding)) || !reader.ReadValue(code)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: batch ends without a terminator after task %u",
                                 previousTask_);
            AbandonBatch(end);
            return batchResult;
        }
        if (code >= RENDERTASK_COUNT) {
            // The payload's size is unknown: reading on would run payload
            // words as tasks. The rest of the batch is dropped.
            gConsole.PrintErrorf(CHANNEL_ENGINE, "Unknown QR task: %u, previous: %u", code, previousTask_);
            previousTask_ = code;
            taskRunCounts_[RENDERTASK_COUNT].fetch_add(1, std::memory_order_relaxed);
            AbandonBatch(end);
            return batchResult;
        }
        if (code == RENDERTASK_END_BATCH) {
            // Back to 0 between batches, so an error in the next batch does not name a task from
            // this one.
            previousTask_ = 0;
            tasksProcessed_.fetch_add(1, std::memory_order_acq_rel);
            return batchResult;
        }
        if (code == RENDERTASK_END_BATCH_AND_DRAIN) {
            // The terminator is counted before the drain, so jobs stamped with a count that
            // includes it are already due. The subtraction and addition afterwards cancel out,
            // leaving one count for one word.
            tasksProcessed_.fetch_add(1, std::memory_order_acq_rel);
            DrainResourceQueue();
            tasksProcessed_.fetch_sub(1, std::memory_order_acq_rel);
            previousTask_ = 0;
            tasksProcessed_.fetch_add(1, std::memory_order_acq_rel);
            return batchResult;
        }
        if (!ExecuteTask(code, reader, batchResult)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "TovrinRenderer: task %u runs past the end of its batch; rest of the batch dropped",
                                 code);
            AbandonBatch(end);
            return batchResult;
        }
        // Reached only by a task whose payload was read whole, so a task that was cut short is
        // missing from its run count. Terminators are not in these counts either.
        taskRunCounts_[code].fetch_add(1, std::memory_order_relaxed);
        previousTask_ = code;
        tasksProcessed_.fetch_add(1, std::memory_order_acq_rel);
    }
}

// The dropped tasks count as read, so that jobs stamped behind them run; a
// batch that ended with the draining terminator still drains (Flush(1)
// keeps its promise).
void TovrinRenderer::AbandonBatch(const BatchEnd& end)
{
    abandonedBatches_.fetch_add(1, std::memory_order_acq_rel);
    // Without a recorded end the processed count stays as it is, since any value put there would
    // be a guess.
    if (end.taskCount == 0)
        return;
    tasksProcessed_.store(end.taskCount, std::memory_order_release);
    if (end.terminator == RENDERTASK_END_BATCH_AND_DRAIN)
        DrainResourceQueue();
}

// Runs one task; false when its payload could not be read whole.
bool TovrinRenderer::ExecuteTask(uint32_t code, CommandQueue& queue, bool& batchResult)
{
    // Each case must consume exactly the bytes its sender wrote, including fields it has no use
    // for and when the device is not initialised. One byte too few or too many and the next code
    // would be read out of the middle of a payload.
    TaskReader in(queue);
    switch (code) {
    case RENDERTASK_INITIALIZE_DEVICE: {
        const uint32_t value = in.Get<uint32_t>();
        const uint8_t fullScreen = in.Get<uint8_t>();
        if (in.Ok())
            InitializeDevice(value, fullScreen);
        break;
    }
    case RENDERTASK_RELEASE_DEVICE_RESOURCES: ReleaseAllDeviceResources(); break;
    case RENDERTASK_CLOSE: CloseOnRenderThread(); break;
    case RENDERTASK_CHANGE_SCREEN_RESOLUTION: {
        // Discarded, but it has to be read to reach the description behind it.
        in.Get<uint32_t>();
        const ScreenDescription description = in.Get<ScreenDescription>();
        if (in.Ok())
            ApplyScreenDescription(description);
        break;
    }
    case RENDERTASK_SET_SECTOR_GRID: {
        const BoundingBox4 box = in.Get<BoundingBox4>();
        const uint32_t cellSize = in.Get<uint32_t>();
        if (in.Ok())
            SetSectorGridOnRenderThread(box, cellSize);
        break;
    }
    case RENDERTASK_SET_SECTOR_GRID_FLOOR: {
        const float height = in.Get<float>();
        if (!in.Ok())
            break;
        sectorGrid_.box.Min.y = height;
        const uint32_t cells = sectorGrid_.countX * sectorGrid_.countZ;
        // Each cell keeps a box of its own, so the new floor goes to all of them as well as to the
        // grid's box. With no cells allocated only the grid's box changes.
        for (uint32_t i = 0; i < cells && sectorGrid_.cells; ++i)
            sectorGrid_.cells[i].box.Min.y = height;
        break;
    }
    case RENDERTASK_REQUEST_SETTINGS_REFRESH: settingsChanged_.store(1, std::memory_order_release); break;
    case RENDERTASK_SET_GAME_DELEGATE: gameDelegate_ = static_cast<SceneRenderHook*>(in.Get<void*>()); break;
    case RENDERTASK_PAUSE:
        if (deviceInitialized_)
            PauseDevice();
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Renderer paused");
        break;
    case RENDERTASK_RESUME:
        if (deviceInitialized_)
            ResumeDevice();
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Renderer resumed");
        break;
    case RENDERTASK_SET_UI_SCREEN: {
        LoadingScreenInterface* screen = in.Get<LoadingScreenInterface*>();
        in.Get<uint8_t>();
        const uint8_t postProcess = in.Get<uint8_t>();
        if (in.Ok())
            SetLoadingScreen(screen, postProcess);
        break;
    }
    case RENDERTASK_BLACK_SCREEN: {
        const uint32_t on = in.Get<uint32_t>();
        if (!in.Ok())
            break;
        // The flag is kept even without a device; Run then shows the black screen once the device
        // is initialised.
        blackScreen_ = on != 0;
        if (blackScreen_ && deviceInitialized_)
            ShowBlackScreen();
        break;
    }
    case RENDERTASK_INVALIDATE_STATE_STAMP: break;
    case RENDERTASK_SET_SCENE_INFO: {
        sceneBounds_ = in.Get<BoundingBox4>();
        sceneRenderFlags_ = in.Get<uint32_t>();
        break;
    }
    case RENDERTASK_BEGIN_RENDER_TARGET: {
        in.Get<uint32_t>();
        in.Get<uint8_t>();
        const uint8_t target = in.Get<uint8_t>();
        if (in.Ok() && deviceInitialized_)
            BeginRenderTargetOnRenderThread(target);
        break;
    }
    case RENDERTASK_END_RENDERING:
        if (deviceInitialized_)
            EndRenderingOnRenderThread();
        break;
    case RENDERTASK_SET_FULL_SCREEN_EFFECT_FLAGS: fullScreenEffectFlags_ = in.Get<uint32_t>(); break;
    case RENDERTASK_SET_RENDER_QUEUE_ENABLED: {
        const uint32_t index = in.Get<uint32_t>();
        const uint8_t on = in.Get<uint8_t>();
        // The mask has 32 bits, and a shift by 32 or more would be undefined. Index 3 sets or
        // clears the value 8 and leaves the other queues alone.
        if (in.Ok() && index < 32)
            renderQueueMask_ = on ? (renderQueueMask_ | (1u << index)) : (renderQueueMask_ & ~(1u << index));
        break;
    }
    case RENDERTASK_SET_OUTLINE_PARAMS:
        // This read goes to the queue directly, so a failure would not show in in.Ok() and has to
        // be returned here. The bytes are copied because the task's payload is only valid while
        // the batch is being read.
        if (const void* bytes = queue.SkipRead(kOutlineParamsBytes))
            std::memcpy(outlineParams_, bytes, kOutlineParamsBytes);
        else
            return false;
        break;
    case RENDERTASK_SET_UI_OUTLINE_PARAMS:
        if (const void* bytes = queue.SkipRead(kOutlineParamsBytes))
            std::memcpy(uiOutlineParams_, bytes, kOutlineParamsBytes);
        else
            return false;
        break;
    case RENDERTASK_APPLY_FULL_SCREEN_EFFECTS: {
        const uint32_t flags = in.Get<uint32_t>();
        if (in.Ok() && deviceInitialized_)
            ApplyFullScreenEffectsOnRenderThread(flags);
        break;
    }
    case RENDERTASK_BEGIN_UPSCALE: break;
    case RENDERTASK_SET_SHADOW_DEBUG: in.Skip(4 + 1); break;
    case RENDERTASK_CLEAR_OUTLINE_CELLS: RunFeatureTask(FeatureTask(RENDERTASK_CLEAR_OUTLINE_CELLS)); break;
    case RENDERTASK_RENDER_OUTLINES:
    case RENDERTASK_UNUSED_27: break;
    case RENDERTASK_SET_VIEWPORT: {
        const RenderViewport viewport = in.Get<RenderViewport>();
        if (in.Ok() && deviceInitialized_)
            ApplyViewport(viewport);
        break;
    }
    case RENDERTASK_SET_BRIGHTNESS: {
        const float brightness = in.Get<float>();
        if (in.Ok() && brightness != brightness_)
            brightness_ = brightness;
        break;
    }
    case RENDERTASK_SET_SCREEN_SCALE_X:
    case RENDERTASK_SET_SCREEN_SCALE_Y: {
        const float value = in.Get<float>();
        if (!in.Ok())
            break;
        // Maps 0 to 0.85, 0.5 to 0.925 and 1 to 1.0; input outside 0 to 1 is held at the nearer
        // end.
        float scale = 0.85f + 0.15f * value;
        scale = scale < 0.85f ? 0.85f : (scale > 1.0f ? 1.0f : scale);
        float& stored = code == RENDERTASK_SET_SCREEN_SCALE_X ? screenScaleX_ : screenScaleY_;
        const float difference = scale - stored;
        // Changes of up to a thousandth are ignored, so tiny jitter in the input does not alter
        // the stored scale.
        if (difference > 0.001f || difference < -0.001f)
            stored = scale;
        break;
    }
    case RENDERTASK_SET_CAMERA: {
        // Everything is read into a local first, so a payload that breaks off leaves the current
        // camera whole instead of half replaced.
        CameraTaskPayload camera;
        camera.view = in.Get<Matrix>();
        camera.projection = in.Get<Matrix>();
        camera.world = in.Get<Matrix>();
        for (Vector& plane : camera.planes)
            plane = in.Get<Vector>();
        if (!in.Ok())
            break;
        camera_.view = camera.view;
        camera_.projection = camera.projection;
        camera_.world = camera.world;
        Matrix viewProjection;
        Matrix::Multiply(viewProjection, camera.projection, camera.view);  // view first
        // A negative determinant means the combined transform flips handedness, which turns the
        // winding of triangles on screen.
        mirrored_ = viewProjection.Det() < 0.0f;
        // Runs last, so a feature that looks at the renderer's camera while handling the task
        // finds the new one.
        RunFeatureTask(FeatureTask(RENDERTASK_SET_CAMERA, camera));
        break;
    }
    case RENDERTASK_SET_UI_MATRICES:
        uiMatrices_[0] = in.Get<Matrix>();
        uiMatrices_[1] = in.Get<Matrix>();
        break;
    case RENDERTASK_SET_CAMERA_FACTOR: cameraFactor_ = in.Get<float>(); break;
    case RENDERTASK_SET_DEVICE_CLASS: {
        const uint32_t deviceClass = in.Get<uint32_t>();
        if (in.Ok() && deviceClass != deviceClass_)
            deviceClass_ = deviceClass;
        break;
    }
    case RENDERTASK_SET_RENDER_STATE_BYTE: {
        const uint8_t value = in.Get<uint8_t>();
        if (in.Ok() && value != renderStateByte_)
            renderStateByte_ = value;
        break;
    }
    case RENDERTASK_CLEAR: {
        const uint32_t mask = in.Get<uint32_t>();
        const Vector color = in.Get<Vector>();
        const float depth = in.Get<float>();
        const uint32_t stencil = in.Get<uint32_t>();
        if (in.Ok() && deviceInitialized_)
            ClearTarget(mask, color, depth, stencil);
        break;
    }
    case RENDERTASK_SET_OVERLAY_BYTE: {
        const uint8_t value = in.Get<uint8_t>();
        // While bit 0 of overlayLockByte_ is set the new value is read and dropped.
        if (in.Ok() && !(overlayLockByte_ & 1))
            overlayByte_ = value;
        break;
    }
    case RENDERTASK_END_FRAME:
        in.Get<uint32_t>();
        if (!in.Ok())
            break;
        EndFrameOnRenderThread();
        // The only case that changes the batch's result.
        batchResult = false;
        break;
    case RENDERTASK_SLEEP: {
        // Holds up the render thread itself, so the tasks and jobs behind this one wait too.
        const uint32_t milliseconds = in.Get<uint32_t>();
        if (in.Ok())
            SleepMilliseconds(milliseconds);
        break;
    }
    case RENDERTASK_BEGIN_FRAME: {
        FrameClocks clocks;
        clocks.clockA = in.Get<uint64_t>();
        clocks.stepA = in.Get<float>();
        clocks.clockB = in.Get<uint64_t>();
        clocks.stepB = in.Get<float>();
        clocks.clockC = in.Get<uint64_t>();
        clocks.stepC = in.Get<float>();
        const uint32_t flags = in.Get<uint32_t>();
        if (!in.Ok())
            break;
        // Written as a negated comparison so that NaN becomes 0 as well as negative steps. The
        // other two steps are passed on as they came.
        if (!(clocks.stepA > 0.0f))
            clocks.stepA = 0.0f;
        frameClocks_ = clocks;
        // Every registered feature gets the update, whatever tasks it serves, and bit 0 of the
        // flags reaches it as a bool.
        for (RendererFeature* feature : features_)
            feature->Update(*this, clocks, (flags & 1) != 0);
        break;
    }
    case RENDERTASK_UNUSED_42: in.Skip(8); break;
    case RENDERTASK_MEMORY_BARRIER:
        in.Skip(20);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        break;
    case RENDERTASK_UNUSED_44: {
        const uint32_t flag = in.Get<uint32_t>();
        // The payload length depends on its first word: 5 bytes in all when it is 0, 21 otherwise.
        if (flag != 0)
            in.Skip(16);
        in.Get<uint8_t>();
        break;
    }
    case RENDERTASK_DRAW_TEXT: {
        TextTaskPayload text;
        text.font = in.Get<BinFont*>();
        text.matrix = in.Get<Matrix>();
        text.color = in.Get<Vector>();
        text.blendMode = in.Get<uint32_t>();
        text.depthFunction = in.Get<uint32_t>();
        text.length = in.Get<uint32_t>();
        text.flip = in.Get<uint8_t>();
        if (!in.Ok())
            break;
        // The characters are used in place in the batch, with their number in length and no
        // terminator checked for. They are good only during this task, so a feature that needs the
        // text later must copy it.
        text.text = static_cast<const char*>(queue.SkipRead(text.length));
        if (!text.text && text.length != 0)
            return false;
        if (deviceInitialized_)
            RunFeatureTask(FeatureTask(RENDERTASK_DRAW_TEXT, text));
        break;
    }
    case RENDERTASK_SUBMIT_LIGHT: {
        LightTaskPayload light;
        light.light = in.Get<RenderLight*>();
        // Passed on even without a device, unlike the drawing tasks around it.
        if (in.Ok())
            RunFeatureTask(FeatureTask(RENDERTASK_SUBMIT_LIGHT, light));
        break;
    }
    case RENDERTASK_OBJECT_COMMAND: {
        const RenderCommandHandler handler = in.Get<RenderCommandHandler>();
        const uint32_t adjustment = in.Get<uint32_t>();
        const uint32_t command = in.Get<uint32_t>();
        if (!in.Ok())
            break;
        if (!handler || adjustment != 0) {
            // The arguments' size is known only to a handler: the batch ends here.
            gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: object command %u without a usable handler", command);
            return false;
        }
        // The handler reads the command's arguments from the queue itself and must consume exactly
        // what was posted for it, because nothing here knows their size.
        handler(*this, command, queue);
        break;
    }
    case RENDERTASK_BEGIN_SCENE: RunFeatureTask(FeatureTask(RENDERTASK_BEGIN_SCENE)); break;
    case RENDERTASK_RENDER_SCENE: {
        RenderSceneTaskPayload scene;
        scene.clearColor = in.Get<Vector>();
        scene.flags = in.Get<uint32_t>();
        scene.target = in.Get<uint8_t>();
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(RENDERTASK_RENDER_SCENE, scene));
        break;
    }
    case RENDERTASK_RELEASE_OBJECT: {
        TovrinRendererObject* object = in.Get<TovrinRendererObject*>();
        // Deletion travels through the same queue as drawing, so tasks posted earlier that use the
        // object have run by now.
        if (in.Ok())
            TovrinRendererObject::Delete(object);
        break;
    }
    case RENDERTASK_RUN_JOB: {
        RenderJob* job = in.Get<RenderJob*>();
        if (in.Ok() && job)
            RunInFrameJob(job);
        break;
    }
    case RENDERTASK_FINISH_GPU:
        // Without a device there is no context to finish. Otherwise this blocks the render thread
        // until the GPU has completed all commands given so far.
        if (!deviceInitialized_)
            break;
        BeginProfilerSample(8);
        gGL.Finish();
        EndProfilerSample(8);
        break;
    case RENDERTASK_UNUSED_53: break;
    case RENDERTASK_DRAW_DEBUG_BOX:
    case RENDERTASK_DRAW_DEBUG_SOLID_BOX: {
        DebugDrawTaskPayload debug;
        debug.box = in.Get<BoundingBox4>();
        debug.matrix = in.Get<Matrix>();
        debug.color = in.Get<Vector>();
        // Only the solid box carries these two bytes; reading them for the plain box would swallow
        // part of the next task.
        if (code == RENDERTASK_DRAW_DEBUG_SOLID_BOX) {
            debug.mirrored = in.Get<uint8_t>();
            debug.depthTest = in.Get<uint8_t>();
        }
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, debug));
        break;
    }
    case RENDERTASK_DRAW_DEBUG_SPHERE: {
        DebugDrawTaskPayload debug;
        debug.matrix = in.Get<Matrix>();
        debug.color = in.Get<Vector>();
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, debug));
        break;
    }
    // The light and marker gizmos: a matrix, then the colour (all but the
    // marker), the falloffs of point, spot and tube lights with the spot's
    // width or the tube's half length, the marker's and the flag's byte.
    case RENDERTASK_DRAW_DEBUG_POINT_LIGHT:
    case RENDERTASK_DRAW_DEBUG_SPOT_LIGHT:
    case RENDERTASK_DRAW_DEBUG_TUBE_LIGHT:
    case RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT:
    case RENDERTASK_DRAW_DEBUG_62:
    case RENDERTASK_DRAW_DEBUG_MARKER:
    case RENDERTASK_DRAW_DEBUG_FLAG: {
        DebugDrawTaskPayload gizmo;
        gizmo.matrix = in.Get<Matrix>();
        if (code != RENDERTASK_DRAW_DEBUG_MARKER)
            gizmo.color = in.Get<Vector>();
        if (code == RENDERTASK_DRAW_DEBUG_POINT_LIGHT || code == RENDERTASK_DRAW_DEBUG_SPOT_LIGHT ||
            code == RENDERTASK_DRAW_DEBUG_TUBE_LIGHT) {
            gizmo.minFalloff = in.Get<float>();
            gizmo.maxFalloff = in.Get<float>();
        }
        if (code == RENDERTASK_DRAW_DEBUG_SPOT_LIGHT || code == RENDERTASK_DRAW_DEBUG_TUBE_LIGHT)
            gizmo.extent = in.Get<float>();
        if (code == RENDERTASK_DRAW_DEBUG_MARKER || code == RENDERTASK_DRAW_DEBUG_FLAG)
            gizmo.style = in.Get<uint8_t>();
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, gizmo));
        break;
    }
    case RENDERTASK_DRAW_INSTANCED_MESH:
    case RENDERTASK_DRAW_INSTANCED_MESH_BONES: {
        InstancedMeshTaskPayload mesh;
        mesh.mesh = in.Get<MeshRenderData*>();
        mesh.instance = in.Get<Matrix>();
        mesh.second = in.Get<Matrix>();
        // The sender includes a box that the features are not given, so it is stepped over to
        // reach the colour.
        in.Skip(kBoxBytes);
        mesh.color = in.Get<Vector>();
        mesh.presetIndex = in.Get<uint32_t>();
        mesh.mirrored = in.Get<uint8_t>();
        if (code == RENDERTASK_DRAW_INSTANCED_MESH_BONES) {
            mesh.boneCount = in.Get<uint32_t>();
            // Tested before the multiplication below, so the byte count cannot wrap in 32 bits and
            // pass for a small array. Returning false drops the rest of the batch.
            if (mesh.boneCount > kRenderTaskMaxPayload / sizeof(Matrix3x4))
                return false;
            // The bone matrices stay in the batch, aligned to 16 bytes, and are valid only while
            // the task runs. If they cannot be read whole the reader is marked broken, and the
            // test below keeps the draw from seeing a null array.
            if (in.Ok())
                mesh.bones = static_cast<const Matrix3x4*>(in.GetArray16(mesh.boneCount * uint32_t(sizeof(Matrix3x4))));
        }
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, mesh));
        break;
    }
    case RENDERTASK_DRAW_MESH_WIREFRAME:
    case RENDERTASK_DRAW_MESH_WIREFRAME_BONES: {
        MeshWireframeTaskPayload wireframe;
        wireframe.mesh = in.Get<MeshRenderData*>();
        wireframe.matrix = in.Get<Matrix>();
        wireframe.color = in.Get<Vector>();
        if (code == RENDERTASK_DRAW_MESH_WIREFRAME_BONES) {
            wireframe.boneCount = in.Get<uint32_t>();
            if (wireframe.boneCount > kRenderTaskMaxPayload / sizeof(Matrix3x4))
                return false;
            if (in.Ok())
                wireframe.bones =
                    static_cast<const Matrix3x4*>(in.GetArray16(wireframe.boneCount * uint32_t(sizeof(Matrix3x4))));
        }
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, wireframe));
        break;
    }
    case RENDERTASK_DRAW_PARTICLE_EMITTER: {
        ParticleEmitterTaskPayload particles;
        particles.emitter = in.Get<ParticleEmitter*>();
        particles.matrix = in.Get<Matrix>();
        in.Skip(kBoxBytes);
        particles.color = in.Get<Vector>();
        if (in.Ok() && deviceInitialized_)
            RunFeatureTask(FeatureTask(code, particles));
        break;
    }
    case RENDERTASK_SUBMIT_RENDER_OBJECT: {
        SceneObjectTaskPayload object;
        object.object = in.Get<EntityRenderingContext*>();
        object.flags = in.Get<uint32_t>();
        // Needs no device here either, so the object reaches its features whether or not anything
        // can be drawn yet.
        if (in.Ok())
            RunFeatureTask(FeatureTask(code, object));
        break;
    }
    // A known code without a case consumes no payload, so a new task that carries data needs its
    // own case or its bytes would be taken for task codes.
    default: break;
    }
    // A broken read in a case that merely left the switch is reported here, and HandleMessage then
    // abandons the batch.
    return in.Ok();
}
