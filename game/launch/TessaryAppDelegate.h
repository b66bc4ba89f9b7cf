#pragma once
// The game's shell: the engine's AppShell with the game's launch around it.
//
// Launch order. Before the shell runs, the rating prompt gets its class
// configuration and the launch images are held back. The shell then makes
// the view and starts the application thread (message 8); the game's launch
// follows (DidFinishLaunching): the cloud store's external changes go to the
// application thread (message 24) and the store is synchronised; the rating
// prompt gets the application name and App Store id; the social network
// client starts (restoring its session from the keychain); the publisher
// session starts with its application id, version, theme and secret key,
// locks the two landscape orientations and switches setting 1 on; finally the
// terms and age gate opens. Its answer decides the age-gate flag; met and not
// met both continue to the launch images, the intro video and game-active
// mode (message 9), where the Game Center player is authenticated and the
// application thread registers for push notifications only when the gate was
// passed. A gate that must show its screens first continues once they answer.
//
// The gate may answer while the launch is still running (the settings gate
// always does); the shell then goes on to the images right after the launch.
//
// Main thread, except LogRatingEvent.

#include "Engine/shell/AppShell.h"
#include "game/launch/PublisherSdk.h"
#include "platform/services/PushNotifications.h"
#include "platform/services/SocialClient.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class EngineConfig;
class ViewLayer;
class Keychain;
class LaunchOnlineServices;
class PlatformCallLog;
class PaymentQueue;
class PushNotifications;
class RatingPrompt;
class UbiquitousKeyValueStore;
class UserDefaults;
struct LaunchSettings;

// The platform services the launch uses; none is owned. Null members are
// skipped (the store, the online services, the log).
struct TessaryLaunchServices {
    RatingPrompt* rating = nullptr;
    Keychain* keychain = nullptr;
    UserDefaults* defaults = nullptr;
    UbiquitousKeyValueStore* cloudStore = nullptr;
    std::string ubiquityContainer;           // the iCloud document folder; empty: none
    const EngineConfig* settings = nullptr;  // "EnableCloud"
    PublisherSdk* publisher = nullptr;
    LaunchOnlineServices* online = nullptr;
    PushNotifications* push = nullptr;  // its answers come to this shell
    PlatformCallLog* log = nullptr;
    PaymentQueue* store = nullptr;  // scripted "store-outcome" lines go to it
};

class TessaryAppDelegate : public AppShell,
                           private LumeretTermsDelegate,
                           private SocialClientDelegate,
                           private PushNotificationsDelegate {
public:
    // The keychain service under which the social network session is kept.
    static constexpr const char* kSocialKeychainService = "Tessary.Facebook";
    static constexpr const char* kAccessTokenKey = "FBAccessTokenKey";
    static constexpr const char* kExpirationDateKey = "FBExpirationDateKey";
    static constexpr const char* kRatingMessageTitle = "If you like Tessary Velmo, please rate it. Thanks!";

    // Configures the rating prompt (the class initialiser), installs the
    // cloud store for the engine and holds the launch images back.
    TessaryAppDelegate(ApplicationThread& thread, TovrinRenderer& renderer, const LaunchSettings& launch,
                       const TessaryLaunchServices& services);
    ~TessaryAppDelegate() override;

    // The rating prompt's configuration before the launch.
    static void InitializeRatingPrompt(RatingPrompt& rating, const LaunchSettings& launch);

    // --- launch (main thread) ------------------------------------------------------------------
    // Everything after the engine's launch (see the order above).
    void DidFinishLaunching();
    void InitDravensolTerms();
    void InitFacebook(const std::string& applicationId);

    // --- the game's requests --------------------------------------------------------------------
    // A feed post: sent at once with a valid session; otherwise kept (replacing
    // an earlier one) and sent right after the login that starts now.
    void PostToFacebook(const std::map<std::string, std::string>& parameters);
    bool HandleOpenURL(const std::string& url) override;
    // Any thread: one significant event for the rating prompt, without waiting.
    void LogRatingEvent();
    void WillRotateToInterfaceOrientation(int orientation, double duration);
    void DidRotateFromInterfaceOrientation(int orientation);

    // --- queries ---------------------------------------------------------------------------------
    // Any thread: the player passed the age gate.
    static bool IsAgeGatePassed();
    // The player's documents folder (the default one; empty when there is none).
    static std::string ApplicationDocumentsDirectory();
    SocialClient* GetFacebook() const { return facebook_.get(); }
    LumeretTerms* GetTerms() const { return terms_.get(); }
    bool IsPublisherSessionStarted() const { return publisherSessionStarted_; }
    // The platform's views over the game's view (made with the view; null before).
    ViewLayer* GetViews() const { return views_.get(); }

protected:
    void OnLaunched() override;
    void StartGameActiveMode() override;
    void OnTerminate() override;
    void OnEnteredBackground() override;
    void OnMainLoopPass() override;
    // The window's views: a layer over the game's view, the first to see touches.
    GLView* DecorateView(GLView* inner) override;
    bool OnTouchBeforeGame(::WindowEventSink::TouchPhase phase, float x, float y, uint32_t touch) override;
    void OnEnteringForeground() override;
    void OnBecameActive() override;
    void OnResigningActive() override;
    // Idle frames carry the views while they show and the game draws none.
    double IdleFrameInterval() const override;

private:
    // LumeretTermsDelegate
    void AgeVerificationCriteriaMet() override;
    void AgeVerificationCriteriaNotMet() override;
    void AgeVerificationPendingDialogDisplay() override;
    // SocialClientDelegate
    void OnLoginFinished() override;
    // PushNotificationsDelegate: the shell's own answers.
    void DidRegisterForRemoteNotifications(const uint8_t* token, size_t length) override
    {
        AppShell::DidRegisterForRemoteNotifications(token, length);
    }
    void DidFailToRegisterForRemoteNotifications(int code, const std::string& description) override
    {
        AppShell::DidFailToRegisterForRemoteNotifications(code, description);
    }
    void OnDeviceToken(const std::string& hexText) override;
    void OnStoreOutcome(const std::string& outcome) override;
    void OnStorePurchase(const std::string& productId) override;

    void ContinueAfterGate();
    void Record(const std::string& call) const;

    const LaunchSettings& launch_;
    TessaryLaunchServices services_;
    std::unique_ptr<LumeretTerms> terms_;
    std::unique_ptr<SocialClient> facebook_;
    std::map<std::string, std::string> pendingPost_;
    bool hasPendingPost_ = false;
    bool launching_ = false;
    bool continueAfterLaunch_ = false;
    bool publisherSessionStarted_ = false;
    std::shared_ptr<ViewLayer> views_;
    bool viewsCoverGame_ = false;
};
