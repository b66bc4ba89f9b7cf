// A tap on the battle view near a charged TANK_A_BIG fires its special shot
// (the tactical controller's tap on a squad unit, GameTacticalWorld): the
// tank is charged by the squad's supply blocks on the demo's cooked rules.

#include "../gameplay/BattleTestSupport.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/tactical/GameTacticalWorld.h"

#include <gtest/gtest.h>

namespace {

class ChargedTankTapTest : public battletest::BattleFixture {
protected:
    void TearDown() override
    {
        RemoveSquadUnits();
        BattleFixture::TearDown();
    }
    // The factory's step, then the squad's units.
    void StepSquad()
    {
        Step();
        for (SafePointer<GameEntity>& unit : alive)
            if (GameEntity* living = unit.Get(); living && !living->IsDestroyed())
                living->Update();
    }
};

TEST_F(ChargedTankTapTest, ATapNearTheChargedTankFiresItsSpecialShot)
{
    // The demo's tank fires as soon as it is charged; this one waits for the tap.
    ASSERT_NE(gUnitsConfig, nullptr);
    auto* params = const_cast<UnitsConfigEntryParams*>(gUnitsConfig->GetEntryParams(UNIT_TANK_A_BIG));
    ASSERT_NE(params, nullptr);
    const bool firesWhenCharged = params->rageActivateAbilityAfterLoad;
    params->rageActivateAbilityAfterLoad = false;
    Unit* tank = AddUnit(UNIT_TANK_A_BIG, Vector(0, 0, 0, 1), "Tank");
    params->rageActivateAbilityAfterLoad = firesWhenCharged;
    Unit* apc = AddUnit(UNIT_TANK_A, Vector(-30, 0, 0, 1), "APC");
    ASSERT_TRUE(tank && apc && PlaceTower(TOWER_A, Vector(0, 0, 40, 1), "Target", 180.0f));
    const Vector nearTank(5, 0, 5, 1);
    EXPECT_FALSE(GameTacticalWorld::FireChargedTankNear(&squad, nearTank, 18.0f)) << "not charged yet";
    for (int step = 0; step < 600 && !(tank->IsCharged() && tank->GetTarget()); ++step) {
        squad.supplyCounter += 1;
        StepSquad();
    }
    ASSERT_TRUE(tank->IsCharged()) << log;
    ASSERT_NE(tank->GetTarget(), nullptr);
    // Too far from the tank, or no squad: nothing fires.
    EXPECT_FALSE(GameTacticalWorld::FireChargedTankNear(&squad, Vector(-30, 0, 0, 1), 18.0f));
    EXPECT_FALSE(GameTacticalWorld::FireChargedTankNear(nullptr, nearTank, 18.0f));
    EXPECT_TRUE(tank->IsCharged());
    EXPECT_TRUE(GameTacticalWorld::FireChargedTankNear(&squad, nearTank, 18.0f));
    EXPECT_FALSE(tank->IsCharged()) << "the shot spends the charge";
}

}  // namespace
