#pragma once
// The offers session: the core of the cross-promotion module. Started by the
// host with a delegate, an offers theme and an orientation mask, it fetches
// the offers feed (OffersHTTP.h), keeps the offers that may be shown in the
// list provider's order and which were shown, decides when the offers GUI
// may first appear (the configuration's "firstOfferWait", counted from the
// first activation attempt ever made), hands activation and deactivation to
// the GUI controller, and routes the offers' events to it.
//
// The session owns the module's one fire-and-forget request queue
// (FireAndForget.h), made at session start on the session's store.
//
// OfferSession is the public, class-level front: each operation logs its
// line and forwards to the singleton. OfferGUISession is the GUI's view of
// the offer list.
//
// Settings: the offers host's base address and the application id come from
// OffersPrivateSession::Configure before the start; without an offers host the
// session does not start (one console line).
//
// Main thread, except SharedInstance's creation, which holds a lock.

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OfferListProviders.h"
#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/OffersHTTP.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMTimer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataStore;

// The host's delegate (non-owning).
class OfferSessionDelegate {
public:
    virtual ~OfferSessionDelegate() = default;
    virtual void PauseDrawing() = 0;
    virtual void RestartDrawing() = 0;
    virtual void OffersReleased() {}
    virtual void OffersClosed() {}
};

class OffersTelemetryProxy;

// What the GUI controller tells the session: a presentation covers the
// screen, and hands it back.
class OfferGUIControllerDelegate {
public:
    virtual ~OfferGUIControllerDelegate() = default;
    virtual void GuiControllerWillTakeOverScreen() = 0;
    virtual void GuiControllerWillResignScreen() = 0;
};

// What the session asks of the offers GUI and the URL handling behind it
// (OffersGUIController.h on the platform's views). The session works
// without one (nothing is drawn; activations are recorded).
class OfferGUIController {
public:
    virtual ~OfferGUIController() = default;
    virtual void SetDelegate(OfferGUIControllerDelegate*) {}
    // The session's current telemetry (null before the first configuration).
    virtual void SetTelemetryProxy(std::shared_ptr<OffersTelemetry>) {}
    virtual void ActivateUI(void* view, const OfferConfigRef& config, const std::string& theme, uint32_t corner) = 0;
    virtual void DeactivateUI(bool immediately) = 0;
    virtual bool IsUIActive() const = 0;
    virtual void OfferDataUpdatedWithConfig(const OfferConfigRef& config) = 0;
    virtual void OpenURL(const std::string& url, bool embedded, int32_t orientationMask,
                         const nlohmann::json& activationData) = 0;
    virtual void PresentInterstitialAdsForOffer(OfferData& offer, int32_t orientationMask,
                                                const nlohmann::json& activationData) = 0;
};

class OffersPrivateSession : public OffersHTTPDelegate, public OfferEventHandler, public OfferGUIControllerDelegate {
public:
    static constexpr const char* kStoreId = "OffersPrivateSession_DataStore";
    static constexpr const char* kBackgroundLayerNotification = "offerBackgroundLayerActive";
    // The remaining wait while no configuration says how long it is.
    static constexpr double kNoConfigurationWait = 978307200.0;

    struct Settings {
        std::string offersBaseUrl;  // "https://host[:port]"; empty: no session starts
        std::string applicationId;
        std::shared_ptr<OfferRandomSource> random;  // the list providers' draws; null: system-seeded
        OffersTelemetryHosts hosts;                 // where the telemetry streams send
    };

    // Before the session starts (main thread).
    static void Configure(Settings settings);
    static const Settings& GetSettings();

    static OffersPrivateSession& SharedInstance();
    static void ReleaseSharedInstance();
    static bool HasSharedInstance();

    OffersPrivateSession();
    ~OffersPrivateSession() override;

    // Does nothing while active; false when no offers host is configured.
    bool InitSession(OfferSessionDelegate* delegate, const std::string& theme, int32_t orientationMask);
    void CloseSession();
    bool IsSessionActive() const { return applicationId_.has_value(); }

    void SetGUIController(std::unique_ptr<OfferGUIController> controller);
    OfferGUIController* GUIController() const { return guiController_.get(); }
    void ActivateUIInView(void* view, uint32_t corner);
    void DeactivateUI(bool immediately);
    bool IsUIActive() const;
    // A waiting activation (the first-offer wait or no configuration yet).
    bool IsActivationWaiting() const { return activationTimer_ != 0; }
    // Seconds still to wait from the stored first activation (the no-configuration wait without one).
    double RemainingTimeSinceFirstActivation() const;

    // Every key of the store removed (written in the background) and the
    // clients' response caches emptied (_testApp_clearData).
    void ClearData();

    // The bubble scene's pacing, kept for the GUI: frames per update (1) and
    // the update method (0 display-link, 1 timer).
    int32_t FrameInterval() const { return frameInterval_; }
    void SetFrameInterval(int32_t interval) { frameInterval_ = interval; }
    int32_t UpdateMethod() const { return updateMethod_; }
    void SetUpdateMethod(int32_t method) { updateMethod_ = method; }

    // List queries (identifiers compared as strings).
    bool OfferDataAvailable() const { return !offersList_.empty(); }
    size_t RemainingNewOffersToDisplay() const;
    bool HasOfferBeenDisplayed(const std::string& identifier) const;
    OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& filter) const;
    bool AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& filter) const;
    static bool IsOfferTypeSupported(const std::string& type);

    const OfferConfigRef& GetOfferConfig() const { return offerConfig_; }
    const std::vector<std::string>& OffersDisplayed() const { return offersDisplayed_; }
    OffersHTTP* GetOffersHTTP() { return offersHTTP_.get(); }
    FireAndForgetManager* FireAndForget() { return fireAndForget_.get(); }
    DataStore& GetDataStore() { return *dataStore_; }
    // The telemetry built from the last configuration (null before one).
    const std::shared_ptr<OffersTelemetryProxy>& TelemetryProxy() const { return telemetryProxy_; }
    void TelemetryFlushEvents();
    // The application's version (the main bundle's, "unknown" without one).
    static std::string BundleVersion();

    // OffersHTTPDelegate.
    void AddOfferDataToList(const OfferDataRef& offer) override;
    void OfferDataUpdatedWithConfig(const OfferConfigRef& config) override;
    void OfferListProviderDetermined(std::shared_ptr<OfferListProvider> provider) override;
    const std::vector<OfferDataRef>& OffersList() const override { return offersList_; }

    // OfferEventHandler.
    void AddOfferToActivatedList(const std::string&) override {}
    void AddOfferToDisplayedList(const std::string& identifier) override;
    void PresentInterstitialAdsForOffer(OfferData& offer, const nlohmann::json& activationData) override;
    void OpenOfferURL(const std::string& url, bool embedded, const nlohmann::json& activationData) override;

    // OfferGUIControllerDelegate: the GUI controller takes over the screen, and hands it back.
    void GuiControllerWillTakeOverScreen() override;
    void GuiControllerWillResignScreen() override;

private:
    struct Activation {
        void* view = nullptr;
        uint32_t corner = 0;
    };

    void AttemptActivation(const Activation& activation);
    bool TimeSinceFirstActivationExpired();
    void ShowUI(const Activation& activation);
    void StopActivationTimer();
    void SetTelemetryProxy(std::shared_ptr<OffersTelemetryProxy> proxy);

    bool offerListShufflePending_ = false;
    std::unique_ptr<OfferGUIController> guiController_;
    OfferSessionDelegate* delegate_ = nullptr;
    int32_t orientationMask_ = 0;
    std::optional<std::string> applicationId_;
    std::vector<OfferDataRef> offersList_;
    std::unique_ptr<DataStore> dataStore_;
    std::unique_ptr<OffersHTTP> offersHTTP_;
    std::unique_ptr<FireAndForgetManager> fireAndForget_;
    OfferConfigRef offerConfig_;
    std::string offerThemeName_;
    std::vector<std::string> offersDisplayed_;
    LMTimer::Id activationTimer_ = 0;
    Activation waitingActivation_;
    bool guiShownWithoutController_ = false;
    int32_t frameInterval_ = 1;
    int32_t updateMethod_ = 0;
    std::shared_ptr<OfferListProvider> offerListProvider_;
    std::shared_ptr<OffersTelemetryProxy> telemetryProxy_;
};

// The public API (class-level in the platform's form).
namespace OfferSession {

// False when the session cannot start (no offers host configured).
bool InitSessionWithDelegate(OfferSessionDelegate* delegate, const std::string& theme, int32_t orientationMask);
void CloseSession();
bool IsSessionActive();
void ActivateUIInView(void* view, int32_t corner = 0);
void DeactivateUI();
bool IsUIActive();
void SetFrameInterval(int32_t interval);
// Only 0 (display-link pacing) and 1 (timer pacing); any other value is
// logged and dropped.
void SetUpdateMethod(int32_t method);
void TestAppClearData();

}  // namespace OfferSession

// The GUI's view of the session's list.
namespace OfferGUISession {

bool OfferDataAvailable();
size_t RemainingNewOffersToDisplay();
bool HasOfferBeenDisplayed(const std::string& identifier);
OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& filter);
bool AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& filter);
OfferConfigRef GetOfferConfig();

}  // namespace OfferGUISession
