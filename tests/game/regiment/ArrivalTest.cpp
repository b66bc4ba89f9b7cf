// The air drop of bought units: a group opened and closed without a
// purchase, or emptied by selling, never flies; the units of a started group
// land one after another 0.3 s apart from 1.28 s, hidden until then; the
// aircraft waits while the squad may not move and comes in along the
// column, or from a random side for a single unit.

#include "RegimentTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/regiment/UnitArrival.h"

#include "core/math/RandomGenerator.h"

#include <cmath>

using regimenttest::RegimentFixture;

namespace {

class ArrivalTest : public RegimentFixture {
protected:
    void SetUp() override
    {
        RegimentFixture::SetUp();
        if (IsSkipped())
            return;
        FlagEntity* start = Flag(0, -100);
        Road(start, Flag(0, 100));
        BuildPath();
        regiment->AddUnit(UNIT_TANK_A, 0);
        regiment->AddUnit(UNIT_TANK_A, 0);
        regiment->StartOnPath(Vector(0, 0, -100, 1));
        Drive(20.0f);
        AdvanceClocks(0.0f);  // buying moves the squad by the last step: none
        gGameSession->SetUnitKindAvailable(UNIT_TANK_A, true);
        SetResources(1000);
    }
    // One logic step of the squad: movement, drops, the units.
    void Step()
    {
        AdvanceClocks(kStep);
        regiment->Update();
    }
};

TEST_F(ArrivalTest, GroupsWithoutUnitsNeverFly)
{
    regiment->BeginArrival();
    regiment->CommitArrival();
    EXPECT_EQ(regiment->GetArrivalCount(), 0);

    // Bought and sold while the panel is open.
    regiment->BeginArrival();
    ASSERT_TRUE(regiment->BuyUnit(UNIT_TANK_A));
    EXPECT_EQ(regiment->GetOpenArrival()->GetUnitCount(), 1);
    ASSERT_TRUE(regiment->SellUnit(2));
    EXPECT_EQ(regiment->GetOpenArrival()->GetUnitCount(), 0);
    regiment->CommitArrival();
    EXPECT_EQ(regiment->GetArrivalCount(), 0);

    // Sold after the start: the group ends on its first update, no aircraft.
    regiment->BeginArrival();
    ASSERT_TRUE(regiment->BuyUnit(UNIT_TANK_A));
    regiment->CommitArrival();
    ASSERT_EQ(regiment->GetArrivalCount(), 1);
    ASSERT_TRUE(regiment->SellUnit(2));
    Step();
    EXPECT_EQ(regiment->GetArrival(0)->GetState(), uint32_t(UnitArrival::STATE_ENDED));
    EXPECT_EQ(log.find("drop aircraft"), std::string::npos);
}

TEST_F(ArrivalTest, BoughtUnitsLandInSquadOrderFromTheStart)
{
    regiment->BeginArrival();
    ASSERT_TRUE(regiment->BuyUnit(UNIT_TANK_A));
    ASSERT_TRUE(regiment->BuyUnit(UNIT_TANK_A));
    Unit* bought[2] = {regiment->GetSquadUnit(2), regiment->GetSquadUnit(3)};
    const float start = BattleClock::Seconds(BattleClock::GameplayNow());
    regiment->CommitArrival();
    EXPECT_EQ(bought[0]->GetFirstSpawnIndex(), 2u);
    EXPECT_EQ(bought[1]->GetFirstSpawnIndex(), 3u);
    EXPECT_EQ(regiment->GetSquadUnit(0)->GetFirstSpawnIndex(), Unit::kNoSpawnIndex);

    float landed[2] = {-1.0f, -1.0f};
    for (int step = 0; step < 60; ++step) {
        Step();
        const float now = BattleClock::Seconds(BattleClock::GameplayNow()) - start;
        for (int i = 0; i < 2; ++i) {
            const bool down = bought[i]->GetState() != UNITSTATE_DROPPING;
            EXPECT_EQ(bought[i]->GetEntity()->IsHidden(), !down) << "unit " << i << " at " << now;
            if (down && landed[i] < 0.0f)
                landed[i] = now;
        }
    }
    // Index 2: 1.28 + 0.6 s; index 3: 0.3 s later (within a step).
    EXPECT_NEAR(landed[0], 1.88f, kStep);
    EXPECT_NEAR(landed[1], 2.18f, kStep);
    EXPECT_EQ(regiment->GetArrival(0)->GetState(), uint32_t(UnitArrival::STATE_PLACED));
    EXPECT_NE(log.find("landed"), std::string::npos);
}

// The aircraft stands over the group's first unit and faces the point 300
// away: along the column from its last unit to its first, or for a single
// unit in the direction the random generator draws (its old state's upper
// 16 bits as a fraction of the full turn). While the squad may not move, it
// waits.
TEST_F(ArrivalTest, AircraftComesInAlongTheColumnOrFromARandomSide)
{
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        regiment->BeginArrival();
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(regiment->BuyUnit(UNIT_TANK_A));
        const int first = regiment->GetUnitCount() - count;
        regiment->DisableMovement();
        regiment->CommitArrival();
        UnitArrival* arrival = regiment->GetArrival(regiment->GetArrivalCount() - 1);
        Step();
        EXPECT_EQ(arrival->GetState(), uint32_t(UnitArrival::STATE_STARTED));
        regiment->EnableMovement();

        gRandomGenerator.SetState(0x9E3779B9u);
        AdvanceClocks(0.0f);
        regiment->Update();
        EXPECT_EQ(arrival->GetState(), uint32_t(UnitArrival::STATE_PLACED));
        const Vector eye = regiment->GetSquadUnit(first)->GetEntity()->GetGlobalPosition();
        Vector direction;
        if (count == 1) {
            const double angle = double(0x9E3779B9u >> 16) / 65536.0 * 2.0 * M_PI;
            direction = Vector(float(std::sin(angle)), 0, float(std::cos(angle)), 0);
        } else {
            const Vector last = regiment->GetSquadUnit(first + 1)->GetEntity()->GetGlobalPosition();
            direction = eye - last;
            direction.w = 0.0f;
            direction.Normalize();
        }
        const Vector expected = eye + direction * 300.0f;
        EXPECT_NEAR(arrival->GetApproachPoint().x, expected.x, 0.01f);
        EXPECT_NEAR(arrival->GetApproachPoint().z, expected.z, 0.01f);
        EXPECT_NEAR(arrival->GetEye().z, eye.z, 0.01f);
    }
}

}  // namespace
