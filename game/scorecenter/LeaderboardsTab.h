#pragma once
// LeaderboardsTab: the score centre's Leaderboards tab. Two views share the
// sliding container "LeaderboardsContainer": the filters view
// ("FiltersContainer": the list "LeaderboardsList", one "LeaderboardsListEntry"
// per leaderboard) and the scores view ("ScoresContainer": the list
// "ScoreList" of "LeaderboardsScoreEntry" lines, the player's own line pinned
// as the list's fixed entry and given the preset "DeviceUser", and a button
// that loads 50 more). The mode buttons ("LeaderboardModesContainer") pick
// the service's mode; "ShowLeaderboardsButton" slides back to the filters
// (hidden with fewer than two leaderboards).
//
// Click ids: -197 more entries, -6 show the leaderboards, -5..-2 the four
// mode buttons in child order (modes 0, 2, 3, 1), 0 and up a leaderboard.
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

#include "core/math/Vector.h"

class ScoreServiceLeaderboardsConfig;
class UIRadioButtonContainer;

class LeaderboardsTab : public ScoreCenterTab {
public:
    enum State : int32_t {
        STATE_WAITING_SCORES = 2,
        STATE_SUBMITTING = 3,
        STATE_WAITING_VALUE = 4,
        STATE_IDLE = 5,
    };
    static constexpr int32_t kMoreEntriesId = -197;
    static constexpr int32_t kShowLeaderboardsId = -6;
    static constexpr int32_t kFirstModeId = -5;
    static constexpr int32_t kPageSize = 50;
    static constexpr float kSlideTime = 0.5f;

    explicit LeaderboardsTab(ScoreServiceLeaderboardsConfig* request);

    void Init() override;
    void OnEvent(int32_t id) override;
    void Tick() override;
    void SelectLeaderboard(int32_t index) override;
    void SubmitScore(int32_t score, int32_t leaderboard) override;
    void RequestValue(int32_t value) override;
    bool GetValueAnswer() const override;

    // Asks for the first page of the current leaderboard in the current mode.
    void Refresh();
    void FillLeaderboards();
    void FillScores();

    int32_t GetMode() const { return mode_; }
    int32_t GetCurrentLeaderboard() const { return current_; }
    int32_t GetEntriesWanted() const { return entriesWanted_; }

private:
    ScoreServiceLeaderboardsConfig& Request() const;
    // Slides the given view in and fades the other one out.
    void SlideTo(UIElement* shown, UIElement* faded, const Vector& position);
    bool LoadScores();

    UIElement* container_ = nullptr;
    UIElement* filters_ = nullptr;
    UIElement* scores_ = nullptr;
    UIList* leaderboardList_ = nullptr;
    UIList* scoreList_ = nullptr;
    UIRadioButtonContainer* modes_ = nullptr;
    UIElement* showLeaderboards_ = nullptr;
    UITextBase* currentName_ = nullptr;
    int32_t entriesWanted_ = kPageSize;
    int32_t mode_ = 0;
    int32_t current_ = 0;
    float scrollOffset_ = 0.0f;
    // Which views show: the tab's own record (a fade-out ends on the render side only).
    bool scoresShown_ = false;
    bool filtersShown_ = false;
    Vector scoresPosition_;
    Vector filtersPosition_;
};
