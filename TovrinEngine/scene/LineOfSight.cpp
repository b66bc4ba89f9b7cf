#include "scene/LineOfSight.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntitySeenSet.h"
#include "scene/EntityTypeHierarchy.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

struct LOSCandidate {
    Entity* entity;
    float entry;  // where the segment enters the entity's box: 0 at from, 1 at to
};

// The shared candidate array, lent to one test at a time; a test that starts
// while another holds it (the engine never nests them) uses its own.
LOSCandidate gCandidates[kLOSMaxCandidates];
bool gCandidatesBusy = false;
EntitySeenSet gSeen;

class CandidateList {
public:
    CandidateList()
    {
        if (!gCandidatesBusy) {
            gCandidatesBusy = true;
            borrowed_ = true;
            data_ = gCandidates;
        } else {
            own_.Resize(kLOSMaxCandidates);
            data_ = own_.Data();
        }
    }
    ~CandidateList()
    {
        if (borrowed_)
            gCandidatesBusy = false;
    }
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;

    bool IsFull() const { return count_ >= kLOSMaxCandidates; }
    void Add(Entity* entity, float entry) { data_[count_++] = LOSCandidate{entity, entry}; }
    LOSCandidate* begin() { return data_; }
    LOSCandidate* end() { return data_ + count_; }
    int Count() const { return count_; }

private:
    LOSCandidate* data_ = nullptr;
    DynArray<LOSCandidate> own_;
    int count_ = 0;
    bool borrowed_ = false;
};

// The part [t0, t1] of the segment (0 at from, 1 at to) over the grid's
// rectangle on the ground plane; false when it never reaches it.
bool ClipToGrid(const SectorGrid& grid, const Vector& from, const Vector& to, float& t0, float& t1)
{
    const float size = grid.GetCellSize();
    const float low[2] = {grid.GetMin().x, grid.GetMin().z};
    const float high[2] = {low[0] + size * float(grid.GetCellsX()), low[1] + size * float(grid.GetCellsZ())};
    const float start[2] = {from.x, from.z};
    const float delta[2] = {to.x - from.x, to.z - from.z};
    t0 = 0.0f;
    t1 = 1.0f;
    for (int axis = 0; axis < 2; ++axis) {
        if (delta[axis] == 0.0f) {
            if (start[axis] < low[axis] || start[axis] >= high[axis])
                return false;
            continue;
        }
        float a = (low[axis] - start[axis]) / delta[axis];
        float b = (high[axis] - start[axis]) / delta[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

bool InsideGrid(const SectorGrid& grid, const Vector& point)
{
    const float size = grid.GetCellSize();
    const float x = (point.x - grid.GetMin().x) / size;
    const float z = (point.z - grid.GetMin().z) / size;
    return x >= 0.0f && z >= 0.0f && x < float(grid.GetCellsX()) && z < float(grid.GetCellsZ());
}

int32_t ClampedCell(float value, uint32_t count)
{
    const float cell = std::floor(value);
    if (!(cell > 0.0f))
        return 0;
    if (cell >= float(count))
        return int32_t(count) - 1;
    return int32_t(cell);
}

// What one test asks of the entities it meets.
struct RayQuery {
    Vector from;
    Vector to;
    Vector direction;
    float length;
    uint32_t flags;
    uint32_t mask;
};

void CollectInCell(const SectorCell& cell, const RayQuery& ray, CandidateList& candidates)
{
    const Vector& from = ray.from;
    const Vector& to = ray.to;
    for (const SectorCellEntry& entry : cell.lists[SECTORLIST_PRESENCE]) {
        if (candidates.IsFull())
            return;
        if (!gSeen.Mark(entry.reusableId) || entry.rayProof)
            continue;
        Entity* entity = entry.entity;
        // An entity whose ray test surely misses (an effect, a mesh the mask
        // leaves out) can never be the hit: its box is not even tested.
        if (!entity->MayIntersectRay(ray.flags, ray.mask))
            continue;
        const Matrix& toLocal = entity->GetInversedGlobalLocationMatrix();
        Vector localFrom = from;
        Vector localTo = to;
        localFrom.TransformPoint(toLocal);
        localTo.TransformPoint(toLocal);
        Vector enter;
        if (!entity->GetLocalBoundingBox().CollidesWithSegment3D(localFrom, localTo, enter))
            continue;
        enter.TransformPoint(entity->GetGlobalLocationMatrix());
        candidates.Add(entity, (enter - from).Dot3(ray.direction) / ray.length);
    }
}

// Visits the cells the segment crosses on the ground plane, from the cell of
// its start (clipped to the grid) to the cell of its end. An axis whose cell
// already is the end's takes no more steps: a segment that runs along a cell
// boundary (a road on the line x = 0 of the grid, its ends a millionth
// either side of it) has crossings that rounding puts at its very start,
// while its end rounds back into the start's column; stepping on them would
// walk the wrong column to the end and never meet the end cell.
void WalkCells(const SectorGrid& grid, const RayQuery& ray, float clipStart, CandidateList& candidates)
{
    const Vector& from = ray.from;
    const Vector& to = ray.to;
    const float length = ray.length;
    const float size = grid.GetCellSize();
    const Vector& origin = grid.GetMin();
    const uint32_t countX = grid.GetCellsX();
    const uint32_t countZ = grid.GetCellsZ();
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    const Vector start = from + (to - from) * clipStart;
    int32_t x = ClampedCell((start.x - origin.x) / size, countX);
    int32_t z = ClampedCell((start.z - origin.z) / size, countZ);
    const int32_t endX = int32_t(std::floor((to.x - origin.x) / size));
    const int32_t endZ = int32_t(std::floor((to.z - origin.z) / size));
    const int32_t stepX = dx > 0.0f ? 1 : (dx < 0.0f ? -1 : 0);
    const int32_t stepZ = dz > 0.0f ? 1 : (dz < 0.0f ? -1 : 0);
    float nextX = stepX > 0 ? (origin.x + float(x + 1) * size - from.x) / dx
                            : (stepX < 0 ? (origin.x + float(x) * size - from.x) / dx : FLT_MAX);
    float nextZ = stepZ > 0 ? (origin.z + float(z + 1) * size - from.z) / dz
                            : (stepZ < 0 ? (origin.z + float(z) * size - from.z) / dz : FLT_MAX);
    const float deltaX = stepX ? size / std::fabs(dx) : FLT_MAX;
    const float deltaZ = stepZ ? size / std::fabs(dz) : FLT_MAX;
    for (uint32_t guard = countX + countZ + 2; guard > 0; --guard) {
        if (const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z)))
            CollectInCell(*cell, ray, candidates);
        const bool xDone = x == endX || stepX == 0;
        const bool zDone = z == endZ || stepZ == 0;
        if (candidates.IsFull() || (xDone && zDone))
            return;
        const bool alongX = zDone || (!xDone && nextX < nextZ);
        const float crossing = alongX ? nextX : nextZ;
        if (crossing >= 1.0f) {
            if ((crossing - 1.0f) * length > 0.1f && InsideGrid(grid, to)) {
                gConsole.PrintErrorf(CHANNEL_ENGINE,
                                     "Internal LOS error. Please contact the nearest programmer immediately!");
                gConsole.PrintErrorf(CHANNEL_ENGINE, "LOS from (%f, %f, %f) to (%f, %f, %f)", double(from.x),
                                     double(from.y), double(from.z), double(to.x), double(to.y), double(to.z));
            }
            return;
        }
        if (alongX) {
            x += stepX;
            nextX += deltaX;
        } else {
            z += stepZ;
            nextZ += deltaZ;
        }
        if (x < 0 || z < 0 || x >= int32_t(countX) || z >= int32_t(countZ))
            return;
    }
}

}  // namespace

namespace LineOfSight {

bool LOS(EntityManager& manager, const Vector& from, const Vector& to, uint32_t flags, LOSResult& result, uint32_t mask,
         const Entity* ignored1, const Entity* ignored2)
{
    result.kind = LOSRESULT_NONE;
    result.entity = nullptr;
    const SectorGrid& grid = manager.GetSectorGrid();
    if (grid.GetCellsX() == 0)
        return true;

    float clipStart = 0.0f;
    float clipEnd = 1.0f;
    if (!InsideGrid(grid, from)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "LOS check must begin in a point within the scene bounds");
        // What lies inside the grid along the segment is still tested; a
        // segment that never reaches the grid cannot be vouched for.
        if (!ClipToGrid(grid, from, to, clipStart, clipEnd))
            return false;
    }

    Vector direction = to - from;
    direction.w = 0.0f;
    const float length = direction.Length();
    if (!(length > 0.0f))
        return true;
    direction *= 1.0f / length;

    CandidateList candidates;
    gSeen.Clear();
    const RayQuery ray{from, to, direction, length, flags, mask};
    WalkCells(grid, ray, clipStart, candidates);
    std::sort(candidates.begin(), candidates.end(),
              [](const LOSCandidate& a, const LOSCandidate& b) { return a.entry < b.entry; });

    const bool binary = (flags & LOSFLAG_BINARY) != 0;
    float best = FLT_MAX;
    bool hit = false;
    for (LOSCandidate& candidate : candidates) {
        if (candidate.entity == ignored1 || candidate.entity == ignored2)
            continue;
        // Without LOSFLAG_BINARY no box entered after the nearest hit can
        // hold a nearer one.
        if (candidate.entry >= best)
            break;
        EntityRayHit found;
        float entry = candidate.entry;
        if (candidate.entity->IntersectRay(from, to, flags, mask, &entry, &found) != 0)
            continue;
        const float along = (found.point - from).Dot3(direction) / length;
        if (binary) {
            result = found;
            hit = true;
            break;
        }
        if (along < best) {
            best = along;
            result = found;
            hit = true;
        }
    }
    if (!hit)
        return true;
    result.normal.w = 0.0f;
    if (result.normal.Length2() > 0.0f)
        result.normal.Normalize();
    return false;
}

Entity* GetNearestFlag(EntityManager& manager, const Vector& position, float radius, const Entity* excluded,
                       const Vector& direction, float minimumCosine)
{
    const SectorGrid& grid = manager.GetSectorGrid();
    if (grid.GetCellsX() == 0)
        return nullptr;
    BoundingBox4 query(Vector(position.x - radius, position.y, position.z - radius, 1.0f),
                       Vector(position.x + radius, position.y, position.z + radius, 1.0f));
    int32_t range[4];
    grid.ComputeRange(query, range);
    float best = radius * radius;
    Entity* nearest = nullptr;
    gSeen.Clear();
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell)
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE]) {
                if (!gSeen.Mark(entry.reusableId))
                    continue;
                Entity* entity = entry.entity;
                if (entity == excluded || !EntityTypeHierarchy::IsKindOf(entry.type, ENTITY_FLAG))
                    continue;
                Vector v = entity->GetGlobalPosition() - position;
                v.w = 0.0f;
                const float distance2 = v.Length2();
                if (distance2 <= 0.0001f)
                    continue;
                if (direction.Dot3(v * (1.0f / std::sqrt(distance2))) < minimumCosine)
                    continue;
                if (distance2 < best) {
                    best = distance2;
                    nearest = entity;
                }
            }
        }
    }
    return nearest;
}

}  // namespace LineOfSight
