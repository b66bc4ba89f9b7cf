#pragma once
// Drop: a pickup that lands on the battlefield and gives the player one use
// of an ability when it is collected. Free drops (a destroyed tower's, a
// drop trigger's) are delivered by an aircraft effect and land 1.49 s after
// their delay; a drop carried by a SUPPLY unit appears at once and moves
// with it (SetLocation). The unit factory owns the drops, steps them every
// logic step and deletes a drop whose step answers 1.
//
//   State  0 waiting for its delay   1 delivery starts   2 delivering
//          3 landed                  4 being collected   5 finished
//
// Pickup types are ability kinds 0-7 (BOOST ... AIRSTRIKE); a type above 7
// creates no pickup entity. Reflected as "Drop": "State", "Type" u32,
// "Position" vector, "MarkerIndex" i32 (the checkpoint keeps them; a read
// drop has no due time and no source).
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class Entity;
class GameEntity;
class SFXEntity;

enum DropState : uint32_t {
    DROPSTATE_WAITING = 0,
    DROPSTATE_DELIVERY = 1,
    DROPSTATE_DELIVERING = 2,
    DROPSTATE_LANDED = 3,
    DROPSTATE_COLLECTING = 4,
    DROPSTATE_FINISHED = 5,
};

class Drop : public RTTIPropertiesBase {
public:
    static constexpr int kPickupTypeCount = 8;
    static const char* const kPickupTemplates[kPickupTypeCount];

    // State 1, type 1, marker -1, no source, due at once (a checkpoint's drop).
    Drop() = default;
    // State 0; due delaySeconds from now on the gameplay clock.
    Drop(int type, const Vector& position, float delaySeconds, int markerIndex, GameEntity* source);
    // Breaks the effect's loop and lets it go; destroys the pickup entity.
    ~Drop() override;

    TOVRIN_REFLECTED_CLASS(Drop)

    // One logic step; 1 when finished.
    int Update();
    // After a checkpoint: a drop in state 2 or 3 gets its pickup back at
    // Position and is landed.
    void RefreshVisuals();
    // The carrying unit moves the pickup (and Position) each step.
    void SetLocation(const Matrix& location);

    uint32_t GetState() const { return state_; }
    void SetState(uint32_t state) { state_ = state; }
    uint32_t GetType() const { return type_; }
    const Vector& GetPosition() const { return position_; }
    int GetMarkerIndex() const { return markerIndex_; }
    GameEntity* GetSource() const { return source_.Get(); }
    void SetSource(GameEntity* source) { source_.Set(source); }
    Entity* GetPickupEntity() const { return pickup_.Get(); }
    // Destroys the pickup entity at once.
    void DestroyPickup();

private:
    bool IsDue(int64_t now) const { return dueTime_ < now; }
    // The pickup of Type at Position; false when none could be made.
    bool CreatePickup();

    SafePointer<Entity> pickup_;
    SafePointer<SFXEntity> effect_;
    uint32_t state_ = DROPSTATE_DELIVERY;
    uint32_t type_ = 1;
    Vector position_ = Vector(0, 0, 0, 1);
    int64_t dueTime_ = 0;
    int markerIndex_ = -1;
    SafePointer<GameEntity> source_;
};
