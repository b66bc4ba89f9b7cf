// Drops on the cooked demo pickups: the free drop's and the carried drop's
// timings through their states, what collecting each pickup type grants,
// and a drop read back from a checkpoint in each state.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitFactory.h"

#include "scene/Entity.h"

#include <vector>

using namespace battletest;

namespace {

// Adds a polling helper to the battle fixture. It looks at the drop at index 0, so the tests reset
// the factory or keep a single drop alive before they call it.
class DropTest : public BattleFixture {
protected:
    // Steps until the first drop reaches the state; the seconds it took (-1: never within limit).
    float SecondsUntil(uint32_t state, float limit)
    {
        // The result comes from the gameplay clock and starts afresh at each call, so two calls in
        // a row time two consecutive phases.
        const int64_t start = BattleClock::GameplayNow();
        // The state is tested before the step: a drop already there answers 0, and a state first
        // reached by the last step counts as not reached.
        for (int i = 0; i < int(limit / kStep); ++i) {
            Drop* drop = gUnitFactory->GetDrop(0);
            if (drop && drop->GetState() == state)
                return BattleClock::Seconds(BattleClock::GameplayNow() - start);
            Step();
        }
        return -1.0f;
    }
};

TEST_F(DropTest, AFreeDropShowsItsAircraftAtTheNextStepAndLandsAfterItsDelayAndOnePointFortyNineSeconds)
{
    // Two delays show that the wait follows the delay while the flight after it does not.
    const struct {
        float delay;
    } cases[] = {{0.0f}, {1.0f}};
    for (const auto& c : cases) {
        // Clears the previous case's landed drop, so index 0 is the new one.
        gUnitFactory->Reset(false);
        gUnitFactory->CreateDrop(ABILITY_BOOST, Vector(0, 0, 0, 1), c.delay, -1);
        ASSERT_EQ(gUnitFactory->GetDropCount(), 1);
        EXPECT_EQ(gUnitFactory->GetDrop(0)->GetState(), uint32_t(DROPSTATE_WAITING));
        const float delivering = SecondsUntil(DROPSTATE_DELIVERING, 5.0f);
        // One step leads from waiting to delivery and one more to delivering, hence the two steps
        // on top of the delay. With delay 1 the answer may lie between one and three steps past 1
        // s; a timeout's -1 fails here as well.
        EXPECT_NEAR(delivering, c.delay + 2 * kStep, kStep + 1e-3f) << "delay " << c.delay;
        EXPECT_EQ(gUnitFactory->GetDrop(0)->GetPickupEntity(), nullptr);
        // Timed from the moment delivering was seen, so the delay is not part of the 1.49 s.
        const float landed = SecondsUntil(DROPSTATE_LANDED, 5.0f);
        EXPECT_NEAR(landed, 1.49f, kStep + 1e-3f) << "delay " << c.delay;
        ASSERT_NE(gUnitFactory->GetDrop(0)->GetPickupEntity(), nullptr);
    }
}

TEST_F(DropTest, ACarriedDropAppearsAtOnceAndFollowsItsCarrier)
{
    TestUnit* carrier = PlaceUnit(UNIT_SUPPLY, Vector(4, 0, 4, 1), 1.0f, "Supply");
    ASSERT_NE(carrier, nullptr);
    Drop* drop = gUnitFactory->CreateUnitDrop(ABILITY_SMOKE, Vector(4, 0, 4, 1), carrier);
    ASSERT_NE(drop, nullptr);
    // A carried drop starts in delivering, skipping waiting and delivery, and needs one step to
    // land instead of 1.49 s.
    EXPECT_EQ(drop->GetState(), uint32_t(DROPSTATE_DELIVERING));
    Step();
    EXPECT_EQ(drop->GetState(), uint32_t(DROPSTATE_LANDED));
    ASSERT_NE(drop->GetPickupEntity(), nullptr);
    Matrix moved = Matrix::ONE;
    // Row 3 of the matrix holds the position. Checking x on the drop and z on its pickup entity
    // shows that one call moves both.
    moved.v[3] = Vector(9, 5, 9, 1);
    drop->SetLocation(moved);
    EXPECT_FLOAT_EQ(drop->GetPosition().x, 9.0f);
    EXPECT_FLOAT_EQ(drop->GetPickupEntity()->GetGlobalPosition().z, 9.0f);
}

TEST_F(DropTest, CollectingEachPickupTypeGrantsOneUseOfItsAbilityEmpIncluded)
{
    for (int type = 0; type < Drop::kPickupTypeCount; ++type) {
        gUnitFactory->Reset(false);
        // The type doubles as the ability's index. A null carrier is accepted, and the drop still
        // lands after one step.
        gUnitFactory->CreateUnitDrop(type, Vector(0, 0, 0, 1), nullptr);
        Step();
        ASSERT_EQ(gUnitFactory->GetDrop(0)->GetState(), uint32_t(DROPSTATE_LANDED)) << type;
        // The grant is checked as a difference, so the test does not depend on what the session
        // already holds.
        const uint32_t before = gGameSession->GetAbilityCount(type);
        // The point is about 1.41 from the drop, well inside the radius of 18.
        ASSERT_TRUE(gUnitFactory->CollectDropNear(Vector(1, 0, 1, 1), 18.0f)) << type;
        // Collecting is a state of its own: the steps finish the drop, grant the use and take it
        // off the list.
        Steps(2);
        EXPECT_EQ(gGameSession->GetAbilityCount(type), before + 1) << kAbilityKindNames[type];
        EXPECT_EQ(gUnitFactory->GetDropCount(), 0) << type;
    }
    EXPECT_NE(log.find("drop"), std::string::npos);
}

TEST_F(DropTest, ADropReadFromACheckpointGoesOnFromItsSavedState)
{
    const struct {
        uint32_t saved;
        uint32_t afterRefresh;  // RefreshVisuals: states 2 and 3 land at once
        bool hasPickup;
        uint32_t afterOneStep;  // a read drop is due at once
    } cases[] = {
        {DROPSTATE_WAITING, DROPSTATE_WAITING, false, DROPSTATE_DELIVERY},
        {DROPSTATE_DELIVERY, DROPSTATE_DELIVERY, false, DROPSTATE_DELIVERING},
        {DROPSTATE_DELIVERING, DROPSTATE_LANDED, true, DROPSTATE_LANDED},
        {DROPSTATE_LANDED, DROPSTATE_LANDED, true, DROPSTATE_LANDED},
        {DROPSTATE_COLLECTING, DROPSTATE_COLLECTING, false, DROPSTATE_FINISHED},
    };
    for (const auto& c : cases) {
        gUnitFactory->Reset(false);
        // The 30 s delay would hold a fresh drop in waiting, yet the first row expects delivery
        // after one step: the wait is not resumed after a load.
        gUnitFactory->CreateDrop(ABILITY_REPAIR, Vector(3, 0, -2, 1), 30.0f, -1);
        // Forces the state directly, so no row depends on the timings tested above.
        gUnitFactory->GetDrop(0)->SetState(c.saved);
        // The call without a buffer returns the size needed; the second call writes the bytes.
        std::vector<uint8_t> payload(gUnitFactory->SerializeToBuffer(nullptr, 0));
        gUnitFactory->SerializeToBuffer(payload.data(), 0);
        // Empties the factory, so whatever is found afterwards came from the payload.
        gUnitFactory->Reset(false);
        ASSERT_TRUE(gUnitFactory->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
        gUnitFactory->RefreshAfterLoad();
        ASSERT_EQ(gUnitFactory->GetDropCount(), 1);
        Drop* drop = gUnitFactory->GetDrop(0);
        EXPECT_EQ(drop->GetState(), c.afterRefresh) << "saved in " << c.saved;
        EXPECT_EQ(drop->GetPickupEntity() != nullptr, c.hasPickup) << "saved in " << c.saved;
        EXPECT_FLOAT_EQ(drop->GetPosition().x, 3.0f);
        EXPECT_EQ(drop->GetType(), uint32_t(ABILITY_REPAIR));
        Step();
        // A finished drop may already be off the list after this step; the state is compared while
        // the drop is still there.
        if (Drop* after = gUnitFactory->GetDrop(0)) {
            EXPECT_EQ(after->GetState(), c.afterOneStep) << "saved in " << c.saved;
        }
    }
}

}  // namespace
