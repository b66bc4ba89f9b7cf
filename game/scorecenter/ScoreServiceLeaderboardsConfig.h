#pragma once
// The Leaderboards tab's request: the leaderboards the game offers (read
// from "common/ScoreServiceLeaderboardsConfig.bin" at construction) and a
// queue of entries for the service: load scores (kind 1: a leaderboard, a
// mode and the number of entries wanted), submit a score (kind 0, always
// first in the queue) and the value request (kind 2). Only the newest load
// and the newest value request wait: a new one replaces the one queued last.
// The loaded scores go into the results; moreAvailable tells the tab that
// the service holds more than were loaded.
//
// Application thread.

#include "game/scorecenter/ScoreServiceData.h"
#include "game/scorecenter/ScoreServiceRequest.h"

#include <vector>

class ScoreServiceLeaderboardsConfig : public ScoreServiceRequest {
public:
    enum EntryKind : int32_t { ENTRY_SUBMIT = 0, ENTRY_LOAD = 1, ENTRY_VALUE = 2 };
    struct Entry {
        int32_t leaderboard = 0;  // the value of a value request
        int32_t mode = 0;
        int32_t value = 0;  // the score, the entries wanted, or 1
        int32_t kind = ENTRY_LOAD;
    };
    struct Score {
        char16_t playerName[32] = {};
        uint32_t score = 0;
        uint32_t rank = 0;
        uint8_t deviceUser = 0;  // 1 for the player of this device
    };
    static constexpr const char* kFileName = "ScoreServiceLeaderboardsConfig";
    // Entries a first load asks for, and how many more each further one.
    static constexpr int32_t kEntriesPerPage = 50;

    ScoreServiceLeaderboardsConfig();
    struct NoFile {};
    explicit ScoreServiceLeaderboardsConfig(NoFile) {}
    Kind GetKind() const override { return KIND_LEADERBOARDS; }

    int32_t GetLeaderboardCount() const { return int32_t(params_.leaderboards.Count()); }
    // Empty for an empty slot or an index out of range.
    const char* GetLeaderboardName(int32_t index) const;
    LeaderboardsParams& GetParams() { return params_; }
    std::vector<Score>& GetResults() { return results_; }
    bool IsMoreAvailable() const { return moreAvailable_; }

    void QueueScoresRequest(int32_t leaderboard, int32_t mode, int32_t entryCount);
    // Answers 1.
    int32_t QueueValueRequest(int32_t value);
    bool GetValueAnswer() const { return valueAnswer_; }
    void SubmitScore(int32_t score, int32_t leaderboard);

    // --- the service client's side ------------------------------------------------------------
    const Entry& GetCurrentRequest() const { return current_; }
    const std::vector<Entry>& GetQueue() const { return queue_; }
    void SetMoreAvailable(bool more) { moreAvailable_ = more; }
    void SetValueAnswer(bool answer) { valueAnswer_ = answer; }

protected:
    void Execute() override;

private:
    LeaderboardsParams params_;
    Entry current_;
    std::vector<Score> results_;
    std::vector<Entry> queue_;
    bool moreAvailable_ = true;
    bool valueAnswer_ = false;
};
