#pragma once
// MortarProjectile: a shell of the final boss's mortar volley (VelmoBoss.h).
// It flies on an arc (ArcFlight.h) from the launch point to a fixed target
// point on the game clock, at the damper rocket's configured speed x s with
// s = max(1, distance / 100): a long shot flies faster, so no shell takes
// longer than 100 / speed seconds. Its effect (the final boss's asset list,
// entry 5) gets the spawn-rate multiplier s and the element value s on
// "PARTICLE1" and "PARTICLE2", and deletes itself when stopped.
//
// A shell fired by a tower (the boss tower) bursts where it lands: the
// tower's area damage hurts the units within its area damage radius.
//
// Shells of one volley share a shot id. A program-wide table counts the
// live shells of each id; when the last shell of an id lands, the final
// boss (when one exists) is told that the id has landed. A landed shell
// lingers 1.5 s of game time (its effect playing out), then reports
// finished and the unit factory deletes it (its boss projectile list).
//
// Application thread only.

#include "game/gameplay/ArcFlight.h"
#include "game/gameplay/UnitFactory.h"

#include "core/containers/SafePointer.h"

#include <cstdint>

class GameEntity;
class SFXEntity;

class MortarProjectile : public BattleShot {
public:
    static constexpr float kLinger = 1.5f;

    MortarProjectile(const Vector& launch, const Vector& target, GameEntity* targetUnit, int shotId);
    // The effect's loop is broken (it ends by itself).
    ~MortarProjectile() override;

    // One logic step; 1 once landed and lingered.
    int Update() override;

    // The live shells of a shot id (0 when none).
    static int GetLiveCount(int shotId);
    // The table's pairs (ids with live shells).
    static int GetLiveIdCount();

    int GetShotId() const { return shotId_; }
    bool HasLanded() const { return impactTime_ != 0; }
    float GetSpeed() const { return flight_.speed; }
    float GetScale() const { return scale_; }
    const ArcFlight& GetFlight() const { return flight_; }
    SFXEntity* GetEffect() const { return effect_.Get(); }

private:
    ArcFlight flight_;
    SafePointer<GameEntity> targetUnit_;
    SafePointer<SFXEntity> effect_;
    int shotId_ = 0;
    int64_t impactTime_ = 0;
    float scale_ = 1.0f;
};
