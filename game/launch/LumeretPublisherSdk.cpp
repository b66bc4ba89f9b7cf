/*
 * Runs the publisher session, the offers session and the terms gate for the launch, and hands the
 * game's achievements and scores on to the session. The sessions and the root view controller can
 * arrive in either order, so both StartSession and SetRootViewController lead to the "WhenReady"
 * helpers, which do nothing until what they need is there. The offers view and the social page are
 * then made from the main queue, where a weak pointer to alive_ and a second look at the state
 * drop requests that have gone stale. The destructor takes the parts down in a fixed order,
 * screens before SDK singletons.
 */
#include "game/launch/LumeretPublisherSdk.h"

#include "game/launch/LumeretOfferTiles.h"
#include "game/launch/LumeretSocialPageShell.h"
#include "game/launch/LumeretSocialUI.h"
#include "game/online/AchievementDescriptions.h"
#include "publisher_sdk/offers/OffersGUIController.h"
#include "publisher_sdk/offers/OffersPrivateSession.h"
#include "publisher_sdk/offers/bubble/OffersGUI.h"

#include "publisher_sdk/core/LMAchievementBuffer.h"
#include "publisher_sdk/core/LMGameSession.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMReleaseSdk.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"
#include "publisher_sdk/core/records/LMDataRecords.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/terms/Terms.h"
#include "publisher_sdk/core/terms/TermsSettings.h"

#include "core/base/GameConsole.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Where the game's analytics reports go on the social root.
constexpr const char* kAnalyticsPath = "analytics.luid";

// The game's side of the SDK's gate: made at once, decides at Evaluate, and
// shows its screen on the root view controller the shell gave.
class LumeretTermsGate : public LumeretTerms, private TermsDelegate {
public:
    // Only stores its arguments. No delegate call can come from here, because Terms is not made
    // before Evaluate.
    LumeretTermsGate(LumeretTermsDelegate* delegate, bool preCOPPA, int level, ViewController* const* root)
        : delegate_(delegate), preCOPPA_(preCOPPA), level_(level), root_(root)
    {
    }

    void Evaluate() override
    {
        // A second Evaluate keeps the Terms already made, so the gate is not decided again from
        // scratch.
        if (!terms_)
            terms_ = std::make_unique<Terms>(static_cast<TermsDelegate*>(this), preCOPPA_, level_, std::nullopt);
    }

    void ShowUI() override
    {
        // Before Evaluate there is no Terms and so no screen to show; the call is then ignored.
        if (!terms_)
            return;
        // The slot is read at the moment of showing, so a controller set after the gate was made
        // is found, and one taken away since is not used.
        if (!*root_) {
            gConsole.PrintErrorf(CHANNEL_ENGINE,
                                 "LumeretPublisherSdk: no root view controller to show the terms screen on");
            return;
        }
        terms_->ShowUIUsingViewController(**root_);
    }

private:
    // Terms reports to this object through the private TermsDelegate base, and the three answers
    // pass unchanged to the game's delegate. It is called without a null check, so a gate needs a
    // real delegate.
    void AgeVerificationCriteriaMet() override { delegate_->AgeVerificationCriteriaMet(); }
    void AgeVerificationCriteriaNotMet() override { delegate_->AgeVerificationCriteriaNotMet(); }
    void AgeVerificationPendingDialogDisplay() override { delegate_->AgeVerificationPendingDialogDisplay(); }

    LumeretTermsDelegate* delegate_;
    bool preCOPPA_;
    int level_;
    // Address of the SDK object's controller member, not the controller itself. The gate must
    // therefore not outlive the LumeretPublisherSdk that made it.
    ViewController* const* root_;
    // Declared last and so destroyed first, while the delegate and the slot it may reach through
    // this gate still exist.
    std::unique_ptr<Terms> terms_;
};

}  // namespace

LumeretPublisherSdk::LumeretPublisherSdk(std::string socialHost, const std::string& termsHost,
                                         const std::string& legalHost)
    : socialHost_(std::move(socialHost))
{
    // These settings are static and shared, which is why the destructor resets them. The terms
    // server is set even when empty, while an empty legal host leaves the setting untouched.
    TermsSettings::SetTermsServer(termsHost);
    if (!legalHost.empty())
        TermsSettings::SetLegalHost(legalHost);
}

LumeretPublisherSdk::~LumeretPublisherSdk()
{
    *alive_ = false;
    // The page and the social UI go first, since both stand on the window and the SDK objects
    // released further down.
    socialPageShell_.reset();
    LumeretSocialUI::Detach();
    NotificationCenter::Default().RemoveObserver(this);
    // Before the HTTP client stops: the offers' request queue is written first.
    if (OffersPrivateSession::HasSharedInstance())
        OfferSession::CloseSession();
    // The class not chosen by StartOffers is unregistered too, so this needs no record of which
    // GUI was in use.
    LumeretOfferTiles::Unregister();
    OffersGUI::Unregister();
    LMHttpClient::Shared().Shutdown();
    LMReleaseSdkSingletons();
    LMSocialHost::Clear();
    TermsSettings::Reset();
}

void LumeretPublisherSdk::StartOffers(const std::string& applicationId)
{
    // An empty host ends only the offers part. StartSession goes on with the publisher session.
    if (offersHost_.empty()) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                        "LumeretPublisherSdk: no \"Publisher offers host\" in the launch settings; the offers "
                        "session does not start");
        return;
    }
    // The host and application id are set before InitSessionWithDelegate starts the session that
    // uses them.
    OffersPrivateSession::Configure({offersHost_, applicationId, nullptr, OffersTelemetryHosts::OnHost(offersHost_)});
    // Landscape left and right: the game's orientations.
    if (!OfferSession::InitSessionWithDelegate(nullptr, "bubbles", 8 | 16))
        return;
    // The ready offers show over the game once the window is there: as
    // bubbles or as tiles.
    if (offersGUI_ == "bubbles")
        OffersGUI::Register();
    else
        LumeretOfferTiles::Register(&rootViewController_);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Offers] the offers show as %s",
                    offersGUI_ == "bubbles" ? "bubbles" : "tiles");
    // The GUI class is registered above before the controller is installed and any activation is
    // queued, because the controller makes its GUI from the registered class.
    OffersPrivateSession::SharedInstance().SetGUIController(std::make_unique<OffersGUIController>("bubbles"));
    ShowOffersWhenReady();
}

void LumeretPublisherSdk::ShowOffersWhenReady()
{
    // Called from both StartOffers and SetRootViewController; whichever comes second passes this
    // test and queues the activation.
    if (!rootViewController_ || !OffersPrivateSession::HasSharedInstance() ||
        !OffersPrivateSession::SharedInstance().IsSessionActive())
        return;
    // alive_ is the only strong owner, so the weak pointer expires once this object is destroyed.
    // The lambda must test it before touching any member through this.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive] {
        // The window or the session may have gone between the posting and this run, so both are
        // looked up again.
        if (alive.expired() || !rootViewController_ || !OffersPrivateSession::HasSharedInstance())
            return;
        OfferSession::ActivateUIInView(rootViewController_->GetView().get(), 0);
    });
}

bool LumeretPublisherSdk::StartSession(const PublisherSessionConfig& config)
{
    // The offers start before the checks below and do not depend on them. A false result from this
    // method can therefore still leave an offers session running.
    StartOffers(config.applicationId);
    if (!LaunchSettings::IsValidSecretKey(config.secretKey)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LumeretPublisherSdk: no valid publisher secret key in the launch settings; the "
                             "publisher session does not start");
        return false;
    }
    if (!LMSocialHost::Set(socialHost_)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "LumeretPublisherSdk: no usable \"Publisher social host\" in the launch settings; the "
                             "publisher session does not start");
        return false;
    }
    // strtod reads the longest leading number: "1.4.2" becomes 1.4, and an empty or wordy version
    // becomes 0.
    const double version = std::strtod(config.version.c_str(), nullptr);
    if (!LumeretCorvelSession::InitWithAppID(config.applicationId, nullptr, version, config.theme, config.secretKey))
        return false;
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists()) {
        // The signed achievement and score reports, and an analytics report
        // of this launch once the session's start-up has run.
        session->SetupBuffers();
        session->SetAnalyticsPostPath(kAnalyticsPath);
        // The session is looked up again inside the task instead of captured, since it may have
        // been released before the queue runs.
        MainQueue::Shared().Post([] {
            if (LMPrivateSession* started = LMPrivateSession::SharedInstanceIfExists())
                started->PostAnalyticsReport();
        });
    }
    ReadABConfiguration();
    // Set only after every failing return, and before the call below, which tests it.
    sessionStarted_ = true;
    ShowSocialPageWhenReady();
    return true;
}

void LumeretPublisherSdk::SetRootViewController(ViewController* controller)
{
    // Stored first because the terms gate, the tiles and the helpers below all read this member.
    // With null, the page, the offers view and the social UI are taken down, and the two calls at
    // the end return without effect.
    rootViewController_ = controller;
    if (!controller) {
        socialPageShell_.reset();
        if (OffersPrivateSession::HasSharedInstance())
            OffersPrivateSession::SharedInstance().DeactivateUI(true);
        LumeretSocialUI::Detach();
    }
    ShowSocialPageWhenReady();
    ShowOffersWhenReady();
}

void LumeretPublisherSdk::ShowSocialPageWhenReady()
{
    // The social UI needs only the session and the window; it is attached even when no social page
    // was asked for.
    if (sessionStarted_ && rootViewController_)
        LumeretSocialUI::Attach(*rootViewController_->GetView());
    if (socialPage_.empty() || !sessionStarted_ || !rootViewController_ || socialPageShell_)
        return;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive] {
        // Two requests can be queued before the first runs, for instance after two controller
        // changes. The second then finds the shell and leaves it.
        if (alive.expired() || socialPageShell_ || !rootViewController_)
            return;
        socialPageShell_ = std::make_unique<LumeretSocialPageShell>(*rootViewController_->GetView(), socialPage_);
    });
}

std::string LumeretPublisherSdk::DescribeAchievement(const std::string& identifier, double percent)
{
    return percent >= 100.0 ? AchievementDescriptions::Shared().Describe(identifier) : std::string();
}

void LumeretPublisherSdk::MirrorAchievement(const std::string& identifier, double percent,
                                            const std::string& description)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return;
    // A share on the way goes to the host as not obtained, leaving the
    // achievement's one popup for the moment it is earned.
    if (!(percent >= 100.0)) {
        if (LMAchievementBuffer* buffer = session->AchievementBuffer())
            buffer->PostAchievementState(identifier, false, std::string());
        return;
    }
    session->PostAchievement(identifier, true, description, false, std::string());
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] game achievement %s reported to the session: %s",
                    identifier.c_str(), description.empty() ? "(no words)" : description.c_str());
}

void LumeretPublisherSdk::MirrorScore(const std::string& category, int64_t value)
{
    // A double holds whole numbers exactly up to 2^53 (9007199254740992); a larger score may be
    // rounded.
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->PostLeaderboardResult(double(value), category, false, std::string(), false);
}

void LumeretPublisherSdk::ReadABConfiguration()
{
    // The configuration cached in the keychain is announced first; the
    // day's download (when due) follows through the fetch queue.
    LMGameSession& game = LMGameSession::SharedInstance();
    // The observer is added before fetching and downloads are switched on, so that the first
    // announcement is not missed. It captures nothing and looks the session up itself; a missing
    // "success" reads as false.
    NotificationCenter::Default().AddObserver(
        this, LMGameSession::kConfigurationUpdate, &game, [](const Notification& notification) {
            const LMGameSession* session = LMGameSession::SharedInstanceIfExists();
            const bool success = notification.userInfo.value("success", false);
            const auto& config = session ? session->GameConfig() : nullptr;
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] A/B configuration in use: %s (%s)",
                            config ? config->ConfigName().value_or("").c_str() : "none",
                            success ? "up to date" : "not updated");
        });
    game.SetEnableKeychainAccess(true);
    LMFetchManager::SharedInstance().StartFetching();
    game.SetDownloadConfigurationsEnabled(true);
}

void LumeretPublisherSdk::LockToOrientationList(const int* orientations, int count)
{
    // Copies count entries from the caller's array, so count must not exceed its length; 0 gives
    // an empty list.
    LumeretCorvelSession::LockToOrientationList(std::vector<int>(orientations, orientations + count));
}

void LumeretPublisherSdk::ActivateSetting(int setting, const char* value)
{
    // A null value becomes an empty LMValue, which differs from the string value made from "".
    LumeretCorvelSession::ActivateLumeretSetting(setting, value ? LMValue::String(value) : LMValue());
}

void LumeretPublisherSdk::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    LumeretCorvelSession::WillRotateToInterfaceOrientation(orientation, duration);
}

void LumeretPublisherSdk::DidRotateFromInterfaceOrientation(int orientation)
{
    LumeretCorvelSession::DidRotateFromInterfaceOrientation(orientation);
}

LumeretTerms* LumeretPublisherSdk::CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel)
{
    // The caller receives a raw pointer and owns the gate; this class keeps no record of it.
    return new LumeretTermsGate(delegate, preCOPPA, complianceLevel, &rootViewController_);
}
