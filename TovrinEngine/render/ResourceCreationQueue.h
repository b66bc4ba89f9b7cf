#pragma once
// The resource creation queue: a second, lock-protected ring of records that
// any thread may fill and that the render thread works off in time slices
// between frames. Records (the command-queue record format):
//
//   id  payload
//   1   pointer to a RenderJob
//   2   queued call: handler pointer, u32 adjustment (0), u32 argument,
//       object pointer, then n bytes the handler reads
//
// A job carries the producer's task count from when it was queued; the render
// thread runs it only once it has read that many task words, so a job never
// overtakes the tasks that referred to its data. Queued calls run as soon as
// they are read.
//
// Producers hold the recursive producer mutex from reservation to commit.

#include "core/threads/CommandQueue.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <cstdint>

class RenderJob;
class TovrinRenderer;

// The calling convention of object commands and queued calls: the handler
// reads its target object and the command's arguments from the reader.
using RenderCommandHandler = void (*)(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

enum ResourceQueueResult : uint32_t {
    RESOURCEQUEUE_EMPTY = 0,    // nothing queued and no job in progress
    RESOURCEQUEUE_MORE = 1,     // stopped at the cost or time limit
    RESOURCEQUEUE_NOT_DUE = 2,  // the next job waits for tasks not yet read
};

class ResourceCreationQueue {
public:
    // The queue was laid out as 1024 bytes for records of 4-byte pointers,
    // 512 of them the reserve every reservation keeps free. A record of this
    // host is at most sizeof(void*) / 4 times that size, so the room beyond
    // the reserve grows by that factor: the same burst of records fits.
    static constexpr uint32_t kLaidOutBytes = 1024;
    static constexpr uint32_t kRingBytes =
        CommandQueue::kSpareBytes + (kLaidOutBytes - CommandQueue::kSpareBytes) * uint32_t(sizeof(void*) / 4);
    enum : uint32_t { RECORD_JOB = 1, RECORD_CALL = 2 };

    ResourceCreationQueue() : ring_(kRingBytes) {}

    // --- producers (any thread) --------------------------------------------------
    // What a producer learns from the renderer while it reserves: whether it
    // may wait for room at all, and a call made before it blocks (the task
    // producer hands its open batch over there, since the jobs ahead of it in
    // the ring may be waiting for exactly those tasks).
    struct ProducerCallbacks {
        bool (*canWait)(void* context) = nullptr;
        void (*beforeBlocking)(void* context) = nullptr;
        void* context = nullptr;
    };

    // Locks the producer mutex and reserves a record, retrying in 10 ms steps
    // (with a warning every tenth attempt) while the ring is full. False,
    // logged and unlocked, when canWait answers false while the ring is full
    // (the consumer is gone or is the caller).
    bool BeginRecord(uint32_t id, uint32_t payloadBytes, bool serviceStreams, const ProducerCallbacks& callbacks);
    CommandQueue& Ring() { return ring_; }
    // Commits the record, counts it and unlocks.
    void EndRecord();
    uint32_t GetJobsQueued() const { return jobsQueued_.load(std::memory_order_acquire); }

    // --- render thread -----------------------------------------------------------------
    uint32_t GetJobsCompleted() const { return jobsCompleted_.load(std::memory_order_acquire); }
    bool HasUnfinished() const { return GetJobsCompleted() < GetJobsQueued(); }
    // True when nothing is left to read in the ring.
    bool IsRingEmpty() const { return ring_.ReadOffset() == ring_.WriteOffset(); }
    RenderJob* CurrentJob() const { return currentJob_; }
    void SetCurrentJob(RenderJob* job) { currentJob_ = job; }
    void CountCompleted() { jobsCompleted_.fetch_add(1, std::memory_order_acq_rel); }

private:
    CommandQueue ring_;
    SimpleCriticalSection producerMutex_;
    std::atomic<uint32_t> jobsQueued_{0};
    std::atomic<uint32_t> jobsCompleted_{0};
    RenderJob* currentJob_ = nullptr;
};
