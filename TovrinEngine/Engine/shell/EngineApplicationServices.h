/*
 * Gathers five control interfaces in one object that stands between the application thread and the
 * engine. The object holds references to a renderer, a configuration and a delegate, and the calls
 * of the five interfaces share them. Services() returns an ApplicationServices by value, so a
 * caller can hold that instead of naming this class.
 */
#pragma once
// The application thread's services backed by the real engine: the renderer
// thread, the sound service, the engine object, the Game and its UI screens.

#include "Engine/shell/ApplicationServices.h"

// Names are enough here because the class only takes and keeps references; code that uses the
// members of these types needs their own headers.
class GameConfig;
class GameDelegate;
class TovrinRenderer;

class EngineApplicationServices : public RendererControl,
                                  public SoundControl,
                                  public EngineControl,
                                  public GameControl,
                                  public TouchPointTracker {
public:
    EngineApplicationServices(TovrinRenderer& renderer, GameConfig& settings, GameDelegate& delegate);

    ApplicationServices Services();

    // RendererControl
    void SetInitialScreen(uint32_t width, uint32_t height, uint32_t major, uint32_t minor) override;
    void ChangeScreenResolution(uint32_t width, uint32_t height) override;
    void Flush(bool wait) override;
    void SetRenderingEnabled(bool enabled) override;
    void ClearUIScreen() override;
    // Overrides RendererControl and differs from GameControl's Deactivate(bool overlay) below only
    // by its parameter list. On an object of this class, a call that leaves out the argument picks
    // this one without any warning; Activate has the same pair.
    void Deactivate() override;
    void Activate() override;
    void RequestSettingsRefresh() override;
    void WaitForGPUIdle() override;
    void SetRendererPriority(int priority) override;
    uint32_t GetFramesPosted() const override;
    // SoundControl
    void Pause() override;
    void Resume() override;
    void Sync() override;
    void SetSoundPriority(int priority) override;
    // EngineControl
    bool Initialize(const char* title) override;
    void Shutdown() override;
    void SetPlatformId(int platformId) override;
    const char* GetDefaultSceneName() override;
    void ReleaseDynamicRenderingContexts() override;
    void RecreateDynamicRenderingContexts() override;
    // GameControl
    void Init(uint32_t width, uint32_t height) override;
    void SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate) override;
    void FrameStep() override;
    void RenderPass() override;
    void Close() override;
    void Deactivate(bool overlay) override;
    void Activate(bool overlay) override;
    void SetScreenSize(uint32_t width, uint32_t height, bool apply) override;
    bool IsInputBlocked() const override;
    void OnTouchBegan(float x, float y, uint32_t touch) override;
    void OnTouchEnded(float x, float y, uint32_t touch) override;
    void OnTouchMoved(float x, float y, uint32_t touch) override;
    void OnKeyChar(int8_t character) override;
    bool SlideMainScreen(bool up) override;
    // The 4 in the parameter is not enforced, as an array parameter is a plain pointer: the caller
    // must supply four floats.
    void SetDeviceMotion(const float motion[4]) override;
    void OnCloudDataChanged() override;
    void OnBackPressed() override;
    void OnMemoryWarning() override;
    uint32_t GetSceneLoadFailures() const override;
    // TouchPointTracker
    void SetTouchPoint(uint32_t touch, float x, float y) override;
    void RemoveTouchPoint(uint32_t touch) override;

private:
    // The references are fixed at construction and own nothing, so the three objects must outlive
    // this one. They also rule out copy assignment.
    TovrinRenderer& renderer_;
    GameConfig& settings_;
    GameDelegate& delegate_;
};
