#pragma once
// What the application thread asks of the services around it: the renderer,
// the sound engine, the engine object and the Game. Each is a small interface
// so that the application thread can be driven on its own (tests) and so the
// real services plug in as they are built. Every operation is called on the
// application thread unless its comment says otherwise.

#include <cstdint>

class Semaphore;

// Scene switch flag: keep loaded resources across the switch.
constexpr uint32_t NEWSCENEREQUEST_NORESOURCEEVICTION = 1;

class RendererControl {
public:
    virtual ~RendererControl() = default;
    // Screen size and system version, before engine start-up.
    virtual void SetInitialScreen(uint32_t width, uint32_t height, uint32_t major, uint32_t minor) = 0;
    virtual void ChangeScreenResolution(uint32_t width, uint32_t height) = 0;
    // Hands the current batch over; with wait, returns when all of it ran.
    virtual void Flush(bool wait) = 0;
    // Main thread: switches drawing on or off.
    virtual void SetRenderingEnabled(bool enabled) = 0;
    // Stops drawing the UI screen the render thread shows on its own.
    virtual void ClearUIScreen() = 0;
    virtual void Deactivate() = 0;
    virtual void Activate() = 0;
    virtual void RequestSettingsRefresh() = 0;
    // Main thread: returns when the GPU has finished all submitted work.
    virtual void WaitForGPUIdle() = 0;
    virtual void SetRendererPriority(int priority) = 0;
    // Application thread: the frames handed to the renderer so far.
    virtual uint32_t GetFramesPosted() const = 0;
};

class SoundControl {
public:
    virtual ~SoundControl() = default;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Returns when the sound thread has handled everything posted so far.
    virtual void Sync() = 0;
    virtual void SetSoundPriority(int priority) = 0;
};

class EngineControl {
public:
    virtual ~EngineControl() = default;
    // Engine start-up in its fixed order; false when a step failed (the engine
    // has then shut itself down again).
    virtual bool Initialize(const char* title) = 0;
    virtual void Shutdown() = 0;
    // The delegate learns the device class.
    virtual void SetPlatformId(int platformId) = 0;
    // The project's "Default scene".
    virtual const char* GetDefaultSceneName() = 0;
    // Around a screen-size change, every entity drops and rebuilds its
    // size-dependent rendering context.
    virtual void ReleaseDynamicRenderingContexts() = 0;
    virtual void RecreateDynamicRenderingContexts() = 0;
};

class GameControl {
public:
    virtual ~GameControl() = default;
    virtual void Init(uint32_t width, uint32_t height) = 0;
    // Queues a scene switch, performed by the next frame step. The gate (may be
    // null) holds the loaded scene until the shell lets the game start.
    virtual void SwitchScene(const char* sceneName, uint32_t flags, Semaphore* startGate) = 0;
    virtual void FrameStep() = 0;
    virtual void RenderPass() = 0;
    virtual void Close() = 0;
    virtual void Deactivate(bool overlay) = 0;
    virtual void Activate(bool overlay) = 0;
    virtual void SetScreenSize(uint32_t width, uint32_t height, bool apply) = 0;
    // Any thread: true while a scene switch blocks input.
    virtual bool IsInputBlocked() const = 0;
    virtual void OnTouchBegan(float x, float y, uint32_t touch) = 0;
    virtual void OnTouchEnded(float x, float y, uint32_t touch) = 0;
    virtual void OnTouchMoved(float x, float y, uint32_t touch) = 0;
    virtual void OnKeyChar(int8_t character) = 0;
    // The on-screen keyboard: slide the main UI screen up (true) or back.
    // False when there is no main UI screen.
    virtual bool SlideMainScreen(bool up) = 0;
    virtual void SetDeviceMotion(const float motion[4]) = 0;
    virtual void OnCloudDataChanged() = 0;
    virtual void OnBackPressed() = 0;
    virtual void OnMemoryWarning() = 0;
    // Any thread: how many asked-for scenes could not be loaded so far.
    virtual uint32_t GetSceneLoadFailures() const = 0;
};

// Main thread: the UI's list of active touches.
class TouchPointTracker {
public:
    virtual ~TouchPointTracker() = default;
    virtual void SetTouchPoint(uint32_t touch, float x, float y) = 0;
    virtual void RemoveTouchPoint(uint32_t touch) = 0;
};

struct ApplicationServices {
    RendererControl* renderer = nullptr;
    SoundControl* sound = nullptr;
    EngineControl* engine = nullptr;
    GameControl* game = nullptr;
    TouchPointTracker* touches = nullptr;
};
