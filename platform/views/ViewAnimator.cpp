/*
 * Keeps a list of timed steps and fires each start and end from Update once the clock has reached
 * it. With the steady clock, Animate posts Update calls to the main queue; with a test clock
 * nothing is posted. Callbacks may add or cancel steps, so they are moved out of the list before
 * they run and Update searches afresh after each one.
 */
#include "platform/views/ViewAnimator.h"

#include "platform/services/MainQueue.h"

#include <algorithm>
#include <chrono>

ViewAnimator& ViewAnimator::Shared()
{
    static ViewAnimator animator;
    return animator;
}

void ViewAnimator::SetClockForTests(Clock clock)
{
    clock_ = std::move(clock);
    // Pending times were measured on the previous clock and mean nothing on the new one.
    steps_.clear();
}

double ViewAnimator::Now() const
{
    if (clock_)
        return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ViewAnimator::ScheduleUpdate(double at) const
{
    if (clock_)
        return;  // the test's clock: the test calls Update
    // A time already past is posted with no delay. Cancel does not withdraw the post; Update then
    // simply finds nothing due for that step.
    MainQueue::Shared().PostAfter(std::max(0.0, at - Now()), [] { ViewAnimator::Shared().Update(); });
}

ViewAnimator::Id ViewAnimator::Animate(double delay, double duration, std::function<void()> changes,
                                       std::function<void(bool finished)> done)
{
    // A step started by another one's end starts at that end, however late the update runs.
    const double now = updating_ ? eventTime_ : Now();
    Step step{nextId_++, now + std::max(0.0, delay), 0.0, false, std::move(changes), std::move(done)};
    // Counted from the planned start. If a step ending at 1.0 is handled at 1.3, a 0.2 step
    // started by its done ends at 1.2 and fires in the same Update.
    step.end = step.start + std::max(0.0, duration);
    const Id id = step.id;
    if (delay <= 0.0) {
        step.started = true;
        std::function<void()> run = std::move(step.changes);
        // Stored before its changes run, since they may call Animate or Cancel themselves.
        steps_.push_back(std::move(step));
        if (run)
            run();
    } else {
        ScheduleUpdate(step.start);
        steps_.push_back(std::move(step));
    }
    // Looked up again by id, because the changes may have cancelled the step or moved the list's
    // elements.
    for (const Step& s : steps_)
        if (s.id == id)
            ScheduleUpdate(s.end);
    return id;
}

void ViewAnimator::Cancel(Id id)
{
    auto it = std::find_if(steps_.begin(), steps_.end(), [id](const Step& s) { return s.id == id; });
    if (it == steps_.end())
        return;
    // Taken out and erased first: done may start new steps, which would invalidate the iterator.
    std::function<void(bool)> done = std::move(it->done);
    steps_.erase(it);
    if (done)
        done(false);
}

bool ViewAnimator::IsRunning(Id id) const
{
    return std::any_of(steps_.begin(), steps_.end(), [id](const Step& s) { return s.id == id; });
}

void ViewAnimator::Update()
{
    const double now = Now();
    // Only the outermost Update clears the flag, so a nested call leaves the outer one's event
    // time in use.
    const bool outer = !updating_;
    updating_ = true;
    struct Reset {
        bool& flag;
        bool outer;
        ~Reset()
        {
            if (outer)
                flag = false;
        }
    } reset{updating_, outer};
    for (;;) {
        // The earliest due event: a start or an end.
        auto next = steps_.end();
        double when = 0.0;
        for (auto it = steps_.begin(); it != steps_.end(); ++it) {
            const double at = it->started ? it->end : it->start;
            // The strict comparison gives ties to the step added first.
            if (at <= now && (next == steps_.end() || at < when)) {
                next = it;
                when = at;
            }
        }
        if (next == steps_.end())
            return;
        eventTime_ = when;
        if (!next->started) {
            // Marked before the callback so a nested Update cannot start it twice; the iterator is
            // not used afterwards.
            next->started = true;
            std::function<void()> run = std::move(next->changes);
            if (run)
                run();
            continue;
        }
        std::function<void(bool)> done = std::move(next->done);
        steps_.erase(next);
        if (done)
            done(true);
    }
}
