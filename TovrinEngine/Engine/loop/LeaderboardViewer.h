#pragma once
// LeaderboardViewer: one leaderboard seen by scripts through a window of
// ranks. The window is five consecutive blocks of entries (block 2 the
// middle); asking for a range of ranks slides it one block at a time until
// the middle block covers the range, and a block that is not loaded for the
// current scope becomes the block to fetch, which a platform backend (a
// class derived from this one, made by GameDelegate::CreateLeaderboardViewer)
// fills. GetData copies one entry's rank, name and score into UI texts,
// "---" for a rank no loaded entry covers. The viewer also answers the
// per-player statistics a backend keeps in its name table.
//
// Scopes: 0 "Friends" (blocks of 101 ranks), 1 "UserScore" and 2 "Overall"
// (blocks of 100). A scope of 3 marks an empty block.
//
// Application thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UITextBase;

struct LeaderboardEntry {
    virtual ~LeaderboardEntry() = default;
    uint32_t reserved = 0;
    int32_t rank = 0;
    char name[128] = {};
    int64_t score = 0;
};

struct LeaderboardBlock {
    static constexpr int32_t kEntries = 101;
    int32_t scope = 3;
    int32_t firstRank = 0;
    bool loaded = false;
    int32_t validEntries = kEntries;
    std::unique_ptr<LeaderboardEntry[]> entries;
};

class LeaderboardViewer {
public:
    enum Scope : int32_t { SCOPE_FRIENDS = 0, SCOPE_USER_SCORE = 1, SCOPE_OVERALL = 2, SCOPE_EMPTY = 3 };
    static constexpr int32_t kBlocks = 5;
    static constexpr int32_t kMiddle = 2;
    static constexpr int32_t kStatistics = 32;
    // The backend's fetch state while it waits for a block to fetch.
    static constexpr int32_t kFetchWaiting = 8;
    static constexpr const char* kNoData = "---";

    struct Statistic {
        int32_t position = 0;
        uint32_t score = 0;
        int32_t entryCount = 0;
    };
    struct StatName {
        std::string name;
        int32_t index = -1;
    };

    LeaderboardViewer();
    virtual ~LeaderboardViewer();
    LeaderboardViewer(const LeaderboardViewer&) = delete;
    LeaderboardViewer& operator=(const LeaderboardViewer&) = delete;

    // --- what scripts call ------------------------------------------------------------------
    // Sets the scope by name (another name keeps it) and the entry count;
    // every block is emptied and placed around rank 1. Answers 0.
    virtual int32_t OpenLeaderboard(int32_t unused1, int32_t unused2, const char* scopeName, uint32_t entryCount);
    // True when both ranks lie in blocks loaded for the current scope.
    bool RequestInterval(int32_t firstRank, int32_t lastRank);
    // Any text may be null.
    void GetData(int32_t rank, UITextBase* rankText, UITextBase* nameText, UITextBase* scoreText) const;
    // The three texts GetData shows (no UI needed).
    struct EntryTexts {
        std::string rank;
        std::string name;
        std::string score;
    };
    EntryTexts GetEntryTexts(int32_t rank) const;
    virtual void LoadPlayerStats(int32_t player);
    bool IsPlayerStatValid(int32_t /*player*/) const { return playerStatsValid_; }
    uint32_t GetEntryCount() const { return requestedCount_; }
    int32_t GetPlayerPosition() const { return playerKnown_ ? playerPosition_ : -1; }
    int64_t GetPlayerScore() const { return playerKnown_ ? playerScore_ : 0; }
    // By statistic name (letter case aside, the first match): 0 when unknown.
    virtual uint32_t GetPlayerScore(const char* name) const;
    virtual int32_t GetPlayerPosition(const char* name) const;
    virtual int32_t GetLeaderboardEntryCount(const char* name) const;
    void ShowGamerCardForEntry(int32_t /*index*/) {}
    int32_t DoWork() { return 0; }

    // --- the backend's side -----------------------------------------------------------------
    // The record's score becomes the larger of the two.
    virtual void RaiseStat(int32_t index, uint32_t value);
    virtual std::unique_ptr<LeaderboardEntry[]> AllocateEntryBlock();
    int32_t GetBlockSize() const { return scope_ == SCOPE_FRIENDS ? 101 : 100; }
    int32_t GetScope() const { return scope_; }
    LeaderboardBlock* GetBlock(int32_t index) const { return index >= 0 && index < kBlocks ? blocks_[index] : nullptr; }
    LeaderboardBlock* GetBlockToFetch() const { return toFetch_; }
    void SetFetchState(int32_t state) { fetchState_ = state; }
    void SetPlayerEntry(int32_t position, int64_t score);
    // A statistic name for record index (at most kStatistics records).
    void AddStatName(const char* name, int32_t index) { statNames_.push_back(StatName{name ? name : "", index}); }
    Statistic* GetStatistic(int32_t index) { return index >= 0 && index < kStatistics ? &stats_[index] : nullptr; }
    void SetPlayerStatsValid(bool valid) { playerStatsValid_ = valid; }
    int32_t GetFirstRequestedRank() const { return firstRequested_; }
    int32_t GetLastRequestedRank() const { return lastRequested_; }

private:
    bool Covers(const LeaderboardBlock& block, int32_t rank) const;
    bool IsLoadedForScope(const LeaderboardBlock& block) const;
    // Slides until the middle block covers the rank.
    void SlideTo(int32_t rank);
    void SlideDown();
    void SlideUp();
    void FetchIfMissing(LeaderboardBlock& block);
    const Statistic* FindStatistic(const char* name) const;

    std::vector<StatName> statNames_;
    Statistic stats_[kStatistics] = {};
    LeaderboardBlock* blocks_[kBlocks] = {};
    LeaderboardBlock* toFetch_ = nullptr;
    int32_t firstRequested_ = 0;
    int32_t lastRequested_ = 0;
    int32_t playerPosition_ = 0;
    int64_t playerScore_ = 0;
    int32_t scope_ = SCOPE_OVERALL;
    int32_t fetchState_ = 0;
    bool status_ = false;
    bool playerKnown_ = false;
    bool playerStatsValid_ = false;
    uint32_t requestedCount_ = 0;
    uint32_t requestedCountCopy_ = 0;
};
