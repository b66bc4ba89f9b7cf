#pragma once
// The scene's WalkMap as the path search asks it (WalkMapCells.h).

#include "scene/WalkMap.h"
#include "scene/navigation/WalkMapCells.h"

class WalkMapAdapter final : public WalkMapCells {
public:
    explicit WalkMapAdapter(const WalkMap* map = nullptr) : map_(map) {}
    void SetMap(const WalkMap* map) { map_ = map; }
    const WalkMap* GetMap() const { return map_; }

    uint32_t GetWidth() const override { return map_ ? map_->GetWidth() : 0; }
    uint32_t GetHeight() const override { return map_ ? map_->GetHeight() : 0; }
    float GetCellSize() const override { return map_ ? map_->GetCellSize() : 1.0f; }
    uint8_t GetCellFlags(uint32_t x, uint32_t z) const override { return map_ ? map_->GetCellFlags(x, z) : 0; }
    uint32_t GetCell(const Vector& position) const override { return map_ ? map_->GetCell(position) : TILE_NO_CELL; }
    Vector GetCellPosition(uint32_t x, uint32_t z) const override
    {
        return map_ ? map_->GetCellPosition(x, z) : Vector(0, 0, 0, 1);
    }

private:
    const WalkMap* map_;
};

// The entity manager's walk map of the running scene, or null.
const WalkMap* GetSceneWalkMap();
