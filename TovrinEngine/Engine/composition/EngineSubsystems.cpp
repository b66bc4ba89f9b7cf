#include "Engine/composition/EngineSubsystems.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/profiler/ProfilerService.h"
#include "net/MultiplayerService.h"
#include "net/ServerRequestThread.h"
#include "render/shaders/RenderAssetService.h"
#include "scene/SceneService.h"
#include "scene/camera/CameraService.h"
#include "script/ScriptService.h"
#include "sequences/SequenceService.h"
#include "sound/SoundService.h"

#include <atomic>

namespace {

// Says once per service that it is inert.
void ReportInert(std::atomic<bool>& reported, const char* service)
{
    // exchange sets the flag and returns its old value in one step, so exactly one caller sees
    // false and prints, even when several threads arrive together.
    if (!reported.exchange(true))
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "%s: not installed; the inert stand-in does nothing", service);
}

// Start answers true although IsRunning stays false, so a successful Start does not prove that
// sound is running; code that depends on it has to ask IsRunning.
class InertSound : public SoundService {
public:
    bool Start() override
    {
        ReportInert(reported_, "SoundEngine");
        return true;
    }
    void Stop() override {}
    bool IsRunning() const override { return false; }
    void Pause() override {}
    void Resume() override {}
    void Sync() override {}
    void SetBlocking(bool) override {}
    void SetThreadPriority(int) override {}
    void FadeMasterVolume(float, float) override {}
    void StopAllSounds(float) override {}
    void ResetChannelFrequencyRatios() override {}
    void LogSoundMemoryPool() override {}
    void RemoveAllSoundEntries() override {}
    void SetListener(const Matrix&) override {}

private:
    std::atomic<bool> reported_{false};
};

// The notice comes from SetRoot, when a scene is put in place; the repeated Update stays silent.
class InertSequences : public SequenceService {
public:
    void Update() override {}
    void StopAllSequences() override {}
    void Clear() override {}
    void ClearFactories() override {}
    void SetRoot(Entity*) override { ReportInert(reported_, "SequenceSystem"); }

private:
    std::atomic<bool> reported_{false};
};

class InertScripts : public ScriptService {
public:
    bool StartLua() override
    {
        ReportInert(reported_, "LuaWrapper");
        return false;
    }
    void CloseLua() override {}
    void StepLua() override {}
    void ExecuteString(const char*) override { ReportInert(reported_, "LuaWrapper"); }

private:
    std::atomic<bool> reported_{false};
};

class InertProfiler : public ProfilerService {
public:
    void SetCounter(int, float) override {}
    void BeginSample(int) override {}
    void EndSample(int) override {}
    void SetProfilerMask(const uint32_t*, int) override { ReportInert(reported_, "Profiler"); }
    void Clear() override {}

private:
    std::atomic<bool> reported_{false};
};

// Single player: no multiplayer engine ever exists; the network frame clock
// still runs, as the frame step consumes network steps from it.
class InertMultiplayer : public MultiplayerService {
public:
    void CreateEngine() override {}
    void DeleteEngine() override {}
    bool HasEngine() const override { return false; }
    bool IsMultiplayerGame() const override { return false; }
    // With no server to defer to, the local game decides about its own state.
    bool HasAuthority() const override { return true; }
    void StepUpdate(float) override {}
    void ProcessReceivedMessages() override {}
    void ResetFrameClock() override { start_ = Time::Now(); }
    // The clock is the microseconds since ResetFrameClock: an advance 20 ms after it stores 20000.
    // GetFrameClock returns the stored number, so all reads between two advances agree.
    void AdvanceFrameClock() override { now_ = uint64_t((Time::Now() - start_).ToMicroseconds()); }
    uint64_t GetFrameClock() const override { return now_; }
    // The server request thread runs beside the multiplayer engine, without one.
    void StartServerRequests() override { gServerRequestThread.Start(); }
    void StopServerRequests() override { gServerRequestThread.Stop(); }

private:
    Time start_;
    uint64_t now_ = 0;
};

// Nothing of the entity system is installed: no scene can be read.
class InertScene : public SceneService {
public:
    bool LoadTemplateRegistry() override
    {
        // Reports success so that start-up goes on; a later LoadBinaryScene is what fails.
        ReportInert(reported_, "EntityManager");
        return true;
    }
    bool LoadBinaryScene(const char*, const char*) override { return false; }

private:
    std::atomic<bool> reported_{false};
};

class InertCamera : public CameraService {
public:
    void Create(uint32_t, uint32_t) override { ReportInert(reported_, "GameCameraController"); }
    void Delete() override {}
    void Update() override {}
    void PostShakeValue() override {}
    void SetFullScreenViewport(uint32_t, uint32_t) override {}
    // False tells the render code that no camera was applied.
    bool Apply(bool, uint32_t) override { return false; }
    void Reapply() override {}

private:
    std::atomic<bool> reported_{false};
};

class InertRenderAssets : public RenderAssetService {
public:
    bool LoadShaderDefinitions() override
    {
        // Answers true like the registry above, although no definitions are loaded.
        ReportInert(reported_, "ShaderManager");
        return true;
    }
    void ReleaseShaderDefinitions() override {}
    void CreatePostProcessAndLightmaps() override {}
    void ReleasePostProcessAndLightmaps() override {}
    void LoadFontConfig() override {}
    void ReleaseFonts() override {}

private:
    std::atomic<bool> reported_{false};
};

// These objects have static storage, so their addresses are constant expressions; kInert below
// could not be constexpr otherwise.
InertSound gInertSound;
InertSequences gInertSequences;
InertScripts gInertScripts;
InertProfiler gInertProfiler;
InertMultiplayer gInertMultiplayer;
InertScene gInertScene;
InertCamera gInertCamera;
InertRenderAssets gInertRenderAssets;

constexpr EngineSubsystems kInert = {&gInertSound,       &gInertSequences, &gInertScripts, &gInertProfiler,
                                     &gInertMultiplayer, &gInertScene,     &gInertCamera,  &gInertRenderAssets};

}  // namespace

// Constant-initialised: static initialisers of other files may read the slots.
EngineSubsystems gSubsystems = kInert;

EngineSubsystems EngineSubsystems::Inert()
{
    return kInert;
}
