#pragma once
// WalkMap: a scene's grid of walkable cells on the ground plane, read from
// the binary scene. The tile path search and the character controller ask it
// which cells may be walked; obstacle meshes ("Dynamic player collision")
// mark the cells they cover at run time.
//
// Record (little-endian, 36 bytes of header, then the cells):
// | offset | field     | type        | meaning                                        |
// |--------|-----------|-------------|------------------------------------------------|
// | 0      | magic     | u32         | 0xD8340F9C                                     |
// | 4      | version   | u32         | 1                                              |
// | 8      | width     | u32         | cells along x                                  |
// | 12     | height    | u32         | cells along z                                  |
// | 16     | corner    | 4 x f32     | world position of the corner of cell (0, 0)    |
// | 32     | cell size | f32         | edge of a square cell, world units             |
// | 36     | cells     | w x h bytes | cell (x, z) is byte z * width + x              |
// Cell bits: 1 walkable (as stored), 2 covered by an obstacle (run time only;
// rebuilt, never trusted from the file); other bits are kept as read.
//
// Application thread only. The entity manager owns the scene's walk map
// (EntityManager::SetWalkMap with WalkMap::Delete).

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;

constexpr uint32_t kWalkMapMagic = 0xD8340F9Cu;
constexpr uint32_t kWalkMapVersion = 1;
constexpr uint32_t kWalkMapHeaderBytes = 36;
// Cells are answered as two 16-bit coordinates.
constexpr uint32_t kWalkMapMaxSide = 65535;
// GetCell's answer for a position on no cell.
constexpr uint32_t WALKMAP_NO_CELL = 0xFFFFFFFFu;

enum WalkMapCellFlag : uint8_t {
    WALKMAPCELL_WALKABLE = 1,
    WALKMAPCELL_OBSTACLE = 2,
};

class WalkMap {
public:
    WalkMap() = default;
    ~WalkMap();
    WalkMap(const WalkMap&) = delete;
    WalkMap& operator=(const WalkMap&) = delete;

    // --- the record ----------------------------------------------------------------
    // Fills the map from a record of at most available bytes; answers the
    // bytes consumed (36 + width x height), or 0 (logged, map unchanged) when
    // the record is cut, its sides exceed 65535 or its cell size is not a
    // positive number, and with verify also when its magic or version differ.
    uint32_t Read(const uint8_t* bytes, uint32_t available, bool verify);
    // Writes the record; a null buffer only measures. Answers the byte count.
    uint32_t Write(uint8_t* buffer) const;
    // A map of walkable cells (tools and tests).
    void Create(uint32_t width, uint32_t height, const Vector& corner, float cellSize);

    // --- queries ------------------------------------------------------------------------
    // x = floor((p.x - corner.x) / cell size + 0.5), z the same; the pair
    // (x | z << 16) when 0 <= x < width and 0 <= z < height, else WALKMAP_NO_CELL.
    uint32_t GetCell(const Vector& position) const;
    // The corner of cell (x, z): corner + (x, 0, z, 0) x cell size.
    Vector GetCellPosition(uint32_t x, uint32_t z) const;
    // 0 for a cell outside the map.
    uint8_t GetCellFlags(uint32_t x, uint32_t z) const;
    void SetCellFlags(uint32_t x, uint32_t z, uint8_t flags);
    bool IsWalkable(uint32_t x, uint32_t z) const
    {
        return (GetCellFlags(x, z) & (WALKMAPCELL_WALKABLE | WALKMAPCELL_OBSTACLE)) == WALKMAPCELL_WALKABLE;
    }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    const Vector& GetCorner() const { return corner_; }
    float GetCellSize() const { return cellSize_; }
    const uint8_t* GetCells() const { return cells_.Data(); }

    // --- obstacles -------------------------------------------------------------------------
    // A mesh entity with "Dynamic player collision" registers when it is initialised.
    void AddObstacle(Entity* mesh);
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Once per frame step: rebuilds the obstacle bit when marked dirty.
    void Update();
    // Clears bit 2 of every cell, drops dead obstacles and marks the walkable
    // cells whose corner lies in an obstacle's collision box (ghosts skipped).
    void RebuildObstacles();
    int GetObstacleCount() const { return obstacles_.Count(); }

    // The collision box of an obstacle in its own space; the mesh kind
    // installs the effective box of its template ("Collision bounding box"
    // scaled and moved). Without one, the entity's local bounding box.
    using CollisionBoxSource = bool (*)(const Entity* mesh, BoundingBox4& box);
    static void SetCollisionBoxSource(CollisionBoxSource source);

    // Deleter for EntityManager::SetWalkMap.
    static void Delete(void* walkMap);

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Vector corner_ = Vector(0, 0, 0, 1);
    float cellSize_ = 1.0f;
    DynArray<uint8_t> cells_;
    bool dirty_ = false;
    DynArray<SafePointer<Entity>> obstacles_;
};
