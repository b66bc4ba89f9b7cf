#pragma once
// The file-reading thread "PhysicalFileReader": owns the open handles of
// every container data file and performs positioned reads into buffers that
// the requester supplies. Container streams are its clients.
//
// Every request gets a ticket (1, 2, 3, ... in queue order); the thread
// serves requests strictly in order and counts each finished one, so a
// completed-read counter at or above a ticket means that ticket's buffer is
// filled. Each request also carries a status word that the thread sets to the
// number of bytes it actually read (-1 without a file) before it counts the
// request: a missing or short data file makes the read fail instead of
// leaving stale bytes in the buffer. Because one thread serves everything in
// order, the first reads of a preheated stream queue up right behind those of
// the stream being consumed.
//
// Handle table: 11 reader slots (one per data mount name) x 4 container
// parts. Slot 11 means no slot: that read opens its path for itself.

#include "core/threads/CommandThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class PhysicalFileReader : public CommandThread {
public:
    static constexpr int kSlotCount = 11;
    static constexpr int kNoSlot = 11;
    static constexpr int kPairCount = 4;
    static constexpr int32_t kReadFailed = -1;
    static constexpr int32_t kReadWithdrawn = -2;

    PhysicalFileReader();
    // Closes every handle still open. The thread must have been stopped.
    ~PhysicalFileReader() override;

    // Start and Stop are those of CommandThread: engine start-up starts the
    // thread before the first container is mounted and stops it last. Stop
    // serves every read queued before it, then closes the handles.

    // --- any thread -------------------------------------------------------------------
    // Opens the data file of (slot, pair) on the thread. A place that holds
    // another file is reopened; one that already holds this file is kept.
    void OpenFile(int slot, int pair, const char* path);
    // Queues a read of count bytes at offset into buffer and answers its
    // ticket; *status receives the bytes read (kReadFailed without a file)
    // before the ticket completes. Null path: none (slot reads). Answers 0 and
    // sets *status to kReadFailed when the read cannot be queued (the thread
    // is not running).
    uint32_t RequestRead(int slot, int pair, const char* path, uint32_t offset, void* buffer, uint32_t count,
                         int32_t* status);
    uint32_t GetCompletedReads() const { return completed_.load(std::memory_order_seq_cst); }
    bool IsReadComplete(uint32_t ticket) const { return int32_t(GetCompletedReads() - ticket) >= 0; }
    // Returns when the ticket's read finished; the caller blocks (without
    // spinning) until the thread has completed it.
    void WaitForRead(uint32_t ticket) const;
    // Withdraws a queued read whose buffer its requester leaves to
    // FreeAfterQueuedReads: the thread skips the read if it has not begun it.
    // The ticket still completes in its turn.
    void WithdrawRead(int32_t* status);
    // Frees block (MemoryAllocate's) on the thread once every read queued
    // before has been served: a requester that no longer needs the reads it
    // queued into that block leaves them to the thread instead of waiting.
    // The block holds the reads' buffers and their status words. Frees it
    // at once when the thread is not running (its reads were all served).
    void FreeAfterQueuedReads(void* block);
    // Reads count bytes at offset of the open file descriptor on the calling
    // thread and answers the bytes read (kReadFailed without a descriptor).
    // For a caller that would only sleep until the thread had done the read:
    // the two hand-overs cost a large read more than the read itself.
    // Counted in the read time.
    int32_t ReadOnCallingThread(int descriptor, uint32_t offset, void* buffer, uint32_t count);

    // Running totals in seconds: time the reads took, time
    // callers spent waiting for reads, and time spent inflating container
    // entries (reported by the streams). A scene switch logs their increase.
    void GetTimeTotals(double& decompressionSeconds, double& waitForReadSeconds, double& readSeconds) const;
    void AddDecompressionTime(int64_t ticks) { decompressionTicks_.fetch_add(ticks, std::memory_order_relaxed); }

protected:
    void OnStop() override;

private:
    enum : uint32_t { OPERATION_OPEN = 0, OPERATION_READ = 1, OPERATION_FREE = 2 };

    void Operation(uint32_t code, CommandQueue& reader);
    void HandleOpen(CommandQueue& reader);
    void HandleRead(CommandQueue& reader);
    void HandleFree(CommandQueue& reader);
    void CloseAll();

    struct Place {
        int descriptor = -1;
        char* path = nullptr;
    };
    Place places_[kSlotCount][kPairCount];
    uint32_t issued_ = 0;  // guarded by the producer mutex
    std::atomic<int64_t> readTicks_{0};
    mutable std::atomic<int64_t> waitTicks_{0};
    std::atomic<int64_t> decompressionTicks_{0};
    std::atomic<uint32_t> completed_{0};
    // The earliest ticket a sleeping WaitForRead awaits (0: none), and what
    // the waiters sleep on.
    mutable std::atomic<uint32_t> awaited_{0};
    mutable std::mutex waitMutex_;
    mutable std::condition_variable readDone_;
};

extern PhysicalFileReader gPhysicalFileReader;
