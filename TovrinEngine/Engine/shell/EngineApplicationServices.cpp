/*
 * Connects the application thread's service interfaces to the running engine, passing calls on to
 * the renderer, the sound and scene services in gSubsystems, gTovrinEngine, gGame or the delegate.
 * Little is decided here beyond converting arguments and skipping some renderer calls until the
 * renderer has started. Initialize starts the engine with the stored settings, and Init hands the
 * delegate to the game. Touch events go to the game's input state, while the touch-point calls,
 * made on the main thread, go to the main UI screen.
 */
#include "Engine/shell/EngineApplicationServices.h"

#include "Engine/composition/EngineSFX.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "core/config/GameConfig.h"
#include "render/PointListRenderObject.h"
#include "render/TovrinRenderer.h"
#include "scene/SceneService.h"
#include "sound/SoundService.h"
#include "ui/UIScreen.h"

// Starts nothing; the engine comes up in Initialize.
EngineApplicationServices::EngineApplicationServices(TovrinRenderer& renderer, GameConfig& settings,
                                                     GameDelegate& delegate)
    : renderer_(renderer), settings_(settings), delegate_(delegate)
{
}

// Every role points at this one object, so it must stay alive as long as the returned set is in
// use.
ApplicationServices EngineApplicationServices::Services()
{
    ApplicationServices services;
    services.renderer = this;
    services.sound = this;
    services.engine = this;
    services.game = this;
    services.touches = this;
    return services;
}

// --- renderer ------------------------------------------------------------------------------

void EngineApplicationServices::SetInitialScreen(uint32_t width, uint32_t height, uint32_t major, uint32_t minor)
{
    renderer_.SetInitialScreen(int32_t(width), int32_t(height), major, minor);
}

void EngineApplicationServices::ChangeScreenResolution(uint32_t width, uint32_t height)
{
    // A size that arrives before the renderer has started is dropped, not kept for later.
    // SetInitialScreen has no such check and passes its size on either way.
    if (renderer_.IsStarted())
        renderer_.ChangeScreenResolution(0, width, height, true, true);
}

void EngineApplicationServices::Flush(bool wait)
{
    renderer_.Flush(wait ? 1 : 0);
}
void EngineApplicationServices::SetRenderingEnabled(bool enabled)
{
    renderer_.SetRenderingEnabled(enabled);
}
void EngineApplicationServices::ClearUIScreen()
{
    renderer_.SetUIScreen(nullptr, 1, 0);
}
void EngineApplicationServices::Deactivate()
{
    renderer_.Deactivate();
}
void EngineApplicationServices::Activate()
{
    // The renderer is activated first and the effects are rebuilt after it; if it has not started,
    // there is no rebuild.
    renderer_.Activate();
    if (renderer_.IsStarted())
        RebuildSFXAfterResume();
}
void EngineApplicationServices::RequestSettingsRefresh()
{
    renderer_.RequestSettingsRefresh();
}

void EngineApplicationServices::WaitForGPUIdle()
{
    // Returns at once when the renderer has not started. Otherwise the finish request goes first
    // and a flush with 1, the value Flush(true) sends, follows it; a flush sent first would not
    // cover the finish request.
    if (!renderer_.IsStarted())
        return;
    renderer_.FinishGPU();
    renderer_.Flush(1);
}

void EngineApplicationServices::SetRendererPriority(int priority)
{
    // A priority given before the renderer has started is dropped, not remembered.
    if (renderer_.IsStarted())
        renderer_.SetPriority(priority);
}

uint32_t EngineApplicationServices::GetFramesPosted() const
{
    return renderer_.GetFramesPosted();
}

void EngineApplicationServices::SetSoundPriority(int priority)
{
    // There is no started check as for the renderer's priority: the sound service must already
    // exist.
    gSubsystems.sound->SetThreadPriority(priority);
}

// --- sound ---------------------------------------------------------------------------------

void EngineApplicationServices::Pause()
{
    gSubsystems.sound->Pause();
}
void EngineApplicationServices::Resume()
{
    gSubsystems.sound->Resume();
}
void EngineApplicationServices::Sync()
{
    gSubsystems.sound->Sync();
}

// --- engine --------------------------------------------------------------------------------

bool EngineApplicationServices::Initialize(const char* title)
{
    // The delegate is asked about scripting at this moment, so its answer must be settled before
    // the engine starts. The engine's result goes back to the caller unchanged.
    return gTovrinEngine.Initialize(0, title, &settings_, delegate_.UsesScripting());
}

void EngineApplicationServices::Shutdown()
{
    gTovrinEngine.Shutdown();
}
void EngineApplicationServices::SetPlatformId(int platformId)
{
    // The id goes to the delegate as its device class; gTovrinEngine is not told here.
    delegate_.SetDeviceClass(platformId);
}

const char* EngineApplicationServices::GetDefaultSceneName()
{
    return gTovrinEngine.GetProjectConfig().GetDefaultScene();
}

void EngineApplicationServices::ReleaseDynamicRenderingContexts()
{
    // The debug points go with the other dynamic drawing (waits for the render thread).
    if (PointListRenderObject* points = renderer_.GetDebugPointList(); points && renderer_.IsStarted())
        points->Clear();
    // Runs even when the points were left alone because there is no point list or the renderer has
    // not started.
    gSubsystems.scene->ReleaseDynamicRenderingContexts();
}

void EngineApplicationServices::RecreateDynamicRenderingContexts()
{
    // Covers the scene's contexts only; debug points cleared by the release are not put back here.
    gSubsystems.scene->RecreateDynamicRenderingContexts();
}

// --- game ----------------------------------------------------------------------------------

void EngineApplicationServices::Init(uint32_t width, uint32_t height)
{
    gGame.Init(width, height, &delegate_);
}

void EngineApplicationServices::SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate)
{
    gGame.SwitchScene(sceneName, flags, startGate);
}

void EngineApplicationServices::FrameStep()
{
    gGame.FrameStep();
}
void EngineApplicationServices::RenderPass()
{
    gGame.RenderPass();
}
void EngineApplicationServices::Close()
{
    gGame.Close();
}
// The argument selects this overload: Deactivate() without one goes to the renderer instead.
// Activate is split the same way, and only its renderer version rebuilds the effects.
void EngineApplicationServices::Deactivate(bool overlay)
{
    gGame.Deactivate(overlay);
}
void EngineApplicationServices::Activate(bool overlay)
{
    gGame.Activate(overlay);
}

void EngineApplicationServices::SetScreenSize(uint32_t width, uint32_t height, bool apply)
{
    gGame.SetScreenSize(width, height, apply);
}

bool EngineApplicationServices::IsInputBlocked() const
{
    return Game::IsInputBlocked();
}
void EngineApplicationServices::OnTouchBegan(float x, float y, uint32_t touch)
{
    gGame.GetInputState().OnTouchBegan(x, y, touch);
}
void EngineApplicationServices::OnTouchEnded(float x, float y, uint32_t touch)
{
    gGame.GetInputState().OnTouchEnded(x, y, touch);
}
void EngineApplicationServices::OnTouchMoved(float x, float y, uint32_t touch)
{
    gGame.GetInputState().OnTouchMoved(x, y, touch);
}
// Goes to the game object itself, not to its input state as touches and motion do.
void EngineApplicationServices::OnKeyChar(int8_t character)
{
    gGame.OnKeyChar(character);
}
bool EngineApplicationServices::SlideMainScreen(bool up)
{
    return gGame.SlideMainScreen(up);
}
void EngineApplicationServices::SetDeviceMotion(const float motion[4])
{
    gGame.GetInputState().SetDeviceMotion(motion);
}
void EngineApplicationServices::OnCloudDataChanged()
{
    gGame.OnCloudDataChanged();
}
void EngineApplicationServices::OnBackPressed()
{
    gGame.OnBackPressed();
}
void EngineApplicationServices::OnMemoryWarning()
{
    gGame.OnMemoryWarning();
}
uint32_t EngineApplicationServices::GetSceneLoadFailures() const
{
    return gGame.GetSceneLoadFailures();
}

// --- touches (main thread) -----------------------------------------------------------------

// The UI's touch-point list belongs to the main screen; the slot itself is
// only changed on the application thread while no touch is being posted.
void EngineApplicationServices::SetTouchPoint(uint32_t touch, float x, float y)
{
    // The main screen is looked up on each call, not kept; while there is none, the point is
    // dropped.
    if (UIScreen* main = gGame.GetMainUIScreen())
        main->SetTouchPoint(touch, x, y);
}

void EngineApplicationServices::RemoveTouchPoint(uint32_t touch)
{
    // Without a main screen there is no list to remove from, so the call does nothing.
    if (UIScreen* main = gGame.GetMainUIScreen())
        main->RemoveTouchPoint(touch);
}
