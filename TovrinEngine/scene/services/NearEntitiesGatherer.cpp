/*
 * Finds entities in two stages: WalkCells picks candidates from the sector grid by cell and type,
 * then an exact test on the entity's position or box decides. The gatherer's Init forms differ in
 * the area they walk and the test they hand to Gather. The monitor runs the same walk for each
 * test sphere and compares the outcome with its previous one, so it needs Init, then
 * AddTestPosition, then CalculateEntitiesVicinityChange before its lists mean anything. The seen
 * sets are function statics shared by all instances, so a test or visit callback must not start
 * another gathering.
 */
#include "scene/services/NearEntitiesGatherer.h"

#include "core/math/Matrix.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/SectorGrid.h"

#include <cmath>

namespace {

// Calls visit(entity) once for every entity of the mask registered in a cell
// covering area's x and z range (seen: the entities visited so far).
template <class Visit>
void WalkCells(const BoundingBox4& area, uint32_t typeMask, EntitySeenSet& seen, Visit visit)
{
    const SectorGrid& grid = gEntityManager.GetSectorGrid();
    int32_t range[4];
    grid.ComputeRange(area, range);
    // range holds the first x, the first z, the end x and the end z. The ends are exclusive, so an
    // equal start and end visits no cell.
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell)
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE]) {
                // The type is tested before Mark, so entities of other types never enter the seen
                // set. Mark answers true on the first meeting only, which drops the repeats from
                // neighbouring cells.
                if (!EntityTypeMaskMatches(entry.type, typeMask) || !seen.Mark(entry.reusableId))
                    continue;
                visit(entry.entity);
            }
        }
    }
}

BoundingBox4 SquareAround(const Vector& centre, float radius)
{
    return BoundingBox4(Vector(centre.x - radius, centre.y, centre.z - radius, 1.0f),
                        Vector(centre.x + radius, centre.y, centre.z + radius, 1.0f));
}

float DistanceXZ2(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

Entity* HeldAt(const DynArray<SafePointer<Entity>>& list, int index)
{
    return index >= 0 && index < list.Count() ? list[index].Get() : nullptr;
}

}  // namespace

bool EntityTypeMaskMatches(uint32_t entityType, uint32_t typeMask)
{
    // The bound on bit is checked first because shifting a 32-bit value by 32 is undefined. The
    // loop stops once no set bits remain: mask 0x12 tests types 1 and 4 and ends at bit 5. Mask 0
    // matches nothing.
    for (uint32_t bit = 0; bit < 32 && typeMask >> bit; ++bit) {
        if ((typeMask >> bit) & 1u && EntityTypeHierarchy::IsKindOf(entityType, bit))
            return true;
    }
    return false;
}

// --- NearEntitiesGatherer -------------------------------------------------------------------------

template <class Test>
void NearEntitiesGatherer::Gather(uint32_t typeMask, const BoundingBox4& area, Test test)
{
    entities_.Clear();
    static EntitySeenSet seen;  // 4 KiB: kept off the stack
    seen.Clear();
    WalkCells(area, typeMask, seen, [&](Entity* entity) {
        if (test(entity))
            entities_.Add(SafePointer<Entity>(entity));
    });
}

void NearEntitiesGatherer::Init(uint32_t typeMask, const Vector& centre, float radius)
{
    // Squares are compared to avoid a square root, and the rim counts as inside: with radius 5, an
    // entity 3 away in x and 4 in z gives 25 <= 25 and is taken.
    const float radius2 = radius * radius;
    Gather(typeMask, SquareAround(centre, radius),
           [&](Entity* entity) { return DistanceXZ2(entity->GetGlobalPosition(), centre) <= radius2; });
}

void NearEntitiesGatherer::Init(uint32_t typeMask, const Vector& centre, const BoundingBox4& box)
{
    Matrix move = Matrix::ONE;
    move.v[3] = Vector(centre.x, centre.y, centre.z, 1.0f);
    // Starting from INVALID means the expansion yields just the translated box, with no other
    // point included.
    BoundingBox4 moved = BoundingBox4::INVALID;
    moved.Expand3D(box, move);
    Init(typeMask, moved);
}

void NearEntitiesGatherer::Init(uint32_t typeMask, const BoundingBox4& box)
{
    Gather(typeMask, box, [&](Entity* entity) { return box.Inside3D(entity->GetGlobalPosition()) != 0; });
}

void NearEntitiesGatherer::Init(uint32_t typeMask, const OBBox4& box)
{
    BoundingBox4 bounds;
    // The grid is walked by the axis-aligned box around the oriented one, which also covers its
    // corners' surroundings; the test below removes those extras.
    bounds.Transform3D(box);
    Gather(typeMask, bounds, [&](Entity* entity) {
        Vector d = entity->GetGlobalPosition() - box.Center;
        for (const Vector& e : box.Extent) {
            // Each extent is a half axis, so this compares the projection of d with the half
            // length, both multiplied by that length, and needs no normalising. For e = (2, 0, 0),
            // d.x = 1.5 gives 3 against 4 and stays; d.x = 2.5 gives 5 and is rejected.
            if (std::fabs(d.Dot3(e)) > e.Dot3(e))
                return false;
        }
        return true;
    });
}

void NearEntitiesGatherer::InitPointInEntityBoxes(uint32_t typeMask, const Vector& point)
{
    Gather(typeMask, BoundingBox4(point, point), [&](Entity* entity) {
        Vector local = point;
        // w must be 1 for the matrix's translation to apply. Moving the point into entity space
        // lets the local box be tested along its own axes.
        local.w = 1.0f;
        local.TransformPoint(entity->GetInversedGlobalLocationMatrix());
        return entity->GetLocalBoundingBox().Inside3D(local) != 0;
    });
}

Entity* NearEntitiesGatherer::GetEntity(int index) const
{
    return HeldAt(entities_, index);
}

// --- EntitiesVicinityMonitor ----------------------------------------------------------------------

void EntitiesVicinityMonitor::Init(uint32_t typeMask)
{
    typeMask_ = typeMask;
    // With nothing remembered as near, the first calculation afterwards reports every entity
    // inside a sphere as having come near.
    nearSet_.Clear();
    near_.Clear();
    cameNear_.Clear();
    wentFar_.Clear();
    spheres_.Clear();
}

void EntitiesVicinityMonitor::AddTestPosition(const Vector& centre, float radius)
{
    spheres_.Add(TestSphere{centre, radius, radius * radius});
}

void EntitiesVicinityMonitor::CalculateEntitiesVicinityChange()
{
    static EntitySeenSet visited;
    static EntitySeenSet nearNow;
    // visited is cleared once for all the spheres, not for each, so an entity is examined a single
    // time even where their cells overlap.
    visited.Clear();
    nearNow.Clear();
    DynArray<SafePointer<Entity>> found;
    for (const TestSphere& sphere : spheres_) {
        WalkCells(SquareAround(sphere.centre, sphere.radius), typeMask_, visited, [&](Entity* entity) {
            const Vector position = entity->GetGlobalPosition();
            // All spheres are tried, not just the one being walked: an entity first met in the
            // cells of one sphere may lie only inside another, and visited would hide it from that
            // later walk.
            for (const TestSphere& test : spheres_) {
                if (DistanceXZ2(position, test.centre) <= test.radius2) {
                    nearNow.Mark(entity->GetReusableId());
                    found.Add(SafePointer<Entity>(entity));
                    return;
                }
            }
        });
    }
    wentFar_.Clear();
    for (const SafePointer<Entity>& held : near_) {
        Entity* entity = held.Get();
        // Entities that died since the last calculation read as null here and are not reported as
        // gone far.
        if (entity && !nearNow.IsMarked(entity->GetReusableId()))
            wentFar_.Add(SafePointer<Entity>(entity));
    }
    cameNear_.Clear();
    for (const SafePointer<Entity>& held : found) {
        Entity* entity = held.Get();
        if (entity && !nearSet_.IsMarked(entity->GetReusableId()))
            cameNear_.Add(SafePointer<Entity>(entity));
    }
    // Both records of the near entities are replaced together and last, since the two comparisons
    // above still need the previous ones.
    nearSet_ = nearNow;
    near_ = found;
}

Entity* EntitiesVicinityMonitor::GetEntityChangedToNear(int index) const
{
    return HeldAt(cameNear_, index);
}

Entity* EntitiesVicinityMonitor::GetEntityChangedToFar(int index) const
{
    return HeldAt(wentFar_, index);
}
