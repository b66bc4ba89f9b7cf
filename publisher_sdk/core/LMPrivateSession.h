#pragma once
// LMPrivateSession: the singleton at the centre of the publisher SDK's social
// session. Every SDK class reaches it through SharedInstance. It keeps the
// host's application id, version, secret key and delegate, the user id, the
// settings table, the orientation lock, and answers the device questions of
// the SDK's views. Its facets:
//
//   start-up      creation (a reachability monitor for the social host, the
//                 orientation lock [3, 4, 1, 2], post-initialisation queued to
//                 the main queue) and the session start with its validation
//                 (application id set, theme accepted and valid);
//   identity      the headers of every request, the generated user id kept in
//                 the data store, and the MD5 signatures of the signed texts;
//   settings      private settings by number (8 silences the debug lines);
//   orientation   the lock list, the cached orientation and the rotation
//                 hooks, announced as "LMOrientationWillChangeNotification" and
//                 "LMOrientationDidChangeNotification";
//   device        iPad, tall iPhone screen, multitasking, system version, SMS.
//
// Signatures: 32 lower-case hexadecimal digits of the MD5 digest of the
// lower-cased text that joins the request's values, the application id, the
// secret key and the SDK's two fixed signing constants. They prove only that
// the sender knows the shared key: anyone holding the application's key can
// sign anything, and nothing of the request but the signed values is covered.
//
// Operations keep the names of the platform's selectors in PascalCase
// (addHeadersToURLRequest: is AddHeadersToURLRequest). Main thread.

#include "LMError.h"
#include "LMValue.h"

#include "platform/services/LocationService.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GameServices;
struct GameServicesPlayer;
class PaymentQueue;
class Keychain;
class LMAchievementBuffer;
class LMAnalyticsSession;
class LMGameCenterPostManager;
class LMLeaderboardBuffer;
class LMOffersBuffer;
class KeychainWrapper;
class LMDataSharing;
class LMAsyncPostManager;
class LMUniqueId;
class NetworkReachability;
struct LMHttpRequest;

// The session's delegate (LMPrivateLumeretCorvelSession answers none of these).
class LMPrivateSessionDelegate {
public:
    virtual ~LMPrivateSessionDelegate() = default;
    virtual bool RespondsToChallengeStarted() const { return false; }
    virtual void ChallengeStartedWithGameConfig(const std::string&) {}
    virtual bool RespondsToLumeretUiDeactivated() const { return false; }
    virtual void LumeretUiDeactivated() {}
};

// What the session asks of a shown main interface (the SDK's shells).
class LMInterfaceController {
public:
    virtual ~LMInterfaceController() = default;
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) = 0;
    virtual void DidRotateFromInterfaceOrientation(int fromOrientation) = 0;
};

// An affine transform (a b 0 / c d 0 / tx ty 1), as the platform's.
struct LMAffineTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;
    static LMAffineTransform Rotation(float radians);
};

// A page of the social root that an incoming URL or a push "href" names:
// one of the SDK's known pages, with the query parameters it carried
// (plain names only; values are escaped again in PageUrl).
struct LMIncomingPage {
    std::string page;            // "specific_challenge.luid" ...
    std::string tab;             // the interface tab it opens on
    std::string activationType;  // the usage record's type; empty: opens nothing
    std::map<std::string, std::string> query;

    // "<social root><page>?<name>=<escaped value>&..."
    std::string PageUrl() const;
};

// What a remote notification shows: a popup notice (title and body) when
// no interface is open, or the alert inside the open interface on a tab
// with the page of its "href".
struct LMRemoteNotice {
    bool shown = false;
    bool inInterface = false;
    std::string title;
    std::string body;
    std::string pageUrl;
    std::string tab;
};

class LMPrivateSession {
public:
    static constexpr const char* kSdkName = "lumeret-corvel";
    static constexpr const char* kSdkVersion = "0.4 build 95";
    static constexpr const char* kWillChangeOrientation = "LMOrientationWillChangeNotification";
    static constexpr const char* kDidChangeOrientation = "LMOrientationDidChangeNotification";
    static constexpr const char* kUpdatePlayerInfo = "updateplayerinfo";
    static constexpr size_t kMaxIncomingUrlBytes = 2048;

    // Private setting ids (see ActivateLumeretSetting).
    enum Setting {
        SETTING_WORKAROUND_POPUPS = 1,
        SETTING_AVOID_BACKGROUND_ACTIVITY = 2,
        SETTING_CLEAR_WINDOW_DELEGATE = 3,
        SETTING_GAME_CENTER = 5,
        SETTING_PRODUCT_IDS = 6,
        SETTING_NO_BADGE = 7,
        SETTING_SILENCE_DEBUG_LOG = 8,
        SETTING_ALWAYS_POST_ANALYTICS = 9,
        SETTING_DOWNLOAD_CONFIGURATIONS = 10,
        SETTING_SPOOF_UDID = -1001,
        SETTING_SPOOF_UUID = -1002,
        SETTING_UDID_ENABLED = -1003,
        SETTING_UUID_ENABLED = -1004,
        SETTING_SPOOF_USER_ID = -1005,
    };

    // --- creation (main thread) ------------------------------------------------------------
    // The singleton, made on the first call; null while it cannot be made
    // (no social host to watch: "Failed to create reachability object").
    static LMPrivateSession* SharedInstance();
    static LMPrivateSession* SharedInstanceIfExists();
    static void ReleaseSharedInstance();
    ~LMPrivateSession();

    // --- session start ---------------------------------------------------------------------------
    // Stores the values, chooses the theme and validates; true when the
    // session started (false is logged: "Session activation failed - ...").
    bool SessionActivatedWithAppID(const std::string& appId, LMPrivateSessionDelegate* delegate, double version,
                                   const std::string& theme, const std::string& secretKey);
    // False with code 1 "The application ID is unset" or 2 "The theme is not
    // setup", domain "LumeretSession".
    bool ValidateSession(LMError* error) const;
    void SessionDeactivated() {}
    bool IsSessionStarted() const { return sessionStarted_; }
    // Queued by creation: the last-viewed time from the data store.
    void PostInitialisation();
    // Makes the post queue once and starts it (the session start does).
    void StartPostManager();
    // The post queue; null before the first successful session start.
    LMAsyncPostManager* PostManager() const { return postManager_.get(); }
    // The fetch queue's results: a fetched page that asks for a player
    // update posts "updateplayerinfo".
    void FetchUpdateNotification(const nlohmann::json& userInfo);

    // --- identity, headers and signatures --------------------------------------------------------
    // The SDK's headers, each replacing an earlier value of its name.
    void AddHeadersToURLRequest(LMHttpRequest& request);
    std::optional<std::string> UserID() const;
    std::optional<std::string> UUID() const;
    std::optional<std::string> UDID() const { return std::nullopt; }
    // userID, else UUID, else UDID (empty when none).
    std::string Identity() const;
    // The MD5 digest of the text (up to its first zero byte) in 32 upper-case digits.
    static std::string HexHashForString(const std::string& text);
    // The signature of a signed text's values: lower(hexHash(lower(values +
    // app id + secret key + first constant + second constant))).
    std::string SignatureForValues(const std::string& values) const;
    // The cached session secret ("x-lumeret-secret"), computed when missing.
    const std::string& SessionSecret();
    // The user id from the data store, made and stored when there is none.
    void InitialiseUserIdUsingDataStore();
    // The same from the keychain item "uniqueid" of the given access group.
    void InitialiseUserIdUsingKeychain(Keychain& keychain, const std::string& accessGroup);
    void CreateNewUserIdUsingKeychain(Keychain& keychain, const std::string& accessGroup);
    void CreateNewUserIdUsingKeychainWrapper(KeychainWrapper& wrapper);
    const std::shared_ptr<LMUniqueId>& UserUID() const { return userUID_; }
    // The identity reset: the cached secrets are dropped, the fetch queue is
    // stopped and emptied with both its caches, and today's first UI
    // activation is still to come; with deleteCookies the social host's
    // login cookies are deleted too.
    void ClearDataForUniqueIDChangeAndClearCloudStores(bool deleteCookies);

    // --- identity sharing ---------------------------------------------------------------------------
    // The session's start-up attaches no engine (the identifier is then the
    // data store's override only); a host that shares its identity attaches
    // one with its stores (LMDataSharing.h), and network transfers wait
    // until it is settled.
    void AttachDataSharing(const std::vector<std::string>& storeClassNames);
    LMDataSharing* DataSharing() const { return dataSharing_.get(); }
    // The engine settled: fetching and posting start.
    void DataSharingUpdated();

    // --- push notifications and incoming URLs -------------------------------------------------------
    // Posts the device token ("<push root>apns_device_token.apns"), or that
    // push is off ("apns_off.apns", no token) when there is none or !success.
    void PostDeviceToken(const std::optional<std::string>& token, bool success);
    // The launch options: a remote notification's "href", then a URL
    // ("UIApplicationLaunchOptionsURLKey", its text) become the pending URL.
    bool ApplicationDidFinishLaunchingWithOptions(const nlohmann::json& options);
    // A URL the system asks the application to open; false for none.
    bool ApplicationHandleOpenURL(const std::optional<std::string>& url);
    // The notice a remote notification shows (see LMRemoteNotice); an
    // "href" that names no known page is refused (logged) and opens nothing.
    LMRemoteNotice ApplicationDidReceiveRemoteNotification(const nlohmann::json& payload);
    // A pending URL of two characters or more.
    bool AppWasStartedFromPendingUrl() const;
    // The page a pending URL opens (consumed), or nothing (it stays pending).
    std::optional<LMIncomingPage> ActivateLumeretUIFromPendingUrl();
    const std::optional<std::string>& PendingIncomingUrlString() const { return pendingIncomingUrlString_; }
    // The known page an incoming text names; nothing for any other text
    // (unknown pages, other web hosts, control characters, over
    // kMaxIncomingUrlBytes).
    static std::optional<LMIncomingPage> IncomingPageFromText(const std::string& text);
    std::string UrlEncodedDictionary(const LMDictionary& dictionary) const;
    std::optional<std::map<std::string, std::string>> ParamDictionaryFromUrlString(const std::string& text) const;
    // "lumeret-latitude" and "lumeret-longitude" (the last reported location
    // rounded to kLocationDecimals, about a kilometre; both "unavailable"
    // while location services are off or nothing was reported) and
    // "_spring_security_remember_me".
    void AddCommonFieldsToFormModel(LMDictionary& form) const;

    // --- location (platform/services/LocationService.h) ------------------------------------------------
    static constexpr int kLocationDecimals = 2;
    static constexpr double kLocationAccuracyMetres = 1000.0;
    // Makes the location manager on the first call (one-kilometre accuracy)
    // and starts it; the main interface does so when it opens.
    void StartLocationManager();
    // The main interface does so when it closes.
    void StopLocationManager();
    // False without a manager, else whether the device's location services are on.
    bool LocationServicesAvailable() const;
    // The last location reported, rounded to kLocationDecimals.
    const std::optional<LocationPosition>& CurrentLocation() const { return currentLocation_; }
    LocationManager* GetLocationManager() const { return locationManager_.get(); }
    // The form fields of the location: both numbers, or both "unavailable".
    std::optional<LocationPosition> FormLocation() const;
    static double RoundToFormDecimals(double degrees);

    // --- signed reports on the social root ---------------------------------------------------------
    std::string SocialRoot() const;
    // "<root>achievement_obtained?achievementID=<id>&value=<0|1>&sig=<sig>".
    std::string AchievementReportUrl(const std::string& achievementId, bool obtained) const;
    // "<root>leaderboard_score_obtained?leaderboardID=<id>&value=<%f>&sig=<sig>".
    std::string LeaderboardReportUrl(const std::string& leaderboardId, double value) const;
    // "<root>challenge_result?challengeID=<id>&result=<%f>&sig=<sig>".
    std::string ChallengeResultUrl(const std::string& challengeId, double result) const;
    // "<root>abconfigurations/request?sig=<sig>".
    std::string ABConfigurationRequestUrl() const;
    // "<root>post_app_install?offerID=<id>&value=1&sig=<sig>" scheduled on the
    // post queue; false when the URL cannot be formed or there is no queue.
    bool PostInstallReport(const std::string& offerId);
    // A report's id as it stands in the query ("&", "=", spaces and the like escaped).
    static std::string EscapeReportId(const std::string& id);

    // --- Game Center ---------------------------------------------------------------------------------
    // The platform's game services the reports go to (not owned; null: no
    // Game Center on this device).
    void SetGameServices(GameServices* services) { gameServices_ = services; }
    GameServices* GetGameServices() const { return gameServices_; }
    bool IsGameCenterAvailableOnDevice() const { return gameServices_ != nullptr; }
    // Available and setting 5 is exactly "YES"; every other Game Center
    // operation is a no-op without it.
    bool IsGameCenterSupportEnabled() const;
    // Signs the local player in (the post queue is started first); the
    // handler gets nothing or the error. Not called while support is off.
    void AuthenticateLocalPlayerWithCompletionHandler(const std::function<void(const std::optional<LMError>&)>& done);
    bool IsLocalPlayerAuthenticated() const;
    // The platform's player id and alias (nothing while support is off).
    std::optional<std::string> GetGameCenterLocalPlayerID() const;
    std::optional<std::string> GetGameCenterLocalPlayerAlias() const;
    // A player that cannot be asked counts as under age.
    bool IsGameCenterLocalPlayerUnderAge() const;
    // Follows the platform's player and sign-in changes (the two handlers
    // below); the session stops following them when it is destroyed.
    void RegisterForGameCenterNotifications();
    void UnregisterFromGameCenterNotifications();
    // The platform's sign-in changed: the player's identity is taken (and the
    // reports made without a player move to it), or dropped.
    void DoGameCenterLocalPlayerAuthenticationChanged();
    // Another player uses the device: the host's history is copied to it.
    void DoGameCenterLocalPlayerChanged();
    void HandleGameCenterUserLoginWithID(const std::string& playerId, const std::string& alias);
    void HandleGameCenterUserLogout();
    // The Game Center secret for the known player id (none without one).
    void UpdateSecretForGameCenterPlayerId();
    const std::string& GameCenterPlayerId() const { return gcPlayerID_; }
    // The reporting operations: through the achievement buffer (made by
    // SetupBuffers; nothing without it). PostAchievement answers whether the
    // report counts as shown.
    bool PostAchievement(const std::string& achievementId, bool obtained, const std::string& description,
                         bool alwaysPopup, const std::string& gameCenterId);
    void PostAchievementProgress(const std::string& achievementId, const std::string& gameCenterId,
                                 double percentComplete, const std::string& description);
    void PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                               const std::string& gameCenterLeaderboardId, bool isTimeBased);
    // At most once an hour ("gcsync" in the data store).
    bool CanSyncGameCenterData() const;
    void DoGameCenterSync();
    // Copies the host's achievements and best scores into Game Center once
    // (signed in at the host and in Game Center).
    void RequestHistoricLeaderboardAndAchievementData();
    void PostHistoricLeaderboardDataToGameCenter(const std::string& url);
    void PostHistoricAchievementDataToGameCenter(const std::string& url);
    // The local player's friends. The list form answers nothing while
    // support is off or the player cannot list them; the handlers get the
    // ids or players, or the error (nothing at all while support is off).
    std::optional<std::vector<std::string>> GetGameCenterLocalPlayerFriendIDsList() const;
    using FriendIdsHandler =
        std::function<void(const std::optional<std::vector<std::string>>&, const std::optional<LMError>&)>;
    using FriendsHandler =
        std::function<void(const std::optional<std::vector<GameServicesPlayer>>&, const std::optional<LMError>&)>;
    void GetGameCenterLocalPlayerFriendIDsListWithCompletionHandler(const FriendIdsHandler& done) const;
    void GetGameCenterLocalPlayerFriendsListWithCompletionHandler(const FriendsHandler& done) const;
    // The platform's leaderboard and achievement screens (recorded by the
    // stand-in): never stacked, and not while another platform screen is up.
    void DisplayGKLeaderboardViewControllerWithCategory(const std::string& category);
    void DisplayGKAchievementViewController();
    void LeaderboardViewControllerDidFinish();
    void AchievementViewControllerDidFinish();
    bool IsGKLeaderboardShown() const { return gkLeaderboardShown_; }
    bool IsGKAchievementShown() const { return gkAchievementShown_; }
    // Makes and starts the Game Center post queue once (support on).
    void StartGameCenterPostManager();
    LMGameCenterPostManager* GameCenterPostManager() const { return gcPostManager_.get(); }

    // --- store -----------------------------------------------------------------------------------------
    // The platform's payment queue the StoreKit bridge uses (not owned; null: none).
    // Setting 6 (product ids: a list, or a text of ids separated by commas)
    // starts LMSKProductInfo and LMSKTransactionHandler.
    void SetPaymentQueue(PaymentQueue* queue) { paymentQueue_ = queue; }
    PaymentQueue* GetPaymentQueue() const { return paymentQueue_; }

    // --- buffers, popups -------------------------------------------------------------------------------
    // The achievement, offers and leaderboard buffers (once).
    void SetupBuffers();
    LMAchievementBuffer* AchievementBuffer() const { return achievementBuffer_.get(); }
    LMOffersBuffer* OfferBuffer() const { return offerBuffer_.get(); }
    LMLeaderboardBuffer* LeaderboardBuffer() const { return leaderboardBuffer_.get(); }
    void PostOffer(const std::string& offerId);
    // The session's popup notice: logged ("[LMPrivateSession] popup: TITLE - BODY"),
    // kept as the last one shown and handed to the presenter (the screens'
    // popup queue) when one is set.
    void PresentPopupNotification(const std::string& title, const std::string& body);
    using PopupPresenter = std::function<void(const std::string& title, const std::string& body)>;
    void SetPopupPresenter(PopupPresenter presenter) { popupPresenter_ = std::move(presenter); }
    const std::pair<std::string, std::string>& LastPopup() const { return lastPopup_; }
    int PopupCount() const { return popupCount_; }

    // --- analytics -----------------------------------------------------------------------------------
    // The usage-session bookkeeping; its values fill every analytics record.
    LMAnalyticsSession& Analytics() { return *analytics_; }
    // A due analytics report is posted to "<social root><path>" (empty: none is sent).
    void SetAnalyticsPostPath(const std::string& path) { analyticsPostPath_ = path; }
    // An analytics record of the current data on the post queue; false
    // while the user opted out, without a queue or path, or while an earlier
    // report to the path waits unsent (it goes first).
    bool PostAnalyticsReport();

    // --- settings ------------------------------------------------------------------------------------
    // Stores (nil removes) the setting and applies its immediate effect
    // (2 "NO" starts the post queue; 8 sets the debug flag; the identity
    // settings reset the identity).
    void ActivateLumeretSetting(int setting, const LMValue& value);
    // Nil when unset.
    LMValue ValueForWorkaroundSetting(int setting) const;
    // Setting 2 "YES" becomes "NO".
    void DisableAvoidBackgroundActivity();

    // --- orientation ---------------------------------------------------------------------------------
    void LockToOrientation(int orientation);
    void LockToOrientationList(const std::vector<int>& orientations);
    const std::vector<int>& DeviceOrientationLockList() const { return deviceOrientationLockList_; }
    // The cached orientation; computed on first use from the status bar
    // (or the lock list's first entry when the status bar's is not allowed).
    int CurrentDeviceOrientation();
    void SetCurrentDeviceOrientation(int orientation) { currentDeviceOrientation_ = orientation; }
    // 2, 3 or 4 as cached, 1 otherwise.
    int CurrentInterfaceOrientation() const;
    void WillRotateToInterfaceOrientation(int orientation, double duration);
    void DidRotateFromInterfaceOrientation(int fromOrientation);
    LMAffineTransform WorkaroundTransformForCurrentDeviceOrientation();
    // The main interface while it is shown (not owned).
    void SetRootViewController(LMInterfaceController* controller) { rootViewController_ = controller; }
    LMInterfaceController* RootViewController() const { return rootViewController_; }

    // --- device queries --------------------------------------------------------------------------------
    bool IsRunningOniPad();
    bool IsRunningOnRetina4Device();
    bool SupportsMultitasking() const;
    bool Is2dotXOSVersion() const;
    bool Is3dotXOSVersion() const;
    bool Is4dotXOSVersion() const;
    bool IsOnPreiOS5() const;
    bool IsSMSMessagingSupported() const;

    // --- small services --------------------------------------------------------------------------------
    void UpdateLumeretLastViewedTimestamp();
    double MinsSinceLumeretLastViewed() const;
    void SendUpdatePlayerNotification();
    // The login handler's remembered login.
    bool IsUserSignedIn() const;
    // The social root's cookies, one log line each with its properties but
    // never its value ("--------------> No cookies found" without any).
    void TEST_lumeretPrintSessionCookies() const;
    // True without an identity-sharing engine, else once it is settled.
    bool IsReadyForNetworkTransfers() const;
#ifdef LUMERET_TEST_OVERRIDES
    void TEST_deleteLumeretUserData();
#endif

    // --- fields ------------------------------------------------------------------------------------------
    const std::string& AppId() const
    {
        return appId_;
    }
    double Version() const
    {
        return version_;
    }
    const std::string& CurrentTheme() const
    {
        return currentTheme_;
    }
    LMPrivateSessionDelegate* Delegate() const
    {
        return delegate_;
    }
    NetworkReachability* GetReachability() const
    {
        return reachability_.get();
    }
    bool ShouldClearFetchManagerOnStartup() const
    {
        return shouldClearFetchManagerOnStartup_;
    }
    double LastViewedLumeretTimestamp() const
    {
        return lastViewedLumeretTimestamp_;
    }
    const std::string& GameCenterSecret() const
    {
        return gcSecret_;
    }

private:
    LMPrivateSession() = default;
    bool Init();
    bool IsSettingYes(int setting) const;
    std::string SignedUrl(const char* path, const char* idName, const char* valueName, const std::string& id,
                          const std::string& value) const;

    std::string appId_;
    double version_ = 0.0;
    LMPrivateSessionDelegate* delegate_ = nullptr;
    std::string secret_;
    std::string secretKey_;
    LMInterfaceController* rootViewController_ = nullptr;
    std::string currentTheme_;
    std::vector<int> deviceOrientationLockList_;
    int currentDeviceOrientation_ = 0;
    bool shouldClearFetchManagerOnStartup_ = false;
    std::string gcPlayerID_;
    std::string gcPlayerAlias_;
    std::string gcSecret_;
    bool gkLeaderboardShown_ = false;
    bool gkAchievementShown_ = false;
    bool followsGameCenter_ = false;
    double lastViewedLumeretTimestamp_ = 0.0;
    std::unique_ptr<std::map<int, LMValue>> lumeretWorkaroundSettings_;
    bool consumeNextDidRotate_ = false;
    int isRunningOniPadCache_ = 0;
    std::unique_ptr<NetworkReachability> reachability_;
    std::unique_ptr<LocationManager> locationManager_;
    std::optional<LocationPosition> currentLocation_;
    std::shared_ptr<LMUniqueId> userUID_;
    bool sessionStarted_ = false;
    bool waitingForAddressThemeMaster_ = false;
    std::unique_ptr<LMAsyncPostManager> postManager_;
    std::unique_ptr<LMDataSharing> dataSharing_;
    std::optional<std::string> pendingIncomingUrlString_;
    GameServices* gameServices_ = nullptr;
    PaymentQueue* paymentQueue_ = nullptr;
    std::unique_ptr<LMGameCenterPostManager> gcPostManager_;
    std::unique_ptr<LMAchievementBuffer> achievementBuffer_;
    std::unique_ptr<LMOffersBuffer> offerBuffer_;
    std::unique_ptr<LMLeaderboardBuffer> leaderboardBuffer_;
    std::pair<std::string, std::string> lastPopup_;
    PopupPresenter popupPresenter_;
    int popupCount_ = 0;
    std::unique_ptr<LMAnalyticsSession> analytics_;
    std::string analyticsPostPath_;
    // Owners of the historic sync's subscriptions to the fetch queue.
    char historicLeaderboardObserver_ = 0;
    char historicAchievementObserver_ = 0;

    void SetPendingIncomingUrl(const std::string& text);
};
