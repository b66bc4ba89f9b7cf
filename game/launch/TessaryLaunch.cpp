/*
 * Builds the platform services in dependency order, connects them to the engine's global objects
 * and publishes plain pointers to them in services_. The constructor prepares the folders and
 * launch settings first, because later services take their paths and values from them, then calls
 * StartOnlineServices and fills services_ last. TessaryLaunch owns the objects; the globals and
 * services_ only borrow them. Shutdown therefore has to detach the globals before the members are
 * destroyed.
 */
#include "game/launch/TessaryLaunch.h"

#include "game/launch/LaunchOnlineServices.h"
#include "game/launch/LumeretPublisherSdk.h"
#include "game/online/Analytics.h"
#include "game/online/GameCenterBridge.h"
#include "game/online/HttpServerTransport.h"
#include "game/online/InAppStore.h"
#include "game/online/PushRegistration.h"
#include "game/online/RateDelegate.h"

#include "core/base/GameConsole.h"
#include "core/files/DataMounts.h"
#include "net/InGameStore.h"
#include "net/OnlineServices.h"
#include "net/ServerRequestThread.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/BundleInfo.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/GameServices.h"
#include "platform/services/Keychain.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/LocationService.h"
#include "platform/services/MainQueue.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/PushNotifications.h"
#include "platform/services/PushTokenRequest.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UserDefaults.h"

TessaryLaunch::TessaryLaunch(const EngineConfig* settings, const TessaryLaunchOptions& options)
{
    // Has to come first: the Ubiquity and Push folders below are asked for as subfolders of this
    // one.
    DeviceFolder::Set(options.deviceFolder.c_str());
    // A failure here is logged and the launch goes on. When the folder exists, the mask 077 keeps
    // the group's and others' permission bits: 0755 & 077 is 055 and warns, while 0700 gives 0 and
    // stays silent. A mode of 0 or less counts as unknown and gives no warning.
    if (!ServiceFiles::MakeFolder(DeviceFolder::Get(), 0700))
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TessaryLaunch: cannot make the device folder %s",
                             DeviceFolder::Get().c_str());
    else if (const int mode = ServiceFiles::GetMode(DeviceFolder::Get()); mode > 0 && (mode & 077) != 0)
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE,
                        "TessaryLaunch: the device folder %s keeps its mode %04o: others than you may read the "
                        "keychain and preferences in it (0700 is wanted)",
                        DeviceFolder::Get().c_str(), mode);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "TessaryLaunch: device folder %s", DeviceFolder::Get().c_str());

    launchSettings_ = std::make_unique<LaunchSettings>();
    const std::string path =
        options.launchSettingsPath.empty() ? LaunchSettings::DefaultPath() : options.launchSettingsPath;
    launchSettings_->Load(path);                                       // logged when it fails; the defaults hold
    LocationService::SetFromSetting(launchSettings_->deviceLocation);  // logged when it fails
    // The application's identity comes from the launch settings, so they must have been loaded by
    // now.
    BundleInfo::Main().identifier = launchSettings_->publisherApplicationId;
    BundleInfo::Main().shortVersion = launchSettings_->publisherVersion;

    // Made before the rating prompt, which takes it by reference. The members are declared in the
    // same order, so the prompt is destroyed before the preferences.
    defaults_ = std::make_unique<UserDefaults>();
    rating_ = std::make_unique<RatingPrompt>(*defaults_);
    keychain_ = std::make_unique<Keychain>();
    cloudStore_ = std::make_unique<UbiquitousKeyValueStore>();
    cloudStore_->Open();
    const std::string container = DeviceFolder::SubFolder("Ubiquity");
    // The result is kept for services_: when the folder cannot be made, the container path handed
    // out is empty, not a path that does not exist.
    const bool hasContainer = ServiceFiles::MakeFolder(container, 0700);
    // The publisher SDK keeps its store in the player's documents, as the
    // game's own files are, and its unpacked themes under the device's caches.
    ApplicationFolders::SetDocuments(options.documentsFolder.empty() ? std::string(GetDefaultDocumentsPath())
                                                                     : options.documentsFolder);
    // A host given in the options wins over the one in the launch settings. The object stays in a
    // local of its concrete type while the setters run, then moves into the member, which holds it
    // as a PublisherSdk.
    auto publisher = std::make_unique<LumeretPublisherSdk>(
        options.socialHost.empty() ? launchSettings_->publisherSocialHost : options.socialHost,
        launchSettings_->publisherTermsHost, launchSettings_->publisherLegalHost);
    publisher->SetSocialPage(options.socialPage);
    publisher->SetOffersHost(options.offersHost.empty() ? launchSettings_->publisherOffersHost : options.offersHost);
    publisher->SetOffersGUI(launchSettings_->publisherOffersGUI);
    publisher_ = std::move(publisher);
    push_ = std::make_unique<PushNotifications>(DeviceFolder::SubFolder("Push"));
    online_ = std::make_unique<RecordingOnlineServices>(nullptr, push_.get());
    // Needs the documents folder and push_ from above, and must precede the block below:
    // paymentQueue_ is made in there, so services_.store would otherwise be null.
    StartOnlineServices();

    services_.rating = rating_.get();
    services_.keychain = keychain_.get();
    services_.defaults = defaults_.get();
    services_.cloudStore = cloudStore_.get();
    services_.ubiquityContainer = hasContainer ? container : std::string();
    services_.settings = settings;
    services_.publisher = publisher_.get();
    services_.online = online_.get();
    services_.push = push_.get();
    services_.store = paymentQueue_.get();
}

namespace {

// The platform store's products: the in-game store's items sold for real money.
std::vector<StoreProduct> StoreProductsOfGame()
{
    // InAppStore receives this function, not a finished list, so the products reflect the in-game
    // store installed at the time of the call. With no store, or one of another type, the cast
    // gives null and the list is empty.
    std::vector<StoreProduct> products;
    const auto* store = dynamic_cast<const InGameStore*>(gOnlineServices.inGameStore);
    if (!store)
        return products;
    // Null entries and items with a price of 0 are left out. The price widens from float to
    // double, so 4.99f arrives as about 4.9899998, not exactly 4.99.
    for (const InGameStoreItem* item : store->GetItems())
        if (item && item->realMoneyPrice > 0.0f)
            products.push_back(StoreProduct{item->id.Get(), item->name.Get(), double(item->realMoneyPrice), "USD"});
    return products;
}

}  // namespace

void TessaryLaunch::StartOnlineServices()
{
    const LaunchSettings& launch = *launchSettings_;
    // Game Center: the local player, achievements and scores in the player's documents.
    gameServices_ = std::make_unique<GameServices>(GameServices::DefaultPath(ApplicationFolders::Documents()));
    // Only the exact text "accepted" counts; an empty or differently written setting means the
    // sign-in is not accepted.
    gameServices_->SetSignInAccepted(launch.gameCenterSignIn == "accepted");
    // A challenge received at launch reaches the challenge delegate once the player signed in.
    if (!launch.gameCenterChallenge.empty())
        gameServices_->DeliverChallengeEvent(GameServicesChallengeEvent::LOCAL_RECEIVED, launch.gameCenterChallenge);
    // When the database does not open, the bridge is still started, but with null. GetGameServices
    // goes on returning the object in that case.
    gGameCenterBridge.Start(gameServices_->Open() ? gameServices_.get() : nullptr);
    // The publisher SDK reports the same achievements and scores to its host (main thread).
    // An achievement's words are looked up here, on the application thread
    // that reports it: the achievement table's read and the string manager
    // belong to that thread, never to the main one.
    gGameCenterBridge.SetReportMirror(
        [](const std::string& identifier, double percent) {
            std::string description = LumeretPublisherSdk::DescribeAchievement(identifier, percent);
            // The values are captured by copy because the posted work can run after this callback
            // has returned and its reference arguments are gone.
            MainQueue::Shared().Post([identifier, percent, description = std::move(description)] {
                LumeretPublisherSdk::MirrorAchievement(identifier, percent, description);
            });
        },
        [](const std::string& category, int64_t value) {
            MainQueue::Shared().Post([category, value] { LumeretPublisherSdk::MirrorScore(category, value); });
        });

    paymentQueue_ = std::make_unique<PaymentQueue>();
    // Starts as Failed, so that is the outcome used if the parser leaves the variable untouched;
    // its return value is not looked at.
    TransactionState outcome = TransactionState::Failed;
    ParsePurchaseOutcome(launch.storePurchaseOutcome, outcome);
    paymentQueue_->SetDefaultOutcome(outcome);
    inAppStore_ = std::make_unique<InAppStore>(paymentQueue_.get(), std::string(), &StoreProductsOfGame);
    gOnlineServices.storeBridge = inAppStore_.get();

    analyticsService_ = std::make_unique<AnalyticsService>();
    analytics_ = std::make_unique<Analytics>();
    analytics_->Configure(analyticsService_.get(), launch.analyticsAccount, launch.analyticsKey);
    // Analytics is enabled only when the session starts, but the object is installed in
    // gOnlineServices either way.
    if (analyticsService_->StartSession(launch.analyticsAccount, launch.analyticsKey))
        analytics_->SetEnabled(true);
    gOnlineServices.analytics = analytics_.get();

    pushRequest_ = std::make_unique<PushTokenRequest>();
    PushServerSettings push;
    push.server = launch.pushServer;
    push.gameTag = launch.pushGameTag;
    push.addMarker = launch.pushAddMarker;
    push.removeMarker = launch.pushRemoveMarker;
    push.scrambleKey = launch.pushScrambleKey;
    PushRegistration::Install(push_.get(), pushRequest_.get(), push);

    serverTransport_ = std::make_unique<HttpServerTransport>();
    gServerRequestThread.SetTransport(serverTransport_.get());
    InstallRateDelegate(*rating_);
}

TessaryLaunch::~TessaryLaunch()
{
    // Runs before the members are destroyed, while the pointers it compares and detaches are still
    // valid. The destructor is defined here because the unique_ptr members need their
    // forward-declared types to be complete.
    Shutdown();
}

// Detaches the services without destroying them, except for the transport. The rest live until the
// destructor, so the pointers in services_ stay valid after this call.
void TessaryLaunch::Shutdown()
{
    // The transport doubles as the mark of a running launch: it is reset below, so a second call,
    // such as the destructor's after an explicit Shutdown, returns at once.
    if (!serverTransport_)
        return;
    // The request thread must let go of the transport before the next line frees it.
    gServerRequestThread.SetTransport(nullptr);
    serverTransport_.reset();
    PushRegistration::Uninstall();
    // Cleared only while it still points at this launch's object; one installed by somebody else
    // in the meantime is left alone. The store bridge below follows the same rule.
    if (gOnlineServices.analytics == analytics_.get())
        gOnlineServices.analytics = nullptr;
    if (gOnlineServices.storeBridge == inAppStore_.get())
        gOnlineServices.storeBridge = nullptr;
    gGameCenterBridge.Shutdown();
    // The mirror stays installed during the bridge's Shutdown and is removed only afterwards.
    gGameCenterBridge.SetReportMirror(nullptr, nullptr);
    pushRequest_->Sync();
    rating_->SetDelegate(nullptr);
}

LaunchOnlineServices* TessaryLaunch::Online() const
{
    return online_.get();
}
