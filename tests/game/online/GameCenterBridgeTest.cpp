#include "game/online/GameCenterBridge.h"
#include "game/online/GameCenterDelegate.h"

#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"
#include "platform/services/PlatformCallLog.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

class GameCenterBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainQueue::Shared().Clear();
        services_.SetCallLog(&log_);
        ASSERT_TRUE(services_.Open());
        bridge_.SetOverlayHandler([this](bool shown) { overlays_.push_back(shown); });
        bridge_.Start(&services_);
    }
    void TearDown() override
    {
        bridge_.Shutdown();
        MainQueue::Shared().Clear();
    }
    // What the main thread did with the posted overlay requests, once its
    // passes have run everything (one pass may post for the next).
    std::vector<bool> RunMainThread()
    {
        while (MainQueue::Shared().RunPending() > 0) {}
        return overlays_;
    }
    std::vector<std::string> Scores() const
    {
        std::vector<std::string> out;
        for (const std::string& call : log_.Calls())
            if (call.rfind("GameCenter.ReportScore ", 0) == 0)
                out.push_back(call.substr(23));
        return out;
    }

    ScratchFolder scratch_;
    ConsoleCapture console_;
    PlatformCallLog log_;
    GameServices services_{GameServices::DefaultPath(scratch_.Path())};
    GameCenterBridge bridge_;
    std::vector<bool> overlays_;
};

}  // namespace

// Scores reported while the sign-in is refused wait, every one in order, and
// all reach the leaderboards once a sign-in succeeds.
TEST_F(GameCenterBridgeTest, ScoresWaitThroughARefusedSignInAndAreReportedAfterIt)
{
    services_.SetSignInAccepted(false);
    bridge_.ReportScore(1200, "TessaryVelmo_Mission2");
    bridge_.ReportScore(3100, "TessaryVelmo_Campaign");
    bridge_.Sync();
    EXPECT_FALSE(bridge_.IsAuthenticated());
    EXPECT_EQ(bridge_.GetPendingScoreCount(), 2u);
    EXPECT_TRUE(Scores().empty());
    EXPECT_TRUE(console_.Contains("[gc] error 6:"));

    services_.SetSignInAccepted(true);
    bridge_.Authenticate();
    bridge_.Sync();
    EXPECT_TRUE(bridge_.IsAuthenticated());
    EXPECT_EQ(bridge_.GetPendingScoreCount(), 0u);
    EXPECT_EQ(Scores(), (std::vector<std::string>{"TessaryVelmo_Mission2 1200", "TessaryVelmo_Campaign 3100"}));
    ASSERT_EQ(services_.LoadScores().size(), 2u);

    // Signed in, two scores in a row are both reported.
    bridge_.ReportScore(1300, "TessaryVelmo_Mission2");
    bridge_.ReportScore(3200, "TessaryVelmo_Campaign");
    bridge_.Sync();
    EXPECT_EQ(Scores().size(), 4u);
}

// A score reported while signed out signs the player in first.
TEST_F(GameCenterBridgeTest, ReportWhileSignedOutSignsInFirst)
{
    bridge_.ReportScore(700, "TessaryVelmo_Mission1");
    bridge_.ReportAchievement("CovertOp", 50.0f, true);
    bridge_.ReportAchievement(nullptr, 100.0f, true);
    bridge_.Sync();
    EXPECT_TRUE(console_.Contains("[gc] logged in section begin"));
    EXPECT_TRUE(console_.Contains("[gc] player is logged in"));
    EXPECT_EQ(Scores(), std::vector<std::string>{"TessaryVelmo_Mission1 700"});
    ASSERT_EQ(services_.LoadAchievements().size(), 1u);
    EXPECT_DOUBLE_EQ(services_.LoadAchievements()[0].percent, 50.0);
}

// An achievement or a leaderboard whose sign-in fails is dropped; the
// leaderboard does not pause the game then.
TEST_F(GameCenterBridgeTest, RefusedSignInDropsAchievementAndLeaderboard)
{
    services_.SetSignInAccepted(false);
    bridge_.ReportAchievement("Repairman", 100.0f, true);
    bridge_.ShowLeaderboard(nullptr);
    bridge_.Sync();
    EXPECT_TRUE(services_.LoadAchievements().empty());
    EXPECT_TRUE(RunMainThread().empty());
    EXPECT_FALSE(log_.Contains("GameCenter.ShowLeaderboard"));
}

// The leaderboard pauses the game (the shell's overlay) while it shows; the
// headless device closes it at once, which resumes the game.
TEST_F(GameCenterBridgeTest, LeaderboardPausesTheGameWhileItShows)
{
    bridge_.ShowLeaderboard(nullptr);
    bridge_.Sync();
    EXPECT_EQ(RunMainThread(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(log_.Contains("GameCenter.ShowLeaderboard (default)"));
    EXPECT_TRUE(bridge_.GetDelegate()->GetShownView().empty());

    // The same pause twice asks once; the resume after it once.
    overlays_.clear();
    GameCenterDelegate& delegate = *bridge_.GetDelegate();
    delegate.PauseApp(true);
    delegate.PauseApp(true);
    delegate.PauseApp(false);
    delegate.PauseApp(false);
    EXPECT_EQ(RunMainThread(), (std::vector<bool>{true, false}));
}

TEST_F(GameCenterBridgeTest, SwitchedOffBridgeDoesNothing)
{
    GameCenterBridge off;
    off.ReportScore(5, "TessaryVelmo_Mission1");
    off.ReportAchievement("CovertOp", 100.0f, true);
    off.ShowLeaderboard("TessaryVelmo_Campaign");
    off.Authenticate();
    EXPECT_FALSE(off.IsAuthenticated());
    EXPECT_EQ(off.GetPendingScoreCount(), 0u);
    EXPECT_TRUE(log_.Calls().empty());
}

// Every report is also handed to the mirror (the publisher SDK), whether or
// not the bridge is on.
TEST_F(GameCenterBridgeTest, ReportsReachTheMirrorAlsoWhenTheBridgeIsOff)
{
    std::vector<std::string> mirrored;
    for (GameCenterBridge* bridge : {&bridge_, static_cast<GameCenterBridge*>(nullptr)}) {
        GameCenterBridge off;
        GameCenterBridge& target = bridge ? *bridge : off;
        target.SetReportMirror(
            [&](const std::string& id, double percent) { mirrored.push_back(id + " " + std::to_string(int(percent))); },
            [&](const std::string& category, int64_t value) {
                mirrored.push_back(category + "=" + std::to_string(value));
            });
        target.ReportAchievement("CovertOp", 40.0f, true);
        target.ReportScore(1200, "TessaryVelmo_Mission2");
        target.SetReportMirror(nullptr, nullptr);
        target.ReportScore(5, "TessaryVelmo_Mission1");
    }
    EXPECT_EQ(mirrored, (std::vector<std::string>{"CovertOp 40", "TessaryVelmo_Mission2=1200", "CovertOp 40",
                                                  "TessaryVelmo_Mission2=1200"}));
    bridge_.Sync();
    EXPECT_EQ(Scores(), (std::vector<std::string>{"TessaryVelmo_Mission2 1200", "TessaryVelmo_Mission1 5"}));
}

// Scores still waiting when the game closes are dropped, and said so.
TEST_F(GameCenterBridgeTest, ShutdownDropsWaitingScoresLoudly)
{
    services_.SetSignInAccepted(false);
    for (int i = 0; i < int(GameCenterBridge::kMaxPendingScores) + 2; ++i)
        bridge_.ReportScore(i, "TessaryVelmo_Mission1");
    bridge_.Sync();
    EXPECT_EQ(bridge_.GetPendingScoreCount(), GameCenterBridge::kMaxPendingScores);
    EXPECT_TRUE(console_.Contains("the oldest (TessaryVelmo_Mission1) is dropped"));
    bridge_.Shutdown();
    EXPECT_TRUE(console_.Contains("64 scores dropped"));
}

// Challenge events the device delivers reach the challenge delegate once the
// player signed in, in order, each with its message; those delivered before
// the sign-in wait for it, and none arrives after the bridge shut down.
TEST_F(GameCenterBridgeTest, ChallengeEventsReachTheChallengeDelegateOnceSignedIn)
{
    services_.DeliverChallengeEvent(GameServicesChallengeEvent::LOCAL_RECEIVED, "Beat 4200 on Harbour");
    bridge_.Sync();
    EXPECT_FALSE(console_.Contains("localPlayerDidReceiveChallenge")) << "no sign-in yet";

    bridge_.Authenticate();
    bridge_.Sync();
    EXPECT_TRUE(console_.Contains("localPlayerDidReceiveChallenge with message: Beat 4200 on Harbour"));

    const struct {
        GameServicesChallengeEvent event;
        const char* line;
    } events[] = {
        {GameServicesChallengeEvent::LOCAL_COMPLETED, "localPlayerDidCompleteChallenge with message: done"},
        {GameServicesChallengeEvent::REMOTE_COMPLETED, "remotePlayerDidCompleteChallenge with message: done"},
    };
    for (const auto& row : events) {
        services_.DeliverChallengeEvent(row.event, "done");
        EXPECT_TRUE(console_.Contains(row.line)) << row.line;
    }
    EXPECT_EQ(console_.Count("Challenge with message"), 3);
    EXPECT_TRUE(log_.Contains("GameCenter.Challenge received"));

    bridge_.Shutdown();
    services_.DeliverChallengeEvent(GameServicesChallengeEvent::LOCAL_RECEIVED, "too late");
    EXPECT_FALSE(console_.Contains("too late"));
}
