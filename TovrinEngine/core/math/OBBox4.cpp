/*
 * Turns an axis-aligned box and a matrix into a centre with three half-axes, and finds the point
 * of that box nearest to another.
 */
#include "core/math/OBBox4.h"

#include "core/math/BoundingBox4.h"

#include <algorithm>

void OBBox4::Transform3D(const BoundingBox4& box, const Matrix& m)
{
    const Vector c = (box.Min + box.Max) * 0.5f;
    const Vector h = box.Max - c;
    Center = m.v[0] * c.x + m.v[1] * c.y + m.v[2] * c.z + m.v[3];
    Extent[0] = m.v[0] * h.x;
    Extent[1] = m.v[1] * h.y;
    Extent[2] = m.v[2] * h.z;
}

void OBBox4::GetClosestPoint(const Vector& point, Vector& out) const
{
    const Vector d = point - Center;
    Vector closest = Center;
    for (int i = 0; i < 3; ++i) {
        // Each axis is clamped alone, which needs perpendicular half-axes. With a half-axis of
        // length 2 and a point 3 along it, t = 6 / 4 = 1.5 becomes 1, the face.
        float t = d.Dot3(Extent[i]) / Extent[i].Dot3(Extent[i]);
        t = std::clamp(t, -1.0f, 1.0f);
        closest.MulAdd(Extent[i], t);
    }
    out = closest;
}

void OBBox4::Log(int channel, int severity) const
{
    Center.Log(channel, severity, "center:");
    Extent[0].Log(channel, severity, "xextent:");
    Extent[1].Log(channel, severity, "yextent:");
    Extent[2].Log(channel, severity, "zextent:");
}
