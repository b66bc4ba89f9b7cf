// The game flow actions as a sequence runs them: the gameplay pauses, the
// session's switches, the squad-long wait, saves and scene switches asked
// of the game, and the level's end with its win and lost panels.

#include "engine/scene/SceneTestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"
#include "game/gameplay/BattleTestSupport.h"

#include "core/files/MemoryStreams.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/MainScreen.h"
#include "game/hud/ScreenFade.h"
#include "game/hud/WinLostPanel.h"
#include "game/sequences/GameFlowActions.h"
#include "game/sequences/GameSequenceActions.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using sequencetest::FakeHost;
using sequencetest::MakeAction;
using sequencetest::MakeSequence;
using sequencetest::MakeTrack;

// The time HudClock hands to the HUD. It stands still until a test moves it and keeps its value
// from test to test, so a test that depends on the start value sets it first, as the won-arena one
// does with Time(0).
Time gHudNow;

Time HudClock()
{
    return gHudNow;
}

// Writes each request as one line of text into a single list, in the order they arrive. One
// comparison of the list then checks what was asked, in which order, and that nothing else was
// asked.
class RecordingFlowHost : public GameFlowHost {
public:
    // Answers with whatever the test put in record beforehand. It is returned by value, so it has
    // to be filled before the panel action runs: a previousBest of 900 set there comes out as the
    // summary's best.
    LevelEndRecord RecordLevelEnd(bool won) override
    {
        calls.push_back(won ? "record won" : "record lost");
        return record;
    }
    bool SaveGame(int mode) override
    {
        calls.push_back("save " + std::to_string(mode));
        return true;
    }
    // The event alone is written when r is null. With r given, e is appended as well and must not
    // be null either: "analytics name r,e".
    void LogAnalyticsEvent(const char* event, const char* r, const char* e) override
    {
        calls.push_back(std::string("analytics ") + event + (r ? std::string(" ") + r + "," + e : ""));
    }
    void EndLevel(uint32_t page) override { calls.push_back("end page " + std::to_string(page)); }
    void SwitchScene(const char* scene) override { calls.push_back(std::string("switch ") + scene); }
    void ShowInterruptionMenu() override { calls.push_back("interruption"); }

    LevelEndRecord record;
    std::vector<std::string> calls;
};

// Does nothing and answers with constants, so that a MainScreen can be built without a game behind
// it.
class QuietHUDHost : public MainScreenHost {
public:
    void SetFastForward(int, uint32_t) override {}
    int ToggleTacticalView() override { return 1; }
    bool CanSquadMove() const override { return true; }
    void AddUsageCount(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void UnlockAchievement(const char*) override {}
};

class GameFlowActionsTest : public scenetest::SceneTest {
protected:
    // The hosts, the session and the squad are members of the fixture and are handed out as plain
    // pointers. Anything installed here has to be withdrawn in TearDown before the fixture goes
    // away.
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterGameSequenceActions();
        SetStandardDataFileNames();
        gSequenceSystem.SetHost(&host_);
        gSequenceSystem.SetEnabled(true);
        // The session in place before is kept and put back in TearDown, so code that reads
        // gGameSession sees the fixture's session for the length of a test only.
        previousSession_ = gGameSession;
        gGameSession = &session_;
        // The battle host gives out this squad, so a test changes what the actions see by editing
        // squad_ directly.
        battle_.squad = &squad_;
        SetBattleHost(&battle_);
        SetGameFlowHost(&flow_);
    }
    void TearDown() override
    {
        SetGameFlowHost(nullptr);
        SetBattleHost(nullptr);
        gGameSession = previousSession_;
        // The sequences are dropped while their host is still set, and the host pointer is cleared
        // only afterwards.
        gSequenceSystem.Clear();
        gSequenceSystem.SetHost(nullptr);
        ClearDataFileNames();
        SceneTest::TearDown();
    }
    // Starts a fresh one-track sequence "S" in place of whatever ran before. Because the old one
    // is cleared, callers take the returned pointer anew and no longer use the earlier one. The
    // actions are checked after a following Update, not straight after the start.
    Sequence* Run(std::initializer_list<SequenceAction*> actions)
    {
        gSequenceSystem.Clear();
        gSequenceSystem.AddSequence(MakeSequence("S", {MakeTrack(actions)}));
        return gSequenceSystem.StartSequence("S", false, true);
    }
    void Step(double seconds)
    {
        // The clock moves before the update, so the actions see the new time in the same step.
        host_.Advance(seconds);
        gSequenceSystem.Update();
    }

    FakeHost host_;
    GameSession session_;
    GameSession* previousSession_ = nullptr;
    battletest::RecordingSquad squad_;
    battletest::RecordingHost battle_;
    RecordingFlowHost flow_;
};

TEST_F(GameFlowActionsTest, SwitchesOfTheSessionAndTheGameplayPauses)
{
    GameplayPauseCounter& pauses = gSequenceSystem.GetGameplayPauseCounter();
    Run({MakeAction("SequenceActionGameplayStop"), MakeAction("SequenceActionGameplayStop"),
         MakeAction("SequenceActionGameplayStart")});
    // Actions that finish at once follow each other within one update, so a single call runs all
    // three.
    gSequenceSystem.Update();
    EXPECT_EQ(pauses.GetCount(), 1u) << "two pauses asked, one withdrawn";
    // The host hears of each request, not just of changes between paused and running: the closing
    // false arrives although one pause is still counted.
    EXPECT_EQ(host_.pauseCalls, (std::vector<bool>{true, true, false}));
    // Drops the pause still held, so that the cases below do not start with it.
    pauses.ResumeAll();

    struct Case {
        const char* action;
        std::initializer_list<std::pair<const char*, const char*>> properties;
        bool activeBefore, battleBefore, active, battle;
    };
    // Each row sets both switches first and checks both after, so an action that touches the wrong
    // one is caught. The second PauseCombat row starts with the fighting already off and must
    // leave it off, which rules out a toggle; the property "Pause" set to "false" turns it back
    // on.
    const Case cases[] = {
        {"SequenceActionStartGame", {}, false, true, true, true},
        {"SequenceActionStopGame", {}, true, true, false, true},
        {"SequenceActionPauseCombat", {}, true, true, true, false},
        {"SequenceActionPauseCombat", {}, true, false, true, false},
        {"SequenceActionPauseCombat", {{"Pause", "false"}}, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        session_.SetGameActive(c.activeBefore);
        session_.SetBattleEnabled(c.battleBefore);
        Run({MakeAction(c.action, c.properties)});
        gSequenceSystem.Update();
        EXPECT_EQ(session_.IsGameActive(), c.active);
        EXPECT_EQ(session_.IsBattleEnabled(), c.battle);
    }
}

TEST_F(GameFlowActionsTest, BlockCombatHoldsTheFightingForItsTimeOnly)
{
    // One second in, the block of 2 s still holds. The next step makes 2.5 s, and that same update
    // gives back the fighting and ends the sequence.
    Sequence* sequence = Run({MakeAction("SequenceActionBlockCombat", {{"Time", "2"}})});
    gSequenceSystem.Update();
    EXPECT_FALSE(session_.IsBattleEnabled());
    Step(1.0);
    EXPECT_FALSE(session_.IsBattleEnabled());
    Step(1.5);
    EXPECT_TRUE(session_.IsBattleEnabled());
    EXPECT_FALSE(sequence->IsRunning());

    // With no Time it clears and gives back the fighting in one step.
    Run({MakeAction("SequenceActionBlockCombat")});
    gSequenceSystem.Update();
    EXPECT_TRUE(session_.IsBattleEnabled());
}

TEST_F(GameFlowActionsTest, WaitFixedTimePerUnitLastsForTheSquadItBeganWithAndKeepsItThroughASave)
{
    // An empty squad: done on the first tick.
    Sequence* sequence = Run({MakeAction("SequenceActionWaitFixedTimePerUnit", {{"TimePerUnit", "2.5"}})});
    gSequenceSystem.Update();
    EXPECT_FALSE(sequence->IsRunning());

    // Null entries are enough, as the expected length comes from the number of units: 4 x 2.5 s =
    // 10 s.
    squad_.units.assign(4, nullptr);
    // Kept as its own type besides being given to the sequence, because the test asks it for its
    // duration and saves its state while it runs.
    auto* wait = static_cast<SequenceActionWaitFixedTimePerUnit*>(
        MakeAction("SequenceActionWaitFixedTimePerUnit", {{"TimePerUnit", "2.5"}}));
    sequence = Run({wait});
    gSequenceSystem.Update();
    EXPECT_FLOAT_EQ(wait->GetDuration(), 10.0f);
    // Three units go after the wait has begun. Worked out again, the length would be 1 x 2.5 s and
    // the sequence would be over by 9.9 s.
    squad_.units.resize(1);
    Step(9.9);
    EXPECT_TRUE(sequence->IsRunning()) << "a unit lost later does not shorten it";

    // Saved and read back into a fresh action: the duration stays.
    MemoryOutputStream out;
    ASSERT_TRUE(wait->SaveState(out, host_.game));
    // This action joins no sequence, so the test owns it. Its TimePerUnit of 1 differs on purpose:
    // with one unit left it could not reach 10 s by itself, so that value must come from the saved
    // state.
    std::unique_ptr<SequenceActionWaitFixedTimePerUnit> copy(static_cast<SequenceActionWaitFixedTimePerUnit*>(
        MakeAction("SequenceActionWaitFixedTimePerUnit", {{"TimePerUnit", "1"}})));
    MemoryInputStream in(out.GetData(), out.GetLength());
    ASSERT_TRUE(copy->LoadState(in, host_.game));
    EXPECT_FLOAT_EQ(copy->GetDuration(), 10.0f);
    // A cut state or a duration no squad needs is refused.
    for (uint32_t length : {4u, 6u}) {
        // Four bytes hold one float and six stop in the middle of a second one. Both must be
        // reported as failures, not filled up with a default.
        MemoryInputStream cut(out.GetData(), length);
        EXPECT_FALSE(copy->LoadState(cut, host_.game)) << length;
    }
    // Two whole floats, so the refusal is meant for the value -1 and not for a state that ends
    // inside a number.
    const float bad[2] = {0.0f, -1.0f};
    MemoryInputStream negative(bad, sizeof(bad));
    EXPECT_FALSE(copy->LoadState(negative, host_.game));

    // 9.9 s and 0.2 s make 10.1 s, just past the 10 s. Loading into the copy has not disturbed the
    // action that is still running.
    Step(0.2);
    EXPECT_FALSE(sequence->IsRunning());
    // Skipped, it ends at once.
    sequence = Run({MakeAction("SequenceActionWaitFixedTimePerUnit", {{"TimePerUnit", "100"}})});
    // The sequence is marked skippable before Skip is asked. The clock is not moved afterwards, so
    // a 100 s wait that ends in the next update can have ended through the skip alone.
    sequence->SetSkippableNow(true);
    ASSERT_TRUE(gSequenceSystem.Skip());
    gSequenceSystem.Update();
    EXPECT_FALSE(sequence->IsRunning());
}

TEST_F(GameFlowActionsTest, SavesAndSceneSwitchesAreAskedOfTheGame)
{
    // No mission (an arena, the menus): nothing is saved.
    Run({MakeAction("SequenceActionSaveGame")});
    gSequenceSystem.Update();
    EXPECT_TRUE(flow_.calls.empty());

    // Without a Scene the action asks for the main menu; with one it asks for that scene. Both run
    // in one update, since the recording host only notes the request and the track goes on.
    Run({MakeAction("SequenceActionSwitchScene"), MakeAction("SequenceActionSwitchScene", {{"Scene", "DemoArena"}})});
    gSequenceSystem.Update();
    EXPECT_EQ(flow_.calls,
              (std::vector<std::string>{std::string("switch ") + GetMainMenuSceneName(), "switch DemoArena"}));
}

TEST_F(GameFlowActionsTest, MenuPagesAndMedalNamesAfterAWin)
{
    struct Case {
        bool completed, endless;
        uint32_t endlessNumber;
        bool trial;
        uint32_t page;
    };
    // One row for each way out: a completed mission, the endless numbers 1 and 2, a trial, and
    // none of these. The last gives page 2, which is also the page the won arena below ends on.
    const Case cases[] = {{true, false, 0, false, 6},
                          {false, true, 1, false, 3},
                          {false, true, 2, false, 4},
                          {false, false, 0, true, 5},
                          {false, false, 0, false, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(MenuReturnPage(c.completed, c.endless, c.endlessNumber, c.trial), c.page);
    EXPECT_STREQ(MedalName(0), "NONE");
    EXPECT_STREQ(MedalName(3), "GOLD");
    // A number with no medal behind it gives the same text as 0, so callers get a readable name
    // and not a null.
    EXPECT_STREQ(MedalName(7), "NONE");
}

TEST_F(GameFlowActionsTest, ALostArenaStoresItsScoreShowsTheCountedCardAndAskesForTheMenuOnceClosed)
{
    MainScreen::SetEngineClock(HudClock);
    QuietHUDHost hudHost;
    // Ended with Release and not with delete. The host it points to is declared before it and
    // stays alive until after that call.
    MainScreen* hud = new MainScreen(&hudHost);
    session_.AddScore(640.0f, false);
    // Has to be set before the sequence runs, because the action fetches the record when it fills
    // the card.
    flow_.record.previousBest = 900;

    Sequence* sequence = Run({MakeAction("SequenceActionShowLostPanel")});
    gSequenceSystem.Update();
    EXPECT_TRUE(session_.IsLevelFinished());
    ASSERT_TRUE(hud->IsSummaryPanelShown());
    const MissionSummary& summary = hud->GetWinLostPanel()->GetSummary();
    EXPECT_FALSE(summary.won);
    EXPECT_EQ(summary.kind, uint32_t(MissionSummary::KIND_ENDLESS));
    EXPECT_EQ(summary.totalScore, uint32_t(session_.GetScore()));
    EXPECT_EQ(summary.best, 900u);
    EXPECT_EQ(flow_.calls, (std::vector<std::string>{"record lost"})) << "a lost arena keeps its score";
    // Five seconds pass for the sequence while the card stays open, so time alone does not end the
    // action.
    Step(5.0);
    EXPECT_TRUE(sequence->IsRunning()) << "the action waits for the card";

    // Closing the card is what the action waits for; the next update ends it and asks for the
    // interruption menu.
    hud->ShowSummaryPanel(false);
    Step(0.1);
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(flow_.calls.back(), "interruption");
    hud->Release();
    MainScreen::SetEngineClock(nullptr);
}

TEST_F(GameFlowActionsTest, AnArenaWonShowsItsCardAndLeavesForTheMenuOnlyOnceTheCardClosed)
{
    MainScreen::SetEngineClock(HudClock);
    gHudNow = Time(0);
    ScreenFade fade;
    // The fade is a local object, so it is taken back with SetActive(nullptr) before the test
    // returns.
    ScreenFade::SetActive(&fade);
    QuietHUDHost hudHost;
    MainScreen* hud = new MainScreen(&hudHost);
    // The squad's worth becomes the bonus on the card: 300 x 1.0 = 300.
    squad_.worth = 300;
    session_.AddScore(1000.0f, false);

    Sequence* sequence = Run({MakeAction("SequenceActionShowWinPanel")});
    gSequenceSystem.Update();
    const MissionSummary& summary = hud->GetWinLostPanel()->GetSummary();
    EXPECT_TRUE(summary.won);
    EXPECT_EQ(summary.squadBonus, uint32_t(300.0f * 1.0f));
    EXPECT_EQ(summary.totalScore, session_.GetFinalScore()) << "the total is the level's settled score";
    EXPECT_EQ(flow_.calls, (std::vector<std::string>{"record won"}))
        << "no analytics, no level advance and no save outside the campaign";

    hud->ShowSummaryPanel(false);
    // Closing the card does not end the action yet. The sequence keeps running after this update
    // while the screen goes dark.
    Step(0.1);
    EXPECT_TRUE(sequence->IsRunning());
    // Updating the sequences does not move this fade, so the test moves it by hand. One second is
    // enough to reach full black.
    fade.Update(Time::FromSeconds(1.0));
    EXPECT_EQ(fade.GetColor(), HDRColor(0, 0, 0, 255, 0.0f)) << "the menu follows in black";
    // The HUD clock is moved as well as the sequence clock, and only then is the action expected
    // to be done.
    gHudNow = gHudNow + Time::FromSeconds(0.5);
    Step(0.1);
    EXPECT_FALSE(sequence->IsRunning());
    // The order counts: the page is handed over with the level's end before the menu scene is
    // asked for.
    EXPECT_EQ(flow_.calls,
              (std::vector<std::string>{"record won", "end page 2", std::string("switch ") + GetMainMenuSceneName()}));
    // The screen goes first, while the fade, the clock and its host are all still there.
    hud->Release();
    ScreenFade::SetActive(nullptr);
    MainScreen::SetEngineClock(nullptr);
}

}  // namespace
