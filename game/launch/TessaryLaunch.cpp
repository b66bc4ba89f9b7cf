#include "game/launch/TessaryLaunch.h"

#include "game/launch/LaunchOnlineServices.h"
#include "game/launch/LumeretPublisherSdk.h"

#include "Engine/EngineServices.h"
#include "core/base/GameConsole.h"
#include "core/profiler/EngineProfilerService.h"
#include "core/profiler/Profiler.h"
#include "core/profiler/ProfilerOverlay.h"
#include "Engine/EngineRendererHooks.h"
#include "core/files/DataMounts.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/Keychain.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UserDefaults.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/RenderAssets.h"

// The renderer's assets (shader definitions, fonts) as the engine's start-up
// asks for them, for as long as the engine installs none of its own; with
// them, the renderer's hooks for fonts and the render thread's profiler
// counters.
class LaunchRenderAssets : public RenderAssetService {
public:
    bool LoadShaderDefinitions() override { return ::LoadShaderDefinitions(); }
    void ReleaseShaderDefinitions() override { ::ReleaseShaderDefinitions(); }
    void CreatePostProcessAndLightmaps() override {}
    void ReleasePostProcessAndLightmaps() override {}
    void LoadFontConfig() override { LoadFontConfiguration(); }
    void ReleaseFonts() override {}
};

TessaryLaunch::TessaryLaunch(TovrinRenderer& renderer, const EngineConfig* settings,
                             const TessaryLaunchOptions& options)
{
    DeviceFolder::Set(options.deviceFolder.c_str());
    if (!ServiceFiles::MakeFolder(DeviceFolder::Get(), 0700))
        gConsole.PrintErrorf(0, "TessaryLaunch: cannot make the device folder %s", DeviceFolder::Get().c_str());
    gConsole.Printf(SEVERITY_INFO, 0, "TessaryLaunch: device folder %s", DeviceFolder::Get().c_str());

    launchSettings_ = std::make_unique<LaunchSettings>();
    const std::string path = options.launchSettingsPath.empty() ? LaunchSettings::DefaultPath()
                                                                : options.launchSettingsPath;
    launchSettings_->Load(path);  // logged when it fails; the defaults hold

    defaults_ = std::make_unique<UserDefaults>();
    rating_ = std::make_unique<RatingPrompt>(*defaults_);
    keychain_ = std::make_unique<Keychain>();
    cloudStore_ = std::make_unique<UbiquitousKeyValueStore>();
    cloudStore_->Open();
    const std::string container = DeviceFolder::SubFolder("Ubiquity");
    const bool hasContainer = ServiceFiles::MakeFolder(container, 0700);
    // The publisher SDK keeps its store in the player's documents, as the
    // game's own files are, and its unpacked themes under the device's caches.
    ApplicationFolders::SetDocuments(options.documentsFolder.empty() ? std::string(GetDefaultDocumentsPath())
                                                                     : options.documentsFolder);
    publisher_ = std::make_unique<LumeretPublisherSdk>(launchSettings_->publisherSocialHost,
                                                       launchSettings_->termsGateAnswer,
                                                       launchSettings_->termsDialogAnswer);
    online_ = std::make_unique<RecordingOnlineServices>();

    overlay_ = std::make_unique<ProfilerOverlay>(gProfiler, renderer);
    profilerService_ = std::make_unique<EngineProfilerService>(gProfiler, overlay_.get());
    profilerService_->SetStartupFilter(options.profileFilter);
    previousProfiler_ = gEngineServices.profiler;
    gEngineServices.profiler = profilerService_.get();

    // The engine's render assets are still the inert ones: the launch's
    // stand in, before the resource manager and the renderer start.
    const EngineServices installed = gEngineServices;
    gEngineServices.ResetToInert();
    const RenderAssetService* inert = gEngineServices.renderAssets;
    gEngineServices = installed;
    if (gEngineServices.renderAssets == inert) {
        renderAssets_ = std::make_unique<LaunchRenderAssets>();
        rendererHooks_ = std::make_unique<EngineRendererHooks>();
        previousRenderAssets_ = gEngineServices.renderAssets;
        gEngineServices.renderAssets = renderAssets_.get();
        RegisterRenderResourceKinds();
        renderer.SetHooks(rendererHooks_.get());
        renderer_ = &renderer;
    }

    services_.rating = rating_.get();
    services_.keychain = keychain_.get();
    services_.defaults = defaults_.get();
    services_.cloudStore = cloudStore_.get();
    services_.ubiquityContainer = hasContainer ? container : std::string();
    services_.settings = settings;
    services_.publisher = publisher_.get();
    services_.online = online_.get();
}

TessaryLaunch::~TessaryLaunch()
{
    if (gEngineServices.profiler == profilerService_.get())
        gEngineServices.profiler = previousProfiler_;
    if (renderAssets_ && gEngineServices.renderAssets == renderAssets_.get())
        gEngineServices.renderAssets = previousRenderAssets_;
    if (renderer_)
        renderer_->SetHooks(nullptr);
    gProfiler.SetRenderChannel(nullptr);
}

LaunchOnlineServices* TessaryLaunch::Online() const
{
    return online_.get();
}
