/*
 * Keeps one table screen on display between the skinned bars and moves it along a URL history.
 * ViewAddedToWindow picks the signed-in or signed-out look and pushes the first page. From then on
 * tab presses, the back button, dialogs, picked images and SMS reports change the page through
 * PushView, which records the URL, builds the screen and either shows it at once or slides it in.
 * During a slide the old screen stays primary and the new one is the incoming screen;
 * AnimationDidStop swaps them. uiHasBeenActivated_ (signed in) and statusBarSkin_ decide which
 * bars exist and where, so both must be set before the bars are built.
 */
#include "publisher_sdk/screens/LMGlobalNavController.h"

#include "publisher_sdk/screens/LMBlockUIViewController.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMRedirectViewController.h"
#include "publisher_sdk/screens/LMSessionQueries.h"
#include "publisher_sdk/screens/LMSessionUI.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ImageView.h"
#include "platform/views/View.h"

#include <cmath>
#include <thread>

using nlohmann::json;

namespace {

constexpr const char* kReachabilityChanged = "LumeretNetworkReachabilityChangedNotification";

bool SkinHasItem(const json& skin, const std::string& id)
{
    return LMThemeLookups::ItemForId(id, &skin) != nullptr;
}

json LoadSkin(const char* name)
{
    // A skin that the theme does not have becomes an empty object, so the bars and the tab lookups
    // get valid JSON and simply find no items in it.
    const json* skin = LMTheming::SharedInstance().GetSkinDescription(name, false);
    return skin ? *skin : json::object();
}

std::string RelativeName(const std::string& url)
{
    // rfind with position 0 is a "starts with" test. A URL under the social root loses that
    // prefix, for example root + "splash.luid" gives "splash.luid"; a URL from elsewhere comes
    // back whole. Used for the log and the stack text, not for requests.
    const std::string root = LMSocialHost::SocialRoot();
    return url.rfind(root, 0) == 0 ? url.substr(root.size()) : url;
}

// The turn of an orientation's transform (2 upside down, 3 and 4 the landscapes).
double AngleOfOrientation(int orientation)
{
    // Upright (1) and unknown values turn by nothing.
    switch (orientation) {
    case 2: return kPi;
    case 3: return kPi / 2;
    case 4: return -kPi / 2;
    default: return 0.0;
    }
}

LMContactsConsent*& ContactsConsent()
{
    // One pointer shared by all shells, kept in a function so that it can be set before any shell
    // exists. It is not owned here.
    static LMContactsConsent* consent = nullptr;
    return consent;
}

}  // namespace

void LMGlobalNavController::SetContactsConsent(LMContactsConsent* consent)
{
    // PushView hands the pointer to the screens it creates from now on; a screen already on
    // display keeps the one it was given.
    ContactsConsent() = consent;
}

// selectedTabId_ is copied from the member, because the parameter has already been moved from.
// Members are initialised in the order of their declaration, so defaultTabId_ has to be declared
// before selectedTabId_.
LMGlobalNavController::LMGlobalNavController(std::string defaultTabId, const std::optional<std::string>& url,
                                             bool loginRequired)
    : defaultTabId_(std::move(defaultTabId)), selectedTabId_(defaultTabId_)
{
    // The launch URL waits in one of two slots: the main one for the signed-in navigation, even if
    // that starts only after a login, the basic one for the first page whatever the look.
    // ViewAddedToWindow and ActivateGlobalNavUiAsGuest empty a slot when they use it.
    if (loginRequired) {
        launchUrlStringMainNav_ = url;
    } else {
        launchUrlStringBasicNav_ = url;
        // Starting without a URL, or with a logout link, marks this as the day's first activation.
        // ViewAddedToWindow then takes the signed-out branch even with a valid login cookie,
        // unless the network is unreachable.
        if (!url || url->find("logout") != std::string::npos)
            if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
                login->SetIsFirstUiActivationToday(true);
    }
    NotificationCenter::Default().AddObserver(this, kReachabilityChanged, nullptr, [this](const Notification&) {
        if (IsViewLoaded())
            GetView()->SetNeedsDisplay();
    });
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(defaultTabId_));
}

LMGlobalNavController::~LMGlobalNavController()
{
    *alive_ = false;
    NotificationCenter::Default().RemoveObserver(this);
    // The slide ends before the screens are gathered below, as its completion moves the incoming
    // screen into the primary slot.
    if (animation_)
        ViewAnimator::Shared().Cancel(animation_);
    for (auto* screen : {primaryViewController_.get(), incomingViewController_.get()})
        if (screen) {
            // The screens hold a plain pointer to this shell. WillDealloc cuts it, since another
            // owner may keep a screen alive for longer than the shell.
            screen->WillDealloc();
            screen->GetView()->RemoveFromSuperview();
        }
    if (modalViewController_) {
        modalViewController_->SetDelegate(nullptr);
        if (modalViewController_->GetView())
            modalViewController_->GetView()->RemoveFromSuperview();
    }
    if (smsViewController_)
        smsViewController_->ClearDelegate();
    // The view tree shares ownership of the bars, so a bar can outlast the shell and must not
    // report to it any more.
    for (LMSkinnedView* bar : AllBars())
        bar->SetDelegate(nullptr);
}

// --- frames --------------------------------------------------------------------------------------------------

Rect LMGlobalNavController::ContentRect(bool landscape, bool statusBarSkin, bool keyboardOut)
{
    // The page is a 320 by 320 square and the bars fill the rest. Upright they start at y = 320.
    // In landscape the page starts after the 160 wide navigation bar, or with the status-bar skin
    // after the 115 wide status bar, where it ends at 115 + 320 = 435, the left edge of the 45
    // wide strip. With the keyboard out only the height shrinks.
    if (!landscape)
        return {0, 0, 320, keyboardOut ? 265.0f : 320.0f};
    return {statusBarSkin ? 115.0f : 160.0f, 0, 320, keyboardOut ? 159.0f : 320.0f};
}

Rect LMGlobalNavController::RectForBeforeAnimation(int animation, bool landscape, bool statusBarSkin)
{
    // Where the incoming page starts: 2 comes from below, 3 from the left, 1 and other values from
    // the right. For 0 and 4 it is already at rest: 0 does not slide, and with 4 the old page
    // moves away and uncovers it.
    const float restX = landscape ? (statusBarSkin ? 115.0f : 160.0f) : 0.0f;
    switch (animation) {
    case 0:
    case 4: return {restX, 0, 320, 320};
    case 2: return landscape ? Rect{160, 320, 320, 320} : Rect{0, 320, 320, 320};
    case 3: return landscape ? Rect{-160, 0, 320, 320} : Rect{-320, 0, 320, 320};
    default: return landscape ? Rect{480, 0, 320, 320} : Rect{320, 0, 320, 320};
    }
}

Rect LMGlobalNavController::RectForAfterAnimation(int animation, bool landscape, bool statusBarSkin)
{
    // The end frame belongs to the view that moves. With 4 that is the outgoing page, which leaves
    // past the right edge of the portrait page or landscape space; otherwise it is the incoming
    // page arriving at its resting place.
    const float restX = landscape ? (statusBarSkin ? 115.0f : 160.0f) : 0.0f;
    if (animation == 4)
        return landscape ? Rect{480, 0, 320, 320} : Rect{320, 0, 320, 320};
    return {restX, 0, 320, 320};
}

float LMGlobalNavController::ScreenRotation()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return 0.0f;
    // The angle still to be turned is that of the session's transform, read with atan2(b, a), less
    // the turn the status bar's orientation already accounts for. Both at -pi/2 give 0, so the
    // view is not turned twice.
    const LMAffineTransform transform = session->WorkaroundTransformForCurrentDeviceOrientation();
    double angle = std::atan2(double(transform.b), double(transform.a)) -
                   AngleOfOrientation(DeviceInfo::Current().statusBarOrientation);
    // Brings the angle into the range above -pi up to pi. For example -pi/2 less pi is -3pi/2 and
    // becomes pi/2. The small tolerance makes a half turn come out as +pi rather than flip its
    // sign through rounding, and the last step turns a tiny remainder into exactly 0.
    while (angle > kPi + 1e-6)
        angle -= 2 * kPi;
    while (angle < -kPi + 1e-6)
        angle += 2 * kPi;
    return std::fabs(angle) < 1e-6 ? 0.0f : float(angle);
}

bool LMGlobalNavController::Landscape() const
{
    const int orientation = LMSessionQueries::CurrentOrientation();
    return orientation == 3 || orientation == 4;
}

// --- building the view -------------------------------------------------------------------------------------

void LMGlobalNavController::LoadView()
{
    ObserveLinks();
    // Read once per loaded view. Bar frames, slide frames and the choice of back button bars all
    // follow this flag, so it has to be known before the first bar is made.
    statusBarSkin_ = LMThemeLookups::StatusBarSkinInTheme();
    const bool landscape = Landscape();
    const Rect space = landscape ? Rect{0, 0, 480, 320} : Rect{0, 0, 320, 480};
    auto root = std::make_shared<View>(space);
    root->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN | View::AUTORESIZE_FLEXIBLE_RIGHT_MARGIN |
                              View::AUTORESIZE_FLEXIBLE_TOP_MARGIN | View::AUTORESIZE_FLEXIBLE_BOTTOM_MARGIN);
    // Clipping hides what lies outside the current space: the other orientation's banner, which is
    // never hidden itself, and pages waiting beyond an edge, such as x = -320 or x = 480.
    root->SetClipsToBounds(true);
    root->SetRotation(ScreenRotation());
    if (!LMThemeLookups::BackgroundImageInTheme()) {
        root->SetBackgroundColor(LMThemeLookups::MasterTableBackgroundColour());
    } else {
        // Added first, so it lies under the pages and bars. Its image is set later by
        // SetBackgroundImage, because it depends on whether the signed-in look is in use. Without
        // a theme image imageView_ stays null and SetBackgroundImage does nothing.
        imageView_ = std::make_shared<ImageView>(Rect{0, 0, space.width, space.height});
        imageView_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
        root->AddSubview(imageView_);
    }
    SetView(root);
}

void LMGlobalNavController::ViewAddedToWindow()
{
    // The start runs once. A second run would register the observers again and push another first
    // page on the history.
    if (started_)
        return;
    started_ = true;
    // The result is dropped: the call makes sure that LoadView has run, so the root view and
    // statusBarSkin_ are there for the bars built below.
    GetView();
    NotificationCenter& centre = NotificationCenter::Default();
    // The handler gets the user info alone, so FetchUpdateNotification tells the fetches apart by
    // their URL.
    centre.AddObserver(this, std::string(), &LMFetchManager::SharedInstance(),
                       [this](const Notification& n) { FetchUpdateNotification(n.userInfo); });
    // Only the primary screen is resized here. A screen still sliding in gets the right height
    // from AnimationDidStop, which reads keyboardIsOut_.
    centre.AddObserver(this, LMSkinnedView::kKeyboardWillAppear, nullptr, [this](const Notification&) {
        keyboardIsOut_ = true;
        if (primaryViewController_)
            primaryViewController_->GetView()->SetFrame(ContentRect(Landscape(), statusBarSkin_, true));
    });
    centre.AddObserver(this, LMSkinnedView::kKeyboardWillDisappear, nullptr, [this](const Notification&) {
        keyboardIsOut_ = false;
        if (primaryViewController_)
            primaryViewController_->GetView()->SetFrame(ContentRect(Landscape(), statusBarSkin_, false));
    });

    LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    NetworkReachability* reachability = session ? session->GetReachability() : nullptr;
    const bool unreachable = reachability && reachability->CurrentStatus() == NetworkReachability::NOT_REACHABLE;
    // An unreachable network counts as signed in, whatever the cookie or the day's first
    // activation say, and even without a login handler. When no reachability object exists the
    // network is taken as reachable.
    const bool signedIn = (login && !login->IsFirstUiActivationToday() && login->HasValidLoginCookie()) || unreachable;
    std::string first;
    if (signedIn) {
        // Set before the look is built, as ShowBarsForOrientation reads it to decide whether the
        // navigation bars show.
        uiHasBeenActivated_ = true;
        UseSignedInLook();
        LMFetchManager::SharedInstance().AttemptToPrefetchTabs();
        if (launchUrlStringMainNav_) {
            first = *launchUrlStringMainNav_;
            launchUrlStringMainNav_.reset();
        } else if (launchUrlStringBasicNav_) {
            first = *launchUrlStringBasicNav_;
            launchUrlStringBasicNav_.reset();
        } else {
            // An unknown tab, or one without a link, leaves this empty, and the splash page is
            // opened instead further down.
            first = TabUrlStringForTabId(defaultTabId_).value_or(std::string());
        }
        LoadUiDescription();
    } else {
        // The mark is used up here, so a later start with a valid cookie can go straight to the
        // signed-in look.
        if (login)
            login->SetIsFirstUiActivationToday(false);
        UseSignedOutLook();
        if (launchUrlStringBasicNav_) {
            first = *launchUrlStringBasicNav_;
            launchUrlStringBasicNav_.reset();
        } else {
            // The default tab's page is kept for after the login: ActivateGlobalNavUiAsGuest opens
            // it first. It is looked up in the signed-in skin, because the bars now installed
            // carry the signed-out one.
            if (!launchUrlStringMainNav_) {
                const json global = LoadSkin("globalnav_portrait");
                const json* item = LMThemeLookups::ItemForId(defaultTabId_, &global);
                if (item && (*item)["href"].is_string())
                    launchUrlStringMainNav_ = LMSocialHost::SocialRoot() + (*item)["href"].get<std::string>();
            }
            first = LMSocialHost::SocialRoot() + "splash.luid";
            RequestSplashScreenBanner();
        }
        // The signed-out bars' texts come from the navigation page too.
        LoadUiDescription();
    }
    SetBackgroundImage();
    if (first.empty())
        first = LMSocialHost::SocialRoot() + "splash.luid";
    PushView(MakePage(first), defaultTabId_, 0, false);
    // Set after the push, since PushView clears it. While it holds, a page that fails to load
    // closes the whole UI, as there is nothing to go back to.
    isFirstPageOfSession_ = true;
}

std::shared_ptr<LMSkinnedView> LMGlobalNavController::MakeBar(const json& skin, const Rect& frame)
{
    // Without a navigation page that has data the bar starts with a null element;
    // FetchUpdateNotification fills it in when the page arrives. Otherwise the bar gets its own
    // copy of the page's element.
    LMElementRef element;
    if (currentUIDescription_ && currentUIDescription_->DataAvailable())
        if (const json* flat = currentUIDescription_->FlatUIElement())
            element = std::make_shared<json>(*flat);
    auto bar = std::make_shared<LMSkinnedView>(element, skin, frame, nullptr, true);
    bar->SetDelegate(this);
    bar->SetBadgesEnabled(true);
    bar->SetDepressedButton(selectedTabId_);
    return bar;
}

void LMGlobalNavController::DropBars(std::shared_ptr<LMSkinnedView>& portrait,
                                     std::shared_ptr<LMSkinnedView>& landscape)
{
    // Takes the members by reference and leaves them null, so AllBars skips them. The delegate
    // goes first, because a bar may live on elsewhere for a while.
    for (std::shared_ptr<LMSkinnedView>* bar : {&portrait, &landscape})
        if (*bar) {
            (*bar)->SetDelegate(nullptr);
            (*bar)->RemoveFromSuperview();
            bar->reset();
        }
}

std::vector<LMSkinnedView*> LMGlobalNavController::AllBars() const
{
    // The pointers are borrowed: they hold until the next DropBars, so they are to be used at once
    // and not stored.
    std::vector<LMSkinnedView*> bars;
    for (const auto* bar : {&portraitNavBar_, &landscapeNavBar_, &portraitStatusBar_, &landscapeStatusBar_,
                            &portraitBanner_, &landscapeBanner_})
        if (*bar)
            bars.push_back(bar->get());
    return bars;
}

// The bars that carry the back button: the status bars with the status-bar skin, else the navigation bars.
std::vector<LMSkinnedView*> LMGlobalNavController::BackButtonBars() const
{
    std::vector<LMSkinnedView*> bars;
    const auto& portrait = statusBarSkin_ ? portraitStatusBar_ : portraitNavBar_;
    const auto& landscape = statusBarSkin_ ? landscapeStatusBar_ : landscapeNavBar_;
    // Both bars or none, the portrait bar first: SetBackButtonDisabled reads the state of the pair
    // from the front one.
    if (portrait && landscape)
        bars = {portrait.get(), landscape.get()};
    return bars;
}

void LMGlobalNavController::UseSignedInLook()
{
    // Callers set uiHasBeenActivated_ to true beforehand; with the status-bar skin the new
    // navigation bars would otherwise stay hidden.
    UseNavBar("globalnav_portrait", "globalnav_landscape");
    if (statusBarSkin_) {
        UseStatusBar("globalstatusbar_portrait", {0, 320, 320, 115}, "globalstatusbar_landscape");
        // The navigation bar now takes the banner's strip (y = 435, 45 high), under a status bar
        // of 115: 320 + 115 + 45 = 480.
        DropBars(portraitBanner_, landscapeBanner_);
    }
}

void LMGlobalNavController::UseSignedOutLook()
{
    if (!statusBarSkin_) {
        UseNavBar("basicnav_portrait", "basicnav_landscape");
        return;
    }
    // The navigation bars' skins stay the signed-out ones (tab lookups); the bars themselves are not shown.
    UseNavBar("basicnav_portrait", "basicnav_landscape");
    // The portrait status bar is 160 high here and reaches down to 480. The banner is added after
    // it and covers its last 45, which is why the order of these calls matters.
    UseStatusBar("basicstatusbar_portrait", {0, 320, 320, 160}, "basicstatusbar_landscape");
    UseBanner("basicnav_portrait", "basicnav_landscape");
    ShowBarsForOrientation();
}

void LMGlobalNavController::SetBarBackground(LMSkinnedView& bar)
{
    // Clear, so that the root's background image shows through; without an image the bar takes the
    // same colour as the root.
    bar.SetBackgroundColor(LMThemeLookups::BackgroundImageInTheme() ? Color::Clear()
                                                                    : LMThemeLookups::MasterTableBackgroundColour());
}

void LMGlobalNavController::UseStatusBar(const char* portraitSkin, const Rect& portraitRect, const char* landscapeSkin)
{
    DropBars(portraitStatusBar_, landscapeStatusBar_);
    statusBarPortraitSkin_ = LoadSkin(portraitSkin);
    statusBarLandscapeSkin_ = LoadSkin(landscapeSkin);
    landscapeStatusBar_ = MakeBar(statusBarLandscapeSkin_, {0, 0, 115, 320});
    portraitStatusBar_ = MakeBar(statusBarPortraitSkin_, portraitRect);
    for (LMSkinnedView* bar : {portraitStatusBar_.get(), landscapeStatusBar_.get()}) {
        // MakeBar turns badges on for the navigation bars; the status bars go without.
        bar->SetBadgesEnabled(false);
        SetBarBackground(*bar);
    }
    GetView()->AddSubview(portraitStatusBar_);
    GetView()->AddSubview(landscapeStatusBar_);
    ShowBarsForOrientation();
}

void LMGlobalNavController::UseBanner(const char* portraitSkin, const char* landscapeSkin)
{
    DropBars(portraitBanner_, landscapeBanner_);
    bannerPortraitSkin_ = LoadSkin(portraitSkin);
    bannerLandscapeSkin_ = LoadSkin(landscapeSkin);
    // Each lies outside the other orientation's space: never hidden.
    landscapeBanner_ = MakeBar(bannerLandscapeSkin_, {435, 0, 45, 320});
    portraitBanner_ = MakeBar(bannerPortraitSkin_, {0, 435, 320, 45});
    for (LMSkinnedView* bar : {portraitBanner_.get(), landscapeBanner_.get()}) {
        bar->SetBadgesEnabled(false);
        SetBarBackground(*bar);
    }
    GetView()->AddSubview(portraitBanner_);
    GetView()->AddSubview(landscapeBanner_);
}

void LMGlobalNavController::UseNavBar(const char* portraitSkin, const char* landscapeSkin)
{
    DropBars(portraitNavBar_, landscapeNavBar_);
    // The portrait skin is kept as a member because SkinHasItem and TabUrlStringForTabId look tabs
    // up in it, also while the bars themselves are hidden.
    navBarPortraitSkin_ = LoadSkin(portraitSkin);
    navBarLandscapeSkin_ = LoadSkin(landscapeSkin);
    // With the status-bar skin the navigation bar is a 45 wide strip at the far edge, next to the
    // page; without it the bar fills the whole 160 beside or below the page.
    landscapeNavBar_ = MakeBar(navBarLandscapeSkin_, statusBarSkin_ ? Rect{435, 0, 45, 320} : Rect{0, 0, 160, 320});
    portraitNavBar_ = MakeBar(navBarPortraitSkin_, statusBarSkin_ ? Rect{0, 435, 320, 45} : Rect{0, 320, 320, 160});
    GetView()->AddSubview(portraitNavBar_);
    GetView()->AddSubview(landscapeNavBar_);
    ShowBarsForOrientation();
}

void LMGlobalNavController::ShowBarsForOrientation()
{
    const bool landscape = Landscape();
    // With the status-bar skin the signed-out look has no navigation bars on screen.
    const bool navBars = !statusBarSkin_ || uiHasBeenActivated_;
    if (landscapeNavBar_)
        landscapeNavBar_->SetHidden(!landscape || !navBars);
    if (portraitNavBar_)
        portraitNavBar_->SetHidden(landscape || !navBars);
    if (landscapeStatusBar_)
        landscapeStatusBar_->SetHidden(!landscape);
    if (portraitStatusBar_)
        portraitStatusBar_->SetHidden(landscape);
}

void LMGlobalNavController::SetBackgroundImage()
{
    if (imageView_)
        imageView_->SetImage(LMThemeLookups::GetBackgroundImageForTheme(uiHasBeenActivated_));
}

void LMGlobalNavController::SetDepressedTab(const std::string& tabId)
{
    // Changes the mark on the existing bars only. selectedTabId_ is left to the callers, and bars
    // made later take their mark from it.
    for (auto* bar : {portraitNavBar_.get(), landscapeNavBar_.get()})
        if (bar) {
            bar->SetDepressedButton(tabId);
            bar->SetNeedsDisplay();
        }
}

// --- navigation ----------------------------------------------------------------------------------------------

void LMGlobalNavController::ActivateGlobalNavUiAsGuest(bool, const std::string&, const std::optional<std::string>& url)
{
    // The old page leaves both the screen and the history before the new look is built, so that
    // back cannot lead to it.
    SetPrimaryViewControllerNil();
    RemoveLastUrlHistoryItem();
    uiHasBeenActivated_ = true;
    UseSignedInLook();
    SetBackgroundImage();
    // A default tab that the signed-in skin does not have is replaced for good, also for later
    // activations.
    if (!SkinHasItem(navBarPortraitSkin_, defaultTabId_))
        defaultTabId_ = "profiletab";
    std::optional<std::string> first;
    // The kept launch URL wins over the one passed in, and that one over the default tab's page.
    if (launchUrlStringMainNav_) {
        first = launchUrlStringMainNav_;
        launchUrlStringMainNav_.reset();
    } else if (url && !url->empty()) {
        // A link without a scheme is relative: "profile.luid" becomes the social root followed by
        // "profile.luid". One that contains "://" is used as it is.
        first = url->find("://") == std::string::npos ? LMSocialHost::SocialRoot() + *url : *url;
    } else {
        first = TabUrlStringForTabId(defaultTabId_);
    }
    LMDebugLog("[LMGlobalNavController] signed-in navigation on %s", defaultTabId_.c_str());
    if (first && !defaultTabId_.empty()) {
        selectedTabId_ = defaultTabId_;
        PushView(MakePage(*first), defaultTabId_, 0, false);
    }
    // Not lazy: the bars have just been rebuilt, so both are set and redrawn without asking for
    // their state.
    SetBackButtonDisabled(true, false);
    LoadUiDescription();
}

void LMGlobalNavController::ActivateBasicNavUiWithTab(bool, const std::optional<std::string>& url)
{
    const std::string first = url.value_or(LMSocialHost::SocialRoot() + "logout");
    SetPrimaryViewControllerNil();
    RemoveLastUrlHistoryItem();
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // The data is cleared and the fetching stopped before the new page is pushed; the timer below
    // starts the queue again 0.1 seconds later, if the shell still exists.
    fetch.ClearDataWithCompleteClean(true);
    fetch.StopFetching();
    // Has to come before UseSignedOutLook, which with the status-bar skin hides the navigation
    // bars on the strength of this flag.
    uiHasBeenActivated_ = false;
    UseSignedOutLook();
    SetBackgroundImage();
    PushView(MakePage(first), defaultTabId_, 0, false);
    // Makes the next start of a shell begin signed out too.
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->SetIsFirstUiActivationToday(true);
    SetBackButtonDisabled(false, false);
    std::weak_ptr<bool> alive = alive_;
    LMTimer::ScheduleOnce(0.1, [alive] {
        if (!alive.expired())
            LMFetchManager::SharedInstance().StartFetching();
    });
}

void LMGlobalNavController::LoadUiDescription()
{
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // The first call creates the navigation page and queues it only when it has no data yet or may
    // change; later calls queue the same page again in any case. The bars take over the result in
    // FetchUpdateNotification.
    if (currentUIDescription_) {
        fetch.QueueServerDataForFetch(currentUIDescription_, 400, 0);
        return;
    }
    currentUIDescription_ = MakePage(LMSocialHost::SocialRoot() + "globalnav.luid");
    if (!currentUIDescription_->DataAvailable() || currentUIDescription_->IsCacheControlMutable())
        fetch.QueueServerDataForFetch(currentUIDescription_, 1, 0);
}

std::optional<std::string> LMGlobalNavController::TabUrlStringForTabId(const std::string& tabId) const
{
    // Looks in the skin now installed, then in the signed-in one, which matters while the
    // signed-out skin is in use. A tab found in the installed skin without a text "href" gives no
    // URL; the other skin is not tried for it.
    const json* item = LMThemeLookups::ItemForId(tabId, &navBarPortraitSkin_);
    if (!item) {
        const json global = LoadSkin("globalnav_portrait");
        item = LMThemeLookups::ItemForId(tabId, &global);
        if (item && (*item)["href"].is_string())
            return LMSocialHost::SocialRoot() + (*item)["href"].get<std::string>();
        return std::nullopt;
    }
    if (!(*item).contains("href") || !(*item)["href"].is_string())
        return std::nullopt;
    return LMSocialHost::SocialRoot() + (*item)["href"].get<std::string>();
}

Point LMGlobalNavController::GetCurrentRowOffset() const
{
    return primaryViewController_ ? primaryViewController_->Table().ContentOffset() : Point();
}

void LMGlobalNavController::PushView(const std::shared_ptr<LMUIDescription>& page,
                                     const std::optional<std::string>& tabId, int animation, bool noStackPush)
{
    if (!page)
        return;
    isFirstPageOfSession_ = false;
    if (animation_) {
        // A running slide ends now: its page becomes the primary one.
        const ViewAnimator::Id running = animation_;
        // Cleared before the call, since the slide's completion also changes animation_ and swaps
        // the screens.
        animation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    // Without a tab id, as for back and reloads, the mark stays where it is. A tab unknown to the
    // skin falls back to "profiletab", then "splashtab": a skin with only "splashtab" marks that
    // one. selectedTabId_ is not touched.
    if (tabId && (!statusBarSkin_ || uiHasBeenActivated_)) {
        std::string tab = *tabId;
        if (!SkinHasItem(navBarPortraitSkin_, tab))
            tab = SkinHasItem(navBarPortraitSkin_, "profiletab")  ? "profiletab"
                  : SkinHasItem(navBarPortraitSkin_, "splashtab") ? "splashtab"
                                                                  : "profiletab";
        SetDepressedTab(tab);
    }
    // Replaces the last entry instead of adding one: with A > B, pushing C this way leaves A > C,
    // so back leads to A.
    if (noStackPush && UrlHistoryCount() > 0)
        RemoveLastUrlHistoryItem();
    // For the forward slides the page being left stores its scroll position in its own entry,
    // before the new URL is added behind it. Going back (0 or 4) must not do this: its entry is
    // already removed, and the position would land on another page.
    if (animation >= 1 && animation <= 3)
        UpdatePreviousUrlHistoryItemWithOffset(GetCurrentRowOffset());
    AddUrlHistoryItemWithUrl(page->Url());
    // Signed in, the first page has nothing to go back to. Signed out the button stays enabled,
    // because there it closes the UI.
    const bool disable = uiHasBeenActivated_ && UrlHistoryCount() == 1;
    SetBackButtonDisabled(disable, disable);
    LMFormModelRef model = FormModelForUrl(page->Url(), true);

    // A screen still in the incoming slot is cut off from the shell and taken out of the view tree
    // before the slot is used again.
    if (incomingViewController_) {
        incomingViewController_->WillDealloc();
        incomingViewController_->GetView()->RemoveFromSuperview();
    }
    const bool landscape = Landscape();
    incomingViewController_ = std::make_shared<LMGenericTableViewController>(page, model, this, "", "", false);
    incomingViewController_->SetContactsConsent(ContactsConsent());
    const std::shared_ptr<View>& incoming = incomingViewController_->GetView();
    incoming->SetFrame(RectForBeforeAnimation(animation, landscape, statusBarSkin_));
    View& root = *GetView();
    // The new page goes in at the old one's index, which puts it directly beneath, so that the old
    // page uncovers it as it slides away. If the old view is not among the subviews, the index
    // ends at their count.
    if (animation == 4 && primaryViewController_) {
        const auto& subviews = root.Subviews();
        size_t index = 0;
        for (; index < subviews.size(); ++index)
            if (subviews[index] == primaryViewController_->GetView())
                break;
        root.InsertSubview(incoming, index);
    } else {
        root.AddSubview(incoming);
    }
    // The bars are added again after the page so that they stay above it, and a page sliding in
    // from their side comes out from behind them. The banners come last, since they overlap the
    // status bar.
    for (const std::shared_ptr<LMSkinnedView>& bar : {portraitNavBar_, landscapeNavBar_, portraitStatusBar_,
                                                      landscapeStatusBar_, portraitBanner_, landscapeBanner_})
        if (bar)
            root.AddSubview(bar);
    LMDebugLog("[LMGlobalNavController] push %s (animation %d, history %zu)", RelativeName(page->Url()).c_str(),
               animation, UrlHistoryCount());
    if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
        ui->NotifyStackChanged(DumpStack());

    // Without a slide the swap is finished on return, so a caller finds the new screen in the
    // primary slot; with a slide it is in the incoming slot until AnimationDidStop.
    if (animation == 0) {
        SetPrimaryViewControllerNil();
        primaryViewController_ = std::move(incomingViewController_);
        return;
    }
    // Expires when the shell's alive_ is destroyed. The callbacks test it before they touch any
    // member, as the animator may call them later than that.
    std::weak_ptr<bool> alive = alive_;
    const Rect end = RectForAfterAnimation(animation, landscape, statusBarSkin_);
    LMGenericTableViewController* outgoing = primaryViewController_.get();
    animation_ = ViewAnimator::Shared().Animate(
        0.0, ViewAnimator::kDefaultDuration,
        [this, alive, animation, end, outgoing] {
            if (alive.expired())
                return;
            if (animation == 4) {
                if (outgoing)
                    outgoing->GetView()->SetFrame(end);
            } else if (incomingViewController_) {
                incomingViewController_->GetView()->SetFrame(end);
            }
        },
        [this, alive](bool) {
            if (alive.expired())
                return;
            animation_ = 0;
            AnimationDidStop();
        });
}

void LMGlobalNavController::AnimationDidStop()
{
    if (!incomingViewController_)
        return;
    // The old screen is taken down before its slot is filled; overwriting the pointer would skip
    // its WillDealloc and leave its view in the tree.
    SetPrimaryViewControllerNil();
    primaryViewController_ = std::move(incomingViewController_);
    // Worked out afresh, as the device may have been turned or the keyboard shown while the page
    // was sliding.
    primaryViewController_->GetView()->SetFrame(ContentRect(Landscape(), statusBarSkin_, keyboardIsOut_));
}

void LMGlobalNavController::SetPrimaryViewControllerNil()
{
    if (!primaryViewController_)
        return;
    // Moved out first, so the slot is already null while the old screen is taken down.
    std::shared_ptr<LMGenericTableViewController> old = std::move(primaryViewController_);
    old->GetView()->RemoveFromSuperview();
    old->WillDealloc();
    // The empty block holds the last reference until the main queue runs it. The screen may be in
    // the middle of the very call that led here and must not be destroyed inside it.
    MainQueue::Shared().Post([old] {});
}

void LMGlobalNavController::PopViewWithAnimation(int animation)
{
    if (UrlHistoryCount() < 2)
        return;
    RemoveLastUrlHistoryItem();
    if (uiHasBeenActivated_ && UrlHistoryCount() == 1)
        SetBackButtonDisabled(true, true);
    // A copy, because the entry itself is removed next. With A > B: B is removed, A is copied and
    // removed too, and PushView adds A again, which leaves A alone and not A > A.
    const LMViewUrlHistory entry = *LastUrlHistoryItem();
    std::shared_ptr<LMUIDescription> page = MakePage(entry.url);
    RemoveLastUrlHistoryItem();
    PushView(page, std::nullopt, animation, false);
    // Where the new screen is depends on the animation: already primary for 0, still incoming for
    // a slide. It gets back the scroll position that PushView stored when the page was left.
    LMGenericTableViewController* shown = animation == 0 ? primaryViewController_.get() : incomingViewController_.get();
    if (shown)
        shown->Table().SetContentOffset(entry.rowOffset);
}

void LMGlobalNavController::GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&)
{
    if (isFirstPageOfSession_) {
        LMSessionUI::SharedInstance().DeactivateLumeretUI();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Not inside the failing screen's own call.
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            PopViewWithAnimation(LMSessionQueries::RunningOnIPad() ? 0 : 4);
    });
}

// --- bars and tabs -------------------------------------------------------------------------------------------

void LMGlobalNavController::SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id,
                                                     const std::string& itemType, const std::string& themeUrl)
{
    // While a tab switch is on its way through the main queue, presses are ignored;
    // DoDoOpenUrlOnTab lifts this after its push.
    if (backgroundThreadRunning_.load())
        return;
    if (itemType == "tab") {
        // Pressing the selected tab on its first page does nothing. Deeper in the history it goes
        // on and returns to the tab's first page.
        if (id == selectedTabId_ && UrlHistoryCount() < 2)
            return;
        view.SetNeedsDisplay();
        SetDepressedTab(id);
        selectedTabId_ = id;
        // The history is emptied before the push, so the tab's page becomes the first entry and
        // the back button is disabled. The form models of the pages left behind go with it.
        EmptyUrlHistory();
        RemoveAllFormModels();
        if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
            store->LogUsageDataForTabActivated(LMValue::String(id));
        LMDebugLog("[LMGlobalNavController] tab %s", id.c_str());
        // The switch hops through a new thread, which only hands it back to the main queue.
        std::weak_ptr<bool> alive = alive_;
        std::thread([this, alive, themeUrl] {
            backgroundThreadRunning_.store(true);
            MainQueue::Shared().Post([this, alive, themeUrl] {
                if (!alive.expired())
                    DoDoOpenUrlOnTab(themeUrl);
            });
        }).detach();
        return;
    }
    if (id == "backbutton") {
        // Signed in on the first page this still calls the pop, which does nothing with fewer than
        // two entries. Signed out on the first page back closes the UI.
        if (UrlHistoryCount() > 1 || uiHasBeenActivated_)
            PopViewWithAnimation(LMSessionQueries::RunningOnIPad() ? 0 : 4);
        else
            LMSessionUI::SharedInstance().DeactivateLumeretUI();
    } else if (id == "closebutton") {
        LMSessionUI::SharedInstance().DeactivateLumeretUI();
    }
}

void LMGlobalNavController::DoDoOpenUrlOnTab(const std::string& path)
{
    // Without the status-bar skin the page comes out from behind the navigation bar: from below
    // when upright, from the left in landscape. With that skin it comes from the right.
    const int animation = statusBarSkin_ ? 1 : Landscape() ? 3 : 2;
    PushView(MakePage(LMSocialHost::SocialRoot() + path), std::nullopt, animation, false);
    backgroundThreadRunning_.store(false);
}

void LMGlobalNavController::SetBackButtonDisabled(bool disabled, bool lazy)
{
    const std::vector<LMSkinnedView*> bars = BackButtonBars();
    if (bars.empty())
        return;
    // Disabled exactly when the portrait bar's disabled item is the back button.
    const bool isDisabled = bars.front()->DisabledItem() == std::optional<std::string>("backbutton");
    // The bars are always changed together, so the state of the portrait one stands for both, and
    // a lazy call saves the redraw when nothing changes.
    if (lazy && isDisabled == disabled)
        return;
    for (LMSkinnedView* bar : bars) {
        bar->SetDisabledItem(disabled ? std::optional<std::string>("backbutton") : std::optional<std::string>(""));
        bar->SetNeedsDisplay();
    }
}

// --- page updates --------------------------------------------------------------------------------------------

void LMGlobalNavController::FetchUpdateNotification(const json& userInfo)
{
    const std::string navUrl = currentUIDescription_ ? currentUIDescription_->Url() : std::string();
    // A notification without a URL is taken to be about the navigation page.
    std::string url = StringOf(userInfo, "url");
    if (url.empty())
        url = navUrl;
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // A fetch claimed by one of these two ends here and reaches neither the bars nor the history.
    if (TakeStartChallengeFetch(url))
        return;
    if (TakeEarnVCRedirectFetch(url))
        return;
    if (!CreateSmsUrl().empty() && CreateSmsUrl() == url) {
        auto page = fetch.ServerDataForURL(url);
        // Cleared before the page is looked at, so one request opens at most one message. A page
        // without a usable "createsms" (an object with a "recipients" array) goes on as an
        // ordinary update; recipients that are not text are left out.
        ClearCreateSmsUrl();
        if (page && page->MainDataDictionary().is_object() && page->MainDataDictionary().contains("createsms")) {
            const json& sms = page->MainDataDictionary()["createsms"];
            if (sms.is_object() && sms.contains("recipients") && sms["recipients"].is_array()) {
                std::vector<std::string> recipients;
                for (const json& r : sms["recipients"])
                    if (r.is_string())
                        recipients.push_back(r.get<std::string>());
                InitiateSendSMSMessage(StringOf(sms, "sms-text"), recipients);
                return;
            }
        }
    }
    const int status = FetchStatus(userInfo);
    if (!navUrl.empty() && url == navUrl && status == 1) {
        if (auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url))) {
            // Kept for bars built later by MakeBar; the existing ones are updated right here, each
            // with its own copy of the element.
            currentUIDescription_ = page;
            if (const json* flat = page->FlatUIElement())
                for (LMSkinnedView* bar : AllBars()) {
                    bar->UpdateWithUIElement(std::make_shared<json>(*flat), nullptr, true);
                    bar->SetNeedsDisplay();
                }
        }
    }
    // When the page asks for it, its history entry takes the redirect's URL, so that going back
    // opens the redirect's target and not the first address again.
    const std::string redirect = StringOf(userInfo, "redirecturl");
    if (!redirect.empty())
        if (auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url)))
            if (page->IsCacheControlViewStackUseRedirect())
                UpdateUrlHistoryForUrl(url, redirect);
}

// --- dialogs, block, helpers ---------------------------------------------------------------------------------

std::shared_ptr<LMUIDescription> LMGlobalNavController::CurrentDisplayedUiDescription() const
{
    // During a slide this is still the page being left; the incoming one counts once
    // AnimationDidStop has made it primary.
    return primaryViewController_ ? primaryViewController_->Page() : nullptr;
}

void LMGlobalNavController::ClearTopTableSelection()
{
    if (primaryViewController_)
        primaryViewController_->ClearSelection();
}

void LMGlobalNavController::DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                                           LMModalViewDelegate* delegate)
{
    // With no screen on display the dialog is dropped and the delegate hears nothing.
    if (primaryViewController_)
        primaryViewController_->DisplayDialog(dialog, delegate);
}

void LMGlobalNavController::BlockUserInput(bool block)
{
    // Dropped in either case, so repeated calls with true replace the block and do not pile up,
    // and a single false ends it.
    blockUiViewController_.reset();
    if (!block)
        return;
    View* window = LMSessionUI::SharedInstance().TopWindow();
    View& host = window ? *window : *GetView();
    blockUiViewController_ = std::make_shared<LMBlockUIViewController>(host.Bounds());
    host.AddSubview(blockUiViewController_->GetView());
}

void LMGlobalNavController::DisplayIncomingPushNotice(const std::string& message, const std::string& url,
                                                      const std::string& tabId)
{
    // Kept until the dialog is answered. A second notice before that replaces both the link and
    // the dialog, so the answer belongs to the latest one.
    pendingUrlString_ = url;
    pendingTabId_ = tabId;
    if (modalViewController_ && modalViewController_->GetView())
        modalViewController_->GetView()->RemoveFromSuperview();
    modalViewController_ = LMModalViewController::Create(
        LMThemeLookups::UIDescriptionForTwoButtonDialog("Incoming Notification", message, "OK", "Cancel"), *GetView(),
        false, false, false);
    if (modalViewController_)
        modalViewController_->SetDelegate(this);
}

void LMGlobalNavController::ModalViewControllerButtonPressed(LMModalViewController&, const std::string& buttonId)
{
    if (buttonId == "button1" && !pendingUrlString_.empty())
        PushView(MakePage(pendingUrlString_), pendingTabId_, 2, false);
    pendingUrlString_.clear();
    pendingTabId_.clear();
    if (modalViewController_) {
        // The dialog is calling this method, so it is moved out of the member and kept until the
        // main queue runs the block, and not destroyed during its own call.
        std::shared_ptr<LMModalViewController> dialog = std::move(modalViewController_);
        dialog->SetDelegate(nullptr);
        if (dialog->GetView())
            dialog->GetView()->RemoveFromSuperview();
        MainQueue::Shared().Post([dialog] {});
    }
}

void LMGlobalNavController::InitiateImagePickerWithType(int type, const std::string& url, const Rect&, View*)
{
    pendingUrlString_ = url;
    pendingImagePickerType_.store(type);
    // A new picking keeps its underlay: the last one's release is called off.
    if (underlayTimer_ != 0) {
        LMTimer::Invalidate(underlayTimer_);
        underlayTimer_ = 0;
    }
    imagePickerUnderlay_ = std::make_shared<LMImagePickerUnderlay>();
    View* window = LMSessionUI::SharedInstance().TopWindow();
    (window ? *window : *GetView()).AddSubview(imagePickerUnderlay_->GetView());
    std::weak_ptr<bool> alive = alive_;
    // The thread does nothing but post back, so the picker opens in a later turn of the main
    // queue, after this call has returned. By then the underlay may be gone, which is why it is
    // tested again.
    std::thread([this, alive] {
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired() && imagePickerUnderlay_)
                imagePickerUnderlay_->InitiateImagePickerWithType(pendingImagePickerType_.load(),
                                                                  static_cast<LMImagePickerDelegate*>(this));
        });
    }).detach();
}

void LMGlobalNavController::ImagePickerControllerDidFinishPicking(const ImagePickerInfo& info)
{
    // The player's edited picture is preferred to the original; with neither, nothing is posted.
    // The cancel path follows in either case, as it also does the clearing up after a successful
    // choice.
    if (std::shared_ptr<Image> image = info.edited ? info.edited : info.original)
        DoImagePickerWithImage(image);
    ImagePickerControllerDidCancel();
}

void LMGlobalNavController::ImagePickerControllerDidCancel()
{
    if (imagePickerUnderlay_)
        imagePickerUnderlay_->DismissPicker();
    std::weak_ptr<bool> alive = alive_;
    // At most one release is pending. The timer's block sets the id back to 0, so a timer that has
    // already fired is not cancelled later.
    if (underlayTimer_ != 0)
        LMTimer::Invalidate(underlayTimer_);
    underlayTimer_ = LMTimer::ScheduleOnce(2.0, [this, alive] {
        if (alive.expired())
            return;
        underlayTimer_ = 0;
        imagePickerUnderlay_.reset();
        ClearTopTableSelection();
    });
}

void LMGlobalNavController::DoImagePickerWithImage(const std::shared_ptr<Image>& image)
{
    // No page back means nothing was queued and the display stays. Otherwise the answer's page
    // takes the place of the current one in the history, without a slide.
    if (std::shared_ptr<LMUIDescription> page = QueueImagePost(image, pendingUrlString_))
        PushView(page, std::nullopt, 0, true);
}

void LMGlobalNavController::InitiateSendSMSMessage(const std::string& body, const std::vector<std::string>& recipients)
{
    // One message at a time: a further request is ignored until SMSCompletedWithResult has emptied
    // the slot.
    if (smsViewController_)
        return;
    View* window = LMSessionUI::SharedInstance().TopWindow();
    smsViewController_ = std::make_shared<LMSMSViewController>(static_cast<LMSMSDelegate*>(this), body, recipients,
                                                               window ? *window : *GetView());
}

void LMGlobalNavController::SMSCompletedWithResult(int result)
{
    // Emptying the slot allows the next message. The controller lives on in the local, and at the
    // end in a posted block, because it is the one making this call.
    std::shared_ptr<LMSMSViewController> sms = std::move(smsViewController_);
    if (primaryViewController_ && primaryViewController_->Page()) {
        std::shared_ptr<LMUIDescription> page = primaryViewController_->Page();
        // The report goes to the page on display, unless its "createsms" names an
        // "sms-redirect-url" that is not empty.
        std::string target = page->Url();
        const json& data = page->MainDataDictionary();
        if (data.is_object() && data.contains("createsms") && data["createsms"].is_object()) {
            const std::string redirect = StringOf(data["createsms"], "sms-redirect-url");
            if (!redirect.empty())
                target = redirect;
        }
        // No contacts go with the report: they leave the device only through the table screen's consent.
        json body{
            {"smsSent", {{"result", result}, {"recipients", sms ? sms->Recipients() : std::vector<std::string>()}}}};
        AddCommonFieldsToFormModel(body);
        auto post = std::make_shared<LMUIDescription>(target, 10, 0);
        post->SetPostData(body.dump());
        // The cached page under the target is removed before the post, so that the old copy is not
        // shown in place of the server's answer. The same page object is then pushed, and the
        // screen waits on the request just queued.
        LMFetchManager::SharedInstance().ClearUrlFromCache(target);
        LMFetchManager::SharedInstance().QueueServerDataForPost(post);
        PushView(post, std::nullopt, 0, true);
    }
    if (sms)
        MainQueue::Shared().Post([sms] {});
}

void LMGlobalNavController::InitiateAffiliateRedirect(const std::string& url)
{
    View* window = LMSessionUI::SharedInstance().TopWindow();
    PresentAffiliateRedirect(window ? *window : *GetView(), url);
}

void LMGlobalNavController::SessionRequiredPageRefreshWithUrl(const std::string& url)
{
    if (!primaryViewController_)
        return;
    auto page = std::make_shared<LMUIDescription>(url, 10, 0);
    LMFetchManager::SharedInstance().ClearUrlFromCache(url);
    // Shown without a slide and in place of the last history entry, so that back does not lead to
    // the page from before the refresh.
    PushView(page, std::nullopt, 0, true);
}

void LMGlobalNavController::UserLogin(const std::string& url)
{
    auto page = std::make_shared<LMUIDescription>(url, 10, 0);
    LMFetchManager::SharedInstance().QueueServerDataForFetch(page, 10, 0);
    PushView(page, std::nullopt, 0, true);
}

// --- rotation ------------------------------------------------------------------------------------------------

void LMGlobalNavController::WillRotateToInterfaceOrientation(int, double)
{
}

void LMGlobalNavController::DidRotateFromInterfaceOrientation(int)
{
    // Read before the frames change, as the resizing below can move the table's content; put back
    // once the page has its new frame.
    const Point offset = GetCurrentRowOffset();
    const bool landscape = Landscape();
    View& root = *GetView();
    const Rect frame = root.Frame();
    const Size space = landscape ? Size{480, 320} : Size{320, 480};
    // Resizes about the centre: {0, 0, 320, 480} becomes {-80, 80, 480, 320} in landscape, and
    // both have their centre at (160, 240). The rotation then turns the view about that point.
    root.SetFrame({frame.x + (frame.width - space.width) / 2, frame.y + (frame.height - space.height) / 2, space.width,
                   space.height});
    root.SetRotation(ScreenRotation());
    ShowBarsForOrientation();
    if (primaryViewController_) {
        primaryViewController_->GetView()->SetFrame(ContentRect(landscape, statusBarSkin_, keyboardIsOut_));
        primaryViewController_->Table().SetContentOffset(offset);
    }
    SetBackgroundImage();
    root.SetNeedsDisplay();
}

// --- the stack -----------------------------------------------------------------------------------------------

std::string LMGlobalNavController::DumpStack() const
{
    // Gives for example "signed-in tab=profiletab | a.luid > b.luid", the oldest page first and
    // the current one last.
    std::string text = uiHasBeenActivated_ ? "signed-in" : "signed-out";
    text += " tab=" + selectedTabId_ + " |";
    for (size_t i = 0; i < UrlHistory().size(); ++i)
        text += (i ? " > " : " ") + RelativeName(UrlHistory()[i].url);
    return text;
}
