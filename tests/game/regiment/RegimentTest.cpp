// The squad on small road fixtures of the demo's cooked templates and rules
// ("SquadSpeed" 6, "DistanceBetweenUnits" 7, an APC costs 100 and its
// upgrades 80, 120, 180): the column's spacing along straight roads and
// round a turn, the junction's selected exit deciding the turn until the
// squad is within 11 of it, the path history's limit, the stop at the
// route's end; the roster's operations with their refusals; the stepping
// back after the lead is lost; the shields; the checkpoint section.

#include "RegimentTestSupport.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/regiment/UnitArrival.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using regimenttest::RegimentFixture;

namespace {

constexpr float kArc = Regiment::kArcLength;

// The L route: S (0, -60) north to the junction J (0, 0), which turns east to
// E (60, 0). The point and heading at road distance s from S (before S: on
// the line through it).
void LRoutePoint(float s, Vector& position, float& heading)
{
    if (s <= 49.0f) {
        position = Vector(0, 0, -60 + s, 1);
        heading = 0.0f;
    } else if (s <= 49.0f + kArc) {
        const double a = double(s - 49.0f) / kArc * M_PI / 2.0;
        position = Vector(11.0f - 11.0f * float(std::cos(a)), 0, -11.0f + 11.0f * float(std::sin(a)), 1);
        heading = 90.0f * (s - 49.0f) / kArc;
    } else {
        position = Vector(11.0f + (s - 49.0f - kArc), 0, 0, 1);
        heading = 90.0f;
    }
}

class RegimentTest : public RegimentFixture {
protected:
    // S -> J, and J on to W, N and E (each a dead end); J faces `facing`.
    PathJunction* BuildCross(int facing)
    {
        FlagEntity* s = Flag(0, -60);
        FlagEntity* j = Flag(0, 0, facing);
        Road(s, j);
        Road(j, Flag(-60, 0));
        Road(j, Flag(0, 60));
        Road(j, Flag(60, 0));
        BuildPath();
        return Junction(0, 0);
    }
    void ExpectNear(const Vector& got, const Vector& expected, const char* what)
    {
        EXPECT_NEAR(got.x, expected.x, 0.01f) << what;
        EXPECT_NEAR(got.y, expected.y, 0.01f) << what;
        EXPECT_NEAR(got.z, expected.z, 0.01f) << what;
    }
};

// Every unit stands 7 further back along the road the lead drove, on the
// straight, in the turn and after it, whether the distance came in one
// frame or in many (a long frame crosses the stretch ends in order).
TEST_F(RegimentTest, ColumnKeepsItsSpacingAlongTheRoadAndRoundTheTurn)
{
    BuildCross(PATHDIR_PLUS_X);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(regiment->AddUnit(UNIT_TANK_A, 0), nullptr);
    regiment->StartOnPath(Vector(0, 0, -60, 1));

    const float totals[] = {3.0f, 30.0f, 52.0f, 58.0f, 66.0f, 80.0f, 110.0f};
    for (bool oneFrame : {false, true}) {
        float driven = 0.0f;
        if (oneFrame) {
            regiment->Reset();
            for (int i = 0; i < 4; ++i)
                regiment->AddUnit(UNIT_TANK_A, 0);
            regiment->StartOnPath(Vector(0, 0, -60, 1));
        }
        for (float total : totals) {
            if (oneFrame)
                Drive(total - driven);
            else
                DriveInSteps(total - driven, 0.5f);
            driven = total;
            for (int i = 0; i < regiment->GetUnitCount(); ++i) {
                Vector expected;
                float heading = 0.0f;
                LRoutePoint(total - 7.0f * float(i), expected, heading);
                const std::string what = std::string(oneFrame ? "one frame" : "steps") + ", driven " +
                                         std::to_string(total) + ", unit " + std::to_string(i);
                ExpectNear(regiment->GetSquadUnit(i)->GetEntity()->GetGlobalPosition(), expected, what.c_str());
                Vector placed;
                float placedHeading = 0.0f;
                regiment->GetUnitPlacement(i, placed, placedHeading);
                EXPECT_NEAR(std::fmod(placedHeading + 360.0f, 360.0f), heading, 0.05f) << what;
            }
        }
    }
}

// The junction's selected exit makes the turn: left, right, straight on,
// and from heading 270 round to 0 through 360 (not backwards).
TEST_F(RegimentTest, JunctionExitDecidesTheTurn)
{
    struct Case {
        const char* name;
        Vector start;
        int exit;
        Vector end;
        float midHeading;  // halfway round the arc (straight on: no arc)
        float endHeading;  // on the stretch after it: the new direction's
        bool turns;
    };
    const Case cases[] = {
        {"right", Vector(0, 0, -60, 1), PATHDIR_PLUS_X, Vector(60, 0, 0, 1), 45.0f, 90.0f, true},
        {"left", Vector(0, 0, -60, 1), PATHDIR_MINUS_X, Vector(-60, 0, 0, 1), -45.0f, 270.0f, true},
        {"straight on", Vector(0, 0, -60, 1), PATHDIR_PLUS_Z, Vector(0, 0, 60, 1), 0.0f, 0.0f, false},
        {"270 to 0", Vector(60, 0, 0, 1), PATHDIR_PLUS_Z, Vector(0, 0, 60, 1), 315.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRoads();
        FlagEntity* s = Flag(c.start.x, c.start.z);
        FlagEntity* j = Flag(0, 0, c.exit);
        Road(s, j);
        for (const Vector& end : {Vector(-60, 0, 0, 1), Vector(0, 0, 60, 1), Vector(60, 0, 0, 1)})
            if (end.x != c.start.x || end.z != c.start.z)
                Road(j, Flag(end.x, end.z));
        BuildPath();
        regiment->Reset();
        regiment->AddUnit(UNIT_TANK_A, 0);
        regiment->StartOnPath(c.start);

        Drive(49.0f + kArc / 2.0f);
        EXPECT_EQ(regiment->GetDriveState(), c.turns ? Regiment::DRIVE_TURNING : Regiment::DRIVE_STRAIGHT);
        EXPECT_NEAR(regiment->GetRotation(), c.midHeading, 0.01f);
        if (c.turns) {
            // The arc's record, after the stretch that lost its last 11.
            ASSERT_GE(regiment->GetHistoryCount(), 2);
            EXPECT_TRUE(regiment->GetHistoryRecord(0)->isTurn);
            EXPECT_FLOAT_EQ(regiment->GetHistoryRecord(0)->segLength, kArc);
            EXPECT_FLOAT_EQ(regiment->GetHistoryRecord(1)->segLength, 49.0f);
            EXPECT_TRUE(regiment->GetHistoryRecord(1)->wasSub);
        } else {
            // No turn: the first stretch ends 11 before J, the next starts there.
            ASSERT_EQ(regiment->GetHistoryCount(), 2);
            EXPECT_FALSE(regiment->GetHistoryRecord(0)->isTurn);
            ExpectNear(regiment->GetHistoryRecord(0)->start, Vector(0, 0, -11, 1), "record start");
            EXPECT_FLOAT_EQ(regiment->GetHistoryRecord(0)->segLength, 71.0f);
            EXPECT_FLOAT_EQ(regiment->GetHistoryRecord(1)->segLength, 49.0f);
        }
        Drive(200.0f);
        ExpectNear(regiment->GetSquadPosition(), c.end, "end of the route");
        EXPECT_NEAR(regiment->GetRotation(), c.endHeading, 0.01f);
        EXPECT_TRUE(regiment->IsAtRouteEnd());
    }
}

// Switching the junction more than 11 before it changes the turn; within
// 11 the turn already taken stands.
TEST_F(RegimentTest, SwitchingTheJunctionCountsOnlyBeforeTheSquadIsWithinElevenOfIt)
{
    for (float before : {15.0f, 5.0f}) {
        SCOPED_TRACE(before);
        ClearRoads();
        PathJunction* j = BuildCross(PATHDIR_PLUS_Z);
        regiment->Reset();
        regiment->AddUnit(UNIT_TANK_A, 0);
        regiment->StartOnPath(Vector(0, 0, -60, 1));
        Drive(60.0f - before);
        j->direction = PATHDIR_PLUS_X;
        Drive(200.0f);
        ExpectNear(regiment->GetSquadPosition(), before > 11.0f ? Vector(60, 0, 0, 1) : Vector(0, 0, 60, 1),
                   "end of the route");
    }
}

// Passing 18 points keeps the newest 15 records; the history's total is
// their sum; at the last point the squad stops and stays.
TEST_F(RegimentTest, HistoryKeepsFifteenRecordsAndTheSquadStopsAtTheRouteEnd)
{
    FlagEntity* previous = Flag(0, 0);
    for (int i = 1; i < 20; ++i) {
        FlagEntity* flag = Flag(0, 20.0f * float(i));
        Road(previous, flag);
        previous = flag;
    }
    BuildPath();
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->StartOnPath(Vector(0, 0, 0, 1));
    DriveInSteps(500.0f, 1.0f);

    ASSERT_EQ(regiment->GetHistoryCount(), Regiment::kMaxHistory);
    float sum = 0.0f;
    for (int k = 0; k < regiment->GetHistoryCount(); ++k)
        sum += regiment->GetHistoryRecord(k)->segLength;
    EXPECT_FLOAT_EQ(regiment->GetTotalHistoryLength(), sum);
    // A middle record runs from 11 before one point to 11 before the next.
    EXPECT_FLOAT_EQ(regiment->GetHistoryRecord(5)->segLength, 20.0f);
    EXPECT_TRUE(regiment->GetHistoryRecord(5)->wasSub);

    ExpectNear(regiment->GetSquadPosition(), Vector(0, 0, 380, 1), "the last point");
    EXPECT_TRUE(regiment->IsAtRouteEnd());
    Drive(50.0f);
    ExpectNear(regiment->GetSquadPosition(), Vector(0, 0, 380, 1), "still the last point");
    ExpectNear(regiment->GetSquadUnit(1)->GetEntity()->GetGlobalPosition(), Vector(0, 0, 373, 1), "unit 1");
}

// A ray tower's hit speeds the squad up by "SpeedPercentage" (0.7) of the
// squad speed for "ShotBoostTime" (5 s) of the gameplay clock; a new hit
// restarts the time.
TEST_F(RegimentTest, RayHitsSpeedTheSquadUpForTheirTime)
{
    FlagEntity* start = Flag(0, 0);
    Road(start, Flag(0, 500));
    BuildPath();
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->StartOnPath(Vector(0, 0, 0, 1));
    auto driveFor = [this](float seconds) {
        const float before = regiment->GetSquadPosition().z;
        AdvanceClocks(seconds);
        regiment->Move();
        return regiment->GetSquadPosition().z - before;
    };
    regiment->ApplyRayShot();
    EXPECT_NEAR(driveFor(1.0f), 10.2f, 0.001f);
    EXPECT_NEAR(driveFor(3.9f), 39.78f, 0.001f);
    regiment->ApplyRayShot();  // at 4.9 s: now until 9.9 s
    EXPECT_NEAR(driveFor(4.9f), 49.98f, 0.001f);
    EXPECT_NEAR(driveFor(0.2f), 1.2f, 0.001f);
    EXPECT_FALSE(regiment->IsRaySlowActive());
}

// --- the roster ------------------------------------------------------------------------------------------

TEST_F(RegimentTest, BuyingPaysAndHidesTheUnitOrIsRefusedWithoutAChange)
{
    BuildCross(PATHDIR_PLUS_X);
    regiment->StartOnPath(Vector(0, 0, -60, 1));
    struct Case {
        const char* name;
        int kind;
        int unitsBefore;
        uint32_t resources;
        bool bought;
    };
    const Case cases[] = {
        {"bought", UNIT_TANK_A, 0, 250, true},
        {"the fifth", UNIT_TANK_A, 4, 100, true},
        {"too few resources", UNIT_TANK_A, 2, 99, false},
        {"six units", UNIT_TANK_A, 6, 1000, false},
        {"a kind the level does not offer", UNIT_FLAMER, 0, 1000, false},
        {"no such kind", 8, 0, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regiment->Reset();
        regiment->StartOnPath(Vector(0, 0, -60, 1));
        for (int i = 0; i < c.unitsBefore; ++i)
            regiment->AddUnit(UNIT_TANK_A, 0);
        SetResources(c.resources);
        gGameSession->SetUnitKindAvailable(UNIT_TANK_A, true);
        gGameSession->SetUnitKindAvailable(UNIT_FLAMER, false);

        EXPECT_EQ(regiment->BuyUnit(c.kind), c.bought);
        EXPECT_EQ(regiment->GetUnitCount(), c.unitsBefore + (c.bought ? 1 : 0));
        EXPECT_EQ(gGameSession->GetResources(), c.bought ? c.resources - 100 : c.resources);
        if (c.bought) {
            Unit* unit = regiment->GetSquadUnit(c.unitsBefore);
            EXPECT_EQ(unit->GetState(), uint32_t(UNITSTATE_DROPPING));
            EXPECT_TRUE(unit->GetEntity()->IsHidden());
        }
    }
    // A seventh unit still comes through AddUnit.
    regiment->Reset();
    for (int i = 0; i < Regiment::kMaxUnits; ++i)
        regiment->AddUnit(UNIT_TANK_A, 0);
    EXPECT_NE(regiment->AddUnit(UNIT_TANK_A, 2), nullptr);
    EXPECT_EQ(regiment->GetUnitCount(), 7);
    EXPECT_EQ(regiment->GetSquadUnit(6)->GetUpgradeLevel(), 2u);
}

TEST_F(RegimentTest, UpgradingCostsTheNextLevelUpToThree)
{
    Unit* unit = regiment->AddUnit(UNIT_TANK_A, 0);
    ASSERT_NE(unit, nullptr);
    struct Step {
        uint32_t resources;
        bool upgraded;
        uint32_t levelAfter;
        uint32_t resourcesAfter;
    };
    const Step steps[] = {
        {79, false, 0, 79},                          // level 1 costs 80
        {80, true, 1, 0},       {200, true, 2, 80},  // level 2 costs 120
        {180, true, 3, 0},                           // level 3 costs 180
        {1000, false, 3, 1000},
    };
    for (const Step& step : steps) {
        SetResources(step.resources);
        EXPECT_EQ(regiment->UpgradeUnit(unit, Unit::kNoSupplyChoice), step.upgraded);
        EXPECT_EQ(unit->GetUpgradeLevel(), step.levelAfter);
        EXPECT_EQ(gGameSession->GetResources(), step.resourcesAfter);
    }
    EXPECT_FALSE(regiment->UpgradeUnit(nullptr, 0));

    // A SUPPLY unit switches its supply choice for nothing, at its level.
    Unit* supply = regiment->AddUnit(UNIT_SUPPLY, 0);
    ASSERT_NE(supply, nullptr);
    const uint32_t other = supply->GetSupplyChoice() == 1 ? 2 : 1;
    SetResources(0);
    EXPECT_TRUE(regiment->UpgradeUnit(supply, other));
    EXPECT_EQ(supply->GetSupplyChoice(), other);
    EXPECT_EQ(supply->GetUpgradeLevel(), 0u);
}

TEST_F(RegimentTest, SwappingNeedsTwoUnits)
{
    Unit* a = regiment->AddUnit(UNIT_TANK_A, 0);
    Unit* b = regiment->AddUnit(UNIT_SOLDIERS, 0);
    EXPECT_TRUE(regiment->SwapUnits(0, 1));
    EXPECT_EQ(regiment->GetSquadUnit(0), b);
    EXPECT_EQ(regiment->GetSquadUnit(1), a);
    EXPECT_FALSE(regiment->SwapUnits(1, 2));
    EXPECT_FALSE(regiment->SwapUnits(-1, 0));
    EXPECT_EQ(regiment->GetSquadUnit(0), b);
}

// Selling pays the resale value. A unit sold from the middle: the units
// behind keep their places, then close the gap at a quarter of the spacing
// per second. A sold lead is replaced at the squad's point at once. The VIP
// cannot be sold.
TEST_F(RegimentTest, SellingPaysAndTheColumnClosesUp)
{
    BuildCross(PATHDIR_PLUS_Z);
    for (int i = 0; i < 4; ++i)
        regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->StartOnPath(Vector(0, 0, -60, 1));
    Drive(30.0f);
    gGameSession->SetUnitKindAvailable(UNIT_TANK_A, true);
    SetResources(0);

    const Vector third = regiment->GetSquadUnit(2)->GetEntity()->GetGlobalPosition();
    const Vector fourth = regiment->GetSquadUnit(3)->GetEntity()->GetGlobalPosition();
    ASSERT_TRUE(regiment->SellUnit(1));
    EXPECT_EQ(gGameSession->GetResources(), 100u);
    ASSERT_EQ(regiment->GetUnitCount(), 3);
    Drive(0.0f);
    ExpectNear(regiment->GetSquadUnit(1)->GetEntity()->GetGlobalPosition(), third, "moved up, not jumped");
    ExpectNear(regiment->GetSquadUnit(2)->GetEntity()->GetGlobalPosition(), fourth, "moved up, not jumped");
    // Standing still, the gap closes in 4 s (7 at 1.75 per second).
    StepUnits(3.8f);
    EXPECT_LT(regiment->GetSquadUnit(1)->GetGapOffset(), 0.0f);
    StepUnits(0.3f);
    Drive(0.0f);
    EXPECT_FLOAT_EQ(regiment->GetSquadUnit(1)->GetGapOffset(), 0.0f);
    ExpectNear(regiment->GetSquadUnit(1)->GetEntity()->GetGlobalPosition(), Vector(0, 0, -37, 1), "closed up");

    Unit* second = regiment->GetSquadUnit(1);
    ASSERT_TRUE(regiment->SellUnit(0));
    Drive(0.0f);
    EXPECT_EQ(regiment->GetSquadUnit(0), second);
    ExpectNear(second->GetEntity()->GetGlobalPosition(), regiment->GetSquadPosition(), "the new lead");

    Unit* vip = regiment->AddUnit(UNIT_VIP, 0);
    ASSERT_NE(vip, nullptr);
    EXPECT_FALSE(regiment->SellUnit(regiment->IndexOf(vip)));
    EXPECT_FALSE(regiment->SellUnit(9));
    EXPECT_EQ(regiment->GetUnitCount(), 3);
}

// A unit destroyed by the battle leaves the squad and marks "UnitDied"; the
// lead's loss steps the squad's point back onto the new lead (back across
// the turn, the 11 taken off the stretch before it restored), which does
// not jump. The VIP's loss marks "iSVipDead".
TEST_F(RegimentTest, LosingTheLeadStepsTheSquadBackOntoTheNewLead)
{
    BuildCross(PATHDIR_PLUS_X);
    for (int i = 0; i < 3; ++i)
        regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->StartOnPath(Vector(0, 0, -60, 1));
    Drive(49.0f + 3.0f);  // 3 into the turn
    Unit* second = regiment->GetSquadUnit(1);
    const Vector secondAt = second->GetEntity()->GetGlobalPosition();

    Unit* lead = regiment->GetSquadUnit(0);
    EXPECT_EQ(lead->ChangeHP(-1.0e6f, 1.0f, 1.0f, false, false, nullptr, true, false), 0);
    EXPECT_TRUE(regiment->HasUnitDied());
    ASSERT_EQ(regiment->GetUnitCount(), 2);
    EXPECT_EQ(regiment->GetSquadUnit(0), second);
    EXPECT_EQ(regiment->GetDriveState(), uint32_t(Regiment::DRIVE_STRAIGHT));
    EXPECT_FALSE(regiment->GetHistoryRecord(0)->isTurn);
    EXPECT_FALSE(regiment->GetHistoryRecord(0)->wasSub);
    Drive(0.0f);
    ExpectNear(second->GetEntity()->GetGlobalPosition(), secondAt, "the new lead stays");
    ExpectNear(regiment->GetSquadPosition(), secondAt, "the squad's point on it");
    // Driving on, the column is whole again.
    Drive(40.0f);
    Vector expected;
    float heading = 0.0f;
    LRoutePoint(52.0f - 7.0f + 40.0f, expected, heading);
    ExpectNear(regiment->GetSquadPosition(), expected, "driving on");

    EXPECT_FALSE(regiment->IsVipDead());
    Unit* vip = regiment->AddUnit(UNIT_VIP, 0);
    regiment->RemoveUnit(vip);
    EXPECT_TRUE(regiment->IsVipDead());
    EXPECT_EQ(regiment->GetUnitCount(), 2);
}

// A landed SUPPORT unit shields the unit in front, itself and the one
// behind; a second SUPPORT right behind it is skipped.
TEST_F(RegimentTest, SupportUnitsShieldTheirNeighbours)
{
    struct Case {
        std::vector<int> kinds;
        std::vector<bool> shielded;
    };
    const Case cases[] = {
        {{UNIT_SUPPORT, UNIT_TANK_A, UNIT_TANK_A}, {true, true, false}},
        {{UNIT_TANK_A, UNIT_SUPPORT, UNIT_SUPPORT, UNIT_TANK_A}, {true, true, true, false}},
        {{UNIT_TANK_A, UNIT_TANK_A, UNIT_SUPPORT}, {false, true, true}},
        {{UNIT_TANK_A, UNIT_TANK_A}, {false, false}},
    };
    for (const Case& c : cases) {
        regiment->Reset();
        for (int kind : c.kinds)
            ASSERT_NE(regiment->AddUnit(kind, 0), nullptr);
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(regiment->GetSquadUnit(int(i))->IsUsingShield(), c.shielded[i]) << "unit " << i;
    }
    // Swapping moves the shield with the support unit.
    regiment->Reset();
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->AddUnit(UNIT_TANK_A, 0);
    regiment->AddUnit(UNIT_SUPPORT, 0);
    ASSERT_TRUE(regiment->SwapUnits(0, 3));
    EXPECT_TRUE(regiment->GetSquadUnit(0)->IsUsingShield());
    EXPECT_TRUE(regiment->GetSquadUnit(1)->IsUsingShield());
    EXPECT_FALSE(regiment->GetSquadUnit(2)->IsUsingShield());
    EXPECT_FALSE(regiment->GetSquadUnit(3)->IsUsingShield());
}

// The session's invulnerability: no hit, however large, takes a hit point
// from a squad unit (its VIP too) while healing still heals; towers are
// damaged as ever, and once it is off the squad's units are hit again.
TEST_F(RegimentTest, AnInvulnerableSessionSparesEverySquadUnitButNotTheTowers)
{
    BuildCross(PATHDIR_PLUS_X);
    for (int kind : {UNIT_TANK_A, UNIT_SOLDIERS, UNIT_SUPPORT, UNIT_TANK_A_BIG, UNIT_VIP, UNIT_FLAMER})
        ASSERT_NE(regiment->AddUnit(kind, 0), nullptr) << "kind " << kind;
    regiment->StartOnPath(Vector(0, 0, -60, 1));
    Tower* tower = PlaceTower(TOWER_C, Vector(30, 0, 30, 1), "Guard");
    ASSERT_NE(tower, nullptr);
    const float towerHp = tower->GetHP();

    gGameSession->SetSquadInvulnerable(true);
    const int count = regiment->GetUnitCount();
    for (int i = 0; i < count; ++i) {
        Unit* unit = regiment->GetSquadUnit(i);
        unit->SetHP(unit->GetMaxHP() * 0.5f);
        const float before = unit->GetHP();
        EXPECT_EQ(unit->ChangeHP(-1.0e6f, 1.0f, 1.0f, true, false, nullptr, true, false), 1) << "unit " << i;
        EXPECT_EQ(unit->GetHP(), before) << "unit " << i;
        unit->ChangeHP(10.0f, 1.0f, 1.0f, false, false, nullptr, true, false);
        EXPECT_EQ(unit->GetHP(), std::min(before + 10.0f, unit->GetMaxHP())) << "healed, unit " << i;
    }
    EXPECT_EQ(regiment->GetUnitCount(), count);
    EXPECT_FALSE(regiment->HasUnitDied());
    EXPECT_FALSE(regiment->IsVipDead());
    tower->ChangeHP(-10.0f, 1.0f, 1.0f, true, false, nullptr, true, false);
    EXPECT_LT(tower->GetHP(), towerHp);

    gGameSession->SetSquadInvulnerable(false);
    Unit* lead = regiment->GetSquadUnit(0);
    const float leadHp = lead->GetHP();
    lead->ChangeHP(-10.0f, 1.0f, 1.0f, true, false, nullptr, true, false);
    EXPECT_LT(lead->GetHP(), leadHp);
}

// --- checkpoint ----------------------------------------------------------------------------------------------

std::vector<uint8_t> Save(const Regiment& regiment)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    EXPECT_TRUE(regiment.WriteState(writer));
    std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    writer.Discard();
    return bytes;
}

bool Restore(Regiment& regiment, const std::vector<uint8_t>& bytes)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return regiment.ReadState(reader);
}

// The squad in the middle of a turn comes back whole: its units (kinds,
// levels, hit points), its point, the records with their road points, and
// the three route points; it drives on as the original would.
TEST_F(RegimentTest, CheckpointRestoresTheSquadOnItsRoad)
{
    BuildCross(PATHDIR_PLUS_X);
    regiment->AddUnit(UNIT_TANK_A, 1);
    regiment->AddUnit(UNIT_SUPPORT, 0);
    regiment->AddUnit(UNIT_TANK_A_BIG, 0);
    regiment->StartOnPath(Vector(0, 0, -60, 1));
    Drive(55.0f);
    regiment->GetSquadUnit(2)->SetHP(123.0f);
    const std::vector<uint8_t> bytes = Save(*regiment);

    struct Seen {
        Vector position;
        float rotation;
        int records;
        PathElement* points[3];
        std::vector<PathElement*> recordPoints;
    };
    auto look = [this] {
        Seen seen{regiment->GetSquadPosition(),
                  regiment->GetRotation(),
                  regiment->GetHistoryCount(),
                  {regiment->GetCurrentPoint(), regiment->GetNextPoint(), regiment->GetPointAfterNext()},
                  {}};
        for (int k = 0; k < regiment->GetHistoryCount(); ++k)
            for (PathElement* point : {regiment->GetHistoryRecord(k)->from, regiment->GetHistoryRecord(k)->to,
                                       regiment->GetHistoryRecord(k)->after})
                seen.recordPoints.push_back(point);
        return seen;
    };
    const Seen before = look();
    Drive(20.0f);
    const Vector drivenOn = regiment->GetSquadPosition();

    regiment->Reset();
    ASSERT_TRUE(Restore(*regiment, bytes));
    regiment->OnRestored();
    const Seen after = look();
    ExpectNear(after.position, before.position, "the squad's point");
    EXPECT_FLOAT_EQ(after.rotation, before.rotation);
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(after.recordPoints, before.recordPoints);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after.points[i], before.points[i]) << "point " << i;
    ASSERT_EQ(regiment->GetUnitCount(), 3);
    EXPECT_EQ(regiment->GetSquadUnit(0)->GetUpgradeLevel(), 1u);
    EXPECT_EQ(regiment->GetSquadUnit(1)->GetType(), uint32_t(UNIT_SUPPORT));
    EXPECT_FLOAT_EQ(regiment->GetSquadUnit(2)->GetHP(), 123.0f);
    EXPECT_NE(regiment->GetSquadUnit(2)->GetEntity(), nullptr);
    EXPECT_TRUE(regiment->GetSquadUnit(0)->IsUsingShield());
    Drive(20.0f);
    ExpectNear(regiment->GetSquadPosition(), drivenOn, "driving on");

    // A cut section is refused and leaves the squad empty, off the road.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    regiment->Reset();
    EXPECT_FALSE(Restore(*regiment, cut));
    EXPECT_EQ(regiment->GetUnitCount(), 0);
    EXPECT_EQ(regiment->GetCurrentPoint(), nullptr);
    EXPECT_TRUE(console.Contains("Regiment: the squad's checkpoint section is damaged"));
}

}  // namespace
