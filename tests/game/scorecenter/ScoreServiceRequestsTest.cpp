// The request objects as the tabs and the service client drive them: the
// done and ready flags through each request's cycle, the two queue classes'
// entries, the texts cut to their fields, and the friends' and challenges'
// lists.

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "core/text/UnicodeTextRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entry = ScoreServiceLeaderboardsConfig::Entry;

// Lists the kinds from front to back, so that one comparison checks both the queue's content and
// its order. In these tests 0 is a submission, 1 a load of scores and 2 a value request.
std::vector<int32_t> Kinds(const ScoreServiceLeaderboardsConfig& request)
{
    std::vector<int32_t> kinds;
    for (const Entry& entry : request.GetQueue())
        kinds.push_back(entry.kind);
    return kinds;
}

// Replaces the earlier content and appends the closing zero itself, after the last unit of the
// text.
void Fill(LuaUnicodeString& out, const std::u16string& text)
{
    out.Clear();
    for (char16_t unit : text)
        out.AppendChar(unit);
    out.AppendChar(0);
}

TEST(ScoreServiceLeaderboardsQueueTest, SubmissionGoesFirstAndOnlyTheNewestLoadWaits)
{
    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    // A new request counts as done and ready for more; queueing work is what ends that state.
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsMoreAvailable());

    request.QueueValueRequest(9);
    request.QueueScoresRequest(0, 1, 50);
    request.QueueScoresRequest(1, 2, 100);  // replaces the load queued last
    EXPECT_EQ(Kinds(request), (std::vector<int32_t>{2, 1}));
    // The surviving load is the second one, leaderboard 1 with value 100; the pair 0 and 50 is
    // gone. The value request ahead of it is untouched, as replacement goes by kind.
    EXPECT_EQ(request.GetQueue().back().leaderboard, 1);
    EXPECT_EQ(request.GetQueue().back().value, 100);

    // The score comes first here and the leaderboard second, whereas QueueScoresRequest starts
    // with the leaderboard. The submission goes ahead of both entries already waiting.
    request.SubmitScore(1234, 1);
    EXPECT_EQ(Kinds(request), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_FALSE(request.IsDone());

    // Execute takes the submission first; the next one waits for MarkReady.
    request.Update();
    EXPECT_EQ(request.GetCurrentRequest().kind, ScoreServiceLeaderboardsConfig::ENTRY_SUBMIT);
    EXPECT_EQ(request.GetCurrentRequest().value, 1234);
    EXPECT_FALSE(request.IsReady());
    // With the submission unanswered this call must change nothing, so the value request and the
    // load both stay queued.
    request.Update();
    EXPECT_EQ(request.GetQueue().size(), 2u) << "nothing taken before the answer";
    for (int kind : {ScoreServiceLeaderboardsConfig::ENTRY_VALUE, ScoreServiceLeaderboardsConfig::ENTRY_LOAD}) {
        // MarkReady only lifts the wait; the following Update is what takes the next entry. Both
        // calls are needed per entry, in this order.
        request.MarkReady();
        request.Update();
        EXPECT_EQ(request.GetCurrentRequest().kind, kind);
    }
    EXPECT_EQ(request.GetEntriesTaken(), 3u);
    // The queue is empty by now, but the load just taken is still unanswered, so the request is
    // not done.
    EXPECT_FALSE(request.IsDone());
    request.MarkReady();
    request.Update();  // the queue is empty: done and ready
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsReady());
}

TEST(ScoreServiceLeaderboardsQueueTest, ValueRequestReplacesTheLastOneAndClearsTheAnswer)
{
    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    // Set to true beforehand so that the clearing by QueueValueRequest shows.
    request.SetValueAnswer(true);
    EXPECT_EQ(request.QueueValueRequest(3), 1);
    EXPECT_FALSE(request.GetValueAnswer());
    request.QueueValueRequest(4);
    ASSERT_EQ(request.GetQueue().size(), 1u);
    EXPECT_EQ(request.GetQueue()[0].leaderboard, 4) << "the value sits in the leaderboard word";
    EXPECT_EQ(request.GetQueue()[0].value, 1);
}

// A queue request made while the client answers an entry does not start the
// next one before MarkReady: only an empty queue makes it ready at once.
TEST(ScoreServiceLeaderboardsQueueTest, QueueingIntoAWaitingRequestKeepsItWaiting)
{
    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    request.QueueScoresRequest(0, 0, 50);
    request.Update();
    ASSERT_FALSE(request.IsReady());
    request.SubmitScore(5, 0);
    request.QueueScoresRequest(0, 0, 100);
    EXPECT_FALSE(request.IsReady());
    // Two entries are waiting, but the first load is unanswered, so the count of entries taken
    // stays at 1.
    request.Update();
    EXPECT_EQ(request.GetEntriesTaken(), 1u);
}

// This queue needs two Updates on an empty queue before it is done: the first sets the asked-once
// flag, the second finishes. The leaderboards' queue is done at its first such Update.
TEST(ScoreServiceAchievementsCycleTest, EmptyQueueAsksOnceThenIsDone)
{
    ScoreServiceAchievementsConfig request{ScoreServiceAchievementsConfig::NoFile{}};
    request.QueueEntry(1);
    request.QueueEntry(2);
    EXPECT_FALSE(request.IsDone());
    request.Update();
    EXPECT_EQ(request.GetCurrentEntry().value, 1);
    EXPECT_FALSE(request.IsReady());
    request.MarkReady();
    request.Update();
    EXPECT_EQ(request.GetCurrentEntry().value, 2);
    request.MarkReady();
    request.Update();
    EXPECT_TRUE(request.WasAskedOnce());
    EXPECT_FALSE(request.IsDone()) << "the first look at an empty queue only notes it";
    request.Update();
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsReady());
}

TEST(ScoreServiceAchievementsCycleTest, PurgeDropsTheCancelledEntriesAndMakesItReady)
{
    ScoreServiceAchievementsConfig request{ScoreServiceAchievementsConfig::NoFile{}};
    for (int32_t value : {10, 11, 12})
        request.QueueEntry(value);
    request.Update();  // 10 in flight
    // The index counts waiting entries and not the one in flight: with 10 taken, index 0 is 11.
    // Purge then drops 11, leaving 12 as the single pending entry.
    request.CancelPending(0);
    request.Purge();
    // Ready without a MarkReady: Purge also ends the wait for the answer to 10, so the next Update
    // can take 12 at once.
    EXPECT_TRUE(request.IsReady());
    ASSERT_EQ(request.GetPendingCount(), 1);
    request.Update();
    EXPECT_EQ(request.GetCurrentEntry().value, 12);
}

TEST(ScoreServiceProfileRequestTest, TextsAreCutTo63UnitsAndStartWork)
{
    ScoreServiceProfileRequest request;
    // A non-zero status from earlier work, so that the check for 0 below proves SetProfile clears
    // it.
    request.SetStatus(4);
    const std::u16string longName(70, u'n');
    // The 70-unit name is longer than the field takes, and the null email must come out as an
    // empty text.
    request.SetProfile(longName.c_str(), nullptr);
    EXPECT_EQ(std::u16string(request.GetName()), longName.substr(0, 63));
    EXPECT_EQ(std::u16string(request.GetEmail()), u"");
    EXPECT_EQ(request.GetStatus(), 0u);
    EXPECT_FALSE(request.IsDone());
    request.Update();
    EXPECT_FALSE(request.IsDone()) << "only the client's MarkDone ends it";
    request.SetStatus(8);
    request.MarkDone();
    EXPECT_TRUE(request.IsDone());
    request.Reset();
    EXPECT_EQ(request.GetStatus(), 0u);
}

TEST(ScoreServiceFriendsRequestTest, AddedFriendsAndSearchResults)
{
    ScoreServiceFriendsRequest request;
    LuaUnicodeString name;
    LuaUnicodeString email;
    // 80 units are stored as 63. The search result below carries the same 63 units, so it matches
    // the name as stored, not as typed.
    Fill(name, std::u16string(80, u'a'));
    Fill(email, u"a@example.org");
    EXPECT_EQ(request.AddFriend(&name, &email), 0);
    LuaUnicodeString empty;
    // AddFriend returns the new friend's index, 0 and then 1. An empty name with a null email is
    // still added as an entry.
    EXPECT_EQ(request.AddFriend(&empty, nullptr), 1);
    ASSERT_EQ(request.GetFriends().size(), 2u);
    EXPECT_EQ(std::u16string(request.GetFriends()[0].name), std::u16string(63, u'a'));
    EXPECT_EQ(std::u16string(request.GetFriends()[0].email), u"a@example.org");
    EXPECT_EQ(request.GetFriends()[0].value, 0);

    ScoreServicePlayerRecord found;
    CopyScoreServiceText(found.name, std::u16string(63, u'a').c_str());
    ScoreServicePlayerRecord stranger;
    CopyScoreServiceText(stranger.name, u"b");
    ScoreServicePlayerRecord nameless;
    request.GetSearchResults() = {found, stranger, nameless};
    // The friend has an email and this result was given none, so the match rests on the name.
    EXPECT_TRUE(request.IsAlreadyFriend(0));
    EXPECT_FALSE(request.IsAlreadyFriend(1));
    EXPECT_TRUE(request.IsAlreadyFriend(2)) << "an empty name matches the empty friend";
    // Only results 0 to 2 exist; an index outside them answers false instead of reading past the
    // list.
    EXPECT_FALSE(request.IsAlreadyFriend(3));
    EXPECT_FALSE(request.IsAlreadyFriend(-1));

    // The search text is kept for the client, cut to 63 units; the friend
    // or result an addition or removal is about is kept as it was.
    const std::u16string longText(70, u's');
    request.Search(longText.c_str());
    EXPECT_EQ(std::u16string(request.GetSearchText()), longText.substr(0, 63));
    EXPECT_EQ(request.GetOperation(), ScoreServiceFriendsRequest::OP_SEARCH);
    // Search drops the three results of the previous search, so the list has to be filled again
    // before BeginAdd can pick from it.
    EXPECT_TRUE(request.GetSearchResults().empty());
    EXPECT_FALSE(request.IsDone());
    request.GetSearchResults() = {stranger};
    request.BeginAdd(0);
    ASSERT_NE(request.GetTarget(), nullptr);
    EXPECT_EQ(std::u16string(request.GetTarget()->name), u"b");
    // The size is one past the last valid index. The target kept by BeginAdd is dropped, yet the
    // operation still changes to removal.
    request.BeginRemove(int32_t(request.GetFriends().size()));
    EXPECT_EQ(request.GetTarget(), nullptr) << "no such friend";
    EXPECT_EQ(request.GetOperation(), ScoreServiceFriendsRequest::OP_REMOVE);
    request.MarkDone();
    request.Reset();
    EXPECT_TRUE(request.GetFriends().empty());
    // Reset takes back the done flag set just before, so a reset request counts as unfinished
    // until it is marked done again.
    EXPECT_FALSE(request.IsDone());
}

TEST(ScoreServiceChallengesRequestTest, SelectionsListsAndPoints)
{
    ScoreServiceChallengesRequest request;
    EXPECT_EQ(request.GetOwnPoints(), 0) << "an empty list answers 0";
    EXPECT_EQ(request.GetOpponentPoints(), 0);

    LuaUnicodeString name;
    Fill(name, u"rival");
    EXPECT_EQ(request.AddContestant(&name, 42), 1);
    // Returns the list's new size, not an index as AddFriend does. A repeated name is added as a
    // second entry, not merged with the first.
    EXPECT_EQ(request.AddContestant(&name, 7), 2);
    // The points come from the first contestant, 42, and not from the latest, 7.
    EXPECT_EQ(request.GetOpponentPoints(), 42);
    EXPECT_EQ(std::u16string(request.GetListB()[0].name), u"rival");

    request.SelectRandomOpponent();
    EXPECT_EQ(request.GetSelectedOpponent(), -1);
    EXPECT_STREQ(request.GetOpponentName().c_str(), "?");
    // Gives the loop below a selection that must be gone by then; without it the open challenge
    // might simply never have been set.
    request.SetSelectedOpenChallenge(3);
    request.Rematch();
    EXPECT_EQ(request.GetSelectedHistoryEntry(), -1);
    request.Confirm();
    EXPECT_FALSE(request.IsDone());
    for (int32_t selection : {request.GetSelectedOpponent(), request.GetSelectedDirectChallenge(),
                              request.GetSelectedOpenChallenge(), request.GetSelectedHistoryEntry()})
        EXPECT_EQ(selection, ScoreServiceChallengesRequest::kNone);

    // Marked done first, so that the last check shows ListHistory starting new work. It also
    // empties the list of the two contestants added above.
    request.MarkDone();
    request.ListHistory();
    EXPECT_TRUE(request.GetListB().empty());
    EXPECT_FALSE(request.IsDone());
}

}  // namespace
