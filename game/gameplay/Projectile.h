#pragma once
// Projectile: one missile fired by a SOLDIERS unit at a tower. It flies in
// a straight line at the shooter kind's "MissileSpeed" from the gun to the
// point aimed at when it was fired (a later move of the target is not
// followed), then lands: the hit effect, the hit sound, and the shooter's
// damage at firing time through the damage table (no boost). A target that
// vanishes in flight is overflown once by 150 units and takes nothing; a
// shooter that dies before the flight means no shot, before the hit no
// damage. The flight and hit effects are visuals only: a missile whose
// effects cannot be created flies and lands all the same.
//
//   state 0   start: the flight effect, the muzzle, the flight line   -> 1
//   state 1   flying until less than 1 unit is left                  -> 2
//   state 2   hit, in the next step; Update answers 1 (finished)
//
// The unit factory owns it (UnitFactory::AddShot, SHOTLIST_PROJECTILES) and steps it once
// per logic step. Application thread only.

#include "game/gameplay/UnitFactory.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstddef>

class GameEntity;
class SFXEntity;

class Projectile : public BattleShot {
public:
    static constexpr float kOvershoot = 150.0f;

    // State 0; the speed, the damage, the shooter's kind and the aim point
    // are taken now.
    Projectile(GameEntity* shooter, GameEntity* target);
    // The effects' loops are broken; they play out by themselves.
    ~Projectile() override;

    // A squad fires missiles all battle long: the storage a landed missile
    // leaves is kept (up to kParkedCapacity blocks) for the next one.
    static constexpr size_t kParkedCapacity = 256;
    static void* operator new(size_t bytes);
    static void operator delete(void* block, size_t bytes);

    int Update() override;

    int GetState() const { return state_; }
    const Vector& GetPosition() const { return position_; }
    const Vector& GetAimPoint() const { return aimPoint_; }
    const Vector& GetImpactPoint() const { return impactPoint_; }
    float GetRemaining() const { return remaining_; }
    bool HasOvershot() const { return overshot_; }
    float GetDamage() const { return damage_; }
    // The template of the flight effect, chosen at the first step.
    const NameString& GetFlightEffectName() const { return flightEffectName_; }
    SFXEntity* GetFlightEffect() const { return flightEffect_.Get(); }

private:
    void CreateFlightEffect();

    SafePointer<SFXEntity> flightEffect_;
    SafePointer<SFXEntity> hitEffect_;
    SafePointer<GameEntity> shooter_;
    SafePointer<GameEntity> target_;
    float speed_ = 0.0f;
    int state_ = 0;
    Vector direction_ = Vector(0, 0, 0, 0);
    Vector aimPoint_ = Vector(0, 0, 0, 1);
    Vector impactPoint_ = Vector(0, 0, 0, 1);
    Vector position_ = Vector(0, 0, 0, 1);
    float remaining_ = 0.0f;
    bool overshot_ = false;
    int shooterType_ = 0;
    float damage_ = 0.0f;
    NameString flightEffectName_;
};
