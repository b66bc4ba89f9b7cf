#pragma once
// The three requests without a queue: the player's profile texts, the
// friends list with its search, and the challenges lists with the tab's
// selections. Each operation that starts work clears done and counts one
// more piece of work (GetEntriesTaken), which the service client sends
// once; it writes the answer and calls MarkDone. The friends and
// challenges requests say which operation the work is (GetOperation) and
// keep what the client must send with it: the search text, the friend or
// search result to remove or add, the selections a confirmation was made
// with.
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
    // The client's answers: the update's status, and the texts the service
    // keeps for the player (neither clears done nor the status).
    void SetStatus(uint32_t status) { status_ = status; }
    void SetStoredProfile(const char16_t* name, const char16_t* email);

private:
    char16_t name_[kScoreServiceTextUnits] = {};
    char16_t email_[kScoreServiceTextUnits] = {};
    uint32_t status_ = 0;
};

// The Friends tab's request: list A the friends, list B the search results.
class ScoreServiceFriendsRequest : public ScoreServiceRequest {
public:
    enum Operation : int32_t { OP_NONE, OP_RELOAD, OP_SEARCH, OP_ADD, OP_REMOVE };

    Kind GetKind() const override { return KIND_FRIENDS; }
    bool IsFriendsRequest() const override { return true; }
    // Reloads the friends list: done cleared, the list emptied.
    void Reset() override;
    // Removes friend i, or adds search result i, as a friend: done cleared.
    void BeginRemove(int32_t friendIndex);
    void BeginAdd(int32_t resultIndex);
    // Done cleared, the search results emptied; the text (cut to 63 units)
    // is kept for the client to send.
    void Search(const char16_t* text);
    void ClearSearchResults() { searchResults_.clear(); }
    std::vector<ScoreServicePlayerRecord>& GetFriends() { return friends_; }
    std::vector<ScoreServicePlayerRecord>& GetSearchResults() { return searchResults_; }
    // Appends a friend (how answers are delivered); answers its index.
    int32_t AddFriend(const LuaUnicodeString* name, const LuaUnicodeString* email) override;
    // Whether search result i names one of the friends.
    bool IsAlreadyFriend(int32_t index) const;

    // --- what the client sends -----------------------------------------------------------------
    Operation GetOperation() const { return operation_; }
    const char16_t* GetSearchText() const { return searchText_; }
    // The friend (remove) or search result (add) the operation is about,
    // null when the index named none when it began.
    const ScoreServicePlayerRecord* GetTarget() const { return hasTarget_ ? &target_ : nullptr; }
    // Appends a search result (the client's answer to a search).
    int32_t AddSearchResult(const LuaUnicodeString* name, const LuaUnicodeString* email);

private:
    void Begin(Operation operation);

    std::vector<ScoreServicePlayerRecord> friends_;
    std::vector<ScoreServicePlayerRecord> searchResults_;
    Operation operation_ = OP_NONE;
    char16_t searchText_[kScoreServiceTextUnits] = {};
    ScoreServicePlayerRecord target_;
    bool hasTarget_ = false;
};

// The Challenges tab's request: list A (the entries; in the history the
// contender) and list B (the history's contestant), the opponent's name and
// four selections (kNone when nothing is selected).
class ScoreServiceChallengesRequest : public ScoreServiceRequest {
public:
    enum Operation : int32_t { OP_NONE, OP_OPEN, OP_DIRECT, OP_OPPONENTS, OP_HISTORY, OP_CONFIRM };
    // The selections as Confirm found them, and the names they chose (the
    // list records they pointed at; empty when none).
    struct Confirmation {
        int32_t opponent = -2;
        int32_t directChallenge = -2;
        int32_t openChallenge = -2;
        int32_t historyEntry = -2;
        char16_t name[kScoreServiceTextUnits] = {};
    };
    static constexpr int32_t kNone = -2;
    static constexpr int32_t kRandomOpponent = -1;
    static constexpr int32_t kRematch = -1;

    Kind GetKind() const override { return KIND_CHALLENGES; }
    bool IsChallengesRequest() const override { return true; }
    // Done only while the two counters agree.
    bool IsDone() const override { return done_ && counterA_ == counterB_; }

    // Each clears done and empties both lists.
    void ListOpenChallenges() { BeginList(OP_OPEN); }
    void ListDirectChallenges() { BeginList(OP_DIRECT); }
    void ListOpponents() { BeginList(OP_OPPONENTS); }
    void ListHistory() { BeginList(OP_HISTORY); }

    // Each selection names its opponent (GetOpponentName): "?" for a random
    // one; an opponent, a direct or open challenge the record of list A; a
    // history entry (and a rematch, of the first entry) the contestant of
    // list B; empty for an index the list does not hold.
    void SelectRandomOpponent();
    void SetSelectedOpponent(int32_t index);
    void SetSelectedDirectChallenge(int32_t index);
    void SetSelectedOpenChallenge(int32_t index);
    void SetSelectedHistoryEntry(int32_t index);
    void Rematch();
    // Done cleared, the selections back to none.
    void Confirm();
    void ResetSelections();
    void AddAsFriend() {}
    // History entry i: 1 the contender (list A) scored more than the
    // contestant (list B), -1 less, 0 a draw or an entry either list lacks.
    int32_t GetChallengeResult(int32_t index) const;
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

    // --- what the client sends and answers -------------------------------------------------------
    Operation GetOperation() const { return operation_; }
    const Confirmation& GetConfirmation() const { return confirmation_; }
    // Appends a record to list A (the entries, or the history's contender).
    void AddEntry(const LuaUnicodeString* name, int32_t value);

private:
    void BeginList(Operation operation);
    void NameOpponent(const std::vector<ScoreServicePlayerRecord>& list, int32_t index);

    std::vector<ScoreServicePlayerRecord> listA_;
    std::vector<ScoreServicePlayerRecord> listB_;
    NameString opponentName_;
    int32_t selectedOpponent_ = kNone;
    int32_t selectedDirectChallenge_ = kNone;
    int32_t selectedOpenChallenge_ = kNone;
    int32_t selectedHistoryEntry_ = kNone;
    int32_t counterA_ = 0;
    int32_t counterB_ = 0;
    Operation operation_ = OP_NONE;
    Confirmation confirmation_;
};
