#include "game/launch/TessaryLaunch.h"

#include "game/launch/LaunchOnlineServices.h"
#include "game/launch/LumeretPublisherSdk.h"

#include "core/base/GameConsole.h"
#include "core/files/DataMounts.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/Keychain.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/PushNotifications.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UserDefaults.h"

TessaryLaunch::TessaryLaunch(const EngineConfig* settings, const TessaryLaunchOptions& options)
{
    DeviceFolder::Set(options.deviceFolder.c_str());
    if (!ServiceFiles::MakeFolder(DeviceFolder::Get(), 0700))
        gConsole.PrintErrorf(0, "TessaryLaunch: cannot make the device folder %s", DeviceFolder::Get().c_str());
    else if (const int mode = ServiceFiles::GetMode(DeviceFolder::Get()); mode > 0 && (mode & 077) != 0)
        gConsole.Printf(SEVERITY_WARNING, 0,
                        "TessaryLaunch: the device folder %s keeps its mode %04o: others than you may read the "
                        "keychain and preferences in it (0700 is wanted)",
                        DeviceFolder::Get().c_str(), mode);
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
                                                       launchSettings_->publisherTermsHost,
                                                       launchSettings_->publisherLegalHost);
    push_ = std::make_unique<PushNotifications>(DeviceFolder::SubFolder("Push"));
    online_ = std::make_unique<RecordingOnlineServices>(nullptr, push_.get());

    services_.rating = rating_.get();
    services_.keychain = keychain_.get();
    services_.defaults = defaults_.get();
    services_.cloudStore = cloudStore_.get();
    services_.ubiquityContainer = hasContainer ? container : std::string();
    services_.settings = settings;
    services_.publisher = publisher_.get();
    services_.online = online_.get();
    services_.push = push_.get();
}

TessaryLaunch::~TessaryLaunch() = default;

LaunchOnlineServices* TessaryLaunch::Online() const
{
    return online_.get();
}
