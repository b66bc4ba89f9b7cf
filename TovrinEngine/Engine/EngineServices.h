#pragma once
// The engine services that the engine object and the Game call but that are
// built as subsystems of their own (sound, sequences, scripting, profiler,
// multiplayer, the scene side of entities, the game camera). Each sits behind
// a small interface here; until its subsystem is installed, an inert
// implementation answers (and says once, on the console, that it is inert).
// Installing a real service: gEngineServices.sound = &mySoundEngine; etc.
// Application thread unless stated.

#include "core/base/Time.h"
#include "core/ids/GUID.h"

#include <cstdint>

class BoundingBox4;
class Entity;
class GameDelegate;
class Matrix;
class ScriptScheduler;

class SoundService {
public:
    virtual ~SoundService() = default;
    // Starts the sound thread and syncs with it; false when it cannot run.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Sync() = 0;
    virtual void SetBlocking(bool blocking) = 0;
    virtual void SetThreadPriority(int priority) = 0;
    virtual void FadeMasterVolume(float target, float seconds) = 0;
    // Every sound of every emitter, fading over the seconds.
    virtual void StopAllSounds(float fadeSeconds) = 0;
    // Every channel's frequency ratio back to 1.
    virtual void ResetChannelFrequencyRatios() = 0;
    virtual void LogSoundMemoryPool() = 0;
    virtual void RemoveAllSoundEntries() = 0;
    // The listener's world matrix (rows right, up, forward, position).
    virtual void SetListener(const Matrix& listener) = 0;
};

class SequenceService {
public:
    virtual ~SequenceService() = default;
    virtual void Update() = 0;
    virtual void StopAllSequences() = 0;
    virtual void Clear() = 0;
    virtual void ClearFactories() = 0;
    virtual void SetRoot(Entity* root) = 0;
    // A binary scene's sequence block (the sequence system's properties,
    // serialisation flags 0). False when it cannot be read; the stand-in
    // reads nothing.
    virtual bool ReadSceneSequences(const uint8_t* /*data*/, uint32_t /*size*/) { return false; }
};

class ScriptService {
public:
    virtual ~ScriptService() = default;
    // The Lua state; false when it cannot start.
    virtual bool StartLua() = 0;
    virtual void CloseLua() = 0;
    virtual void StepLua() = 0;
    virtual void ExecuteString(const char* chunk) = 0;
    // Script schedulers: null when scripting is not available.
    virtual ScriptScheduler* CreateScheduler() = 0;
    virtual void DeleteScheduler(ScriptScheduler* scheduler) = 0;
    virtual void UpdateScheduler(ScriptScheduler* scheduler, Time clock) = 0;
};

class ProfilerService {
public:
    virtual ~ProfilerService() = default;
    virtual void SetCounter(int counter, float value) = 0;
    virtual void BeginSample(int sample) = 0;
    virtual void EndSample(int sample) = 0;
    // Which profilers to show: a bit set of profiler groups ("In game profilers").
    virtual void SetProfilerMask(const uint32_t* words, int wordCount) = 0;
    virtual void Clear() = 0;
    // The render pass, after the UI: the frame's samples and the overlay.
    virtual void Render(uint32_t /*width*/, uint32_t /*height*/) {}
};

class MultiplayerService {
public:
    virtual ~MultiplayerService() = default;
    virtual void CreateEngine() = 0;
    virtual void DeleteEngine() = 0;
    virtual bool HasEngine() const = 0;
    virtual bool IsMultiplayerGame() const = 0;
    virtual bool HasAuthority() const = 0;
    virtual void StepUpdate(float remainder) = 0;
    virtual void ProcessReceivedMessages() = 0;
    // The network frame clock, in microseconds.
    virtual void ResetFrameClock() = 0;
    virtual void AdvanceFrameClock() = 0;
    virtual uint64_t GetFrameClock() const = 0;
    virtual void StartServerRequests() = 0;
    virtual void StopServerRequests() = 0;
};

// The scene side of the entity system as the Game and the engine use it.
// Every operation defaults to doing nothing (and answering success), which is
// what the engine needs while a part of the scene side is missing.
class SceneService {
public:
    virtual ~SceneService() = default;
    // --- engine start-up and shut-down --------------------------------------------
    virtual bool InitAnimationBuffer(uint32_t) { return true; }
    virtual void NewAnimationStep() {}
    virtual void ReleaseAnimationBuffer() {}
    virtual bool LoadTemplateRegistry() { return true; }
    virtual void UnloadTemplateRegistry() {}
    virtual void InitSectorGrid(const BoundingBox4&, float) {}
    // Looks the template up; applies it when it is a scene-parameter template.
    virtual void ApplyUISceneParameters(const GUID&) {}
    virtual void DestroyScene() {}
    // --- scene switching ------------------------------------------------------------------
    virtual void ClearScene() {}
    virtual void DestroyNetworkEntities() {}
    virtual void ReleaseAllTemplates() {}
    virtual bool LoadOptimizedTemplates(const char*, const char*) { return true; }
    // Reads "<directory>/<scene>.BinaryScene"; false when it cannot be read.
    virtual bool LoadBinaryScene(const char*, const char*) { return true; }
    virtual void SetSceneFileName(const char*) {}
    // OnInitialized for every entity (and the delegate's OnEntityInitialized),
    // with the script initialisation pass; flags of the scene switch.
    virtual void RunPostLoadPass(uint32_t, GameDelegate*) {}
    virtual void ActivateSceneRoot() {}
    virtual Entity* GetRootEntity() { return nullptr; }
    virtual void DeactivateSceneParameterOverrides() {}
    // --- logic steps -------------------------------------------------------------------
    virtual void UpdateTriggers() {}
    virtual void ClearTriggerTracking() {}
    virtual void UpdateEntityServices() {}
    virtual void UpdateWalkMap() {}
    virtual void RunTickList() {}
    virtual void RunSmoothTickList() {}
    virtual void RunStepAnimationList() {}
    virtual void RunFrameAnimationList() {}
    // --- render pass -------------------------------------------------------------------
    virtual void GatherVisibleEntities() {}
    virtual void PrepareVisibleEntities(uint32_t, uint32_t) {}
    virtual void SubmitVisibleEntities() {}
    virtual void SubmitPostEffectEntities() {}
    virtual void ClearVisibleEntities() {}
    virtual void ReleaseDynamicRenderingContexts() {}
    virtual void RecreateDynamicRenderingContexts() {}
};

// The Game's camera controller.
class CameraService {
public:
    virtual ~CameraService() = default;
    virtual void Create(uint32_t screenWidth, uint32_t screenHeight) = 0;
    virtual void Delete() = 0;
    virtual void Update() = 0;
    virtual void PostShakeValue() = 0;
    virtual void SetFullScreenViewport(uint32_t width, uint32_t height) = 0;
    // Sets the renderer's camera (and the sound listener); false without a camera.
    virtual bool Apply(bool updateListener, uint32_t clearFlags) = 0;
    virtual void Reapply() = 0;
    // The current camera's view and projection matrices and their inverses
    // as of its last Apply (the inverse view is the camera's world matrix);
    // a null pointer skips that matrix. False, nothing written, without a
    // camera controller.
    virtual bool GetCameraMatrices(Matrix* /*view*/, Matrix* /*projection*/, Matrix* /*inverseView*/,
                                   Matrix* /*inverseViewProjection*/) const
    {
        return false;
    }
};

// The renderer's data that engine start-up loads: shader definitions, the
// post-process chain, the scene lightmaps and the font configuration.
class RenderAssetService {
public:
    virtual ~RenderAssetService() = default;
    // "Common/Shaders/Shaders.DefBin"; false stops engine start-up.
    virtual bool LoadShaderDefinitions() = 0;
    virtual void ReleaseShaderDefinitions() = 0;
    virtual void CreatePostProcessAndLightmaps() = 0;
    virtual void ReleasePostProcessAndLightmaps() = 0;
    // "Fonts.Config".
    virtual void LoadFontConfig() = 0;
    virtual void ReleaseFonts() = 0;
};

struct EngineServices {
    SoundService* sound;
    SequenceService* sequences;
    ScriptService* scripts;
    ProfilerService* profiler;
    MultiplayerService* multiplayer;
    SceneService* scene;
    CameraService* camera;
    RenderAssetService* renderAssets;

    // Puts the inert implementations back in every slot.
    void ResetToInert();
};

// Process-wide; starts with the inert implementations.
extern EngineServices gEngineServices;
