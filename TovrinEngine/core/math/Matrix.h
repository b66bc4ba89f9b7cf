#pragma once
// The 4x4 Matrix and its 3x4 shader-upload form Matrix3x4.
//
// Row vectors (p x M), translation in row 3, left-handed, degrees at every
// interface (see Vector.h). Element [i][j] is v[i][j], row-major.
//
// Composition reads in application order through Mul: Mul(a, b) makes the
// transform that applies b first, then a (the matrix product b x a), and
// Mul(b) puts b in front of the current transform. Multiply(out, a, b) is the
// same product written into out. Euler angles are applied about the fixed
// axes x, then y, then z: LoadComplexTransformation builds
// Scale x RotX x RotY x RotZ with the position in row 3, and Decompose undoes
// it (angles come back in [0, 360)).
//
// Inverse and Det do not test for singular matrices: a zero determinant gives
// non-finite elements, without a log line.

#include "core/math/Vector.h"

struct Quaternion;
struct Matrix3x4;

struct alignas(16) Matrix {
    Vector v[4];

    constexpr Matrix() = default;
    constexpr Matrix(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3) : v{r0, r1, r2, r3} {}

    // All zero, and the identity.
    static const Matrix ZERO;
    static const Matrix ONE;

    float& operator()(int row, int column) { return v[row][column]; }
    float operator()(int row, int column) const { return v[row][column]; }

    // --- setting --------------------------------------------------------------
    void Set(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3);
    void Set(const Matrix& m) { *this = m; }
    void LoadIdentity() { *this = ONE; }
    // Appends the row (0, 0, 0, 1) to the 3x4 form and transposes.
    void SetFromMatrix3x4(const Matrix3x4& m);

    // --- products (inline: they sit in per-entity and per-bone loops) ----------
    // this = b x a: a point goes through b first, then a. Either operand may
    // be this.
    void Mul(const Matrix& a, const Matrix& b) { *this = Product(b, a); }
    // this = b x this: b is applied before the old transform.
    void Mul(const Matrix& b) { *this = Product(b, *this); }
    // out = b x a, as Mul(a, b); out may be a or b.
    static void Multiply(Matrix& out, const Matrix& a, const Matrix& b) { out = Product(b, a); }
    // The standard product first x second (a point goes through first, then second).
    static Matrix Product(const Matrix& first, const Matrix& second)
    {
        Matrix r;
        for (int i = 0; i < 4; ++i) {
            const Vector& row = first.v[i];
            r.v[i] = second.v[0] * row.x + second.v[1] * row.y + second.v[2] * row.z + second.v[3] * row.w;
        }
        return r;
    }

    void Transpose();
    void Transpose(const Matrix& m);
    // Adjugate times 1/determinant; no singularity test.
    void Inverse();
    void Inverse(const Matrix& m);
    float Det() const;

    // --- loaders (each sets the whole matrix) ---------------------------------
    void LoadXRotation(float degrees);
    void LoadYRotation(float degrees);
    void LoadZRotation(float degrees);
    void LoadTranslation(const Vector& t) { LoadTranslation(t.x, t.y, t.z); }
    void LoadTranslation(float x, float y, float z);
    // diagonal (s, s, s, 1)
    void LoadScale(float s);
    // diagonal (s.x, s.y, s.z, 1)
    void LoadScale3(const Vector& s);
    void LoadQuaternion(const Quaternion& q);
    void LoadQuaternionAndTranslation(const Quaternion& q, const Vector& t);
    // As above, then rows 0, 1, 2 scaled by s.x, s.y, s.z.
    void LoadQuaternionTranslationAndScale(const Quaternion& q, const Vector& t, const Vector& s);
    // Scale x RotX x RotY x RotZ with row 3 = (position, 1); angles in degrees.
    void LoadComplexTransformation(const Vector& position, const Vector& anglesDeg, const Vector& scale);
    // The inverse of LoadComplexTransformation: translation = row 3 (four
    // lanes), angles in degrees within [0, 360) with w = 1, scale x, y, z (z
    // negative for a mirrored matrix; the scale's w is not written).
    void Decompose(Vector& translation, Vector& anglesDeg, Vector& scale) const;
    void Decompose(Vector& translation, Vector& anglesDeg, Vector3& scale) const;

    // --- cameras --------------------------------------------------------------
    // World-to-view matrix of a camera at eye looking at target.
    void LoadLookAtLH(const Vector& eye, const Vector& target, const Vector& up);
    // The camera-to-world matrix of the same camera: rows right, up, forward
    // (all unit length) and eye.
    void LoadInverseLookAtLH(const Vector& eye, const Vector& target, const Vector& up);
    // Perspective from the view-plane size at the near plane.
    void LoadPerspectiveLH(float width, float height, float zNear, float zFar);
    // Perspective from a vertical field of view in degrees.
    void LoadPerspectiveFovLH(float fovDeg, float aspect, float zNear, float zFar);
    // Off-centre perspective without window-centre terms ([2][0] = [2][1] = 0).
    void LoadPerspectiveOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
    void LoadOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
    // Maps the cube [0, 1]^3 onto the box: Scale(max - min) x Translation(min).
    void LoadZeroOneToBox(const Vector& min, const Vector& max);

    // Billboard orientation of an object's world matrix (location) towards a
    // camera (the camera-to-world matrix), by the template's "Face camera mode":
    // 0 "None", 1 "Screen-full", 2 "Camera-full", 3 "Fix-X", 4 "Fix-Y",
    // 5 "Screen fix-X", 6 "Screen fix-Y", 7 "Camera offset". Modes 1-7 also move
    // the object offset world units towards the camera. Mode 0 and unknown
    // modes copy location unchanged. this may be location.
    void ApplyFaceCameraMode(const Matrix& location, int mode, const Matrix& camera, float offset);

    // --- comparison and debug text --------------------------------------------
    bool operator==(const Matrix& m) const;
    bool operator!=(const Matrix& m) const { return !(*this == m); }
    // Four console lines labelled "r0:" to "r3:".
    void Log(int channel, int severity) const;
};

// Three rows of four floats; row k is column k of a Matrix, so the
// translation is the fourth element of each row. Bone and instance matrices
// are handed to shaders in this form.
struct alignas(16) Matrix3x4 {
    Vector v[3];

    static const Matrix3x4 ZERO;
    static const Matrix3x4 ONE;

    // Transposes the matrix and drops its last column.
    void Set(const Matrix& m);
    bool operator==(const Matrix3x4& m) const { return v[0] == m.v[0] && v[1] == m.v[1] && v[2] == m.v[2]; }
};

static_assert(sizeof(Matrix) == 64, "Matrix is 16 floats");
static_assert(sizeof(Matrix3x4) == 48, "Matrix3x4 is 12 floats");

// --- Vector's transforms (declared in Vector.h) ---------------------------------

inline void Vector::Transform(const Matrix& m)
{
    const Vector p = *this;
    *this = m.v[0] * p.x + m.v[1] * p.y + m.v[2] * p.z + m.v[3] * p.w;
}

inline void Vector::TransformPoint(const Matrix& m)
{
    const Vector p = *this;
    *this = m.v[0] * p.x + m.v[1] * p.y + m.v[2] * p.z + m.v[3];
}

inline void Vector::TransformDirection(const Matrix& m)
{
    const Vector p = *this;
    *this = m.v[0] * p.x + m.v[1] * p.y + m.v[2] * p.z;
}

inline constexpr Matrix Matrix::ZERO{Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)};
inline constexpr Matrix Matrix::ONE{Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1)};
inline constexpr Matrix3x4 Matrix3x4::ZERO{{Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)}};
inline constexpr Matrix3x4 Matrix3x4::ONE{{Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0)}};
