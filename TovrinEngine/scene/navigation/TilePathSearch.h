#pragma once
// TilePathSearch: an A* search over the 8-connected cells of a walk map,
// run in slices so that a long search spreads over frames.
//
//   Start    checks the start (the nearest passable cell within 5 of the start
//            position) and the goal (its cell, or, when that cell is blocked
//            and no strict goal is asked for, the walkable cells bordering the
//            blocked region) and seeds the search;
//   Step     expands at most a given number of cells; answers 1 while running;
//   GetPath  the points from the start position through the cells reached.
//
// When the goal cannot be reached the search settles, unless the strict
// option is given, for the reached cell nearest to the goal. Each cell keeps
// one 16-bit word of search state and the open list holds at most 1022 cells,
// so a search allocates nothing per node and its memory is bounded; when the
// open list is full its costliest cell is dropped (and the search reports it).
//
// Application thread only. The walk map must keep its size during a search.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "scene/navigation/WalkMapCells.h"

#include <cstdint>

enum TilePathSearchOption : uint32_t {
    TILEPATH_STRICT_GOAL = 1,  // no path unless the goal's own region is reached
};

struct TilePathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint16_t cellX = 0;
    uint16_t cellZ = 0;

    Vector ToVector() const { return Vector(x, y, z, 1.0f); }
};

class TilePathSearch {
public:
    static constexpr uint32_t kInitialOpenCapacity = 4096;
    // The open list holds at most this many cells after an insertion.
    static constexpr int kMaxOpenCells = 1022;
    // The block around the start position searched for a passable cell.
    static constexpr int kStartSearchRadius = 5;

    TilePathSearch();
    ~TilePathSearch();
    TilePathSearch(const TilePathSearch&) = delete;
    TilePathSearch& operator=(const TilePathSearch&) = delete;

    // Empties everything and sizes the cell state for the map (none for null).
    void Reset(const WalkMapCells* map);
    // False (logged, searcher reset) when the start or the goal cannot be
    // found on the map, or without a map.
    bool Start(const WalkMapCells* map, const Vector& start, const Vector& goal, uint32_t options, float maxCost);
    // Expands up to maxSteps + 1 cells; 1 while running, 0 when finished.
    int Step(uint32_t maxSteps);
    // The path from the start position to the result cell; false (out
    // empty) without a result.
    bool GetPath(DynArray<TilePathPoint>& out) const;

    bool HasResult() const { return resultCell_ != TILE_NO_CELL; }
    uint32_t GetResultCell() const { return resultCell_; }
    uint32_t GetStartCell() const { return startCell_; }
    // The open list overflowed during this search (its costliest cells were dropped).
    bool WasTruncated() const { return truncated_; }
    int GetOpenCount() const { return open_.Count(); }
    uint32_t GetInsertionCount() const { return insertions_; }

private:
    struct OpenEntry {
        uint16_t x;
        uint16_t z;
        float g;
        float h;
        float f;
    };

    uint16_t& State(uint32_t x, uint32_t z) { return state_[int(z * width_ + x)]; }
    uint16_t State(uint32_t x, uint32_t z) const { return state_[int(z * width_ + x)]; }
    bool IsPassable(uint32_t x, uint32_t z) const;
    bool Inside(int x, int z) const { return x >= 0 && z >= 0 && uint32_t(x) < width_ && uint32_t(z) < height_; }
    float HeuristicOf(uint32_t x, uint32_t z) const;

    uint32_t FindStartCell(const Vector& start) const;
    bool MarkGoal(const Vector& goal);
    // Refines a reached goal cell; true when it is the result.
    bool RefineGoal(uint32_t x, uint32_t z);

    void Insert(uint32_t x, uint32_t z, float g, float h);
    OpenEntry RemoveMinimum();
    void SiftUp(int index);
    void Place(int index, const OpenEntry& entry);
    void DropCostliest();

    uint32_t insertions_ = 0;
    uint32_t options_ = 0;
    DynArray<OpenEntry> open_;
    uint32_t startCell_ = TILE_NO_CELL;
    uint32_t resultCell_ = TILE_NO_CELL;
    uint32_t bestCell_ = TILE_NO_CELL;
    Vector startPosition_ = Vector(0, 0, 0, 1);
    Vector goalPosition_ = Vector(0, 0, 0, 1);
    float maxCost_ = 0.0f;
    float bestH_ = 3.4028235e38f;
    bool truncated_ = false;
    const WalkMapCells* map_ = nullptr;
    DynArray<uint16_t> state_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};
