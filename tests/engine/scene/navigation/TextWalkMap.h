#pragma once
// A walk map drawn as text, one row per z from 0 up: '.' walkable, '#' not
// walkable, 'o' walkable but covered by an obstacle. Cells are 1 unit with
// the corner of cell (0, 0) at the origin, so cell (x, z) is at (x, 0, z).

#include "scene/navigation/WalkMapCells.h"

#include <cmath>
#include <string>
#include <vector>

namespace navtest {

class TextWalkMap : public WalkMapCells {
public:
    explicit TextWalkMap(std::vector<std::string> rows, float cellSize = 1.0f)
        : rows_(std::move(rows)), cellSize_(cellSize)
    {
    }

    uint32_t GetWidth() const override { return rows_.empty() ? 0 : uint32_t(rows_[0].size()); }
    uint32_t GetHeight() const override { return uint32_t(rows_.size()); }
    float GetCellSize() const override { return cellSize_; }
    uint8_t GetCellFlags(uint32_t x, uint32_t z) const override
    {
        if (z >= rows_.size() || x >= rows_[z].size())
            return 0;
        switch (rows_[z][x]) {
        case '.': return 1;
        case 'o': return 3;
        default: return 0;
        }
    }
    uint32_t GetCell(const Vector& position) const override
    {
        const float fx = std::floor(position.x / cellSize_ + 0.5f);
        const float fz = std::floor(position.z / cellSize_ + 0.5f);
        if (fx < 0.0f || fz < 0.0f || fx >= float(GetWidth()) || fz >= float(GetHeight()))
            return TILE_NO_CELL;
        return TileCellId(uint32_t(fx), uint32_t(fz));
    }
    Vector GetCellPosition(uint32_t x, uint32_t z) const override
    {
        return Vector(float(x) * cellSize_, 0.0f, float(z) * cellSize_, 1.0f);
    }

    void Set(uint32_t x, uint32_t z, char c) { rows_[z][x] = c; }

private:
    std::vector<std::string> rows_;
    float cellSize_;
};

// An open map of w x h walkable cells.
inline TextWalkMap OpenMap(uint32_t w, uint32_t h)
{
    return TextWalkMap(std::vector<std::string>(h, std::string(w, '.')));
}

}  // namespace navtest
