/*
 * Builds, inverts, decomposes and compares 4x4 matrices that act on row vectors, p x M: rows 0 to
 * 2 are the images of the x, y and z axes and row 3 is the translation. In a product the left
 * factor therefore acts first, and scaling a row stretches the object before it is turned. The
 * Load methods overwrite the whole matrix. Inverse and Det share one cofactor routine, and
 * Decompose recovers the position, angles and scale that LoadComplexTransformation takes. Methods
 * that take a source matrix copy it or finish reading it before writing, so it may be the matrix
 * being changed.
 */
#include "core/math/Matrix.h"

#include "core/math/Quaternion.h"

#include <cmath>

namespace {

// The adjugate (transposed cofactors) of a row-major 4x4 matrix, and its
// determinant by expansion along the first row.
float Adjugate(const float* m, float* inv)
{
    // Elements are indexed row * 4 + column, so m[6] is row 1, column 2. inv must be a separate
    // array, because m is still read after the first results are stored.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // inv[0], inv[4], inv[8] and inv[12] are the cofactors of the first row of m, which is why
    // they can be reused here. The caller does the division by the determinant.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

const float* Elements(const Matrix& m)
{
    // Relies on the four rows lying one after another as 16 floats, x, y, z, w each.
    return reinterpret_cast<const float*>(&m);
}
float* Elements(Matrix& m)
{
    return reinterpret_cast<float*>(&m);
}

// An axis recomputed by the face-camera modes, kept at the original row's
// length (unless it degenerated to nothing).
Vector RebuildAxis(const Vector& axis, float length)
{
    Vector r = axis;
    const float axisLength = r.Length();
    // An axis of 0.0001 or shorter has no dependable direction, so it is left unscaled instead of
    // being blown up by a huge factor.
    if (axisLength > 0.0001f)
        r.Mul(length / axisLength);
    // A direction row must have w = 0, or it would disturb the w of transformed points.
    r.w = 0.0f;
    return r;
}

Vector Cross3(const Vector& a, const Vector& b)
{
    Vector r;
    r.Cross(a, b);
    return r;
}

}  // namespace

void Matrix::Set(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3)
{
    v[0] = r0;
    v[1] = r1;
    v[2] = r2;
    v[3] = r3;
}

void Matrix::SetFromMatrix3x4(const Matrix3x4& m)
{
    // Matrix3x4 holds the first three columns of a Matrix as its rows, with the translation in
    // their w. The missing fourth column is always 0, 0, 0, 1 and is put back here.
    for (int i = 0; i < 4; ++i)
        v[i] = Vector(m.v[0][i], m.v[1][i], m.v[2][i], i == 3 ? 1.0f : 0.0f);
}

void Matrix3x4::Set(const Matrix& m)
{
    // Drops the fourth column, so only a matrix whose fourth column is 0, 0, 0, 1 survives the
    // round trip; a projection does not.
    for (int k = 0; k < 3; ++k)
        v[k] = Vector(m.v[0][k], m.v[1][k], m.v[2][k], m.v[3][k]);
}

void Matrix::Transpose()
{
    Transpose(Matrix(*this));
}

void Matrix::Transpose(const Matrix& m)
{
    const Matrix source = m;  // m may be this matrix
    for (int i = 0; i < 4; ++i)
        v[i] = Vector(source.v[0][i], source.v[1][i], source.v[2][i], source.v[3][i]);
}

void Matrix::Inverse()
{
    Inverse(Matrix(*this));
}

void Matrix::Inverse(const Matrix& m)
{
    // The cofactors go to a local array because m may be this matrix. The determinant must not be
    // zero, since every element is divided by it.
    float adjugate[16];
    const float determinant = Adjugate(Elements(m), adjugate);
    const float inverseDeterminant = 1.0f / determinant;
    float* out = Elements(*this);
    for (int i = 0; i < 16; ++i)
        out[i] = adjugate[i] * inverseDeterminant;
}

float Matrix::Det() const
{
    float adjugate[16];
    return Adjugate(Elements(*this), adjugate);
}

void Matrix::LoadXRotation(float degrees)
{
    const float angle = degrees * MATH_DEG2RAD;
    const float c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns y towards z: at 90 degrees (0, 1, 0) becomes (0, 0, 1).
    Set(Vector(1, 0, 0, 0), Vector(0, c, s, 0), Vector(0, -s, c, 0), Vector(0, 0, 0, 1));
}

void Matrix::LoadYRotation(float degrees)
{
    const float angle = degrees * MATH_DEG2RAD;
    const float c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns z towards x: at 90 degrees (0, 0, 1) becomes (1, 0, 0). The minus
    // sign therefore sits in row 0, unlike in the x and z rotations.
    Set(Vector(c, 0, -s, 0), Vector(0, 1, 0, 0), Vector(s, 0, c, 0), Vector(0, 0, 0, 1));
}

void Matrix::LoadZRotation(float degrees)
{
    const float angle = degrees * MATH_DEG2RAD;
    const float c = std::cos(angle), s = std::sin(angle);
    // A positive angle turns x towards y: at 90 degrees (1, 0, 0) becomes (0, 1, 0).
    Set(Vector(c, s, 0, 0), Vector(-s, c, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
}

void Matrix::LoadTranslation(float x, float y, float z)
{
    *this = ONE;
    v[3] = Vector(x, y, z, 1.0f);
}

void Matrix::LoadScale(float s)
{
    Set(Vector(s, 0, 0, 0), Vector(0, s, 0, 0), Vector(0, 0, s, 0), Vector(0, 0, 0, 1));
}

void Matrix::LoadScale3(const Vector& s)
{
    Set(Vector(s.x, 0, 0, 0), Vector(0, s.y, 0, 0), Vector(0, 0, s.z, 0), Vector(0, 0, 0, 1));
}

void Matrix::LoadQuaternion(const Quaternion& q)
{
    LoadQuaternionAndTranslation(q, Vector::ZERO4);
}

void Matrix::LoadQuaternionAndTranslation(const Quaternion& q, const Vector& t)
{
    // The quaternion must have unit length; any other length skews the rows. For a quarter turn
    // about z, q = (0, 0, 0.7071, 0.7071), zz and zw are both 0.5, which gives row 0 = (0, 1, 0)
    // and row 1 = (-1, 0, 0), the same as LoadZRotation(90).
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    v[0] = Vector(1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (xz - yw), 0.0f);
    v[1] = Vector(2.0f * (xy - zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + xw), 0.0f);
    v[2] = Vector(2.0f * (xz + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (xx + yy), 0.0f);
    v[3] = Vector(t.x, t.y, t.z, 1.0f);
}

void Matrix::LoadQuaternionTranslationAndScale(const Quaternion& q, const Vector& t, const Vector& s)
{
    LoadQuaternionAndTranslation(q, t);
    // Scaling the rows after the rotation is built still stretches along the object's own axes.
    // Row 3 is left out so that the translation is not scaled.
    v[0].Mul(s.x);
    v[1].Mul(s.y);
    v[2].Mul(s.z);
}

void Matrix::LoadComplexTransformation(const Vector& position, const Vector& anglesDeg, const Vector& scale)
{
    // Callers pass this matrix's own row 3 (or its scale or angles) to keep
    // it: read the arguments before anything is written.
    const Vector placed(position.x, position.y, position.z, 1.0f);
    const Vector angles = anglesDeg;
    const Vector stretch = scale;
    Matrix rx, ry, rz;
    rx.LoadXRotation(angles.x);
    ry.LoadYRotation(angles.y);
    rz.LoadZRotation(angles.z);
    // A point is scaled, then turned about x, then y, then z.
    *this = Product(rx, Product(ry, rz));
    // With scale (2, 1, 1) and angles (0, 0, 90), the point (1, 0, 0) is stretched to (2, 0, 0)
    // and then turned to (0, 2, 0). Row 3 is written last because the product has overwritten it.
    v[0].Mul(stretch.x);
    v[1].Mul(stretch.y);
    v[2].Mul(stretch.z);
    v[3] = placed;
}

void Matrix::Decompose(Vector& translation, Vector& anglesDeg, Vector3& scale) const
{
    translation = v[3];
    float s[3] = {v[0].Length(), v[1].Length(), v[2].Length()};
    // Row lengths are never negative, so a reflection shows only in the sign of the determinant.
    // Dividing row 2 by a negative scale flips it and leaves a pure rotation. A matrix mirrored in
    // x thus comes back as scale (1, 1, -1) with angles (180, 0, 180), which describes the same
    // transform.
    if (Det() < 0.0f)
        s[2] = -s[2];  // mirrored: the z axis carries the reflection
    scale = Vector3(s[0], s[1], s[2]);

    Vector a[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = v[i];
        // A row scaled to almost nothing is kept as it is, which avoids dividing by zero.
        if (std::fabs(s[i]) > 0.0001f)
            a[i].Mul(1.0f / s[i]);
    }

    const float pi = 3.14159265f;
    float angleX, angleY, angleZ;
    if (a[0].z >= 0.999999f) {
        // Gimbal lock at y = -90 degrees: only x - z is defined; z is taken as 0.
        angleX = std::atan2(-a[1].x, -a[2].x);
        angleY = 1.5f * pi;
        angleZ = 0.0f;
    } else if (a[0].z <= -0.999999f) {
        // At y = 90 degrees these two elements are the sine and cosine of x - z, so with z set to
        // 0 the whole turn is given to x.
        angleX = std::atan2(a[1].x, a[2].x);
        angleY = 0.5f * pi;
        angleZ = 0.0f;
    } else {
        // In the x, y, z product a[0].z is -sin(y), while a[1].z and a[2].z share the factor
        // cos(y), as do a[0].y and a[0].x, so atan2 cancels it. The arcsine keeps y within 90
        // degrees of 0, so angles can come back as another triple for the same rotation: (0, 120,
        // 0) returns as (180, 60, 180).
        angleX = std::atan2(a[1].z, a[2].z);
        angleY = std::asin(-a[0].z);
        angleZ = std::atan2(a[0].y, a[0].x);
    }
    float angles[3] = {angleX * MATH_RAD2DEG, angleY * MATH_RAD2DEG, angleZ * MATH_RAD2DEG};
    // Negative angles are moved up a full turn, so -30 is reported as 330.
    for (float& angle : angles)
        if (angle < 0.0f)
            angle += 360.0f;
    anglesDeg = Vector(angles[0], angles[1], angles[2], 1.0f);
}

void Matrix::Decompose(Vector& translation, Vector& anglesDeg, Vector& scale) const
{
    Vector3 s;
    Decompose(translation, anglesDeg, s);
    // Only x, y and z are written; the caller's scale.w keeps its value.
    scale.x = s.x;
    scale.y = s.y;
    scale.z = s.z;
}

void Matrix::LoadLookAtLH(const Vector& eye, const Vector& target, const Vector& up)
{
    // The view matrix is the inverse of the camera's placement: the axes go into the columns and
    // the eye is projected onto them with a minus sign, so the eye lands at the origin. With the
    // eye at (0, 0, -5) looking at the origin with y up, the origin lands at (0, 0, 5). The target
    // must differ from the eye, and up must not be parallel to the view direction.
    Vector zAxis = target - eye;
    zAxis.Normalize();
    Vector xAxis = Cross3(up, zAxis);
    xAxis.Normalize();
    const Vector yAxis = Cross3(zAxis, xAxis);
    v[0] = Vector(xAxis.x, yAxis.x, zAxis.x, 0.0f);
    v[1] = Vector(xAxis.y, yAxis.y, zAxis.y, 0.0f);
    v[2] = Vector(xAxis.z, yAxis.z, zAxis.z, 0.0f);
    v[3] = Vector(-xAxis.Dot3(eye), -yAxis.Dot3(eye), -zAxis.Dot3(eye), 1.0f);
}

void Matrix::LoadInverseLookAtLH(const Vector& eye, const Vector& target, const Vector& up)
{
    Vector zAxis = target - eye;
    zAxis.Normalize();
    Vector xAxis = Cross3(up, zAxis);
    xAxis.Normalize();
    Vector yAxis = Cross3(zAxis, xAxis);
    yAxis.Normalize();
    // This is the camera's placement in the world, so the axes are rows and the eye is the
    // translation. ApplyFaceCameraMode reads its camera argument in this layout.
    v[0] = Vector(xAxis.x, xAxis.y, xAxis.z, 0.0f);
    v[1] = Vector(yAxis.x, yAxis.y, yAxis.z, 0.0f);
    v[2] = Vector(zAxis.x, zAxis.y, zAxis.z, 0.0f);
    v[3] = Vector(eye.x, eye.y, eye.z, 1.0f);
}

void Matrix::LoadPerspectiveLH(float width, float height, float zNear, float zFar)
{
    *this = ZERO;
    // Width and height are measured on the near plane. Row 2 copies the view depth into w for the
    // later divide. With zNear = 1 and zFar = 5, v[2].z is 1.25 and v[3].z is -1.25, so depth 1
    // gives 0 and depth 5 gives 5 / 5 = 1.
    v[0].x = 2.0f * zNear / width;
    v[1].y = 2.0f * zNear / height;
    v[2].z = zFar / (zFar - zNear);
    v[2].w = 1.0f;
    v[3].z = zNear * zFar / (zNear - zFar);
}

void Matrix::LoadPerspectiveFovLH(float fovDeg, float aspect, float zNear, float zFar)
{
    // The angle is the full vertical field of view, between 0 and 180 degrees, and aspect is width
    // over height. At 90 degrees yScale is 1, and an aspect of 2 halves the x scale.
    const float yScale = 1.0f / std::tan(fovDeg * MATH_DEG2RAD * 0.5f);
    *this = ZERO;
    v[0].x = yScale / aspect;
    v[1].y = yScale;
    v[2].z = zFar / (zFar - zNear);
    v[2].w = 1.0f;
    v[3].z = zNear * zFar / (zNear - zFar);
}

void Matrix::LoadPerspectiveOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = ZERO;
    v[0].x = 2.0f * zNear / (right - left);
    v[1].y = 2.0f * zNear / (top - bottom);
    v[2].z = zFar / (zFar - zNear);
    v[2].w = 1.0f;
    v[3].z = zNear * zFar / (zNear - zFar);
}

void Matrix::LoadOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = ZERO;
    // Depth stays linear and w stays 1, so the divide changes nothing. With left = 0 and right =
    // 800, x is scaled by 0.0025 and shifted by -1, which takes 0 to -1 and 800 to 1.
    v[0].x = 2.0f / (right - left);
    v[1].y = 2.0f / (top - bottom);
    v[2].z = 1.0f / (zFar - zNear);
    v[3] = Vector((left + right) / (left - right), (top + bottom) / (bottom - top), zNear / (zNear - zFar), 1.0f);
}

void Matrix::LoadZeroOneToBox(const Vector& min, const Vector& max)
{
    const Vector size = max - min;
    // Takes (0, 0, 0) to min and (1, 1, 1) to max. A box that is flat along an axis gives a matrix
    // without an inverse.
    Set(Vector(size.x, 0, 0, 0), Vector(0, size.y, 0, 0), Vector(0, 0, size.z, 0), Vector(min.x, min.y, min.z, 1.0f));
}

void Matrix::ApplyFaceCameraMode(const Matrix& location, int mode, const Matrix& camera, float offset)
{
    const Matrix source = location;  // location may be this matrix
    *this = source;
    // An unknown mode returns the location unchanged, without applying offset.
    if (mode < 1 || mode > 7)
        return;

    // The object and the camera must be at different positions, as the direction is divided by its
    // length.
    Vector toCamera = camera.v[3] - source.v[3];
    toCamera.Mul(1.0f / toCamera.Length());
    // The lengths are taken before any row is replaced, so the object keeps its scale when its
    // axes are rebuilt.
    const float lengths[3] = {source.v[0].Length(), source.v[1].Length(), source.v[2].Length()};

    switch (mode) {
    case 1:  // Screen-full: the camera's own axes
        for (int i = 0; i < 3; ++i)
            v[i] = camera.v[i] * lengths[i];
        break;
    case 2: {  // Camera-full: face the camera position
        // Both side axes are perpendicular to the direction to the camera, and the z axis points
        // at the camera.
        v[0] = RebuildAxis(Cross3(camera.v[1], toCamera), lengths[0]);
        v[1] = RebuildAxis(Cross3(camera.v[0], toCamera), lengths[1]);
        Vector forward = toCamera * lengths[2];
        forward.w = 0.0f;
        v[2] = forward;
        break;
    }
    case 3:  // Fix-X
        // Row 0 is kept and the object turns only about it. The new y axis must come first,
        // because the cross product for z uses it; z then points as nearly at the camera as the
        // fixed x axis allows.
        v[1] = RebuildAxis(Cross3(toCamera, v[0]), lengths[1]);
        v[2] = RebuildAxis(Cross3(v[0], v[1]), lengths[2]);
        break;
    case 4:  // Fix-Y
        v[0] = RebuildAxis(Cross3(toCamera, v[1]), lengths[0]);
        v[2] = RebuildAxis(Cross3(v[0], v[1]), lengths[2]);
        break;
    case 5:  // Screen fix-X
        // Uses the camera's z axis instead of the direction to the camera, so objects with the
        // same x axis turn alike wherever they stand.
        v[1] = RebuildAxis(Cross3(camera.v[2], v[0]), lengths[1]);
        v[2] = RebuildAxis(Cross3(v[0], v[1]), lengths[2]);
        break;
    case 6:  // Screen fix-Y
        v[0] = RebuildAxis(Cross3(camera.v[2], v[1]), lengths[0]);
        v[2] = RebuildAxis(Cross3(v[0], v[1]), lengths[2]);
        break;
    default:  // 7 Camera offset: orientation kept
        break;
    }
    // A positive offset moves the object towards the camera by that distance, in modes 1 to 7
    // alike.
    v[3] = source.v[3] + toCamera * offset;
}

bool Matrix::operator==(const Matrix& m) const
{
    return v[0] == m.v[0] && v[1] == m.v[1] && v[2] == m.v[2] && v[3] == m.v[3];
}

void Matrix::Log(int channel, int severity) const
{
    static const char* const labels[4] = {"r0:", "r1:", "r2:", "r3:"};
    for (int i = 0; i < 4; ++i)
        v[i].Log(channel, severity, labels[i]);
}
