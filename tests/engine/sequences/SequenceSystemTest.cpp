// The sequence system: starting and finding by name, deferred stop-all,
// gameplay pauses, save permission, the state dump and the queries.

#include "engine/sequences/SequenceTestSupport.h"

#include "engine/core/files/TestSupport.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ReflectionTypes.h"

using namespace sequencetest;

namespace {

using Expected = std::vector<std::string>;

class SequenceSystemTest : public SequenceTest {};

TEST_F(SequenceSystemTest, StartRefusesMissingDisabledAndRunningSequencesWithTheirMessages)
{
    testsupport::ConsoleCapture console;
    Sequence* start = Add(MakeSequence("Start", {MakeTrack({Probe("A", 5.0f)})}));
    Add(MakeSequence("Disabled", {MakeTrack({Probe("D")})}))->SetDisabledInEditor(true);

    EXPECT_EQ(gSequenceSystem.StartSequence("START", false, true), start) << "names are found ignoring case";
    EXPECT_EQ(gSequenceSystem.GetSequenceIndex("START"), -1) << "the query is exact";
    EXPECT_EQ(gSequenceSystem.GetSequenceIndex("Start"), 1);
    gSequenceSystem.Update();

    EXPECT_EQ(gSequenceSystem.StartSequence("Start", false, true), nullptr);
    EXPECT_TRUE(console.Contains("Sequence Start already started!"));
    EXPECT_EQ(start->GetTrack(0)->GetCurrentActionIndex(), 0) << "the running one is left untouched";
    EXPECT_EQ(gSequenceSystem.StartSequence("Disabled", false, true), nullptr);
    EXPECT_TRUE(console.Contains("Skipping sequence Disabled (disabled in editor)."));
    EXPECT_EQ(gSequenceSystem.StartSequence("Nope", false, false), nullptr);
    EXPECT_FALSE(console.Contains("Nope"));
    EXPECT_EQ(gSequenceSystem.StartSequence("Nope", false, true), nullptr);
    EXPECT_TRUE(console.Contains("Sequence Nope cannot be found!"));
    EXPECT_EQ(gSequenceSystem.StartSequence(nullptr, false, true), nullptr);
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 1);
}

TEST_F(SequenceSystemTest, DeferredStopAllStartsItsSequenceWhoseActionsBeginAtTheUpdateAfter)
{
    Add(MakeSequence("Mission", {MakeTrack({Probe("M", 60.0f)})}));
    Add(MakeSequence("Win", {MakeTrack({Probe("W", 1.0f)})}));
    gSequenceSystem.StartSequence("Mission", false, true);
    gSequenceSystem.RaiseGlobalSemaphore("Kept");
    gSequenceSystem.Update();
    gSequenceSystem.StopAllSequences(false, true, "Win");
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 1) << "only recorded";

    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"abort M"}));
    ASSERT_EQ(gSequenceSystem.GetRunningCount(), 1);
    EXPECT_EQ(gSequenceSystem.GetRunning(0)->GetName().Get(), std::string("Win"));
    EXPECT_TRUE(gSequenceSystem.IsGlobalSemaphoreRaised("Kept"));

    Calls().clear();
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin W", "tick W 0.00 0.00"}));
}

TEST_F(SequenceSystemTest, StopAllResumesEveryCountedGameplayPause)
{
    testsupport::ConsoleCapture console;
    GameplayPauseCounter& pauses = gSequenceSystem.GetGameplayPauseCounter();
    pauses.Change(true);
    pauses.Change(true);
    EXPECT_EQ(pauses.GetCount(), 2u);
    gSequenceSystem.StopAllSequences(true, false, nullptr);
    EXPECT_EQ(pauses.GetCount(), 0u);
    EXPECT_EQ(host_.pauseCalls, (std::vector<bool>{true, true, false, false}));

    pauses.Change(false);
    EXPECT_EQ(host_.pauseCalls.size(), 4u) << "nothing to resume at zero";
    EXPECT_TRUE(console.Contains("GameplayPauseCounter reached zero due to invalid script call!!!"));
}

TEST_F(SequenceSystemTest, SavingIsRefusedWhileACurrentActionForbidsItAndEachBlockerIsLogged)
{
    auto forbidding = [](const char* label) {
        auto* probe = static_cast<SequenceActionTestProbe*>(Probe(label, 5.0f));
        probe->canSave_ = false;
        return probe;
    };
    Add(MakeSequence("S", {MakeTrack({Probe("first"), forbidding("F1")}), MakeTrack({forbidding("F2")})}));
    gSequenceSystem.StartSequence("S", false, true);
    EXPECT_TRUE(gSequenceSystem.CanSaveGame(true)) << "nothing has begun yet";
    gSequenceSystem.Update();

    testsupport::ConsoleCapture console;
    EXPECT_FALSE(gSequenceSystem.CanSaveGame(false));
    EXPECT_FALSE(console.Contains("Action:"));
    EXPECT_FALSE(gSequenceSystem.CanSaveGame(true));
    EXPECT_EQ(console.Count("\t\t\t\t\t\t1.) Action: SequenceActionTestProbe, skippable: true"), 1);
    EXPECT_EQ(console.Count("\t\t\t\t\t\t0.) Action: SequenceActionTestProbe, skippable: true"), 1);
}

TEST_F(SequenceSystemTest, StateDumpListsRunningSequencesTracksAndGlobalSemaphores)
{
    auto* refusing = static_cast<SequenceActionTestProbe*>(Probe("R", 5.0f));
    refusing->skippable_ = false;
    Add(MakeSequence("Intro", {MakeTrack({refusing})}));
    gSequenceSystem.StartSequence("Intro", false, true);
    gSequenceSystem.Update();
    gSequenceSystem.FindSequence("Intro")->RaiseSemaphore("Local");
    gSequenceSystem.RaiseGlobalSemaphore("Global");

    testsupport::ConsoleCapture console;
    gSequenceSystem.Log(SEVERITY_INFO, CHANNEL_ASSETS);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "//===== Active Sequences Begin ======//",
                                   "\t\t//===== Sequence: Intro Begin",
                                   "\t\t\t//===== Active Semaphores Begin",
                                   "\t\t\tSemaphore: Local",
                                   "\t\t\t//===== Active Semaphores End",
                                   "\t\t\t\t//===== Track Begin",
                                   "\t\t\t\t\t\tActiveSequenceIndex: 0",
                                   "\t\t\t\t\t\t0.) Action: SequenceActionTestProbe, skippable: false",
                                   "\t\t\t\t//===== Track End",
                                   "\t\t//===== Sequence: Intro End",
                                   "//===== Active Sequences End ======//",
                                   "//===== Raised Global Semaphores Begin ======//",
                                   "Semaphore: Global",
                                   "//===== Raised Global Semaphores End ======//",
                                   "//=====================================//",
                               }));
}

TEST_F(SequenceSystemTest, QueriesWalkTheActionsPropertiesAndAnswerMinusOneOrNullOutOfRange)
{
    SequenceAction* check = MakeAction("SequenceActionCheckGlobalSemaphore",
                                       {{"Semaphore", "Flag"}, {"GameplayTime", "1"}, {"Time", "2.5"}});
    check->SetEditorFlags(SEQUENCEACTION_EDITORFLAG_DISABLED);
    Add(MakeSequence("Q", {MakeTrack({check}, "Main")}));
    SequenceSystem& system = gSequenceSystem;

    EXPECT_EQ(system.GetSequenceCount(), 1);
    EXPECT_STREQ(system.GetSequenceName(0), "Q");
    EXPECT_EQ(system.GetTracksCount(0), 1);
    EXPECT_STREQ(system.GetTrackName(0, 0), "Main");
    EXPECT_EQ(system.GetActionsCount(0, 0), 1);
    EXPECT_STREQ(system.GetActionName(0, 0, 0), "SequenceActionCheckGlobalSemaphore");
    // Own class first, then its base, with SequenceAction's five last.
    ASSERT_EQ(system.GetParamCount(0, 0, 0), 9);
    const char* names[9] = {
        "Semaphore",        "IfYes",       "IfNo", "GameplayTime", "Time", "Minimal start time", "EditorHelperTime",
        "Designer comment", "Editor flags"};
    for (int p = 0; p < 9; ++p)
        EXPECT_STREQ(system.GetParamName(0, 0, 0, p), names[p]) << p;
    EXPECT_EQ(system.GetParamType(0, 0, 0, 0), int(PROPERTY_NAMESTRING));
    EXPECT_EQ(system.GetParamType(0, 0, 0, 3), int(PROPERTY_BOOL));
    EXPECT_STREQ(system.GetStringParamValue(0, 0, 0, 0), "Flag");
    EXPECT_TRUE(system.GetBoolParamValue(0, 0, 0, 3));
    EXPECT_FLOAT_EQ(system.GetFloatParamValue(0, 0, 0, 4), 2.5f);
    EXPECT_EQ(system.GetIntParamValue(0, 0, 0, 8), int(SEQUENCEACTION_EDITORFLAG_DISABLED));
    EXPECT_TRUE(system.IsActionDisabled(0, 0, 0));
    EXPECT_FALSE(system.IsSequenceDisabled(0));

    // Out of range, and values asked of another kind.
    EXPECT_EQ(system.GetSequenceName(1), nullptr);
    EXPECT_EQ(system.GetTracksCount(-1), -1);
    EXPECT_EQ(system.GetTrackName(0, 1), nullptr);
    EXPECT_EQ(system.GetActionsCount(0, 7), -1);
    EXPECT_EQ(system.GetActionName(0, 0, 1), nullptr);
    EXPECT_EQ(system.GetParamCount(0, 0, -1), -1);
    EXPECT_EQ(system.GetParamName(0, 0, 0, 9), nullptr);
    EXPECT_EQ(system.GetParamType(0, 0, 0, -1), -1);
    EXPECT_EQ(system.GetIntParamValue(0, 0, 0, 0), -1);
    EXPECT_FLOAT_EQ(system.GetFloatParamValue(0, 0, 0, 0), -1.0f);
    EXPECT_EQ(system.GetStringParamValue(0, 0, 0, 4), nullptr);
    EXPECT_FALSE(system.GetBoolParamValue(3, 0, 0, 3));
    EXPECT_FALSE(system.IsActionDisabled(0, 0, 2));
}

TEST_F(SequenceSystemTest, DisabledSystemRecordsStartsButAdvancesNothing)
{
    Add(MakeSequence("S", {MakeTrack({Probe("A")})}));
    // Disabling clears: the sequences are gone.
    gSequenceSystem.SetEnabled(false);
    EXPECT_EQ(gSequenceSystem.GetSequenceCount(), 0);
    Add(MakeSequence("S", {MakeTrack({Probe("A")})}));
    EXPECT_NE(gSequenceSystem.StartSequence("S", false, true), nullptr);
    gSequenceSystem.Update();
    EXPECT_TRUE(Calls().empty());
    gSequenceSystem.SetEnabled(true);
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
}

}  // namespace
