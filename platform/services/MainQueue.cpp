/*
 * Collects work from any thread and runs it on whichever thread calls RunPending. Posted work and
 * timers sit in two lists under one lock, and RunPending merges what is due into one batch.
 */
#include "platform/services/MainQueue.h"

#include <chrono>

MainQueue& MainQueue::Shared()
{
    static MainQueue queue;
    return queue;
}

void MainQueue::Post(std::function<void()> work)
{
    // An empty function would throw when called, so it is dropped here.
    if (!work)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(std::move(work));
    }
    posted_.notify_all();
}

namespace {

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void MainQueue::PostAfter(double seconds, std::function<void()> work)
{
    if (!work)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    // A negative or NaN delay becomes 0, due at the next RunPending. Nothing is notified, so a
    // timer doesn't wake WaitForWork.
    timers_.emplace_back(SteadySeconds() + (seconds > 0.0 ? seconds : 0.0), std::move(work));
}

size_t MainQueue::RunPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Work posted by the batch waits for the next call, so one call always covers a fixed
        // batch. Due timers follow the posted items, in the order they were added.
        batch.swap(items_);
        const double now = SteadySeconds();
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->first <= now) {
                batch.push_back(std::move(it->second));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs unlocked so that work can post more.
    for (auto& work : batch)
        work();
    return batch.size();
}

bool MainQueue::WaitForWork(double seconds)
{
    std::unique_lock<std::mutex> guard(lock_);
    return posted_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return !items_.empty(); });
}

size_t MainQueue::PendingCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
}

void MainQueue::Clear()
{
    // Declared before the guard, so the dropped functions are destroyed after unlocking and their
    // destructors may use the queue.
    std::deque<std::function<void()>> dropped;
    std::deque<std::pair<double, std::function<void()>>> droppedTimers;
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(items_);
    droppedTimers.swap(timers_);
}
