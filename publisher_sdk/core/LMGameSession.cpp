/*
 * Holds one current configuration and announces what becomes of attempts to fill it. A finished
 * download or a keychain read replaces what is held, while a default is taken only when nothing
 * is. A download runs in two halves: DownloadConfiguration queues a record and observes its URL,
 * and FetchUpdateNotification later takes the finished record from the fetch manager. The data
 * store keeps the download time and the usage queue but not the configuration itself, which
 * outlives the process only through the keychain.
 */
#include "LMGameSession.h"

#include "KeychainWrapper.h"
#include "LMClock.h"
#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMPrivateSession.h"
#include "LMSharedInstance.h"
#include "records/LMDataRecords.h"
#include "records/LMFetchManager.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <cmath>

namespace {

LMSharedInstance<LMGameSession> gShared;

}  // namespace

LMGameSession& LMGameSession::SharedInstance()
{
    // The constructor is private; the lambda may call it because it is written inside a member
    // function.
    return *gShared.GetOrMake([] { return new LMGameSession(); });
}

LMGameSession* LMGameSession::SharedInstanceIfExists()
{
    return gShared.IfExists();
}

void LMGameSession::ReleaseSharedInstance()
{
    gShared.Release();
}

// Restores the download time, so the one-day limit also holds across launches.
LMGameSession::LMGameSession()
{
    SetEnableKeychainAccess(false);
    ReadFromFile();
}

LMGameSession::~LMGameSession()
{
    // The observer's callback captures this, so it must be gone before the object is.
    NotificationCenter::Default().RemoveObserver(this);
}

// --- downloads ------------------------------------------------------------------------------------------------

void LMGameSession::SetDownloadConfigurationsEnabled(bool enabled)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    if (!session)
        return;
    // The setting has to be stored before the download starts, because DownloadConfiguration
    // checks it again and returns silently while it is not "YES".
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_DOWNLOAD_CONFIGURATIONS,
                                    LMValue::String(enabled ? "YES" : "NO"));
    if (enabled)
        DownloadConfiguration();
}

bool LMGameSession::DownloadConfigurationsEnabled() const
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session &&
           session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_DOWNLOAD_CONFIGURATIONS).IsString("YES");
}

std::string LMGameSession::UrlForConfigurationData() const
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session ? session->ABConfigurationRequestUrl() : std::string();
}

void LMGameSession::DownloadConfiguration()
{
    if (!DownloadConfigurationsEnabled())
        return;
    // The absolute difference also lets a clock set back by more than a day trigger a download.
    // With a stamp of 1000000, a call at 1086400 is still within the period and one at 1086401
    // requests again.
    if (std::fabs(LMClock::Now() - gameConfigDownloadedTimeStamp_) <= kDownloadPeriodSeconds) {
        PostConfigurationUpdatedNotificationWithSuccess(gameConfig_ != nullptr);
        return;
    }
    const std::string url = UrlForConfigurationData();
    auto record = std::make_shared<LMConfigurationData>(url);
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    fetchManager.ClearUrlFromCache(url);
    // The time stamp moves only on success, so a second call before the answer comes gets here
    // again. Removing the earlier observer first keeps one answer from being handled twice.
    NotificationCenter::Default().RemoveObserver(this);
    observedUrl_ = url;
    // Observing starts before the record is queued, so a result that comes quickly is not missed.
    NotificationCenter::Default().AddObserver(
        this, url, &fetchManager, [this](const Notification& notification) { FetchUpdateNotification(notification); });
    fetchManager.QueueServerDataForFetch(record, kFetchPriority, 0);
    WriteToFile();
}

// Accepts a result only if its status is 1, its URL leads to a configuration record, and that
// record has data and a name. Otherwise the held configuration and the time stamp stay as they
// were, so the next DownloadConfiguration is not held back by this failure.
void LMGameSession::FetchUpdateNotification(const Notification& notification)
{
    const nlohmann::json& info = notification.userInfo;
    const bool cached = info.is_object() && info.contains("status") && info["status"].is_number() &&
                        info["status"].get<double>() == 1.0;
    const std::string url = info.is_object() && info.contains("url") && info["url"].is_string()
                                ? info["url"].get<std::string>()
                                : std::string();
    std::shared_ptr<LMConfigurationData> config;
    if (cached && !url.empty())
        config = std::dynamic_pointer_cast<LMConfigurationData>(LMFetchManager::SharedInstance().ServerDataForURL(url));
    if (!config || !config->DataAvailable() || !config->ConfigName()) {
        LMDebugLog("[LMGameSession] no usable configuration came");
        PostConfigurationUpdatedNotificationWithSuccess(false);
        return;
    }
    gameConfig_ = config;
    gameConfigDownloadedTimeStamp_ = LMClock::Now();
    WriteToFile();
    PostConfigurationUpdatedNotificationWithSuccess(true);
}

// The two fields are independent: a failed download while the default is held announces success
// false together with config "default".
void LMGameSession::PostConfigurationUpdatedNotificationWithSuccess(bool success)
{
    nlohmann::json info = {{"success", success}};
    if (gameConfig_)
        info["config"] = gameConfig_->ConfigName().value_or(std::string());
    NotificationCenter::Default().Post(kConfigurationUpdate, this, std::move(info));
}

// --- defaults ------------------------------------------------------------------------------------------------

void LMGameSession::InitialiseConfigurationWithData(const nlohmann::json& data, const std::string& type)
{
    if (gameConfig_ || type != "json") {
        PostConfigurationUpdatedNotificationWithSuccess(false);
        return;
    }
    // Invalid UTF-8 in a string is replaced; the library's default handling would throw here.
    InitialiseConfigurationWithDataString(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), type);
}

void LMGameSession::InitialiseConfigurationWithDataString(const std::string& text, const std::string& type)
{
    if (gameConfig_) {
        PostConfigurationUpdatedNotificationWithSuccess(false);
        return;
    }
    // The time stamp is left alone, so installing a default does not postpone the first download.
    InstallConfiguration("default", type, text);
    WriteToFile();
    PostConfigurationUpdatedNotificationWithSuccess(true);
}

void LMGameSession::InstallConfiguration(const std::string& name, const std::string& type, const std::string& text)
{
    // A new record is built instead of changing the held one, so a caller still keeping the
    // pointer from GameConfig sees no change in it.
    auto config = std::make_shared<LMConfigurationData>();
    config->SetMainDataDictionary({{"name", name}, {"type", type}, {"configuration", text}});
    gameConfig_ = std::move(config);
}

// --- stored state --------------------------------------------------------------------------------------------

void LMGameSession::SetEnableKeychainAccess(bool enabled)
{
    if (enabled) {
        if (!keychainWrapper_) {
            keychainWrapper_ = std::make_unique<KeychainWrapper>(KeychainWrapper::SdkKeychain(),
                                                                 KeychainWrapper::kSdkAccount, kKeychainService);
            ReadFromKeychain();
        }
        return;
    }
    if (keychainWrapper_) {
        WriteToKeychain();
        keychainWrapper_.reset();
    }
}

void LMGameSession::WriteToFile()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()[kTimestampKey] = LMValue::Double(gameConfigDownloadedTimeStamp_);
    store.WriteToFile();
    if (keychainWrapper_)
        WriteToKeychain();
}

void LMGameSession::ReadFromFile()
{
    const LMValue stamp = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), kTimestampKey);
    if (stamp.IsNumber())
        gameConfigDownloadedTimeStamp_ = stamp.AsDouble();
    if (keychainWrapper_)
        ReadFromKeychain();
}

void LMGameSession::WriteToKeychain()
{
    // With nothing held, the keychain entries stay untouched.
    if (!keychainWrapper_ || !gameConfig_)
        return;
    const auto store = [&](const std::optional<std::string>& value, const char* key) {
        if (value)
            keychainWrapper_->MySetObjectForKey(LMValue::String(*value), key);
    };
    store(gameConfig_->ConfigName(), "gameconfigname");
    store(gameConfig_->ConfigDataType(), "gameconfigtype");
    store(gameConfig_->ConfigData(), "gameconfigdata");
}

void LMGameSession::ReadFromKeychain()
{
    if (!keychainWrapper_)
        return;
    const LMValue name = keychainWrapper_->MyObjectForKey("gameconfigname");
    // The name marks a stored configuration: without it nothing is installed or announced, whereas
    // a missing type or text merely becomes empty.
    if (!name.IsString())
        return;
    const LMValue type = keychainWrapper_->MyObjectForKey("gameconfigtype");
    const LMValue data = keychainWrapper_->MyObjectForKey("gameconfigdata");
    InstallConfiguration(name.AsString(), type.IsString() ? type.AsString() : std::string(),
                         data.IsString() || data.IsData() ? data.AsString() : std::string());
    // The announcement goes through the main queue and looks the session up again instead of
    // capturing this, so a session released in the meantime is not touched.
    MainQueue::Shared().Post([] {
        if (LMGameSession* session = LMGameSession::SharedInstanceIfExists())
            session->PostConfigurationUpdatedNotificationWithSuccess(true);
    });
}

// --- usage events ----------------------------------------------------------------------------------------------

LMDictionary LMGameSession::GameSessionAnalytics() const
{
    LMDictionary analytics;
    std::optional<std::string> name;
    if (gameConfig_)
        name = gameConfig_->ConfigName();
    analytics["configuration"] = LMValue::String(name.value_or("none"));
    return analytics;
}

void LMGameSession::LogUsageForId(const std::string& id, const LMValue& data)
{
    if (id.empty())
        return;
    LMDataStore& store = LMDataStore::SharedInstance();
    LMValue queue = LMDictionaryGet(store.Dictionary(), kUsageKey);
    // A missing queue, or a stored value of another kind, is replaced by an empty array.
    if (!queue.IsArray()) {
        queue = LMValue::Array();
        store.Dictionary()[kUsageKey] = queue;
    }
    auto entry = std::make_shared<LMArray>();
    entry->push_back(LMValue::Double(store.IntervalSince1970WithAnalyticOffset()));
    // The limit counts bytes: an id of 300 bytes keeps its first 255.
    entry->push_back(LMValue::String(id.substr(0, kMaxUsageIdLength)));
    // Absent data becomes an explicit null, so an entry keeps its three places.
    entry->push_back(data.IsNil() ? LMValue::Null() : data);
    // The array was put in the store before this append, which therefore relies on queue and the
    // stored value sharing one array.
    queue.ArrayRef()->push_back(LMValue::Array(entry));
    store.WriteToFile();
}

void LMGameSession::LogApplicationInstallEvent()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    if (store.AppInstalled())
        return;
    // Marked before logging, so a later call returns above and adds no second event.
    store.SetAppInstalled();
    LogUsageForId(kInstallEvent, LMValue());
}
