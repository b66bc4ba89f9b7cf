/*
 * Holds the out-of-line vector operations: per-lane blending and limits, lengths and distances,
 * products, plane construction and projection, colour packing and text output. Most results are
 * written into the vector itself, so operands that alias it matter wherever a method writes before
 * its last read. Planes are stored as a normal in x, y, z and an offset in w, and a point lies on
 * one when the four-lane dot product is zero, which relies on the point having w = 1.
 */
#include "core/math/Vector.h"

#include "core/base/GameConsole.h"
#include "core/math/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void Vector::Lerp(const Vector& a, const Vector& b, float t)
{
    // t is not limited, so values outside 0 to 1 extrapolate past a or b.
    const float u = 1.0f - t;
    Set(b.x * t + a.x * u, b.y * t + a.y * u, b.z * t + a.z * u, b.w * t + a.w * u);
}

void Vector::Min(const Vector& v)
{
    Set(std::min(x, v.x), std::min(y, v.y), std::min(z, v.z), std::min(w, v.w));
}

void Vector::Max(const Vector& v)
{
    Set(std::max(x, v.x), std::max(y, v.y), std::max(z, v.z), std::max(w, v.w));
}

void Vector::Clamp(const Vector& lo, const Vector& hi)
{
    Max(lo);
    // The upper limit is applied last, so hi wins in a lane where lo exceeds it.
    Min(hi);
}

void Vector::Abs()
{
    Set(std::fabs(x), std::fabs(y), std::fabs(z), std::fabs(w));
}

float Vector::Length() const
{
    return std::sqrt(Length2());
}

float Vector::Distance(const Vector& v) const
{
    return std::sqrt(Distance2(v));
}

float Vector::Distance2(const Vector& v) const
{
    const float dx = x - v.x, dy = y - v.y, dz = z - v.z;
    return dx * dx + dy * dy + dz * dz;
}

float Vector::DistanceXZ(const Vector& v) const
{
    return std::sqrt(Distance2XZ(v));
}

float Vector::Distance2XZ(const Vector& v) const
{
    const float dx = x - v.x, dz = z - v.z;
    return dx * dx + dz * dz;
}

void Vector::Normalize()
{
    Mul(1.0f / std::sqrt(Length2()));
}

void Vector::Cross(const Vector& v)
{
    Cross(*this, v);
}

void Vector::Cross(const Vector& a, const Vector& b)
{
    Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

void Vector::TransformHomogen(const Matrix& m, Vector& out) const
{
    // Working on a copy lets out be this vector, which the in-place overload relies on.
    Vector r = *this;
    r.Transform(m);
    const float inverseW = 1.0f / r.w;
    out.Set(r.x * inverseW, r.y * inverseW, r.z * inverseW, 1.0f);
}

void Vector::TransformHomogen(const Matrix& m)
{
    TransformHomogen(m, *this);
}

// The plane is multiplied as an ordinary row vector. To follow points moved by a matrix M, m has
// to be the transposed inverse of M.
void Vector::TransformPlane(const Matrix& m, const Vector& plane)
{
    *this = plane;
    Transform(m);
}

void Vector::Reflect(const Vector& v, const Vector& n)
{
    // Needs a unit normal: v = (1, -1, 0) and n = (0, 1, 0) give k = -2 and the result (1, 1, 0).
    const float k = 2.0f * v.Dot3(n);
    *this = v - n * k;
}

void Vector::SinCos(Vector& sines, Vector& cosines) const
{
    const Vector angles = *this;  // sines or cosines may be this vector
    for (int lane = 0; lane < 4; ++lane) {
        sines[lane] = std::sin(angles[lane]);
        cosines[lane] = std::cos(angles[lane]);
    }
}

bool Vector::BuildPlaneFromPoints(const Vector& p0, const Vector& p1, const Vector& p2)
{
    const Vector a = p0 - p1;
    const Vector b = p2 - p1;
    // This is b x a, so swapping p0 and p2 flips the normal. It is stored before the length test,
    // so a failed call leaves the raw normal with w = 0 here, and p0, read again below, must not
    // be this vector.
    Vector n(a.z * b.y - a.y * b.z, a.x * b.z - a.z * b.x, a.y * b.x - a.x * b.y, 0.0f);
    *this = n;
    const float length2 = n.Length2();
    if (length2 < 0.000001f)
        return false;  // collinear: no unique plane
    n.Mul(1.0f / std::sqrt(length2));
    n.w = -n.Dot3(p0);
    *this = n;
    return true;
}

void Vector::ProjectOntoPlane(const Vector& plane, const Vector& point)
{
    // k is the signed distance to the plane only for a unit normal and point.w = 1.
    const float k = plane.Dot4(point);
    Set(point.x - plane.x * k, point.y - plane.y * k, point.z - plane.z * k, point.w);
}

bool Vector::ProjectOntoPlane(const Vector& plane, const Vector& start, const Vector& direction)
{
    const float denominator = plane.Dot3(direction);
    if (std::fabs(denominator) <= 0.001f)
        return false;
    // t may be negative here, so a plane behind the start still gives a hit.
    const float t = -plane.Dot4(start) / denominator;
    Set(start.x + direction.x * t, start.y + direction.y * t, start.z + direction.z * t, start.w);
    return true;
}

bool Vector::ProjectForwardOntoPlane(const Vector& plane, const Vector& start, const Vector& direction, float& t)
{
    const float denominator = plane.Dot3(direction);
    if (std::fabs(denominator) <= 0.001f)
        return false;
    // For the plane (0, 1, 0, 0), start (0, 5, 0, 1) and direction (0, -1, 0), t = -5 / -1 = 5.
    // The caller's t is also written when the plane lies behind, but not when the direction is
    // nearly parallel.
    t = -plane.Dot4(start) / denominator;
    if (t < 0.0f)
        return false;  // the plane lies behind the start point
    Set(start.x + direction.x * t, start.y + direction.y * t, start.z + direction.z * t, start.w);
    return true;
}

uint32_t Vector::GetRGBA() const
{
    uint32_t lanes[4];
    for (int lane = 0; lane < 4; ++lane) {
        float value = (*this)[lane];
        if (value < 0.0f)
            value = 0.0f;
        value = value > 1.0f ? 255.0f : value * 255.0f;
        lanes[lane] = uint32_t(value);
    }
    // x lands in bits 16 to 23, y in 8 to 15, z in 0 to 7 and w on top. Fractions are cut off, so
    // (1, 0.5, 0, 1) packs to 0xFFFF7F00.
    return lanes[2] | (lanes[1] << 8) | (lanes[0] << 16) | (lanes[3] << 24);
}

void Vector::Log(int channel, int severity, const char* label) const
{
    // Channel and severity travel as bytes on the console's interface.
    const int logChannel = uint8_t(channel);
    const int logSeverity = uint8_t(severity);
    if (label)
        gConsole.Printf(logSeverity, logChannel, "%s %.6f, %.6f, %.6f, %.6f", label, double(x), double(y), double(z),
                        double(w));
    else
        gConsole.Printf(logSeverity, logChannel, "%.6f, %.6f, %.6f, %.6f", double(x), double(y), double(z), double(w));
}

const char* Vector::ToString() const
{
    // One buffer serves all calls, so the text lasts only until the next call; copy it before
    // formatting a second vector.
    static char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), "[%.6f, %.6f, %.6f, %.6f]", double(x), double(y), double(z), double(w));
    return buffer;
}
