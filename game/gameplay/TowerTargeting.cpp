// The part of Tower that decides what a tower shoots at and when: the
// target search with its filters, the scoring that picks one candidate, the
// switch to a newly placed decoy, the aiming step that waits for the gun to
// line up and keeps the cadence, the firing step that keeps or drops the
// target, the damage through the damage table, the scorcher's firing zone,
// and the aim disturbance that makes towers miss targets hidden in smoke.
// Times are on the tower's local clock; "the cool-down" is Tower::CoolDown.

#include "game/gameplay/Tower.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"

#include "core/base/GameConsole.h"
#include "core/containers/ScratchArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/RandomGenerator.h"
#include "scene/EntityManager.h"
#include "scene/LineOfSight.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

// Candidates: units, the local decoy and the transporter.
constexpr uint32_t kCandidateMask = GAMEENTITY_UNIT | GAMEENTITY_DECOY_TARGET;
constexpr float kLaserBossCone = 0.4226f;  // about 65 degrees around the forward axis
// Full widths across the tower's own X axis, so a search accepts a target up to 4 to either side,
// an offered decoy up to 7.5, and a target already being fired at is kept up to 10. The wider
// firing zone stops a target at the edge of the search zone from being dropped as soon as it steps
// aside.
constexpr float kSearchZoneWidth = 8.0f;
constexpr float kDecoyZoneWidth = 15.0f;
constexpr float kFiringZoneWidth = 20.0f;
constexpr float kTwoPi = 6.2831855f;

// Unit length, or the zero vector for a zero one.
Vector Unit3(Vector v)
{
    v.w = 0.0f;
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Vector(0, 0, 0, 0);
}

// The cosine of the angle between the two directions. A zero-length vector gives 0, which is below
// both tolerances in Aim and so counts as not lined up.
float AlignmentOf(const Vector& a, const Vector& b)
{
    return Unit3(a).Dot3(Unit3(b));
}

bool IsInactiveDecoy(const GameEntity* target)
{
    // The cast is valid only behind the IsLocalDecoy test, so the order of the two conditions
    // matters.
    return target->IsLocalDecoy() && !static_cast<const LocalDecoy*>(target)->IsActive();
}

// Gives -1 both without a squad and for a unit outside it; ChooseTarget puts that value straight
// into its score.
int SquadIndexOf(const BattleSquad* squad, const GameEntity* unit)
{
    if (!squad)
        return -1;
    for (int i = 0; i < squad->GetUnitCount(); ++i)
        if (squad->GetUnit(i) == unit)
            return i;
    return -1;
}

}  // namespace

// --- geometry ---------------------------------------------------------------------------------------

Matrix Tower::GetGunMatrix() const
{
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return Matrix::ONE;
    // A negative node index means there is no separate gun node, and the whole entity's frame
    // serves as the gun's.
    return gunNode_ >= 0 ? entity->GetGlobalHierarchyPosition(gunNode_) : entity->GetGlobalLocationMatrix();
}

// The result is squared, so callers compare it with range_ * range_. Without an entity it is 0,
// which passes every range test; callers that care check the entity first.
float Tower::Distance2XZ(const Vector& point) const
{
    const MeshEntity* entity = entity_.Get();
    return entity ? entity->GetGlobalPosition().Distance2XZ(point) : 0.0f;
}

// Tests the point in the tower's own frame: half the width to each side, from 100 below to 50
// above, and from 10 to "length" ahead. A point nearer than 10 in front, or behind the tower, is
// therefore outside even when it is well within range.
bool Tower::IsInFiringZone(const Vector& point, float length, float width) const
{
    const MeshEntity* entity = entity_.Get();
    if (!entity)
        return false;
    Vector local = point;
    local.TransformPoint(entity->GetInversedGlobalLocationMatrix());
    const BoundingBox4 zone(Vector(-width * 0.5f, -100.0f, 10.0f, 1.0f), Vector(width * 0.5f, 50.0f, length, 1.0f));
    return zone.Inside3D(local) != 0;
}

bool Tower::InLaserBossCone(const Entity* entity) const
{
    const MeshEntity* self = entity_.Get();
    if (!entity || !self)
        return false;
    Vector local = entity->GetGlobalPosition();
    local.TransformPoint(self->GetInversedGlobalLocationMatrix());
    // The z of a unit vector in the tower's frame is the cosine of its angle to the forward axis.
    // A local position of (10, 0, 3) gives 3 / 10.44 = 0.29 and is outside. Height counts too,
    // since the vector is not flattened.
    return Unit3(local).z >= kLaserBossCone;
}

void Tower::SetTarget(GameEntity* target)
{
    // Null is accepted and clears the target without a log entry.
    primaryTarget_.Set(target);
    if (target)
        gBattleEventLog.Record("target %s %s", GetLogName(), target->GetLogName());
}

// --- the search -------------------------------------------------------------------------------------

void Tower::FindTarget()
{
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return;
    const bool flame = IsFlameType(int(type_));
    if (GameEntity* target = primaryTarget_.Get()) {
        const bool decoyUnit = target->IsUnit() && target->GetType() == UNIT_DECOY;
        // An ordinary target is kept and the search ends here. Two cases go on: a local decoy,
        // which has to compete with the other candidates again, and a flame tower on anything but
        // a UNIT_DECOY, which needs the candidate list to sweep along.
        if (!target->IsLocalDecoy() && !(flame && !decoyUnit))
            return;
    }
    if (type_ == TOWER_GEN || type_ == TOWER_RES)
        return;
    // A vacuum tower targets the active abilities of the level, which it
    // finds through the abilities' own list; it never takes units.
    if (type_ == TOWER_VACUUM) {
        FindVacuumTarget();
        return;
    }

    const Vector position = entity->GetGlobalPosition();
    // The cube only preselects; the exact horizontal range or zone is tested for each candidate
    // further down.
    const Vector reach(range_, range_, range_, 0.0f);
    const BoundingBox4 box(position - reach, position + reach);
    ScratchArray<GameEntity*> foundScratch;
    DynArray<GameEntity*>& found = *foundScratch;
    if (gUnitFactory)
        gUnitFactory->QueryEntitiesInBox(box, found, kCandidateMask);

    ScratchArray<GameEntity*> candidatesScratch;
    DynArray<GameEntity*>& candidates = *candidatesScratch;
    BattleSquad* squad = GetBattleSquad();
    // ChooseTarget takes a flame tower's next target from the entries beside the current one, so
    // the order of this list decides how the flame travels.
    if (flame && squad) {
        // The squad's units first, in squad order, then the rest as found.
        for (int i = 0; i < squad->GetUnitCount(); ++i) {
            GameEntity* unit = squad->GetUnit(i);
            for (int j = 0; j < found.Count(); ++j) {
                if (found[j] == unit) {
                    candidates.Add(unit);
                    // Cleared rather than removed, so the loop that adds the rest skips it and no
                    // unit is listed twice.
                    found[j] = nullptr;
                    break;
                }
            }
        }
    }
    for (GameEntity* candidate : found)
        if (candidate)
            candidates.Add(candidate);

    const float range2 = range_ * range_;
    const Vector gun = GetGunPosition();
    for (int i = 0; i < candidates.Count();) {
        GameEntity* candidate = candidates[i];
        const Entity* candidateEntity = candidate->GetEntity();
        bool keep = false;
        // Tested first because the branches below use candidateEntity without checking it again.
        if (candidate->IsCloaked() || !candidateEntity) {
            keep = false;
        } else if (candidate->IsLocalDecoy()) {
            // A local decoy needs neither readiness nor a clear line, and even for the scorcher it
            // is measured by the plain range instead of the firing zone.
            keep = static_cast<LocalDecoy*>(candidate)->IsActive() &&
                   Distance2XZ(candidateEntity->GetGlobalPosition()) <= range2;
        } else if (!candidate->IsReadyAsTarget() || !IsLineClear(gun, candidate->GetAimPoint())) {
            keep = false;
        } else if (type_ == TOWER_SCORCHER) {
            keep = IsInFiringZone(candidateEntity->GetGlobalPosition(), range_, kSearchZoneWidth);
        } else {
            keep = Distance2XZ(candidateEntity->GetGlobalPosition()) <= range2;
        }
        if (keep) {
            ++i;
        } else {
            // The last one takes its place and is examined next.
            candidates[i] = candidates[candidates.Count() - 1];
            candidates.Resize(candidates.Count() - 1);
        }
    }
    // With no candidate left the current target and state stay as they are; when Fire called the
    // search after a loss, it cools the tower down itself.
    if (!candidates.IsEmpty())
        ChooseTarget(candidates);
}

void Tower::ChooseTarget(DynArray<GameEntity*>& candidates)
{
    const bool flame = IsFlameType(int(type_));
    GameEntity* current = primaryTarget_.Get();
    GameEntity* chosen = nullptr;
    // A flame tower uses the scores only to pick its first target; once it has one, it moves from
    // neighbour to neighbour in the list instead.
    if (!flame || !current) {
        const Matrix gun = GetGunMatrix();
        const Vector forward = Unit3(gun.v[2]);
        const BattleSquad* squad = GetBattleSquad();
        const int n = squad ? squad->GetUnitCount() : 0;
        // Starting at 0 with a strict comparison means that a candidate scoring 0 or less is never
        // chosen, and that the earlier of two equal ones wins.
        float best = 0.0f;
        for (GameEntity* candidate : candidates) {
            if (type_ == TOWER_LASER_BOSS && !InLaserBossCone(candidate->GetEntity()))
                continue;
            const float c = forward.Dot3(Unit3(candidate->GetAimPoint() - gun.v[3]));
            float score = candidate->GetTargetPriority();
            if (candidate->IsUnit()) {
                const int i = SquadIndexOf(squad, candidate);
                // The cosine is worth up to 100 points for most towers, so squad rank can outweigh
                // it, but up to 10000 for a flame, where the best-aligned unit nearly always wins.
                // The flame's value is floored at 0, so a unit behind the gun can still score by
                // priority and rank; for other towers it loses points.
                const float alignment = flame ? std::max(0.0f, 10000.0f * c) : 100.0f * c;
                // Each place nearer the front of the squad adds 15 points. With four units and
                // equal priorities, unit 0 at cosine 0.6 scores 60 + 45 = 105 and unit 1 at 0.9
                // scores 90 + 30 = 120, so unit 1 is chosen. A unit outside the squad has index -1
                // and gets 60, one step more than the first.
                score = alignment + candidate->GetTargetPriority() + float(15 * (n - i) - 15);
            }
            if (score > best) {
                best = score;
                chosen = candidate;
            }
        }
    } else {
        // The flame sweeps along the squad and turns round at its ends.
        int at = -1;
        for (int i = 0; i < candidates.Count() && at < 0; ++i)
            if (candidates[i] == current)
                at = i;
        if (at >= 0) {
            GameEntity* previous = at > 0 ? candidates[at - 1] : nullptr;
            GameEntity* next = at + 1 < candidates.Count() ? candidates[at + 1] : nullptr;
            // Direction 0 walks towards the end of the list, 1 towards its start. On the last of
            // three entries with direction 0 there is no next one, so the direction flips to 1 and
            // the middle entry is chosen.
            chosen = flamerSweepDirection_ == 0 ? next : previous;
            if (!chosen) {
                flamerSweepDirection_ = flamerSweepDirection_ == 0 ? 1 : 0;
                chosen = flamerSweepDirection_ == 0 ? next : previous;
            }
        }
    }
    // Reached when no score was above 0, or when a flame's current target is alone in the list or
    // no longer in it. After the release a later search starts from the scores again.
    if (!chosen) {
        LogTargetLost();
        ReleaseTarget();
        return;
    }
    // A tower without a target may take one at once; the waiting time applies only to changing
    // from one target to another.
    if (!current)
        targetSwitchTime_ = localClock_;
    if (localClock_ < targetSwitchTime_ || chosen == current)
        return;
    // Counted on from the planned time, not from now. With an interval of 1 s, a target taken at
    // 10 s allows the next switch at 11 s; a search at 10.5 s changes nothing, and one at 11.2 s
    // switches and sets 12 s.
    targetSwitchTime_ +=
        BattleClock::Ticks(gTowersConfig ? gTowersConfig->GetFlamerConfig().dotTimeIntervalToSwitchTarget : 0.0f);
    SetTarget(chosen);
    if (ProceduralTargetingAnimation* gun = mainGun_.Get()) {
        aimPoint_ = chosen->GetAimPoint();
        // Against a target in smoke UpdateFlameShot swings the gun itself, so the gun is not
        // pointed straight at the target here.
        if (!(flame && chosen->IsInSmoke()))
            gun->SetTargetPoint(aimPoint_, true);
    }
    state_ = TOWERSTATE_ATTACKING;
    subState_ = TOWERSUB_AIMING;
}

void Tower::OfferDecoy(GameEntity* decoy)
{
    MeshEntity* entity = entity_.Get();
    const Entity* decoyEntity = decoy ? decoy->GetEntity() : nullptr;
    if (!entity || !decoyEntity)
        return;
    // A tower already on a UNIT_DECOY ignores the offer; any other target is given up for the new
    // decoy.
    if (GameEntity* target = primaryTarget_.Get())
        if (target->IsUnit() && target->GetType() == UNIT_DECOY)
            return;
    const Vector at = decoyEntity->GetGlobalPosition();
    const Vector gun = GetGunPosition();
    if (type_ == TOWER_SCORCHER) {
        if (!IsInFiringZone(at, range_, kDecoyZoneWidth) || !IsLineClear(gun, at))
            return;
    } else {
        // The bound is excluded here, whereas the search accepts a target exactly at the range.
        if (!(Distance2XZ(at) < range_ * range_))
            return;
        if (type_ == TOWER_LASER_BOSS && !InLaserBossCone(decoyEntity))
            return;
        if (!IsLineClear(gun, at))
            return;
    }
    // The running attack is ended before the decoy is set, and the state is written last, so the
    // new attack starts cleanly from the aiming step.
    CoolDown();
    SetTarget(decoy);
    aimPoint_ = decoy->GetAimPoint();
    state_ = TOWERSTATE_ATTACKING;
    subState_ = TOWERSUB_AIMING;
}

// --- aiming and firing ----------------------------------------------------------------------------------

void Tower::UpdateAttack()
{
    // The damper launches its rockets from its own step in the idle state.
    if (type_ == TOWER_DAMPER)
        return;
    if (GameEntity* target = primaryTarget_.Get()) {
        if (target->IsCloaked() || IsInactiveDecoy(target)) {
            CoolDown();
        } else if (type_ != TOWER_VACUUM && !target->IsInSmoke()) {
            // In smoke the aim point is left alone, because the disturbance methods may have moved
            // it away from the target on purpose.
            aimPoint_ = target->GetAimPoint();
            if (ProceduralTargetingAnimation* gun = mainGun_.Get())
                gun->SetTargetPoint(aimPoint_, true);
        }
    }
    // Only one of the two runs per call, so a shot started by Aim gets its first firing step on
    // the next call.
    if (subState_ == TOWERSUB_FIRING)
        Fire();
    else if (subState_ == TOWERSUB_AIMING)
        Aim();
}

void Tower::Aim()
{
    // The vacuum tower charges instead (TowerVacuum.cpp).
    if (type_ == TOWER_VACUUM) {
        UpdateVacuumSuction();
        return;
    }
    // Seconds since the next shot became due; negative while the tower still has to wait.
    const float t = BattleClock::Seconds(localClock_ - nextShotTime_);
    GameEntity* target = primaryTarget_.Get();
    if (!target || target->IsCloaked()) {
        CoolDown();
        return;
    }
    const bool inSmoke = target->IsInSmoke();
    if (inSmoke && !disturbanceActive_ && disturbanceAfterShot_) {
        BeginAimDisturbance();
        UpdateAimDisturbanceAfterShot();
    }
    // Cosines: 0.998 allows about 3.6 degrees of error, 0.96 about 16. The scorcher keeps the
    // strict value even in smoke.
    const float tolerance = inSmoke && type_ != TOWER_SCORCHER ? 0.96f : 0.998f;

    const Matrix gun = GetGunMatrix();
    Vector forward = gun.v[2];
    const Vector p = gun.v[3];
    Vector d = aimPoint_ - p;
    float a = 0.0f;
    if (type_ == TOWER_SCORCHER) {
        const MeshEntity* entity = entity_.Get();
        const Vector side = Unit3(entity ? entity->GetGlobalLocationMatrix().v[0] : Vector(1, 0, 0, 0));
        // The part of the offset along the tower's side axis is removed, so a sideways error does
        // not hold the scorcher back. In the tower's frame an offset of (3, -1, 20) is compared as
        // (0, -1, 20).
        a = AlignmentOf(forward, d - side * d.Dot3(side));
    } else if (type_ == TOWER_A) {
        // Only the heading has to match; a height difference between gun and target does not delay
        // the shell.
        forward.y = 0.0f;
        d.y = 0.0f;
        a = AlignmentOf(forward, d);
    } else {
        a = AlignmentOf(forward, d);
    }

    if (Distance2XZ(aimPoint_) > range_ * range_) {
        CoolDown();
        return;
    }
    bool mayStart = true;
    if (type_ == TOWER_RAY) {
        // The ray turns to the aim point only once its shot is due, and until then it also skips
        // the line test below, so a blocked line cannot end its attack while it waits.
        mayStart = t >= 0.0f;
        if (mayStart)
            if (ProceduralTargetingAnimation* gunAnimation = mainGun_.Get())
                gunAnimation->SetTargetPoint(aimPoint_, true);
    }
    if (a <= tolerance) {
        // In smoke the sweep keeps turning the flame's gun away from the aim point, so waiting for
        // alignment would hold up the shot. UpdateFlameShot checks the cone for each hit instead.
        if (!(IsFlameType(int(type_)) && inSmoke))
            return;
    } else if (!mayStart) {
        return;
    }
    // After a miss the aim point lies beside the target, and whether the line to it is clear says
    // nothing about the target itself.
    if (!lastShotMissed_ && !IsLineClear(p, aimPoint_)) {
        if (disturbanceActive_)
            EndAimDisturbance();
        CoolDown();
        return;
    }
    if (t < 0.0f)
        return;

    float period = shotInterval_;
    if (IsBeamType(int(type_)) || IsFlameType(int(type_)))
        period += pauseInterval_;
    // A shot at most a fifth of a period late keeps the beat; a later one restarts it. With a
    // period of 2 s and a shot due at 10 s, firing at 10.3 s plans the next for 12 s, firing at
    // 10.5 s for 12.5 s. The new time also ends the shot started below: Fire returns to aiming
    // then, and the ray lands its damage.
    if (t <= 0.2f * period)
        nextShotTime_ += BattleClock::Ticks(period);  // the rhythm is kept
    else
        nextShotTime_ = localClock_ + BattleClock::Ticks(period);
    // Re-arms the once-per-shot step of these two: the shell's turn towards the aim point while it
    // waits, and the ray's timed disturbance.
    if (type_ == TOWER_RAY || type_ == TOWER_A)
        shotDisturbed_ = false;
    if (BattleHost* host = GetBattleHost())
        host->RecordCombatTime();
    if (IsBeamType(int(type_)) || IsFlameType(int(type_)) || type_ == TOWER_SCORCHER || type_ == TOWER_RAY ||
        type_ == TOWER_A)
        gBattleEventLog.Record("fired %s %s", GetLogName(), target->GetLogName());
    switch (type_) {
    case TOWER_C:
    case TOWER_LASER_BOSS: StartBeamShot(); break;
    case TOWER_FLAMER:
    case TOWER_FLAMER_BOSS: StartFlameShot(); break;
    case TOWER_SCORCHER: StartScorcherShot(); break;
    case TOWER_RAY: StartRayShot(); break;
    case TOWER_A: FireShell(); break;
    default: break;
    }
    // The shell deals its damage inside the switch and may have destroyed the target. The tower
    // then stays in the aiming step, where the next Aim cools it down.
    if (primaryTarget_.Get())
        subState_ = TOWERSUB_FIRING;
}

void Tower::Fire()
{
    // The vacuum tower discharges instead (TowerVacuum.cpp).
    if (type_ == TOWER_VACUUM) {
        UpdateVacuumDischarge();
        return;
    }
    bool lost = false;
    if (GameEntity* target = primaryTarget_.Get()) {
        // The disturbance is brought in line with the smoke before the weapon runs, because the
        // weapons read the aim point and lastShotMissed_.
        const bool inSmoke = target->IsInSmoke();
        if (inSmoke && !disturbanceActive_)
            BeginAimDisturbance();
        else if (!inSmoke && disturbanceActive_)
            EndAimDisturbance();
        switch (type_) {
        case TOWER_C:
        case TOWER_LASER_BOSS: UpdateBeamShot(); break;
        case TOWER_FLAMER:
        case TOWER_FLAMER_BOSS: UpdateFlameShot(); break;
        case TOWER_SCORCHER: UpdateScorcherShot(); break;
        case TOWER_RAY: UpdateRayShot(); break;
        case TOWER_A: UpdateShellShot(); break;
        default: break;
        }
        // Looked up again, since the weapon's step may have destroyed or dropped the target.
        target = primaryTarget_.Get();
        if (!target) {
            EndAimDisturbance();
            lost = true;
        } else {
            if (target->IsInSmoke()) {
                if (disturbanceActive_)
                    UpdateAimDisturbanceTimed();
                else
                    BeginAimDisturbance();
            } else {
                aimPoint_ = target->GetAimPoint();
            }
            if (type_ == TOWER_SCORCHER)
                lost = !IsInFiringZone(target->GetAimPoint(), range_, kFiringZoneWidth);
            else
                lost = !disturbanceActive_ && Distance2XZ(aimPoint_) > range_ * range_;
        }
    } else {
        EndAimDisturbance();
        lost = true;
    }
    // The attack may have ended inside the weapon (a dead decoy).
    if (state_ != TOWERSTATE_ATTACKING)
        return;
    const float t = BattleClock::Seconds(localClock_ - nextShotTime_);
    // The scorcher stays in the firing step and plans its own next burn in UpdateScorcherShot.
    if (t >= 0.0f && type_ != TOWER_SCORCHER)
        subState_ = TOWERSUB_AIMING;
    if (lost) {
        LogTargetLost();
        // Must come before the search, because FindTarget returns early for a tower that still
        // holds an ordinary target.
        ReleaseTarget();
        retargetNow_ = true;
        FindTarget();
        if (!primaryTarget_.Get())
            CoolDown();
    } else if (retargetNow_) {
        // Changes something only for a flame tower or one on a local decoy; with any other target
        // the search returns at once.
        FindTarget();
    }
}

// The amount is negative for damage. A result of 1 means the target was a decoy that is now
// inactive and the attack has been ended, so the caller must stop working on the shot.
int Tower::DealDamage(float amount)
{
    GameEntity* target = primaryTarget_.Get();
    if (!target)
        return 0;
    // Traced before the miss test, so a shot that misses in smoke is traced as well; HitEntity
    // gets false to avoid a second trace.
    TraceHit(target, amount);
    if (!(target->IsInSmoke() && lastShotMissed_))
        HitEntity(target, amount, false);
    target = primaryTarget_.Get();
    if (target && IsInactiveDecoy(target)) {
        CoolDown();
        return 1;
    }
    return 0;
}

void Tower::TraceHit(const GameEntity* target, float amount) const
{
    if (gGameSession && gGameSession->IsTowersAttackTraced())
        TraceDamage(this, target, amount);
}

int Tower::HitEntity(GameEntity* victim, float amount, bool trace)
{
    if (!victim)
        return 0;
    if (trace)
        TraceHit(victim, amount);
    static const DamageCell kNeutral;
    const DamageCell& cell = gDamageConfig ? gDamageConfig->GetDamageCell(this, victim) : kNeutral;
    // Logged before the change, as the hit may destroy the victim. The log shows a positive number
    // with the damage factor applied: -30 at a factor of 1.5 is logged as 45. The shield factor is
    // not part of it.
    LogHit(this, victim, -amount * cell.damageFactor);
    // The plain amount is passed with both factors beside it; multiplying it here as well would
    // apply the damage factor twice.
    return victim->ChangeHP(amount, cell.damageFactor, cell.shieldFactor, true, true, nullptr, false, true);
}

void Tower::StartShotLoopSounds()
{
    // A loop that is already running is kept, so following shots do not play the start sound
    // again.
    if (loopSound_)
        return;
    const TowersConfigEntryParams* entry = gTowersConfig ? gTowersConfig->GetEntryParams(int(type_)) : nullptr;
    if (!entry)
        return;
    MeshEntity* entity = entity_.Get();
    BattleEffects::PlaySound(entry->shotStartSoundEntryName, entity);
    loopSound_ = BattleEffects::PlaySound(entry->shotSoundEntryName, entity, 3);
}

void Tower::QueryInBoxXZ(const Vector& center, float extent, uint32_t kindMask, DynArray<GameEntity*>& out) const
{
    if (!gUnitFactory)
        return;
    // The grid answers whole cells: the box itself is tested here.
    const BoundingBox4 box(Vector(center.x - extent, -1e6f, center.z - extent, 1.0f),
                           Vector(center.x + extent, 1e6f, center.z + extent, 1.0f));
    ScratchArray<GameEntity*> foundScratch;
    DynArray<GameEntity*>& found = *foundScratch;
    gUnitFactory->QueryEntitiesInBox(box, found, kindMask);
    for (GameEntity* candidate : found) {
        const Entity* entity = candidate->GetEntity();
        if (!entity)
            continue;
        const Vector at = entity->GetGlobalPosition();
        // Tests the entity's position, not its bounds, with the edge included and height ignored.
        // Matches are appended; whatever "out" already holds stays.
        if (std::fabs(at.x - center.x) <= extent && std::fabs(at.z - center.z) <= extent)
            out.Add(candidate);
    }
}

// --- aim disturbance ---------------------------------------------------------------------------------------

void Tower::BeginAimDisturbance()
{
    if (GameEntity* target = primaryTarget_.Get())
        aimPoint_ = target->GetAimPoint();
    // A full counter makes the first decision a hit. With a frequency of 3 the order is hit, miss,
    // miss, hit.
    shotCounter_ = hitFrequency_;
    lastShotMissed_ = false;
    disturbanceActive_ = true;
    disturbanceToggle_ = true;
    // The scorcher turns at half speed while its target is in smoke; EndAimDisturbance restores
    // the full speed.
    if (type_ == TOWER_SCORCHER)
        if (ProceduralTargetingAnimation* gun = mainGun_.Get())
            gun->SetRotationSpeed(0.5f * gunRotSpeed_, 0.5f * gunRotSpeed_);
}

void Tower::EndAimDisturbance()
{
    disturbanceActive_ = false;
    shotCounter_ = 1;
    lastShotMissed_ = false;
    if (ProceduralTargetingAnimation* gun = mainGun_.Get())
        gun->SetRotationSpeed(gunRotSpeed_, gunRotSpeed_);
}

namespace {

// The five draws of a disturbance update: two miss distances, the fraction
// the scorcher uses, one unused, and the angle.
struct DisturbanceDraws {
    float dA;
    float dB;
    float r2;
    float theta;
};

DisturbanceDraws DrawDisturbance(float minimum, float maximum)
{
    DisturbanceDraws draws;
    const float r0 = gRandomGenerator.DrawFloat();
    const float r1 = gRandomGenerator.DrawFloat();
    draws.r2 = gRandomGenerator.DrawFloat();
    // The unused draw still advances the shared generator; without it the angle and every later
    // draw would change.
    gRandomGenerator.DrawFloat();
    const float r4 = gRandomGenerator.DrawFloat();
    draws.dA = minimum + (maximum - minimum) * r0;
    draws.dB = minimum + (maximum - minimum) * r1;
    draws.theta = kTwoPi * r4;
    return draws;
}

// Exact every Nth shot (N = 0: never); answers whether this one misses.
bool DecideMiss(uint32_t frequency, uint32_t& counter)
{
    if (frequency == 0)
        return true;
    // At a frequency of 1 the counter always matches and no shot misses.
    if (counter == frequency) {
        counter = 1;
        return false;
    }
    ++counter;
    return true;
}

}  // namespace

void Tower::UpdateAimDisturbanceAfterShot()
{
    GameEntity* target = primaryTarget_.Get();
    // disturbanceAfterShot_ selects between this method and UpdateAimDisturbanceTimed, so only one
    // of them acts for a given tower; flame types use neither. Leaving here takes no random draws.
    if (IsFlameType(int(type_)) || !disturbanceAfterShot_ || !target)
        return;
    truePoint_ = target->GetAimPoint();
    lastShotMissed_ = false;
    // Drawn before the hit or miss is decided, so both outcomes use up the same number of draws.
    const DisturbanceDraws draws = DrawDisturbance(missMinDistance_, missMaxDistance_);
    // A level offset with separate distances for X and Z: with dA = 4, dB = 2 and a quarter turn
    // it is (0, 0, 2).
    const Vector offset(draws.dA * std::cos(draws.theta), 0.0f, draws.dB * std::sin(draws.theta), 0.0f);
    // A miss at a DECOY unit unlocks "Eureka" in the player's profile, which
    // the battle does not reach yet.
    if (!DecideMiss(hitFrequency_, shotCounter_)) {
        aimPoint_ = target->GetAimPoint();
        lastShotMissed_ = false;
        return;
    }
    if (missRelative_) {
        aimPoint_ = target->GetAimPoint() + offset;
        lastShotMissed_ = true;
        if (ProceduralTargetingAnimation* gun = mainGun_.Get())
            gun->SetTargetPoint(aimPoint_, true);
        return;
    }
    if (type_ == TOWER_SCORCHER) {
        const MeshEntity* entity = entity_.Get();
        const Vector forward = entity ? entity->GetGlobalLocationMatrix().v[2] : Vector(0, 0, 1, 0);
        // The scorcher errs only along the tower's forward axis. The factor runs from -3 at r2 = 0
        // to 1 at r2 = 1, so below 0.75 the flame falls short: dA = 2 and r2 = 0.25 move the point
        // back by 4.
        truePoint_ = truePoint_ + forward * (draws.dA * (4.0f * draws.r2 - 3.0f));
        aimPoint_ = truePoint_;
    } else {
        truePoint_ = truePoint_ + offset;
        aimPoint_ = truePoint_;
        if (type_ == TOWER_RAY) {
            // The ray has to line up with the shifted point before it can start again, so the
            // current shot and its effects end here.
            subState_ = TOWERSUB_AIMING;
            EndShotEffects();
        }
    }
    lastShotMissed_ = true;
}

void Tower::UpdateAimDisturbanceTimed()
{
    GameEntity* target = primaryTarget_.Get();
    if (IsFlameType(int(type_)) || disturbanceAfterShot_ || !target)
        return;
    // This timer runs on the gameplay clock, not on the tower's local clock, so the two times must
    // not be compared.
    const int64_t now = BattleClock::GameplayNow();
    if (!(now > nextDisturbanceTime_) || shotDisturbed_)
        return;
    const float extra = type_ == TOWER_RAY ? 0.3f : 0.0f;
    const float r = gRandomGenerator.DrawFloat();
    // The wait covers a whole shot interval plus a random time. With limits of 1 and 3 s, a draw
    // of 0.5 and an interval of 2 s it is 4 s, or 4.3 s for the ray.
    nextDisturbanceTime_ = now + BattleClock::Ticks(extra + disturbanceMinTime_ +
                                                    (disturbanceMaxTime_ - disturbanceMinTime_) * r + shotInterval_);
    truePoint_ = target->GetAimPoint();
    lastShotMissed_ = false;
    const DisturbanceDraws draws = DrawDisturbance(missMinDistance_, missMaxDistance_);
    const Vector offset(draws.dA * std::cos(draws.theta), 0.0f, draws.dB * std::sin(draws.theta), 0.0f);
    const bool miss = DecideMiss(hitFrequency_, shotCounter_);
    if (!miss) {
        aimPoint_ = target->GetAimPoint();
    } else if (missRelative_) {
        aimPoint_ = target->GetAimPoint() + offset;
        lastShotMissed_ = true;
    } else if (type_ == TOWER_SCORCHER) {
        const MeshEntity* entity = entity_.Get();
        const Vector forward = entity ? entity->GetGlobalLocationMatrix().v[2] : Vector(0, 0, 1, 0);
        // Alternates between the far and the near distance along the forward axis, starting with
        // the far one, because BeginAimDisturbance sets the toggle.
        Vector point = target->GetAimPoint() + forward * (disturbanceToggle_ ? missMaxDistance_ : missMinDistance_);
        disturbanceToggle_ = !disturbanceToggle_;
        if (entity) {
            point.w = 1.0f;
            point.TransformPoint(entity->GetInversedGlobalLocationMatrix());
            // Clamped in the tower's own frame, so the flame is never aimed nearer than 15 ahead:
            // a local z of 9 becomes 15.
            point.z = std::max(point.z, 15.0f);
            point.TransformPoint(entity->GetGlobalLocationMatrix());
        }
        aimPoint_ = point;
        if (ProceduralTargetingAnimation* gun = mainGun_.Get())
            gun->SetTargetPoint(aimPoint_, true);
    } else {
        truePoint_ = truePoint_ + offset;
        aimPoint_ = truePoint_;
        lastShotMissed_ = true;
    }
    // Applies to a hit as well as a miss, unlike the after-shot method. Setting the flag blocks
    // further changes until Aim starts the next shot and clears it.
    if (type_ == TOWER_RAY && !shotDisturbed_) {
        subState_ = TOWERSUB_AIMING;
        EndShotEffects();
        shotDisturbed_ = true;
    }
}
