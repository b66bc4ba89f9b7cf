#pragma once
// LMPadTabController: the tablet shell of the social UI. A left bar of tab
// buttons (one skinned view, "padnav_left" signed in, "padnav_basic_left"
// signed out) stands at the screen's edge over the game; each page opens
// in a popover (LMPadPopover) whose arrow points at its tab's button. While
// a popover is open an invisible big button behind the bar covers the
// screen (dimmed when asked), so a tap outside the popovers closes them;
// with none open the shell's view shrinks to the bar and the game takes
// every other touch.
//
//   popover stack   records bottom first: the page popover and, at times,
//                   one above it. Single-popover mode: a push while the
//                   page popover is open replaces its page. Lower table
//                   screens are dimmed (0.2, then 0.6); popovers that would
//                   not fit are moved sideways by a step fixed by the first
//                   arrangement.
//   rotation        the page popover closes before the turn (its page
//                   kept) and opens again on the same page 0.1 s after it.
//   host            told once when popovers open and once when all closed.
//
// The layer is never rotated on this platform: the bar-only layout's
// window origin (BarOnlyWindowOrigin, in the rotated window's points) is
// turned into the upright screen's points (UprightBarOrigin).
//
// Main thread (a tab switch hops through a new thread only to hand its
// work back to the main queue).

#include "publisher_sdk/screens/LMEventButton.h"
#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMPadPopover.h"

#include "platform/views/ImagePickerController.h"
#include "platform/views/ViewAnimator.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMBlockUIViewController;
class LMGenericTableViewController;
class LMRedirectViewController;

class LMPadTabController : public LMNavControllerBase,
                           private LMSkinnedViewDelegate,
                           private ImagePickerControllerDelegate {
public:
    static constexpr float kPopoverWidth = 320.0f;
    // The portrait window of the tablet, in points.
    static constexpr float kWindowWidth = 768.0f;
    static constexpr float kWindowHeight = 1024.0f;

    // One open popover.
    struct PopoverRecord {
        std::shared_ptr<LMPadPopover> popover;
        Rect startRect;
        std::optional<float> wantedX;
        std::optional<float> currentX;
    };

    LMPadTabController(std::string defaultTabId, const std::optional<std::string>& url, int tabPosition,
                       bool loginRequired);
    ~LMPadTabController() override;

    // --- geometry ------------------------------------------------------------------------------------------
    // The bar-only root view's top-left corner in the rotated window (orientation O).
    static Point BarOnlyWindowOrigin(int orientation, bool mainNav, bool statusBarSkins, const Size& bar);
    // That corner on the upright screen of this platform (screen: its size in points).
    static Point UprightBarOrigin(int orientation, const Point& windowOrigin, const Size& bar, const Size& screen);
    // The anchor an arrow points at: 5 points inside the button with no popover open, 270 with one.
    static Rect ArrowAnchor(const Rect& anchor, bool popoverOpen);
    void UpdateMainViewShouldIntercept(bool intercept, bool opaque);
    bool IsIntercepting() const { return intercepting_; }
    bool IsDimmed() const { return dimmed_; }

    // --- the shell -----------------------------------------------------------------------------------------
    void ViewAddedToWindow() override;
    void ActivateWithDefaultTabId(const std::string& tabId, const std::optional<std::string>& url,
                                  bool loginRequired) override;
    void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tabId,
                                    const std::optional<std::string>& url) override;
    void ActivateBasicNavUiWithTab(bool flag, const std::optional<std::string>& url) override;
    void UseNavBarWithLeftSkin(const std::string& leftSkin);
    // Slides the bar out, then calls done on the main queue (never without a bar).
    void AnimatePadBarOutOfViewAndTell(std::function<void()> done);
    void DoBigButton(LMEventButton& sender);
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;
    std::optional<std::string> TabUrlStringForTabId(const std::string& tabId) const;
    std::optional<std::string> DefaultTabUrlString() const;
    void SetBackButtonDisabled(bool disabled, bool lazy);
    void FetchUpdateNotification(const nlohmann::json& userInfo);
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;

    // --- the popover stack ---------------------------------------------------------------------------------
    void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId, int animation,
                  bool noStackPush) override;
    void PushViewFromRect(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId,
                          int animation, const Rect& anchor, View* view, bool noStackPush);
    void PopViewWithAnimation(int animation) override;
    void ClearLastPopover();
    void ClearPopover(const LMPadPopover& popover);
    void ClearAllPopoversAndTellClient(bool tell);
    void RearrangePopovers(bool force, bool leaveGap);
    void DimPopovers();
    void AddPopoverToStack(std::shared_ptr<LMPadPopover> popover, const Rect& normalisedRect);
    Rect NormalisedRectForRect(const Rect& rect, View* view) const;
    LMGenericTableViewController* CurrentDisplayedGenericTableViewController() const;
    Point GetCurrentRowOffset() const;
    void DoRemoveLastPopoverForOrientationChange();
    void DoOpenLastPopoverForOrientationChange(const std::optional<std::string>& url);
    // A tap on the dim cover of a lower page (layer point).
    void GotTouchPoint(const Point& layerPoint);

    // --- the contract --------------------------------------------------------------------------------------
    void LoadUiDescription() override;
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerGotBackNav() override { PopViewWithAnimation(0); }
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view) override;
    void InitiateSendSMSMessage(const std::string&, const std::vector<std::string>&) override {}
    void InitiateAffiliateRedirect(const std::string& url) override;
    std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const override;
    // The picked image posted to the pending upload address: the picker's
    // popover closes and the answer page is pushed in the page popover.
    void DoImagePickerWithImage(const std::shared_ptr<Image>& image);
    // The image picker in the top popover (null when the top popover shows none).
    ImagePickerController* ShownImagePicker() const;
    void ClearTopTableSelection() override;
    void BlockUserInput(bool block) override;
    void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                        LMModalViewDelegate* delegate) override;

    // --- state (tests, the showcase) -------------------------------------------------------------------
    const std::vector<PopoverRecord>& PopoverStack() const { return popoverInfoStack_; }
    LMSkinnedView* LeftBar() const { return leftBarView_.get(); }
    LMEventButton* BigButton() const { return bigButton_.get(); }
    bool UiHasBeenActivated() const { return uiHasBeenActivated_; }
    const std::string& SelectedTabId() const { return selectedTabId_; }
    float FirstPopoverNormalisedX() const { return firstPopoverNormalisedX_; }
    float FirstPopoverGap() const { return firstPopoverGap_; }
    bool PopoversActivated() const { return popoversActivatedBuffer_; }
    bool RecreatePopoverPending() const { return recreatePopoverPostOrientation_ || backgroundThreadRunning_.load(); }
    // "signed-in tab=T popovers=N | url1 > url2" (pages relative to the page root).
    std::string DumpStack() const;

protected:
    void LoadView() override;

private:
    int Orientation() const;
    Size BarSize() const;
    bool SignedIn() const;
    void TellClientPopoversActivated();
    void TellClientPopoversDeactivated();
    void DoDoOpenUrlOnTab(const std::string& href);
    // The page is let go at once (destruction) or after the current work.
    void DismissRecord(PopoverRecord& record, bool atOnce = false);
    std::shared_ptr<LMGenericTableViewController> MakeScreen(const std::shared_ptr<LMUIDescription>& page);
    LMGenericTableViewController* ScreenOf(const PopoverRecord& record) const;
    void NotifyStack() const;
    // ImagePickerControllerDelegate
    void ImagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerInfo& info) override;
    void ImagePickerDidCancel(ImagePickerController& picker) override;

    std::shared_ptr<LMSkinnedView> leftBarView_;
    std::shared_ptr<LMSkinnedView> outgoingBarView_;
    nlohmann::json leftBarSkin_;
    std::shared_ptr<LMEventButton> bigButton_;
    std::shared_ptr<LMBlockUIViewController> blockUiViewController_;
    std::shared_ptr<LMUIDescription> currentUIDescription_;
    std::shared_ptr<LMUIDescription> pendingUIDescription_;
    std::vector<PopoverRecord> popoverInfoStack_;
    std::string defaultTabId_;
    std::string selectedTabId_;
    std::string pendingUrlString_;
    std::optional<std::string> launchUrlStringMainNav_;
    std::optional<std::string> launchUrlStringBasicNav_;
    std::optional<std::string> urlPostOrientation_;
    int currentPadTabPosition_;
    bool uiHasBeenActivated_ = false;
    bool isFirstPageOfSession_ = false;
    std::atomic<bool> backgroundThreadRunning_{false};
    bool tabViewGotButton_ = false;
    bool popoversActivatedBuffer_ = false;
    bool recreatePopoverPostOrientation_ = false;
    bool intercepting_ = false;
    bool dimmed_ = false;
    bool started_ = false;
    float firstPopoverNormalisedX_ = 0.0f;
    float lastPopoverShift_ = 0.0f;
    float firstPopoverGap_ = 0.0f;
    LMPadPopover* lastPopoverAdded_ = nullptr;
    ViewAnimator::Id barAnimation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
