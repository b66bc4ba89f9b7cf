// The sequence system inside the Game: the frame step runs it, its clocks are
// the Game's timers, the game delegate is asked to start sequences first, and
// the Game's close and scene switches stop them.

#include "engine/sequences/SequenceTestSupport.h"

#include "Engine/composition/EngineSequences.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "core/config/GameConfig.h"
#include "sequences/SequenceService.h"

#include <gtest/gtest.h>

using namespace sequencetest;

namespace {

using Expected = std::vector<std::string>;

// Starts what it is asked to on the sequence system, as the game's own delegate does.
class StartingDelegate : public GameDelegate {
public:
    bool UsesFixedTimeStep(float) override { return false; }
    Sequence* StartSequence(const char* name, bool gameplayClock) override
    {
        asked.push_back(name);
        return gSequenceSystem.StartSequence(name, gameplayClock, true);
    }
    std::vector<std::string> asked;
};

class GameSequencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::InitializeTimebase();
        InstallSequenceServices();
        gTovrinEngine.SetSettings(&settings_);
        gGame.Init(1280, 720, &delegate_);
        SequenceActionTestProbe::Calls().clear();
    }
    void TearDown() override
    {
        gGame.Close();
        gSequenceSystem.Clear();
        gTovrinEngine.SetSettings(nullptr);
        UninstallSequenceServices();
        gSubsystems.ResetToInert();
        SequenceActionTestProbe::Calls().clear();
    }
    std::vector<std::string>& Calls() { return SequenceActionTestProbe::Calls(); }

    GameConfig settings_;
    StartingDelegate delegate_;
};

TEST_F(GameSequencesTest, FrameStepRunsTheSequencesAndTheDelegateStartsWhatActionsAskFor)
{
    gSequenceSystem.AddSequence(
        MakeSequence("Start", {MakeTrack({MakeAction("SequenceActionStartSequence", {{"Sequence", "Second"}})})}));
    gSequenceSystem.AddSequence(MakeSequence("Second", {MakeTrack({Probe("second")})}));
    ASSERT_NE(gSequenceSystem.StartSequence("Start", false, true), nullptr);
    gGame.FrameStep();
    EXPECT_EQ(delegate_.asked, (Expected{"Second"}));
    EXPECT_EQ(Calls(), (Expected{"begin second", "tick second 0.00 1.00", "end second"}))
        << "the action did not start it a second time";
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
}

TEST_F(GameSequencesTest, SequencesMeasureTheGameTimersAndPauseTheGameplayTimers)
{
    gSequenceSystem.AddSequence(MakeSequence("Game", {MakeTrack({Probe("game", 60.0f)})}));
    gSequenceSystem.AddSequence(MakeSequence("Gameplay", {MakeTrack({Probe("gameplay", 60.0f)})}));
    Sequence* game = gSequenceSystem.StartSequence("Game", false, true);
    Sequence* gameplay = gSequenceSystem.StartSequence("Gameplay", true, true);
    gGame.FrameStep();
    EXPECT_EQ(game->GetTrack(0)->GetAction(0)->GetStartStamp(), gGame.GetGameTimer().GetTime());
    EXPECT_EQ(gameplay->GetTrack(0)->GetAction(0)->GetStartStamp(), gGame.GetGameplayTimer().GetTime());

    GameplayPauseCounter& pauses = gSequenceSystem.GetGameplayPauseCounter();
    pauses.Change(true);
    EXPECT_TRUE(gGame.GetGameplayTimer().IsPaused());
    EXPECT_TRUE(gGame.GetSmoothGameplayTimer().IsPaused());
    EXPECT_FALSE(gGame.GetGameTimer().IsPaused());
    // The Game's close stops every sequence: the pause goes with them.
    Calls().clear();
    gSubsystems.sequences->StopAllSequences();
    EXPECT_FALSE(gGame.GetGameplayTimer().IsPaused());
    EXPECT_FALSE(gGame.GetSmoothGameplayTimer().IsPaused());
    EXPECT_EQ(Calls(), (Expected{"abort game", "abort gameplay"}));
}

TEST_F(GameSequencesTest, SceneSwitchDropsThePreviousScenesSequences)
{
    gSequenceSystem.AddSequence(MakeSequence("Start", {MakeTrack({Probe("old", 60.0f)})}));
    gSequenceSystem.StartSequence("Start", false, true);
    gGame.FrameStep();
    Calls().clear();
    // A scene that cannot be read (and so brings no sequences) replaces it.
    gGame.SwitchScene("NoSuchScene", 0, nullptr);
    gGame.FrameStep();
    EXPECT_EQ(Calls(), (Expected{"abort old"}));
    EXPECT_EQ(gSequenceSystem.FindSequence("Start"), nullptr);
}

}  // namespace
