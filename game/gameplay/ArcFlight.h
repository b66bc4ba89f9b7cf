#pragma once
// ArcFlight: the flight of an arcing shot. A point runs along the straight
// line from the launch point to the target point at a given speed (never
// past the target); the shot is shown above it on an arc whose height is
// 100 x sin(pi x (1 - r)), r the remaining share of the horizontal distance
// (x, z) from the launch point to the target: 0 at launch and arrival, 100
// halfway. The arc's base is the launch height. A target that has moved
// farther away than the launch distance (r > 1) is flown to flat, at the
// launch height, until it is back within range.
//
// The damper rocket (DamperRocket.h) and the mortar projectile
// (MortarProjectile.h) fly on it. Application thread.

#include "core/math/Vector.h"

class Entity;

struct ArcFlight {
    static constexpr float kArcHeight = 100.0f;

    ArcFlight() = default;
    ArcFlight(const Vector& launch, const Vector& target, float speed);

    // One step of seconds towards target (the target point becomes it):
    // the current and shown points move; true when the shot has arrived
    // (the remaining distance was within the step).
    bool Step(const Vector& target, float seconds);
    // Places the effect at the shown point, turned to look along its flight
    // (from where it stood towards the shown point); nothing without one.
    void PlaceEffect(Entity* effect) const;

    Vector start = Vector(0, 0, 0, 1);
    Vector current = Vector(0, 0, 0, 1);
    Vector shown = Vector(0, 0, 0, 1);
    Vector targetPoint = Vector(0, 0, 0, 1);
    Vector direction = Vector(0, 0, 0, 0);
    float remaining = 0.0f;  // squared distance from the current point to the target
    float speed = 0.0f;      // units per second
};
