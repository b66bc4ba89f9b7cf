/*
 * Holds the behaviour that towers, units, decoys and other battle objects share: aiming guns,
 * losing and regaining hit points, burning, dying and casting shadows. Damage goes through
 * ChangeHP, which decides whether the hit counts and, at 0 HP, hands over to one of four destroy
 * methods by family. Burning is a small state machine fed by ApplyFlame and advanced by
 * UpdateBurning, which deals its damage through ChangeHP too. Destruction can delete the object,
 * so a caller must check that it still exists before touching it after ChangeHP. The destroyed_
 * flag keeps a destruction from running twice.
 */
#include "game/gameplay/GameEntity.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/EntityShadowConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/gameplay/VelmoBoss.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/LineOfSight.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshHierarchy.h"
#include "scene/mesh/MeshRenderingContext.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <algorithm>

namespace {

constexpr const char* kTowerFireEffect = "iPHONE/EFEKTY/Units/FLAMER/Podpalenie_Destruction_Fire_01";
constexpr const char* kUnitFireEffect = "iPHONE/EFEKTY/Units/FLAMER/Unit_On_Fire";
constexpr uint32_t kTowerExplosionSoundFlags = 128;
// The weapons' line of sight: binary, exact, collision may be disabled; mask 6.
constexpr uint32_t kLOSFlags = LOSFLAG_BINARY | LOSFLAG_EXACT | LOSFLAG_ALLOWCOLLISIONDISABLE;
constexpr uint32_t kLOSMask = 6;

// An empty name means the object has no sequence, and without a battle host the request is
// dropped.
void StartSequence(const NameString& name)
{
    if (name.IsEmpty())
        return;
    if (BattleHost* host = GetBattleHost())
        host->StartBattleSequence(name.c_str());
}

}  // namespace

// --- shared helpers ------------------------------------------------------------------------------------

bool GameEntity::IsCombatUnitKind(uint32_t kind)
{
    // The VIP and the decoy are not in the list, so rules built on it, such as the squad's damage
    // protection in ChangeHP, do not cover them.
    return kind == UNIT_TANK_A || kind == UNIT_SOLDIERS || kind == UNIT_SUPPORT || kind == UNIT_TANK_A_BIG ||
           kind == UNIT_SUPPLY || kind == UNIT_FLAMER;
}

void GameEntity::StartExplosionQuake()
{
    BattleHost* host = GetBattleHost();
    // The quake's strength comes from the damage configuration and the shaking from the host, so
    // without either one nothing happens.
    if (!gDamageConfig || !host)
        return;
    const DamageConfig::Quake quake = gDamageConfig->GetExplosionQuake();
    host->ShakeCamera(quake.time, quake.xAmplitude, quake.yAmplitude, quake.xFrequency, quake.yFrequency,
                      quake.rgbShift);
}

void GameEntity::QueueSpeech(int event)
{
    if (gSpeechPlayer && gSpeechConfig)
        gSpeechPlayer->Queue(*gSpeechConfig, event, false);
}

bool GameEntity::IsLineClear(const Vector& from, const Vector& to)
{
    // The call needs a result object to write to, but only its return value is used here.
    LOSResult result;
    return LineOfSight::LOS(gEntityManager, from, to, kLOSFlags, result, kLOSMask);
}

void GameEntity::LogHit(const GameEntity* attacker, const GameEntity* target, float damage)
{
    // A missing attacker is logged as "-", but without a target there is no line at all. The hp
    // shown is the target's value at the moment of the call, so the caller's order relative to
    // ChangeHP decides whether it includes this hit.
    if (target)
        gBattleEventLog.Record("hit %s %s damage=%.2f hp=%.1f", attacker ? attacker->GetLogName() : "-",
                               target->GetLogName(), double(damage), double(target->GetHP()));
}

void GameEntity::TraceDamage(const GameEntity* attacker, const GameEntity* target, float amount)
{
    if (!attacker || !target)
        return;
    const Entity* own = attacker->GetEntity();
    const Entity* theirs = target->GetEntity();
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE,
                    "Self: %s Target: %s TargetHP: %f/%f SelfHp: %f/%f MyDamage:%f Time:%f",
                    own ? own->GetTemplateName() : "", theirs ? theirs->GetTemplateName() : "", double(target->GetHP()),
                    double(target->GetMaxHP()), double(attacker->GetHP()), double(attacker->GetMaxHP()), double(amount),
                    double(BattleClock::Seconds(BattleClock::GameplayNow())));
}

// --- damage cells ------------------------------------------------------------------------------------

const DamageCell& DamageConfig::GetDamageCell(const GameEntity* attacker, const GameEntity* target) const
{
    // A missing side gives the default cell instead of a failure, so callers always get a valid
    // reference.
    if (!attacker || !target)
        return GetDefaultCell();
    // Without a session the normal difficulty picks the cell.
    const uint32_t difficulty = gGameSession ? gGameSession->GetDifficulty() : DIFFICULTY_NORMAL;
    return GetDamageCell(attacker->GetFamilyFlags(), attacker->GetType(), target->GetFamilyFlags(), target->GetType(),
                         difficulty);
}

// --- target pointers ----------------------------------------------------------------------------------

void GameEntityTargetPointer::Set(GameEntity* target)
{
    SetTarget(target);
}

GameEntity* GameEntityTargetPointer::Get() const
{
    // The downcast holds because Set accepts nothing but a GameEntity; filling the base pointer
    // with another type would break it.
    return static_cast<GameEntity*>(TargetObject());
}

// Letting go of a target also sends the gun that follows this pointer back to rest. Clearing the
// base pointer alone would leave the gun aimed at the old target. secondGun_ tells which of the
// owner's two guns that is.
void GameEntityTargetPointer::Reset()
{
    SafePointerBase::Reset();
    owner_->AimGunAtRest(secondGun_);
}

// --- construction and reflection ---------------------------------------------------------------------

GameEntity::GameEntity() = default;

GameEntity::~GameEntity()
{
    // The loop sound is tied to this object, so it is stopped when the object goes.
    BattleEffects::StopSound(loopSound_, 0.1f);
}

TOVRIN_CLASS_DESCRIPTOR(GameEntity, "GameEntity", EntityDelegate)
{
    using C = GameEntity;
    // The quoted strings are the names the reflection system knows, so a member can be renamed
    // freely, while changing a string changes the property itself.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &C::type_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Indestructible", &C::indestructible_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HPValue", &C::hp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("MaxHPValue", &C::maxHp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamageValue", &C::damage_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("DropType", &C::dropType_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DestroScript", &C::destroScript_));
}

GameEntity* GetGameEntityOf(const Entity* entity)
{
    // Yields null for a null entity, for one without a delegate and for one whose delegate is of
    // another class, so callers need just one check.
    return entity ? dynamic_cast<GameEntity*>(entity->GetDelegate()) : nullptr;
}

Entity* GameEntity::GetEntity() const
{
    return entity_.Get();
}

const char* GameEntity::GetLogName() const
{
    const Entity* entity = entity_.Get();
    // Falls back to "-" when the entity is gone or has no name, so the result can go straight into
    // a %s.
    return entity && entity->GetName() ? entity->GetName() : "-";
}

// --- guns --------------------------------------------------------------------------------------------------

void GameEntity::OnProceduralTargetingRotationStart(Entity*)
{
    OnGunRotationStart();
}

void GameEntity::OnProceduralTargetingRotationStop(Entity*)
{
    OnGunRotationStop();
}

void GameEntity::AimGunAtRest(bool secondGun)
{
    // Rest is requested with a zero vector and a false flag in place of a real target. An object
    // without that gun is left alone.
    if (ProceduralTargetingAnimation* gun = secondGun ? secondGun_.Get() : mainGun_.Get())
        gun->SetTargetPoint(Vector(0, 0, 0, 0), false);
}

int GameEntity::ResetTargeting()
{
    AimGunAtRest(false);
    AimGunAtRest(true);
    return 1;
}

bool GameEntity::TurnsGun() const
{
    // Units are listed by exception and towers by inclusion: a new unit kind turns its gun unless
    // it is excluded here, while a new tower type does not until it is added to the switch.
    if (IsUnit())
        return type_ != UNIT_SUPPORT && type_ != UNIT_DECOY;
    if (!IsTower())
        return false;
    switch (type_) {
    case TOWER_C:
    case TOWER_SCORCHER:
    case TOWER_RAY:
    case TOWER_A:
    case TOWER_GEN:
    case TOWER_VACUUM:
    case TOWER_LASER_BOSS:
    case TOWER_FLAMER:
    case TOWER_FLAMER_BOSS: return true;
    default: return false;
    }
}

void GameEntity::AdvanceLocalClock(float timeScale, float gunSpeed)
{
    // The guns take their own speed, independent of timeScale, so an object's clock can be slowed
    // without slowing its aiming, or the other way round.
    if (ProceduralTargetingAnimation* gun = mainGun_.Get())
        gun->SetTimeScale(gunSpeed);
    if (ProceduralTargetingAnimation* gun = secondGun_.Get())
        gun->SetTimeScale(gunSpeed);
    // The object's own time runs on the gameplay step scaled by timeScale: a step of 0.04 s at
    // scale 0.5 moves the local clock by 0.02 s. A scale of 0 freezes it.
    localStep_ = timeScale * BattleClock::GameplayStep();
    localClock_ += BattleClock::Ticks(double(localStep_));
}

Vector GameEntity::GetAimPoint() const
{
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return Vector(0, 0, 0, 1);
    // Node 0 is a valid hit node; a negative index means there is none, and the entity's own
    // position is used instead.
    if (hitNode_ >= 0) {
        Vector point = entity->GetGlobalHierarchyPositionVector(hitNode_);
        point.w = 1.0f;
        return point;
    }
    Vector point = entity->GetGlobalPosition();
    // A local decoy is aimed at above its origin by its vertical scale: at height 2 with a scale
    // of 1.5 the point lies at 3.5.
    if (IsLocalDecoy())
        point.y += entity->GetGlobalScale().y;
    point.w = 1.0f;
    return point;
}

// --- hit points ---------------------------------------------------------------------------------------------

void GameEntity::ApplyUnitDamage(float delta, float hpFactor, float /*shieldFactor*/)
{
    // The factor scales the loss: delta -20 with hpFactor 0.5 takes 10 HP. A product that is not
    // negative takes nothing, so this method cannot heal. The shield factor plays no part here.
    const float d = delta * hpFactor;
    if (d < 0.0f)
        hp_ += d;
    hp_ = std::min(hp_, maxHp_);
    // Each call that gets here pushes regeneration back by the full delay, even when the factor
    // reduced the loss to 0.
    regenerationTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(GetRegenerationDelay());
    regenerating_ = false;
}

// Returns 1 while the object stands and 0 once it is destroyed, by this hit or an earlier one. A
// negative delta is damage, a positive one healing. After a 0 the object itself may already be
// deleted. An indestructible object also ignores healing.
int GameEntity::ChangeHP(float delta, float hpFactor, float shieldFactor, bool /*fromWeapon*/, bool dropOnDeath,
                         GameEntity* attacker, bool silent, bool countStats)
{
    if (indestructible_)
        return 1;
    // Destroyed once: a late hit on an object whose destruction already ran
    // (a hidden decoy, a unit the squad is removing) changes nothing more.
    if (destroyed_)
        return 0;
    // Healing and everything that is not a unit take the raw delta, without hpFactor, capped at
    // maxHp_: 90 of 100 HP plus 30 gives 100. A unit's delta of 0 goes to the other branch and
    // still restarts its regeneration delay.
    if (!IsUnit() || delta > 0.0f) {
        hp_ = std::min(hp_ + delta, maxHp_);
    } else {
        // The session's invulnerability covers every unit of the squad (its
        // VIP too); the squad's own protection its combat units.
        BattleSquad* squad = GetBattleSquad();
        // Both protections block losses only, since healing was handled in the branch above.
        const bool invulnerable =
            gGameSession && gGameSession->IsSquadInvulnerable() && (IsCombatUnitKind(type_) || type_ == UNIT_VIP);
        const bool isProtected = squad && squad->IsDamageProtected() && IsCombatUnitKind(type_);
        if (!invulnerable && !isProtected)
            ApplyUnitDamage(delta, hpFactor, shieldFactor);
    }
    if (hp_ > 0.0f)
        return 1;
    // Overkill is cut off here, so 50 HP hit by 60 shows 0 and not -10.
    hp_ = 0.0f;

    // The final boss's tower dies only once its boss is ready.
    if (IsTower() && type_ == TOWER_FLAMER_BOSS) {
        // While the boss is not ready the tower stays at 0 HP with destroyed_ unset, so every
        // later hit comes back to this test until one finds the boss ready. Then the boss dies
        // first and its tower goes on to the normal destruction. A tower of this type that no boss
        // instance owns is destroyed like any other.
        if (VelmoBoss* boss = VelmoBoss::GetInstance(); boss && boss->GetTower() == this) {
            if (!boss->IsReadyToDie())
                return 1;
            boss->Die();
        }
    }
    // Decoys leave before the death effect and the family branches, so they give no explosion and
    // no reward.
    if (IsLocalDecoy() && !IsTower())
        return DestroyLocalDecoy();
    // Comes before the destroy methods because they can remove the entity whose position the
    // effect takes.
    CreateDeathEffect();
    if (IsTower())
        return DestroyTower(attacker, dropOnDeath, silent, countStats);
    if (IsUnit())
        return DestroyUnit(silent);
    return DestroyOther();
}

void GameEntity::LogDestroyed(GameEntity* attacker) const
{
    gBattleEventLog.Record("destroyed %s by=%s", GetLogName(), attacker ? attacker->GetLogName() : "-");
}

void GameEntity::CreateDeathEffect()
{
    MeshEntity* entity = entity_.Get();
    SFXEntity* effect = BattleEffects::CreateEffect(explosionEffectName_);
    if (effect)
        BattleEffects::Keep(deathEffect_, effect);
    // The held effect is read back, not the new pointer, so placing it relies only on what
    // deathEffect_ still holds. It goes to the hit node when there is one, otherwise to the
    // entity's origin.
    if (SFXEntity* held = deathEffect_.Get()) {
        if (entity)
            held->SetGlobalLocationMatrix(hitNode_ >= 0 ? entity->GetGlobalHierarchyPosition(hitNode_)
                                                        : entity->GetGlobalLocationMatrix());
    }
}

int GameEntity::DestroyLocalDecoy()
{
    // The entity is only hidden, not deleted, so hits can still reach it; this flag makes ChangeHP
    // ignore them.
    destroyed_ = true;
    LogDestroyed(nullptr);
    // The decoy's own alive flag (LocalDecoy::SetActive) is cleared by its class.
    OnLocalDecoyDestroyed();
    if (Entity* entity = entity_.Get())
        entity->Hide(false);
    StartSequence(destroScript_);
    return 0;
}

int GameEntity::DestroyTower(GameEntity* attacker, bool dropOnDeath, bool silent, bool countStats)
{
    // The cast relies on ChangeHP calling this method only when IsTower() is true.
    auto* tower = static_cast<Tower*>(this);
    // Set before any callback, so damage that one of the steps below sends back to this tower ends
    // at once in ChangeHP.
    destroyed_ = true;
    LogDestroyed(attacker);
    if (type_ == TOWER_LASER_BOSS && gUnitFactory)
        gUnitFactory->OnLaserBossTowerDestroyed(tower);
    StartSequence(destroScript_);

    // A negative spawn index means there is no objective standing to clear for this tower.
    BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr;
    if (mission && tower->GetSpawnIndex() >= 0)
        mission->ClearObjectiveStanding(tower->GetSpawnIndex());
    if (gUnitFactory)
        gUnitFactory->RemoveObjectiveMarkerAt(tower->GetObjectiveMarkerIndex());

    // A generator is reported to the session instead of getting the squad's usual line. TOWER_RES
    // and TOWER_FLAMER_BOSS get neither, and both are also left out of the quake and the squad's
    // count further down.
    if (type_ == TOWER_GEN) {
        if (gGameSession)
            gGameSession->OnGeneratorDestroyed();
    } else if (type_ != TOWER_RES && type_ != TOWER_FLAMER_BOSS) {
        QueueSpeech(SPEECH_TOWER_DESTROYED);
    }
    // countStats: the achievement components of the counted types go to the
    // player's profile, which the battle does not reach yet.
    (void)countStats;

    MeshEntity* entity = entity_.Get();
    if (!silent && gTowersConfig)
        BattleEffects::PlaySound(gTowersConfig->GetEntryParams(int(type_))->explSoundEntryName, entity, 0, 0.0f, 1.0f,
                                 kTowerExplosionSoundFlags);
    // The drop needs the entity's position, so it has to be created before RemoveTower takes the
    // entity away.
    if (dropOnDeath && gUnitFactory && entity)
        gUnitFactory->CreateDrop(int(dropType_), entity->GetGlobalPosition(), 1.2f, -1);
    if (tower->IsObjective() && gGameSession)
        gGameSession->CountObjectiveTowerDestroyed();
    tower->ReleaseAttachedEffect();
    if (gGameSession)
        gGameSession->OnTowerDestroyed(tower);
    if (type_ != TOWER_RES && type_ != TOWER_FLAMER_BOSS)
        StartExplosionQuake();
    // Towers spawned by the vacuum pay no resources and no score, so they cannot be farmed for
    // either.
    if (!tower->IsSpawnedByVacuum() && gGameSession) {
        // Without a tower configuration the default entry supplies the score value.
        const TowersConfigEntryParams* entry =
            gTowersConfig ? gTowersConfig->GetEntryParams(int(type_)) : &TowersConfig::GetDefaultEntryParams();
        const uint32_t total = gGameSession->AddResources(tower->GetResourcesValue(), true);
        gGameSession->AddScore(entry->scoreValue, true);
        gBattleEventLog.Record("reward %s resources=%u score=%.0f total=%u", GetLogName(), tower->GetResourcesValue(),
                               double(entry->scoreValue), total);
    }
    // Generators are left out of the squad's count too, although their destruction does shake the
    // camera.
    if (type_ != TOWER_GEN && type_ != TOWER_RES && type_ != TOWER_FLAMER_BOSS)
        if (BattleSquad* squad = GetBattleSquad())
            squad->CountDestroyedTower();

    // The factory removes the tower with its entity: this object is gone
    // after the call.
    if (gUnitFactory && entity)
        gUnitFactory->RemoveTower(entity);
    return 0;
}

int GameEntity::DestroyUnit(bool silent)
{
    // Set first, so that the calls below cannot start a second destruction of the same unit.
    destroyed_ = true;
    LogDestroyed(nullptr);
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_UNIT_DESTROYED, type_, 0);
    // This kind can have a drop tied to it in the factory, which is removed along with the unit.
    if (type_ == UNIT_TANK_A_BIG && gUnitFactory)
        gUnitFactory->RemoveDropOfEntity(this);
    // Losing a decoy draws no speech and is not counted as a lost unit; the other kinds report the
    // resources invested in them.
    if (type_ != UNIT_DECOY) {
        QueueSpeech(SPEECH_UNIT_DEAD);
        if (gGameSession)
            gGameSession->CountUnitLost(GetInvestedResources());
    }
    StartExplosionQuake();
    MeshEntity* entity = entity_.Get();
    // Played before the removal below, because the sound is given the unit's entity.
    if (!silent && gUnitsConfig)
        BattleEffects::PlaySound(gUnitsConfig->GetEntryParams(int(type_))->explSoundEntryName, entity);
    // A decoy deletes its own entity, while the other kinds are removed by the squad. Nothing may
    // touch members after this step, since this object can be gone.
    if (type_ == UNIT_DECOY) {
        if (entity)
            entity->DeleteMe();
    } else if (BattleSquad* squad = GetBattleSquad()) {
        squad->RemoveUnit(this);
    }
    return 0;
}

int GameEntity::DestroyOther()
{
    // Reached by objects that are neither tower nor unit; losing one fails the mission.
    destroyed_ = true;
    LogDestroyed(nullptr);
    if (BattleMission* mission = gGameSession ? gGameSession->GetMission() : nullptr)
        mission->FailMission();
    if (MeshEntity* entity = entity_.Get())
        entity->DeleteMe();
    return 0;
}

// --- burning -------------------------------------------------------------------------------------------------

void GameEntity::ApplyFlame(const FlameHitParams& params)
{
    // One call is one flame hit. The first contact copies the burn's limits, later hits build up
    // arson progress, and once the object burns further hits prolong and strengthen the fire. The
    // copied limits stay until ExtinguishFire, even if a different flame hits in between.
    if (IsFireProof())
        return;
    const int64_t now = BattleClock::GameplayNow();
    if (!flameContact_) {
        // Cloak and shield are tested only at first contact; they do not stop a fire that has
        // already taken hold.
        if (IsCloaked() || GetShieldFraction() > 0.0f)
            return;
        burnTimeAtIgnition_ = params.burnTimeAtIgnition;
        burnTimeMax_ = params.burnTimeMax;
        damagePerSecondMin_ = params.damagePerSecondMin;
        damagePerSecondMax_ = params.damagePerSecondMax;
        damagePerSecondDecrease_ = params.damagePerSecondDecrease;
        flameContact_ = true;
        // One hit is enough when it meets the threshold by itself, for example 5 per hit against a
        // threshold of 5.
        if (params.arsonThreshold <= params.arsonPerHit) {
            // At once; the current damage per second stays (0 after an
            // extinguish), so the first burning step only lifts it.
            burnTimeLeft_ = std::min(burnTimeAtIgnition_, burnTimeMax_);
            burning_ = true;
            lastFlameHit_ = now;
            StartFireEffect();
            return;
        }
        burning_ = false;
        lastFlameContact_ = now;
        // The first hit counts towards the threshold: with 1 per hit and a threshold of 3, the
        // third hit ignites.
        arsonProgress_ = params.arsonPerHit;
        arsonThreshold_ = params.arsonThreshold;
        noHitDelay_ = params.noHitDelay;
    } else if (!burning_) {
        arsonProgress_ += params.arsonPerHit;
        if (arsonProgress_ >= arsonThreshold_) {
            burning_ = true;
            // Burning is measured from this moment, so the time spent building up progress costs
            // no HP.
            lastFlameHit_ = now;
            burnTimeLeft_ = std::min(burnTimeAtIgnition_, burnTimeMax_);
            damagePerSecond_ = damagePerSecondMin_;
            StartFireEffect();
        } else {
            lastFlameContact_ = now;
        }
    } else {
        // Both values are capped by the copied limits: 4 s left plus 2 s per hit with a maximum of
        // 5 s gives 5 s.
        burnTimeLeft_ = std::min(burnTimeLeft_ + params.burnTimePerHit, burnTimeMax_);
        damagePerSecond_ = std::min(damagePerSecond_ + params.damagePerSecondPerHit, damagePerSecondMax_);
    }
    if (IsUnit() && IsCombatUnitKind(type_) && gGameSession)
        gGameSession->SetAnyUnitOnFire();
}

void GameEntity::StartFireEffect()
{
    // If no effect can be created the object burns all the same, only without visible flames: the
    // state below is set either way.
    SFXEntity* effect = BattleEffects::CreateEffect(IsTower() ? kTowerFireEffect : kUnitFireEffect);
    if (effect) {
        BattleEffects::Keep(fireEffect_, effect);
        if (MeshEntity* entity = entity_.Get()) {
            effect->SetParentInPlace(entity);
            entity->MountEntityToSubobject(hitNode_, effect, Matrix::ONE, 0);
        }
    }
    fireShown_ = true;
    // Only the first ignition sets the start time; ExtinguishFire resets the count, so the next
    // fire gets a new one.
    if (ignitionCount_ == 0)
        burningStart_ = BattleClock::GameplayNow();
    ++ignitionCount_;
}

void GameEntity::UpdateBurning()
{
    const int64_t now = BattleClock::GameplayNow();
    float updated = 0.0f;
    if (!burning_) {
        const float t = BattleClock::Seconds(now - lastFlameContact_);
        // Within the delay after the last contact the progress holds, so short gaps between hits
        // cost nothing.
        if (t < noHitDelay_)
            return;
        // Progress then fades by 1 per second of gameplay. The first fading step counts only the
        // time past the delay: with a delay of 1 s, t = 1.01 and a step of 0.04 it loses 0.01, and
        // later steps lose the full 0.04.
        arsonProgress_ -= std::min(t - noHitDelay_, BattleClock::GameplayStep());
        updated = arsonProgress_;
    } else {
        const float t = BattleClock::Seconds(now - lastFlameHit_);
        // Limits the damage to the burn time that was left: with 0.2 s left, a 0.5 s step at 10
        // damage per second costs 2 HP, not 5.
        const float s = std::max(0.0f, std::min(t, burnTimeLeft_));
        burnTimeLeft_ -= t;
        if (burnTimeLeft_ > 0.0f)
            lastFlameHit_ = now;
        const float damage = s * damagePerSecond_;
        // Weakens the fire for the next step only, as this step's damage is already computed, and
        // never below the minimum.
        damagePerSecond_ = std::max(damagePerSecond_ - s * damagePerSecondDecrease_, damagePerSecondMin_);
        updated = burnTimeLeft_;
        // The object may be destroyed (and deleted) by the burn.
        SafePointer<GameEntity> self(this);
        ChangeHP(-damage, 1.0f, 0.0f, true, true, nullptr, false, true);
        // If the object is gone, reading any member would touch freed memory; if it only counts as
        // destroyed, its fire needs no further care.
        if (!self.Get() || destroyed_)
            return;
    }
    // Covers both ends: arson progress that faded away before ignition and burn time that ran out.
    if (updated <= 0.0f)
        ExtinguishFire();
}

void GameEntity::ExtinguishFire()
{
    BattleEffects::BreakAndRelease(fireEffect_);
    burning_ = false;
    fireShown_ = false;
    // With the contact cleared the next hit counts as a first one: it tests cloak and shield again
    // and copies fresh limits.
    flameContact_ = false;
    ignitionCount_ = 0;
    lastFlameHit_ = 0;
    lastFlameContact_ = 0;
    burningStart_ = 0;
    arsonProgress_ = 0.0f;
    arsonThreshold_ = 0.0f;
    noHitDelay_ = 0.0f;
    burnTimeLeft_ = 0.0f;
    burnTimeAtIgnition_ = 0.0f;
    burnTimeMax_ = 0.0f;
    // The damage rate drops to 0 as well, so a fire lit by a single strong hit starts from
    // nothing.
    damagePerSecond_ = 0.0f;
    damagePerSecondMin_ = 0.0f;
    damagePerSecondMax_ = 0.0f;
    damagePerSecondDecrease_ = 0.0f;
}

void GameEntity::ApplyShadowParams(const EntityShadowParams& params) const
{
    MeshEntity* mesh = entity_.Get();
    // Families without a shadow record and objects whose mesh is gone post nothing.
    if (!params.isSet || !mesh)
        return;
    auto* context = static_cast<MeshRenderingContext*>(mesh->GetRenderingContext());
    if (!context)
        return;
    context->PostShadow(params.bodyMapping, params.scaleAndOffset);
    // The head's shadow: the sun's ray through the shadow node, turning with
    // the node's bone; a kind without a head mapping or a mesh without a
    // shadow bone casts the blob alone.
    const Vector& head = params.headMapping;
    const MeshTemplate* meshTemplate = mesh->GetMeshTemplate();
    const MeshHierarchy* hierarchy = meshTemplate ? meshTemplate->GetHierarchy() : nullptr;
    // A head mapping with no width or no height, such as all zeros, means no head shadow. The sign
    // of shadowNode_ is tested before the unsigned cast, because -1 would turn into a huge index.
    if (head.x == head.z || head.y == head.w || shadowNode_ < 0 || !hierarchy ||
        uint32_t(shadowNode_) >= hierarchy->GetSubobjectCount())
        return;
    const int bone = hierarchy->GetSubobject(uint32_t(shadowNode_)).bone;
    if (bone < 0)
        return;
    // Row 3 of the node's local matrix is its translation; w is set to 1 so that it is treated as
    // a point.
    const Vector source = mesh->GetLocalHierarchyPosition(shadowNode_).v[3];
    context->PostProjectedShadow(head, params.headScaleAndOffset, Vector(source.x, source.y, source.z, 1.0f),
                                 params.maxHeadShadowOffset, bone, params.flags);
}
