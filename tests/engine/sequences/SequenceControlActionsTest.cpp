// The engine's control actions: semaphores within and across sequences,
// counting semaphores, conditional starts.

#include "engine/sequences/SequenceTestSupport.h"

using namespace sequencetest;

namespace {

using Expected = std::vector<std::string>;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own. The
// host_ member used below is inherited.
class SequenceControlActionsTest : public SequenceTest {};

// Builds a new action on every call, so each track gets its own object. Properties are passed as
// name and text pairs.
SequenceAction* Raise(const char* semaphore)
{
    return MakeAction("SequenceActionRaiseSemaphore", {{"Semaphore", semaphore}});
}

SequenceAction* WaitFor(const char* semaphore)
{
    return MakeAction("SequenceActionWaitForSemaphore", {{"Semaphore", semaphore}});
}

// Tracks are updated in the order they are listed, and sequences in the order they were started,
// so the position of the raising track decides whether a wait ends in the same update or one
// later.
TEST_F(SequenceControlActionsTest, LocalSemaphoreReleasesAWaitInAnotherTrackOfItsSequenceOnly)
{
    // Raising track first: the wait ends in the same update.
    Add(MakeSequence("RaiseFirst", {MakeTrack({Probe("r1", 1.0f), Raise("Gate")}),
                                    MakeTrack({WaitFor("Gate"), Probe("released 1")})}));
    // Waiting track first: the wait sees the raise at the next update.
    Add(MakeSequence("WaitFirst", {MakeTrack({WaitFor("Gate"), Probe("released 2")}),
                                   MakeTrack({Probe("r2", 1.0f), Raise("Gate")})}));
    // Another sequence waiting for a semaphore of the same name is not released.
    Add(MakeSequence("Bystander", {MakeTrack({WaitFor("Gate"), Probe("bystander")})}));
    for (const char* name : {"RaiseFirst", "WaitFirst", "Bystander"})
        gSequenceSystem.StartSequence(name, false, true);
    gSequenceSystem.Update();
    // One second is exactly the length of r1 and r2, so both end in the next update and the raises
    // behind them run.
    host_.Advance(1.0);
    // Drops what the probes logged when they began, leaving only the calls of the update under
    // test.
    Calls().clear();
    gSequenceSystem.Update();
    // In RaiseFirst, r1 ends, Gate is raised and the second track sees it at once; "released 1"
    // has no length, so it begins, ticks and ends in the same update. In WaitFirst the wait was
    // looked at before r2 ended, so "released 2" is missing.
    EXPECT_EQ(Calls(), (Expected{"tick r1 1.00 1.00", "end r1", "begin released 1", "tick released 1 0.00 1.00",
                                 "end released 1", "tick r2 1.00 1.00", "end r2"}));
    Calls().clear();
    // The clock is not advanced: the wait needs another update, not more time.
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin released 2", "tick released 2 0.00 1.00", "end released 2"}));
    // The two finished sequences have left the running list. Bystander stays because each sequence
    // keeps its own set of semaphores, and Gate was never raised in its set.
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 1);
    EXPECT_EQ(gSequenceSystem.GetRunning(0)->GetName().Get(), std::string("Bystander"));
    EXPECT_FALSE(gSequenceSystem.GetRunning(0)->IsSemaphoreRaised("Gate"));
}

TEST_F(SequenceControlActionsTest, LocalSemaphoresAreEmptiedAtEveryStart)
{
    Sequence* sequence = Add(MakeSequence("S", {MakeTrack({Probe("hold", 5.0f)})}));
    // Raised before the start, so the empty set afterwards can only come from StartSequence; no
    // update runs in this test.
    sequence->RaiseSemaphore("Left over");
    gSequenceSystem.StartSequence("S", false, true);
    EXPECT_TRUE(sequence->GetRaisedSemaphores().IsEmpty());
    // The return value is the number of semaphores raised after the call: 1 for A, still 1 when A
    // is repeated, then 2 once B joins it.
    EXPECT_EQ(sequence->RaiseSemaphore("A"), 1);
    EXPECT_EQ(sequence->RaiseSemaphore("A"), 1) << "raised once";
    sequence->ClearSemaphore("B");  // not raised: nothing happens
    EXPECT_EQ(sequence->RaiseSemaphore("B"), 2);
    // Clearing takes out the named semaphore alone; B has to survive it.
    sequence->ClearSemaphore("A");
    EXPECT_FALSE(sequence->IsSemaphoreRaised("A"));
    EXPECT_TRUE(sequence->IsSemaphoreRaised("B"));
}

TEST_F(SequenceControlActionsTest, GlobalSemaphoresLetSequencesMeet)
{
    Add(MakeSequence("Waiter", {MakeTrack({MakeAction("SequenceActionWaitForGlobalSemaphore", {{"Semaphore", "Door"}}),
                                           Probe("through")})}));
    Add(MakeSequence("Opener",
                     {MakeTrack({MakeAction("SequenceActionRaiseGlobalSemaphore", {{"Semaphore", "Door"}}),
                                 MakeAction("SequenceActionRaiseGlobalSemaphore", {{"Semaphore", "Door"}}),
                                 MakeAction("SequenceActionClearGlobalSemaphore", {{"Semaphore", "Other"}})})}));
    gSequenceSystem.StartSequence("Waiter", false, true);
    // Nobody has raised Door yet, so Waiter is held and its probe must not have begun.
    gSequenceSystem.Update();
    EXPECT_TRUE(Calls().empty());
    gSequenceSystem.StartSequence("Opener", false, true);
    // Opener was started after Waiter, so its raise can come too late for the wait in this update.
    // The second update gives Waiter another look.
    gSequenceSystem.Update();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin through", "tick through 0.00 1.00", "end through"}));
    // Raised twice, cleared once: cleared.
    EXPECT_EQ(gSequenceSystem.GetRaisedGlobalSemaphores().Count(), 1);
    gSequenceSystem.ClearGlobalSemaphore("Door");
    EXPECT_FALSE(gSequenceSystem.IsGlobalSemaphoreRaised("Door"));
}

TEST_F(SequenceControlActionsTest, CountingSemaphoreReleasesTheWaitThatItReaches)
{
    // A lambda rather than one shared action, because the counting track needs three separate
    // objects. Each adds 1.
    auto increase = [] {
        return MakeAction("SequenceActionIncreaseGlobalCountingSemaphore", {{"Semaphore", "Kills"}, {"Value", "1"}});
    };
    auto waitFor = [](const char* value, const char* label) {
        return MakeTrack({MakeAction("SequenceActionWaitForGlobalCountingSemaphoreToReach",
                                     {{"Semaphore", "Kills"}, {"Value", value}}),
                          Probe(label)});
    };
    // The thresholds lie on either side of the result: three increases bring Kills to 3, which
    // releases the first track and leaves the second waiting for 4.
    Add(MakeSequence("Waits", {waitFor("3", "three"), waitFor("4", "four")}));
    Add(MakeSequence("Counts", {MakeTrack({increase(), increase(), increase()})}));
    gSequenceSystem.StartSequence("Waits", false, true);
    gSequenceSystem.StartSequence("Counts", false, true);
    gSequenceSystem.Update();
    // Waits is started ahead of Counts, so it may check the count before the increases run; this
    // update lets it see the 3.
    gSequenceSystem.Update();
    EXPECT_EQ(gSequenceSystem.GetGlobalCountingSemaphore("Kills"), 3);
    EXPECT_EQ(Calls(), (Expected{"begin three", "tick three 0.00 1.00", "end three"}));
    // Reading a name that was never counted gives 0.
    EXPECT_EQ(gSequenceSystem.GetGlobalCountingSemaphore("Nobody"), 0);
}

TEST_F(SequenceControlActionsTest, WaitsPassASkipOnlyWhenSkippable)
{
    // No one raises "Never", so only a skip can get a track past its wait. The two waits differ in
    // the Skippable property.
    Add(MakeSequence(
        "S",
        {MakeTrack({MakeAction("SequenceActionWaitForGlobalSemaphore", {{"Semaphore", "Never"}, {"Skippable", "1"}}),
                    Probe("after skippable wait")}),
         MakeTrack(
             {MakeAction("SequenceActionWaitForSemaphore", {{"Semaphore", "Never"}}), Probe("after fixed wait")})},
        true));
    gSequenceSystem.StartSequence("S", false, true);
    gSequenceSystem.Update();
    EXPECT_FALSE(gSequenceSystem.Skip()) << "the fixed wait does not agree to a skip";
    // Asking the sequence directly goes ahead although the system's Skip was just refused, which
    // shows how each wait behaves under a skip.
    gSequenceSystem.FindSequence("S")->RequestSkip();
    gSequenceSystem.Update();
    // The skippable wait gives way and the probe behind it runs marked as skipping. The fixed wait
    // still holds, so "after fixed wait" does not appear.
    EXPECT_EQ(Calls(), (Expected{"begin after skippable wait skipping", "tick after skippable wait 0.00 1.00 skipping",
                                 "end after skippable wait skipping"}));
}

TEST_F(SequenceControlActionsTest, ConditionalActionsStartIfYesOrIfNo)
{
    Add(MakeSequence("Yes", {MakeTrack({Probe("yes")})}));
    Add(MakeSequence("No", {MakeTrack({Probe("no")})}));
    // Both actions sit in one track, so the conditional is decided before the check, and the order
    // of the host's questions is fixed.
    Add(MakeSequence("Check",
                     {MakeTrack({
                         MakeAction("SequenceActionConditionalSequence", {{"IfYes", "Yes"}, {"IfNo", "No"}}),
                         MakeAction("SequenceActionCheckGlobalSemaphore",
                                    {{"Semaphore", "Flag"}, {"IfYes", "Yes"}, {"IfNo", "No"}, {"GameplayTime", "1"}}),
                     })}));
    gSequenceSystem.StartSequence("Check", false, true);
    // One update is enough: the sequences that Check starts also play their probes, which have no
    // length, before it returns.
    gSequenceSystem.Update();
    // The plain conditional says yes; the check found "Flag" cleared as it began.
    EXPECT_EQ(host_.asked, (std::vector<std::string>{"Yes", "No (gameplay)"}));
    EXPECT_EQ(Calls(),
              (Expected{"begin yes", "tick yes 0.00 1.00", "end yes", "begin no", "tick no 0.00 1.00", "end no"}));
    // The action's GameplayTime property is carried over to the sequence it starts, as the
    // "(gameplay)" mark in the host's record also shows.
    EXPECT_TRUE(gSequenceSystem.FindSequence("No")->UsesGameplayClock());
}

TEST_F(SequenceControlActionsTest, CheckOfARaisedSemaphoreStartsIfYesAndAnEmptyNameNothing)
{
    Add(MakeSequence("Yes", {MakeTrack({Probe("yes", 1.0f)})}));
    // Neither check sets IfNo. The first does not need it, as Flag is raised and leads to IfYes;
    // the second finds Unset cleared and is left with an empty name.
    Add(MakeSequence(
        "Check",
        {MakeTrack({MakeAction("SequenceActionCheckGlobalSemaphore", {{"Semaphore", "Flag"}, {"IfYes", "Yes"}}),
                    MakeAction("SequenceActionCheckGlobalSemaphore", {{"Semaphore", "Unset"}})})}));
    // Has to come before the update, because the check decides when it begins and does not wait
    // for a later raise.
    gSequenceSystem.RaiseGlobalSemaphore("Flag");
    gSequenceSystem.StartSequence("Check", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(host_.asked, (std::vector<std::string>{"Yes"})) << "an empty IfNo asks nobody";
}

}  // namespace
