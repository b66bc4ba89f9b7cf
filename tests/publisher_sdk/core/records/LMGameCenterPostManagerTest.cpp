// The Game Center post queue over the platform's game services: queues per
// player kept across a restart, reports made without a player moved to the
// player who signs in (behind what that player had waiting), the pass
// budget, a refused report resting until a retry, the posting switch, and
// the file's older and damaged forms.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMGameCenterPostManager.h"
#include "publisher_sdk/core/LMGameCenterReports.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"

#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <gtest/gtest.h>

namespace {

// The report object goes into an LMValue because the queue takes LMValue entries; Describe gets
// the typed report back through ObjectAs.
LMValue Score(const std::string& category, int64_t value)
{
    return LMValue::Object(std::make_shared<LMGameCenterScore>(category, value));
}

LMValue Achievement(const std::string& identifier, double percent)
{
    return LMValue::Object(std::make_shared<LMGameCenterAchievement>(identifier, percent));
}

// "category=value" / "identifier@percent" of each report of a queue.
std::vector<std::string> Describe(const LMArray& reports)
{
    // The output keeps the order of the queue, so a comparison checks order as well as content. An
    // entry that is neither kind of report becomes "?" instead of being skipped, so it makes a
    // comparison fail. The percentage is cut to a whole number: 100.0 prints as "first_win@100",
    // and 99.9 would print as 99.
    std::vector<std::string> out;
    for (const LMValue& report : reports) {
        if (const auto score = report.ObjectAs<LMGameCenterScore>())
            out.push_back(score->category + "=" + std::to_string(score->value));
        else if (const auto achievement = report.ObjectAs<LMGameCenterAchievement>())
            out.push_back(achievement->identifier + "@" + std::to_string(int(achievement->percentComplete)));
        else
            out.push_back("?");
    }
    return out;
}

std::vector<std::string> QueueOf(const LMGameCenterPostManager& manager, const std::string& user)
{
    // A player without a queue and a player with an empty one both give an empty list here. A test
    // that must tell the two apart asks Queues() directly.
    const auto queue = manager.Queues().find(user);
    return queue == manager.Queues().end() ? std::vector<std::string>() : Describe(queue->second);
}

class GameCenterPostManagerTest : public RecordsTest {
protected:
    // The services must be open before the session is pointed at them, and the session must be
    // started before its shared instance is used. The fixture owns services_; the session gets its
    // address. Support is switched on last, with the exact text "YES", since other values leave it
    // off.
    void SetUp() override
    {
        ASSERT_TRUE(services_.Open());
        ASSERT_TRUE(StartSession());
        session_ = LMPrivateSession::SharedInstance();
        session_->SetGameServices(&services_);
        session_->ActivateLumeretSetting(LMPrivateSession::SETTING_GAME_CENTER, LMValue::String("YES"));
    }

    // SetPlayer names the player on the device; the session learns of it through the
    // authentication call that follows. A failed ASSERT in here leaves this helper, not the test
    // that called it.
    void SignIn(const std::string& player)
    {
        services_.SetPlayer(player);
        session_->AuthenticateLocalPlayerWithCompletionHandler(nullptr);
        ASSERT_TRUE(session_->IsLocalPlayerAuthenticated());
    }

    // The passes that successes queued, until none is left.
    static void RunPasses()
    {
        // A pass that delivers a report queues another pass, so running the queue once is not
        // enough. The loop goes on until a call reports that nothing was run.
        while (MainQueue::Shared().RunPending() > 0) {}
    }

    // The initialiser reads sdk_ from the base class, which works because a base is constructed
    // before the members of the derived class.
    GameServices services_{sdk_.Root() + "/GameServices.sqlite"};
    LMPrivateSession* session_ = nullptr;
};

}  // namespace

TEST_F(GameCenterPostManagerTest, QueuesPerPlayerSurviveARestartAndEachGoesOutOnlyForItsPlayer)
{
    // With sign-in refused nobody can become the current player while the reports are scheduled,
    // so all four stay queued.
    services_.SetSignInAccepted(false);
    {
        // The inner scope ends the first manager before the second is built. What the second one
        // knows can therefore have come only from what the first left on disk.
        LMGameCenterPostManager manager;
        manager.ScheduleDataForPost(Score("board.a", 10), "G:alice");
        manager.ScheduleDataForPost(Achievement("first_win", 100.0), "G:alice");
        manager.ScheduleDataForPost(Score("board.a", 7), "G:bob");
        manager.ScheduleDataForPost(Score("board.b", 3), LMGameCenterPostManager::kNoPlayer);
    }
    services_.SetSignInAccepted(true);
    LMGameCenterPostManager restarted;
    EXPECT_EQ(QueueOf(restarted, "G:alice"), (std::vector<std::string>{"board.a=10", "first_win@100"}));
    EXPECT_EQ(QueueOf(restarted, "G:bob"), std::vector<std::string>{"board.a=7"});
    // The key is spelled out instead of taken from kNoPlayer. It is the name under which such
    // reports lie in the file, so a changed constant would make this fail rather than pass
    // unnoticed.
    EXPECT_EQ(QueueOf(restarted, "none"), std::vector<std::string>{"board.b=3"});

    SignIn("G:bob");
    // Bob is signed in, so of the four waiting reports only board.a=7 may go out. Alice keeps her
    // two and the "none" queue keeps its one, even after the passes have run dry.
    restarted.StartPosting();
    RunPasses();
    EXPECT_TRUE(QueueOf(restarted, "G:bob").empty());
    EXPECT_EQ(QueueOf(restarted, "G:alice").size(), 2u) << "another player's reports wait for that player";
    EXPECT_EQ(QueueOf(restarted, "none").size(), 1u) << "reports without a player wait until they are moved";
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(services_.LoadScores().size(), 1u);
    EXPECT_EQ(services_.LoadScores()[0].value, 7);

    // A third manager reads the file again, which shows that the delivery was recorded on disk and
    // not just in the memory of the second one. Without that, a restart would post Bob's score
    // twice.
    LMGameCenterPostManager again;
    EXPECT_TRUE(QueueOf(again, "G:bob").empty()) << "a delivered report left the file";
    EXPECT_EQ(QueueOf(again, "G:alice").size(), 2u);
}

TEST_F(GameCenterPostManagerTest, ReportsWithoutAPlayerJoinThePlayersWaitingReportsWithoutReplacingThem)
{
    services_.SetSignInAccepted(false);
    LMGameCenterPostManager manager;
    manager.ScheduleDataForPost(Score("board.a", 10), "G:alice");
    manager.ScheduleDataForPost(Achievement("first_win", 100.0), "G:alice");
    manager.ScheduleDataForPost(Score("board.b", 3), LMGameCenterPostManager::kNoPlayer);
    // The player is authenticated at the services directly, not through SignIn, so the session's
    // own sign-in call plays no part. The move is then made by the test's explicit call and can be
    // checked by itself.
    services_.SetSignInAccepted(true);
    services_.SetPlayer("G:alice");
    int code = 0;
    std::string text;
    ASSERT_TRUE(services_.Authenticate(code, text));

    manager.ConvertNullUserDataToUseCurrentGameCenterUser();
    // Alice had two reports waiting and one came without a player. The moved report goes behind
    // hers: board.a=10, first_win@100, then board.b=3.
    EXPECT_EQ(QueueOf(manager, "G:alice"), (std::vector<std::string>{"board.a=10", "first_win@100", "board.b=3"}));
    // Counting the key shows that the "none" queue itself is gone. QueueOf would give the same
    // empty list for a queue that was left behind empty.
    EXPECT_EQ(manager.Queues().count("none"), 0u);
    // The first manager is still alive here, so the file must have been written by the move and
    // not by a destructor.
    LMGameCenterPostManager reread;
    EXPECT_EQ(QueueOf(reread, "G:alice").size(), 3u) << "the move is written";
}

TEST_F(GameCenterPostManagerTest, APassHandsTwoReportsOverAndEachSuccessStartsTheNext)
{
    SignIn("G:alice");
    LMGameCenterPostManager manager;
    // Five reports are more than one pass may take, and each has its own board, so the count of
    // scores at the services tells how far the posting has come.
    for (int i = 1; i <= 5; ++i)
        manager.ScheduleDataForPost(Score("board." + std::to_string(i), i), "G:alice");
    // The first pass runs inside this call and hands over two of the five. The other three wait
    // for passes queued on the main queue, which run only when RunPasses drains it.
    manager.StartPosting();
    EXPECT_EQ(services_.LoadScores().size(), 2u) << "the first pass is held to its budget";
    RunPasses();
    EXPECT_EQ(services_.LoadScores().size(), 5u);
    // The map as a whole is empty: a player's key goes together with the last delivered report.
    EXPECT_TRUE(manager.Queues().empty());
}

TEST_F(GameCenterPostManagerTest, ARefusedReportRestsUntilARetryAndNothingIsPostedWhilePostingIsSwitchedOff)
{
    SignIn("G:alice");
    LMGameCenterPostManager manager;
    // Posting starts while nothing is queued, so the report scheduled next is tried as part of its
    // own scheduling. That is why the failure can be checked without running any pass.
    manager.StartPosting();
    // The stand-in refuses an identifier with a space.
    const LMValue refused = Achievement("bad id", 100.0);
    // The value is kept in a variable so that the later questions about its failure are asked with
    // the same report that was scheduled.
    manager.ScheduleDataForPost(refused, "G:alice");
    EXPECT_TRUE(manager.HasItemBeenPostedAndFailed(refused, "G:alice"));
    EXPECT_EQ(QueueOf(manager, "G:alice").size(), 1u) << "a refused report is kept";

    // With this setting at "YES" a scheduled report is still accepted into the queue but not
    // handed over, even when the main queue is run.
    session_->ActivateLumeretSetting(LMPrivateSession::SETTING_AVOID_BACKGROUND_ACTIVITY, LMValue::String("YES"));
    manager.ScheduleDataForPost(Score("board.a", 4), "G:alice");
    RunPasses();
    EXPECT_TRUE(services_.LoadScores().empty()) << "setting 2 keeps everything queued";
    session_->ActivateLumeretSetting(LMPrivateSession::SETTING_AVOID_BACKGROUND_ACTIVITY, LMValue::String("NO"));
    // The queue now holds the refused achievement first and the score behind it. The score still
    // gets through, so a resting report does not block the ones that follow it.
    manager.ProcessOutstandingData();
    RunPasses();
    EXPECT_EQ(services_.LoadScores().size(), 1u);
    EXPECT_TRUE(manager.HasItemBeenPostedAndFailed(refused, "G:alice")) << "later passes skip the refused report";

    // The retry covers refused reports too. This one is refused again, so it is marked as failed
    // and stays queued, now alone because the score has been delivered.
    manager.RetryAllPosts();
    EXPECT_TRUE(manager.HasItemBeenPostedAndFailed(refused, "G:alice")) << "tried again, refused again";
    EXPECT_EQ(QueueOf(manager, "G:alice"), std::vector<std::string>{"bad id@100"});
}

TEST_F(GameCenterPostManagerTest, ANewerReportOfTheSameIdReplacesTheWaitingOne)
{
    services_.SetSignInAccepted(false);
    LMGameCenterPostManager manager;
    manager.ScheduleDataForPost(Score("board.a", 4), "G:alice");
    manager.ScheduleDataForPost(Achievement("board.a", 50.0), "G:alice");
    manager.ScheduleDataForPost(Score("board.b", 1), "G:alice");
    // Clearing goes by id and not by kind, so the score and the achievement named board.a both
    // leave. The queue goes from a=4, a@50, b=1 to just b=1, and the score scheduled next lands at
    // the end, not in the old place.
    manager.ClearPostQueueWithGameCenterId("board.a", "G:alice");
    manager.ScheduleDataForPost(Score("board.a", 9), "G:alice");
    EXPECT_EQ(QueueOf(manager, "G:alice"), (std::vector<std::string>{"board.b=1", "board.a=9"}));
}

TEST_F(GameCenterPostManagerTest, TheFileIsReadInItsOlderFormAndADamagedOneLeavesTheQueuesEmpty)
{
    // This test builds archives itself before any manager exists, so the report classes have to be
    // registered by hand first.
    LMGameCenterReports::RegisterArchiveClasses();
    // The older form is a bare array of reports, with no dictionary of players around it. With no
    // player to name, its reports belong in the "none" queue.
    auto older = std::make_shared<LMArray>(LMArray{Score("board.a", 2), Achievement("first_win", 100.0)});
    // No manager has written anything yet, so the folder may be absent and the test makes it
    // before placing its own file there.
    ASSERT_TRUE(ServiceFiles::MakeFolder(sdk_.Documents(), 0700));
    // The last field is the expected "none" queue. Where it is empty the case asks for more: no
    // queue of any player may have come out of the file.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> none;
    };
    const Case cases[] = {
        {"an array root is the none queue",
         LMKeyedArchive::ArchivedData(LMValue::Array(older)),
         {"board.a=2", "first_win@100"}},
        {"a string root", LMKeyedArchive::ArchivedData(LMValue::String("queue")), {}},
        {"a player whose queue is no array",
         LMKeyedArchive::ArchivedData(
             LMValue::Dictionary(std::make_shared<LMDictionary>(LMDictionary{{"G:alice", LMValue::Int(3)}}))),
         {}},
        {"no archive", "GCPostManager", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ServiceFiles::WriteFileAtomically(LMGameCenterPostManager::SaveFilePath(), c.bytes, 0600));
        // Each case needs a new manager, since the saved file is read when one is constructed.
        LMGameCenterPostManager manager;
        EXPECT_EQ(QueueOf(manager, "none"), c.none);
        if (c.none.empty()) {
            EXPECT_TRUE(manager.Queues().empty());
        }
    }
}

TEST_F(GameCenterPostManagerTest, OnlySettingFiveYesTurnsSupportOnAndTheSignedInPlayerIsNamedAndSigned)
{
    struct Case {
        LMValue setting;
        bool on;
    };
    // The comparison is exact: lower case "yes", the number 1 and a null value all leave support
    // off.
    const Case cases[] = {
        {LMValue::String("YES"), true}, {LMValue::String("yes"), false}, {LMValue::Int(1), false}, {LMValue(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on ? "on" : "off");
        session_->ActivateLumeretSetting(LMPrivateSession::SETTING_GAME_CENTER, c.setting);
        EXPECT_EQ(session_->IsGameCenterSupportEnabled(), c.on);
    }
    // The last case above left the setting null, so support has to be switched on again before the
    // sign-in.
    session_->ActivateLumeretSetting(LMPrivateSession::SETTING_GAME_CENTER, LMValue::String("YES"));
    SignIn("G:alice");
    EXPECT_EQ(session_->GameCenterPlayerId(), "G:alice");
    // The secret is the session's signature over the player id followed directly by the session's
    // identity, so it changes when either of them does.
    EXPECT_EQ(session_->GameCenterSecret(), session_->SignatureForValues("G:alice" + session_->Identity()));
    LMHttpRequest request;
    session_->AddHeadersToURLRequest(request);
    EXPECT_EQ(request.Header("x-lumeret-gcid").value_or(""), "G:alice");
    LMAnalyticData analytics;
    ASSERT_TRUE(analytics.PopulateWithCurrentData());
    EXPECT_EQ(analytics.MainDataDictionary()["gkplayerid"], "G:alice");

    // Signed out on the device: the identity and its headers go.
    services_.SetPlayer("G:bob");
    // Naming another player signs G:alice out at the services. This test has not registered the
    // session for notifications, so it reports the change by hand.
    session_->DoGameCenterLocalPlayerAuthenticationChanged();
    EXPECT_TRUE(session_->GameCenterSecret().empty());
    // A new request is needed, because the earlier one still carries the header it was given.
    LMHttpRequest after;
    session_->AddHeadersToURLRequest(after);
    EXPECT_FALSE(after.Header("x-lumeret-gcid").has_value());
}

TEST_F(GameCenterPostManagerTest, FollowingThePlatformsNotificationsTakesAndDropsThePlayerOnlyOnceRegistered)
{
    services_.SetPlayer("G:alice");
    int code = 0;
    std::string text;
    ASSERT_TRUE(services_.Authenticate(code, text));
    EXPECT_TRUE(session_->GameCenterPlayerId().empty()) << "not followed before registering";

    session_->RegisterForGameCenterNotifications();
    session_->RegisterForGameCenterNotifications();  // once only
    // Registered now, the session takes the player over from the platform's announcement, without
    // any authentication call of its own.
    services_.SetPlayer("G:bob");
    ASSERT_TRUE(services_.Authenticate(code, text));
    EXPECT_EQ(session_->GameCenterPlayerId(), "G:bob");
    EXPECT_FALSE(session_->GameCenterSecret().empty());

    services_.SetPlayer("G:carol");  // signs G:bob out
    EXPECT_TRUE(session_->GameCenterPlayerId().empty());
    EXPECT_TRUE(session_->GameCenterSecret().empty());

    session_->UnregisterFromGameCenterNotifications();
    // This signs G:carol in at the services. The session no longer follows, so its player id stays
    // empty.
    ASSERT_TRUE(services_.Authenticate(code, text));
    EXPECT_TRUE(session_->GameCenterPlayerId().empty());
}

TEST_F(GameCenterPostManagerTest, FriendsAreListedForTheSignedInPlayerAndTheirAliasesFollowTheirIds)
{
    // The friends are given as zed, then amy, and are expected back as amy, then zed. The order of
    // the list is that of the ids, not that in which they were set.
    ASSERT_TRUE(services_.SetFriends({{"G:zed", "Zed"}, {"G:amy", "Amy"}}));
    std::optional<std::vector<std::string>> ids;
    std::optional<LMError> error;
    // Both results are overwritten on every call, so nothing from an earlier answer is left to be
    // mistaken for a new one.
    const auto keepIds = [&](const std::optional<std::vector<std::string>>& i, const std::optional<LMError>& e) {
        ids = i;
        error = e;
    };
    session_->GetGameCenterLocalPlayerFriendIDsListWithCompletionHandler(keepIds);
    EXPECT_FALSE(ids.has_value());
    ASSERT_TRUE(error.has_value()) << "not signed in";
    EXPECT_EQ(error->code, GameServices::kErrorNotAuthenticated);
    EXPECT_FALSE(session_->GetGameCenterLocalPlayerFriendIDsList().has_value());

    SignIn("G:0001");
    EXPECT_EQ(session_->GetGameCenterLocalPlayerFriendIDsList(), (std::vector<std::string>{"G:amy", "G:zed"}));
    std::optional<std::vector<GameServicesPlayer>> players;
    // The error of the earlier call is still in the variable here. Finding it empty afterwards
    // therefore also shows that this handler ran.
    session_->GetGameCenterLocalPlayerFriendsListWithCompletionHandler(
        [&](const std::optional<std::vector<GameServicesPlayer>>& p, const std::optional<LMError>& e) {
            players = p;
            error = e;
        });
    EXPECT_FALSE(error.has_value());
    ASSERT_TRUE(players.has_value());
    ASSERT_EQ(players->size(), 2u);
    EXPECT_EQ((*players)[0].alias, "Amy");
    EXPECT_EQ((*players)[1].alias, "Zed");

    // Support off: nothing, and no error either.
    session_->ActivateLumeretSetting(LMPrivateSession::SETTING_GAME_CENTER, LMValue::String("NO"));
    // Both arguments are expected to be empty, so the flag is what tells an empty answer from a
    // handler that was not called.
    bool called = false;
    session_->GetGameCenterLocalPlayerFriendIDsListWithCompletionHandler(
        [&](const std::optional<std::vector<std::string>>& i, const std::optional<LMError>& e) {
            called = true;
            EXPECT_FALSE(i.has_value());
            EXPECT_FALSE(e.has_value());
        });
    EXPECT_TRUE(called);
    EXPECT_FALSE(services_.SetFriends({{"two words", "X"}})) << "ids are checked";
}

TEST_F(GameCenterPostManagerTest, ThePlatformScreensAreNeverStackedAndCloseThroughTheirFinishCallbacks)
{
    // Screens stay up until FinishScreen, which lets the test look at the state in between.
    services_.SetScreensStayOpen(true);
    session_->DisplayGKLeaderboardViewControllerWithCategory("TessaryVelmo_Campaign");
    EXPECT_TRUE(session_->IsGKLeaderboardShown());
    session_->DisplayGKAchievementViewController();
    EXPECT_FALSE(session_->IsGKAchievementShown()) << "another platform screen is up";
    // This is asked for while the first leaderboard is up. One FinishScreen then leaves no screen
    // at all, so the second request was neither stacked nor kept for later.
    session_->DisplayGKLeaderboardViewControllerWithCategory("again");
    services_.FinishScreen();
    EXPECT_FALSE(session_->IsGKLeaderboardShown());
    EXPECT_FALSE(services_.IsScreenShown());

    session_->DisplayGKAchievementViewController();
    EXPECT_TRUE(session_->IsGKAchievementShown());
    services_.FinishScreen();
    EXPECT_FALSE(session_->IsGKAchievementShown());

    // The headless device closes a screen at once.
    services_.SetScreensStayOpen(false);
    // The screen has already closed when this call returns, and the shown flag must have been
    // taken back with it. A flag left set would report a screen that is gone.
    session_->DisplayGKAchievementViewController();
    EXPECT_FALSE(session_->IsGKAchievementShown());
    EXPECT_FALSE(services_.IsScreenShown());
}
