// Graphs: incoming counts, predecessors and road distances from the root
// flag, the rebuild, and the road band's pieces and arrows.

#include "RoadTestSupport.h"

namespace roadtest {
namespace {

using scenetest::VectorNear;

class GraphEntityTest : public RoadTest {};

// A road with a junction:
//
//   A --4-- B --3-- C          A -> B -> C (one way), B -> D (one way),
//           |                  D <-> E (two way)
//           5
//           |
//           D --6-- E
TEST_F(GraphEntityTest, DistancesFromTheRootFollowTheRoadBreadthFirst)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(4, 0, 0, 1), "B");
    FlagEntity* c = MakeFlag(graph, Vector(7, 0, 0, 1), "C");
    FlagEntity* d = MakeFlag(graph, Vector(4, 0, -5, 1), "D");
    FlagEntity* e = MakeFlag(graph, Vector(10, 0, -5, 1), "E");
    Join(a, b);
    Join(b, c);
    Join(b, d);
    Join(d, e);
    Join(e, d);

    graph->Rebuild();
    EXPECT_FALSE(graph->IsDirty());
    struct Expected {
        FlagEntity* flag;
        float distance;
        int incoming;
        FlagEntity* predecessor;
    };
    const Expected expected[] = {
        {a, 0.0f, 0, nullptr}, {b, 4.0f, 1, a}, {c, 7.0f, 1, b}, {d, 9.0f, 2, b}, {e, 15.0f, 1, d},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.flag->GetName());
        EXPECT_FLOAT_EQ(x.flag->GetDistanceFromRoot(), x.distance);
        EXPECT_EQ(x.flag->GetIncomingCount(), x.incoming);
        EXPECT_EQ(x.flag->GetFirstPredecessor(), x.predecessor);
    }
}

TEST_F(GraphEntityTest, WithoutAFreeStartTheFirstFlagWithOneLegIsTheRoot)
{
    // B <-> A -> C -> B: every flag is reached; B has one leg (to A).
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(0, 0, 2, 1), "B");
    FlagEntity* c = MakeFlag(graph, Vector(3, 0, 0, 1), "C");
    Join(b, a);
    Join(a, b);
    Join(a, c);
    Join(c, b);
    graph->Rebuild();
    EXPECT_FLOAT_EQ(b->GetDistanceFromRoot(), 0.0f);
    EXPECT_FLOAT_EQ(a->GetDistanceFromRoot(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetDistanceFromRoot(), 5.0f);
}

TEST_F(GraphEntityTest, ARingWithoutAnyStartKeepsItsOldDistances)
{
    // A ring of two-way legs: every flag has two legs and two coming in, so
    // no flag can be the root.
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1), "A");
    FlagEntity* b = MakeFlag(graph, Vector(4, 0, 0, 1), "B");
    FlagEntity* c = MakeFlag(graph, Vector(0, 0, 3, 1), "C");
    for (auto [from, to] : {std::pair{a, b}, {b, a}, {b, c}, {c, b}, {c, a}, {a, c}})
        Join(from, to);
    a->SetDistanceFromRoot(11.0f);
    b->SetDistanceFromRoot(22.0f);
    c->SetDistanceFromRoot(33.0f);
    graph->Rebuild();
    EXPECT_EQ(a->GetDistanceFromRoot(), 11.0f);
    EXPECT_EQ(b->GetDistanceFromRoot(), 22.0f);
    EXPECT_EQ(c->GetDistanceFromRoot(), 33.0f);
    EXPECT_EQ(a->GetIncomingCount(), 2);
}

TEST_F(GraphEntityTest, RebuildDropsDeadLegsAndRecomputesLengths)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(3, 0, 0, 1));
    FlagEntity* c = MakeFlag(graph, Vector(0, 0, 9, 1));
    Join(a, b);
    Join(a, c);
    b->SetLocalPosition(Vector(0, 0, -4, 1));
    gEntityManager.DestroyEntity(c);
    EXPECT_TRUE(graph->IsDirty());  // a child left
    graph->PrepareAnimationForRender(0);
    EXPECT_FALSE(graph->IsDirty());
    EXPECT_FALSE(graph->CheckFlag(ENTITYFLAG_ANIMATED));
    ASSERT_EQ(a->GetNeighbourCount(), 1);
    EXPECT_FLOAT_EQ(a->GetNeighbourDistance(b), 4.0f);
}

TEST_F(GraphEntityTest, ChildChangesDirtyTheGraph)
{
    GraphEntity* graph = MakeGraph();
    EXPECT_TRUE(graph->IsDirty());
    EXPECT_TRUE(graph->CheckFlag(ENTITYFLAG_ANIMATED));
    graph->Rebuild();
    EXPECT_FALSE(graph->IsDirty());
    MakeFlag(graph, Vector(1, 0, 1, 1));
    EXPECT_TRUE(graph->IsDirty());
    EXPECT_TRUE(graph->CheckFlag(ENTITYFLAG_ANIMATED));
    EXPECT_TRUE(graph->GetEnforcedRenderingFlags() & 32);
}

TEST_F(GraphEntityTest, BoundingBoxHoldsEveryFlagRaised)
{
    GraphEntity* graph = MakeGraph();
    MakeFlag(graph, Vector(-2, 1, 3, 1));
    MakeFlag(graph, Vector(5, -1, -4, 1));
    graph->Rebuild();
    graph->RecalculateLocalBoundingBox();
    EXPECT_TRUE(graph->IsDirty());
    const BoundingBox4& box = graph->GetLocalBoundingBox();
    EXPECT_TRUE(VectorNear(box.Min, Vector(-2, -0.6f, -4, 1)));
    EXPECT_TRUE(VectorNear(box.Max, Vector(5, 1.4f, 3, 1)));
}

// Two flags joined both ways: one band piece, arrows both ways.
TEST_F(GraphEntityTest, TwoWayPairIsOneBandWithOppositeArrows)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(0, 0, 4, 1));
    Join(a, b);
    Join(b, a);
    graph->Rebuild();
    GraphGeometry geometry;
    graph->BuildGeometry(geometry);
    ASSERT_EQ(geometry.straightPieces.Count(), 1);
    EXPECT_EQ(geometry.curvePieces.Count(), 0);
    const GraphStraightPiece& piece = geometry.straightPieces[0];
    // Lifted by 0.25, road distance in w.
    EXPECT_EQ(piece.start.y, 0.25f);
    EXPECT_EQ(piece.end.y, 0.25f);
    EXPECT_EQ(std::max(piece.start.w, piece.end.w), 4.0f);
    ASSERT_EQ(geometry.arrows.Count(), 2);
    EXPECT_TRUE(VectorNear(
        geometry.arrows[0].direction,
        Vector(-geometry.arrows[1].direction.x, -geometry.arrows[1].direction.y, -geometry.arrows[1].direction.z, 0)));
    // The arrows sit 0.3 either side of the middle.
    EXPECT_NEAR(geometry.arrows[0].position.Distance(geometry.arrows[1].position), 0.6f, 1e-5f);
    EXPECT_NEAR(geometry.arrows[0].position.z + geometry.arrows[1].position.z, 4.0f, 1e-5f);
}

TEST_F(GraphEntityTest, CurvedLegIsOnePiecePerSpanWithRoadDistances)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(10, 0, 0, 1));
    FlagEntityConnection* leg = Join(a, b, {Vector(3, 0, 2, 1), Vector(7, 0, -2, 1)});
    graph->Rebuild();
    GraphGeometry geometry;
    graph->BuildGeometry(geometry);
    ASSERT_EQ(geometry.curvePieces.Count(), 3);
    ASSERT_EQ(geometry.arrows.Count(), 1);
    // Piece 0 runs from C0 to C1: d0 = a + C0.Distance, d3 = a + C1.Distance.
    const GraphCurvePiece& middle = geometry.curvePieces[1];
    const float from = leg->GetControlPoint(0).GetDistance();
    const float to = leg->GetControlPoint(1).GetDistance();
    EXPECT_FLOAT_EQ(middle.points[0].w, from);
    EXPECT_FLOAT_EQ(middle.points[1].w, 0.75f * from + 0.25f * to);
    EXPECT_FLOAT_EQ(middle.points[2].w, 0.25f * from + 0.75f * to);
    EXPECT_FLOAT_EQ(middle.points[3].w, to);
    EXPECT_EQ(middle.points[1].x, 3.0f);
    EXPECT_EQ(middle.points[2].x, 7.0f);
    // The last piece ends at the destination's road distance.
    EXPECT_FLOAT_EQ(geometry.curvePieces[2].points[3].w, b->GetDistanceFromRoot());
}

// Dead ends: with "Cut off nasty ends" a lone curved leg keeps only its
// interior pieces; with one control point that is nothing.
TEST_F(GraphEntityTest, CutOffNastyEndsLeavesOutDeadEndPieces)
{
    graphTemplate_->SetCutOffNastyEnds(true);
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(10, 0, 0, 1));
    FlagEntity* c = MakeFlag(graph, Vector(0, 0, 10, 1));
    FlagEntity* d = MakeFlag(graph, Vector(10, 0, 10, 1));
    Join(a, b, {Vector(3, 0, 2, 1), Vector(7, 0, -2, 1)});
    Join(c, d, {Vector(5, 0, 12, 1)});
    graph->Rebuild();
    GraphGeometry geometry;
    graph->BuildGeometry(geometry);
    EXPECT_EQ(geometry.curvePieces.Count(), 1);
    EXPECT_EQ(geometry.arrows.Count(), 2);

    // A road continuing past the end keeps the last piece.
    FlagEntity* e = MakeFlag(graph, Vector(20, 0, 0, 1));
    Join(b, e);
    graph->Rebuild();
    GraphGeometry continued;
    graph->BuildGeometry(continued);
    EXPECT_EQ(continued.curvePieces.Count(), 2);
}

TEST_F(GraphEntityTest, EmptyNodeTemplateRefusesToPlaceTheGraph)
{
    scenetest::ConsoleCapture console;
    graphTemplate_->SetNodeTemplate("");
    GraphEntity* graph = MakeGraph();
    EXPECT_FALSE(graph->OnPlacedInLayer());
    EXPECT_EQ(graph->GetChildrenCount(), 0);
    EXPECT_TRUE(console.Contains("Cannot create graph because the 'Node template' property is invalid ()."));
}

TEST_F(GraphEntityTest, AllFlagsInSetAsksEveryFlagsEntityIndex)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(1, 0, 0, 1));
    std::vector<uint32_t> bits(kMaxEntities / 32, 0u);
    auto set = [&bits](const Entity* e) { bits[e->GetReusableId() >> 5] |= 1u << (e->GetReusableId() & 31); };
    set(a);
    EXPECT_FALSE(graph->AreAllFlagsInSet(bits.data()));
    set(b);
    EXPECT_TRUE(graph->AreAllFlagsInSet(bits.data()));
}

}  // namespace
}  // namespace roadtest
