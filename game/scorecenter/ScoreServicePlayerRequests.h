#pragma once
// The three requests without a queue: the player's profile texts, the
// friends list with its search, and the challenges lists with the tab's
// selections. Each operation that starts work clears done; the service
// client answers and calls MarkDone.
//
// Application thread.

#include "game/scorecenter/ScoreServiceRequest.h"

#include "core/text/NameString.h"

#include <vector>

// The PlayerProfile tab's request: the name and e-mail address to store
// and the result of the last update (0 accepted; 1, 2, 4, 8, 16 the
// service's refusals).
class ScoreServiceProfileRequest : public ScoreServiceRequest {
public:
    Kind GetKind() const override { return KIND_PROFILE; }
    // Either text may be null (empty); each is cut to 63 units. Status 0.
    void SetProfile(const char16_t* name, const char16_t* email);
    const char16_t* GetName() const { return name_; }
    const char16_t* GetEmail() const { return email_; }
    uint32_t GetStatus() const { return status_; }
    void Reset() override { status_ = 0; }
    // The client's answer.
    void SetStatus(uint32_t status) { status_ = status; }

private:
    char16_t name_[kScoreServiceTextUnits] = {};
    char16_t email_[kScoreServiceTextUnits] = {};
    uint32_t status_ = 0;
};

// The Friends tab's request: list A the friends, list B the search results.
class ScoreServiceFriendsRequest : public ScoreServiceRequest {
public:
    Kind GetKind() const override { return KIND_FRIENDS; }
    bool IsFriendsRequest() const override { return true; }
    // Reloads the friends list: done cleared, the list emptied.
    void Reset() override;
    void BeginRemove() { done_ = false; }
    void BeginAdd() { done_ = false; }
    // The text itself is not kept (the client is handed it).
    void Search(const char16_t* text);
    void ClearSearchResults() { searchResults_.clear(); }
    std::vector<ScoreServicePlayerRecord>& GetFriends() { return friends_; }
    std::vector<ScoreServicePlayerRecord>& GetSearchResults() { return searchResults_; }
    // Appends a friend (how answers are delivered); answers its index.
    int32_t AddFriend(const LuaUnicodeString* name, const LuaUnicodeString* email) override;
    // Whether search result i names one of the friends.
    bool IsAlreadyFriend(int32_t index) const;

private:
    std::vector<ScoreServicePlayerRecord> friends_;
    std::vector<ScoreServicePlayerRecord> searchResults_;
};

// The Challenges tab's request: list A (the entries; in the history the
// contender) and list B (the history's contestant), the opponent's name and
// four selections (kNone when nothing is selected).
class ScoreServiceChallengesRequest : public ScoreServiceRequest {
public:
    static constexpr int32_t kNone = -2;
    static constexpr int32_t kRandomOpponent = -1;
    static constexpr int32_t kRematch = -1;

    Kind GetKind() const override { return KIND_CHALLENGES; }
    bool IsChallengesRequest() const override { return true; }
    // Done only while the two counters agree.
    bool IsDone() const override { return done_ && counterA_ == counterB_; }

    // Each clears done and empties both lists.
    void ListOpenChallenges() { BeginList(); }
    void ListDirectChallenges() { BeginList(); }
    void ListOpponents() { BeginList(); }
    void ListHistory() { BeginList(); }

    void SelectRandomOpponent();
    void SetSelectedOpponent(int32_t index) { selectedOpponent_ = index; }
    void SetSelectedDirectChallenge(int32_t index) { selectedDirectChallenge_ = index; }
    void SetSelectedOpenChallenge(int32_t index) { selectedOpenChallenge_ = index; }
    void SetSelectedHistoryEntry(int32_t index) { selectedHistoryEntry_ = index; }
    void Rematch() { selectedHistoryEntry_ = kRematch; }
    // Done cleared, the selections back to none.
    void Confirm();
    void ResetSelections();
    void AddAsFriend() {}
    // 0: undecided, for every entry.
    int32_t GetChallengeResult(int32_t /*index*/) const { return 0; }
    // The value of the first record of list A and of list B; 0 for an empty list.
    int32_t GetOwnPoints() const { return listA_.empty() ? 0 : listA_.front().value; }
    int32_t GetOpponentPoints() const { return listB_.empty() ? 0 : listB_.front().value; }
    std::vector<ScoreServicePlayerRecord>& GetListA() { return listA_; }
    std::vector<ScoreServicePlayerRecord>& GetListB() { return listB_; }
    const NameString& GetOpponentName() const { return opponentName_; }
    int32_t GetSelectedOpponent() const { return selectedOpponent_; }
    int32_t GetSelectedDirectChallenge() const { return selectedDirectChallenge_; }
    int32_t GetSelectedOpenChallenge() const { return selectedOpenChallenge_; }
    int32_t GetSelectedHistoryEntry() const { return selectedHistoryEntry_; }
    // Appends a contestant to list B; answers the new count.
    int32_t AddContestant(const LuaUnicodeString* name, int32_t value) override;

private:
    void BeginList();

    std::vector<ScoreServicePlayerRecord> listA_;
    std::vector<ScoreServicePlayerRecord> listB_;
    NameString opponentName_;
    int32_t selectedOpponent_ = kNone;
    int32_t selectedDirectChallenge_ = kNone;
    int32_t selectedOpenChallenge_ = kNone;
    int32_t selectedHistoryEntry_ = kNone;
    int32_t counterA_ = 0;
    int32_t counterB_ = 0;
};
