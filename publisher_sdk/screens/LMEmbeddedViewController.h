#pragma once
// LMEmbeddedViewController: the social UI inside a rectangle of one of the
// game's views. One page at a time, laid out at 320 x 320 points and drawn
// scaled into the rectangle (LMPullTabGeometry::EmbeddedTransform); links
// navigate in place with a page history and the table screen's back bar.
// No tab bar, no states, no keyboard handling.
//
// The view's background is clear: only the page shows over the game.
// Deactivation works at any time, also before the first page has shown:
// the view leaves the game's view and the delegate is told.
//
// Main thread (a tab's page is opened through a new thread that only hands
// the work back to the main queue; fetch results are handed to the main
// queue before anything is done with them).

#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMPullTabGeometry.h"
#include "publisher_sdk/screens/LMShellImagePicker.h"

#include "platform/views/ViewAnimator.h"

#include <memory>
#include <optional>
#include <string>

class LMBlockUIViewController;
class LMGenericTableViewController;

class LMEmbeddedViewControllerDelegate {
public:
    virtual ~LMEmbeddedViewControllerDelegate() = default;
    // The view has gone; the delegate drops the controller.
    virtual void OnEmbeddedViewControllerDeactivated() = 0;
    virtual void OnEmbeddedViewControllerFailedToLoadPage() = 0;
};

class LMEmbeddedViewController : public LMNavControllerBase, private LMSkinnedViewDelegate {
public:
    static constexpr float kPageSize = 320.0f;

    // Shown at once in parent at frame; launchUrl empty: the profile page.
    LMEmbeddedViewController(LMEmbeddedViewControllerDelegate* delegate, const Rect& frame, View& parent,
                             std::string launchUrl);
    ~LMEmbeddedViewController() override;

    void DoDeactivation();
    bool IsDeactivated() const { return deactivated_; }
    static Rect PrimaryViewRectForOrientation(int) { return {0, 0, kPageSize, kPageSize}; }
    LMViewTransform TransformForOrientation(int orientation) const;
    static nlohmann::json FindFirstTabUrlAndId() { return {{"href", "profile.luid"}, {"id", "profile"}}; }
    std::string TabUrlStringForTabId(const std::string&) const;
    void SetLeaderboardId(std::optional<std::string> id) { leaderboardId_ = std::move(id); }

    // --- the contract --------------------------------------------------------------------------------------
    void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tabId,
                                    const std::optional<std::string>& url) override;
    void ActivateBasicNavUiWithTab(bool flag, const std::optional<std::string>& url) override;
    void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId, int animation,
                  bool noStackPush) override;
    void PopViewWithAnimation(int animation) override;
    void LoadUiDescription() override;
    void GenericTableViewControllerLoadedPage(LMGenericTableViewController&) override {}
    void GenericTableViewControllerFailedToLoadPage(LMGenericTableViewController& screen) override;
    void GenericTableViewControllerGotBackNav() override { PopViewWithAnimation(4); }
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view) override;
    // The image picking under way (null before the first).
    LMShellImagePicker* ImagePicker() const { return imagePicker_.get(); }
    void InitiateSendSMSMessage(const std::string&, const std::vector<std::string>&) override {}
    void InitiateAffiliateRedirect(const std::string&) override {}
    std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const override;
    void ClearTopTableSelection() override;
    void BlockUserInput(bool block) override;
    void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                        LMModalViewDelegate* delegate) override;
    void LinkSelected(const Notification& notification);
    void FetchUpdateNotification(const nlohmann::json& userInfo);
    void UserSignedInChange();
    void WillRotate();
    void DidRotate();
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;

    // --- state (tests) -------------------------------------------------------------------------------------
    View* Container(bool landscape) const { return (landscape ? landscapeView_ : portraitView_).get(); }
    LMGenericTableViewController* PrimaryViewController() const { return primaryViewController_.get(); }
    LMGenericTableViewController* IncomingViewController() const { return incomingViewController_.get(); }
    const std::string& SelectedTabId() const { return selectedTabId_; }

protected:
    void LoadView() override;

private:
    bool Landscape() const;
    void DoDoOpenUrlOnTab(const std::string& href);
    void DoEndAnimations();
    // Let go at once (destruction) or after the current work.
    void RemovePrimaryView(bool atOnce = false);
    void CleanUp();

    LMEmbeddedViewControllerDelegate* delegate_;
    View* parentView_;
    std::string launchUrlString_;
    Rect launchFrame_;
    std::shared_ptr<View> landscapeView_;
    std::shared_ptr<View> portraitView_;
    std::optional<std::string> leaderboardId_;
    std::shared_ptr<LMGenericTableViewController> primaryViewController_;
    std::shared_ptr<LMGenericTableViewController> incomingViewController_;
    std::shared_ptr<LMUIDescription> currentUIDescription_;
    std::shared_ptr<LMBlockUIViewController> blockUiViewController_;
    std::string selectedTabId_;
    ViewAnimator::Id incomingAnimation_ = 0;
    bool deactivated_ = false;
    std::unique_ptr<LMShellImagePicker> imagePicker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
