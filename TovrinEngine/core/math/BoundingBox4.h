#pragma once
// Axis-aligned box of two Vectors, Min then Max. All four lanes are stored and
// most operations act on all four; boxes built from points carry w = 1 in both
// corners so that plane tests add a plane's d exactly once.
//
// Start accumulating from INVALID (Min = FLT_MAX, Max = -FLT_MAX): expanding it
// by one point gives that point as both corners.
//
// Tests answer 1 (true) or 0 (false) and never log. Bounds are inclusive:
// touching counts as inside and as colliding. The frustum test is conservative
// (a box near a frustum corner may be kept although it is outside).

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct OBBox4;

struct alignas(16) BoundingBox4 {
    Vector Min;
    Vector Max;

    constexpr BoundingBox4() = default;
    constexpr BoundingBox4(const Vector& min, const Vector& max) : Min(min), Max(max) {}

    static const BoundingBox4 ZERO4;
    static const BoundingBox4 INVALID;
    // (-1, -1, -1, 1) to (1, 1, 1, 1)
    static const BoundingBox4 UNITCUBE3D;
    // Corner selectors: bit 0 of the index picks Max for x, bit 1 for y, bit 2
    // for z; w always comes from Min.
    static const Vector CORNER_SELECTORS[8];

    // --- setting and accumulating ---------------------------------------------
    void Set(const Vector& min, const Vector& max)
    {
        Min = min;
        Max = max;
    }
    void Set(const BoundingBox4& box) { *this = box; }
    const Vector& GetMin() const { return Min; }
    const Vector& GetMax() const { return Max; }
    // (Min + Max) * 0.5 in all four lanes.
    void GetCenter(Vector& out) const;
    Vector GetCenter() const;
    // Corner 0-7 (see CORNER_SELECTORS).
    Vector GetCorner(int index) const;
    void Expand(const Vector& point);
    void Expand(const BoundingBox4& box);
    // Grows this box to hold the eight corners of box under m (each corner
    // with w = 1, transformed over four lanes).
    void Expand3D(const BoundingBox4& box, const Matrix& m);
    // This box becomes the axis-aligned bounds of box under m.
    void Transform3D(const BoundingBox4& box, const Matrix& m);
    // This box becomes the axis-aligned bounds of an oriented box.
    void Transform3D(const OBBox4& box);

    // --- containment ----------------------------------------------------------
    // Min <= point <= Max in x, y and z (Inside4D: all four lanes).
    int Inside3D(const Vector& point) const;
    int Inside4D(const Vector& point) const;
    // Both corners of box inside this one.
    int Inside3D(const BoundingBox4& box) const;
    int Inside4D(const BoundingBox4& box) const;
    // The nearest point of this box placed by m (rows 0-2 its axes, assumed
    // orthogonal; row 3 its position) to point.
    void GetNearestPoint(const Vector& point, const Matrix& m, Vector& out) const;

    // --- frustum culling ------------------------------------------------------
    // 0 when the box lies wholly on the negative side of any of the six planes
    // (stops at the first such plane), else 1. Planes come from
    // BuildFrustumPlanes (Frustum.h), positive side inside.
    int TestFrustum(const Vector* planes) const;
    // The same for this box given in the local frame of m (world = local x m).
    int TestFrustum(const Vector* planes, const Matrix& m) const;

    // --- overlap and segment tests --------------------------------------------
    // Separating-axis test of this box under m against other under otherMatrix.
    int CollidesWithOtherBox3D(const Matrix& m, const BoundingBox4& other, const Matrix& otherMatrix) const;
    // The same with other axis-aligned and unplaced (trigger volumes, path cells).
    int CollidesWithTransformedBox(const Matrix& m, const BoundingBox4& other) const;
    // Segment p0-p1 against this axis-aligned box.
    int CollidesWithSegment3D(const Vector& p0, const Vector& p1) const;
    // The same, writing the entry point (p0 when p0 is inside) to out on a hit.
    int CollidesWithSegment3D(const Vector& p0, const Vector& p1, Vector& out) const;
    // Segment against this box placed by m (rows 0-2 its axes, row 3 its
    // position); rows need not be unit length.
    int CollidesWithSegment3DSlowSlowSlow(const Matrix& m, const Vector& p0, const Vector& p1) const;

    // --- comparison and debug text --------------------------------------------
    bool operator==(const BoundingBox4& box) const { return Min == box.Min && Max == box.Max; }
    bool operator!=(const BoundingBox4& box) const { return !(*this == box); }
    // Two console lines labelled "min:" and "max:".
    void Log(int channel, int severity) const;
};

static_assert(sizeof(BoundingBox4) == 32, "BoundingBox4 is two Vectors");

inline constexpr BoundingBox4 BoundingBox4::ZERO4{Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)};
inline constexpr BoundingBox4 BoundingBox4::INVALID{Vector::FLTMAX4, Vector::NEGFLTMAX4};
inline constexpr BoundingBox4 BoundingBox4::UNITCUBE3D{Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1)};
inline constexpr Vector BoundingBox4::CORNER_SELECTORS[8] = {
    Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(1, 1, 0, 0),
    Vector(0, 0, 1, 0), Vector(1, 0, 1, 0), Vector(0, 1, 1, 0), Vector(1, 1, 1, 0),
};
