#pragma once
// The cell queries the path search asks of a walk map. The scene's WalkMap
// answers them through WalkMapCellsOf (WalkMapAdapter.h); tests build small
// maps of their own.
//
// A cell id is x in the low 16 bits and z in the high 16 bits; 0xFFFFFFFF
// means no cell.

#include "core/math/Vector.h"

#include <cstdint>

class WalkMapCells {
public:
    virtual ~WalkMapCells() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual float GetCellSize() const = 0;
    // Bit 1 walkable, bit 2 covered by an obstacle; 0 outside the map.
    virtual uint8_t GetCellFlags(uint32_t x, uint32_t z) const = 0;
    // The cell holding a world position, or 0xFFFFFFFF.
    virtual uint32_t GetCell(const Vector& position) const = 0;
    // The world position of a cell (its corner).
    virtual Vector GetCellPosition(uint32_t x, uint32_t z) const = 0;
};

constexpr uint32_t TILE_NO_CELL = 0xFFFFFFFFu;

inline uint32_t TileCellId(uint32_t x, uint32_t z)
{
    return (x & 0xFFFFu) | (z << 16);
}
inline uint32_t TileCellX(uint32_t id)
{
    return id & 0xFFFFu;
}
inline uint32_t TileCellZ(uint32_t id)
{
    return id >> 16;
}
