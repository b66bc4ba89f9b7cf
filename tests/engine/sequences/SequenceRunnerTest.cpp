// The track runner as sequences see it: when actions begin, tick, end and
// abort, on the sequence's clock, in normal and skip mode.

#include "engine/sequences/SequenceTestSupport.h"

#include "engine/core/files/TestSupport.h"

using namespace sequencetest;

namespace {

using Expected = std::vector<std::string>;

class SequenceRunnerTest : public SequenceTest {};

TEST_F(SequenceRunnerTest, TimedActionHoldsItsTrackThenTheNextBeginsInTheSameUpdate)
{
    Add(MakeSequence("Start", {MakeTrack({Probe("A", 2.0f), Probe("B", 1.0f)})}));
    ASSERT_NE(gSequenceSystem.StartSequence("Start", false, true), nullptr);
    EXPECT_TRUE(Calls().empty()) << "nothing begins before the first update";

    gSequenceSystem.Update();
    host_.Advance(1.5);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin A", "tick A 0.00 0.00", "tick A 1.50 0.75"}));

    // 2 s of the game clock: A is done, and B begins and ticks in the same update.
    Calls().clear();
    host_.Advance(0.5);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"tick A 2.00 1.00", "end A", "begin B", "tick B 0.00 0.00"}));

    // Elapsed time is capped at Time; the sequence ends when its last track is done.
    Calls().clear();
    host_.Advance(3.0);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"tick B 1.00 1.00", "end B"}));
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
    EXPECT_FALSE(gSequenceSystem.FindSequence("Start")->IsRunning());
}

TEST_F(SequenceRunnerTest, ChainOfZeroTimeActionsRunsInOneUpdate)
{
    Add(MakeSequence("Chain", {MakeTrack({Probe("1"), Probe("2"), Probe("3")}), MakeTrack({})}));
    gSequenceSystem.StartSequence("Chain", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin 1", "tick 1 0.00 1.00", "end 1", "begin 2", "tick 2 0.00 1.00", "end 2",
                                 "begin 3", "tick 3 0.00 1.00", "end 3"}));
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0) << "an empty track is done at once, so the sequence ends";
}

TEST_F(SequenceRunnerTest, TimeOfZeroOrLessCountsAsProgressOne)
{
    // Without the rule, elapsed / Time would be 0/0 (not a number) or negative.
    Add(MakeSequence(
        "S", {MakeTrack({Probe("zero", 0.0f, SEQUENCEACTION_RUNNING)}), MakeTrack({Probe("negative", -1.0f)})}));
    gSequenceSystem.StartSequence("S", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin zero", "tick zero 0.00 1.00", "begin negative", "tick negative 0.00 1.00",
                                 "end negative"}));
}

TEST_F(SequenceRunnerTest, DisabledActionGetsNoCallbacksAndTheTrackMovesPast)
{
    SequenceAction* disabled = Probe("D", 5.0f);
    disabled->SetEditorFlags(SEQUENCEACTION_EDITORFLAG_DISABLED | 1);
    Add(MakeSequence("S", {MakeTrack({Probe("A"), disabled, Probe("B", 1.0f)})}));
    gSequenceSystem.StartSequence("S", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin A", "tick A 0.00 1.00", "end A", "begin B", "tick B 0.00 0.00"}));
    EXPECT_EQ(disabled->GetStartStamp(), host_.game) << "only its start stamp is set as the track passes it";

    // A disabled current action is not aborted either.
    Sequence* stopped = MakeSequence("Stopped", {MakeTrack({disabled = Probe("X", 5.0f)})});
    disabled->SetEditorFlags(SEQUENCEACTION_EDITORFLAG_DISABLED);
    Add(stopped);
    gSequenceSystem.StartSequence("Stopped", false, true);
    stopped->GetTrack(0)->SetCurrentActionIndex(0);
    Calls().clear();
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    EXPECT_EQ(Calls(), (Expected{"abort B"}));
}

TEST_F(SequenceRunnerTest, GameplayClockSequenceMeasuresTheGameplayTimer)
{
    Add(MakeSequence("S", {MakeTrack({Probe("A", 1.0f)})}));
    gSequenceSystem.StartSequence("S", true, true);
    gSequenceSystem.Update();
    host_.game += Time::FromSeconds(5.0);  // the game clock alone does not count
    gSequenceSystem.Update();
    host_.gameplay += Time::FromSeconds(1.0);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin A", "tick A 0.00 0.00", "tick A 0.00 0.00", "tick A 1.00 1.00", "end A"}));
}

TEST_F(SequenceRunnerTest, SkipRunsEveryActionWithinOneUpdateAndStartsAfterSkip)
{
    Sequence* intro = Add(MakeSequence("Intro", {MakeTrack({Probe("A", 10.0f), Probe("B", 3.0f)})}, true));
    intro->SetAfterSkip("Outro");
    Add(MakeSequence("Outro", {MakeTrack({Probe("O", 4.0f)})}, true));
    gSequenceSystem.StartSequence("Intro", false, true);
    gSequenceSystem.Update();
    ASSERT_TRUE(gSequenceSystem.IsSkippable());
    ASSERT_TRUE(gSequenceSystem.Skip());
    Calls().clear();
    gSequenceSystem.Update();
    // Outro, started by the skip, is skipped too, in the same update: it is
    // later in the running list.
    EXPECT_EQ(Calls(),
              (Expected{"tick A 10.00 1.00 skipping", "end A skipping", "begin B skipping", "tick B 3.00 1.00 skipping",
                        "end B skipping", "begin O skipping", "tick O 4.00 1.00 skipping", "end O skipping"}));
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
}

TEST_F(SequenceRunnerTest, SkipIsRefusedWithoutPermissionAndHeldByARunningAction)
{
    Add(MakeSequence("NotSkippable", {MakeTrack({Probe("N", 5.0f)})}, false));
    SequenceAction* refusing = Probe("R", 5.0f);
    static_cast<SequenceActionTestProbe*>(refusing)->skippable_ = false;
    Add(MakeSequence("Refusing", {MakeTrack({refusing})}, true));
    Add(MakeSequence("Holding", {MakeTrack({Probe("H", 0.0f, SEQUENCEACTION_RUNNING), Probe("after")})}, true));

    gSequenceSystem.StartSequence("NotSkippable", false, true);
    gSequenceSystem.StartSequence("Refusing", false, true);
    gSequenceSystem.Update();
    EXPECT_FALSE(gSequenceSystem.IsSkippable());
    EXPECT_FALSE(gSequenceSystem.Skip());

    // The starter may allow what the designer did not.
    gSequenceSystem.FindSequence("NotSkippable")->SetSkippableNow(true);
    EXPECT_TRUE(gSequenceSystem.IsSkippable());

    // An action that keeps running while skipping holds its track there.
    gSequenceSystem.StartSequence("Holding", false, true);
    gSequenceSystem.Update();
    Calls().clear();
    EXPECT_TRUE(gSequenceSystem.Skip());
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"tick N 5.00 1.00 skipping", "end N skipping", "tick R 0.00 0.00",
                                 "tick H 0.00 1.00 skipping"}));
    EXPECT_EQ(gSequenceSystem.FindSequence("Holding")->GetTrack(0)->GetCurrentActionIndex(), 0);
}

TEST_F(SequenceRunnerTest, StopRequestAbortsTheCurrentActionsAtTheNextUpdate)
{
    Add(MakeSequence("Victim", {MakeTrack({Probe("V", 10.0f)}), MakeTrack({Probe("W", 10.0f)})}));
    // The stopper's second action never begins: it stopped its own sequence.
    Add(MakeSequence(
        "Stopper", {MakeTrack({MakeAction("SequenceActionStopSequence", {{"Sequence", "VICTIM"}}),
                               MakeAction("SequenceActionStopSequence", {{"Sequence", "Stopper"}}), Probe("never")})}));
    gSequenceSystem.StartSequence("Victim", false, true);
    gSequenceSystem.Update();
    gSequenceSystem.StartSequence("Stopper", false, true);
    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"tick V 0.00 0.00", "tick W 0.00 0.00"}))
        << "the stop is seen at the victim's next update";
    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"abort V", "abort W"}));
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
}

TEST_F(SequenceRunnerTest, SequenceStartedDuringTheUpdateRunsItsFirstActionsInIt)
{
    Add(MakeSequence("First", {MakeTrack({MakeAction("SequenceActionStartSequence", {{"Sequence", "Second"}})})}));
    Add(MakeSequence("Second", {MakeTrack({Probe("S", 1.0f)})}));
    gSequenceSystem.StartSequence("First", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin S", "tick S 0.00 0.00"}));
    EXPECT_EQ(host_.asked, (std::vector<std::string>{"Second"})) << "the game is asked first";
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 1);
}

TEST_F(SequenceRunnerTest, ImmediateStopAllFromAnActionEndsTheWalkSafely)
{
    // A probe that stops everything while its sequence is being updated.
    class StopAllProbe : public SequenceActionTestProbe {
    public:
        void OnBegin(Sequence*, bool) override { gSequenceSystem.StopAllSequences(true, false, nullptr); }
    };
    auto* stopper = new StopAllProbe;
    stopper->label_ = "stopper";
    Add(MakeSequence("A", {MakeTrack({stopper, Probe("after stop")})}));
    Add(MakeSequence("B", {MakeTrack({Probe("B", 5.0f)})}));
    gSequenceSystem.StartSequence("B", false, true);
    gSequenceSystem.Update();
    gSequenceSystem.StartSequence("A", false, true);
    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"tick B 0.00 0.00", "abort B", "abort stopper"}));
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
}

}  // namespace
