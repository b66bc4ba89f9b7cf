#pragma once
// ViewAnimator: the views' timed animation steps. This platform draws no
// in-between frames: a step's changes are made when the step starts (after
// its delay) and its end is reported once its duration has passed, so a
// chain of steps (each started from the end of the one before) shows its
// states at the right times and reports when it is done.
//
// Time is the animator's clock: the steady clock, whose due steps the main
// queue runs (each step posts an update for its time), or a clock a test
// sets and advances, calling Update itself.
//
// Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class ViewAnimator {
public:
    // The platform's duration of a view animation that sets none.
    static constexpr double kDefaultDuration = 0.2;
    using Id = uint64_t;
    using Clock = std::function<double()>;

    static ViewAnimator& Shared();

    // Null: the steady clock again. Drops every pending step.
    void SetClockForTests(Clock clock);
    double Now() const;

    // Starts a step: changes run once the delay has passed (at once for 0),
    // done(true) once the duration has passed after that. Answers the step's id.
    Id Animate(double delay, double duration, std::function<void()> changes, std::function<void(bool finished)> done);
    // Ends a step early: done(false) runs now (its changes when they had not run are dropped).
    void Cancel(Id step);
    bool IsRunning(Id step) const;

    // Runs the starts and ends that are due, in time order (steps they start included).
    void Update();
    size_t PendingCount() const { return steps_.size(); }
    // Drops every pending step without reporting (tests, before the views go).
    void Clear() { steps_.clear(); }

private:
    struct Step {
        Id id;
        double start;
        double end;
        bool started;
        std::function<void()> changes;
        std::function<void(bool)> done;
    };
    void ScheduleUpdate(double at) const;

    Clock clock_;
    std::vector<Step> steps_;
    Id nextId_ = 1;
    bool updating_ = false;
    double eventTime_ = 0.0;
};
