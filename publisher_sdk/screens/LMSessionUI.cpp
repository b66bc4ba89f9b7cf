#include "publisher_sdk/screens/LMSessionUI.h"

#include "publisher_sdk/screens/LMGlobalNavController.h"
#include "publisher_sdk/screens/LMThemeLookups.h"
#include "publisher_sdk/screens/LMWorkaroundController.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMError.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMNullPost.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/views/View.h"

#include <cstdio>

namespace {

LMSessionUI*& Instance()
{
    static LMSessionUI* instance = nullptr;
    return instance;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool SocialHostReachable()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    NetworkReachability* reachability = session ? session->GetReachability() : nullptr;
    return reachability && reachability->CurrentStatus() != NetworkReachability::NOT_REACHABLE;
}

void MakeThemeCurrent()
{
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        if (!session->CurrentTheme().empty())
            LMTheming::SharedInstance().SetCurrentTheme(session->CurrentTheme());
}

// Session and theme accepted; otherwise logged with what failed.
bool Validate(const char* what)
{
    LMError error;
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    bool valid = session && session->ValidateSession(&error);
    if (!session)
        error = LMError::Make("LumeretSession", 1, "There is no session");
    if (valid)
        valid = LMTheming::SharedInstance().ValidateTheme(&error);
    if (!valid)
        LMErrorLog("%s%s - %s", kLumeretErrorPrefix, what, error.localizedDescription.c_str());
    return valid;
}

LMDataStore* Store()
{
    return LMDataStore::SharedInstanceIfExists();
}

std::string StoredText(const char* key)
{
    LMDataStore* store = Store();
    if (!store)
        return std::string();
    const LMValue value = LMDictionaryGet(store->Dictionary(), key);
    return value.IsString() ? value.AsString() : std::string();
}

}  // namespace

LMSessionUI& LMSessionUI::SharedInstance()
{
    if (!Instance())
        Instance() = new LMSessionUI();
    return *Instance();
}

LMSessionUI* LMSessionUI::SharedInstanceIfExists()
{
    return Instance();
}

void LMSessionUI::ReleaseSharedInstance()
{
    delete Instance();
    Instance() = nullptr;
}

LMSessionUI::LMSessionUI() = default;

LMSessionUI::~LMSessionUI()
{
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->SetPopupPresenter(nullptr);
    CloseSessionDialog();
    if (rootViewController_) {
        if (rootViewController_->GetView())
            rootViewController_->GetView()->RemoveFromSuperview();
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            session->SetRootViewController(nullptr);
    }
    rootViewController_.reset();
    // A popup still showing holds itself until it finishes; it goes with the UI.
    if (activePopup_)
        activePopup_->Abandon();
    activePopup_.reset();
}

void LMSessionUI::SetTopWindow(View* window)
{
    topWindow_ = window;
}

void LMSessionUI::ShowSessionPopups(bool show)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return;
    if (!show) {
        session->SetPopupPresenter(nullptr);
        return;
    }
    session->SetPopupPresenter([](const std::string& title, const std::string& body) {
        if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
            ui->PresentPopupNotification(title, body);
    });
}

// --- main interface ------------------------------------------------------------------------------------------

void LMSessionUI::ActivateLumeretUIOnTabId(const std::string& tabId, const std::optional<std::string>& url,
                                           bool loginRequired)
{
    if (!Validate("Unable to show Lumeret UI"))
        return;
    MakeThemeCurrent();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const std::optional<std::string> pending = session ? session->PendingIncomingUrlString() : std::nullopt;
    if (pending) {
        const std::string root = LMSocialHost::SocialRoot();
        const std::vector<std::string> parts = Split(*pending, "//");
        if (tabId == "challengestab") {
            const std::string page = parts.size() == 2 ? parts[1] : *pending;
            ActivateMainUIOnTabId("challengestab", root + page, false);
        } else if (tabId == "leaderboardtab" && parts.size() == 2) {
            const std::vector<std::string> query = Split(parts[1], "=");
            if (query.size() == 2)
                ActivateMainUIOnTabId("leaderboardtab", root + "leaderboard_global.luid?gameConfigID=" + query[1],
                                      true);
        }
        // The pending URL is used (or dropped) once.
        session->ActivateLumeretUIFromPendingUrl();
        return;
    }
    ActivateMainUIOnTabId(tabId, url, loginRequired);
}

void LMSessionUI::ActivateLumeretUIAtLeaderboardWithId(const std::string& gameConfigId)
{
    ActivateLumeretUIOnTabId("leaderboardtab",
                             LMSocialHost::SocialRoot() + "leaderboard_global.luid?gameConfigID=" +
                                 LMUrlStrings::EscapeQueryComponent(gameConfigId),
                             true);
}

void LMSessionUI::ActivateMainUIOnTabId(const std::string& tabId, const std::optional<std::string>& url,
                                        bool loginRequired)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenActivated();
    if (session) {
        session->UpdateLumeretLastViewedTimestamp();
        if (session->ShouldClearFetchManagerOnStartup() && SocialHostReachable())
            LMFetchManager::SharedInstanceWithClearDataOnStart().ClearDataWithCompleteClean(false);
        session->DisableAvoidBackgroundActivity();
    }
    if (rootViewController_) {
        rootViewController_->ActivateWithDefaultTabId(tabId, url, loginRequired);
        return;
    }
    if (!topWindow_) {
        LMErrorLog("%s[LMSessionUI] no window to show the social UI on", kLumeretErrorPrefix);
        return;
    }
    auto shell = std::make_shared<LMGlobalNavController>(tabId, url, loginRequired);
    rootViewController_ = shell;
    if (session) {
        session->SetRootViewController(shell.get());
        session->StartPostManager();
    }
    const std::shared_ptr<View>& view = shell->GetView();
    const Rect bounds = topWindow_->Bounds();
    const Rect frame = view->Frame();
    view->SetFrame(
        {(bounds.width - frame.width) * 0.5f, (bounds.height - frame.height) * 0.5f, frame.width, frame.height});
    topWindow_->AddSubview(view);
    shell->ViewAddedToWindow();
    LMDebugLog("%s on %s", kUiActivatedLine, tabId.c_str());
    if (activationObserver_)
        activationObserver_(true);
}

void LMSessionUI::DeactivateLumeretUI()
{
    // The analytics of this visit are posted with the session's next report.
    DeactivateLumeretUISecondStage();
}

void LMSessionUI::DeactivateLumeretUISecondStage()
{
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenDeactivated();
    const bool wasShown = rootViewController_ != nullptr;
    if (rootViewController_) {
        // Kept alive until the current call (a button of the shell) has finished.
        std::shared_ptr<LMNavControllerBase> shell = std::move(rootViewController_);
        shell->GetView()->RemoveFromSuperview();
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            session->SetRootViewController(nullptr);
        MainQueue::Shared().Post([shell] {});
    }
    CloseSessionDialog();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->PendingIncomingUrlString())
        session->ActivateLumeretUIFromPendingUrl();
    if (wasShown) {
        LMDebugLog("%s", kUiDeactivatedLine);
        if (activationObserver_)
            activationObserver_(false);
    }
    if (session && session->Delegate() && session->Delegate()->RespondsToLumeretUiDeactivated())
        session->Delegate()->LumeretUiDeactivated();
}

// --- challenges ----------------------------------------------------------------------------------------------

std::optional<std::string> LMSessionUI::NotifyStartChallengeWithUrlString(const std::string& url)
{
    const auto params = LMUrlStrings::ParamDictionaryFromUrlString(url);
    if (!params || !params->count("challengeID") || !params->count("gameConfigID"))
        return std::nullopt;
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()["challengeid"] = LMValue::String(params->at("challengeID"));
    store.Dictionary()["challengeconfig"] = LMValue::String(params->at("gameConfigID"));
    store.WriteToFile();
    return StartChallengeURLForChallengeId(params->at("challengeID"));
}

std::string LMSessionUI::StartChallengeURLForChallengeId(const std::string& challengeId)
{
    return LMSocialHost::SocialRoot() + "challenge_start?challengeID=" + challengeId;
}

void LMSessionUI::NotifyStartChallengeConfirmed()
{
    DeactivateLumeretUI();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->Delegate() && session->Delegate()->RespondsToChallengeStarted())
        session->Delegate()->ChallengeStartedWithGameConfig(StoredText("challengeconfig"));
}

void LMSessionUI::PostChallengeResultForLastChallenge(double result, bool withDialog)
{
    pendingResult_ = result;
    if (!withDialog) {
        PostChallengeResult(result, false);
        return;
    }
    MakeThemeCurrent();
    std::shared_ptr<LMUIDescription> page;
    if (SocialHostReachable()) {
        dialogState_ = 2;
        page = LMThemeLookups::UIDescriptionForTwoButtonDialog(
            kChallengeResultTitle, "You have completed a challenge. Would you like to view the results?", "Yes", "No");
    } else {
        dialogState_ = 3;
        page = LMThemeLookups::UIDescriptionForOneButtonDialog(
            kChallengeResultTitle,
            "Thank you for completing the challenge. Please start this game again when you have an Internet "
            "connection in order to post your results.",
            "OK");
    }
    OpenSessionDialog(page);
}

void LMSessionUI::PostChallengeResult(double, bool startUi)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return;
    const std::string url = session->ChallengeResultUrl(StoredText("challengeid"), pendingResult_);
    if (startUi) {
        ActivateMainUIOnTabId("challengestab", url, false);
        return;
    }
    LMUrlParts parts;
    if (LMUrl::Parse(url, parts) && session->PostManager())
        session->PostManager()->ScheduleDataForPost(std::make_shared<LMNullPost>(url));
}

// --- dialogs -------------------------------------------------------------------------------------------------

void LMSessionUI::ActivateSplashDialog()
{
    if (!Validate("Unable to show Lumeret splash dialog"))
        return;
    MakeThemeCurrent();
    dialogState_ = 1;
    OpenSessionDialog(LMThemeLookups::UIDescriptionForSplashDialog());
}

void LMSessionUI::OpenSessionDialog(const std::shared_ptr<LMUIDescription>& page)
{
    CloseSessionDialog();
    if (!topWindow_)
        return;
    modalViewController_ = LMModalViewController::Create(page, *topWindow_, true, false, false, true);
    if (modalViewController_)
        modalViewController_->SetDelegate(this);
}

void LMSessionUI::CloseSessionDialog()
{
    if (!modalViewController_)
        return;
    std::shared_ptr<LMModalViewController> dialog = std::move(modalViewController_);
    dialog->SetDelegate(nullptr);
    if (dialog->GetView())
        dialog->GetView()->RemoveFromSuperview();
    MainQueue::Shared().Post([dialog] {});
}

void LMSessionUI::ModalViewControllerButtonPressed(LMModalViewController&, const std::string& buttonId)
{
    CloseSessionDialog();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    auto tellClosed = [session] {
        if (session && session->Delegate() && session->Delegate()->RespondsToLumeretUiDeactivated())
            session->Delegate()->LumeretUiDeactivated();
    };
    switch (dialogState_) {
    case 1:
        dialogState_ = 0;
        if (buttonId == "okbutton")
            ActivateMainUIOnTabId("profiletab");
        break;
    case 2:
        dialogState_ = 0;
        if (buttonId == "button1") {
            PostChallengeResult(pendingResult_, true);
            break;
        }
        PostChallengeResult(pendingResult_, false);
        tellClosed();
        break;
    case 3:
        PostChallengeResult(pendingResult_, false);
        tellClosed();
        break;
    default: break;
    }
}

// --- popups --------------------------------------------------------------------------------------------------

void LMSessionUI::PresentPopupNotification(const std::string& title, const std::string& body)
{
    if (popupIsActive_) {
        popupInfoQueue_.emplace_back(title, body);
        return;
    }
    popupIsActive_ = true;
    DoPresentPopupNotification(title, body);
}

void LMSessionUI::DoPresentPopupNotification(const std::string& title, const std::string& body)
{
    MakeThemeCurrent();
    std::shared_ptr<LMUIDescription> page = LMThemeLookups::UIDescriptionForPopup(title, body);
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const bool workaround = session &&
                            !session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_WORKAROUND_POPUPS).IsNil() &&
                            !session->IsRunningOniPad();
    bool shown = false;
    if (topWindow_ && page && page->DataAvailable()) {
        if (workaround) {
            shown = LMWorkaroundController::Create(*topWindow_, page, true, this) != nullptr;
        } else {
            activePopup_ = LMModalPopupController::Create(page, *topWindow_, true, this);
            shown = activePopup_ != nullptr;
        }
    }
    if (!shown) {
        // A notice that cannot be shown does not hold the ones behind it.
        LMErrorLog("%s[LMSessionUI] the popup \"%s\" cannot be shown", kLumeretErrorPrefix, title.c_str());
        MainQueue::Shared().Post([] {
            if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
                ui->PresentNextPopup();
        });
        return;
    }
    LMDebugLog("[LMSessionUI] popup shown: %s", title.c_str());
}

void LMSessionUI::ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup)
{
    if (popup && popup->GetView())
        popup->GetView()->RemoveFromSuperview();
    if (activePopup_ == popup)
        activePopup_.reset();
    MainQueue::Shared().Post([popup] {});
    PresentNextPopup();
}

void LMSessionUI::PresentNextPopup()
{
    if (popupInfoQueue_.empty()) {
        popupIsActive_ = false;
        return;
    }
    const auto [title, body] = popupInfoQueue_.front();
    popupInfoQueue_.pop_front();
    DoPresentPopupNotification(title, body);
}
