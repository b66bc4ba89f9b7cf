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
#include "game/gameplay/TowersConfig.h"

#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "scene/kinds/SFXEntity.h"

#include <algorithm>
#include <cmath>

namespace {

struct BeamGeometry {
    Matrix gun;
    Vector direction;  // unit forward axis of the gun
    float length = 0.0f;
    Vector impact;
};

// L = |p.y - aim.y| / max(0.001, |f.y|): the length along the gun axis at
// which its line reaches the aim point's height, cut at the range (a level
// gun would otherwise stretch the beam a thousand times its gap).
BeamGeometry MeasureBeam(const Matrix& gun, const Vector& aimPoint, float range)
{
    BeamGeometry beam;
    beam.gun = gun;
    Vector forward = gun.v[2];
    forward.w = 0.0f;
    const float norm = forward.Length();
    beam.direction = norm > 0.0f ? forward * (1.0f / norm) : Vector(0, 0, 1, 0);
    const Vector p = gun.v[3];
    beam.length = std::fabs(p.y - aimPoint.y) / std::max(0.001f, std::fabs(beam.direction.y));
    if (range > 0.0f)
        beam.length = std::min(beam.length, range);
    beam.impact = p + beam.direction * beam.length;
    beam.impact.w = 1.0f;
    return beam;
}

// The effect's X axis along the gun's forward axis, stretched to the length.
Matrix BeamMount(float length)
{
    return Matrix(Vector(0, 0, length, 0), Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(0, 0, 0, 0));
}

// At the impact point, X along the beam, Y up as far as the beam allows.
Matrix HitFrame(const BeamGeometry& beam)
{
    Vector side;
    side.Cross(beam.direction, Vector(0, 1, 0, 0));
    if (side.Length2() < 1e-8f)
        side = Vector(0, 0, 1, 0);
    side.Normalize();
    Vector up;
    up.Cross(side, beam.direction);
    return Matrix(beam.direction, up, side, beam.impact);
}

} // namespace

void Tower::StartBeamShot()
{
    const BeamGeometry beam = MeasureBeam(GetGunMatrix(), aimPoint_, range_);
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
    const BeamGeometry beam = MeasureBeam(GetGunMatrix(), aimPoint_, range_);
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
