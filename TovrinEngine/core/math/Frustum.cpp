#include "core/math/Frustum.h"

#include <cmath>

namespace {

Vector Column(const Matrix& m, int j)
{
    return Vector(m.v[0][j], m.v[1][j], m.v[2][j], m.v[3][j]);
}

Vector NormalizedPlane(const Vector& plane)
{
    const float length = plane.Length();
    // A degenerate projection leaves the plane as it is rather than making it
    // non-finite; its sign test still works.
    return length > 0.0f ? plane * (1.0f / length) : plane;
}

}  // namespace

void BuildFrustumPlanes(const Matrix& viewProjection, Vector planes[FRUSTUMPLANE_COUNT])
{
    const Vector cx = Column(viewProjection, 0);
    const Vector cy = Column(viewProjection, 1);
    const Vector cz = Column(viewProjection, 2);
    const Vector cw = Column(viewProjection, 3);
    planes[FRUSTUMPLANE_LEFT] = NormalizedPlane(cw + cx);    // -w <= x
    planes[FRUSTUMPLANE_RIGHT] = NormalizedPlane(cw - cx);   //  x <= w
    planes[FRUSTUMPLANE_BOTTOM] = NormalizedPlane(cw + cy);  // -w <= y
    planes[FRUSTUMPLANE_TOP] = NormalizedPlane(cw - cy);     //  y <= w
    planes[FRUSTUMPLANE_NEAR] = NormalizedPlane(cz);         //  0 <= z
    planes[FRUSTUMPLANE_FAR] = NormalizedPlane(cw - cz);     //  z <= w
}

void BuildFrustumBounds(const Matrix& inverseViewProjection, BoundingBox4& bounds)
{
    bounds = BoundingBox4::INVALID;
    for (int i = 0; i < 8; ++i) {
        Vector corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f);
        corner.TransformHomogen(inverseViewProjection);
        bounds.Expand(corner);
    }
}

void Frustum::Build(const Matrix& viewProjection)
{
    BuildFrustumPlanes(viewProjection, Planes);
    Matrix inverse;
    inverse.Inverse(viewProjection);
    BuildFrustumBounds(inverse, Bounds);
}
