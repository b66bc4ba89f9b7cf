#pragma once
// The main thread's queue: work that must run on the main thread, posted from
// any thread and run, in posting order, by the main loop on its next pass
// (the phone's main dispatch queue). The game's shell and the command-line
// tools drain it; an item posted while the queue runs waits for the next pass.
//
// Post: any thread. RunPending, WaitForWork: the main thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class MainQueue {
public:
    // The process's queue.
    static MainQueue& Shared();

    // Any thread: queues the work without waiting.
    void Post(std::function<void()> work);
    // Any thread: the same once the seconds have passed (a timer); it runs
    // at the first pass after that.
    void PostAfter(double seconds, std::function<void()> work);

    // Main thread: runs the items queued before the call; answers how many ran.
    size_t RunPending();
    // Main thread: waits until an item is queued or the seconds have passed;
    // true when there is work.
    bool WaitForWork(double seconds);
    size_t PendingCount() const;
    // Drops every queued item (tests, before the objects they refer to go).
    void Clear();

private:
    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> items_;
    // Timers: when they are due (steady clock seconds) and their work, in posting order.
    std::deque<std::pair<double, std::function<void()>>> timers_;
};
