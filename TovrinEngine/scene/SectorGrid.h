#pragma once
// The entity manager's sector grid: N x M square cells over the world box
// (x-major: cell (x, z) at x * cellsZ + z). Each cell keeps two lists of
// entities, the presence list (for queries) and the render list (for the
// visible-entity gathering), each sorted by entity address so that entries
// are found by binary search. An entity keeps, per list, the rectangle of
// cells that hold it and moves between cells incrementally when its global
// box changes. The queries over the grid (gathering, line of sight) build on
// the cells exposed here.
//
// Application thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;

// What queries read of an entity without touching it: its type, whether
// it has a delegate (kept up to date by Entity::SetDelegate; a delegate that
// went away by itself may still show) and whether no ray ever hits it
// (Entity::NeverIntersectsRay, a class's constant).
struct SectorCellEntry {
    uint32_t reusableId;
    Entity* entity;
    uint32_t type;
    bool delegated;
    bool rayProof;
};

// One list of a cell, read by the queries. Its storage is a block of two,
// four, eight... entries that the grid hands out and takes back: a list that
// empties gives its block back, a list that grows gives its smaller block
// back, and one that has shrunk to a quarter moves into a spare smaller
// block, so entities moving round the map keep reusing the same blocks.
class SectorCellList {
public:
    SectorCellList() = default;
    // The block belongs to the grid's cell: a list is never copied.
    SectorCellList(const SectorCellList&) = delete;
    SectorCellList& operator=(const SectorCellList&) = delete;

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    const SectorCellEntry& operator[](int i) const { return data_[i]; }
    const SectorCellEntry* begin() const { return data_; }
    const SectorCellEntry* end() const { return data_ + count_; }

private:
    friend class SectorGrid;
    SectorCellEntry* data_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

struct SectorCell {
    Vector boxMin;
    Vector boxMax;
    SectorCellList lists[2];  // SECTORLIST_PRESENCE, SECTORLIST_RENDER
};

enum SectorList : int {
    SECTORLIST_PRESENCE = 0,
    SECTORLIST_RENDER = 1,
};

class SectorGrid {
public:
    SectorGrid();
    ~SectorGrid();
    SectorGrid(const SectorGrid&) = delete;
    SectorGrid& operator=(const SectorGrid&) = delete;

    // Frees the old cells, then makes (max - min) / cell + 0.5 cells per axis
    // (none when either count is 0). An invalid box or a cell size of 0 gives no cells.
    void Build(const BoundingBox4& box, float cellSize);
    // Every cell's floor and the grid's floor become y.
    void SetMinY(float y);

    // Moves the entity's entries of one list to the cells of globalBox
    // (range: the entity's stored x0, z0, x1, z1 of that list). A null box
    // removes it from every cell of the range (range set to -1).
    void UpdateRange(Entity* entity, int list, int32_t range[4], const BoundingBox4* globalBox);
    // The cells UpdateRange keeps for a box: its range, or -1 four times
    // when the range is empty or the grid has no cells.
    void ComputeCells(const BoundingBox4& globalBox, int32_t out[4]) const;
    // UpdateRange to cells from ComputeCells (-1 four times: out of every cell).
    void MoveToCells(Entity* entity, int list, int32_t range[4], const int32_t next[4]);

    // Sets the delegated mark of the entity's entries in the cells of range.
    void MarkDelegated(const Entity* entity, int list, const int32_t range[4], bool delegated);

    // The cell rectangle of a box, clamped to the grid: x0, z0, x1, z1.
    void ComputeRange(const BoundingBox4& box, int32_t out[4]) const;

    uint32_t GetCellsX() const { return cellsX_; }
    uint32_t GetCellsZ() const { return cellsZ_; }
    float GetCellSize() const { return cellSize_; }
    const Vector& GetMin() const { return min_; }
    const Vector& GetMax() const { return max_; }
    SectorCell* GetCell(uint32_t x, uint32_t z) { return cells_ ? &cells_[x * cellsZ_ + z] : nullptr; }
    const SectorCell* GetCell(uint32_t x, uint32_t z) const { return cells_ ? &cells_[x * cellsZ_ + z] : nullptr; }

private:
    // Blocks of 2 << k entries; the spare ones are chained through their first bytes.
    static constexpr int kBlockClasses = 30;
    struct SpareBlock {
        SpareBlock* next;
    };

    void FreeCells();
    static int LowerBound(const SectorCellList& list, const Entity* entity);
    static int UpperBound(const SectorCellList& list, const Entity* entity);
    void Insert(SectorCellList& list, int index, const SectorCellEntry& entry);
    void RemoveAt(SectorCellList& list, int index);
    // A block of 2 << blockClass entries, spare or new.
    SectorCellEntry* TakeBlock(int blockClass);
    void GiveBlock(SectorCellEntry* block, int capacity);

    Vector min_ = Vector::FLTMAX4;
    Vector max_ = Vector::NEGFLTMAX4;
    Vector cellSizeVector_ = Vector(0, 0, 0, 1);
    float cellSize_ = 0.0f;
    uint32_t cellsX_ = 0;
    uint32_t cellsZ_ = 0;
    SectorCell* cells_ = nullptr;
    SpareBlock* spare_[kBlockClasses] = {};
};
