// The part of Unit that picks a tower and fires at it (every kind but the
// FLAMER, which has its own nozzles, and the SUPPORT, VIP, SUPPLY and
// DECOY, which do not fire): the search prefers armed towers and the tower
// the gun points at most directly, with a clear line of sight; the gun
// fires only within kFiringCone of the horizontal direction to the aim
// point and keeps its cadence while the shot is less than a fifth of an
// interval late. SOLDIERS fire missiles (Projectile.h); the other kinds
// hit at once. Times are on the unit's local clock.

#include "game/gameplay/Unit.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/Projectile.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/containers/ScratchArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/RandomGenerator.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>

using TowerWeaponGeometry::Unit3;

namespace {

// The muzzle flash is made for this length; longer shots stretch it.
constexpr float kMuzzleEffectLength = 58.0f;

// The cosine of the horizontal angle between a and b.
float HorizontalAlignment(Vector a, Vector b)
{
    a.y = 0.0f;
    b.y = 0.0f;
    return Unit3(a).Dot3(Unit3(b));
}

}  // namespace

void Unit::FindTarget()
{
    if (!enabled_ || type_ == UNIT_SUPPORT || type_ == UNIT_VIP || type_ == UNIT_SUPPLY || type_ == UNIT_DECOY)
        return;
    MeshEntity* entity = entity_.Get();
    if (!entity || !gUnitFactory)
        return;
    GameEntity* current = primaryTarget_.Get();
    if (current && IsArmedTowerType(current->GetType()))
        return;

    const Vector position = entity->GetGlobalPosition();
    const Vector reach(range_, range_, range_, 0.0f);
    ScratchArray<GameEntity*> candidatesScratch;
    DynArray<GameEntity*>& candidates = *candidatesScratch;
    gUnitFactory->QueryEntitiesInBox(BoundingBox4(position - reach, position + reach), candidates, GAMEENTITY_TOWER);
    // The final boss's tower (TOWER_FLAMER_BOSS) joins from farther: when its
    // bounding box meets the box widened by the kind's extra reach against it.
    const GameEntity* boss = FindFinalBossInReach(position);
    if (boss && std::find(candidates.begin(), candidates.end(), boss) == candidates.end())
        candidates.Add(const_cast<GameEntity*>(boss));

    const Matrix gun = GetGunMatrix();
    const Vector direction = Unit3(gun.v[2]);
    const Vector muzzle = gun.v[3];
    GameEntity* best[2] = {nullptr, nullptr};  // armed, unarmed
    float bestScore[2] = {-2.0f, -2.0f};
    for (GameEntity* candidate : candidates) {
        const Entity* candidateEntity = candidate->GetEntity();
        if (candidate->IsIndestructible() || !candidateEntity ||
            (candidate != boss && !(position.Distance2XZ(candidateEntity->GetGlobalPosition()) < range_ * range_)))
            continue;
        const Vector aim = candidate->GetAimPoint();
        const float score = direction.Dot3(Unit3(aim - muzzle));
        const int cls = IsArmedTowerType(candidate->GetType()) ? 0 : 1;
        if (score <= bestScore[cls] || !IsLineClear(muzzle, aim))
            continue;
        bestScore[cls] = score;
        best[cls] = candidate;
    }
    GameEntity* chosen = best[0] ? best[0] : current ? nullptr : best[1];
    if (!chosen)
        return;
    primaryTarget_.Set(chosen);
    gBattleEventLog.Record("target %s %s", GetLogName(), chosen->GetLogName());
    aimPoint_ = chosen->GetAimPoint();
    if (ProceduralTargetingAnimation* gunAnimation = mainGun_.Get())
        gunAnimation->SetTargetPoint(aimPoint_, true);
    state_ = UNITSTATE_ENGAGING;
    subState_ = UNITSUB_FIRE;
}

const GameEntity* Unit::FindFinalBossInReach(const Vector& position) const
{
    if (!gUnitFactory || velmoBossAdditionalRange_ <= 0.0f)
        return nullptr;
    const float r = range_ + velmoBossAdditionalRange_ * boostRangeMultiplier_;
    const Vector reach(r, r, r, 0.0f);
    const Vector low = position - reach, high = position + reach;
    for (int i = 0; i < gUnitFactory->GetTowerCount(); ++i) {
        const Tower* tower = gUnitFactory->GetTower(i);
        const Entity* towerEntity = tower ? tower->GetEntity() : nullptr;
        if (!towerEntity || tower->GetType() != TOWER_FLAMER_BOSS || tower->IsDestroyed())
            continue;
        const BoundingBox4 box = towerEntity->GetGlobalBoundingBox();
        if (box.Min.x <= high.x && box.Max.x >= low.x && box.Min.y <= high.y && box.Max.y >= low.y &&
            box.Min.z <= high.z && box.Max.z >= low.z)
            return tower;
    }
    return nullptr;
}

namespace {

// The reach against a target: the range, farther against the final boss.
float ReachAgainst(const GameEntity* target, float range, float bossRange, float boostRange)
{
    return target->IsTower() && target->GetType() == TOWER_FLAMER_BOSS ? range + bossRange * boostRange : range;
}

}  // namespace

GameEntity* Unit::AimAtTargetInReach()
{
    GameEntity* target = primaryTarget_.Get();
    MeshEntity* entity = entity_.Get();
    if (!target || !entity) {
        LoseTarget();
        return nullptr;
    }
    aimPoint_ = target->GetAimPoint();
    if (ProceduralTargetingAnimation* gunAnimation = mainGun_.Get())
        gunAnimation->SetTargetPoint(aimPoint_, true);
    const float reach = ReachAgainst(target, range_, velmoBossAdditionalRange_, boostRangeMultiplier_);
    if (entity->GetGlobalPosition().Distance2XZ(aimPoint_) > reach * reach) {
        LoseTarget();
        return nullptr;
    }
    return target;
}

void Unit::FireAtTarget()
{
    GameEntity* target = AimAtTargetInReach();
    if (!target)
        return;
    MeshEntity* entity = entity_.Get();
    const float late = BattleClock::Seconds(localClock_ - nextShotTime_);
    const Matrix gun = GetGunMatrix();
    const Vector muzzle = gun.v[3];
    if (late < 0.0f || HorizontalAlignment(gun.v[2], aimPoint_ - muzzle) <= kFiringCone)
        return;
    if (!IsLineClear(aimPoint_, muzzle)) {
        LoseTarget();
        return;
    }
    if (target->GetType() != TOWER_RES)
        if (BattleHost* host = GetBattleHost())
            host->RecordCombatTime();
    if (late <= 0.2f * shotInterval_)
        nextShotTime_ += BattleClock::Ticks(shotInterval_);  // the cadence is kept
    else
        nextShotTime_ = localClock_ + BattleClock::Ticks(shotInterval_);

    const NameString& flash = boosted_ && !boostShotEffectName_.IsEmpty() ? boostShotEffectName_ : shotEffectName_;
    if (SFXEntity* effect = BattleEffects::CreateEffect(flash, entity)) {
        float length = muzzle.DistanceXZ(aimPoint_);
        if (type_ != UNIT_TANK_A_BIG)
            length /= kMuzzleEffectLength;
        Matrix scale;
        scale.LoadScale3(Vector(1.0f, 1.0f, length, 1.0f));
        entity->MountEntityToSubobject(gunNode_, effect, scale, 0);
        effect->BreakLoop(nullptr);
    }

    gBattleEventLog.Record("fired %s %s", GetLogName(), target->GetLogName());
    if (type_ == UNIT_SOLDIERS) {
        if (gUnitFactory)
            gUnitFactory->AddShot(SHOTLIST_PROJECTILES, new Projectile(this, target));
    } else {
        DealDamage(-damage_);
    }
    if (!shotSound_)
        shotSound_ = BattleEffects::PlaySound(boosted_ ? boostShotSoundName_ : shotSoundName_, entity, 3);
    subState_ = UNITSUB_TRACK;
}

void Unit::TrackTarget()
{
    if (AimAtTargetInReach())
        subState_ = UNITSUB_FIRE;
}

void Unit::DealDamage(float amount)
{
    GameEntity* target = primaryTarget_.Get();
    if (!target)
        return;
    if (MeshEntity* targetEntity = target->GetMeshEntity()) {
        const int node = target->GetHitNode();
        const Matrix at =
            node >= 0 ? targetEntity->GetGlobalHierarchyPosition(node) : targetEntity->GetGlobalLocationMatrix();
        // The hit effect plays out by itself.
        BattleEffects::CreateEffect(shotHitEffectName_, nullptr, at);
    }
    static const DamageCell kNeutral;
    const DamageCell& cell = gDamageConfig ? gDamageConfig->GetDamageCell(this, target) : kNeutral;
    float d = amount * cell.damageFactor * (boosted_ ? boostAttackMultiplier_ : 1.0f);
    if (target->IsTower() && target->GetType() == TOWER_FLAMER_BOSS && gTowersConfig)
        d *= gTowersConfig->GetVelmoBossConfig().damageFromTankMultiplier;
    LogHit(this, target, -d);
    target->ChangeHP(d, 0.0f, 0.0f, true, true, this, false, true);
}

void Unit::LoseTarget()
{
    BattleEffects::StopSound(shotSound_, 0.1f);
    if (primaryTarget_.Get())
        gBattleEventLog.Record("lost %s", GetLogName());
    primaryTarget_.Set(nullptr);
    // The turret goes back to rest about a second from now (its own clock).
    restTime_ = localClock_ + BattleClock::Ticks(0.9 + 0.2 * double(gRandomGenerator.DrawFloat()));
    state_ = UNITSTATE_IDLE;
    subState_ = UNITSUB_TO_REST;
    BattleEffects::BreakAndRelease(muzzleEffect_);
}
