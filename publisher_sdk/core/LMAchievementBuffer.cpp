/*
 * Filters achievement and leaderboard reports against what was sent before, then queues the ones
 * that carry news. The Post methods compare with previousValueDict_, the DoPost methods drop
 * waiting reports for the same id, schedule the new one and discard cached pages it makes stale,
 * and the value is recorded only if the server report was queued. Game Center reports run
 * alongside and do not affect that record. Both stored dictionaries may be the very objects inside
 * the data store, so a change to them shows there before WriteToFile saves it.
 */
#include "LMAchievementBuffer.h"

#include "LMClock.h"
#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMGameCenterPostManager.h"
#include "LMGameCenterReports.h"
#include "LMPrivateSession.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMDataRecords.h"
#include "records/LMFetchManager.h"
#include "records/LMNullPost.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The buffer's dictionary in the data store (that very object), or a new one.
std::shared_ptr<LMDictionary> LoadDictionary(const char* key)
{
    // Sharing the object means later edits through the buffer's pointer also edit the store. An
    // entry that is not a dictionary is treated as absent.
    const LMValue stored = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), key);
    if (stored.IsDictionary())
        return stored.DictionaryRef();
    return std::make_shared<LMDictionary>();
}

void StoreDictionary(const char* key, const std::shared_ptr<LMDictionary>& dictionary)
{
    // Saves the whole store on each call, so LMAchievementBuffer::WriteToFile saves it twice.
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary().erase(key);
    store.Dictionary()[key] = LMValue::Dictionary(dictionary);
    store.WriteToFile();
}

// Hands the signed report to the session's post queue.
bool ScheduleNullPost(const std::string& url)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    LMAsyncPostManager* queue = session ? session->PostManager() : nullptr;
    // False makes the callers leave the value unrecorded, which is what lets the next report try
    // again.
    if (url.empty() || !queue) {
        LMErrorLog("%s No post queue for the report %s; it is sent at the next report", kLumeretErrorPrefix,
                   url.c_str());
        return false;
    }
    queue->ScheduleDataForPost(std::make_shared<LMNullPost>(url));
    return true;
}

bool GameCenterReportsOn()
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session && session->IsGameCenterSupportEnabled();
}

}  // namespace

LMAchievementBuffer::LMAchievementBuffer()
{
    LoadFromFile();
}

void LMAchievementBuffer::LoadFromFile()
{
    previousValueDict_ = LoadDictionary(kStoreKey);
    popupDictionary_ = LoadDictionary(kPopupStoreKey);
}

void LMAchievementBuffer::WriteToFile()
{
    StoreDictionary(kStoreKey, previousValueDict_);
    StoreDictionary(kPopupStoreKey, popupDictionary_);
}

// Sends the state first, whatever becomes of the popup, then decides on the popup. The return
// value does not say whether the state was sent, and it can be true with no session to present
// anything.
bool LMAchievementBuffer::PostAchievement(const std::string& achievementId, bool obtained,
                                          const std::string& description, bool alwaysPopup,
                                          const std::string& gameCenterId)
{
    PostAchievementState(achievementId, obtained, gameCenterId);

    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const bool handled = LMDictionaryGet(*popupDictionary_, achievementId).AsBool();
    // A description shorter than two bytes never pops up.
    if (obtained && description.size() >= 2) {
        // Leaves popupDictionary_ alone: these popups repeat on each call and do not use up the
        // one-time popup.
        if (alwaysPopup) {
            if (session)
                session->PresentPopupNotification("Achievement", description);
            return true;
        }
        // One popup per id. A first report that was not obtained, or had too short a description,
        // also marks the id as handled below, so a later obtained report without alwaysPopup shows
        // nothing; PostAchievementState avoids that mark.
        if (handled)
            return false;
        if (session)
            session->PresentPopupNotification("Achievement", description);
    } else if (handled) {
        return false;
    }
    (*popupDictionary_)[achievementId] = LMValue::Bool(true);
    WriteToFile();
    return true;
}

void LMAchievementBuffer::PostAchievementState(const std::string& achievementId, bool obtained,
                                               const std::string& gameCenterId)
{
    const LMValue previous = LMDictionaryGet(*previousValueDict_, achievementId);
    // An id with no record is sent even when obtained is false; after that only a flip of the flag
    // gets through.
    if (!previous.IsNil() && previous.AsBool() == obtained)
        return;
    const bool sent = DoPostAchievement(achievementId, obtained);
    // Does not depend on sent. If the server report could not be queued, the state stays
    // unrecorded and the next call issues both reports again.
    if (!gameCenterId.empty() && GameCenterReportsOn())
        DoPostGameCenterAchievement(gameCenterId, obtained);
    if (sent) {
        (*previousValueDict_)[achievementId] = LMValue::Bool(obtained);
        WriteToFile();
    }
}

void LMAchievementBuffer::PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                                const std::string& gameCenterLeaderboardId, bool isTimeBased)
{
    // Must run before the time-based check below, so that a new day reopens every board for its
    // first result.
    if (LogTimeAndPassedMidnightPST())
        havePostedThisSessionDict_.clear();
    // Forgetting the last value lets this result through even if it is worse. Should the
    // scheduling fail, the value stays forgotten, so the next result passes as well although the
    // board is already marked.
    if (isTimeBased && LMDictionaryGet(havePostedThisSessionDict_, leaderboardId).IsNil()) {
        havePostedThisSessionDict_[leaderboardId] = LMValue::Bool(true);
        previousValueDict_->erase(leaderboardId);
    }
    const LMValue previous = LMDictionaryGet(*previousValueDict_, leaderboardId);
    if (previous.IsNumber()) {
        const double last = previous.AsDouble();
        // Written as a negated comparison so that equal results and NaN both stop here. With 50
        // sent last, 42.5 passes only when lowestValFirst is set, 61 only when it is not, and 50
        // in neither case.
        if (lowestValFirst ? !(result < last) : !(result > last))
            return;
    }
    const bool sent = DoPostLeaderboardResult(result, leaderboardId);
    if (!gameCenterLeaderboardId.empty() && GameCenterReportsOn())
        DoPostGameCenterLeaderboardResult(result, gameCenterLeaderboardId);
    if (!sent)
        return;
    // Kept as given: a rounded copy would let an equal result through again.
    (*previousValueDict_)[leaderboardId] = LMValue::Double(result);
    WriteToFile();
}

bool LMAchievementBuffer::DoPostAchievement(const std::string& achievementId, bool obtained)
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return false;
    // Clearing comes before scheduling, since the other order would remove the new report too.
    // Only the latest state of an id is left waiting.
    ClearPostQueueForAchievementId(achievementId);
    const bool sent = ScheduleNullPost(session->AchievementReportUrl(achievementId, obtained));
    ClearAchievementsCache();
    return sent;
}

bool LMAchievementBuffer::DoPostLeaderboardResult(double result, const std::string& leaderboardId)
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    // Infinity and NaN are never queued; false also keeps them out of previousValueDict_, where
    // they would spoil later comparisons.
    if (!session || !std::isfinite(result))
        return false;
    ClearPostQueueForLeaderboardId(leaderboardId);
    const bool sent = ScheduleNullPost(session->LeaderboardReportUrl(leaderboardId, result));
    ClearLeaderboardCacheForLeaderboardId(leaderboardId);
    return sent;
}

void LMAchievementBuffer::ScheduleGameCenterReport(const LMValue& report, const std::string& gameCenterId)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return;
    // The queue is fetched only after this call, and may still be null.
    session->StartGameCenterPostManager();
    LMGameCenterPostManager* queue = session->GameCenterPostManager();
    if (!queue)
        return;
    const std::string user = session->GetGameCenterLocalPlayerID().value_or(LMGameCenterPostManager::kNoPlayer);
    // A waiting report for the same id and player gives way to the new one, so this has to precede
    // the scheduling.
    queue->ClearPostQueueWithGameCenterId(gameCenterId, user);
    queue->ScheduleDataForPost(report, user);
}

void LMAchievementBuffer::DoPostGameCenterAchievement(const std::string& gameCenterId, bool obtained)
{
    LMDebugLog("Posting result for GameCenter achievement");
    ScheduleGameCenterReport(
        LMValue::Object(std::make_shared<LMGameCenterAchievement>(gameCenterId, obtained ? 100.0 : 0.0)), gameCenterId);
}

void LMAchievementBuffer::DoPostGameCenterAchievementProgress(double percentage, const std::string& gameCenterId)
{
    ScheduleGameCenterReport(LMValue::Object(std::make_shared<LMGameCenterAchievement>(gameCenterId, percentage)),
                             gameCenterId);
}

void LMAchievementBuffer::DoPostGameCenterLeaderboardResult(double result, const std::string& category)
{
    LMDebugLog("Posting result to GameCenter leader board");
    if (!std::isfinite(result))
        return;
    // Truncated toward zero; beyond the 64-bit range the score stays at its ends.
    const double clamped = std::clamp(std::trunc(result), -9.2e18, 9.2e18);
    ScheduleGameCenterReport(LMValue::Object(std::make_shared<LMGameCenterScore>(category, int64_t(clamped))),
                             category);
}

// The match text is escaped like the id in the report address, and the closing "&" keeps "win1"
// from also matching "win10". It relies on another parameter following the id in that address.
void LMAchievementBuffer::ClearPostQueueForAchievementId(const std::string& achievementId)
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->PostManager())
        session->PostManager()->ClearPostsWithPartialUrlString(
            "achievementID=" + LMPrivateSession::EscapeReportId(achievementId) + "&");
}

void LMAchievementBuffer::ClearPostQueueForLeaderboardId(const std::string& leaderboardId)
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session && session->PostManager())
        session->PostManager()->ClearPostsWithPartialUrlString(
            "leaderboardID=" + LMPrivateSession::EscapeReportId(leaderboardId) + "&");
}

void LMAchievementBuffer::ClearAchievementsCache()
{
    LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
    if (!fetchManager)
        return;
    std::vector<LMServerDataRef>& cache = fetchManager->TemporaryDataCache();
    // Picks the record by its dynamic type and removes the first match only.
    const auto found = std::find_if(cache.begin(), cache.end(), [](const LMServerDataRef& record) {
        return dynamic_cast<const LMAchievementData*>(record.get()) != nullptr;
    });
    if (found != cache.end())
        cache.erase(found);
}

void LMAchievementBuffer::ClearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId)
{
    LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists();
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!fetchManager || !session)
        return;
    std::vector<LMServerDataRef>& cache = fetchManager->TemporaryDataCache();
    cache.erase(std::remove_if(cache.begin(), cache.end(),
                               [&](const LMServerDataRef& record) {
                                   // Other record types stay, as do boards whose address cannot be
                                   // parsed or lacks the id; every page of the matching board
                                   // goes.
                                   if (!dynamic_cast<const LMLeaderboardData*>(record.get()))
                                       return false;
                                   const auto params = session->ParamDictionaryFromUrlString(record->Url());
                                   if (!params)
                                       return false;
                                   const auto id = params->find("gameConfigID");
                                   return id != params->end() && id->second == leaderboardId;
                               }),
                cache.end());
}

// Compares day numbers, and each call stores the current one, so a change is reported once. The
// first call has nothing to compare and returns false. With Now() at 115199 the shifted time is
// 86399, day 0; one second later it is 86400, day 1.
bool LMAchievementBuffer::LogTimeAndPassedMidnightPST()
{
    // Pacific standard time: eight hours behind UTC all year.
    const double pacific = LMClock::Now() - 8.0 * 3600.0;
    // floor, not a plain cast, keeps times below zero in the day before instead of folding them
    // into day 0.
    const int day = int(std::floor(pacific / 86400.0));
    const bool passed = lastPostDay_ && *lastPostDay_ != day;
    lastPostDay_ = day;
    return passed;
}

void LMAchievementBuffer::ClearBuffer()
{
    // A fresh object replaces the sent values, so a holder of the old PreviousValues() pointer
    // keeps the old contents, while popups are emptied in place. The marks for time-based boards
    // and the last day are not reset.
    previousValueDict_ = std::make_shared<LMDictionary>();
    popupDictionary_->clear();
    WriteToFile();
}
