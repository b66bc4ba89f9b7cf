#pragma once
// The geometry the towers' weapons share: a gun's forward axis, the length
// of a beam or flame from the gun down to the aim point's height, the
// stretch matrix that lays an effect's X axis along a direction, and the
// frames effects are placed in. Matrices are rows: a point goes through
// the first factor of a product first (Matrix::Mul). Any thread.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

namespace TowerWeaponGeometry {

// v / |v| over x, y and z (w = 0); the zero vector stays zero.
Vector Unit3(Vector v);

// A gun matrix's unit forward axis (its third row; +Z for a zero one).
Vector GunForward(const Matrix& gun);

// The beam towers' reach: L = |p.y - aim.y| / max(0.001, |f.y|) along the
// unit forward axis f from the gun position p, cut at range (range <= 0:
// uncut), and the impact point p + f L.
struct Beam {
    Matrix gun;
    Vector direction;
    float length = 0.0f;
    Vector impact;
};
Beam MeasureBeam(const Matrix& gun, const Vector& aimPoint, float range);

// The scorcher's flame: L = (p.y - aim.y) / max(-f.y, 0.13), so that a gun
// pointing level or up still gives a flame at most 7.7 times the height
// difference long, and its end E = p + f L (the shot's start).
struct Flame {
    Vector position;
    Vector direction;
    float length = 0.0f;
    Vector end;
};
Flame MeasureFlame(const Matrix& gun, const Vector& aimPoint);
// The burning flame of every firing step: the scorcher's gun turns only
// about its vertical axis, so its line would meet the aim point's height
// at one fixed length whatever it aims at; the burning flame instead runs
// along the gun's heading as far as the aim point lies horizontally (at
// most twice reach) and ends at the aim point's height.
Flame MeasureBurningFlame(const Matrix& gun, const Vector& aimPoint, float reach);

// S(d): rows (0, 0, d, 0), (0, 1, 0, 0), (1, 0, 0, 0), (0, 0, 0, 1) - the
// effect's X axis along the frame's forward (Z) axis, stretched to d.
Matrix Stretch(float d);
// S(d) first, then the look-at frame from a towards b (up +Y).
Matrix StretchedLookAt(const Vector& from, const Vector& to, float d);
// A frame at point whose X axis runs along direction and whose Y axis is
// as near the world up axis as the direction allows.
Matrix AlongFrame(const Vector& direction, const Vector& point);

}  // namespace TowerWeaponGeometry
