/*
 * Turns a gun matrix and an aim point into directions, lengths, end points and placement matrices,
 * keeping no state between calls. The measuring functions first take a unit axis from GunForward,
 * then a length, and derive the end point from both. Zero vectors are replaced by a fixed axis on
 * the way, so a degenerate gun still gives a usable direction.
 */
#include "game/gameplay/TowerWeaponGeometry.h"

#include <algorithm>
#include <cmath>

namespace TowerWeaponGeometry {

Vector Unit3(Vector v)
{
    // Cleared so that the result is a direction even when v came in as a point.
    v.w = 0.0f;
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Vector(0, 0, 0, 0);
}

Vector GunForward(const Matrix& gun)
{
    const Vector forward = Unit3(gun.v[2]);
    return forward.Length2() > 0.0f ? forward : Vector(0, 0, 1, 0);
}

Beam MeasureBeam(const Matrix& gun, const Vector& aimPoint, float range)
{
    Beam beam;
    beam.gun = gun;
    beam.direction = GunForward(gun);
    const Vector p = gun.v[3];
    // A gun 4 units above the aim point with direction.y at -0.5 gives 8.
    beam.length = std::fabs(p.y - aimPoint.y) / std::max(0.001f, std::fabs(beam.direction.y));
    // A level gun would otherwise stretch the beam a thousand times its gap.
    if (range > 0.0f)
        beam.length = std::min(beam.length, range);
    beam.impact = p + beam.direction * beam.length;
    beam.impact.w = 1.0f;
    return beam;
}

Flame MeasureFlame(const Matrix& gun, const Vector& aimPoint)
{
    Flame flame;
    flame.position = gun.v[3];
    flame.position.w = 1.0f;
    flame.direction = GunForward(gun);
    flame.length = (flame.position.y - aimPoint.y) / std::max(-flame.direction.y, 0.13f);
    flame.end = flame.position + flame.direction * flame.length;
    flame.end.w = 1.0f;
    return flame;
}

Flame MeasureBurningFlame(const Matrix& gun, const Vector& aimPoint, float reach)
{
    Flame flame;
    flame.position = gun.v[3];
    flame.position.w = 1.0f;
    Vector heading = GunForward(gun);
    heading.y = 0.0f;
    heading = Unit3(heading);
    if (heading.Length2() == 0.0f)
        heading = Vector(0, 0, 1, 0);
    const float dx = aimPoint.x - flame.position.x;
    const float dz = aimPoint.z - flame.position.z;
    // With a reach of 10, an aim point 30 away gives 20.
    flame.length = std::min(std::sqrt(dx * dx + dz * dz), 2.0f * reach);
    flame.end = flame.position + heading * flame.length;
    flame.end.y = aimPoint.y;
    flame.end.w = 1.0f;
    Vector along = flame.end - flame.position;
    // The slanted line from gun to end, whereas length is horizontal; position + direction *
    // length is therefore not the end when the heights differ.
    flame.direction = Unit3(along).Length2() > 0.0f ? Unit3(along) : heading;
    return flame;
}

Matrix Stretch(float d)
{
    return Matrix(Vector(0, 0, d, 0), Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(0, 0, 0, 1));
}

Matrix StretchedLookAt(const Vector& from, const Vector& to, float d)
{
    Matrix lookAt;
    lookAt.LoadInverseLookAtLH(from, to, Vector(0, 1, 0, 0));
    Matrix frame;
    frame.Mul(lookAt, Stretch(d));
    return frame;
}

Matrix AlongFrame(const Vector& direction, const Vector& point)
{
    Vector along = Unit3(direction);
    if (along.Length2() == 0.0f)
        along = Vector(0, 0, 1, 0);
    Vector side;
    side.Cross(along, Vector(0, 1, 0, 0));
    // Along a nearly vertical direction the cross product vanishes and could not be normalized.
    if (side.Length2() < 1e-8f)
        side = Vector(0, 0, 1, 0);
    side.Normalize();
    side.w = 0.0f;
    Vector up;
    // The order of the factors matters: +X along gives +Z for side and +Y for up.
    up.Cross(side, along);
    up.w = 0.0f;
    Vector at = point;
    at.w = 1.0f;
    return Matrix(along, up, side, at);
}

}  // namespace TowerWeaponGeometry
