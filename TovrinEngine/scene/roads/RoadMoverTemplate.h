#pragma once
// RoadMoverTemplate: the template of entities that drive along a road graph
// at a fixed speed (entity class "RoadMoverEntity"). Whatever is placed below
// such an entity (a mesh, a camera target) rides with it. Application thread
// only.

#include "scene/EntityTemplate.h"

#include <cstdint>

// The movers' entity type: one of the engine's own, after the fixed kinds of
// EntityTypes.h and below the game's (ENTITY_PROJECT_SPECIFIC).
constexpr uint32_t ENTITY_ROAD_MOVER = 200;

class RoadMoverTemplate : public EntityTemplate {
public:
    RoadMoverTemplate();

    TOVRIN_REFLECTED_CLASS(RoadMoverTemplate)

    const char* GetClassName() const override { return "RoadMoverTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "RoadMoverEntity"; }

    // "Speed": road distance driven per second of game time.
    float GetSpeed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }

private:
    float speed_ = 4.0f;
};
