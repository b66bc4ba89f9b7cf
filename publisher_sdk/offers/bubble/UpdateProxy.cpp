#include "publisher_sdk/offers/bubble/UpdateProxy.h"

#include "publisher_sdk/offers/bubble/BubbleLog.h"

#include "platform/services/MainQueue.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace {

constexpr double kRefreshPeriod = 0.016666666666666666;

// One timer tick: runs the proxy's update and posts the next, while the token holds.
void PostTimerTick(const std::shared_ptr<std::atomic<bool>>& token, UpdateProxy* proxy, double interval)
{
    MainQueue::Shared().PostAfter(interval, [token, proxy, interval] {
        if (!token->load())
            return;
        proxy->TimerFired();
        if (token->load())
            PostTimerTick(token, proxy, interval);
    });
}

}  // namespace

UpdateProxy::UpdateProxy(UpdateProxyDelegate* delegate, uint8_t method, uint8_t frameInterval) : delegate_(delegate)
{
    SetUpdateMethod(method);
    StartUpdating(frameInterval);
}

UpdateProxy::~UpdateProxy()
{
    StopUpdating();
}

void UpdateProxy::SetUpdateMethod(uint8_t method)
{
    updateMethod_ = method == kMethodDisplayLink && !DisplayLinkSupported() ? kMethodTimer : method;
}

void UpdateProxy::StartUpdating(uint8_t frameInterval)
{
    StopUpdating();
    if (updateMethod_ == kMethodThread)
        CreateThread(frameInterval);
    else if (updateMethod_ == kMethodTimer)
        CreateStandardTimer(frameInterval);
}

void UpdateProxy::StopUpdating()
{
    // Both sources go, whichever method is stored now (a method changed while
    // running must not leave the old source behind).
    DestroyStandardTimer();
    DestroyThread();
}

void UpdateProxy::Update()
{
    if (UpdateProxyDelegate* delegate = delegate_.load())
        delegate->DoUpdate();
}

void UpdateProxy::TimerFired()
{
    if (paceClock_)
        RunOwedTicks();
    else
        Update();
}

uint64_t UpdateProxy::RunOwedTicks()
{
    if (!paceClock_ || !timerToken_)
        return 0;
    // Whole intervals since the start; the slack keeps a reading that lands
    // on a tick's time (frames of 1/15 s, ticks of 1/30 s) from falling short.
    const double elapsed = paceClock_() - paceStart_;
    const uint64_t due = elapsed > 0.0 ? uint64_t(std::floor(elapsed / paceInterval_ + 1e-6)) : 0;
    uint64_t ran = 0;
    // A tick may stop the loop, or end the GUI with this proxy: the token
    // (kept here) is read first after each tick.
    const std::shared_ptr<std::atomic<bool>> token = timerToken_;
    while (token->load() && ticksRun_ < due) {
        ++ticksRun_;
        ++ran;
        if (UpdateProxyDelegate* delegate = delegate_.load())
            delegate->DoPacedUpdate(ticksRun_ == due);
    }
    return ran;
}

void UpdateProxy::CreateStandardTimer(uint8_t frameInterval)
{
    if (paceClock_) {
        paceStart_ = paceClock_();
        paceInterval_ = frameInterval * kRefreshPeriod;
        ticksRun_ = 0;
    }
    timerToken_ = std::make_shared<std::atomic<bool>>(true);
    PostTimerTick(timerToken_, this, frameInterval * kRefreshPeriod);
}

void UpdateProxy::DestroyStandardTimer()
{
    if (timerToken_)
        timerToken_->store(false);
    timerToken_.reset();
}

void UpdateProxy::CreateThread(uint8_t frameInterval)
{
    updateInterval_ = frameInterval * kRefreshPeriod;
    cancelled_.store(false);
    finished_.store(false);
    thread_ = std::thread([this] {
        const auto interval = std::chrono::duration<double>(updateInterval_);
        while (!cancelled_.load()) {
            Update();
            std::this_thread::sleep_for(interval);
        }
        finished_.store(true);
    });
}

void UpdateProxy::DestroyThread()
{
    if (!thread_.joinable())
        return;
    cancelled_.store(true);
    if (!finished_.load())
        BubbleLog("Waiting for GUI thread to finish...");
    thread_.join();
}
