#pragma once
// LMAchievementBuffer: decides which achievement states and leaderboard
// results reach the social host and Game Center, and when the achievement
// popup shows. A state or result the host already has is not sent again: an
// achievement goes out when its obtained flag changes, a leaderboard result
// when it beats the last one sent (lower or higher as the board counts; an
// equal result never), and a time-based board's first result of each run and
// Pacific day always. Server reports are signed null posts on the session's
// post queue ("achievement_obtained", "leaderboard_score_obtained"; the ids
// escaped in the query); Game Center reports go to the Game Center post
// queue under the signed-in player (or "none").
//
// What was sent is kept in the SDK's data store ("LMAchievementBuffer":
// achievement ids to the last obtained flag, leaderboard ids to the last
// result as a double; "LMAchievementBufferPopups": achievement ids whose
// first report was handled). A state is stored only once its report was
// handed to the post queue: a report that could not be scheduled is sent
// again at the next report.
//
// Made by the session's SetupBuffers. Main thread.

#include "LMValue.h"

#include <memory>
#include <optional>
#include <string>

class LMAchievementBuffer {
public:
    static constexpr const char* kStoreKey = "LMAchievementBuffer";
    static constexpr const char* kPopupStoreKey = "LMAchievementBufferPopups";

    LMAchievementBuffer();

    // True when the report counts as shown to the player (popup now or
    // before: see the popup rules in the source); gameCenterId may be empty.
    bool PostAchievement(const std::string& achievementId, bool obtained, const std::string& description,
                         bool alwaysPopup, const std::string& gameCenterId);
    // The state alone, sent as above when it changed; the popup is left alone
    // (a share on the way to an achievement the host may hear of, whose
    // popup is still to come when it is obtained).
    void PostAchievementState(const std::string& achievementId, bool obtained, const std::string& gameCenterId);
    void PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                               const std::string& gameCenterLeaderboardId, bool isTimeBased);

    // The server reports; true when the record was handed to the post queue.
    bool DoPostAchievement(const std::string& achievementId, bool obtained);
    bool DoPostLeaderboardResult(double result, const std::string& leaderboardId);
    // The Game Center reports (while Game Center support is on).
    void DoPostGameCenterAchievement(const std::string& gameCenterId, bool obtained);
    void DoPostGameCenterAchievementProgress(double percentage, const std::string& gameCenterId);
    void DoPostGameCenterLeaderboardResult(double result, const std::string& category);

    void ClearPostQueueForAchievementId(const std::string& achievementId);
    void ClearPostQueueForLeaderboardId(const std::string& leaderboardId);
    // The fetch manager's cached achievement page / the board's pages go.
    void ClearAchievementsCache();
    void ClearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId);
    // True when the Pacific day changed since the last call of this run.
    bool LogTimeAndPassedMidnightPST();
    // Forgets every state sent and every popup handled.
    void ClearBuffer();
    void LoadFromFile();
    void WriteToFile();

    const std::shared_ptr<LMDictionary>& PreviousValues() const { return previousValueDict_; }
    const std::shared_ptr<LMDictionary>& Popups() const { return popupDictionary_; }

private:
    void ScheduleGameCenterReport(const LMValue& report, const std::string& gameCenterId);

    std::shared_ptr<LMDictionary> previousValueDict_;
    std::shared_ptr<LMDictionary> popupDictionary_;
    LMDictionary havePostedThisSessionDict_;
    std::optional<int> lastPostDay_;
};
