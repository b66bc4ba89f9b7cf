// Flags and their legs: editing legs, lengths, the pose at a road distance and
// the nearest road distance, checked against a densely sampled reference of
// the same Catmull-Rom pieces.

#include "RoadTestSupport.h"

#include "core/math/CatmullRom.h"
#include "core/reflection/ReflectionTypes.h"

#include <cmath>
#include <vector>

namespace roadtest {
namespace {

using scenetest::MatrixNear;
using scenetest::VectorNear;

Vector Position(const Matrix& pose)
{
    return Vector(pose.v[3].x, pose.v[3].y, pose.v[3].z, 1.0f);
}

bool IsFinite(const Matrix& m)
{
    for (const Vector& row : m.v)
        for (int lane = 0; lane < 4; ++lane)
            if (!std::isfinite(row[lane]))
                return false;
    return true;
}

class FlagEntityTest : public RoadTest {
protected:
    // S (0, 0, 0) to E (10, 0, 0) through two points off the line: an S-bend.
    void MakeBend()
    {
        graph_ = MakeGraph();
        start_ = MakeFlag(graph_, Vector(0, 0, 0, 1), "S");
        end_ = MakeFlag(graph_, Vector(10, 0, 0, 1), "E");
        leg_ = Join(start_, end_, {Vector(3, 0, 2, 1), Vector(7, 0, -2, 1)});
    }

    GraphEntity* graph_ = nullptr;
    FlagEntity* start_ = nullptr;
    FlagEntity* end_ = nullptr;
    FlagEntityConnection* leg_ = nullptr;
};

TEST_F(FlagEntityTest, StraightLegLengthIsTheDistanceBetweenFlags)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(1, 2, 3, 1));
    FlagEntity* b = MakeFlag(graph, Vector(4, 6, 3, 1));
    Join(a, b);
    EXPECT_FLOAT_EQ(a->GetNeighbourDistance(b), 5.0f);
    EXPECT_FLOAT_EQ(a->GetNeighbourDistance(0), 5.0f);
    EXPECT_EQ(a->GetNeighbour(0), b);
    EXPECT_TRUE(a->HasNeighbour(b));
    EXPECT_FALSE(b->HasNeighbour(a));
}

TEST_F(FlagEntityTest, CurvedLegDistancesGrowAlongTheLegAndMatchTheSampledArc)
{
    MakeBend();
    ASSERT_EQ(leg_->GetControlPointCount(), 2);
    const float d0 = leg_->GetControlPoint(0).GetDistance();
    const float d1 = leg_->GetControlPoint(1).GetDistance();
    EXPECT_GT(d0, 0.0f);
    EXPECT_GT(d1, d0);
    EXPECT_GT(leg_->GetLength(), d1);
    // The S-bend is longer than the straight line between its ends.
    EXPECT_GT(leg_->GetLength(), 10.0f);

    // 15 samples per piece come within a small fraction of the true length.
    const LegSamples reference = SampleLeg(start_, *leg_, start_->GetPosition(), end_->GetPosition(), 2000);
    EXPECT_NEAR(leg_->GetLength(), reference.distances.back(), 0.02f);
    EXPECT_NEAR(d0, NearestDistance(reference, Vector(3, 0, 2, 1)), 0.02f);
    EXPECT_NEAR(d1, NearestDistance(reference, Vector(7, 0, -2, 1)), 0.02f);
}

// Distance along the leg -> pose, for fractions of the leg's length.
TEST_F(FlagEntityTest, PoseAlongCurvedLegFollowsTheSampledRoad)
{
    MakeBend();
    const LegSamples reference = SampleLeg(start_, *leg_, start_->GetPosition(), end_->GetPosition(), 2000);
    const float length = leg_->GetLength();
    const float fractions[] = {0.0f, 0.05f, 0.1f, 0.25f, 0.33f, 0.5f, 0.66f, 0.75f, 0.9f, 0.97f, 1.0f};
    for (float fraction : fractions) {
        SCOPED_TRACE(fraction);
        const float d = fraction * length;
        Matrix pose;
        start_->GetGlobalPositionOnPath(end_, d, pose, false, nullptr);
        EXPECT_TRUE(VectorNear(Position(pose), PointAtDistance(reference, d), 0.03f));

        // The pose looks along the road: forward matches the reference's
        // direction there, up stays up on a level road, rows are unit length.
        const Vector ahead = PointAtDistance(reference, std::min(d + 0.05f, length));
        const Vector behind = PointAtDistance(reference, std::max(d - 0.05f, 0.0f));
        Vector direction = ahead - behind;
        direction.w = 0.0f;
        direction.Normalize();
        EXPECT_GT(pose.v[2].Dot3(direction), 0.995f);
        EXPECT_TRUE(VectorNear(pose.v[1], Vector(0, 1, 0, 0), 1e-4f));
        EXPECT_NEAR(pose.v[0].Length(), 1.0f, 1e-4f);
    }
}

TEST_F(FlagEntityTest, PoseAtAControlPointsDistanceIsExactlyThatPoint)
{
    MakeBend();
    Matrix pose;
    start_->GetGlobalPositionOnPath(end_, leg_->GetControlPoint(0).GetDistance(), pose, false, nullptr);
    EXPECT_TRUE(VectorNear(Position(pose), Vector(3, 0, 2, 1), 1e-5f));
    start_->GetGlobalPositionOnPath(end_, leg_->GetControlPoint(1).GetDistance(), pose, false, nullptr);
    EXPECT_TRUE(VectorNear(Position(pose), Vector(7, 0, -2, 1), 1e-5f));
    start_->GetGlobalPositionOnPath(0, leg_->GetLength(), pose, false, nullptr);
    EXPECT_TRUE(VectorNear(Position(pose), Vector(10, 0, 0, 1), 1e-5f));
}

// Distances outside [0, Length]: clamped, or wrapped with the loop flag.
TEST_F(FlagEntityTest, DistancesOutsideTheLegClampOrWrap)
{
    MakeBend();
    const float length = leg_->GetLength();
    struct Case {
        float distance;
        bool loop;
        float expectedDistance;
    };
    const Case cases[] = {
        {length + 1.0f, false, length},       {length + 1.0f, true, 1.0f}, {-3.0f, false, 0.0f}, {-3.0f, true, 0.0f},
        {2.5f * length, true, 0.5f * length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Matrix pose;
        Matrix expected;
        start_->GetGlobalPositionOnPath(end_, c.distance, pose, c.loop, nullptr);
        start_->GetGlobalPositionOnPath(end_, c.expectedDistance, expected, false, nullptr);
        EXPECT_TRUE(MatrixNear(pose, expected, 1e-3f));
    }
}

TEST_F(FlagEntityTest, PoseAndPointsUseTheGraphsPlacement)
{
    Matrix placement;
    placement.LoadComplexTransformation(Vector(100, 5, -20, 1), Vector(0, 90, 0, 1), Vector(1, 1, 1, 1));
    GraphEntity* graph = MakeGraph(placement);
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(0, 0, 8, 1));
    Join(a, b);

    Matrix pose;
    a->GetGlobalPositionOnPath(b, 2.0f, pose, false, nullptr);
    Vector expected(0, 0, 2, 1);
    expected.TransformPoint(graph->GetGlobalLocationMatrix());
    EXPECT_TRUE(VectorNear(Position(pose), expected, 1e-4f));

    // The world point at road distance 5 maps back to 5.
    Vector world(0, 0, 5, 1);
    world.TransformPoint(graph->GetGlobalLocationMatrix());
    EXPECT_NEAR(a->GetPathPositionNearestToGlobalPoint(b, world, nullptr), 5.0f, 1e-4f);
}

// The nearest road distance of points around a curved leg, against the
// nearest of 2000 samples per piece.
TEST_F(FlagEntityTest, NearestDistanceOnCurvedLegMatchesBruteForce)
{
    MakeBend();
    const LegSamples reference = SampleLeg(start_, *leg_, start_->GetPosition(), end_->GetPosition(), 2000);
    const float length = leg_->GetLength();
    for (float fraction = 0.02f; fraction < 1.0f; fraction += 0.07f) {
        SCOPED_TRACE(fraction);
        // A point beside the road (off to the side and above it).
        const Vector onRoad = PointAtDistance(reference, fraction * length);
        const Vector query = onRoad + Vector(0.0f, 0.8f, 0.25f, 0.0f);
        const float expected = NearestDistance(reference, query);
        EXPECT_NEAR(start_->GetPathPositionNearestToGlobalPoint(end_, query, nullptr), expected, 0.05f);
    }
    // Beyond the ends the ends are nearest.
    EXPECT_NEAR(start_->GetPathPositionNearestToGlobalPoint(end_, Vector(-5, 0, 0, 1), nullptr), 0.0f, 1e-4f);
    EXPECT_NEAR(start_->GetPathPositionNearestToGlobalPoint(end_, Vector(15, 0, 0, 1), nullptr), length, 0.05f);
}

// A straight leg projects the point onto itself (clamped to its ends).
TEST_F(FlagEntityTest, NearestDistanceOnStraightLegIsTheProjection)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(10, 0, 0, 1));
    Join(a, b);
    const LegSamples reference = SampleLeg(a, *a->FindConnection(b), a->GetPosition(), b->GetPosition(), 1000);
    struct Case {
        Vector point;
        float expected;
    };
    const Case cases[] = {
        {Vector(5, 3, 0, 1), 5.0f},   {Vector(2.5f, 0, -7, 1), 2.5f},  {Vector(-4, 1, 0, 1), 0.0f},
        {Vector(14, 0, 2, 1), 10.0f}, {Vector(9.99f, 0, 0, 1), 9.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const float d = a->GetPathPositionNearestToGlobalPoint(b, c.point, nullptr);
        EXPECT_NEAR(d, c.expected, 1e-4f);
        EXPECT_NEAR(d, NearestDistance(reference, c.point), 0.02f);
        // The pose at that distance is the projected point.
        Matrix pose;
        a->GetGlobalPositionOnPath(b, d, pose, false, nullptr);
        EXPECT_TRUE(VectorNear(Position(pose), Vector(c.expected, 0, 0, 1), 1e-4f));
    }
}

TEST_F(FlagEntityTest, LegOfNoLengthAnswersItsStartWithoutDividingByZero)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(2, 0, 2, 1));
    FlagEntity* b = MakeFlag(graph, Vector(2, 0, 2, 1));
    Join(a, b);
    ASSERT_EQ(a->GetNeighbourDistance(b), 0.0f);
    for (bool loop : {false, true}) {
        Matrix pose;
        a->GetGlobalPositionOnPath(b, 3.0f, pose, loop, nullptr);
        EXPECT_TRUE(IsFinite(pose));
        EXPECT_TRUE(VectorNear(Position(pose), Vector(2, 0, 2, 1)));
    }
    EXPECT_EQ(a->GetPathPositionNearestToGlobalPoint(b, Vector(5, 0, 5, 1), nullptr), 0.0f);
}

TEST_F(FlagEntityTest, QueriesForAFlagThatIsNoNeighbourAnswerNothing)
{
    MakeBend();
    FlagEntity* stranger = MakeFlag(graph_, Vector(0, 0, 9, 1));
    Matrix pose = Matrix::ZERO;
    start_->GetGlobalPositionOnPath(stranger, 1.0f, pose, false, nullptr);
    EXPECT_EQ(pose, Matrix::ONE);
    start_->GetGlobalPositionOnPath(5, 1.0f, pose, false, nullptr);
    EXPECT_EQ(pose, Matrix::ONE);
    EXPECT_EQ(start_->GetNeighbourDistance(stranger), 0.0f);
    EXPECT_EQ(start_->GetNeighbourDistance(3), 0.0f);
    EXPECT_EQ(start_->GetPathPositionNearestToGlobalPoint(stranger, Vector(1, 0, 0, 1), nullptr), 0.0f);
    EXPECT_EQ(start_->GetNeighbour(1), nullptr);
}

// The road before the leg shapes its first piece; the road after it, its last.
TEST_F(FlagEntityTest, NeighbouringLegsShapeTheOuterPieces)
{
    MakeBend();
    FlagEntity* previous = MakeFlag(graph_, Vector(-6, 0, -6, 1), "P");
    FlagEntity* next = MakeFlag(graph_, Vector(16, 0, 6, 1), "N");
    Join(previous, start_);
    Join(end_, next);

    const float early = 0.4f * leg_->GetControlPoint(0).GetDistance();
    Matrix alone;
    Matrix shaped;
    start_->GetGlobalPositionOnPath(end_, early, alone, false, nullptr);
    start_->GetGlobalPositionOnPath(end_, early, shaped, false, previous);
    EXPECT_GT(Position(alone).Distance(Position(shaped)), 1e-3f);

    // The shaped first piece is the reference with P as the point before S
    // and the continuation to N as the point after E.
    const LegSamples reference = SampleLeg(start_, *leg_, previous->GetPosition(), next->GetPosition(), 2000);
    // Distances of the leg stay those measured without neighbours; compare
    // at the control points, where both agree exactly.
    Matrix atPoint;
    start_->GetGlobalPositionOnPath(end_, leg_->GetControlPoint(0).GetDistance(), atPoint, false, previous);
    EXPECT_TRUE(VectorNear(Position(atPoint), Vector(3, 0, 2, 1), 1e-5f));
    EXPECT_LT(NearestDistance(reference, Position(shaped)), leg_->GetControlPoint(0).GetDistance());
    const float nearestOnShaped = NearestDistance(reference, Position(shaped));
    EXPECT_LT(PointAtDistance(reference, nearestOnShaped).Distance(Position(shaped)), 0.05f);
}

// Adding the way back copies the leg reversed: Distances 2 and 5 of a leg of
// 7 become 7 - 5 = 2 and 7 - 2 = 5, in reverse order of points.
TEST_F(FlagEntityTest, AddingTheWayBackCopiesTheLegReversed)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(7, 0, 0, 1));
    a->AddConnection(b);
    FlagEntityConnection* forward = a->FindConnection(b);
    forward->AddControlPoint(Vector(2, 0, 1, 1));
    forward->AddControlPoint(Vector(5, 0, -1, 1));
    forward->GetControlPoints()[0].SetDistance(2.0f);
    forward->GetControlPoints()[1].SetDistance(5.0f);
    forward->SetLength(7.0f);

    b->AddConnection(a);
    const FlagEntityConnection* back = b->FindConnection(a);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLength(), 7.0f);
    EXPECT_EQ(back->GetCacheId(), -1);
    ASSERT_EQ(back->GetControlPointCount(), 2);
    EXPECT_EQ(back->GetControlPoint(0).GetPoint(), Vector(5, 0, -1, 1));
    EXPECT_EQ(back->GetControlPoint(0).GetDistance(), 2.0f);
    EXPECT_EQ(back->GetControlPoint(1).GetPoint(), Vector(2, 0, 1, 1));
    EXPECT_EQ(back->GetControlPoint(1).GetDistance(), 5.0f);

    // A second addition changes nothing.
    b->AddConnection(a);
    EXPECT_EQ(b->GetNeighbourCount(), 1);
}

TEST_F(FlagEntityTest, RemovingALegMovesTheLastIntoItsPlace)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* hub = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* x = MakeFlag(graph, Vector(1, 0, 0, 1));
    FlagEntity* y = MakeFlag(graph, Vector(0, 0, 2, 1));
    FlagEntity* z = MakeFlag(graph, Vector(-3, 0, 0, 1));
    Join(hub, x);
    Join(hub, y);
    Join(hub, z, {Vector(-1, 0, 1, 1)});
    const float zLength = hub->GetNeighbourDistance(z);

    hub->RemoveConnectionAt(0);
    ASSERT_EQ(hub->GetNeighbourCount(), 2);
    EXPECT_EQ(hub->GetNeighbour(0), z);
    EXPECT_EQ(hub->GetNeighbour(1), y);
    EXPECT_EQ(hub->GetNeighbourDistance(0), zLength);
    const FlagEntityConnection* first = hub->GetConnection(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetControlPointCount(), 1);
    hub->RemoveConnectionAt(7);
    EXPECT_EQ(hub->GetNeighbourCount(), 2);
}

TEST_F(FlagEntityTest, LegsToDestroyedFlagsAreDroppedOnRecalculationAndSave)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* a = MakeFlag(graph, Vector(0, 0, 0, 1));
    FlagEntity* b = MakeFlag(graph, Vector(1, 0, 0, 1));
    FlagEntity* c = MakeFlag(graph, Vector(2, 0, 0, 1));
    Join(a, b);
    Join(a, c);
    gEntityManager.DestroyEntity(b);
    // The leg stays, empty, until the next recalculation or save.
    ASSERT_EQ(a->GetNeighbourCount(), 2);
    EXPECT_EQ(a->GetNeighbour(0), nullptr);
    a->SerializeToBuffer(nullptr, 0);
    ASSERT_EQ(a->GetNeighbourCount(), 1);
    EXPECT_EQ(a->GetNeighbour(0), c);
}

// The legs travel with the flag's properties: destination by GUID, points,
// Distances and Length.
TEST_F(FlagEntityTest, LegsSurviveAPropertyRoundTrip)
{
    MakeBend();
    const uint32_t size = start_->SerializeToBuffer(nullptr, SERIALIZEFLAG_SKIP_IDENTITY);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(start_->SerializeToBuffer(bytes.data(), SERIALIZEFLAG_SKIP_IDENTITY), size);

    FlagEntity* copy = MakeFlag(graph_, Vector(0, 0, 0, 1));
    ASSERT_TRUE(copy->DeserializeFromMemory(bytes.data(), size, SERIALIZEFLAG_SKIP_IDENTITY));
    ASSERT_EQ(copy->GetNeighbourCount(), 1);
    EXPECT_EQ(copy->GetNeighbour(0), end_);
    const FlagEntityConnection* leg = copy->GetConnection(0);
    EXPECT_EQ(leg->GetLength(), leg_->GetLength());
    ASSERT_EQ(leg->GetControlPointCount(), 2);
    EXPECT_EQ(leg->GetControlPoint(1).GetPoint(), Vector(7, 0, -2, 1));
    EXPECT_EQ(leg->GetControlPoint(1).GetDistance(), leg_->GetControlPoint(1).GetDistance());
}

// A unit walking one piece reuses one table; eight other pieces push it out.
TEST_F(FlagEntityTest, ArcLengthTablesAreReusedUntilEightOthersPushThemOut)
{
    MakeBend();
    ArcLengthCache& cache = ArcLengthCache::Get();
    cache.Reset();
    const float d = 0.5f * leg_->GetControlPoint(0).GetDistance();
    Matrix pose;
    for (int frame = 0; frame < 5; ++frame)
        start_->GetGlobalPositionOnPath(end_, d + 0.01f * float(frame), pose, false, nullptr);
    EXPECT_EQ(cache.GetMissCount(), 1u);

    // Eight legs of their own, one piece each.
    std::vector<FlagEntity*> others;
    for (int i = 0; i < 8; ++i) {
        FlagEntity* a = MakeFlag(graph_, Vector(float(i), 0, 20, 1));
        FlagEntity* b = MakeFlag(graph_, Vector(float(i), 0, 30, 1));
        Join(a, b, {Vector(float(i) + 1, 0, 25, 1)});
        a->GetGlobalPositionOnPath(b, 1.0f, pose, false, nullptr);
    }
    EXPECT_EQ(cache.GetMissCount(), 9u);
    start_->GetGlobalPositionOnPath(end_, d, pose, false, nullptr);
    EXPECT_EQ(cache.GetMissCount(), 10u);
}

TEST_F(FlagEntityTest, FlagSizeScalesTheMarkerBoxOfEveryFlag)
{
    GraphEntity* graph = MakeGraph();
    FlagEntity* flag = MakeFlag(graph, Vector(0, 0, 0, 1));
    flag->UpdateBlockRenderingMask();
    EXPECT_EQ(flag->GetLocalBoundingBox(), BoundingBox4(Vector(-1.5f, 0, -1.5f, 1), Vector(1.5f, 4.8f, 1.95f, 1)));
    flagTemplate_->SetSize(2.0f);
    flagTemplate_->OnPropertyChanged("Size");
    EXPECT_EQ(flag->GetLocalBoundingBox(), BoundingBox4(Vector(-3, 0, -3, 1), Vector(3, 9.6f, 3.9f, 1)));
    EXPECT_EQ(flagTemplate_->GetWireframeColor(), HDRColor(76, 76, 255, 255, 1.0f));
}

}  // namespace
}  // namespace roadtest
