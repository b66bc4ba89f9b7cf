/*
 * Shows a page description fetched by URL as a table of skinned rows, and turns taps on the rows
 * into link notifications. LoadView builds the table and either shows the page at once or queues a
 * fetch, whose answer comes back through FetchUpdateNotification and PageArrived. A tap goes from
 * DidSelectRow, sometimes by way of a dialog that parks the link in the pending fields, to
 * OpenUrlString, which fills a record that PostLinkLater sends out. Rows and submits share one
 * form model, and delayed callbacks hold a weak reference to alive_, checking it before they touch
 * the screen. The shell is reached through navController_, which may be null and is tested before
 * use.
 */
#include "publisher_sdk/screens/LMGenericTableViewController.h"

#include "publisher_sdk/screens/LMAddressBookUtils.h"
#include "publisher_sdk/screens/LMMainNavControllerInterface.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMSessionQueries.h"
#include "publisher_sdk/screens/LMTabLoadingView.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSKProductInfo.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ImagePickerController.h"
#include "platform/views/SwipeGestureRecognizer.h"
#include "platform/views/ViewAnimator.h"

#include <cstdio>

using nlohmann::json;

namespace {

// Guards the lookups below: operator[] on a const json object is undefined for a missing key, so
// the key has to be tested first.
bool Has(const json& object, const char* key)
{
    return object.is_object() && object.contains(key);
}

std::string RectString(const Rect& rect)
{
    // An x of 0, y of 44, width of 320 and height of 60.5 give "{{0, 44}, {320, 60.5}}". Four %g
    // numbers fit well within the buffer, and snprintf would cut the text rather than overrun it.
    char text[128];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", double(rect.x), double(rect.y), double(rect.width),
                  double(rect.height));
    return text;
}

// Reads a number however the page or notification wrote it: 1.9 gives 1, true gives 1, "3" gives
// 3. Text that is no number, null, arrays and objects give 0, so a caller can't tell those from a
// real 0.
int IntegerValue(const json& value)
{
    if (value.is_number())
        return int(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return std::atoi(value.get<std::string>().c_str());
    return 0;
}

bool ProductKnown(const std::string& productId)
{
    // With no product info instance yet, no product counts as known, so items that carry a
    // productID are treated as not for sale.
    LMSKProductInfo* info = LMSKProductInfo::SharedInstanceIfExists();
    return info && info->ProductForProductId(productId).has_value();
}

bool GameCenterEnabled()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session && session->IsGameCenterSupportEnabled();
}

bool GameCenterAuthenticated()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session && session->GetGameCenterLocalPlayerID().has_value();
}

}  // namespace

LMGenericTableViewController::LMGenericTableViewController(std::shared_ptr<LMUIDescription> page,
                                                           LMFormModelRef formModel,
                                                           LMMainNavControllerInterface* navController,
                                                           std::string progressSkin, std::string progressSkinNoBack,
                                                           bool backBar)
    : page_(std::move(page)), shouldHaveBackBar_(backBar),
      formModel_(formModel ? std::move(formModel) : std::make_shared<json>(json::object())),
      progressSkin_(std::move(progressSkin)), progressSkinNoBack_(std::move(progressSkinNoBack)),
      navController_(navController)
{
    // Registered before the view is asked for, and the view is asked for last because LoadView
    // uses the members set above. The destructor and most methods use table_ without a null check,
    // so it has to exist from the start.
    LiveScreens().insert(this);
    GetView();
}

std::set<const void*>& LMGenericTableViewController::LiveScreens()
{
    static std::set<const void*> screens;
    return screens;
}

LMGenericTableViewController* LMGenericTableViewController::FromSender(const void* sender)
{
    // The pointer is looked up before it is cast, so the sender of a late notification can be
    // tested even when its screen is gone. The set holds the address of this class's own part of
    // the object; a pointer to another of its bases may differ and not be found.
    return sender && LiveScreens().count(sender) ? static_cast<LMGenericTableViewController*>(const_cast<void*>(sender))
                                                 : nullptr;
}

LMGenericTableViewController::~LMGenericTableViewController()
{
    // Taken out first, so that FromSender stops handing out this screen while it is being torn
    // down. WillDealloc then clears navController_, which keeps the remaining steps from calling
    // into the shell.
    LiveScreens().erase(this);
    *alive_ = false;
    CancelRefreshTimer();
    NotificationCenter::Default().RemoveObserver(this);
    WillDealloc();
    if (dialog_ && dialog_->GetView())
        dialog_->GetView()->RemoveFromSuperview();
    RemoveProgressIndicator();
    StopBannerImageWait();
    // Both are null unless InstallSwipeGestures ran, hence the test.
    for (const auto& swipe : {leftSwipe_, rightSwipe_})
        if (swipe)
            table_->RemoveGestureRecognizer(*swipe);
    table_->RemoveFromSuperview();
}

void LMGenericTableViewController::LoadView()
{
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    root->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    SetView(root);
    table_ = std::make_shared<TableView>(root->Bounds());
    table_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    ApplyTableBackground();
    table_->SetSeparatorStyle(LMThemeLookups::MasterTableSeparatorStyle() == 1 ? TableView::SEPARATOR_SINGLE_LINE
                                                                               : TableView::SEPARATOR_NONE);
    table_->SetSeparatorColor(LMThemeLookups::MasterTableItemSeparatorColour());
    table_->SetSectionHeaderHeight(float(LMThemeLookups::MasterTableHeaderHeight()));
    table_->SetDataSource(this);
    root->AddSubview(table_);
    if (LMSessionQueries::RunningOnIPad())
        InstallSwipeGestures();

    // A screen without a page still has its view and an empty table, but no observer, fetch or
    // timer.
    if (!page_)
        return;
    NotificationCenter& centre = NotificationCenter::Default();
    // Old registrations go first, so loading the view again doesn't handle each fetch answer
    // twice. The page's URL is the notification's name, and the observer is in place before either
    // branch below queues a fetch, so no answer is missed.
    centre.RemoveObserver(this);
    centre.AddObserver(this, page_->Url(), &LMFetchManager::SharedInstance(),
                       [this](const Notification& notification) { FetchUpdateNotification(notification.userInfo); });
    if (page_->DataAvailable()) {
        // Items are dropped before the prefetch is queued and the table reloads, so neither works
        // with rows this device can't use.
        RemoveUnsupportedElements();
        page_->QueuePrefetchItemsWithBasePriority(LMFetchManager::kPrefetchPriority);
        // After this event: the shell that made the screen asks for the banner images first.
        std::weak_ptr<bool> screenAlive = alive_;
        MainQueue::Shared().Post([this, screenAlive] {
            if (!screenAlive.expired())
                BannerImageCheck();
        });
        if (shouldHaveBackBar_)
            LMThemeLookups::AddBackButtonBarToUIDescription(page_.get());
        if (page_->IsCacheControlSwitchedUser())
            if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
                login->UserWasSwitched();
        if (page_->IsCacheControlMutable()) {
            std::weak_ptr<bool> alive = alive_;
            // A mutable page is fetched again once, kRefreshSeconds after loading, unless a link
            // is opened first. The closure reads page_ when it fires, so it refreshes the page
            // held at that time.
            refreshTimer_ = LMTimer::ScheduleOnce(kRefreshSeconds, [this, alive] {
                if (alive.expired())
                    return;
                // The timer has fired, so its id is forgotten; otherwise CancelRefreshTimer would
                // later invalidate an id that is no longer ours.
                refreshTimer_ = 0;
                LMFetchManager::SharedInstance().QueueServerDataForFetch(page_, 10, 0);
            });
        }
        table_->ReloadData();
    } else {
        ShowProgressIndicator();
        LMFetchManager::SharedInstance().QueueServerDataForFetch(page_, 10, 0);
    }
    // Also runs while the fetch is under way; a page without a title leaves the earlier one
    // standing.
    title_ = page_->ViewTitle().value_or(title_);
}

void LMGenericTableViewController::InstallSwipeGestures()
{
    // Left is the shell's pop with animation 5, right with animation 4.
    std::weak_ptr<bool> alive = alive_;
    // Builds one handler for each direction. navController_ is read when the swipe happens, not
    // here, so a swipe after WillDealloc does nothing.
    auto pop = [this, alive](int animation) {
        return [this, alive, animation] {
            if (!alive.expired() && navController_)
                navController_->PopViewWithAnimation(animation);
        };
    };
    leftSwipe_ = std::make_shared<SwipeGestureRecognizer>(SwipeGestureRecognizer::DIRECTION_LEFT, pop(5));
    rightSwipe_ = std::make_shared<SwipeGestureRecognizer>(SwipeGestureRecognizer::DIRECTION_RIGHT, pop(4));
    table_->AddGestureRecognizer(leftSwipe_);
    table_->AddGestureRecognizer(rightSwipe_);
}

void LMGenericTableViewController::WillDealloc()
{
    // The table and its cells are shared objects that others may still hold, so their raw pointers
    // back to this screen are cut before it goes.
    table_->SetDataSource(nullptr);
    navController_ = nullptr;
    // Only delegates that still point here are cleared; a view handed to another delegate keeps
    // it. The cast skips rows without a cell and cells of other kinds.
    for (int s = 0; s < table_->NumberOfSections(); ++s)
        for (int r = 0; r < table_->NumberOfRows(s); ++r)
            if (auto* cell = dynamic_cast<LMSkinnedTableViewCell*>(table_->CellAt({s, r})))
                if (cell->SkinnedView().Delegate() == this)
                    cell->SkinnedView().SetDelegate(nullptr);
}

void LMGenericTableViewController::ClearSelection()
{
    table_->DeselectRow();
}

// --- the page ------------------------------------------------------------------------------------------------------

void LMGenericTableViewController::RemoveUnsupportedElements()
{
    // The image sources are the device's picture folders; there is no tweeting from the pages.
    auto unsupported = [](const json& element) {
        // The rules below are independent: an element goes as soon as one of them fits, and stays
        // when none does.
        const std::string formId = StringOf(element, "formid");
        const std::string href = StringOf(element, "href");
        if ((formId == "imagesubmitlibrary" &&
             !ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_PHOTO_LIBRARY)) ||
            (formId == "imagesubmitcamera" &&
             !ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_CAMERA)) ||
            (formId == "imagesubmitalbum" &&
             !ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM)))
            return true;
        if (formId == "submitcontactsnumbers" && !LMAddressBookUtils::DeviceCanSendText())
            return true;
        if (href == "lumeret://twitterinvite")
            return true;
        // The login item stays only while Game Center is enabled and no player is signed in.
        // Achievements and leaderboards need it enabled with a player signed in, so the two kinds
        // are not kept together.
        if (href == "lumeret://gamecenterlogin" && !(GameCenterEnabled() && !GameCenterAuthenticated()))
            return true;
        // Leaderboard links are matched by prefix, so one with more text after it counts too; the
        // achievements link has to match exactly.
        if ((href == "lumeret://gamecenterachievements" || href.rfind("lumeret://gamecenterleaderboards", 0) == 0) &&
            (!GameCenterEnabled() || !GameCenterAuthenticated()))
            return true;
        if (Has(element, "productID") && !ProductKnown(StringOf(element, "productID")))
            return true;
        return false;
    };
    // Removing an element shifts the indexes after it and may change the groups, so each removal
    // ends both loops and the scan starts over. A pass that removes nothing ends it, which also
    // holds when the page refuses a removal, so it can't loop forever.
    bool removed = true;
    while (removed) {
        removed = false;
        for (int g = 0; g < page_->NumberOfGroups() && !removed; ++g)
            for (int i = 0; i < page_->ItemsInGroup(g) && !removed; ++i) {
                const json* element = page_->ElementForItemInGroup(i, g);
                if (element && unsupported(*element))
                    removed = page_->RemoveElementForItemInGroup(i, g);
            }
    }
}

// Takes a fetch answer for this screen's page. An answer without a URL is taken to be for the
// current page; one that names another URL is ignored.
void LMGenericTableViewController::FetchUpdateNotification(const json& userInfo)
{
    std::string url = StringOf(userInfo, "url");
    if (url.empty() && page_)
        url = page_->Url();
    // A missing status reads as 0 and so takes the no-connection path below.
    const int status = Has(userInfo, "status") ? IntegerValue(userInfo["status"]) : 0;
    if (!page_ || url != page_->Url())
        return;
    switch (status) {
    case 1: {
        // Has to be read before RemoveProgressIndicator, which resets tabLoadingView_. It is true
        // only when the plain loading view was up, not the skinned bar.
        const bool wasLoading = tabLoadingView_ != nullptr;
        RemoveProgressIndicator();
        LMServerDataRef record = LMFetchManager::SharedInstance().ServerDataForURL(url);
        // If the record is missing or no page description, the old page stays and the shell isn't
        // told of a load.
        auto fresh = std::dynamic_pointer_cast<LMUIDescription>(record);
        if (!fresh)
            return;
        // Cells still showing the old page stay valid until the reload, because their element
        // references keep that page alive.
        page_ = fresh;
        PageArrived();
        if (wasLoading)
            LMDebugLog("[LMGenericTableViewController] %s loaded", url.c_str());
        if (navController_)
            navController_->GenericTableViewControllerLoadedPage(*this);
        // After a post, the form data kept for the source URL is dropped, unless the new page asks
        // to retain it.
        if (StringOf(userInfo, "waspost") == "YES" && !page_->SourceUrl().empty() &&
            !page_->IsCacheControlRetainPostData() && navController_)
            navController_->RemoveUrlStringFromFormModel(page_->SourceUrl().c_str());
        break;
    }
    case 0:
        if (progressIndicator_) {
            progressIndicator_->RemoveFromSuperview();
            progressIndicator_.reset();
        }
        DisplayDialog(LMThemeLookups::UIDescriptionForNoConnection(), this);
        // Marks the dialog as the no-connection one: whichever button is pressed,
        // ModalViewControllerButtonPressed reports a failed load to the shell and opens no link.
        pendingUrl_ = "lumeret://goback";
        break;
    case 3:
        if (navController_) {
            navController_->LoadUiDescription();
            navController_->GenericTableViewControllerFailedToLoadPage(*this);
        }
        break;
    default: break;  // another notification follows
    }
}

// Puts a newly fetched page on screen. The steps follow LoadView's order: unsupported items go and
// the back bar is added before the table reads the rows.
void LMGenericTableViewController::PageArrived()
{
    if (page_->DataAvailable()) {
        RemoveUnsupportedElements();
        if (shouldHaveBackBar_)
            LMThemeLookups::AddBackButtonBarToUIDescription(page_.get());
    }
    // A redirecting page is never shown: its link is opened as if the first row had been tapped,
    // and the title, reload, prefetch and event steps are skipped.
    if (const json* redirect = page_->UiElementForRedirect()) {
        OpenUrlString(StringOf(*redirect, "href"), *redirect, StringOf(*redirect, "flags"), table_->RectForRow({0, 0}),
                      table_.get());
        return;
    }
    title_ = page_->ViewTitle().value_or(title_);
    table_->ReloadData();
    page_->QueuePrefetchItemsWithBasePriority(LMFetchManager::kPrefetchPriority);
    BannerImageCheck();
    if (page_->IsCacheControlUpdateGlobalNav() && navController_)
        navController_->LoadUiDescription();
    if (page_->IsCacheControlSwitchedUser())
        if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
            login->UserWasSwitched();
    if (const json* event = page_->EventDictionary())
        NotificationCenter::Default().Post("lumeret-event", this, *event);
}

// --- banner images ------------------------------------------------------------------------------------------------

void LMGenericTableViewController::SetPrefetchImageUrls(bool prefetch)
{
    // Turning it on starts nothing by itself; the next BannerImageCheck acts on it. Turning it off
    // ends a wait in progress without telling the shell.
    prefetchImageUrls_ = prefetch;
    if (!prefetch)
        StopBannerImageWait();
}

// Starts waiting for the page's banner images and tells the shell how it goes: PrefetchUrlLoaded
// for each image that comes in, or NoPrefetchUrlsToLoad when there is nothing to wait for.
void LMGenericTableViewController::BannerImageCheck()
{
    // A non-empty waiting set means a wait is already running; a second one would add its
    // observers and timeout on top.
    if (!prefetchImageUrls_ || !page_ || !page_->DataAvailable() || !bannerImagesWaiting_.empty())
        return;
    const std::optional<std::vector<std::string>> urls = page_->QueuePrefetchImageUrls();
    if (!urls || urls->empty()) {
        if (navController_)
            navController_->NoPrefetchUrlsToLoad();
        return;
    }
    NotificationCenter& centre = NotificationCenter::Default();
    std::weak_ptr<bool> alive = alive_;
    for (const std::string& url : *urls) {
        // The same URL listed twice is waited for once and gets a single observer.
        if (!bannerImagesWaiting_.insert(url).second)
            continue;
        // The answers may come on the fetch queue's thread: they count on the main one.
        centre.AddObserver(&bannerImageObserver_, url, &LMFetchManager::SharedInstance(),
                           [this, alive, url](const Notification& notification) {
                               // Copied because the notification is only a reference, which may be
                               // gone by the time the posted block runs on the main queue.
                               json info = notification.userInfo;
                               MainQueue::Shared().Post([this, alive, url, info] {
                                   if (!alive.expired())
                                       PrefetchUpdateNotification(url, info);
                               });
                           });
    }
    // Limits the wait, so an image that never answers can't hold up the shell. Images still
    // missing after kBannerImageWaitSeconds are given up together.
    bannerImageTimeout_ = ViewAnimator::Shared().Animate(
        kBannerImageWaitSeconds, 0.0,
        [this, alive] {
            if (alive.expired() || bannerImagesWaiting_.empty())
                return;
            // Cleared before StopBannerImageWait, which would otherwise cancel the very animation
            // this block is running in.
            bannerImageTimeout_ = 0;
            LMDebugLog("[LMGenericTableViewController] banner images still not in after %.0f s",
                       kBannerImageWaitSeconds);
            StopBannerImageWait();
            if (navController_)
                navController_->NoPrefetchUrlsToLoad();
        },
        [](bool) {});
}

void LMGenericTableViewController::PrefetchUpdateNotification(const std::string& url, const json& userInfo)
{
    // Answers already posted to the main queue can arrive after the wait was stopped or timed out;
    // their URL is no longer in the set, so they are dropped here.
    if (!bannerImagesWaiting_.count(url))
        return;
    const int status = Has(userInfo, "status") ? IntegerValue(userInfo["status"]) : 0;
    if (status == 1) {
        bannerImagesWaiting_.erase(url);
        // Remembered so that later failures don't report an empty result. With images A, B and C,
        // if A loads and the others fail, the shell hears PrefetchUrlLoaded once and nothing more;
        // if all three fail on a first wait, it hears NoPrefetchUrlsToLoad once.
        bannerImageLoaded_ = true;
        // The wait is closed before the shell is told, so a call back into this screen finds no
        // half-finished wait.
        if (bannerImagesWaiting_.empty())
            StopBannerImageWait();
        if (navController_)
            navController_->PrefetchUrlLoaded();
        return;
    }
    if (status != 0 && status != 3)
        return;  // another answer follows
    // An image that cannot be had is waited for no more; when none came, the page shows without them.
    bannerImagesWaiting_.erase(url);
    if (!bannerImagesWaiting_.empty())
        return;
    StopBannerImageWait();
    if (!bannerImageLoaded_ && navController_)
        navController_->NoPrefetchUrlsToLoad();
}

void LMGenericTableViewController::StopBannerImageWait()
{
    // Image observers are registered under the address of bannerImageObserver_ rather than this,
    // so removing them leaves the page's own fetch observer in place.
    NotificationCenter::Default().RemoveObserver(&bannerImageObserver_);
    bannerImagesWaiting_.clear();
    if (bannerImageTimeout_) {
        // The id is zeroed before Cancel, so anything Cancel may call back finds no timeout left
        // to cancel.
        const ViewAnimator::Id timeout = bannerImageTimeout_;
        bannerImageTimeout_ = 0;
        ViewAnimator::Shared().Cancel(timeout);
    }
}

// --- loading views and look
// -------------------------------------------------------------------------------------------

void LMGenericTableViewController::ApplyTableBackground()
{
    // With a theme background image the table is clear, so that what lies behind it shows through.
    table_->SetBackgroundColor(
        LMThemeLookups::BackgroundImageInTheme() ? Color::Clear() : LMThemeLookups::MasterTableBackgroundColour());
}

// Puts up one of two views while a page loads: without a progress skin, a loading view over the
// whole screen; with one, a skinned bar that can carry a back button. TotalHeight measures only
// the bar.
void LMGenericTableViewController::ShowProgressIndicator()
{
    const std::shared_ptr<View>& root = GetView();
    if (progressSkin_.empty()) {
        tabLoadingView_ = std::make_shared<LMTabLoadingView>(root->Bounds());
        root->AddSubview(tabLoadingView_);
        return;
    }
    LMTheming& theme = LMTheming::SharedInstance();
    // The no-back skin is used only when this screen has no back bar and the theme really has that
    // skin; otherwise the usual progress skin stands in.
    const std::string skinName = shouldHaveBackBar_ || !theme.GetSkinDescription(progressSkinNoBack_, false)
                                     ? progressSkin_
                                     : progressSkinNoBack_;
    const json* skin = theme.GetSkinDescription(skinName, false);
    const json* background = skin ? LMThemeLookups::ItemForId("background", skin) : nullptr;
    // A skin that is missing or has no background item gets a bar of 320 by 44 points.
    const Rect frame = background ? LMThemeLookups::DimensionsFromItem(*background) : Rect{0, 0, 320, 44};
    progressIndicator_ =
        std::make_shared<LMSkinnedView>(std::make_shared<json>(json{{"type", "back_bar"}, {"backtext", "Back"}}),
                                        skin ? *skin : json::object(), frame, nullptr, false);
    // Lets a press on the bar's back button reach SkinnedViewButtonPressed, so the user can leave
    // while the page is still loading.
    progressIndicator_->SetDelegate(this);
    ApplyTableBackground();
    root->AddSubview(progressIndicator_);
}

void LMGenericTableViewController::RemoveProgressIndicator()
{
    if (tabLoadingView_) {
        tabLoadingView_->Cleanup();
        tabLoadingView_->RemoveFromSuperview();
        tabLoadingView_.reset();
    }
    if (progressIndicator_) {
        // The delegate is a raw pointer, so it is cleared before our reference goes, in case
        // something else still holds the view.
        progressIndicator_->SetDelegate(nullptr);
        progressIndicator_->RemoveFromSuperview();
        progressIndicator_.reset();
    }
}

// Gives the height the screen needs, with room for a dialog. An empty table gives 45, a content
// height of 200 gives 200, and either becomes 320 while dialog_ is set; a content height of 600
// stays 600.
float LMGenericTableViewController::TotalHeight() const
{
    float height;
    if (progressIndicator_) {
        height = progressIndicator_->SizeThatFits({}).height;
    } else {
        height = std::max(table_->ContentSize().height, 45.0f);
    }
    if (dialog_ && height < 320.0f)
        height = 320.0f;
    return height;
}

void LMGenericTableViewController::CancelRefreshTimer()
{
    // Zero stands for no timer, so calling this twice, or with nothing scheduled, is harmless.
    if (refreshTimer_)
        LMTimer::Invalidate(refreshTimer_);
    refreshTimer_ = 0;
}

// --- dialogs ---------------------------------------------------------------------------------------------------------

void LMGenericTableViewController::DisplayDialog(const std::shared_ptr<LMUIDescription>& dialogPage,
                                                 LMModalViewDelegate* delegate)
{
    // One dialog at a time: the earlier one's view is taken off before dialog_ is replaced, or it
    // would stay on screen with nothing here pointing to it.
    if (dialog_ && dialog_->GetView())
        dialog_->GetView()->RemoveFromSuperview();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const bool iPad = session && session->IsRunningOniPad();
    dialog_ = LMModalViewController::Create(dialogPage, *GetView(), false, false, iPad);
    if (dialog_)
        dialog_->SetDelegate(delegate);
    // The shell is told here as well as after a page load. It comes after dialog_ is set, so
    // TotalHeight already allows for the dialog if the shell asks.
    if (navController_)
        navController_->GenericTableViewControllerLoadedPage(*this);
}

void LMGenericTableViewController::ModalViewControllerButtonPressed(LMModalViewController&, const std::string& buttonId)
{
    ClearSelection();
    if (pendingUrl_ && *pendingUrl_ == "lumeret://goback") {
        if (navController_)
            navController_->GenericTableViewControllerFailedToLoadPage(*this);
        return;
    }
    // Only button1 goes on to the parked link; other buttons just clear the selection. With no
    // pending URL, as after the purchase notice, button1 opens nothing either.
    if (buttonId == "button1" && pendingUrl_)
        OpenUrlString(*pendingUrl_, pendingElement_, pendingFlags_, pendingRect_, table_.get());
}

void LMGenericTableViewController::SkinnedViewButtonPressed(LMSkinnedView&, const std::string& id, const std::string&,
                                                            const std::string&)
{
    if (id == "backbutton" && navController_)
        navController_->GenericTableViewControllerGotBackNav();
}

// --- rows
// --------------------------------------------------------------------------------------------------------------

LMElementRef LMGenericTableViewController::ElementAt(const IndexPath& path) const
{
    if (!page_)
        return nullptr;
    // The returned reference points at the element but shares ownership of the whole page, so a
    // cell can keep it after page_ is replaced.
    const json* element = page_->ElementForItemInGroup(path.row, path.section);
    if (!element)
        return nullptr;
    // The element stays the page's own: a view's changes to it are the page's.
    return LMElementRef(page_, const_cast<json*>(element));
}

int LMGenericTableViewController::NumberOfSections(TableView&)
{
    // At least one section is reported, even without a page or groups; NumberOfRows still answers
    // 0 when there is no page.
    if (!page_ || page_->NumberOfGroups() == 0)
        return 1;
    return page_->NumberOfGroups();
}

int LMGenericTableViewController::NumberOfRows(TableView&, int section)
{
    return page_ ? page_->ItemsInGroup(section) : 0;
}

std::optional<std::string> LMGenericTableViewController::TitleForHeader(TableView&, int section)
{
    if (!page_)
        return std::nullopt;
    // An empty title counts as none, so the table isn't given a blank header to show.
    std::optional<std::string> title = page_->TitleForGroup(section);
    if (title && title->empty())
        return std::nullopt;
    return title;
}

// Gives the row a cell filled from its element, or null when the page has no data, the element is
// missing, or a new cell's type has no skin in the theme.
std::shared_ptr<TableViewCell> LMGenericTableViewController::CellForRow(TableView& table, const IndexPath& path)
{
    if (!page_ || !page_->DataAvailable())
        return nullptr;
    LMElementRef element = ElementAt(path);
    if (!element)
        return nullptr;
    const std::string type = StringOf(*element, "type");
    const bool cache = page_->IsCacheControlInitial();
    // The element's type is both the reuse identifier and the skin name, so a recycled cell
    // already has the right skin and only needs the new element.
    std::shared_ptr<LMSkinnedTableViewCell> cell =
        std::dynamic_pointer_cast<LMSkinnedTableViewCell>(table.DequeueReusableCell(type));
    if (cell) {
        cell->UpdateWithUIElement(element, formModel_, cache);
    } else {
        const json* skin = type.empty() ? nullptr : LMTheming::SharedInstance().GetSkinDescription(type, false);
        if (!skin)
            return nullptr;
        LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
        const bool iPad = session && session->IsRunningOniPad();
        cell = std::make_shared<LMSkinnedTableViewCell>(element, *skin, type, formModel_, cache,
                                                        static_cast<LMSkinnedViewDelegate*>(this), !iPad);
    }
    cell->SetIndexPath(path);
    // Set on recycled cells too. WillDealloc relies on this pointer to find the cells it has to
    // detach.
    cell->SkinnedView().SetDelegate(this);
    return cell;
}

// Falls back step by step: the measured height for a stretchy skin, then the height of the skin's
// background item, then the standard row height.
float LMGenericTableViewController::HeightForRow(TableView&, const IndexPath& path)
{
    LMElementRef element = ElementAt(path);
    if (!element || !page_->DataAvailable())
        return TableView::kStandardRowHeight;
    const std::string type = StringOf(*element, "type");
    const json* skin = type.empty() ? nullptr : LMTheming::SharedInstance().GetSkinDescription(type, false);
    if (!skin)
        return TableView::kStandardRowHeight;
    if (LMThemeLookups::ItemIsStretchy(skin)) {
        // A throwaway cell is filled with the element just to be measured. It gets no form model,
        // so measuring can't touch the form's values.
        LMSkinnedTableViewCell probe(element, *skin, type, nullptr, false, static_cast<LMSkinnedViewDelegate*>(this),
                                     false);
        const json* background = LMThemeLookups::ItemForId("background", skin);
        if (background) {
            // The probe takes the background's size before it is measured, since it is in no table
            // that would give it a frame.
            const Rect b = LMThemeLookups::DimensionsFromItem(*background);
            probe.SkinnedView().SetFrame({0, 0, b.width, b.height});
        }
        const float height = probe.DetermineHeightForRow();
        // A result of zero or less counts as not measured and leads to the background height
        // below.
        if (height > 0.0f)
            return height;
    }
    const json* background = LMThemeLookups::ItemForId("background", skin);
    return background ? LMThemeLookups::DimensionsFromItem(*background).height : TableView::kStandardRowHeight;
}

// Handles a tap in a fixed order: usage is logged, then an unknown product stops the tap, then a
// confirmation parks the link, and only then is the link opened directly.
void LMGenericTableViewController::DidSelectRow(TableView& table, const IndexPath& path)
{
    LMElementRef element = ElementAt(path);
    if (!element)
        return;
    std::optional<std::string> href;
    // An href that isn't a string is treated as absent, so the row opens nothing.
    if (Has(*element, "href") && (*element)["href"].is_string())
        href = (*element)["href"].get<std::string>();
    const std::string flags = StringOf(*element, "flags");
    const Rect rect = table.RectForRow(path);
    if (Has(*element, "usage") && (*element)["usage"].is_array())
        if (LMDataStore* store = LMDataStore::SharedInstanceIfExists()) {
            auto record = std::make_shared<LMArray>();
            // Each part is logged as a string, and other values as their JSON text: ["menu", 7]
            // gives "menu" and "7". This happens even when the tap then ends in a dialog.
            for (const json& part : (*element)["usage"])
                record->push_back(part.is_string() ? LMValue::String(part.get<std::string>())
                                                   : LMValue::String(part.dump()));
            store->LogUsageData(record, false);
        }
    // Unknown products were already dropped when the page came in, but what ProductKnown answers
    // can change while the page is up, so it is asked again at the tap.
    if (href && Has(*element, "productID") && !ProductKnown(StringOf(*element, "productID"))) {
        DisplayDialog(LMThemeLookups::UIDescriptionForOneButtonDialog(
                          "Unable to Purchase",
                          "Unfortunately it's not possible to communicate with the StoreKit servers to purchase "
                          "this item.\n\nPlease try again later.",
                          "OK"),
                      this);
        // Clears a link left by an earlier dialog, which the OK button would otherwise open.
        pendingUrl_.reset();
        pendingElement_ = *element;
        pendingFlags_.clear();
        pendingRect_ = rect;
        return;
    }
    if (Has(*element, "yesnoconfirm")) {
        DisplayDialog(LMThemeLookups::UIDescriptionForTwoButtonDialog("Confirmation",
                                                                      StringOf(*element, "yesnoconfirm"), "Yes", "No"),
                      this);
        // href may be empty here, and then agreeing does nothing. The element, flags and rectangle
        // are copied because the link is opened only after the dialog answers.
        pendingUrl_ = href;
        pendingElement_ = *element;
        pendingFlags_ = flags;
        pendingRect_ = rect;
        return;
    }
    if (href)
        OpenUrlString(*href, *element, flags, rect, &table);
}

// --- links
// --------------------------------------------------------------------------------------------------------------

void LMGenericTableViewController::OpenUrlString(const std::string& url, const json& element, const std::string& flags,
                                                 const Rect& rect, View* view)
{
    // Following any link stops the pending refresh, so the page isn't fetched again behind it.
    // Only LoadView schedules that timer, so it stays off afterwards.
    CancelRefreshTimer();
    if (url == "lumeret://facebooklogin")
        ClearSelection();
    std::weak_ptr<bool> alive = alive_;
    if (url == "lumeret://selectall") {
        // Only values stored as numbers are switched on; text, booleans and nested values in the
        // form keep what they hold.
        for (auto& [key, value] : formModel_->items())
            if (value.is_number())
                value = 1;
        // Reloaded after the current event, because this may be running inside the table's own row
        // selection.
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                table_->ReloadData();
        });
        return;
    }
    if (url == "lumeret://selectitem") {
        const std::string formId = StringOf(element, "formid");
        if (!formId.empty()) {
            // Flips the item between 0 and 1. A missing entry counts as 0 and becomes 1, and the
            // next tap makes it 0 again; a stored "1" also becomes 0, now as a number.
            const int current = formModel_->contains(formId) ? IntegerValue((*formModel_)[formId]) : 0;
            (*formModel_)[formId] = 1 - current;
        }
        ClearSelection();
        MainQueue::Shared().Post([this, alive] {
            if (!alive.expired())
                table_->ReloadData();
        });
        return;
    }
    json record{{"url", url}, {"rect", RectString(rect)}};
    if (page_)
        record["sourceurl"] = page_->Url();
    // Flags are found as substrings, so several can share one string. Each adds a key with an
    // empty value; its presence is what counts.
    if (flags.find("no_stack_push") != std::string::npos)
        record["nostackpush"] = "";
    if (flags.find("stack_use_redirect") != std::string::npos)
        record["stackuseredirect"] = "";
    // The view goes along as a bare address, which doesn't keep it alive through the delay before
    // the record is posted.
    if (view)
        record["view"] = reinterpret_cast<uintptr_t>(view);
    // The element's own text wins over the page's default. The default is reached one level at a
    // time, since indexing a missing key would be undefined.
    if (Has(element, "sms-text"))
        record["sms-text"] = element["sms-text"];
    else if (page_ && page_->MainDataDictionary().is_object() && page_->MainDataDictionary().contains("defaults") &&
             page_->MainDataDictionary()["defaults"].is_object() &&
             page_->MainDataDictionary()["defaults"].contains("sms-text"))
        record["sms-text"] = page_->MainDataDictionary()["defaults"]["sms-text"];

    // One branch at most applies, so publishinfo is looked at only when formid is none of the
    // actions above it, and templatetext only when publishinfo is absent too.
    const std::string action = StringOf(element, "formid");
    if (action == "submit") {
        record["formsubmit"] = "";
        record["nostackpush"] = "";
    } else if (action == "submiturlencoded") {
        record["formsubmiturlencoded"] = "";
        record["nostackpush"] = "";
    } else if (action == "submitcontactsnumbers" || action == "submitcontactsextv2" || action == "submitcontactsext" ||
               action == "submitcontacts") {
        record["formsubmit"] = "";
        json contacts;
        if (action == "submitcontactsnumbers")
            contacts = LMAddressBookUtils::GetContacts(13, 4);
        else if (action == "submitcontactsextv2")
            contacts = LMAddressBookUtils::GetContacts(15, 4);
        else if (action == "submitcontactsext")
            contacts = LMAddressBookUtils::GetEmailAddressesNamesAndContactIds();
        else
            contacts = LMAddressBookUtils::GetEmailAddresses();
        // Returns at once because AddContacts posts the record itself, possibly much later, after
        // the user has chosen.
        AddContacts(contacts, std::move(record));
        return;
    } else if (action == "getGameCenterFriends") {
        LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
        // Without a session or with Game Center off, the tap ends here and no link is posted.
        if (!session || !GameCenterEnabled())
            return;
        // The friends' ids and aliases go with the form once the platform answered.
        session->GetGameCenterLocalPlayerFriendsListWithCompletionHandler(
            [this, alive, record](const std::optional<std::vector<GameServicesPlayer>>& players,
                                  const std::optional<LMError>& error) mutable {
                if (alive.expired())
                    return;
                // On an error the link is still posted, but without the formsubmit key and with
                // gcfriends left as it was.
                if (error) {
                    LMErrorLog("%s%s", kLumeretErrorPrefix, error->localizedDescription.c_str());
                } else {
                    json friends = json::object();
                    // Builds one object from player id to alias. A missing list counts as no
                    // friends, so an empty object is submitted.
                    for (const GameServicesPlayer& player : players.value_or(std::vector<GameServicesPlayer>()))
                        friends[player.id] = player.alias;
                    (*formModel_)["gcfriends"] = friends;
                    record["formsubmit"] = "";
                }
                PostLinkLater(std::move(record));
            });
        return;
    } else if (action == "imagesubmitlibrary" || action == "imagesubmitcamera" || action == "imagesubmitalbum") {
        // The action's name is itself the key, which tells the receiver which picture source was
        // meant.
        record[action] = "";
        record["nostackpush"] = "";
    } else if (Has(element, "publishinfo")) {
        record["publishinfo"] = element["publishinfo"];
    } else if (Has(element, "templatetext")) {
        record["invitetext"] = element["templatetext"];
    }
    PostLinkLater(std::move(record));
}

// Lets the user choose which contacts go into the form, then posts the link. Contacts come as an
// array of strings or as an object, and the chosen part keeps that shape.
void LMGenericTableViewController::AddContacts(const json& contacts, json record)
{
    const bool empty = contacts.empty();
    if (empty || !contactsConsent_) {
        // Nothing read (no permission) or no one to ask: nothing goes.
        if (!empty)
            LMDebugLog("[LMGenericTableViewController] no contacts consent: the contacts stay on the device");
        // The form model outlives a single link, so contacts chosen for an earlier submit are
        // removed, or they would go out with this one.
        formModel_->erase("contacts");
        PostLinkLater(std::move(record));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    contactsConsent_->ChooseContactsToShare(
        contacts, [this, alive, contacts, record = std::move(record)](std::vector<std::string> chosen) mutable {
            if (alive.expired())
                return;
            json shared = contacts.is_array() ? json::array() : json::object();
            // Choices are matched against what was read, so unknown keys add nothing: from ["a",
            // "b"] with "b" and "z" chosen, only ["b"] is shared.
            for (const std::string& key : chosen) {
                if (contacts.is_array()) {
                    for (const json& entry : contacts)
                        if (entry.is_string() && entry.get<std::string>() == key)
                            shared.push_back(entry);
                } else if (contacts.contains(key)) {
                    shared[key] = contacts[key];
                }
            }
            // Choosing no one removes the entry instead of storing an empty list; the link is
            // still posted.
            if (shared.empty())
                formModel_->erase("contacts");
            else
                (*formModel_)["contacts"] = shared;
            PostLinkLater(std::move(record));
        });
}

// Posts the link after a short delay, with this screen as sender, so a receiver can check it
// through FromSender. If the screen is gone by then, the link is dropped.
void LMGenericTableViewController::PostLinkLater(json record)
{
    std::weak_ptr<bool> alive = alive_;
    LMTimer::ScheduleOnce(kLinkDelaySeconds, [this, alive, record = std::move(record)] {
        if (!alive.expired())
            NotificationCenter::Default().Post(kTableLinkNotification, this, record);
    });
}
