#pragma once
// LMDataStore: the SDK's small persistent key-value store. One dictionary,
// kept in memory by the singleton and written whole, as a keyed archive
// (LMKeyedArchive.h), to "DataStore" in the application's Documents folder.
// The write goes to a temporary file that is flushed and renamed over the
// old one, so a crash at any point leaves the old store or the new one,
// never a torn file: the user id kept here survives. A file that cannot be
// read counts as an empty store: an error line says so and the file is
// kept beside it as "DataStore.damaged" before the next write.
//
// Keys of this class: "currentusagedata", "readyusagedata",
// "currentimpressiondata", "readyimpressiondata", "gameusagedata",
// "readygameusagedata", "uireplacement", "imageactivate", "spoofudid",
// "spoofuuid", "spoofuserid", "udidenabled", "uuidenabled",
// "sessioncountsinceappinstall", "appinstalldate", "appinstalled",
// "useroptout", "lastbannerid", "lastUserLevel", "analytictimeoffset".
// Other SDK classes keep their own keys in Dictionary() and call WriteToFile:
// "userid", "firstrun", "lastviewedtime" (the session), "challengeid",
// "challengeconfig", "newstabactivationdate", "gcsync",
// "postedhistoricachievementdata", "postedhistoricleaderboarddata", the
// analytics session keys, "PostManager_haveSeenGlobalNews", the buffers'
// "LMAchievementBuffer", "LMAchievementBufferPopups", "LMOffersBuffer",
// "LMLeaderboardBuffer", "LMDataSharingStore_local", the login handler's
// "loginHandlerUiActivated", "loginHandlerTosAccepted",
// "loginHandlerUiActivatedTimer" and "gameconfigtimestamp".
//
// The identifier overrides ("spoofudid", "spoofuuid", "spoofuserid") are
// for tests: they exist only in builds with LUMERET_TEST_OVERRIDES; other
// builds neither set nor read them.
//
// Main thread. Writes that are not immediate are queued to the main queue.

#include "LMValue.h"

#include <memory>
#include <string>

class LMDataStore {
public:
    // The singleton, read from its file on first use.
    static LMDataStore& SharedInstance();
    // Null while there is none.
    static LMDataStore* SharedInstanceIfExists();
    // Writes the file and forgets the singleton.
    static void ReleaseSharedInstance();

    // --- storage ---------------------------------------------------------------------------
    // "<Documents>/DataStore".
    static std::string SaveFilePath();
    // A readable file replaces the dictionary; anything else changes nothing.
    void ReadFromFile();
    // False when the file could not be replaced (the old one stays).
    bool WriteToFile();
    LMDictionary& Dictionary() { return *dictionary_; }
    const std::shared_ptr<LMDictionary>& DictionaryRef() const { return dictionary_; }
    void SetDictionary(std::shared_ptr<LMDictionary> dictionary);

    // --- usage events --------------------------------------------------------------------------
    // A new 7-element usage record of NSNull.
    static std::shared_ptr<LMArray> NullUsageArray();
    // Stamps element 0 and appends the record itself to "currentusagedata".
    void LogUsageData(const std::shared_ptr<LMArray>& record, bool immediately);
    void LogUsageDataForUiActivatedWithType(const LMValue& type);
    void LogUsageDataForTabActivated(const LMValue& tabId);
    LMValue CurrentUsageData() const;

    // --- impressions ---------------------------------------------------------------------------
    void LogImpressionData(const std::shared_ptr<LMArray>& impression, const std::string& type, bool immediately);
    // Index of the first current impression record holding the id; -1 when none.
    int ImpressionDataIndex(const LMValue& impressionId) const;

    // --- hand-over to the analytics post ---------------------------------------------------
    bool MoveLumeretUsageDataToReadyToGo();
    bool MoveImpressionDataToReadyToGo();
    bool MoveGameUsageDataToReadyToGo();
    // All three; true when any moved or waited.
    bool MoveUsageDataToReadyToGo();
    LMValue ReadyToGoLumeretUsageData() const;
    LMValue ReadyToGoImpressionData() const;
    LMValue ReadyToGoGameUsageData() const;
    void ClearReadyToGoLumeretUsageData();
    void ClearReadyToGoImpressionData();
    void ClearReadyToGoGameUsageData();

    // --- page tokens and image activations -----------------------------------------------
    void SetTextForToken(const std::string& text, const std::string& token);
    LMValue TextForToken(const std::string& token) const;
    void RemoveTextForToken(const std::string& token);
    void ResetAllTokens();
    // Nil removes the list.
    void SetImageActivationList(const LMValue& list);
    bool IsImageActivationSetForToken(const std::string& token) const;

    // --- identifier overrides and switches -------------------------------------------------
#ifdef LUMERET_TEST_OVERRIDES
    LMValue SpoofUdid() const;
    LMValue SpoofUUID() const;
    LMValue SpoofUserId() const;
    // Nil removes the override; each writes the file.
    void SetSpoofUdid(const LMValue& value);
    void SetSpoofUUID(const LMValue& value);
    void SetSpoofUserId(const LMValue& value);
#endif
    bool UDIDEnabled() const;
    bool UUIDEnabled() const;
    // Not written until the next write.
    void SetUDIDEnabled(bool enabled);
    void SetUUIDEnabled(bool enabled);

    // --- counters, dates and flags ----------------------------------------------------------
    void SetAppSessionCount();
    int AppSessionCountSinceInstall() const;
    // Stores now when no install date is stored (written only then).
    void SetAppInstallDate();
    // Whole minutes since the install date; 0 without one.
    int MinsSinceAppInstallDate() const;
    void SetAppInstalled();
    bool AppInstalled() const;
    void SetUserOptOut(bool optOut);
    bool UserOptOut() const;
    // Not written until the next write.
    void SetLastBannerId(const std::string& bannerId);
    LMValue LastBannerId() const;
    // Nil removes it.
    void SetLastUserLevel(const LMValue& level);
    LMValue LastUserLevel() const;
    void SetAnalyticTimeOffset(double seconds);
    double AnalyticTimeOffset() const;
    double IntervalSince1970WithAnalyticOffset() const;
    LMValue DateWithAnalyticsOffset() const;

private:
    LMDataStore();
    LMValue Get(const char* key) const;
    // The array under key, created (and stored) when missing.
    std::shared_ptr<LMArray> ArrayForKey(const char* key);
    bool MoveToReadyToGo(const char* currentKey, const char* readyKey);
    void WriteNowOrLater(bool immediately);
    void SetOrRemove(const char* key, const LMValue& value);

    std::shared_ptr<LMDictionary> dictionary_;
};
