#pragma once
// UnitArrival: the air drop of the units bought while the HQ panel is open.
// The Regiment opens a group when the panel opens (BeginArrival), adds every
// unit bought meanwhile and commits the group when the panel closes
// (CommitArrival): an empty group is dropped at once; otherwise it starts -
// every unit of the squad never dropped gets its landing time by its squad
// index (Unit::StartDrop: 1.28 s + 0.3 s x index) - and on its first update
// while the squad may move it places the drop aircraft over the squad with
// its sound. The units land by themselves (Unit::UpdateDrop).
//
//   state 0 collecting -> 1 started -> 2 aircraft placed
//                                   -> 4 ended (no unit left, or the effect
//                                      template gives no SFX entity)
//
// A group in state 2 or 4 stays in the Regiment's list until its Reset;
// deleting a group deletes its aircraft when that still exists.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class Regiment;
class Unit;

class UnitArrival {
public:
    enum State : uint32_t {
        STATE_COLLECTING = 0,
        STATE_STARTED = 1,
        STATE_PLACED = 2,
        STATE_ENDED = 4,
    };
    static constexpr const char* kAircraftEffect = "iPHONE/EFEKTY/Abilities/Unit_Drop_02";
    static constexpr const char* kAircraftSound = "DropAircraft";
    // The aircraft comes in from this far along its approach.
    static constexpr float kApproachDistance = 300.0f;

    explicit UnitArrival(Regiment& regiment);
    // Deletes the aircraft's entity when it still exists.
    ~UnitArrival();
    UnitArrival(const UnitArrival&) = delete;
    UnitArrival& operator=(const UnitArrival&) = delete;

    // --- collecting (state 0) -------------------------------------------------------------------
    // Appended without a duplicate test.
    void AddUnit(Unit* unit);
    // Every entry holding the unit goes, the rest keep their order.
    void RemoveUnit(const Unit* unit);
    bool IsEmpty() const;

    // --- the drop ----------------------------------------------------------------------------------
    // State 1; the entries of units gone are removed; with units left the
    // squad schedules its drops (Regiment::ScheduleUnitDrops).
    void Start();
    // Each movement step of the squad. Nothing while the squad may not move
    // or unless started; answers 1 when the group ended in this call.
    int Update();

    // --- queries ------------------------------------------------------------------------------------
    uint32_t GetState() const { return state_; }
    int GetUnitCount() const { return units_.Count(); }
    Unit* GetUnit(int index) const;
    Entity* GetAircraft() const { return effect_.Get(); }
    // Where the aircraft stands (the first unit's position) and the point it faces.
    const Vector& GetEye() const { return eye_; }
    const Vector& GetApproachPoint() const { return approach_; }

private:
    void RemoveEmptyEntries();

    Regiment& regiment_;
    DynArray<SafePointer<Unit>> units_;
    SafePointer<Entity> effect_;
    uint32_t state_ = STATE_COLLECTING;
    Vector direction_ = Vector(0, 0, 0, 0);
    Vector eye_ = Vector(0, 0, 0, 1);
    Vector approach_ = Vector(0, 0, 0, 1);
};
