#pragma once
// LMGlobalNavController: the iPhone shell of the social UI. A stack of
// table screens (one page each, LMGenericTableViewController) in a square
// 320-point content area beside skinned navigation bars (tabs, back,
// close), on a fixed 320 x 480 portrait or 480 x 320 landscape space.
//
// Signed-in ("global") navigation: bars from "globalnav_portrait" /
// "globalnav_landscape", the first page the launch URL or the default
// tab's. Signed-out ("basic"): bars from "basicnav_*", the first page
// "splash.luid". With the theme's status-bar skin a status-bar panel
// ("globalstatusbar_*" signed-in, "basicstatusbar_*" signed-out, which
// carries the back button) and a thin bar share the space instead: the
// navigation bar signed-in, a banner from "basicnav_*" signed-out (the
// navigation bars are then hidden).
//
// Pushes take an animation code: 0 none, 1 from the right, 2 from below,
// 3 from the left, 4 back (the old page slides out to the right). Tabs open
// their page on an emptied history; back pops one page, or closes the UI
// on the only signed-out page. Each push and tab is a console line
// ("[LMGlobalNavController] push URL (animation N, history K)").
//
// The root follows the session's orientation: its space is laid out for the
// orientation and turned by the session's transform, relative to the
// screen's own (ScreenRotation), when built and after each rotation.
//
// Main thread (a tab switch hops through a new thread only to hand its
// work back to the main queue).

#include "publisher_sdk/screens/LMImagePickerUnderlay.h"
#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMSMSViewController.h"

#include "platform/views/ViewAnimator.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMBlockUIViewController;
class LMContactsConsent;
class LMGenericTableViewController;
class LMRedirectViewController;
class ImageView;

class LMGlobalNavController : public LMNavControllerBase,
                              private LMSkinnedViewDelegate,
                              private LMModalViewDelegate,
                              private LMSMSDelegate,
                              private LMImagePickerDelegate {
public:
    LMGlobalNavController(std::string defaultTabId, const std::optional<std::string>& url, bool loginRequired);
    ~LMGlobalNavController() override;

    // Who asks the player which contacts may go, for every page the shells
    // show from now on (not owned; null: nobody, so no contacts go).
    static void SetContactsConsent(LMContactsConsent* consent);

    // --- frames ---------------------------------------------------------------------------------------
    static Rect RectForBeforeAnimation(int animation, bool landscape, bool statusBarSkin);
    static Rect RectForAfterAnimation(int animation, bool landscape, bool statusBarSkin);
    // The content page's frame at rest, or with the keyboard out.
    static Rect ContentRect(bool landscape, bool statusBarSkin, bool keyboardOut);
    // The turn of the shell's root about its centre: the session's
    // orientation transform on a screen that stays as the device was when the
    // game started (the status bar's orientation then); 0 without a session.
    static float ScreenRotation();

    // --- the contract ------------------------------------------------------------------------------------
    void ViewAddedToWindow() override;
    void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tabId,
                                    const std::optional<std::string>& url) override;
    void ActivateBasicNavUiWithTab(bool flag, const std::optional<std::string>& url) override;
    void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId, int animation,
                  bool noStackPush) override;
    void PopViewWithAnimation(int animation) override;
    void LoadUiDescription() override;
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController&) override {}
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) override;
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view) override;
    void InitiateSendSMSMessage(const std::string& body, const std::vector<std::string>& recipients) override;
    void InitiateAffiliateRedirect(const std::string& url) override;
    std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const override;
    void ClearTopTableSelection() override;
    void BlockUserInput(bool block) override;
    void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                        LMModalViewDelegate* delegate) override;
    void DisplayIncomingPushNotice(const std::string& message, const std::string& url, const std::string& tabId);
    void FetchUpdateNotification(const nlohmann::json& userInfo);
    void SetBackButtonDisabled(bool disabled, bool lazy);
    std::optional<std::string> TabUrlStringForTabId(const std::string& tabId) const;
    Point GetCurrentRowOffset() const;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    // The social add-ons' answers: the page reloaded in place, or a login page shown.
    void SessionRequiredPageRefreshWithUrl(const std::string& url);
    void UserLogin(const std::string& url);

    // --- state (tests, the showcase) ------------------------------------------------------------------
    bool UiHasBeenActivated() const { return uiHasBeenActivated_; }
    bool IsFirstPageOfSession() const { return isFirstPageOfSession_; }
    // The image picker's underlay while one is up (null otherwise).
    LMImagePickerUnderlay* ImagePickerUnderlay() const { return imagePickerUnderlay_.get(); }
    const std::string& SelectedTabId() const { return selectedTabId_; }
    LMGenericTableViewController* PrimaryViewController() const { return primaryViewController_.get(); }
    LMGenericTableViewController* IncomingViewController() const { return incomingViewController_.get(); }
    LMSkinnedView* NavBar(bool landscape) const { return (landscape ? landscapeNavBar_ : portraitNavBar_).get(); }
    // The status-bar look's panels and signed-out banners (null without them).
    LMSkinnedView* StatusBar(bool landscape) const
    {
        return (landscape ? landscapeStatusBar_ : portraitStatusBar_).get();
    }
    LMSkinnedView* Banner(bool landscape) const { return (landscape ? landscapeBanner_ : portraitBanner_).get(); }
    LMModalViewController* ModalDialog() const { return modalViewController_.get(); }
    LMBlockUIViewController* BlockController() const { return blockUiViewController_.get(); }
    LMSMSViewController* SMSController() const { return smsViewController_.get(); }
    bool BackgroundThreadRunning() const { return backgroundThreadRunning_.load(); }
    // "signed-in tab=T | url1 > url2 > ..." (page names relative to the page root).
    std::string DumpStack() const;

protected:
    void LoadView() override;

private:
    bool Landscape() const;
    bool StatusBarSkin() const { return statusBarSkin_; }
    const nlohmann::json& PortraitNavSkin() const { return navBarPortraitSkin_; }
    void UseNavBar(const char* portraitSkin, const char* landscapeSkin);
    void UseStatusBar(const char* portraitSkin, const Rect& portraitRect, const char* landscapeSkin);
    void UseBanner(const char* portraitSkin, const char* landscapeSkin);
    void UseSignedInLook();
    void UseSignedOutLook();
    void SetBarBackground(LMSkinnedView& bar);
    static void DropBars(std::shared_ptr<LMSkinnedView>& portrait, std::shared_ptr<LMSkinnedView>& landscape);
    std::vector<LMSkinnedView*> AllBars() const;
    std::vector<LMSkinnedView*> BackButtonBars() const;
    void ShowBarsForOrientation();
    void SetBackgroundImage();
    void SetPrimaryViewControllerNil();
    void AnimationDidStop();
    void DoDoOpenUrlOnTab(const std::string& path);
    void SetDepressedTab(const std::string& tabId);
    std::shared_ptr<LMSkinnedView> MakeBar(const nlohmann::json& skin, const Rect& frame);

    // LMSkinnedViewDelegate (the bars)
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;
    // LMModalViewDelegate (the push notice)
    void ModalViewControllerButtonPressed(LMModalViewController& controller, const std::string& buttonId) override;
    // LMSMSDelegate
    void SMSCompletedWithResult(int result) override;
    // LMImagePickerDelegate
    void ImagePickerControllerDidFinishPicking(const ImagePickerInfo& info) override;
    void ImagePickerControllerDidCancel() override;
    // The picked image posted to the pending upload address, and its answer page pushed.
    void DoImagePickerWithImage(const std::shared_ptr<Image>& image);

    std::string defaultTabId_;
    std::string selectedTabId_;
    std::string pendingTabId_;
    std::string pendingUrlString_;
    std::atomic<int> pendingImagePickerType_{0};
    std::optional<std::string> launchUrlStringMainNav_;
    std::optional<std::string> launchUrlStringBasicNav_;
    std::shared_ptr<LMUIDescription> currentUIDescription_;
    std::shared_ptr<LMGenericTableViewController> primaryViewController_;
    std::shared_ptr<LMGenericTableViewController> incomingViewController_;
    std::shared_ptr<LMModalViewController> modalViewController_;
    std::shared_ptr<LMBlockUIViewController> blockUiViewController_;
    std::shared_ptr<LMSMSViewController> smsViewController_;
    std::shared_ptr<LMImagePickerUnderlay> imagePickerUnderlay_;
    LMTimer::Id underlayTimer_ = 0;
    std::shared_ptr<LMSkinnedView> portraitNavBar_;
    std::shared_ptr<LMSkinnedView> landscapeNavBar_;
    nlohmann::json navBarPortraitSkin_;
    nlohmann::json navBarLandscapeSkin_;
    std::shared_ptr<LMSkinnedView> portraitStatusBar_;
    std::shared_ptr<LMSkinnedView> landscapeStatusBar_;
    nlohmann::json statusBarPortraitSkin_;
    nlohmann::json statusBarLandscapeSkin_;
    std::shared_ptr<LMSkinnedView> portraitBanner_;
    std::shared_ptr<LMSkinnedView> landscapeBanner_;
    nlohmann::json bannerPortraitSkin_;
    nlohmann::json bannerLandscapeSkin_;
    std::shared_ptr<View> containerView_;
    std::shared_ptr<ImageView> imageView_;
    ViewAnimator::Id animation_ = 0;
    std::atomic<bool> backgroundThreadRunning_{false};
    bool uiHasBeenActivated_ = false;
    bool isFirstPageOfSession_ = false;
    bool keyboardIsOut_ = false;
    bool statusBarSkin_ = false;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
