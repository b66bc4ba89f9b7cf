#pragma once
// Services that only record what the application thread asked of them: each
// call appends one line ("Game.FrameStep", "Renderer.Flush(1)") to a log that
// any thread can read. They stand in for services that do not exist yet and
// let tests check the order of the application thread's calls.

#include "Engine/shell/ApplicationServices.h"
#include "core/threads/Semaphore.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CallLogServices : public RendererControl,
                        public SoundControl,
                        public EngineControl,
                        public GameControl,
                        public TouchPointTracker {
public:
    CallLogServices();

    ApplicationServices Services();

    // --- log -------------------------------------------------------------------
    std::vector<std::string> Calls() const;
    void ClearCalls();
    int CountCalls(const std::string& call) const;
    // Prints each call as it happens (through the console).
    void SetEcho(bool echo) { echo_ = echo; }

    // --- scripted answers ------------------------------------------------------
    void SetInitializeResult(bool result) { initializeResult_ = result; }
    void SetInputBlocked(bool blocked) { inputBlocked_ = blocked; }
    void SetDefaultSceneName(const std::string& name) { defaultScene_ = name; }
    void SetSceneLoadFailures(uint32_t failures) { sceneLoadFailures_ = failures; }

    // --- frames ----------------------------------------------------------------
    int FramesStepped() const { return framesStepped_.load(); }
    // Signals the semaphore once, at the first frame step that reaches or
    // passes the given count (the step that loads the first scene counts).
    void SignalAfterFrames(int frames, Semaphore* done);
    // Frame steps and render passes beyond this many frames do nothing (the
    // run is over; the shell is about to terminate). -1: no limit.
    void SetFrameLimit(int frames) { frameLimit_ = frames; }
    // The next this many render passes hand the renderer no frame, as the
    // frames of a scene switch draw nothing.
    void SkipFramePosts(int passes) { framePostsToSkip_ = passes; }

    // RendererControl
    void SetInitialScreen(uint32_t width, uint32_t height, uint32_t major, uint32_t minor) override;
    void ChangeScreenResolution(uint32_t width, uint32_t height) override;
    void Flush(bool wait) override;
    void SetRenderingEnabled(bool enabled) override;
    void ClearUIScreen() override;
    void Deactivate() override;
    void Activate() override;
    void RequestSettingsRefresh() override;
    void WaitForGPUIdle() override;
    void SetRendererPriority(int priority) override;
    uint32_t GetFramesPosted() const override { return framesPosted_.load(); }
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
    bool IsInputBlocked() const override { return inputBlocked_.load(); }
    void OnTouchBegan(float x, float y, uint32_t touch) override;
    void OnTouchEnded(float x, float y, uint32_t touch) override;
    void OnTouchMoved(float x, float y, uint32_t touch) override;
    void OnKeyChar(int8_t character) override;
    bool SlideMainScreen(bool up) override;
    void SetDeviceMotion(const float motion[4]) override;
    void OnCloudDataChanged() override;
    void OnBackPressed() override;
    void OnMemoryWarning() override;
    uint32_t GetSceneLoadFailures() const override { return sceneLoadFailures_.load(); }
    // TouchPointTracker
    void SetTouchPoint(uint32_t touch, float x, float y) override;
    void RemoveTouchPoint(uint32_t touch) override;

private:
    void Record(const std::string& call);

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    bool echo_ = false;
    bool initializeResult_ = true;
    std::atomic<bool> inputBlocked_{false};
    std::string defaultScene_ = "Demo";
    std::atomic<uint32_t> sceneLoadFailures_{0};
    std::atomic<int> framesStepped_{0};
    std::atomic<int> frameLimit_{-1};
    std::atomic<int> renderPasses_{0};
    std::atomic<int> framePostsToSkip_{0};
    std::atomic<uint32_t> framesPosted_{0};
    int signalAfter_ = -1;
    Semaphore* framesDone_ = nullptr;
    Semaphore* pendingGate_ = nullptr;
};
