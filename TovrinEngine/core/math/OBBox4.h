#pragma once
// Oriented box: a centre and three half-axes. Each extent vector points from
// the centre to the middle of a face; its length is the half size along that
// axis.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct BoundingBox4;

struct alignas(16) OBBox4 {
    Vector Center;
    Vector Extent[3];

    // Center (1, 1, 1, 0), extents along the unit axes.
    static const OBBox4 ONE;

    void SetCenter(const Vector& center) { Center = center; }
    // index 0, 1 or 2; not checked.
    void SetExtent(int index, const Vector& extent) { Extent[index] = extent; }
    const Vector& GetExtent(int index) const { return Extent[index]; }
    // This box becomes box placed by m: the centre as a point under m, extent
    // i = row i of m times the half size along i.
    void Transform3D(const BoundingBox4& box, const Matrix& m);
    // The point of the box nearest to point (a corner when point lies beyond
    // two or three faces).
    void GetClosestPoint(const Vector& point, Vector& out) const;

    bool operator==(const OBBox4& o) const
    {
        return Center == o.Center && Extent[0] == o.Extent[0] && Extent[1] == o.Extent[1] && Extent[2] == o.Extent[2];
    }
    // Four console lines labelled "center:", "xextent:", "yextent:", "zextent:".
    void Log(int channel, int severity) const;
};

inline constexpr OBBox4 OBBox4::ONE{Vector(1, 1, 1, 0), {Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0)}};
