#pragma once
// The Achievements tab's request: the achievements the game lists (read
// from "common/ScoreServiceAchievementsConfig.bin" at construction; a
// missing or refused file leaves the list empty) and a queue of pending
// entries that the service client adds (QueueEntry); each answer sets the
// achievements' unlocked flags.
//
// Execute with entries pending takes the first one (ready cleared); with
// none it first only notes that it was asked once, and the next time sets
// done and ready: the tab sees the list complete one tick after the last
// answer.
//
// Application thread.

#include "game/scorecenter/ScoreServiceData.h"
#include "game/scorecenter/ScoreServiceRequest.h"

#include <vector>

class ScoreServiceAchievementsConfig : public ScoreServiceRequest {
public:
    struct Entry {
        int32_t value = 0;
        int32_t cancelled = 0;
    };
    static constexpr const char* kFileName = "ScoreServiceAchievementsConfig";

    // Loads the list from the file (in the game's file system).
    ScoreServiceAchievementsConfig();
    // Without the file: an empty list (tests fill GetParams).
    struct NoFile {};
    explicit ScoreServiceAchievementsConfig(NoFile) {}
    Kind GetKind() const override { return KIND_ACHIEVEMENTS; }

    // Counts empty slots too; GetAchievement answers null for them and for
    // an index not below the count.
    int32_t GetAchievementCount() const { return int32_t(params_.achievements.Count()); }
    AchievementsData* GetAchievement(int32_t index) const;
    // Finds a listed achievement by its identifier; null when none.
    AchievementsData* FindAchievement(const char* id) const;
    AchievementsParams& GetParams() { return params_; }

    // The tab went offline: the cancelled pending entries go, ready is set.
    void Purge();
    // Called when the tab restarts its list, and through its hook: nothing.
    void Restart() {}
    void OnTabHook() {}

    // --- the service client's side ------------------------------------------------------------
    // Appends a pending entry; done cleared.
    void QueueEntry(int32_t value);
    const Entry& GetCurrentEntry() const { return current_; }
    int32_t GetPendingCount() const { return int32_t(pending_.size()); }
    bool WasAskedOnce() const { return askedOnce_; }
    // Marks a pending entry cancelled (Purge removes it).
    void CancelPending(int32_t index);

protected:
    void Execute() override;

private:
    AchievementsParams params_;
    std::vector<Entry> pending_;
    Entry current_;
    bool askedOnce_ = false;
};
