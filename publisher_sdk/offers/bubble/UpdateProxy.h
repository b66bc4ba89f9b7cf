#pragma once
// The bubble scene's tick source: calls its delegate's DoUpdate at a fixed
// pace by one of three methods. 0: the display's refresh callback, which
// this platform has not, so it becomes 1; 1: a repeating timer on the main
// queue (platform/services/MainQueue.h), ticking as the main loop drains
// it; 2: a thread of its own that sleeps the interval between ticks. Any
// other method starts nothing (the owner ticks by hand). Stopping the
// thread waits for the tick under way.
//
// Paced by a clock (SetPaceClock), the timer runs the ticks the clock owes
// instead of one per firing: one for each interval the clock has moved on
// since the start, counted from the start so that the same clock readings
// give the same ticks. RunOwedTicks runs them at once as well (before a
// touch). The delegate hears each owed tick by DoPacedUpdate, told whether it
// is the last one owed now.
//
// Start and stop on the main thread; DoUpdate comes on the main thread
// (method 1) or the update thread (method 2).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class UpdateProxyDelegate {
public:
    virtual ~UpdateProxyDelegate() = default;
    virtual void DoUpdate() = 0;
    // A tick owed by the pace clock; last: no further tick is owed now.
    virtual void DoPacedUpdate(bool /*last*/) { DoUpdate(); }
};

class UpdateProxy {
public:
    static constexpr uint8_t kMethodDisplayLink = 0;
    static constexpr uint8_t kMethodTimer = 1;
    static constexpr uint8_t kMethodThread = 2;

    // Stores the delegate and method and starts at once.
    UpdateProxy(UpdateProxyDelegate* delegate, uint8_t method, uint8_t frameInterval);
    ~UpdateProxy();
    UpdateProxy(const UpdateProxy&) = delete;
    UpdateProxy& operator=(const UpdateProxy&) = delete;

    static bool DisplayLinkSupported() { return false; }
    // 0 becomes 1 where there is no display-refresh callback.
    void SetUpdateMethod(uint8_t method);
    uint8_t UpdateMethod() const { return updateMethod_; }
    void StartUpdating(uint8_t frameInterval);
    void StopUpdating();
    void SetDelegate(UpdateProxyDelegate* delegate) { delegate_.store(delegate); }
    bool IsUpdating() const { return timerToken_ != nullptr || thread_.joinable(); }
    // The delegate's DoUpdate.
    void Update();

    // Seconds of the clock that paces the timer; null: one tick per firing.
    // Takes effect at the next start.
    void SetPaceClock(std::function<double()> clock) { paceClock_ = std::move(clock); }
    bool IsPaced() const { return bool(paceClock_); }
    // Paced and updating by the timer: runs the ticks owed by now; answers how many.
    uint64_t RunOwedTicks();
    // The pace clock's time of the last tick run (of the start before the first).
    double PaceTime() const { return paceStart_ + double(ticksRun_) * paceInterval_; }

    // One firing of the timer: a tick, or the ticks owed when paced.
    void TimerFired();

private:
    void CreateStandardTimer(uint8_t frameInterval);
    void DestroyStandardTimer();
    void CreateThread(uint8_t frameInterval);
    void DestroyThread();

    std::atomic<UpdateProxyDelegate*> delegate_{nullptr};
    uint8_t updateMethod_ = kMethodTimer;
    double updateInterval_ = 0.0;
    // The timer's repost chain runs while its token says so.
    std::shared_ptr<std::atomic<bool>> timerToken_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{true};
    std::function<double()> paceClock_;
    double paceStart_ = 0.0;
    double paceInterval_ = 1.0 / 30.0;
    uint64_t ticksRun_ = 0;
};
