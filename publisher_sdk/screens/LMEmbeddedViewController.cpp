/*
 * Moves pages through two slots: PushView builds a screen as the incoming one, and DoEndAnimations
 * later makes it the primary one and lets the old one go. Tabs, back steps, sign-in changes and
 * failed loads all come down to PushView or PopViewWithAnimation, which keep the address history
 * in step. Deferred work holds a weak reference to alive_ and tests it on the main queue before
 * touching the controller. Once deactivated_ is set the containers are gone, so the paths that use
 * them must check it first.
 */
#include "publisher_sdk/screens/LMEmbeddedViewController.h"

#include "publisher_sdk/screens/LMBlockUIViewController.h"
#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMSessionQueries.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <thread>

using nlohmann::json;

LMEmbeddedViewController::LMEmbeddedViewController(LMEmbeddedViewControllerDelegate* delegate, const Rect& frame,
                                                   View& parent, std::string launchUrl)
    : delegate_(delegate), parentView_(&parent), launchUrlString_(std::move(launchUrl)), launchFrame_(frame)
{
    // Without a session there is nothing to observe, and the view then gets no rotation calls.
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists()) {
        NotificationCenter& centre = NotificationCenter::Default();
        centre.AddObserver(this, LMPrivateSession::kWillChangeOrientation, session,
                           [this](const Notification&) { WillRotate(); });
        centre.AddObserver(this, LMPrivateSession::kDidChangeOrientation, session,
                           [this](const Notification&) { DidRotate(); });
    }
    parent.AddSubview(GetView());
}

LMEmbeddedViewController::~LMEmbeddedViewController()
{
    *alive_ = false;
    if (incomingAnimation_)
        ViewAnimator::Shared().Cancel(incomingAnimation_);
    // At once, because nothing may be left for later when the controller itself is going.
    RemovePrimaryView(true);
    CleanUp();
}

bool LMEmbeddedViewController::Landscape() const
{
    return LMPullTabGeometry::IsLandscape(LMSessionQueries::CurrentOrientation());
}

LMViewTransform LMEmbeddedViewController::TransformForOrientation(int) const
{
    // The orientation plays no part: the scale comes from the launch rectangle alone.
    return LMPullTabGeometry::EmbeddedTransform(launchFrame_.width, launchFrame_.height);
}

std::string LMEmbeddedViewController::TabUrlStringForTabId(const std::string&) const
{
    return LMSocialHost::SocialRoot() + "profile.luid";
}

void LMEmbeddedViewController::LoadView()
{
    // The base's link handling, behind this shell's own checks.
    NotificationCenter& centre = NotificationCenter::Default();
    centre.AddObserver(this, kTableLinkNotification, nullptr, [this](const Notification& n) { LinkSelected(n); });
    auto root = std::make_shared<View>(launchFrame_);
    // Clear: only the page shows over the game.
    root->SetBackgroundColor(Color::Clear());
    root->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    SetView(root);
    std::weak_ptr<bool> alive = alive_;
    // The fetch queue may announce on its own thread: the views change on the main one only.
    centre.AddObserver(this, std::string(), &LMFetchManager::SharedInstance(), [this, alive](const Notification& n) {
        // A copy, since the notification belongs to the announcing call and the posted work runs
        // after it.
        json info = n.userInfo;
        // alive_ ends with the controller on the main thread, so a test made here cannot be
        // overtaken by the destruction before the call is done.
        MainQueue::Shared().Post([this, alive, info] {
            if (!alive.expired() && !deactivated_)
                FetchUpdateNotification(info);
        });
    });
    const bool landscape = Landscape();
    // Both containers get the same square and the same scaling. They differ only in which one is
    // visible, and PushView picks its container by the same Landscape() test.
    for (std::shared_ptr<View>* container : {&landscapeView_, &portraitView_}) {
        *container = std::make_shared<View>(PrimaryViewRectForOrientation(0));
        (*container)->SetBackgroundColor(Color::Clear());
        TransformForOrientation(0).ApplyTo(**container);
        root->AddSubview(*container);
    }
    landscapeView_->SetHidden(!landscape);
    portraitView_->SetHidden(landscape);
    const std::string url = launchUrlString_.empty() ? LMSocialHost::SocialRoot() + "profile.luid" : launchUrlString_;
    // A description already fetched is used again; otherwise a new one is made for the address.
    auto cached = std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(url));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(url, 10, 0), std::string("profile"), 0, false);
}

// --- pages ---------------------------------------------------------------------------------------------------

void LMEmbeddedViewController::ActivateGlobalNavUiAsGuest(bool, const std::string& tabId,
                                                          const std::optional<std::string>& url)
{
    const std::string address = url.value_or(TabUrlStringForTabId(tabId));
    auto cached = std::dynamic_pointer_cast<LMUIDescription>(
        LMFetchManager::SharedInstance().ServerDataForURL(InTabbedView(address)));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(address, 10, 0, 2), tabId, 0, false);
}

void LMEmbeddedViewController::ActivateBasicNavUiWithTab(bool, const std::optional<std::string>& url)
{
    const std::string address = url.value_or(LMSocialHost::SocialRoot() + "logout");
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    // The stored data is dropped, the fetching stopped and the history emptied before the page is
    // pushed, so the page begins a new history with nothing to go back to.
    fetch.ClearDataWithCompleteClean(true);
    fetch.StopFetching();
    EmptyUrlHistory();
    fetch.ClearUrlFromCache(address);
    ActivateGlobalNavUiAsGuest(false, "profile", address);
}

void LMEmbeddedViewController::PushView(const std::shared_ptr<LMUIDescription>& given,
                                        const std::optional<std::string>&, int animation, bool noStackPush)
{
    if (!given || deactivated_)
        return;
    std::shared_ptr<LMUIDescription> page = given;
    const std::string root = LMSocialHost::SocialRoot();
    // With a leaderboard id set, the general leaderboard page is swapped for the global one of
    // that id. The swap comes before the history entry and the form model, so both use the new
    // address.
    if (leaderboardId_ && page->Url() == InTabbedView(root + "leaderboard.luid")) {
        page = std::make_shared<LMUIDescription>(
            UrlWithParams(root + "leaderboard_global.luid", {{"gameConfigID", *leaderboardId_}, {"inTabbedView", "1"}}),
            10, 0, 2);
    }
    if (incomingAnimation_) {
        // The member is cleared before the cancel, so anything the cancel sets off finds no step
        // marked as running.
        const ViewAnimator::Id running = incomingAnimation_;
        incomingAnimation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    currentUIDescription_ = page;
    // Replaces the newest entry instead of adding one: with three entries, one is removed here and
    // one added below, which leaves three.
    if (noStackPush && UrlHistoryCount() > 0)
        RemoveLastUrlHistoryItem();
    // Keeps the scroll position of the page being left, for a later pop to restore. The pops in
    // this class use 0 or 4 and have already taken the left page's entry away, so saving then
    // would put its offset on the wrong entry.
    if (animation != 0 && animation != 4 && primaryViewController_)
        UpdatePreviousUrlHistoryItemWithOffset(primaryViewController_->Table().ContentOffset());
    AddUrlHistoryItemWithUrl(page->Url());
    LMFormModelRef model = FormModelForUrl(page->Url(), true);
    // A page still waiting to become the primary one is dismissed here, as DoEndAnimations will
    // only see the newer one.
    if (incomingViewController_) {
        incomingViewController_->WillDealloc();
        incomingViewController_->GetView()->RemoveFromSuperview();
    }
    incomingViewController_ =
        std::make_shared<LMGenericTableViewController>(page, model, this, "", "", UrlHistoryCount() >= 2);
    incomingViewController_->GetView()->SetFrame(PrimaryViewRectForOrientation(0));
    View& container = *(Landscape() ? landscapeView_ : portraitView_);
    // Animation 4 puts the new page at index 0, behind the page being left; the others put it in
    // front.
    if (animation == 4 && primaryViewController_)
        container.InsertSubview(incomingViewController_->GetView(), 0);
    else
        container.AddSubview(incomingViewController_->GetView());
    LMDebugLog("[LMEmbeddedViewController] push %s (animation %d, history %zu)", page->Url().c_str(), animation,
               UrlHistoryCount());
    std::weak_ptr<bool> alive = alive_;
    if (animation == 0) {
        // Posted even without an animation, so incomingViewController_ is still set when this call
        // returns. PopViewWithAnimation needs that to restore the scroll position.
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                DoEndAnimations();
        });
        return;
    }
    // The new page shows at once; the old one goes when the step ends.
    incomingAnimation_ = ViewAnimator::Shared().Animate(
        0.0, 0.4, [] {},
        [this, alive](bool) {
            if (alive.expired())
                return;
            incomingAnimation_ = 0;
            // The finished flag is not looked at: however the step ends, the pages are swapped,
            // and only after the animator's callback has returned.
            MainQueue::Shared().Post([this, alive] {
                if (!alive.expired())
                    DoEndAnimations();
            });
        });
}

void LMEmbeddedViewController::DoEndAnimations()
{
    if (!incomingViewController_ || deactivated_)
        return;
    // RemovePrimaryView clears currentUIDescription_, which already names the incoming page, so it
    // is held here and put back. A second posted call finds no incoming page and returns above.
    std::shared_ptr<LMUIDescription> current = currentUIDescription_;
    RemovePrimaryView();
    currentUIDescription_ = current;
    primaryViewController_ = std::move(incomingViewController_);
}

void LMEmbeddedViewController::PopViewWithAnimation(int animation)
{
    if (UrlHistoryCount() < 2)
        return;
    RemoveLastUrlHistoryItem();
    // A copy, because the entry is removed next. PushView adds the address again: from A, B, C,
    // first C and then B are removed, and pushing B leaves A, B.
    const LMViewUrlHistory entry = *LastUrlHistoryItem();
    RemoveLastUrlHistoryItem();
    auto cached =
        std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(entry.url));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(entry.url, 10, 0, 2), std::nullopt, animation, false);
    if (incomingViewController_)
        incomingViewController_->Table().SetContentOffset(entry.rowOffset);
}

void LMEmbeddedViewController::LoadUiDescription()
{
    if (currentUIDescription_)
        LMFetchManager::SharedInstance().QueueServerDataForFetch(currentUIDescription_, 400, 0);
}

void LMEmbeddedViewController::GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController&)
{
    std::weak_ptr<bool> alive = alive_;
    // Posted so that the failing screen's own call can return before its page is replaced.
    MainQueue::Shared().Post([this, alive] {
        if (alive.expired() || deactivated_)
            return;
        // On an iPad the pop does nothing when only one page is in the history, and the delegate
        // is not told. Elsewhere that case goes to the delegate.
        if (LMSessionQueries::RunningOnIPad())
            PopViewWithAnimation(0);
        else if (UrlHistoryCount() < 2) {
            if (delegate_)
                delegate_->OnEmbeddedViewControllerFailedToLoadPage();
        } else
            PopViewWithAnimation(4);
    });
}

void LMEmbeddedViewController::SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id,
                                                        const std::string& itemType, const std::string& themeUrl)
{
    if (itemType != "tab") {
        if (id == "backbutton" && UrlHistoryCount() >= 2)
            PopViewWithAnimation(0);
        return;
    }
    // Pressing the selected tab does nothing on its first page; from a deeper page it starts the
    // tab again.
    if (id == selectedTabId_ && UrlHistoryCount() == 1)
        return;
    view.SetNeedsDisplay();
    selectedTabId_ = id;
    EmptyUrlHistory();
    RemoveAllFormModels();
    std::weak_ptr<bool> alive = alive_;
    // The thread only passes its captures on and touches no member. The alive test belongs in the
    // posted work, on the main thread.
    std::thread([this, alive, themeUrl] {
        MainQueue::Shared().Post([this, alive, themeUrl] {
            if (!alive.expired())
                DoDoOpenUrlOnTab(themeUrl);
        });
    }).detach();
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->LogUsageDataForTabActivated(LMValue::String(id));
}

void LMEmbeddedViewController::DoDoOpenUrlOnTab(const std::string& href)
{
    if (deactivated_)
        return;
    // href is relative to the social root, as in "profile.luid".
    const std::string url = InTabbedView(LMSocialHost::SocialRoot() + href);
    auto cached = std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(url));
    PushView(cached ? cached : std::make_shared<LMUIDescription>(url, 10, 0, 2), std::nullopt,
             UrlHistoryCount() == 0 ? 0 : 2, false);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->UpdateLumeretLastViewedTimestamp();
}

void LMEmbeddedViewController::LinkSelected(const Notification& notification)
{
    if (!IsIntendedRecipientOfNotification(notification))
        return;
    const std::string url = StringOf(notification.userInfo, "url");
    size_t https = 0;
    // Counts the "https:" in the address. Exactly one gets the address marked for the tabbed view;
    // with none, or with a second address carried inside the first, the notification goes on
    // unchanged.
    for (size_t at = url.find("https:"); at != std::string::npos; at = url.find("https:", at + 1))
        ++https;
    if (https == 1) {
        Notification changed = notification;
        changed.userInfo["url"] = InTabbedView(url);
        ListItemSelectedNotification(changed);
        return;
    }
    ListItemSelectedNotification(notification);
}

void LMEmbeddedViewController::FetchUpdateNotification(const json& userInfo)
{
    const std::string currentUrl = currentUIDescription_ ? currentUIDescription_->Url() : std::string();
    std::string url = StringOf(userInfo, "url");
    // A result that names no address is taken to be for the current page.
    if (url.empty())
        url = currentUrl;
    // Each of these three addresses works once: the result that matches it clears it and goes no
    // further. The empty test comes first because url is itself empty when neither the result nor
    // a current page gives one.
    if (!EarnVCRedirectUrl().empty() && EarnVCRedirectUrl() == url) {
        ClearEarnVCRedirectUrl();
        return;
    }
    if (!CreateSmsUrl().empty() && CreateSmsUrl() == url) {
        ClearCreateSmsUrl();
        return;
    }
    if (!StartChallengeUrl().empty() && StartChallengeUrl() == url) {
        ClearStartChallengeUrl();
        return;
    }
    const int status = FetchStatus(userInfo);
    // Only status 1 for the page now current goes on; results for pages already left are ignored.
    if (currentUrl.empty() || url != currentUrl || status != 1)
        return;
    if (auto page =
            std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(url))) {
        currentUIDescription_ = page;
        // The containers exist here because the posted caller has checked deactivated_; CleanUp is
        // what drops them.
        landscapeView_->SetNeedsDisplay();
        portraitView_->SetNeedsDisplay();
    }
}

void LMEmbeddedViewController::UserSignedInChange()
{
    const std::string url = TabUrlStringForTabId("profile");
    // Emptied first, so no back step leads to pages from before the change.
    EmptyUrlHistory();
    LMFetchManager::SharedInstance().ClearUrlFromCache(url);
    ActivateGlobalNavUiAsGuest(false, "profile", url);
}

// --- rotation ------------------------------------------------------------------------------------------------

void LMEmbeddedViewController::WillRotate()
{
    // Hidden until DidRotate has chosen the container, so the change from one to the other is not
    // seen.
    if (GetView())
        GetView()->SetHidden(true);
}

void LMEmbeddedViewController::DidRotate()
{
    // After deactivation both containers are null, so this test must stay ahead of their use.
    if (deactivated_)
        return;
    GetView()->SetHidden(false);
    const bool landscape = Landscape();
    landscapeView_->SetHidden(!landscape);
    portraitView_->SetHidden(landscape);
    // A view has one superview, so inserting the page here moves it out of the container now
    // hidden.
    if (primaryViewController_)
        (landscape ? landscapeView_ : portraitView_)->InsertSubview(primaryViewController_->GetView(), 0);
}

// --- deactivation --------------------------------------------------------------------------------------------

void LMEmbeddedViewController::DoDeactivation()
{
    if (deactivated_)
        return;
    // Set before anything is taken down, so that calls and posted work arriving later stop at
    // their own checks, and a second call returns above.
    deactivated_ = true;
    RemovePrimaryView();
    CleanUp();
    // The empty view would still take the game's touches in its rectangle.
    if (GetView())
        GetView()->RemoveFromSuperview();
    // Last, because the delegate may drop the controller in this call: no member may be used after
    // it.
    if (delegate_)
        delegate_->OnEmbeddedViewControllerDeactivated();
}

void LMEmbeddedViewController::RemovePrimaryView(bool atOnce)
{
    if (!primaryViewController_)
        return;
    // Moved out first, so primaryViewController_ is already null while the screen is being taken
    // down.
    std::shared_ptr<LMGenericTableViewController> old = std::move(primaryViewController_);
    old->GetView()->RemoveFromSuperview();
    old->WillDealloc();
    currentUIDescription_.reset();
    // The empty task does nothing but hold a reference. The screen then outlives the current work,
    // which may have been started by one of its own calls.
    if (!atOnce)
        MainQueue::Shared().Post([old] {});
}

void LMEmbeddedViewController::CleanUp()
{
    // Runs again from the destructor after a deactivation, so each step must bear being repeated:
    // the pointers are tested or simply reset. The observers go first, so no notification reaches
    // a half-emptied controller.
    NotificationCenter::Default().RemoveObserver(this);
    if (incomingAnimation_) {
        const ViewAnimator::Id running = incomingAnimation_;
        incomingAnimation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    currentUIDescription_.reset();
    parentView_ = nullptr;
    if (incomingViewController_) {
        incomingViewController_->WillDealloc();
        incomingViewController_->GetView()->RemoveFromSuperview();
        incomingViewController_.reset();
    }
    for (std::shared_ptr<View>* container : {&landscapeView_, &portraitView_})
        if (*container) {
            (*container)->RemoveFromSuperview();
            container->reset();
        }
    blockUiViewController_.reset();
    selectedTabId_.clear();
    leaderboardId_.reset();
}

// --- helpers -------------------------------------------------------------------------------------------------

void LMEmbeddedViewController::InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect,
                                                           View* view)
{
    // Made at the first use and kept. Its callbacks hold a plain this, which is sound because the
    // controller owns the picker. Its pages replace the newest history entry rather than adding
    // one.
    if (!imagePicker_)
        imagePicker_ = std::make_unique<LMShellImagePicker>(LMShellImagePicker::Host{
            [this] { return GetView().get(); },
            [this](const std::shared_ptr<LMUIDescription>& page) { PushView(page, std::nullopt, 0, true); },
            [this] { ClearTopTableSelection(); }});
    imagePicker_->InitiateImagePickerWithType(type, url, rect, view);
}

std::shared_ptr<LMUIDescription> LMEmbeddedViewController::CurrentDisplayedUiDescription() const
{
    // Asks the screen on show, not currentUIDescription_, which PushView sets to the next page
    // before the swap.
    return primaryViewController_ ? primaryViewController_->Page() : nullptr;
}

void LMEmbeddedViewController::ClearTopTableSelection()
{
    if (primaryViewController_)
        primaryViewController_->ClearSelection();
}

void LMEmbeddedViewController::BlockUserInput(bool block)
{
    // Dropping the old controller takes its overlay away, so repeated calls with true never pile
    // up overlays, and false needs nothing more.
    blockUiViewController_.reset();
    if (!block || !GetView())
        return;
    blockUiViewController_ = std::make_shared<LMBlockUIViewController>(GetView()->Bounds());
    GetView()->AddSubview(blockUiViewController_->GetView());
}

void LMEmbeddedViewController::DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                                              LMModalViewDelegate* delegate)
{
    // Without a primary page, as before the first swap, the dialog is not shown and the delegate
    // hears nothing from here.
    if (primaryViewController_)
        primaryViewController_->DisplayDialog(dialog, delegate);
}
