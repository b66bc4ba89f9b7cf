/*
 * Holds the work each score centre tab wants done and collects the answers. The achievements and
 * leaderboards requests queue entries: queueing clears done_, Update lets Execute move the front
 * entry into current_ and clear ready_, and after MarkReady a later Update takes the next entry or
 * finds none left. The profile, friends and challenges requests have no queue, so an operation
 * that starts work records what to send, clears done_ and raises entriesTaken_ itself, then stays
 * outstanding until MarkDone. Texts and player records are copied in, so a request does not depend
 * on the caller's buffers afterwards.
 */
#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"
#include "game/scorecenter/ScoreServiceRequest.h"

#include "core/base/GameConsole.h"
#include "core/text/TextUtils.h"
#include "core/text/UnicodeTextRecord.h"

#include <algorithm>
#include <string>

// --- texts ----------------------------------------------------------------------------------------------------------

void CopyScoreServiceText(char16_t (&out)[kScoreServiceTextUnits], const char16_t* text)
{
    // A text of 70 units stops at n = 63, which leaves out[63] for the terminator.
    int n = 0;
    for (; text && n < kScoreServiceTextUnits - 1 && text[n]; ++n)
        out[n] = text[n];
    // Fills the whole rest, not just one unit, so nothing of a longer earlier text stays behind
    // the new one.
    std::fill(out + n, out + kScoreServiceTextUnits, u'\0');
}

void CopyScoreServiceText(char16_t (&out)[kScoreServiceTextUnits], const LuaUnicodeString* text)
{
    // Cleared before the checks, so an early return leaves an empty text and not the previous one.
    std::fill(out, out + kScoreServiceTextUnits, u'\0');
    if (!text || text->GetCount() <= 1 || !text->GetText())
        return;
    // The count includes the terminator: a count of 6 copies 5 units, a count of 100 is cut to 63.
    const int units = std::min(text->GetCount() - 1, kScoreServiceTextUnits - 1);
    for (int i = 0; i < units; ++i)
        out[i] = char16_t(text->GetText()[i]);
}

// --- the base -------------------------------------------------------------------------------------------------------

void ScoreServiceRequest::Update()
{
    // An entry in flight keeps ready_ false, so ticks do nothing until MarkReady. The requests
    // without a queue inherit the empty Execute, so Update changes nothing for them.
    if (ready_ && !done_)
        Execute();
}

// --- achievements ---------------------------------------------------------------------------------------------------

ScoreServiceAchievementsConfig::ScoreServiceAchievementsConfig()
{
    // A missing or refused file is not reported here: the list stays empty.
    if (!params_.LoadFromFile(kFileName, "bin", "Common", 0))
        params_.Clear();
}

AchievementsData* ScoreServiceAchievementsConfig::GetAchievement(int32_t index) const
{
    // The result can be null for an index in range too, because an empty slot counts.
    return index >= 0 && index < GetAchievementCount() ? params_.achievements[index] : nullptr;
}

AchievementsData* ScoreServiceAchievementsConfig::FindAchievement(const char* id) const
{
    // Empty slots are null elements and are skipped. The first record with the id wins, and a null
    // id matches nothing.
    for (AchievementsData* data : params_.achievements)
        if (data && id && data->achievementId == NameString(id))
            return data;
    return nullptr;
}

void ScoreServiceAchievementsConfig::Execute()
{
    // The entry leaves the list as it is taken and lives on in current_, so later calls to
    // CancelPending or Purge no longer reach it.
    if (!pending_.empty()) {
        ready_ = false;
        current_ = pending_.front();
        pending_.erase(pending_.begin());
        ++entriesTaken_;
        return;
    }
    // An empty list finishes the request only when askedOnce_ is already set. Otherwise this call
    // just sets it and leaves done_ alone, so finishing takes one more Update.
    if (askedOnce_) {
        done_ = true;
        ready_ = true;
    } else {
        askedOnce_ = true;
    }
}

void ScoreServiceAchievementsConfig::Purge()
{
    // Drops the entries CancelPending marked and keeps the others in order, so their indices may
    // shift here.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const Entry& e) { return e.cancelled != 0; }),
                   pending_.end());
    ready_ = true;
}

void ScoreServiceAchievementsConfig::QueueEntry(int32_t value)
{
    pending_.push_back(Entry{value, 0});
    done_ = false;
}

void ScoreServiceAchievementsConfig::CancelPending(int32_t index)
{
    // Only marks the entry, so the indices of the other pending entries stay valid until Purge.
    if (index >= 0 && index < GetPendingCount())
        pending_[size_t(index)].cancelled = 1;
}

// --- leaderboards ---------------------------------------------------------------------------------------------------

ScoreServiceLeaderboardsConfig::ScoreServiceLeaderboardsConfig()
{
    if (!params_.LoadFromFile(kFileName, "bin", "Common", 0))
        params_.Clear();
}

const char* ScoreServiceLeaderboardsConfig::GetLeaderboardName(int32_t index) const
{
    // An empty slot counts as a leaderboard, so the null check is needed even for an index in
    // range.
    if (index < 0 || index >= GetLeaderboardCount() || !params_.leaderboards[index])
        return "";
    return params_.leaderboards[index]->name.c_str();
}

void ScoreServiceLeaderboardsConfig::QueueScoresRequest(int32_t leaderboard, int32_t mode, int32_t entryCount)
{
    done_ = false;
    // Only the entry at the back is compared. With a submission and load A queued, load B replaces
    // A and the submission keeps its place in front.
    if (!queue_.empty() && queue_.back().kind == ENTRY_LOAD) {
        queue_.pop_back();
        Cancel();
    }
    // Tested after the removal: replacing the sole waiting load also counts as empty, so ready_ is
    // set and the new load can start on the next Update without waiting for the answer to an entry
    // in flight.
    const bool wasEmpty = queue_.empty();
    queue_.push_back(Entry{leaderboard, mode, entryCount, ENTRY_LOAD});
    if (wasEmpty)
        ready_ = true;
}

int32_t ScoreServiceLeaderboardsConfig::QueueValueRequest(int32_t value)
{
    done_ = false;
    // Cleared at once, so an answer to an earlier value request is not read as the answer to this
    // one.
    valueAnswer_ = false;
    if (!queue_.empty() && queue_.back().kind == ENTRY_VALUE)
        queue_.pop_back();
    const bool wasEmpty = queue_.empty();
    queue_.push_back(Entry{value, 0, 1, ENTRY_VALUE});
    if (wasEmpty)
        ready_ = true;
    return 1;
}

void ScoreServiceLeaderboardsConfig::SubmitScore(int32_t score, int32_t leaderboard)
{
    done_ = false;
    Cancel();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Score to submit in added request: %d", score);
    // The submission goes before every waiting load.
    std::vector<Entry> queue;
    // Rebuilds the queue with the new score in front. A second submission therefore goes before
    // the first: submit 2, submit 1, load. ready_ is left alone, so an entry in flight is still
    // answered first.
    queue.reserve(queue_.size() + 1);
    queue.push_back(Entry{leaderboard, 0, score, ENTRY_SUBMIT});
    queue.insert(queue.end(), queue_.begin(), queue_.end());
    queue_.swap(queue);
}

void ScoreServiceLeaderboardsConfig::Execute()
{
    // One queued load takes two working Updates: the first takes the entry, and the one after
    // MarkReady arrives here and sets done_.
    if (queue_.empty()) {
        done_ = true;
        ready_ = true;
        return;
    }
    ready_ = false;
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    ++entriesTaken_;
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "Remove score request, number left: %d", int(queue_.size()));
}

// --- profile --------------------------------------------------------------------------------------------------------

void ScoreServiceProfileRequest::SetProfile(const char16_t* name, const char16_t* email)
{
    status_ = 0;
    CopyScoreServiceText(name_, name);
    CopyScoreServiceText(email_, email);
    done_ = false;
    // There is no Execute step here, so the operation counts itself as a piece of work for the
    // client.
    ++entriesTaken_;
}

void ScoreServiceProfileRequest::SetStoredProfile(const char16_t* name, const char16_t* email)
{
    CopyScoreServiceText(name_, name);
    CopyScoreServiceText(email_, email);
}

// --- friends --------------------------------------------------------------------------------------------------------

void ScoreServiceFriendsRequest::Begin(Operation operation)
{
    done_ = false;
    operation_ = operation;
    // Forgets the previous operation's target, so BeginRemove and BeginAdd must set theirs after
    // this call.
    hasTarget_ = false;
    ++entriesTaken_;
}

void ScoreServiceFriendsRequest::Reset()
{
    Begin(OP_RELOAD);
    friends_.clear();
}

void ScoreServiceFriendsRequest::BeginRemove(int32_t friendIndex)
{
    Begin(OP_REMOVE);
    // An index out of range still starts the operation, but GetTarget answers null. The record is
    // copied, so later changes to friends_ do not affect it, and the friend stays in the list
    // here.
    if (friendIndex >= 0 && size_t(friendIndex) < friends_.size()) {
        target_ = friends_[size_t(friendIndex)];
        hasTarget_ = true;
    }
}

void ScoreServiceFriendsRequest::BeginAdd(int32_t resultIndex)
{
    Begin(OP_ADD);
    if (resultIndex >= 0 && size_t(resultIndex) < searchResults_.size()) {
        target_ = searchResults_[size_t(resultIndex)];
        hasTarget_ = true;
    }
}

void ScoreServiceFriendsRequest::Search(const char16_t* text)
{
    Begin(OP_SEARCH);
    CopyScoreServiceText(searchText_, text);
    searchResults_.clear();
}

int32_t ScoreServiceFriendsRequest::AddSearchResult(const LuaUnicodeString* name, const LuaUnicodeString* email)
{
    ScoreServicePlayerRecord record;
    CopyScoreServiceText(record.name, name);
    CopyScoreServiceText(record.email, email);
    searchResults_.push_back(record);
    return int32_t(searchResults_.size()) - 1;
}

int32_t ScoreServiceFriendsRequest::AddFriend(const LuaUnicodeString* name, const LuaUnicodeString* email)
{
    ScoreServicePlayerRecord record;
    CopyScoreServiceText(record.name, name);
    CopyScoreServiceText(record.email, email);
    // Logged before the append, so the number is the index the new friend gets.
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "AddFriend: friend %d added", int(friends_.size()));
    friends_.push_back(record);
    return int32_t(friends_.size()) - 1;
}

bool ScoreServiceFriendsRequest::IsAlreadyFriend(int32_t index) const
{
    if (index < 0 || size_t(index) >= searchResults_.size())
        return false;
    // Compares whole names exactly; the e-mail addresses play no part.
    const std::u16string name(searchResults_[size_t(index)].name);
    for (const ScoreServicePlayerRecord& record : friends_)
        if (name == std::u16string(record.name))
            return true;
    return false;
}

// --- challenges -----------------------------------------------------------------------------------------------------

void ScoreServiceChallengesRequest::BeginList(Operation operation)
{
    done_ = false;
    operation_ = operation;
    ++entriesTaken_;
    // Both lists go, but the selections and opponentName_ stay. The name is a copy, so it outlives
    // the record it came from.
    listA_.clear();
    listB_.clear();
}

void ScoreServiceChallengesRequest::SelectRandomOpponent()
{
    selectedOpponent_ = kRandomOpponent;
    opponentName_.Set("?");
}

void ScoreServiceChallengesRequest::NameOpponent(const std::vector<ScoreServicePlayerRecord>& list, int32_t index)
{
    // kNone (-2) and other negative indices fail this test and give an empty name.
    if (index >= 0 && size_t(index) < list.size())
        opponentName_.Set(Utf16ToUtf8(list[size_t(index)].name).c_str());
    else
        opponentName_.Set("");
}

void ScoreServiceChallengesRequest::SetSelectedOpponent(int32_t index)
{
    selectedOpponent_ = index;
    NameOpponent(listA_, index);
}

void ScoreServiceChallengesRequest::SetSelectedDirectChallenge(int32_t index)
{
    selectedDirectChallenge_ = index;
    NameOpponent(listA_, index);
}

void ScoreServiceChallengesRequest::SetSelectedOpenChallenge(int32_t index)
{
    selectedOpenChallenge_ = index;
    NameOpponent(listA_, index);
}

void ScoreServiceChallengesRequest::SetSelectedHistoryEntry(int32_t index)
{
    selectedHistoryEntry_ = index;
    NameOpponent(listB_, index);
}

void ScoreServiceChallengesRequest::Rematch()
{
    // Stores the marker -1 and not index 0, so Confirm can pass on a rematch as distinct from
    // picking the first history entry.
    selectedHistoryEntry_ = kRematch;
    NameOpponent(listB_, 0);
}

int32_t ScoreServiceChallengesRequest::GetChallengeResult(int32_t index) const
{
    // The lists are filled separately and may differ in length, so the index must fit both. Points
    // of 300 against 250 give 1.
    if (index < 0 || size_t(index) >= listA_.size() || size_t(index) >= listB_.size())
        return 0;
    const int32_t contender = listA_[size_t(index)].value;
    const int32_t contestant = listB_[size_t(index)].value;
    return contender > contestant ? 1 : contender < contestant ? -1 : 0;
}

void ScoreServiceChallengesRequest::Confirm()
{
    // The selections go back to none here: the client sends them as they were.
    Confirmation confirmation;
    confirmation.opponent = selectedOpponent_;
    confirmation.directChallenge = selectedDirectChallenge_;
    confirmation.openChallenge = selectedOpenChallenge_;
    confirmation.historyEntry = selectedHistoryEntry_;
    // The opponent, a direct or open challenge and a history entry point into
    // the list the page showed: list A, and in the history the contestant of list B.
    auto nameIn = [&confirmation](const std::vector<ScoreServicePlayerRecord>& list, int32_t index) {
        if (index >= 0 && size_t(index) < list.size())
            CopyScoreServiceText(confirmation.name, list[size_t(index)].name);
    };
    // Later matches overwrite the name: with a random opponent and direct challenge 2 both
    // selected, "?" gives way to the name in listA_[2]. A history entry is looked up last and so
    // wins over the rest.
    if (confirmation.opponent == kRandomOpponent)
        CopyScoreServiceText(confirmation.name, u"?");
    nameIn(listA_, confirmation.opponent);
    nameIn(listA_, confirmation.directChallenge);
    nameIn(listA_, confirmation.openChallenge);
    nameIn(listB_, confirmation.historyEntry == kRematch ? 0 : confirmation.historyEntry);
    confirmation_ = confirmation;
    done_ = false;
    operation_ = OP_CONFIRM;
    ++entriesTaken_;
    // Must come after the selections are copied, or the client would be handed only kNone. The
    // lists and opponentName_ are kept.
    ResetSelections();
}

void ScoreServiceChallengesRequest::ResetSelections()
{
    selectedOpponent_ = kNone;
    selectedDirectChallenge_ = kNone;
    selectedOpenChallenge_ = kNone;
    selectedHistoryEntry_ = kNone;
}

int32_t ScoreServiceChallengesRequest::AddContestant(const LuaUnicodeString* name, int32_t value)
{
    ScoreServicePlayerRecord record;
    CopyScoreServiceText(record.name, name);
    record.value = value;
    listB_.push_back(record);
    // Answers the new count, unlike AddFriend, which answers an index: the first contestant gives
    // 1.
    return int32_t(listB_.size());
}

void ScoreServiceChallengesRequest::AddEntry(const LuaUnicodeString* name, int32_t value)
{
    ScoreServicePlayerRecord record;
    CopyScoreServiceText(record.name, name);
    record.value = value;
    listA_.push_back(record);
}
