#pragma once
// NearEntitiesGatherer: the entities of some types inside a volume, found by
// walking the cells of the entity manager's sector grid that cover the
// volume. Each Init forgets what the gatherer held, then fills it again; an
// entity listed in several cells is taken once. The gathered entities are
// held by safe pointers: one that dies afterwards reads as null.
//
// EntitiesVicinityMonitor: the entities of some types that came near to, or
// went away from, a set of test spheres (measured in the x-z plane) since
// its last calculation.
//
// Entity type masks: bit t (t below 32) selects the entities whose type is,
// or derives from, type t (EntityTypeMaskMatches); (1 << ENTITY_MESH) takes
// every mesh entity, the game's own kinds included.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/OBBox4.h"
#include "core/math/Vector.h"
#include "scene/EntitySeenSet.h"

#include <cstdint>

class Entity;

// Whether an entity of that type is selected by the type mask.
bool EntityTypeMaskMatches(uint32_t entityType, uint32_t typeMask);

class NearEntitiesGatherer {
public:
    NearEntitiesGatherer() = default;
    // Copies the holders (each linked to the same entity).
    NearEntitiesGatherer(const NearEntitiesGatherer& other) = default;
    NearEntitiesGatherer& operator=(const NearEntitiesGatherer&) = delete;

    // --- gathering (each form starts from an empty list) --------------------------------
    // Within radius of centre in the x-z plane (y ignored).
    void Init(uint32_t typeMask, const Vector& centre, float radius);
    // Positions inside box moved by centre (x, y and z).
    void Init(uint32_t typeMask, const Vector& centre, const BoundingBox4& box);
    // Positions inside box (x, y and z).
    void Init(uint32_t typeMask, const BoundingBox4& box);
    // Positions inside the oriented box, boundary included.
    void Init(uint32_t typeMask, const OBBox4& box);
    // Entities whose local bounding box holds point (the cell of the point only).
    void InitPointInEntityBoxes(uint32_t typeMask, const Vector& point);

    // --- results -------------------------------------------------------------------------
    int GetEntitiesNumber() const { return entities_.Count(); }
    // Null outside 0 .. count - 1 and for an entity that died since.
    Entity* GetEntity(int index) const;

private:
    template <class Test>
    void Gather(uint32_t typeMask, const BoundingBox4& area, Test test);

    DynArray<SafePointer<Entity>> entities_;
};

class EntitiesVicinityMonitor {
public:
    EntitiesVicinityMonitor() = default;
    EntitiesVicinityMonitor(const EntitiesVicinityMonitor&) = delete;
    EntitiesVicinityMonitor& operator=(const EntitiesVicinityMonitor&) = delete;

    // Stores the mask; forgets the near entities, the test spheres and the lists.
    void Init(uint32_t typeMask);
    void AddTestPosition(const Vector& centre, float radius);
    // The entities of the mask inside any test sphere now, compared with those
    // near at the last calculation: fills the came-near and went-far lists.
    void CalculateEntitiesVicinityChange();

    int GetEntitiesChangedToNearNumber() const { return cameNear_.Count(); }
    // Null outside 0 .. count - 1 and for an entity that died since the calculation.
    Entity* GetEntityChangedToNear(int index) const;
    int GetEntitiesChangedToFarNumber() const { return wentFar_.Count(); }
    Entity* GetEntityChangedToFar(int index) const;

private:
    struct TestSphere {
        Vector centre;
        float radius;
        float radius2;
    };

    uint32_t typeMask_ = 0;
    DynArray<TestSphere> spheres_;
    EntitySeenSet nearSet_;
    DynArray<SafePointer<Entity>> near_;
    DynArray<SafePointer<Entity>> cameNear_;
    DynArray<SafePointer<Entity>> wentFar_;
};
