/*
 * Turns a distance along a stretch of road into a point and a heading. Evaluate picks the straight
 * or the arc formula, and the squad's own moving point shares EvaluateTurnPoint with the records,
 * so the units that follow run on the same curve as the lead.
 */
#include "game/regiment/PathRecord.h"

#include "core/reflection/PropertyTemplates.h"

#include <cmath>

void EvaluateTurnPoint(const Vector& centre, const Vector& dir, const Vector& side, uint32_t curDirection,
                       uint32_t nextDirection, float t, Vector& position, float& heading)
{
    const double a = double(t) * M_PI / 2.0;
    const float r = PathRecord::kTurnRadius;
    // At t = 0 this is centre - side x 11, at t = 1 centre + dir x 11: with centre (89, 0, 11),
    // dir +x and side +z the arc runs from (89, 0, 0) to (100, 0, 11).
    position = centre + dir * (r * float(std::sin(a))) - side * (r * float(std::cos(a)));
    position.w = 1.0f;
    float change = float(nextDirection) * 90.0f - float(curDirection) * 90.0f;
    if (change < -180.0f)
        change += 360.0f;
    else if (change > 180.0f)
        change -= 360.0f;
    heading = float(curDirection) * 90.0f + t * change;
}

void PathRecord::EvaluateTurn(float t, Vector& position, float& heading) const
{
    EvaluateTurnPoint(start, dir, side, curDirection, nextDirection, t, position, heading);
}

void PathRecord::Evaluate(float s, Vector& position, float& heading) const
{
    if (isTurn) {
        // A turn without length is taken at t = 0, its start, instead of dividing by zero.
        EvaluateTurn(segLength > 0.0f ? s / segLength : 0.0f, position, heading);
        return;
    }
    position = start + dir * s;
    position.w = 1.0f;
    heading = float(curDirection) * 90.0f;
}

TOVRIN_CLASS_DESCRIPTOR(PathRecord, "PathRecord", ReflectionRoot)
{
    using C = PathRecord;
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Start", &C::start));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Dir", &C::dir));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Side", &C::side));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurDirection", &C::curDirection));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("NextDirection", &C::nextDirection));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("SegLength", &C::segLength));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("IsTurn", &C::isTurn));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("WasSub", &C::wasSub));
}
