#pragma once
// A pair of counters for state shared by exactly one writer thread and one
// reader thread: new data is pending while the read count is below the written
// count. Each step issues a full barrier before it counts.

#include <atomic>
#include <cstdint>

class ChangeCounter {
public:
    void Reset()
    {
        written_.store(0, std::memory_order_seq_cst);
        read_.store(0, std::memory_order_seq_cst);
    }

    // Writer: publishes one more change; answers the new written count.
    uint32_t MarkWritten()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return written_.fetch_add(1, std::memory_order_seq_cst) + 1;
    }

    // Reader: consumes one change.
    void MarkRead()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        read_.fetch_add(1, std::memory_order_seq_cst);
    }

    bool HasPending() const { return read_.load(std::memory_order_acquire) < written_.load(std::memory_order_acquire); }
    uint32_t WrittenCount() const { return written_.load(std::memory_order_acquire); }
    uint32_t ReadCount() const { return read_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> written_{0};
    std::atomic<uint32_t> read_{0};
};
