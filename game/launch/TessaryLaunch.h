#pragma once
// Everything the game's launch needs from the platform, made in one place at
// start-up: the device folder's services (preferences, keychain, iCloud
// key-value store and document container), the rating prompt, the launch
// settings, the publisher SDK's session and the launch's online services
// (the game services bridge over the device's database, the store bridge over
// the store stand-in, push registration, analytics, the rating prompt's
// delegate and the server request thread's transport).
// (The engine's own parts - renderer, profiler, scene - come from the
// engine's composition root, Engine/composition/Modules.h.)
//
// tessary's main builds one after the engine's modules, before the shell,
// and keeps it until the shell has returned:
//
//   TessaryLaunch launch(&modules.Settings(), launchOptions);
//   TessaryApplicationThread application(title, modules.Services(), launch.Online());
//   TessaryAppDelegate shell(application, modules.Renderer(), launch.Settings(), launch.Services());
//
// Main thread.

#include "game/launch/TessaryAppDelegate.h"

#include <memory>
#include <string>

class Analytics;
class AnalyticsService;
class EngineConfig;
class GameServices;
class HttpServerTransport;
class InAppStore;
class PaymentQueue;
class PushTokenRequest;
class Keychain;
class LaunchOnlineServices;
class RatingPrompt;
class PublisherSdk;
class PushNotifications;
class UbiquitousKeyValueStore;
class UserDefaults;
struct LaunchSettings;

struct TessaryLaunchOptions {
    std::string deviceFolder;        // empty: the default device folder
    std::string documentsFolder;     // the player's folder; empty: the default one
    std::string launchSettingsPath;  // empty: "<bundle>/settings/Launch.json"
    std::string socialHost;          // empty: the launch settings' "Publisher social host"
    std::string offersHost;          // empty: the launch settings' "Publisher offers host"
    std::string socialPage;          // a page of the social root shown over the game; empty: none
};

class TessaryLaunch {
public:
    // Chooses the device folder and opens the services.
    TessaryLaunch(const EngineConfig* settings, const TessaryLaunchOptions& options);
    ~TessaryLaunch();
    TessaryLaunch(const TessaryLaunch&) = delete;
    TessaryLaunch& operator=(const TessaryLaunch&) = delete;

    const LaunchSettings& Settings() const { return *launchSettings_; }
    const TessaryLaunchServices& Services() const { return services_; }
    LaunchOnlineServices* Online() const;
    // After the shell has returned, while the console still writes: finishes
    // the online services' queued work (game services reports, the push
    // request) and takes them out of the engine's reach. The destructor does
    // it when nobody did.
    void Shutdown();
    GameServices* GetGameServices() const { return gameServices_.get(); }
    PaymentQueue* GetPaymentQueue() const { return paymentQueue_.get(); }

private:
    void StartOnlineServices();

    std::unique_ptr<LaunchSettings> launchSettings_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<RatingPrompt> rating_;
    std::unique_ptr<Keychain> keychain_;
    std::unique_ptr<UbiquitousKeyValueStore> cloudStore_;
    std::unique_ptr<PublisherSdk> publisher_;
    std::unique_ptr<PushNotifications> push_;
    std::unique_ptr<LaunchOnlineServices> online_;
    // The online services (game/online): game services, store, push server,
    // analytics and the server request thread's transport.
    std::unique_ptr<GameServices> gameServices_;
    std::unique_ptr<PaymentQueue> paymentQueue_;
    std::unique_ptr<InAppStore> inAppStore_;
    std::unique_ptr<AnalyticsService> analyticsService_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<PushTokenRequest> pushRequest_;
    std::unique_ptr<HttpServerTransport> serverTransport_;
    TessaryLaunchServices services_;
};
