// The scorcher's ground flame: a flame from the gun down to the aim point's
// height burns every unit whose position lies within sqrt(50) (about 7.07,
// the bound included) of the flame's end, once a shot period, as long as the
// scorcher keeps its target (it fires continuously). Only units inside the
// box of +-"Range" around the tower on X and Z are tested; when that box
// holds no unit at all, the next aiming step starts a new flame. The shot's
// start lays the flame as far as the gun's line reaches the aim point's
// height, its downward component floored at 0.13; every firing step lays it
// along the gun's heading as far as the aim point lies (the gun does not
// pitch), so the flame lands where the gun aims: on the target in the open,
// on the offset point beside a target in smoke. The effects are visuals only.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/TowerWeaponGeometry.h"

#include "core/containers/ScratchArray.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"

using namespace TowerWeaponGeometry;

namespace {

constexpr float kBurnRadius2 = 50.0f;

// The flame's ground frame: at the end point's X and Z on the ground.
Matrix GroundFrame(const Flame& flame)
{
    return AlongFrame(flame.direction, Vector(flame.end.x, 0.0f, flame.end.z, 1.0f));
}

}  // namespace

void Tower::StartScorcherShot()
{
    const Flame flame = MeasureFlame(GetGunMatrix(), aimPoint_);
    MeshEntity* entity = entity_.Get();
    if (!shotEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotEffectName_, entity)) {
            shotEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(StretchedLookAt(flame.position, flame.end, flame.length));
        }
    StartShotLoopSounds();
    if (!hitEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotHitEffectName_)) {
            hitEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(GroundFrame(flame));
        }
    if (!gunEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_, entity)) {
            gunEffect_.Set(effect);
            entity->MountEntityToSubobject(gunNode_, effect, Matrix::ONE, 0);
        }
}

void Tower::UpdateScorcherShot()
{
    const Matrix gun = GetGunMatrix();
    const Flame flame = MeasureBurningFlame(gun, aimPoint_, range_);
    if (SFXEntity* effect = hitEffect_.Get())
        effect->SetGlobalLocationMatrix(GroundFrame(flame));
    if (SFXEntity* effect = gunEffect_.Get())
        effect->SetGlobalLocationMatrix(gun);
    if (SFXEntity* effect = shotEffect_.Get())
        effect->SetGlobalLocationMatrix(StretchedLookAt(flame.position, flame.end, flame.length));

    const float t = BattleClock::Seconds(localClock_ - nextShotTime_);
    if (t < 0.0f)
        return;
    GameEntity* target = primaryTarget_.Get();
    if (target && target->IsInSmoke())
        UpdateAimDisturbanceAfterShot();

    const MeshEntity* entity = entity_.Get();
    ScratchArray<GameEntity*> unitsScratch;
    DynArray<GameEntity*>& units = *unitsScratch;
    if (entity)
        QueryInBoxXZ(entity->GetGlobalPosition(), range_, GAMEENTITY_UNIT, units);
    // Each unit is looked up again before its hit: a burnt unit leaves the
    // squad (and the scene) at once.
    ScratchArray<SafePointer<GameEntity>> victimsScratch;
    DynArray<SafePointer<GameEntity>>& victims = *victimsScratch;
    for (GameEntity* unit : units)
        if (unit->GetEntity()->GetGlobalPosition().Distance2XZ(flame.end) <= kBurnRadius2)
            victims.Add(SafePointer<GameEntity>(unit));
    for (SafePointer<GameEntity>& victim : victims)
        if (GameEntity* unit = victim.Get())
            HitEntity(unit, -damage_, false);
    if (units.IsEmpty())
        subState_ = TOWERSUB_AIMING;

    const int64_t period = BattleClock::Ticks(shotInterval_);
    if (t > 0.2f * shotInterval_)
        nextShotTime_ = localClock_ + period;
    else
        nextShotTime_ += period;
}
