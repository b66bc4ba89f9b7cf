// The publisher SDK's Game Center post queue file ("GCPostManager": player
// ids to arrays of archived scores and achievements, or an older array
// root) read through LMGameCenterPostManager::QueuesFromArchive, and the
// analytics session's values read from a data store dictionary of the same
// bytes (the analytics keys of "DataStore").
//
// Oracles: a refused file leaves the queues as they were; accepted queues
// written again read back the same players and report counts; the analytics
// bookkeeping over any stored values never fails, and without an earlier
// session stored its start is never after the current one.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/LMAnalyticsSession.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMGameCenterPostManager.h"
#include "publisher_sdk/core/LMGameCenterReports.h"
#include "publisher_sdk/core/LMKeyedArchive.h"

#include <map>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    LMGameCenterReports::RegisterArchiveClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, LMArray> queues = {{"kept", LMArray{LMValue::Int(1)}}};
    if (!LMGameCenterPostManager::QueuesFromArchive(bytes, queues)) {
        FUZZ_CHECK(queues.size() == 1 && queues.count("kept") == 1);
    } else {
        auto root = std::make_shared<LMDictionary>();
        for (const auto& [user, queue] : queues) {
            (*root)[user] = LMValue::Array(std::make_shared<LMArray>(queue));
            for (const LMValue& report : queue)
                (void)LMGameCenterReports::GameCenterIdOf(report);
        }
        std::map<std::string, LMArray> again;
        FUZZ_CHECK(
            LMGameCenterPostManager::QueuesFromArchive(LMKeyedArchive::ArchivedData(LMValue::Dictionary(root)), again));
        FUZZ_CHECK(again.size() == queues.size());
        for (const auto& [user, queue] : queues)
            FUZZ_CHECK(again.count(user) == 1 && again[user].size() == queue.size());
    }

    LMValue stored;
    if (LMKeyedArchive::UnarchiveData(bytes, stored) && stored.IsDictionary()) {
        LMDataStore& store = LMDataStore::SharedInstance();
        store.SetDictionary(stored.DictionaryRef());
        const bool earlier = !LMDictionaryGet(store.Dictionary(), "lastsessionstarttime").IsNil() ||
                             !LMDictionaryGet(store.Dictionary(), "lastsessioninterval").IsNil() ||
                             !LMDictionaryGet(store.Dictionary(), "currentsessionmins").IsNil();
        LMAnalyticsSession analytics;
        analytics.InitialiseAnalyticsDataAndBeginNewSession(false);
        if (!earlier)
            FUZZ_CHECK(analytics.PreviousSessionStartTimestamp() <= analytics.CurrentSessionStartTimestamp());
        (void)analytics.AnalyticsSessionId();
        (void)analytics.AnalyticsMinutesSinceLastSession();
        (void)analytics.AnalyticsLastSessionDuration();
        (void)analytics.AnalyticsSessionDuration();
        (void)analytics.AnalyticsSessionTimeSinceStart();
        (void)analytics.AnalyticsMinutesSinceLastSessionData();
        (void)analytics.AnalyticsMinutesSinceLastStoredData();
        store.SetDictionary(nullptr);
    }
    return 0;
}
