// The FLAMER's two nozzles, one on each side of the vehicle: each has its
// own target, aim and damage tick (nozzle 0 the main gun, the primary
// target and aimPoint_; nozzle 1 the second gun "LUFA_2", the secondary
// target and secondAimPoint_). Every tick deals direct damage and hands
// the flame values to the tower's burning model. The search prefers armed
// towers that do not burn yet, then burning ones, and takes generators and
// resource towers last, so the flamer spreads its fire. Times are on the
// unit's local clock; the nozzle effects are visuals only.

#include "game/gameplay/Unit.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/TowerWeaponGeometry.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/containers/ScratchArray.h"
#include "core/math/BoundingBox4.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>

using TowerWeaponGeometry::Unit3;

namespace {

// The side test's dead band: a tower straight ahead suits both nozzles.
constexpr float kSideBand = 0.02f;

// Null while the units configuration does not exist; both callers then leave the flame rates and
// values as they are.
const FlamerDescription* Description()
{
    return gUnitsConfig ? &gUnitsConfig->GetFlamerDescription() : nullptr;
}

// Accepts null, so an emptied target slot counts as not living, as do hit points of exactly 0.
bool IsLiving(const GameEntity* target)
{
    return target && target->GetHP() > 0.0f;
}

}  // namespace

// Both nozzles are put into the idle state before the configuration is looked up, so they have a
// defined state even without one. Forcing is needed because a nozzle already marked idle would
// otherwise be skipped and get no idle effect.
void Unit::InitFlamer()
{
    SetFlamerState(true, 0, true);
    SetFlamerState(true, 1, true);
    const FlamerDescription* description = Description();
    if (!description)
        return;
    const FlamerParams& p = description->flamerParams;
    arsonRate_ = p.dotArsonTimeIncreasePerSec;
    damageRate_ = p.dotDmgPerSecIncreasePerSec;
    burnTimeRate_ = p.dotTimeInSecIncreasePerSec;
    // The configuration gives rates per second, but the flame is handed over once per damage tick,
    // so each rate is scaled by the tick interval: 4 per second at an interval of 0.25 s makes 1
    // per hit.
    flameValues_.burnTimePerHit = burnTimeRate_ * shotInterval_;
    flameValues_.damagePerSecondPerHit = damageRate_ * shotInterval_;
    flameValues_.arsonPerHit = arsonRate_ * shotInterval_;
    flameValues_.burnTimeAtIgnition = p.dotTimeInSecStart;
    flameValues_.burnTimeMax = p.dotTimeInSecMax;
    flameValues_.damagePerSecondMin = p.dotDmgPerSecMin;
    flameValues_.damagePerSecondMax = p.dotDmgPerSecMax;
    flameValues_.damagePerSecondDecrease = p.dotDmgPerSecDecreasePerSec;
    flameValues_.arsonThreshold = p.dotArsonTimeMax;
    flameValues_.noHitDelay = p.dotArsonTimeNoHitDecreaseTime;
}

// Levels are counts of upgrades bought, so entry oldLevel is the first not yet applied: going from
// 1 to 3 applies entries 1 and 2. Levels beyond the table add nothing.
void Unit::UpgradeFlamer(uint32_t oldLevel, uint32_t newLevel)
{
    const FlamerDescription* description = Description();
    if (!description || newLevel <= oldLevel)
        return;
    // Every level bought applies its entry, also when several are bought at once.
    const uint32_t last = std::min(newLevel, uint32_t(description->upgrades.Count()));
    for (uint32_t level = oldLevel; level < last; ++level) {
        const FlamerUpgrade& u = description->upgrades[int(level)];
        // The rates are cut at 0 after each level, not once at the end: a rate of 2 with entries
        // -3 and +1 ends at 1, not 0.
        arsonRate_ = std::max(0.0f, arsonRate_ + u.dotArsonTimeIncPerSecNominal);
        damageRate_ = std::max(0.0f, damageRate_ + u.dotDmgPerSecIncPerSecNominal);
        burnTimeRate_ = std::max(0.0f, burnTimeRate_ + u.dotTimeIncPerSecNominal);
    }
    // The per-hit values are derived from the rates and do not follow them by themselves; they
    // must be computed again whenever a rate or shotInterval_ changes.
    flameValues_.arsonPerHit = arsonRate_ * shotInterval_;
    flameValues_.damagePerSecondPerHit = damageRate_ * shotInterval_;
    flameValues_.burnTimePerHit = burnTimeRate_ * shotInterval_;
}

// Tests range, side and line of sight in turn, leaving the line test for targets that passed the
// others. score is written only when the answer is true.
bool Unit::FlamerCanHit(GameEntity* target, int nozzle, float& score) const
{
    const MeshEntity* entity = entity_.Get();
    if (!target || !entity)
        return false;
    const Vector a = target->GetAimPoint();
    const Matrix n = GetGunMatrix(nozzle);
    const Vector p = n.v[3];
    // Height does not count, and a target at exactly range_ is out. The negated comparison also
    // rejects a distance that is not a number.
    if (!(p.Distance2XZ(a) < range_ * range_))
        return false;
    Matrix toLocal;
    toLocal.Inverse(entity->GetGlobalLocationMatrix());
    Vector local = a;
    // w = 1 lets the matrix's translation act on the point; it goes back to 0 because the result
    // is then used as a direction from the vehicle.
    local.w = 1.0f;
    local.TransformPoint(toLocal);
    local.w = 0.0f;
    const float x = Unit3(local).x;
    // With the band of 0.02, x = 0.01 passes for both nozzles, x = 0.5 only for nozzle 0 and x =
    // -0.5 only for nozzle 1.
    if (nozzle == 0 ? !(x > -kSideBand) : !(x < kSideBand))
        return false;
    if (!IsLineClear(p, a))
        return false;
    // The score grows as the nozzle's forward axis points nearer to the target, and is negative
    // for one behind it.
    score = Unit3(n.v[2]).Dot3(Unit3(a - p));
    return true;
}

// Each nozzle chooses by itself, so both may end on the same tower.
void Unit::FlamerFindTargets()
{
    if (!enabled_ || !gUnitFactory)
        return;
    for (int nozzle = 0; nozzle < 2; ++nozzle) {
        GameEntityTargetPointer& slot = nozzle == 0 ? primaryTarget_ : secondaryTarget_;
        Vector& aim = nozzle == 0 ? aimPoint_ : secondAimPoint_;
        ProceduralTargetingAnimation* gun = nozzle == 0 ? mainGun_.Get() : secondGun_.Get();
        GameEntity* current = slot.Get();
        float score = 0.0f;
        GameEntity* chosen = nullptr;
        // Only a living, armed tower that does not burn yet is held on to. Once it burns, the
        // search runs again and may move the flame on. If it merely cannot be hit any more, the
        // slot is emptied below and the search waits for the next call.
        if (IsLiving(current) && IsArmedTowerType(current->GetType()) && !current->IsBurning()) {
            if (FlamerCanHit(current, nozzle, score))
                continue;
        } else {
            const Vector p = GetGunMatrix(nozzle).v[3];
            const Vector reach(range_, range_, range_, 0.0f);
            ScratchArray<GameEntity*> candidatesScratch;
            DynArray<GameEntity*>& candidates = *candidatesScratch;
            // The query answers whole grid cells, so the box only gathers candidates; FlamerCanHit
            // makes the exact range test.
            gUnitFactory->QueryEntitiesInBox(BoundingBox4(p - reach, p + reach), candidates, GAMEENTITY_TOWER);
            GameEntity* best[3] = {nullptr, nullptr, nullptr};
            float bestScore[3] = {0.0f, 0.0f, 0.0f};
            for (GameEntity* candidate : candidates) {
                if (!FlamerCanHit(candidate, nozzle, score))
                    continue;
                const uint32_t type = candidate->GetType();
                // Generators and resource towers are sorted out first, so a burning one still
                // ranks in the last class.
                const int cls = type == TOWER_GEN || type == TOWER_RES ? 2 : candidate->IsBurning() ? 1 : 0;
                // The null test lets the first candidate in even with a negative score. Equal
                // scores keep the earlier candidate.
                if (!best[cls] || score > bestScore[cls]) {
                    best[cls] = candidate;
                    bestScore[cls] = score;
                }
            }
            // The class outranks the score: an unburnt tower at 0.2 is taken before a burning one
            // at 0.9.
            chosen = best[0] ? best[0] : best[1] ? best[1] : best[2];
        }
        if (chosen) {
            if (chosen != current)
                gBattleEventLog.Record("target %s %s nozzle=%d", GetLogName(), chosen->GetLogName(), nozzle);
            slot.Set(chosen);
            aim = chosen->GetAimPoint();
            if (gun)
                gun->SetTargetPoint(aim, true);
            continue;
        }
        slot.Set(nullptr);
        if (gun)
            gun->SetTargetPoint(Vector(0, 0, 0, 0), false);
        SetFlamerState(true, nozzle, false);
        state_ = UNITSTATE_IDLE;
        subState_ = UNITSUB_TO_REST;
    }
}

void Unit::FlamerFire()
{
    for (int nozzle = 0; nozzle < 2; ++nozzle) {
        GameEntityTargetPointer& slot = nozzle == 0 ? primaryTarget_ : secondaryTarget_;
        GameEntity* target = slot.Get();
        if (target) {
            const Matrix n = GetGunMatrix(nozzle);
            Vector forward = n.v[2];
            Vector toTarget = target->GetAimPoint() - n.v[3];
            // Both directions are flattened, so a height difference cannot push a target out of
            // the firing cone.
            forward.y = 0.0f;
            toTarget.y = 0.0f;
            if (Unit3(forward).Dot3(Unit3(toTarget)) > kFiringCone) {
                if (!nozzleFiring_[nozzle])
                    SetFlamerState(false, nozzle, false);
                ApplyFlamerDamage(nozzle);
            } else {
                // The flame is not stopped here: if the slot is still empty at the next call, the
                // branch below stops it, while a new target found in between lets it burn on.
                slot.Set(nullptr);
            }
        } else if (nozzleFiring_[nozzle]) {
            if (ProceduralTargetingAnimation* gun = nozzle == 0 ? mainGun_.Get() : secondGun_.Get())
                gun->SetTargetPoint(Vector(0, 0, 0, 0), false);
            SetFlamerState(true, nozzle, false);
        }
    }
}

// May be called on every step; each nozzle has its own tick time, so the two deal damage
// independently.
void Unit::ApplyFlamerDamage(int nozzle)
{
    int64_t& tick = nozzle == 0 ? nextShotTime_ : nozzleTickTime_;
    GameEntity* target = (nozzle == 0 ? primaryTarget_ : secondaryTarget_).Get();
    if (!target || localClock_ <= tick)
        return;
    static const DamageCell kNeutral;
    const DamageCell& cell = gDamageConfig ? gDamageConfig->GetDamageCell(this, target) : kNeutral;
    // Negative because ChangeHP takes a change: damage 10, factor 1.5 and a boost of 2 give -30,
    // logged as 30.
    float d = -damage_ * cell.damageFactor * (boosted_ ? boostAttackMultiplier_ : 1.0f);
    if (target->IsTower() && target->GetType() == TOWER_FLAMER_BOSS && gTowersConfig)
        d *= gTowersConfig->GetVelmoBossConfig().damageFromFlamerMultiplier;
    // The damage may destroy the target, so the flame is applied through a safe pointer, and only
    // if hit points are left.
    SafePointer<GameEntity> victim(target);
    LogHit(this, target, -d);
    target->ChangeHP(d, nozzle == 0 ? 0.0f : 1.0f, 0.0f, true, true, this, false, true);
    // Counted from the current clock, not from the old tick, so a nozzle that paused does not
    // catch up on missed ticks.
    tick = localClock_ + BattleClock::Ticks(shotInterval_);
    if (GameEntity* alive = victim.Get())
        if (IsLiving(alive))
            alive->ApplyFlame(flameValues_);
}

// Without force, a call that changes nothing returns early, so a running effect is not restarted.
// A change of boosted_ alone therefore does not swap the effect.
void Unit::SetFlamerState(bool idle, int nozzle, bool force)
{
    nozzle &= 1;
    if (idle == nozzleIdle_[nozzle] && !force)
        return;
    nozzleIdle_[nozzle] = idle;
    BattleEffects::BreakAndRelease(nozzleEffects_[nozzle]);
    MeshEntity* entity = entity_.Get();
    const NameString& name = idle                                          ? shotHitEffectName_
                             : boosted_ && !boostShotEffectName_.IsEmpty() ? boostShotEffectName_
                                                                           : shotEffectName_;
    if (entity)
        if (SFXEntity* effect = BattleEffects::CreateEffect(name, entity)) {
            nozzleEffects_[nozzle].Set(effect);
            const int node = nozzle == 0 ? gunNode_ : secondGunNode_;
            if (node >= 0)
                entity->MountEntityToSubobject(node, effect, Matrix::ONE, 0);
        }
    nozzleFiring_[nozzle] = !idle;

    // The two nozzles share one loop sound, which ends only when both are idle. The stop sound
    // needs a running loop, so idling a silent flamer makes no noise.
    if (nozzleIdle_[0] && nozzleIdle_[1]) {
        if (flameLoopSound_) {
            BattleEffects::PlaySound(boosted_ ? "FlamerStop_boosted" : "FlamerStop", entity);
            BattleEffects::StopSound(flameLoopSound_, 0.3f);
        }
        return;
    }
    BattleEffects::PlaySound(boosted_ ? "FlamerStart_boosted" : "FlamerStart", entity);
    if (!flameLoopSound_)
        flameLoopSound_ = BattleEffects::PlaySound(boosted_ ? "FlamerLoop_boosted" : "FlamerLoop", entity, 3);
}
