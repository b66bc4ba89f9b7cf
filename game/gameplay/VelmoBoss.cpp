/*
 * Runs the final boss as a state machine laid over an ordinary Tower. Update is the step: it looks
 * for a target, turns body and heart together, charges, and lands a body shot as area damage.
 * RequestMortarShot queues target points that wait for an idle or tracking step, then charge and
 * leave as a volley, whose shells are followed by id until OnShotLanded or CancelMortarShot ends
 * it. A respawn wave runs beside the states, removing and creating towers as its front moves
 * outward. Once HP is gone UpdateDying takes over, IsReadyToDie holds the death back until the
 * body is level, and Die leaves the closing effect behind.
 */
#include "game/gameplay/VelmoBoss.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/FinalBossAssets.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/MortarProjectile.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "core/base/Check.h"
#include "core/base/GameConsole.h"
#include "core/math/RandomGenerator.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

VelmoBoss* gInstance = nullptr;
// Id of the next shell. Neither Create nor Destroy resets it, so ids of an earlier boss are not
// given out again.
int gShotIdCounter = 0;
// Kept outside the instance because the effect has to outlive the boss that started it; the next
// Create deletes it.
SafePointer<SFXEntity> gDeathEffect;

struct StateLook {
    Vector colour;
    float seconds;
};

// Indexed by state number in SetState, which reads it for states from 0 up to but not including
// STATE_DYING. A new state before STATE_DYING needs its own row at the same place.
const StateLook kLooks[] = {
    {Vector(0, 0, 1, 1), 2.0f},    {Vector(1, 0.5f, 0, 1), 2.0f}, {Vector(1, 0, 0, 1), 2.0f},
    {Vector(1, 0.5f, 0, 1), 0.5f}, {Vector(0, 1, 0, 1), 2.0f},    {Vector(1, 0.5f, 0, 1), 0.5f},
};

// Leaves height out, so the wave front reaches a marker on a hill at the same moment as one on
// flat ground.
float GroundDistance(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

float Distance3(const Vector& a, const Vector& b)
{
    Vector d = a - b;
    // Clears w so that a difference between points and directions cannot add to the length.
    d.w = 0.0f;
    return std::sqrt(d.Length2());
}

// A missing unit or entity yields the world origin, not a failure, so callers that care must check
// before asking.
Vector EntityPosition(const GameEntity* unit)
{
    const Entity* entity = unit ? unit->GetEntity() : nullptr;
    return entity ? entity->GetGlobalPosition() : Vector(0, 0, 0, 1);
}

}  // namespace

// With a boss already alive the tower argument is ignored and the existing one is returned; with
// none alive and a null tower the result is null. The instance stays owned here and is freed by
// Destroy.
VelmoBoss* VelmoBoss::Create(Tower* tower)
{
    if (!gInstance && tower)
        gInstance = new VelmoBoss(tower);
    if (SFXEntity* death = gDeathEffect.Get())
        death->DeleteMe();
    gDeathEffect.Set(nullptr);
    return gInstance;
}

void VelmoBoss::Destroy()
{
    delete gInstance;
    gInstance = nullptr;
}

VelmoBoss* VelmoBoss::GetInstance()
{
    return gInstance;
}

// Peeks at the counter without using the id up; FireVolley is what advances it.
int VelmoBoss::GetNextShotId()
{
    return gShotIdCounter;
}

// position_ first holds the body's real height, which the heart and effects are placed by, and is
// flattened to y = 0 at the end. Moving that step up would drop them to the ground.
VelmoBoss::VelmoBoss(Tower* tower) : tower_(tower)
{
    MeshEntity* body = tower->GetMeshEntity();
    if (body)
        position_ = body->GetGlobalPosition();
    if (BattleEffects::TemplateExists(FinalBossAssets::kHeart)) {
        Entity* created = gEntityManager.CreateEntityInGame(FinalBossAssets::kHeart, body, Matrix::ONE);
        // The cast below is valid for mesh kinds alone, so an entity of another kind is deleted
        // again and the boss goes on without a heart.
        if (created && EntityTypeHierarchy::IsKindOf(created->GetType(), ENTITY_MESH)) {
            auto* heart = static_cast<MeshEntity*>(created);
            heart->SetGlobalPosition(position_);
            heart_.Set(heart);
            // Both barrel indices must be known before SetUpHeartAim, which gives up when
            // heartBarrel_ is negative. Without a heart bodyBarrel_ is not looked up here.
            bodyBarrel_ = body ? body->GetHierarchySubobjectIndex("LUFA") : -1;
            heartBarrel_ = heart->GetHierarchySubobjectIndex("LUFA");
            SetUpHeartAim(heart);
            // On the body's root bone, so it rides on the tower but turns
            // by its own aim.
            if (body)
                body->MountEntityToSubobject(0, heart, Matrix::ONE, 0);
            AnimationParams beat;
            beat.flags = 1;
            beat.attackTime = 0.2f;
            beat.autoFinishTime = 0.2f;
            beat.speedMultiplier = 1.0f;
            beat.overrideProgress = -1.0f;
            heart->StartAnimation("root", "boss_heart_neutral", &beat);
        } else if (created) {
            created->DeleteMe();
        }
    }
    if (SFXEntity* glow = BattleEffects::CreateEffect(FinalBossAssets::kHeartGlow, body)) {
        glow->SetGlobalPosition(position_);
        // Keeps the effect when it stops, since the boss holds on to it until Die or the
        // destructor releases it.
        glow->SetDeleteAtStop(false);
        heartGlow_.Set(glow);
    }
    if (SFXEntity* barrel = BattleEffects::CreateEffect(FinalBossAssets::kBarrel, body)) {
        barrel->SetDeleteAtStop(false);
        if (body && bodyBarrel_ >= 0)
            body->MountEntityToSubobject(bodyBarrel_, barrel, Matrix::ONE, 0);
        else
            barrel->SetGlobalPosition(position_);
        barrelEffect_.Set(barrel);
    }
    position_.y = 0.0f;
    position_.w = 1.0f;
    colourStart_ = BattleClock::GameplayNow();
    colourEnd_ = colourStart_ + BattleClock::Ticks(2.0);
    colourActive_ = true;
    state_ = STATE_IDLE;
    gBattleEventLog.Record("finalboss awakes %s at=%s heart=%s", tower->GetLogName(),
                           BattleEventLog::FormatPosition(position_).c_str(), heartAim_.Get() ? "aims" : "none");
}

// Puts a procedural aim in place of the heart's own rotation animations, which are stopped first
// so they do not compete for the same bones. On a missing bone heartAim_ stays unset, and Aim then
// turns neither heart nor body.
void VelmoBoss::SetUpHeartAim(MeshEntity* heart)
{
    heart->StopAllAnimations("Roto", 0.0f);
    heart->StopAllAnimations("Roto2", 0.0f);
    const int root = heart->GetHierarchySubobjectIndex("ROOT");
    if (root < 0 || heartBarrel_ < 0)
        return;
    ProceduralTargetingAnimation* aim = heart->StartProceduralTargetingAnimation("Roto", ANIMFLAG_GAMEPLAYTIME);
    if (!aim)
        return;
    // The tower gun's speed is used on both axes so the heart keeps pace with the body.
    const float speed = tower_->GetGunRotSpeed();
    aim->SetRotationSpeed(speed, speed);
    aim->SetRotationVector(Vector(0, 0, 0, 0), false);
    aim->EnableAxis(true, true);
    // The offset is the barrel's height above the root: with the barrel at y = 5 and the root at y
    // = 2 it is 3.
    aim->SetPitchOffset(heart->GetLocalHierarchyPosition(heartBarrel_).v[3].y -
                        heart->GetLocalHierarchyPosition(root).v[3].y);
    heartAim_.Set(aim);
}

VelmoBoss::~VelmoBoss()
{
    if (MeshEntity* heart = heart_.Get())
        heart->DeleteMe();
    BattleEffects::BreakAndRelease(heartGlow_);
    BattleEffects::BreakAndRelease(barrelEffect_);
}

// --- states -------------------------------------------------------------------------------------------------

void VelmoBoss::SetState(int state)
{
    // Each change of state goes through here, save the one to STATE_DYING, which UpdateDying
    // writes directly. The order is colour fade, old deadline, state_, then the entry work of the
    // new state.
    const int64_t now = BattleClock::GameplayNow();
    if (state >= 0 && state < STATE_DYING) {
        // A finished fade starts the next one from the colour it reached; a fade still under way
        // keeps its old starting colour.
        fromColour_ = colourActive_ ? fromColour_ : toColour_;
        toColour_ = kLooks[state].colour;
        colourStart_ = now;
        colourEnd_ = now + BattleClock::Ticks(kLooks[state].seconds);
        colourActive_ = true;
    }
    // Has to come before the switch, which sets the new deadline; done afterwards it would wipe
    // the one just set.
    if (state_ == STATE_CHARGING || state_ == STATE_FIRING || state_ == STATE_MORTAR_CHARGING)
        deadline_ = 0;
    state_ = state;
    gBattleEventLog.Record("finalboss state %d", state);
    MeshEntity* body = tower_ ? tower_->GetMeshEntity() : nullptr;
    switch (state) {
    case STATE_IDLE:
        // Back to idle: no earlier volley's ids hold a later one.
        recordedIds_.Clear();
        break;
    case STATE_CHARGING:
        deadline_ = now + BattleClock::Ticks(kChargeSeconds);
        if (body)
            body->StartAnimation("root", "boss_body_shoot", nullptr);
        break;
    case STATE_FIRING:
        deadline_ = now + BattleClock::Ticks(kShotSeconds);
        if (SFXEntity* shot = BattleEffects::CreateEffect(FinalBossAssets::kShot, body)) {
            shot->SetDeleteAtStop(true);
            if (Entity* at = tower_->GetEntity())
                shot->SetGlobalPosition(at->GetGlobalPosition());
            // Held on to because FireBodyShot later plays the shockwave sound on this effect.
            BattleEffects::Keep(shotEffect_, shot);
            BattleEffects::PlaySound("Boss_shot", shot, 0, 0.0f, 1.0f);
        }
        break;
    case STATE_MORTAR_CHARGING: deadline_ = now + BattleClock::Ticks(kMortarChargeSeconds); break;
    case STATE_MORTAR_FLYING: FireVolley(true); break;
    default: break;
    }
}

// Turns every queued target into one shell with its own id and empties the queue. With the counter
// at 7 and three targets the shells get 7, 8 and 9, volleyId_ is 7 and the counter ends at 10.
// When record is false the ids stay out of recordedIds_, so no state waits for those shells.
void VelmoBoss::FireVolley(bool record)
{
    if (queuedTargets_.Count() == 0)
        return;
    volleyId_ = gShotIdCounter;
    gBattleEventLog.Record("finalboss volley id=%d shells=%d", volleyId_, queuedTargets_.Count());
    Vector launch = position_;
    launch.w = 1.0f;
    for (const Vector& target : queuedTargets_) {
        // The id is used up and recorded even when there is no factory to launch a shell.
        const int id = gShotIdCounter++;
        if (gUnitFactory) {
            auto* shell = new MortarProjectile(launch, target, tower_, id);
            gUnitFactory->AddShot(SHOTLIST_BOSS_PROJECTILES, shell);
            BattleEffects::PlaySound("HackerShot", shell->GetEffect());
        }
        if (record)
            recordedIds_.Add(id);
    }
    queuedTargets_.Clear();
}

// --- targets and aim ----------------------------------------------------------------------------------------

GameEntity* VelmoBoss::FindTarget(float range) const
{
    // Decoys come before the squad, and the farthest one wins. The box is unbounded in practice
    // along y, and the distance here ranks decoys without filtering them.
    if (gUnitFactory) {
        const Vector reach(range, 1.0e6f, range, 0.0f);
        DynArray<GameEntity*> found;
        gUnitFactory->QueryEntitiesInBox(BoundingBox4(position_ - reach, position_ + reach), found, GAMEENTITY_UNIT);
        GameEntity* decoy = nullptr;
        // Starts below zero so that a decoy standing exactly at position_ can still be chosen.
        float farthest = -1.0f;
        for (GameEntity* candidate : found) {
            if (candidate->GetType() != UNIT_DECOY || candidate->IsDestroyed())
                continue;
            const float d = Distance3(EntityPosition(candidate), position_);
            if (d > farthest) {
                farthest = d;
                decoy = candidate;
            }
        }
        if (decoy)
            return decoy;
    }
    BattleSquad* squad = GetBattleSquad();
    if (!squad)
        return nullptr;
    GameEntity* firstCounting = nullptr;
    for (int i = 0; i < squad->GetUnitCount(); ++i) {
        GameEntity* unit = squad->GetUnit(i);
        if (!unit || !unit->GetEntity() || Distance3(EntityPosition(unit), position_) > range)
            continue;
        // Unit 0 is taken even in smoke; later units must be clear of it. If unit 0 is out of
        // range, 1 is in smoke and 2 is clear, the answer is 2; if 2 is in smoke as well, it is 1,
        // the first one in range.
        if (i == 0 || !unit->IsInSmoke())
            return unit;
        if (!firstCounting)
            firstCounting = unit;
    }
    return firstCounting;
}

Vector VelmoBoss::AimPoint(GameEntity* target) const
{
    Vector point = EntityPosition(target);
    // Smoke does not hide a target, it shifts the aim by scatter_. UpdateScatter holds that offset
    // for a while, so the point does not jitter from step to step.
    if (target && target->IsInSmoke())
        point = point + scatter_;
    point.w = 1.0f;
    return point;
}

void VelmoBoss::Aim(GameEntity* target)
{
    target_.Set(target);
    if (!target || !tower_)
        return;
    // The body and the heart turn together; without either neither does.
    ProceduralTargetingAnimation* body = tower_->GetMainGun();
    ProceduralTargetingAnimation* heart = heartAim_.Get();
    if (!body || !heart)
        return;
    const Vector point = AimPoint(target);
    body->SetTargetPoint(point, true);
    heart->SetTargetPoint(point, true);
}

// Compares directions on the ground plane, so pitch plays no part. Where the question cannot be
// answered (no body, barrel or target, or a zero direction) it says true, because a false would
// hold the charge in Update for good.
bool VelmoBoss::BodyPointsAt(GameEntity* target) const
{
    MeshEntity* body = tower_ ? tower_->GetMeshEntity() : nullptr;
    const int barrel = tower_ ? tower_->GetGunNode() : -1;
    if (!body || barrel < 0 || !target)
        return true;
    const Matrix at = body->GetGlobalHierarchyPosition(barrel);
    Vector forward = at.v[2];
    forward.y = 0.0f;
    forward.w = 0.0f;
    Vector towards = AimPoint(target) - at.v[3];
    towards.y = 0.0f;
    towards.w = 0.0f;
    if (forward.Length2() <= 0.0f || towards.Length2() <= 0.0f)
        return true;
    forward.Normalize();
    towards.Normalize();
    // A cosine of 0.998 allows about 3.6 degrees to either side.
    return forward.Dot3(towards) > 0.998f;
}

// Looks for the target afresh at the moment of impact, so the hit lands where the target is now
// and not where it stood when the charge began. The damage is dealt even if no impact effect could
// be made.
void VelmoBoss::FireBodyShot()
{
    GameEntity* target = FindTarget(kNearRange);
    Vector impact;
    if (target) {
        impact = AimPoint(target);
    } else {
        float yaw = 0.0f;
        if (ProceduralTargetingAnimation* body = tower_ ? tower_->GetMainGun() : nullptr)
            yaw = body->GetRotationVector().y;
        // With yaw 0 the impact lies at -kNearRange along z; with yaw 90 the sine is -1, which
        // puts it at +kNearRange along x.
        const float radians = -yaw * float(M_PI) / 180.0f;
        // (0, 0, -80) turned about Y by -yaw.
        impact = position_ + Vector(-kNearRange * std::sin(radians), 0.0f, -kNearRange * std::cos(radians), 0.0f);
        impact.w = 1.0f;
    }
    Matrix at = Matrix::ONE;
    at.v[3] = impact;
    if (BattleEffects::CreateEffect(FinalBossAssets::kImpact, nullptr, at))
        BattleEffects::PlaySound("Boss_shot_shockwave", shotEffect_.Get(), 0, 0.5f, 1.0f);
    gBattleEventLog.Record("finalboss shot at=%s", BattleEventLog::FormatPosition(impact).c_str());
    if (tower_)
        tower_->DealAreaDamage(tower_->GetAreaDamageRadius(), impact);
}

// --- the step -----------------------------------------------------------------------------------------------

int VelmoBoss::Update()
{
    if (!tower_)
        return 1;
    // Comes before all other work: during death the colour, the scatter and a running respawn wave
    // no longer advance. Testing the state too keeps the boss dying even if its HP rises again.
    if (tower_->GetHP() <= 0.0f || state_ == STATE_DYING)
        return UpdateDying();
    UpdateColour();
    UpdateRespawnWave();
    UpdateScatter();
    const int64_t now = BattleClock::GameplayNow();
    switch (state_) {
    case STATE_IDLE:
        // Requests are picked up here and while tracking. One made during a body shot's charge
        // waits until that shot has landed and tracking has resumed.
        if (mortarPending_) {
            mortarPending_ = false;
            SetState(STATE_MORTAR_CHARGING);
        } else if (GameEntity* far = FindTarget(kFarRange)) {
            target_.Set(far);
            SetState(STATE_TRACKING);
        }
        break;
    case STATE_TRACKING:
        if (mortarPending_) {
            mortarPending_ = false;
            SetState(STATE_MORTAR_CHARGING);
            break;
        }
        if (GameEntity* near = FindTarget(kNearRange)) {
            Aim(near);
            SetState(STATE_CHARGING);
        }
        if (GameEntity* far = FindTarget(kFarRange))
            Aim(far);
        else
            SetState(STATE_IDLE);
        break;
    case STATE_CHARGING: {
        GameEntity* near = FindTarget(kNearRange);
        if (near)
            Aim(near);
        MeshEntity* heart = heart_.Get();
        if (now <= deadline_) {
            // The bracket is the time already spent charging, so the beat starts at normal speed
            // and gains 2 per second: half a second in it runs at 2.0.
            if (heart)
                heart->SetAnimationSpeedMultiplier(
                    "root", 0, 1.0f + 2.0f * (kChargeSeconds - BattleClock::Seconds(deadline_ - now)));
            break;
        }
        // The shot waits until the body points at its target.
        if (near && !BodyPointsAt(near))
            break;
        // Brings the beat back to normal before the shot. This is also reached with no near target
        // left, in which case FireBodyShot falls back on the body's yaw.
        if (heart)
            heart->SetAnimationSpeedMultiplier("root", 0, 1.0f);
        SetState(STATE_FIRING);
        break;
    }
    case STATE_FIRING:
        if (GameEntity* near = FindTarget(kNearRange))
            Aim(near);
        if (now > deadline_) {
            FireBodyShot();
            SetState(STATE_TRACKING);
        }
        break;
    case STATE_MORTAR_CHARGING:
        if (now > deadline_)
            SetState(STATE_MORTAR_FLYING);
        // SetState above may have changed state_, so aiming starts in the very step the volley
        // leaves. The shells do not depend on it: they fly from position_ to their queued points.
        if (state_ == STATE_MORTAR_FLYING)
            if (GameEntity* far = FindTarget(kFarRange))
                Aim(far);
        break;
    case STATE_MORTAR_FLYING:
        // Nothing in this step ends the state; OnShotLanded does when the last recorded id is
        // gone, or CancelMortarShot.
        if (GameEntity* far = FindTarget(kFarRange))
            Aim(far);
        break;
    default: break;
    }
    return 1;
}

void VelmoBoss::UpdateColour()
{
    if (!colourActive_)
        return;
    const int64_t now = BattleClock::GameplayNow();
    // The second test also guards the division below against a fade of zero length.
    if (now > colourEnd_ || colourEnd_ <= colourStart_) {
        fromColour_ = toColour_;
        colour_ = toColour_;
        colourActive_ = false;
    } else {
        // Runs from 0 to 1: in a fade of 2 seconds with 0.5 left it is 0.75. Subtracting the ticks
        // as integers before converting keeps their precision.
        const float p = 1.0f - float(double(colourEnd_ - now) / double(colourEnd_ - colourStart_));
        colour_ = fromColour_ + (toColour_ - fromColour_) * p;
    }
    if (SFXEntity* glow = heartGlow_.Get())
        glow->SetElementLocalColor("KULA", colour_);
}

void VelmoBoss::UpdateScatter()
{
    const int64_t now = BattleClock::GameplayNow();
    if (now <= nextScatter_)
        return;
    const Vector u = gRandomGenerator.DrawFloat4();
    // Subtracting 0.5 lets the offset point either way on both axes. Draws of 0.8 and 0.1 give
    // (0.3, -0.4) of length 0.5, scaled to kScatter times (0.6, -0.8): the direction varies, the
    // distance does not. A zero offset cannot be scaled, hence the fixed one along x.
    Vector offset(u.x - 0.5f, 0.0f, u.z - 0.5f, 0.0f);
    const float length = std::sqrt(offset.Length2());
    scatter_ = length > 0.0f ? offset * (kScatter / length) : Vector(kScatter, 0, 0, 0);
    nextScatter_ = now + BattleClock::Ticks(kScatterSeconds);
}

// --- death --------------------------------------------------------------------------------------------------

int VelmoBoss::UpdateDying()
{
    // Runs once, on the first dying step. It sets the state without SetState, so the colour fade
    // is left as it was.
    if (state_ != STATE_DYING) {
        state_ = STATE_DYING;
        gBattleEventLog.Record("finalboss state %d", state_);
        if (ProceduralTargetingAnimation* body = tower_->GetMainGun()) {
            Vector point;
            if (body->GetTargetPoint(point)) {
                // Lowers the aim point to the tower's own height, which brings the barrel towards
                // level; IsReadyToDie waits for that.
                if (Entity* entity = tower_->GetEntity())
                    point.y = entity->GetGlobalPosition().y;
                body->SetTargetPoint(point, true);
            }
        }
        if (MeshEntity* mesh = tower_->GetMeshEntity())
            mesh->SetAnimationSpeedMultiplier("root", 0, 2.0f);
        // Measured on GameNow, unlike the state deadlines, which use GameplayNow. IsReadyToDie has
        // to read the same clock.
        dyingDeadline_ = BattleClock::GameNow() + BattleClock::Ticks(kDyingSeconds);
    }
    // The tower stays at 0 HP; its damage code asks IsReadyToDie.
    return tower_->ChangeHP(-100.0f, 0.0f, 0.0f, true, true, nullptr, false, true);
}

// Says no until dyingDeadline_ has passed, then asks for a level body for up to kLevelPatience
// seconds, then says yes regardless.
bool VelmoBoss::IsReadyToDie() const
{
    if (state_ != STATE_DYING)
        return false;
    const int64_t now = BattleClock::GameNow();
    if (now <= dyingDeadline_)
        return false;
    // A body whose aim does not level (no aim, or one that is not turned)
    // dies after a while all the same.
    if (now > dyingDeadline_ + BattleClock::Ticks(kLevelPatience))
        return true;
    ProceduralTargetingAnimation* body = tower_ ? tower_->GetMainGun() : nullptr;
    if (!body)
        return true;
    const float pitch = body->GetRotationVector().x * float(M_PI) / 180.0f;
    // The sine makes a pitch of 360 degrees count as level just like 0. The limit of 0.01 is a
    // little under 0.6 degrees.
    const float y = std::sin(pitch);
    return y > -0.01f && y < 0.01f;
}

void VelmoBoss::Die()
{
    gBattleEventLog.Record("finalboss dies");
    BattleEffects::BreakAndRelease(heartGlow_);
    BattleEffects::BreakAndRelease(barrelEffect_);
    if (MeshEntity* heart = heart_.Get())
        heart->DeleteMe();
    // Cleared so that the destructor finds no heart to delete a second time.
    heart_.Set(nullptr);
    Matrix at = Matrix::ONE;
    if (Entity* body = tower_ ? tower_->GetEntity() : nullptr)
        at = body->GetGlobalLocationMatrix();
    if (SFXEntity* death = BattleEffects::CreateEffect(FinalBossAssets::kDeath, nullptr, at)) {
        death->SetDeleteAtStop(false);
        // Handed to the file-level pointer, as the instance may be destroyed while the effect
        // still plays.
        gDeathEffect.Set(death);
    }
}

// --- mortar -------------------------------------------------------------------------------------------------

int VelmoBoss::RequestMortarShot(const DynArray<Vector>& targets, bool instant)
{
    // One request can wait at a time; a second gets -1 and leaves the queued targets untouched.
    // IsShotDone treats -1 as done, so a caller polling it does not hang.
    if (mortarPending_) {
        gConsole.PrintWarningf(CHANNEL_GAME, "VelmoBoss: mortar shot is already requested! Skipping new request...");
        return -1;
    }
    mortarPending_ = !instant;
    queuedTargets_ = targets;
    // Read before firing, because FireVolley advances the counter. The caller gets the id of the
    // first shell and can use it for the whole volley.
    const int id = gShotIdCounter;
    volleyId_ = id;
    if (instant)
        FireVolley(false);
    return id;
}

bool VelmoBoss::IsShotDone(int shotId) const
{
    // For a volley of 7, 8 and 9, id 7 stands for all of it and stays undone until the last shell
    // is down, even if shell 7 landed first. Id 8 is done as soon as it leaves recordedIds_.
    if (shotId < 0)
        return true;
    // The volley asked for is not done while it waits, charges or has
    // shells in the air; its ids run from its first for each shell.
    if (shotId == volleyId_ &&
        (mortarPending_ || state_ == STATE_MORTAR_CHARGING || (state_ == STATE_MORTAR_FLYING && recordedIds_.Count())))
        return false;
    return std::find(recordedIds_.begin(), recordedIds_.end(), shotId) == recordedIds_.end();
}

// Ends the whole mortar action, not a single shell: going idle clears all recorded ids, and the
// waiting request and its targets are dropped whatever id is passed.
void VelmoBoss::CancelMortarShot(int shotId)
{
    if (state_ == STATE_MORTAR_CHARGING || state_ == STATE_MORTAR_FLYING) {
        for (int i = recordedIds_.Count() - 1; i >= 0; --i)
            if (recordedIds_[i] == shotId)
                recordedIds_.RemoveAt(i);
        SetState(STATE_IDLE);
    }
    mortarPending_ = false;
    queuedTargets_.Clear();
}

void VelmoBoss::OnShotLanded(int shotId)
{
    // Landings outside the flying state change nothing, so late shells of a cancelled volley
    // cannot disturb what the boss does now.
    if (state_ != STATE_MORTAR_FLYING)
        return;
    for (int i = recordedIds_.Count() - 1; i >= 0; --i)
        if (recordedIds_[i] == shotId)
            recordedIds_.RemoveAt(i);
    if (recordedIds_.Count() == 0) {
        gBattleEventLog.Record("finalboss volley done id=%d", volleyId_);
        SetState(STATE_IDLE);
    }
}

// --- respawn wave -------------------------------------------------------------------------------------------

namespace {

// Gathers the set's members into list; the farthest member's distance from
// position raises radius.
bool GatherWaveSet(const char* label, const char* name, const Vector& position, DynArray<SafePointer<Entity>>& list,
                   float& radius)
{
    // A missing name, an unknown set and an empty set each give a warning and false, leaving list
    // and radius as they were. Since radius is raised and not set, two calls in a row leave the
    // larger distance of both sets.
    if (!name || !name[0]) {
        gConsole.PrintWarningf(CHANNEL_GAME, "VelmoBoss: respawn wave %sSet is not defined.", label);
        return false;
    }
    EntitySet* set = gEntityManager.FindEntitySet(name);
    if (!set) {
        gConsole.PrintWarningf(CHANNEL_GAME,
                               "VelmoBoss: respawn wave %sSet (%s) is not defined (Entity Manager returned NULL).",
                               label, name);
        return false;
    }
    if (set->GetMemberCount() == 0) {
        gConsole.PrintWarningf(CHANNEL_GAME, "VelmoBoss: respawn wave %sSet is defined (%s), but is empty...", label,
                               name);
        return false;
    }
    bool any = false;
    for (int i = 0; i < set->GetMemberCount(); ++i) {
        Entity* member = set->GetMember(i);
        if (!member)
            continue;
        list.Add(SafePointer<Entity>(member));
        radius = std::max(radius, Distance3(member->GetGlobalPosition(), position));
        any = true;
    }
    return any;
}

// The entity must not be null, since a slot whose entity is gone would match it; the caller checks
// first.
bool Holds(const DynArray<SafePointer<Entity>>& list, const Entity* entity)
{
    for (const SafePointer<Entity>& slot : list)
        if (slot.Get() == entity)
            return true;
    return false;
}

// Also drops slots whose entity no longer exists. Going backwards keeps the remaining indices
// valid after a removal.
void RemoveMember(DynArray<SafePointer<Entity>>& list, const Entity* entity)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i].Get() == entity || !list[i].Get())
            list.RemoveAt(i);
}

// The mission's spawn record of the marker (by its name), or -1.
int FindSpawnRecord(BattleMission* mission, const Entity* marker, TowerSpawnRecord& out)
{
    // A match needs both the marker's name and a place within 1 unit of it. The value returned is
    // the record's own index in the mission, not its place in the gathered list; on -1 out is left
    // untouched.
    if (!mission || !marker || !marker->GetName())
        return -1;
    DynArray<TowerSpawnRecord> records;
    mission->CollectTowerSpawnsInRadius(records, marker->GetGlobalPosition(), 1.0f);
    for (const TowerSpawnRecord& record : records)
        if (record.name == NameString(marker->GetName())) {
            out = record;
            return record.index;
        }
    return -1;
}

}  // namespace

void VelmoBoss::RequestRespawnWave(const char* spawnSetName, const char* killSetName)
{
    if (waveRunning_)
        return;
    spawnMembers_.Clear();
    killMembers_.Clear();
    waveRadius_ = 0.0f;
    const bool kill = GatherWaveSet("Kill", killSetName, position_, killMembers_, waveRadius_);
    const bool spawn = GatherWaveSet("Spawn", spawnSetName, position_, spawnMembers_, waveRadius_);
    // One usable set is enough, so a wave may just kill or just spawn.
    if (!kill && !spawn) {
        gConsole.PrintWarningf(CHANNEL_GAME, "VelmoBoss: respawn wave request failed, because both KillSet and "
                                             "SpawnSet are either not defined or empty.");
        return;
    }
    waveRunning_ = true;
    waveSoundPending_ = true;
    // The margin puts the farthest marker inside the front before the wave ends: at distance 38
    // the radius is 40, and a marker at 20 is reached after half the time.
    waveRadius_ += 2.0f;
    gConsole.PrintWarningf(CHANNEL_GAME, "VelmoBoss: respawn wave with radius %f was created successfully.",
                           double(waveRadius_));
    gBattleEventLog.Record("finalboss wave radius=%.1f kill=%d spawn=%d", double(waveRadius_), killMembers_.Count(),
                           spawnMembers_.Count());
    Matrix at = Matrix::ONE;
    // Scales the effect in proportion to the radius: 40 gives half size.
    at.v[0] = at.v[0] * (waveRadius_ / 80.0f);
    at.v[1] = at.v[1] * (waveRadius_ / 80.0f);
    at.v[2] = at.v[2] * (waveRadius_ / 80.0f);
    at.v[3] = position_;
    if (SFXEntity* wave = BattleEffects::CreateEffect(FinalBossAssets::kRespawnWave, nullptr, at)) {
        wave->SetDeleteAtStop(true);
        waveStart_ = BattleClock::GameNow();
    }
}

void VelmoBoss::UpdateRespawnWave()
{
    if (!waveRunning_)
        return;
    const float f = std::min(1.0f, BattleClock::Seconds(BattleClock::GameNow() - waveStart_) / kWaveSeconds);
    const float reach = f * waveRadius_;
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    auto reached = [&](const Entity* member) {
        // At full time everything counts as reached, whatever its distance, so no marker is left
        // over when the wave closes.
        return f >= 1.0f || GroundDistance(member->GetGlobalPosition(), position_) < reach;
    };
    auto playSound = [&](Entity* member) {
        // One sound for the whole wave, played at the first tower removed or created.
        if (waveSoundPending_) {
            BattleEffects::PlaySound("SpawnTowers", member, 0, 0.0f, 1.0f);
            waveSoundPending_ = false;
        }
    };
    // Members in both sets keep (or get) their tower.
    for (int i = killMembers_.Count() - 1; i >= 0; --i) {
        Entity* member = killMembers_[i].Get();
        // A marker in both sets leaves the kill list at once. If its tower still stands it leaves
        // the spawn list too and nothing happens to it; otherwise it stays there and gets a tower
        // when the front arrives.
        if (member && Holds(spawnMembers_, member)) {
            killMembers_.RemoveAt(i);
            Tower* standing = gUnitFactory ? gUnitFactory->FindTower(NameString(member->GetName())) : nullptr;
            if (standing && !standing->IsDestroyed())
                RemoveMember(spawnMembers_, member);
        }
    }
    for (int i = killMembers_.Count() - 1; i >= 0; --i) {
        Entity* member = killMembers_[i].Get();
        // A marker that no longer exists falls through and is taken off the list without any kill.
        if (member && !reached(member))
            continue;
        killMembers_.RemoveAt(i);
        Tower* tower = member && gUnitFactory ? gUnitFactory->FindTower(NameString(member->GetName())) : nullptr;
        if (!tower || tower->IsDestroyed())
            continue;
        if (Entity* body = tower->GetEntity()) {
            // Effect, log entry and spawn index all read the tower, so they must come before
            // RemoveTower.
            BattleEffects::CreateEffect(tower->GetExplosionEffectName(), nullptr, body->GetGlobalLocationMatrix());
            gBattleEventLog.Record("finalboss wave kill %s", tower->GetLogName());
            if (mission && tower->GetSpawnIndex() >= 0)
                mission->MarkTowerSpawnUsed(tower->GetSpawnIndex(), false);
            gUnitFactory->RemoveTower(body);
        }
        // Plays on the marker, because the tower's body has just been removed.
        playSound(member);
    }
    for (int i = spawnMembers_.Count() - 1; i >= 0; --i) {
        Entity* member = spawnMembers_[i].Get();
        if (member && !reached(member))
            continue;
        // Taken off before the attempt, so a marker that cannot spawn is not tried again in this
        // wave.
        spawnMembers_.RemoveAt(i);
        TowerSpawnRecord record;
        const int index = FindSpawnRecord(mission, member, record);
        // FindSpawnRecord gives -1 for a null mission or marker, so testing index first is what
        // makes the mission call valid.
        if (index < 0 || !mission->CanSpawnTower(index) || !gUnitFactory)
            continue;
        const float delay = gRandomGenerator.DrawFloat(0) * 0.01f;
        if (Tower* tower = gUnitFactory->CreateSpawnedTower(record.towerType, delay, record)) {
            tower->SetSpawnIndex(index);
            mission->MarkTowerSpawnUsed(index, true);
            gBattleEventLog.Record("finalboss wave spawn %s", record.name.c_str());
            playSound(member);
        }
    }
    if (f >= 1.0f) {
        waveRunning_ = false;
        spawnMembers_.Clear();
        killMembers_.Clear();
    }
}
