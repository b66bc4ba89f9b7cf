#include "core/math/BoundingBox4.h"

#include "core/math/OBBox4.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

Vector AbsVector(const Vector& v)
{
    return Vector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w));
}

// The value of the box's corner farthest along the plane's positive side:
// each lane takes Max where the plane's coefficient is positive, else Min.
float FarthestCornerValue(const BoundingBox4& box, const Vector& plane)
{
    float value = 0.0f;
    for (int lane = 0; lane < 4; ++lane) {
        const float p = plane[lane];
        value += (p > 0.0f ? box.Max[lane] : box.Min[lane]) * p;
    }
    return value;
}

// A box placed in the world for the separating-axis tests: its centre, unit
// axes and half sizes along them.
struct PlacedBox {
    Vector center;
    Vector axis[3];
    float extent[3];
};

PlacedBox PlaceBox(const BoundingBox4& box, const Matrix& m)
{
    PlacedBox placed;
    placed.center = (box.Min + box.Max) * 0.5f;
    placed.center.Transform(m);
    const Vector half = (box.Max - box.Min) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        const float length = m.v[i].Length();
        placed.axis[i] = m.v[i] * (1.0f / length);
        placed.extent[i] = half[i] * length;
    }
    return placed;
}

int BoxesOverlap(const PlacedBox& a, const PlacedBox& b)
{
    float r[3][3];
    float absR[3][3];
    bool nearlyParallel = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a.axis[i].Dot3(b.axis[j]);
            absR[i][j] = std::fabs(r[i][j]);
            if (absR[i][j] > 0.9999f)
                nearlyParallel = true;
        }
    const Vector t = b.center - a.center;
    const float ta[3] = {t.Dot3(a.axis[0]), t.Dot3(a.axis[1]), t.Dot3(a.axis[2])};

    for (int i = 0; i < 3; ++i) {
        const float rb = b.extent[0] * absR[i][0] + b.extent[1] * absR[i][1] + b.extent[2] * absR[i][2];
        if (std::fabs(ta[i]) > a.extent[i] + rb)
            return 0;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a.extent[0] * absR[0][j] + a.extent[1] * absR[1][j] + a.extent[2] * absR[2][j];
        if (std::fabs(t.Dot3(b.axis[j])) > ra + b.extent[j])
            return 0;
    }
    // With a pair of parallel axes the cross products degenerate; the face
    // axes alone decide.
    if (nearlyParallel)
        return 1;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float distance = std::fabs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]);
            const float ra = a.extent[i1] * absR[i2][j] + a.extent[i2] * absR[i1][j];
            const float rb = b.extent[j1] * absR[i][j2] + b.extent[j2] * absR[i][j1];
            if (distance > ra + rb)
                return 0;
        }
    }
    return 1;
}

}  // namespace

void BoundingBox4::GetCenter(Vector& out) const
{
    out = (Min + Max) * 0.5f;
}

Vector BoundingBox4::GetCenter() const
{
    return (Min + Max) * 0.5f;
}

Vector BoundingBox4::GetCorner(int index) const
{
    const Vector& s = CORNER_SELECTORS[index];
    return Max * s + Min * (Vector::ONE - s);
}

void BoundingBox4::Expand(const Vector& point)
{
    Min.Min(point);
    Max.Max(point);
}

void BoundingBox4::Expand(const BoundingBox4& box)
{
    Min.Min(box.Min);
    Max.Max(box.Max);
}

void BoundingBox4::Expand3D(const BoundingBox4& box, const Matrix& m)
{
    const BoundingBox4 source = box;  // box may be this one
    for (int i = 0; i < 8; ++i) {
        Vector corner = source.GetCorner(i);
        corner.w = 1.0f;
        corner.Transform(m);
        Expand(corner);
    }
}

void BoundingBox4::Transform3D(const BoundingBox4& box, const Matrix& m)
{
    const Vector c = (box.Min + box.Max) * 0.5f;
    const Vector h = box.Max - c;
    const Vector center = m.v[0] * c.x + m.v[1] * c.y + m.v[2] * c.z + m.v[3];
    const Vector half = AbsVector(m.v[0]) * h.x + AbsVector(m.v[1]) * h.y + AbsVector(m.v[2]) * h.z;
    Min = center - half;
    Max = center + half;
}

void BoundingBox4::Transform3D(const OBBox4& box)
{
    const Vector half = AbsVector(box.Extent[0]) + AbsVector(box.Extent[1]) + AbsVector(box.Extent[2]);
    Min = box.Center - half;
    Max = box.Center + half;
}

int BoundingBox4::Inside3D(const Vector& p) const
{
    return Min.x <= p.x && p.x <= Max.x && Min.y <= p.y && p.y <= Max.y && Min.z <= p.z && p.z <= Max.z;
}

int BoundingBox4::Inside4D(const Vector& p) const
{
    return Inside3D(p) && Min.w <= p.w && p.w <= Max.w;
}

int BoundingBox4::Inside3D(const BoundingBox4& box) const
{
    return Inside3D(box.Min) && Inside3D(box.Max);
}

int BoundingBox4::Inside4D(const BoundingBox4& box) const
{
    return Inside4D(box.Min) && Inside4D(box.Max);
}

void BoundingBox4::GetNearestPoint(const Vector& point, const Matrix& m, Vector& out) const
{
    const Vector d = point - m.v[3];
    Vector nearest = m.v[3];
    for (int i = 0; i < 3; ++i) {
        float t = d.Dot3(m.v[i]) / m.v[i].Dot3(m.v[i]);
        t = std::min(t, Max[i]);
        t = std::max(t, Min[i]);
        nearest.MulAdd(m.v[i], t);
    }
    out = nearest;
}

#if defined(__SSE__)

namespace {

// The four products (farthest corner lane x plane lane) of one plane.
inline __m128 CornerProducts(__m128 min, __m128 max, const Vector& plane)
{
    const __m128 p = _mm_loadu_ps(&plane.x);
    const __m128 positive = _mm_cmpgt_ps(p, _mm_setzero_ps());
    const __m128 corner = _mm_or_ps(_mm_and_ps(positive, max), _mm_andnot_ps(positive, min));
    return _mm_mul_ps(corner, p);
}

// The plane values of four planes, lanes summed x + y + z + w in that order
// (the same rounding as the one-plane form).
inline __m128 PlaneValues(__m128 a, __m128 b, __m128 c, __m128 d)
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d);
}

}  // namespace

// Unaligned loads: planes and boxes may sit in packed command payloads.
// All six planes at once, then one branch: the early exit of the one-plane
// form mispredicts more than the two remaining planes cost (see
// bench/engine/core/math).
int BoundingBox4::TestFrustum(const Vector* planes) const
{
    const __m128 min = _mm_loadu_ps(&Min.x);
    const __m128 max = _mm_loadu_ps(&Max.x);
    const __m128 zero = _mm_setzero_ps();
    const __m128 first = PlaneValues(CornerProducts(min, max, planes[0]), CornerProducts(min, max, planes[1]),
                                     CornerProducts(min, max, planes[2]), CornerProducts(min, max, planes[3]));
    const __m128 second =
        PlaneValues(CornerProducts(min, max, planes[4]), CornerProducts(min, max, planes[5]), zero, zero);
    const int outside = _mm_movemask_ps(_mm_cmplt_ps(first, zero)) | _mm_movemask_ps(_mm_cmplt_ps(second, zero));
    return outside == 0;
}

#else

int BoundingBox4::TestFrustum(const Vector* planes) const
{
    for (int i = 0; i < 6; ++i)
        if (FarthestCornerValue(*this, planes[i]) < 0.0f)
            return 0;
    return 1;
}

#endif

int BoundingBox4::TestFrustum(const Vector* planes, const Matrix& m) const
{
    for (int i = 0; i < 6; ++i) {
        // The world plane in the box's local frame: the column product m x p.
        const Vector& p = planes[i];
        const Vector local(m.v[0].Dot4(p), m.v[1].Dot4(p), m.v[2].Dot4(p), m.v[3].Dot4(p));
        if (FarthestCornerValue(*this, local) < 0.0f)
            return 0;
    }
    return 1;
}

int BoundingBox4::CollidesWithOtherBox3D(const Matrix& m, const BoundingBox4& other, const Matrix& otherMatrix) const
{
    return BoxesOverlap(PlaceBox(*this, m), PlaceBox(other, otherMatrix));
}

int BoundingBox4::CollidesWithTransformedBox(const Matrix& m, const BoundingBox4& other) const
{
    return BoxesOverlap(PlaceBox(*this, m), PlaceBox(other, Matrix::ONE));
}

int BoundingBox4::CollidesWithSegment3D(const Vector& p0, const Vector& p1) const
{
    const Vector c = (Min + Max) * 0.5f;
    const Vector e = (Max - Min) * 0.5f;
    const Vector d = (p1 - p0) * 0.5f;
    const Vector m = p0 + d - c;
    const Vector ad = AbsVector(d);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(m[i]) > e[i] + ad[i])
            return 0;
    if (std::fabs(m.y * d.z - m.z * d.y) > e.y * ad.z + e.z * ad.y)
        return 0;
    if (std::fabs(m.z * d.x - m.x * d.z) > e.x * ad.z + e.z * ad.x)
        return 0;
    if (std::fabs(m.x * d.y - m.y * d.x) > e.x * ad.y + e.y * ad.x)
        return 0;
    return 1;
}

int BoundingBox4::CollidesWithSegment3D(const Vector& p0, const Vector& p1, Vector& out) const
{
    const Vector c = (Min + Max) * 0.5f;
    const Vector e = (Max - Min) * 0.5f;
    const Vector d = p1 - p0;
    float tMin = -3.4028235e38f;
    float tMax = 3.4028235e38f;
    bool parallel[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 0.00001f) {
            parallel[i] = true;
            continue;
        }
        const float s = d[i] >= 0.0f ? 1.0f : -1.0f;
        const float entry = (c[i] - p0[i] - s * e[i]) / d[i];
        const float exit = (c[i] - p0[i] + s * e[i]) / d[i];
        tMin = std::max(tMin, entry);
        tMax = std::min(tMax, exit);
        if (tMin > tMax)
            return 0;
    }
    // A parallel axis never bounds t; the segment must lie within its slab.
    // The check is made on the part of the line that belongs to the segment,
    // so that an almost zero-length segment is not pushed out by the
    // unbounded parameters.
    const float first = std::max(tMin, 0.0f);
    const float last = std::min(tMax, 1.0f);
    for (int i = 0; i < 3; ++i) {
        if (!parallel[i])
            continue;
        const float a = p0[i] + d[i] * first - c[i];
        const float b = p0[i] + d[i] * last - c[i];
        if (std::fabs(a) > e[i] || std::fabs(b) > e[i])
            return 0;
    }
    if (tMin > 1.0f || tMax < 0.0f)
        return 0;
    out = p0 + d * first;
    return 1;
}

int BoundingBox4::CollidesWithSegment3DSlowSlowSlow(const Matrix& m, const Vector& p0, const Vector& p1) const
{
    // The box's centre goes through the whole placement, rotation included.
    PlacedBox box = PlaceBox(*this, m);
    Vector centerLocal = (Min + Max) * 0.5f;
    centerLocal.w = 1.0f;
    centerLocal.Transform(m);
    box.center = centerLocal;

    Vector direction = p1 - p0;
    const float length = direction.Length();
    // A zero-length segment is a point: no direction, no cross axes.
    if (length > 0.0f)
        direction.Mul(1.0f / length);
    else
        direction = Vector::ZERO4;
    const float halfLength = length * 0.5f;
    const Vector mid = p0 + (p1 - p0) * 0.5f - box.center;

    for (int i = 0; i < 3; ++i)
        if (std::fabs(mid.Dot3(box.axis[i])) > box.extent[i] + halfLength * std::fabs(direction.Dot3(box.axis[i])))
            return 0;
    for (int i = 0; i < 3; ++i) {
        Vector axis;
        axis.Cross(direction, box.axis[i]);
        float radius = 0.0f;
        for (int j = 0; j < 3; ++j)
            if (j != i)
                radius += box.extent[j] * std::fabs(box.axis[j].Dot3(axis));
        if (std::fabs(mid.Dot3(axis)) > radius)
            return 0;
    }
    return 1;
}

void BoundingBox4::Log(int channel, int severity) const
{
    Min.Log(channel, severity, "min:");
    Max.Log(channel, severity, "max:");
}
