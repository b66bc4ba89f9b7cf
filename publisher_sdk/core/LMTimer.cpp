/*
 * Runs one-shot work on the main queue after a delay. Scheduling stores an entry in a map and
 * wakes a single watcher thread, which sleeps until the earliest deadline and posts what is due.
 * The posted closure erases the entry on the main queue and calls the work only if the entry was
 * still there, so that erase decides between running and invalidation. One mutex guards the map
 * and is released before the work is called.
 */
#include "LMTimer.h"

#include "platform/services/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The watcher thread: the timers by id, each with its deadline. A timer is
// valid until its work has run on the main queue or it was invalidated.
class TimerService {
public:
    TimerService()
    {
        // The main queue is made first, so it outlives this service.
        MainQueue::Shared();
    }

    ~TimerService()
    {
        {
            // Set under the lock, so the watcher cannot test the flag, miss the wake-up and then
            // sleep on. The lock must be free again before the join, because Run needs it to leave
            // its wait.
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    static TimerService& Shared()
    {
        static TimerService service;
        return service;
    }

    LMTimer::Id Schedule(double seconds, std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const LMTimer::Id id = nextId_++;
        const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        timers_[id] = Timer{Clock::now() + delay, std::make_shared<std::function<void()>>(std::move(work)), false};
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        // A watcher waiting for a deadline 5 s away must look again when a 1 s timer arrives.
        wake_.notify_all();
        return id;
    }

    void Invalidate(LMTimer::Id id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        timers_.erase(id);
    }

    bool IsValid(LMTimer::Id id) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return timers_.count(id) != 0;
    }

    void FireAllNow()
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& [id, timer] : timers_)
            PostLocked(id, timer);
    }

private:
    struct Timer {
        Clock::time_point deadline;
        std::shared_ptr<std::function<void()>> work;
        bool posted;
    };

    // The work runs only if the timer is still valid when the main queue
    // gets to it; it is spent then.
    void PostLocked(LMTimer::Id id, Timer& timer)
    {
        // A posted timer stays in the map until the main queue takes it, so without this flag
        // FireAllNow followed by the deadline would post it twice.
        if (timer.posted)
            return;
        timer.posted = true;
        MainQueue::Shared().Post([this, id, work = timer.work] {
            {
                // The closure holds its own share of the work, so the erase does not destroy it.
                // The lock ends with this block, so the work may itself schedule or invalidate
                // timers.
                std::lock_guard<std::mutex> guard(lock_);
                if (timers_.erase(id) == 0)
                    return;
            }
            (*work)();
        });
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            Clock::time_point next = Clock::time_point::max();
            const Clock::time_point now = Clock::now();
            for (auto& [id, timer] : timers_) {
                if (timer.posted)
                    continue;
                if (timer.deadline <= now)
                    PostLocked(id, timer);
                else if (timer.deadline < next)
                    next = timer.deadline;
            }
            // Here max means that no unposted timer is left. Either wait may end early; the loop
            // then works out the deadlines afresh.
            if (next == Clock::time_point::max())
                wake_.wait(guard);
            else
                wake_.wait_until(guard, next);
        }
    }

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::map<LMTimer::Id, Timer> timers_;
    LMTimer::Id nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

namespace LMTimer {

Id ScheduleOnce(double seconds, std::function<void()> work)
{
    return TimerService::Shared().Schedule(seconds, std::move(work));
}

void Invalidate(Id timer)
{
    if (timer != 0)
        TimerService::Shared().Invalidate(timer);
}

bool IsValid(Id timer)
{
    return timer != 0 && TimerService::Shared().IsValid(timer);
}

void FireAllNow()
{
    TimerService::Shared().FireAllNow();
}

}  // namespace LMTimer
