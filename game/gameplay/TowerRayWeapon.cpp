// The ray of TOWER_RAY: the ray holds on the target from the shot's start
// and lands its damage once, one period after the start. At the start (and
// whenever the tower retargets) the ray jumps from the aim point to up to
// two further units within "RayScatterRange": the nearest unit takes the
// first chain slot, a farther one the second, scanned in query order (a
// nearer unit takes the first slot without pushing the old one down). A
// chain target takes the full damage too and is dropped once it leaves the
// range. Every hit on the squad starts its ray-shot state. A shot that the
// smoke made miss lands nothing. The effects are visuals only: the chain is
// picked and the damage lands without them.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/TowersConfig.h"

#include "core/containers/ScratchArray.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"

using namespace TowerWeaponGeometry;

namespace {

constexpr float kNoChainDistance2 = 9999.0f;

float ScatterRange()
{
    return gTowersConfig ? gTowersConfig->GetRayConfig().rayScatterRange : 0.0f;
}

}  // namespace

void Tower::StartRayShot()
{
    MeshEntity* entity = entity_.Get();
    const Vector p = GetGunPosition();
    if (!shotEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotEffectName_, entity)) {
            shotEffect_.Set(effect);
            Vector d = aimPoint_ - p;
            d.w = 0.0f;
            entity->MountEntityToSubobject(gunNode_, effect, Stretch(d.Length()), 0);
        }
    GameEntity* target = primaryTarget_.Get();
    if (!lastShotMissed_ && target && target->IsUnit())
        PickRayChainTargets();
    StartShotLoopSounds();
    if (!hitEffect_.Get())
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotHitEffectName_)) {
            hitEffect_.Set(effect);
            effect->SetGlobalPosition(aimPoint_);
        }
    if (!gunEffect_.Get() && entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(shotGunEffectName_, entity)) {
            gunEffect_.Set(effect);
            effect->SetGlobalLocationMatrix(GetGunMatrix());
        }
}

void Tower::PickRayChainTargets()
{
    const float range = ScatterRange();
    ScratchArray<GameEntity*> unitsScratch;
    DynArray<GameEntity*>& units = *unitsScratch;
    QueryInBoxXZ(aimPoint_, range, GAMEENTITY_UNIT, units);
    rayChainTargets_[0].Set(nullptr);
    rayChainTargets_[1].Set(nullptr);
    if (units.Count() >= 2) {
        float best = kNoChainDistance2;
        float second = kNoChainDistance2;
        const GameEntity* target = primaryTarget_.Get();
        for (GameEntity* unit : units) {
            if (unit == target)
                continue;
            const float d2 = aimPoint_.Distance2XZ(unit->GetEntity()->GetGlobalPosition());
            if (d2 > range * range)
                continue;
            if (d2 < best) {
                rayChainTargets_[0].Set(unit);
                best = d2;
            } else if (d2 < second) {
                rayChainTargets_[1].Set(unit);
                second = d2;
            }
        }
    }
    for (int slot = 0; slot < 2; ++slot) {
        GameEntity* chained = rayChainTargets_[slot].Get();
        if (!chained) {
            BattleEffects::BreakAndRelease(rayChainEffects_[slot]);
            continue;
        }
        if (!rayChainEffects_[slot].Get())
            rayChainEffects_[slot].Set(BattleEffects::CreateEffect(shotEffectName_));
        if (SFXEntity* effect = rayChainEffects_[slot].Get()) {
            const Vector to = chained->GetEntity()->GetGlobalPosition();
            effect->SetGlobalLocationMatrix(StretchedLookAt(aimPoint_, to, aimPoint_.Distance(to)));
        }
    }
}

void Tower::UpdateRayShot()
{
    GameEntity* target = primaryTarget_.Get();
    if (retargetNow_ && target && target->IsUnit())
        PickRayChainTargets();
    if (SFXEntity* effect = hitEffect_.Get())
        effect->SetGlobalPosition(aimPoint_);
    if (SFXEntity* effect = gunEffect_.Get())
        effect->SetGlobalLocationMatrix(GetGunMatrix());
    if (SFXEntity* effect = shotEffect_.Get())
        if (MeshEntity* entity = entity_.Get()) {
            Vector d = aimPoint_ - GetGunPosition();
            d.w = 0.0f;
            entity->SetMountedEntityOffset(effect, Stretch(d.Length()));
        }

    const float t = BattleClock::Seconds(localClock_ - nextShotTime_);
    const float range = ScatterRange();
    BattleSquad* squad = GetBattleSquad();
    for (int slot = 0; slot < 2; ++slot) {
        GameEntity* chained = rayChainTargets_[slot].Get();
        const Entity* chainedEntity = chained ? chained->GetEntity() : nullptr;
        if (chained && chainedEntity && aimPoint_.Distance2XZ(chainedEntity->GetGlobalPosition()) > range * range) {
            rayChainTargets_[slot].Set(nullptr);
            chained = nullptr;
        }
        if (!chained || !chainedEntity) {
            BattleEffects::BreakAndRelease(rayChainEffects_[slot]);
            continue;
        }
        if (SFXEntity* effect = rayChainEffects_[slot].Get()) {
            const Vector to = chainedEntity->GetGlobalPosition();
            effect->SetGlobalLocationMatrix(StretchedLookAt(aimPoint_, to, aimPoint_.Distance(to)));
        }
        if (t >= 0.0f && !lastShotMissed_) {
            HitEntity(chained, -damage_, primaryTarget_.Get() != nullptr);
            if (squad)
                squad->ApplyRayShot();
        }
    }
    if (t >= 0.0f) {
        target = primaryTarget_.Get();
        if (target && !lastShotMissed_) {
            if (target->IsUnit() && squad)
                squad->ApplyRayShot();
            HitEntity(target, -damage_, true);
        }
        subState_ = TOWERSUB_AIMING;
    }
}
