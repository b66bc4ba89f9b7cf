/*
 * Runs the tablet navigation of the SDK: a skinned tab bar at the window's edge and a stack of
 * popovers that show pages, with a full-size button behind them to catch outside touches. A tab
 * press, launch address or activation call becomes a page description, PushView picks the tab to
 * point at, and PushViewFromRect records the address in the history and shows the page, reusing
 * the top popover when there is one. The root view shrinks to the bar when no popover needs the
 * screen and grows to the whole window when one does. Popovers and URL history are separate: pages
 * go into both, image pickers only onto the popover stack. Views change on the main queue, and
 * deferred closures hold a weak copy of alive_ so that they do nothing once the controller is
 * gone. ViewAddedToWindow must run first, since it starts the session and builds the first bar.
 */
#include "publisher_sdk/screens/LMPadTabController.h"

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
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <thread>

using nlohmann::json;

namespace {

constexpr const char* kPopoverRecreated = "LMPopoverRecreatedPostOrientationChange";

// Returns a copy, and an empty object when the theme has no such skin, so item lookups on the
// result find nothing instead of meeting a null.
json LoadSkin(const std::string& name)
{
    const json* skin = LMTheming::SharedInstance().GetSkinDescription(name, false);
    return skin ? *skin : json::object();
}

std::string RelativeName(const std::string& url)
{
    // rfind with position 0 is a prefix test: only an address that starts with the social root is
    // shortened, and any other comes back whole.
    const std::string root = LMSocialHost::SocialRoot();
    return url.rfind(root, 0) == 0 ? url.substr(root.size()) : url;
}

// Looks a tab up in a named skin, whether or not the bar is using that skin now.
// TabUrlStringForTabId is the counterpart that reads the skin of the current bar.
std::optional<std::string> TabHref(const std::string& skinName, const std::string& tabId)
{
    const json skin = LoadSkin(skinName);
    // item points into the local skin, so the href is copied out before skin goes out of scope.
    const json* item = LMThemeLookups::ItemForId(tabId, &skin);
    const std::string href = item ? StringOf(*item, "href") : std::string();
    if (href.empty())
        return std::nullopt;
    return LMSocialHost::SocialRoot() + href;
}

}  // namespace

// Only stores the launch state; no view is built here. The address goes into one of two slots: the
// main one when a login is required, the basic one otherwise. ViewAddedToWindow and the Activate
// methods decide later which slot to use.
LMPadTabController::LMPadTabController(std::string defaultTabId, const std::optional<std::string>& url, int tabPosition,
                                       bool loginRequired)
    : defaultTabId_(std::move(defaultTabId)), currentPadTabPosition_(tabPosition)
{
    popoverInfoStack_.reserve(25);
    if (!defaultTabId_.empty())
        if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
            store->LogUsageDataForTabActivated(LMValue::String(defaultTabId_));
    if (loginRequired) {
        launchUrlStringMainNav_ = url;
    } else {
        launchUrlStringBasicNav_ = url;
        // With no address, or one containing "logout", the day's first activation flag is raised.
        // SignedIn then reports false as long as the network is reachable, which leads
        // ViewAddedToWindow to the basic bar.
        if (!url || url->find("logout") != std::string::npos)
            if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
                login->SetIsFirstUiActivationToday(true);
    }
}

// Takes things down in dependency order: observer and animation first, then popovers, then the
// client is told if it still believes popovers are up. The bars lose their delegate last because
// they are shared views that others may hold longer than this object lives.
LMPadTabController::~LMPadTabController()
{
    *alive_ = false;
    NotificationCenter::Default().RemoveObserver(this);
    if (barAnimation_)
        ViewAnimator::Shared().Cancel(barAnimation_);
    DropAffiliateRedirect();
    blockUiViewController_.reset();
    // The screens are let go at once here, without the extra turn on the main queue that
    // DismissRecord otherwise gives them.
    for (PopoverRecord& record : popoverInfoStack_)
        DismissRecord(record, true);
    popoverInfoStack_.clear();
    if (popoversActivatedBuffer_)
        TellClientPopoversDeactivated();
    for (auto* bar : {leftBarView_.get(), outgoingBarView_.get()})
        if (bar)
            bar->SetDelegate(nullptr);
}

// --- geometry ------------------------------------------------------------------------------------------------

Point LMPadTabController::BarOnlyWindowOrigin(int orientation, bool mainNav, bool statusBarSkins, const Size& bar)
{
    // These origins are in the coordinates of an unrotated portrait window, so for orientations 3
    // and 4 the x value runs along the screen's vertical side. UprightBarOrigin turns them into
    // on-screen positions.
    switch (orientation) {
    case 2:
        return mainNav ? Point{statusBarSkins ? 668.0f : 676.0f, 398.0f}
                       : Point{kWindowWidth - bar.width, kWindowHeight - bar.height};
    case 3: return mainNav ? Point{142.0f, 0.0f} : Point{415.0f, 0.0f};
    case 4: return mainNav ? Point{0.0f, statusBarSkins ? 924.0f : 932.0f} : Point{0.0f, kWindowHeight - bar.width};
    default: return {0.0f, 0.0f};
    }
}

// Maps a portrait-window origin to the rotated screen. With a 92 by 626 bar, orientation 3 turns
// (142, 0) into (0, 142). Orientation 4 on a 1024 wide screen turns (0, 932) into x = 1024 - 932 -
// 92 = 0, while 924, the value with status bar skins, gives x = 8.
Point LMPadTabController::UprightBarOrigin(int orientation, const Point& o, const Size& bar, const Size& screen)
{
    Point p = o;
    switch (orientation) {
    case 2: p = {screen.width - o.x - bar.width, screen.height - o.y - bar.height}; break;
    case 3: p = {o.y, o.x}; break;
    case 4: p = {screen.width - o.y - bar.width, o.x}; break;
    default: break;
    }
    // Keeps the bar on screen. The inner max matters when the bar is larger than the screen:
    // std::clamp is undefined if its upper bound lies below its lower one.
    p.x = std::clamp(p.x, 0.0f, std::max(0.0f, screen.width - bar.width));
    p.y = std::clamp(p.y, 0.0f, std::max(0.0f, screen.height - bar.height));
    return p;
}

// Narrows the anchor from its right side, which moves the popover's arrow left. A row 320 wide
// becomes 50 wide when a popover is already open and 315 when none is. Origin and height stay as
// given.
Rect LMPadTabController::ArrowAnchor(const Rect& anchor, bool popoverOpen)
{
    return {anchor.x, anchor.y, anchor.width - (popoverOpen ? 270.0f : 5.0f), anchor.height};
}

int LMPadTabController::Orientation() const
{
    return LMSessionQueries::CurrentOrientation();
}

Size LMPadTabController::BarSize() const
{
    return leftBarView_ ? leftBarView_->SizeThatFits(Size()) : Size();
}

// Switches the root between covering the window and covering only the bar, without moving the bar
// on screen. For a bar at (0, 142), the wide mode puts the root at (0, 0) and the bar at (0, 142)
// inside it; the narrow mode puts the root at (0, 142) and the bar at (0, 0). In narrow mode
// touches outside the bar fall outside the root.
void LMPadTabController::UpdateMainViewShouldIntercept(bool intercept, bool opaque)
{
    View& root = *GetView();
    View* window = root.Superview();
    // Before the root has a window, the size falls back to the portrait constants swapped, that
    // is, a landscape screen.
    const Rect screen = window ? window->Bounds() : Rect{0, 0, kWindowHeight, kWindowWidth};
    const Size bar = BarSize();
    const bool landscape = Orientation() == 3 || Orientation() == 4;
    const Point origin = UprightBarOrigin(
        Orientation(),
        BarOnlyWindowOrigin(Orientation(), uiHasBeenActivated_, LMThemeLookups::StatusBarSkinInTheme(), bar), bar,
        {screen.width, screen.height});
    (void)landscape;
    // Both values are remembered so that UseNavBarWithLeftSkin can lay out a new bar in the mode
    // that is in force.
    intercepting_ = intercept;
    dimmed_ = opaque;
    if (intercept) {
        root.SetFrame({0, 0, screen.width, screen.height});
        if (leftBarView_)
            leftBarView_->SetFrame({origin.x, origin.y, bar.width, bar.height});
    } else {
        root.SetFrame({origin.x, origin.y, bar.width, bar.height});
        if (leftBarView_)
            leftBarView_->SetFrame({0, 0, bar.width, bar.height});
    }
    bigButton_->SetFrame(root.Bounds());
    bigButton_->SetBackgroundColor(opaque ? Color::Rgba(0, 0, 0, 0.3f) : Color::Clear());
    // Rebuilds the stacking order from the back: the button at index 0, then the bar, then the
    // presented popovers. A button further forward would take the touches meant for the bar.
    root.InsertSubview(bigButton_, 0);
    if (leftBarView_)
        root.AddSubview(leftBarView_);
    // Popovers stand over the bar.
    for (PopoverRecord& record : popoverInfoStack_)
        if (record.popover->IsPresented())
            root.AddSubview(record.popover->PopoverView().shared_from_this());
}

// --- start ---------------------------------------------------------------------------------------------------

void LMPadTabController::LoadView()
{
    ObserveLinks();
    auto root = std::make_shared<View>(Rect());
    root->SetBackgroundColor(Color::Clear());
    SetView(root);
    bigButton_ = std::make_shared<LMEventButton>(Rect());
    std::weak_ptr<bool> alive = alive_;
    bigButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this, alive](Control& sender) {
        if (!alive.expired())
            DoBigButton(static_cast<LMEventButton&>(sender));
    });
    root->AddSubview(bigButton_);
}

// True with a valid login cookie when this is not the day's first activation, and also whenever
// the network is known to be unreachable, cookie or not, so the signed-in navigation stays usable
// offline. A missing session or reachability object does not count as unreachable.
bool LMPadTabController::SignedIn() const
{
    LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    NetworkReachability* reachability = session ? session->GetReachability() : nullptr;
    const bool unreachable = reachability && reachability->CurrentStatus() == NetworkReachability::NOT_REACHABLE;
    return (login && !login->IsFirstUiActivationToday() && login->HasValidLoginCookie()) || unreachable;
}

void LMPadTabController::ViewAddedToWindow()
{
    // The view can be added to a window more than once, but the observer, the first bar and the
    // first page must be set up a single time.
    if (started_)
        return;
    started_ = true;
    // LoadView must have made the root and bigButton_ by now, because UseNavBarWithLeftSkin lays
    // both out.
    GetView();
    std::weak_ptr<bool> alive = alive_;
    // The fetch queue may announce on its own thread: the views change on the main one only.
    NotificationCenter::Default().AddObserver(this, std::string(), &LMFetchManager::SharedInstance(),
                                              [this, alive](const Notification& n) {
                                                  // The user info is copied here, on the announcing
                                                  // thread, because the notification itself may be
                                                  // gone by the time the main queue runs the closure.
                                                  json info = n.userInfo;
                                                  MainQueue::Shared().Post([this, alive, info] {
                                                      if (!alive.expired())
                                                          FetchUpdateNotification(info);
                                                  });
                                              });
    std::optional<std::string> first;
    if (SignedIn()) {
        // Set before the bar is built: UpdateMainViewShouldIntercept reads it to choose the bar's
        // origin for the signed-in navigation.
        uiHasBeenActivated_ = true;
        UseNavBarWithLeftSkin("padnav_left");
        LMFetchManager::SharedInstance().AttemptToPrefetchTabs();
        if (launchUrlStringMainNav_) {
            // std::exchange empties the slot as it is read, so one launch address opens one page
            // and is not found again by a later activation.
            first = std::exchange(launchUrlStringMainNav_, std::nullopt);
        } else if (launchUrlStringBasicNav_) {
            first = std::exchange(launchUrlStringBasicNav_, std::nullopt);
        } else {
            first = DefaultTabUrlString();
        }
        LoadUiDescription();
    } else {
        if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
            login->SetIsFirstUiActivationToday(false);
        UseNavBarWithLeftSkin("padnav_basic_left");
        if (launchUrlStringBasicNav_) {
            first = std::exchange(launchUrlStringBasicNav_, std::nullopt);
        } else {
            // The user has to get past the splash page first, so the tab they asked for is parked
            // in the main slot. ActivateGlobalNavUiAsGuest looks there before anywhere else and
            // opens it. The left skin is tried first, then the bottom one.
            if (!launchUrlStringMainNav_ && !defaultTabId_.empty()) {
                launchUrlStringMainNav_ = TabHref("padnav_left", defaultTabId_);
                if (!launchUrlStringMainNav_)
                    launchUrlStringMainNav_ = TabHref("padnav_bottom", defaultTabId_);
            }
            first = LMSocialHost::SocialRoot() + "splash.luid";
            RequestSplashScreenBanner();
        }
        LoadUiDescription();
    }
    if (first) {
        std::shared_ptr<LMUIDescription> page = MakePage(*first);
        // The first page is held back rather than pushed, and only if there is a tab to show it
        // on. The closure below pushes it on a later turn of the main queue.
        if (!defaultTabId_.empty())
            pendingUIDescription_ = page;
    }
    isFirstPageOfSession_ = true;
    MainQueue::Shared().Post([this, alive] {
        // The state is checked again because it can change before this runs: DoBigButton, for one,
        // clears defaultTabId_, and then the page is not pushed.
        if (alive.expired() || defaultTabId_.empty() || !pendingUIDescription_)
            return;
        std::shared_ptr<LMUIDescription> page = std::move(pendingUIDescription_);
        PushView(page, defaultTabId_, 0, false);
    });
}

// Replaces the bar with one drawn from another skin. The old bar stays on as outgoingBarView_
// while it slides out to the left and the new one slides in, and is released when the animation
// ends. Tab lookups use the new skin from the moment leftBarSkin_ is assigned, so callers switch
// the bar before they resolve tabs or set the back button.
void LMPadTabController::UseNavBarWithLeftSkin(const std::string& leftSkin)
{
    LMElementRef element;
    // A navigation description that has already arrived is copied into the new bar, which then
    // shows its content without waiting for another fetch.
    if (currentUIDescription_ && currentUIDescription_->DataAvailable())
        if (const json* flat = currentUIDescription_->FlatUIElement())
            element = std::make_shared<json>(*flat);
    // Room is kept for one outgoing bar. If the previous change is still sliding, its old bar is
    // removed now, before the slot is overwritten.
    if (outgoingBarView_) {
        outgoingBarView_->SetDelegate(nullptr);
        outgoingBarView_->RemoveFromSuperview();
    }
    outgoingBarView_ = std::move(leftBarView_);
    leftBarSkin_ = LoadSkin(leftSkin);
    leftBarView_ = std::make_shared<LMSkinnedView>(element, leftBarSkin_, Rect(), nullptr, true);
    leftBarView_->SetBadgesEnabled(true);
    leftBarView_->SetDelegate(this);
    // A bar whose skin draws no background image takes the theme's table colour.
    const json* background = LMThemeLookups::ItemForId("background", &leftBarSkin_);
    if (!background || StringOf(*background, "themesrc").empty())
        leftBarView_->SetBackgroundColor(LMThemeLookups::MasterTableBackgroundColour());
    leftBarView_->SetDepressedButton(defaultTabId_);
    const Size size = BarSize();
    leftBarView_->SetFrame({0, 0, size.width, size.height});
    GetView()->AddSubview(leftBarView_);
    // Gives the new bar its real frame for the current mode; the frame set just above only
    // supplies its size.
    UpdateMainViewShouldIntercept(intercepting_, dimmed_);
    leftBarView_->SetHidden(currentPadTabPosition_ != 1);
    // The start of the slide. A bar 92 wide begins at -92 and moves to 0, while the old one moves
    // from 0 to -92.
    leftBarView_->SetTranslation(-size.width, 0);
    if (barAnimation_) {
        // At most one slide is on record: the earlier one is cancelled before its id is replaced
        // by that of the new one.
        const ViewAnimator::Id running = barAnimation_;
        barAnimation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    std::weak_ptr<bool> alive = alive_;
    barAnimation_ = ViewAnimator::Shared().Animate(
        0.0, ViewAnimator::kDefaultDuration,
        [this, alive] {
            if (alive.expired())
                return;
            if (leftBarView_)
                leftBarView_->SetTranslation(0, 0);
            if (outgoingBarView_)
                outgoingBarView_->SetTranslation(-outgoingBarView_->Frame().width, 0);
        },
        [this, alive](bool) {
            if (alive.expired())
                return;
            barAnimation_ = 0;
            if (outgoingBarView_) {
                outgoingBarView_->SetDelegate(nullptr);
                outgoingBarView_->RemoveFromSuperview();
                outgoingBarView_.reset();
            }
        });
}

// Slides the bar out through its translation and leaves its frame alone. done is posted to the
// main queue, so it runs after the animator's completion call has returned and may take this
// controller down.
void LMPadTabController::AnimatePadBarOutOfViewAndTell(std::function<void()> done)
{
    if (!leftBarView_)
        return;
    std::weak_ptr<bool> alive = alive_;
    ViewAnimator::Shared().Animate(
        0.0, ViewAnimator::kDefaultDuration,
        [this, alive] {
            if (!alive.expired() && leftBarView_)
                leftBarView_->SetTranslation(-leftBarView_->Frame().width, 0);
        },
        [done](bool) { MainQueue::Shared().Post(done); });
}

// Gives an address only while the left bar is the one in use (position 1), and only if the current
// skin lists the tab with an href. Callers must handle nullopt, as ActivateWithDefaultTabId does
// by going on to the named skins.
std::optional<std::string> LMPadTabController::TabUrlStringForTabId(const std::string& tabId) const
{
    if (currentPadTabPosition_ != 1)
        return std::nullopt;
    const json* item = LMThemeLookups::ItemForId(tabId, &leftBarSkin_);
    const std::string href = item ? StringOf(*item, "href") : std::string();
    if (href.empty())
        return std::nullopt;
    return LMSocialHost::SocialRoot() + href;
}

std::optional<std::string> LMPadTabController::DefaultTabUrlString() const
{
    return defaultTabId_.empty() ? std::nullopt : TabUrlStringForTabId(defaultTabId_);
}

// The first call creates the navigation page and fetches it only if it has no data or its cached
// copy may change. Later calls reuse the same description and queue it again. The reply arrives in
// FetchUpdateNotification, which updates the bar.
void LMPadTabController::LoadUiDescription()
{
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    if (currentUIDescription_) {
        fetch.QueueServerDataForFetch(currentUIDescription_, 400, 0);
        return;
    }
    currentUIDescription_ = MakePage(LMSocialHost::SocialRoot() + "globalnav.luid");
    if (!currentUIDescription_->DataAvailable() || currentUIDescription_->IsCacheControlMutable())
        fetch.QueueServerDataForFetch(currentUIDescription_, 1, 0);
}

// --- activations ---------------------------------------------------------------------------------------------

void LMPadTabController::ActivateWithDefaultTabId(const std::string& tabId, const std::optional<std::string>& given,
                                                  bool loginRequired)
{
    // The address is sought in four places: the caller's own, the current bar, the left skin, the
    // bottom skin. If none has it, the method returns before any state has changed.
    std::optional<std::string> url = given;
    if (!url)
        url = TabUrlStringForTabId(tabId);
    if (!url)
        url = TabHref("padnav_left", tabId);
    if (!url)
        url = TabHref("padnav_bottom", tabId);
    if (!url)
        return;
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(tabId));
    selectedTabId_ = tabId;
    (loginRequired ? launchUrlStringMainNav_ : launchUrlStringBasicNav_) = url;
    LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists();
    if (SignedIn()) {
        uiHasBeenActivated_ = true;
        defaultTabId_ = tabId;
        // A logout address does not open as a page, even when signed in. It drops through to the
        // reset below, the same path the signed-out case takes.
        if (url->find("logout") == std::string::npos) {
            if (!defaultTabId_.empty())
                PushView(MakePage(*url), defaultTabId_, 0, false);
            SetBackButtonDisabled(true, false);
            LoadUiDescription();
            return;
        }
    } else {
        if (login)
            login->SetIsFirstUiActivationToday(false);
        defaultTabId_ = tabId;
    }
    if (login)
        login->SetIsFirstUiActivationToday(true);
    // Resets to the splash page. Popovers go before the stored data they were showing, and
    // fetching stays stopped for 0.1 s while the splash page is put up. The requested address
    // stays in its launch slot through this, so a main navigation address can still open once
    // ActivateGlobalNavUiAsGuest runs.
    ClearAllPopoversAndTellClient(true);
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    fetch.ClearDataWithCompleteClean(true);
    fetch.StopFetching();
    PushView(MakePage(LMSocialHost::SocialRoot() + "splash.luid"), std::string("splashtab"), 0, false);
    uiHasBeenActivated_ = false;
    SetBackButtonDisabled(false, false);
    std::weak_ptr<bool> alive = alive_;
    LMTimer::ScheduleOnce(0.1, [alive] {
        if (!alive.expired())
            LMFetchManager::SharedInstance().StartFetching();
    });
}

// Moves from the basic bar to the signed-in one and opens a page on it. The bar changes first
// because the default tab is then checked against the new skin.
void LMPadTabController::ActivateGlobalNavUiAsGuest(bool, const std::string& tabId,
                                                    const std::optional<std::string>& url)
{
    ClearAllPopoversAndTellClient(tabId.empty());
    UseNavBarWithLeftSkin("padnav_left");
    uiHasBeenActivated_ = true;
    // A default tab that the new bar lacks, or the splash tab, gives way to "profiletab". The tab
    // passed in is used only if no default was set.
    if ((!defaultTabId_.empty() && !LMThemeLookups::ItemForId(defaultTabId_, &leftBarSkin_)) ||
        defaultTabId_ == "splashtab")
        defaultTabId_ = "profiletab";
    else if (defaultTabId_.empty())
        defaultTabId_ = tabId;
    std::optional<std::string> address;
    // The address parked before sign-in comes first, then the caller's, then the default tab's
    // own. A caller's address without "://" is taken as relative and gets the social root in
    // front.
    if (launchUrlStringMainNav_)
        address = std::exchange(launchUrlStringMainNav_, std::nullopt);
    else if (url && !url->empty())
        address = url->find("://") == std::string::npos ? LMSocialHost::SocialRoot() + *url : *url;
    else
        address = DefaultTabUrlString();
    if (selectedTabId_ == "splashtab")
        selectedTabId_.clear();
    // Still possible at this point if no default was set and the caller passed "splashtab".
    // Clearing it means no page is pushed, since the push below needs a tab.
    if (defaultTabId_ == "splashtab")
        defaultTabId_.clear();
    LMDebugLog("[LMPadTabController] signed-in navigation on %s", defaultTabId_.c_str());
    if (address && !defaultTabId_.empty())
        PushView(MakePage(*address), defaultTabId_, 0, false);
    SetBackButtonDisabled(true, false);
    LoadUiDescription();
}

// Returns to the signed-out navigation: popovers, stored data and the default tab are dropped and
// the basic bar put up. Without an address the page is the social root's "logout".
void LMPadTabController::ActivateBasicNavUiWithTab(bool show, const std::optional<std::string>& url)
{
    const std::string address = url.value_or(LMSocialHost::SocialRoot() + "logout");
    ClearAllPopoversAndTellClient(show);
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    fetch.ClearDataWithCompleteClean(true);
    fetch.StopFetching();
    // Cleared before the new bar is made, because UseNavBarWithLeftSkin draws the default tab as
    // pressed.
    defaultTabId_.clear();
    UseNavBarWithLeftSkin("padnav_basic_left");
    if (show)
        PushView(MakePage(address), std::string("splashtab"), 0, false);
    uiHasBeenActivated_ = false;
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->SetIsFirstUiActivationToday(true);
    // Has to follow the bar change, as the disabled item belongs to the bar view and not to this
    // controller.
    SetBackButtonDisabled(false, false);
    std::weak_ptr<bool> alive = alive_;
    LMTimer::ScheduleOnce(0.1, [alive] {
        if (!alive.expired())
            LMFetchManager::SharedInstance().StartFetching();
    });
}

// --- bar, big button -----------------------------------------------------------------------------------------

void LMPadTabController::DoBigButton(LMEventButton& sender)
{
    tabViewGotButton_ = false;
    // Cleared before the touch is handed on. Otherwise a press on the tab already selected would
    // be dropped as a repeat by SkinnedViewButtonPressed.
    selectedTabId_.clear();
    defaultTabId_.clear();
    if (leftBarView_) {
        leftBarView_->SetDepressedButton(std::string());
        leftBarView_->SetNeedsDisplay();
    }
    const std::optional<Touch>& touch = sender.LastEndedTouch();
    if (touch && leftBarView_) {
        const Point local = leftBarView_->ConvertFromLayer(touch->location);
        if (View* hit = leftBarView_->HitTest(local)) {
            // The client is not told yet, since the press may open another page straight away.
            // Whether it did is known only after the touch has been delivered.
            ClearAllPopoversAndTellClient(false);
            // The bar reports the press through SkinnedViewButtonPressed, which sets
            // tabViewGotButton_. If it is still false afterwards, the touch hit no button, so the
            // client is told and the root shrinks back to the bar.
            hit->TouchBegan(*touch);
            hit->TouchEnded(*touch);
            const bool got = tabViewGotButton_;
            if (!got)
                TellClientPopoversDeactivated();
            UpdateMainViewShouldIntercept(got, got);
            return;
        }
    }
    ClearAllPopoversAndTellClient(true);
    UpdateMainViewShouldIntercept(false, false);
}

// Handles all presses on the bar. Items that are not tabs act on the navigation itself; a tab
// closes what is open and loads its page.
void LMPadTabController::SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id,
                                                  const std::string& itemType, const std::string& themeUrl)
{
    tabViewGotButton_ = true;
    // A page is still being opened, by a tab press or after a rotation, so the press is ignored.
    // DoDoOpenUrlOnTab and DoOpenLastPopoverForOrientationChange clear the flag.
    if (backgroundThreadRunning_.load())
        return;
    if (itemType != "tab") {
        if (id == "backbutton") {
            // Signed in, or with more than one popover, back means one step back. On the basic bar
            // with at most one popover there is nowhere to go, so the whole UI closes.
            if (popoverInfoStack_.size() > 1 || uiHasBeenActivated_)
                PopViewWithAnimation(0);
            else
                LMSessionUI::SharedInstance().DeactivateLumeretUI();
        } else if (id == "closebutton") {
            // Posted so that the UI is not taken down inside the bar's own touch handling. The
            // instance is looked up again when the closure runs, as it may be gone by then.
            MainQueue::Shared().Post([] {
                if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
                    ui->DeactivateLumeretUI();
            });
        } else {
            UpdateMainViewShouldIntercept(false, false);
        }
        return;
    }
    // A second press on the open tab does nothing. With two or more popovers, such as an image
    // picker over the page, the same press starts the tab afresh.
    if (id == selectedTabId_ && popoverInfoStack_.size() < 2)
        return;
    view.SetNeedsDisplay();
    if (leftBarView_)
        leftBarView_->SetDepressedButton(id);
    // Must be set before the page is pushed: DoDoOpenUrlOnTab passes no tab, and PushView then
    // anchors the popover at selectedTabId_.
    selectedTabId_ = id;
    // A tab chosen by hand overrides any address still waiting from the launch.
    launchUrlStringMainNav_.reset();
    // The client is left believing that popovers are up, because the tab's page follows at once
    // and a closed and reopened pair of calls would be noise.
    ClearAllPopoversAndTellClient(false);
    RemoveAllFormModels();
    std::weak_ptr<bool> alive = alive_;
    backgroundThreadRunning_.store(true);
    std::thread([this, alive, themeUrl] {
        MainQueue::Shared().Post([this, alive, themeUrl] {
            if (!alive.expired())
                DoDoOpenUrlOnTab(themeUrl);
        });
    }).detach();
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(id));
    LMDebugLog("[LMPadTabController] tab %s", id.c_str());
}

// The flag is cleared only after the push, so presses are refused until the new page is on the
// stack.
void LMPadTabController::DoDoOpenUrlOnTab(const std::string& href)
{
    PushView(MakePage(LMSocialHost::SocialRoot() + href), std::nullopt, 0, false);
    backgroundThreadRunning_.store(false);
}

// The bar holds a single disabled item, so enabling back clears whichever item was disabled. With
// lazy set, an unchanged state costs no redraw; without it the bar is redrawn regardless.
void LMPadTabController::SetBackButtonDisabled(bool disabled, bool lazy)
{
    if (!leftBarView_)
        return;
    const bool isDisabled = leftBarView_->DisabledItem() == std::optional<std::string>("backbutton");
    if (lazy && isDisabled == disabled)
        return;
    leftBarView_->SetDisabledItem(disabled ? std::optional<std::string>("backbutton") : std::nullopt);
    leftBarView_->SetNeedsDisplay();
}

// Tells the client on the change from none to some, not on each push. popoversActivatedBuffer_ is
// the latch, and TellClientPopoversDeactivated is silent unless it is set, which keeps the two
// calls paired.
void LMPadTabController::TellClientPopoversActivated()
{
    if (!popoversActivatedBuffer_)
        if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
            ui->TellClientiPadPopoversActivated(true);
    popoversActivatedBuffer_ = true;
}

void LMPadTabController::TellClientPopoversDeactivated()
{
    if (!popoversActivatedBuffer_)
        return;
    // Lowered before the call, so a client that comes back in here during it is not told twice.
    popoversActivatedBuffer_ = false;
    if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
        ui->TellClientiPadPopoversActivated(false);
}

// --- the popover stack ---------------------------------------------------------------------------------------

LMGenericTableViewController* LMPadTabController::ScreenOf(const PopoverRecord& record) const
{
    // Null when the popover shows something else, such as an image picker. Callers rely on this to
    // pass over pickers.
    return dynamic_cast<LMGenericTableViewController*>(record.popover->Content().get());
}

std::shared_ptr<LMGenericTableViewController>
LMPadTabController::MakeScreen(const std::shared_ptr<LMUIDescription>& page)
{
    LMFormModelRef model = FormModelForUrl(page->Url(), true);
    // PushViewFromRect has already added this page to the history, so a count above 1 means there
    // is an earlier page. The first page of a history passes false.
    return std::make_shared<LMGenericTableViewController>(page, model, this, "progress_indicator_big",
                                                          "progress_indicator_big_noback", UrlHistoryCount() > 1);
}

// Chooses the bar item for a page and leaves the showing to PushViewFromRect. A given tab missing
// from the skin falls back to "profiletab", then "splashtab". For example, "home" on a bar that
// has only "splashtab" opens there.
void LMPadTabController::PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& given,
                                  int animation, bool noStackPush)
{
    auto hasTab = [this](const std::string& id) { return LMThemeLookups::ItemForId(id, &leftBarSkin_) != nullptr; };
    std::optional<std::string> tab;
    if (given) {
        if (hasTab(*given))
            tab = given;
        else if (hasTab("profiletab"))
            tab = "profiletab";
        else if (hasTab("splashtab"))
            tab = "splashtab";
    }
    // With no tab given, only a bar that has a splash tab supplies one. On other bars tab stays
    // empty and the selected tab serves as the anchor.
    if (!tab && hasTab("splashtab"))
        tab = "splashtab";
    Rect anchor;
    if (tab) {
        if (leftBarView_)
            anchor = leftBarView_->PopoverRectForSkinItem(*tab, 0);
    } else if (!noStackPush && !selectedTabId_.empty() && leftBarView_) {
        anchor = leftBarView_->PopoverRectForSkinItem(selectedTabId_, 0);
    }
    PushViewFromRect(page, tab, animation, anchor, leftBarView_.get(), noStackPush);
}

// Shows a page. If a popover is open, its content is replaced in place and neither anchor nor
// stack changes; a new popover is made only when the stack is empty. The history is brought up to
// date first, because MakeScreen reads its length.
void LMPadTabController::PushViewFromRect(const std::shared_ptr<LMUIDescription>& page,
                                          const std::optional<std::string>& tabId, int animation, const Rect& anchor,
                                          View* view, bool noStackPush)
{
    if (!page)
        return;
    isFirstPageOfSession_ = false;
    UpdateMainViewShouldIntercept(true, true);
    const Rect arrow = ArrowAnchor(anchor, !popoverInfoStack_.empty());
    if (tabId && leftBarView_)
        leftBarView_->SetDepressedButton(*tabId);
    FormModelForUrl(page->Url(), true);
    // Replaces the newest history entry instead of adding one. Going back relies on this: a
    // history of A after B is dropped has A removed and added again, and stays at one entry.
    if (noStackPush && UrlHistoryCount() > 0)
        RemoveLastUrlHistoryItem();
    // The scroll position is saved while the old screen is still on top and its entry is still the
    // newest.
    if (animation != 0 && animation != 4)
        UpdatePreviousUrlHistoryItemWithOffset(GetCurrentRowOffset());
    AddUrlHistoryItemWithUrl(page->Url());
    std::shared_ptr<LMGenericTableViewController> screen = MakeScreen(page);
    if (!screen)
        return;
    // An empty or still loading page gets at least 44 of height.
    // GenericTableViewControllerLoadedPage sets the real height later.
    const float height = std::max(44.0f, screen->TotalHeight());
    if (!popoverInfoStack_.empty()) {
        LMPadPopover& top = *popoverInfoStack_.back().popover;
        if (auto old = std::dynamic_pointer_cast<LMGenericTableViewController>(top.Content())) {
            old->WillDealloc();
            // The empty closure exists for its capture: it keeps the old screen alive until the
            // main queue's next turn, since the push may have been started from inside that
            // screen.
            MainQueue::Shared().Post([old] {});
        }
        top.SetContent(screen);
        top.SetContentSize({kPopoverWidth, height});
    } else {
        auto popover = std::make_shared<LMPadPopover>(screen);
        lastPopoverAdded_ = popover.get();
        popover->SetContentSize({kPopoverWidth, height});
        std::weak_ptr<bool> alive = alive_;
        popover->SetCoverTapped([this, alive](const Point& point) {
            if (!alive.expired())
                GotTouchPoint(point);
        });
        // Runs before the new popover is on the stack, so leaveGap makes room for one more.
        RearrangePopovers(false, true);
        const Rect normalised = NormalisedRectForRect(arrow, view);
        popover->PresentFromRect(normalised, *GetView());
        AddPopoverToStack(popover, normalised);
        DimPopovers();
    }
    // Signed in with a single popover, the bar's back button is off. Both arguments are the same
    // value, so switching it off skips a needless redraw while switching it on always redraws.
    const bool single = uiHasBeenActivated_ && popoverInfoStack_.size() == 1;
    SetBackButtonDisabled(single, single);
    TellClientPopoversActivated();
    LMDebugLog("[LMPadTabController] push %s (popovers %zu, history %zu)", RelativeName(page->Url()).c_str(),
               popoverInfoStack_.size(), UrlHistoryCount());
    NotifyStack();
}

void LMPadTabController::AddPopoverToStack(std::shared_ptr<LMPadPopover> popover, const Rect& normalisedRect)
{
    // The rect is kept as startRect, which RearrangePopovers tests for overflow and an image
    // picker without a view of its own points at.
    popoverInfoStack_.push_back({std::move(popover), normalisedRect, std::nullopt, std::nullopt});
    // The right edge of the first anchor is where the row of popovers starts. It is taken only
    // while the field is zero, so later popovers do not move it.
    if (firstPopoverNormalisedX_ == 0.0f)
        firstPopoverNormalisedX_ = normalisedRect.MaxX();
}

// Converts through layer coordinates into the space of bigButton_, which fills the root, so the
// result fits PresentFromRect on the root view. Only the origin is converted and the size is
// carried over. A null view gives an empty rect.
Rect LMPadTabController::NormalisedRectForRect(const Rect& rect, View* view) const
{
    if (!view)
        return Rect();
    const Point layer = view->ConvertToLayer(rect.Origin());
    const Point local = bigButton_->ConvertFromLayer(layer);
    return {local.x, local.y, rect.width, rect.height};
}

// Spreads the popovers evenly when the top one starts too near the right edge, or when forced
// after one has closed. Nothing moves until a first popover has set the starting x.
void LMPadTabController::RearrangePopovers(bool force, bool leaveGap)
{
    const float x = firstPopoverNormalisedX_;
    if (x == 0.0f)
        return;
    const Rect start = popoverInfoStack_.empty() ? Rect() : popoverInfoStack_.back().startRect;
    const float width = bigButton_->Bounds().width;
    if ((force && firstPopoverGap_ != 0.0f) || start.MaxX() > width - 390.0f) {
        // The number of steps from the starting x to the last slot, with one more when a popover
        // is about to come or has just gone. Zero steps must be skipped because n divides below.
        int n = int(popoverInfoStack_.size()) - 1 + ((leaveGap || force) ? 1 : 0);
        if (n > 0) {
            // On a width of 1024 with x = 92 and n = 2, the step is (1024 - 370 - 92) / 2 = 281,
            // placing popovers at 92 and 373. With n = 3 it falls to about 187.
            float step = (width - 370.0f - x) / float(n);
            if (firstPopoverGap_ == 0.0f)
                firstPopoverGap_ = step;
            else
                step = std::min(step, firstPopoverGap_);
            // The first step found is kept as the widest allowed. When popovers close again, n = 1
            // would give 562, but the gap stays at 281.
            for (int i = 0; i < n && i < int(popoverInfoStack_.size()); ++i)
                popoverInfoStack_[size_t(i)].wantedX = x + step * float(i);
            for (PopoverRecord& record : popoverInfoStack_) {
                if (!record.wantedX || *record.wantedX == 0.0f)
                    continue;
                lastPopoverShift_ = *record.wantedX - record.currentX.value_or(0.0f);
                record.currentX = record.wantedX;
                View& frame = record.popover->PopoverView();
                const Rect f = frame.Frame();
                frame.SetFrame({*record.wantedX, f.y, f.width, f.height});
            }
        }
    }
    DimPopovers();
    if (lastPopoverAdded_ && lastPopoverShift_ != 0.0f && !popoverInfoStack_.empty())
        popoverInfoStack_.back().startRect.x += lastPopoverShift_;
}

void LMPadTabController::DimPopovers()
{
    const size_t count = popoverInfoStack_.size();
    for (size_t i = 0; i < count; ++i) {
        PopoverRecord& record = popoverInfoStack_[i];
        if (!ScreenOf(record))
            continue;
        const size_t fromTop = count - 1 - i;
        // The top popover is clear, the one below it is dimmed by 0.2 and deeper ones by 0.6.
        // Pickers are not dimmed but still count as a layer, so a page under a picker gets 0.2.
        record.popover->SetDimAmount(fromTop == 0 ? 0.0f : fromTop == 1 ? 0.2f : 0.6f);
    }
}

// Closes a popover but leaves its record in the stack with a null pointer. Callers must erase the
// record before anything walks the stack again, as DimPopovers and ScreenOf use the pointer
// unchecked.
void LMPadTabController::DismissRecord(PopoverRecord& record, bool atOnce)
{
    if (!record.popover)
        return;
    record.popover->Dismiss();
    if (auto screen = std::dynamic_pointer_cast<LMGenericTableViewController>(record.popover->Content())) {
        screen->WillDealloc();
        // Keeps the screen alive for one more turn of the main queue, since the call that closes
        // it may have come from the screen itself.
        if (!atOnce)
            MainQueue::Shared().Post([screen] {});
    }
    record.popover.reset();
}

// Goes back one page. The history entry is dropped first; with animation 0 the entry then newest
// is shown again, and the popover closes when none is left. From A, B the history becomes A and
// page A is shown.
void LMPadTabController::PopViewWithAnimation(int animation)
{
    LMPadPopover* top = popoverInfoStack_.empty() ? nullptr : popoverInfoStack_.back().popover.get();
    RemoveLastUrlHistoryItem();
    if (!top) {
        lastPopoverAdded_ = nullptr;
        return;
    }
    if (animation == 4 || animation == 5) {
        View& frame = top->PopoverView();
        const float shift = GetView()->Frame().width * (animation == 4 ? 1.0f : -1.0f);
        ViewAnimator::Shared().Animate(
            0.0, 0.5, [] {}, [](bool) {});
        frame.SetTranslation(frame.Translation().x + shift, frame.Translation().y);
        ClearLastPopover();
    } else if (animation == 0) {
        if (UrlHistoryCount() > 0) {
            // A copy, not a reference: PushView with noStackPush removes this very entry and adds
            // it anew, and the row offset is needed after that.
            const LMViewUrlHistory entry = *LastUrlHistoryItem();
            PushView(MakePage(entry.url), std::nullopt, 0, true);
            if (LMGenericTableViewController* shown = CurrentDisplayedGenericTableViewController())
                shown->Table().SetContentOffset(entry.rowOffset);
        } else {
            ClearLastPopover();
        }
    }
    lastPopoverAdded_ = nullptr;
}

// Closes the top popover and leaves the history alone. That suits a cancelled picker, which never
// had an entry; PopViewWithAnimation removes the page's entry itself before calling here.
void LMPadTabController::ClearLastPopover()
{
    if (!popoverInfoStack_.empty()) {
        DismissRecord(popoverInfoStack_.back());
        popoverInfoStack_.pop_back();
    }
    RearrangePopovers(true, false);
    if (!popoverInfoStack_.empty()) {
        NotifyStack();
        return;
    }
    // The last popover has gone, so no tab is selected any more. Leaving selectedTabId_ set would
    // make the next press on that tab look like a repeat.
    selectedTabId_.clear();
    if (leftBarView_) {
        leftBarView_->SetDepressedButton(std::string());
        leftBarView_->SetNeedsDisplay();
    }
    UpdateMainViewShouldIntercept(false, false);
    TellClientPopoversDeactivated();
    NotifyStack();
}

// Removes one popover from anywhere in the stack, matched by address. It does not move the
// remaining ones, so GotTouchPoint rearranges once after its loop.
void LMPadTabController::ClearPopover(const LMPadPopover& popover)
{
    std::optional<size_t> last;
    for (size_t i = 0; i < popoverInfoStack_.size(); ++i)
        if (popoverInfoStack_[i].popover.get() == &popover) {
            popoverInfoStack_[i].popover->Dismiss();
            last = i;
        }
    if (last) {
        DismissRecord(popoverInfoStack_[*last]);
        popoverInfoStack_.erase(popoverInfoStack_.begin() + long(*last));
    }
}

// Empties both the popover stack and the history, which must go together or back would lead to
// pages of a closed tab. Pass false when a new page follows directly.
void LMPadTabController::ClearAllPopoversAndTellClient(bool tell)
{
    for (PopoverRecord& record : popoverInfoStack_)
        DismissRecord(record);
    popoverInfoStack_.clear();
    EmptyUrlHistory();
    if (tell)
        TellClientPopoversDeactivated();
}

void LMPadTabController::GotTouchPoint(const Point& layerPoint)
{
    std::optional<size_t> found;
    // Searched from the top because popovers overlap, and the one in front owns the touch. The
    // popovers above it are then closed; a touch outside all of them changes nothing here.
    for (size_t i = popoverInfoStack_.size(); i-- > 0;) {
        View& content = popoverInfoStack_[i].popover->ContentView();
        if (content.PointInside(content.ConvertFromLayer(layerPoint))) {
            found = i;
            break;
        }
    }
    if (!found)
        return;
    while (popoverInfoStack_.size() > *found + 1) {
        LMPadPopover* top = popoverInfoStack_.back().popover.get();
        ClearPopover(*top);
    }
    RearrangePopovers(true, false);
}

LMGenericTableViewController* LMPadTabController::CurrentDisplayedGenericTableViewController() const
{
    return popoverInfoStack_.empty() ? nullptr : ScreenOf(popoverInfoStack_.back());
}

Point LMPadTabController::GetCurrentRowOffset() const
{
    LMGenericTableViewController* screen = CurrentDisplayedGenericTableViewController();
    return screen ? screen->Table().ContentOffset() : Point();
}

void LMPadTabController::GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen)
{
    // A page can finish loading after it has been replaced or covered. Only the screen on top may
    // resize the popover, and the width is left as it is.
    if (popoverInfoStack_.empty() || ScreenOf(popoverInfoStack_.back()) != &screen)
        return;
    LMPadPopover& top = *popoverInfoStack_.back().popover;
    top.SetContentSize({top.ContentSize().width, std::max(44.0f, screen.TotalHeight())});
}

void LMPadTabController::GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&)
{
    if (isFirstPageOfSession_) {
        LMSessionUI::SharedInstance().DeactivateLumeretUI();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Not inside the failing screen's own call.
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            PopViewWithAnimation(0);
    });
}

// --- rotation ------------------------------------------------------------------------------------------------

void LMPadTabController::WillRotateToInterfaceOrientation(int, double)
{
    if (popoverInfoStack_.empty())
        return;
    if (leftBarView_)
        leftBarView_->SetHidden(true);
    while (popoverInfoStack_.size() > 1) {
        DismissRecord(popoverInfoStack_.back());
        popoverInfoStack_.pop_back();
    }
    LMGenericTableViewController* screen = ScreenOf(popoverInfoStack_.back());
    urlPostOrientation_ = screen && screen->Page() ? std::optional<std::string>(screen->Page()->Url()) : std::nullopt;
    DoRemoveLastPopoverForOrientationChange();
    recreatePopoverPostOrientation_ = true;
}

void LMPadTabController::DidRotateFromInterfaceOrientation(int)
{
    if (!recreatePopoverPostOrientation_) {
        UpdateMainViewShouldIntercept(false, false);
        return;
    }
    if (leftBarView_)
        leftBarView_->SetHidden(currentPadTabPosition_ != 1);
    // The bar gets its place for the new orientation before the page reopens, because the
    // popover's anchor is read from the bar.
    UpdateMainViewShouldIntercept(true, true);
    if (!backgroundThreadRunning_.load()) {
        // Raised for the 0.1 s before the page reopens, during which a tab press would otherwise
        // open a second page. The first argument is the delay and the second the duration, so this
        // serves as a delayed call.
        backgroundThreadRunning_.store(true);
        std::weak_ptr<bool> alive = alive_;
        const std::optional<std::string> url = urlPostOrientation_;
        ViewAnimator::Shared().Animate(
            0.1, 0.0,
            [this, alive, url] {
                if (!alive.expired())
                    DoOpenLastPopoverForOrientationChange(url);
            },
            [](bool) {});
    }
    recreatePopoverPostOrientation_ = false;
}

void LMPadTabController::DoRemoveLastPopoverForOrientationChange()
{
    if (!popoverInfoStack_.empty()) {
        DismissRecord(popoverInfoStack_.back());
        popoverInfoStack_.pop_back();
    }
    // The entry is taken out because reopening the page adds it again: a history of A, B becomes A
    // during the turn and A, B after it.
    RemoveLastUrlHistoryItem();
    lastPopoverAdded_ = nullptr;
}

void LMPadTabController::DoOpenLastPopoverForOrientationChange(const std::optional<std::string>& url)
{
    if (url)
        PushView(MakePage(*url), std::nullopt, 0, false);
    urlPostOrientation_.reset();
    backgroundThreadRunning_.store(false);
    // Posted even if there was no address to reopen, so observers learn that the rotation is
    // finished in either case.
    NotificationCenter::Default().Post(kPopoverRecreated, this);
}

// --- page updates and helpers --------------------------------------------------------------------------------

void LMPadTabController::FetchUpdateNotification(const json& userInfo)
{
    const std::string navUrl = currentUIDescription_ ? currentUIDescription_->Url() : std::string();
    // An announcement without an address is treated as one for the navigation page.
    std::string url = StringOf(userInfo, "url");
    if (url.empty())
        url = navUrl;
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // Addresses awaited for other purposes are claimed first, and each ends the handling. What
    // remains matters only if it is the navigation page with status 1 and there is a bar to
    // update.
    if (TakeStartChallengeFetch(url))
        return;
    if (TakeEarnVCRedirectFetch(url))
        return;
    if (!CreateSmsUrl().empty() && CreateSmsUrl() == url) {
        ClearCreateSmsUrl();
        return;
    }
    const int status = FetchStatus(userInfo);
    if (navUrl.empty() || url != navUrl || status != 1 || !leftBarView_)
        return;
    if (auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url))) {
        currentUIDescription_ = page;
        if (const json* flat = page->FlatUIElement()) {
            leftBarView_->UpdateWithUIElement(std::make_shared<json>(*flat), nullptr, true);
            leftBarView_->SetNeedsDisplay();
        }
    }
}

// Unlike a page push, this adds a second popover over the page and makes no history entry. The
// address is kept in pendingUrlString_ until DoImagePickerWithImage posts the chosen image to it.
void LMPadTabController::InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view)
{
    pendingUrlString_ = url;
    auto picker = std::make_shared<ImagePickerController>(type);
    picker->SetMediaTypes(ImagePickerController::AvailableMediaTypes(type));
    picker->SetDelegate(this);
    picker->SetAllowsEditing(true);
    // Without the row's view the picker points where the page's popover points.
    Rect normalised;
    if (view) {
        normalised = NormalisedRectForRect(ArrowAnchor(rect, !popoverInfoStack_.empty()), view);
    } else if (!popoverInfoStack_.empty()) {
        // The stored rect of a first page was already narrowed by 5. From an original width of 320
        // it holds 315, goes back to 320 here, and ArrowAnchor brings it to 50.
        Rect page = popoverInfoStack_.back().startRect;
        page.width += 5.0f;  // the page's anchor before its own arrow inset
        normalised = ArrowAnchor(page, true);
    }
    auto popover = std::make_shared<LMPadPopover>(picker);
    popover->PresentFromRect(normalised, *GetView());
    AddPopoverToStack(popover, normalised);
    RearrangePopovers(false, true);
    LMDebugLog("[LMPadTabController] image picker %d (popovers %zu)", type, popoverInfoStack_.size());
    NotifyStack();
}

ImagePickerController* LMPadTabController::ShownImagePicker() const
{
    if (popoverInfoStack_.empty() || !popoverInfoStack_.back().popover)
        return nullptr;
    return dynamic_cast<ImagePickerController*>(popoverInfoStack_.back().popover->Content().get());
}

void LMPadTabController::ImagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo& info)
{
    // The edited image is preferred to the original. With neither, nothing happens and the picker
    // stays open.
    if (std::shared_ptr<Image> image = info.edited ? info.edited : info.original)
        DoImagePickerWithImage(image);
}

void LMPadTabController::ImagePickerDidCancel(ImagePickerController&)
{
    ClearLastPopover();
}

void LMPadTabController::DoImagePickerWithImage(const std::shared_ptr<Image>& image)
{
    std::shared_ptr<LMUIDescription> page = QueueImagePost(image, pendingUrlString_);
    if (!page)
        return;
    // The picker has to go first, or PushView would put the page into the picker's popover. The
    // page then replaces the newest history entry, so back does not return to the form as it was
    // before the image.
    if (ShownImagePicker())
        ClearLastPopover();
    PushView(page, std::nullopt, 0, true);
}

void LMPadTabController::InitiateAffiliateRedirect(const std::string& url)
{
    if (View* window = GetView()->Superview())
        PresentAffiliateRedirect(*window, url);
}

std::shared_ptr<LMUIDescription> LMPadTabController::CurrentDisplayedUiDescription() const
{
    LMGenericTableViewController* screen = CurrentDisplayedGenericTableViewController();
    return screen ? screen->Page() : nullptr;
}

void LMPadTabController::ClearTopTableSelection()
{
    if (LMGenericTableViewController* screen = CurrentDisplayedGenericTableViewController())
        screen->ClearSelection();
}

void LMPadTabController::BlockUserInput(bool block)
{
    // Any earlier blocker is released first, so repeated calls with true do not stack up. The new
    // one goes on the window and not on the root, which may be only as large as the bar.
    blockUiViewController_.reset();
    View* window = GetView()->Superview();
    if (!block || !window)
        return;
    blockUiViewController_ = std::make_shared<LMBlockUIViewController>(window->Bounds());
    window->AddSubview(blockUiViewController_->GetView());
}

void LMPadTabController::DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                                        LMModalViewDelegate* delegate)
{
    if (LMGenericTableViewController* screen = CurrentDisplayedGenericTableViewController())
        screen->DisplayDialog(dialog, delegate);
}

// Gives one line of state, for example "signed-in tab=profiletab popovers=1 | a.luid > b.luid",
// with the history from oldest to newest and the social root cut off.
std::string LMPadTabController::DumpStack() const
{
    std::string text = uiHasBeenActivated_ ? "signed-in" : "signed-out";
    text += " tab=" + selectedTabId_ + " popovers=" + std::to_string(popoverInfoStack_.size()) + " |";
    for (size_t i = 0; i < UrlHistory().size(); ++i)
        text += (i ? " > " : " ") + RelativeName(UrlHistory()[i].url);
    return text;
}

void LMPadTabController::NotifyStack() const
{
    if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
        ui->NotifyStackChanged(DumpStack());
}
