/*
 * Allocates hit records for scripts and copies engine ray hits into them.
 */
#include "script/LuaRayHit.h"

LuaRayHit* LuaRayHit::Instance()
{
    return new LuaRayHit;
}

void LuaRayHit::Fill(const EntityRayHit& hit)
{
    kind = hit.kind;
    point = hit.point;
    normal = hit.normal;
    entity_.Set(hit.entity);
}
