/*
 * Holds a flat grid of walkable cells, loads and saves it as a binary record, and marks the cells
 * covered by obstacle meshes. Cells lie row by row in one byte array, and each cell is centred on
 * its grid position. The obstacle bit is derived data: Read strips it, and Update recomputes it
 * for the whole map, but only while the map is dirty. Obstacles are held by safe pointers, and
 * those of destroyed meshes are dropped during a rebuild.
 */
#include "scene/WalkMap.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Shared by all maps. While null, a mesh's local bounding box is used as it is.
WalkMap::CollisionBoxSource gCollisionBoxSource = nullptr;

uint32_t ReadU32(const uint8_t* at)
{
    // Copied bytewise because the record may start at an address not aligned for a uint32_t.
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

float ReadF32(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

// Truncation toward zero of the clamped coordinate, as the range of an
// obstacle is taken.
uint32_t ClampTruncated(float value, uint32_t limit)
{
    // Written as a negation so that NaN also gives 0. Both bounds are tested before the cast,
    // which is undefined for values out of range. With limit 64, -2.5 gives 0, 3.9 gives 3 and 70
    // gives 64.
    if (!(value > 0.0f))
        return 0;
    if (value >= float(limit))
        return limit;
    return uint32_t(value);
}

}  // namespace

WalkMap::~WalkMap() = default;

void WalkMap::Delete(void* walkMap)
{
    delete static_cast<WalkMap*>(walkMap);
}

void WalkMap::SetCollisionBoxSource(CollisionBoxSource source)
{
    gCollisionBoxSource = source;
}

// Answers the bytes consumed, or 0 for a refused record. Every check comes before the first member
// is written, so a refused record leaves the map as it was.
uint32_t WalkMap::Read(const uint8_t* bytes, uint32_t available, bool verify)
{
    if (!bytes || available < kWalkMapHeaderBytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "WalkMap: record is cut at its header (%u of %u bytes)", available,
                             kWalkMapHeaderBytes);
        return 0;
    }
    const uint32_t magic = ReadU32(bytes);
    const uint32_t version = ReadU32(bytes + 4);
    // Without verify, a foreign magic or version is accepted and the fields are read at the same
    // offsets.
    if (verify && (magic != kWalkMapMagic || version != kWalkMapVersion)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "WalkMap: record has magic 0x%08X version %u (expected 0x%08X version %u)",
                             magic, version, kWalkMapMagic, kWalkMapVersion);
        return 0;
    }
    const uint32_t width = ReadU32(bytes + 8);
    const uint32_t height = ReadU32(bytes + 12);
    const Vector corner(ReadF32(bytes + 16), ReadF32(bytes + 20), ReadF32(bytes + 24), ReadF32(bytes + 28));
    const float cellSize = ReadF32(bytes + 32);
    if (width > kWalkMapMaxSide || height > kWalkMapMaxSide) {
        gConsole.PrintErrorf(CHANNEL_DATA, "WalkMap: record of %u x %u cells is larger than %u x %u", width, height,
                             kWalkMapMaxSide, kWalkMapMaxSide);
        return 0;
    }
    // Multiplied in 64 bits so that large sides cannot wrap to a small size that passes the next
    // test. The subtraction there cannot wrap, as available covers the header by now.
    const uint64_t cellBytes = uint64_t(width) * height;
    if (cellBytes > available - kWalkMapHeaderBytes || cellBytes > uint64_t(INT32_MAX)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "WalkMap: record of %u x %u cells is cut (%u cell bytes present)", width,
                             height, available - kWalkMapHeaderBytes);
        return 0;
    }
    // The negation also refuses NaN. Positions are divided by this size, so zero must not get
    // through.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "WalkMap: record has cell size %f", double(cellSize));
        return 0;
    }
    width_ = width;
    height_ = height;
    corner_ = corner;
    cellSize_ = cellSize;
    cells_.Resize(int(cellBytes));
    if (cellBytes)
        std::memcpy(cells_.Data(), bytes + kWalkMapHeaderBytes, size_t(cellBytes));
    // The obstacle bit is the run time's own; whatever a file holds there is
    // rebuilt, never trusted.
    for (uint8_t& cell : cells_)
        cell = uint8_t(cell & ~WALKMAPCELL_OBSTACLE);
    // Obstacles registered earlier survive the load, so their bits must be set again by the next
    // Update. With none, the cleared bits are already right.
    dirty_ = !obstacles_.IsEmpty();
    return kWalkMapHeaderBytes + uint32_t(cellBytes);
}

uint32_t WalkMap::Write(uint8_t* buffer) const
{
    const uint32_t size = kWalkMapHeaderBytes + uint32_t(cells_.Count());
    // A call with null tells the caller how large a buffer to provide; the second call fills
    // exactly that many bytes.
    if (!buffer)
        return size;
    const uint32_t header[4] = {kWalkMapMagic, kWalkMapVersion, width_, height_};
    std::memcpy(buffer, header, 16);
    const float corner[4] = {corner_.x, corner_.y, corner_.z, corner_.w};
    std::memcpy(buffer + 16, corner, 16);
    std::memcpy(buffer + 32, &cellSize_, 4);
    if (!cells_.IsEmpty())
        std::memcpy(buffer + kWalkMapHeaderBytes, cells_.Data(), size_t(cells_.Count()));
    return size;
}

void WalkMap::Create(uint32_t width, uint32_t height, const Vector& corner, float cellSize)
{
    width_ = width > kWalkMapMaxSide ? kWalkMapMaxSide : width;
    height_ = height > kWalkMapMaxSide ? kWalkMapMaxSide : height;
    corner_ = corner;
    // Zero, negative and NaN sizes become 1, which keeps later divisions valid.
    cellSize_ = cellSize > 0.0f ? cellSize : 1.0f;
    cells_.Resize(int(width_ * height_));
    for (uint8_t& cell : cells_)
        cell = WALKMAPCELL_WALKABLE;
    dirty_ = false;
}

uint32_t WalkMap::GetCell(const Vector& position) const
{
    // Floor, not truncation: a point before the corner lies on no cell.
    const float x = std::floor((position.x - corner_.x) / cellSize_ + 0.5f);
    const float z = std::floor((position.z - corner_.z) / cellSize_ + 0.5f);
    // The negated tests also turn a NaN position into no cell.
    if (!(x >= 0.0f) || !(z >= 0.0f) || x >= float(width_) || z >= float(height_))
        return WALKMAP_NO_CELL;
    // Column in the low 16 bits, row in the high ones: x 5, z 3 gives 0x00030005.
    return uint32_t(x) | (uint32_t(z) << 16);
}

Vector WalkMap::GetCellPosition(uint32_t x, uint32_t z) const
{
    // The centre of the cell as GetCell counts it, at the corner's height.
    return corner_ + Vector(float(x) * cellSize_, 0.0f, float(z) * cellSize_, 0.0f);
}

uint8_t WalkMap::GetCellFlags(uint32_t x, uint32_t z) const
{
    // Outside the map there are no flags, so such a cell reads as not walkable.
    if (x >= width_ || z >= height_)
        return 0;
    return cells_[int(z * width_ + x)];
}

void WalkMap::SetCellFlags(uint32_t x, uint32_t z, uint8_t flags)
{
    // Replaces the whole byte, including the obstacle bit.
    if (x < width_ && z < height_)
        cells_[int(z * width_ + x)] = flags;
}

void WalkMap::AddObstacle(Entity* mesh)
{
    if (mesh)
        obstacles_.Add(SafePointer<Entity>(mesh));
}

void WalkMap::Update()
{
    if (!dirty_)
        return;
    RebuildObstacles();
    dirty_ = false;
}

void WalkMap::RebuildObstacles()
{
    // All marks go first, so a mesh that has moved or vanished leaves none behind.
    for (uint8_t& cell : cells_)
        cell = uint8_t(cell & ~WALKMAPCELL_OBSTACLE);
    // Dropping dead holders here is what lets the next loop use Get() without a null test.
    for (int i = obstacles_.Count() - 1; i >= 0; --i)
        if (!obstacles_[i].Get())
            obstacles_.RemoveAt(i);
    for (const SafePointer<Entity>& holder : obstacles_) {
        const Entity* mesh = holder.Get();
        // A ghost mesh stays registered and can block again at a later rebuild.
        if (mesh->IsGhostMode())
            continue;
        BoundingBox4 box = mesh->GetLocalBoundingBox();
        if (gCollisionBoxSource && !gCollisionBoxSource(mesh, box))
            continue;
        const Vector centre = box.GetCenter();
        BoundingBox4 world;
        world.Transform3D(box, mesh->GetGlobalLocationMatrix());
        // The world box only narrows the cells to test, as half-open ranges. With corner 0 and
        // cell size 1, 2.3 to 4.6 gives 2 and 5, so cells 2, 3 and 4. A box wholly past the far
        // edge gives an empty range.
        const uint32_t x0 = ClampTruncated((world.Min.x - corner_.x) / cellSize_, width_);
        const uint32_t x1 = ClampTruncated((world.Max.x - corner_.x) / cellSize_ + 1.0f, width_);
        const uint32_t z0 = ClampTruncated((world.Min.z - corner_.z) / cellSize_, height_);
        const uint32_t z1 = ClampTruncated((world.Max.z - corner_.z) / cellSize_ + 1.0f, height_);
        const Matrix& toMesh = mesh->GetInversedGlobalLocationMatrix();
        for (uint32_t z = z0; z < z1; ++z) {
            for (uint32_t x = x0; x < x1; ++x) {
                uint8_t& cell = cells_[int(z * width_ + x)];
                // The obstacle bit is set only on walkable cells.
                if (!(cell & WALKMAPCELL_WALKABLE))
                    continue;
                Vector point = GetCellPosition(x, z);
                // Tested in the mesh's own space, so a turned mesh marks the cells its box covers
                // and not its whole world box.
                point.TransformPoint(toMesh);
                // Height is taken out of the test by using the box's own centre; otherwise a mesh
                // standing above or below the map's level would mark nothing.
                point.y = centre.y;
                if (box.Inside3D(point))
                    cell = uint8_t(cell | WALKMAPCELL_OBSTACLE);
            }
        }
    }
}
