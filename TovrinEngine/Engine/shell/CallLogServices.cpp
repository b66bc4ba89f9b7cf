/*
 * Turns service calls into lines of text in one shared log. The overrides pass their line to
 * Record, which appends it under lock_; the methods that read or clear the log take the same lock.
 * FrameStep and RenderPass do more: they keep the frame counts, obey the frame limit, wait at the
 * gate SwitchScene left behind and signal the semaphore given to SignalAfterFrames. Because lock_
 * is not recursive, Record must not be called while it is held.
 */
#include "Engine/shell/CallLogServices.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <string>

namespace {

// The attribute makes the compiler check each call's arguments against its format string; GCC does
// not accept it in this place on a definition, hence the separate declaration. Text beyond 255
// characters is cut off, so a very long title or scene name gives a shortened line.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

}  // namespace

CallLogServices::CallLogServices() = default;

// One object plays all five roles, so it must outlive every user of the returned set.
ApplicationServices CallLogServices::Services()
{
    ApplicationServices services;
    services.renderer = this;
    services.sound = this;
    services.engine = this;
    services.game = this;
    services.touches = this;
    return services;
}

void CallLogServices::Record(const std::string& call)
{
    {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    // Printed after the lock is released, so a slow console does not hold up other threads that
    // log or read.
    if (echo_)
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "called %s", call.c_str());
}

// Returns a copy taken under the lock, so the caller can walk it while other threads go on
// appending.
std::vector<std::string> CallLogServices::Calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

void CallLogServices::ClearCalls()
{
    std::lock_guard guard(lock_);
    calls_.clear();
}

// Compares whole lines, arguments included: "Renderer.Flush(1)" does not count
// "Renderer.Flush(0)", and "Renderer.Flush" counts neither.
int CallLogServices::CountCalls(const std::string& call) const
{
    std::lock_guard guard(lock_);
    return int(std::count(calls_.begin(), calls_.end(), call));
}

// Only stores the mark; a later FrameStep signals. With 7 steps already taken and a mark of 5, the
// eighth step signals. Steps cut off by the frame limit do not, and a second call replaces a mark
// still waiting.
void CallLogServices::SignalAfterFrames(int frames, Semaphore* done)
{
    std::lock_guard guard(lock_);
    signalAfter_ = frames;
    framesDone_ = done;
}

void CallLogServices::SetInitialScreen(uint32_t width, uint32_t height, uint32_t major, uint32_t minor)
{
    Record(Format("Renderer.SetInitialScreen(%u,%u,%u,%u)", width, height, major, minor));
}
void CallLogServices::ChangeScreenResolution(uint32_t width, uint32_t height)
{
    Record(Format("Renderer.ChangeScreenResolution(%u,%u)", width, height));
}
void CallLogServices::Flush(bool wait)
{
    Record(Format("Renderer.Flush(%d)", wait ? 1 : 0));
}
void CallLogServices::SetRenderingEnabled(bool enabled)
{
    Record(Format("Renderer.SetRenderingEnabled(%d)", enabled ? 1 : 0));
}
void CallLogServices::ClearUIScreen()
{
    Record("Renderer.ClearUIScreen");
}
void CallLogServices::Deactivate()
{
    Record("Renderer.Deactivate");
}
void CallLogServices::Activate()
{
    Record("Renderer.Activate");
}
void CallLogServices::RequestSettingsRefresh()
{
    Record("Renderer.RequestSettingsRefresh");
}
void CallLogServices::WaitForGPUIdle()
{
    Record("Renderer.WaitForGPUIdle");
}
void CallLogServices::SetRendererPriority(int priority)
{
    Record(Format("Renderer.SetPriority(%d)", priority));
}
void CallLogServices::SetSoundPriority(int priority)
{
    Record(Format("Sound.SetPriority(%d)", priority));
}

void CallLogServices::Pause()
{
    Record("Sound.Pause");
}
void CallLogServices::Resume()
{
    Record("Sound.Resume");
}
void CallLogServices::Sync()
{
    Record("Sound.Sync");
}

bool CallLogServices::Initialize(const char* title)
{
    Record(Format("Engine.Initialize(%s)", title ? title : ""));
    return initializeResult_;
}
void CallLogServices::Shutdown()
{
    Record("Engine.Shutdown");
}
void CallLogServices::SetPlatformId(int platformId)
{
    Record(Format("Engine.SetPlatformId(%d)", platformId));
}
// Not logged. The pointer leads into defaultScene_ and holds only until SetDefaultSceneName
// changes that string.
const char* CallLogServices::GetDefaultSceneName()
{
    return defaultScene_.c_str();
}
void CallLogServices::ReleaseDynamicRenderingContexts()
{
    Record("Engine.ReleaseDynamicRenderingContexts");
}
void CallLogServices::RecreateDynamicRenderingContexts()
{
    Record("Engine.RecreateDynamicRenderingContexts");
}

void CallLogServices::Init(uint32_t width, uint32_t height)
{
    Record(Format("Game.Init(%u,%u)", width, height));
}

void CallLogServices::SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate)
{
    // Recorded before the lock is taken, since Record locks the same mutex.
    Record(Format("Game.SwitchScene(%s,%u)", sceneName ? sceneName : "", flags));
    std::lock_guard guard(lock_);
    pendingGate_ = startGate;
}

void CallLogServices::FrameStep()
{
    // Like the real scene switch, the step that loads the first scene waits
    // at the start gate until the shell lets the game start.
    Semaphore* gate = nullptr;
    {
        // Taking and clearing the gate in one locked step gives one wait per stored gate. The wait
        // itself is outside the lock, so other threads can still log and read meanwhile.
        std::lock_guard guard(lock_);
        gate = pendingGate_;
        pendingGate_ = nullptr;
    }
    if (gate) {
        gate->Wait();
        gate->Signal();  // a later Stop signals it too: keep it open
    }
    if (frameLimit_ >= 0 && framesStepped_.load() >= frameLimit_)
        return;
    Record("Game.FrameStep");
    // Counted after the line is logged, so a thread that sees the count reach n can rely on the
    // nth line having been written.
    const int frames = framesStepped_.fetch_add(1) + 1;
    std::lock_guard guard(lock_);
    // At or past the mark: the caller reads the frame count before setting
    // the mark, and frames may step in between.
    if (framesDone_ && frames >= signalAfter_) {
        framesDone_->Signal();
        framesDone_ = nullptr;
    }
}

void CallLogServices::RenderPass()
{
    // Both counts must reach the limit. With a limit of 3, the third step brings framesStepped_ to
    // 3 while renderPasses_ is still 2, so that frame's pass runs and the next one returns here.
    if (frameLimit_ >= 0 && framesStepped_.load() >= frameLimit_ && renderPasses_.load() >= frameLimit_)
        return;
    renderPasses_.fetch_add(1);
    // A skipped post is still a logged render pass; only framesPosted_ stays put. After
    // SkipFramePosts(2), two passes leave it alone and the third raises it.
    if (framePostsToSkip_.load() > 0)
        framePostsToSkip_.fetch_sub(1);
    else
        framesPosted_.fetch_add(1);
    Record("Game.RenderPass");
}
void CallLogServices::Close()
{
    Record("Game.Close");
}
void CallLogServices::Deactivate(bool overlay)
{
    Record(Format("Game.Deactivate(%d)", overlay ? 1 : 0));
}
void CallLogServices::Activate(bool overlay)
{
    Record(Format("Game.Activate(%d)", overlay ? 1 : 0));
}
void CallLogServices::SetScreenSize(uint32_t width, uint32_t height, bool apply)
{
    Record(Format("Game.SetScreenSize(%u,%u,%d)", width, height, apply ? 1 : 0));
}
void CallLogServices::OnTouchBegan(float x, float y, uint32_t touch)
{
    Record(Format("Game.OnTouchBegan(%.2f,%.2f,%u)", double(x), double(y), touch));
}
void CallLogServices::OnTouchEnded(float x, float y, uint32_t touch)
{
    Record(Format("Game.OnTouchEnded(%.2f,%.2f,%u)", double(x), double(y), touch));
}
void CallLogServices::OnTouchMoved(float x, float y, uint32_t touch)
{
    Record(Format("Game.OnTouchMoved(%.2f,%.2f,%u)", double(x), double(y), touch));
}
void CallLogServices::OnKeyChar(int8_t character)
{
    // Logs the character's code, not its glyph: 'A' gives 65.
    Record(Format("Game.OnKeyChar(%d)", character));
}
bool CallLogServices::SlideMainScreen(bool up)
{
    Record(Format("Game.SlideMainScreen(%d)", up ? 1 : 0));
    return true;
}
void CallLogServices::SetDeviceMotion(const float motion[4])
{
    // One decimal here, against two for touches: 0.04 is logged as 0.0.
    Record(Format("Game.SetDeviceMotion(%.1f,%.1f,%.1f,%.1f)", double(motion[0]), double(motion[1]), double(motion[2]),
                  double(motion[3])));
}
void CallLogServices::OnCloudDataChanged()
{
    Record("Game.OnCloudDataChanged");
}
void CallLogServices::OnBackPressed()
{
    Record("Game.OnBackPressed");
}
void CallLogServices::OnMemoryWarning()
{
    Record("Game.OnMemoryWarning");
}

void CallLogServices::SetTouchPoint(uint32_t touch, float x, float y)
{
    Record(Format("UI.SetTouchPoint(%u,%.2f,%.2f)", touch, double(x), double(y)));
}
void CallLogServices::RemoveTouchPoint(uint32_t touch)
{
    Record(Format("UI.RemoveTouchPoint(%u)", touch));
}
