#pragma once
// One-shot timers of the main run loop, as the SDK's deferred saves use
// them: the work runs on the main queue (platform/services/MainQueue.h)
// once its seconds have passed, unless the timer was invalidated first. One
// shared thread watches the deadlines and posts due work to the main queue,
// so the work runs where the main loop drains that queue.
//
// Schedule, Invalidate, IsValid: main thread. FireAllNow (tests): main thread.

#include <cstdint>
#include <functional>

namespace LMTimer {

// A timer id; 0 is never a timer.
using Id = uint64_t;

// Runs work on the main queue after the seconds (one shot).
Id ScheduleOnce(double seconds, std::function<void()> work);
// The work of a timer that has not run yet will not run. No-op for 0 or a spent id.
void Invalidate(Id timer);
// Scheduled and neither run nor invalidated.
bool IsValid(Id timer);
// Posts every scheduled timer's work to the main queue now, as if its time
// had come (tests: a deferred save without waiting for it).
void FireAllNow();

}  // namespace LMTimer
