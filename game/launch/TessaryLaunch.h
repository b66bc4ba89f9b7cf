#pragma once
// Everything the game's launch needs from the platform, made in one place at
// start-up: the device folder's services (preferences, keychain, iCloud
// key-value store and document container), the rating prompt, the launch
// settings, the publisher SDK's session, the launch's online services, and
// the profiler with its overlay installed as the engine's profiler service.
// While the engine installs no render assets of its own, the launch installs
// them (shader definitions, fonts) with the renderer hooks they need.
//
// tessary's main builds one before the shell and keeps it until the shell
// has returned:
//
//   TessaryLaunch launch(gRenderer, &gSettings, launchOptions);
//   TessaryApplicationThread application(title, services, launch.Online());
//   TessaryAppDelegate shell(application, gRenderer, launch.Settings(), launch.Services());
//
// Main thread.

#include "game/launch/TessaryAppDelegate.h"

#include <memory>
#include <string>

class EngineConfig;
class EngineProfilerService;
class Keychain;
class LaunchOnlineServices;
class LaunchRenderAssets;
class EngineRendererHooks;
class ProfilerOverlay;
class ProfilerService;
class RenderAssetService;
class RatingPrompt;
class PublisherSdk;
class TovrinRenderer;
class UbiquitousKeyValueStore;
class UserDefaults;
struct LaunchSettings;

struct TessaryLaunchOptions {
    std::string deviceFolder;        // empty: the default device folder
    std::string documentsFolder;     // the player's folder; empty: the default one
    std::string launchSettingsPath;  // empty: "<bundle>/settings/Launch.json"
    std::string profileFilter;       // counters shown from the start ("--profile")
};

class TessaryLaunch {
public:
    // Chooses the device folder, opens the services and installs the
    // profiler service (the previous one comes back on destruction).
    TessaryLaunch(TovrinRenderer& renderer, const EngineConfig* settings, const TessaryLaunchOptions& options);
    ~TessaryLaunch();
    TessaryLaunch(const TessaryLaunch&) = delete;
    TessaryLaunch& operator=(const TessaryLaunch&) = delete;

    const LaunchSettings& Settings() const { return *launchSettings_; }
    const TessaryLaunchServices& Services() const { return services_; }
    LaunchOnlineServices* Online() const;
    EngineProfilerService& GetProfilerService() const { return *profilerService_; }

private:
    std::unique_ptr<LaunchSettings> launchSettings_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<RatingPrompt> rating_;
    std::unique_ptr<Keychain> keychain_;
    std::unique_ptr<UbiquitousKeyValueStore> cloudStore_;
    std::unique_ptr<PublisherSdk> publisher_;
    std::unique_ptr<LaunchOnlineServices> online_;
    std::unique_ptr<ProfilerOverlay> overlay_;
    std::unique_ptr<EngineProfilerService> profilerService_;
    ProfilerService* previousProfiler_ = nullptr;
    std::unique_ptr<LaunchRenderAssets> renderAssets_;
    std::unique_ptr<EngineRendererHooks> rendererHooks_;
    RenderAssetService* previousRenderAssets_ = nullptr;
    TovrinRenderer* renderer_ = nullptr;
    TessaryLaunchServices services_;
};
