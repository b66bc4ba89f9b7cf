/*
 * Gives squad tests a battlefield with a road graph they lay themselves. Flags hang under the
 * current graph entity, roads link them, and the path is then built from the scene, so that build
 * comes after the last road. Driving advances the clocks and then moves the squad, which works out
 * its own distance from the elapsed time.
 */
#include "RegimentTestSupport.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"

#include "scene/EntityManager.h"

#include <algorithm>

namespace regimenttest {

void RegimentFixture::SetUp()
{
    BattleFixture::SetUp();
    // A skipped base set-up leaves path, regiment and graph unset, which is why the tear-down
    // tests regiment before resetting it.
    if (IsSkipped())
        return;
    path = std::make_unique<VKTPathV2>();
    regiment = std::make_unique<Regiment>(*path);
    squadHost.squad = regiment.get();
    SetBattleHost(&squadHost);
    graph_ = gEntityManager.CreateEntityInGame("Graph/Road", nullptr);
    ASSERT_NE(graph_, nullptr);
}

void RegimentFixture::TearDown()
{
    if (regiment)
        regiment->Reset();
    BattleFixture::TearDown();
    // The regiment was built on a reference to the path, so it is destroyed first.
    regiment.reset();
    path.reset();
}

FlagEntity* RegimentFixture::Flag(float x, float z, int facing)
{
    const Vector forward = PathDirectionVector(facing);
    Matrix location = Matrix::ONE;
    // The side axis is forward turned a quarter: forward (0, 0, 1) gives (1, 0, 0), an unrotated
    // flag.
    location.v[0] = Vector(forward.z, 0, -forward.x, 0);
    location.v[2] = forward;
    location.v[3] = Vector(x, 0, z, 1);
    auto* flag = dynamic_cast<FlagEntity*>(gEntityManager.CreateEntityInGame("Graph/GraphNode", graph_, location));
    EXPECT_NE(flag, nullptr);
    return flag;
}

void RegimentFixture::Road(FlagEntity* from, FlagEntity* to)
{
    from->AddConnection(to);
    from->RecalculateConnections();
}

void RegimentFixture::BuildPath()
{
    regiment->ClearRoute();
    path->BuildFromScene(false);
}

void RegimentFixture::ClearRoads()
{
    regiment->ClearRoute();
    path->Clear(false);
    graph_->DeleteMe();
    graph_ = gEntityManager.CreateEntityInGame("Graph/Road", nullptr);
}

PathJunction* RegimentFixture::Junction(float x, float z)
{
    for (int i = 0; i < path->GetJunctionCount(); ++i) {
        PathJunction* junction = path->GetJunction(i);
        // Exact comparison, so pass the very coordinates given to the flag.
        if (junction->position.x == x && junction->position.z == z)
            return junction;
    }
    ADD_FAILURE() << "no junction at " << x << ", " << z;
    return nullptr;
}

float RegimentFixture::SquadSpeed() const
{
    return gUnitsConfig->GetRegimentParams().squadSpeed;
}

void RegimentFixture::Drive(float distance)
{
    AdvanceClocks(distance / SquadSpeed());
    regiment->Move();
}

void RegimentFixture::DriveInSteps(float distance, float piece)
{
    while (distance > 0.0f) {
        // 10 in pieces of 4 drives 4, 4 and 2; piece must be positive or the loop never ends.
        const float step = std::min(distance, piece);
        Drive(step);
        distance -= step;
    }
}

void RegimentFixture::StepUnits(float seconds)
{
    // Rounds to the nearest step count, so a quotient just under a whole number loses no step.
    for (int i = 0; i < int(seconds / kStep + 0.5f); ++i) {
        AdvanceClocks(kStep);
        for (int u = 0; u < regiment->GetUnitCount(); ++u)
            regiment->GetSquadUnit(u)->Update();
    }
}

void RegimentFixture::SetResources(uint32_t amount)
{
    gGameSession->SpendResources(gGameSession->GetResources());
    gGameSession->AddResources(amount, false);
}

}  // namespace regimenttest
