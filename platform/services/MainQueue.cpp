#include "platform/services/MainQueue.h"

#include <chrono>

MainQueue& MainQueue::Shared()
{
    static MainQueue queue;
    return queue;
}

void MainQueue::Post(std::function<void()> work)
{
    if (!work)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(std::move(work));
    }
    posted_.notify_all();
}

size_t MainQueue::RunPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        batch.swap(items_);
    }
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
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(items_);
}
