// The mission actions as a sequence runs them against the game with a fixed
// step: waits on the player's deeds, branches, HUD buttons, panels, hints,
// speech and sounds; what each changed and when it ended; save and restore
// in the middle of the waiting ones.

#include "engine/scene/SceneTestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"
#include "game/gameplay/BattleTestSupport.h"

#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/Abilities.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/hud/AbilityButtons.h"
#include "game/hud/HQPanel.h"
#include "game/hud/HUDButtons.h"
#include "game/hud/HUDTextBoxes.h"
#include "game/hud/InfoPanel.h"
#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"
#include "game/sequences/GameSequenceActions.h"
#include "game/sequences/MissionActionHost.h"
#include "game/sequences/PanelActions.h"
#include "game/sequences/SpeechActions.h"
#include "ui/UITextBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sequencetest::FakeHost;
using sequencetest::MakeAction;
using sequencetest::MakeSequence;
using sequencetest::MakeTrack;

// The engine clock as the screen sees it, read through the function that SetUp hands to
// MainScreen. It is separate from the clock of host_: Step moves both by the same amount, while
// the intro test moves only this one to show that an intro keeps running when the game clock
// stands still.
Time gEngineNow;

// The game's side of the mission actions, reduced to public fields that a test sets by hand. An
// action sees a change at its next update, and nothing here changes by itself. Assigning a fresh
// TestMissionHost puts every field back to its default, which the table of waits does between its
// cases.
class TestMissionHost : public MissionActionHost {
public:
    int GetCameraMode() const override { return mode; }
    bool IsCameraSwitching() const override { return switching; }
    VKTPathV2* GetRoadPath() override { return nullptr; }
    float GetGameSpeed() const override { return speed; }
    void BlinkEntity(const char* name, bool enable, const Vector& c, float s) override
    {
        // Colour and speed are written in tenths, cut to whole numbers, and the three colour parts
        // are joined without a separator. Red 0.5, green 0, blue 1 at speed 2 give "5", "0", "10"
        // and "20", so the entry ends in "5010 20".
        blinks.push_back(std::string(name) + (enable ? " on " : " off ") + std::to_string(int(c.x * 10)) +
                         std::to_string(int(c.y * 10)) + std::to_string(int(c.z * 10)) + " " +
                         std::to_string(int(s * 10)));
    }
    int GetTransporterEscortState() const override { return transporter; }
    void SetNoUnitLostObjective() override { ++noUnitLost; }

    // The tests use 1 for the battle view and 2 for the tactical map.
    int mode = 1;
    bool switching = false;
    float speed = 1.0f;
    // The wait for the transporter holds on -1 and on 1, and ends only on 0.
    int transporter = -1;
    int noUnitLost = 0;
    std::vector<std::string> blinks;
};

// Writes down each request as a line of text, so that a test can compare the whole order of calls
// at once. Entries and voices take their ids from the same counter; a preload is noted but uses up
// no id.
class RecordingSoundPort : public MissionSoundPort {
public:
    uint32_t PlayEntry(const char* entry, int channel) override
    {
        calls.push_back(std::string("entry ") + entry + " " + std::to_string(channel));
        return next++;
    }
    void PreloadEntry(const char* entry) override { calls.push_back(std::string("preload ") + entry); }
    uint32_t PlayVoice(const char* key) override
    {
        calls.push_back(std::string("voice ") + key);
        return next++;
    }
    void StopSound(uint32_t id, float fade) override
    {
        // The fade is noted in tenths, so "stop 7 7" means sound 7 with a fade of 0.7.
        calls.push_back("stop " + std::to_string(id) + " " + std::to_string(int(fade * 10)));
    }

    // Clearing calls does not reset this, so ids run on through a whole test. In the long speech
    // and sound test the first voice gets 7, the two speeches after it 8 and 9, the two sounds 10
    // and 11, and the intro 12.
    uint32_t next = 7;
    std::vector<std::string> calls;
};

// Two units and money; buying, swapping and the rest change nothing.
class TwoUnitSquad : public HQSquad {
public:
    int GetUnitCount() const override { return 2; }
    HQUnitView GetUnit(int) const override { return HQUnitView(); }
    uint32_t GetResources() const override { return 500; }
    bool IsOffered(int) const override { return true; }
    uint32_t GetUnitCost(int) const override { return 100; }
    uint32_t GetUpgradeCost(int, uint32_t) const override { return 50; }
    uint32_t GetUpgradeCount(int) const override { return 3; }
    uint32_t GetResaleValue(int) const override { return 40; }
    const char* GetUnitName(int) const override { return "UNIT"; }
    HQUnitStats GetUnitStats(int, uint32_t) const override { return HQUnitStats(); }
    uint32_t GetSupplyCharges(int, uint32_t) const override { return 1; }
    bool BuyUnit(int) override { return false; }
    bool SellUnit(int) override { return false; }
    bool UpgradeUnit(int) override { return false; }
    // Reports success although nothing moves, unlike buying, selling and upgrading, which report
    // failure.
    bool SwapUnits(int, int) override { return true; }
    bool SwitchSupply(int, int) override { return false; }
    void BeginArrival() override {}
    void CommitArrival() override {}
};

// Connects the global sequence system, session, battle host, mission host and sound port to
// objects owned by the fixture. A test arranges the game, calls Run with the actions, moves time
// with Step and then looks at the sequence, the screen or the recorded calls. The members are new
// for each test, but the globals are not, so whatever SetUp installs TearDown has to take out
// again.
class MissionActionsTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterGameSequenceActions();
        SetStandardDataFileNames();
        gSequenceSystem.SetHost(&host_);
        gSequenceSystem.SetEnabled(true);
        // Kept so that TearDown can put back whatever session was current before the test.
        previousSession_ = gGameSession;
        gGameSession = &session_;
        battle_.squad = &squad_;
        SetBattleHost(&battle_);
        SetMissionActionHost(&mission_);
        SetMissionSoundPort(&sounds_);
        gEngineNow = Time::FromSeconds(1000.0);
        MainScreen::SetEngineClock([] { return gEngineNow; });
        // Installed before the screen is built, so that the panel already has its squad when
        // MainScreen is constructed. TearDown goes the other way round: first the screen, then the
        // panel's squad.
        HQPanel::Install(&hqSquad_);
        screen_ = new MainScreen(&hud_);
    }
    void TearDown() override
    {
        // Sequences go first, while the screen, the session and the hosts are still there, so that
        // no action is left to run against something the following lines take away.
        gSequenceSystem.Clear();
        gAbilities.Clear();
        // Called without a check for null, so a test that releases the screen itself must build a
        // new one before it ends.
        screen_->Release();
        HQPanel::Install(nullptr);
        MainScreen::SetEngineClock(nullptr);
        SetMissionSoundPort(nullptr);
        SetMissionActionHost(nullptr);
        SetBattleHost(nullptr);
        gGameSession = previousSession_;
        gSequenceSystem.SetHost(nullptr);
        ClearDataFileNames();
        SceneTest::TearDown();
    }
    // A one-track sequence "S" of the actions, started; "Next", "Yes", "No"
    // and "Hurt" exist as empty sequences so that starting them is seen.
    Sequence* Run(std::initializer_list<SequenceAction*> actions)
    {
        // Starting from an empty system keeps a follow-up that an earlier case started from being
        // counted for this one. It also means that a Sequence pointer from an earlier Run must not
        // be used after this call.
        gSequenceSystem.Clear();
        // Each follow-up holds one action of 60 seconds. That keeps it running long enough for
        // Started to see it; one that ended in the same update would look as if it had never
        // begun.
        for (const char* name : {"Next", "Yes", "No", "Hurt"})
            gSequenceSystem.AddSequence(
                MakeSequence(name, {MakeTrack({MakeAction("SequenceAction", {{"Time", "60"}})})}));
        gSequenceSystem.AddSequence(MakeSequence("S", {MakeTrack(actions)}, true));
        return gSequenceSystem.StartSequence("S", false, true);
    }
    void Step(double seconds = 0.1)
    {
        // Both clocks move before the update, so the actions already see the new time in it. The
        // whole span goes into a single update: Step(5.0) is one jump of five seconds, not fifty
        // small steps.
        host_.Advance(seconds);
        gEngineNow = gEngineNow + Time::FromSeconds(seconds);
        gSequenceSystem.Update();
    }
    bool Started(const char* name) const
    {
        // Tells whether the sequence is running now, not whether it ever ran. An unknown name and
        // a finished sequence both give false.
        const Sequence* sequence = gSequenceSystem.FindSequence(name);
        return sequence && sequence->IsRunning();
    }
    battletest::TestUnit* AddSquadUnit(uint32_t kind, float hp)
    {
        // units_ owns the unit and the squad holds a plain pointer to it. Taking a unit out of
        // squad_.units therefore removes it from the squad only, and pointers kept by a test stay
        // good until the fixture is destroyed, even when the vector grows.
        units_.push_back(std::make_unique<battletest::TestUnit>(kind, 1.0f, hp));
        squad_.units.push_back(units_.back().get());
        return units_.back().get();
    }
    // Saves the system in the middle of S, then reads it back into freshly
    // read actions, as a restored checkpoint does.
    void SaveAndRestore(std::initializer_list<SequenceAction*> freshActions)
    {
        MemoryOutputStream out;
        // A failed ASSERT leaves only this helper, not the test that called it, so the lines after
        // the call still run.
        ASSERT_TRUE(gSequenceSystem.SaveState(out));
        // The saved bytes are copied out before the system is cleared; from here on they are all
        // that is left of the running sequence.
        std::vector<uint8_t> saved(out.GetData(), out.GetData() + out.GetLength());
        gSequenceSystem.Clear();
        for (const char* name : {"Next", "Yes", "No", "Hurt"})
            gSequenceSystem.AddSequence(
                MakeSequence(name, {MakeTrack({MakeAction("SequenceAction", {{"Time", "60"}})})}));
        // The sequences are rebuilt under the same names before the state is read, and the callers
        // pass actions of the same kind with the same properties as those they gave to Run. The
        // fresh actions have not begun, so what they know of the earlier start must come from the
        // saved state.
        gSequenceSystem.AddSequence(MakeSequence("S", {MakeTrack(freshActions)}, true));
        MemoryInputStream in(saved.data(), uint32_t(saved.size()));
        ASSERT_TRUE(gSequenceSystem.LoadState(in));
        // Without this check a restore that lost the running sequence would go unnoticed, and a
        // later check that S has ended would pass for the wrong reason.
        ASSERT_TRUE(Started("S"));
    }

    FakeHost host_;
    GameSession session_;
    GameSession* previousSession_ = nullptr;
    battletest::RecordingSquad squad_;
    battletest::RecordingHost battle_;
    TestMissionHost mission_;
    RecordingSoundPort sounds_;
    QuietMainScreenHost hud_;
    TwoUnitSquad hqSquad_;
    MainScreen* screen_ = nullptr;
    std::vector<std::unique_ptr<battletest::TestUnit>> units_;
};

// --- waits on the player --------------------------------------------------------------------------------------

struct WaitCase {
    const char* what;
    // Builds a new action on each call; the loop calls it only after before() has run, and the
    // sequence system gets the result through Run.
    std::function<SequenceAction*()> make;
    std::function<void()> before;   // the game before the action begins
    std::function<void()> partway;  // not yet enough
    std::function<void()> enough;   // now it ends
    // With null the loop checks that neither "Next" nor "Hurt" was started.
    const char* starts;             // the follow-up it starts, or null
};

TEST_F(MissionActionsTest, WaitsHoldTheirTrackUntilThePlayerHasDoneWhatTheyAsk)
{
    Entity* marker = Make(nullptr, "Marker1");
    marker->SetGlobalPosition(Vector(10, 0, 0, 1));
    // These stand outside the table because the stages of a case share them by reference: before()
    // sets the pointer, and partway() and enough() change the same unit later.
    battletest::TestUnit* tank = nullptr;
    battletest::TestUnit* holder = nullptr;
    auto nothing = [] {};
    const WaitCase cases[] = {
        {"buy N counts only units bought after it began",
         [] {
             // Four units are bought before the wait begins and do not count. Two more make six in
             // total but only two new ones, so it holds; the seventh is the third new one and ends
             // it.
             return MakeAction("SequenceActionValidateBuyNUnits", {{"N", "3"}});
         },
         [&] { session_.AddUnitsBought(4); }, [&] { session_.AddUnitsBought(2); }, [&] { session_.AddUnitsBought(1); },
         nullptr},
        {"money",
         [] {
             // The limit itself is enough: 99 keeps the wait going and the one that makes it 100
             // ends it.
             return MakeAction("SequenceActionValidateAndWaitForMoney", {{"Money", "100"}});
         },
         nothing, [&] { session_.AddResources(99, false); }, [&] { session_.AddResources(1, false); }, nullptr},
        {"unit count below the step",
         [] {
             // This wait holds while the squad has at least AcceptStep units of the kind and ends
             // when it falls below. With a step of 2, two tanks hold it and taking one out ends it
             // and starts IfYes. The lower-case name matches, and UNIT_TANK_A_BIG counts as a
             // tank.
             return MakeAction("SequenceActionValidateUnitCount",
                               {{"UnitType", "tank"}, {"IfYes", "Next"}, {"AcceptStep", "2"}});
         },
         [&] {
             tank = AddSquadUnit(UNIT_TANK_A_BIG, 100.0f);
             AddSquadUnit(UNIT_TANK_A_BIG, 100.0f);
         },
         nothing, [&] { squad_.units.erase(squad_.units.begin()); }, "Next"},
        {"an ability of any of the eleven kinds, BOOST too",
         [] {
             // The kind is matched without regard to case. Placing smoke must leave the wait
             // alone, which shows that it looks at the kind and not just at any placement.
             return MakeAction("SequenceActionWaitForAbility", {{"Type", "bOoSt"}, {"Sequence", "Next"}});
         },
         nothing, [&] { gAbilities.Place(ABILITY_SMOKE, Vector(0, 0, 0, 1), false, nullptr); },
         [&] { gAbilities.Place(ABILITY_BOOST, Vector(0, 0, 0, 1), false, nullptr); }, "Next"},
        {"unit upgraded", [] { return MakeAction("SequenceActionValidateUnitUpgraded"); },
         [&] { session_.AddUnitsUpgraded(2); }, nothing, [&] { session_.AddUnitsUpgraded(1); }, nullptr},
        {"supply switch", [] { return MakeAction("SequenceActionValidateSupplyActiveAbilitySwitch"); },
         [&] { session_.CountSupplySwitch(); }, nothing, [&] { session_.CountSupplySwitch(); }, nullptr},
        {"tactical map entered and settled", [] { return MakeAction("SequenceActionValidateTacticalEnter"); }, nothing,
         [&] {
             // The new camera mode alone is not enough: while the switch is still under way the
             // wait holds, and it ends when the switch is over.
             mission_.mode = 2;
             mission_.switching = true;
         },
         [&] { mission_.switching = false; }, nullptr},
        {"battle view again", [] { return MakeAction("SequenceActionValidateTacticalExit"); },
         [&] { mission_.mode = 2; }, nothing, [&] { mission_.mode = 1; }, nullptr},
        {"HQ panel opened", [] { return MakeAction("SequenceActionValidateOpenHQPanel"); }, nothing, nothing,
         [&] { screen_->OpenHQPanel(); }, nullptr},
        {"HQ panel closed", [] { return MakeAction("SequenceActionValidateCloseHQPanel"); },
         [&] { screen_->OpenHQPanel(); }, nothing, [&] { screen_->CloseHQPanel(); }, nullptr},
        {"health below the value",
         [] {
             // Greater set to 0 asks for health below the value, and strictly so: 50 still holds,
             // 49 ends it.
             return MakeAction("SequenceActionValidateEntityHp",
                               {{"Entity", "Holder"}, {"Value", "50"}, {"Greater", "0"}, {"Sequence", "Hurt"}});
         },
         [&] {
             // A game entity of the scene (owned by its entity).
             holder = new battletest::TestUnit(UNIT_SOLDIERS, 1.0f, 100.0f);
             Make(nullptr, "Holder")->SetDelegate(holder);
         },
         [&] { holder->SetHP(50.0f); }, [&] { holder->SetHP(49.0f); }, "Hurt"},
        {"health of a squad unit above the value",
         [] {
             // Without Greater the wait asks for health above the value, again strictly: 50 holds
             // and 51 ends it. The first unit has full health, so reading index 0 by mistake would
             // end the wait at once.
             return MakeAction("SequenceActionValidateEntityHp",
                               {{"SquadIndex", "1"}, {"Value", "50"}, {"Sequence", "Hurt"}});
         },
         [&] {
             AddSquadUnit(UNIT_SOLDIERS, 100.0f);
             holder = AddSquadUnit(UNIT_SOLDIERS, 100.0f);
             holder->SetHP(10.0f);
         },
         [&] { holder->SetHP(50.0f); }, [&] { holder->SetHP(51.0f); }, "Hurt"},
        {"squad healthy again",
         [] {
             // Min is a share of full health and reaching it is enough: 40 of 100 is 0.4 and
             // holds, 50 of 100 is 0.5 and ends the wait.
             return MakeAction("SequenceActionValidateSquadHealth", {{"Min", "0.5"}});
         },
         [&] {
             tank = AddSquadUnit(UNIT_TANK_A, 100.0f);
             tank->SetHP(40.0f);
         },
         [&] { EXPECT_EQ(session_.GetAbilityCount(ABILITY_REPAIR), 1u) << "one repair handed out"; },
         [&] { tank->SetHP(50.0f); }, nullptr},
        {"transporter safe", [] { return MakeAction("SequenceActionWaitUntilTransportedSafe"); }, nothing,
         [&] { mission_.transporter = 1; }, [&] { mission_.transporter = 0; }, nullptr},
        {"ability placed near its marker",
         [] {
             // The marker stands at x 10 and the range is 5. Smoke at 16 is 6 away and does not
             // count; smoke at 14 is 4 away and ends the wait.
             return MakeAction("SequenceActionValidateAbilityPlacedOnMarker",
                               {{"Marker", "Marker1"}, {"Ability", "smoke"}, {"Range", "5"}});
         },
         nothing, [&] { gAbilities.Place(ABILITY_SMOKE, Vector(16, 0, 0, 1), false, nullptr); },
         [&] { gAbilities.Place(ABILITY_SMOKE, Vector(14, 0, 0, 1), false, nullptr); }, nullptr},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The squad, the abilities, the mission host and the panel are put back for each case. The
        // session is not, so its counters grow from case to case, and a new case must not expect
        // them to start at zero.
        squad_.units.clear();
        gAbilities.Clear();
        mission_ = TestMissionHost();
        screen_->CloseHQPanel();
        // The game is arranged before the sequence starts, so that a wait which remembers a
        // starting value takes it after these changes.
        c.before();
        Sequence* sequence = Run({c.make()});
        // Two updates are given here and after partway(), so a wait that would end one update late
        // is caught as well. After enough() a single update has to do.
        Step();
        Step();
        EXPECT_TRUE(sequence->IsRunning());
        c.partway();
        Step();
        Step();
        EXPECT_TRUE(sequence->IsRunning());
        c.enough();
        Step();
        EXPECT_FALSE(sequence->IsRunning());
        if (c.starts)
            EXPECT_TRUE(Started(c.starts));
        else
            EXPECT_FALSE(Started("Next") || Started("Hurt"));
    }
    // Shows that the cases which fill the pointer really ran.
    EXPECT_TRUE(tank != nullptr);
}

// Health is read from towers, units, decoys and game entities of the scene
// only; a plain scene object of that name is "not found" and ends the wait.
TEST_F(MissionActionsTest, HealthWaitsAcceptOnlyGameEntitiesAndEndOnWhatIsMissing)
{
    Make(nullptr, "JustAFlag");
    // The four cases are an entity that is no game entity, a name that does not exist, neither a
    // name nor an index, and index 0 in an empty squad. In each one the wait must end in its first
    // update without starting its follow-up.
    const struct {
        const char* entity;
        const char* squadIndex;
    } cases[] = {{"JustAFlag", "-1"}, {"NoSuchThing", "-1"}, {"", "-1"}, {"", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + c.squadIndex);
        Sequence* sequence =
            Run({MakeAction("SequenceActionValidateEntityHp",
                            {{"Entity", c.entity}, {"SquadIndex", c.squadIndex}, {"Sequence", "Hurt"}})});
        Step();
        EXPECT_FALSE(sequence->IsRunning());
        EXPECT_FALSE(Started("Hurt"));
    }
}

// Without a squad, an HQ panel or a mission nothing is dereferenced: squad
// checks end, panel checks wait.
TEST_F(MissionActionsTest, WaitsWithoutSquadPanelOrMissionEndOrWaitSafely)
{
    // The battle host stays installed but has no squad to give, while the session and the screen
    // are gone altogether.
    battle_.squad = nullptr;
    screen_->Release();
    screen_ = nullptr;
    gGameSession = nullptr;
    using Maker = std::function<SequenceAction*()>;
    const struct {
        Maker make;
        // True for actions that must be over after two updates, false for those that must still be
        // waiting then.
        bool ends;
    } cases[] = {
        {[] {
             return MakeAction("SequenceActionValidateSquadHealth", {{"Min", "0.5"}});
         },
         true},
        {[] {
             return MakeAction("SequenceActionValidateUnitCount", {{"UnitType", "TANK"}});
         },
         true},
        {[] {
             return MakeAction("SequenceActionValidateEntityHp", {{"SquadIndex", "0"}});
         },
         true},
        {[] {
             return MakeAction("SequenceActionValidateUnitSwitch", {{"CheckFirstUnitHasMostHp", "1"}});
         },
         false},
        {[] { return MakeAction("SequenceActionValidateUnitSwitch"); }, false},
        {[] { return MakeAction("SequenceActionValidateOpenHQPanel"); }, false},
        {[] { return MakeAction("SequenceActionValidateCloseHQPanel"); }, false},
        {[] { return MakeAction("SequenceActionValidateBuyNUnits"); }, false},
        {[] { return MakeAction("SequenceActionWaitUntilTransportedSafe"); }, false},
        {[] { return MakeAction("SequenceActionOpenHQPanel"); }, true},
        {[] {
             return MakeAction("SequenceActionOpenInfoPanel", {{"Mission", "1"}});
         },
         true},
        {[] { return MakeAction("SequenceActionBlinkUnits"); }, false},
        {[] { return MakeAction("SequenceActionBlinkButtonRepair"); }, true},
        {[] {
             return MakeAction("SequenceActionValidateLiveTowers", {{"Count", "1"}, {"Yes", "Yes"}});
         },
         true},
        {[] {
             return MakeAction("SequenceActionCheckUnitCount", {{"IfNo", "No"}});
         },
         true},
    };
    for (const auto& c : cases) {
        // The cases have no label, so a failure is traced by the position of its case in the
        // table.
        SCOPED_TRACE(&c - cases);
        Sequence* sequence = Run({c.make()});
        Step();
        Step();
        EXPECT_EQ(sequence->IsRunning(), !c.ends);
    }
    // This looks at the sequences left by the last Run, so the unit count check with IfNo has to
    // stay the last case of the table.
    EXPECT_TRUE(Started("No")) << "no squad: fewer units than asked";
    // The session and a new screen are put back because TearDown releases screen_ without checking
    // it for null.
    gGameSession = &session_;
    screen_ = new MainScreen(&hud_);
}

// Follows one marker wait with a Count of 2 from its start to its abort: the block it sets in the
// session, the uses it hands out and what is left of the block afterwards.
TEST_F(MissionActionsTest, AMarkerValidationBlocksPlacingElsewhereTopsUsesUpAndLiftsTheBlockWhenAborted)
{
    Make(nullptr, "Marker1")->SetGlobalPosition(Vector(10, 0, 0, 1));
    Sequence* sequence = Run({MakeAction("SequenceActionValidateAbilityPlacedOnMarker",
                                         {{"Marker", "Marker1"}, {"Ability", "DECOY"}, {"Count", "2"}})});
    Step();
    NameString marker;
    float range = 0.0f;
    // An ASSERT, since the marker and range read next mean something only if there is a block.
    ASSERT_TRUE(session_.GetAbilityPlacingBlock(ABILITY_DECOY, marker, range));
    EXPECT_STREQ(marker.c_str(), "Marker1");
    // No Range was given, so this is the default of the action.
    EXPECT_FLOAT_EQ(range, 20.0f);
    EXPECT_EQ(session_.GetAbilityCount(ABILITY_DECOY), 1u) << "one step at a time";
    Step();
    Step();
    // After three updates there are two uses and not three: filling up stops at Count.
    EXPECT_EQ(session_.GetAbilityCount(ABILITY_DECOY), 2u);
    // The marker is at x 10, so x 60 is 50 away, well outside the range of 20, and no ability
    // comes back.
    EXPECT_EQ(gAbilities.Place(ABILITY_DECOY, Vector(60, 0, 0, 1), true, nullptr), nullptr) << "blocked away from it";

    // Stops the wait before its condition is met, which is the case where a block could be left
    // behind in the session.
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_FALSE(session_.GetAbilityPlacingBlock(ABILITY_DECOY, marker, range)) << "the aborted wait lifted it";

    // Set up wrongly, it ends at once and blocks nothing.
    sequence = Run({MakeAction("SequenceActionValidateAbilityPlacedOnMarker", {{"Marker", "Marker1"}})});
    Step();
    EXPECT_FALSE(sequence->IsRunning());
}

// The waits that allow a checkpoint keep what they began with.
TEST_F(MissionActionsTest, WaitsRestoredFromACheckpointKeepTheirBaselines)
{
    session_.AddUnitsUpgraded(3);
    Run({MakeAction("SequenceActionValidateUnitUpgraded")});
    // One update before saving lets the action begin and take its starting value; saved earlier,
    // there would be nothing to keep.
    Step();
    SaveAndRestore({MakeAction("SequenceActionValidateUnitUpgraded")});
    Step();
    // If the starting value were lost and came back as zero, the three old upgrades would count as
    // new and end the wait in this update.
    EXPECT_TRUE(Started("S")) << "3 upgrades were there before it began";
    session_.AddUnitsUpgraded(1);
    Step();
    EXPECT_FALSE(Started("S"));

    session_.CountSupplySwitch();
    Run({MakeAction("SequenceActionValidateSupplyActiveAbilitySwitch")});
    Step();
    SaveAndRestore({MakeAction("SequenceActionValidateSupplyActiveAbilitySwitch")});
    Step();
    // One switch was made before the wait began, so a lost starting value would show here in the
    // same way.
    EXPECT_TRUE(Started("S"));
    session_.CountSupplySwitch();
    Step();
    EXPECT_FALSE(Started("S"));

    Make(nullptr, "Marker1")->SetGlobalPosition(Vector(10, 0, 0, 1));
    Run({MakeAction("SequenceActionValidateAbilityPlacedOnMarker", {{"Marker", "Marker1"}, {"Ability", "EMP"}})});
    Step();
    SaveAndRestore(
        {MakeAction("SequenceActionValidateAbilityPlacedOnMarker", {{"Marker", "Marker1"}, {"Ability", "EMP"}})});
    Step();
    EXPECT_TRUE(Started("S")) << "the kind came back with it";
    // No Range was given, so the default of 20 applies. The marker is at 10 and the ability at 25,
    // and 15 is near enough, provided that marker, range and kind are all known after the restore.
    gAbilities.Place(ABILITY_EMP, Vector(25, 0, 0, 1), false, nullptr);
    Step();
    EXPECT_FALSE(Started("S")) << "15 from the restored marker position";

    battletest::TestUnit* unit = AddSquadUnit(UNIT_SOLDIERS, 100.0f);
    Run({MakeAction("SequenceActionValidateEntityHp", {{"SquadIndex", "0"}, {"Value", "50"}, {"Greater", "0"}})});
    Step();
    SaveAndRestore(
        {MakeAction("SequenceActionValidateEntityHp", {{"SquadIndex", "0"}, {"Value", "50"}, {"Greater", "0"}})});
    Step();
    // The unit still has 100, so the restored wait must go on; it ends only when health falls to
    // 20, below the 50 it asks for.
    EXPECT_TRUE(Started("S"));
    unit->SetHP(20.0f);
    Step();
    EXPECT_FALSE(Started("S"));
}

// --- branches -----------------------------------------------------------------------------------------------------

TEST_F(MissionActionsTest, BranchesStartTheirSequenceOnceAtBegin)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<SequenceAction*()> make;
        const char* starts;  // "Yes", "No" or null for none
    } cases[] = {
        {"exactly the money", [&] { session_.AddResources(100, false); },
         [] {
             // The money must match exactly: 100 takes Yes, and the next case with 101 takes No.
             // It is not a check for having enough.
             return MakeAction("SequenceActionValidateMoney", {{"Money", "100"}, {"Yes", "Yes"}, {"No", "No"}});
         },
         "Yes"},
        {"more money", [&] { session_.AddResources(101, false); },
         [] {
             return MakeAction("SequenceActionValidateMoney", {{"Money", "100"}, {"Yes", "Yes"}, {"No", "No"}});
         },
         "No"},
        {"ability uses", [&] { session_.SetAbilityCount(ABILITY_CLOAK, 2); },
         [] {
             // The ability is given as a number here, and 5 is the one whose count was set through
             // ABILITY_CLOAK.
             return MakeAction("SequenceActionValidateAbility",
                               {{"Ability", "5"}, {"Count", "2"}, {"Yes", "Yes"}, {"No", "No"}});
         },
         "Yes"},
        {"kind above 10", [] {},
         [] {
             return MakeAction("SequenceActionValidateAbility", {{"Ability", "11"}, {"Yes", "Yes"}, {"No", "No"}});
         },
         "No"},
        {"not a trial", [] {},
         [] {
             return MakeAction("SequenceActionCheckCommanderTrial", {{"Yes", "Yes"}, {"No", "No"}});
         },
         "No"},
        {"live towers outside a campaign mission", [] {},
         [] {
             // Outside a campaign mission neither branch is taken, although both are given.
             return MakeAction("SequenceActionValidateLiveTowers", {{"Yes", "Yes"}, {"No", "No"}});
         },
         nullptr},
        {"unit kinds with a step of 0", [&] { AddSquadUnit(UNIT_SOLDIERS, 10.0f); },
         [] {
             return MakeAction("SequenceActionValidateUnitCountOfType",
                               {{"UnitType", "crawler"}, {"IfYes", "Yes"}, {"IfNo", "No"}});
         },
         "Yes"},
        {"too few of the kind", [&] { AddSquadUnit(UNIT_SOLDIERS, 10.0f); },
         [] {
             return MakeAction("SequenceActionValidateUnitCountOfType",
                               {{"UnitType", "CRAWLER"}, {"AcceptStep", "2"}, {"IfYes", "Yes"}, {"IfNo", "No"}});
         },
         "No"},
        {"unknown unit kind", [&] { AddSquadUnit(UNIT_SOLDIERS, 10.0f); },
         [] {
             // No step is asked for, just as in the first case of this action, but a name that is
             // no unit kind still takes No.
             return MakeAction("SequenceActionValidateUnitCountOfType",
                               {{"UnitType", "HOVERCRAFT"}, {"IfYes", "Yes"}, {"IfNo", "No"}});
         },
         "No"},
        {"enough units",
         [&] {
             // The two units are of different kinds, and both count towards the 2.
             AddSquadUnit(UNIT_SOLDIERS, 10.0f);
             AddSquadUnit(UNIT_TANK_A, 10.0f);
         },
         [] {
             return MakeAction("SequenceActionCheckUnitCount", {{"Count", "2"}, {"IfYes", "Yes"}, {"IfNo", "No"}});
         },
         "Yes"},
        {"no decoys", [] {},
         [] {
             return MakeAction("SequenceActionNoMoreLocalDecoys", {{"IfYes", "Yes"}, {"IfNo", "No"}});
         },
         "Yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        squad_.units.clear();
        // The session lives through all cases, so its money is spent down to zero first; otherwise
        // the exact amounts of the money cases would add up. The cloak count is put back for the
        // same reason.
        session_.SpendResources(session_.GetResources());
        session_.SetAbilityCount(ABILITY_CLOAK, 0);
        c.arrange();
        Run({c.make()});
        Step();
        // The null test comes first because a std::string must not be built from a null pointer. A
        // case with null expects both checks to be false.
        EXPECT_EQ(Started("Yes"), c.starts && std::string(c.starts) == "Yes");
        EXPECT_EQ(Started("No"), c.starts && std::string(c.starts) == "No");
    }
    Run({MakeAction("SequenceActionObjectiveNoUnitLost")});
    Step();
    EXPECT_EQ(mission_.noUnitLost, 1);
}

// --- HUD buttons -----------------------------------------------------------------------------------------------

TEST_F(MissionActionsTest, ButtonActionsSwitchAndBlinkTheHUDControls)
{
    AbilityButtonColumn* column = screen_->GetAbilityColumn();
    // All four actions sit on one track and take effect within a single update, so the state
    // checked below is that after the last of them. Cloak and EMP differ only in Visible: without
    // it the disabled button is hidden, with it the button stays on screen in state 3.
    Run({MakeAction("SequenceActionEnableButtonCloak"), MakeAction("SequenceActionEnableButtonEmp"),
         MakeAction("SequenceActionDisableButtonCloak"),
         MakeAction("SequenceActionDisableButtonEmp", {{"Visible", "1"}})});
    Step();
    EXPECT_FALSE(column->GetButton(ABILITY_CLOAK)->IsShownFlag()) << "hidden";
    EXPECT_TRUE(column->GetButton(ABILITY_EMP)->IsShownFlag()) << "kept in the disabled look";
    EXPECT_EQ(screen_->GetAbilityButtonState(ABILITY_EMP), 3);
    Run({MakeAction("SequenceActionEnableButtonCloak")});
    Step();
    EXPECT_TRUE(column->GetButton(ABILITY_CLOAK)->IsShownFlag());

    // A blink lasts while its button blinks; opening the HQ panel (which
    // resets every button) ends it.
    Sequence* sequence = Run({MakeAction("SequenceActionBlinkButtonSmoke")});
    Step();
    // State 2 is the blinking one.
    EXPECT_EQ(screen_->GetAbilityButtonState(ABILITY_SMOKE), 2);
    Step(5.0);
    EXPECT_TRUE(sequence->IsRunning()) << "its Time plays no part";
    screen_->OpenHQPanel();
    Step();
    EXPECT_FALSE(sequence->IsRunning());
    screen_->CloseHQPanel();

    // The repeated flashes stop on their own conditions.
    sequence = Run({MakeAction("SequenceActionBlinkButtonTactical")});
    // The flash began in mode 1 and lasts through a full second; the change to mode 2 ends it.
    Step(1.0);
    EXPECT_TRUE(sequence->IsRunning());
    mission_.mode = 2;
    Step();
    EXPECT_FALSE(sequence->IsRunning());

    sequence = Run({MakeAction("SequenceActionBlinkSpeedUp")});
    Step(2.0);
    EXPECT_TRUE(sequence->IsRunning());
    // The flash began at speed 1, and the change of game speed ends it.
    mission_.speed = 3.0f;
    Step();
    EXPECT_FALSE(sequence->IsRunning());

    screen_->OpenHQPanel();
    sequence = Run({MakeAction("SequenceActionBlinkButtonHQ")});
    Step();
    EXPECT_FALSE(sequence->IsRunning()) << "the panel was already open";
    screen_->CloseHQPanel();
    sequence = Run({MakeAction("SequenceActionBlinkButtonHQ")});
    // Set by hand so that the check below means something: the running prompt has to override a
    // sequence that is otherwise marked as skippable.
    sequence->SetSkippableNow(true);
    Step();
    EXPECT_FALSE(gSequenceSystem.IsSkippable()) << "the HQ prompt cannot be skipped";
    screen_->OpenHQPanel();
    Step();
    EXPECT_FALSE(sequence->IsRunning());
}

// A restored repeated flash compares with the value it began with.
TEST_F(MissionActionsTest, ARestoredRepeatedFlashKeepsItsReferenceValue)
{
    // Begins in mode 2 on purpose, as that is not the default of the host. A reference value lost
    // on restore would differ from the current mode and end the flash at once. The switch to mode
    // 1 then ends it, so what counts is the change and not the tactical map itself.
    mission_.mode = 2;
    Run({MakeAction("SequenceActionBlinkButtonTactical")});
    Step();
    SaveAndRestore({MakeAction("SequenceActionBlinkButtonTactical")});
    Step();
    Step(1.0);
    EXPECT_TRUE(Started("S")) << "still on the tactical map it began on";
    mission_.mode = 1;
    Step();
    EXPECT_FALSE(Started("S"));
}

// --- panels, hints, speech and sounds ------------------------------------------------------------------------------

TEST_F(MissionActionsTest, InfoPanelsShowTheirReportPauseWhileOpenAndGiveThePauseBack)
{
    using Maker = std::function<SequenceAction*()>;
    // Title and name depend on which names are given: UnitName goes before TowerName, ElseName
    // gives the resource report, and no name at all leaves both empty. DebugText leaves them empty
    // even when a unit is named.
    const struct {
        Maker make;
        const char* title;
        const char* name;
    } cases[] = {
        {[] {
             return MakeAction("SequenceActionOpenInfoPanel",
                               {{"UnitName", "U1"}, {"TowerName", "T1"}, {"LangPath", "Body"}});
         },
         "iPhone/MissionCommon/title_unit_report", "U1"},
        {[] {
             return MakeAction("SequenceActionOpenInfoPanel", {{"ElseName", "E1"}, {"LangPath", "Body"}});
         },
         "iPhone/MissionCommon/title_resource_report", "E1"},
        {[] {
             return MakeAction("SequenceActionOpenInfoPanel", {{"LangPath", "Body"}});
         },
         "", ""},
        {[] {
             return MakeAction("SequenceActionOpenInfoPanel",
                               {{"UnitName", "U2"}, {"LangPath", "Body"}, {"DebugText", "plain"}});
         },
         "", ""},
    };
    for (const auto& c : cases) {
        // A new screen for each case, so that a title or name left by the case before cannot be
        // taken for the result of this one.
        screen_->Release();
        screen_ = new MainScreen(&hud_);
        Sequence* sequence = Run({c.make()});
        Step();
        EXPECT_EQ(screen_->GetInfoPanel()->GetReportTitle(), c.title);
        EXPECT_EQ(screen_->GetInfoPanel()->GetReportName(), c.name);
        EXPECT_TRUE(screen_->IsWavePanelShown());
        EXPECT_EQ(screen_->GetModalCount(), 1);
        // Three seconds pass without closing the panel, so the action is not timed.
        Step(3.0);
        EXPECT_TRUE(sequence->IsRunning());
        // Stands for the player closing the panel. The action notices it in the next update, ends
        // and gives its pause back, which brings the modal count to 0.
        screen_->ShowWavePanel(false);
        Step();
        EXPECT_FALSE(sequence->IsRunning());
        EXPECT_EQ(screen_->GetModalCount(), 0);
    }
    // Aborted while shown, the pause goes at once; the goal stays the session's.
    Run({MakeAction("SequenceActionOpenInfoPanel", {{"Mission", "1"}, {"LangPath", "Goal/Key"}})});
    Step();
    EXPECT_EQ(screen_->GetModalCount(), 1);
    // The goal panel also plays its own entry, on channel 1.
    EXPECT_EQ(sounds_.calls.back(), "entry MissionGoal 1");
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    EXPECT_EQ(screen_->GetModalCount(), 0);
    EXPECT_STREQ(session_.GetMissionObjective().c_str(), "Goal/Key");
}

TEST_F(MissionActionsTest, WavePanelFillsTheCardWithTheEndlessWavesStatus)
{
    InfoPanel* card = screen_->GetInfoPanel();
    // A limit of 1000 seconds is 16 minutes and 40 seconds, which is the "16:40" expected further
    // down.
    session_.SetTimeLimit(1000.0f);
    session_.ResetLevelTime();
    // In a campaign level (no endless wave manager) the card keeps what it showed last.
    card->ShowWaveInfo(7, 5, 10.0f, false);
    Sequence* sequence = Run({MakeAction("SequenceActionOpenWavePanel", {{"UseBlur", "0"}})});
    Step();
    EXPECT_EQ(card->GetWaveShown(), 7u);
    EXPECT_EQ(card->GetTowersText(), "5");
    EXPECT_EQ(card->GetTimeText(), "0:10");
    EXPECT_TRUE(screen_->IsWavePanelShown());
    screen_->ShowWavePanel(false);
    Step();
    EXPECT_FALSE(sequence->IsRunning());

    // With one the card shows its wave, the towers it spawned and the time
    // left, and pauses the game on top of the action's own pause until the
    // player closes it.
    session_.AdoptWaveManager(new EndlessWaveManager());
    sequence = Run({MakeAction("SequenceActionOpenWavePanel")});
    Step();
    EXPECT_EQ(card->GetWaveShown(), 0u);
    EXPECT_EQ(card->GetTowersText(), "0");
    EXPECT_EQ(card->GetTimeText(), "16:40");
    EXPECT_TRUE(card->IsModal());
    EXPECT_TRUE(screen_->IsWavePanelShown());
    // One pause belongs to the action and one to the card; closing the panel has to give back
    // both.
    EXPECT_EQ(screen_->GetModalCount(), 2);
    Step(3.0);
    EXPECT_TRUE(sequence->IsRunning());
    screen_->ShowWavePanel(false);
    Step();
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(screen_->GetModalCount(), 0);
    session_.AdoptWaveManager(nullptr);
}

TEST_F(MissionActionsTest, InterfaceHQPanelAndEtaActions)
{
    // Hiding is counted, not switched, and the counts may not start at zero, so the test compares
    // with what they were before.
    const int abilitiesHidden = screen_->GetAbilityColumn()->GetHideCount();
    const int sideButtonsHidden = screen_->GetSideButtons()->GetHideCount();
    Run({MakeAction("SequenceActionHideInterface", {{"Ability", "1"}})});
    Step();
    EXPECT_EQ(screen_->GetAbilityColumn()->GetHideCount(), abilitiesHidden + 1);
    EXPECT_EQ(screen_->GetSideButtons()->GetHideCount(), sideButtonsHidden) << "the others are left alone";
    Run({MakeAction("SequenceActionShowInterface", {{"Ability", "1"}})});
    Step();
    EXPECT_EQ(screen_->GetAbilityColumn()->GetHideCount(), abilitiesHidden);

    // The cast relies on the panel that SetUp installed being an HQPanel.
    auto* panel = static_cast<HQPanel*>(screen_->GetHQPanel());
    // The first action opens the panel with its exit blocked and the second allows the exit again.
    // Both act in the same update, so their order on the track decides the result.
    Run({MakeAction("SequenceActionOpenHQPanelWithBlockedCloseButton"),
         MakeAction("SequenceActionActivateHQPanelExit", {{"Blink", "1"}})});
    Step();
    EXPECT_TRUE(screen_->IsHQPanelOpen());
    EXPECT_TRUE(panel->IsExitAllowed());
    Sequence* sequence = Run({MakeAction("SequenceActionOpenHQPanel")});
    Step(2.0);
    EXPECT_TRUE(sequence->IsRunning()) << "until the player closes it";
    Run({MakeAction("SequenceActionCloseHQPanel")});
    Step();
    EXPECT_FALSE(screen_->IsHQPanelOpen());

    // Blanks after a comma are dropped, a comma at the end adds no empty name, and an empty text
    // gives an empty list.
    const struct {
        const char* text;
        std::vector<std::string> nodes;
    } lists[] = {{"N1, N2,N3", {"N1", "N2", "N3"}}, {"A,B", {"A", "B"}}, {"A,", {"A"}}, {"", {}}};
    for (const auto& l : lists) {
        const DynArray<NameString> nodes = SplitEtaNodeNames(l.text);
        std::vector<std::string> got;
        for (const NameString& n : nodes)
            got.push_back(n.c_str());
        EXPECT_EQ(got, l.nodes) << l.text;
    }
    // A blank alone also separates names, so this text gives two nodes.
    Run({MakeAction("SequenceActionShowEta", {{"NodeNames", "N1 N2"}})});
    Step();
    EXPECT_TRUE(session_.AreETAMarkersVisible());
    EXPECT_EQ(session_.GetETAMarkersNodes().Count(), 2);
    // With Show at 0 the node list is emptied, even though a name is given.
    Run({MakeAction("SequenceActionShowEta", {{"Show", "0"}, {"NodeNames", "N1"}})});
    Step();
    EXPECT_FALSE(session_.AreETAMarkersVisible());
    EXPECT_EQ(session_.GetETAMarkersNodes().Count(), 0);
}

TEST_F(MissionActionsTest, HintsTextsSpeechSoundsAndIntrosShowForTheirTimeAndStopTheirVoices)
{
    HintBox* hint = screen_->GetHintBox();
    // The hint does not hold the track, so the two-second wait begins at once and the hide follows
    // it. At 0.1 and 1.1 seconds the hint is still there; at 2.6 the wait is over and it is
    // hidden.
    Run({MakeAction("SequenceActionShowHint", {{"LangPath", "Hint/Buy"}}),
         MakeAction("SequenceAction", {{"Time", "2"}}), MakeAction("SequenceActionHideHint")});
    Step();
    EXPECT_EQ(hint->GetHideCount(), 0);
    EXPECT_STREQ(hint->GetTextBox()->GetLocalizationId().c_str(), "Hint/Buy");
    Step(1.0);
    EXPECT_EQ(hint->GetHideCount(), 0) << "Time 0: it stays";
    Step(1.5);
    EXPECT_GT(hint->GetHideCount(), 0) << "until the hide";

    // A speech with Time 0 waits for the tap on its box.
    Sequence* sequence = Run({MakeAction("SequenceActionPlaySpeech", {{"LangPath", "Voice/Line1"}})});
    Step();
    EXPECT_TRUE(screen_->IsSpeechBoxShown());
    EXPECT_EQ(SequenceActionPlaySpeech::GetPlayingSpeechCount(), 1);
    Step(10.0);
    EXPECT_TRUE(sequence->IsRunning());
    // Stands for the tap. Ten seconds alone did not end the speech; closing the box does, and its
    // voice is stopped with a fade.
    screen_->HideSpeechBox();
    Step();
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(SequenceActionPlaySpeech::GetPlayingSpeechCount(), 0);
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"voice Voice/Line1", "stop 7 7"}));

    // Timed, transparent and no subtitles: heard, not shown; two at once count 2.
    SequenceActionPlaySpeech::SetSubtitleSource([] { return false; });
    // Built by hand because Run makes only one track, where the second speech would have to wait
    // for the first.
    gSequenceSystem.Clear();
    gSequenceSystem.AddSequence(MakeSequence(
        "Two",
        {MakeTrack({MakeAction("SequenceActionPlaySpeech", {{"LangPath", "A"}, {"Time", "3"}})}, "a"),
         MakeTrack({MakeAction("SequenceActionPlaySpeech", {{"LangPath", "B"}, {"Time", "1"}, {"Transparent", "0"}})},
                   "b")}));
    gSequenceSystem.StartSequence("Two", false, true);
    Step();
    EXPECT_EQ(SequenceActionPlaySpeech::GetPlayingSpeechCount(), 2);
    // With subtitles off, A is heard but not shown, as it is transparent by default. B sets
    // Transparent to 0 and shows its box regardless.
    EXPECT_TRUE(screen_->IsSpeechBoxShown()) << "the opaque one";
    // At 1.1 seconds B with its one second is over and takes the box with it, while A still has
    // almost two seconds to go.
    Step(1.0);
    EXPECT_FALSE(screen_->IsSpeechBoxShown());
    EXPECT_EQ(SequenceActionPlaySpeech::GetPlayingSpeechCount(), 1);
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    EXPECT_EQ(SequenceActionPlaySpeech::GetPlayingSpeechCount(), 0) << "the aborted one stopped too";
    // The subtitle source and the speech count belong to the class, not to the fixture, so a
    // source left in place would reach the next test.
    SequenceActionPlaySpeech::SetSubtitleSource(nullptr);

    // Sounds: Time 0 plays on, a timed one fades after its Time.
    sounds_.calls.clear();
    Run({MakeAction("SequenceActionPlaySound", {{"Sound", "Alarm"}, {"Channel", "3"}}),
         MakeAction("SequenceActionPlaySound", {{"Sound", "Siren"}, {"Time", "2"}})});
    Step();
    Step(2.1);
    // Alarm has no Time, does not hold the track and is never stopped, so Siren starts in the same
    // update. Siren, with id 11, is stopped after its 2 seconds with a fade of 0.3. A sound
    // without a Channel goes to 0.
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"entry Alarm 3", "entry Siren 0", "stop 11 3"}));

    // An intro runs on the engine clock, also while the game clocks stand.
    sounds_.calls.clear();
    sequence = Run({MakeAction("SequenceActionShowIntro",
                               {{"LangPath", "Intro/1"}, {"ShowTime", "2"}, {"DelayTime", "1"}, {"ControlSound", "1"}}),
                    MakeAction("SequenceActionShowIntro", {{"Show", "0"}, {"ControlSound", "1"}})});
    Step();
    EXPECT_TRUE(screen_->GetIntroBox(0)->IsVisible());
    EXPECT_EQ(SequenceActionShowIntro::GetIntroVoiceId(), 12);
    // Show time and delay make 3 seconds, and 3.05 is just past them. The clock of host_ is left
    // alone, so the intro can end only by the engine clock.
    gEngineNow = gEngineNow + Time::FromSeconds(3.05);
    gSequenceSystem.Update();
    gSequenceSystem.Update();
    EXPECT_FALSE(sequence->IsRunning());
    // -1 means that no intro voice is playing.
    EXPECT_EQ(SequenceActionShowIntro::GetIntroVoiceId(), -1);
    EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"voice Intro/1", "stop 12 5"}));

    Run({MakeAction("SequenceActionStaticTacticalHint", {{"Hint", "Map/Hint"}})});
    // The hint is kept in the session, which is why it is read from there and not from the screen.
    Step();
    EXPECT_TRUE(session_.IsStaticTacticalHintOn());
    EXPECT_STREQ(session_.GetStaticTacticalHintKey(), "Map/Hint");
}

TEST_F(MissionActionsTest, BlinkEntityAsksTheGameWithItsColourAndSpeed)
{
    Run({MakeAction("SequenceActionBlinkEntity",
                    {{"Name", "Depot"}, {"Red", "0.5"}, {"Green", "0"}, {"Speed", "2"}, {"Enable", "1"}}),
         MakeAction("SequenceActionBlinkEntity", {{"Name", "Depot"}, {"Enable", "0"}})});
    Step();
    // Blue is not given and counts as 1. The second action gives neither colour nor speed, so it
    // passes 1 for each of them, also when switching the blinking off.
    EXPECT_EQ(mission_.blinks, (std::vector<std::string>{"Depot on 5010 20", "Depot off 101010 10"}));
}

}  // namespace
