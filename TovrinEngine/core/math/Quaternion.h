#pragma once
// Rotation quaternion: (x, y, z) = axis * sin(angle / 2), w = cos(angle / 2)
// (scalar last). Angles in degrees. Mul follows the matrix convention: the
// matrix of a (x) b is (matrix of b) x (matrix of a), so b is applied first.
// Quaternion::ZERO is the identity rotation (0, 0, 0, 1), despite its name.

#include "core/math/Vector.h"

struct Matrix;

struct alignas(16) Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}

    // (0, 0, 0, 1): the identity rotation.
    static const Quaternion ZERO;
    // FLT_MAX in all four elements ("no rotation given").
    static const Quaternion MAX;

    void Set(float nx, float ny, float nz, float nw)
    {
        x = nx;
        y = ny;
        z = nz;
        w = nw;
    }
    // Rotation about an axis (need not be unit length; a zero axis gives
    // non-finite elements).
    void SetAxisAlpha(const Vector& axis, float degrees);
    // Agree with the Matrix loaders of the same names.
    void LoadXRotation(float degrees);
    void LoadYRotation(float degrees);
    void LoadZRotation(float degrees);
    // From the upper 3x3 of a rotation matrix.
    void LoadMatrix(const Matrix& m);

    // this = spherical blend from a (t = 0) to b (t = 1) along the shorter arc;
    // close quaternions blend linearly; the result is not renormalised.
    void Slerp(const Quaternion& a, const Quaternion& b, float t);
    // Negates x, y and z.
    void Conjugate()
    {
        x = -x;
        y = -y;
        z = -z;
    }
    // this = a (x) b: b is applied first, then a. Either operand may be this.
    void Mul(const Quaternion& a, const Quaternion& b);
    // this = this (x) b.
    void Mul(const Quaternion& b) { Mul(*this, b); }

    float Dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is four floats");

inline constexpr Quaternion Quaternion::ZERO{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Quaternion Quaternion::MAX{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
