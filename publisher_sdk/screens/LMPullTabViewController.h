#pragma once
// LMPullTabViewController: the pull-tab shell of the social UI. A bar of
// tabs (one skinned view per orientation, only one visible) hangs at one
// screen edge over the running game; touching a tab pulls the bar in to
// show that tab's page below it (a table screen inside the visible bar),
// touching it again pushes it back. Touches that miss the visible bar and
// its page reach the game.
//
//   states   0 off screen (made and parked here), 1 tab visible, 2 news
//            (one banner row of the news feed), 3 fully visible. Every
//            change is a named animation ("pull_expand_0" ... "deactivate")
//            whose end decides what follows. Two-stage mode opens straight
//            to 3; one-stage mode opens to 2, where the feed's banner rows
//            step one at a time, each for its own delay (5 s without one).
//   pages    pushed with animation 0 (at once) or 2/4 (an "incomingview"
//            slide), with the shell contract's history and form models.
//            Pages are requested as tab pages (view type 2).
//
// Keyboard: while a text field of the fully open page edits, both bars move
// by the theme's keyboard offset for the edge (along the vertical axis) and
// the page gives up the height the keyboard covers; both come back when the
// field stops editing, when the tab contracts or turns.
//
// A one-stage tab first opens only once its feed's banner images are in (or
// could not be had, or the table screen's wait for them ran out).
//
// Geometry and the theme's data: LMPullTabGeometry.h. Fetch results may be
// announced on the fetch queue's thread: they are handed to the main queue
// and only acted on there.
//
// Main thread (a tab's page is opened through a new thread that only hands
// the work back to the main queue).

#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMPullTabGeometry.h"
#include "publisher_sdk/screens/LMShellImagePicker.h"

#include "platform/views/ViewAnimator.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMGenericTableViewController;
class LMBlockUIViewController;
class LMRedirectViewController;

class LMPullTabViewControllerDelegate {
public:
    virtual ~LMPullTabViewControllerDelegate() = default;
    // The overlay has gone; the delegate drops the controller.
    virtual void OnPullTabViewControllerDeactivated() = 0;
};

// The overlay's root: a point is inside only where a visible subview takes it.
class LMPullTabView : public View {
public:
    using View::View;
    bool PointInside(const Point& point) const override;
};

class LMPullTabViewController : public LMNavControllerBase, private LMSkinnedViewDelegate {
public:
    // One banner row of the news feed.
    struct BannerOverride {
        int elementIndex = 0;
        float height = 0.0f;
        double delay = 0.0;
        std::string bannerType;
        std::optional<std::string> bannerId;
    };

    // Shown at once: the root view goes onto parent. state: 1, 2 or 3.
    // customSkins: {"portrait": skin, "landscape": skin} used in place of
    // the named ones (a custom tab set's completed skins).
    LMPullTabViewController(LMPullTabViewControllerDelegate* delegate, std::string landscapeSkin,
                            std::string portraitSkin, View& parent, int edge, int state,
                            const std::optional<std::string>& launchUrl, nlohmann::json frameData,
                            nlohmann::json configData, nlohmann::json customSkins = nullptr);
    ~LMPullTabViewController() override;

    void SetTwoStageMode(bool twoStage) { twoStageMode_ = twoStage; }
    bool TwoStageMode() const { return twoStageMode_; }
    void SetLeaderboardId(std::optional<std::string> id) { leaderboardId_ = std::move(id); }

    // --- states -------------------------------------------------------------------------------------------
    void ChangeState();
    void ChangeStateFrom(int from, int to, double duration, const std::string& animRef);
    void ShowPullTab();
    void ResetLumeretPullTabState();
    // Animated: to state 0, then gone; in state 0 before the first page: gone when it would first show.
    void DeactivateWithAnimation(bool animated);
    void DoDeactivation();
    Point OffsetForState(int state) const;
    LMViewTransform TransformForAnimation(bool inPlace) const;

    // --- news banners ------------------------------------------------------------------------------------
    static bool IPadNewsBannersSupported();
    // The page request's query values ("newsfeed.luid" gets the panel sizes and the player's data).
    std::map<std::string, std::string> ParamDictionary(const std::string& path) const;
    static std::vector<BannerOverride> BannerOverridesFromUiDescription(const LMUIDescription& page);
    double BannerItemDelay() const;
    void DoBannerScroll();
    void InitBannerScroll();
    void EndBannerScroll();

    // --- the contract --------------------------------------------------------------------------------------
    void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tabId,
                                    const std::optional<std::string>& url) override;
    void ActivateBasicNavUiWithTab(bool flag, const std::optional<std::string>& url) override;
    void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId, int animation,
                  bool noStackPush) override;
    void PopViewWithAnimation(int animation) override;
    void LoadUiDescription() override;
    // A page arrived: its banner rows are read, and a one-stage overlay waiting for it opens.
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerGotBackNav() override;
    void PrefetchUrlLoaded() override;
    void NoPrefetchUrlsToLoad() override;
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view) override;
    // The image picking under way (null before the first).
    LMShellImagePicker* ImagePicker() const { return imagePicker_.get(); }
    void InitiateSendSMSMessage(const std::string& body, const std::vector<std::string>& recipients) override;
    void InitiateAffiliateRedirect(const std::string& url) override;
    std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const override;
    void ClearTopTableSelection() override;
    void BlockUserInput(bool block) override;
    void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                        LMModalViewDelegate* delegate) override;
    void SetBackButtonDisabled(bool disabled, bool lazy);
    // Links of the shown page: the panel opens fully (not for store and
    // affiliate links); a link on the page root gets "inTabbedView=1".
    void LinkSelected(const Notification& notification);
    void FetchUpdateNotification(const nlohmann::json& userInfo);
    void UserSignedInChange();
    void WillRotate();
    void DidRotate();
    // --- keyboard (from the page's form fields, LMSkinnedView's notifications) --------------------------
    void KeyboardWillAppear(const Notification& notification);
    void KeyboardWillDisappear(const Notification& notification);
    // The page height the keyboard takes (0 with no page or on a tablet).
    float KeyboardSquishAmountForTableView() const;
    // Ends the editing; the bars keep their shift until the next state change places them.
    void CloseKeyboard();
    // {"href", "id"} of the portrait skin's first tab / of the tab with that id.
    std::optional<nlohmann::json> FindFirstTabUrlAndId() const;
    std::optional<nlohmann::json> FindTabUrlForId(const std::string& id) const;
    // A tab or button of a bar (the skinned views' delegate).
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;

    // --- state (tests, the showcase) ---------------------------------------------------------------------
    int State() const { return state_; }
    int InitialState() const { return initialState_; }
    int Edge() const { return fromEdge_; }
    Point Offset() const { return offset_; }
    const std::string& SelectedTabId() const { return selectedTabId_; }
    int CurrentBannerRow() const { return currentBannerRow_; }
    const std::vector<BannerOverride>& BannerOverrides() const { return bannerOverrides_; }
    bool DeactivateOnShow() const { return deactivateOnShow_; }
    bool BannerStepScheduled() const { return bannerStep_ != 0; }
    LMSkinnedView* TabBar(bool landscape) const { return (landscape ? landscapeView_ : portraitView_).get(); }
    LMGenericTableViewController* PrimaryViewController() const { return primaryViewController_.get(); }
    LMGenericTableViewController* IncomingViewController() const { return incomingViewController_.get(); }
    const LMPullTabGeometry::Theme& Geometry() const { return geometry_; }
    Point KeyboardViewOffset() const { return keyboardViewOffset_; }
    float KeyboardSquishAmount() const { return keyboardSquishAmount_; }
    bool WaitingForFeed() const { return prefetchPending_; }
    // The name of the last state animation begun ("" before any).
    const std::string& LastAnimation() const { return lastAnimation_; }

protected:
    void LoadView() override;

private:
    bool Landscape() const;
    LMSkinnedView* VisibleBar() const { return TabBar(Landscape()); }
    void UsePullTab(const std::string& portraitSkin, const std::string& landscapeSkin);
    void AttachOverlay();
    void PlaceBars();
    void StateChangeComplete(const std::string& animRef);
    void BannersStart();
    void SetHeightAndTransformForBanner();
    float HeightOfCurrentRow() const;
    bool CanDoScroll() const;
    void ScheduleBannerStep(double delay);
    void DoOpenUrlOnTab(const std::string& href);
    void DoDoOpenUrlOnTab(const std::string& href);
    void DoEndAnimations();
    // Let go at once (destruction) or after the current work.
    void RemovePrimaryView(bool atOnce = false);
    void CleanUp();
    void SetDepressedTab(const std::optional<std::string>& tabId);
    void ObserveFetches();
    void AdjustInitialState(const LMUIDescription& page);
    LMGenericTableViewController* ShownTable() const;
    // The banner row shown may move the panel: its images are in, or it has none.
    bool RowReady() const;
    // The form item of the shown page that posted a notification, or null.
    LMSkinnedView* PageItemForSender(const void* sender) const;
    void ResizePage(float heightChange);

    LMPullTabViewControllerDelegate* delegate_;
    View* parentView_;
    std::string landscapeLaunch_;
    std::string portraitLaunch_;
    nlohmann::json customSkins_;
    nlohmann::json portraitSkin_;
    nlohmann::json landscapeSkin_;
    std::shared_ptr<LMSkinnedView> portraitView_;
    std::shared_ptr<LMSkinnedView> landscapeView_;
    std::shared_ptr<View> portraitOverlay_;
    std::shared_ptr<View> landscapeOverlay_;
    LMPullTabGeometry::Theme geometry_;
    int fromEdge_;
    int state_ = 0;
    int initialState_;
    Point offset_;
    Point barTranslation_;
    Point keyboardViewOffset_;
    float keyboardSquishAmount_ = 0.0f;
    std::weak_ptr<View> currentEditingItem_;
    bool twoStageMode_ = false;
    std::optional<std::string> leaderboardId_;
    std::shared_ptr<LMGenericTableViewController> primaryViewController_;
    std::shared_ptr<LMGenericTableViewController> incomingViewController_;
    std::shared_ptr<LMUIDescription> currentUIDescription_;
    std::string selectedTabId_;
    bool backButtonPressed_ = false;
    bool deactivateOnShow_ = false;
    bool deactivated_ = false;
    bool prefetchPending_ = false;
    // Banners
    int currentBannerRow_ = 0;
    std::vector<BannerOverride> bannerOverrides_;
    bool bannerTouchActivation_ = false;
    bool userScrollEnabled_ = true;
    std::string minsSinceInstall_;
    std::optional<std::string> lastBannerId_;
    ViewAnimator::Id bannerStep_ = 0;
    ViewAnimator::Id contractStep_ = 0;
    ViewAnimator::Id incomingAnimation_ = 0;
    std::string lastAnimation_;
    // Helpers
    std::shared_ptr<LMBlockUIViewController> blockUiViewController_;
    std::atomic<bool> backgroundThreadRunning_{false};
    // The owner of the fetch queue's registration (kept apart from the others).
    char fetchObserver_ = 0;
    std::unique_ptr<LMShellImagePicker> imagePicker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
