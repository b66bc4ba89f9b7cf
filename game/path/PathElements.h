#pragma once
// The elements of the road path's graph: junctions, where roads meet and the
// route may turn, and connectors, one per direction of travel on a flag that
// a single road passes through. Every element leads on to its next element:
// a connector to its `next`, a junction to its output in the selected
// direction; following next elements from the squad's next element is the
// route.
//
// Directions are compass quadrants: 0 = +Z, 1 = +X, 2 = -Z, 3 = -X, and 4
// means none. A horizontal vector (dx, dz) belongs to the quadrant
// trunc(2 atan2(dx, dz) / pi + 4.5) mod 4, the nearest one.
//
// Elements live in the path's two arrays from one graph build to the next;
// they never move, so pointers to them stay valid until then.
// Application thread only.

#include "core/math/Vector.h"

#include <cstdint>

enum PathDirection : int {
    PATHDIR_PLUS_Z = 0,
    PATHDIR_PLUS_X = 1,
    PATHDIR_MINUS_Z = 2,
    PATHDIR_MINUS_X = 3,
    PATHDIR_NONE = 4,
};

inline int ReversePathDirection(int direction)
{
    return (direction + 2) & 3;
}
inline bool IsPathDirection(int direction)
{
    return direction >= 0 && direction < PATHDIR_NONE;
}

// The quadrant of a horizontal vector.
int PathQuadrantOf(float dx, float dz);
// The unit vector of a quadrant in the ground plane; zero for PATHDIR_NONE.
Vector PathDirectionVector(int direction);
// Squared distance on X and Z only.
float PathHorizontalDistance2(const Vector& a, const Vector& b);

struct PathElement {
    explicit PathElement(bool isJunction) : junction(isJunction) {}

    bool IsJunction() const { return junction; }
    // A junction's output in its selected direction, a connector's next; null
    // when there is none.
    PathElement* GetNext() const;

    const bool junction;
    // The flag's global position.
    Vector position = Vector(0, 0, 0, 1);
    // A junction's selected exit, a connector's exit direction.
    int direction = 0;
    // The connector of the opposite way on the same two-way road (index in
    // the path's connectors); -1 for none and for junctions.
    int twin = -1;

    // --- scratch of the route walks, cleared after each walk ------------------------------
    int entry = PATHDIR_NONE;
    bool visited = false;
    bool marked = false;
    // Loop reversal: the way back from this element to the one before it.
    PathElement* back = nullptr;
    // Set by the last mesh build: the element lies on the drawn route.
    bool onRoute = false;
};

struct PathConnector : PathElement {
    PathConnector() : PathElement(false) {}

    PathElement* next = nullptr;
};

struct PathJunction : PathElement {
    PathJunction() : PathElement(true) {}

    // The first element reached when leaving in each direction.
    PathElement* outputs[4] = {};
    // The next junction reached in each direction (through connectors); null
    // when none, or when the road comes back here.
    PathJunction* neighbours[4] = {};
    // 1: that direction may be used (scripted actions close roads).
    uint8_t open[4] = {1, 1, 1, 1};
    // Route length from the squad's start to here (the last mesh build).
    float distance = 0.0f;
    // On the route with more than one usable exit (the last mesh build).
    bool switchable = true;

    int CountOutputs() const;
};
