#pragma once
// DamperRocket: the DAMPER tower's rocket. It flies from the tower to its
// target point in kFlightSeconds of gameplay time (its missile mesh along a
// shallow arc when the template exists) and there places the DAMPER field
// (Ability.h) with the tower as its source, on the squad or on the DECOY
// that drew it away. The unit factory owns and steps it (the damper rocket
// list); while one is alive no damper tower launches another.
//
// Application thread only.

#include "game/gameplay/UnitFactory.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class GameEntity;

class DamperRocket : public BattleShot {
public:
    static constexpr float kFlightSeconds = 1.5f;
    static constexpr float kArcHeight = 6.0f;

    DamperRocket(const Vector& start, const Vector& target, GameEntity* tower, bool atDecoy);
    // The missile mesh goes with it.
    ~DamperRocket() override;

    // 1 once it has struck (the field placed).
    int Update() override;

    const Vector& GetTarget() const { return target_; }
    bool IsAtDecoy() const { return atDecoy_; }

private:
    Vector start_;
    Vector target_;
    SafePointer<GameEntity> tower_;
    SafePointer<Entity> missile_;
    int64_t launchTime_ = 0;
    bool atDecoy_ = false;
};
