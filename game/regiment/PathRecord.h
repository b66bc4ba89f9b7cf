#pragma once
// PathRecord: one stretch of road the squad's point has covered - a straight
// piece or a quarter-circle turn of radius 11 - kept by the Regiment, newest
// first, so that the units behind the lead can be laid along the road the
// lead drove.
//
// A point at distance s from the start of a record:
//   straight: Start + Dir x s, heading CurDirection x 90
//   turn:     with a = (s / SegLength) x pi / 2 (in double precision),
//             Start + Dir x 11 sin a - Side x 11 cos a, heading
//             CurDirection x 90 + (s / SegLength) x D, where D is the change
//             of heading (NextDirection - CurDirection) x 90 brought into
//             [-180, 180] (a turn from 270 to 0 goes on through 360).
// Start is the arc's centre of a turn; Dir and Side the unit vectors of the
// direction before and after it.
//
// Reflected as "PathRecord": "Start", "Dir", "Side" vector, "CurDirection",
// "NextDirection" u32, "SegLength" f32, "IsTurn", "WasSub" bool (11 was
// taken off SegLength because the following stretch took over its end).
// The three path elements are not reflected: the Regiment stores them as
// element references of the road path after its properties.
//
// Application thread only.

#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

struct PathElement;

class PathRecord : public RTTIPropertiesBase {
public:
    static constexpr float kTurnRadius = 11.0f;
    // 11 x pi / 2 as the float 0x418A3AE6.
    static constexpr float kArcLength = 17.2788f;

    PathRecord() = default;

    TOVRIN_REFLECTED_CLASS(PathRecord)

    // The point and heading (degrees about Y) at distance s from the start.
    void Evaluate(float s, Vector& position, float& heading) const;
    // The point of a turn at parameter t (0 at the arc's start, 1 at its end).
    void EvaluateTurn(float t, Vector& position, float& heading) const;

    // The squad's current, next and after-next points when the record was made.
    PathElement* from = nullptr;
    PathElement* to = nullptr;
    PathElement* after = nullptr;

    Vector start = Vector(0, 0, 0, 0);
    Vector dir = Vector(0, 0, 0, 0);
    Vector side = Vector(0, 0, 0, 0);
    uint32_t curDirection = 0;
    uint32_t nextDirection = 0;
    float segLength = 0.0f;
    bool isTurn = false;
    bool wasSub = false;
};

// The point of an arc of radius 11 at parameter t, from the heading of
// curDirection to that of nextDirection (shared by the squad's own point).
void EvaluateTurnPoint(const Vector& centre, const Vector& dir, const Vector& side, uint32_t curDirection,
                       uint32_t nextDirection, float t, Vector& position, float& heading);
