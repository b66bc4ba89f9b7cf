/*
 * Runs one offers session from start to close and decides when its UI may appear. InitSession
 * builds the HTTP client and the request queue and then posts the feed download; the feed comes
 * back through AddOfferDataToList and OfferDataUpdatedWithConfig, which fill the list, create the
 * telemetry and re-time a waiting activation. A set applicationId_ marks the session as active,
 * and a non-zero activationTimer_ marks an activation as waiting. The free functions at the end
 * forward to the shared instance, which is created on first use. The order in CloseSession
 * matters, because the telemetry, queue and client depend on one another.
 */
#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "publisher_sdk/offers/OffersTelemetryProxy.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards the gInstance pointer only, not gSettings or the session's own state.
std::mutex gInstanceLock;
std::unique_ptr<OffersPrivateSession> gInstance;
OffersPrivateSession::Settings gSettings;

bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Replaces the whole settings record, so a field left out falls back to its default instead of
// keeping its earlier value. A running session keeps the application id it copied in InitSession.
void OffersPrivateSession::Configure(Settings settings)
{
    gSettings = std::move(settings);
    OffersTelemetryHosts::Current() = gSettings.hosts;
}

std::string OffersPrivateSession::BundleVersion()
{
    return OffersBundleVersion();
}

void OffersPrivateSession::SetGUIController(std::unique_ptr<OfferGUIController> controller)
{
    // The outgoing controller loses its delegate before it is destroyed, so its teardown cannot
    // call back into the session through it.
    if (guiController_)
        guiController_->SetDelegate(nullptr);
    guiController_ = std::move(controller);
    // A controller set after the configuration arrived receives the current telemetry here; one
    // set earlier gets it through SetTelemetryProxy.
    if (guiController_) {
        guiController_->SetDelegate(this);
        guiController_->SetTelemetryProxy(telemetryProxy_);
    }
}

void OffersPrivateSession::SetTelemetryProxy(std::shared_ptr<OffersTelemetryProxy> proxy)
{
    telemetryProxy_ = std::move(proxy);
    // Offers already listed are updated here, and later ones pick the proxy up in
    // AddOfferDataToList. Passing null, as CloseSession does, clears it from the listed offers and
    // the GUI too.
    for (const OfferDataRef& offer : offersList_)
        offer->telemetryProxy = telemetryProxy_;
    if (guiController_)
        guiController_->SetTelemetryProxy(telemetryProxy_);
}

void OffersPrivateSession::TelemetryFlushEvents()
{
    if (telemetryProxy_)
        telemetryProxy_->FlushEvents();
}

const OffersPrivateSession::Settings& OffersPrivateSession::GetSettings()
{
    return gSettings;
}

// The lock covers creation only. The returned reference is valid until ReleaseSharedInstance, so
// fetch it anew instead of storing it.
OffersPrivateSession& OffersPrivateSession::SharedInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance)
        gInstance = std::make_unique<OffersPrivateSession>();
    return *gInstance;
}

void OffersPrivateSession::ReleaseSharedInstance()
{
    // Declared outside the locked block so that the session is destroyed after the lock is
    // released. The mutex is not recursive: a teardown step that asked for the shared instance
    // under the lock would deadlock. During the teardown HasSharedInstance already answers false.
    std::unique_ptr<OffersPrivateSession> released;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        released = std::move(gInstance);
    }
}

bool OffersPrivateSession::HasSharedInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    return gInstance != nullptr;
}

OffersPrivateSession::OffersPrivateSession() : dataStore_(std::make_unique<DataStore>(kStoreId))
{
    FireAndForgetManager::RegisterArchiveClasses();
    // Room for twelve is a starting capacity, not a limit; both vectors grow beyond it.
    offersList_.reserve(12);
    offersDisplayed_.reserve(12);
}

OffersPrivateSession::~OffersPrivateSession()
{
    // CloseSession returns early when no session is active, so the timer and the observer are
    // dropped again below. Both hold callbacks that capture this object.
    CloseSession();
    StopActivationTimer();
    NotificationCenter::Default().RemoveObserver(this);
}

// A second call while active returns true and ignores the new delegate, theme and mask. The
// missing-host failure returns before any member is changed, so the start can be tried again after
// Configure.
bool OffersPrivateSession::InitSession(OfferSessionDelegate* delegate, const std::string& theme,
                                       int32_t orientationMask)
{
    if (IsSessionActive())
        return true;
    if (gSettings.offersBaseUrl.empty()) {
        LMLog("[DodeviDOR] No offers host is set: the offers session does not start");
        return false;
    }
    LMLog("[DodeviDOR] *** v2.6 build 443 (release) ***");
    LMLog("[DodeviDOR] *** Offers session initialised with bundle ID '%s' ***", gSettings.applicationId.c_str());
    // From here on IsSessionActive is true, even if the configured id is an empty string, because
    // only the presence of a value is tested.
    applicationId_ = gSettings.applicationId;
    delegate_ = delegate;
    offerThemeName_ = theme;
    orientationMask_ = orientationMask;
    offersHTTP_ = std::make_unique<OffersHTTP>(this, *dataStore_, gSettings.offersBaseUrl, *applicationId_,
                                               orientationMask, gSettings.random);
    LMUrlParts host;
    LMUrl::Parse(gSettings.offersBaseUrl, host);
    // The queue borrows the HTTP client's factory, so it is built after the client and must be
    // destroyed before it.
    fireAndForget_ = std::make_unique<FireAndForgetManager>(*dataStore_, &offersHTTP_->GetClientFactory(), host.host);
    OffersHTTP* http = offersHTTP_.get();
    // The download starts from the main queue, after this call has posted it. HasSharedInstance is
    // asked first because SharedInstance would create a new session. A session constructed outside
    // SharedInstance fails the pointer test and gets no download from here.
    MainQueue::Shared().Post([http] {
        // Only while this start's client lives.
        if (HasSharedInstance() && SharedInstance().offersHTTP_.get() == http)
            http->DownloadLatestOfferData();
    });
    NotificationCenter::Default().AddObserver(
        this, kBackgroundLayerNotification, nullptr, [this](const Notification& notification) {
            if (!delegate_)
                return;
            // Only a boolean true means released; false, a missing value or another type is
            // reported as closed.
            if (notification.userInfo.is_boolean() && notification.userInfo.get<bool>())
                delegate_->OffersReleased();
            else
                delegate_->OffersClosed();
        });
    return true;
}

// The steps depend on their order. DeactivateUI needs the session still active and the telemetry
// still present, since it flushes events. The queue goes before the client whose factory it uses,
// and applicationId_ is cleared late because that ends the active state. The offer list, displayed
// list, configuration and GUI controller stay until the object is destroyed.
void OffersPrivateSession::CloseSession()
{
    if (!IsSessionActive())
        return;
    if (offersHTTP_)
        offersHTTP_->CancelAllOutstandingRequests();
    DeactivateUI(true);
    // The streams send through the queue: they go first.
    SetTelemetryProxy(nullptr);
    fireAndForget_.reset();
    if (offersHTTP_)
        offersHTTP_->SetDelegate(nullptr);
    offersHTTP_.reset();
    delegate_ = nullptr;
    offerThemeName_.clear();
    applicationId_.reset();
    NotificationCenter::Default().RemoveObserver(this);
}

// --- Activation ---------------------------------------------------------------------------------------------------

void OffersPrivateSession::ActivateUIInView(void* view, uint32_t corner)
{
    if (!IsSessionActive() || IsUIActive() || activationTimer_ != 0)
        return;
    AttemptActivation(Activation{view, corner});
}

// With a firstOfferWait of 60 and a first attempt at second 1000, the result at 1045 is 60 - 45 =
// 15, and at 1070 it is -10. A clock set back makes the wait longer. A configuration without
// firstOfferWait counts as no configuration and gives 978307200 seconds, about 31 years.
double OffersPrivateSession::RemainingTimeSinceFirstActivation() const
{
    const LMValue stored = dataStore_->Get(DataStore::kFirstActivationTimestampKey);
    if (!offerConfig_ || !offerConfig_->firstOfferWait || !stored.IsDate())
        return kNoConfigurationWait;
    return *offerConfig_->firstOfferWait - (LMClock::Now() - stored.AsDate());
}

// Not a pure query: the first attempt ever stores its time and returns false, even when the
// configured wait is 0. Such an activation is then shown by a zero-length timer instead of
// directly.
bool OffersPrivateSession::TimeSinceFirstActivationExpired()
{
    if (!dataStore_->Get(DataStore::kFirstActivationTimestampKey).IsDate()) {
        dataStore_->SetFirstActivationTimestamp(LMClock::Now());
        dataStore_->WriteToFileAndWait(false);
        return false;
    }
    return RemainingTimeSinceFirstActivation() <= 0.0;
}

void OffersPrivateSession::AttemptActivation(const Activation& activation)
{
    if (TimeSinceFirstActivationExpired()) {
        ShowUI(activation);
        return;
    }
    waitingActivation_ = activation;
    activationTimer_ = LMTimer::ScheduleOnce(std::max(RemainingTimeSinceFirstActivation(), 0.0), [this] {
        // The id is zeroed before ShowUI because the timer has fired: a stale id would keep
        // IsUIActive true and block later activations.
        const Activation waiting = waitingActivation_;
        activationTimer_ = 0;
        ShowUI(waiting);
    });
}

void OffersPrivateSession::ShowUI(const Activation& activation)
{
    // After a deactivation the list is taken anew from the provider, and a provider without a list
    // leaves it empty.
    if (offerListShufflePending_ && offerListProvider_)
        offersList_ = offerListProvider_->OfferList().value_or(std::vector<OfferDataRef>());
    if (guiController_)
        guiController_->ActivateUI(activation.view, offerConfig_, offerThemeName_, activation.corner);
    else
        guiShownWithoutController_ = true;
}

void OffersPrivateSession::StopActivationTimer()
{
    if (activationTimer_ != 0)
        LMTimer::Invalidate(activationTimer_);
    activationTimer_ = 0;
}

void OffersPrivateSession::DeactivateUI(bool immediately)
{
    // A waiting activation is cancelled even when nothing is on screen. In that case the function
    // returns below, with no flush and no request for a new list order.
    StopActivationTimer();
    const bool guiActive = guiController_ ? guiController_->IsUIActive() : guiShownWithoutController_;
    if (!IsSessionActive() || !guiActive)
        return;
    if (guiController_)
        guiController_->DeactivateUI(immediately);
    guiShownWithoutController_ = false;
    offerListShufflePending_ = true;
    TelemetryFlushEvents();
}

// A waiting activation counts as active, so this can be true before anything is drawn.
bool OffersPrivateSession::IsUIActive() const
{
    if (activationTimer_ != 0)
        return true;
    return guiController_ ? guiController_->IsUIActive() : guiShownWithoutController_;
}

// Clearing the store also removes the first activation time, so the next attempt starts the wait
// over. A timer already running keeps its due time, and the lists in memory stay.
void OffersPrivateSession::ClearData()
{
    dataStore_->ClearData();
    if (offersHTTP_)
        offersHTTP_->ClearData();
}

// --- Feed and downloads -------------------------------------------------------------------------------------------

bool OffersPrivateSession::IsOfferTypeSupported(const std::string& type)
{
    return type == "weblink" || type == "interstitial" || type == "apple";
}

// The first offer with an identifier wins, and later duplicates are dropped. Offers with no type
// or an unsupported one are left out. Accepted offers keep their order of arrival; the pointer
// must not be null.
void OffersPrivateSession::AddOfferDataToList(const OfferDataRef& offer)
{
    for (const OfferDataRef& listed : offersList_)
        if (listed->Identifier() == offer->Identifier())
            return;
    if (!offer->type || !IsOfferTypeSupported(*offer->type))
        return;
    offersList_.push_back(offer);
    offer->eventHandler = this;
    offer->telemetryProxy = telemetryProxy_;
}

// A null configuration leaves the stored one, the telemetry and any waiting activation alone and
// is only passed on to the GUI.
void OffersPrivateSession::OfferDataUpdatedWithConfig(const OfferConfigRef& config)
{
    if (config) {
        offerConfig_ = config;
        // The client needs no test of its own: it is created before the queue and destroyed after
        // it.
        if (fireAndForget_ && applicationId_) {
            SetTelemetryProxy(std::make_shared<OffersTelemetryProxy>(
                config, *applicationId_, *dataStore_, *fireAndForget_, offersHTTP_->GetClientFactory().UserID()));
            telemetryProxy_->LogAdvertisingIdAvailabilityEvent();
            nlohmann::json start;
            if (config->conversionServerUrl)
                start = {{"conversionServerUrl", *config->conversionServerUrl}};
            telemetryProxy_->LogSessionStartEventWithData(start);
        }
        // The running timer was set from the old wait, possibly the 31-year one, so it is
        // replaced. If the new firstOfferWait is 30 and the first attempt was 40 seconds ago, the
        // UI shows at once. This follows the telemetry setup, so the GUI already has the new proxy
        // when it is activated.
        if (activationTimer_ != 0) {
            const Activation waiting = waitingActivation_;
            StopActivationTimer();
            AttemptActivation(waiting);
        }
    }
    if (guiController_)
        guiController_->OfferDataUpdatedWithConfig(config);
}

// Only stores the provider; the list itself changes when ShowUI reads from it.
void OffersPrivateSession::OfferListProviderDetermined(std::shared_ptr<OfferListProvider> provider)
{
    offerListProvider_ = std::move(provider);
}

// --- List queries -------------------------------------------------------------------------------------------------

size_t OffersPrivateSession::RemainingNewOffersToDisplay() const
{
    return size_t(std::count_if(offersList_.begin(), offersList_.end(), [this](const OfferDataRef& offer) {
        return !Contains(offersDisplayed_, offer->Identifier());
    }));
}

bool OffersPrivateSession::HasOfferBeenDisplayed(const std::string& identifier) const
{
    return Contains(offersDisplayed_, identifier);
}

// Offers that are not ready are skipped here, whereas AreOffersAvailableAndReadyInOrder stops at
// the first of them.
OfferDataRef OffersPrivateSession::NextOfferDataFromListUsingFilter(const std::vector<std::string>& filter) const
{
    for (const OfferDataRef& offer : offersList_)
        if (!Contains(filter, offer->Identifier()) && offer->ReadyToDisplay())
            return offer;
    return nullptr;
}

// Looks for an unbroken run of ready offers, after skipping filtered ones at the front. With A, B,
// C all ready and A filtered, a count of 2 is met by B and C. With B filtered instead, a count of
// 2 fails at B, but a count of 1 is already met by A.
bool OffersPrivateSession::AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& filter) const
{
    if (count == 0 || offersList_.empty())
        return false;
    size_t ready = 0;
    for (size_t i = 0; i < offersList_.size(); ++i) {
        const OfferDataRef& offer = offersList_[i];
        if (Contains(filter, offer->Identifier())) {
            if (ready > 0)
                return false;
            continue;
        }
        if (!offer->ReadyToDisplay())
            return false;
        ++ready;
        // Reaching the end of the list also succeeds, so a count of 5 is satisfied by two ready
        // offers if they are the last ones. A list that is filtered out entirely never gets here
        // and yields false.
        if (ready == count || i + 1 == offersList_.size())
            return true;
    }
    return false;
}

// --- Events -------------------------------------------------------------------------------------------------------

void OffersPrivateSession::AddOfferToDisplayedList(const std::string& identifier)
{
    offersDisplayed_.push_back(identifier);
}

void OffersPrivateSession::PresentInterstitialAdsForOffer(OfferData& offer, const nlohmann::json& activationData)
{
    if (guiController_)
        guiController_->PresentInterstitialAdsForOffer(offer, orientationMask_, activationData);
}

void OffersPrivateSession::OpenOfferURL(const std::string& url, bool embedded, const nlohmann::json& activationData)
{
    // Embedding is allowed unless the configuration explicitly disables it; a missing
    // configuration or value permits it.
    const bool allowEmbedded = !(offerConfig_ && offerConfig_->disableEmbeddedWebView.value_or(false));
    if (guiController_)
        guiController_->OpenURL(url, embedded && allowEmbedded, orientationMask_, activationData);
}

// CloseSession clears the delegate only after DeactivateUI, so screen changes reported during that
// deactivation still reach the host.
void OffersPrivateSession::GuiControllerWillTakeOverScreen()
{
    if (delegate_)
        delegate_->PauseDrawing();
}

void OffersPrivateSession::GuiControllerWillResignScreen()
{
    if (delegate_)
        delegate_->RestartDrawing();
}

// --- Public fronts ------------------------------------------------------------------------------------------------

namespace OfferSession {

bool InitSessionWithDelegate(OfferSessionDelegate* delegate, const std::string& theme, int32_t orientationMask)
{
    LMLog("[OffersAPI] initWithDelegate [theme %s][mask %d]", theme.c_str(), orientationMask);
    return OffersPrivateSession::SharedInstance().InitSession(delegate, theme, orientationMask);
}

// Releasing the instance also drops what the inner CloseSession keeps, including the GUI
// controller, which must be set again on the next instance.
void CloseSession()
{
    LMLog("[OffersAPI] closeSession");
    OffersPrivateSession::SharedInstance().CloseSession();
    OffersPrivateSession::ReleaseSharedInstance();
}

bool IsSessionActive()
{
    LMLog("[OffersAPI] isSessionActive");
    return OffersPrivateSession::SharedInstance().IsSessionActive();
}

// A negative corner wraps in the unsigned conversion: -1 arrives as 4294967295.
void ActivateUIInView(void* view, int32_t corner)
{
    LMLog("[OffersAPI] activateUIInView:fromCorner: [%d]", corner);
    OffersPrivateSession::SharedInstance().ActivateUIInView(view, uint32_t(corner));
}

void DeactivateUI()
{
    LMLog("[OffersAPI] deactivateUI");
    OffersPrivateSession::SharedInstance().DeactivateUI(false);
}

bool IsUIActive()
{
    return OffersPrivateSession::SharedInstance().IsUIActive();
}

void SetFrameInterval(int32_t interval)
{
    LMLog("[OffersAPI] setFrameInterval - [%d]", interval);
    OffersPrivateSession::SharedInstance().SetFrameInterval(interval);
}

void SetUpdateMethod(int32_t method)
{
    LMLog("[OffersAPI] setUpdateMethod - [%d]", method);
    if (method != 0 && method != 1) {
        LMLog("[OffersAPI] setUpdateMethod - [%d] is no update method (0 or 1); ignored", method);
        return;
    }
    OffersPrivateSession::SharedInstance().SetUpdateMethod(method);
}

void TestAppClearData()
{
    LMLog("[OffersAPI] _testApp_clearData");
    OffersPrivateSession::SharedInstance().ClearData();
}

}  // namespace OfferSession

namespace OfferGUISession {

// Like the other queries here, this creates the shared instance if there is none; a fresh one has
// an empty list and no configuration.
bool OfferDataAvailable()
{
    return OffersPrivateSession::SharedInstance().OfferDataAvailable();
}

size_t RemainingNewOffersToDisplay()
{
    return OffersPrivateSession::SharedInstance().RemainingNewOffersToDisplay();
}

bool HasOfferBeenDisplayed(const std::string& identifier)
{
    return OffersPrivateSession::SharedInstance().HasOfferBeenDisplayed(identifier);
}

OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& filter)
{
    return OffersPrivateSession::SharedInstance().NextOfferDataFromListUsingFilter(filter);
}

bool AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& filter)
{
    return OffersPrivateSession::SharedInstance().AreOffersAvailableAndReadyInOrder(count, filter);
}

OfferConfigRef GetOfferConfig()
{
    return OffersPrivateSession::SharedInstance().GetOfferConfig();
}

}  // namespace OfferGUISession
