#pragma once
// The squad's fixture: the battlefield of the gameplay tests (the demo's
// cooked templates and rules, logic steps driven by hand) with a road graph
// of the demo's road templates built flag by flag, the road path over it and
// a Regiment installed as the battle's squad.

#include "BattleTestSupport.h"

#include "game/path/VKTPathV2.h"
#include "game/regiment/Regiment.h"

#include "scene/roads/FlagEntity.h"

#include <memory>

namespace regimenttest {

// The battle host with the Regiment as its squad.
class SquadHost : public battletest::RecordingHost {
public:
    BattleSquad* squad = nullptr;
    BattleSquad* GetSquad() override { return squad; }
};

class RegimentFixture : public battletest::BattleFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A flag of the road graph at (x, 0, z) facing a quadrant (a junction
    // selects the exit it faces, or the next one round).
    FlagEntity* Flag(float x, float z, int facing = PATHDIR_PLUS_Z);
    // A one-way road.
    void Road(FlagEntity* from, FlagEntity* to);
    // The road path built from the graph; the squad's route is cleared.
    void BuildPath();
    // The road graph emptied (a new one is made), the path cleared.
    void ClearRoads();
    PathJunction* Junction(float x, float z);

    // The squad drives the distance in one movement step (0: only the placement).
    void Drive(float distance);
    // The distance in movement steps of at most `piece`.
    void DriveInSteps(float distance, float piece);
    // The units' own steps for the seconds, the squad standing still.
    void StepUnits(float seconds);
    float SquadSpeed() const;
    void SetResources(uint32_t amount);

    SquadHost squadHost;
    std::unique_ptr<VKTPathV2> path;
    std::unique_ptr<Regiment> regiment;

private:
    Entity* graph_ = nullptr;
};

}  // namespace regimenttest
