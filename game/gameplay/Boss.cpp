/*
 * Runs a boss fight as a state machine that Update advances by one step per call. The calls that
 * move the boss set a state and a motion, which UpdatePhaseOne carries on; with the gun on,
 * RefreshTarget picks target_, StartFiring aims sweep_ at it, and the sweep moves rayEnd_, around
 * which DealRayDamage hurts units. SwitchToPhaseTwo drops gun and mesh, and UpdatePhaseTwo then
 * spreads waves from position_ that raise towers until enough boss towers are destroyed. SaveState
 * and RestoreState go through the same fields in the same order, so they must change together.
 */
#include "game/gameplay/Boss.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshRenderingContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Returned by Params() while there is no units config, so callers get a valid reference and need
// no null check.
const BossParams kNoParams;

// Squared distance on the ground, height ignored: (3, 9, 4) and the origin give 25. Compare it
// with squared radii, or take the root where a real length is needed.
float GroundDistance2(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// A null unit, or one without an entity, counts as standing at the origin, so callers that care
// must check for it first.
Vector PositionOf(const GameEntity* unit)
{
    const Entity* entity = unit ? unit->GetEntity() : nullptr;
    return entity ? entity->GetGlobalPosition() : Vector(0, 0, 0, 1);
}

// Two kinds count as decoys: a unit of the decoy type, and a local decoy while it is active. The
// cast is valid because IsLocalDecoy is asked first.
bool IsDecoy(const GameEntity* unit)
{
    if (!unit)
        return false;
    if (unit->IsUnit() && unit->GetType() == UNIT_DECOY)
        return true;
    return unit->IsLocalDecoy() && static_cast<const LocalDecoy*>(unit)->IsActive();
}

// Gives back a mesh entity or null. Anything else the template creates is deleted at once, which
// is what lets the constructor cast the result to MeshEntity without a further check.
Entity* CreateMesh(const NameString& templateName, const Matrix& at)
{
    if (!BattleEffects::TemplateExists(templateName.c_str()))
        return nullptr;
    Entity* created = gEntityManager.CreateEntityInGame(templateName.c_str(), nullptr, at);
    if (created && !EntityTypeHierarchy::IsKindOf(created->GetType(), ENTITY_MESH)) {
        created->DeleteMe();
        return nullptr;
    }
    return created;
}

}  // namespace

// --- motion -------------------------------------------------------------------------------------------------

float BossMotion::Ease(uint32_t kind, float t)
{
    // Each curve takes t from 0 to 1 onto 0 to 1 and differs in between. Halfway, at t = 0.5, kind
    // 1 gives about 0.71 (fast, then slow), kind 2 about 0.29 (slow, then fast), and the default
    // S-shape exactly 0.5.
    constexpr float kHalfPi = float(M_PI) / 2.0f;
    switch (kind) {
    case 1: return std::sin(t * kHalfPi);
    case 2: return 1.0f - std::cos(t * kHalfPi);
    default: return (1.0f + std::sin((t - 0.5f) * float(M_PI))) / 2.0f;
    }
}

// Without a positive duration nothing moves: current is set to the destination and moving stays
// false. Advance then leaves current alone, so callers must pick up the jump themselves by looking
// at moving.
void BossMotion::Begin(const Vector& from, const Vector& to, float seconds, uint32_t kind, int64_t now)
{
    start = from;
    current = from;
    destination = to;
    easing = kind;
    startTime = now;
    duration = seconds;
    moving = seconds > 0.0f;
    if (!moving)
        current = to;
}

bool BossMotion::Advance(int64_t now)
{
    if (!moving)
        return false;
    // Progress comes from the time since the start and not from summed steps, so a long or skipped
    // step causes no drift. At the end the destination is copied exactly, free of rounding from
    // the blend.
    const float t = BattleClock::Seconds(now - startTime) / duration;
    if (t >= 1.0f) {
        current = destination;
        moving = false;
        return false;
    }
    // A now earlier than the start time would make t negative; it is held at 0, which keeps the
    // motion at its start point.
    const float e = Ease(easing, std::max(0.0f, t));
    current = destination * e + start * (1.0f - e);
    current.w = 1.0f;
    return true;
}

// --- life ---------------------------------------------------------------------------------------------------

Boss::Boss(const Vector& position) : position_(position)
{
    position_.w = 1.0f;
    Matrix at = Matrix::ONE;
    at.LoadYRotation(45.0f);
    at.v[3] = position_;
    if (Entity* created = CreateMesh(Params().phase1Template, at)) {
        // Without a usable template entity_ stays empty and the boss still works: PlaceEntity and
        // the destructor check it before use.
        entity_.Set(static_cast<MeshEntity*>(created));
        if (gBossShadowParams.isSet)
            if (auto* context = static_cast<MeshRenderingContext*>(created->GetRenderingContext()))
                context->PostShadow(gBossShadowParams.bodyMapping, gBossShadowParams.scaleAndOffset);
        BattleEffects::PlaySound("BossIdle", created);
    }
    // The ray has no end point yet, so its first sweep starts out from the boss itself.
    rayEnd_ = position_;
    gBattleEventLog.Record("boss registered at=%s", BattleEventLog::FormatPosition(position_).c_str());
}

// Deletes what the boss created: mesh, wrecks and effects. The damage boxes are left alone, since
// they are handed in or looked up by name and not created here.
Boss::~Boss()
{
    if (Entity* entity = entity_.Get())
        entity->DeleteMe();
    for (SafePointer<Entity>& wreck : wrecks_)
        if (Entity* entity = wreck.Get())
            entity->DeleteMe();
    ReleaseGunEffects();
    BattleEffects::BreakAndRelease(wave_);
}

// Null without a factory, without a boss, or when the factory's boss is of another class.
Boss* Boss::GetCurrent()
{
    return gUnitFactory ? dynamic_cast<Boss*>(gUnitFactory->GetBoss()) : nullptr;
}

const BossParams& Boss::Params() const
{
    return gUnitsConfig ? gUnitsConfig->GetBossParams() : kNoParams;
}

void Boss::SetState(int state)
{
    // Setting the same state again does nothing, so the state machine may call this in every step
    // without filling the log.
    if (state == state_)
        return;
    // While the ray burns, its turns of firing, sweeping and tracking are
    // not told one by one.
    auto turning = [](int s) { return s == STATE_WAITING || s == STATE_SWEEPING || s == STATE_TRACKING; };
    // The hit effect marks a burning ray. StartFiring creates it before changing the state, so
    // even the first turn from waiting to sweeping goes unlogged when the effect exists.
    const bool quiet = hit_.Get() && turning(state_) && turning(state);
    state_ = state;
    if (!quiet)
        gBattleEventLog.Record("boss state %d", state);
}

void Boss::PlaceEntity()
{
    if (MeshEntity* entity = entity_.Get())
        entity->SetGlobalPosition(position_);
}

// --- motions ------------------------------------------------------------------------------------------------

void Boss::BeginMotion(const Vector& destination, float seconds, uint32_t easing, int state)
{
    // Shared start of rising, landing and moving to a flag. A motion without duration puts the
    // boss at its destination here, yet the state is set all the same: the next step finds the
    // motion at rest and runs the usual end-of-motion branch.
    motion_ = BossMotion();
    motion_.current = motion_.start = motion_.destination = position_;
    motion_.Begin(position_, destination, seconds, easing, BattleClock::GameplayNow());
    if (!motion_.moving) {
        position_ = destination;
        PlaceEntity();
    }
    SetState(state);
}

void Boss::StartFromEarth(float seconds)
{
    // Only the height changes; the boss rises straight up from where it stands.
    Vector to = position_;
    to.y = Params().upPosOffset;
    BeginMotion(to, seconds, 1, STATE_RISING);
}

void Boss::LandOnEarth(float seconds)
{
    Vector to = position_;
    to.y = Params().downPosOffset;
    BeginMotion(to, seconds, 2, STATE_LANDING);
}

void Boss::MoveToFlag(const Vector& position, float seconds, bool takeHeight)
{
    // With takeHeight false the boss keeps its present height and only x and z come from the given
    // position.
    Vector to = position;
    if (!takeHeight)
        to.y = position_.y;
    to.w = 1.0f;
    BeginMotion(to, seconds, 3, STATE_MOVING);
}

// --- gun and boxes ------------------------------------------------------------------------------------------

void Boss::SetGunEnabled(bool enabled)
{
    // Switching on changes no state: the effects appear when a motion ends or when StartFiring
    // next runs. Switching off removes them and puts the boss into waiting, where it stays without
    // firing until the gun is on again.
    gBattleEventLog.Record("boss gun %s", enabled ? "on" : "off");
    gunEnabled_ = enabled;
    if (enabled)
        return;
    ReleaseGunEffects();
    SetState(STATE_WAITING);
}

// Also used by the destructor, the change to phase 2 and RestoreState, so it has to work when some
// or none of the effects exist.
void Boss::ReleaseGunEffects()
{
    BattleEffects::BreakAndRelease(gun_);
    BattleEffects::BreakAndRelease(ray_);
    BattleEffects::StopSound(raySound_, 0.3f);
    BattleEffects::BreakAndRelease(hit_);
}

void Boss::AddDamageArea(Entity* area)
{
    if (area)
        boxes_.Add(SafePointer<Entity>(area));
}

// Takes effect only with exactly two boxes registered. The double remainder folds any number,
// negative ones included, onto 0 or 1: 3 gives 1, and -1 gives (-1 + 2) % 2 = 1, where a plain
// remainder would give the invalid index -1.
void Boss::SwitchDamageBox(int number)
{
    if (boxes_.Count() != 2) {
        gConsole.PrintErrorf(CHANNEL_GAME, "Missing two Damage Boxes for boss");
        return;
    }
    activeBox_ = ((number % 2) + 2) % 2;
}

// Brings the point into the box's own space, where the box is aligned to the axes, so a turned or
// scaled box is tested correctly. With no box registered, or one that has gone, no point is
// inside.
bool Boss::InActiveBox(const Vector& point) const
{
    if (activeBox_ >= boxes_.Count())
        return false;
    const Entity* box = boxes_[activeBox_].Get();
    if (!box)
        return false;
    Matrix toBox;
    toBox.Inverse(box->GetGlobalLocationMatrix());
    Vector local = point;
    local.w = 1.0f;
    local.TransformPoint(toBox);
    return box->GetLocalBoundingBox().Inside3D(local);
}

// The array at out must have room for kMaxQuery pointers. The result is the number found, 0
// without a factory or a live box.
int Boss::QueryActiveBox(GameEntity** out, uint32_t kinds) const
{
    if (!gUnitFactory || activeBox_ >= boxes_.Count())
        return 0;
    const Entity* box = boxes_[activeBox_].Get();
    if (!box)
        return 0;
    return gUnitFactory->QueryEntitiesInOrientedBox(box->GetLocalBoundingBox(), box->GetGlobalLocationMatrix(), out,
                                                    kMaxQuery, kinds);
}

// Does nothing while a gun effect exists, so it can be called at every shot. An existing effect is
// not moved to a new gun position.
void Boss::CreateGunEffect()
{
    if (gun_.Get())
        return;
    gunPosition_ = position_ + Vector(0, Params().gunHeight, 0, 0);
    Matrix at = Matrix::ONE;
    at.v[3] = gunPosition_;
    gun_.Set(BattleEffects::CreateEffect(Params().gunSfx, nullptr, at));
}

// Starts from wherever the ray end is now, so a new target makes the ray turn instead of jump. A
// duration of zero does jump, and then rayEnd_ is set here because the sweep will not advance it.
void Boss::StartSweep(const Vector& to, float seconds)
{
    Vector ground = to;
    ground.y = 0.0f;
    ground.w = 1.0f;
    sweep_.Begin(rayEnd_, ground, seconds, 1, BattleClock::GameplayNow());
    if (!sweep_.moving)
        rayEnd_ = ground;
}

// Starts the ray if it is not burning yet and sends its end towards the target. Tracking leads
// back here again and again, so effects and sound are created only where they are missing.
void Boss::StartFiring()
{
    GameEntity* target = target_.Get();
    gunPosition_ = position_ + Vector(0, Params().gunHeight, 0, 0);
    CreateGunEffect();
    const bool begins = !hit_.Get();
    if (!hit_.Get()) {
        hit_.Set(BattleEffects::CreateEffect(Params().hitSfx));
        raySound_ = BattleEffects::PlaySound("BossRayLoop", hit_.Get(), 0, 0.0f, 1.0f);
    }
    if (!ray_.Get())
        ray_.Set(BattleEffects::CreateEffect(Params().raySfx));
    rayEnd_.y = 0.0f;
    const Vector aimAt = PositionOf(target);
    const float speed = Params().speed;
    // The time follows from the distance to where the target stands now: 30 units at speed 10 take
    // 3 seconds. Without a speed the ray jumps there.
    const float seconds = speed > 0.0f ? std::sqrt(GroundDistance2(rayEnd_, aimAt)) / speed : 0.0f;
    Vector aim = aimAt;
    // Only real units are led; a decoy is aimed at where it stands.
    if (target && target->IsUnit() && !IsDecoy(target)) {
        // Led ahead along the unit's way.
        Vector forward = target->GetEntity()->GetGlobalLocationMatrix().v[2];
        forward.y = 0.0f;
        forward.w = 0.0f;
        // A unit whose forward axis points straight up or down has no ground direction, and a zero
        // vector cannot be normalized, so it gets no lead.
        if (forward.Length2() > 0.0f) {
            forward.Normalize();
            // With a squad speed of 4 and a sweep of 3 seconds the aim lies 12 units ahead of the
            // unit.
            const float lead = gUnitsConfig ? gUnitsConfig->GetRegimentParams().squadSpeed * seconds : 0.0f;
            aim = aim + forward * lead;
        }
    }
    StartSweep(aim, seconds);
    if (begins || firedAt_.Get() != target)
        gBattleEventLog.Record("boss fires at %s", target ? target->GetLogName() : "-");
    firedAt_.Set(target);
    SetState(STATE_SWEEPING);
}

// Chooses anew among what is in the active box and sets target_ to null when nothing fits. An
// active decoy beats every squad unit, and the last decoy found wins. The two smoke states are
// never changed here, so their sweep is not cut short.
void Boss::RefreshTarget(bool wait)
{
    if (!gunEnabled_)
        return;
    GameEntity* found[kMaxQuery];
    const int count = QueryActiveBox(found, GAMEENTITY_UNIT | GAMEENTITY_DECOY_TARGET);
    GameEntity* chosen = nullptr;
    for (int i = 0; i < count; ++i)
        if (IsDecoy(found[i]))
            chosen = found[i];
    if (!chosen) {
        // There is no break: each later match replaces the earlier one, so the unit with the
        // lowest index in the box is kept.
        if (BattleSquad* squad = GetBattleSquad()) {
            // From the last unit to the lead: the front-most one in the box.
            for (int i = squad->GetUnitCount() - 1; i >= 0; --i) {
                GameEntity* unit = squad->GetUnit(i);
                if (unit && unit->GetEntity() && !unit->IsDestroyed() && InActiveBox(PositionOf(unit)))
                    chosen = unit;
            }
        }
    }
    if (chosen != target_.Get())
        gBattleEventLog.Record("boss target %s", chosen ? chosen->GetLogName() : "-");
    target_.Set(chosen);
    if (wait && state_ != STATE_TARGET_IN_SMOKE && state_ != STATE_SWEEPING_SMOKE)
        SetState(STATE_WAITING);
}

// Moves the existing effects to rayEnd_ and gunPosition_; it changes no aim and must therefore run
// after rayEnd_ is updated.
void Boss::PlaceRay()
{
    SFXEntity* hit = hit_.Get();
    if (hit) {
        Matrix at = Matrix::ONE;
        at.v[3] = rayEnd_;
        hit->SetGlobalLocationMatrix(at);
    }
    if (SFXEntity* ray = ray_.Get()) {
        Vector towards = rayEnd_ - gunPosition_;
        towards.w = 0.0f;
        const float length = std::sqrt(towards.Length2());
        // With gun and ray end at one point there is no direction to look along, so the ray keeps
        // its last placement.
        if (length > 0.0f) {
            Matrix at;
            at.LoadInverseLookAtLH(gunPosition_, rayEnd_, Vector(0, 1, 0, 0));
            const float down = -towards.y / length;
            // The stretch is the length along the ray down to gunHeight below the gun. With a
            // height of 12 and an end 16 away on the ground, the length is 20, down is 12 / 20 =
            // 0.6, and 12 / 0.6 gives 20 again. A ray that does not point down uses its plain
            // length.
            const float stretch = down > 0.0f ? Params().gunHeight / down : length;
            at.v[0] = at.v[0] * stretch;
            at.v[3] = gunPosition_;
            ray->SetGlobalLocationMatrix(at);
        }
    }
}

void Boss::DealRayDamage()
{
    if (!hit_.Get())
        return;
    // The damage is scaled by the step, so the harm done over a stretch of time does not depend on
    // how many steps it is cut into.
    const float amount = BattleClock::GameplayStep() * Params().damage;
    GameEntity* found[kMaxQuery];
    const int count = QueryActiveBox(found, GAMEENTITY_UNIT);
    const float s2 = Params().setchDist * Params().setchDist;
    // Hurting one unit can have effects on others in the list. The raw pointers are therefore held
    // as safe pointers first, and each is checked again just before its turn.
    DynArray<SafePointer<GameEntity>> victims;
    for (int i = 0; i < count; ++i)
        victims.Add(SafePointer<GameEntity>(found[i]));
    for (SafePointer<GameEntity>& slot : victims) {
        GameEntity* unit = slot.Get();
        if (!unit || unit->IsDestroyed())
            continue;
        const float d2 = GroundDistance2(rayEnd_, PositionOf(unit));
        const float hurt = amount * (unit->IsInSmoke() ? Params().smokeDamageModificator : 1.0f);
        // Written as a negation so that a NaN is skipped as well as zero and negative amounts.
        if (!(hurt > 0.0f))
            continue;
        if (unit->GetType() == UNIT_DECOY) {
            // Squared distances: with a setchDist of 5, units are hit below 25, and decoys below
            // 50, which is about 7.07 units.
            if (d2 < 2.0f * s2)
                unit->ChangeHP(-hurt, Params().decoyDamageMultiplier, 0.0f, true, true, nullptr, false, true);
        } else if (d2 < s2) {
            unit->ChangeHP(-hurt, 1.0f, Params().shieldDmgModif, true, true, nullptr, false, true);
        }
    }
}

// Lets a new decoy pull the ray over at once instead of at the next RefreshTarget. It is ignored
// when the ray is already on a decoy, so a second one does not take it away from the first.
void Boss::OfferDecoy(GameEntity* decoy)
{
    if (!gunEnabled_ || phase_ != 1 || !decoy || IsDecoy(target_.Get()) || !InActiveBox(PositionOf(decoy)))
        return;
    const float speed = Params().speed;
    const Vector at = PositionOf(decoy);
    StartSweep(at, speed > 0.0f ? std::sqrt(GroundDistance2(rayEnd_, at)) / speed : 0.0f);
    target_.Set(decoy);
    gBattleEventLog.Record("boss target %s", decoy->GetLogName());
    SetState(STATE_SWEEPING);
}

// --- the step -----------------------------------------------------------------------------------------------

void Boss::HoldLevel()
{
    // The level's towers may rise after the boss is registered (a start
    // sequence registers it in the level's first step): the hold is taken
    // in the first step that finds a boss tower standing.
    holdPending_ = true;
    TakeHold();
}

// The hold is taken once: the pending flag is cleared here and set again only by HoldLevel. Until
// a boss tower stands, every step tries anew.
void Boss::TakeHold()
{
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    if (!holdPending_ || !mission || destroyedTowers_ >= kTowersToDefeat || CountStandingBossTowers() == 0)
        return;
    holdPending_ = false;
    mission->SetBossHold(true);
    gBattleEventLog.Record("boss holds the level");
}

int Boss::CountStandingBossTowers()
{
    int standing = 0;
    for (int i = 0; gUnitFactory && i < gUnitFactory->GetTowerCount(); ++i) {
        const Tower* tower = gUnitFactory->GetTower(i);
        if (tower && tower->GetType() == TOWER_LASER_BOSS && !tower->IsDestroyed())
            ++standing;
    }
    return standing;
}

// Asks the mission whether it is held instead of keeping a flag here. Either condition suffices:
// in a level with just two boss towers the count never has to reach four, since none standing is
// enough.
void Boss::ReleaseLevelWhenDown()
{
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    if (!mission || !mission->IsHeldByBoss())
        return;
    if (destroyedTowers_ < kTowersToDefeat && CountStandingBossTowers() > 0)
        return;
    mission->SetBossHold(false);
    gBattleEventLog.Record("boss lets the level go");
}

// The hold is settled before the phase work, so a tower destroyed during a step is taken into
// account at the next one.
void Boss::Update()
{
    TakeHold();
    ReleaseLevelWhenDown();
    if (phase_ == 1)
        UpdatePhaseOne();
    else
        UpdatePhaseTwo();
}

void Boss::UpdatePhaseOne()
{
    const int64_t now = BattleClock::GameplayNow();
    GameEntity* target = target_.Get();
    // Checked before the switch, so the turn to smoke takes effect in this very step. Motions are
    // left out by the comparison with waiting, and a sweep beside a smoked target is left to
    // finish.
    if (target && state_ != STATE_SWEEPING_SMOKE && gunEnabled_ && target->IsInSmoke() && state_ >= STATE_WAITING)
        SetState(STATE_TARGET_IN_SMOKE);
    switch (state_) {
    case STATE_RISING:
    case STATE_LANDING:
    case STATE_MOVING:
        motion_.Advance(now);
        position_ = motion_.current;
        PlaceEntity();
        if (!motion_.moving) {
            // The first motion brings the boss into place: the ray's start is moved along with it
            // and the boss waits. Later motions end in tracking, which refreshes the target and
            // the ray as soon as the gun is on.
            if (firstMotionPending_) {
                firstMotionPending_ = false;
                rayEnd_ = position_;
                SetState(STATE_WAITING);
            } else {
                SetState(STATE_TRACKING);
                if (gunEnabled_)
                    CreateGunEffect();
            }
        }
        // Leaving here skips the damage at the end, so the ray burns nobody while the boss moves.
        return;
    case STATE_WAITING:
        // A target chosen by RefreshTarget in this step is fired at in the next one, because
        // target was read at the top.
        if (gunEnabled_ && GetBattleSquad() && target && InActiveBox(PositionOf(target)))
            StartFiring();
        else
            RefreshTarget();
        break;
    case STATE_SWEEPING:
        if (!gunEnabled_)
            break;
        sweep_.Advance(now);
        rayEnd_ = sweep_.current;
        if (!sweep_.moving)
            SetState(STATE_TRACKING);
        PlaceRay();
        break;
    case STATE_TRACKING:
        if (!gunEnabled_)
            break;
        // The ray end keeps on the target and the boss waits again, so its
        // next step fires anew at the target's led place: tracking is the
        // fire, sweep and track turn, also after a motion ended here with
        // the ray not yet started.
        RefreshTarget();
        if (GameEntity* tracked = target_.Get()) {
            rayEnd_ = PositionOf(tracked);
            rayEnd_.y = 0.0f;
            PlaceRay();
        }
        break;
    case STATE_TARGET_IN_SMOKE:
        if (!gunEnabled_)
            break;
        RefreshTarget();
        if (GameEntity* smoked = target_.Get()) {
            // The offset runs along the ground line between target and gun: side 1 lands nearer
            // the gun, side -1 beyond the target.
            Vector towardsGun = gunPosition_ - PositionOf(smoked);
            towardsGun.y = 0.0f;
            towardsGun.w = 0.0f;
            if (towardsGun.Length2() > 0.0f)
                towardsGun.Normalize();
            const Vector beside = PositionOf(smoked) + towardsGun * (Params().smokeOffset * smokeSide_);
            // The time depends on the offset alone and not on where the ray end is: an offset of 2
            // at speed 4 always takes half a second.
            const float seconds = Params().smokeSpeed > 0.0f ? Params().smokeOffset / Params().smokeSpeed : 0.0f;
            StartSweep(beside, seconds);
            // Flipped for the next turn, so the ray swings from one side of the target to the
            // other while the smoke lasts.
            smokeSide_ = -smokeSide_;
            SetState(STATE_SWEEPING_SMOKE);
        }
        break;
    case STATE_SWEEPING_SMOKE:
        if (!gunEnabled_)
            break;
        RefreshTarget();
        sweep_.Advance(now);
        rayEnd_ = sweep_.current;
        PlaceRay();
        if (!sweep_.moving)
            SetState(STATE_WAITING);
        break;
    default: break;
    }
    // Runs in every state that is not a motion, waiting included; DealRayDamage itself returns
    // when no hit effect is there.
    if (gunEnabled_)
        DealRayDamage();
}

// Ends the gun for good and removes the mesh, but keeps position_, which is the centre of the
// waves. The first wave can come only after the start delay has passed.
void Boss::SwitchToPhaseTwo()
{
    phase_ = 2;
    SetState(STATE_SWEEPING);
    ReleaseGunEffects();
    gunEnabled_ = false;
    if (Entity* entity = entity_.Get())
        entity->DeleteMe();
    entity_.Set(nullptr);
    nextWaveTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(Params().bossSecondPhaseStartTime);
    gBattleEventLog.Record("boss phase 2");
}

void Boss::UpdatePhaseTwo()
{
    // Comes first, so the last needed tower also stops a wave that is under way. The flag keeps
    // the log line from being repeated in each step.
    if (destroyedTowers_ >= kTowersToDefeat) {
        if (!towersDown_) {
            towersDown_ = true;
            gBattleEventLog.Record("boss towers down");
        }
        return;
    }
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    const int64_t now = BattleClock::GameplayNow();
    const float radius = Params().bossSecondPhaseRadius;
    if (now > nextWaveTime_ && !waveRunning_) {
        waveEntries_.Clear();
        if (mission)
            mission->CollectTowerSpawnsInRadius(waveEntries_, position_, radius);
        if (waveEntries_.Count() > 0) {
            waveRunning_ = true;
            waveSoundPending_ = true;
            // Counted from the start of the wave. If the interval is shorter than the wave itself,
            // the next one begins as soon as this one has ended.
            nextWaveTime_ = now + BattleClock::Ticks(Params().bossSecondPhaseShootTime);
            waveStartTime_ = now;
            Matrix at = Matrix::ONE;
            // Scaled to the diameter of the wave: a radius of 50 gives 100.
            at.v[0] = at.v[0] * (2.0f * radius);
            at.v[1] = at.v[1] * (2.0f * radius);
            at.v[2] = at.v[2] * (2.0f * radius);
            at.v[3] = Vector(position_.x, 1.0f, position_.z, 1.0f);
            if (SFXEntity* wave = BattleEffects::CreateEffect(Params().bossSecondPhaseWaveSFX, nullptr, at)) {
                if (Params().bossSecondPhaseWaveSpeed > 0.0f)
                    wave->SetSpeedMultiplier(1.0f / Params().bossSecondPhaseWaveSpeed);
                BattleEffects::Keep(wave_, wave);
            }
            gBattleEventLog.Record("boss wave entries=%d", waveEntries_.Count());
        } else {
            // Nothing around to raise: look again in one second instead of searching in every
            // step.
            nextWaveTime_ = now + BattleClock::Ticks(1.0);
        }
    }
    if (!waveRunning_)
        return;
    const float waveSeconds = Params().bossSecondPhaseWaveSpeed;
    // The share of the radius reached so far. With 4 seconds and a radius of 50, after 1 second r
    // is 0.25 and the front stands at 12.5; an entry 20 away is raised once r passes 0.4. Without
    // a duration the whole radius is reached at once.
    const float r =
        waveSeconds > 0.0f ? std::min(1.0f, BattleClock::Seconds(now - waveStartTime_) / waveSeconds) : 1.0f;
    // Runs backwards because RemoveAt shifts the later entries down; those have been dealt with
    // already.
    for (int i = waveEntries_.Count() - 1; i >= 0; --i) {
        const TowerSpawnRecord& entry = waveEntries_[i];
        if (r < 1.0f && GroundDistance2(entry.position, position_) >= (r * radius) * (r * radius))
            continue;
        // The spawn is marked as used only once the tower exists. The entry is removed either way,
        // so each gets one try per wave, and a failed one can be collected again by a later wave.
        if (mission && mission->CanSpawnTower(entry.index) && gUnitFactory) {
            if (Tower* tower = gUnitFactory->CreateSpawnedTower(entry.towerType, 0.0f, entry)) {
                mission->MarkTowerSpawnUsed(entry.index, true);
                tower->SetSpawnIndex(entry.index);
                gBattleEventLog.Record("boss wave raises %s", entry.name.c_str());
                // One sound per wave, played with the first tower that is really raised.
                if (waveSoundPending_) {
                    waveSoundPending_ = false;
                    BattleEffects::PlaySound("SpawnTowers", wave_.Get());
                }
            }
        }
        waveEntries_.RemoveAt(i);
    }
    if (r >= 1.0f) {
        waveRunning_ = false;
        waveEntries_.Clear();
    }
}

// --- hiding and wrecks --------------------------------------------------------------------------------------

void Boss::SetHidden(bool hidden)
{
    // Covers mesh and wrecks, not the gun's effects. The choice is kept in visible_ so that a
    // checkpoint can bring it back.
    auto apply = [hidden](Entity* entity) {
        if (!entity)
            return;
        if (hidden)
            entity->Hide(true);
        else
            entity->Show(true);
    };
    apply(entity_.Get());
    for (SafePointer<Entity>& wreck : wrecks_)
        apply(wreck.Get());
    visible_ = !hidden;
}

// The count goes up even when no wreck mesh could be created: it decides when the fight ends, and
// that must not hang on a template.
void Boss::AddWreck(const Matrix& location)
{
    Entity* wreck = CreateMesh(Params().phase2DestroTemplate, location);
    if (wreck)
        wrecks_.Add(SafePointer<Entity>(wreck));
    ++destroyedTowers_;
    gBattleEventLog.Record("boss wreck %d", destroyedTowers_);
}

void Boss::OnLaserBossTowerDestroyed(Tower* tower)
{
    Matrix at = Matrix::ONE;
    // A tower without an entity leaves its wreck at the origin but is still counted.
    if (Entity* entity = tower ? tower->GetEntity() : nullptr)
        at = entity->GetGlobalLocationMatrix();
    AddWreck(at);
}

void Boss::RefreshAfterLoad()
{
    // Relies on phase_, so it must run after RestoreState.
    if (phase_ != 2)
        return;
    AnimationParams opened;
    opened.startTimeOffset = 100.0f;
    opened.autoFinishTime = 0.2f;
    opened.speedMultiplier = 1.0f;
    opened.overrideProgress = -1.0f;
    if (gUnitFactory)
        gUnitFactory->PlayLaserBossTowerAnimation("OPENING", &opened);
}

// --- checkpoint ---------------------------------------------------------------------------------------------

namespace {

#pragma pack(push, 4)
// Written to the checkpoint as raw bytes, so order and sizes are the file format. The packing
// matters: startTime sits at offset 52, and with 8-byte alignment it would move to 56 and the
// block would grow from 68 to 72 bytes.
struct MotionBlock {
    uint8_t moving;
    uint8_t padding[3];
    float current[4];
    float start[4];
    float destination[4];
    uint64_t startTime;
    float duration;
    uint32_t easing;
};
#pragma pack(pop)
static_assert(sizeof(MotionBlock) == 68);

void CopyOut(const Vector& v, float out[4])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

Vector CopyIn(const float in[4])
{
    return Vector(in[0], in[1], in[2], in[3]);
}

bool WriteVector(FileWriter& out, const Vector& v)
{
    float raw[4];
    CopyOut(v, raw);
    return out.Write(raw, sizeof(raw));
}

// Fails on a short read and on a non-finite x, y or z, so the caller can reject the whole
// checkpoint.
bool ReadVector(FileReader& in, Vector& v)
{
    float raw[4];
    if (!in.Read(raw, sizeof(raw)))
        return false;
    v = CopyIn(raw);
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Writes one byte for whether the effect exists, and its matrix only if it does.
bool WriteEffect(FileWriter& out, const SFXEntity* effect)
{
    const uint8_t present = effect ? 1 : 0;
    if (!out.WriteValue(present))
        return false;
    if (!effect)
        return true;
    const Matrix m = effect->GetGlobalLocationMatrix();
    return out.Write(&m, sizeof(m));
}

// A damaged checkpoint must not place anything at a non-finite place.
bool IsFinite(const Matrix& m)
{
    for (const Vector& row : m.v)
        if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z) || !std::isfinite(row.w))
            return false;
    return true;
}

bool ReadMatrix(FileReader& in, Matrix& m)
{
    return in.Read(&m, sizeof(m)) && IsFinite(m);
}

// The order of the tests matters: the matrix is read only after a valid flag of 1. With 0 nothing
// more is read and m stays as it was.
bool ReadEffect(FileReader& in, uint8_t& present, Matrix& m)
{
    return in.ReadValue(present) && present <= 1 && (!present || ReadMatrix(in, m));
}

// A stored wait as ticks, to the nearest tick: it saves again as the same
// seconds (truncating lost a tick on every save of a wait under a few ms).
int64_t RestoredTicks(float seconds)
{
    // Also right for negative waits, such as a wave that began before the save: llround goes to
    // the nearest tick on both sides of zero.
    return std::llround(double(seconds) * Time::TicksPerSecond());
}

}  // namespace

// Once a write fails, ok stays false and the later ones are skipped.
bool Boss::SaveState(FileWriter& out) const
{
    bool ok = out.WriteValue(uint32_t(phase_));
    if (phase_ == 1) {
        const Entity* entity = entity_.Get();
        Matrix m = Matrix::ONE;
        if (entity)
            m = entity->GetGlobalLocationMatrix();
        else
            m.v[3] = Vector(position_.x, position_.y, position_.z, 1.0f);
        ok = ok && out.Write(&m, sizeof(m));
    }
    ok = ok && out.WriteValue(uint32_t(boxes_.Count()));
    // Boxes are stored by name and looked up again on loading. One that has gone is stored as an
    // empty name, which the reader skips.
    for (const SafePointer<Entity>& box : boxes_)
        ok = ok && WriteCheckpointString(out, box.Get() ? box.Get()->GetName() : "");
    ok = ok && out.WriteValue(uint32_t(wrecks_.Count()));
    for (const SafePointer<Entity>& wreck : wrecks_) {
        const Entity* entity = wreck.Get();
        const Matrix m = entity ? entity->GetGlobalLocationMatrix() : Matrix::ONE;
        ok = ok && WriteCheckpointString(out, Params().phase2DestroTemplate.c_str()) && out.Write(&m, sizeof(m));
    }
    // Only the motion the state works with is stored. RestoreState applies the same rule to the
    // saved state to know which one to fill.
    const BossMotion& motion = (state_ == STATE_SWEEPING || state_ == STATE_SWEEPING_SMOKE) ? sweep_ : motion_;
    MotionBlock block{};
    block.moving = motion.moving ? 1 : 0;
    CopyOut(motion.current, block.current);
    CopyOut(motion.start, block.start);
    CopyOut(motion.destination, block.destination);
    // An absolute clock value, unlike the wave times below. A restored motion therefore goes on at
    // the right point only if the gameplay clock is back at its saved time.
    block.startTime = uint64_t(motion.startTime);
    block.duration = motion.duration;
    block.easing = motion.easing;
    ok = ok && out.Write(&block, sizeof(block));
    ok = ok && out.WriteValue(uint32_t(state_)) && out.WriteValue(uint32_t(activeBox_)) &&
         out.WriteValue(uint32_t(destroyedTowers_)) && out.WriteValue(smokeSide_) &&
         out.WriteValue(uint8_t(gunEnabled_ ? 1 : 0));
    ok = ok && WriteVector(out, position_) && WriteVector(out, gunPosition_) && WriteVector(out, rayEnd_);
    ok = ok && out.WriteValue(uint8_t(firstMotionPending_ ? 1 : 0)) && out.WriteValue(uint8_t(visible_ ? 1 : 0));
    ok = ok && WriteEffect(out, ray_.Get()) && WriteEffect(out, hit_.Get()) && WriteEffect(out, gun_.Get());
    const int64_t now = BattleClock::GameplayNow();
    // Stored as seconds from now, negative for a moment that has passed, so they do not depend on
    // the clock's value at loading.
    ok = ok && out.WriteValue(BattleClock::Seconds(nextWaveTime_ - now)) &&
         out.WriteValue(BattleClock::Seconds(waveStartTime_ - now));
    return ok;
}

// Reads and checks everything into locals first and changes the boss only afterwards, so a failed
// read returns false with the boss as it was.
bool Boss::RestoreState(FileReader& in)
{
    uint32_t phase = 0;
    if (!in.ReadValue(phase) || (phase != 1 && phase != 2))
        return false;
    Matrix placed = Matrix::ONE;
    if (phase == 1 && !ReadMatrix(in, placed))
        return false;
    uint32_t count = 0;
    if (!ReadCheckpointCount(in, 4, count))
        return false;
    DynArray<SafePointer<Entity>> boxes;
    for (uint32_t i = 0; i < count; ++i) {
        NameString name;
        if (!ReadCheckpointString(in, name))
            return false;
        if (Entity* box = name.IsEmpty() ? nullptr : gEntityManager.FindEntityByName(name.c_str()))
            boxes.Add(SafePointer<Entity>(box));
    }
    if (!ReadCheckpointCount(in, 4 + sizeof(Matrix), count))
        return false;
    DynArray<Matrix> wrecks;
    for (uint32_t i = 0; i < count; ++i) {
        NameString name;
        Matrix m;
        // The stored name has to be read to reach the matrix behind it, but wrecks are created
        // from the template in the current parameters.
        if (!ReadCheckpointString(in, name) || !ReadMatrix(in, m))
            return false;
        wrecks.Add(m);
    }
    MotionBlock block{};
    uint32_t state = 0, activeBox = 0, destroyed = 0;
    float smokeSide = 1.0f;
    uint8_t gun = 0, firstMotion = 0, visible = 1;
    Vector position, gunPosition, rayEnd;
    // The limits protect later use: the state has to be one the switch knows, the box index 0 or
    // 1, and the easing 1 to 3. A motion never started passes too, as its easing defaults to 1.
    if (!in.Read(&block, sizeof(block)) || !in.ReadValue(state) || state > STATE_SWEEPING_SMOKE ||
        !in.ReadValue(activeBox) || activeBox > 1 || !in.ReadValue(destroyed) || !in.ReadValue(smokeSide) ||
        !in.ReadValue(gun) || !ReadVector(in, position) || !ReadVector(in, gunPosition) || !ReadVector(in, rayEnd) ||
        !in.ReadValue(firstMotion) || !in.ReadValue(visible) || block.easing < 1 || block.easing > 3)
        return false;
    uint8_t present[3] = {0, 0, 0};
    Matrix effects[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadEffect(in, present[i], effects[i]))
            return false;
    float toNextWave = 0.0f, toWaveStart = 0.0f;
    // These tests must come before RestoredTicks, since rounding a non-finite value has no defined
    // result. The negated comparison on the duration rejects NaN along with negative values.
    if (!in.ReadValue(toNextWave) || !in.ReadValue(toWaveStart) || !std::isfinite(toNextWave) ||
        !std::isfinite(toWaveStart) || !std::isfinite(smokeSide) || !(block.duration >= 0.0f) ||
        std::fabs(toNextWave) > 1e6f || std::fabs(toWaveStart) > 1e6f)
        return false;
    for (const float* v : {block.current, block.start, block.destination})
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(v[i]))
                return false;

    phase_ = int(phase);
    if (phase_ == 1) {
        if (MeshEntity* entity = entity_.Get())
            entity->SetGlobalLocationMatrix(placed);
    } else if (Entity* entity = entity_.Get()) {
        // The constructor creates the mesh of phase 1 in any case, so a boss restored into phase 2
        // has to drop it here.
        entity->DeleteMe();
        entity_.Set(nullptr);
    }
    boxes_ = boxes;
    // Wrecks are added to the list without clearing it, so the boss is expected to have none yet.
    // AddWreck is not used because it would count towers, and that number comes from the
    // checkpoint.
    for (const Matrix& m : wrecks)
        if (Entity* wreck = CreateMesh(Params().phase2DestroTemplate, m))
            wrecks_.Add(SafePointer<Entity>(wreck));
    BossMotion& motion = (state == STATE_SWEEPING || state == STATE_SWEEPING_SMOKE) ? sweep_ : motion_;
    motion.moving = block.moving != 0;
    motion.current = CopyIn(block.current);
    motion.start = CopyIn(block.start);
    motion.destination = CopyIn(block.destination);
    motion.startTime = int64_t(block.startTime);
    motion.duration = block.duration;
    motion.easing = block.easing;
    // Set directly and not through SetState, so loading writes no state line to the log.
    state_ = int(state);
    activeBox_ = int(activeBox);
    destroyedTowers_ = int(destroyed);
    // Only the sign matters: the value multiplies the smoke offset and has to be exactly 1 or -1.
    smokeSide_ = smokeSide < 0.0f ? -1.0f : 1.0f;
    gunEnabled_ = gun != 0;
    position_ = position;
    gunPosition_ = gunPosition;
    rayEnd_ = rayEnd;
    firstMotionPending_ = firstMotion != 0;
    // Has to follow the creation of the wrecks, so that a hidden boss hides them as well.
    SetHidden(visible == 0);
    ReleaseGunEffects();
    // Ray, hit, gun: the order in which SaveState writes the effects. Changing one list without
    // the other would restore effects from the wrong templates.
    const NameString* names[3] = {&Params().raySfx, &Params().hitSfx, &Params().gunSfx};
    SafePointer<SFXEntity>* slots[3] = {&ray_, &hit_, &gun_};
    for (int i = 0; i < 3; ++i)
        if (present[i])
            slots[i]->Set(BattleEffects::CreateEffect(*names[i], nullptr, effects[i]));
    // The loop sound is attached to the hit effect and is not stored, so it is started again
    // whenever that effect is back.
    if (hit_.Get())
        raySound_ = BattleEffects::PlaySound("BossRayLoop", hit_.Get(), 0, 0.0f, 1.0f);
    const int64_t now = BattleClock::GameplayNow();
    nextWaveTime_ = now + RestoredTicks(toNextWave);
    waveStartTime_ = now + RestoredTicks(toWaveStart);
    return true;
}
