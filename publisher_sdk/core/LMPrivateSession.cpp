/*
 * Holds the single SDK session: who the user is, how requests are signed and which services run.
 * Init sets up reachability, analytics and the observers, then leaves the rest to
 * PostInitialisation on the main queue. SessionActivatedWithAppID stores the application's id, key
 * and theme and starts the post queue once both checks pass. Reports, headers and secrets go
 * through SignatureForValues, which mixes in that id and key, so activation has to come before
 * them. Incoming URLs are reduced to a known page before they are kept, and Game Center results
 * come back through the fetch queue's notifications.
 */
#include "LMPrivateSession.h"

#include "KeychainWrapper.h"
#include "LMAchievementBuffer.h"
#include "LMAnalyticsSession.h"
#include "LMClock.h"
#include "LMDataSharing.h"
#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMGameCenterPostManager.h"
#include "LMHttpClient.h"
#include "LMInstallBuffers.h"
#include "LMLoginHandler.h"
#include "LMSKProductInfo.h"
#include "LMSKTransactionHandler.h"
#include "LMSocialHost.h"
#include "LMTheming.h"
#include "LMUniqueId.h"
#include "LMUrlStrings.h"
#include "records/LMAnalyticData.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMDataRecords.h"
#include "records/LMDeviceToken.h"
#include "records/LMFetchManager.h"
#include "records/LMNullPost.h"
#include "records/LMUIDescription.h"

#include "platform/services/CookieStorage.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/GameServices.h"
#include "platform/services/LocationService.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewNotifications.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Guards gShared alone, not the session's own state: SharedInstance, SharedInstanceIfExists and
// ReleaseSharedInstance take it just to read or swap the pointer.
std::mutex gCreationLock;
LMPrivateSession* gShared = nullptr;

// The SDK's fixed signing texts (the server uses the same two): the first
// eleven characters long, the second six.
constexpr const char* kSigningConstantOne = "lumeretsalt";
constexpr const char* kSigningConstantTwo = "corvel";
// The texts are part of every signature, so an accidental edit would change all of them; the
// lengths are checked at compile time to catch an edit that adds or drops a character.
static_assert(sizeof("lumeretsalt") - 1 == 11 && sizeof("corvel") - 1 == 6, "signing constants");

std::string Lower(std::string text)
{
    // Works byte by byte. The cast is needed because std::tolower is undefined for a negative
    // argument, which a byte from 0x80 up would be where char is signed.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "%f": six decimals (12.5 is 12.500000).
std::string FormatSixDecimals(double value)
{
    char text[64];
    // SignedUrl signs this text and puts the same text in the URL, so a score of 1234.5 is both
    // signed and sent as 1234.500000. Another format here would change the signature too.
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// "%4.4f": the version as the headers send it (1.0 is 1.0000).
std::string FormatVersion(double value)
{
    char text[64];
    // The minimum width of 4 has no effect, since four decimals already make at least six
    // characters: 1.25 gives "1.2500".
    std::snprintf(text, sizeof(text), "%4.4f", value);
    return text;
}

std::string FirstVersionComponent()
{
    const std::string& version = DeviceInfo::Current().systemVersion;
    // Without a dot, find gives npos and the whole string is returned. Comparing the full
    // component keeps "20.1" from passing for a 2.x system: it yields "20", not "2".
    return version.substr(0, version.find('.'));
}

}  // namespace

// Sets the four matrix members and leaves any others at their defaults. A quarter turn, 1.5707964,
// gives a and d of about 0, b of 1 and c of -1; a negative angle swaps the signs of b and c.
LMAffineTransform LMAffineTransform::Rotation(float radians)
{
    LMAffineTransform transform;
    transform.a = std::cos(radians);
    transform.b = std::sin(radians);
    transform.c = -std::sin(radians);
    transform.d = std::cos(radians);
    return transform;
}

// --- creation ---------------------------------------------------------------------------------------

LMPrivateSession* LMPrivateSession::SharedInstance()
{
    // The lock is held through Init so that two callers cannot build two sessions. std::mutex is
    // not recursive, so nothing that runs inside Init may ask for the shared session; that is why
    // Init posts its last step to the main queue.
    std::lock_guard<std::mutex> guard(gCreationLock);
    if (gShared)
        return gShared;
    auto* session = new LMPrivateSession();
    // A failed Init leaves gShared null, so the caller gets null and the next call tries again
    // from the start.
    if (!session->Init()) {
        delete session;
        return nullptr;
    }
    gShared = session;
    return gShared;
}

// Never creates a session, so late callbacks can use it to find out whether there still is one.
LMPrivateSession* LMPrivateSession::SharedInstanceIfExists()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    return gShared;
}

void LMPrivateSession::ReleaseSharedInstance()
{
    LMPrivateSession* session = nullptr;
    {
        // The pointer is taken out under the lock but deleted after the lock is gone. Code reached
        // from the destructor that asks for the session then finds null instead of blocking on a
        // mutex its own thread holds.
        std::lock_guard<std::mutex> guard(gCreationLock);
        session = gShared;
        gShared = nullptr;
    }
    delete session;
}

LMPrivateSession::~LMPrivateSession()
{
    // The observers' callbacks capture this, so they are removed before the members they use are
    // destroyed. The addresses of members serve as observer keys, which lets one subscription be
    // dropped without touching the others; a new key needs its own removal here.
    NotificationCenter::Default().RemoveObserver(this);
    NotificationCenter::Default().RemoveObserver(&waitingForAddressThemeMaster_);
    NotificationCenter::Default().RemoveObserver(&dataSharing_);
    NotificationCenter::Default().RemoveObserver(&historicLeaderboardObserver_);
    NotificationCenter::Default().RemoveObserver(&historicAchievementObserver_);
    UnregisterFromGameCenterNotifications();
    dataSharing_.reset();
    achievementBuffer_.reset();
    offerBuffer_.reset();
    leaderboardBuffer_.reset();
    gcPostManager_.reset();
    postManager_.reset();
    // The analytics records hold a plain pointer to this session's analytics. It is cleared before
    // analytics_ goes, but not if another source has been set in the meantime.
    if (LMAnalyticData::SessionSource() == analytics_.get())
        LMAnalyticData::SetSessionSource(nullptr);
    analytics_.reset();
}

bool LMPrivateSession::Init()
{
    // Reachability is the one part Init cannot do without. It comes first, so a failure returns
    // before any observer is registered.
    reachability_.reset(NetworkReachability::CreateForHostName(LMSocialHost::Name()));
    if (!reachability_) {
        LMErrorLog("%s Failed to create reachability object", kLumeretErrorPrefix);
        return false;
    }
    currentDeviceOrientation_ = 0;
    // All four orientations are allowed at the start. The order matters: CurrentDeviceOrientation
    // falls back to the first entry, here 3, when the status bar reports something outside the
    // list, such as 0.
    deviceOrientationLockList_ = {3, 4, 1, 2};
    gcPlayerID_.clear();
    gcPlayerAlias_.clear();
    gcSecret_.clear();
    analytics_ = std::make_unique<LMAnalyticsSession>();
    analytics_->SetReportHandler([this] { PostAnalyticsReport(); });
    // Hands out a plain pointer, which the destructor takes back before analytics_ is destroyed.
    LMAnalyticData::SetSessionSource(analytics_.get());
    // Every result of the fetch queue, whichever name it has.
    NotificationCenter::Default().AddObserver(this, std::string(), nullptr, [this](const Notification& notification) {
        // The observer has no name filter, so it hears notifications from other senders as well;
        // comparing the object picks out the fetch queue's. The queue is looked up without being
        // created, since without one there is nothing to match.
        const LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
        if (fetchManager && notification.object == fetchManager)
            FetchUpdateNotification(notification.userInfo);
    });
    // The application's lifecycle drives the analytics session; entering the
    // background or the foreground and termination change nothing of it.
    NotificationCenter::Default().AddObserver(this, ViewNotifications::kApplicationDidBecomeActive, nullptr,
                                              [this](const Notification&) { analytics_->AnalyticsDidBecomeActive(); });
    NotificationCenter::Default().AddObserver(this, ViewNotifications::kApplicationWillResignActive, nullptr,
                                              [this](const Notification&) { analytics_->AnalyticsWillResignActive(); });
    NotificationCenter::Default().AddObserver(
        this, ViewNotifications::kApplicationSignificantTimeChange, nullptr,
        [this](const Notification&) { analytics_->AnalyticsSignificantTimeChange(); });
    // Runs after SharedInstance has stored the session and let go of the lock. The callback looks
    // the session up again instead of capturing this, so a session released before the main queue
    // gets there is not touched.
    MainQueue::Shared().Post([] {
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            session->PostInitialisation();
    });
    return true;
}

void LMPrivateSession::PostInitialisation()
{
    // A stored time is taken over as it is. If there is none, or it is not a number, the present
    // time is stored, so MinsSinceLumeretLastViewed starts near zero on a new installation.
    const LMValue lastViewed = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "lastviewedtime");
    if (lastViewed.IsNumber())
        lastViewedLumeretTimestamp_ = lastViewed.AsDouble();
    else
        UpdateLumeretLastViewedTimestamp();
    // Comes after the last-viewed time has been settled, because the session start's report pass
    // depends on it.
    analytics_->InitialiseAnalyticsDataAndBeginNewSession(true);
    // The session start's pass ran before the last-viewed time was known, so
    // the signed reports kept from an earlier run waited; they may go now.
    if (postManager_)
        postManager_->ProcessOutstandingData();
}

// --- session start ----------------------------------------------------------------------------------

bool LMPrivateSession::SessionActivatedWithAppID(const std::string& appId, LMPrivateSessionDelegate* delegate,
                                                 double version, const std::string& theme, const std::string& secretKey)
{
    // The arguments are stored before anything is checked, so that the retry for an address theme
    // can pass the stored values in again. A return of false therefore still leaves the new id,
    // version, key and delegate in place.
    delegate_ = delegate;
    // The id goes into a header of every request and into log lines: a
    // control character (a CR or LF would start a header of its own) makes
    // it no id at all.
    const bool plainId = std::none_of(appId.begin(), appId.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (!plainId)
        LMErrorLog("%s the application id holds control characters; it is refused", kLumeretErrorPrefix);
    // A refused id becomes an empty one, which ValidateSession reports as unset, so the activation
    // fails through the ordinary path. The unsigned cast in the test above lets bytes from 0x80 up
    // through; as negative chars they would count as below 0x20.
    appId_ = plainId ? appId : std::string();
    version_ = version;
    secretKey_ = secretKey;
    LMLog("*** appId %s version %f theme %s %s %s ***", appId_.c_str(), version, theme.c_str(), kSdkName, kSdkVersion);
    shouldClearFetchManagerOnStartup_ = true;

    LMTheming& theming = LMTheming::SharedInstance();
    currentTheme_ = theming.SetCurrentTheme(theme);

    LMError error;
    // The session is checked first, and the theme is not looked at if that fails, so error
    // describes the first problem found.
    if (!ValidateSession(&error) || !theming.ValidateTheme(&error)) {
        LMErrorLog("%s Session activation failed - %s", kLumeretErrorPrefix, error.localizedDescription.c_str());
        sessionStarted_ = false;
        // An address theme's master description may still be on its way:
        // the start is tried again when it arrives.
        if (theming.CurrentThemeIsHttp() && theming.IsFetching("master.ltd") && !waitingForAddressThemeMaster_) {
            // Serves as the flag that keeps a second failed start from adding a second observer,
            // and its address is the key under which that observer is removed.
            waitingForAddressThemeMaster_ = true;
            NotificationCenter::Default().AddObserver(
                &waitingForAddressThemeMaster_, LMTheming::kFileFetchedNotification, nullptr,
                [this, theme](const Notification& notification) {
                    // The theme announces its other files under the same notification name, so the
                    // path is compared before the start is tried again.
                    if (!waitingForAddressThemeMaster_ || notification.userInfo.value("path", "") != "master.ltd")
                        return;
                    waitingForAddressThemeMaster_ = false;
                    NotificationCenter::Default().RemoveObserver(&waitingForAddressThemeMaster_);
                    SessionActivatedWithAppID(appId_, delegate_, version_, theme, secretKey_);
                });
        }
        return false;
    }

    LMDataStore& store = LMDataStore::SharedInstance();
    // Written once per data store: a later activation finds the value and leaves the file alone.
    if (LMDictionaryGet(store.Dictionary(), "firstrun").IsNil()) {
        store.Dictionary()["firstrun"] = LMValue::String("YES");
        store.WriteToFile();
    }
    // Reached after both checks have passed, so a refused activation does not start posting.
    // PostDeviceToken can start the same manager earlier.
    StartPostManager();
    store.SetAppInstallDate();
    sessionStarted_ = true;
    return true;
}

// Creates the manager on first use and starts posting on each call, so it may be called again at
// any time. Other methods test postManager_ for null because they can run before this one.
void LMPrivateSession::StartPostManager()
{
    if (!postManager_)
        postManager_ = std::make_unique<LMAsyncPostManager>();
    postManager_->StartPosting();
}

// Acts on finished fetches, those with status 1. The record is looked up by its URL in the fetch
// queue, and if it is a page whose cache control asks for fresh player data, kUpdatePlayerInfo is
// posted. An unknown URL or another kind of record makes the cast null and is ignored.
void LMPrivateSession::FetchUpdateNotification(const nlohmann::json& userInfo)
{
    if (!userInfo.is_object() || !userInfo.contains("status") || !userInfo.contains("url") ||
        !userInfo["url"].is_string())
        return;
    if (LMIntValue(userInfo["status"]) != 1)
        return;
    const LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
    if (!fetchManager)
        return;
    const auto page =
        std::dynamic_pointer_cast<LMUIDescription>(fetchManager->ServerDataForURL(userInfo["url"].get<std::string>()));
    if (page && page->IsCacheControlUpdatePlayerData())
        SendUpdatePlayerNotification();
}

// Reports the first thing missing: code 1 for the application id, code 2 for the theme. The error
// pointer may be null when the caller wants just the answer.
bool LMPrivateSession::ValidateSession(LMError* error) const
{
    if (appId_.empty()) {
        if (error)
            *error = LMError::Make("LumeretSession", 1, "The application ID is unset");
        return false;
    }
    if (currentTheme_.empty()) {
        if (error)
            *error = LMError::Make("LumeretSession", 2, "The theme is not setup");
        return false;
    }
    return true;
}

// --- identity, headers and signatures ---------------------------------------------------------------

std::optional<std::string> LMPrivateSession::UserID() const
{
#ifdef LUMERET_TEST_OVERRIDES
    const LMValue spoofed = LMDataStore::SharedInstance().SpoofUserId();
    if (spoofed.IsString())
        return spoofed.AsString();
#endif
    // An id object with empty text counts as no user, so Identity moves on to the next source and
    // no empty header is sent.
    if (!userUID_ || userUID_->Uid().empty())
        return std::nullopt;
    return userUID_->Uid();
}

std::optional<std::string> LMPrivateSession::UUID() const
{
    if (!LMDataStore::SharedInstance().UUIDEnabled())
        return std::nullopt;
    std::optional<std::string> uuid;
    // The shared UUID is used once the sharing has been resolved; until then there is none, even
    // if the setting is on. An empty shared value also counts as none.
    if (dataSharing_ && dataSharing_->IsUpdated()) {
        const std::string shared = dataSharing_->Uuid();
        if (!shared.empty())
            uuid = shared;
    }
#ifdef LUMERET_TEST_OVERRIDES
    const LMValue spoofed = LMDataStore::SharedInstance().SpoofUUID();
    if (spoofed.IsString())
        uuid = spoofed.AsString();
#endif
    return uuid;
}

// Takes the first that exists of user id, UUID and UDID, or an empty string. The result goes into
// SessionSecret and the Game Center secret, so changing this order changes both for a device that
// has more than one of them.
std::string LMPrivateSession::Identity() const
{
    if (const auto user = UserID())
        return *user;
    if (const auto uuid = UUID())
        return *uuid;
    if (const auto udid = UDID())
        return *udid;
    return std::string();
}

std::string LMPrivateSession::HexHashForString(const std::string& text)
{
    // The hashed length ends at the first NUL, so two texts that differ just after an embedded NUL
    // have the same hash.
    const size_t length = std::strlen(text.c_str());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Failure gives an empty string. Otherwise the 16 digest bytes become 32 upper-case digits,
    // two for each byte: 0x0A is written "0A", keeping its leading zero.
    if (EVP_Digest(text.data(), length, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength != 16)
        return std::string();
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < digestLength; ++i) {
        std::snprintf(pair, sizeof(pair), "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string LMPrivateSession::SignatureForValues(const std::string& values) const
{
    // The text is lower-cased before hashing and the digits after it, so letter case makes no
    // difference: "ABC" and "abc" sign alike under the same id and key. The order of the parts is
    // fixed, as another order would give another hash.
    return Lower(HexHashForString(Lower(values + appId_ + secretKey_ + kSigningConstantOne + kSigningConstantTwo)));
}

// Computed on the first call and then kept. An empty secret_ means not yet computed, and that is
// how ClearDataForUniqueIDChangeAndClearCloudStores has it worked out again for a new identity.
const std::string& LMPrivateSession::SessionSecret()
{
    if (secret_.empty())
        secret_ = SignatureForValues(Identity());
    return secret_;
}

// Identity values that are absent leave their header out instead of sending it empty. The secret
// header is set in any case and is built from Identity, so it stands for the first identity found,
// even though several may be listed beside it.
void LMPrivateSession::AddHeadersToURLRequest(LMHttpRequest& request)
{
    if (!appId_.empty())
        request.SetHeader("x-lumeret-appid", appId_);
    if (const auto uuid = UUID())
        request.SetHeader("x-lumeret-uuid", *uuid);
    if (const auto udid = UDID())
        request.SetHeader("x-lumeret-udid", *udid);
    if (const auto user = UserID())
        request.SetHeader("x-lumeret-userid", *user);
    request.SetHeader("x-lumeret-uname", DeviceInfo::Current().MachineName());
    request.SetHeader("x-lumeret-secret", SessionSecret());
    request.SetHeader("x-lumeret-appversion", FormatVersion(version_));
    request.SetHeader("x-lumeret-sdkname", kSdkName);
    request.SetHeader("x-lumeret-lumeretversion", kSdkVersion);
    // The three Game Center headers go together or not at all. The alias is display text and is
    // escaped for use in a header; the id and its secret are sent unchanged.
    if (IsGameCenterSupportEnabled() && !gcPlayerID_.empty()) {
        request.SetHeader("x-lumeret-gcid", gcPlayerID_);
        request.SetHeader("x-lumeret-gcalias", LMUrlStrings::EscapeUrlText(gcPlayerAlias_));
        request.SetHeader("x-lumeret-gcsecret", gcSecret_);
    }
    if (LMTheming* theming = LMTheming::SharedInstanceIfExists()) {
        const std::optional<std::string> caps = theming->ThemeCapsString();
        if (caps && !caps->empty())
            request.SetHeader("x-lumeret-themecaps", *caps);
    }
    // Without a reachability object the connection is reported as "none", the same as an
    // unreachable host.
    const int status = reachability_ ? reachability_->CurrentStatus() : NetworkReachability::NOT_REACHABLE;
    request.SetHeader("x-lumeret-connection", status == NetworkReachability::REACHABLE_VIA_WWAN   ? "cell"
                                              : status == NetworkReachability::REACHABLE_VIA_WIFI ? "wifi"
                                                                                                  : "none");
}

// Reuses the id kept in the data store, or makes a new one and writes the file straight away so
// that the next launch finds the same user. A stored value of another type gives a null cast and
// is replaced.
void LMPrivateSession::InitialiseUserIdUsingDataStore()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    const auto existing = LMDictionaryGet(store.Dictionary(), "userid").ObjectAs<LMUniqueId>();
    if (existing) {
        userUID_ = existing;
        return;
    }
    userUID_ = std::make_shared<LMUniqueId>();
    store.Dictionary()["userid"] = LMValue::Object(userUID_);
    store.WriteToFile();
}

// The keychain counterpart of the data-store variant: an existing id is taken over, otherwise a
// new one is stored. The access group decides which keychain items are seen, so the same group has
// to be given each time to find the same id.
void LMPrivateSession::InitialiseUserIdUsingKeychain(Keychain& keychain, const std::string& accessGroup)
{
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "uniqueid", accessGroup);
    if (const auto existing = wrapper.MyObjectForKey("userid").ObjectAs<LMUniqueId>()) {
        userUID_ = existing;
        return;
    }
    CreateNewUserIdUsingKeychainWrapper(wrapper);
}

// Unlike InitialiseUserIdUsingKeychain, this does not look for an existing id: the stored one is
// replaced and the user becomes a new one.
void LMPrivateSession::CreateNewUserIdUsingKeychain(Keychain& keychain, const std::string& accessGroup)
{
    KeychainWrapper wrapper(keychain, KeychainWrapper::kSdkAccount, "uniqueid", accessGroup);
    CreateNewUserIdUsingKeychainWrapper(wrapper);
}

void LMPrivateSession::CreateNewUserIdUsingKeychainWrapper(KeychainWrapper& wrapper)
{
    userUID_ = std::make_shared<LMUniqueId>();
    wrapper.MySetObjectForKey(LMValue::Object(userUID_), "userid");
}

void LMPrivateSession::ClearDataForUniqueIDChangeAndClearCloudStores(bool deleteCookies)
{
    // Both secrets are derived from Identity and are stale once it changes. The session secret is
    // recomputed when next asked for, the Game Center one at once.
    secret_.clear();
    UpdateSecretForGameCenterPlayerId();
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    // Fetching is stopped before the records are cleared, so that no fetch is still working on
    // data being removed.
    fetchManager.StopFetching();
    fetchManager.ClearDataWithCompleteClean(true);
    LMLoginHandler::SharedInstance().SetIsFirstUiActivationToday(true);
    // The spoof settings ask for the cookies to go as well, since a login belongs to the former
    // identity; switching the UDID or UUID on or off keeps them. Without a social host there is no
    // domain to match.
    if (!deleteCookies || !LMSocialHost::IsSet())
        return;
    CookieStorage& cookies = CookieStorage::Shared();
    // Removes login cookies whose domain equals the social host's name exactly; cookies with other
    // names or domains stay in the shared storage.
    for (const HttpCookie& cookie : cookies.Cookies(LMClock::Now()))
        if (LMCookie::IsLoginCookieName(cookie.name) && cookie.domain == LMSocialHost::Name())
            cookies.DeleteCookie(cookie);
}

// --- identity sharing ------------------------------------------------------------------------------

void LMPrivateSession::AttachDataSharing(const std::vector<std::string>& storeClassNames)
{
    // The key is the address of the member, not of the object it holds, so it stays the same when
    // the object is replaced and this call finds the subscription of the previous one.
    NotificationCenter::Default().RemoveObserver(&dataSharing_);
    dataSharing_ = std::make_unique<LMDataSharing>(storeClassNames);
    // Filtered on the new object, so an update from some other sharing object does not start the
    // queues.
    NotificationCenter::Default().AddObserver(&dataSharing_, LMDataSharing::kUpdated, dataSharing_.get(),
                                              [this](const Notification&) { DataSharingUpdated(); });
}

// Starts fetching and posting once the shared identity is known; requests sent earlier would lack
// the shared UUID. Before the first activation there is no post manager, and just the fetch queue
// starts.
void LMPrivateSession::DataSharingUpdated()
{
    if (!IsReadyForNetworkTransfers())
        return;
    LMFetchManager::SharedInstance().StartFetching();
    if (postManager_)
        postManager_->StartPosting();
}

bool LMPrivateSession::IsUserSignedIn() const
{
    return LMLoginHandler::SharedInstance().IsUserLoggedIn();
}

void LMPrivateSession::TEST_lumeretPrintSessionCookies() const
{
    const std::vector<HttpCookie> cookies = CookieStorage::Shared().CookiesForUrl(SocialRoot(), LMClock::Now());
    if (cookies.empty()) {
        LMLog("--------------> No cookies found");
        return;
    }
    for (const HttpCookie& cookie : cookies) {
        nlohmann::json properties = cookie.Properties();
        // The value is taken out before logging, because a login cookie's value is what identifies
        // the session to the server.
        properties.erase("Value");
        LMLog("---> Cookie %p properties %s", static_cast<const void*>(&cookie), properties.dump().c_str());
    }
}

// A session without attached sharing has nothing to wait for and is ready at once; with sharing it
// is ready after the first update.
bool LMPrivateSession::IsReadyForNetworkTransfers() const
{
    return !dataSharing_ || dataSharing_->IsUpdated();
}

// --- push notifications and incoming URLs --------------------------------------------------------

void LMPrivateSession::PostDeviceToken(const std::optional<std::string>& token, bool success)
{
    // A device token may arrive before the session is activated, so the post manager is created
    // here if need be.
    StartPostManager();
    std::optional<std::string> sent = token;
    std::string url;
    // Both a token and success are needed. In any other case the "off" address is used and the
    // token dropped, so a token that comes with success false is not sent.
    if (token && success) {
        url = LMSocialHost::PushRoot() + "apns_device_token.apns";
        LMDebugLog("[LMPrivateSession] posting for push with url %s", url.c_str());
    } else {
        url = LMSocialHost::PushRoot() + "apns_off.apns";
        LMDebugLog("[LMPrivateSession] posting for push turned off with %s", url.c_str());
        sent.reset();
    }
    auto record = std::make_shared<LMDeviceToken>(sent);
    record->SetUrl(url);
    if (postManager_)
        postManager_->ScheduleDataForPost(record);
}

namespace {

// The pages an incoming URL or a push "href" may open: the page names of
// the social root and the query parameters each may carry.
struct IncomingPage {
    const char* name;
    const char* tab;
    const char* activationType;
};
// A page without an activation type is shown in a notice but opens nothing.
constexpr IncomingPage kIncomingPages[] = {
    {"specific_challenge.luid", "challengestab", "CHALLENGES_PENDINGURL"},
    {"leaderboard_global.luid", "leaderboardtab", "LEADERBOARDS_PENDINGURL"},
    {"challenge_results.luid", "challengestab", ""},
};

// "%XX" sequences and "+" (a space) decoded; false for a broken sequence.
bool PercentDecode(const std::string& text, std::string& decoded)
{
    // Turns "a%2Fb+c" into "a/b c". When the result is false, decoded holds what came before the
    // broken sequence, so callers must not use it.
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%') {
            // Two characters must follow the "%": for "%4" at the end, i + 2 equals the size and
            // the text is refused. Testing both digits first also means that std::stoi below
            // cannot throw.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return true;
}

// Every byte but the unreserved ones as "%XX": a value cannot end the
// parameter, start another or leave the query.
std::string EscapeQueryValue(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            escaped += c;
        } else {
            escaped += '%';
            // The high four bits pick the first digit and the low four the second: 0x2F gives 2
            // and 15, "%2F". The unsigned copy keeps the index between 0 and 15 for bytes from
            // 0x80 up, which as negative chars would index before the table.
            escaped += kHex[u >> 4];
            escaped += kHex[u & 15];
        }
    }
    return escaped;
}

const IncomingPage* FindIncomingPage(const std::string& name)
{
    // An exact comparison, case included, against the fixed table; a name that differs in any way
    // gives null, and the caller refuses the text.
    for (const IncomingPage& page : kIncomingPages)
        if (name == page.name)
            return &page;
    return nullptr;
}

}  // namespace

std::optional<LMIncomingPage> LMPrivateSession::IncomingPageFromText(const std::string& text)
{
    if (text.size() < 2 || text.size() > kMaxIncomingUrlBytes)
        return std::nullopt;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Allows the visible ASCII characters 0x21 to 0x7E. Spaces, control characters and bytes
        // outside ASCII have to arrive percent-encoded, or the whole text is refused.
        if (u < 0x21 || u >= 0x7f)
            return std::nullopt;
    }
    // The page name: the text after the last "/" before the query (a URL of
    // the application's scheme, a social-root URL or a bare href alike).
    std::string rest = text;
    // The fragment goes first because a "?" behind the "#" belongs to the fragment and must not be
    // taken for the start of a query.
    const size_t fragment = rest.find('#');
    if (fragment != std::string::npos)
        rest.erase(fragment);
    std::string query;
    // The query is cut off before the last "/" is searched for; otherwise a slash inside a
    // parameter's value would decide the page name.
    const size_t question = rest.find('?');
    if (question != std::string::npos) {
        query = rest.substr(question + 1);
        rest.erase(question);
    }
    // A colon marks a scheme when it stands ahead of the first "/", or when there is no "/" at
    // all. In "a/b:c" it is part of the path, while "javascript:x" is read as a scheme and then
    // refused, because "://" does not follow.
    const size_t colon = rest.find(':');
    if (colon != std::string::npos && colon < rest.find_first_of("/?#")) {
        // A scheme: "name://" only (no "javascript:" and the like), and of
        // the web schemes only the social host's own pages.
        const std::string scheme = rest.substr(0, colon);
        // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "."; an
        // empty one, as in "://x", is refused.
        bool plainScheme = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0]));
        for (const char c : scheme)
            plainScheme =
                plainScheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        if (!plainScheme || rest.compare(colon, 3, "://") != 0)
            return std::nullopt;
        std::string root;
        const bool web = scheme == "http" || scheme == "https";
        if (web && !(LMUrl::Root(rest, root) && LMSocialHost::IsSet() && root == LMSocialHost::Base()))
            return std::nullopt;
    }
    const size_t slash = rest.rfind('/');
    // A bare href without a slash is itself the name. A text that ends in "/" gives an empty name,
    // which no table entry matches.
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    const IncomingPage* page = FindIncomingPage(name);
    if (!page)
        return std::nullopt;
    // Refuses a path with ".." in it, even though the last part names a known page.
    if (slash != std::string::npos && rest.find("..") != std::string::npos)
        return std::nullopt;
    LMIncomingPage incoming;
    incoming.page = page->name;
    incoming.tab = page->tab;
    incoming.activationType = page->activationType;
    // Parameters with plain names; values percent-decoded here and escaped
    // again in PageUrl. A value that does not decode refuses the text.
    size_t start = 0;
    while (!query.empty() && start <= query.size()) {
        // For "a=1&b=2" the first pass ends at 3 and moves start to 4; the second finds no "&",
        // ends at the size, 7, and moves start to 8, which ends the loop. A trailing "&" makes one
        // more empty pair, whose empty key is dropped below.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        const size_t equals = pair.find('=');
        // Without "=" the whole pair is the key and its value is empty.
        const std::string key = pair.substr(0, equals);
        std::string value;
        if (equals != std::string::npos && !PercentDecode(pair.substr(equals + 1), value))
            return std::nullopt;
        // Keys are 1 to 64 letters, digits or underscores. Others are skipped without refusing the
        // text, because PageUrl writes keys unescaped; a key that appears twice keeps its last
        // value.
        bool plainKey = !key.empty() && key.size() <= 64;
        for (const char c : key)
            plainKey = plainKey && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (plainKey)
            incoming.query[key] = value;
    }
    return incoming;
}

std::string LMIncomingPage::PageUrl() const
{
    // Built from the social root and the page name, so the host and path of the incoming text are
    // not carried over. A parameter id with the value "a b" is added as "?id=a%20b", and further
    // ones follow with "&".
    std::string url = LMSocialHost::SocialRoot() + page;
    char separator = '?';
    for (const auto& [key, value] : query) {
        url += separator + key + "=" + EscapeQueryValue(value);
        separator = '&';
    }
    return url;
}

// Returns whether the launch options held a notification or a URL, not whether a page was
// accepted: a notification without a usable href still counts as taken.
bool LMPrivateSession::ApplicationDidFinishLaunchingWithOptions(const nlohmann::json& options)
{
    LMDebugLog("[LMPrivateSession] didFinishLaunchingWithOptions 02: %s", options.is_null() ? "(null)" : "(options)");
    bool taken = false;
    if (!options.is_object())
        return false;
    const auto remote = options.find("UIApplicationLaunchOptionsRemoteNotificationKey");
    if (remote != options.end()) {
        // The new notification replaces whatever was pending, even if it brings no href of its
        // own.
        pendingIncomingUrlString_.reset();
        if (remote->is_object()) {
            const auto href = remote->find("href");
            if (href != remote->end() && href->is_string())
                SetPendingIncomingUrl(href->get<std::string>());
        }
        taken = true;
    }
    const auto url = options.find("UIApplicationLaunchOptionsURLKey");
    if (url != options.end() && url->is_string()) {
        // Handled after the notification, so with both present the URL wins; if it names no known
        // page, the notification's href is dropped as well.
        SetPendingIncomingUrl(url->get<std::string>());
        taken = true;
    }
    return taken;
}

bool LMPrivateSession::ApplicationHandleOpenURL(const std::optional<std::string>& url)
{
    if (!url)
        return false;
    // Logs the length and not the URL, whose query may carry the user's data.
    LMDebugLog("[LMPrivateSession] handleOpenURL: (url of %zu bytes)", url->size());
    // The answer is true even if the URL is then refused as a page: the call has been handled
    // either way.
    SetPendingIncomingUrl(*url);
    return true;
}

void LMPrivateSession::SetPendingIncomingUrl(const std::string& text)
{
    // Only a known page is kept; anything else is refused here, before it
    // can reach a page URL.
    if (!IncomingPageFromText(text)) {
        LMErrorLog("%s [LMPrivateSession] an incoming URL that names no page of the SDK is refused",
                   kLumeretErrorPrefix);
        // A refused URL also clears an earlier one, so an old page does not open in its place.
        pendingIncomingUrlString_.reset();
        return;
    }
    pendingIncomingUrlString_ = text;
}

// True as long as a page waits, including one that opens nothing, which
// ActivateLumeretUIFromPendingUrl leaves in place.
bool LMPrivateSession::AppWasStartedFromPendingUrl() const
{
    return pendingIncomingUrlString_ && pendingIncomingUrlString_->size() > 1;
}

std::optional<LMIncomingPage> LMPrivateSession::ActivateLumeretUIFromPendingUrl()
{
    if (!AppWasStartedFromPendingUrl())
        return std::nullopt;
    // The text is kept and parsed again here, so a web URL is checked against the social host as
    // it is set now, not as it was when the URL came in.
    std::optional<LMIncomingPage> page = IncomingPageFromText(*pendingIncomingUrlString_);
    // A page that opens nothing stays pending.
    if (!page || page->activationType.empty())
        return std::nullopt;
    // Logs the activation type, such as LEADERBOARDS_PENDINGURL, before the pending URL is
    // cleared, so a page is logged and opened once.
    LMDataStore::SharedInstance().LogUsageDataForUiActivatedWithType(LMValue::String(page->activationType));
    // The main interface consumes the pending URL as it opens.
    pendingIncomingUrlString_.reset();
    LMDebugLog("[LMPrivateSession] opening %s on the tab %s", page->page.c_str(), page->tab.c_str());
    return page;
}

// Two outcomes. With the interface open, the notice needs both a known page and a text alert;
// without either, the default notice is returned, and the caller tells by shown. With the
// interface closed, a fixed text is shown whatever the payload holds.
LMRemoteNotice LMPrivateSession::ApplicationDidReceiveRemoteNotification(const nlohmann::json& payload)
{
    LMDebugLog("[LMPrivateSession] didReceiveRemoteNotification (payload)");
    LMRemoteNotice notice;
    std::optional<std::string> href;
    if (payload.is_object()) {
        const auto found = payload.find("href");
        if (found != payload.end() && found->is_string())
            href = found->get<std::string>();
    }
    std::optional<LMIncomingPage> page;
    if (href) {
        page = IncomingPageFromText(*href);
        if (!page)
            LMErrorLog("%s [LMPrivateSession] a push href that names no page of the SDK is refused",
                       kLumeretErrorPrefix);
    }
    if (rootViewController_) {
        // The open interface shows the notice on its challenges tab.
        std::optional<std::string> alert;
        const auto aps = payload.is_object() ? payload.find("aps") : payload.end();
        if (payload.is_object() && aps != payload.end() && aps->is_object()) {
            // The alert is used when it is plain text; in the object form it is ignored, and then
            // no notice is shown in the open interface.
            const auto text = aps->find("alert");
            if (text != aps->end() && text->is_string())
                alert = text->get<std::string>();
        }
        if (page && alert) {
            notice.shown = true;
            notice.inInterface = true;
            notice.body = *alert;
            notice.pageUrl = page->PageUrl();
            notice.tab = "challengestab";
        }
        return notice;
    }
    notice.shown = true;
    // A missing or refused href falls to the plain challenge title, since page is tested before
    // its name is compared.
    notice.title = page && page->page == "challenge_results.luid" ? "Incoming Challenge Result" : "Incoming Challenge";
    notice.body = "Please open Lumeret for more information";
    return notice;
}

std::string LMPrivateSession::UrlEncodedDictionary(const LMDictionary& dictionary) const
{
    return LMUrlStrings::UrlEncodedDictionary(dictionary);
}

std::optional<std::map<std::string, std::string>>
LMPrivateSession::ParamDictionaryFromUrlString(const std::string& text) const
{
    return LMUrlStrings::ParamDictionaryFromUrlString(text);
}

void LMPrivateSession::AddCommonFieldsToFormModel(LMDictionary& form) const
{
    // Both coordinates are sent or neither: without a location the fields stay in the form with
    // the text "unavailable" in place of numbers.
    if (const std::optional<LocationPosition> location = FormLocation()) {
        form["lumeret-latitude"] = LMValue::Double(location->latitude);
        form["lumeret-longitude"] = LMValue::Double(location->longitude);
    } else {
        form["lumeret-latitude"] = LMValue::String("unavailable");
        form["lumeret-longitude"] = LMValue::String("unavailable");
    }
    // Asks the server for a remember-me cookie. LMLoginHandler::HasValidLoginCookie looks for that
    // cookie, so without this field a login would not be remembered.
    form["_spring_security_remember_me"] = LMValue::String("true");
}

// --- location -----------------------------------------------------------------------------------------

void LMPrivateSession::StartLocationManager()
{
    // The manager is created once and then reused. Its callback rounds the position before storing
    // it, so the exact one is not kept in the session.
    if (!locationManager_)
        locationManager_ =
            std::make_unique<LocationManager>(kLocationAccuracyMetres, [this](const LocationPosition& position) {
                // Kept no finer than the forms send it.
                currentLocation_ =
                    LocationPosition{RoundToFormDecimals(position.latitude), RoundToFormDecimals(position.longitude)};
            });
    locationManager_->StartUpdatingLocation();
}

void LMPrivateSession::StopLocationManager()
{
    // The manager and the last position are kept, so FormLocation goes on returning that position
    // after updates have stopped, as long as location services are enabled.
    if (locationManager_)
        locationManager_->StopUpdatingLocation();
}

// False until StartLocationManager has been called for the first time, even if the device has
// location services switched on.
bool LMPrivateSession::LocationServicesAvailable() const
{
    return locationManager_ && LocationService::LocationServicesEnabled();
}

std::optional<LocationPosition> LMPrivateSession::FormLocation() const
{
    if (!LocationServicesAvailable() || !currentLocation_)
        return std::nullopt;
    return currentLocation_;
}

double LMPrivateSession::RoundToFormDecimals(double degrees)
{
    // Two decimals of a degree: 1.1 km of latitude, less of longitude away from the equator.
    static_assert(kLocationDecimals == 2);
    // 51.4779 becomes 5147.79, then 5148, then 51.48. A small negative such as -0.004 rounds to
    // negative zero, which the next line turns into plain 0.0 because the two compare equal.
    const double rounded = std::round(degrees * 100.0) / 100.0;
    return rounded == 0.0 ? 0.0 : rounded;  // no "-0"
}

// --- signed reports ---------------------------------------------------------------------------------

std::string LMPrivateSession::SocialRoot() const
{
    return LMSocialHost::SocialRoot();
}

std::string LMPrivateSession::EscapeReportId(const std::string& id)
{
    return LMUrlStrings::EscapeQueryComponent(id);
}

// The value goes into the URL unescaped, so callers must pass text that needs no escaping. The
// three callers pass "1", "0" or a number with six decimals.
std::string LMPrivateSession::SignedUrl(const char* path, const char* idName, const char* valueName,
                                        const std::string& id, const std::string& value) const
{
    // The id is not signed; the value is, as it stands in the URL. The id is
    // escaped so that "&", "=" or a space in it stays part of the id.
    return SocialRoot() + path + "?" + idName + "=" + EscapeReportId(id) + "&" + valueName + "=" + value +
           "&sig=" + SignatureForValues(value);
}

// True means the report is in the post queue, not that it has been delivered. Before the post
// manager exists nothing is queued and the caller gets false.
bool LMPrivateSession::PostInstallReport(const std::string& offerId)
{
    if (!postManager_)
        return false;
    const std::string url = SocialRoot() + "post_app_install?offerID=" + EscapeReportId(offerId) +
                            "&value=1&sig=" + SignatureForValues("1");
    postManager_->ScheduleDataForPost(std::make_shared<LMNullPost>(url));
    return true;
}

std::string LMPrivateSession::AchievementReportUrl(const std::string& achievementId, bool obtained) const
{
    const std::string value = obtained ? "1" : "0";
    return SignedUrl("achievement_obtained", "achievementID", "value", achievementId, value);
}

std::string LMPrivateSession::LeaderboardReportUrl(const std::string& leaderboardId, double value) const
{
    const std::string text = FormatSixDecimals(value);
    return SignedUrl("leaderboard_score_obtained", "leaderboardID", "value", leaderboardId, text);
}

std::string LMPrivateSession::ChallengeResultUrl(const std::string& challengeId, double result) const
{
    const std::string text = FormatSixDecimals(result);
    return SignedUrl("challenge_result", "challengeID", "result", challengeId, text);
}

std::string LMPrivateSession::ABConfigurationRequestUrl() const
{
    // There is no value to sign here, so the signature depends on the application id, the key and
    // the two constants alone.
    return SocialRoot() + "abconfigurations/request?sig=" + SignatureForValues(std::string());
}

// Covers the player id and the identity together and has to be run again when either changes: the
// Game Center login does so for the player, the identity change for the other part. Without a
// player there is no secret.
void LMPrivateSession::UpdateSecretForGameCenterPlayerId()
{
    gcSecret_ = gcPlayerID_.empty() ? std::string() : SignatureForValues(gcPlayerID_ + Identity());
}

bool LMPrivateSession::IsGameCenterSupportEnabled() const
{
    // Game Center is off unless the setting holds the text "YES"; a setting that was never made
    // counts as off. Callers test this before they use gameServices_.
    return IsGameCenterAvailableOnDevice() && ValueForWorkaroundSetting(SETTING_GAME_CENTER).IsString("YES");
}

// The completion runs before this method returns. With Game Center support off it is not called at
// all, so a caller must not wait for it without checking the setting.
void LMPrivateSession::AuthenticateLocalPlayerWithCompletionHandler(
    const std::function<void(const std::optional<LMError>&)>& done)
{
    if (!IsGameCenterSupportEnabled())
        return;
    // Started before signing in, so that the authentication change below finds a manager whose
    // user-less records can be given to the player.
    StartGameCenterPostManager();
    if (gameServices_->IsAuthenticated()) {
        if (done)
            done(std::nullopt);
        return;
    }
    int code = 0;
    std::string text;
    const bool signedIn = gameServices_->Authenticate(code, text);
    // Called whether or not the sign-in worked: success takes over the player, failure clears the
    // one known so far. It runs ahead of the completion, which therefore sees the updated state.
    DoGameCenterLocalPlayerAuthenticationChanged();
    if (done)
        done(signedIn ? std::nullopt : std::optional<LMError>(LMError::Make("GKErrorDomain", code, text)));
}

bool LMPrivateSession::IsLocalPlayerAuthenticated() const
{
    return IsGameCenterSupportEnabled() && gameServices_->IsAuthenticated();
}

std::optional<std::string> LMPrivateSession::GetGameCenterLocalPlayerID() const
{
    if (!IsLocalPlayerAuthenticated())
        return std::nullopt;
    return std::string(gameServices_->GetPlayerId());
}

std::optional<std::string> LMPrivateSession::GetGameCenterLocalPlayerAlias() const
{
    if (!IsLocalPlayerAuthenticated())
        return std::nullopt;
    return std::string("Player");
}

bool LMPrivateSession::IsGameCenterLocalPlayerUnderAge() const
{
    return !IsGameCenterSupportEnabled();
}

void LMPrivateSession::RegisterForGameCenterNotifications()
{
    // The flag keeps a second call from registering the callbacks twice. Both observers use its
    // address as their key, so one removal drops the pair.
    if (!IsGameCenterAvailableOnDevice() || followsGameCenter_)
        return;
    followsGameCenter_ = true;
    NotificationCenter::Default().AddObserver(&followsGameCenter_, GameServices::kPlayerDidChange, nullptr,
                                              [this](const Notification&) { DoGameCenterLocalPlayerChanged(); });
    NotificationCenter::Default().AddObserver(
        &followsGameCenter_, GameServices::kAuthenticationDidChange, nullptr,
        [this](const Notification&) { DoGameCenterLocalPlayerAuthenticationChanged(); });
}

void LMPrivateSession::UnregisterFromGameCenterNotifications()
{
    // Needs no earlier registration, which lets the destructor call it in any state.
    NotificationCenter::Default().RemoveObserver(&followsGameCenter_);
    followsGameCenter_ = false;
}

void LMPrivateSession::DoGameCenterLocalPlayerChanged()
{
    RequestHistoricLeaderboardAndAchievementData();
}

void LMPrivateSession::DoGameCenterLocalPlayerAuthenticationChanged()
{
    if (IsLocalPlayerAuthenticated()) {
        // The optional can be dereferenced because authentication was tested just above. The login
        // comes first, so the player id is set by the time queued records without a user are
        // converted.
        HandleGameCenterUserLoginWithID(*GetGameCenterLocalPlayerID(), GetGameCenterLocalPlayerAlias().value_or(""));
        if (gcPostManager_)
            gcPostManager_->ConvertNullUserDataToUseCurrentGameCenterUser();
    } else {
        HandleGameCenterUserLogout();
    }
}

void LMPrivateSession::HandleGameCenterUserLoginWithID(const std::string& playerId, const std::string& alias)
{
    // A repeated notification for the same player changes nothing, so its secret is not computed
    // again.
    if (playerId == gcPlayerID_)
        return;
    gcPlayerID_ = playerId;
    gcPlayerAlias_ = alias;
    UpdateSecretForGameCenterPlayerId();
}

void LMPrivateSession::HandleGameCenterUserLogout()
{
    if (gcPlayerID_.empty())
        return;
    gcPlayerID_.clear();
    gcPlayerAlias_.clear();
    gcSecret_.clear();
}

bool LMPrivateSession::PostAchievement(const std::string& achievementId, bool obtained, const std::string& description,
                                       bool alwaysPopup, const std::string& gameCenterId)
{
    if (obtained)
        LMDataStore::SharedInstance().RemoveTextForToken(gameCenterId);
    // The buffer is created by SetupBuffers; before that the achievement is not posted and the
    // caller gets false.
    if (!achievementBuffer_)
        return false;
    return achievementBuffer_->PostAchievement(achievementId, obtained, description, alwaysPopup, gameCenterId);
}

void LMPrivateSession::PostAchievementProgress(const std::string& achievementId, const std::string& gameCenterId,
                                               double percentComplete, const std::string& description)
{
    // Exactly 100 is posted as an obtained achievement through PostAchievement. Anything else,
    // 99.9 included, is progress: it goes to Game Center alone and needs support switched on and a
    // Game Center id.
    if (percentComplete == 100.0)
        PostAchievement(achievementId, true, description, false, gameCenterId);
    else if (achievementBuffer_ && IsGameCenterSupportEnabled() && !gameCenterId.empty())
        achievementBuffer_->DoPostGameCenterAchievementProgress(percentComplete, gameCenterId);
    LMDataStore::SharedInstance().SetTextForToken(description, achievementId);
}

void LMPrivateSession::PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                             const std::string& gameCenterLeaderboardId, bool isTimeBased)
{
    // Before SetupBuffers has run, the result is dropped without a sign to the caller.
    if (achievementBuffer_)
        achievementBuffer_->PostLeaderboardResult(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId,
                                                  isTimeBased);
}

// Allows one sync an hour. The comparison is strict, so exactly 3600 seconds after the last one is
// still too soon; a missing or non-numeric time allows the sync.
bool LMPrivateSession::CanSyncGameCenterData() const
{
    const LMValue last = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "gcsync");
    if (!last.IsNumber())
        return true;
    return LMClock::Now() - last.AsDouble() > 3600.0;
}

void LMPrivateSession::DoGameCenterSync()
{
    if (!CanSyncGameCenterData()) {
        PresentPopupNotification("Game Center Sync", "Too soon since last sync, please try again in the future");
        return;
    }
    LMDataStore& store = LMDataStore::SharedInstance();
    // The two marks tell the request that the history has already been passed on. They are erased
    // first, because otherwise RequestHistoricLeaderboardAndAchievementData would skip both
    // fetches.
    store.Dictionary().erase("postedhistoricleaderboarddata");
    store.Dictionary().erase("postedhistoricachievementdata");
    store.Dictionary()["gcsync"] = LMValue::Double(LMClock::Now());
    store.WriteToFile();
    RequestHistoricLeaderboardAndAchievementData();
}

// Fetches the scores and achievements the social server knows so that they can be passed to Game
// Center. It needs support switched on, a remembered login and an authenticated player; without
// any of them it returns silently. Each half is skipped once its mark in the data store is "YES".
void LMPrivateSession::RequestHistoricLeaderboardAndAchievementData()
{
    if (!IsGameCenterSupportEnabled() || !LMLoginHandler::SharedInstance().IsUserLoggedIn() ||
        !IsLocalPlayerAuthenticated())
        return;
    LMDataStore& store = LMDataStore::SharedInstance();
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    bool requested = false;
    const auto request = [&](const char* flag, const void* owner, LMServerDataRef record,
                             void (LMPrivateSession::*handler)(const std::string&)) {
        if (LMDictionaryGet(store.Dictionary(), flag).IsString("YES"))
            return;
        const std::string url = record->Url();
        // A request repeated before the answer arrives would otherwise leave two observers, and
        // the same results would be posted twice.
        NotificationCenter::Default().RemoveObserver(owner);
        // The record's URL is also the name of the result notification. The observer is added
        // before the record is queued, so an answer that comes at once is not missed.
        NotificationCenter::Default().AddObserver(
            owner, url, &fetchManager, [this, handler](const Notification& notification) {
                const auto& info = notification.userInfo;
                if (info.is_object() && info.contains("url") && info["url"].is_string())
                    (this->*handler)(info["url"].get<std::string>());
            });
        fetchManager.QueueServerDataForFetch(record, 500, 0);
        requested = true;
    };
    request("postedhistoricleaderboarddata", &historicLeaderboardObserver_,
            std::make_shared<LMGameCenterLeaderboardData>(SocialRoot() + "game_center_leaderboards"),
            &LMPrivateSession::PostHistoricLeaderboardDataToGameCenter);
    request("postedhistoricachievementdata", &historicAchievementObserver_,
            std::make_shared<LMGameCenterAchievementData>(SocialRoot() + "game_center_achievements"),
            &LMPrivateSession::PostHistoricAchievementDataToGameCenter);
    if (requested)
        PresentPopupNotification("Game Center Sync", "Syncronising with Game Center");
}

void LMPrivateSession::PostHistoricLeaderboardDataToGameCenter(const std::string& url)
{
    if (!IsGameCenterSupportEnabled())
        return;
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    const LMServerDataRef record = fetchManager.ServerDataForURL(url);
    // A missing record and one of another type both give null. Returning here leaves the observer
    // in place, so a later notification for the same URL can still be handled.
    if (!dynamic_cast<const LMGameCenterLeaderboardData*>(record.get()))
        return;
    // The keys are leaderboard ids and the values scores; "meta" is skipped as it is no
    // leaderboard, and so is a value that is not a number.
    const nlohmann::json& data = record->MainDataDictionary();
    if (data.is_object() && achievementBuffer_)
        for (const auto& [key, value] : data.items())
            if (key != "meta" && value.is_number())
                achievementBuffer_->DoPostGameCenterLeaderboardResult(value.get<double>(), key);
    // One answer is enough, so the observer goes even if the data is unusable. The "YES" mark is
    // set for a proper object only, which lets a later request try again after a bad answer.
    NotificationCenter::Default().RemoveObserver(&historicLeaderboardObserver_);
    if (data.is_object()) {
        LMDataStore::SharedInstance().Dictionary()["postedhistoricleaderboarddata"] = LMValue::String("YES");
        LMDataStore::SharedInstance().WriteToFile();
    }
}

void LMPrivateSession::PostHistoricAchievementDataToGameCenter(const std::string& url)
{
    if (!IsGameCenterSupportEnabled())
        return;
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    const LMServerDataRef record = fetchManager.ServerDataForURL(url);
    if (!dynamic_cast<const LMGameCenterAchievementData*>(record.get()))
        return;
    // Unlike the leaderboards, the values are text here: "1" and "1.0" count as obtained, while
    // "0", "0.5" or a bare number are skipped.
    const nlohmann::json& data = record->MainDataDictionary();
    if (data.is_object() && achievementBuffer_)
        for (const auto& [key, value] : data.items())
            if (key != "meta" && value.is_string() && std::strtod(value.get<std::string>().c_str(), nullptr) == 1.0)
                achievementBuffer_->DoPostGameCenterAchievement(key, true);
    NotificationCenter::Default().RemoveObserver(&historicAchievementObserver_);
    if (data.is_object()) {
        LMDataStore::SharedInstance().Dictionary()["postedhistoricachievementdata"] = LMValue::String("YES");
        LMDataStore::SharedInstance().WriteToFile();
    }
}

void LMPrivateSession::DisplayGKLeaderboardViewControllerWithCategory(const std::string& category)
{
    // Besides its own flag, this asks whether any Game Center screen is up, so the leaderboard
    // does not open over the achievements.
    if (!IsGameCenterSupportEnabled() || gkLeaderboardShown_ || gameServices_->IsScreenShown())
        return;
    // Set before the screen is presented, so that a finish callback that runs at once clears it
    // and is not overwritten afterwards. If nothing could be presented, no callback is to be
    // expected and the flag is reset here.
    gkLeaderboardShown_ = true;
    if (!gameServices_->PresentLeaderboard(category, [this] { LeaderboardViewControllerDidFinish(); }))
        gkLeaderboardShown_ = false;
}

void LMPrivateSession::DisplayGKAchievementViewController()
{
    if (!IsGameCenterSupportEnabled() || gkAchievementShown_ || gameServices_->IsScreenShown())
        return;
    // The same order as for the leaderboard, with a flag of its own: set, present, and take back
    // on failure.
    gkAchievementShown_ = true;
    if (!gameServices_->PresentAchievements([this] { AchievementViewControllerDidFinish(); }))
        gkAchievementShown_ = false;
}

void LMPrivateSession::LeaderboardViewControllerDidFinish()
{
    gkLeaderboardShown_ = false;
}

void LMPrivateSession::AchievementViewControllerDidFinish()
{
    gkAchievementShown_ = false;
}

// No value means that support is off or loading failed; an empty list means that loading worked
// and there are no friends.
std::optional<std::vector<std::string>> LMPrivateSession::GetGameCenterLocalPlayerFriendIDsList() const
{
    if (!IsGameCenterSupportEnabled())
        return std::nullopt;
    std::vector<std::string> ids;
    int code = 0;
    std::string text;
    if (!gameServices_->LoadFriendIds(ids, code, text))
        return std::nullopt;
    return ids;
}

// Tells apart what the plain list method merges: ids without an error for success, an error
// without ids for failure, and neither when support is off. The handler runs before this method
// returns.
void LMPrivateSession::GetGameCenterLocalPlayerFriendIDsListWithCompletionHandler(const FriendIdsHandler& done) const
{
    if (!done)
        return;
    if (!IsGameCenterSupportEnabled()) {
        done(std::nullopt, std::nullopt);
        return;
    }
    std::vector<std::string> ids;
    int code = 0;
    std::string text;
    if (gameServices_->LoadFriendIds(ids, code, text))
        done(ids, std::nullopt);
    else
        done(std::nullopt, LMError::Make("GKErrorDomain", code, text));
}

void LMPrivateSession::GetGameCenterLocalPlayerFriendsListWithCompletionHandler(const FriendsHandler& done) const
{
    if (!done)
        return;
    if (!IsGameCenterSupportEnabled()) {
        done(std::nullopt, std::nullopt);
        return;
    }
    // The inner handler captures done by reference. That holds because the id method calls its
    // handler before it returns; if it ever answered later, the reference would be dangling and
    // done would have to be copied.
    GetGameCenterLocalPlayerFriendIDsListWithCompletionHandler(
        [this, &done](const std::optional<std::vector<std::string>>& ids, const std::optional<LMError>& error) {
            if (error || !ids) {
                done(std::nullopt, error);
                return;
            }
            done(gameServices_->LoadPlayers(*ids), std::nullopt);
        });
}

void LMPrivateSession::StartGameCenterPostManager()
{
    // Does nothing when a manager exists, so it can be called before every sign-in without losing
    // the records already queued.
    if (!IsGameCenterSupportEnabled() || gcPostManager_)
        return;
    gcPostManager_ = std::make_unique<LMGameCenterPostManager>();
    gcPostManager_->StartPosting();
}

// Creates just the buffers that are missing, so a second call keeps the existing ones with what
// they hold. Until the first call, posted achievements, scores and offers are dropped.
void LMPrivateSession::SetupBuffers()
{
    if (!achievementBuffer_)
        achievementBuffer_ = std::make_unique<LMAchievementBuffer>();
    if (!offerBuffer_)
        offerBuffer_ = std::make_unique<LMOffersBuffer>();
    if (!leaderboardBuffer_)
        leaderboardBuffer_ = std::make_unique<LMLeaderboardBuffer>();
}

void LMPrivateSession::PostOffer(const std::string& offerId)
{
    if (offerBuffer_)
        offerBuffer_->PostOffer(offerId);
}

void LMPrivateSession::PresentPopupNotification(const std::string& title, const std::string& body)
{
    // The text and the count are recorded even when no presenter is set, so the last notice can be
    // read back without one.
    lastPopup_ = {title, body};
    ++popupCount_;
    LMDebugLog("[LMPrivateSession] popup: %s - %s", title.c_str(), body.c_str());
    if (popupPresenter_)
        popupPresenter_(title, body);
}

// Called by the analytics session through the handler set in Init. It returns false when nothing
// was queued: no path, no post manager, a report already waiting, or no data to send.
bool LMPrivateSession::PostAnalyticsReport()
{
    if (analyticsPostPath_.empty() || !postManager_)
        return false;
    const std::string url = SocialRoot() + analyticsPostPath_;
    // While the host cannot be reached one report waits: launches do not
    // pile them up in the queue's file.
    for (const LMServerDataRef& waiting : postManager_->ServerDataArray())
        if (dynamic_cast<const LMAnalyticData*>(waiting.get()) && waiting->Url() == url &&
            !waiting->NetworkOpInProgress())
            return false;
    auto record = std::make_shared<LMAnalyticData>();
    record->SetUrl(url);
    if (!record->PopulateWithCurrentData())
        return false;
    postManager_->ScheduleDataForPost(record);
    return true;
}

// --- settings ---------------------------------------------------------------------------------------

void LMPrivateSession::ActivateLumeretSetting(int setting, const LMValue& value)
{
    // The value is stored before the switch acts on it, so that code started from there reads the
    // new setting. Nil removes the entry, after which ValueForWorkaroundSetting gives nil again;
    // the switch still runs with the nil value.
    if (!lumeretWorkaroundSettings_)
        lumeretWorkaroundSettings_ = std::make_unique<std::map<int, LMValue>>();
    if (value.IsNil())
        lumeretWorkaroundSettings_->erase(setting);
    else
        (*lumeretWorkaroundSettings_)[setting] = value;

    LMDataStore& store = LMDataStore::SharedInstance();
    switch (setting) {
    case SETTING_AVOID_BACKGROUND_ACTIVITY:
        // Posting is started again just for an explicit "NO"; removing the setting does not start
        // it.
        if (value.IsString("NO") && postManager_)
            postManager_->StartPosting();
        break;
    case SETTING_PRODUCT_IDS:
        // The store's products are asked for and purchases observed.
        if ((value.IsArray() && !value.ArrayRef()->empty()) || (value.IsString() && !value.AsString().empty())) {
            LMSKProductInfo::SharedInstance().StartUpdating();
            // Called for its side effect: creating the handler is what begins observing the
            // purchases.
            LMSKTransactionHandler::SharedInstance();
        }
        break;
    case SETTING_SILENCE_DEBUG_LOG:
        // "YES" silences the log and any other text switches it on; a value that is not text
        // leaves it as it was.
        if (value.IsString())
            LMSetDebugLoggingEnabled(value.IsString("YES") ? 0 : 1);
        break;
#ifdef LUMERET_TEST_OVERRIDES
    case SETTING_SPOOF_UDID:
        // A value that is not text ends the spoofing. Either way the identity may have changed, so
        // the secrets, fetched data and login cookies of the former one are cleared.
        store.SetSpoofUdid(value.IsString() ? value : LMValue());
        ClearDataForUniqueIDChangeAndClearCloudStores(true);
        break;
    case SETTING_SPOOF_UUID:
        store.SetSpoofUUID(value.IsString() ? value : LMValue());
        ClearDataForUniqueIDChangeAndClearCloudStores(true);
        break;
    case SETTING_SPOOF_USER_ID:
        store.SetSpoofUserId(value.IsString() ? value : LMValue());
        ClearDataForUniqueIDChangeAndClearCloudStores(true);
        break;
#endif
    case SETTING_UDID_ENABLED:
        // Anything but "YES", nil included, switches the UDID off. Identity may change with it, so
        // the secrets and fetched data are cleared, but the login cookies stay.
        store.SetUDIDEnabled(value.IsString("YES"));
        ClearDataForUniqueIDChangeAndClearCloudStores(false);
        break;
    case SETTING_UUID_ENABLED:
        store.SetUUIDEnabled(value.IsString("YES"));
        ClearDataForUniqueIDChangeAndClearCloudStores(false);
        break;
    default: break;
    }
}

LMValue LMPrivateSession::ValueForWorkaroundSetting(int setting) const
{
    if (!lumeretWorkaroundSettings_)
        return LMValue();
    const auto found = lumeretWorkaroundSettings_->find(setting);
    return found == lumeretWorkaroundSettings_->end() ? LMValue() : found->second;
}

bool LMPrivateSession::IsSettingYes(int setting) const
{
    return ValueForWorkaroundSetting(setting).IsString("YES");
}

void LMPrivateSession::DisableAvoidBackgroundActivity()
{
    // Acts only if the setting is on, and goes through ActivateLumeretSetting so that the "NO"
    // also starts posting again.
    if (IsSettingYes(SETTING_AVOID_BACKGROUND_ACTIVITY))
        ActivateLumeretSetting(SETTING_AVOID_BACKGROUND_ACTIVITY, LMValue::String("NO"));
}

// --- orientation ------------------------------------------------------------------------------------

void LMPrivateSession::LockToOrientation(int orientation)
{
    // Replaces the whole list but does not turn the interface: an orientation already in use stays
    // until the next permitted rotation.
    deviceOrientationLockList_ = {orientation};
}

void LMPrivateSession::LockToOrientationList(const std::vector<int>& orientations)
{
    deviceOrientationLockList_ = orientations;
}

// Zero means not yet determined. The first call reads the status bar and then keeps the result, so
// later changes arrive through WillRotateToInterfaceOrientation alone. With a lock list of 3 and 4
// and the status bar at 1, the answer is 3.
int LMPrivateSession::CurrentDeviceOrientation()
{
    if (currentDeviceOrientation_ == 0) {
        int orientation = DeviceInfo::Current().statusBarOrientation;
        const auto& locks = deviceOrientationLockList_;
        // An empty lock list allows every orientation.
        if (!locks.empty() && std::find(locks.begin(), locks.end(), orientation) == locks.end())
            orientation = locks.front();
        currentDeviceOrientation_ = orientation;
    }
    return currentDeviceOrientation_;
}

// Reads the stored orientation without determining it, so before the first
// CurrentDeviceOrientation call it answers 1. Any value outside 2 to 4 also becomes 1.
int LMPrivateSession::CurrentInterfaceOrientation() const
{
    const int orientation = currentDeviceOrientation_;
    return orientation >= 2 && orientation <= 4 ? orientation : 1;
}

void LMPrivateSession::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    const auto& locks = deviceOrientationLockList_;
    const bool allowed = locks.empty() || std::find(locks.begin(), locks.end(), orientation) != locks.end();
    // A locked orientation and the one already in use are both ignored. consumeNextDidRotate_ then
    // stays false, and the matching DidRotate call is ignored too.
    if (!allowed || orientation == CurrentDeviceOrientation())
        return;
    // The new orientation is stored before the root controller and the observers are told, so that
    // both already read the new value from the session.
    currentDeviceOrientation_ = orientation;
    consumeNextDidRotate_ = true;
    if (rootViewController_)
        rootViewController_->WillRotateToInterfaceOrientation(orientation, duration);
    NotificationCenter::Default().Post(kWillChangeOrientation, this);
}

void LMPrivateSession::DidRotateFromInterfaceOrientation(int fromOrientation)
{
    if (!consumeNextDidRotate_)
        return;
    // Uses up the mark set by the accepted WillRotate call, so each accepted rotation is announced
    // as finished once at most.
    consumeNextDidRotate_ = false;
    if (rootViewController_)
        rootViewController_->DidRotateFromInterfaceOrientation(fromOrientation);
    NotificationCenter::Default().Post(kDidChangeOrientation, this);
}

LMAffineTransform LMPrivateSession::WorkaroundTransformForCurrentDeviceOrientation()
{
    // Uses the method that determines the orientation if need be. 2 is a half turn, 3 and 4 are
    // quarter turns in opposite directions, and 1 keeps the default transform.
    switch (CurrentDeviceOrientation()) {
    case 2: return LMAffineTransform::Rotation(3.1415927f);
    case 4: return LMAffineTransform::Rotation(-1.5707964f);
    case 3: return LMAffineTransform::Rotation(1.5707964f);
    default: return LMAffineTransform();
    }
}

// --- device queries -----------------------------------------------------------------------------------

bool LMPrivateSession::IsRunningOniPad()
{
    // The cache holds 0 for not yet asked, 1 for no and 2 for yes; a plain bool could not tell
    // "no" from "not asked".
    if (isRunningOniPadCache_ == 0)
        isRunningOniPadCache_ = DeviceInfo::Current().idiom == DeviceInfo::IDIOM_PAD ? 2 : 1;
    return isRunningOniPadCache_ == 2;
}

bool LMPrivateSession::IsRunningOnRetina4Device()
{
    // 480 points is the height of the shorter phones and is not enough itself: 568 gives true, 480
    // false. The iPad is excluded first, as its screen is taller anyway.
    return !IsRunningOniPad() && DeviceInfo::Current().screenHeightPoints > 480.0f;
}

bool LMPrivateSession::SupportsMultitasking() const
{
    return DeviceInfo::Current().supportsMultitasking;
}

bool LMPrivateSession::Is2dotXOSVersion() const
{
    return FirstVersionComponent() == "2";
}

bool LMPrivateSession::Is3dotXOSVersion() const
{
    return FirstVersionComponent() == "3";
}

bool LMPrivateSession::Is4dotXOSVersion() const
{
    return FirstVersionComponent() == "4";
}

bool LMPrivateSession::IsOnPreiOS5() const
{
    // Compares the major version with 2, 3 and 4 as text, so a new system such as "10.1" does not
    // match by its first digit.
    return Is2dotXOSVersion() || Is3dotXOSVersion() || Is4dotXOSVersion();
}

bool LMPrivateSession::IsSMSMessagingSupported() const
{
    return DeviceInfo::Current().canSendText;
}

// --- small services ----------------------------------------------------------------------------------

void LMPrivateSession::UpdateLumeretLastViewedTimestamp()
{
    // The time is kept in memory and written to the store at once, where PostInitialisation reads
    // it at the next start.
    lastViewedLumeretTimestamp_ = LMClock::Now();
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()["lastviewedtime"] = LMValue::Double(lastViewedLumeretTimestamp_);
    store.WriteToFile();
}

double LMPrivateSession::MinsSinceLumeretLastViewed() const
{
    // The clock counts in seconds, so 90 seconds give 1.5. The result is not clamped: a clock set
    // back makes it negative.
    return (LMClock::Now() - lastViewedLumeretTimestamp_) / 60.0;
}

void LMPrivateSession::SendUpdatePlayerNotification()
{
    NotificationCenter::Default().Post(kUpdatePlayerInfo, this);
}

#ifdef LUMERET_TEST_OVERRIDES
void LMPrivateSession::TEST_deleteLumeretUserData()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    // Empties the whole stored dictionary, which includes the user id, the sync marks and the
    // last-viewed time. The session's copies in memory, such as userUID_, stay as they are until
    // they are set again.
    store.Dictionary().clear();
    store.WriteToFile();
}
#endif
