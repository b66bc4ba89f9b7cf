#pragma once
// Questions about a region asked through the sector grid: the nearest road
// flag around a point (EntityManager.GetNearestFlag in scripts) and the line
// of sight between two points (EntityManager.LOS).
//
// Line of sight walks the cells the segment crosses on the ground plane,
// collects every entity whose box the segment enters (each once), sorts them
// by where the segment enters their box and asks each entity's exact ray
// test (Entity::IntersectRay) in that order. A segment that begins outside
// the grid is logged and clipped to it: entities inside the grid along the
// segment are still tested, and a segment that never reaches the grid
// answers blocked - a check from outside the scene is never reported clear.
//
// Application thread only; one test at a time holds the shared candidate array.

#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class EntityManager;

enum LOSResultKind : uint32_t {
    LOSRESULT_NONE = 0,
    LOSRESULT_ENTITY = 1,
};

enum LOSFlag : uint32_t {
    LOSFLAG_BINARY = 1,
    LOSFLAG_FORCETWOSIDED = 2,
    LOSFLAG_EXACT = 4,
    LOSFLAG_QUERYWALKMAP = 8,
    LOSFLAG_ALLOWCOLLISIONDISABLE = 16,
};

// The hit record of Entity::IntersectRay and the result of a line of sight.
struct EntityRayHit {
    uint32_t kind = LOSRESULT_NONE;
    Entity* entity = nullptr;
    Vector point = Vector(0, 0, 0, 1);
    Vector normal = Vector(0, 0, 0, 0);
};
using LOSResult = EntityRayHit;

// Most candidates one test collects.
constexpr int kLOSMaxCandidates = 32768;

namespace LineOfSight {

// True when nothing blocks from -> to; false with result describing the hit
// (or, for a segment entirely outside the grid, with no entity). With
// LOSFLAG_BINARY the first hit in order of entry is taken, otherwise the
// nearest. The flags and mask are handed to each entity's ray test; the two
// ignored entities are skipped.
bool LOS(EntityManager& manager, const Vector& from, const Vector& to, uint32_t flags, LOSResult& result, uint32_t mask,
         const Entity* ignored1 = nullptr, const Entity* ignored2 = nullptr);

// The flag entity nearest to position within radius (on x, y and z), not the
// excluded one, whose direction from position has a cosine with direction of
// at least minimumCosine; null when none. A flag at the position itself
// (squared distance 0.0001 or less) or exactly at the radius never counts.
Entity* GetNearestFlag(EntityManager& manager, const Vector& position, float radius, const Entity* excluded,
                       const Vector& direction, float minimumCosine);

}  // namespace LineOfSight
