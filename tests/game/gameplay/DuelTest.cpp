// Duels between one unit and one tower on the cooked demo rules, as one
// table: who is standing at the end, the hit points left and how long it
// took; then the power bars (the tank's rage shot, the supply truck's drop)
// and the unit's aiming cone.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "scene/Entity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <cmath>
#include <functional>
#include <string>

using namespace battletest;

namespace {

constexpr float kFacingSquad = 180.0f;

class DuelTest : public BattleFixture {
protected:
    // One logic step of the battle and of the squad's units (as the squad steps them).
    void StepSquad()
    {
        Step();
        for (SafePointer<GameEntity>& unit : alive)
            if (GameEntity* living = unit.Get(); living && !living->IsDestroyed())
                living->Update();
    }
    // Steps until done answers true or the time runs out; the seconds it took (-1: never).
    float StepUntil(const std::function<bool()>& done, float limit)
    {
        const int64_t start = BattleClock::GameplayNow();
        for (int i = 0; i < int(limit / kStep); ++i) {
            if (done())
                return BattleClock::Seconds(BattleClock::GameplayNow() - start);
            StepSquad();
        }
        return -1.0f;
    }
};

TEST_F(DuelTest, OneUnitAgainstOneTower)
{
    const struct Duel {
        const char* what;
        uint32_t unit;
        int tower;
        float distance;
        bool towerFalls;               // else the unit does
        float minSeconds, maxSeconds;  // until one of them falls
        float unitHpLeftAtLeast;       // share of the unit's hit points, when it stands
    } duels[] = {
        // 300 HP at 14 a shot every 0.7 s: 22 shots; its beam takes 4.8 a hit.
        {"APC against a laser tower", UNIT_TANK_A, TOWER_C, 25.0f, true, 14.0f, 15.5f, 0.6f},
        // 98 a shell every 2.5 s: four shells.
        {"tank against a laser tower", UNIT_TANK_A_BIG, TOWER_C, 30.0f, true, 7.0f, 8.0f, 0.9f},
        // 15.4 a missile every 1.4 s does not outlast the beam on 220 HP.
        {"crawler against a laser tower", UNIT_SOLDIERS, TOWER_C, 30.0f, false, 17.0f, 21.0f, 0.0f},
        // Two nozzles at 0.25 s, and the tower burns on between the ticks.
        {"flamer against a ray tower", UNIT_FLAMER, TOWER_RAY, 12.0f, true, 6.0f, 9.0f, 0.85f},
    };
    for (const Duel& duel : duels) {
        RemoveSquadUnits();
        gUnitFactory->Reset(false);
        Tower* tower = PlaceTower(duel.tower, Vector(0, 0, duel.distance, 1), "Tower", kFacingSquad);
        Unit* unit = AddUnit(duel.unit, Vector(0, 0, 0, 1), "Unit");
        ASSERT_TRUE(tower && unit) << duel.what;
        SafePointer<GameEntity> towerStands(tower), unitStands(unit);
        auto fallen = [](SafePointer<GameEntity>& held) { return !held.Get() || held.Get()->IsDestroyed(); };
        const float seconds = StepUntil([&] { return fallen(towerStands) || fallen(unitStands); }, 90.0f);
        EXPECT_GE(seconds, duel.minSeconds) << duel.what << "\n" << log;
        EXPECT_LE(seconds, duel.maxSeconds) << duel.what;
        EXPECT_EQ(fallen(towerStands), duel.towerFalls) << duel.what;
        EXPECT_EQ(fallen(unitStands), !duel.towerFalls) << duel.what;
        if (duel.towerFalls)
            EXPECT_GE(unit->GetHP(), unit->GetMaxHP() * duel.unitHpLeftAtLeast) << duel.what;
        else
            EXPECT_GT(tower->GetHP(), 0.0f) << duel.what;
        log.clear();
    }
}

TEST_F(DuelTest, AChargedTankFiresItsRageShotAtOnceAndTheBlastHitsTheTowersAround)
{
    Tower* target = PlaceTower(TOWER_A, Vector(0, 0, 40, 1), "Target", kFacingSquad);
    Tower* beside = PlaceTower(TOWER_C, Vector(4, 0, 42, 1), "Beside", kFacingSquad);
    Unit* tank = AddUnit(UNIT_TANK_A_BIG, Vector(0, 0, 0, 1), "Tank");
    ASSERT_TRUE(target && beside && tank);
    // Until it has a target, nothing to fire at.
    ASSERT_GE(StepUntil([&] { return tank->GetTarget() == target; }, 5.0f), 0.0f);
    const float besideHp = beside->GetHP();
    // The squad collects the blocks the first level asks for.
    squad.supplyCounter += gUnitsConfig->GetRageParams().GetLevel(1).rageBlocksCount;
    const float seconds = StepUntil([&] { return log.find("rage Tank shot Target") != std::string::npos; }, 5.0f);
    ASSERT_GE(seconds, 0.0f) << log;
    EXPECT_LT(seconds, 0.5f) << "the demo's tank fires once loaded";
    EXPECT_NE(log.find("hit Tank Target damage=250.00"), std::string::npos) << log;
    EXPECT_LT(beside->GetHP(), besideHp) << "the blast's area";
}

TEST_F(DuelTest, ASupplyTruckWithAFullBarMakesAndCarriesItsDrop)
{
    Unit* truck = AddUnit(UNIT_SUPPLY, Vector(0, 0, 0, 1), "Supply");
    ASSERT_NE(truck, nullptr);
    const uint32_t blocks = truck->GetMaxPowerValue();
    ASSERT_GT(blocks, 0u);
    squad.supplyCounter += blocks;
    const float seconds = StepUntil([&] { return gUnitFactory->GetDropCount() > 0; }, 5.0f);
    ASSERT_GE(seconds, 0.0f) << log;
    EXPECT_NEAR(seconds, 1.6f, 0.2f) << "the truck rests 1.6 s before its drop";
    Drop* drop = gUnitFactory->GetDrop(0);
    EXPECT_EQ(drop->GetType(), uint32_t(ABILITY_REPAIR)) << "the demo's first supply kind";
    StepSquad();
    StepSquad();
    // Carried above the truck.
    EXPECT_NEAR(drop->GetPosition().y, truck->GetEntity()->GetGlobalPosition().y + 5.0f, 0.01f);
    // Blocks collected while it carries are lost for it.
    squad.supplyCounter += 1;
    StepSquad();
    EXPECT_EQ(truck->GetCurrentPowerValue(), blocks);
}

TEST_F(DuelTest, AUnitFiresJustInsideItsAimingConeAndHoldsJustOutside)
{
    const struct {
        float degrees;  // between the gun and its target, horizontally
        bool fires;
    } cases[] = {{9.4f, true}, {9.7f, false}};
    for (const auto& c : cases) {
        RemoveSquadUnits();
        gUnitFactory->Reset(false);
        Unit* apc = AddUnit(UNIT_TANK_A, Vector(0, 0, 0, 1), "APC");
        ASSERT_NE(apc, nullptr);
        // The angle is measured from the muzzle.
        const Vector muzzle = apc->GetGunMatrix().v[3];
        const float a = c.degrees * 3.14159265f / 180.0f;
        Tower* tower = PlaceTower(TOWER_C, Vector(muzzle.x + 20.0f * std::sin(a), 0, muzzle.z + 20.0f * std::cos(a), 1),
                                  "T", kFacingSquad);
        ASSERT_NE(tower, nullptr);
        // The turret cannot turn: the gun stays along +Z.
        ProceduralTargetingAnimation* gun = apc->GetMainGun();
        ASSERT_NE(gun, nullptr);
        gun->SetRotationSpeed(0.0f, 0.0f);
        StepUntil([&] { return false; }, 2.0f);
        EXPECT_EQ(log.find("fired APC T") != std::string::npos, c.fires) << c.degrees << " degrees\n" << log;
        log.clear();
    }
}

}  // namespace
