/*
 * Builds rotation quaternions from an axis and angle or from a matrix, then blends and multiplies
 * them. The three per-axis loaders go through SetAxisAlpha, so the half-angle convention is kept
 * in one place. Nothing here renormalises a result, so unit length depends on the inputs.
 */
#include "core/math/Quaternion.h"

#include "core/math/Matrix.h"

#include <cmath>

void Quaternion::SetAxisAlpha(const Vector& axis, float degrees)
{
    const float half = degrees * MATH_DEG2RAD * 0.5f;
    // Dividing by the axis length here makes the vector part sin(half) long: axis (0, 0, 2) at 90
    // degrees gives z = w = 0.7071.
    const float s = std::sin(half) / axis.Length();
    Set(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

void Quaternion::LoadXRotation(float degrees)
{
    SetAxisAlpha(Vector::UNITX, degrees);
}
void Quaternion::LoadYRotation(float degrees)
{
    SetAxisAlpha(Vector::UNITY, degrees);
}
void Quaternion::LoadZRotation(float degrees)
{
    SetAxisAlpha(Vector::UNITZ, degrees);
}

void Quaternion::LoadMatrix(const Matrix& m)
{
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation the trace is 4w² - 1, so a positive one keeps w above 0.5 and the division by
    // s well away from zero.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        s = 0.5f / s;
        x = (m(1, 2) - m(2, 1)) * s;
        y = (m(2, 0) - m(0, 2)) * s;
        z = (m(0, 1) - m(1, 0)) * s;
        return;
    }
    // Build from the largest diagonal element to keep the square root away
    // from zero.
    static const int next[3] = {1, 2, 0};
    int i = m(0, 0) < m(1, 1) ? 1 : 0;
    if (m(2, 2) > m(i, i))
        i = 2;
    const int j = next[i];
    const int k = next[j];
    float q[3];
    // A half turn about x has the diagonal (1, -1, -1): the trace is -1, i is 0, s = sqrt(1 + 2 +
    // 1) = 2, so x = 1 and w = 0.
    float s = std::sqrt(m(i, i) - (m(j, j) + m(k, k)) + 1.0f);
    q[i] = s * 0.5f;
    if (s != 0.0f)
        s = 0.5f / s;
    w = (m(j, k) - m(k, j)) * s;
    q[j] = (m(i, j) + m(j, i)) * s;
    q[k] = (m(i, k) + m(k, i)) * s;
    x = q[0];
    y = q[1];
    z = q[2];
}

void Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion to = b;
    float cosine = a.Dot(b);
    if (cosine < 0.0f) {
        // q and -q are the same rotation: blend along the shorter arc.
        to.Set(-b.x, -b.y, -b.z, -b.w);
        cosine = -cosine;
    }
    float k0, k1;
    // Below this limit sin(theta) nears zero and its inverse would blow up, so the weights turn
    // linear.
    if (1.0f - cosine > 0.001f) {
        const float theta = std::acos(cosine);
        const float inverseSine = 1.0f / std::sin(theta);
        k0 = std::sin(theta - t * theta) * inverseSine;
        k1 = std::sin(t * theta) * inverseSine;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
    const Quaternion from = a;  // a may be this quaternion
    Set(from.x * k0 + to.x * k1, from.y * k0 + to.y * k1, from.z * k0 + to.z * k1, from.w * k0 + to.w * k1);
}

void Quaternion::Mul(const Quaternion& a, const Quaternion& b)
{
    const Quaternion p = a, q = b;  // either may be this quaternion
    Set(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
        p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}
