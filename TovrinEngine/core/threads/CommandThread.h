#pragma once
// A named thread that owns one CommandQueue and does nothing but take records
// out of it, in order, and act on them. Other threads never touch the
// service's state: they post messages and, where they need the effect to be
// complete, Sync.
//
// Built-in message ids (6 and up belong to the subclass's HandleMessage):
//   0 wrap         skipped
//   1 start        names the running thread, then OnStart
//   2 stop         OnStop; the thread loop ends after this pass
//   3 set blocking one byte: nonzero waits for messages, zero restores the
//                  configured wait
//   4 sync         signals the sync semaphore
//   5 call         a member operation of the thread object with a u32
//                  argument; the operation reads any further payload itself
//
// Waits between passes: -1 blocks until a message arrives, 0 does not wait,
// N waits at most N milliseconds.
//
// Wake-ups cost a system call on both sides, so they are given only where
// they are needed. A consumer about to sleep first looks at its queue for a
// few microseconds (10 unless the subclass says otherwise), then says it may
// be asleep; a producer signals the wake semaphore only then. A producer that
// finds the queue full waits for space the same way: a look of 10
// microseconds, then a sleep that the consumer ends as soon as it releases a
// record (at the latest after the 20 ms retry step).

#include "core/base/Time.h"
#include "core/threads/CommandQueue.h"
#include "core/threads/Semaphore.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class CommandThread {
public:
    enum : uint32_t {
        MESSAGE_WRAP = 0,
        MESSAGE_START = 1,
        MESSAGE_STOP = 2,
        MESSAGE_SET_BLOCKING = 3,
        MESSAGE_SYNC = 4,
        MESSAGE_CALL = 5,
        MESSAGE_FIRST_CUSTOM = 6,
    };

    // A member operation carried by message 5. Subclasses pass their own
    // operations through PostCall, which converts them to this type.
    using MemberCall = void (CommandThread::*)(uint32_t argument, CommandQueue& reader);

    // Nothing runs until Start. wait: -1, 0 or milliseconds.
    CommandThread(const char* name, uint32_t queueBytes, bool multiProducer, int wait);
    // Does not stop the thread: owners call Stop first.
    virtual ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    // Starts the thread and posts message 1. False when the thread could not be created.
    virtual bool Start();
    // Posts message 2 behind everything already queued and waits until the
    // thread has ended. Returns at once when the thread never started.
    virtual void Stop();

    // --- posting (producer threads) ------------------------------------------
    // Reserves a record, waiting while the queue is full. The producer mutex
    // (when present) stays held until EndMessage. False when no room could be
    // had because the consumer is not running; nothing is then held.
    bool BeginMessage(uint32_t id, uint32_t payloadSize);
    CommandQueue& Queue() { return queue_; }
    void EndMessage();
    bool PostMessage(uint32_t id);
    // Posts a message whose payload is the given trivially copyable values, in order.
    template <class... T>
    bool PostMessageWith(uint32_t id, const T&... values);
    void SetBlocking(bool blocking);
    // Returns when the thread has handled every message posted before it.
    // Other threads only, any number at once (each waits for its own
    // message); returns at once when the thread is not running.
    void Sync();
    // Message 5: calls operation(argument, reader) on the thread.
    template <class Derived>
    bool PostCall(void (Derived::*operation)(uint32_t, CommandQueue&), uint32_t argument, const void* extra = nullptr,
                  uint32_t extraBytes = 0);

    // Keeps the scheduling policy and sets the priority. False (logged once per
    // process) when the system refuses it.
    bool SetPriority(int priority);

    // --- queries --------------------------------------------------------------
    const char* GetName() const { return name_ ? name_ : ""; }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    bool IsCurrentThread() const;
    static pthread_t GetCurrentThreadId();
    int GetCurrentWait() const { return currentWait_; }
    int GetConfiguredWait() const { return configuredWait_; }
    uint64_t GetPassCount() const { return passes_.load(std::memory_order_relaxed); }
    int64_t GetIdleTicks() const { return idleTicks_.load(std::memory_order_relaxed); }
    // Times a producer found the queue full and went to sleep waiting for space.
    uint64_t GetSpaceWaits() const { return spaceWaits_.load(std::memory_order_relaxed); }

protected:
    virtual void OnStart() {}
    virtual void OnStop() {}
    // Messages 6 and up. Returning false ends this pass after the record.
    virtual bool HandleMessage(uint32_t id, CommandQueue& reader);
    // One pass of the thread loop: counts it and dispatches the queued messages.
    virtual void Run();

    void DispatchMessages();
    // The thread's current wait (-1, 0, ms); thread side only.
    void SetWaitMode(int wait) { currentWait_ = wait; }

    void SetSignalOnCommit(bool on) { signalOnCommit_ = on; }
    // How long the thread looks for new records before it sleeps between
    // passes. Before Start only.
    void SetIdleLookMicroseconds(int microseconds) { idleLookMicroseconds_ = microseconds; }
    // The longest a producer sleeps waiting for space before it looks again
    // (20 ms); the consumer's release of a record ends the sleep earlier.
    void SetSpaceRetrySeconds(float seconds) { spaceRetrySeconds_.store(seconds, std::memory_order_relaxed); }
    // A subclass that blocks in its own Run counts records with this semaphore.
    void CreateMessageCountSemaphore();
    Semaphore* MessageCountSemaphore() { return messageCount_; }

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void WaitForMessages();
    bool ReserveWithRetry(uint32_t id, uint32_t payloadSize);
    bool WaitForSpace(uint32_t id, uint32_t payloadSize);
    void ReleaseRecord();
    void Publish();
    void HandleCall(CommandQueue& reader);

    CommandQueue queue_;
    char* name_ = nullptr;
    Semaphore* messageCount_ = nullptr;
    bool signalOnCommit_ = true;
    Semaphore* wake_ = nullptr;
    // Each sync takes a ticket, numbered in queue order; the thread counts the
    // syncs it handled and wakes every waiter, and each waits for its own.
    std::mutex syncLock_;
    std::condition_variable syncHandled_;
    std::atomic<uint64_t> syncsPosted_{0};
    uint64_t syncsDone_ = 0;  // under syncLock_
    Semaphore* stopSemaphore_ = nullptr;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> running_{false};
    int currentWait_ = -1;
    int configuredWait_ = -1;
    SimpleCriticalSection* producerMutex_ = nullptr;

    // Set by the consumer before its last look at the queue ahead of a sleep;
    // the producer that sees it set signals the wake semaphore.
    std::atomic<bool> consumerAsleep_{false};
    // Set by a producer before its last look for space ahead of a sleep; the
    // consumer that sees it set after releasing a record signals spaceFreed_.
    std::atomic<bool> producerWaiting_{false};
    Semaphore spaceFreed_{0};
    std::atomic<float> spaceRetrySeconds_{0.020f};
    int idleLookMicroseconds_ = 10;
    static constexpr int64_t kSpaceLookMicroseconds = 10;
    std::atomic<uint64_t> spaceWaits_{0};

    std::atomic<uint64_t> passes_{0};
    uint32_t emptyPasses_ = 0;
    Time idleStart_;
    std::atomic<int64_t> idleTicks_{0};
};

template <class... T>
bool CommandThread::PostMessageWith(uint32_t id, const T&... values)
{
    const uint32_t size = (0u + ... + uint32_t(sizeof(T)));
    if (!BeginMessage(id, size))
        return false;
    (queue_.WriteValue(values), ...);
    EndMessage();
    return true;
}

template <class Derived>
bool CommandThread::PostCall(void (Derived::*operation)(uint32_t, CommandQueue&), uint32_t argument, const void* extra,
                             uint32_t extraBytes)
{
    static_assert(std::is_base_of_v<CommandThread, Derived>);
    const MemberCall call = static_cast<MemberCall>(operation);
    if (!BeginMessage(MESSAGE_CALL, uint32_t(sizeof(MemberCall)) + 4 + extraBytes))
        return false;
    queue_.Write(&call, sizeof(MemberCall));
    queue_.WriteValue(argument);
    if (extraBytes)
        queue_.Write(extra, extraBytes);
    EndMessage();
    return true;
}
