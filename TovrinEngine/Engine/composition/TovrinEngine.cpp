/*
 * Starts the engine's services in one fixed sequence, steps them once per Update and stops them
 * again, through one global object and the adapters held in gSubsystems. In Initialize later steps
 * lean on earlier ones: platform and console, then data mounts and project config, then renderer,
 * resource manager, scripts and shaders, and near the end the strings and fonts. A required step
 * that fails goes through Fail into Shutdown, which can work from a half-started state because the
 * started and loaded flags record what exists. The small free functions are callbacks that let the
 * renderer, the resource manager and the project config reach their partners.
 */
#include "Engine/composition/TovrinEngine.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/GameTimer.h"
#include "core/base/GameConsole.h"
#include "core/base/Platform.h"
#include "core/config/GameConfig.h"
#include "core/config/UserSettings.h"
#include "core/files/DataMounts.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"
#include "core/localisation/StringManager.h"
#include "core/math/BoundingBox4.h"
#include "core/profiler/ProfilerService.h"
#include "core/profiler/StartupTimeline.h"
#include "core/resources/ResourceManager.h"
#include "net/MultiplayerService.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/RenderAssetService.h"
#include "scene/SceneService.h"
#include "scene/VisibleEntities.h"
#include "scene/services/EntityScheduling.h"
#include "script/ScriptService.h"
#include "sequences/SequenceService.h"
#include "sound/SoundService.h"

#include <cerrno>
#include <cstring>
#include <ctime>

TovrinEngine gTovrinEngine;

namespace {

// Every resource record that exists at the end of start-up is marked with
// this flag bit (it survives scene switches).
constexpr uint32_t kStartupResourceFlag = 1;
constexpr uint32_t kAllResourceTypes = 255;
// The cast gives 0xFFFFFFFD, which is all type bits except bit 1. Shutdown evicts with this mask
// first and releases the shader definitions afterwards.
constexpr uint32_t kEvictAllButShaders = uint32_t(-3);

// The device's preferred language, from the locale environment ("de_DE.UTF-8").
const char* DeviceLanguage()
{
    // The first usable variable wins. Unset and empty ones are skipped, and so are "C" and
    // "POSIX", which name no language: LC_ALL=C with LANG=de_DE.UTF-8 gives "de_DE.UTF-8". The
    // result points into the environment and is not the caller's to free.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(name);
        if (value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0)
            return value;
    }
    return "en";
}

// The project's "Default language" changed: the string manager chooses again.
void ChooseLanguageAgain()
{
    if (!gStringManager)
        return;
    LanguageSettings languages;
    languages.projectDefaultLanguage = gProjectConfig.GetDefaultLanguage();
    languages.projectLanguageMask = gProjectConfig.GetLanguageMask();
    GameConfig* settings = gTovrinEngine.GetSettings();
    languages.userTextLanguage = settings ? settings->GetTextLanguage() : LANGUAGE_NONE;
    languages.deviceLanguage = DeviceLanguage();
    gStringManager->DetermineLanguage(languages);
}

void SleepOneSecond()
{
    // When a signal interrupts the sleep, nanosleep writes the time still to go back into ts, so
    // the loop sleeps for the rest and does not start over.
    timespec ts{1, 0};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// The resource manager flushes the renderer around its reloads.
void FlushRendererFromResources(bool wait)
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance())
        renderer->Flush(wait ? 1 : 0);
}

// The renderer waits for the resource thread before it changes the screen size.
void SyncResourceManager(void*)
{
    // Initialize hands this callback to the renderer before it starts the resource manager, so a
    // call that comes early must do nothing.
    if (gResourceManager.IsStarted())
        gResourceManager.Sync();
}

void FlushRendererAndWait()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance())
        renderer->Flush(1);
}

}  // namespace

void TovrinEngine::SetPaths(const char* bundlePath, const char* documentsPath)
{
    bundlePath_ = bundlePath ? bundlePath : "";
    documentsPath_ = documentsPath ? documentsPath : "";
}

bool TovrinEngine::IsGameMode() const
{
    // Without a settings object this is false, and LoadProjectConfig then refuses to load.
    // Initialize therefore needs settings to succeed, although many of its steps test the pointer.
    return settings_ && settings_->IsGameMode();
}

const char* TovrinEngine::GetDataRoot() const
{
    const char* repository = settings_ ? settings_->GetRepositoryPath() : nullptr;
    return repository && *repository ? repository : GetBundlePath();
}

void TovrinEngine::ShowSetMarkers(bool show)
{
    VisibleEntities::ShowSetMarkers(show);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "TovrinEngine: set markers %s", show ? "shown" : "hidden");
}

bool TovrinEngine::Fail()
{
    SleepOneSecond();
    Shutdown();
    return false;
}

bool TovrinEngine::Initialize(uint32_t rendererStartOption, const char* name, GameConfig* settings, bool useScripting)
{
    // Refused before anything has started, so this way out needs neither the one-second wait nor
    // the Shutdown of Fail.
    if (!name || !*name)
        return false;
    // Without a bundle path of its own the engine keeps the one the shell gave the platform.
    const std::string bundle = bundlePath_.empty() ? std::string(GetBundlePath()) : bundlePath_;
    InitializePlatform(bundle.empty() ? nullptr : bundle.c_str());
    settings_ = settings;
    name_ = name;
    scripting_ = useScripting;

    gConsole.Start();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Initializing engine...");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "System memory: %u MB", GetSystemMemoryMB());

    // A reader that does not start is no reason to stop here; the flag just tells Shutdown whether
    // there is one to stop.
    fileReaderStarted_ = gPhysicalFileReader.Start();
    MountProjectFolder(documentsPath_.empty() ? nullptr : documentsPath_.c_str());
    // Read before the mounts, because MountData asks the settings object for the data root and the
    // container mode. The result is kept for the language customization further down.
    const bool userSettingsLoaded = settings_ && LoadUserSettings(*settings_, "project");

    // 0x7FF without bit 7 is 0x77F. The textures folder waits until the renderer runs and has been
    // given its device class.
    if (!MountData(kAllDataMounts & ~kTexturesMount))
        return Fail();
    if (!LoadProjectConfig())
        return Fail();
    StartupTimeline::Mark("data mounted");
    // The sound thread opens its device (probing the machine's outputs) while
    // the renderer makes its context and compiles the shaders; the engine
    // waits for it once those are done.
    gSubsystems.sound->Start();

    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer)
        return Fail();
    if (settings_)
        renderer->SetSettings(
            MakeRendererSettings(settings_->GetRendererConfig(), gProjectConfig, settings_->IsPlatformConfig()));
    renderer->SetResourceManagerSync(&SyncResourceManager, nullptr);
    if (!renderer->Start(rendererStartOption, 0))
        return Fail();
    StartupTimeline::Mark("renderer's GL context ready");
    ResourceManager::SetRendererFlush(&FlushRendererFromResources);
    // Stored user settings win: the project's language customization goes in only when none could
    // be loaded.
    if (!userSettingsLoaded && settings_)
        gProjectConfig.ApplyLanguageCustomization(*settings_);
    renderer->SetDeviceClass(gProjectConfig.GetVisualizationMode());
    MountData(kTexturesMount);

    resourceManagerStarted_ = gResourceManager.Start(IsGameMode());
    if (scripting_)
        gSubsystems.scripts->StartLua();
    // The config gives kilobytes and the buffer is sized in bytes, so 64 becomes 65536.
    gSubsystems.scene->InitAnimationBuffer(gProjectConfig.GetAnimationBufferKB() * 1024u);
    gSubsystems.scene->LoadTemplateRegistry();

    if (!gSubsystems.renderAssets->LoadShaderDefinitions())
        return Fail();
    renderAssetsLoaded_ = true;
    gSubsystems.renderAssets->CreatePostProcessAndLightmaps();
    renderer->Flush(1);
    StartupTimeline::Mark("shader definitions loaded");

    gSubsystems.sound->Sync();
    StartupTimeline::Mark("sound started");

    const float range = gProjectConfig.GetWorldRange();
    BoundingBox4 world;
    // The world range is half the width in x and z, while the y limits are fixed: a range of 500
    // gives a box from (-500, -25, -500) to (500, 200, 500).
    world.Min = Vector(-range, -25.0f, -range, 1.0f);
    world.Max = Vector(range, 200.0f, range, 1.0f);
    gSubsystems.scene->InitSectorGrid(world, gProjectConfig.GetWorldCell());
    if (settings_)
        gSubsystems.profiler->SetProfilerMask(settings_->GetInGameProfilers().words, 3);

    // Both clocks start again here, after the slow steps, so that the time spent loading is not
    // carried into the first frame.
    gEngineTimer.Reset();
    gSubsystems.multiplayer->ResetFrameClock();

    LanguageSettings languages;
    languages.projectDefaultLanguage = gProjectConfig.GetDefaultLanguage();
    languages.projectLanguageMask = gProjectConfig.GetLanguageMask();
    languages.userTextLanguage = settings_ ? settings_->GetTextLanguage() : LANGUAGE_NONE;
    languages.deviceLanguage = DeviceLanguage();
    strings_ = new StringManager(languages);
    // strings_ is the owner and gStringManager a second pointer to the same object. The language
    // handler reads the global, so it is installed after this line and removed in Shutdown before
    // the delete.
    gStringManager = strings_;
    ProjectConfig::SetLanguageChoiceHandler(&ChooseLanguageAgain);
    strings_->LoadCompiled();
    gSubsystems.renderAssets->LoadFontConfig();

    // This has to come after the shaders and fonts are loaded, or their records would miss the
    // start-up mark.
    if (resourceManagerStarted_)
        gResourceManager.SetTypeFlags(kAllResourceTypes, kStartupResourceFlag);
    gSubsystems.scene->ApplyUISceneParameters(gProjectConfig.GetUISceneParamTemplate());

    initialized_ = true;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Engine successfully initialized");
    return true;
}

bool TovrinEngine::MountData(uint32_t mask)
{
    const bool containers = settings_ && settings_->UsesContainerFiles();
    return MountDataFolders(GetDataRoot(), mask, containers);
}

bool TovrinEngine::LoadProjectConfig()
{
    if (!IsGameMode())
        return false;
    // The leading :: selects the free function, which the member of the same name hides inside
    // this class.
    if (!::LoadProjectConfig(gProjectConfig, "common"))
        return false;
    if (settings_)
        gProjectConfig.ApplyDefaultVolumes(*settings_);
    return true;
}

bool TovrinEngine::LoadPlatformConfig()
{
    return settings_ && LoadUserSettings(*settings_, "project");
}

void TovrinEngine::Update(uint64_t smoothGameTime, float smoothGameElapsed, uint64_t smoothGameplayTime,
                          float smoothGameplayElapsed)
{
    // Ticked first, since the renderer's clock A and the script scheduler below both read the time
    // it sets.
    gEngineTimer.Tick();
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance()) {
        FrameClocks clocks;
        clocks.clockA = uint64_t(gEngineTimer.GetTime().ticks_);
        clocks.stepA = gEngineTimer.GetElapsed();
        clocks.clockB = smoothGameTime;
        clocks.stepB = smoothGameElapsed;
        clocks.clockC = smoothGameplayTime;
        clocks.stepC = smoothGameplayElapsed;
        renderer->BeginFrame(clocks, 0);
    }
    gSubsystems.scene->NewAnimationStep();
    char line[1024];
    // One console line is taken per step. The length test leaves room for two brackets and the
    // terminator: at 1022 characters the sum is 1024, not below the buffer size, and the line runs
    // as it was typed.
    if (gConsole.GetInputLine(line, int(sizeof(line)))) {
        // A bare function name runs as a call without arguments.
        if (!std::strchr(line, '=') && !std::strchr(line, '(') && std::strlen(line) + 2 < sizeof(line))
            std::strcat(line, "()");
        gSubsystems.scripts->ExecuteString(line);
    }
    // The engine's script scheduler: calls scheduled on the system clock.
    GetEngineEntityScheduler().Update(gEngineTimer.GetTime());
    if (scripting_)
        gSubsystems.scripts->StepLua();
    gSubsystems.sequences->Update();
}

void TovrinEngine::Shutdown()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "TovrinEngine closing...");
    ProjectConfig::SetLanguageChoiceHandler(nullptr);
    delete strings_;
    strings_ = nullptr;
    gStringManager = nullptr;
    // The renderer works through its queue before the scene's objects are destroyed, and once more
    // after that for whatever the destruction itself has queued.
    FlushRendererAndWait();
    gSubsystems.scene->DestroyScene();
    gSubsystems.scene->UnloadTemplateRegistry();
    FlushRendererAndWait();
    GetEngineEntityScheduler().Clear();
    gSubsystems.sequences->Clear();
    gSubsystems.sequences->ClearFactories();
    gSubsystems.sound->RemoveAllSoundEntries();
    gSubsystems.scene->ReleaseAnimationBuffer();
    if (scripting_)
        gSubsystems.scripts->CloseLua();
    gSubsystems.profiler->Clear();
    gSubsystems.sound->Stop();
    if (renderAssetsLoaded_)
        gSubsystems.renderAssets->ReleasePostProcessAndLightmaps();
    if (resourceManagerStarted_) {
        // The Sync makes sure the eviction has finished before the shader definitions are released
        // and the manager is stopped.
        gResourceManager.EvictResources(kEvictAllButShaders);
        gResourceManager.Sync();
    }
    FlushRendererAndWait();
    if (renderAssetsLoaded_)
        gSubsystems.renderAssets->ReleaseShaderDefinitions();
    // Cleared like the other flags, so a second Shutdown does not release the same things twice.
    renderAssetsLoaded_ = false;
    // Device resources are released while the renderer still runs, and the waiting flush completes
    // that before the resource manager stops and the renderer closes.
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance()) {
        renderer->ReleaseDeviceResources();
        renderer->Flush(1);
    }
    if (resourceManagerStarted_)
        gResourceManager.Stop();
    resourceManagerStarted_ = false;
    if (TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance())
        renderer->Close();
    gProjectConfig.ReleaseData();
    if (fileReaderStarted_)
        gPhysicalFileReader.Stop();
    fileReaderStarted_ = false;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "TovrinEngine closed");
    initialized_ = false;
    FileSystem::UnmountAll();
    name_.clear();
    settings_ = nullptr;
    gSubsystems.renderAssets->ReleaseFonts();
}
