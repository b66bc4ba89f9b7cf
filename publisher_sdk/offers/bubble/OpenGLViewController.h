#pragma once
// The bubble scene's controller base: owns the tick source (UpdateProxy)
// and runs one tick per callback: it measures the time since the previous
// tick and warns when that reached ten nominal frames, then updates (unless
// paused) and renders (also while paused). The simulation always advances
// by the nominal timestep, never by the measured time, so late ticks slow
// the scene down instead of making it jump. The loop stops when the
// application resigns active and starts again when it becomes active; a
// device rotation asks the view for a new layout.
//
// Paced by a clock (SetPaceClock, a host's clock that steps with its frames)
// the loop runs the ticks the clock owes (UpdateProxy.h): each updates by the
// nominal step, the last one owed renders, and the ticks' timestamps are the
// times the clock owed them at, so a paced loop is never late.
//
// Construction, the lifecycle notices and start/stop on the main thread;
// ticks on the tick source's thread.

#include "publisher_sdk/offers/bubble/OpenGLView.h"
#include "publisher_sdk/offers/bubble/UpdateProxy.h"

#include <functional>
#include <map>
#include <memory>

class OpenGLViewController : public UpdateProxyDelegate, public OpenGLViewDelegate {
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    static constexpr const char* kDeviceOrientationDidChange = "UIDeviceOrientationDidChangeNotification";

    // Frame interval 2 (1/30 s), update method 0 (the timer here); the loop
    // runs from construction on.
    explicit OpenGLViewController(const BubbleDictionary& dictionary, uint8_t updateMethod = 0);
    ~OpenGLViewController() override;
    OpenGLViewController(const OpenGLViewController&) = delete;
    OpenGLViewController& operator=(const OpenGLViewController&) = delete;

    // The view the controller renders (the controller is its delegate).
    void SetView(std::unique_ptr<OpenGLView> view);
    OpenGLView* View() const { return view_.get(); }
    // Replaces the clock (tests step it by hand).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Ticks owed by this clock instead of one per timer firing (null: back
    // to the timer's pace); restarts the loop.
    void SetPaceClock(Clock clock);
    // Paced and ticking on the timer (the pace does not apply to the thread).
    bool IsPaced() const { return proxy_ && proxy_->IsPaced() && proxy_->UpdateMethod() == UpdateProxy::kMethodTimer; }
    // The start time of the tick under way (of the last one between ticks).
    double CurrentTickTime() const { return currentUpdateStartTimestamp_; }
    // The work runs at the start of the first paced tick whose time is at
    // least that (in the order of the times, then of the calls), so work
    // waits on the pace clock as the scene does; a loop that is not paced
    // never runs it. Main thread.
    void ScheduleAtTickTime(double time, std::function<void()> work);

    // One tick.
    void DoUpdate() override;
    // One tick owed by the pace clock: an update, and a frame when it is the last.
    void DoPacedUpdate(bool last) override;
    virtual void Update() {}
    void Render();
    void DrawInRect(OpenGLView& /*view*/, const BubbleRect& /*rect*/) override {}
    void OnSetupView() override {}
    virtual void OnRotate() {}

    void SetPaused(bool paused) { paused_ = paused; }
    bool IsPaused() const { return paused_; }
    uint8_t FrameInterval() const { return frameInterval_; }
    // A new value restarts the tick source at the new pace.
    void SetFrameInterval(uint8_t frameInterval);
    uint8_t UpdateMethod() const;
    void SetUpdateMethod(uint8_t method);
    void StartUpdateAndRender();
    void StopUpdateAndRender();
    void WillResignActive() { StopUpdateAndRender(); }
    void DidBecomeActive() { StartUpdateAndRender(); }
    void DidEnterBackground() {}
    void DidRotate();
    void UpdateTimestamps();
    // Logs the late-tick warning; true when it did.
    bool CheckTimeSinceLastUpdateIsWithinTolerance();
    // The nominal timestep.
    double TimeSinceLastUpdate() const { return timeStep_; }
    bool PrefersStatusBarHidden() const { return true; }
    UpdateProxy* Proxy() const { return proxy_.get(); }

private:
    double timeStep_ = 1.0 / 30.0;
    uint8_t frameInterval_ = 0;
    bool paused_ = false;
    std::unique_ptr<UpdateProxy> proxy_;
    std::unique_ptr<OpenGLView> view_;
    Clock clock_;
    std::multimap<double, std::function<void()>> scheduled_;
    double lastUpdateEndTimestamp_ = 0.0;
    double currentUpdateStartTimestamp_ = 0.0;
};
