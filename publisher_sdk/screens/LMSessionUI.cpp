/*
 * Puts the social interface, the pull tab, an embedded page, session dialogs and popup notices on
 * the screen for one shared instance. A controller is built, kept in a member that also tells
 * whether that part is showing, and attached to the window or view it was given. A second pull tab
 * or embedded page is refused while one is open, a new dialog replaces the old one, an open main
 * interface is switched to the new tab, and popups wait in a queue. Closing empties the member
 * first and leaves a reference in a main-queue task, because the closing call often comes from the
 * controller itself. SetTopWindow has to be called before anything that needs the window.
 */
#include "publisher_sdk/screens/LMSessionUI.h"

#include "publisher_sdk/screens/LMGlobalNavController.h"
#include "publisher_sdk/screens/LMPadTabController.h"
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

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// Returns a reference to the pointer itself, so that creating, reading and clearing the instance
// all go through this one variable.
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

// A session that does not exist, or one without a reachability object, counts as unreachable.
// Callers then keep their cached data and show the offline dialog.
bool SocialHostReachable()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    NetworkReachability* reachability = session ? session->GetReachability() : nullptr;
    return reachability && reachability->CurrentStatus() != NetworkReachability::NOT_REACHABLE;
}

void MakeThemeCurrent()
{
    // A session whose theme name is empty leaves the current theme as it was.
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
    // The theme is checked only after the session has passed, so the error that gets logged
    // belongs to the first check that failed.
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

// Gives an empty string when there is no store or the value is not a string. Reading does not
// create the store.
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

// Queued tasks and callbacks use this lookup instead of SharedInstance, so that one arriving after
// the release finds null and does not build a new interface.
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
    // The presenter is cleared first, so that the session hands in no further popup while the
    // parts below are taken down.
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->SetPopupPresenter(nullptr);
    CloseSessionDialog();
    if (rootViewController_) {
        if (rootViewController_->GetView())
            rootViewController_->GetView()->RemoveFromSuperview();
        // The session was given a bare pointer to the shell, so it has to forget it before the
        // reset below lets the shell go.
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            session->SetRootViewController(nullptr);
    }
    rootViewController_.reset();
    pullTabController_.reset();
    embeddedViewController_.reset();
    // A popup still showing holds itself until it finishes; it goes with the UI.
    if (activePopup_)
        activePopup_->Abandon();
    activePopup_.reset();
    // So does a notice shown through the workaround, which holds this UI as its observer.
    if (std::shared_ptr<LMWorkaroundController> workaround = activeWorkaround_.lock())
        workaround->Abandon();
}

// The window is borrowed, not owned. Changing it does not move what is already showing; only later
// openings use the new one.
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
    // The presenter captures nothing and looks the interface up at each call, so the session may
    // keep it longer than this object lives.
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
    // A pending URL takes precedence over the url and loginRequired arguments, which are ignored
    // in this branch. It can have a value only when there is a session, which is why session is
    // used below without another test.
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
    } else {
        ActivateMainUIOnTabId(tabId, url, loginRequired);
    }
    // The forms' location, while the interface is open.
    if (session)
        session->StartLocationManager();
}

void LMSessionUI::ActivateLumeretUIAtLeaderboardWithId(const std::string& gameConfigId)
{
    // The id is escaped because it becomes part of a query; an "&" inside it would otherwise start
    // another parameter.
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
        // Clearing waits until the host can be reached, because without a connection the cleared
        // data could not be fetched again.
        if (session->ShouldClearFetchManagerOnStartup() && SocialHostReachable())
            LMFetchManager::SharedInstanceWithClearDataOnStart().ClearDataWithCompleteClean(false);
        session->DisableAvoidBackgroundActivity();
    }
    // An open shell is switched to the requested tab and keeps its place on the window. The
    // activation observer is not called again, as the interface was already showing.
    if (rootViewController_) {
        rootViewController_->ActivateWithDefaultTabId(tabId, url, loginRequired);
        return;
    }
    if (!topWindow_) {
        LMErrorLog("%s[LMSessionUI] no window to show the social UI on", kLumeretErrorPrefix);
        return;
    }
    const bool pad = session && session->IsRunningOniPad();
    std::shared_ptr<LMNavControllerBase> shell;
    if (pad)
        shell = std::make_shared<LMPadTabController>(tabId, url, 1, loginRequired);
    else
        shell = std::make_shared<LMGlobalNavController>(tabId, url, loginRequired);
    // The member is set before the view is requested, so an activation made while the view is
    // being built takes the reuse path above and does not create a second shell. The session gets
    // a bare pointer, which both closing paths clear before the shell is released.
    rootViewController_ = shell;
    if (session) {
        session->SetRootViewController(shell.get());
        session->StartPostManager();
    }
    const std::shared_ptr<View>& view = shell->GetView();
    // Only the shell for other devices than the iPad is centred here, with its own size kept. In a
    // 480 by 320 window a view of 320 by 300 lands at x = (480 - 320) * 0.5 = 80 and y = (320 -
    // 300) * 0.5 = 10.
    if (!pad) {
        const Rect bounds = topWindow_->Bounds();
        const Rect frame = view->Frame();
        view->SetFrame(
            {(bounds.width - frame.width) * 0.5f, (bounds.height - frame.height) * 0.5f, frame.width, frame.height});
    }
    topWindow_->AddSubview(view);
    shell->ViewAddedToWindow();
    LMDebugLog("%s on %s", kUiActivatedLine, tabId.c_str());
    if (activationObserver_)
        activationObserver_(true);
}

void LMSessionUI::DeactivateLumeretUI()
{
    // The analytics of this visit are posted with the session's next report.
    if (auto* pad = dynamic_cast<LMPadTabController*>(rootViewController_.get())) {
        if (pad->LeftBar()) {
            // The rest of the closing waits for the bar's animation, and until then
            // rootViewController_ stays set. The callback looks the interface up again because it
            // may have been released in the meantime.
            pad->AnimatePadBarOutOfViewAndTell([] {
                if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
                    ui->DeactivateLumeretUISecondStage();
            });
            return;
        }
    }
    DeactivateLumeretUISecondStage();
}

void LMSessionUI::TellClientiPadPopoversActivated(bool active)
{
    LMDebugLog("[LMSessionUI] iPad popovers %s", active ? "activated" : "deactivated");
    if (popoversObserver_)
        popoversObserver_(active);
}

// --- pull tab ------------------------------------------------------------------------------------------------

std::string LMSessionUI::EdgeStringFromEdge(int edge)
{
    return LMPullTabGeometry::EdgeName(edge);
}

std::string LMSessionUI::LuidForTabIdString(const std::string& tabId)
{
    static const std::map<std::string, std::string> pages{
        {"leaderboards", "leaderboard.luid"},
        {"news", "inbox.luid"},
        {"gifting", "promotional_gifts.luid"},
        {"virtualgoods", "virtual_goods_store.luid"},
        {"virtualcurrencies", "virtual_currencies.luid"},
        {"findfriends", "find_friends.luid"},
        {"facebook", "facebook_settings.luid"},
        {"twitter", "twitter_settings.luid"},
        {"giftsandmarket", "gifts_and_market.luid"},
        {"settings", "account_settings.luid"},
        {"switchuser", "logout"},
    };
    // An id without an entry becomes its own page name, so "achievements" gives
    // "achievements.luid". The entry for "switchuser" is used as it stands and carries no ".luid"
    // ending.
    auto it = pages.find(tabId);
    return it != pages.end() ? it->second : tabId + ".luid";
}

std::string LMSessionUI::BaseImageForTabIdString(const std::string& tabId)
{
    static const std::map<std::string, std::string> images{
        {"findfriends", "find_friends"}, {"facebook", "facebook"}, {"twitter", "twitter"},
        {"giftsandmarket", "gifting"},   {"settings", "settings"}, {"switchuser", "switch_user"},
    };
    // An id without an entry is its own image name: "news" stays "news", while "giftsandmarket"
    // becomes "gifting".
    auto it = images.find(tabId);
    return it != images.end() ? it->second : tabId;
}

// Tells whether the news tab may come out open. With a delay set, the first call stores the moment
// the wait ends and answers false; later calls only compare against that stored date. With a delay
// of 3600 and a first call at second 1000, the date is 4600 and calls answer true once the clock
// has passed it.
bool LMSessionUI::ActivateNewsTab()
{
    // A delay of -1.0 means no waiting, and the store is not touched.
    if (newstabActivationDelay_ == -1.0)
        return true;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    LMDataStore& store = LMDataStore::SharedInstance();
    const LMValue date = LMDictionaryGet(store.Dictionary(), "newstabactivationdate");
    if (date.IsDate())
        return date.AsDate() < now;
    // Written to the file so that the wait carries on in a later run. Once the date is there, a
    // changed delay no longer affects it.
    store.Dictionary()["newstabactivationdate"] = LMValue::Date(now + newstabActivationDelay_);
    store.WriteToFile();
    return false;
}

namespace {

// Null means that the theme has no such description, so the result has to be tested before use.
const nlohmann::json* PullTabSkin(const std::string& name)
{
    return LMTheming::SharedInstance().GetSkinDescription(name, false);
}

// Logs its own failure, as OverlayPosition does, so callers simply return on null.
const nlohmann::json* PullTabConfig()
{
    const nlohmann::json* config = PullTabSkin("pulltab/config");
    if (!config)
        LMErrorLog("%s Lumeret tab configuration data is not available.  Please ensure the theme data is up to date.",
                   kLumeretErrorPrefix);
    return config;
}

const nlohmann::json* OverlayPosition(const std::string& edge)
{
    const nlohmann::json* frames = PullTabSkin("pulltab/" + edge + "/overlay_position");
    if (!frames)
        LMErrorLog("%s Lumeret tab overlay position theme data is not available from the %s edge.  Please ensure the "
                   "theme data is up to date.",
                   kLumeretErrorPrefix, edge.c_str());
    return frames;
}

}  // namespace

void LMSessionUI::MakePullTab(const nlohmann::json& landscapeSkin, const nlohmann::json& portraitSkin,
                              const std::string& landscapeName, const std::string& portraitName, int edge, int state,
                              const nlohmann::json& frameData, const nlohmann::json& configData, bool twoStage,
                              const std::optional<std::string>& leaderboardId)
{
    if (!topWindow_) {
        LMErrorLog("%s[LMSessionUI] no window to show the tab overlay on", kLumeretErrorPrefix);
        return;
    }
    nlohmann::json custom;
    // A null landscape skin leaves custom null, and the controller then has only the skin names to
    // work from. Only the landscape skin is tested, so callers pass both skins or neither. The
    // nested braces make a JSON object, since each inner list is a pair that begins with a string.
    if (!landscapeSkin.is_null())
        custom = {{"portrait", portraitSkin}, {"landscape", landscapeSkin}};
    pullTabController_ = std::make_shared<LMPullTabViewController>(static_cast<LMPullTabViewControllerDelegate*>(this),
                                                                   landscapeName, portraitName, *topWindow_, edge,
                                                                   state, std::nullopt, frameData, configData, custom);
    pullTabController_->SetTwoStageMode(twoStage);
    if (leaderboardId)
        pullTabController_->SetLeaderboardId(leaderboardId);
    LMDebugLog("[LMSessionUI] tab overlay at the %s edge (state %d, %s)", EdgeStringFromEdge(edge).c_str(), state,
               twoStage ? "two-stage" : "one-stage");
    if (pullTabObserver_)
        pullTabObserver_(true);
}

void LMSessionUI::ActivateLumeretPullTabOn(const std::string& tabName, int edge, bool closed)
{
    // While a tab is out, another request changes nothing, even for a different tab or edge. The
    // member becomes free again in OnPullTabViewControllerDeactivated.
    if (!Validate("Unable to show Lumeret tab overlay") || pullTabController_)
        return;
    const nlohmann::json* config = PullTabConfig();
    if (!config)
        return;
    // Bringing out the news tab does not tell the login handler that the interface was activated;
    // the other names do.
    if (tabName != "news")
        if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
            login->UiHasBeenActivated();
    struct Views {
        const char* name;
        const char* landscape;
        const char* portrait;
    };
    static const Views kViews[] = {
        {"news", "news_landscape", "news_portrait"},
        {"lumeretcorvel", "lumeretcorvel_landscape", "lumeretcorvel_portrait"},
        {"achievements", "achievements_landscape", "achievements_portrait"},
        {"leaderboards", "leaderboard_landscape", "leaderboard_portrait"},
        {"gifting", "gifting_landscape", "gifting_portrait"},
        {"challenges", "challenges_landscape", "challenges_portrait"},
        {"profile", "profile_landscape", "profile_portrait"},
        {"lumeret", "lumeret_landscape", "lumeret_portrait"},
        {"findfriends", "findfriends_landscape", "findfriends_portrait"},
    };
    // These values stand for a name that is not in the table, which therefore shows the news views
    // in two stages.
    std::string landscape = "news_landscape", portrait = "news_portrait";
    bool twoStage = true;
    for (const Views& views : kViews)
        if (tabName == views.name) {
            landscape = views.landscape;
            portrait = views.portrait;
            // These two tabs have a second stage on edges 1 and 3 only; the other names keep two
            // stages on every edge.
            if (tabName == "news" || tabName == "lumeretcorvel")
                twoStage = edge == 1 || edge == 3;
        }
    // On edges 0 and 2 the closed argument is overridden by the news delay: the tab stays closed
    // until ActivateNewsTab allows it, even if the caller asked for it open.
    if ((tabName == "news" || tabName == "lumeretcorvel") && (edge == 0 || edge == 2)) {
        twoStage = false;
        closed = !ActivateNewsTab();
    }
    // Closed is state 1 whatever the stages; an open tab starts in 3 with two stages and in 2 with
    // one. News on edge 0 after its delay gives 2, and leaderboards on the same edge with closed
    // false gives 3.
    const int state = closed ? 1 : (twoStage ? 3 : 2);
    const std::string edgeName = EdgeStringFromEdge(edge);
    const nlohmann::json* frames = OverlayPosition(edgeName);
    if (!frames)
        return;
    const std::string landscapeName = "pulltab/" + edgeName + "/" + landscape;
    const std::string portraitName = "pulltab/" + edgeName + "/" + portrait;
    // Both orientations must be present, because the controller is handed both names at once.
    if (!PullTabSkin(landscapeName) || !PullTabSkin(portraitName)) {
        LMErrorLog("%s Lumeret tab overlay theme data is not available for '%s' from the %s edge.  Please ensure the "
                   "theme data is up to date.",
                   kLumeretErrorPrefix, tabName.c_str(), edgeName.c_str());
        return;
    }
    MakePullTab(nullptr, nullptr, landscapeName, portraitName, edge, state, *frames, *config, twoStage, std::nullopt);
}

void LMSessionUI::ActivateLumeretPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge, bool closed)
{
    if (!Validate("Unable to show Lumeret tab overlay"))
        return;
    // The login handler is told before the test for an open tab, so it hears of the activation
    // even when the tab already showing is kept.
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenActivated();
    if (pullTabController_)
        return;
    const nlohmann::json* config = PullTabConfig();
    if (!config)
        return;
    const std::string edgeName = EdgeStringFromEdge(edge);
    const nlohmann::json* frames = OverlayPosition(edgeName);
    if (!frames)
        return;
    const std::string landscapeName = "pulltab/" + edgeName + "/leaderboard_landscape";
    const std::string portraitName = "pulltab/" + edgeName + "/leaderboard_portrait";
    if (!PullTabSkin(landscapeName) || !PullTabSkin(portraitName)) {
        LMErrorLog("%s Lumeret tab overlay theme data is not available for 'leaderboards' from the %s edge.  Please "
                   "ensure the theme data is up to date.",
                   kLumeretErrorPrefix, edgeName.c_str());
        return;
    }
    // This tab has two stages on every edge, so it starts in state 3 unless it is closed.
    MakePullTab(nullptr, nullptr, landscapeName, portraitName, edge, closed ? 1 : 3, *frames, *config, true,
                leaderboardId);
}

void LMSessionUI::ActivateLumeretPullTabOnTabs(const std::vector<std::string>& tabIds,
                                               const std::optional<std::string>& leaderboardId, int edge, bool closed)
{
    if (!Validate("Unable to show Lumeret tab overlay") || pullTabController_)
        return;
    const nlohmann::json* config = PullTabConfig();
    if (!config)
        return;
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenActivated();
    const size_t count = tabIds.size();
    // Five or more ids use the four-tab views, and an empty list uses the one-tab views with the
    // theme's own items left in place.
    const std::string views = count >= 4   ? "lumeret_4tab"
                              : count == 3 ? "lumeret_3tab"
                              : count == 2 ? "lumeret_2tab"
                                           : "lumeret_1tab";
    const std::string edgeName = EdgeStringFromEdge(edge);
    const nlohmann::json* frames = OverlayPosition(edgeName);
    if (!frames)
        return;
    const std::string landscapeName = "pulltab/" + edgeName + "/" + views + "_landscape";
    const std::string portraitName = "pulltab/" + edgeName + "/" + views + "_portrait";
    const nlohmann::json* landscapeSkin = PullTabSkin(landscapeName);
    const nlohmann::json* portraitSkin = PullTabSkin(portraitName);
    if (!landscapeSkin || !portraitSkin) {
        LMErrorLog("%s Lumeret tab overlay theme data is not available for custom tabs from the %s edge.  Please "
                   "ensure the theme data is up to date.",
                   kLumeretErrorPrefix, edgeName.c_str());
        return;
    }
    // Takes the skin by value, so the theme's description stays as it was and the custom ids go
    // into a copy. Ids are given out in order to the items of type "tab". For "findfriends" the
    // href is "find_friends.luid", the image name ends in "tab_find_friends.png" and the item id
    // is "findfriendstab". A skin without an items array is returned unchanged.
    auto complete = [&](nlohmann::json skin) {
        if (!skin.is_object() || !skin.contains("items") || !skin["items"].is_array())
            return skin;
        size_t next = 0;
        for (nlohmann::json& item : skin["items"]) {
            // With fewer ids than tab items, the remaining items keep the theme's values; ids
            // beyond the last tab item are not used.
            if (next >= tabIds.size())
                break;
            // Other kinds of item are passed over without using up an id.
            if (!item.is_object() || item.value("type", std::string()) != "tab")
                continue;
            const std::string& id = tabIds[next++];
            const std::string base = "images/pulltab_" + edgeName + "/tab_" + BaseImageForTabIdString(id);
            item["href"] = LuidForTabIdString(id);
            item["image"] = base + ".png";
            item["contractimage"] = base + "_contract.png";
            item["expandimage"] = base + "_expand.png";
            item["id"] = id + "tab";
        }
        return skin;
    };
    MakePullTab(complete(*landscapeSkin), complete(*portraitSkin), landscapeName, portraitName, edge, closed ? 1 : 3,
                *frames, *config, true, leaderboardId);
}

void LMSessionUI::DeactivateLumeretPullTab(bool animated)
{
    // The member is not cleared here; that is left to OnPullTabViewControllerDeactivated, so a new
    // tab is refused until the controller has reported its end.
    if (pullTabController_)
        pullTabController_->DeactivateWithAnimation(animated);
}

void LMSessionUI::ResetLumeretPullTabState()
{
    if (pullTabController_)
        pullTabController_->ResetLumeretPullTabState();
}

void LMSessionUI::OnPullTabViewControllerDeactivated()
{
    // Released after the controller's own call has finished.
    std::shared_ptr<LMPullTabViewController> gone = std::move(pullTabController_);
    // The task is empty on purpose: its capture is what keeps the controller alive until the queue
    // reaches it. The member is already null by now, so the observer below can bring out a new
    // tab.
    if (gone)
        MainQueue::Shared().Post([gone] {});
    LMDebugLog("[LMSessionUI] tab overlay closed");
    if (pullTabObserver_)
        pullTabObserver_(false);
}

// --- embedded ------------------------------------------------------------------------------------------------

void LMSessionUI::ActivateLumeretEmbeddedUIOnPage(const std::string& pagePath, View* view, const Rect& frame)
{
    if (!Validate("Unable to show Lumeret embedded UI"))
        return;
    // An embedded page that is already open stays, and the new path is ignored.
    if (embeddedViewController_ || !view)
        return;
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenActivated();
    auto params = std::make_shared<LMDictionary>();
    (*params)["inTabbedView"] = LMValue::String("1");
    // If the URL cannot be put together with its parameter, the page is opened by plain
    // concatenation and goes without inTabbedView.
    const std::string url =
        LMUrlStrings::UrlStringUsingDomain(LMSocialHost::SocialRoot(), pagePath, LMValue::Dictionary(params))
            .value_or(LMSocialHost::SocialRoot() + pagePath);
    embeddedViewController_ = std::make_shared<LMEmbeddedViewController>(
        static_cast<LMEmbeddedViewControllerDelegate*>(this), frame, *view, url);
}

void LMSessionUI::DeactivateLumeretEmbeddedUI()
{
    if (embeddedViewController_)
        embeddedViewController_->DoDeactivation();
}

void LMSessionUI::OnEmbeddedViewControllerDeactivated()
{
    // Released late for the same reason as the pull tab: the controller may still be inside the
    // call that led here.
    std::shared_ptr<LMEmbeddedViewController> gone = std::move(embeddedViewController_);
    if (gone)
        MainQueue::Shared().Post([gone] {});
}

void LMSessionUI::DeactivateLumeretUISecondStage()
{
    if (LMLoginHandler* login = LMLoginHandler::SharedInstanceIfExists())
        login->UiHasBeenDeactivated();
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->StopLocationManager();
    // Read before the move below empties the member. Without a shell the login, location, dialog
    // and delegate steps still run; only the log line and the activation observer depend on this
    // flag.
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
    // Comes after the old shell has been given up, so that if the pending URL opens the interface
    // again, a fresh shell is built instead of the one just removed being reused.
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
    // Both parameters are required. If either is absent, nothing is written and the challenge
    // stored earlier stays in place.
    if (!params || !params->count("challengeID") || !params->count("gameConfigID"))
        return std::nullopt;
    // Kept in the store because they are needed later: NotifyStartChallengeConfirmed hands over
    // the configuration, and PostChallengeResult builds its URL from the id.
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
    // With an iPad bar this call may only start the animation, so the delegate can learn of the
    // challenge before the shell has left the window.
    DeactivateLumeretUI();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->Delegate() && session->Delegate()->RespondsToChallengeStarted())
        session->Delegate()->ChallengeStartedWithGameConfig(StoredText("challengeconfig"));
}

void LMSessionUI::PostChallengeResultForLastChallenge(double result, bool withDialog)
{
    // Kept in a member because the dialog's answer arrives in a later call,
    // ModalViewControllerButtonPressed, which has no other way to get at the score.
    pendingResult_ = result;
    if (!withDialog) {
        PostChallengeResult(result, false);
        return;
    }
    MakeThemeCurrent();
    std::shared_ptr<LMUIDescription> page;
    if (SocialHostReachable()) {
        // The state records which question is on screen, so that the button handler can interpret
        // the answer: 1 is the splash dialog, 2 this choice, 3 the offline notice.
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
    // The score is read from pendingResult_, not from the unnamed first parameter, so callers have
    // to set the member beforehand.
    const std::string url = session->ChallengeResultUrl(StoredText("challengeid"), pendingResult_);
    if (startUi) {
        ActivateMainUIOnTabId("challengestab", url, false);
        return;
    }
    // Without the interface the result goes to the post manager. A URL that does not parse, or a
    // session without a post manager, means that nothing is scheduled.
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
    // The earlier dialog goes first, even if the new one then cannot be shown for want of a
    // window. dialogState_ is left alone, since callers set it before coming here.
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
    // The member is emptied and the delegate detached before the view goes, so the old dialog can
    // no longer call back. The queued task keeps it alive because this often runs inside its own
    // button press.
    std::shared_ptr<LMModalViewController> dialog = std::move(modalViewController_);
    dialog->SetDelegate(nullptr);
    if (dialog->GetView())
        dialog->GetView()->RemoveFromSuperview();
    MainQueue::Shared().Post([dialog] {});
}

void LMSessionUI::ModalViewControllerButtonPressed(LMModalViewController&, const std::string& buttonId)
{
    // The dialog is taken down before the answer is acted on, so the main interface opens over a
    // clear window. Closing does not change dialogState_, which the switch below still needs.
    CloseSessionDialog();
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // For answers in states 2 and 3 that do not open the main interface; no shell will close later
    // to tell the delegate that the visit is over.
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
        // "button1" opens the challenges tab at the result's URL; another button only schedules
        // the result for posting.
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
    // One popup shows at a time and later ones wait in order of arrival: with A on screen, B and C
    // are queued, and the end of A brings up B.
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
    // The workaround path needs a setting that is not nil and a device other than an iPad. Without
    // a session the ordinary popup is used.
    const bool workaround = session &&
                            !session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_WORKAROUND_POPUPS).IsNil() &&
                            !session->IsRunningOniPad();
    bool shown = false;
    if (topWindow_ && page && page->DataAvailable()) {
        if (workaround) {
            std::shared_ptr<LMWorkaroundController> delayed =
                LMWorkaroundController::Create(*topWindow_, page, true, this);
            // Only a weak reference is kept, so once this method returns, this class does not hold
            // the delayed controller alive. The destructor uses the reference to abandon a notice
            // that still exists.
            activeWorkaround_ = delayed;
            shown = delayed != nullptr;
        } else {
            activePopup_ = LMModalPopupController::Create(page, *topWindow_, true, this);
            shown = activePopup_ != nullptr;
        }
    }
    if (!shown) {
        // A notice that cannot be shown does not hold the ones behind it.
        LMErrorLog("%s[LMSessionUI] the popup \"%s\" cannot be shown", kLumeretErrorPrefix, title.c_str());
        // Queued rather than called directly, so a run of popups that cannot be shown does not
        // nest one call inside another. popupIsActive_ stays true in between, and new arrivals
        // line up behind the waiting ones.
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
    // Has to come before PresentNextPopup, which may store the next popup in the same member. The
    // comparison leaves a different popup held there untouched.
    if (activePopup_ == popup)
        activePopup_.reset();
    MainQueue::Shared().Post([popup] {});
    PresentNextPopup();
}

void LMSessionUI::PresentNextPopup()
{
    // The flag drops only when nothing is waiting; while entries remain it stays true, so a new
    // popup cannot overtake them.
    if (popupInfoQueue_.empty()) {
        popupIsActive_ = false;
        return;
    }
    // A copy, not a reference: pop_front destroys the entry before its texts are used.
    const auto [title, body] = popupInfoQueue_.front();
    popupInfoQueue_.pop_front();
    DoPresentPopupNotification(title, body);
}
