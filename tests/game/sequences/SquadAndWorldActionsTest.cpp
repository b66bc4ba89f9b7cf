// The squad, ability, road and scene object actions against the real
// squad on a small road graph of the demo's templates: what each action
// changed, what it refused and what it reported.

#include "RegimentTestSupport.h"

#include "engine/sequences/SequenceTestSupport.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/sequences/EndlessActions.h"
#include "game/sequences/GameSequenceActions.h"
#include "game/sequences/MissionActionHost.h"
#include "game/sequences/SquadActions.h"
#include "game/tactical/TacticalController.h"

#include "render/RendererFeature.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXElementInstances.h"
#include "scene/sfx/SFXRenderObject.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using regimenttest::RegimentFixture;

namespace {

// A world without taps, camera or look: only what the view switches ask.
class StillWorld : public TacticalWorld {
public:
    uint32_t GetNewTap() override { return 0; }
    uint32_t GetNextReleasedTap() override { return 0; }
    bool IsTapStillActive(uint32_t) const override { return false; }
    Vector GetTapPosition(uint32_t, float*) const override { return Vector(); }
    void CancelTapAsClick(uint32_t) override {}
    bool ScreenPointToGround(const Vector&, Vector&) const override { return false; }
    double GetGameSeconds() const override { return 0.0; }
    // A fixed step of a fifteenth of a second and the constant clock above keep the controller's
    // results independent of the machine's real time.
    float GetFrameTime() const override { return 1.0f / 15.0f; }
    float GetTimeMultiplier() const override { return 1.0f; }
    void PauseGameplayClocks(bool) override {}
    // There is no camera here, so the view switches below have to reach their modes without one.
    GameCameraController* GetCameraController() override { return nullptr; }
    bool GetSquadView(Vector&, Vector&) const override { return false; }
    bool GetPathBounds(BoundingBox4&) const override { return false; }
    void ShowRoute(bool, bool) override {}
    TacticalHint GetTacticalHint() const override { return TacticalHint(); }
    void SetTacticalHintHideTime(double) override {}
    int GetDeviceKind() const override { return 0; }
    bool CollectDropNear(const Vector&, float) override { return false; }
    bool SwitchJunctionNear(const Vector&, float) override { return false; }
    void PlaySound(const char*) override {}
    void EnterTacticalLook() override {}
    void LeaveTacticalLook(uint32_t) override {}
    void BlendClouds(float, float, uint32_t) override {}
};

// Keeps the name of each entry played, in order, so the view test can count entrance sounds and
// read the first one. Voices and preloads leave no trace here, so the count covers entries alone.
class CountingSounds : public MissionSoundPort {
public:
    uint32_t PlayEntry(const char* entry, int) override
    {
        // The name is copied into a string, so the record stays valid whatever the caller does
        // with its buffer.
        entries.push_back(entry);
        return 1;
    }
    void PreloadEntry(const char*) override {}
    uint32_t PlayVoice(const char*) override { return 0; }
    void StopSound(uint32_t, float) override {}
    std::vector<std::string> entries;
};

// Hands the actions the two things these tests vary, the road path and the tactical controller,
// and answers the rest with constants. Both pointers are borrowed: whoever sets them must keep the
// object alive while the host is in use.
class RoadHost : public MissionActionHost {
public:
    // This stays 1 even while a controller is set, so the view test reads the mode from the
    // controller itself.
    int GetCameraMode() const override { return 1; }
    bool IsCameraSwitching() const override { return false; }
    VKTPathV2* GetRoadPath() override { return path; }
    float GetGameSpeed() const override { return 1.0f; }
    void BlinkEntity(const char*, bool, const Vector&, float) override {}
    int GetTransporterEscortState() const override { return -1; }
    void SetNoUnitLostObjective() override {}
    TacticalController* GetTacticalController() const override { return controller; }
    VKTPathV2* path = nullptr;
    // Null by default, so a test runs without a controller unless it sets one. The view test
    // points this at a local and has to null it again before returning.
    TacticalController* controller = nullptr;
};

// Puts the sequence actions on top of the regiment fixture: SetUp registers them and makes the
// road host current, Run drives one action by name, and BuildCrossWithSquad supplies the junctions
// and the three units that many of the expected numbers rest on.
class SquadAndWorldActionsTest : public RegimentFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the path handed to the host below belongs to it, and
        // because it decides whether the test is skipped.
        RegimentFixture::SetUp();
        // A skip raised in the base's SetUp leaves only that function, so this one has to check
        // and return by itself.
        if (IsSkipped())
            return;
        RegisterGameSequenceActions();
        roads.path = path.get();
        // The host is registered by address and lives in this fixture, so TearDown has to withdraw
        // it before the fixture goes.
        SetMissionActionHost(&roads);
    }
    void TearDown() override
    {
        // Withdrawn before the base's TearDown, so no action can reach the path through the host
        // while the base is taking things down.
        SetMissionActionHost(nullptr);
        // The ability list is global. Without this an ability placed by one test would still be
        // counted in the next.
        gAbilities.Clear();
        RegimentFixture::TearDown();
    }
    // The action made by name with its properties, begun once (not skipping).
    void Run(const char* name, std::initializer_list<std::pair<const char*, const char*>> properties = {})
    {
        // The action is destroyed when Run returns, so Run suits actions that do their work in
        // OnBegin. Those that need updates go through the sequence system, as in the last test.
        std::unique_ptr<SequenceAction> action(sequencetest::MakeAction(name, properties));
        // A failed ASSERT leaves Run but not the calling test, which goes on to its own checks.
        // The action's name in the message tells which call it was.
        ASSERT_NE(action, nullptr) << name;
        action->OnBegin(nullptr, false);
    }
    // A named flag of the road graph.
    FlagEntity* Named(const char* name, float x, float z, int facing = PATHDIR_PLUS_Z)
    {
        FlagEntity* flag = Flag(x, z, facing);
        flag->SetName(name);
        return flag;
    }
    // S -> J, J on to W and E, J and N both ways, N on to F; the squad of two tanks
    // and a soldier stands on S.
    void BuildCrossWithSquad()
    {
        // J and N are made first and kept because several roads share them. Naming them again
        // inside Road would place a second flag at the same spot.
        FlagEntity* j = Named("J", 0, 0);
        FlagEntity* n = Named("N", 0, 60, PATHDIR_MINUS_Z);
        Road(Named("S", 0, -60), j);
        Road(j, Named("W", -60, 0));
        // A two-way street takes two calls, one for each direction. The road test relies on this
        // pair when it expects J to N to close at both ends.
        Road(j, n);
        Road(n, j);
        Road(n, Named("F", 0, 120));
        Road(j, Named("E", 60, 0));
        // Comes after the last Road call, so that the path is built from the whole cross.
        BuildPath();
        // The order fixes the slots: 0 is a tank, 1 the soldiers, 2 a tank. Units added later by a
        // test therefore land in slots 3 and 4.
        for (int kind : {UNIT_TANK_A, UNIT_SOLDIERS, UNIT_TANK_A})
            ASSERT_NE(regiment->AddUnit(kind, 0), nullptr);
        // These are the coordinates of flag S, given again as a point.
        regiment->StartOnPath(Vector(0, 0, -60, 1));
    }

    RoadHost roads;
};

// --- the squad -----------------------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, UnitSlotsAreCheckedAndCountedFromTheirOwnBase)
{
    BuildCrossWithSquad();
    // Both pointers are taken before anything is removed, so the end of the test can tell which
    // unit moved up into slot 0.
    Unit* first = regiment->GetSquadUnit(0);
    Unit* second = regiment->GetSquadUnit(1);
    const float full = first->GetHP();

    // DamageUnit counts from 1: 0 and one past the squad hit nobody.
    Run("SequenceActionDamageUnit", {{"Damage", "30"}, {"Index", "0"}});
    // The squad has three units, so with a base of 1 the valid values are 1 to 3 and 4 is the
    // first one past the end. Were the base 0, the 0 above would have hurt the first unit.
    Run("SequenceActionDamageUnit", {{"Damage", "30"}, {"Index", "4"}});
    EXPECT_FLOAT_EQ(first->GetHP(), full);
    Run("SequenceActionDamageUnit", {{"Damage", "30"}});
    EXPECT_FLOAT_EQ(first->GetHP(), full - 30.0f) << "the default Index 1 is the first unit";

    // RemoveUnit counts from 0: the squad size itself removes nothing.
    Run("SequenceActionRemoveUnit", {{"Index", "3"}});
    // Slots run from 0 to 2 here. If RemoveUnit counted from 1 like DamageUnit, index 3 would have
    // taken the last tank and left two.
    EXPECT_EQ(regiment->GetUnitCount(), 3);
    // With no Index the action takes slot 0, so the damaged first unit goes and the soldiers close
    // the gap.
    Run("SequenceActionRemoveUnit");
    ASSERT_EQ(regiment->GetUnitCount(), 2);
    EXPECT_EQ(regiment->GetSquadUnit(0), second);
    EXPECT_NE(log.find("sequence remove-unit slot=0"), std::string::npos) << log;
}

TEST_F(SquadAndWorldActionsTest, RemovedUnitLeavesEvenWithoutItsEffectTemplateWhichIsNamed)
{
    // The fixture's templates hold no removal effect: the unit still leaves
    // and the warning names the template it looked for.
    BuildCrossWithSquad();
    Run("SequenceActionRemoveUnit", {{"Index", "2"}});
    EXPECT_EQ(regiment->GetUnitCount(), 2);
    EXPECT_TRUE(console.Contains(SequenceActionRemoveUnit::kRemovalEffect));
}

TEST_F(SquadAndWorldActionsTest, AddedUnitTakesItsKindLevelAndOnlyTheHitPointsGiven)
{
    BuildCrossWithSquad();
    // In HP and MaxHP, -1 means not given, and the kind's own value at the upgrade level is used
    // instead. Each of the first two rows gives just one of the pair, to show that neither value
    // overwrites the other.
    const struct {
        const char* type;
        const char* hp;
        const char* maxHp;
        int added;
    } cases[] = {
        {"1", "50", "-1", 1},   // HP 50, the kind's MaxHP
        {"0", "-1", "500", 1},  // the kind's HP, MaxHP 500
        {"8", "50", "50", 0},   // no such kind
    };
    for (const auto& c : cases) {
        // Read again for each row because the squad grows as the table runs: 3 to 4, 4 to 5, then
        // still 5 after the unknown kind.
        const int before = regiment->GetUnitCount();
        Run("SequenceActionAddUnit", {{"Type", c.type}, {"HP", c.hp}, {"MaxHP", c.maxHp}, {"UpgradeLevel", "1"}});
        ASSERT_EQ(regiment->GetUnitCount(), before + c.added) << c.type;
    }
    // The three units of the cross fill slots 0 to 2, so the soldiers of the first row are in slot
    // 3 and the tank of the second in slot 4.
    const Unit* soldier = regiment->GetSquadUnit(3);
    const Unit* tank = regiment->GetSquadUnit(4);
    EXPECT_FLOAT_EQ(soldier->GetHP(), 50.0f);
    EXPECT_FLOAT_EQ(soldier->GetMaxHP(), gUnitFactory->GetUnitHP(UNIT_SOLDIERS, 1));
    EXPECT_FLOAT_EQ(tank->GetHP(), gUnitFactory->GetUnitHP(UNIT_TANK_A, 1));
    EXPECT_FLOAT_EQ(tank->GetMaxHP(), 500.0f);
}

TEST_F(SquadAndWorldActionsTest, SquadGoesToAScriptFlagOnlyAndStopsAndStarts)
{
    BuildCrossWithSquad();
    // An entity with a valid name but of the wrong class, which separates "not found" from "found,
    // but not a flag" in the table below.
    PlaceMesh("Demo/ConvoyTruck", "Truck", Vector(60, 0, 60, 1));
    const struct {
        const char* flag;
        const char* error;
    } refused[] = {
        {"", "flag name is empty"},
        {"Nowhere", "flag 'Nowhere' not found"},
        {"Truck", "entity 'Truck' was found, but it's not a script flag"},
    };
    const Vector start = regiment->GetSquadPosition();
    for (const auto& c : refused) {
        Run("SequenceActionMoveSquadToFlag", {{"Flag", c.flag}});
        EXPECT_TRUE(console.Contains(c.error)) << c.flag;
        // Checking z is enough to catch a jump to J: the squad starts at z -60 and J lies at 0,
        // both with x 0.
        EXPECT_NEAR(regiment->GetSquadPosition().z, start.z, 1e-3f) << c.flag;
    }
    Run("SequenceActionMoveSquadToFlag", {{"Flag", "J"}});
    // Flag J stands at the origin, so both coordinates have to be 0 after the move.
    EXPECT_NEAR(regiment->GetSquadPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(regiment->GetSquadPosition().z, 0.0f, 1e-3f);
    EXPECT_TRUE(console.Contains("squad moved to flag 'J'"));

    Run("SequenceActionSquadStop");
    EXPECT_FALSE(regiment->CanMove());
    // No controller is set in this test, so starting the squad has to work without one.
    Run("SequenceActionSquadStart", {{"MoveCamera", "0"}});
    EXPECT_TRUE(regiment->CanMove());
}

TEST_F(SquadAndWorldActionsTest, MoneyAndUnitKindsChangeTheSession)
{
    // The sum is compared with the amount found at the start, so the test does not depend on what
    // a new session holds.
    const uint32_t before = gGameSession->GetResources();
    Run("SequenceActionAddMoney", {{"Money", "250"}});
    EXPECT_EQ(gGameSession->GetResources(), before + 250);

    // Made available first, so that the false below proves the action switched it off and did not
    // merely find it so.
    gGameSession->SetUnitKindAvailable(UNIT_FLAMER, true);
    Run("SequenceActionSetUnitAvailable", {{"Type", "7"}, {"Available", "0"}});
    EXPECT_FALSE(gGameSession->IsUnitKindAvailable(UNIT_FLAMER));
    // The flamer is kind 7, the neighbour of this bad value, and has just been switched off. If 8
    // were clamped to 7, this call would switch it on again.
    Run("SequenceActionSetUnitAvailable", {{"Type", "8"}, {"Available", "1"}});
    EXPECT_FALSE(gGameSession->IsUnitKindAvailable(UNIT_FLAMER)) << "type 8 is no kind";
}

// --- abilities and blocks ----------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, EachChargeActionAddsOneOfItsKind)
{
    const struct {
        const char* action;
        int kind;
    } charges[] = {
        {"SequenceActionAddBoost", ABILITY_BOOST},       {"SequenceActionAddRepair", ABILITY_REPAIR},
        {"SequenceActionAddSmoke", ABILITY_SMOKE},       {"SequenceActionAddEmp", ABILITY_EMP},
        {"SequenceActionAddSlowdown", ABILITY_SLOWDOWN}, {"SequenceActionAddCloak", ABILITY_CLOAK},
        {"SequenceActionAddDecoy", ABILITY_DECOY},       {"SequenceActionAddAirstrike", ABILITY_AIRSTRIKE},
    };
    for (const auto& c : charges) {
        // Every kind goes back to zero before each row, so charges from earlier rows cannot hide a
        // wrong kind.
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
            gGameSession->SetAbilityCount(kind, 0);
        // Run twice to tell adding from setting: an action that merely set the count to one would
        // leave 1 here, not the expected 2.
        Run(c.action);
        Run(c.action);
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
            EXPECT_EQ(gGameSession->GetAbilityCount(kind), kind == c.kind ? 2u : 0u) << c.action << " " << kind;
    }
}

TEST_F(SquadAndWorldActionsTest, PlacedAbilityIsFoundByNameInAnyCaseAndNeedsItsFlag)
{
    // The flag stands alone, with no road or path built, as placing an ability needs just its
    // position.
    Named("Target", 20, 20);
    const struct {
        const char* ability;
        const char* flag;
        int kind;  // -1: nothing placed
        const char* error;
    } cases[] = {
        {"airstrike", "Target", ABILITY_AIRSTRIKE, nullptr},
        {"ARTILLERY2", "Target", ABILITY_ARTILLERY2, nullptr},
        {"Artillery", "Target", ABILITY_ARTILLERY, nullptr},
        {"NAPALM", "Target", -1, "Couldn't find ability: NAPALM"},
        {"SMOKE", "Elsewhere", -1, "Couldn't find flag: Elsewhere"},
        {"SMOKE", "", -1, "Enter Flag Name for sequence action Place Ability"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the count afterwards is exactly what this row placed: 1 on
        // success, 0 on refusal.
        gAbilities.Clear();
        Run("SequenceActionPlaceAbility", {{"Ability", c.ability}, {"Flag", c.flag}});
        if (c.kind < 0) {
            EXPECT_EQ(gAbilities.GetCount(), 0) << c.ability;
            EXPECT_TRUE(console.Contains(c.error)) << c.error;
            continue;
        }
        ASSERT_EQ(gAbilities.GetCount(), 1) << c.ability;
        const Ability* placed = gAbilities.Get(0);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetKind(), c.kind) << c.ability;
    }
}

TEST_F(SquadAndWorldActionsTest, BlocksLastUntilUnblockedAndOutOfRangeKindsAreIgnored)
{
    // The data carries the plain number of the kind; 3 is ABILITY_EMP, as the next check shows.
    Run("SequenceActionBlockAbility", {{"Ability", "3"}});
    EXPECT_TRUE(gGameSession->IsAbilityBlocked(ABILITY_EMP));
    // The block on 3 is still in force here. The loop therefore checks two things: 11 blocked no
    // other kind, and it did not lift the existing block.
    Run("SequenceActionBlockAbility", {{"Ability", "11"}});
    for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
        EXPECT_EQ(gGameSession->IsAbilityBlocked(kind), kind == ABILITY_EMP) << kind;
    Run("SequenceActionBlockAbility", {{"Ability", "3"}, {"Block", "0"}});
    EXPECT_FALSE(gGameSession->IsAbilityBlocked(ABILITY_EMP));

    // Input blocks make the squad safe unless damage is allowed; the unblock always ends it.
    Run("SequenceActionBlockInput");
    // The host has no controller in this test, so the no-damage mode must be set on the regiment
    // without going through one.
    EXPECT_TRUE(regiment->IsNoDamageMode());
    Run("SequenceActionUnblockInput");
    EXPECT_FALSE(regiment->IsNoDamageMode());
    // Starts from the unblocked state just checked, so a true below could come only from this
    // action.
    Run("SequenceActionBlockInput", {{"EnableDamage", "1"}});
    EXPECT_FALSE(regiment->IsNoDamageMode());
}

// --- the views --------------------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, ViewSwitchesGoThroughTheControllerAndTheMapOpensOnce)
{
    BuildCrossWithSquad();
    // Without a controller the switches change nothing.
    Run("SequenceActionEnterTactical", {{"Instant", "0"}});
    EXPECT_EQ(log.find("enter-tactical"), std::string::npos);

    StillWorld world;
    TacticalController controller(world, nullptr);
    // From here the host leads to a local object. It is taken back at the end of the test,
    // together with the sound port.
    roads.controller = &controller;
    CountingSounds sounds;
    SetMissionSoundPort(&sounds);
    // The steps form one chain: each starts in the mode the previous one left, and the sound count
    // is the running total, not the count of the step. Reordering rows changes what they test.
    const struct {
        const char* action;
        const char* instant;  // null: no property
        bool skipping;
        uint32_t mode;
        size_t sounds;  // entrance sounds so far
    } steps[] = {
        {"SequenceActionEnterTactical", "0", true, TacticalController::MODE_TACTICAL, 1},   // sound even skipping
        {"SequenceActionEnterTactical", "0", false, TacticalController::MODE_TACTICAL, 1},  // open: nothing again
        {"SequenceActionEnterChallengeEditor", nullptr, false, TacticalController::MODE_TACTICAL_EDITOR, 1},
        {"SequenceActionEnterTactical", "1", false, TacticalController::MODE_TACTICAL, 1},  // from 3 back to 2
        {"SequenceActionEnterBattle", "1", false, TacticalController::MODE_BATTLE, 1},
    };
    for (const auto& step : steps) {
        // A null instant leaves the property out altogether, which exercises the action's default
        // and is not the same as passing an empty value.
        std::unique_ptr<SequenceAction> action(step.instant
                                                   ? sequencetest::MakeAction(step.action, {{"Instant", step.instant}})
                                                   : sequencetest::MakeAction(step.action));
        ASSERT_NE(action, nullptr);
        // Called directly because Run passes false for skipping, and the first step needs true.
        action->OnBegin(nullptr, step.skipping);
        EXPECT_EQ(controller.GetCameraMode(), step.mode) << step.action;
        EXPECT_EQ(sounds.entries.size(), step.sounds) << step.action;
    }
    EXPECT_EQ(sounds.entries.front(), "TacticalEntrance");
    // The first step asks for Instant 0 but is skipped, so the word "instant" in the log shows
    // that skipping overrides the property.
    EXPECT_NE(log.find("sequence enter-tactical instant"), std::string::npos) << "skipping switches at once";

    // Following the squad and blocking input are the controller's too.
    controller.SetFollowSquad(false);
    // Following was switched off just before, so MoveCamera 0 is seen to leave it alone, while the
    // plain start below switches it on.
    Run("SequenceActionSquadStart", {{"MoveCamera", "0"}});
    EXPECT_FALSE(controller.IsFollowingSquad());
    Run("SequenceActionSquadStart");
    EXPECT_TRUE(controller.IsFollowingSquad());
    Run("SequenceActionBlockInput");
    EXPECT_TRUE(controller.IsInputBlocked());
    Run("SequenceActionUnblockInput");
    EXPECT_FALSE(controller.IsInputBlocked());
    // Both objects are locals of this test. The global port and the host must let go of them
    // before they are destroyed, since TearDown runs later.
    SetMissionSoundPort(nullptr);
    roads.controller = nullptr;
}

// --- roads ---------------------------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, RoadsCloseBetweenNeighboursAndExitsByTheirExactNames)
{
    BuildCrossWithSquad();
    PathJunction* j = Junction(0, 0);
    ASSERT_NE(j, nullptr);

    // Closing is named from J towards N alone, yet the two checks below look at both junctions,
    // because the road was laid in both directions.
    Run("SequenceActionEnableConnection", {{"From", "J"}, {"To", "N"}, {"Enable", "0"}});
    EXPECT_EQ(j->open[PATHDIR_PLUS_Z], 0);
    EXPECT_EQ(Junction(0, 60)->open[PATHDIR_MINUS_Z], 0) << "closed both ways";
    // W and E each have a road with J but none with each other, so a path that leads through a
    // third flag does not count as a connection.
    Run("SequenceActionEnableConnection", {{"From", "W"}, {"To", "E"}, {"Enable", "0"}});
    EXPECT_TRUE(console.Contains("No valid connection between W and E could be found"));
    Run("SequenceActionEnableConnection", {{"From", "Nowhere"}, {"To", "N"}});
    EXPECT_TRUE(console.Contains("EnableConnection error. Unknown flag: Nowhere"));

    Run("SequenceActionEnableConnectorDirection", {{"Connector", "J"}, {"Direction", "left"}, {"Enable", "0"}});
    EXPECT_TRUE(console.Contains("Direction name unrecognized: left"));
    // The refused name must leave the way as it was: 1 is open, 0 closed. Direction names are
    // matched with their case, unlike the ability names above.
    EXPECT_EQ(j->open[PATHDIR_MINUS_X], 1);
    Run("SequenceActionEnableConnectorDirection", {{"Connector", "J"}, {"Direction", "LEFT"}, {"Enable", "0"}});
    EXPECT_EQ(j->open[PATHDIR_MINUS_X], 0);
    // LEFT is the minus x way alone; the opposite arm towards E stays open.
    EXPECT_EQ(j->open[PATHDIR_PLUS_X], 1);
}

// --- scene objects -------------------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, SceneObjectsShowHideAndGoWithTheirSet)
{
    MeshEntity* crate = PlaceMesh("Demo/ConvoyTruck", "Crate", Vector(10, 0, 10, 1));
    ASSERT_NE(crate, nullptr);
    Run("SequenceActionPresentObject", {{"Name", "Crate"}, {"Visible", "1"}, {"Destroy", "1"}});
    // The crate is hidden but still exists, which is why the next action can find it by name and
    // show it again.
    EXPECT_TRUE(crate->IsHidden()) << "Destroy hides whatever Visible says";
    Run("SequenceActionPresentObject", {{"Name", "Crate"}, {"Visible", "1"}});
    EXPECT_FALSE(crate->IsHidden());
    Run("SequenceActionPresentObject", {{"Name", "Ghost"}});
    EXPECT_TRUE(console.Contains("failed while looking for entity:Ghost"));

    // A set's members are collected first, then destroyed; an empty name does nothing.
    SafePointer<Entity> a(PlaceMesh("Demo/ConvoyTruck", "A", Vector(30, 0, 0, 1)));
    // Safe pointers become null once their entity is deleted, so the checks below can ask whether
    // the two still exist without touching freed memory.
    SafePointer<Entity> b(PlaceMesh("Demo/ConvoyTruck", "B", Vector(40, 0, 0, 1)));
    EntitySet* wreck = gEntityManager.CreateEntitySet();
    wreck->SetName("Wreck");
    wreck->AddEntity(a.Get());
    wreck->AddEntity(b.Get());
    Run("SequenceActionDestroyEntitySet", {{"Set", ""}});
    EXPECT_TRUE(a.Get() && b.Get());
    Run("SequenceActionDestroyEntitySet", {{"Set", "Wreck"}});
    // The entities are looked at after a frame has run, not straight after the action, as deletion
    // may wait for the frame.
    Step();
    EXPECT_FALSE(a.Get() || b.Get());
    EXPECT_NE(log.find("sequence destroy-set Wreck entities=2"), std::string::npos) << log;
}

TEST_F(SquadAndWorldActionsTest, DecoysAndTowersTakeTheirSequencesAndValues)
{
    PlaceMesh("Demo/ConvoyTruck", "Bait", Vector(0, 0, 30, 1));
    Run("SequenceActionSetUpLocalDecoy",
        {{"Name", "Bait"}, {"Life", "300"}, {"ValueForTowers", "5"}, {"Visible", "0"}, {"DeathSequence", "BaitLost"}});
    // The same lookup with the same arguments is used again after the destroy action, where null
    // means the decoy is gone.
    LocalDecoy* decoy = gUnitFactory->GetLocalDecoy("Bait", false, false);
    ASSERT_NE(decoy, nullptr);
    EXPECT_FLOAT_EQ(decoy->GetHP(), 300.0f);
    // The single Life value fills both the current and the maximum hit points.
    EXPECT_FLOAT_EQ(decoy->GetMaxHP(), 300.0f);
    EXPECT_FLOAT_EQ(decoy->GetTargetPriority(), 5.0f);
    EXPECT_STREQ(decoy->GetDestroScript().c_str(), "BaitLost");
    EXPECT_TRUE(decoy->GetEntity()->IsHidden());
    // Setting up a decoy does not switch it on; that takes the separate activate action below.
    EXPECT_FALSE(decoy->IsActive());
    Run("SequenceActionActivateLocalDecoy", {{"Name", "Bait"}, {"Active", "1"}});
    EXPECT_TRUE(decoy->IsActive());
    Run("SequenceActionActivateLocalDecoy", {{"Name", "Nobody"}, {"Active", "1"}});
    EXPECT_TRUE(console.Contains("Couldn't find local decoy: Nobody"));
    Run("SequenceActionDestroyLocalDecoy", {{"Name", "Bait"}});
    EXPECT_EQ(gUnitFactory->GetLocalDecoy("Bait", false, false), nullptr);

    Tower* tower = PlaceTower(TOWER_A, Vector(50, 0, 50, 1), "Gun");
    ASSERT_NE(tower, nullptr);
    Run("SequenceActionSetObjectDestroySequence", {{"Object", "Gun"}, {"SequenceName", "GunDown"}});
    EXPECT_STREQ(tower->GetDestroScript().c_str(), "GunDown");
    // No object named Crate exists in this test. The tower must keep the sequence it was given, so
    // a miss does not fall back to some other object.
    Run("SequenceActionSetObjectDestroySequence", {{"Object", "Crate"}, {"SequenceName", "Nope"}});
    EXPECT_STREQ(tower->GetDestroScript().c_str(), "GunDown");
}

TEST_F(SquadAndWorldActionsTest, EffectsNeedAnEffectTemplateAndARegistration)
{
    Named("Spot", 10, 10);
    PlaceMesh("Demo/ConvoyTruck", "Smoke", Vector(0, 0, 0, 1));
    // Taken after the flag and the mesh are placed, so the later comparison covers just what the
    // effect action made and removed.
    const uint32_t before = gEntityManager.GetLiveCount();
    Run("SequenceActionPlaySfx", {{"Sfx", "Demo/ConvoyTruck"}, {"Flag", "Spot"}});
    EXPECT_TRUE(console.Contains("entity: \"Demo/ConvoyTruck\" is not SfxEntity"));
    // Gives the deletion a frame to take place before the count is compared.
    Step();
    EXPECT_EQ(gEntityManager.GetLiveCount(), before) << "the mesh made is deleted again";
    Run("SequenceActionPlaySfx", {{"Sfx", "Demo/ConvoyTruck"}, {"Flag", "Elsewhere"}});
    EXPECT_TRUE(console.Contains("Couldn't findElsewhere"));

    // A scene entity of the name is not enough: only registered effects are presented.
    Run("SequenceActionPresentSfxObject", {{"Name", "Smoke"}, {"Visible", "1"}});
    EXPECT_TRUE(console.Contains("Couldnt find sfx:Smoke"));
}

// Effect sounds as voices: playing from their start until their loop is left.
class VoiceRecorder : public SFXSoundPlayer {
public:
    // Any pointer that is not null will do as an emitter, since the methods that receive it ignore
    // it.
    void* CreateEmitter(const Matrix&) override { return this; }
    void MoveEmitter(void*, const Matrix&) override {}
    void ReleaseEmitter(void*) override {}
    uint32_t PlayEntry(const char*, void*, uint32_t, float, float* entryVolume) override
    {
        *entryVolume = 1.0f;
        // Numbers start at 1 and are not reused, so each playing of the hum has its own entry and
        // old fades cannot be taken for new ones.
        playing[++lastVoice] = true;
        return lastVoice;
    }
    void SetVolume(uint32_t voice, float volume, float seconds) override
    {
        // Only a change to silence is a stop. Other volume changes are ordinary mixing and would
        // spoil the record.
        if (volume == 0.0f)
            fades[voice] = seconds;
    }
    void ExitLoop(uint32_t voice) override { playing[voice] = false; }
    void PreloadEntry(const char*) override {}

    bool AnyPlaying() const
    {
        for (const auto& entry : playing)
            if (entry.second)
                return true;
        return false;
    }
    std::map<uint32_t, bool> playing;
    std::map<uint32_t, float> fades;  // voice -> fade of its stop
    uint32_t lastVoice = 0;
};

// A scene effect with a looping glow and a looping hum: a cycle of half a
// second inside a one-second run, the hum sounding while the run lasts.
class SceneEffectActionsTest : public SquadAndWorldActionsTest {
protected:
    void SetUp() override
    {
        SquadAndWorldActionsTest::SetUp();
        if (IsSkipped())
            return;
        // Saved before Install replaces it, so that TearDown can put it back for the tests that
        // follow.
        previousEffects_ = GetSFXEffectSystem();
        SFXEffects::Install();
        SetSFXSoundPlayer(&voices);
        effectTemplate_ = new SFXTemplate;
        // The fixture's own reference keeps the template alive while effects are made from it;
        // TearDown releases it.
        effectTemplate_->AddReference();
        SFXDefinition* definition = effectTemplate_->GetDefinition();
        ASSERT_NE(definition, nullptr);
        auto* glow = new SFXQuadElementDefinition;
        glow->description.Set("glow");
        glow->position.AddKey(0, Vector(0, 0, 0, 0));
        glow->position.AddKey(1024, Vector(0, 1, 0, 0));
        // Times are in 1024ths of a second, so 0 to 512 is the half-second cycle and the key at
        // 1024 ends the run. The hum uses the same range and the same loop name.
        glow->position.AddLoop(0, 512, NameString("idle"));
        definition->elements.Add(glow);
        auto* hum = new SFXSoundElementDefinition;
        hum->soundEntryName = "Hum";
        // Without interpolation the value is a switch: 1 until the key at 1024, then 0.
        // Interpolated in a straight line it would already be down to 0.5 at 512, within the loop.
        hum->soundStart.SetInterpolation(ENVELOPEINTERPOLATION_NONE);
        hum->soundStart.AddKey(0, Vector(1, 0, 0, 0));
        hum->soundStart.AddKey(1024, Vector(0, 0, 0, 0));
        hum->soundStart.AddLoop(0, 512, NameString("idle"));
        definition->elements.Add(hum);
        // Prepared once both elements are in, so that it covers the glow and the hum.
        definition->PrepareAll(0);
    }
    void TearDown() override
    {
        // The base goes first, while the template, the effect system and the sound player are
        // still there for whatever it takes down.
        SquadAndWorldActionsTest::TearDown();
        // TearDown runs after a skipped SetUp too, and then no template was made.
        if (effectTemplate_)
            effectTemplate_->ReleaseReference();
        SetSFXSoundPlayer(nullptr);
        SetSFXEffectSystem(previousEffects_);
    }
    // The effect "Beacon" placed in the scene and registered (it rests).
    SFXEntity* PlaceRegisteredEffect()
    {
        Entity* made = gEntityManager.CreateEntityInGame(effectTemplate_, nullptr, Matrix::ONE, 0, nullptr);
        EXPECT_NE(made, nullptr);
        if (!made)
            return nullptr;
        // The name has to be set before registering, because the action finds the entity by it.
        made->SetName("Beacon");
        Run("SequenceActionRegisterSfxObject", {{"Name", "Beacon"}});
        // The cast holds because the entity was made from an effect template.
        return static_cast<SFXEntity*>(made);
    }
    // The effects' frame of the seconds, on the clock scene effects run on.
    static void PlayEffects(float seconds)
    {
        FrameClocks clocks;
        // Just this one clock is moved, so a change of the effects to another clock would make
        // these tests stand still.
        clocks.stepB = seconds;
        SFXRenderObject::AdvanceAll(clocks);
    }
    // False both when there is no effect and when it has finished; the tests need no difference
    // between the two.
    static bool PlaysOut(SFXEntity* effect) { return effect->GetEffect() && !effect->GetEffect()->HasFinished(); }

    VoiceRecorder voices;

private:
    SFXTemplate* effectTemplate_ = nullptr;
    SFXEffectSystem* previousEffects_ = nullptr;
};

TEST_F(SceneEffectActionsTest, APresentedEffectEndsAsItsFlagsSay)
{
    // Each row shows the effect afresh and then hides it with these flags. The last row is the
    // special one: the sound is to be kept, but an instant end leaves no effect to keep it, so it
    // stops with the 0.3 second fade and not with a cut.
    const struct {
        const char* instant;
        const char* keepSound;
        const char* trueHide;
        bool skipping;
        bool shown;     // the entity still visible
        bool sounding;  // its hum still playing
        float fade;     // how its hum was stopped (-1: not stopped)
        bool playsOut;  // the current cycle still runs
    } cases[] = {
        {"0", "0", "0", false, true, false, 0.3f, true},    // sound faded, the cycle finishes in view
        {"1", "0", "0", false, true, false, 0.0f, false},   // ended at once, sound cut
        {"0", "0", "0", true, true, false, 0.0f, false},    // a skipped sequence ends it at once too
        {"0", "1", "0", false, true, true, -1.0f, true},    // the hum goes on while the cycle finishes
        {"0", "0", "1", false, false, false, 0.3f, true},   // the entity itself hidden
        {"1", "1", "1", false, false, false, 0.3f, false},  // kept sound ends with its effect, by its own fade
    };
    SFXEntity* effect = PlaceRegisteredEffect();
    ASSERT_NE(effect, nullptr);
    // A frame is played first, so that the two checks show registration alone starts nothing,
    // rather than that nothing had time to start.
    PlayEffects(0.1f);
    EXPECT_FALSE(PlaysOut(effect)) << "a registered effect rests";
    EXPECT_FALSE(voices.AnyPlaying());
    // One effect serves all rows, so each row has to leave it silent and finished, which the
    // checks at the end of the loop ensure.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "instant " << c.instant << " keep " << c.keepSound << " hide " << c.trueHide
                                        << (c.skipping ? " skipping" : ""));
        Run("SequenceActionPresentSfxObject", {{"Name", "Beacon"}, {"Visible", "1"}});
        Step();
        PlayEffects(0.1f);
        // Matters after the rows with TrueHide: the next showing has to bring the hidden entity
        // back as well as restart its effect.
        ASSERT_FALSE(effect->IsHidden());
        ASSERT_TRUE(voices.AnyPlaying()) << "a shown effect sounds";
        ASSERT_TRUE(PlaysOut(effect));
        // The number of this row's hum. The fades of earlier rows stay in the map, so the checks
        // below ask for this voice alone.
        const uint32_t voice = voices.lastVoice;

        // Visible is left out, and the action then hides. It is built here and not through Run
        // because some rows need skipping.
        std::unique_ptr<SequenceAction> hide(sequencetest::MakeAction(
            "SequenceActionPresentSfxObject",
            {{"Name", "Beacon"}, {"Instant", c.instant}, {"KeepSound", c.keepSound}, {"TrueHide", c.trueHide}}));
        ASSERT_NE(hide, nullptr);
        hide->OnBegin(nullptr, c.skipping);
        Step();
        PlayEffects(0.1f);
        EXPECT_EQ(!effect->IsHidden(), c.shown);
        EXPECT_EQ(voices.AnyPlaying(), c.sounding);
        if (c.fade < 0.0f) {
            // Asked with count, since reading the map with brackets would insert an entry of zero
            // and look like a cut.
            EXPECT_EQ(voices.fades.count(voice), 0u);
        } else {
            ASSERT_EQ(voices.fades.count(voice), 1u);
            EXPECT_FLOAT_EQ(voices.fades[voice], c.fade);
        }
        EXPECT_EQ(PlaysOut(effect), c.playsOut);
        // Whatever was kept ends with the effect's run.
        PlayEffects(1.0f);
        // By now 0.1 + 0.1 + 1.0 + 0.1 = 1.3 seconds have been played since the showing, past the
        // one-second run, so even a kept hum must be over.
        PlayEffects(0.1f);
        EXPECT_FALSE(voices.AnyPlaying());
        EXPECT_FALSE(PlaysOut(effect));
    }
}

TEST_F(SceneEffectActionsTest, AnEffectEndedInTheFrameItWasRegisteredInRestsAtOnce)
{
    SFXEntity* effect = PlaceRegisteredEffect();
    ASSERT_NE(effect, nullptr);
    Run("SequenceActionPresentSfxObject", {{"Name", "Beacon"}, {"Visible", "1"}});
    // No effect frame lies between showing and hiding. Without Instant the cycle would normally
    // finish in view, as the table above shows, but here none has begun.
    Run("SequenceActionPresentSfxObject", {{"Name", "Beacon"}});
    PlayEffects(0.1f);
    EXPECT_FALSE(PlaysOut(effect));
    EXPECT_FALSE(voices.AnyPlaying());
}

// --- the run of an action ----------------------------------------------------------------------------------------

TEST_F(SquadAndWorldActionsTest, ActionsWithoutATimeFinishInTheirFirstUpdate)
{
    // A Time of 0 or less ends in the update that begins it: no progress that
    // is not a number, no wait for ever.
    sequencetest::FakeHost fake;
    // The host is a local, so it is unset again at the end, after the sequences have been cleared.
    gSequenceSystem.SetHost(&fake);
    gSequenceSystem.SetEnabled(true);
    // The amounts 1 and 2 differ so that the sum tells which action ran: 3 means both, while 1 or
    // 2 would name the one that did.
    SequenceAction* zero = sequencetest::MakeAction("SequenceActionAddMoney", {{"Money", "1"}, {"Time", "0"}});
    SequenceAction* negative = sequencetest::MakeAction("SequenceActionAddMoney", {{"Money", "2"}, {"Time", "-1"}});
    SequenceAction* walls = sequencetest::MakeAction("SequenceActionPresentGeneratorWalls", {{"Time", "0"}});
    // All three share one track, so a single action that failed to finish would keep the sequence
    // running and show in the count below.
    gSequenceSystem.AddSequence(sequencetest::MakeSequence("Now", {sequencetest::MakeTrack({zero, negative, walls})}));
    const uint32_t before = gGameSession->GetResources();
    gSequenceSystem.StartSequence("Now", false, true);
    // Exactly one update: the sequence has to begin, do its work and end within it.
    gSequenceSystem.Update();
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
    EXPECT_EQ(gGameSession->GetResources(), before + 3);
    gSequenceSystem.Clear();
    gSequenceSystem.SetHost(nullptr);

    // The walls' direction is not read from data here: it starts as hiding.
    std::unique_ptr<SequenceAction> unread(sequencetest::MakeAction("SequenceActionPresentGeneratorWalls"));
    // Made without any properties and not begun, so this reads the value the object starts with.
    EXPECT_FALSE(static_cast<SequenceActionPresentGeneratorWalls*>(unread.get())->IsShowing());
}

}  // namespace
