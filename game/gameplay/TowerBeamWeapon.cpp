// The beam of TOWER_C and TOWER_LASER_BOSS: a continuous effect from the gun
// that lasts one shot interval and lands its damage in three hits, a third
// of the damage each, at ShotInterval/3 - 0.03 s, 2 ShotInterval/3 - 0.03 s
// and ShotInterval - 0.03 s after the shot starts (each step late by up to
// one step). The beam's effects are visuals only: a shot whose effects
// cannot be created still lands its hits.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/TowersConfig.h"

#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

using namespace TowerWeaponGeometry;

namespace {

// The effect's X axis along the gun's forward axis, stretched to the length,
// starting at the gun: the stretch's last row keeps the subobject's place
// (a zero row there would put every beam at the world's origin).
Matrix BeamMount(float length)
{
    return Stretch(length);
}

// At the impact point, X along the beam, Y up as far as the beam allows.
Matrix HitFrame(const Beam& beam)
{
    return AlongFrame(beam.direction, beam.impact);
}

}  // namespace

void Tower::StartBeamShot()
{
    const Beam beam = MeasureBeam(GetGunMatrix(), aimPoint_, range_);
    MeshEntity* entity = entity_.Get();
    if (!shotEffect_.Get() && entity)
        shotEffect_.Set(BattleEffects::CreateEffect(shotEffectName_, entity));
    shotDisturbed_ = false;
    shotHitCount_ = 0;
    shotEndTime_ = localClock_ + BattleClock::Ticks(double(shotInterval_) + 0.3);
    nextHitTime_ = localClock_ + BattleClock::Ticks(double(shotInterval_) / 3.0 - 0.03);
    if (gTowersConfig)
        BattleEffects::PlaySound(gTowersConfig->GetEntryParams(int(type_))->shotSoundEntryName, entity);
    if (SFXEntity* effect = shotEffect_.Get())
        if (entity && !effect->IsMounted())
            entity->MountEntityToSubobject(gunNode_, effect, BeamMount(beam.length), 0);
    if (!hitEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotHitEffectName_)) {
            hitEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(HitFrame(beam));
        }
    if (!gunEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_)) {
            gunEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(beam.gun);
        }
}

void Tower::UpdateBeamShot()
{
    if (!lastShotMissed_)
        if (GameEntity* target = primaryTarget_.Get())
            if (ProceduralTargetingAnimation* gun = mainGun_.Get())
                gun->SetTargetPoint(target->GetAimPoint(), true);
    const Beam beam = MeasureBeam(GetGunMatrix(), aimPoint_, range_);
    if (SFXEntity* effect = gunEffect_.Get())
        effect->SetGlobalLocationMatrix(beam.gun);
    if (SFXEntity* effect = hitEffect_.Get())
        effect->SetGlobalLocationMatrix(HitFrame(beam));
    if (SFXEntity* effect = shotEffect_.Get())
        if (MeshEntity* entity = entity_.Get())
            entity->SetMountedEntityOffset(effect, BeamMount(beam.length));

    if (localClock_ > nextHitTime_ && shotHitCount_ < 3) {
        nextHitTime_ = localClock_ + BattleClock::Ticks(double(shotInterval_) / 3.0);
        ++shotHitCount_;
        if (DealDamage(-damage_ / 3.0f))
            return;  // the attack ended on a dead decoy
    }
    if (shotHitCount_ >= 3)
        EndShotEffects();
    if (localClock_ >= nextShotTime_)
        subState_ = TOWERSUB_AIMING;

    GameEntity* target = primaryTarget_.Get();
    if (localClock_ > shotEndTime_ && disturbanceActive_ && !shotDisturbed_ && target) {
        shotDisturbed_ = true;
        if (target->IsInSmoke())
            UpdateAimDisturbanceAfterShot();
        if (ProceduralTargetingAnimation* gun = mainGun_.Get())
            gun->SetTargetPoint(aimPoint_, true);
    }
}
