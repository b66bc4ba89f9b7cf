/*
 * Tests box, oriented box and frustum geometry against positions worked out by hand, and in one
 * case against a plain second computation. Points carry w = 1 and directions w = 0, and boxes are
 * placed in the world by a matrix made from a position and angles in degrees. Tables hold cases
 * just on either side of a boundary, so a wrong sign, order or tolerance changes an answer. Where
 * several functions answer the same question, they are run on the same input and must agree.
 */
#include "core/math/BoundingBox4.h"
#include "core/math/Frustum.h"
#include "core/math/OBBox4.h"
#include "core/math/RandomGenerator.h"

#include <gtest/gtest.h>

namespace {

// Reaches from -1 to 1 on x, y and z; w is 1 in both corners, which matters to tests that look at
// four lanes.
const BoundingBox4 kUnitBox(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));

// Builds a cube with edges of 2 * half; the w of p is ignored and set to 1.
BoundingBox4 BoxAround(const Vector& p, float half)
{
    return BoundingBox4(Vector(p.x - half, p.y - half, p.z - half, 1), Vector(p.x + half, p.y + half, p.z + half, 1));
}

// Turns about the axes and then moves, at scale 1, so that lengths keep their size.
Matrix Placement(const Vector& position, const Vector& anglesDeg)
{
    Matrix m;
    m.LoadComplexTransformation(position, anglesDeg, Vector(1, 1, 1, 0));
    return m;
}

}  // namespace

TEST(BoundingBoxTest, AccumulatesFromInvalid)
{
    // The invalid box is the starting value for accumulation: the first point becomes both
    // corners, with no special case for an empty box.
    BoundingBox4 box = BoundingBox4::INVALID;
    box.Expand(Vector(1, 2, 3, 1));
    EXPECT_EQ(box.Min, Vector(1, 2, 3, 1));
    EXPECT_EQ(box.Max, Vector(1, 2, 3, 1));
    // The axes grow independently: x and z lower Min to -1 and 0, while y raises Max to 5.
    box.Expand(Vector(-1, 5, 0, 1));
    EXPECT_EQ(box, BoundingBox4(Vector(-1, 2, 0, 1), Vector(1, 5, 3, 1)));

    // Bit 0 of the corner number picks Max for x, bit 1 for y and bit 2 for z, so 0 is Min and 7
    // is Max.
    EXPECT_EQ(box.GetCorner(0), box.Min);
    EXPECT_EQ(box.GetCorner(7), Vector(1, 5, 3, 1));
    EXPECT_EQ(box.GetCorner(5), Vector(1, 2, 3, 1));  // bits 0 and 2: Max x and z
}

TEST(BoundingBoxTest, InsideCountsTheFaces)
{
    EXPECT_TRUE(kUnitBox.Inside3D(Vector(1, 0, -1, 0)));  // on two faces; w not looked at
    // Both corners have w = 1, so a w of 0 lies outside on the fourth lane.
    EXPECT_FALSE(kUnitBox.Inside4D(Vector(1, 0, -1, 0)));
    EXPECT_FALSE(kUnitBox.Inside3D(Vector(1.0001f, 0, 0, 1)));
    // This box spans x from 0 to 1 and only touches the face, which counts as inside. With half
    // size 0.6 it spans -0.1 to 1.1 and sticks out.
    EXPECT_TRUE(kUnitBox.Inside3D(BoxAround(Vector(0.5f, 0, 0, 1), 0.5f)));
    EXPECT_FALSE(kUnitBox.Inside3D(BoxAround(Vector(0.5f, 0, 0, 1), 0.6f)));
}

TEST(BoundingBoxTest, TransformsToAxisAlignedBounds)
{
    BoundingBox4 same;
    same.Transform3D(kUnitBox, Matrix::ONE);
    EXPECT_EQ(same, kUnitBox);

    // A 45-degree turn about y widens x and z by sqrt(2).
    const Matrix turned = Placement(Vector(10, 0, 0, 1), Vector(0, 45, 0, 0));
    BoundingBox4 bounds;
    bounds.Transform3D(kUnitBox, turned);
    EXPECT_NEAR(bounds.Min.x, 10 - 1.41421f, 1e-5f);
    EXPECT_NEAR(bounds.Max.z, 1.41421f, 1e-5f);
    EXPECT_NEAR(bounds.Max.y, 1.0f, 1e-6f);

    // Growing an invalid box by a placed box must give the same bounds as transforming it
    // directly.
    BoundingBox4 expanded = BoundingBox4::INVALID;
    expanded.Expand3D(kUnitBox, turned);
    for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(expanded.Min[lane], bounds.Min[lane], 1e-5f);
        EXPECT_NEAR(expanded.Max[lane], bounds.Max[lane], 1e-5f);
    }

    // Going through an oriented box must not loosen the result: its axis-aligned bounds match the
    // direct ones.
    OBBox4 oriented;
    oriented.Transform3D(kUnitBox, turned);
    BoundingBox4 fromOriented;
    fromOriented.Transform3D(oriented);
    for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(fromOriented.Min[lane], bounds.Min[lane], 1e-5f);
        EXPECT_NEAR(fromOriented.Max[lane], bounds.Max[lane], 1e-5f);
    }
}

TEST(BoundingBoxTest, NearestAndClosestPoints)
{
    OBBox4 box;
    box.Transform3D(kUnitBox, Placement(Vector(0, 0, 0, 1), Vector(0, 0, 45, 0)));
    Vector out;
    // Far out along the box's own (1, 1, 1) diagonal: the corner.
    Vector corner = kUnitBox.Max;
    corner.Transform(Placement(Vector(0, 0, 0, 1), Vector(0, 0, 45, 0)));
    // The query lies beyond three faces at once, so no face or edge point is nearer than the
    // corner.
    box.GetClosestPoint(corner * 10.0f, out);
    for (int lane = 0; lane < 3; ++lane)
        EXPECT_NEAR(out[lane], corner[lane], 1e-5f);
    box.GetClosestPoint(Vector(0.1f, 0.2f, 0.3f, 1), out);  // inside: the point itself
    EXPECT_NEAR(out.x, 0.1f, 1e-6f);
    EXPECT_NEAR(out.z, 0.3f, 1e-6f);

    // The placed box covers x 4 to 6 and y and z -1 to 1. Clamping (20, 0.5, -9) axis by axis
    // gives (6, 0.5, -1), in world coordinates and not in the box's own.
    const Matrix placed = Placement(Vector(5, 0, 0, 1), Vector(0, 0, 0, 0));
    kUnitBox.GetNearestPoint(Vector(20, 0.5f, -9, 1), placed, out);
    EXPECT_EQ(out, Vector(6, 0.5f, -1, 1));
}

TEST(BoundingBoxTest, OrientedBoxesOverlap)
{
    const BoundingBox4 cube(Vector(0, 0, 0, 1), Vector(1, 1, 1, 1));
    // Centred on the origin, so a 45-degree turn makes its edges reach sqrt(2) = 1.414 along x.
    const BoundingBox4 centred(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));
    const Matrix turnA = Placement(Vector(0, 0, 0, 1), Vector(0, 0, 45, 0));  // vertical edge at x = sqrt(2)
    struct Case {
        const char* name;
        const BoundingBox4* a;
        Matrix ma;
        const BoundingBox4* b;
        Matrix mb;
        int expected;
    };
    // Touching counts as overlap. Two boxes with equal rotation have parallel edges, so some
    // edge-edge cross products are zero and such an axis must not count as separating. In the
    // crossed rows B's edge reaches back to 2.7 - 1.41 = 1.29, short of A's edge at 1.41, while at
    // 3.0 it stops at 1.59 and leaves a gap.
    const Case cases[] = {
        {"faces touching", &cube, Matrix::ONE, &cube, Placement(Vector(1, 0, 0, 1), Vector()), 1},
        {"just apart", &cube, Matrix::ONE, &cube, Placement(Vector(1.0001f, 0, 0, 1), Vector()), 0},
        {"same rotation, overlapping", &cube, Placement(Vector(0, 0, 0, 1), Vector(10, 20, 30, 0)), &cube,
         Placement(Vector(0.5f, 0, 0, 1), Vector(10, 20, 30, 0)), 1},
        // A's vertical edge meets B's horizontal edge at x = 2 sqrt(2) = 2.83;
        // at 3.0 only the edge-edge axis separates them.
        {"crossed edges overlapping", &centred, turnA, &centred, Placement(Vector(2.7f, 0, 0, 1), Vector(0, 45, 0, 0)),
         1},
        {"crossed edges apart", &centred, turnA, &centred, Placement(Vector(3.0f, 0, 0, 1), Vector(0, 45, 0, 0)), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a->CollidesWithOtherBox3D(c.ma, *c.b, c.mb), c.expected) << c.name;
        // Overlap is symmetric, so swapping the boxes must not change the answer.
        EXPECT_EQ(c.b->CollidesWithOtherBox3D(c.mb, *c.a, c.ma), c.expected) << c.name << " (swapped)";
    }

    // Against an unplaced axis-aligned box (trigger volumes).
    EXPECT_EQ(centred.CollidesWithTransformedBox(turnA, BoxAround(Vector(2.3f, 0, 0, 1), 1.0f)), 1);
    // The left face is at 2.5 - 1 = 1.5, beyond the edge at 1.414; in the check above it is at 1.3
    // and reaches into the box.
    EXPECT_EQ(centred.CollidesWithTransformedBox(turnA, BoxAround(Vector(2.5f, 0, 0, 1), 1.0f)), 0);
}

TEST(BoundingBoxTest, SegmentsHitAndMiss)
{
    // The entry is the point where the segment first meets the box, or its start if that is
    // already inside. It has a meaning only where a hit is expected.
    struct Case {
        const char* name;
        Vector p0;
        Vector p1;
        int expected;
        Vector entry;
    };
    // Points on a face count as hits, and a segment of zero length acts as a point test. In "past
    // an edge" the segment follows x + y = 3, while the nearest box edge has x + y = 2; its x and
    // y ranges overlap the box, so the face axes alone would report a hit.
    const Case cases[] = {
        {"through the middle", Vector(-5, 0, 0, 1), Vector(5, 0, 0, 1), 1, Vector(-1, 0, 0, 1)},
        {"from the other side", Vector(0, 5, 0.5f, 1), Vector(0, -5, 0.5f, 1), 1, Vector(0, 1, 0.5f, 1)},
        {"wholly inside", Vector(-0.5f, 0, 0, 1), Vector(0.5f, 0.2f, 0, 1), 1, Vector(-0.5f, 0, 0, 1)},
        {"along a face", Vector(1, 0, -5, 1), Vector(1, 0, 5, 1), 1, Vector(1, 0, -1, 1)},
        {"stopping short", Vector(-5, 0, 0, 1), Vector(-2, 0, 0, 1), 0, Vector()},
        {"parallel outside the slab", Vector(-5, 2, 0, 1), Vector(5, 2, 0, 1), 0, Vector()},
        // Passes every face test but misses the (1, 1) edge: the cross axis decides.
        {"past an edge", Vector(0, 3, 0, 1), Vector(3, 0, 0, 1), 0, Vector()},
        {"a point inside", Vector(0.2f, 0.2f, 0.2f, 1), Vector(0.2f, 0.2f, 0.2f, 1), 1, Vector(0.2f, 0.2f, 0.2f, 1)},
        {"a point outside", Vector(2, 0, 0, 1), Vector(2, 0, 0, 1), 0, Vector()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kUnitBox.CollidesWithSegment3D(c.p0, c.p1), c.expected);
        // Filled with 9s, a value no row expects, so an entry that was never written fails the
        // comparison.
        Vector entry(9, 9, 9, 9);
        EXPECT_EQ(kUnitBox.CollidesWithSegment3D(c.p0, c.p1, entry), c.expected);
        if (c.expected) {
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_NEAR(entry[lane], c.entry[lane], 1e-6f) << lane;
        }
        // With the identity matrix the placed-box test must agree with the two above.
        EXPECT_EQ(kUnitBox.CollidesWithSegment3DSlowSlowSlow(Matrix::ONE, c.p0, c.p1), c.expected);
    }
}

TEST(BoundingBoxTest, PlacedBoxSegmentTestRotatesTheBoxCentre)
{
    // Local centre (2, 0, 0); turned 90 degrees about z it sits at (0, 2, 0),
    // then moves to (10, 2, 0): the box covers x 9..11, y 1..3.
    const BoundingBox4 offCentre(Vector(1, -1, -1, 1), Vector(3, 1, 1, 1));
    const Matrix m = Placement(Vector(10, 0, 0, 1), Vector(0, 0, 90, 0));
    struct Case {
        Vector p0;
        Vector p1;
        int expected;
    };
    // The second row runs just inside the edge at (11, 3), and the fourth passes just below y = 1.
    // The last two differ only in whether the segment ends past the face at x = 9 or before it.
    const Case cases[] = {
        {Vector(10, 2, -5, 1), Vector(10, 2, 5, 1), 1},
        {Vector(10.9f, 2.9f, -5, 1), Vector(10.9f, 2.9f, 5, 1), 1},
        {Vector(12, 0, -5, 1), Vector(12, 0, 5, 1), 0},  // where an unrotated centre would put it
        {Vector(10, 0.9f, -5, 1), Vector(10, 0.9f, 5, 1), 0},
        {Vector(5, 2, 0, 1), Vector(9.1f, 2, 0, 1), 1},
        {Vector(5, 2, 0, 1), Vector(8.9f, 2, 0, 1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offCentre.CollidesWithSegment3DSlowSlowSlow(m, c.p0, c.p1), c.expected) << c.p0.ToString();
}

TEST(FrustumTest, PlanesOfAKnownCameraKeepInsidePointsAndRejectOutsidePoints)
{
    // Camera at (0, 0, -10) looking at the origin, 60-degree vertical field of
    // view, square view, near 1, far 100. At the origin (10 away) the view is
    // 10 tan 30 = 5.77 wide to each side.
    Matrix view, projection, viewProjection;
    view.LoadLookAtLH(Vector(0, 0, -10, 1), Vector(0, 0, 0, 1), Vector(0, 1, 0, 0));
    projection.LoadPerspectiveFovLH(60.0f, 1.0f, 1.0f, 100.0f);
    viewProjection.Mul(projection, view);  // view first
    Frustum frustum;
    frustum.Build(viewProjection);

    struct Case {
        const char* name;
        Vector point;
        bool inside;
    };
    // The near plane lies at z = -10 + 1 = -9 and the far plane at z = -10 + 100 = 90, so the
    // depth rows sit a little to each side of these.
    const Case cases[] = {
        {"centre", Vector(0, 0, 0, 1), true},
        {"near the left edge", Vector(-5.5f, 0, 0, 1), true},
        {"past the left edge", Vector(-6.0f, 0, 0, 1), false},
        {"past the right edge", Vector(6.0f, 0, 0, 1), false},
        {"below", Vector(0, -6.0f, 0, 1), false},
        {"above", Vector(0, 6.0f, 0, 1), false},
        {"top right, inside", Vector(5.5f, 5.5f, 0, 1), true},
        {"behind the camera", Vector(0, 0, -12, 1), false},
        {"before the near plane", Vector(0, 0, -9.5f, 1), false},
        {"after the near plane", Vector(0, 0, -8.5f, 1), true},
        {"before the far plane", Vector(0, 0, 89, 1), true},
        {"beyond the far plane", Vector(0, 0, 91, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plane normals point inwards: a point is inside when its four-lane product with each
        // plane is positive.
        bool insideAll = true;
        for (const Vector& plane : frustum.Planes)
            insideAll = insideAll && plane.Dot4(c.point) > 0.0f;
        EXPECT_EQ(insideAll, c.inside);
        // The points keep enough distance from the planes that a box of half size 0.1 never
        // straddles one. Box and point must therefore give the same answer.
        EXPECT_EQ(frustum.TestBox(BoxAround(c.point, 0.1f)), c.inside ? 1 : 0);
        // Checked in one direction only: the bounds enclose the whole frustum, so a point outside
        // the frustum can still lie within them.
        if (c.inside) {
            EXPECT_TRUE(frustum.Bounds.Inside3D(c.point));
        }
    }

    // The same boxes given in a local frame and placed by a matrix.
    const Matrix placeAtLeftEdge = Placement(Vector(-5.5f, 0, 0, 1), Vector(0, 30, 0, 0));
    // Turned 30 degrees, the box reaches 0.1 * (cos 30 + sin 30) = 0.137 along x, which still fits
    // before the edge at -5.77.
    EXPECT_EQ(BoxAround(Vector(0, 0, 0, 1), 0.1f).TestFrustum(frustum.Planes, placeAtLeftEdge), 1);
    const Matrix placeOutside = Placement(Vector(-7.0f, 0, 0, 1), Vector(0, 30, 0, 0));
    EXPECT_EQ(BoxAround(Vector(0, 0, 0, 1), 0.1f).TestFrustum(frustum.Planes, placeOutside), 0);

    // The frustum's bounds reach from the eye region to the far plane.
    EXPECT_NEAR(frustum.Bounds.Max.z, 90.0f, 1e-2f);
    EXPECT_NEAR(frustum.Bounds.Min.z, -9.0f, 1e-3f);
}

TEST(FrustumTest, BoxAcrossAPlaneIsInsideAndBoxBehindOnePlaneIsOutside)
{
    // Six planes of the box x, y, z in [-10, 10].
    const Vector planes[6] = {Vector(1, 0, 0, 10),  Vector(-1, 0, 0, 10), Vector(0, 1, 0, 10),
                              Vector(0, -1, 0, 10), Vector(0, 0, 1, 10),  Vector(0, 0, -1, 10)};
    EXPECT_EQ(BoxAround(Vector(10, 0, 0, 1), 1.0f).TestFrustum(planes), 1);     // plane through its centre
    // The box spans x 10.5 to 12.5. Its best corner gives 10 - 10.5 = -0.5 on the second plane,
    // and being behind one plane is enough to reject it.
    EXPECT_EQ(BoxAround(Vector(11.5f, 0, 0, 1), 1.0f).TestFrustum(planes), 0);  // behind one plane only
    EXPECT_EQ(BoxAround(Vector(0, 0, 0, 1), 1.0f).TestFrustum(planes), 1);
}

TEST(FrustumTest, FourLaneTestAgreesWithThePlaneByPlaneDefinition)
{
    // Oracle: the farthest corner's value on each plane, summed x + y + z + w,
    // computed one plane at a time; random boxes against a tilted camera.
    Matrix view, projection, viewProjection;
    view.LoadLookAtLH(Vector(3, 20, -40, 1), Vector(0, 0, 5, 1), Vector(0, 1, 0, 0));
    projection.LoadPerspectiveFovLH(50.0f, 1.3f, 0.5f, 80.0f);
    viewProjection.Mul(projection, view);
    Vector planes[FRUSTUMPLANE_COUNT];
    BuildFrustumPlanes(viewProjection, planes);

    RandomGenerator random;
    // A fixed state repeats the sequence, so the index printed by a failing check leads to the
    // same box on the next run.
    random.SetState(99);
    // Maps a draw from 0..1 to -range..range.
    auto draw = [&](float range) { return (random.DrawFloat() * 2.0f - 1.0f) * range; };
    int inside = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vector c(draw(60), draw(30), draw(60), 1);
        const float half = 0.1f + random.DrawFloat() * 5.0f;
        const BoundingBox4 box = BoxAround(c, half);
        int expected = 1;
        for (const Vector& p : planes) {
            float value = 0.0f;
            // Taking Max where the plane's lane is positive and Min elsewhere gives the corner
            // farthest along the normal. Both corners have w = 1, so the last lane adds the
            // plane's distance. If even this corner is negative, the whole box lies behind the
            // plane.
            for (int lane = 0; lane < 4; ++lane)
                value += (p[lane] > 0.0f ? box.Max[lane] : box.Min[lane]) * p[lane];
            if (value < 0.0f)
                expected = 0;
        }
        inside += expected;
        ASSERT_EQ(box.TestFrustum(planes), expected) << i;
        // The overload that takes a matrix must agree when the matrix changes nothing.
        ASSERT_EQ(box.TestFrustum(planes, Matrix::ONE), expected) << i;
    }
    // Guards the test itself: if nearly every box fell on one side, agreement would prove little.
    EXPECT_GT(inside, 100);  // both answers occur
    EXPECT_LT(inside, 1900);
}
