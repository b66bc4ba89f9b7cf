// Road movers: legs taken in turn at forks, the way back from a flag that has
// nothing else, a fresh start after a dead end, the pose on the leg, and the
// drive from the scheduled call with the game clock's steps.

#include "RoadTestSupport.h"

#include "scene/roads/RoadMoverEntity.h"
#include "scene/roads/RoadMoverTemplate.h"
#include "scene/services/EntityClocks.h"

namespace roadtest {
namespace {

using scenetest::VectorNear;

// A road with a fork at B, the graph 10 units along z:
//
//   A --4--> B --3--> C        A -> B one way, B -> C one way (C a dead end),
//            |                 B <-> D two way
//            4
//            D
class RoadMoverTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        Matrix location;
        location.LoadTranslation(0, 0, 10);
        GraphEntity* graph = MakeGraph(location);
        a_ = MakeFlag(graph, Vector(0, 0, 0, 1), "A");
        b_ = MakeFlag(graph, Vector(4, 0, 0, 1), "B");
        c_ = MakeFlag(graph, Vector(4, 0, 3, 1), "C");
        d_ = MakeFlag(graph, Vector(4, 0, -4, 1), "D");
        Join(a_, b_);
        Join(b_, c_);
        Join(b_, d_);
        Join(d_, b_);
        moverTemplate_ = Hold(new RoadMoverTemplate);
        moverTemplate_->SetSpeed(2.0f);
        mover_ = static_cast<RoadMoverEntity*>(MakeFrom(moverTemplate_, nullptr, "Mover"));
        mover_->SetStartFlag(a_);
    }

    FlagEntity* a_ = nullptr;
    FlagEntity* b_ = nullptr;
    FlagEntity* c_ = nullptr;
    FlagEntity* d_ = nullptr;
    RoadMoverTemplate* moverTemplate_ = nullptr;
    RoadMoverEntity* mover_ = nullptr;
};

TEST_F(RoadMoverTest, DrivesTheForkInTurnGoesBackFromEndsAndStartsAgainAfterDeadEnds)
{
    struct Step {
        float seconds;  // at speed 2
        FlagEntity* from;
        FlagEntity* to;
        float distance;
    };
    const Step steps[] = {
        {1.0f, a_, b_, 2.0f},  // 2 along A -> B
        {2.0f, b_, c_, 2.0f},  // 6: past B (4), the fork's first turn
        {1.0f, a_, b_, 0.0f},  // 8: past C, a dead end: back to the start
        {3.0f, b_, d_, 2.0f},  // 6: the fork's second turn
        {2.0f, d_, b_, 2.0f},  // 6 on B -> D (4): D leads only back
        {1.5f, b_, c_, 1.0f},  // 5 on D -> B (4): on from B, not back to D
    };
    ASSERT_TRUE(mover_->Restart());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.distance);
        mover_->Drive(step.seconds);
        EXPECT_EQ(mover_->GetLegStart(), step.from) << mover_->GetLegStart()->GetName();
        EXPECT_EQ(mover_->GetLegEnd(), step.to) << mover_->GetLegEnd()->GetName();
        EXPECT_NEAR(mover_->GetDistanceOnLeg(), step.distance, 1e-4f);
    }
}

TEST_F(RoadMoverTest, TakesTheLegsWorldPoseFacingTheWayItDrives)
{
    ASSERT_TRUE(mover_->Restart());
    mover_->Drive(1.0f);
    // 2 along A -> B in the graph's space, which is 10 along z in the world.
    EXPECT_TRUE(VectorNear(mover_->GetGlobalPosition(), Vector(2, 0, 10, 1)));
    const Matrix& pose = mover_->GetGlobalLocationMatrix();
    EXPECT_TRUE(VectorNear(Vector(pose.v[2].x, pose.v[2].y, pose.v[2].z, 0), Vector(1, 0, 0, 0)));
    // The child rides along.
    Entity* rider = Make(mover_, "Rider");
    rider->SetLocalPosition(Vector(0, 1, 0, 1));
    mover_->Drive(0.5f);
    EXPECT_TRUE(VectorNear(rider->GetGlobalPosition(), Vector(3, 1, 10, 1)));
}

TEST_F(RoadMoverTest, WithoutAStartFlagOrLegItStaysPut)
{
    mover_->SetStartFlag(c_);  // C has no leg
    EXPECT_FALSE(mover_->Restart());
    mover_->SetStartFlag(nullptr);
    EXPECT_FALSE(mover_->Restart());
    mover_->Drive(1.0f);
    EXPECT_TRUE(VectorNear(mover_->GetGlobalPosition(), Vector(0, 0, 0, 1)));
}

// The game clock as a test sets it.
class SetClock : public EntityClockSource {
public:
    Time GetClockTime(EntityClockKind) override { return now; }
    Time now;
};

TEST_F(RoadMoverTest, TheDriveCallbackMovesByTheGameTimeSinceTheLastOneCutAtAQuarterSecond)
{
    SetClock clock;
    SetEntityClockSource(&clock);
    ASSERT_TRUE(mover_->Restart());
    clock.now = Time::FromSeconds(3.0);
    mover_->OnScheduledCallback(RoadMoverEntity::kDriveCallback);  // the first call only starts the clock
    EXPECT_FLOAT_EQ(mover_->GetDistanceOnLeg(), 0.0f);
    clock.now = Time::FromSeconds(3.2);
    mover_->OnScheduledCallback(RoadMoverEntity::kDriveCallback);
    EXPECT_NEAR(mover_->GetDistanceOnLeg(), 0.4f, 1e-4f);
    clock.now = Time::FromSeconds(13.2);  // a stall of 10 s drives a quarter second
    mover_->OnScheduledCallback(RoadMoverEntity::kDriveCallback);
    EXPECT_NEAR(mover_->GetDistanceOnLeg(), 0.9f, 1e-4f);
    clock.now = Time::FromSeconds(13.0);  // a clock that went back drives nothing
    mover_->OnScheduledCallback(RoadMoverEntity::kDriveCallback);
    EXPECT_NEAR(mover_->GetDistanceOnLeg(), 0.9f, 1e-4f);
    SetEntityClockSource(nullptr);
}

}  // namespace
}  // namespace roadtest
