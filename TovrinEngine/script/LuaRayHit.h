#pragma once
// LuaRayHit (LOSResult in scripts): the record a script keeps the result of a
// line of sight in (gEntityManager:LOS fills it). The entity hit is held by a
// safe pointer: once the entity is destroyed the record answers nil, never
// the dead entity or another one made at its address. Application thread only.

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "scene/Entity.h"
#include "scene/LineOfSight.h"

#include <cstdint>

class LuaRayHit {
public:
    LuaRayHit() = default;
    ~LuaRayHit() = default;
    LuaRayHit(const LuaRayHit&) = delete;
    LuaRayHit& operator=(const LuaRayHit&) = delete;

    // Script constructor: an empty record (no hit, the point (0, 0, 0, 1)).
    static LuaRayHit* Instance();

    // Takes over the hit record of a line of sight.
    void Fill(const EntityRayHit& hit);

    // The entity hit, or null once it is gone.
    Entity* GetEntity() const { return entity_.Get(); }
    void SetEntity(Entity* entity) { entity_.Set(entity); }

    uint32_t kind = LOSRESULT_NONE;
    Vector point = Vector(0, 0, 0, 1);
    Vector normal = Vector(0, 0, 0, 0);

private:
    SafePointer<Entity> entity_;
};
