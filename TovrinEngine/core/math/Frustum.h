#pragma once
// View-frustum planes for culling. The renderer's SetCamera builds them from
// view x projection; BoundingBox4::TestFrustum takes them.
//
// Clip coordinates are c = p x VP with the projection's depth range 0 to 1
// (left-handed loaders of Matrix.h), so a point is in view when
// -c.w <= c.x <= c.w, -c.w <= c.y <= c.w and 0 <= c.z <= c.w. Each inequality
// is a plane on the columns of VP; the planes are normalised over x, y, z so
// their values are distances, and their positive side is inside.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

enum FrustumPlane : int {
    FRUSTUMPLANE_LEFT = 0,
    FRUSTUMPLANE_RIGHT = 1,
    FRUSTUMPLANE_BOTTOM = 2,
    FRUSTUMPLANE_TOP = 3,
    FRUSTUMPLANE_NEAR = 4,
    FRUSTUMPLANE_FAR = 5,
    FRUSTUMPLANE_COUNT = 6,
};

// Six planes, indexed by FrustumPlane, from a view x projection matrix.
void BuildFrustumPlanes(const Matrix& viewProjection, Vector planes[FRUSTUMPLANE_COUNT]);

// The axis-aligned box of the frustum's eight corners, from the inverse of
// view x projection (corners of the clip volume x, y in [-1, 1], z in [0, 1]).
void BuildFrustumBounds(const Matrix& inverseViewProjection, BoundingBox4& bounds);

// The camera frustum as the renderer keeps it: planes plus their bounds.
struct Frustum {
    Vector Planes[FRUSTUMPLANE_COUNT];
    BoundingBox4 Bounds;

    // Both from view x projection (inverted here for the bounds).
    void Build(const Matrix& viewProjection);
    int TestBox(const BoundingBox4& box) const { return box.TestFrustum(Planes); }
};
