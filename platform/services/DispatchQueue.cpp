/*
 * Runs posted functions one by one on a thread the constructor starts; posted_ and done_, both
 * guarded by lock_, count the work so that Sync knows when its share is finished.
 */
#include "platform/services/DispatchQueue.h"

#include <pthread.h>
#include <utility>

DispatchQueue::DispatchQueue(std::string name) : name_(std::move(name))
{
    thread_ = std::thread([this]() { Loop(); });
}

DispatchQueue::~DispatchQueue()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DispatchQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        items_.push_back(std::move(work));
        ++posted_;
    }
    changed_.notify_all();
}

void DispatchQueue::Sync()
{
    if (IsCurrentThread())
        return;
    std::unique_lock<std::mutex> hold(lock_);
    // Work posted later does not prolong the wait: with posted_ 5 and done_ 3, Sync returns once
    // done_ reaches 5.
    const unsigned long long target = posted_;
    changed_.wait(hold, [&]() { return done_ >= target; });
}

void DispatchQueue::Loop()
{
    // The system shows at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&]() { return stopping_ || !items_.empty(); });
        if (items_.empty())
            return;
        std::function<void()> work = std::move(items_.front());
        items_.pop_front();
        // Unlocked while the work runs, so the work may itself call Post.
        hold.unlock();
        work();
        hold.lock();
        ++done_;
        changed_.notify_all();
    }
}
