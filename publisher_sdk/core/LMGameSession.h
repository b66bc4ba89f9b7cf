#pragma once
// LMGameSession: how a host game takes part in the publisher's A/B tests and
// reports its own usage events. It downloads the configuration the server
// assigns to this installation (a named text of a given type, data type 12
// "configurationdata") at most once every kDownloadPeriodSeconds, through
// the fetch queue, with the signed request "<social root>abconfigurations/
// request?sig=<sig>"; keeps it in memory; optionally caches it in the shared
// keychain item "gameconfig" (account "dravensol": "gameconfigname",
// "gameconfigtype", "gameconfigdata"); lets the host install a default; and
// announces every outcome with "KLMGameSessionConfigurationUpdate" (user
// info {"success": bool, "config": <name>} - the name only when there is a
// configuration).
//
// Persisted: "gameconfigtimestamp" (seconds since 1970 of the last
// successful download) and "gameusagedata" (the game usage queue: [time,
// id, data] entries) in the data store; "appinstalled" through the data store.
// Downloads are on while the session's setting 10 is "YES".
//
// Main thread.

#include "LMValue.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class KeychainWrapper;
class LMConfigurationData;
struct Notification;

class LMGameSession {
public:
    static constexpr const char* kConfigurationUpdate = "KLMGameSessionConfigurationUpdate";
    static constexpr const char* kTimestampKey = "gameconfigtimestamp";
    static constexpr const char* kUsageKey = "gameusagedata";
    static constexpr const char* kKeychainService = "gameconfig";
    static constexpr double kDownloadPeriodSeconds = 86400.0;
    static constexpr int kFetchPriority = 700;
    static constexpr size_t kMaxUsageIdLength = 255;
    static constexpr const char* kInstallEvent = "GAME_APP_INSTALL";

    static LMGameSession& SharedInstance();
    static LMGameSession* SharedInstanceIfExists();
    static void ReleaseSharedInstance();
    ~LMGameSession();

    // --- downloads ----------------------------------------------------------------------------------------
    // YES sets the session's setting 10 to "YES" and downloads; NO sets "NO".
    void SetDownloadConfigurationsEnabled(bool enabled);
    bool DownloadConfigurationsEnabled() const;
    // Requests the configuration when a day has passed since the last
    // download (or there was none); otherwise announces what is held.
    void DownloadConfiguration();
    std::string UrlForConfigurationData() const;
    // The fetch queue's result for the request URL.
    void FetchUpdateNotification(const Notification& notification);

    // --- defaults -------------------------------------------------------------------------------------------
    // Only while no configuration is held and the type is "json": the
    // object's JSON text becomes the default.
    void InitialiseConfigurationWithData(const nlohmann::json& data, const std::string& type);
    // Only while no configuration is held: {"name": "default", "type": type,
    // "configuration": text}.
    void InitialiseConfigurationWithDataString(const std::string& text, const std::string& type);

    // --- keychain cache and stored state -------------------------------------------------------------
    void SetEnableKeychainAccess(bool enabled);
    bool KeychainAccessEnabled() const { return keychainWrapper_ != nullptr; }
    void ReadFromFile();
    void WriteToFile();
    void ReadFromKeychain();
    void WriteToKeychain();

    // --- usage events ----------------------------------------------------------------------------------------
    // {"configuration": the configuration's name, or "none"}.
    LMDictionary GameSessionAnalytics() const;
    // Appends [time, id (at most 255 characters), data or NSNull] to the
    // usage queue; an empty id is ignored.
    void LogUsageForId(const std::string& id, const LMValue& data);
    // "GAME_APP_INSTALL", once per installation.
    void LogApplicationInstallEvent();

    // --- state ---------------------------------------------------------------------------------------------
    const std::shared_ptr<LMConfigurationData>& GameConfig() const { return gameConfig_; }
    double GameConfigDownloadedTimeStamp() const { return gameConfigDownloadedTimeStamp_; }
    void PostConfigurationUpdatedNotificationWithSuccess(bool success);

private:
    LMGameSession();
    void InstallConfiguration(const std::string& name, const std::string& type, const std::string& text);

    std::shared_ptr<LMConfigurationData> gameConfig_;
    double gameConfigDownloadedTimeStamp_ = 0.0;
    std::unique_ptr<KeychainWrapper> keychainWrapper_;
    std::string observedUrl_;
};
