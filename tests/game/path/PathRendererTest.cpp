// The route ribbon entity on a small road fixture: where a connection's
// samples fall, the segments refused, the smoothing (sideways offsets, sharp
// turns, closed routes), the squad distance along the route, the ribbon's
// vertices as the render side uploads them, and the signal's timing.

#include "engine/scene/roads/RoadTestSupport.h"

#include "game/entities/PathRendererEntity.h"
#include "game/entities/PathRendererRenderObject.h"

#include <cmath>
#include <vector>

namespace {

using roadtest::RoadTest;

class PathRendererTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        graph_ = MakeGraph();
        path_ = static_cast<VKTPathRendererEntity*>(MakeFrom(Hold(new VKTPathRendererTemplate), nullptr, "Route", 0));
    }

    FlagEntity* Flag(float x, float z) { return MakeFlag(graph_, Vector(x, 0, z, 1)); }
    // A straight route through the positions, one connection per pair.
    void Route(const std::vector<Vector>& corners, float offset)
    {
        std::vector<FlagEntity*> flags;
        for (const Vector& corner : corners)
            flags.push_back(Flag(corner.x, corner.z));
        path_->BeginPath();
        for (size_t i = 0; i + 1 < flags.size(); ++i) {
            Join(flags[i], flags[i + 1]);
            path_->AddGraphSegment(flags[i], flags[i + 1], offset, false, false, false);
        }
        path_->FinishPath();
    }

    GraphEntity* graph_ = nullptr;
    VKTPathRendererEntity* path_ = nullptr;
};

std::vector<float> Zs(const DynArray<Vector>& points)
{
    std::vector<float> zs;
    for (int i = 0; i < points.Count(); ++i)
        zs.push_back(points[i].z);
    return zs;
}

}  // namespace

TEST_F(PathRendererTest, ConnectionsAreSampledEveryStepFromBothEnds)
{
    // Spacing 2.5 from either end, the remainder in the middle; the end
    // follows when the route is finished.
    const struct {
        float length;
        std::vector<float> samples;
    } cases[] = {
        {7.0f, {0.0f, 4.5f}},
        {10.0f, {0.0f, 2.5f, 5.0f, 7.5f}},
        {11.5f, {0.0f, 2.5f, 6.5f, 9.0f}},
        {2.0f, {}},
    };
    for (const auto& c : cases) {
        FlagEntity* a = Flag(0, 0);
        FlagEntity* b = Flag(0, c.length);
        Join(a, b);
        path_->BeginPath();
        path_->AddGraphSegment(a, b, 3.0f, false, false, false);
        const std::vector<float> zs = Zs(path_->GetPoints());
        ASSERT_EQ(zs.size(), c.samples.size()) << "length " << c.length;
        for (size_t i = 0; i < zs.size(); ++i) {
            EXPECT_NEAR(zs[i], c.samples[i], 1e-4f) << "length " << c.length << " sample " << i;
            EXPECT_FLOAT_EQ(path_->GetPoints()[int(i)].w, 3.0f);
        }
        path_->FinishPath();
        if (c.samples.empty()) {
            EXPECT_TRUE(path_->GetPoints().IsEmpty()) << "no samples, no end";
            continue;
        }
        const DynArray<Vector>& points = path_->GetPoints();
        ASSERT_EQ(points.Count(), int(c.samples.size()) + 1);
        // An open route's end keeps its place; it carries the point's own w.
        EXPECT_NEAR(points[points.Count() - 1].z, c.length, 1e-4f);
        EXPECT_FLOAT_EQ(points[points.Count() - 1].w, 1.0f);
    }
}

TEST_F(PathRendererTest, SegmentsThatAreNoConnectionAddNothing)
{
    FlagEntity* a = Flag(0, 0);
    FlagEntity* b = Flag(0, 10);
    FlagEntity* elsewhere = MakeFlag(MakeGraph(), Vector(0, 0, 20, 1));
    Join(a, b);
    path_->BeginPath();
    path_->AddGraphSegment(b, a, 1.0f, false, false, false);  // one way only
    path_->AddGraphSegment(a, elsewhere, 1.0f, false, false, false);
    path_->AddGraphSegment(a, nullptr, 1.0f, false, false, false);
    path_->AddGraphSegment(a, a, 1.0f, false, false, false);
    path_->FinishPath();
    EXPECT_TRUE(path_->GetPoints().IsEmpty());
    EXPECT_EQ(path_->GetRenderObject()->GetSegmentCount(), 0u);
}

TEST_F(PathRendererTest, MarksSetTheFirstMarkIndexAndTheShownDistance)
{
    FlagEntity* a = Flag(0, 0);
    FlagEntity* b = Flag(0, 10);
    FlagEntity* c = Flag(0, 20);
    Join(a, b);
    Join(b, c);
    path_->BeginPath();
    path_->AddGraphSegment(a, b, 0.0f, false, false, false);
    path_->AddGraphSegment(b, c, 0.0f, true, true, true);
    EXPECT_EQ(path_->GetFirstMarkIndex(), 4u);
    EXPECT_LT(path_->GetPoints()[4].w, 0.0f) << "the first sample of the marked segment";
    EXPECT_FLOAT_EQ(path_->GetPoints()[4].w, -0.000001f) << "an offset is at least 0.000001";
    path_->FinishPath();
    EXPECT_FLOAT_EQ(path_->GetPoints()[path_->GetPoints().Count() - 1].w, -1.0f) << "the end negated";
    EXPECT_NEAR(path_->GetLengthToMark(), 10.0f, 1e-3f);
    const BoundingBox4& box = path_->GetLocalBoundingBox();
    EXPECT_NEAR(box.Max.y, 1000.0f, 1e-3f);
    EXPECT_NEAR(box.Max.z, 20.0f, 1e-3f);

    // The ribbon shows from the squad, but never from beyond the first mark.
    path_->ResetSquadPosition(Vector(0, 0, 5, 1), Vector(0, 0, 1, 0));
    EXPECT_NEAR(path_->GetSquadDistance(), 5.0f, 1e-3f);
    EXPECT_NEAR(path_->GetShownDistance(), 5.0f, 1e-3f);
    // (The end's own w of 1 bends the last points a little off the line.)
    path_->UpdateSquadPosition(Vector(0, 0, 16, 1));
    EXPECT_NEAR(path_->GetSquadDistance(), 16.0f, 0.01f);
    EXPECT_NEAR(path_->GetShownDistance(), 10.0f, 1e-3f);
    const VKTPathRendererRenderObject* object = path_->GetRenderObject();
    ASSERT_NE(object, nullptr);
    EXPECT_FLOAT_EQ(object->GetScaledSquadDistance(), path_->GetSquadDistance() * 2.5f / 32767.0f);
    EXPECT_NEAR(object->GetScaledShownDistance(), 10.0f * 2.5f / 32767.0f, 1e-7f);
    EXPECT_EQ(object->GetSegmentCount(), uint32_t(path_->GetPoints().Count() - 1));
}

TEST_F(PathRendererTest, SmoothingPushesThePointsRightOfTravelButNotAcrossSharpTurns)
{
    // Out along +Z and most of the way back: right of travel is +X going out.
    Route({Vector(0, 0, 0, 1), Vector(0, 0, 40, 1), Vector(0, 0, 10, 1)}, 2.0f);
    const DynArray<Vector>& points = path_->GetPoints();
    ASSERT_EQ(points.Count(), 29);
    EXPECT_FALSE(path_->IsClosed());
    // The ends have no pairs: no offset.
    EXPECT_NEAR(points[0].x, 0.0f, 1e-4f);
    // One pair: a third of the offset; three or more: all of it.
    EXPECT_NEAR(points[1].x, 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(points[6].x, 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(points[6].w, 2.0f) << "the offset itself is kept";
    // The turn: every pair around it turns back, so it stays put.
    EXPECT_NEAR(points[16].z, 40.0f, 1e-4f);
    EXPECT_NEAR(points[16].x, 0.0f, 1e-4f);
    // On the way back right of travel is -X (a little less than the offset:
    // the end's own w of 1 is within reach of the smoothing).
    EXPECT_NEAR(points[22].x, -2.0f, 0.05f);
}

TEST_F(PathRendererTest, AClosedRouteWrapsAndPutsTheSquadAtItsStart)
{
    Route({Vector(0, 0, 0, 1), Vector(0, 0, 20, 1), Vector(20, 0, 20, 1), Vector(20, 0, 0, 1), Vector(0, 0, 0, 1)},
          1.0f);
    const DynArray<Vector>& points = path_->GetPoints();
    ASSERT_TRUE(path_->IsClosed());
    EXPECT_FLOAT_EQ(points[points.Count() - 1].x, points[0].x);
    EXPECT_FLOAT_EQ(points[points.Count() - 1].z, points[0].z);
    // The start is smoothed with the points before it on the way round.
    EXPECT_GT(points[0].x, 0.1f);
    path_->ResetSquadPosition(Vector(0, 0, 10, 1), Vector(0, 0, 1, 0));
    EXPECT_EQ(path_->GetSquadDistance(), 0.0f);
}

TEST_F(PathRendererTest, TheSquadDistanceFollowsTheRouteAheadOfTheSquad)
{
    Route({Vector(0, 0, 0, 1), Vector(0, 0, 30, 1), Vector(30, 0, 30, 1)}, 0.0f);
    const struct {
        Vector position;
        Vector direction;
        float distance;
    } resets[] = {
        {Vector(0, 0, 11, 1), Vector(0, 0, 1, 0), 11.0f},
        {Vector(0.5f, 0, 3.7f, 1), Vector(0, 0, 1, 0), 3.7f},
        // Nothing of the route runs that way.
        {Vector(0, 0, 11, 1), Vector(0, -1, 0, 0), 0.0f},
    };
    for (const auto& reset : resets) {
        path_->ResetSquadPosition(reset.position, reset.direction);
        EXPECT_NEAR(path_->GetSquadDistance(), reset.distance, 0.05f) << reset.position.z;
    }
    path_->ResetSquadPosition(Vector(0, 0, 2, 1), Vector(0, 0, 1, 0));
    // The search walks on from the segment it is in; past the route's end it
    // stays on the last segment.
    const float routeLength = path_->GetRenderObject()->GetRibbon().totalLength;
    for (float z : {6.0f, 14.0f}) {
        path_->UpdateSquadPosition(Vector(0, 0, z, 1));
        EXPECT_NEAR(path_->GetSquadDistance(), z, 0.1f) << z;
    }
    path_->UpdateSquadPosition(Vector(40, 0, 30, 1));
    EXPECT_NEAR(path_->GetSquadDistance(), routeLength + 10.0f, 1.0f);
}

TEST_F(PathRendererTest, TheRibbonIsOneQuadPerSegmentQuantisedToTheRoutesBox)
{
    DynArray<Vector> points;
    points.Add(Vector(0, 0, 0, 1));
    points.Add(Vector(0, 0, 10, -1));  // marked
    points.Add(Vector(10, 0, 10, 1));
    PathRibbon ribbon;
    BuildPathRibbon(points, false, ribbon);
    ASSERT_EQ(ribbon.vertices.size(), 8u);
    EXPECT_EQ(ribbon.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_FLOAT_EQ(ribbon.totalLength, 20.0f);
    // The box is the points' grown by one: (-1, -1, -1) to (11, 1, 11).
    EXPECT_FLOAT_EQ(ribbon.box.Min.x, -1.0f);
    EXPECT_FLOAT_EQ(ribbon.box.Max.z, 11.0f);
    const uint16_t edge = uint16_t(1.0f / 12.0f * 32767.0f);
    const uint16_t far = uint16_t(11.0f / 12.0f * 32767.0f);
    const struct {
        size_t vertex;
        uint16_t a[4];
        uint16_t b[4];
        uint8_t corner[2];
        uint8_t sides[4];
        uint8_t marks[2];
    } expected[] = {
        // A point's side is that of its segment: +X along +Z, -Z along +X;
        // the last point takes the one before it. Mark bytes: 10 units from
        // the mark.
        {0, {edge, 16383, edge, 0}, {edge, 16383, far, 25}, {0, 0}, {255, 127, 127, 0}, {63, 0}},
        {2, {edge, 16383, edge, 0}, {edge, 16383, far, 25}, {255, 255}, {255, 127, 127, 0}, {63, 0}},
        {5, {edge, 16383, far, 25}, {far, 16383, far, 50}, {255, 0}, {127, 0, 127, 0}, {0, 63}},
    };
    for (const auto& e : expected) {
        const PathRibbonVertex& v = ribbon.vertices[e.vertex];
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.a[i], e.a[i]) << "vertex " << e.vertex << " a" << i;
            EXPECT_EQ(v.b[i], e.b[i]) << "vertex " << e.vertex << " b" << i;
            EXPECT_EQ(v.sides[i], e.sides[i]) << "vertex " << e.vertex << " side byte " << i;
        }
        EXPECT_EQ(v.corner[0], e.corner[0]);
        EXPECT_EQ(v.corner[1], e.corner[1]);
        EXPECT_EQ(v.marks[0], e.marks[0]);
        EXPECT_EQ(v.marks[1], e.marks[1]);
        EXPECT_EQ(v.marks[2], 0);
    }

    // Where the route turns back after B, B's side bytes are inverted.
    points[2] = Vector(0, 0, 0, 1);
    BuildPathRibbon(points, false, ribbon);
    // (B's side is -X: bytes 0 and 127.)
    EXPECT_EQ(ribbon.vertices[0].sides[2], 255);
    EXPECT_EQ(ribbon.vertices[0].sides[3], 128);

    // Two points draw nothing.
    points.Resize(2);
    BuildPathRibbon(points, false, ribbon);
    EXPECT_TRUE(ribbon.vertices.empty());
    EXPECT_TRUE(ribbon.indices.empty());
}

TEST(PathSignalClockTest, TheSignalRunsToTheRoutesEndThenRestsForItsTimeout)
{
    // 600 units beyond the shown distance at 200 a second: 3 s running, 4 s dark.
    PathSignalClock clock;
    clock.shownDistance = 100.0f;
    clock.squadDistance = 100.0f;
    clock.totalLength = 700.0f;
    clock.velocity = 200.0f;
    clock.timeout = 4.0f;
    clock.startSeconds = 10.0;
    const float scale = 2.5f / 32767.0f;
    const struct {
        double now;
        float position;
    } steps[] = {
        {10.0, 100.0f * scale},         {11.5, 400.0f * scale},
        {12.9, 680.0f * scale},         {13.5, PathSignalClock::kNone},
        {16.9, PathSignalClock::kNone}, {17.1, PathSignalClock::kNone},  // over: a new signal starts now
        {18.1, 300.0f * scale},
    };
    for (const auto& step : steps)
        EXPECT_NEAR(clock.Advance(step.now), step.position, 1e-5f) << "at " << step.now;
    EXPECT_DOUBLE_EQ(clock.startSeconds, 17.1);
}
