#include "game/launch/TessaryAppDelegate.h"
#include "game/online/GameCenterBridge.h"

#include "game/launch/LaunchOnlineServices.h"

#include "Engine/loop/Game.h"
#include "Engine/shell/ApplicationThread.h"
#include "core/base/GameConsole.h"
#include "core/cloud/CloudKeyValueStore.h"
#include "core/cloud/CloudStorage.h"
#include "core/files/DataMounts.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Keychain.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/views/ViewLayer.h"
#include "platform/views/ViewNotifications.h"
#include "platform/views/ViewOverlayGLView.h"
#include "publisher_sdk/offers/bubble/BubbleClock.h"
#include "render/TovrinRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> gAgeGatePassed{false};

// The two landscape orientations.
constexpr int kLandscapeOrientations[] = {3, 4};
constexpr int kPublisherSettingOne = 1;
constexpr int kTermsComplianceLevel = 1;
// How often idle frames carry the views while the game draws none.
constexpr double kIdlePresentSeconds = 1.0 / 30.0;

// The SDK's bubbles run on the game's frames when each frame counts a fixed
// time (--fixed-step, --frame-time): the frames performed times that time,
// so a run of the same frames moves them the same. The game's frame count
// is readable from the main thread.
class GameFrameBubbleClock final : public BubbleClock {
public:
    GameFrameBubbleClock(const ApplicationThread& thread, double frameSeconds)
        : thread_(thread), frameSeconds_(frameSeconds)
    {
    }
    double Now() const override { return double(thread_.GetFrameCount()) * frameSeconds_; }
    bool StepsWithHostFrames() const override { return true; }

private:
    const ApplicationThread& thread_;
    double frameSeconds_;
};

}  // namespace

TessaryAppDelegate::TessaryAppDelegate(ApplicationThread& thread, TovrinRenderer& renderer,
                                       const LaunchSettings& launch, const TessaryLaunchServices& services)
    : AppShell(thread, renderer), launch_(launch), services_(services)
{
    if (services_.rating)
        InitializeRatingPrompt(*services_.rating, launch_);
    // The engine reaches the store from the application thread, which starts
    // with the shell: it is installed before.
    SetCloudKeyValueStore(services_.cloudStore);
    SetUbiquityContainerPath(services_.ubiquityContainer.c_str());
    SetCloudSettings(services_.settings);
    if (services_.push)
        services_.push->SetDelegate(this);
    // A Game Center view over the game is the shell's overlay: the frames stop meanwhile.
    gGameCenterBridge.SetOverlayHandler([this](bool shown) { shown ? OverlayShown() : OverlayHidden(); });
    gAgeGatePassed.store(false);
    SetImagesDelayed(true);
    // Frames of a fixed time: the bubbles over the game follow them; otherwise the wall clock.
    if (const float frameSeconds = gGame.GetFixedFrameTime(); frameSeconds > 0.0f)
        BubbleClock::Install(std::make_shared<GameFrameBubbleClock>(thread, double(frameSeconds)));
}

TessaryAppDelegate::~TessaryAppDelegate()
{
    if (services_.publisher)
        services_.publisher->SetRootViewController(nullptr);
    if (services_.cloudStore)
        services_.cloudStore->SetExternalChangeHandler(nullptr);
    if (services_.push)
        services_.push->SetDelegate(nullptr);
    gGameCenterBridge.SetOverlayHandler(nullptr);
    BubbleClock::Install(nullptr);
    if (GetCloudKeyValueStore() == services_.cloudStore)
        SetCloudKeyValueStore(nullptr);
    SetCloudSettings(nullptr);
}

void TessaryAppDelegate::InitializeRatingPrompt(RatingPrompt& rating, const LaunchSettings& launch)
{
    RatingPromptSettings settings;
    settings.applicationName = launch.productTitle;
    settings.appStoreId = launch.ratingClassAppStoreId;
    settings.daysUntilPrompt = 0;
    settings.usesUntilPrompt = 0;
    settings.eventsUntilPrompt = 1;
    settings.remindPeriodDays = 2.0;
    settings.messageTitle = kRatingMessageTitle;
    settings.message = "";
    rating.Configure(settings);
}

// --- launch -----------------------------------------------------------------------------------------

void TessaryAppDelegate::OnLaunched()
{
    DidFinishLaunching();
}

void TessaryAppDelegate::DidFinishLaunching()
{
    launching_ = true;
    continueAfterLaunch_ = false;

    // Other devices' changes reach the game as message 24.
    if (services_.cloudStore) {
        ApplicationThread& thread = Thread();
        services_.cloudStore->SetExternalChangeHandler(
            [&thread](const std::vector<std::string>&) { thread.PostCloudDataChanged(); });
        services_.cloudStore->Synchronize();
    }

    if (services_.rating) {
        services_.rating->SetApplicationName(launch_.productTitle);
        services_.rating->SetAppStoreId(launch_.appStoreId);
    }
    InitFacebook(launch_.facebookApplicationId);

    publisherSessionStarted_ = false;
    if (services_.publisher) {
        PublisherSessionConfig config;
        config.applicationId = launch_.publisherApplicationId;
        config.version = launch_.publisherVersion;
        config.theme = launch_.publisherTheme;
        config.secretKey = launch_.publisherSecretKey;
        publisherSessionStarted_ = services_.publisher->StartSession(config);
        services_.publisher->LockToOrientationList(kLandscapeOrientations, 2);
        services_.publisher->ActivateSetting(kPublisherSettingOne, "YES");
    }

    terms_.reset();
    InitDravensolTerms();

    launching_ = false;
    if (continueAfterLaunch_) {
        // The shell continues to the images as soon as the launch returns.
        Record("Shell.ContinueToImageMode");
        SetImagesDelayed(false);
    }
}

void TessaryAppDelegate::InitDravensolTerms()
{
    if (!services_.publisher) {
        // Without the publisher's gate nobody can consent: the game starts
        // as after a gate that was not passed.
        AgeVerificationCriteriaNotMet();
        return;
    }
    terms_.reset(services_.publisher->CreateTerms(this, false, kTermsComplianceLevel));
    if (terms_)
        terms_->Evaluate();
}

void TessaryAppDelegate::AgeVerificationCriteriaMet()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "LumeretTerms ageVerificationCriteriaMet");
    Record("Terms.ageVerificationCriteriaMet");
    gAgeGatePassed.store(true);
    ContinueAfterGate();
}

void TessaryAppDelegate::AgeVerificationCriteriaNotMet()
{
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "LumeretTerms ageVerificationCriteriaNotMet");
    Record("Terms.ageVerificationCriteriaNotMet");
    gAgeGatePassed.store(false);
    ContinueAfterGate();
}

void TessaryAppDelegate::AgeVerificationPendingDialogDisplay()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "LumeretTerms ageVerificationPendingDialogDisplay");
    Record("Terms.ageVerificationPendingDialogDisplay");
    gAgeGatePassed.store(false);
    if (terms_)
        terms_->ShowUI();
}

void TessaryAppDelegate::ContinueAfterGate()
{
    if (launching_) {
        continueAfterLaunch_ = true;
        return;
    }
    if (!AreImagesDelayed())
        return;  // the images already started: a second answer changes only the flag
    Record("Shell.ContinueToImageMode");
    ContinueToImageMode();
}

void TessaryAppDelegate::StartGameActiveMode()
{
    Record("Shell.StartGameActiveMode");
    AppShell::StartGameActiveMode();
    if (services_.online)
        services_.online->AuthenticateLocalPlayer();
}

void TessaryAppDelegate::OnTerminate()
{
    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillTerminate, nullptr);
    terms_.reset();
}

bool TessaryAppDelegate::IsAgeGatePassed()
{
    return gAgeGatePassed.load();
}

std::string TessaryAppDelegate::ApplicationDocumentsDirectory()
{
    const char* documents = GetDefaultDocumentsPath();
    return documents ? std::string(documents) : std::string();
}

// --- social network ---------------------------------------------------------------------------------

void TessaryAppDelegate::InitFacebook(const std::string& applicationId)
{
    facebook_ = std::make_unique<SocialClient>(applicationId, static_cast<SocialClientDelegate*>(this), services_.log);
    if (!services_.keychain)
        return;
    std::string token;
    std::string expiration;
    if (services_.keychain->GetItem(kSocialKeychainService, kAccessTokenKey, token) &&
        services_.keychain->GetItem(kSocialKeychainService, kExpirationDateKey, expiration)) {
        facebook_->SetAccessToken(token);
        facebook_->SetExpirationDate(std::strtod(expiration.c_str(), nullptr));
    }
}

void TessaryAppDelegate::PostToFacebook(const std::map<std::string, std::string>& parameters)
{
    if (!facebook_)
        return;
    if (facebook_->IsSessionValid()) {
        facebook_->Dialog("feed", parameters);
        return;
    }
    pendingPost_ = parameters;
    hasPendingPost_ = true;
    facebook_->Authorize({});
}

void TessaryAppDelegate::OnLoginFinished()
{
    // The token is a secret: it goes to the keychain, never to the plain
    // preferences.
    if (services_.keychain) {
        char expiration[32];
        std::snprintf(expiration, sizeof(expiration), "%.0f", facebook_->GetExpirationDate());
        services_.keychain->SetItem(kSocialKeychainService, kAccessTokenKey, facebook_->GetAccessToken());
        services_.keychain->SetItem(kSocialKeychainService, kExpirationDateKey, expiration);
    }
    if (hasPendingPost_) {
        hasPendingPost_ = false;
        const std::map<std::string, std::string> post = std::move(pendingPost_);
        pendingPost_.clear();
        facebook_->Dialog("feed", post);
    }
}

bool TessaryAppDelegate::HandleOpenURL(const std::string& url)
{
    return facebook_ && facebook_->HandleOpenURL(url);
}

// --- the game's requests ----------------------------------------------------------------------------

void TessaryAppDelegate::LogRatingEvent()
{
    if (services_.rating)
        services_.rating->LogSignificantEvent();
}

void TessaryAppDelegate::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    if (services_.publisher)
        services_.publisher->WillRotateToInterfaceOrientation(orientation, duration);
}

void TessaryAppDelegate::DidRotateFromInterfaceOrientation(int orientation)
{
    if (services_.publisher)
        services_.publisher->DidRotateFromInterfaceOrientation(orientation);
}

void TessaryAppDelegate::OnDeviceToken(const std::string& hexText)
{
    if (services_.online)
        services_.online->SetDeviceToken(hexText);
}

void TessaryAppDelegate::OnStoreOutcome(const std::string& outcome)
{
    TransactionState state;
    if (services_.store && ParsePurchaseOutcome(outcome, state))
        services_.store->QueueOutcome(state);
}

void TessaryAppDelegate::OnStorePurchase(const std::string& productId)
{
    if (services_.store && !services_.store->AddPayment(productId))
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "TessaryAppDelegate: the store sells no %s (or payments are not allowed)",
                               productId.c_str());
}

void TessaryAppDelegate::Record(const std::string& call) const
{
    if (services_.log)
        services_.log->Record(call);
}

// Entering the background synchronises the iCloud key-value store.
void TessaryAppDelegate::OnEnteredBackground()
{
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidEnterBackground, nullptr);
    if (services_.cloudStore)
        services_.cloudStore->Synchronize();
}

// The main queue's work (the publisher SDK's deferred steps and answers),
// then the views' new picture. A screen of the views shown over the running
// game takes the key window from it: the game pauses until it goes (a
// passing notice, such as the SDK session's popups, leaves it running).
void TessaryAppDelegate::OnMainLoopPass()
{
    MainQueue::Shared().RunPending();
    if (!views_)
        return;
    views_->Render();
    const bool cover = GetMode() == MODE_GAME_ACTIVE && views_->CoversGame();
    if (cover == viewsCoverGame_)
        return;
    viewsCoverGame_ = cover;
    if (cover)
        OverlayShown();
    else
        OverlayHidden();
}

double TessaryAppDelegate::IdleFrameInterval() const
{
    return views_ && views_->HasVisibleContent() ? kIdlePresentSeconds : 0.0;
}

GLView* TessaryAppDelegate::DecorateView(GLView* inner)
{
    // A tablet's views are laid out on its 768-point high landscape screen, a phone's on 320 points.
    const DeviceInfo& device = DeviceInfo::Current();
    const float scale = device.idiom == DeviceInfo::IDIOM_PAD
                            ? float(inner->GetHeight()) / std::min(device.screenWidthPoints, device.screenHeightPoints)
                            : ViewLayer::ScaleForHeight(inner->GetHeight());
    views_ = std::make_shared<ViewLayer>(inner->GetWidth(), inner->GetHeight(), scale);
    if (services_.publisher)
        services_.publisher->SetRootViewController(&views_->RootViewController());
    return new ViewOverlayGLView(inner, views_);
}

bool TessaryAppDelegate::OnTouchBeforeGame(::WindowEventSink::TouchPhase phase, float x, float y, uint32_t touch)
{
    if (!views_)
        return false;
    // The bubbles over the game are where the game's clock says before a touch meets them.
    BubbleClock::CatchUp();
    switch (phase) {
    case ::WindowEventSink::TOUCH_BEGAN: return views_->TouchBegan(x, y, touch);
    case ::WindowEventSink::TOUCH_MOVED: return views_->TouchMoved(x, y, touch);
    case ::WindowEventSink::TOUCH_ENDED: return views_->TouchEnded(x, y, touch);
    }
    return false;
}

void TessaryAppDelegate::OnEnteringForeground()
{
    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillEnterForeground, nullptr);
}

// The publisher SDK's session follows these (its analytics session's clock).
void TessaryAppDelegate::OnBecameActive()
{
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidBecomeActive, nullptr);
}

void TessaryAppDelegate::OnResigningActive()
{
    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillResignActive, nullptr);
}
