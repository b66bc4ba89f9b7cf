// The transporter on a straight leg of the demo's road templates
// ("TransporterSpeed" 5): the ways it refuses, its flight that stops at the
// end of its way however long the frame, its arrival (a way of length 0 at
// once), and the towers it marks as hazards until it is 40 past them.

#include "RegimentTestSupport.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/regiment/TransporterUnit.h"

#include "scene/EntityManager.h"

#include <cmath>

using regimenttest::RegimentFixture;

namespace {

class TransporterTest : public RegimentFixture {
protected:
    void SetUp() override
    {
        RegimentFixture::SetUp();
        if (IsSkipped())
            return;
        transporter = TransporterUnit::Create();
        ASSERT_NE(transporter, nullptr);
        held.Set(transporter);
    }
    // The leg from (0, 0) north to (0, length).
    FlagEntity* Way(float length)
    {
        FlagEntity* start = Flag(0, 0);
        Road(start, Flag(0, length));
        return start;
    }
    void Fly(float seconds)
    {
        AdvanceClocks(seconds);
        transporter->Update();
    }

    TransporterUnit* transporter = nullptr;
    SafePointer<GameEntity> held;
};

TEST_F(TransporterTest, RefusesAWayThatIsNotALegOfAFlag)
{
    FlagEntity* start = Way(100.0f);
    ASSERT_TRUE(transporter->SetPath(start));
    EXPECT_FLOAT_EQ(transporter->GetFullPathDistance(), 100.0f);
    EXPECT_NE(transporter->GetEndFlag(), nullptr);

    EXPECT_FALSE(transporter->SetPath(Flag(50, 50)));
    EXPECT_TRUE(console.Contains("has no road leaving it"));
    EXPECT_FALSE(transporter->SetPath(transporter->GetEntity()));
    EXPECT_FALSE(transporter->SetPath(nullptr));
    EXPECT_EQ(transporter->GetStartFlag(), start);
    EXPECT_FLOAT_EQ(transporter->GetFullPathDistance(), 100.0f);
}

// Standing still until started (its flight animation runs all the same);
// then 5 a second, never past the end of its way, however long the frame.
TEST_F(TransporterTest, FliesToTheEndOfItsWayAndArrives)
{
    ASSERT_TRUE(transporter->SetPath(Way(100.0f)));
    transporter->ResetOnPath();
    Fly(2.0f);
    EXPECT_FLOAT_EQ(transporter->GetDistanceComplete(), 0.0f);
    EXPECT_FALSE(transporter->HasArrived());

    transporter->SetActive(true);
    Fly(2.0f);
    EXPECT_FLOAT_EQ(transporter->GetDistanceComplete(), 10.0f);
    EXPECT_NEAR(transporter->GetEntity()->GetGlobalPosition().z, 10.0f, 0.01f);
    EXPECT_FALSE(transporter->HasArrived());
    Fly(1000.0f);
    EXPECT_FLOAT_EQ(transporter->GetDistanceComplete(), 100.0f);
    EXPECT_TRUE(transporter->HasArrived());
    EXPECT_FLOAT_EQ(transporter->GetProgress(), 1.0f);
    EXPECT_NE(log.find("transporter arrived"), std::string::npos);

    transporter->ResetOnPath();
    EXPECT_FALSE(transporter->IsActive());
    EXPECT_FALSE(transporter->HasArrived());
    EXPECT_NEAR(transporter->GetEntity()->GetGlobalPosition().z, 0.0f, 0.01f);
}

// Arrival is "covered at least the whole way": a way of length 0 has been
// covered at once; without a way nothing has been.
TEST_F(TransporterTest, AWayOfLengthZeroCountsAsArrived)
{
    EXPECT_FALSE(transporter->HasArrived());
    EXPECT_FLOAT_EQ(transporter->GetProgress(), 0.0f);
    FlagEntity* start = Flag(10, 10);
    Road(start, Flag(10, 10));
    ASSERT_TRUE(transporter->SetPath(start));
    transporter->ResetOnPath();
    EXPECT_TRUE(transporter->HasArrived());
    EXPECT_FLOAT_EQ(transporter->GetProgress(), 1.0f);
}

// Towers whose range (its square widened by 10%) reaches the way are
// hazards, the harmless types never; each is marked until the transporter
// is 40 past the way's point nearest to it, and goes at the next check of
// the once-a-second clock.
TEST_F(TransporterTest, MarksTheTowersThatThreatenTheRestOfItsWay)
{
    ASSERT_TRUE(transporter->SetPath(Way(200.0f)));
    transporter->ResetOnPath();
    const float range = gTowersConfig->GetEntryParams(TOWER_C)->range;
    const float border = std::sqrt(1.1f) * range;
    Tower* inside = PlaceTower(TOWER_C, Vector(border * 0.99f, 0, 50, 1), "inside");
    Tower* outside = PlaceTower(TOWER_C, Vector(-border * 1.01f, 0, 50, 1), "outside");
    PlaceTower(TOWER_SCORCHER, Vector(1, 0, 20, 1), "harmless");
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);

    transporter->SetActive(true);
    ASSERT_EQ(transporter->GetHazardCount(), 1);
    EXPECT_EQ(transporter->GetHazard(0), inside);
    EXPECT_NEAR(transporter->GetHazardClearDistance(0), 90.0f, 0.01f);
    EXPECT_EQ(transporter->GetHazzardCount(), 1u);

    // 17 s at 5: 85 covered, still marked; past 90 the next check clears it.
    for (int i = 0; i < 17 * 15; ++i)
        Fly(kStep);
    EXPECT_EQ(transporter->GetHazzardCount(), 1u);
    for (int i = 0; i < 2 * 15; ++i)
        Fly(kStep);
    EXPECT_EQ(transporter->GetHazzardCount(), 0u);
    EXPECT_EQ(transporter->GetHazardCount(), 0);

    // A tower destroyed while listed is dropped at the next check.
    transporter->ResetOnPath();
    transporter->SetActive(true);
    ASSERT_EQ(transporter->GetHazardCount(), 1);
    inside->GetEntity()->DeleteMe();
    transporter->UpdateHazards();
    EXPECT_EQ(transporter->GetHazardCount(), 0);
}

// Escort objects hold at the progress of the way's point nearest to them
// and stay active until the transporter reaches it; each pass is logged
// once. A given threshold is clamped into 0-1; without a way or an entity
// the attachment is refused.
TEST_F(TransporterTest, EscortObjectsStayActiveUntilItIsPastThem)
{
    Entity* crane = Flag(8, 25);
    crane->SetName("Crane");
    EXPECT_FALSE(transporter->AttachEscortObject(crane)) << "no way yet";
    EXPECT_TRUE(console.Contains("escort object Crane refused"));
    ASSERT_TRUE(transporter->SetPath(Way(100.0f)));
    transporter->ResetOnPath();
    EXPECT_FALSE(transporter->AttachEscortObject(nullptr));
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 0);

    Entity* quay = Flag(-8, 75);
    quay->SetName("Quay");
    ASSERT_TRUE(transporter->AttachEscortObject(crane));
    ASSERT_TRUE(transporter->AttachEscortObject(quay));
    transporter->AttachEscortObject("Beyond", 3.0f);
    transporter->AttachEscortObject("Behind", -1.0f);
    EXPECT_NE(log.find("transporter escort Crane at 0.25"), std::string::npos) << log;
    EXPECT_NE(log.find("transporter escort Beyond at 1.00"), std::string::npos);
    EXPECT_NE(log.find("transporter escort Behind at 0.00"), std::string::npos);
    EXPECT_EQ(transporter->GetEscortObjectCount(), 4);
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 3) << "the one behind its start is passed";

    // 5 a second: 20 covered after 4 s, 30 after 6 s, the quay at 75 after 15 s.
    transporter->SetActive(true);
    for (int i = 0; i < 4 * 15; ++i)
        Fly(kStep);
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 3);
    for (int i = 0; i < 2 * 15; ++i)
        Fly(kStep);
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 2);
    EXPECT_NE(log.find("transporter past escort Crane at 0.25"), std::string::npos);
    for (int i = 0; i < 10 * 15; ++i)
        Fly(kStep);
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 1) << "only the one at the way's end is ahead";
    Fly(1000.0f);
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 0);
    EXPECT_EQ(log.find("past escort Crane"), log.rfind("past escort Crane")) << "one pass, one line";

    // Back at the start, every one ahead is active again; none once cleared.
    transporter->ResetOnPath();
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 3);
    transporter->ClearEscortObjects();
    EXPECT_EQ(transporter->CountActiveEscortObjects(), 0);
}

}  // namespace
