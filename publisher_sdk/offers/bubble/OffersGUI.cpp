/*
 * Connects the offers session to bubbles on screen: it reads the theme's settings, lets a
 * scheduler decide which offers are due, and has the view controller show them. Session updates
 * and activated or closed offers lead into Decide, which runs the scheduler later instead of at
 * once; a request for the next offer goes to it directly. The scheduler works with identifiers, so
 * nextOffers_ carries the offer data from NextOffer to ReleaseOffer. Deferred work holds a shared
 * flag that the destructor clears, and work bound to a tick also a generation number that
 * RemoveView advances.
 */
#include "publisher_sdk/offers/bubble/OffersGUI.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/OffersPrivateSession.h"
#include "publisher_sdk/offers/bubble/BadgeNode.h"
#include "publisher_sdk/offers/bubble/BubbleClock.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleView.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/Texture.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"
#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewController.h"
#include "platform/views/ViewLayer.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// Passed to ReadWholeFile as the size limit for a theme's JSON file: 262,144 bytes.
constexpr size_t kMaxSettingsFileBytes = 256 * 1024;

bool IsTablet()
{
    // Whatever is not a phone takes the tablet's files and sizes.
    return DeviceInfo::Current().idiom != DeviceInfo::IDIOM_PHONE;
}

// The theme's settings file of that name for this device family.
std::optional<std::string> ThemeSettingsPath(const std::string& name)
{
    const std::shared_ptr<OfferTheme>& theme = OfferThemeManager::SharedInstance().ActiveTheme();
    if (!theme || !theme->Bundle())
        return std::nullopt;
    // Fixed names under the bundle: nothing from outside steers the path.
    const std::string path = *theme->Bundle() + (IsTablet() ? "/data/ipad/" : "/data/iphone/") + name + ".json";
    struct stat info {};
    // A directory or a missing file of that name counts as no settings file, so callers fall back
    // without trying to read it.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return path;
}

// The offers session's list, as the GUI sees it.
class SharedSessionList : public OffersGUISessionProtocol {
public:
    // These calls go straight to OfferGUISession and the class keeps no state, so GUIs made
    // without a session of their own share one list.
    OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& skip) override
    {
        return OfferGUISession::NextOfferDataFromListUsingFilter(skip);
    }
    size_t RemainingNewOffersToDisplay() override { return OfferGUISession::RemainingNewOffersToDisplay(); }
    bool HasOfferBeenDisplayed(const std::string& identifier) override
    {
        return OfferGUISession::HasOfferBeenDisplayed(identifier);
    }
    bool OfferDataAvailable() override { return OfferGUISession::OfferDataAvailable(); }
    bool AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& released) override
    {
        return OfferGUISession::AreOffersAvailableAndReadyInOrder(count, released);
    }
};

}  // namespace

void OffersGUI::Register()
{
    // The badge's node class is registered along with the factory, so it is known before the
    // factory can make a GUI that shows a badge.
    BadgeNode::Register();
    OffersGUIController::RegisterGUIClass(kClassName, [](const OfferConfigRef& config, const std::string& theme) {
        return std::unique_ptr<OfferGUIImplBase>(OfferGUIWithConfig(config, theme));
    });
}

void OffersGUI::Unregister()
{
    OffersGUIController::UnregisterGUIClass(kClassName);
}

std::unique_ptr<OffersGUI> OffersGUI::OfferGUIWithConfig(const OfferConfigRef& config, const std::string& theme)
{
    // The theme must be set first, because ThemeSettingsPath looks up its files in the active
    // theme.
    OfferThemeManager::SharedInstance().SetTheme(theme);
    BubbleDictionary settings = BubbleDictionary::object();
    // With no file, or one that does not parse to a dictionary, the settings stay an empty object,
    // and the config's switches below still apply.
    if (const std::optional<std::string> path = ThemeSettingsPath("offersgui"))
        if (std::optional<BubbleDictionary> read = OfferInitialisationDataFromFile(*path))
            settings = std::move(*read);
    // Written after the theme's file, so the config wins: a file with true and a config with false
    // give false. A switch the config leaves unset keeps the file's value.
    if (config && config->greyBackground)
        settings["backgroundLayerEnabled"] = *config->greyBackground;
    if (config && config->enableGreyBackgroundAfterAutoRelease)
        settings["enableGreyBackgroundAfterAutoRelease"] = *config->enableGreyBackgroundAfterAutoRelease;
    auto controller = std::make_unique<BubbleViewControllerOpenGLImpl>(settings);
    auto gui = std::make_unique<OffersGUI>(config, std::move(controller));
    // The bubble settings must be stored before RegisterBubbleClass, which takes the picture's
    // name from them to choose between textured and plainly drawn bubbles.
    gui->SetupOfferInitialisationData();
    RegisterBubbleClass(gui->OfferInitialisationData());
    TextureManager::SharedInstance().ParseProperties(settings);
    return gui;
}

// A null session is replaced by the shared list, so session_ can be used without a check. The
// clock installed at this moment is kept for the GUI's life, unless clock_ itself is replaced: the
// scheduler's function reads clock_ anew at each call.
OffersGUI::OffersGUI(const OfferConfigRef& config, std::unique_ptr<BubbleViewController> controller,
                     std::shared_ptr<OffersGUISessionProtocol> session)
    : offerConfig_(config), controller_(std::move(controller)),
      session_(session ? std::move(session) : std::make_shared<SharedSessionList>()),
      clock_([clock = BubbleClock::Installed()] { return clock->Now(); }),
      scheduler_(*this, BubbleReleaseScheduler::Settings{}, [this] { return clock_(); })
{
    // The scheduler starts with default settings and gets the real ones here, where the config
    // they are worked out from is in place.
    scheduler_.SetSettings(SchedulerSettings());
    NotificationCenter& centre = NotificationCenter::Default();
    // All four observers are registered under this object, so the destructor takes them off with a
    // single call. Their functions use this directly, without the alive flag, and so depend on
    // that removal.
    centre.AddObserver(this, BubbleNotices::kShowNextOffer, nullptr, [this](const Notification&) { ShowNextOffer(); });
    centre.AddObserver(this, BubbleNotices::kActivateOffer, nullptr, [this](const Notification&) { OfferActivated(); });
    centre.AddObserver(this, BubbleNotices::kCloseOffer, nullptr, [this](const Notification&) { OfferClosed(); });
    // Two forms are accepted: a dictionary with "offerId", or the bare identifier as a string. Any
    // other notice leaves the badge as it is.
    centre.AddObserver(this, BubbleNotices::kShowBadge, nullptr, [this](const Notification& notice) {
        // The offer's identifier, as the transition to the corner names it.
        if (const std::optional<std::string> offer = DictionaryString(notice.userInfo, "offerId"))
            UpdateBadgeNotificationForOffer(*offer);
        else if (notice.userInfo.is_string())
            UpdateBadgeNotificationForOffer(notice.userInfo.get<std::string>());
    });
}

OffersGUI::~OffersGUI()
{
    // Observers and timers go first, so that no notice or timer reaches a GUI half taken down. The
    // view is removed before the controller is reset, because it is fetched through the
    // controller.
    NotificationCenter::Default().RemoveObserver(this);
    for (LMTimer::Id timer : timers_)
        LMTimer::Invalidate(timer);
    *alive_ = false;
    if (controller_)
        controller_->Cleanup();
    if (auto* impl = dynamic_cast<BubbleViewControllerOpenGLImpl*>(controller_.get()))
        if (impl->GetBubbleView())
            impl->GetBubbleView()->RemoveFromSuperview();
    controller_.reset();
}

void OffersGUI::RegisterBubbleClass(const BubbleDictionary& bubbleSettings)
{
    const std::optional<std::string> image = DictionaryString(bubbleSettings, "image");
    // A missing "image" becomes an empty name, which ThemeHasImage refuses, so the bubbles are
    // then drawn too. The choice is made at registration; a theme set later needs a new
    // registration to change it.
    const bool drawn = !ThemeHasImage(image.value_or(""));
    if (drawn)
        BubbleLog("[OffersGUI] the theme has no bubble picture: the bubbles are drawn plain");
    BubbleNode::Register(BubbleOfferDirectory::Find, drawn);
}

bool OffersGUI::ThemeHasImage(const std::string& name)
{
    // One plain file name inside the theme's images folder.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || !OfferThemeManager::HasSharedInstance())
        return false;
    // The manager is asked for only after HasSharedInstance has said that there is one. Of the
    // names, "bubble_bg.png" gets this far, while "../a.png" and "b/a.png" were turned away above.
    const std::shared_ptr<OfferTheme>& theme = OfferThemeManager::SharedInstance().ActiveTheme();
    if (!theme || !theme->Bundle())
        return false;
    struct stat info {};
    const std::string path = *theme->Bundle() + "/images/" + name;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// --- settings ------------------------------------------------------------------------------------------

BubbleDictionary OffersGUI::DefaultBubbleSettings(bool tablet)
{
    // Used whole when the theme has no bubble file, and not merged with one that exists. A tablet
    // doubles the size (256 against 128) and the release speed (2000 against 1000). Several of the
    // floating values, such as 2.25 with 10.25 for the X wobble and 0.9 for the dampening, also
    // stand as member defaults in FloatingBubbleState.
    return BubbleDictionary{{"image", "bubble_bg.png"},
                            {"reflection", "bubble_fg.png"},
                            {"popSplashImage", "pop_splash.png"},
                            {"cornerHighlightImage", "bubble_highlight.png"},
                            {"reflectionsEnabled", true},
                            {"size", tablet ? 256.0 : 128.0},
                            {"speed", 30.0},
                            {"rotationRateZ", 4.0},
                            {"releaseSpeed", tablet ? 2000.0 : 1000.0},
                            {"releaseAngle", 45.0},
                            {"iconScale", 0.65},
                            {"cornerPulseIconEnabled", true},
                            {"cornerPulseIconTimer", 5.0},
                            {"cornerPulseIconCount", 2},
                            {"floatingPopMethod", 1},
                            {"floatingWobbleXAmplitude", 10.25},
                            {"floatingWobbleXFrequency", 2.25},
                            {"floatingWobbleYAmplitude", 8.75},
                            {"floatingWobbleYFrequency", 4.75},
                            {"collisionToNodeAmplitude", 5.0},
                            {"collisionToNodeFrequency", 50.0},
                            {"floatingSpeedDampen", 0.9},
                            {"floatingAngleChangeEnabled", true},
                            {"floatingAngleChange", 35.0},
                            {"floatingAngleChangeTime", 1.0}};
}

std::optional<BubbleDictionary> OffersGUI::OfferInitialisationDataFromFile(const std::string& path)
{
    std::string bytes;
    // An unread file and a file without a dictionary both give nullopt, but the warning is logged
    // for the second alone.
    if (!ServiceFiles::ReadWholeFile(path, bytes, kMaxSettingsFileBytes))
        return std::nullopt;
    std::optional<BubbleDictionary> read = OfferInitialisationDataFromBytes(bytes);
    if (!read)
        BubbleWarning("[OffersGUI] %s holds no settings dictionary", path.c_str());
    return read;
}

std::optional<BubbleDictionary> OffersGUI::OfferInitialisationDataFromBytes(const std::string& bytes)
{
    // With exceptions off, malformed JSON comes back as a discarded value, which is not an object.
    // So broken text and valid JSON of another kind, such as [1, 2], end in the same nullopt.
    BubbleDictionary read = BubbleDictionary::parse(bytes, nullptr, false);
    if (!read.is_object())
        return std::nullopt;
    return read;
}

void OffersGUI::SetupOfferInitialisationData()
{
    BubbleDictionary settings = DefaultBubbleSettings(IsTablet());
    if (const std::optional<std::string> path = ThemeSettingsPath("bubble")) {
        // Present: it replaces the defaults whole; unreadable: no settings.
        settings = OfferInitialisationDataFromFile(*path).value_or(BubbleDictionary::object());
    }
    // The file has been read and parsed by now, so those who ask for the settings wait no longer
    // than the move takes.
    std::lock_guard<std::mutex> guard(lock_);
    offerInitialisationData_ = std::move(settings);
}

BubbleDictionary OffersGUI::OfferInitialisationData() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made under the lock and belongs to the caller, which may add keys for one bubble
    // without changing the stored settings.
    return offerInitialisationData_;
}

uint32_t OffersGUI::MaximumNumberOfOffersToDisplay() const
{
    return offerConfig_ && offerConfig_->numberOfOffers ? *offerConfig_->numberOfOffers : 3;
}

uint32_t OffersGUI::NumberOfOffersToReleaseFromTheCorner() const
{
    const uint32_t count =
        offerConfig_ && offerConfig_->numberOfOffersCornerTap ? *offerConfig_->numberOfOffersCornerTap : 1;
    // A configured 0 is raised to 1, so a tap on the corner asks for at least one offer; an unset
    // value gives 1 as well.
    return count == 0 ? 1 : count;
}

uint32_t OffersGUI::NumberOfOffersToAutoRelease() const
{
    return offerConfig_ && offerConfig_->numberOfOffersAutoReleased ? *offerConfig_->numberOfOffersAutoReleased : 0;
}

bool OffersGUI::ReleaseOffersInOrder() const
{
    return offerConfig_ && offerConfig_->releaseOffersInOrder.value_or(false);
}

double OffersGUI::SizeScaleFactor() const
{
    return offerConfig_ && offerConfig_->bubbleSizeAdjust ? *offerConfig_->bubbleSizeAdjust : 1.0;
}

double OffersGUI::CornerOffsetScaleFactor() const
{
    return offerConfig_ && offerConfig_->cornerPositionAdjust ? *offerConfig_->cornerPositionAdjust : 1.0;
}

BubbleReleaseScheduler::Settings OffersGUI::SchedulerSettings() const
{
    // The values are matched to the fields by position, and the first three have the same type, so
    // swapping two would still compile. Without a config they are 0, 3, 1 and false.
    return {NumberOfOffersToAutoRelease(), MaximumNumberOfOffersToDisplay(), NumberOfOffersToReleaseFromTheCorner(),
            ReleaseOffersInOrder()};
}

// --- the GUI's life -------------------------------------------------------------------------------------

void OffersGUI::SetFrameInterval(int32_t interval)
{
    // A value outside 1 to 5 is ignored and the former interval stays. The check also keeps the
    // narrowing to uint8_t exact; otherwise 257 would arrive as 1.
    if (interval >= 1 && interval <= 5 && controller_)
        controller_->SetFrameInterval(uint8_t(interval));
}

void OffersGUI::SetUpdateMethod(int32_t method)
{
    if (method >= 0 && method <= 2 && controller_)
        controller_->SetUpdateMethod(uint8_t(method));
}

void OffersGUI::StartDrawingOnView(void* view)
{
    // The pointer is cast unchecked, so it must be a View or null. The host is not owned and has
    // to stay alive until RemoveView clears it.
    host_ = static_cast<View*>(view);
    auto* impl = dynamic_cast<BubbleViewControllerOpenGLImpl*>(controller_.get());
    if (host_ && impl && !impl->GetBubbleView()) {
        const Rect bounds = host_->Bounds();
        // The nodes learn the host's size before the view loads, so bubbles made from then on work
        // with the real bounds.
        BubbleNode::SetScreenSize(bounds.width, bounds.height);
        if (impl->LoadView(bounds.width, bounds.height)) {
            impl->GetBubbleView()->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH |
                                                       View::AUTORESIZE_FLEXIBLE_HEIGHT);
            host_->AddSubview(impl->GetBubbleView());
        }
    }
    // With no offer data yet nothing is scheduled here; OfferDataUpdatedWithConfig asks for a
    // decision when the data arrives.
    if (session_->OfferDataAvailable())
        Decide(0.0);
}

void OffersGUI::PauseDrawing()
{
    if (controller_)
        controller_->SetPaused(true);
}

void OffersGUI::ResumeDrawing()
{
    if (controller_)
        controller_->SetPaused(false);
}

void OffersGUI::DeactivateUIWithCallback(std::function<void()> callback)
{
    auto* impl = dynamic_cast<BubbleViewControllerOpenGLImpl*>(controller_.get());
    const std::shared_ptr<BubbleView> view = impl ? impl->GetBubbleView() : nullptr;
    if (!view) {
        // Posted instead of called, so that with or without a view the callback comes through the
        // main queue after this method has returned.
        MainQueue::Shared().Post(std::move(callback));
        return;
    }
    // The animation holds the view by shared pointer, so the fade can finish even if the GUI is
    // destroyed meanwhile. The completion ignores its flag, so the callback is also posted after a
    // fade reported as unfinished.
    ViewAnimator::Shared().Animate(
        0.0, kFadeOutSeconds, [view] { view->SetAlpha(0.0f); },
        [callback = std::move(callback)](bool) { MainQueue::Shared().Post(callback); });
}

void OffersGUI::RemoveView()
{
    if (auto* impl = dynamic_cast<BubbleViewControllerOpenGLImpl*>(controller_.get()))
        if (impl->GetBubbleView())
            impl->GetBubbleView()->RemoveFromSuperview();
    for (LMTimer::Id timer : timers_)
        LMTimer::Invalidate(timer);
    timers_.clear();
    // Decisions waiting for a tick carry the number current when they were made; after this step
    // it no longer matches and they do nothing when due.
    ++decisionGeneration_;
    host_ = nullptr;
}

void OffersGUI::OfferDataUpdatedWithConfig(const OfferConfigRef& config)
{
    // A null config keeps the present one, but a new decision is still asked for, since the list
    // of offers may have changed.
    if (config) {
        offerConfig_ = config;
        scheduler_.SetSettings(SchedulerSettings());
        if (controller_) {
            BubbleDictionary settings = BubbleDictionary::object();
            if (config->greyBackground)
                settings["backgroundLayerEnabled"] = *config->greyBackground;
            controller_->ParseProperties(settings);
        }
    }
    DetermineAgainLater();
}

ViewController* OffersGUI::OfferGUIViewControllerForModalView()
{
    // Null before drawing starts, after RemoveView, and while the host is in no layer; callers
    // must be ready for that.
    ViewLayer* layer = host_ ? host_->Layer() : nullptr;
    return layer ? &layer->RootViewController() : nullptr;
}

// --- releases --------------------------------------------------------------------------------------------

void OffersGUI::DetermineIfAnyOffersShouldBeDisplayed()
{
    // The scheduler holds its own settings, so they are worked out anew from the config before it
    // decides.
    scheduler_.SetSettings(SchedulerSettings());
    scheduler_.DetermineIfAnyOffersShouldBeDisplayed();
}

void OffersGUI::DetermineAgainLater()
{
    Decide(0.0);
}

void OffersGUI::DetermineLater(double seconds)
{
    Decide(seconds);
}

// Runs a decision later, in one of three ways: on a tick when the controller is paced, through the
// main queue for no delay, or with a timer. It never decides before returning, so a caller can
// finish its own work first.
void OffersGUI::Decide(double seconds)
{
    // Captured by value, because reading alive_ through this would touch a destroyed object. The
    // callbacks test it before they use any member.
    const std::shared_ptr<bool> alive = alive_;
    auto* impl = dynamic_cast<BubbleViewControllerOpenGLImpl*>(controller_.get());
    if (impl && impl->IsPaced()) {
        // At the first tick after this one's time plus the seconds.
        const double due = impl->CurrentTickTime() + std::max(seconds, 1e-6);
        impl->ScheduleAtTickTime(due, [this, alive, generation = decisionGeneration_] {
            if (*alive && generation == decisionGeneration_)
                DetermineIfAnyOffersShouldBeDisplayed();
        });
        return;
    }
    if (seconds <= 0.0) {
        MainQueue::Shared().Post([this, alive] {
            if (*alive)
                DetermineIfAnyOffersShouldBeDisplayed();
        });
        return;
    }
    // The id is kept so that RemoveView and the destructor can invalidate the timer.
    timers_.push_back(LMTimer::ScheduleOnce(seconds, [this, alive] {
        if (*alive)
            DetermineIfAnyOffersShouldBeDisplayed();
    }));
}

void OffersGUI::ShowNextOffer()
{
    // The badge goes before the release, so that one brought up as a result of the release is not
    // taken away again.
    RemoveBadgeNotification();
    scheduler_.SetSettings(SchedulerSettings());
    scheduler_.ShowNextOffer();
}

void OffersGUI::OfferActivated()
{
    // Nothing is released here; the scheduler looks again after the delay and judges by the
    // bubbles and offers there are then.
    DetermineLater(kActivatedDelay);
}

void OffersGUI::OfferClosed()
{
    DetermineLater(kClosedDelay);
}

uint32_t OffersGUI::NumberOfBubblesActive() const
{
    return controller_ ? controller_->NumberOfBubblesActive() : 0;
}

bool OffersGUI::OfferDataAvailable() const
{
    return session_->OfferDataAvailable();
}

std::optional<std::string> OffersGUI::NextOffer(const std::vector<std::string>& skip)
{
    const OfferDataRef offer = session_->NextOfferDataFromListUsingFilter(skip);
    if (!offer)
        return std::nullopt;
    // The scheduler is given the identifier alone, so the data is kept here until ReleaseOffer
    // asks for it. Fetching the same offer again overwrites its entry.
    nextOffers_[offer->Identifier()] = offer;
    return offer->Identifier();
}

bool OffersGUI::OffersReadyInOrder(uint32_t count, const std::vector<std::string>& released)
{
    return session_->AreOffersAvailableAndReadyInOrder(count, released);
}

void OffersGUI::ReleaseOffer(const std::string& identifier, double delay, bool cornerTap)
{
    const auto found = nextOffers_.find(identifier);
    // An identifier that NextOffer did not provide, or that was released already, is ignored; an
    // entry serves one release.
    if (found == nextOffers_.end())
        return;
    // The reference is copied out first, because erasing the entry destroys the one in the map.
    const OfferDataRef offer = found->second;
    nextOffers_.erase(found);
    BubbleDictionary settings = OfferInitialisationData();
    // The keys from here on go into this bubble's copy and replace the theme's values.
    // "tapToRelease" and "corner" are written only when they apply, so otherwise a value from the
    // theme's file stands.
    if (cornerTap)
        settings["tapToRelease"] = true;
    settings["introDelayTime"] = delay;
    if (cornerToDisplayFrom_)
        settings["corner"] = *cornerToDisplayFrom_;
    settings["sizeScaleFactor"] = SizeScaleFactor();
    settings["cornerOffsetScaleFactor"] = CornerOffsetScaleFactor();
    BubbleLog("[OffersGUI] offer %s released as a %s bubble after %.1f s", identifier.c_str(),
              cornerTap ? "corner" : "floating", delay);
    if (controller_)
        controller_->UpdateBubbleViewForOffer(offer, std::move(settings));
}

// --- the badge -----------------------------------------------------------------------------------------

void OffersGUI::UpdateBadgeNotificationForOffer(const std::string& identifier)
{
    const uint32_t active = NumberOfBubblesActive();
    // The places left plus one, cut down to the number of new offers: with 3 allowed and 1 active
    // it is 3, and 2 new offers make it 2. With 4 active it is 0 and no badge appears.
    uint32_t count = MaximumNumberOfOffersToDisplay() - active + 1;
    const size_t fresh = session_->RemainingNewOffersToDisplay();
    // The cast loses nothing, since a number below count fits in uint32_t.
    if (fresh < count)
        count = uint32_t(fresh);
    // An offer that has already been displayed brings up no badge, even while other new ones
    // remain.
    if (count == 0 || session_->HasOfferBeenDisplayed(identifier) || !controller_)
        return;
    BubbleDictionary badge{{"identifier", "update"}, {"text", std::to_string(count)}};
    if (cornerToDisplayFrom_)
        badge["corner"] = *cornerToDisplayFrom_;
    controller_->UpdateBadgeNotificationWithDictionary(badge);
}

void OffersGUI::RemoveBadgeNotification()
{
    if (controller_)
        controller_->RemoveBadgeNotification();
}
