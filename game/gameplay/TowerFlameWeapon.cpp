// The flame of TOWER_FLAMER and TOWER_FLAMER_BOSS: a continuous flame from
// the gun that lands three hits a shot, a third of the damage each, and
// sets the target on fire (GameEntity::ApplyFlame with the tower's flame
// values). A target hidden in smoke is swept: the gun swings between -65
// and +65 degrees around it (80 steps a cycle), each hit lands only while
// the gun points within the 0.96 cone of the aim point, halved and twice
// as often. The flame effect stays (reused by the next shot) until the
// tower stops firing; its loop sound starts 2 s after the start sound.
// The effects are visuals only: the hits land without them.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/TowersConfig.h"

#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <cmath>

using namespace TowerWeaponGeometry;

namespace {

constexpr float kFlameHitCone = 0.96f;
constexpr float kSweepStep = 0.025f;
constexpr float kSweepDegrees = 65.0f;
constexpr double kFlameSoundDelay = 2.0;
// The flame effect's X axis along the gun's forward axis.
constexpr float kFlameMountDegrees = 90.0f;

}  // namespace

void Tower::StartFlameShot()
{
    const Beam beam = MeasureBeam(GetGunMatrix(), aimPoint_, range_);
    MeshEntity* entity = entity_.Get();
    if (!shotEffect_.Get() && entity) {
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotEffectName_, entity)) {
            // Reused by the following shots.
            effect->SetDeleteAtStop(false);
            shotEffect_.Set(effect);
        }
    }
    shotDisturbed_ = false;
    shotHitCount_ = 0;
    shotEndTime_ = localClock_ + BattleClock::Ticks(double(shotInterval_) + 0.3);
    nextHitTime_ = localClock_ + BattleClock::Ticks(double(shotInterval_) / 3.0 - 0.03);
    if (!loopSound_ && gTowersConfig) {
        const TowersConfigEntryParams& entry = *gTowersConfig->GetEntryParams(int(type_));
        if (localClock_ > flameSoundGuard_) {
            BattleEffects::PlaySound(entry.shotStartSoundEntryName, entity);
            flameSoundGuard_ = localClock_ + BattleClock::Ticks(kFlameSoundDelay);
        }
        loopSound_ = BattleEffects::PlaySound(entry.shotSoundEntryName, entity, 3, float(kFlameSoundDelay));
    }
    if (SFXEntity* effect = shotEffect_.Get()) {
        if (entity && !effect->IsMounted()) {
            Matrix mount;
            mount.LoadYRotation(kFlameMountDegrees);
            entity->MountEntityToSubobject(gunNode_, effect, mount, 0);
        }
    }
    if (!hitEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotHitEffectName_)) {
            hitEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(AlongFrame(beam.direction, beam.impact));
        }
    if (!gunEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_)) {
            gunEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(beam.gun);
        }
}

void Tower::UpdateFlameShot()
{
    const Matrix gun = GetGunMatrix();
    const Vector forward = GunForward(gun);
    const Vector p = gun.v[3];
    if (SFXEntity* effect = gunEffect_.Get())
        effect->SetGlobalLocationMatrix(gun);
    if (SFXEntity* effect = hitEffect_.Get())
        effect->SetGlobalLocationMatrix(AlongFrame(forward, p + forward));

    GameEntity* target = primaryTarget_.Get();
    const bool inSmoke = target && target->IsInSmoke();
    if (inSmoke) {
        flameSweep_ += kSweepStep;
        if (flameSweep_ > 1.0f)
            flameSweep_ = -1.0f;
        ProceduralTargetingAnimation* gunAnimation = mainGun_.Get();
        MeshEntity* entity = entity_.Get();
        if (gunAnimation && entity) {
            const Vector origin = entity->GetGlobalPosition();
            Vector v = aimPoint_ - origin;
            v.w = 0.0f;
            Matrix turn;
            turn.LoadYRotation((2.0f * std::fabs(flameSweep_) - 1.0f) * kSweepDegrees);
            v.TransformDirection(turn);
            Vector point = origin + v;
            point.w = 1.0f;
            gunAnimation->SetTargetPoint(point, true);
        }
    } else {
        flameSweep_ = 0.0f;
    }

    if (target && localClock_ > nextHitTime_ && shotHitCount_ <= 2 &&
        forward.Dot3(Unit3(aimPoint_ - p)) > kFlameHitCone) {
        const double spacing = double(shotInterval_) / 3.0 * (inSmoke ? 0.5 : 1.0);
        nextHitTime_ = localClock_ + BattleClock::Ticks(spacing);
        ++shotHitCount_;
        target->ApplyFlame(flameHitParams_);
        if (DealDamage(-damage_ / 3.0f * (inSmoke ? 0.5f : 1.0f)))
            return;  // the attack ended on a dead decoy
    }
    if (localClock_ >= nextShotTime_)
        subState_ = TOWERSUB_AIMING;
}
