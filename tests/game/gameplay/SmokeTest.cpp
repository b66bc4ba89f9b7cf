// Smoke on the demo's shipped towers: every armed tower kind lands less on a
// target hidden in smoke than on one in the open, those with a hit frequency
// still land every N-th shot, and a missed shell's blast does not reach the
// target; the miss decision's pattern and distances.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/EntityManager.h"

#include <cmath>
#include <string>
#include <vector>

using namespace battletest;

namespace {

class SmokeTest : public BattleFixture {
protected:
    static constexpr float kHP = 1e5f;

    // The damage a tower of the type deals in the seconds to one unit 20
    // ahead of it (where the scorcher's level flame lands), hidden in smoke
    // or not; the tower and the unit go after.
    float DamageDealt(int type, bool smoke, float seconds)
    {
        Tower* tower = PlaceTower(type, Vector(0, 0, 0, 1), "T");
        TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 20, 1), 5.0f, "target");
        if (!tower || !unit)
            return -1.0f;
        unit->SetMaxHP(kHP);
        unit->SetHP(kHP);
        unit->SetInSmoke(smoke);
        squad.units = {unit};
        DynArray<GameEntity*> candidates;
        candidates.Add(unit);
        tower->ChooseTarget(candidates);
        Steps(int(seconds / kStep));
        const float dealt = kHP - unit->GetHP();
        squad.units.clear();
        gUnitFactory->Reset(false);
        gEntityManager.DestroyEntity(unit->GetEntity());
        return dealt;
    }

    // A tower of the type aiming at a unit in smoke 20 ahead.
    Tower* AimAtUnitInSmoke(int type, TestUnit*& unit)
    {
        Tower* tower = PlaceTower(type, Vector(0, 0, 0, 1), "T");
        unit = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 20, 1), 5.0f, "hidden");
        unit->SetInSmoke(true);
        squad.units = {unit};
        DynArray<GameEntity*> candidates;
        candidates.Add(unit);
        tower->ChooseTarget(candidates);
        return tower;
    }
};

float HorizontalDistance(const Vector& a, const Vector& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

}  // namespace

TEST_F(SmokeTest, EveryArmedTowerKindLandsLessOnATargetInSmoke)
{
    struct Row {
        int type;
        float maxShare;     // of the damage in the open
        bool someLandings;  // an exact shot now and then (the ray's, by its timing, may not come)
    };
    const Row rows[] = {
        {TOWER_C, 0.5f, true},    {TOWER_LASER_BOSS, 0.5f, true}, {TOWER_A, 0.6f, true},
        {TOWER_RAY, 0.6f, false}, {TOWER_SCORCHER, 0.5f, false},  {TOWER_FLAMER, 0.6f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(kTowerTypeNames[row.type]);
        const float open = DamageDealt(row.type, false, 15.0f);
        const float hidden = DamageDealt(row.type, true, 15.0f);
        ASSERT_GT(open, 0.0f);
        EXPECT_LE(hidden, row.maxShare * open) << "open " << open << ", in smoke " << hidden;
        if (row.someLandings) {
            EXPECT_GT(hidden, 0.0f) << "open " << open;
        }
    }
}

TEST_F(SmokeTest, AfterShotMissesAllButEveryNthShotByTheMissDistances)
{
    struct Row {
        int type;
        const char* pattern;  // x exact, m missed
    };
    for (const Row& row : {Row{TOWER_C, "xmmxmmxmm"}, Row{TOWER_A, "xmxmxmxmx"}, Row{TOWER_LASER_BOSS, "xmmmxmmmx"}}) {
        SCOPED_TRACE(kTowerTypeNames[row.type]);
        const TowersConfigEntryParams* params = gTowersConfig->GetEntryParams(row.type);
        ASSERT_TRUE(params->smokeScreenDisturbancesUpdateAfterShot);
        TestUnit* unit = nullptr;
        Tower* tower = AimAtUnitInSmoke(row.type, unit);
        ASSERT_EQ(tower->GetTarget(), unit);
        tower->BeginAimDisturbance();
        std::string pattern;
        for (size_t i = 0; i < std::string(row.pattern).size(); ++i) {
            tower->UpdateAimDisturbanceAfterShot();
            const float off = HorizontalDistance(tower->GetAimPointTarget(), unit->GetAimPoint());
            if (!tower->HasLastShotMissed()) {
                pattern += 'x';
                EXPECT_LT(off, 1e-4f);
                continue;
            }
            pattern += 'm';
            EXPECT_GE(off, params->shotOffsetedPosMinDist - 1e-3f);
            EXPECT_LE(off, params->shotOffsetedPosMaxDist + 1e-3f);
            EXPECT_FLOAT_EQ(tower->GetAimPointTarget().y, unit->GetAimPoint().y);
        }
        EXPECT_EQ(pattern, row.pattern);
        // A missed shell lands beyond its blast's reach.
        if (params->areaDamageRadius > 0.0f) {
            EXPECT_GT(params->shotOffsetedPosMinDist, params->areaDamageRadius);
        }
        gUnitFactory->Reset(false);
    }
}

TEST_F(SmokeTest, TheScorcherLaysItsFlameBeyondTheFlamesReachAlternatingItsDistances)
{
    const TowersConfigEntryParams* params = gTowersConfig->GetEntryParams(TOWER_SCORCHER);
    ASSERT_FALSE(params->smokeScreenDisturbancesUpdateAfterShot);
    TestUnit* unit = nullptr;
    Tower* tower = AimAtUnitInSmoke(TOWER_SCORCHER, unit);
    ASSERT_EQ(tower->GetTarget(), unit);
    tower->BeginAimDisturbance();
    std::vector<float> distances;
    for (int i = 0; i < 4; ++i) {
        // The next timed update is due at most a shot and the longest wait later.
        AdvanceClocks(params->shotInterval + params->smokeScreenDisturbancesUpdateMaxTime + 0.1f);
        tower->UpdateAimDisturbanceTimed();
        distances.push_back(HorizontalDistance(tower->GetAimPointTarget(), unit->GetAimPoint()));
    }
    // Ahead of the tower: the far distance, then the near one, and again.
    const std::vector<float> expected = {params->shotOffsetedPosMaxDist, params->shotOffsetedPosMinDist,
                                         params->shotOffsetedPosMaxDist, params->shotOffsetedPosMinDist};
    ASSERT_EQ(distances.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(distances[i], expected[i], 1e-3f) << i;
    // The flame burns within the square root of 50 of its ground point.
    EXPECT_GT(params->shotOffsetedPosMinDist, std::sqrt(50.0f));
}
