/*
 * Checks the lane arithmetic of Vector and its packing into bytes, then HDRColor, which holds four
 * bytes and a float intensity. Operations such as Lerp and Cross write their result into the
 * object they are called on, so a test builds a value, calls the operation and compares the lanes.
 * Several inputs carry a telling w, because an operation may scale, keep, drop or ignore it. The
 * colour tests depend on truncation and saturation for their exact bytes.
 */
#include "core/math/Vector.h"
#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(VectorTest, LaneOperationsFollowTheirDefinitions)
{
    Vector v(1, 2, 3, 4);
    v.Clamp(Vector(2, 0, 5, 0), Vector(3, 1, 4, 10));  // z: lo 5 > hi 4, hi wins
    EXPECT_EQ(v, Vector(2, 1, 4, 4));

    Vector lerp;
    lerp.Lerp(Vector(0, 10, 20, 30), Vector(10, 20, 30, 40), 0.25f);
    EXPECT_EQ(lerp, Vector(2.5f, 12.5f, 22.5f, 32.5f));

    Vector n(3, 0, 4, 10);
    // The length comes from x, y and z alone, sqrt(9 + 16) = 5, and w is then divided by it too:
    // 10 / 5 = 2.
    n.Normalize();  // w is scaled too
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    EXPECT_FLOAT_EQ(n.w, 2.0f);

    Vector c(1, 0, 0, 7);
    c.Cross(Vector(0, 1, 0, 9));
    EXPECT_EQ(c, Vector(0, 0, 1, 0));

    Vector r;
    // d - 2(d.n)n with d.n = -1 gives (1, -1 + 2, 0), and w comes through from the incoming
    // vector.
    r.Reflect(Vector(1, -1, 0, 5), Vector(0, 1, 0, 0));
    EXPECT_EQ(r, Vector(1, 1, 0, 5));

    EXPECT_FLOAT_EQ(Vector(0, 0, 0, 1).Distance(Vector(3, 100, 4, 0)), std::sqrt(9.0f + 10000.0f + 16.0f));
    EXPECT_FLOAT_EQ(Vector(0, 0, 0, 1).DistanceXZ(Vector(3, 100, 4, 0)), 5.0f);

    Vector p(2, 4, 6, 2);
    p.TransformHomogen(Matrix::ONE);
    EXPECT_EQ(p, Vector(1, 2, 3, 1));

    Vector direction(1, 0, 0, 0);
    Matrix translate;
    translate.LoadTranslation(5, 5, 5);
    direction.TransformDirection(translate);  // translation does not move directions
    EXPECT_EQ(direction, Vector(1, 0, 0, 0));
    Vector point(1, 0, 0, 123);
    point.TransformPoint(translate);  // the input w is ignored
    EXPECT_EQ(point, Vector(6, 5, 5, 1));
}

TEST(VectorTest, GetRGBAPacksClampedLanes)
{
    struct Case {
        Vector colour;
        uint32_t expected;
    };
    // Lanes are cut to 0..1, scaled by 255 and truncated: 0.5 gives 127.5, so 0x7F, and 0.25 gives
    // 63.75, so 0x3F. From the top the bytes are alpha, red, green, blue.
    const Case cases[] = {
        {Vector(2, 0.5f, -1, 1), 0xFFFF7F00u},  // red 255, green 127, blue 0, alpha 255
        {Vector(0, 0, 1, 0), 0x000000FFu},
        {Vector(1, 1, 1, 1), 0xFFFFFFFFu},
        {Vector(0.25f, 0, 0, 0.5f), 0x7F3F0000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour.GetRGBA(), c.expected) << c.colour.ToString();
}

TEST(VectorTest, ToStringFormatsFourLanes)
{
    EXPECT_EQ(std::string(Vector(1, -0.5f, 0, 2).ToString()), "[1.000000, -0.500000, 0.000000, 2.000000]");
}

TEST(VectorTest, BuildPlaneFromPoints)
{
    Vector plane;
    ASSERT_TRUE(plane.BuildPlaneFromPoints(Vector(0, 2, 0, 1), Vector(1, 2, 0, 1), Vector(0, 2, 1, 1)));
    // a = p0 - p1 = (-1, 0, 0), b = p2 - p1 = (-1, 0, 1), n = b x a = (0, -1, 0).
    EXPECT_EQ(plane, Vector(0, -1, 0, 2));
    EXPECT_EQ(plane.Dot4(Vector(5, 2, -7, 1)), 0.0f);

    // p0 - p1 = (-1, -1, -1) and p2 - p1 = (1, 1, 1) are parallel, so their cross product is zero
    // and gives no normal.
    Vector collinear;
    EXPECT_FALSE(collinear.BuildPlaneFromPoints(Vector(0, 0, 0, 1), Vector(1, 1, 1, 1), Vector(2, 2, 2, 1)));
    EXPECT_EQ(collinear.w, 0.0f);
}

TEST(VectorTest, RaysMeetPlanesOnlyWhereTheyShould)
{
    const Vector ground(0, 1, 0, 0);  // y = 0, positive side up
    struct Case {
        const char* name;
        Vector start;
        Vector direction;
        bool line;
        bool forward;
        float t;
        Vector hit;
    };
    // t = -(n.start + d) / (n.direction): from 5 above the plane that is -5 / -1 = 5 going down
    // and -5 / 1 = -5 going up. The parallel row still has a slope of 0.0005; so small a divisor
    // is refused instead of yielding t = -10000.
    const Case cases[] = {
        {"down onto the plane", Vector(1, 5, 2, 1), Vector(0, -1, 0, 0), true, true, 5.0f, Vector(1, 0, 2, 1)},
        {"away from the plane", Vector(1, 5, 2, 1), Vector(0, 1, 0, 0), true, false, -5.0f, Vector(1, 0, 2, 1)},
        {"starting on the plane", Vector(3, 0, 3, 1), Vector(1, -1, 0, 0), true, true, 0.0f, Vector(3, 0, 3, 1)},
        {"parallel", Vector(0, 5, 0, 1), Vector(1, 0.0005f, 0, 0), false, false, 99.0f, Vector()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row has this as its hit, so a refused projection that wrote its output anyway would
        // be noticed.
        const Vector untouched(7, 7, 7, 7);
        Vector out = untouched;
        EXPECT_EQ(out.ProjectOntoPlane(ground, c.start, c.direction), c.line);
        EXPECT_EQ(out, c.line ? c.hit : untouched);

        Vector forward = untouched;
        float t = 99.0f;
        EXPECT_EQ(forward.ProjectForwardOntoPlane(ground, c.start, c.direction, t), c.forward);
        EXPECT_EQ(t, c.t);  // reported whenever the line is not parallel
        EXPECT_EQ(forward, c.forward ? c.hit : untouched);
    }

    Vector projected;
    projected.ProjectOntoPlane(ground, Vector(4, 9, -2, 1));
    EXPECT_EQ(projected, Vector(4, 0, -2, 1));
}

TEST(HDRColorTest, ConvertsToAndFromVectors)
{
    struct Case {
        Vector colour;
        HDRColor expected;
    };
    // When the largest of red, green and blue exceeds 1, it becomes the intensity and divides
    // them: (2, 1, 0.5) / 2 = (1, 0.5, 0.25), bytes 255, 127, 63. Alpha does not raise the
    // intensity, as the row with w = 2 shows.
    const Case cases[] = {
        {Vector(2, 1, 0.5f, 1), HDRColor(255, 127, 63, 255, 2.0f)},  // brightness moves into the intensity
        {Vector(1, 0, 0, 0.5f), HDRColor(255, 0, 0, 127, 1.0f)},
        {Vector(-1, 0.5f, 0, 2), HDRColor(0, 127, 0, 255, 1.0f)},  // clamped bytes
        {Vector(0, 0, 0, 0), HDRColor(0, 0, 0, 0, 1.0f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HDRColor(c.colour), c.expected) << c.colour.ToString();

    // Truncated bytes do not give back the exact input: 2 * 127 / 255 = 0.996 and 2 * 63 / 255 =
    // 0.494.
    const Vector back = HDRColor(Vector(2, 1, 0.5f, 1)).ToVector();
    EXPECT_FLOAT_EQ(back.x, 2.0f);
    EXPECT_NEAR(back.y, 0.996f, 0.001f);
    EXPECT_NEAR(back.z, 0.494f, 0.001f);
    EXPECT_FLOAT_EQ(back.w, 1.0f);
    EXPECT_EQ(HDRColor::WHITE.ToVector(), Vector::ONE);
}

TEST(HDRColorTest, LerpReachesBothEndsExactly)
{
    struct Case {
        uint8_t from;
        uint8_t to;
        float t;
        uint8_t expected;
    };
    // At t = 0.5 the same 128 is taken from 255 or added to 0, so the two directions stop at
    // different bytes, 127 and 128.
    const Case cases[] = {
        {255, 0, 1.0f, 0},   {0, 255, 1.0f, 255}, {255, 0, 0.5f, 127},  // k = 128: 255 * 128 / 255 = 128 subtracted
        {0, 255, 0.5f, 128}, {10, 20, 0.0f, 10},
    };
    for (const Case& c : cases) {
        HDRColor out;
        out.Lerp(HDRColor(c.from, c.from, c.from, c.from, 1.0f), HDRColor(c.to, c.to, c.to, c.to, 3.0f), c.t);
        EXPECT_EQ(out.r, c.expected) << int(c.from) << "->" << int(c.to) << " at " << c.t;
        EXPECT_EQ(out.a, c.expected);
        EXPECT_FLOAT_EQ(out.intensity, 1.0f + 2.0f * c.t);
    }
}

TEST(HDRColorTest, ArithmeticSaturatesBytesAndCombinesIntensities)
{
    HDRColor m(200, 100, 255, 128, 2.0f);
    // Bytes multiply as a * b / 255, truncated: 200 * 128 / 255 = 100.4 gives 100. The intensities
    // multiply as floats.
    m.Modulate(HDRColor(128, 255, 0, 255, 0.5f));
    EXPECT_EQ(m, HDRColor(100, 100, 0, 128, 1.0f));

    HDRColor s(200, 100, 0, 255, 1.0f);
    s.AddSaturate(HDRColor(100, 100, 5, 1, 0.5f));
    EXPECT_EQ(s, HDRColor(255, 200, 5, 255, 1.5f));

    HDRColor scaled;
    scaled.SetScaled(HDRColor(255, 100, 0, 255, 4.0f), 0.5f);  // k = 128
    EXPECT_EQ(scaled, HDRColor(128, 50, 0, 128, 2.0f));

    HDRColor added(200, 0, 0, 0, 1.0f);
    added.AddScaled(HDRColor(255, 255, 0, 0, 2.0f), 0.5f);  // 200 + 128 saturates
    EXPECT_EQ(added, HDRColor(255, 128, 0, 0, 2.0f));
}
