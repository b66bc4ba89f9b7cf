/*
 * Slides a skinned tab bar out from one edge of a parent view and shows web-described pages on it,
 * either as a rotating news banner or as an open page. A portrait and a landscape bar exist side
 * by side, and rotation decides which one is visible. ChangeState picks the next state,
 * ChangeStateFrom records it at once and animates the bars, and StateChangeComplete starts what
 * follows. Pages enter through PushView as the incoming table and become the primary one in
 * DoEndAnimations. Posted work and animations hold a weak copy of alive_ and do nothing once the
 * controller is gone.
 */
#include "publisher_sdk/screens/LMPullTabViewController.h"

#include "publisher_sdk/screens/LMBlockUIViewController.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMRedirectViewController.h"
#include "publisher_sdk/screens/LMSessionQueries.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ImageView.h"
#include "platform/views/ViewLayer.h"

#include <algorithm>
#include <thread>

using nlohmann::json;
namespace geo = LMPullTabGeometry;

namespace {

// ParamDictionary compares a bare path with this for equality, while full page addresses, which
// also carry the root and a query, are searched for it as a substring.
constexpr const char* kNewsFeed = "newsfeed.luid";

geo::Device CurrentDevice()
{
    // The iPad test comes first, so the screen height only separates phones.
    if (LMSessionQueries::RunningOnIPad())
        return geo::Device::Pad;
    // A height of exactly 480 points is still Phone; 568 gives PhoneTall.
    return DeviceInfo::Current().screenHeightPoints > 480.0f ? geo::Device::PhoneTall : geo::Device::Phone;
}

json LoadSkin(const std::string& name)
{
    // The description is copied, so later theme changes do not reach a bar already built from it.
    // A missing skin becomes a null json, which the callers test with is_null.
    const json* skin = LMTheming::SharedInstance().GetSkinDescription(name, false);
    return skin ? *skin : json();
}

// The page root's address of a path with query values.
void AddPoint(Point& p, const Point& d)
{
    p.x += d.x;
    p.y += d.y;
}

}  // namespace

// The root view covers the whole parent but claims a point only where a visible child is hit.
// Everywhere else it answers false, so its empty area does not take touches meant for the game
// underneath.
bool LMPullTabView::PointInside(const Point& point) const
{
    for (const std::shared_ptr<View>& child : Subviews()) {
        if (child->IsHidden())
            continue;
        // Brings the point into the child's own coordinates: the frame origin and the slide
        // translation are taken off and the scroll origin is added. With x 100, a frame at 20, a
        // translation of 30 and bounds at 0 the child is asked about x 50.
        const Point local{point.x - child->Frame().x - child->Translation().x + child->Bounds().x,
                          point.y - child->Frame().y - child->Translation().y + child->Bounds().y};
        if (child->HitTest(local))
            return true;
    }
    return false;
}

// Collects the values later sent with the news feed request, registers the observers and only then
// adds the view to the parent. The optional string parameter is accepted but not used.
LMPullTabViewController::LMPullTabViewController(LMPullTabViewControllerDelegate* delegate, std::string landscapeSkin,
                                                 std::string portraitSkin, View& parent, int edge, int state,
                                                 const std::optional<std::string>&, json frameData, json configData,
                                                 json customSkins)
    : delegate_(delegate), parentView_(&parent), landscapeLaunch_(std::move(landscapeSkin)),
      portraitLaunch_(std::move(portraitSkin)), customSkins_(std::move(customSkins)),
      geometry_(std::move(frameData), std::move(configData), CurrentDevice()), fromEdge_(edge), initialState_(state)
{
    // Read once here and kept as text, because ParamDictionary sends it as a query value. Without
    // a data store the age counts as 0 minutes.
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists()) {
        minsSinceInstall_ = std::to_string(store->MinsSinceAppInstallDate());
        const LMValue last = store->LastBannerId();
        // Any stored value that is not a string leaves lastBannerId_ unset, and the request then
        // goes out without that parameter.
        if (last.IsString())
            lastBannerId_ = last.AsString();
    } else {
        minsSinceInstall_ = "0";
    }
    NotificationCenter& centre = NotificationCenter::Default();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // The orientation observers are bound to the session object, so without a session the
    // controller gets no rotation callbacks.
    if (session) {
        centre.AddObserver(this, LMPrivateSession::kWillChangeOrientation, session,
                           [this](const Notification&) { WillRotate(); });
        centre.AddObserver(this, LMPrivateSession::kDidChangeOrientation, session,
                           [this](const Notification&) { DidRotate(); });
    }
    // No sender is named for the keyboard notifications, so KeyboardWillAppear has to check for
    // itself that the field belongs to this page.
    centre.AddObserver(this, LMSkinnedView::kKeyboardWillAppear, nullptr,
                       [this](const Notification& n) { KeyboardWillAppear(n); });
    centre.AddObserver(this, LMSkinnedView::kKeyboardWillDisappear, nullptr,
                       [this](const Notification& n) { KeyboardWillDisappear(n); });
    parent.AddSubview(GetView());
}

LMPullTabViewController::~LMPullTabViewController()
{
    *alive_ = false;
    // An id of 0 means that no such step is pending, so only running ones are cancelled.
    for (ViewAnimator::Id step : {bannerStep_, contractStep_, incomingAnimation_})
        if (step)
            ViewAnimator::Shared().Cancel(step);
    // The page goes before CleanUp, which does not release the primary table. Passing true lets it
    // be destroyed here instead of being kept alive by a task on the main queue.
    RemovePrimaryView(true);
    CleanUp();
    if (GetView())
        GetView()->RemoveFromSuperview();
}

bool LMPullTabViewController::Landscape() const
{
    // Asked afresh on each call rather than stored, so layout code run after a rotation sees the
    // new orientation.
    return geo::IsLandscape(LMSessionQueries::CurrentOrientation());
}

// --- building ------------------------------------------------------------------------------------------------

void LMPullTabViewController::LoadView()
{
    // The base's link handling, behind this shell's own checks.
    NotificationCenter::Default().AddObserver(this, kTableLinkNotification, nullptr,
                                              [this](const Notification& n) { LinkSelected(n); });
    // CleanUp sets parentView_ to null, so the size falls back to 320 by 480 when there is no
    // parent to measure.
    const Rect bounds = parentView_ ? parentView_->Bounds() : Rect{0, 0, 320, 480};
    auto root = std::make_shared<LMPullTabView>(Rect{0, 0, bounds.width, bounds.height});
    root->SetBackgroundColor(Color::Clear());
    root->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    // The tab hangs at the edge of the running game: the game goes on under it.
    root->SetLeavesGameRunning(true);
    // The root has to be set before UsePullTab, which adds the bars to GetView().
    SetView(root);
    ObserveFetches();

    const std::string suffix = IPadNewsBannersSupported() ? "_ipad" : "";
    // The bars come before AttachOverlay, because the overlay images are placed inside them. Both
    // skin names take the same iPad suffix.
    UsePullTab(portraitLaunch_ + suffix, landscapeLaunch_ + suffix);
    AttachOverlay();
    // Without a tab item in the portrait skin there is no address to open, so the method stops
    // here and no first toggle is queued.
    const std::optional<json> first = FindFirstTabUrlAndId();
    if (!first) {
        LMErrorLog("%sFailed to find Lumeret tab overlay data in theme", kLumeretErrorPrefix);
        return;
    }
    selectedTabId_ = StringOf(*first, "id");
    // States 2 and 3 show content, so their page is opened first and PushView arranges the first
    // toggle. Other initial states need no page and just show the tab.
    if (initialState_ == 2 || initialState_ == 3) {
        DoOpenUrlOnTab(StringOf(*first, "href"));
    } else {
        // The creator sets the mode right after: the first toggle runs after it.
        std::weak_ptr<bool> alive = alive_;
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                ShowPullTab();
        });
    }
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(selectedTabId_));
}

// Listens for results of the fetch manager and passes them to FetchUpdateNotification on the main
// queue. It can be called again at any time, as a tab press does.
void LMPullTabViewController::ObserveFetches()
{
    NotificationCenter& centre = NotificationCenter::Default();
    // The old registration is removed first, so repeated calls leave one observer and a result is
    // not handled twice. Its own key, &fetchObserver_, keeps this apart from the observers
    // registered under this.
    centre.RemoveObserver(&fetchObserver_);
    std::weak_ptr<bool> alive = alive_;
    // The fetch queue may announce on its own thread: the views change on the main one only.
    centre.AddObserver(&fetchObserver_, std::string(), &LMFetchManager::SharedInstance(),
                       [this, alive](const Notification& n) {
                           // The user info is copied, because the notification is only a reference
                           // and the task runs after this callback may have returned.
                           json info = n.userInfo;
                           // deactivated_ is tested when the task runs, not when it is posted, so
                           // a deactivation in between also stops the update.
                           MainQueue::Shared().Post([this, alive, info] {
                               if (!alive.expired() && !deactivated_)
                                   FetchUpdateNotification(info);
                           });
                       });
}

// Rebuilds both bars from their skins. If either skin is missing both bars stay null, which is why
// the other methods test a bar before they use it.
void LMPullTabViewController::UsePullTab(const std::string& portraitSkin, const std::string& landscapeSkin)
{
    for (auto* bar : {portraitView_.get(), landscapeView_.get()})
        if (bar) {
            // The delegate is cleared before the bar is let go, so a bar that something else still
            // holds cannot call back into this controller.
            bar->SetDelegate(nullptr);
            bar->RemoveFromSuperview();
        }
    portraitView_.reset();
    landscapeView_.reset();
    // Custom skins replace both theme skins and the two names are then ignored. An absent key
    // yields null and ends in the error branches below.
    if (customSkins_.is_object()) {
        portraitSkin_ = customSkins_.value("portrait", json());
        landscapeSkin_ = customSkins_.value("landscape", json());
    } else {
        portraitSkin_ = LoadSkin(portraitSkin);
        landscapeSkin_ = LoadSkin(landscapeSkin);
    }
    if (portraitSkin_.is_null()) {
        LMErrorLog("%sUnable to find Lumeret tab overlay portrait skin in theme", kLumeretErrorPrefix);
        return;
    }
    if (landscapeSkin_.is_null()) {
        LMErrorLog("%sUnable to find Lumeret tab overlay landscape skin in theme", kLumeretErrorPrefix);
        return;
    }
    // If the current page already has data the new bars start with it; otherwise element stays
    // null and FetchUpdateNotification fills them in later.
    LMElementRef element;
    if (currentUIDescription_ && currentUIDescription_->DataAvailable())
        if (const json* flat = currentUIDescription_->FlatUIElement())
            element = std::make_shared<json>(*flat);
    // Orientation 1 gives the portrait rectangle and 3 the landscape one. Both are computed now,
    // whichever way the device is held.
    portraitView_ =
        std::make_shared<LMSkinnedView>(element, portraitSkin_, geometry_.RectForOrientation(1), nullptr, true);
    landscapeView_ =
        std::make_shared<LMSkinnedView>(element, landscapeSkin_, geometry_.RectForOrientation(3), nullptr, true);
    for (auto* bar : {portraitView_.get(), landscapeView_.get()}) {
        bar->SetBadgesEnabled(true);
        bar->SetDelegate(this);
        // A bar whose skin draws no background image takes the theme's table colour.
        const json& skin = bar == portraitView_.get() ? portraitSkin_ : landscapeSkin_;
        const json* background = LMThemeLookups::ItemForId("background", &skin);
        if (!background || StringOf(*background, "themesrc").empty())
            bar->SetBackgroundColor(LMThemeLookups::MasterTableBackgroundColour());
    }
    GetView()->AddSubview(portraitView_);
    GetView()->AddSubview(landscapeView_);
    landscapeView_->SetHidden(!Landscape());
    portraitView_->SetHidden(Landscape());
    // New bars start without a translation, so the current one is applied again and a rebuild does
    // not move the tab.
    PlaceBars();
}

// Puts the theme's foreground image on each bar. The image is optional: a missing bar, skin, item
// or picture just skips that orientation.
void LMPullTabViewController::AttachOverlay()
{
    for (auto* overlay : {portraitOverlay_.get(), landscapeOverlay_.get()})
        if (overlay)
            overlay->RemoveFromSuperview();
    portraitOverlay_.reset();
    landscapeOverlay_.reset();
    const std::string suffix = std::string("_overlay") + (IPadNewsBannersSupported() ? "_ipad" : "");
    for (bool portrait : {true, false}) {
        LMSkinnedView* bar = TabBar(!portrait);
        if (!bar)
            continue;
        const json skin = LoadSkin((portrait ? portraitLaunch_ : landscapeLaunch_) + suffix);
        const json* item = skin.is_null() ? nullptr : LMThemeLookups::ItemForId("foreground", &skin);
        if (!item)
            continue;
        std::shared_ptr<Image> image = LMThemeLookups::GetImageFromPath(StringOf(*item, "themesrc"));
        if (!image)
            continue;
        // The item's x, y, w and h are used as coordinates inside the bar, so the image moves with
        // it.
        auto view = std::make_shared<ImageView>(Rect{geo::Theme::Number(*item, "x"), geo::Theme::Number(*item, "y"),
                                                     geo::Theme::Number(*item, "w"), geo::Theme::Number(*item, "h")});
        view->SetImage(image);
        // The image lies over the bar's buttons and the page, so it must not take their touches.
        view->SetUserInteractionEnabled(false);
        bar->AddSubview(view);
        (portrait ? portraitOverlay_ : landscapeOverlay_) = view;
    }
}

void LMPullTabViewController::PlaceBars()
{
    // The hidden bar is moved as well, so both bars share one translation.
    for (auto* bar : {portraitView_.get(), landscapeView_.get()})
        if (bar) {
            bar->SetTranslation(barTranslation_.x, barTranslation_.y);
            bar->SetNeedsDisplay();
        }
}

std::optional<json> LMPullTabViewController::FindFirstTabUrlAndId() const
{
    // Only the portrait skin is consulted, even in landscape, and the tab that comes first in its
    // item list wins.
    if (!portraitSkin_.is_object() || !portraitSkin_.contains("items") || !portraitSkin_["items"].is_array())
        return std::nullopt;
    for (const json& item : portraitSkin_["items"])
        if (StringOf(item, "type") == "tab")
            return json{{"href", StringOf(item, "href")}, {"id", StringOf(item, "id")}};
    return std::nullopt;
}

std::optional<json> LMPullTabViewController::FindTabUrlForId(const std::string& id) const
{
    const json* item = LMThemeLookups::ItemForId(id, &portraitSkin_);
    if (!item)
        return std::nullopt;
    return json{{"href", StringOf(*item, "href")}, {"id", id}};
}

// --- states --------------------------------------------------------------------------------------------------

Point LMPullTabViewController::OffsetForState(int state) const
{
    // Distances depend on the edge and on the orientation, so the result has to be computed again
    // after a rotation, as DidRotate does.
    float distance = geo::StateDistance(geometry_, state, fromEdge_, Landscape());
    if (state == 2) {
        // The news state is measured separately, because it follows the height of the current
        // banner row, whether that row is ready and whether the page brought overrides.
        distance = geo::NewsDistance(geometry_, RowReady(), HeightOfCurrentRow(), !bannerOverrides_.empty());
    }
    return geo::PullVector(fromEdge_, distance);
}

// With inPlace true this is where an open page rests. With false it is the place a page slides in
// from or leaves to.
LMViewTransform LMPullTabViewController::TransformForAnimation(bool inPlace) const
{
    const Rect content = geometry_.ContentRect();
    return geo::TransformForAnimation(fromEdge_, Landscape(), twoStageMode_, inPlace, content.width, content.height,
                                      geometry_.BorderAndTabSize());
}

// Starts a move to another state. The first argument is not read: the movement is the difference
// between the new offset and offset_, whatever state the caller names.
void LMPullTabViewController::ChangeStateFrom(int, int to, double duration, const std::string& animRef)
{
    const Point target = OffsetForState(to);
    const Point delta{target.x - offset_.x, target.y - offset_.y};
    // Offset and state change now, before the animation has run. A second call made meanwhile
    // therefore works from the new target, and code that follows a ChangeState call sees the new
    // state_.
    offset_ = target;
    state_ = to;
    lastAnimation_ = animRef;
    LMDebugLog("[LMPullTabViewController] state %d (%s, %.2f s)", to, animRef.c_str(), duration);
    std::weak_ptr<bool> alive = alive_;
    ViewAnimator::Shared().Animate(
        0.0, duration,
        [this, alive, delta, animRef] {
            if (alive.expired())
                return;
            // The bars move against the offset. Going from offset 40 to 100 gives a delta of 60
            // and adds -60 to the translation. Adding a difference instead of setting a position
            // lets overlapping moves, such as a banner resize, each contribute their share.
            AddPoint(barTranslation_, {-delta.x, -delta.y});
            PlaceBars();
            // On opening the full page, the page leaves its banner placement in the same animation
            // as the bars.
            if (animRef == "pull_expand_2" && primaryViewController_)
                TransformForAnimation(true).ApplyTo(*primaryViewController_->GetView());
        },
        [this, alive, animRef](bool) {
            // The follow-up is chosen by name and runs whether or not the animator reports the
            // animation as finished.
            if (!alive.expired())
                StateChangeComplete(animRef);
        });
}

// Acts as the toggle: from 0 to the initial state, from 1 to the page or the banners, and from 2
// or 3 back to 1. The exception is state 3 after a back press, which returns to the banners in 2.
void LMPullTabViewController::ChangeState()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    auto allowActivity = [session] {
        if (session)
            session->DisableAvoidBackgroundActivity();
    };
    switch (state_) {
    case 0:
        switch (initialState_) {
        case 1: ChangeStateFrom(0, 1, 0.1, "pull_expand_0"); break;
        case 2:
            allowActivity();
            ChangeStateFrom(0, 2, 0.1, "pull_expand_1");
            break;
        case 3:
            allowActivity();
            ChangeStateFrom(0, 3, 0.5, "pull_expand_2");
            break;
        // Any other initial state is entered under an empty animation name, for which
        // StateChangeComplete has no follow-up.
        default: ChangeStateFrom(0, initialState_, 0.1, ""); break;
        }
        break;
    case 1:
        allowActivity();
        // A two-stage tab skips the banners and opens the page directly. A one-stage tab goes to
        // the banners and starts again at the first row.
        if (twoStageMode_) {
            ChangeStateFrom(1, 3, 0.5, "pull_expand_2");
        } else {
            currentBannerRow_ = 0;
            ChangeStateFrom(1, 2, 0.1, "pull_expand_1");
        }
        break;
    case 2:
        // The pending banner step is cancelled before the bars contract.
        EndBannerScroll();
        ChangeStateFrom(2, 1, 0.1, "pull_contract");
        break;
    case 3:
        // Has to come before the state change: it restores the page height but leaves the keyboard
        // shift in offset_, so the delta computed next takes the bars back by that shift as well.
        CloseKeyboard();
        // The flag is set by GenericTableViewControllerGotBackNav and counts for one change only,
        // so the next toggle from 3 closes to the tab again.
        if (backButtonPressed_) {
            backButtonPressed_ = false;
            ChangeStateFrom(3, 2, 0.5, "pull_contract_and_restart_scroll");
        } else {
            ChangeStateFrom(3, 1, 0.5, "pull_contract");
        }
        break;
    default: break;
    }
}

// Receives the name given to ChangeStateFrom and starts the matching follow-up. Names not listed
// here, such as pull_expand_2, need none.
void LMPullTabViewController::StateChangeComplete(const std::string& animRef)
{
    if (animRef == "pull_expand_1") {
        BannersStart();
    } else if (animRef == "pull_contract") {
        // With no tab selected, the next press on any tab counts as a toggle in
        // SkinnedViewButtonPressed.
        selectedTabId_.clear();
    } else if (animRef == "pull_contract_and_restart_scroll") {
        InitBannerScroll();
        ScheduleBannerStep(BannerItemDelay());
        selectedTabId_.clear();
    } else if (animRef == "deactivate") {
        // Posted so that the bars are torn down after the animator's completion call has returned,
        // not inside it.
        std::weak_ptr<bool> alive = alive_;
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                DoDeactivation();
        });
    }
}

void LMPullTabViewController::ShowPullTab()
{
    // LoadView, PushView and the prefetch callbacks can each queue this call. The first one leaves
    // state 0 and the others then do nothing, so the tab is not toggled shut again.
    if (state_ != 0)
        return;
    // A deactivation requested before anything was shown is carried out here in place of opening.
    if (deactivateOnShow_)
        DoDeactivation();
    else
        ChangeState();
}

void LMPullTabViewController::ResetLumeretPullTabState()
{
    // Goes to the tab from whatever state is current. A banner step still pending ends by itself,
    // because DoBannerScroll returns when state_ is not 2.
    ChangeStateFrom(state_, 1, 0.15, "pull_contract");
}

// Closes the tab for good. With animation the teardown waits for the bars to reach state 0;
// without it the teardown happens inside this call.
void LMPullTabViewController::DeactivateWithAnimation(bool animated)
{
    if (deactivated_)
        return;
    if (state_ != 0) {
        if (animated)
            ChangeStateFrom(state_, 0, 0.15, "deactivate");
        else
            DoDeactivation();
        return;
    }
    // In state 0 without a page the request is only remembered, and ShowPullTab acts on it when
    // the tab would have opened.
    if (!primaryViewController_)
        deactivateOnShow_ = true;
    else
        DoDeactivation();
}

void LMPullTabViewController::DoDeactivation()
{
    if (deactivated_)
        return;
    // The page goes first, since CleanUp does not release it.
    RemovePrimaryView();
    CleanUp();
    // Set before the delegate is told, so a further deactivation call made from the callback
    // returns at once. The delegate call comes last, and no member is used after it.
    deactivated_ = true;
    if (delegate_)
        delegate_->OnPullTabViewControllerDeactivated();
}

void LMPullTabViewController::RemovePrimaryView(bool atOnce)
{
    if (!primaryViewController_)
        return;
    // Moving the pointer out empties the member first, so anything called during the removal
    // already sees no primary page.
    std::shared_ptr<LMGenericTableViewController> old = std::move(primaryViewController_);
    old->GetView()->RemoveFromSuperview();
    old->WillDealloc();
    // The page description is dropped with the table. A caller that still needs it, such as
    // DoEndAnimations, has to save it and put it back.
    currentUIDescription_.reset();
    // The empty task holds the last reference kept here until the main queue runs it, so a table
    // whose own callback led to this removal is not destroyed in the middle of that call.
    if (!atOnce)
        MainQueue::Shared().Post([old] {});
}

// Releases all but the root view and the primary page. It can run twice, once on deactivation and
// again in the destructor, so each step must cope with members that are already empty.
void LMPullTabViewController::CleanUp()
{
    CloseKeyboard();
    // Two removals are needed, because the fetch observer is registered under its own key.
    NotificationCenter::Default().RemoveObserver(this);
    NotificationCenter::Default().RemoveObserver(&fetchObserver_);
    EndBannerScroll();
    if (contractStep_)
        ViewAnimator::Shared().Cancel(contractStep_);
    contractStep_ = 0;
    currentUIDescription_.reset();
    for (auto* overlay : {portraitOverlay_.get(), landscapeOverlay_.get()})
        if (overlay)
            overlay->RemoveFromSuperview();
    portraitOverlay_.reset();
    landscapeOverlay_.reset();
    // From here on BlockUserInput and InitiateAffiliateRedirect find no parent and do nothing.
    parentView_ = nullptr;
    DropAffiliateRedirect();
    landscapeLaunch_.clear();
    portraitLaunch_.clear();
    for (auto* bar : {portraitView_.get(), landscapeView_.get()})
        if (bar) {
            bar->SetDelegate(nullptr);
            bar->RemoveFromSuperview();
        }
    portraitView_.reset();
    landscapeView_.reset();
    portraitSkin_ = json();
    landscapeSkin_ = json();
    if (incomingViewController_) {
        incomingViewController_->WillDealloc();
        incomingViewController_->GetView()->RemoveFromSuperview();
    }
    incomingViewController_.reset();
    blockUiViewController_.reset();
    selectedTabId_.clear();
    leaderboardId_.reset();
    bannerOverrides_.clear();
}

// --- news banners --------------------------------------------------------------------------------------------

bool LMPullTabViewController::IPadNewsBannersSupported()
{
    if (!LMSessionQueries::RunningOnIPad())
        return false;
    // Applies to iPads only. A theme without a caps string, or with an empty one, counts as
    // supporting the banners; only a non-empty string lacking the word tabletbanners switches them
    // off.
    const std::optional<std::string> caps = LMTheming::SharedInstance().ThemeCapsString();
    return !caps || caps->empty() || caps->find("tabletbanners") != std::string::npos;
}

// Builds the query values for a page. Ordinary pages just say that they run in the tab, while the
// news feed also gets the size limits and user values it needs to choose banners.
std::map<std::string, std::string> LMPullTabViewController::ParamDictionary(const std::string& path) const
{
    if (path != kNewsFeed)
        return {{"inTabbedView", "1"}};
    const json& config = geometry_.Config();
    const int width = int(geo::Theme::Number(config, "contentwidth"));
    const int height = int(geo::Theme::Number(config, "contentheight"));
    LMDataStore* store = LMDataStore::SharedInstanceIfExists();
    // The limits are twice the content size: a content area of 320 by 50 sends maxWidth 640 and
    // maxHeight 100. BannerOverridesFromUiDescription halves the heights that come back. Without a
    // data store the session number is 0 and optOut is 0.
    std::map<std::string, std::string> params{
        {"minHeight", "0"},
        {"minWidth", IPadNewsBannersSupported() ? std::to_string(width) : "0"},
        {"maxHeight", std::to_string(2 * height)},
        {"maxWidth", std::to_string(2 * width)},
        {"minsSinceInstall", minsSinceInstall_},
        {"sessionNumber", std::to_string(store ? store->AppSessionCountSinceInstall() : 0)},
        {"optOut", store && store->UserOptOut() ? "1" : "0"},
    };
    if (lastBannerId_)
        params["lastBannerId"] = *lastBannerId_;
    return params;
}

// Collects the height and delay that a news page sets for its banner rows. Any other page gives an
// empty list.
std::vector<LMPullTabViewController::BannerOverride>
LMPullTabViewController::BannerOverridesFromUiDescription(const LMUIDescription& page)
{
    std::vector<BannerOverride> overrides;
    if (page.Url().find(kNewsFeed) == std::string::npos)
        return overrides;
    const int items = page.ItemsInGroup(0);
    for (int i = 0; i < items; ++i) {
        const std::optional<std::string> type = page.ElementTypeForItemInGroup(i, 0);
        if (!type || (*type != "lite_banner" && *type != "banner"))
            continue;
        const json* element = page.ElementForItemInGroup(i, 0);
        if (!element || !element->is_object())
            continue;
        const bool hasHeight = element->contains("height") && (*element)["height"].is_number();
        const bool hasDelay = element->contains("delay") && (*element)["delay"].is_number();
        // Rows that set neither value get no entry, so a position in this list is not a row
        // number. That is why elementIndex is stored and compared.
        if (!hasHeight && !hasDelay)
            continue;
        BannerOverride banner;
        banner.elementIndex = i;
        // The page states heights at double size, so 100 becomes 50 here. For both height and
        // delay, 0 stands for not given.
        banner.height = hasHeight ? (*element)["height"].get<float>() * 0.5f : 0.0f;
        banner.delay = hasDelay ? (*element)["delay"].get<double>() : 0.0;
        banner.bannerType = *type;
        const std::string image = StringOf(*element, "image");
        const size_t at = image.find("liteBannerId=");
        // The id is everything after the 13 characters of liteBannerId= up to the end of the image
        // address, so an address ending in liteBannerId=42 gives 42.
        if (*type == "lite_banner" && at != std::string::npos)
            banner.bannerId = image.substr(at + 13);
        overrides.push_back(std::move(banner));
    }
    return overrides;
}

// A delay of 0 counts as not set, and rows without a delay of their own stay for 5 seconds.
double LMPullTabViewController::BannerItemDelay() const
{
    for (const BannerOverride& banner : bannerOverrides_)
        if (banner.elementIndex == currentBannerRow_ && banner.delay != 0.0)
            return banner.delay;
    return 5.0;
}

// Tells whether the current row can be shown, which decides both the news distance and whether
// DoBannerScroll moves on to it.
bool LMPullTabViewController::RowReady() const
{
    if (!primaryViewController_)
        return false;
    if (primaryViewController_->RowReadyForDisplay())
        return true;
    // A row with no image to wait for is ready as it stands.
    const std::shared_ptr<LMUIDescription>& page = primaryViewController_->Page();
    const json* element = page ? page->ElementForItemInGroup(currentBannerRow_, 0) : nullptr;
    return element && element->is_object() && StringOf(*element, "image").empty();
}

LMGenericTableViewController* LMPullTabViewController::ShownTable() const
{
    // During a push the incoming table is preferred, because it is the page about to be seen, so
    // its rows give the height and its offset is the one to set.
    return incomingViewController_ ? incomingViewController_.get() : primaryViewController_.get();
}

float LMPullTabViewController::HeightOfCurrentRow() const
{
    LMGenericTableViewController* screen = ShownTable();
    if (screen) {
        TableView& table = screen->Table();
        // The row number can be out of range for a table that is still loading or has just been
        // replaced. The theme's fullvisibility distance stands in for the height then.
        if (table.NumberOfSections() > 0 && currentBannerRow_ >= 0 && currentBannerRow_ < table.NumberOfRows(0))
            return table.RectForRow({0, currentBannerRow_}).height;
    }
    return geometry_.Translation("fullvisibility");
}

bool LMPullTabViewController::CanDoScroll() const
{
    // Rotation is held back only when there is no page or when a finger is on a table the user may
    // scroll. On a news page, where user scrolling is off, a touch does not stop it.
    if (!primaryViewController_)
        return false;
    const TableView& table = primaryViewController_->Table();
    if (userScrollEnabled_ && table.IsTouching())
        return false;
    return !table.IsTouching() || !userScrollEnabled_;
}

// Uses an animation with a delay and no duration as a one-shot timer. A step that is still pending
// is replaced, so a single chain of steps runs.
void LMPullTabViewController::ScheduleBannerStep(double delay)
{
    if (bannerStep_)
        ViewAnimator::Shared().Cancel(bannerStep_);
    std::weak_ptr<bool> alive = alive_;
    bannerStep_ = ViewAnimator::Shared().Animate(
        delay, 0.0,
        [this, alive] {
            if (alive.expired())
                return;
            // The id is cleared first, because DoBannerScroll schedules the next step and must not
            // cancel the one that is just running.
            bannerStep_ = 0;
            DoBannerScroll();
        },
        [](bool) {});
}

void LMPullTabViewController::EndBannerScroll()
{
    if (!bannerStep_)
        return;
    const ViewAnimator::Id step = bannerStep_;
    // The member is cleared before the cancel, so code reached from there sees that no step is
    // pending.
    bannerStep_ = 0;
    ViewAnimator::Shared().Cancel(step);
}

// Stops the rotation and lays out the current row. It starts no new step; the callers schedule one
// afterwards.
void LMPullTabViewController::InitBannerScroll()
{
    EndBannerScroll();
    SetHeightAndTransformForBanner();
}

void LMPullTabViewController::SetHeightAndTransformForBanner()
{
    if (!primaryViewController_)
        return;
    View& page = *primaryViewController_->GetView();
    const Rect content = geometry_.ContentRect();
    // The page is cut down to the height of one row and then placed for that height, so the frame
    // and the transform must use the same value.
    const float row = HeightOfCurrentRow();
    page.SetFrame({0, 0, content.width, row});
    geo::BannerTransform(fromEdge_, Landscape(), content.height, geometry_.BorderAndTabSize(), row).ApplyTo(page);
}

// Advances the banner by one row, resizes the tab to it and schedules the next step.
void LMPullTabViewController::DoBannerScroll()
{
    // Returning without a new step is what ends the chain when the tab has left the news state.
    if (state_ != 2)
        return;
    if (CanDoScroll()) {
        const std::shared_ptr<LMUIDescription>& page = primaryViewController_->Page();
        const int n = page ? page->ItemsInGroup(0) : 0;
        TableView& table = primaryViewController_->Table();
        if (table.NumberOfSections() > 0 && table.NumberOfRows(0) > 0) {
            // The row really at the top of the table replaces the counter before it is advanced.
            // This also makes a row that is not ready be tried again: the table has not moved, so
            // the next step arrives at the same row.
            const std::optional<IndexPath> first = table.IndexPathForPoint(table.ContentOffset());
            if (first)
                currentBannerRow_ = first->row;
        }
        ++currentBannerRow_;
        // Wraps to the start: with 3 items the row goes 2, 3, then 0. With no items it stays at 0.
        if (currentBannerRow_ >= n)
            currentBannerRow_ = 0;
        // Fetches the image of the row after this one ahead of time. On the last row nothing is
        // queued.
        if (page && currentBannerRow_ + 1 < n)
            page->QueuePrefetchImageUrlByRowIndex(currentBannerRow_ + 1);
        if (RowReady()) {
            SetHeightAndTransformForBanner();
            if (currentBannerRow_ < table.NumberOfRows(0))
                table.SetContentOffset({0, table.RectForRow({0, currentBannerRow_}).y});
            // Rows can differ in height, so the news offset is computed again and the bars move by
            // the difference only. The state does not change.
            const Point target = OffsetForState(2);
            const Point delta{target.x - offset_.x, target.y - offset_.y};
            offset_ = target;
            lastAnimation_ = "resize";
            std::weak_ptr<bool> alive = alive_;
            ViewAnimator::Shared().Animate(
                0.0, 0.1,
                [this, alive, delta] {
                    if (alive.expired())
                        return;
                    AddPoint(barTranslation_, {-delta.x, -delta.y});
                    PlaceBars();
                },
                [](bool) {});
        }
        LMDebugLog("[LMPullTabViewController] banner row %d", currentBannerRow_);
    }
    // Runs also when scrolling was held back or the row was not ready, so the rotation resumes by
    // itself.
    ScheduleBannerStep(BannerItemDelay());
}

void LMPullTabViewController::BannersStart()
{
    // A page whose only override is a single lite banner is treated as a one-time notice.
    // Everything else rotates.
    const bool singleLite = bannerOverrides_.size() == 1 && bannerOverrides_[0].bannerType == "lite_banner";
    if (!singleLite) {
        InitBannerScroll();
        ScheduleBannerStep(BannerItemDelay());
        return;
    }
    const BannerOverride& banner = bannerOverrides_[0];
    if (banner.bannerId)
        if (LMDataStore* store = LMDataStore::SharedInstanceIfExists()) {
            // The id is written only when it differs from the stored one, which avoids a needless
            // write.
            const LMValue stored = store->LastBannerId();
            if (!stored.IsString() || stored.AsString() != *banner.bannerId)
                store->SetLastBannerId(*banner.bannerId);
        }
    // The flag is set by a tab press. A banner the user opened stays open and rotates, while one
    // that opened by itself contracts after its delay.
    if (bannerTouchActivation_) {
        InitBannerScroll();
        ScheduleBannerStep(BannerItemDelay());
        return;
    }
    SetHeightAndTransformForBanner();
    // Shown once for its delay, then back to the tab.
    std::weak_ptr<bool> alive = alive_;
    contractStep_ = ViewAnimator::Shared().Animate(
        BannerItemDelay(), 0.0,
        [this, alive] {
            if (alive.expired())
                return;
            // Cleared because the step has run, so CleanUp and the destructor do not cancel it
            // again.
            contractStep_ = 0;
            ResetLumeretPullTabState();
        },
        [](bool) {});
}

// --- pages ---------------------------------------------------------------------------------------------------

void LMPullTabViewController::ActivateGlobalNavUiAsGuest(bool, const std::string& tabId,
                                                         const std::optional<std::string>& url)
{
    // Without an address the first tab is used: its history and cached copy are dropped so that it
    // loads afresh, and the method calls itself once with the address filled in.
    if (!url) {
        const std::optional<json> first = FindFirstTabUrlAndId();
        if (!first)
            return;
        const std::string address = LMSocialHost::SocialRoot() + StringOf(*first, "href");
        EmptyUrlHistory();
        LMFetchManager::SharedInstance().ClearUrlFromCache(address);
        ActivateGlobalNavUiAsGuest(false, StringOf(*first, "id"), address);
        return;
    }
    // A cached description is reused when it has the expected type; otherwise an empty one is made
    // for the address.
    auto cached = std::dynamic_pointer_cast<LMUIDescription>(
        LMFetchManager::SharedInstance().ServerDataForURL(InTabbedView(*url)));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(*url, 10, 0, 2), tabId, 0, false);
}

void LMPullTabViewController::ActivateBasicNavUiWithTab(bool, const std::optional<std::string>& url)
{
    // Checked before anything is cleared, so a skin without tabs leaves data and running fetches
    // untouched.
    const std::optional<json> first = FindFirstTabUrlAndId();
    if (!first)
        return;
    // Without an address the logout page is opened.
    const std::string address = url.value_or(LMSocialHost::SocialRoot() + "logout");
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // Cached data is cleared and fetching stopped before the new page is requested, so that
    // request is not swept away with the old ones.
    fetch.ClearDataWithCompleteClean(true);
    fetch.StopFetching();
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->SetIsFirstUiActivationToday(true);
    EmptyUrlHistory();
    fetch.ClearUrlFromCache(address);
    ActivateGlobalNavUiAsGuest(false, StringOf(*first, "id"), address);
}

void LMPullTabViewController::SetDepressedTab(const std::optional<std::string>& tabId)
{
    // Both bars are marked, so the right tab still looks pressed after a rotation.
    for (auto* bar : {portraitView_.get(), landscapeView_.get()})
        if (bar) {
            bar->SetDepressedButton(tabId.value_or(std::string()));
            bar->SetNeedsDisplay();
        }
}

// Puts a page on the visible bar. It updates the history, builds the incoming table beside the
// primary one, places it at its starting point and starts the animation. The swap itself happens
// later in DoEndAnimations. Animation 0 swaps without movement, 4 uncovers the new page under the
// old, and other values slide the new page in.
void LMPullTabViewController::PushView(const std::shared_ptr<LMUIDescription>& given,
                                       const std::optional<std::string>& tabId, int animation, bool noStackPush)
{
    if (!given || deactivated_)
        return;
    std::shared_ptr<LMUIDescription> page = given;
    const std::string root = LMSocialHost::SocialRoot();
    // When a leaderboard id is set, the plain leaderboard page is replaced by the global one for
    // that id. The comparison is exact, so other leaderboard addresses pass unchanged.
    if (leaderboardId_ && page->Url() == InTabbedView(root + "leaderboard.luid"))
        page = std::make_shared<LMUIDescription>(
            UrlWithParams(root + "leaderboard_global.luid", {{"gameConfigID", *leaderboardId_}, {"inTabbedView", "1"}}),
            10, 0, 2);
    // Only one page animation is tracked at a time. The page it was moving in is discarded further
    // down if it has not become the primary one.
    if (incomingAnimation_) {
        const ViewAnimator::Id running = incomingAnimation_;
        incomingAnimation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    SetDepressedTab(tabId);
    currentUIDescription_ = page;
    // A page that is still loading has no rows to read. Its overrides are taken when it arrives,
    // in FetchUpdateNotification or GenericTableViewControllerLoadedPage.
    if (page->DataAvailable())
        bannerOverrides_ = BannerOverridesFromUiDescription(*page);
    // Removing the top entry before the new one is added makes the page replace the current one in
    // the history, so back does not return to it.
    if (noStackPush && UrlHistoryCount() > 0)
        RemoveLastUrlHistoryItem();
    // Stores the scroll position for a later return. This must happen before the new address is
    // added, while the outgoing page is still the last entry.
    if (animation != 0 && animation != 4 && primaryViewController_)
        UpdatePreviousUrlHistoryItemWithOffset(primaryViewController_->Table().ContentOffset());
    AddUrlHistoryItemWithUrl(page->Url());
    const size_t count = UrlHistoryCount();
    LMFormModelRef model = FormModelForUrl(page->Url(), true);
    if (incomingViewController_) {
        incomingViewController_->WillDealloc();
        incomingViewController_->GetView()->RemoveFromSuperview();
    }
    // The last argument tells the table whether the history holds a page to go back to.
    incomingViewController_ = std::make_shared<LMGenericTableViewController>(page, model, this, "", "", count > 1);
    if (page->Url().empty() || page->Url().find(kNewsFeed) != std::string::npos) {
        userScrollEnabled_ = false;
        incomingViewController_->Table().SetScrollEnabled(false);
    }
    // A two-stage tab does not wait for the page: it opens on the next turn of the main queue,
    // after this push is complete.
    if (state_ == 0 && twoStageMode_) {
        std::weak_ptr<bool> alive = alive_;
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                ShowPullTab();
        });
    } else if (state_ == 0) {
        // A one-stage overlay opens once the page and its banner images are in.
        prefetchPending_ = true;
        incomingViewController_->SetPrefetchImageUrls(true);
    }
    View& incoming = *incomingViewController_->GetView();
    incoming.SetFrame(geometry_.ContentRect());
    // For animation 4 the new page starts in its resting place and the old one will move away.
    // Otherwise it starts outside and slides in.
    TransformForAnimation(animation == 4).ApplyTo(incoming);
    if (LMSkinnedView* bar = VisibleBar()) {
        if (animation == 4 && primaryViewController_) {
            const auto& subviews = bar->Subviews();
            size_t index = 0;
            // The new page is inserted at the old page's index and so lies beneath it. If the old
            // page sits in another bar the loop ends at the size, which adds the new one at the
            // end.
            for (; index < subviews.size(); ++index)
                if (subviews[index] == primaryViewController_->GetView())
                    break;
            bar->InsertSubview(incomingViewController_->GetView(), index);
        } else {
            bar->AddSubview(incomingViewController_->GetView());
        }
        // Adding the overlay again moves it behind no one: it becomes the last subview and covers
        // the page just inserted.
        for (auto* overlay : {portraitOverlay_.get(), landscapeOverlay_.get()})
            if (overlay && overlay->Superview())
                overlay->Superview()->AddSubview(overlay->shared_from_this());
    }
    LMDebugLog("[LMPullTabViewController] push %s (animation %d, history %zu)", page->Url().c_str(), animation, count);
    std::weak_ptr<bool> alive = alive_;
    if (animation == 0) {
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                DoEndAnimations();
        });
        return;
    }
    LMGenericTableViewController* outgoing = primaryViewController_.get();
    incomingAnimation_ = ViewAnimator::Shared().Animate(
        0.0, 0.4,
        [this, alive, animation, outgoing] {
            if (alive.expired())
                return;
            // Animation 4 moves the old page out; the others move the new page in. The other page
            // stays where it is.
            if (animation == 4) {
                if (outgoing)
                    TransformForAnimation(false).ApplyTo(*outgoing->GetView());
            } else if (incomingViewController_) {
                TransformForAnimation(true).ApplyTo(*incomingViewController_->GetView());
            }
        },
        [this, alive](bool) {
            if (alive.expired())
                return;
            incomingAnimation_ = 0;
            // The swap releases the old table, so it is left to a later main queue task rather
            // than done inside the animator's callback.
            MainQueue::Shared().Post([this, alive] {
                if (!alive.expired())
                    DoEndAnimations();
            });
        });
}

void LMPullTabViewController::DoEndAnimations()
{
    // Several calls can be queued by quick pushes. The first takes the incoming page and the rest
    // find none.
    if (!incomingViewController_)
        return;
    // RemovePrimaryView clears the description, but it already belongs to the new page, so it is
    // kept aside and restored.
    std::shared_ptr<LMUIDescription> current = currentUIDescription_;
    RemovePrimaryView();
    currentUIDescription_ = current;
    primaryViewController_ = std::move(incomingViewController_);
    // In the news state the page must be one row high; otherwise it goes to its full resting
    // place.
    if (state_ == 2)
        SetHeightAndTransformForBanner();
    else
        TransformForAnimation(true).ApplyTo(*primaryViewController_->GetView());
}

// Returns to the page before the current one and restores its scroll position. With fewer than two
// entries there is nowhere to go.
void LMPullTabViewController::PopViewWithAnimation(int animation)
{
    const size_t before = UrlHistoryCount();
    if (before < 2)
        return;
    RemoveLastUrlHistoryItem();
    // When one entry is left, the page being returned to is the first, so the back button is
    // disabled.
    if (UrlHistoryCount() == 1)
        SetBackButtonDisabled(true, true);
    // The entry is copied, because it is removed right after. It has to be removed since PushView
    // adds it again: A, B becomes A, then nothing, then A.
    const LMViewUrlHistory entry = *LastUrlHistoryItem();
    RemoveLastUrlHistoryItem();
    auto cached =
        std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(entry.url));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(entry.url, 10, 0, 2), std::nullopt, animation, false);
    // Set after the push, on the incoming table where there is one, because that is the page being
    // restored.
    if (LMGenericTableViewController* shown = ShownTable())
        shown->Table().SetContentOffset(entry.rowOffset);
    // On a one-stage tab, going back to the first page also leaves the open state: to the banners
    // when backButtonPressed_ is set, otherwise to the tab.
    if (!twoStageMode_ && before == 2)
        ChangeState();
}

void LMPullTabViewController::GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen)
{
    const std::shared_ptr<LMUIDescription>& page = screen.Page();
    if (!page)
        return;
    std::vector<BannerOverride> overrides = BannerOverridesFromUiDescription(*page);
    // An empty result does not erase overrides that are already known.
    if (!overrides.empty())
        bannerOverrides_ = std::move(overrides);
}

void LMPullTabViewController::GenericTableViewControllerGotBackNav()
{
    // Must be set before the pop, which may call ChangeState, where the flag is read.
    backButtonPressed_ = true;
    PopViewWithAnimation(4);
}

void LMPullTabViewController::GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&)
{
    std::weak_ptr<bool> alive = alive_;
    // Not inside the failing screen's own call.
    MainQueue::Shared().Post([this, alive] {
        if (alive.expired() || deactivated_)
            return;
        // An iPad goes back without movement. A phone whose failed page is the first one has
        // nothing to return to and closes to the tab; otherwise it slides back one page.
        if (LMSessionQueries::RunningOnIPad())
            PopViewWithAnimation(0);
        else if (UrlHistoryCount() < 2)
            ChangeStateFrom(state_, 1, 0.1, "pull_contract");
        else
            PopViewWithAnimation(4);
    });
}

void LMPullTabViewController::PrefetchUrlLoaded()
{
    // One loaded image is enough to open the tab; the remaining ones are not waited for.
    NoPrefetchUrlsToLoad();
}

void LMPullTabViewController::NoPrefetchUrlsToLoad()
{
    if (!prefetchPending_)
        return;
    // The flag is cleared at once, so later image callbacks for the same page do not queue another
    // opening.
    prefetchPending_ = false;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            ShowPullTab();
    });
}

void LMPullTabViewController::LoadUiDescription()
{
    if (currentUIDescription_)
        LMFetchManager::SharedInstance().QueueServerDataForFetch(currentUIDescription_, 400, 0);
}

void LMPullTabViewController::SetBackButtonDisabled(bool disabled, bool lazy)
{
    if (!portraitView_ || !landscapeView_)
        return;
    // Both bars are set together, so reading the portrait one is enough to know the state. With
    // lazy set, an unchanged state causes no redraw.
    const bool isDisabled = portraitView_->DisabledItem() == std::optional<std::string>("backbutton");
    if (lazy && isDisabled == disabled)
        return;
    for (auto* bar : {portraitView_.get(), landscapeView_.get()}) {
        bar->SetDisabledItem(disabled ? std::optional<std::string>("backbutton") : std::optional<std::string>(""));
        bar->SetNeedsDisplay();
    }
}

// --- tabs and links ------------------------------------------------------------------------------------------

void LMPullTabViewController::SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id,
                                                       const std::string& itemType, const std::string& themeUrl)
{
    if (itemType != "tab") {
        if (id == "backbutton" && UrlHistoryCount() >= 2)
            PopViewWithAnimation(0);
        return;
    }
    // The tab toggles when none is selected, when the selected one is pressed again, or when the
    // bar is contracted. Pressing a different tab while a page is open only changes the page.
    if (selectedTabId_.empty() || id == selectedTabId_ || state_ == 1) {
        ObserveFetches();
        // Tells BannersStart that the user opened the tab, so a single lite banner does not close
        // by itself.
        bannerTouchActivation_ = true;
        ChangeState();
    }
    // state_ is already the new state here. Pressing the open tab takes it from 3 to 1, so nothing
    // is loaded. From 1 to 2 loading goes on, unless the same tab is already at its only page.
    if ((id == selectedTabId_ && UrlHistoryCount() == 1) || state_ == 1)
        return;
    view.SetNeedsDisplay();
    SetDepressedTab(id);
    selectedTabId_ = id;
    // Each tab starts its own history and forms, so back does not lead into the previous tab.
    EmptyUrlHistory();
    RemoveAllFormModels();
    DoOpenUrlOnTab(themeUrl);
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(id));
}

void LMPullTabViewController::DoOpenUrlOnTab(const std::string& href)
{
    // The strings and the weak pointer are captured by value, and the thread touches no member, so
    // it does not depend on this object outliving it.
    std::weak_ptr<bool> alive = alive_;
    backgroundThreadRunning_.store(true);
    // The page opens on the main queue; the new thread only hands it over.
    std::thread([this, alive, href] {
        MainQueue::Shared().Post([this, alive, href] {
            if (!alive.expired())
                DoDoOpenUrlOnTab(href);
        });
    }).detach();
}

// Lets a page override how the tab first opens. An open request lifts 1 to 3 on a two-stage tab or
// to 2 otherwise; a closed request brings anything else down to 1. Only initialState_ changes, so
// this has no effect once the tab has left state 0.
void LMPullTabViewController::AdjustInitialState(const LMUIDescription& page)
{
    if (initialState_ == 1 && page.IsUIControlOpen())
        initialState_ = twoStageMode_ ? 3 : 2;
    else if (initialState_ != 1 && page.IsUIControlClosed())
        initialState_ = 1;
}

void LMPullTabViewController::DoDoOpenUrlOnTab(const std::string& href)
{
    if (deactivated_)
        return;
    const std::string url = UrlWithParams(LMSocialHost::SocialRoot() + href, ParamDictionary(href));
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url));
    // A page marked as not cacheable is removed from the cache and treated as absent, which makes
    // the code below request it anew.
    if (page && page->IsCacheControlNoCache()) {
        fetch.ClearUrlFromCache(url);
        page.reset();
    }
    // Has to happen before PushView, which may queue the first toggle. A page not yet loaded is
    // examined later in FetchUpdateNotification.
    if (page)
        AdjustInitialState(*page);
    else
        page = std::make_shared<LMUIDescription>(url, 10, 0, 2);
    // The first page appears without movement; a later one slides in.
    PushView(page, std::nullopt, UrlHistoryCount() == 0 ? 0 : 2, false);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->UpdateLumeretLastViewedTimestamp();
    backgroundThreadRunning_.store(false);
}

void LMPullTabViewController::LinkSelected(const Notification& notification)
{
    if (!IsIntendedRecipientOfNotification(notification))
        return;
    const std::string url = StringOf(notification.userInfo, "url");
    // A link to another page opens the tab fully. Affiliate and store links lead out of the tab,
    // so they leave the state as it is.
    if (!url.empty() && state_ != 3 && url.rfind("lumeret-affiliate://", 0) != 0 && url.rfind("itms://", 0) != 0)
        ChangeStateFrom(state_, 3, 0.4, "pull_expand_2");
    size_t https = 0;
    for (size_t at = url.find("https:"); at != std::string::npos; at = url.find("https:", at + 1))
        ++https;
    // Only an address with a single https: gets the tab parameter. One that carries a second
    // address inside it counts 2 and is passed on untouched, as is one with none.
    if (https == 1) {
        // The notification is const, so the changed address goes into a copy.
        Notification changed = notification;
        changed.userInfo["url"] = InTabbedView(url);
        ListItemSelectedNotification(changed);
        return;
    }
    ListItemSelectedNotification(notification);
}

// Deals with one fetch result. Results for redirects, messages and challenges are consumed first;
// of the rest only those for the current page matter.
void LMPullTabViewController::FetchUpdateNotification(const json& userInfo)
{
    const std::string currentUrl = currentUIDescription_ ? currentUIDescription_->Url() : std::string();
    std::string url = StringOf(userInfo, "url");
    // A result without an address is taken to be about the current page.
    if (url.empty())
        url = currentUrl;
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    if (TakeEarnVCRedirectFetch(url))
        return;
    if (!CreateSmsUrl().empty() && CreateSmsUrl() == url) {
        // The stored address is cleared once matched, so each such request is answered one time.
        ClearCreateSmsUrl();
        return;
    }
    if (!StartChallengeUrl().empty() && StartChallengeUrl() == url) {
        ClearStartChallengeUrl();
        return;
    }
    // A slow answer for a page the user has already left is dropped here and does not overwrite
    // the current one.
    if (currentUrl.empty() || url != currentUrl)
        return;
    const int status = FetchStatus(userInfo);
    if (status == 0 || status == 3) {
        // When the page fails, a two-stage tab still opens to it, while a one-stage tab is
        // deactivated.
        if (twoStageMode_) {
            ChangeStateFrom(state_, 3, 0.4, "pull_expand_2");
        } else {
            // An automatic banner that cannot load never shows.
            std::weak_ptr<bool> alive = alive_;
            MainQueue::Shared().Post([this, alive] {
                if (!alive.expired())
                    DeactivateWithAnimation(false);
            });
        }
        return;
    }
    // Just status 1 goes on to read the page from the fetch manager.
    if (status != 1)
        return;
    auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url));
    if (!page)
        return;
    currentUIDescription_ = page;
    if (const json* flat = page->FlatUIElement())
        for (auto* bar : {portraitView_.get(), landscapeView_.get()})
            if (bar) {
                // Each bar gets its own copy of the element, so the two do not share changes.
                bar->UpdateWithUIElement(std::make_shared<json>(*flat), nullptr, true);
                bar->SetNeedsDisplay();
            }
    std::vector<BannerOverride> overrides = BannerOverridesFromUiDescription(*page);
    if (!overrides.empty())
        bannerOverrides_ = std::move(overrides);
    AdjustInitialState(*page);
}

void LMPullTabViewController::UserSignedInChange()
{
    // Reloads the selected tab, or the first one when none is selected, so its content matches the
    // new login.
    std::optional<json> tab = selectedTabId_.empty() ? FindFirstTabUrlAndId() : FindTabUrlForId(selectedTabId_);
    if (!tab)
        return;
    const std::string url = LMSocialHost::SocialRoot() + StringOf(*tab, "href");
    EmptyUrlHistory();
    // The cached copy belongs to the previous login state, so it is removed before the page is
    // opened again.
    LMFetchManager::SharedInstance().ClearUrlFromCache(url);
    const std::string id = StringOf(*tab, "id");
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive, id, url] {
        if (!alive.expired())
            ActivateGlobalNavUiAsGuest(false, id, url);
    });
}

// --- keyboard ------------------------------------------------------------------------------------------------

LMSkinnedView* LMPullTabViewController::PageItemForSender(const void* sender) const
{
    LMGenericTableViewController* page = primaryViewController_.get();
    if (!sender || !page)
        return nullptr;
    std::vector<View*> pending{page->GetView().get()};
    while (!pending.empty()) {
        View* view = pending.back();
        pending.pop_back();
        // A match that is not an LMSkinnedView also gives null through the cast.
        if (static_cast<const void*>(view) == sender)
            return dynamic_cast<LMSkinnedView*>(view);
        for (const std::shared_ptr<View>& child : view->Subviews())
            pending.push_back(child.get());
    }
    return nullptr;
}

// Adds to the page height, or takes from it with a negative value, and stops at 0. The keyboard
// code keeps the amount it took in keyboardSquishAmount_ and hands the same amount back later.
void LMPullTabViewController::ResizePage(float heightChange)
{
    if (heightChange == 0.0f || !primaryViewController_)
        return;
    View& page = *primaryViewController_->GetView();
    Rect frame = page.Frame();
    frame.height = std::max(0.0f, frame.height + heightChange);
    page.SetFrame(frame);
}

// Raises the bars and shortens the page while a field is edited. It works in the open state only
// and ignores fields that are not on the primary page.
void LMPullTabViewController::KeyboardWillAppear(const Notification& notification)
{
    if (state_ != 3 || deactivated_)
        return;
    LMSkinnedView* item = PageItemForSender(notification.object);
    if (!item)
        return;
    // Another field of the page may take over without the keyboard going: its shift is replaced, not added.
    const Point before = keyboardViewOffset_;
    // The old shift is taken out of the offset before the new one goes in. If it was 100 and the
    // new one is 120, offset_ ends 20 higher and the bars move by 20.
    AddPoint(offset_, {-before.x, -before.y});
    ResizePage(keyboardSquishAmount_);
    keyboardSquishAmount_ = 0.0f;
    // Held weakly, so a field that disappears with its page is not kept alive.
    // KeyboardWillDisappear and CloseKeyboard check whether it still exists.
    currentEditingItem_ = item->weak_from_this();
    // The order matches the edge numbers 0 to 3, and a number outside that range uses the bottom
    // value.
    static const char* const kEdgeKeys[] = {"offset_bottom", "offset_right", "offset_top", "offset_left"};
    const json& keyboard = geometry_.KeyboardData(Landscape());
    const char* key = fromEdge_ >= 0 && fromEdge_ < 4 ? kEdgeKeys[fromEdge_] : "offset_bottom";
    // The shift is vertical whichever edge the tab hangs on.
    keyboardViewOffset_ = {0.0f, geo::Theme::Number(keyboard, key)};
    AddPoint(offset_, keyboardViewOffset_);
    const Point move{keyboardViewOffset_.x - before.x, keyboardViewOffset_.y - before.y};
    std::weak_ptr<bool> alive = alive_;
    ViewAnimator::Shared().Animate(
        0.0, 0.3,
        [this, alive, move] {
            if (alive.expired())
                return;
            AddPoint(barTranslation_, {-move.x, -move.y});
            PlaceBars();
            // Measured after the bars have moved, because the amount depends on where the page's
            // bottom edge then lies.
            keyboardSquishAmount_ = KeyboardSquishAmountForTableView();
            ResizePage(-keyboardSquishAmount_);
        },
        [](bool) {});
    LMDebugLog("[LMPullTabViewController] keyboard up: shift %.0f, page %.0f shorter", double(keyboardViewOffset_.y),
               double(keyboardSquishAmount_));
    // The edited row stays in sight on the shorter page.
    const json& info = notification.userInfo;
    if (LMGenericTableViewController* page = primaryViewController_.get();
        page && info.is_object() && info.contains("row") && info.contains("section") && info["row"].is_number() &&
        info["section"].is_number()) {
        TableView& table = page->Table();
        const Rect row = table.RectForRow({info["section"].get<int>(), info["row"].get<int>()});
        // If the row ends below the visible part, the table scrolls until the row's bottom meets
        // the lower edge: a row ending at 500 in a table 300 high gives offset 200. A row above
        // the visible part is brought to the top.
        const Rect shown = table.Bounds();
        if (row.MaxY() > shown.MaxY())
            table.SetContentOffset({shown.x, row.MaxY() - shown.height});
        else if (row.y < shown.y)
            table.SetContentOffset({shown.x, row.y});
    }
}

void LMPullTabViewController::KeyboardWillDisappear(const Notification&)
{
    // CloseKeyboard clears the edited item, so a notification that follows it stops here and the
    // shift is not taken back twice.
    if (state_ != 3 || currentEditingItem_.expired())
        return;
    currentEditingItem_.reset();
    const Point shift = keyboardViewOffset_;
    keyboardViewOffset_ = {};
    AddPoint(offset_, {-shift.x, -shift.y});
    // The amounts are copied for the animation and the members set to 0 first, so a keyboard that
    // appears in the meantime starts from a clean count.
    const float squish = keyboardSquishAmount_;
    keyboardSquishAmount_ = 0.0f;
    std::weak_ptr<bool> alive = alive_;
    ViewAnimator::Shared().Animate(
        0.0, 0.3,
        [this, alive, shift, squish] {
            if (alive.expired())
                return;
            // Added with a plus sign, because the same shift was subtracted from the bars when the
            // keyboard came.
            AddPoint(barTranslation_, shift);
            PlaceBars();
            ResizePage(squish);
        },
        [](bool) {});
}

// Works out how much of the page the keyboard would cover. The answer is 0 on an iPad, without a
// page, or when the page is not attached to a layer.
float LMPullTabViewController::KeyboardSquishAmountForTableView() const
{
    if (!primaryViewController_ || LMSessionQueries::RunningOnIPad())
        return 0.0f;
    const View& page = *primaryViewController_->GetView();
    const ViewLayer* layer = page.Layer();
    if (!layer)
        return 0.0f;
    // How far below the page's bottom the screen goes, found in growing steps of 5 points.
    const Rect window{0, 0, layer->PointSize().width, layer->PointSize().height};
    const Rect bounds = page.Bounds();
    // The middle of the page's bottom edge is taken in layer coordinates, so the translations of
    // the bars are included.
    Point p = page.ConvertToLayer({bounds.x + bounds.width / 2, bounds.MaxY()});
    float s = -5.0f;
    if (window.Contains(p)) {
        s = 0.0f;
        while (window.Contains(p)) {
            s += 5.0f;
            p.y += s;
        }
        s -= 5.0f;
    }
    const json& keyboard = geometry_.KeyboardData(Landscape());
    const float height = geo::Theme::Number(keyboard, "height");
    const float offset = geo::Theme::Number(keyboard, "offset");
    const float m = height - s - offset;
    // Keeps the result between 0 and height - offset. When the page's bottom is already outside
    // the window s is -5, so a height of 216 and an offset of 40 give 181, which is cut to 176.
    return m < 0.0f ? 0.0f : std::min(m, height - offset);
}

// Ends editing at once, without an animation. It is called before the page is closed and during
// cleanup, and does nothing when there is neither a shift nor an edited field.
void LMPullTabViewController::CloseKeyboard()
{
    const std::shared_ptr<View> item = currentEditingItem_.lock();
    if (keyboardViewOffset_.x == 0.0f && keyboardViewOffset_.y == 0.0f && !item)
        return;
    // Shift and field are cleared before the focus is given up, so the disappear notification this
    // may cause finds nothing left to undo.
    keyboardViewOffset_ = {};
    currentEditingItem_.reset();
    // The page gets its height back now; the bars move with the next state change (_offset holds the shift).
    ResizePage(keyboardSquishAmount_);
    keyboardSquishAmount_ = 0.0f;
    // The focus is resigned only when it lies inside the edited field, so a text field elsewhere
    // in the game keeps it.
    if (item)
        if (ViewLayer* layer = item->Layer())
            if (View* responder = layer->FirstResponder(); responder && responder->IsDescendantOf(*item))
                layer->ResignFirstResponder();
}

// --- rotation ------------------------------------------------------------------------------------------------

void LMPullTabViewController::WillRotate()
{
    // Banner steps would use sizes of the old orientation, so they stop here and DidRotate starts
    // them again.
    EndBannerScroll();
    GetView()->SetHidden(true);
    // The shift needs no undoing, since DidRotate computes offset_ from the state alone.
    keyboardViewOffset_ = {};
}

// Lays everything out for the new orientation: the visible bar, the page's place in it, the offset
// and the page's transform.
void LMPullTabViewController::DidRotate()
{
    View& root = *GetView();
    root.SetHidden(false);
    const bool landscape = Landscape();
    if (landscapeView_)
        landscapeView_->SetHidden(!landscape);
    if (portraitView_)
        portraitView_->SetHidden(landscape);
    // The page is a subview of one bar, so it must move to the one now visible. Index 0 puts it
    // beneath the bar's other subviews, such as the overlay.
    if (primaryViewController_)
        if (LMSkinnedView* bar = VisibleBar())
            bar->InsertSubview(primaryViewController_->GetView(), 0);
    if (parentView_) {
        const Rect bounds = parentView_->Bounds();
        root.SetFrame({0, 0, bounds.width, bounds.height});
    }
    // The translation is set outright here instead of by a difference, because distances and
    // directions belong to the new orientation and earlier sums no longer apply.
    offset_ = OffsetForState(state_);
    barTranslation_ = {-offset_.x, -offset_.y};
    PlaceBars();
    if (state_ == 2)
        SetHeightAndTransformForBanner();
    else if (primaryViewController_)
        TransformForAnimation(true).ApplyTo(*primaryViewController_->GetView());
    // Restarts the rotation that WillRotate stopped, once the row has been laid out.
    if (state_ == 2)
        ScheduleBannerStep(BannerItemDelay());
}

// --- helpers -------------------------------------------------------------------------------------------------

void LMPullTabViewController::InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect,
                                                          View* view)
{
    // Created on first use and then kept. Its callbacks reach the view, push the resulting page in
    // place of the current history entry and clear the table's selection.
    if (!imagePicker_)
        imagePicker_ = std::make_unique<LMShellImagePicker>(LMShellImagePicker::Host{
            [this] { return GetView().get(); },
            [this](const std::shared_ptr<LMUIDescription>& page) { PushView(page, std::nullopt, 0, true); },
            [this] { ClearTopTableSelection(); }});
    imagePicker_->InitiateImagePickerWithType(type, url, rect, view);
}

void LMPullTabViewController::InitiateSendSMSMessage(const std::string&, const std::vector<std::string>&)
{
    // No message composer on this platform.
}

void LMPullTabViewController::InitiateAffiliateRedirect(const std::string& url)
{
    if (parentView_)
        PresentAffiliateRedirect(*parentView_, url);
}

std::shared_ptr<LMUIDescription> LMPullTabViewController::CurrentDisplayedUiDescription() const
{
    // Reports the primary page only, so during a push it is still the old one.
    return primaryViewController_ ? primaryViewController_->Page() : nullptr;
}

void LMPullTabViewController::ClearTopTableSelection()
{
    if (primaryViewController_)
        primaryViewController_->ClearSelection();
}

void LMPullTabViewController::BlockUserInput(bool block)
{
    // The held blocker is dropped before another is made, so repeated calls keep at most one.
    // Unblocking is just this step.
    blockUiViewController_.reset();
    if (!block || !parentView_)
        return;
    blockUiViewController_ = std::make_shared<LMBlockUIViewController>(parentView_->Bounds());
    parentView_->AddSubview(blockUiViewController_->GetView());
}

void LMPullTabViewController::DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                                             LMModalViewDelegate* delegate)
{
    if (primaryViewController_)
        primaryViewController_->DisplayDialog(dialog, delegate);
}
