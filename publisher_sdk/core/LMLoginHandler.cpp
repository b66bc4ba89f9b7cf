/*
 * Login, user changes and the answer to the terms of service are turned here into stored flags,
 * notifications and retried posts. A login posts a form through a record that has this handler as
 * its delegate, and the cookie storage, not the HTTP status alone, then decides the result. The
 * terms answer is not reported directly: it is read from the URL of a finished post that the fetch
 * manager announces. Flags live in the data store with a cached copy beside them. One login runs
 * at a time, and a new one ends the earlier.
 */
#include "LMLoginHandler.h"

#include "LMClock.h"
#include "LMDataSharing.h"
#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMPrivateSession.h"
#include "LMSharedInstance.h"
#include "LMSocialHost.h"
#include "LMUrlStrings.h"
#include "records/LMAbstractServerData.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMFetchManager.h"

#include "platform/services/CookieStorage.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <optional>

namespace {

LMSharedInstance<LMLoginHandler> gShared;

// Seconds from 1 January 1970 to 1 January 2001, the platform's reference date.
constexpr double kReferenceDateOffset = 978307200.0;

}  // namespace

LMLoginHandler& LMLoginHandler::SharedInstance()
{
    return *gShared.GetOrMake([] { return new LMLoginHandler(); });
}

LMLoginHandler* LMLoginHandler::SharedInstanceIfExists()
{
    return gShared.IfExists();
}

void LMLoginHandler::ReleaseSharedInstance()
{
    gShared.Release();
}

LMLoginHandler::LMLoginHandler()
{
    // The fetch manager is looked up at each notification, not once here, so one that is made or
    // replaced later is still recognised. The null test keeps a notification without a sender from
    // matching an absent manager.
    NotificationCenter::Default().AddObserver(this, std::string(), nullptr, [this](const Notification& notification) {
        const LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
        if (fetchManager && notification.object == fetchManager)
            FetchUpdateNotification(notification);
    });
}

// The record and the notification center both hold a way back to this object, so both are cut
// before it goes.
LMLoginHandler::~LMLoginHandler()
{
    if (loginRecord_)
        loginRecord_->ClearDelegate();
    NotificationCenter::Default().RemoveObserver(this);
}

// The cache has three states: 0 is not read yet, 1 is false and 2 is true. The data store is
// looked up only at 0.
bool LMLoginHandler::GetCachedBoolFrom(int& cache, const char* key)
{
    if (cache == 0)
        cache = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), key).AsBool() ? 2 : 1;
    return cache == 2;
}

// With the cache still at 0 neither value matches, so the first set writes the file even if the
// stored value is the same.
void LMLoginHandler::SetCachedBoolTo(bool value, int& cache, const char* key)
{
    const int wanted = value ? 2 : 1;
    if (cache == wanted)
        return;
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()[key] = LMValue::Bool(value);
    cache = wanted;
    store.WriteToFile();
}

// This measures elapsed time, not the calendar day. The stored stamp counts from 2001 and the
// clock from 1970, so the offset is taken off first: a clock of 978307300 is 100, and a stamp of
// 40 then gives 60 seconds elapsed. Without a number in the store the activation counts as the
// first.
bool LMLoginHandler::IsFirstUiActivationToday() const
{
    const LMValue stored = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), kUiActivatedTimerKey);
    if (!stored.IsNumber())
        return true;
    const double elapsed = (LMClock::Now() - kReferenceDateOffset) - stored.AsDouble();
    return elapsed > kFirstActivationPeriodSeconds;
}

// Setting false within a running period leaves the old stamp alone, so repeated activations do not
// prolong the period. Setting true removes the stamp.
void LMLoginHandler::SetIsFirstUiActivationToday(bool first)
{
    const bool isFirst = IsFirstUiActivationToday();
    LMDataStore& store = LMDataStore::SharedInstance();
    if (first) {
        if (isFirst)
            return;
        store.Dictionary().erase(kUiActivatedTimerKey);
        store.WriteToFile();
        return;
    }
    if (!isFirst)
        return;
    store.Dictionary()[kUiActivatedTimerKey] = LMValue::Double(LMClock::Now() - kReferenceDateOffset);
    store.WriteToFile();
}

// The posts are retried only while the flag is unset, but data sharing is resolved at each
// activation.
void LMLoginHandler::UiHasBeenActivated()
{
    if (!ActivatedUiProxy()) {
        KickOffRetryOnCommsManagers();
        // The historic Game Center data would be asked for here; Game Center
        // support is off on this platform.
        SetActivatedUiProxy(true);
    }
    ResolveDataSharing();
}

void LMLoginHandler::UiHasBeenDeactivated()
{
    ResolveDataSharing();
}

void LMLoginHandler::ResolveDataSharing()
{
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        if (LMDataSharing* sharing = session->DataSharing())
            sharing->ResolveDssImplementations();
}

namespace {

// The user's own answer: a post to the social host whose query holds
// exactly one "termsAccepted", "true" or "false". Nothing otherwise.
std::optional<bool> TermsAnswerOf(const std::string& url)
{
    std::string root;
    std::string path;
    std::string query;
    // The roots are compared as whole strings, so a host that only begins with the same text does
    // not pass.
    if (!LMSocialHost::IsSet() || !LMUrl::Root(url, root) || root != LMSocialHost::Base() ||
        !LMUrl::SplitPathAndQuery(url, path, query))
        return std::nullopt;
    const size_t fragment = query.find('#');
    if (fragment != std::string::npos)
        query.erase(fragment);
    std::optional<bool> answer;
    size_t start = 0;
    // The bound is inclusive so that the last piece is read too. For "a=1&termsAccepted=true", 22
    // characters long, the first piece ends at 3 and the next starts at 4; that one ends at 22,
    // start becomes 23 and the loop stops.
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        const size_t equals = pair.find('=');
        // Without "=" the substr call gives the whole piece, so a bare "termsAccepted" is matched
        // here and then refused for its empty value.
        if (pair.substr(0, equals) != "termsAccepted")
            continue;
        const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        // A second "termsAccepted" gives no answer, even if it repeats the first.
        if (answer || (value != "true" && value != "false"))
            return std::nullopt;
        answer = value == "true";
    }
    return answer;
}

}  // namespace

void LMLoginHandler::FetchUpdateNotification(const Notification& notification)
{
    const nlohmann::json& info = notification.userInfo;
    if (!info.is_object() || !info.contains("status") || LMIntValue(info["status"]) != 1)
        return;
    // A missing key gives a JSON null by default, so one is_string test covers both a missing and
    // a wrongly typed value. "waspost" must be the text "YES"; a JSON true is ignored.
    const std::string url = info.value("url", nlohmann::json()).is_string() ? info["url"].get<std::string>() : "";
    const nlohmann::json wasPost = info.value("waspost", nlohmann::json());
    if (url.empty() || !wasPost.is_string() || wasPost.get<std::string>() != "YES")
        return;
    const std::optional<bool> answer = TermsAnswerOf(url);
    if (!answer)
        return;
    if (*answer)
        TosWereAccepted();
    else
        TosWereDeclined();
}

// The cookie must carry an expiry time that lies ahead; one that lasts only for the session does
// not count as a login.
bool LMLoginHandler::HasValidLoginCookie() const
{
    if (!LMSocialHost::IsSet())
        return false;
    const double now = LMClock::Now();
    for (const HttpCookie& cookie : CookieStorage::Shared().CookiesForUrl(LMSocialHost::SocialRoot(), now))
        if (cookie.name == LMCookie::kSpringRememberMeCookie && cookie.expires && *cookie.expires > now)
            return true;
    return false;
}

void LMLoginHandler::PostUserChange(const char* status)
{
    NotificationCenter::Default().Post(kUserChange, this, {{"status", status}});
}

void LMLoginHandler::UserWasSwitched()
{
    // No achievement, offer or leaderboard buffers and no pull tab exist on
    // this platform; the historic Game Center data is not asked for (off).
    SetTosAcceptedProxy(false);
    // This starts a new period if the last one has run out, and otherwise keeps its stamp.
    SetIsFirstUiActivationToday(false);
    ResolveDataSharing();
    PostUserChange("switched");
}

void LMLoginHandler::UserWasSignedOut()
{
    SetTosAcceptedProxy(false);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->SendUpdatePlayerNotification();
    ResolveDataSharing();
    PostUserChange("signout");
}

// An HTTP error still counts as an answer from the server, so the cookie is checked then too; any
// other failure is reported as LOGIN_FAILED.
void LMLoginHandler::ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status)
{
    LoginResult result = LOGIN_FAILED;
    if (status == LMAbstractServerData::STATUS_SUCCESS || status == LMAbstractServerData::STATUS_HTTP_ERROR)
        result = HasValidLoginCookie() ? LOGIN_SUCCEEDED : LOGIN_REFUSED;
    // The form holds the user name and password, and the record stays in loginRecord_ after the
    // login, so its post data is dropped here.
    record.SetPostData(std::nullopt);
    // The completion is taken out before it is called, because it may start another login, which
    // stores a new completion in the same member. A moved-from function has no specified state,
    // hence the explicit null.
    LoginCompletion completion = std::move(loginCompletion_);
    loginCompletion_ = nullptr;
    if (completion)
        completion(result);
}

void LMLoginHandler::LoginWithUsername(const std::string& username, const std::string& password,
                                       LoginCompletion completion)
{
    if (!LMSocialHost::IsSet()) {
        LMErrorLog("%s [LMLoginHandler] no social host to log in to", kLumeretErrorPrefix);
        // The failure goes through the main queue, so the caller gets it in the same way as an
        // abandoned login does.
        MainQueue::Shared().Post([completion] {
            if (completion)
                completion(LOGIN_FAILED);
        });
        return;
    }
    LMDictionary form;
    form["j_username"] = LMValue::String(username);
    form["j_password"] = LMValue::String(password);
    // Without a session the form itself asks to be remembered, since success is later judged by
    // the remember-me cookie.
    if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
        session->AddCommonFieldsToFormModel(form);
    else
        form["_spring_security_remember_me"] = LMValue::String("true");
    // The record also remains after a finished login, but its completion is then empty and no
    // failure is posted. Clearing the delegate keeps a late answer to the old record from using up
    // the new completion.
    if (loginRecord_) {
        // A login still under way is given up.
        loginRecord_->ClearDelegate();
        if (LoginCompletion earlier = std::move(loginCompletion_))
            MainQueue::Shared().Post([earlier] { earlier(LOGIN_FAILED); });
    }
    loginCompletion_ = std::move(completion);
    // A record of no kind: its post data is the form, it is never queued,
    // cached or archived.
    loginRecord_ = std::make_shared<LMAbstractServerData>();
    loginRecord_->SetUrl(LMSocialHost::SocialRoot() + kLoginPath);
    loginRecord_->SetPostData(LMUrlStrings::UrlEncodedDictionary(form));
    LMDebugLog("[LMLoginHandler] logging in at %s", loginRecord_->Url().c_str());
    // This comes last, so the completion, URL and form are in place before an answer can arrive.
    loginRecord_->InitiatePostWithDelegate(this);
}

void LMLoginHandler::TosWereAccepted()
{
    SetTosAcceptedProxy(true);
    KickOffRetryOnCommsManagers();
}

// Without a session or a post manager this does nothing, and the flags set by its callers are
// still stored.
void LMLoginHandler::KickOffRetryOnCommsManagers()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session || !session->PostManager())
        return;
    session->PostManager()->RetryAllPosts();
    session->PostManager()->StartPosting();
}
