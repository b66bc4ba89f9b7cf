#include "core/threads/CommandThread.h"

#include "core/base/Check.h"
#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/threads/ProgramEnding.h"

#include <atomic>
#include <cstring>
#include <sched.h>

namespace {

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Calls done() until it answers true or the given microseconds have passed
// (the clock is read every 32 looks); answers the last answer.
template <class Done>
bool LookFor(int64_t microseconds, Done done)
{
    if (done())
        return true;
    const Time start = Time::Now();
    for (int look = 1;; ++look) {
        CpuRelax();
        if (done())
            return true;
        if (look % 32 == 0 && (Time::Now() - start).ToMicroseconds() >= microseconds)
            return false;
    }
}

std::atomic<bool> gPriorityRefusalLogged{false};

// Set from a signal handler: lock-free and nothing else.
std::atomic<bool> gEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether a wait has to give up: the program is ending and this waiter has
// gone on for long enough since it first saw that (endingSeen: zero until then).
bool EndingWaitIsOver(Time& endingSeen)
{
    if (!gEnding.load(std::memory_order_acquire))
        return false;
    const Time now = Time::Now();
    if (endingSeen.ticks_ == 0)
        endingSeen = now;
    return (now - endingSeen).ToSeconds() >= kProgramEndingWaitSeconds;
}

}  // namespace

void RequestProgramEnding()
{
    gEnding.store(true, std::memory_order_release);
}

bool IsProgramEnding()
{
    return gEnding.load(std::memory_order_acquire);
}

CommandThread::CommandThread(const char* name, uint32_t queueBytes, bool multiProducer, int wait)
    : queue_(queueBytes), currentWait_(wait), configuredWait_(wait)
{
    if (name && *name) {
        const size_t length = std::strlen(name);
        name_ = static_cast<char*>(MemoryAllocate(length + 1));
        std::memcpy(name_, name, length + 1);
    }
    if (multiProducer)
        producerMutex_ = new SimpleCriticalSection();
}

CommandThread::~CommandThread()
{
    delete messageCount_;
    delete producerMutex_;
    MemoryFree(name_);
}

void CommandThread::CreateMessageCountSemaphore()
{
    if (!messageCount_)
        messageCount_ = new Semaphore(0);
}

pthread_t CommandThread::GetCurrentThreadId()
{
    return pthread_self();
}

bool CommandThread::IsCurrentThread() const
{
    return started_ && pthread_equal(thread_, pthread_self());
}

bool CommandThread::Start()
{
    if (started_)
        return true;
    wake_ = new Semaphore(0);
    stopSemaphore_ = nullptr;
    running_.store(true, std::memory_order_release);
    // Joinable, so that Stop returns only after the thread has fully ended:
    // a thread still running its exit path (the GL driver releases its
    // per-thread state there) must not overlap the program's teardown.
    const int result = pthread_create(&thread_, nullptr, &CommandThread::ThreadEntry, this);
    if (result != 0) {
        running_.store(false, std::memory_order_release);
        delete wake_;
        wake_ = nullptr;
        gConsole.PrintErrorf(CHANNEL_ENGINE, "CommandThread: cannot create thread %s (error %d)", GetName(), result);
        return false;
    }
    started_ = true;
    PostMessage(MESSAGE_START);
    return true;
}

void* CommandThread::ThreadEntry(void* self)
{
    static_cast<CommandThread*>(self)->ThreadLoop();
    return nullptr;
}

void CommandThread::ThreadLoop()
{
    while (!stopSemaphore_) {
        if (currentWait_ != 0)
            WaitForMessages();
        Run();
    }
    Semaphore* stopped = stopSemaphore_;
    running_.store(false, std::memory_order_seq_cst);
    // A producer still waiting for space looks again and finds the thread gone.
    spaceFreed_.Signal();
    stopped->Signal();
}

// The wait between passes. Records already queued (a pass that stopped
// early, or posted while the pass ran) skip it. The flag is raised before the
// last look at the queue and a producer reads it right after publishing, so
// a record published after that look always comes with a signal.
void CommandThread::WaitForMessages()
{
    if (LookFor(idleLookMicroseconds_, [this] { return queue_.HasRecords(); }))
        return;
    consumerAsleep_.store(true, std::memory_order_seq_cst);
    if (!queue_.HasRecords()) {
        if (currentWait_ < 0)
            wake_->Wait();
        else
            wake_->TimedWait(float(currentWait_) / 1000.0f);
    }
    consumerAsleep_.store(false, std::memory_order_relaxed);
}

void CommandThread::Stop()
{
    if (!started_)
        return;
    if (!TOVRIN_CHECK(!IsCurrentThread(), CHANNEL_ENGINE, "CommandThread: %s cannot stop itself", GetName()))
        return;
    Semaphore stopped(0);
    Semaphore* handle = &stopped;
    if (producerMutex_)
        producerMutex_->Lock();
    if (ReserveWithRetry(MESSAGE_STOP, sizeof(handle))) {
        queue_.WriteValue(handle);
        Publish();
        if (producerMutex_)
            producerMutex_->Unlock();
        stopped.Wait();
        pthread_join(thread_, nullptr);
    } else {
        if (producerMutex_)
            producerMutex_->Unlock();
        // The thread is gone or the queue refused the stop: wait only for a
        // thread that has already left its loop, else leave it running.
        if (!IsRunning())
            pthread_join(thread_, nullptr);
        else
            pthread_detach(thread_);
    }
    delete wake_;
    wake_ = nullptr;
    // Syncs posted behind the stop are never handled: their waiters go on,
    // and a restarted thread counts from where the posts are.
    {
        std::lock_guard<std::mutex> lock(syncLock_);
        syncsDone_ = syncsPosted_.load(std::memory_order_relaxed);
    }
    syncHandled_.notify_all();
    stopSemaphore_ = nullptr;
    started_ = false;
    thread_ = pthread_t{};
}

// Waits for room in steps of at most 20 ms, each ended early when the
// consumer releases a record. The first failure wakes the consumer so that a
// sleeping thread drains its queue; a stall is logged once per second. The
// wait ends only when the consumer is gone (or is the caller itself), since
// then no room can ever come.
bool CommandThread::ReserveWithRetry(uint32_t id, uint32_t payloadSize)
{
    if (payloadSize > queue_.Size() / 2) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "CommandThread: message %u of %u bytes does not fit the %u-byte queue of %s", id,
                             payloadSize, queue_.Size(), GetName());
        return false;
    }
    if (queue_.BeginWrite(id, payloadSize))
        return true;
    if (wake_)
        wake_->Signal();
    Time stallStart = Time::Now();
    Time lastReport = stallStart;
    Time endingSeen;
    for (;;) {
        if (!IsRunning() || IsCurrentThread()) {
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "CommandThread: queue of %s is full and its thread %s; message %u dropped", GetName(),
                                 IsRunning() ? "is the caller" : "is not running", id);
            return false;
        }
        if (WaitForSpace(id, payloadSize))
            return true;
        if (EndingWaitIsOver(endingSeen)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "CommandThread: queue of %s still full while the program ends; message %u dropped",
                                 GetName(), id);
            return false;
        }
        const Time now = Time::Now();
        if ((now - lastReport).ToSeconds() >= 1.0f) {
            lastReport = now;
            gConsole.PrintWarningf(CHANNEL_ENGINE, "CommandThread: queue of %s full for %.0f s, waiting for space",
                                   GetName(), double((now - stallStart).ToSeconds()));
        }
    }
}

// One step of the wait for room: a short look, then a sleep of at most the
// retry step. The flag is raised before the last look for space and the
// consumer reads it right after releasing a record, so a release after that
// look always ends the sleep. True when the record was reserved.
bool CommandThread::WaitForSpace(uint32_t id, uint32_t payloadSize)
{
    if (LookFor(kSpaceLookMicroseconds, [&] { return queue_.BeginWrite(id, payloadSize); }))
        return true;
    spaceWaits_.fetch_add(1, std::memory_order_relaxed);
    producerWaiting_.store(true, std::memory_order_seq_cst);
    if (!queue_.BeginWrite(id, payloadSize)) {
        spaceFreed_.TimedWait(spaceRetrySeconds_.load(std::memory_order_relaxed));
        producerWaiting_.store(false, std::memory_order_relaxed);
        return queue_.BeginWrite(id, payloadSize);
    }
    producerWaiting_.store(false, std::memory_order_relaxed);
    return true;
}

// Consumer side: releases the current record and ends a producer's wait for space.
void CommandThread::ReleaseRecord()
{
    queue_.EndRead();
    if (producerWaiting_.load(std::memory_order_seq_cst) && producerWaiting_.exchange(false))
        spaceFreed_.Signal();
}

bool CommandThread::BeginMessage(uint32_t id, uint32_t payloadSize)
{
    if (producerMutex_)
        producerMutex_->Lock();
    if (ReserveWithRetry(id, payloadSize))
        return true;
    if (producerMutex_)
        producerMutex_->Unlock();
    return false;
}

void CommandThread::Publish()
{
    queue_.EndWrite();
    if (signalOnCommit_ && wake_ && consumerAsleep_.load(std::memory_order_seq_cst) && consumerAsleep_.exchange(false))
        wake_->Signal();
}

void CommandThread::EndMessage()
{
    Publish();
    if (producerMutex_)
        producerMutex_->Unlock();
    if (messageCount_)
        messageCount_->Signal();
}

bool CommandThread::PostMessage(uint32_t id)
{
    if (!BeginMessage(id, 0))
        return false;
    EndMessage();
    return true;
}

void CommandThread::SetBlocking(bool blocking)
{
    const uint8_t flag = blocking ? 1 : 0;
    PostMessageWith(MESSAGE_SET_BLOCKING, flag);
}

void CommandThread::Sync()
{
    if (!IsRunning())
        return;
    if (!TOVRIN_CHECK(!IsCurrentThread(), CHANNEL_ENGINE, "CommandThread: %s cannot sync with itself", GetName()))
        return;
    // The ticket is taken while the record is reserved: with several
    // producers the producer lock is held, so tickets follow queue order.
    if (!BeginMessage(MESSAGE_SYNC, 0))
        return;
    const uint64_t ticket = syncsPosted_.fetch_add(1, std::memory_order_relaxed) + 1;
    EndMessage();
    Time endingSeen;
    std::unique_lock<std::mutex> lock(syncLock_);
    while (!syncHandled_.wait_for(lock, std::chrono::milliseconds(50), [&] { return syncsDone_ >= ticket; })) {
        if (EndingWaitIsOver(endingSeen)) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "CommandThread: %s did not answer a sync while the program ends",
                                 GetName());
            return;
        }
    }
}

bool CommandThread::SetPriority(int priority)
{
    if (!started_)
        return false;
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread_, &policy, &parameters) != 0)
        return false;
    const int lowest = sched_get_priority_min(policy);
    const int highest = sched_get_priority_max(policy);
    if (priority < lowest || priority > highest) {
        if (!gPriorityRefusalLogged.exchange(true))
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                            "CommandThread: priority %d is not available to %s (allowed %d to %d); "
                            "thread priorities are ignored",
                            priority, GetName(), lowest, highest);
        return false;
    }
    parameters.sched_priority = priority;
    const int result = pthread_setschedparam(thread_, policy, &parameters);
    if (result != 0) {
        if (!gPriorityRefusalLogged.exchange(true))
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                            "CommandThread: the system refused priority %d for %s (error %d); "
                            "thread priorities are ignored",
                            priority, GetName(), result);
        return false;
    }
    return true;
}

bool CommandThread::HandleMessage(uint32_t, CommandQueue&)
{
    return true;
}

void CommandThread::Run()
{
    passes_.fetch_add(1, std::memory_order_relaxed);
    DispatchMessages();
}

void CommandThread::HandleCall(CommandQueue& reader)
{
    MemberCall call = nullptr;
    uint32_t argument = 0;
    if (!reader.Read(&call, sizeof(MemberCall)) || !reader.ReadValue(argument))
        return;
    (this->*call)(argument, reader);
}

void CommandThread::DispatchMessages()
{
    if (!queue_.BeginRead()) {
        if (emptyPasses_ == 0)
            idleStart_ = Time::Now();
        ++emptyPasses_;
        return;
    }
    if (emptyPasses_ != 0) {
        idleTicks_.fetch_add((Time::Now() - idleStart_).ticks_, std::memory_order_relaxed);
        emptyPasses_ = 0;
    }
    do {
        const uint32_t id = queue_.CurrentId();
        bool goOn = true;
        bool counted = true;
        switch (id) {
        case MESSAGE_WRAP: counted = false; break;
        case MESSAGE_START: {
            // The system keeps at most 15 characters of a thread name.
            char shortName[16] = {};
            std::strncpy(shortName, GetName(), sizeof(shortName) - 1);
            pthread_setname_np(pthread_self(), shortName);
            OnStart();
            break;
        }
        case MESSAGE_STOP: {
            Semaphore* stopper = nullptr;
            queue_.ReadValue(stopper);
            OnStop();
            stopSemaphore_ = stopper;
            counted = false;
            break;
        }
        case MESSAGE_SET_BLOCKING: {
            uint8_t flag = 0;
            queue_.ReadValue(flag);
            currentWait_ = flag ? -1 : configuredWait_;
            counted = false;
            break;
        }
        case MESSAGE_SYNC: {
            // Handled in queue order: the count is the last ticket answered.
            {
                std::lock_guard<std::mutex> lock(syncLock_);
                ++syncsDone_;
            }
            syncHandled_.notify_all();
            break;
        }
        case MESSAGE_CALL: HandleCall(queue_); break;
        default: goOn = HandleMessage(id, queue_); break;
        }
        if (counted && messageCount_)
            messageCount_->TryWait();
        ReleaseRecord();
        if (!goOn)
            return;
    } while (queue_.BeginRead());
}
