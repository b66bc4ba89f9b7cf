#pragma once
// DamperRocket: the DAMPER tower's rocket. It flies on the arc of
// ArcFlight.h at the "Speed" of the towers configuration's "DamperConfig"
// from the tower to its target, carried by the "MissleName" effect when
// that template exists, and where it arrives places the DAMPER field
// (Ability.h) with the tower as its source. Fired at the squad it homes on
// the squad's position every step; fired at the DECOY that drew it away its
// target is fixed. Without a squad it waits in the air. The unit factory
// owns and steps it (the damper rocket list); while one is alive no damper
// tower launches another.
//
// Application thread only.

#include "game/gameplay/ArcFlight.h"
#include "game/gameplay/UnitFactory.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>

class GameEntity;
class SFXEntity;

class DamperRocket : public BattleShot {
public:
    DamperRocket(const Vector& start, const Vector& target, GameEntity* tower, bool atDecoy);
    // Its effect's loop is broken: the effect plays out by itself.
    ~DamperRocket() override;

    // 1 once it has struck (the field placed).
    int Update() override;

    const Vector& GetTarget() const { return flight_.targetPoint; }
    // Where the rocket is shown (on the arc) and the point under it.
    const Vector& GetShownPoint() const { return flight_.shown; }
    const Vector& GetCurrentPoint() const { return flight_.current; }
    bool IsAtDecoy() const { return atDecoy_; }

private:
    ArcFlight flight_;
    SafePointer<GameEntity> tower_;
    SafePointer<SFXEntity> effect_;
    bool atDecoy_ = false;
};
