/*
 * Moves a point straight at a target that may itself move, and derives from it the raised point
 * that is displayed. Each step stores the new target, advances the point, then computes the arc
 * height from horizontal distances alone. Placing the effect reads only the displayed point, so it
 * belongs after the step.
 */
#include "game/gameplay/ArcFlight.h"

#include "core/math/Matrix.h"
#include "scene/Entity.h"

#include <cmath>

ArcFlight::ArcFlight(const Vector& launch, const Vector& target, float speed_)
    : start(launch), current(launch), shown(launch), targetPoint(target), speed(speed_)
{
    start.w = current.w = shown.w = targetPoint.w = 1.0f;
    const Vector e = targetPoint - current;
    remaining = e.Length2();
    if (remaining > 0.0f)
        direction = e * (1.0f / std::sqrt(remaining));
}

bool ArcFlight::Step(const Vector& target, float seconds)
{
    targetPoint = Vector(target.x, target.y, target.z, 1.0f);
    const Vector e = targetPoint - current;
    remaining = e.Length2();
    const float length = std::sqrt(remaining);
    direction = length > 0.0f ? e * (1.0f / length) : Vector(0, 0, 0, 0);
    const float step = speed * seconds;
    // Compared as squares, so a step that would reach or pass the target lands exactly on it. A
    // distance of 0 also arrives, with a zero direction instead of a division by zero.
    const bool arrived = remaining <= step * step;
    current = arrived ? targetPoint : current + direction * step;
    current.w = 1.0f;

    const float startX = start.x - targetPoint.x;
    const float startZ = start.z - targetPoint.z;
    const float nowX = current.x - targetPoint.x;
    const float nowZ = current.z - targetPoint.z;
    const float whole = std::sqrt(startX * startX + startZ * startZ);
    const float left = std::sqrt(nowX * nowX + nowZ * nowZ);
    const double r = whole > 0.0f ? double(left) / double(whole) : 0.0;
    // With 200 units at launch and 150 left, r is 0.75 and h is 100 x sin(pi / 4), about 70.7.
    const float h = r <= 1.0 ? float(kArcHeight * std::sin(M_PI * (1.0 - r))) : 0.0f;
    shown = Vector(current.x, start.y + h, current.z, 1.0f);
    return arrived;
}

void ArcFlight::PlaceEffect(Entity* effect) const
{
    if (!effect)
        return;
    const Vector from = effect->GetGlobalPosition();
    Matrix placed = Matrix::ONE;
    // Without movement there is no direction to look along, so the matrix keeps its identity
    // rotation.
    if ((shown - from).Length2() > 1e-8f)
        placed.LoadInverseLookAtLH(from, shown, Vector(0, 1, 0, 0));
    placed.v[3] = shown;
    effect->SetGlobalLocationMatrix(placed);
}
