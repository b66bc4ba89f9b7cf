/*
 * Evaluates a cubic spline piece and its derivative as polynomials in t, and finds the point
 * nearest to a query by walking the piece at evenly spaced parameters.
 */
#include "core/math/CatmullRom.h"

Vector CatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The terms add up to twice the point and are halved at the end: at t = 1 they sum to p2 * 2,
    // which gives p2.
    const Vector r = p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                     (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3;
    return r * 0.5f;
}

Vector CatmullRomTangent(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const Vector r = (p2 - p0) + (p0 * 4.0f - p1 * 10.0f + p2 * 8.0f - p3 * 2.0f) * t +
                     (p1 * 9.0f - p0 * 3.0f - p2 * 9.0f + p3 * 3.0f) * (t * t);
    return r * 0.5f;
}

CatmullRomClosestPoint ClosestPointOnCatmullRom(const Vector& query, const Vector& p0, const Vector& p1,
                                                const Vector& p2, const Vector& p3)
{
    constexpr int SAMPLE_STEPS = 128;
    CatmullRomClosestPoint result;
    result.point = p1;
    float bestDistance2 = 3.4028235e38f;
    Vector previous = p1;
    float length = 0.0f;
    for (int i = 0; i <= SAMPLE_STEPS; ++i) {
        const float t = float(i) / float(SAMPLE_STEPS);
        const Vector p = CatmullRom(p0, p1, p2, p3, t);
        // Added before the comparison, so a stored length includes the chord ending at its own
        // sample; at i = 0 the chord is zero.
        length += previous.Distance(p);
        const float distance2 = p.Distance2(query);
        if (distance2 < bestDistance2) {
            bestDistance2 = distance2;
            result.point = p;
            result.t = t;
            result.length = length;
        }
        previous = p;
    }
    return result;
}
