#pragma once
// LMSessionUI: how the SDK's session opens and closes its social UI, and
// the session's own dialogs and popup notices.
//
//   main interface   ActivateLumeretUIOnTabId (validated: session and theme)
//                    or ActivateMainUIOnTabId (direct) make the iPhone shell
//                    (LMGlobalNavController), or on a tablet the iPad shell
//                    (LMPadTabController), over the top window, or ask the
//                    shown one to switch; DeactivateLumeretUI closes it (the
//                    iPad shell's bar slides out first). A pending incoming
//                    URL chooses the first page of the challenges and
//                    leaderboard tabs.
//   pull tab         ActivateLumeretPullTabOn (a tab by name), ...OnLeaderboard
//                    and ...OnTabs (a custom set of tabs) make the one pull tab
//                    (LMPullTabViewController) at a screen edge from the
//                    theme's "pulltab/..." skins; the tab-to-page table.
//   embedded         ActivateLumeretEmbeddedUIOnPage shows one page in a
//                    rectangle of a view of the host's (LMEmbeddedViewController).
//   challenges       a page's start-challenge link stores the challenge and
//                    its game configuration; the confirmation closes the UI
//                    and hands the configuration to the session's delegate;
//                    the result is posted (signed) or shown on the challenges
//                    tab after the result dialog.
//   dialogs          the challenge result dialog and the splash dialog, one
//                    at a time over the top window.
//   popups           notices (title, body) shown one at a time, strictly in
//                    arrival order; a notice whose page cannot be shown is
//                    skipped and the next one shown (no notice is lost).
//
// The top window is the view the host gives (the game's root view); the
// shell's 480 x 320 (landscape) or 320 x 480 space is centred in it.
//
// Main thread.

#include "publisher_sdk/screens/LMEmbeddedViewController.h"
#include "publisher_sdk/screens/LMModalPopupController.h"
#include "publisher_sdk/screens/LMModalViewController.h"
#include "publisher_sdk/screens/LMPullTabViewController.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LMNavControllerBase;
class LMWorkaroundController;
class View;

class LMSessionUI : private LMModalViewDelegate,
                    private LMModalPopupObserver,
                    private LMPullTabViewControllerDelegate,
                    private LMEmbeddedViewControllerDelegate {
public:
    static constexpr const char* kChallengeResultTitle = "Challenge Results";
    static constexpr const char* kUiActivatedLine = "[Lumeret] social UI opened";
    static constexpr const char* kUiDeactivatedLine = "[Lumeret] social UI closed";

    static LMSessionUI& SharedInstance();
    static LMSessionUI* SharedInstanceIfExists();
    // Closes what is open (without the delegate's report) and forgets it.
    static void ReleaseSharedInstance();

    // The top application window (not owned; null: none, nothing opens).
    void SetTopWindow(View* window);
    View* TopWindow() const { return topWindow_; }
    // Told when the main interface opens (true) or closes (false).
    void SetActivationObserver(std::function<void(bool)> observer) { activationObserver_ = std::move(observer); }
    // Told the shell's page stack after each push (LMGlobalNavController::DumpStack).
    void SetStackObserver(std::function<void(const std::string&)> observer) { stackObserver_ = std::move(observer); }
    void NotifyStackChanged(const std::string& stack)
    {
        if (stackObserver_)
            stackObserver_(stack);
    }
    // Told when the iPad shell's popovers open (true) and when all have closed (false).
    void SetPopoversObserver(std::function<void(bool)> observer) { popoversObserver_ = std::move(observer); }
    void TellClientiPadPopoversActivated(bool active);
    // Told when a pull tab is made (true) and when it has gone (false).
    void SetPullTabObserver(std::function<void(bool)> observer) { pullTabObserver_ = std::move(observer); }
    // The session's popup notices (LMPrivateSession::PresentPopupNotification)
    // come to this queue from now on (false: they are only logged).
    void ShowSessionPopups(bool show);

    // --- main interface ---------------------------------------------------------------------------------
    void ActivateLumeretUIOnTabId(const std::string& tabId, const std::optional<std::string>& url = std::nullopt,
                                  bool loginRequired = true);
    void ActivateLumeretUIAtLeaderboardWithId(const std::string& gameConfigId);
    void ActivateMainUIOnTabId(const std::string& tabId, const std::optional<std::string>& url = std::nullopt,
                               bool loginRequired = false);
    bool IsLumeretUIActive() const { return rootViewController_ != nullptr; }
    LMNavControllerBase* RootViewController() const { return rootViewController_.get(); }
    void DeactivateLumeretUI();
    void DeactivateLumeretUISecondStage();

    // --- pull tab -------------------------------------------------------------------------------------------
    // edge: 0 bottom, 1 right, 2 top, 3 left. Nothing when one exists or the theme lacks its data.
    void ActivateLumeretPullTabOn(const std::string& tabName, int edge, bool closed);
    void ActivateLumeretPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge, bool closed);
    void ActivateLumeretPullTabOnTabs(const std::vector<std::string>& tabIds,
                                      const std::optional<std::string>& leaderboardId, int edge, bool closed);
    bool IsLumeretPullTabUIActive() const { return pullTabController_ != nullptr; }
    LMPullTabViewController* PullTabController() const { return pullTabController_.get(); }
    void DeactivateLumeretPullTab(bool animated = true);
    void ResetLumeretPullTabState();
    // May the news tab open by itself now (the first call with a delay stores when it may).
    bool ActivateNewsTab();
    // Seconds before the news tab may open by itself; -1 (the default) at once.
    void SetNewstabActivationDelay(double seconds) { newstabActivationDelay_ = seconds; }
    static std::string EdgeStringFromEdge(int edge);
    static std::string LuidForTabIdString(const std::string& tabId);
    static std::string BaseImageForTabIdString(const std::string& tabId);

    // --- embedded ---------------------------------------------------------------------------------------------
    // The page (a path on the page root) in frame of view; nothing while one is shown.
    void ActivateLumeretEmbeddedUIOnPage(const std::string& pagePath, View* view, const Rect& frame);
    void DeactivateLumeretEmbeddedUI();
    bool IsLumeretEmbeddedUIActive() const { return embeddedViewController_ != nullptr; }
    LMEmbeddedViewController* EmbeddedController() const { return embeddedViewController_.get(); }

    // --- challenges -----------------------------------------------------------------------------------------
    // The start page's URL for a link with "challengeID" and "gameConfigID"; nothing otherwise.
    std::optional<std::string> NotifyStartChallengeWithUrlString(const std::string& url);
    static std::string StartChallengeURLForChallengeId(const std::string& challengeId);
    void NotifyStartChallengeConfirmed();
    void PostChallengeResultForLastChallenge(double result, bool withDialog);
    void PostChallengeResult(double result, bool startUi);

    // --- dialogs ----------------------------------------------------------------------------------------------
    void ActivateSplashDialog();
    // 0 none, 1 splash, 2 result while reachable, 3 result while not.
    int DialogState() const { return dialogState_; }
    LMModalViewController* SessionDialog() const { return modalViewController_.get(); }

    // --- popups -----------------------------------------------------------------------------------------------
    void PresentPopupNotification(const std::string& title, const std::string& body);
    bool PopupIsActive() const { return popupIsActive_; }
    size_t WaitingPopupCount() const { return popupInfoQueue_.size(); }
    // The popup on screen (null when none or when it is delayed).
    LMModalPopupController* ActivePopup() const { return activePopup_.get(); }

private:
    LMSessionUI();
    ~LMSessionUI() override;
    void DoPresentPopupNotification(const std::string& title, const std::string& body);
    void PresentNextPopup();
    void OpenSessionDialog(const std::shared_ptr<LMUIDescription>& page);
    void CloseSessionDialog();
    void ModalViewControllerButtonPressed(LMModalViewController& controller, const std::string& buttonId) override;
    void ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup) override;
    void OnPullTabViewControllerDeactivated() override;
    void OnEmbeddedViewControllerDeactivated() override;
    void OnEmbeddedViewControllerFailedToLoadPage() override {}
    void MakePullTab(const nlohmann::json& landscapeSkin, const nlohmann::json& portraitSkin,
                     const std::string& landscapeName, const std::string& portraitName, int edge, int state,
                     const nlohmann::json& frameData, const nlohmann::json& configData, bool twoStage,
                     const std::optional<std::string>& leaderboardId);

    View* topWindow_ = nullptr;
    std::shared_ptr<LMNavControllerBase> rootViewController_;
    std::shared_ptr<LMModalViewController> modalViewController_;
    std::shared_ptr<LMModalPopupController> activePopup_;
    // The notice shown through the popup workaround (it holds itself).
    std::weak_ptr<LMWorkaroundController> activeWorkaround_;
    std::shared_ptr<LMPullTabViewController> pullTabController_;
    std::shared_ptr<LMEmbeddedViewController> embeddedViewController_;
    std::function<void(bool)> popoversObserver_;
    std::function<void(bool)> pullTabObserver_;
    double newstabActivationDelay_ = -1.0;
    std::deque<std::pair<std::string, std::string>> popupInfoQueue_;
    std::function<void(bool)> activationObserver_;
    std::function<void(const std::string&)> stackObserver_;
    double pendingResult_ = 0.0;
    int dialogState_ = 0;
    bool popupIsActive_ = false;
};
