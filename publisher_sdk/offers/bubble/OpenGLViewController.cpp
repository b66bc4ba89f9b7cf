/*
 * Drives a view from an update loop: each tick takes a timestamp, advances the scene unless
 * paused, and has the view draw. The ticks come from an UpdateProxy, either as DoUpdate, which
 * renders every time, or as DoPacedUpdate, which also runs work scheduled by tick time and renders
 * only on the tick marked last. Changing the interval, the method or the clock stops the loop,
 * applies the change and starts it again, so timestamps begin afresh. Application and orientation
 * notices are forwarded to the matching handlers.
 */
#include "publisher_sdk/offers/bubble/OpenGLViewController.h"

#include "publisher_sdk/offers/bubble/BubbleLog.h"

#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewNotifications.h"

#include <chrono>

namespace {

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

OpenGLViewController::OpenGLViewController(const BubbleDictionary& /*dictionary*/, uint8_t updateMethod)
    : clock_(SteadySeconds)
{
    // No proxy exists yet, so this sets only the interval and the time step; the proxy below is
    // then built with that interval.
    SetFrameInterval(2);
    UpdateTimestamps();
    proxy_ = std::make_unique<UpdateProxy>(this, updateMethod, frameInterval_);
    NotificationCenter& centre = NotificationCenter::Default();
    centre.AddObserver(this, ViewNotifications::kApplicationWillResignActive, nullptr,
                       [this](const Notification&) { WillResignActive(); });
    centre.AddObserver(this, ViewNotifications::kApplicationDidBecomeActive, nullptr,
                       [this](const Notification&) { DidBecomeActive(); });
    centre.AddObserver(this, ViewNotifications::kApplicationDidEnterBackground, nullptr,
                       [this](const Notification&) { DidEnterBackground(); });
    centre.AddObserver(this, kDeviceOrientationDidChange, nullptr, [this](const Notification&) { DidRotate(); });
}

OpenGLViewController::~OpenGLViewController()
{
    // The observers and the proxy hold this object's raw pointer, so both are cut off before the
    // members go. The proxy loses its delegate before it is stopped.
    NotificationCenter::Default().RemoveObserver(this);
    if (view_)
        view_->SetDelegate(nullptr);
    if (proxy_) {
        proxy_->SetDelegate(nullptr);
        proxy_->StopUpdating();
    }
}

void OpenGLViewController::SetView(std::unique_ptr<OpenGLView> view)
{
    // The outgoing view is detached first, so it cannot call back into this controller.
    if (view_)
        view_->SetDelegate(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->SetDelegate(this);
}

void OpenGLViewController::DoUpdate()
{
    UpdateTimestamps();
    CheckTimeSinceLastUpdateIsWithinTolerance();
    // Pausing stops only the scene's progress; the frame is still drawn.
    if (!paused_)
        Update();
    Render();
}

void OpenGLViewController::ScheduleAtTickTime(double time, std::function<void()> work)
{
    if (work)
        scheduled_.emplace(time, std::move(work));
}

void OpenGLViewController::DoPacedUpdate(bool last)
{
    UpdateTimestamps();
    // Due work runs earliest first, before the tick's Update, and also while paused. The 1e-9 s
    // allowance absorbs rounding: work set for 1.0 still runs on a tick that reads 0.9999999999.
    while (!scheduled_.empty() && scheduled_.begin()->first <= currentUpdateStartTimestamp_ + 1e-9) {
        // The entry is taken out before it runs, so the work may schedule more; anything it adds
        // that is already due runs in this same loop.
        std::function<void()> work = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        work();
    }
    if (!paused_)
        Update();
    if (last)
        Render();
}

void OpenGLViewController::SetPaceClock(Clock clock)
{
    if (!proxy_)
        return;
    StopUpdateAndRender();
    if (clock) {
        // The lambda reads the method at every call, so a later SetUpdateMethod switches the time
        // source without setting the clock again. The proxy belongs to this controller, as clock_
        // does.
        UpdateProxy* proxy = proxy_.get();
        proxy_->SetPaceClock(std::move(clock));
        // The pace applies to the timer; a loop on its own thread keeps the steady clock.
        clock_ = [proxy] {
            return proxy->UpdateMethod() == UpdateProxy::kMethodTimer ? proxy->PaceTime() : SteadySeconds();
        };
    } else {
        proxy_->SetPaceClock(nullptr);
        clock_ = SteadySeconds;
    }
    // Starting takes new readings from the new clock, so no interval is measured between two
    // different clocks.
    StartUpdateAndRender();
}

void OpenGLViewController::Render()
{
    if (view_)
        view_->Display();
}

void OpenGLViewController::SetFrameInterval(uint8_t frameInterval)
{
    // Zero is refused because it would make the time step zero. An interval of 2 gives 1 / (60 /
    // 2), about 0.0333 s.
    if (frameInterval == frameInterval_ || frameInterval == 0)
        return;
    frameInterval_ = frameInterval;
    timeStep_ = 1.0 / (60.0 / frameInterval);
    if (proxy_) {
        StopUpdateAndRender();
        StartUpdateAndRender();
    }
}

uint8_t OpenGLViewController::UpdateMethod() const
{
    return proxy_ ? proxy_->UpdateMethod() : 0;
}

void OpenGLViewController::SetUpdateMethod(uint8_t method)
{
    // An unchanged method returns early, which avoids a needless restart and reset of the
    // timestamps.
    if (!proxy_ || method == proxy_->UpdateMethod())
        return;
    StopUpdateAndRender();
    proxy_->SetUpdateMethod(method);
    StartUpdateAndRender();
}

void OpenGLViewController::StartUpdateAndRender()
{
    // The first tick after a start measures from the start, not from the
    // last tick before the pause.
    UpdateTimestamps();
    if (proxy_)
        proxy_->StartUpdating(frameInterval_);
    // A paced loop's ticks count from the pace clock's reading at the start.
    if (IsPaced())
        lastUpdateEndTimestamp_ = currentUpdateStartTimestamp_ = proxy_->PaceTime();
}

void OpenGLViewController::StopUpdateAndRender()
{
    if (proxy_)
        proxy_->StopUpdating();
}

void OpenGLViewController::DidRotate()
{
    // This only marks the buffers; the rebuild happens in the view's next Display, where the
    // context gets bound.
    if (view_)
        view_->LayoutSubviews();
    OnRotate();
}

void OpenGLViewController::UpdateTimestamps()
{
    // The previous start becomes the earlier mark, so the difference spans one tick start to the
    // next, including the time spent updating and drawing.
    lastUpdateEndTimestamp_ = currentUpdateStartTimestamp_;
    currentUpdateStartTimestamp_ = clock_();
}

bool OpenGLViewController::CheckTimeSinceLastUpdateIsWithinTolerance()
{
    const double measured = currentUpdateStartTimestamp_ - lastUpdateEndTimestamp_;
    const double expected = 1.0 / (60.0 / frameInterval_);
    // At an interval of 2 the expected step is about 0.033 s and the threshold about 0.333 s: a
    // gap of 0.2 s passes quietly, one of 0.5 s is logged. DoUpdate ignores the result, so a late
    // tick still updates and renders.
    const double threshold = expected * 10.0;
    if (measured < threshold)
        return false;
    BubbleWarning("[DodeviDOR] WARNING: Update from displaylink/timer longer than expected. [Timestep = %.4f, "
                  "Expected = %.4f, Threshold = %.4f, FrameInterval = %u]",
                  measured, expected, threshold, unsigned(frameInterval_));
    return true;
}
