// The road path on small fixtures of flags and legs: which flags become
// junctions and connectors, the facing rule of a junction, switching a
// junction (refused under a modal pause and where nothing can switch),
// reversing the loop the route runs round, the route correction after a
// road is closed, the checkpoint round trip and its refusals, and the
// ribbon's geometry (vertex counts, trims, arcs and gaps) without GL.

#include "engine/scene/roads/RoadTestSupport.h"

#include "game/path/VKTPathV2.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using roadtest::RoadTest;

class PathTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        graphTemplate_->SetLuaClass(VKTPathV2::kGraphScriptClass);
        graph_ = MakeGraph();
    }

    // A flag facing one of the four quadrants.
    FlagEntity* Flag(const char* name, float x, float z, int facing = PATHDIR_PLUS_Z)
    {
        FlagEntity* flag = MakeFlag(graph_, Vector(x, 0, z, 1), name);
        const Vector forward = PathDirectionVector(facing);
        Matrix m = Matrix::ONE;
        m.v[0] = Vector(forward.z, 0, -forward.x, 0);
        m.v[1] = Vector(0, 1, 0, 0);
        m.v[2] = forward;
        m.v[3] = Vector(x, 0, z, 1);
        flag->SetLocalLocationMatrix(m);
        return flag;
    }
    void TwoWay(FlagEntity* a, FlagEntity* b)
    {
        Join(a, b);
        Join(b, a);
    }
    PathJunction* JunctionAt(float x, float z)
    {
        for (int i = 0; i < path_.GetJunctionCount(); ++i) {
            PathJunction* j = path_.GetJunction(i);
            if (j->position.x == x && j->position.z == z)
                return j;
        }
        return nullptr;
    }

    // The loop fixture. J0 (0, -40) is where the squad drives in heading +Z;
    // it also has dead ends west and east. J1 (0, 0) faces +X into the loop
    // J1 - K1 (40, 0) - K2 (40, 40) - K3 (0, 40) - J1; K2 is a junction
    // (facing -X, along the loop) with a spur to D (80, 40).
    void BuildLoop()
    {
        FlagEntity* j0 = Flag("J0", 0, -40);
        FlagEntity* w = Flag("W", -40, -40);
        FlagEntity* e = Flag("E", 40, -40);
        FlagEntity* j1 = Flag("J1", 0, 0, PATHDIR_PLUS_X);
        FlagEntity* k1 = Flag("K1", 40, 0);
        FlagEntity* k2 = Flag("K2", 40, 40, PATHDIR_MINUS_X);
        FlagEntity* k3 = Flag("K3", 0, 40);
        FlagEntity* d = Flag("D", 80, 40);
        TwoWay(j0, w);
        TwoWay(j0, e);
        TwoWay(j0, j1);
        TwoWay(j1, k1);
        TwoWay(k1, k2);
        TwoWay(k2, k3);
        TwoWay(k3, j1);
        TwoWay(k2, d);
        path_.BuildFromScene(false);
        j0_ = JunctionAt(0, -40);
        j1_ = JunctionAt(0, 0);
        k2_ = JunctionAt(40, 40);
        const Vector start(0, 0, -60, 1);
        path_.SetRoute(&start, nullptr, j0_, PATHDIR_PLUS_Z, PATHVIEW_TACTICAL);
    }

    // The route as the junction positions it passes, until it repeats.
    std::string Junctions()
    {
        std::string out;
        std::vector<const PathElement*> seen;
        for (PathElement* e = path_.GetNextRouteElement(); e; e = e->GetNext()) {
            bool again = false;
            for (const PathElement* s : seen)
                again = again || s == e;
            if (e->IsJunction())
                out += "(" + std::to_string(int(e->position.x)) + "," + std::to_string(int(e->position.z)) + ")";
            if (again)
                break;
            seen.push_back(e);
        }
        return out;
    }

    GraphEntity* graph_ = nullptr;
    VKTPathV2 path_;
    PathJunction* j0_ = nullptr;
    PathJunction* j1_ = nullptr;
    PathJunction* k2_ = nullptr;
};

TEST(PathDirections, QuadrantsRoundToTheNearestAndReverse)
{
    EXPECT_EQ(PATHDIR_PLUS_Z, PathQuadrantOf(0.0f, 1.0f));
    EXPECT_EQ(PATHDIR_PLUS_X, PathQuadrantOf(1.0f, 0.2f));
    EXPECT_EQ(PATHDIR_MINUS_Z, PathQuadrantOf(0.3f, -1.0f));
    EXPECT_EQ(PATHDIR_MINUS_X, PathQuadrantOf(-1.0f, -0.1f));
    EXPECT_EQ(PATHDIR_MINUS_Z, ReversePathDirection(PATHDIR_PLUS_Z));
    EXPECT_EQ(PATHDIR_PLUS_X, ReversePathDirection(PATHDIR_MINUS_X));
}

// Which flags become junctions and connectors, and the twins of a two-way road.
TEST_F(PathTest, FlagsAreClassifiedByTheirRoads)
{
    struct Case {
        const char* name;
        std::function<void()> build;
        int junctions;
        int connectors;
        int twinPairs;
    };
    const Case cases[] = {
        {"one-way chain: the middle flag is a connector",
         [this] {
             FlagEntity* a = Flag("A", 0, 0);
             FlagEntity* b = Flag("B", 0, 20);
             FlagEntity* c = Flag("C", 0, 40);
             Join(a, b);
             Join(b, c);
         },
         2, 1, 0},
        {"two-way chain: twin connectors on every flag",
         [this] {
             FlagEntity* a = Flag("A", 0, 0);
             FlagEntity* b = Flag("B", 0, 20);
             FlagEntity* c = Flag("C", 0, 40);
             TwoWay(a, b);
             TwoWay(b, c);
         },
         0, 4, 1},
        {"three roads meet: a junction and three dead ends",
         [this] {
             FlagEntity* j = Flag("J", 0, 0);
             TwoWay(j, Flag("E", 20, 0));
             TwoWay(j, Flag("S", 0, -20));
             TwoWay(j, Flag("W", -20, 0));
         },
         1, 3, 0},
        {"a flag with two roads in and a different one out is a junction",
         [this] {
             FlagEntity* a = Flag("A", -20, 0);
             FlagEntity* b = Flag("B", 0, -20);
             FlagEntity* m = Flag("M", 0, 0);
             FlagEntity* c = Flag("C", 20, 0);
             Join(a, m);
             Join(b, m);
             Join(m, c);
         },
         4, 0, 0},
        // (Last: the other graph's flag outlives the cases' deletions.)
        {"roads to a flag of a graph that is no road path count for nothing",
         [this] {
             GraphTemplate* plain = Hold(new GraphTemplate);
             auto* other = static_cast<GraphEntity*>(MakeFrom(plain));
             FlagEntity* x = MakeFlag(other, Vector(20, 0, 20, 1), "X");
             FlagEntity* a = Flag("A", 0, 0);
             FlagEntity* b = Flag("B", 0, 20);
             FlagEntity* c = Flag("C", 0, 40);
             Join(a, b);
             Join(b, c);
             TwoWay(b, x);
         },
         2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph_->DeleteChildren();
        c.build();
        path_.BuildFromScene(false);
        EXPECT_EQ(c.junctions, path_.GetJunctionCount());
        EXPECT_EQ(c.connectors, path_.GetConnectorCount());
        int pairs = 0;
        for (int i = 0; i < path_.GetConnectorCount(); ++i) {
            const PathConnector* connector = path_.GetConnector(i);
            const PathConnector* twin = connector ? path_.GetConnector(connector->twin) : nullptr;
            if (twin) {
                EXPECT_EQ(i, twin->twin);
                pairs += connector->twin > i ? 1 : 0;
            }
        }
        EXPECT_EQ(c.twinPairs, pairs);
    }
}

TEST_F(PathTest, JunctionSelectsItsFacingOrTheNextQuadrantWithARoad)
{
    FlagEntity* j = Flag("J", 0, 0, PATHDIR_PLUS_Z);
    TwoWay(j, Flag("E", 20, 0));
    TwoWay(j, Flag("S", 0, -20));
    TwoWay(j, Flag("W", -20, 0));
    path_.BuildFromScene(false);
    ASSERT_EQ(1, path_.GetJunctionCount());
    const PathJunction* junction = JunctionAt(0, 0);
    ASSERT_NE(nullptr, junction);
    // Facing +Z has no road: +X is the first one after it.
    EXPECT_EQ(PATHDIR_PLUS_X, junction->direction);
    EXPECT_EQ(3, junction->CountOutputs());
}

TEST_F(PathTest, LoopFixtureRouteAndNeighbours)
{
    BuildLoop();
    ASSERT_TRUE(j0_ && j1_ && k2_);
    EXPECT_EQ(3, path_.GetJunctionCount());
    EXPECT_EQ(j1_, j0_->neighbours[PATHDIR_PLUS_Z]);
    EXPECT_EQ(k2_, j1_->neighbours[PATHDIR_PLUS_X]);
    EXPECT_EQ(k2_, j1_->neighbours[PATHDIR_PLUS_Z]);
    // The dead end leads back to the junction itself: no neighbour.
    EXPECT_EQ(nullptr, k2_->neighbours[PATHDIR_PLUS_X]);
    EXPECT_EQ("(0,-40)(0,0)(40,40)(0,0)", Junctions());
    EXPECT_TRUE(path_.IsOnRoute(j1_));
    EXPECT_FALSE(path_.IsOnRoute(JunctionAt(99, 99)));
    EXPECT_EQ(path_.IndexOf(j1_), path_.FindNearestNodeIndex(&j1_->position));
}

TEST_F(PathTest, SwitchingReversesTheLoopTheRouteRunsRound)
{
    BuildLoop();
    ASSERT_TRUE(j1_ && j1_->switchable);
    const float distanceBefore = j1_->distance;
    EXPECT_TRUE(path_.SwitchJunctionNear(&j1_->position, VKTPathV2::kSwitchRadius));
    // J1 now enters the loop through K3, and K2 carries on towards K1 - a
    // plain turn of J1 alone would send the squad back from K2.
    EXPECT_EQ(PATHDIR_PLUS_Z, j1_->direction);
    EXPECT_EQ(PATHDIR_MINUS_Z, k2_->direction);
    EXPECT_EQ("(0,-40)(0,0)(40,40)(0,0)", Junctions());
    EXPECT_FLOAT_EQ(distanceBefore, path_.GetScroll());
    // Straight on from J0 now: its gaps add 20 in place of a quarter circle.
    EXPECT_NEAR(40.0f, j1_->distance, 1e-4f);
}

TEST_F(PathTest, SwitchingIsRefusedUnderAModalPauseAndWhereNothingCanSwitch)
{
    BuildLoop();
    int modal = 1;
    path_.SetModalPauseQuery([&modal] { return modal; });
    EXPECT_FALSE(path_.SwitchJunctionNear(&j1_->position, VKTPathV2::kSwitchRadius));
    EXPECT_EQ(PATHDIR_PLUS_X, j1_->direction);
    modal = 0;
    // J0 with its side roads closed has one usable exit: not switchable.
    ASSERT_TRUE(path_.SetExitOpen(path_.IndexOf(j0_), PATHDIR_PLUS_X, false));
    ASSERT_TRUE(path_.SetExitOpen(path_.IndexOf(j0_), PATHDIR_MINUS_X, false));
    path_.BuildMesh();
    EXPECT_FALSE(j0_->switchable);
    EXPECT_FALSE(path_.SwitchJunctionNear(&j0_->position, 5.0f));
    EXPECT_EQ(PATHDIR_PLUS_Z, j0_->direction);
    // Nothing within the radius.
    const Vector far(500, 0, 500, 1);
    EXPECT_FALSE(path_.SwitchJunctionNear(&far, VKTPathV2::kSwitchRadius));
    // Out-of-range exits and junctions are refused.
    EXPECT_FALSE(path_.SetExitOpen(-1, 0, false));
    EXPECT_FALSE(path_.SetExitOpen(path_.GetJunctionCount(), 0, false));
    EXPECT_FALSE(path_.SetExitOpen(0, 4, false));
    EXPECT_FALSE(path_.SetExitOpen(0, -1, false));
}

TEST_F(PathTest, ClosingTheSelectedRoadTurnsTheJunctionAtTheNextCorrection)
{
    BuildLoop();
    const int j1 = path_.IndexOf(j1_);
    const int k2 = path_.IndexOf(k2_);
    EXPECT_FALSE(path_.SetConnectionOpen(j1, j1, false));
    EXPECT_FALSE(path_.SetConnectionOpen(j1, 99, false));
    EXPECT_FALSE(path_.SetConnectionOpen(path_.IndexOf(j0_), k2, false));  // not neighbours
    ASSERT_TRUE(path_.SetConnectionOpen(j1, k2, false));
    EXPECT_EQ(0, j1_->open[PATHDIR_PLUS_X]);
    EXPECT_EQ(0, k2_->open[PATHDIR_MINUS_X]);
    const Vector start(0, 0, -60, 1);
    path_.SetRoute(&start, nullptr, j0_, PATHDIR_PLUS_Z, PATHVIEW_TACTICAL);
    EXPECT_EQ(PATHDIR_PLUS_Z, j1_->direction);
    // K2's way on was closed too: it takes the spur.
    EXPECT_EQ(PATHDIR_PLUS_X, k2_->direction);
}

TEST_F(PathTest, CheckpointRestoresSelectionsDistancesAndOpenFlags)
{
    BuildLoop();
    path_.SetExitOpen(path_.IndexOf(j0_), PATHDIR_MINUS_X, false);
    path_.SwitchJunctionNear(&j1_->position, VKTPathV2::kSwitchRadius);
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    ASSERT_TRUE(path_.SaveState(writer));
    ASSERT_TRUE(path_.WriteElementRef(writer, k2_));
    ASSERT_TRUE(path_.WriteElementRef(writer, path_.GetConnector(1)));
    ASSERT_TRUE(path_.WriteElementRef(writer, nullptr));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    writer.Discard();
    // Per junction: i32 selected, f32 distance, four open bytes.
    EXPECT_EQ(4u + 3u * 12u + 4u + 4u * uint32_t(path_.GetConnectorCount()) + 12u, uint32_t(bytes.size()));

    const float distance = j1_->distance;
    path_.BuildFromScene(false);
    j0_ = JunctionAt(0, -40);
    j1_ = JunctionAt(0, 0);
    k2_ = JunctionAt(40, 40);
    EXPECT_EQ(PATHDIR_PLUS_X, j1_->direction);
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(path_.LoadState(reader));
    EXPECT_EQ(PATHDIR_PLUS_Z, j1_->direction);
    EXPECT_EQ(PATHDIR_MINUS_Z, k2_->direction);
    EXPECT_FLOAT_EQ(distance, j1_->distance);
    EXPECT_EQ(0, j0_->open[PATHDIR_MINUS_X]);
    EXPECT_EQ(k2_, path_.ReadElementRef(reader));
    EXPECT_EQ(path_.GetConnector(1), path_.ReadElementRef(reader));
    EXPECT_EQ(nullptr, path_.ReadElementRef(reader));
    EXPECT_EQ(nullptr, path_.ReadElementRef(reader));  // past the end

    // A cut section changes nothing.
    j1_->direction = PATHDIR_PLUS_X;
    FileReader cut(new MemoryInputStream(bytes.data(), 20));
    EXPECT_FALSE(path_.LoadState(cut));
    EXPECT_EQ(PATHDIR_PLUS_X, j1_->direction);

    // A section of another scene's graph, or a cut one, changes nothing.
    graph_->DeleteChildren();
    FlagEntity* a = Flag("A", 0, 0);
    TwoWay(a, Flag("B", 0, 20));
    TwoWay(a, Flag("C", 20, 0));
    TwoWay(a, Flag("D", -20, 0));
    path_.BuildFromScene(false);
    const int before = path_.GetJunction(0)->direction;
    FileReader other(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(path_.LoadState(other));
    EXPECT_EQ(before, path_.GetJunction(0)->direction);
}

// --- the ribbon ----------------------------------------------------------------------------------------------

class RibbonTest : public PathTest {
protected:
    // A one-way road along the given flags; the squad starts at the first.
    void Road(const std::vector<Vector>& points, int viewMode)
    {
        std::vector<FlagEntity*> flags;
        // The last flag faces along the last leg, so the route ends without a turn.
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector& from = points[i > 0 ? i - 1 : 0];
            const int facing = i > 0 ? PathQuadrantOf(points[i].x - from.x, points[i].z - from.z) : PATHDIR_PLUS_Z;
            flags.push_back(Flag(("F" + std::to_string(i)).c_str(), points[i].x, points[i].z, facing));
        }
        for (size_t i = 0; i + 1 < flags.size(); ++i)
            Join(flags[i], flags[i + 1]);
        path_.BuildFromScene(false);
        PathElement* first = path_.FindNearestPathPoint(&points[0]);
        path_.SetRoute(&points[0], nullptr, first, first->direction, viewMode);
    }
};

TEST_F(RibbonTest, StraightRoadHasTwoVerticesPerSegmentAfterTheFirst)
{
    // F0 is a junction (no road in); the battle view draws no gaps.
    Road({Vector(0, 0, 0, 1), Vector(0, 0, 20, 1), Vector(0, 0, 40, 1), Vector(0, 0, 60, 1)}, PATHVIEW_BATTLE);
    EXPECT_EQ(4u + 2u + 2u, path_.GetStripVertices().size());
    EXPECT_FLOAT_EQ(60.0f, path_.GetRouteLength());
    EXPECT_FLOAT_EQ(60.0f, path_.GetStripVertices().back().u);
    EXPECT_TRUE(path_.GetArrowVertices().empty());
}

TEST_F(RibbonTest, RightAngleTurnAtAConnectorTrimsBothSidesAndAddsAnArc)
{
    Road({Vector(0, 0, 0, 1), Vector(0, 0, 40, 1), Vector(40, 0, 40, 1)}, PATHVIEW_BATTLE);
    const std::vector<PathVertex>& strip = path_.GetStripVertices();
    // Segment (4, cut by 11 at the corner), arc (32), segment (2).
    ASSERT_EQ(4u + 32u + 2u, strip.size());
    EXPECT_FLOAT_EQ(29.0f, strip[3].u);
    EXPECT_NEAR(29.0f + VKTPathV2::kArcLength, strip[35].u, 1e-3f);
    EXPECT_NEAR(80.0f - 22.0f + VKTPathV2::kArcLength, path_.GetRouteLength(), 1e-3f);
    // The arc ends where the second segment starts, on its middle line.
    EXPECT_NEAR(11.0f, 0.5f * (strip[34].x + strip[35].x), 1e-3f);
    EXPECT_NEAR(40.0f, 0.5f * (strip[34].z + strip[35].z), 1e-3f);
}

TEST_F(RibbonTest, TacticalViewLeavesGapsAndArrowsAtSwitchableJunctions)
{
    BuildLoop();
    // The tactical view: J0 and J1 can switch (K2 can too: it has its spur).
    int arrows = 0;
    for (int i = 0; i < path_.GetJunctionCount(); ++i)
        arrows += path_.GetJunction(i)->switchable ? 1 : 0;
    EXPECT_EQ(3, arrows);
    const std::vector<PathVertex>& quads = path_.GetArrowVertices();
    ASSERT_EQ(4u * 3u, quads.size());
    // J1's arrow (selected +X) is 16 x 16 and one unit above the junction.
    const PathVertex* j1Arrow = nullptr;
    for (size_t i = 0; i < quads.size(); i += 4)
        if (std::fabs(quads[i].x - 8.0f) < 1e-4f && std::fabs(quads[i].z - 8.0f) < 1e-4f)
            j1Arrow = &quads[i];
    ASSERT_NE(nullptr, j1Arrow);
    EXPECT_FLOAT_EQ(1.0f, j1Arrow->y);
    EXPECT_NEAR(16.0f, std::fabs(j1Arrow[0].z - j1Arrow[1].z), 1e-4f);
    // J0 to J1, turning at J1: both ends gapped by 10, a quarter circle's
    // length for the gap.
    EXPECT_FLOAT_EQ(0.0f, j0_->distance);
    EXPECT_NEAR(20.0f + VKTPathV2::kArcLength, j1_->distance, 1e-4f);

    // The battle view: no arrows, no gaps.
    const Vector start(0, 0, -60, 1);
    path_.SetRoute(&start, nullptr, j0_, PATHDIR_PLUS_Z, PATHVIEW_BATTLE);
    EXPECT_TRUE(path_.GetArrowVertices().empty());
    EXPECT_NEAR(29.0f + VKTPathV2::kArcLength, j1_->distance, 1e-4f);
}

TEST_F(RibbonTest, ScrollWrapsAfterTheRouteAndItsTail)
{
    Road({Vector(0, 0, 0, 1), Vector(0, 0, 30, 1)}, PATHVIEW_BATTLE);
    EXPECT_FLOAT_EQ(30.0f, path_.GetScroll());
    path_.SetScrollParams(10.0f, 1.0f);
    path_.UpdateScroll(0.5f);
    EXPECT_FLOAT_EQ(35.0f, path_.GetScroll());
    path_.UpdateScroll(0.6f);  // wraps at 30 + 10 x 1
    EXPECT_NEAR(1.0f, path_.GetScroll(), 1e-4f);
    path_.SetPathVisible(false);
    path_.UpdateScroll(0.5f);
    EXPECT_NEAR(1.0f, path_.GetScroll(), 1e-4f);
}

TEST_F(PathTest, EmptySceneGivesAnEmptyGraphAndRoute)
{
    path_.BuildFromScene(true);
    const Vector origin(0, 0, 0, 1);
    EXPECT_EQ(-1, path_.FindNearestNodeIndex(&origin));
    EXPECT_EQ(nullptr, path_.FindNearestPathPoint(&origin));
    path_.SetRoute(&origin, nullptr, nullptr, PATHDIR_PLUS_Z, PATHVIEW_TACTICAL);
    EXPECT_EQ(nullptr, path_.GetNextRouteElement());
    EXPECT_FALSE(path_.SwitchJunctionNear(&origin, 40.0f));
    EXPECT_TRUE(path_.GetStripVertices().empty());
}

}  // namespace
