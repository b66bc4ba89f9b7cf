/*
 * Carries a unit through its battle life: creation from its kind's config entry, the drop-in, the
 * step, damage and shields, upgrades and sale. Init comes first because it creates and binds the
 * mesh entity; UpdateShadow adds the effects that hang on that mesh, and Update then picks the
 * work of a step from type_, state_ and subState_. Two clocks are in play: landing, burning and
 * shield regeneration use the gameplay clock, while target searches, shots and gun rest use the
 * unit's own localClock_. Damage and selling can destroy the unit in the middle of a call, so code
 * after them has to check a SafePointer before it touches a member.
 */
#include "game/gameplay/Unit.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/math/RandomGenerator.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "scene/services/EntityBlender.h"

#include <algorithm>
#include <limits>
#include <strings.h>

namespace {

// Indexed by unit kind, so the order has to follow the kind constants. A kind added without a name
// here would leave a null pointer, which strcasecmp cannot take.
constexpr const char* kScriptNames[UNIT_KIND_COUNT] = {"APC",   "CRAWLER", "SHIELDER", "TANK",
                                                       "DECOY", "VIP",     "SUPPLY",   "FLAMER"};
constexpr const char* kDropSound = "UnitDrop";
// Permanent animations: looped, ignoring a restart of the same, on the gameplay clock.
constexpr uint32_t kPermanentAnimationFlags = ANIMFLAG_LOOP | ANIMFLAG_IGNORESAME | ANIMFLAG_GAMEPLAYTIME;

// Falls back to the default entry while no units config exists, so callers can use the reference
// without a check. It points into the config and must not be kept beyond it.
const UnitsConfigEntryParams& EntryOf(uint32_t kind)
{
    return gUnitsConfig ? *gUnitsConfig->GetEntryParams(int(kind)) : UnitsConfig::GetDefaultEntryParams();
}

const ShielderParams& Shielder()
{
    static const ShielderParams kNone;
    return gUnitsConfig ? gUnitsConfig->GetShielderParams() : kNone;
}

}  // namespace

// Compares without regard to case: "Tank" finds "TANK" at index 3. Null and unknown names give
// UNIT_KIND_COUNT, which is no valid index, so callers have to test for it.
uint32_t GetUnitTypeFromName(const char* name)
{
    if (!name)
        return UNIT_KIND_COUNT;
    for (uint32_t kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        if (strcasecmp(kScriptNames[kind], name) == 0)
            return kind;
    return UNIT_KIND_COUNT;
}

// --- construction and reflection ------------------------------------------------------------------------

Unit::Unit()
{
    familyFlags_ |= GAMEENTITY_UNIT;
    // A unit created in mid-battle starts from the squad's present counter, not from zero.
    if (BattleSquad* squad = GetBattleSquad())
        lastSupplyPowerValue_ = squad->GetSupplyCounter();
}

Unit::~Unit()
{
    BattleEffects::StopSound(secondLoopSound_, 0.0f);
    BattleEffects::StopSound(shotSound_, 0.1f);
    BattleEffects::StopSound(flameLoopSound_, 0.3f);
    BattleEffects::StopSound(chargeLoopSound_, 0.0f);
    BattleEffects::BreakAndRelease(muzzleEffect_);
    // The unit owns the blender through a raw pointer, and the blender was made for the shield
    // effect, so it goes before the reference to that effect is dropped.
    delete shieldBlender_;
    shieldBlender_ = nullptr;
    for (SafePointer<SFXEntity>& effect : nozzleEffects_)
        BattleEffects::BreakAndRelease(effect);
    for (SafePointer<SFXEntity>* effect : {&shieldEffect_, &generatorEffect_, &glowEffect_, &onFireEffect_,
                                           &chargeEffect_, &chargeRootEffect_, &aimLineEffect_})
        effect->Set(nullptr);
}

// Init with restoring set leaves Range, ResourceValue, ShielderMaxValue and the two HpRegen values
// as they are, so values set through these properties survive it. A new member that upgrades can
// change needs the same care in both places.
TOVRIN_CLASS_DESCRIPTOR(Unit, "Unit", GameEntity)
{
    using C = Unit;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UpgradeLevel", &C::upgradeLevel_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range", &C::range_));
    // An integer: the resources spent (read and written as one everywhere).
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ResourceValue", &C::resourceValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShielderMaxValue", &C::shielderMaxValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HpRegenTime", &C::hpRegenTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HpRegenValue", &C::hpRegenValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("SpawnAbilityType", &C::spawnAbilityType_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LastSupplyPowerValue", &C::lastSupplyPowerValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurrentPowerValue", &C::currentPowerValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MaxPowerValue", &C::maxPowerValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("IsUsingShield", &C::isUsingShield_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShieldHP", &C::shieldHP_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShieldHPMax", &C::shieldHPMax_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("FirstSpawnIndex", &C::firstSpawnIndex_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageValue", &C::rageValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageValueMax", &C::rageValueMax_));
}

// Tries the unit's own log name, then the entity's name, then the script name of the kind, and
// ends with "unit" for a type out of range, so the result is never null.
const char* Unit::GetLogName() const
{
    if (!logName_.IsEmpty())
        return logName_.c_str();
    const Entity* entity = entity_.Get();
    if (entity && entity->GetName())
        return entity->GetName();
    return type_ < UNIT_KIND_COUNT ? kScriptNames[type_] : "unit";
}

bool Unit::IsArmedTowerType(uint32_t type)
{
    return type == TOWER_C || type == TOWER_SCORCHER || type == TOWER_RAY || type == TOWER_A || type == TOWER_VACUUM ||
           type == TOWER_DAMPER || type == TOWER_LASER_BOSS || type == TOWER_FLAMER;
}

// Nozzle 0 is the main gun and any other number the second one. Without the gun node the whole
// entity's matrix stands in, and without an entity the identity matrix does.
Matrix Unit::GetGunMatrix(int nozzle) const
{
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return Matrix::ONE;
    const int node = nozzle == 0 ? gunNode_ : secondGunNode_;
    return node >= 0 ? entity->GetGlobalHierarchyPosition(node) : entity->GetGlobalLocationMatrix();
}

// --- set-up ---------------------------------------------------------------------------------------------------

bool Unit::Init(int kind, bool restoring)
{
    type_ = uint32_t(kind);
    const UnitsConfigEntryParams& entry = EntryOf(type_);
    Entity* created = BattleEffects::TemplateExists(entry.templeteName.c_str())
                          ? gEntityManager.CreateEntityInGame(entry.templeteName.c_str(), nullptr, Matrix::ONE)
                          : nullptr;
    if (!created || !EntityTypeHierarchy::IsKindOf(created->GetType(), ENTITY_MESH)) {
        // An entity of the wrong type was still created in the game, so it has to be deleted here
        // or it would stay behind with no owner.
        if (created)
            created->DeleteMe();
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot create unit of kind %d, template: %s", kind,
                             entry.templeteName.c_str());
        return false;
    }
    auto* mesh = static_cast<MeshEntity*>(created);

    if (!restoring) {
        hp_ = maxHp_ = entry.hp;
        damage_ = entry.damage;
        range_ = entry.range;
        resourceValue_ = entry.resourcesCost;
    }
    gunRotSpeed_ = entry.gunRotSpeed;
    // The config states the opposite of this flag: gunRotYAxisOnly switches pitch off, while yaw
    // stays on for all kinds.
    gunPitchAxis_ = !entry.gunRotYAxisOnly;
    gunYawAxis_ = true;
    shotInterval_ = entry.shotInterval;
    shotEffectName_ = entry.shotEffectTemplName;
    boostShotEffectName_ = entry.boostShotEffectTemplName;
    shotHitEffectName_ = entry.shotHitEffectTemplName;
    explosionEffectName_ = entry.explEffectTemplName;
    shotSoundName_ = entry.shotSoundEntryName;
    boostShotSoundName_ = entry.boostShotSoundEntryName;
    valueForTurret_ = entry.valueForTurret;
    hitEffectScale_ = entry.hitEffectScale;
    armorType_ = entry.armorType;
    damageType_ = entry.damageType;
    permanentAnimation_ = entry.permanentAnimation;
    boostSpeedMultiplier_ = entry.boostSpeedMultiplier;
    boostAttackMultiplier_ = entry.boostAttackMultiplier;
    boostRangeMultiplier_ = entry.boostRangeMultiplier;
    velmoBossAdditionalRange_ = entry.velmoBossAdditionalRange;

    const ShielderParams& shielder = Shielder();
    // Needs maxHp_, so it has to follow the block that sets it. With supportHP 50, maxHp_ 200 and
    // a multiplier of 0.1 the shield holds 50 + 20 = 70.
    shieldHP_ = shielder.supportHP + maxHp_ * shielder.supportHPUnitMultiplier;
    rageValueMax_ = entry.rageValueMax;
    rageActivateAbilityAfterLoad_ = entry.rageActivateAbilityAfterLoad;
    rageDecreaseValuePerSecond_ = entry.rageDecreaseValuePerSecond;
    rageDecreaseWaitTime_ = entry.rageDecreaseWaitTime;
    if (!restoring) {
        // Kinds other than UNIT_SUPPORT start with no regeneration of their own; StartShield gives
        // them the delay and rate when a shield is put up.
        const bool support = type_ == UNIT_SUPPORT;
        shielderMaxValue_ = support ? shielder.supportHP : 0.0f;
        hpRegenTime_ = support ? shielder.supportHPRegenNoHitStartTime : 0.0f;
        hpRegenValue_ = support ? shielder.supportHPRegenPerSec : 0.0f;
    }

    BindSceneEntity(this, mesh);
    mesh->SetDelegate(this);
    // SetEnabled ignores calls until this is set.
    bound_ = true;
    secondGunNode_ = mesh->GetHierarchySubobjectIndex("LUFA_2");
    if (BattleHost* host = GetBattleHost())
        host->AddHealthBar(this, 6.0f, 1.0f, 0);

    // The level is passed on because a restored unit can already have upgrades when it gets here.
    switch (type_) {
    case UNIT_TANK_A_BIG: InitRage(upgradeLevel_); break;
    case UNIT_FLAMER: InitFlamer(); break;
    case UNIT_SUPPLY: SetSupplyAbility(upgradeLevel_, kNoSupplyChoice); break;
    default: break;
    }
    return true;
}

// Despite its name this also creates the shield and generator effects and starts the permanent
// animation; the shadow parameters come last. It needs the entity that Init binds and does nothing
// without one.
void Unit::UpdateShadow()
{
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return;
    if (SFXEntity* shield = BattleEffects::CreateEffect(Shielder().supportShieldSfx, entity)) {
        shieldEffect_.Set(shield);
        // Frees the blender of an earlier call, so running this again does not leak it.
        delete shieldBlender_;
        shieldBlender_ = new EntityBlender(shield);
    }
    if (type_ == UNIT_SUPPORT)
        if (SFXEntity* generator = BattleEffects::CreateEffect(Shielder().supportGeneratorSfx, entity)) {
            generatorEffect_.Set(generator);
            entity->MountEntityToSubobject(gunNode_, generator, Matrix::ONE, 0);
        }
    if (!permanentAnimation_.IsEmpty() && entity->GetAnimationIndex(permanentAnimation_.c_str()) >= 0) {
        AnimationParams params;
        params.flags = kPermanentAnimationFlags;
        params.attackTime = 0.2f;
        params.autoFinishTime = 0.2f;
        entity->StartAnimation("root", permanentAnimation_.c_str(), &params);
    }
    // The shield effect exists from the start for all kinds, but is blended to zero here and stays
    // unseen until StartShield raises it.
    if (shieldBlender_)
        shieldBlender_->Blend(0.0f, 0.0f, INTERPOLATION_LINEAR);
    if (type_ < UNIT_KIND_COUNT)
        ApplyShadowParams(gUnitShadowParams[type_]);
}

// --- the step ----------------------------------------------------------------------------------------------------

void Unit::Update()
{
    MeshEntity* entity = entity_.Get();
    if (!announced_ && entity) {
        announced_ = true;
        gBattleEventLog.Record("created %s %s hp=%.1f at=%s", GetLogName(),
                               type_ < UNIT_KIND_COUNT ? kUnitKindNames[type_] : "UNIT", double(hp_),
                               BattleEventLog::FormatPosition(entity->GetGlobalPosition()).c_str());
    }
    if (type_ == UNIT_TANK_A_BIG && charged_)
        UpdateAimLine();
    // Boost acts through the unit's own clock, so whatever is timed by localClock_ speeds up
    // together, while gameplay-clock times such as burning are unaffected.
    const float k = boosted_ ? boostSpeedMultiplier_ : 1.0f;
    AdvanceLocalClock(k, k);
    UpdateHealthSpeech();
    // A decoy gets its clock and speech but none of the steps below, including shield, targeting
    // and damage areas.
    if (type_ == UNIT_DECOY)
        return;

    const float dt = BattleClock::GameplayStep();
    UpdateShield(dt);

    maySearch_ = false;
    if (localClock_ > nextSearchTime_) {
        // The random delay spreads the costly searches over different steps. A draw of 0.5 gives
        // 0.1 seconds for UNIT_FLAMER and 0.3 for the other kinds, whose delay runs from 0.2 to
        // 0.4.
        const float u = gRandomGenerator.DrawFloat();
        const float delay = type_ == UNIT_FLAMER ? u * 0.2f : u * 0.2f + 0.2f;
        nextSearchTime_ = localClock_ + BattleClock::Ticks(delay);
        maySearch_ = true;
    }

    // Boost widens range_ just for this step, and each way out below puts the stored value back if
    // the unit still exists. Missing one would compound the boost: with a multiplier of 1.5, a
    // range of 10 would become 15, then 22.5.
    const float storedRange = range_;
    if (boosted_)
        range_ *= boostRangeMultiplier_;

    if (type_ == UNIT_FLAMER) {
        if (state_ != UNITSTATE_DROPPING) {
            if (maySearch_)
                FlamerFindTargets();
            FlamerFire();
        } else {
            UpdateDrop();
        }
    } else if (state_ == UNITSTATE_ENGAGING) {
        if (type_ == UNIT_TANK_A_BIG)
            UpdatePower();
        if (maySearch_)
            FindTarget();
        // Read after the search, so a sub-state that FindTarget changes takes effect in this same
        // step.
        if (subState_ == UNITSUB_TRACK)
            TrackTarget();
        else if (subState_ == UNITSUB_FIRE)
            FireAtTarget();
    } else if (state_ == UNITSTATE_IDLE) {
        if (type_ == UNIT_TANK_A_BIG || type_ == UNIT_SUPPLY)
            UpdatePower();
        if (type_ != UNIT_SUPPLY) {
            if (maySearch_)
                FindTarget();
            if (subState_ == UNITSUB_TO_REST && localClock_ > restTime_) {
                SendGunToRest(0);
                subState_ = UNITSUB_RESTING;
            }
        }
    } else {
        UpdateDrop();
    }

    UpdateGapEasing();
    UpdateStateVisuals();

    // Damage areas, the DAMPER field and flames may destroy the unit; the
    // squad then deletes it with its entity.
    SafePointer<GameEntity> self(this);
    if (!UpdateDamageArea(dt)) {
        // A false result can mean that this object is already gone, so range_ may be written only
        // if the SafePointer still holds it.
        if (self.Get())
            range_ = storedRange;
        return;
    }
    if (!enabled_) {
        // A disabled unit loses hp at the DAMPER tower's damage per second: with damage 4 and a
        // step of 0.05 seconds that is 0.2. The delta is negative because ChangeHP takes a signed
        // change.
        const float damper = gTowersConfig ? gTowersConfig->GetEntryParams(TOWER_DAMPER)->damage : 0.0f;
        if (!ChangeHP(-dt * damper, 1.0f, 1.0f, true, true, nullptr, false, true)) {
            if (self.Get())
                range_ = storedRange;
            return;
        }
    }
    if (flameContact_) {
        // A shield with strength left puts the flames out; a spent one lets them burn.
        if (isUsingShield_ && GetShieldFraction() > 0.0f)
            ExtinguishFire();
        else
            UpdateBurning();
    }
    if (self.Get())
        range_ = storedRange;
}

void Unit::UpdateHealthSpeech()
{
    const float hp = hp_;
    if (hp <= 0.1f * maxHp_ && !saidHpCritical_) {
        QueueSpeech(SPEECH_UNIT_HP_CRITICAL);
        saidHpCritical_ = true;
    } else if (hp <= 0.3f * maxHp_ && !saidHpLower_) {
        QueueSpeech(SPEECH_UNIT_HP_LOWER);
        saidHpLower_ = true;
    } else if (hp <= 0.5f * maxHp_ && !saidHpLow_) {
        QueueSpeech(SPEECH_UNIT_HP_LOW);
        saidHpLow_ = true;
    } else if (hp > 0.5f * maxHp_) {
        // The flags clear together, and only above half hp. With maxHp_ 100, a unit that moves
        // between 29 and 31 speaks the "lower" line once, not at each crossing.
        saidHpLow_ = saidHpLower_ = saidHpCritical_ = false;
    }
    const bool onFire = burning_ || burnDamage_ > 0.0f;
    if (onFire && !saidOnFire_) {
        QueueSpeech(SPEECH_UNIT_ON_FIRE);
        saidOnFire_ = true;
    } else if (!onFire) {
        saidOnFire_ = false;
    }
}

void Unit::UpdateShield(float dt)
{
    if (!isUsingShield_)
        return;
    // Each hit moves regenerationTime_ forward in ApplyUnitDamage, so the shield refills only
    // after a quiet spell. At a rate of 5, a step of 0.1 seconds adds 0.5, up to the maximum.
    if (BattleClock::GameplayNow() > regenerationTime_) {
        regenerating_ = true;
        shieldHP_ = std::min(shieldHP_ + hpRegenValue_ * dt, shieldHPMax_);
    }
    if (shieldBlender_) {
        if (state_ != UNITSTATE_DROPPING)
            shieldBlender_->Blend(shieldHPMax_ > 0.0f ? shieldHP_ / shieldHPMax_ : 0.0f, 0.1f, INTERPOLATION_LINEAR);
        else
            shieldBlender_->Blend(0.0f, 0.0f, INTERPOLATION_LINEAR);
    }
}

// Moves gapOffset_ to zero, at a quarter of the speed when the offset is negative. With a distance
// of 8, an offset of -4 gains 2 per unit of localStep_, while +4 loses 8. Overshoot is cut to
// exactly zero at the end.
void Unit::UpdateGapEasing()
{
    if (!gapEasing_)
        return;
    const float distance = gUnitsConfig ? gUnitsConfig->GetRegimentParams().distanceBetweenUnits : 0.0f;
    bool done = false;
    if (gapClosingUp_) {
        gapOffset_ += localStep_ * 0.25f * distance;
        done = gapOffset_ >= 0.0f;
    } else {
        gapOffset_ -= localStep_ * distance;
        done = gapOffset_ <= 0.0f;
    }
    if (done) {
        gapEasing_ = false;
        gapOffset_ = 0.0f;
    }
}

void Unit::StartGapEasing()
{
    gapEasing_ = true;
    // The direction is fixed here from the sign and not looked at again while easing runs. A zero
    // offset takes the other branch and finishes on the next step.
    gapClosingUp_ = gapOffset_ < 0.0f;
}

void Unit::ApplyShaderPreset(const char* preset, bool allMeshes)
{
    presetName_ = preset;
    MeshEntity* entity = entity_.Get();
    if (!entity)
        return;
    entity->SetCustomTemporaryShaderPreset(preset);
    // A preset forced on every mesh (the tactical view) wins while it lasts.
    if (!allMeshes || MeshEntity::GetAllMeshesPresetName().IsEmpty())
        entity->TemporarySetShaderPreset(preset, false);
}

void Unit::UpdateStateVisuals()
{
    // Acts on changes only, so the look that changed last wins: starting a boost in smoke shows
    // BOOST, entering smoke while boosted shows SMOKE. If both change in one step, the smoke part
    // waits for the next. A disabled unit records the change without touching its ALTER look.
    if (boosted_ != wasBoosted_) {
        if (enabled_) {
            ApplyShaderPreset(boosted_ ? "BOOST" : inSmoke_ ? "SMOKE" : "DEFAULT", true);
            if (type_ == UNIT_FLAMER)
                for (int nozzle = 0; nozzle < 2; ++nozzle)
                    if (nozzleEffects_[nozzle].Get())
                        SetFlamerState(nozzleIdle_[nozzle], nozzle, true);
        }
        wasBoosted_ = boosted_;
    } else if (inSmoke_ != shownSmoke_) {
        if (enabled_)
            ApplyShaderPreset(inSmoke_ ? "SMOKE" : boosted_ ? "BOOST" : "DEFAULT", false);
        shownSmoke_ = inSmoke_;
    }
}

// --- damage areas and shields -------------------------------------------------------------------------------

void Unit::ClearDamageArea()
{
    inDamageArea_ = false;
    timedBurn_ = false;
    burnActive_ = false;
    areaDamage_ = 0.0f;
    burnDamage_ = 0.0f;
    burnTimeAfterLeave_ = 0.0f;
    burnEndTime_ = 0;
}

void Unit::RemoveOnFireEffect()
{
    BattleEffects::BreakAndRelease(onFireEffect_);
}

// Returns false once ChangeHP answers zero, and Update then stops its step. It also runs on after
// the unit has left the area, for as long as a timed burn lasts.
bool Unit::UpdateDamageArea(float dt)
{
    if (!inDamageArea_) {
        if (onFireEffect_.Get())
            RemoveOnFireEffect();
        return true;
    }
    if (timedBurn_ && BattleClock::GameplayNow() > burnEndTime_) {
        ClearDamageArea();
        return true;
    }
    // After leaving, the area's own damage ends and only the burn goes on. With areaDamage_ 10 and
    // burnDamage_ 4 the unit loses 14 a second inside and 4 outside, until burnEndTime_.
    float perSecond = timedBurn_ ? 0.0f : areaDamage_;
    // The shield fraction is -1 without a shield and 0 for a spent one, so both let the burn
    // through.
    if (burnDamage_ > 0.0f && GetShieldFraction() <= 0.0f && !beingRepaired_ && (!timedBurn_ || burnActive_)) {
        if (gGameSession)
            gGameSession->SetAnyUnitOnFire();
        perSecond += burnDamage_;
        if (!onFireEffect_.Get())
            if (MeshEntity* entity = entity_.Get())
                if (SFXEntity* effect = BattleEffects::CreateEffect(kOnFireEffect, entity)) {
                    onFireEffect_.Set(effect);
                    entity->MountEntityToSubobject(hitNode_, effect, Matrix::ONE, 0);
                }
    } else {
        if (!burning_)
            RemoveOnFireEffect();
        if (timedBurn_)
            burnActive_ = false;
    }
    return ChangeHP(-perSecond * dt, 1.0f, 1.0f, true, true, nullptr, false, true) != 0;
}

// The values replace those of an earlier area and are not added to them. Clearing timedBurn_
// cancels a countdown still running from the last exit.
void Unit::EnterDamageArea(float damage, float burnDamage, float burnTimeAfterLeave)
{
    inDamageArea_ = true;
    timedBurn_ = false;
    burnActive_ = true;
    areaDamage_ = damage;
    burnDamage_ = burnDamage;
    burnTimeAfterLeave_ = burnTimeAfterLeave;
}

void Unit::LeaveDamageArea()
{
    if (burnDamage_ > 0.0f && burnTimeAfterLeave_ > 0.0f) {
        // inDamageArea_ stays true on purpose: UpdateDamageArea would otherwise return early and
        // the remaining burn would do nothing.
        timedBurn_ = true;
        burnActive_ = true;
        burnEndTime_ = BattleClock::GameplayNow() + BattleClock::Ticks(burnTimeAfterLeave_);
        return;
    }
    ClearDamageArea();
}

float Unit::GetShieldFraction() const
{
    if (!isUsingShield_)
        return -1.0f;
    return shieldHPMax_ > 0.0f ? shieldHP_ / shieldHPMax_ : 0.0f;
}

// Calling it on a shield that is already up changes the regeneration values and the maximum but
// keeps the current strength. Setting regenerationTime_ to now lets refilling begin without the
// usual wait.
void Unit::StartShield(float regenDelay, float regenRate, float base)
{
    if (!isUsingShield_) {
        isUsingShield_ = true;
        shieldHPMax_ = shieldHP_;
        if (shieldBlender_)
            shieldBlender_->Blend(1.0f, 1.0f, INTERPOLATION_LINEAR);
    }
    hpRegenTime_ = regenDelay;
    hpRegenValue_ = regenRate;
    shieldHPMax_ = base + maxHp_ * Shielder().supportHPUnitMultiplier;
    regenerationTime_ = BattleClock::GameplayNow();
}

void Unit::StopShield()
{
    isUsingShield_ = false;
    if (shieldBlender_)
        shieldBlender_->Blend(0.0f, 1.0f, INTERPOLATION_LINEAR);
}

// delta is negative for damage. With 10 shield points, a delta of -6 and a shieldFactor of 2, d is
// 10 - 12 = -2: the shield drops to zero, hp loses 2 and rage gains 2. The part that spills over
// is not scaled by hpFactor. A positive d is what the shield has left, so hp stays untouched.
void Unit::ApplyUnitDamage(float delta, float hpFactor, float shieldFactor)
{
    float d = 0.0f;
    if (isUsingShield_ && shieldHP_ > 0.0f) {
        d = shieldHP_ + delta * shieldFactor;
        shieldHP_ = std::max(d, 0.0f);
    } else {
        d = delta * hpFactor;
    }
    if (d < 0.0f) {
        hp_ += d;
        rageValue_ -= d;
    }
    hp_ = std::min(hp_, maxHp_);
    rageValue_ = std::min(rageValue_, rageValueMax_);
    const int64_t now = BattleClock::GameplayNow();
    // Both waits start anew with every call, even when the shield absorbed the whole hit.
    regenerationTime_ = now + BattleClock::Ticks(hpRegenTime_);
    rageDecreaseTime_ = now + BattleClock::Ticks(rageDecreaseWaitTime_);
    regenerating_ = false;
}

// Clears just the flags; the smoke and boost looks follow in the next UpdateStateVisuals.
void Unit::ClearAbilityStates()
{
    inSmoke_ = false;
    cloaked_ = false;
    boosted_ = false;
}

// --- the DAMPER field, pauses, the drop-in ----------------------------------------------------------------------

void Unit::SendGunToRest(int nozzle)
{
    ProceduralTargetingAnimation* gun = nozzle == 0 ? mainGun_.Get() : secondGun_.Get();
    if (gun)
        gun->SetTargetPoint(nozzle == 0 ? aimPoint_ : Vector(0, 0, 0, 0), false);
}

void Unit::SetEnabled(bool on)
{
    if (!bound_ || on == enabled_)
        return;
    if (!on) {
        primaryTarget_.Set(nullptr);
        // The turret rests a moment from now (on the unit's own clock).
        restTime_ = localClock_ + BattleClock::Ticks(0.2 * double(gRandomGenerator.DrawFloat()));
        // The unit is forced out of whatever state it was in, and its target is dropped, so it
        // does not carry on with an old fight.
        state_ = UNITSTATE_IDLE;
        subState_ = UNITSUB_TO_REST;
        ApplyShaderPreset("ALTER", false);
        if (!glowEffect_.Get())
            glowEffect_.Set(BattleEffects::CreateEffect(kAlterGlowEffect, entity_.Get()));
    } else {
        ApplyShaderPreset("DEFAULT", false);
        // Marks smoke as not shown, so a unit still standing in smoke gets its SMOKE preset back
        // at the next visual update.
        shownSmoke_ = false;
        BattleEffects::BreakAndRelease(glowEffect_);
    }
    enabled_ = on;
}

void Unit::PauseRootAnimation()
{
    if (MeshEntity* entity = entity_.Get())
        entity->SetAnimationSpeedMultiplier("root", 0xFFFFFFFFu, 0.0f);
}

void Unit::ResumeAfterPause()
{
    // A full shot interval has to pass after a pause. A unit still dropping keeps its state, so
    // that it can land.
    nextShotTime_ = localClock_ + BattleClock::Ticks(shotInterval_);
    if (state_ != UNITSTATE_DROPPING) {
        state_ = UNITSTATE_IDLE;
        subState_ = UNITSUB_RESTING;
    }
    primaryTarget_.Set(nullptr);
    if (MeshEntity* entity = entity_.Get())
        entity->SetAnimationSpeedMultiplier("root", 0xFFFFFFFFu, 1.0f);
}

void Unit::StartDrop(uint32_t spawnIndex)
{
    // A unit drops in once; further calls are ignored because its spawn index is already set.
    if (firstSpawnIndex_ != kNoSpawnIndex)
        return;
    firstSpawnIndex_ = spawnIndex;
    const int64_t now = BattleClock::GameplayNow();
    // Units land 0.3 seconds apart by index. Index 2 lands after 0.6 + 1.28 = 1.88 seconds, and
    // its blast shows 0.15 seconds earlier, at 1.73. The mesh stays hidden until the landing.
    landingTime_ = now + BattleClock::Ticks(double(spawnIndex) * 0.3 + 1.28);
    blastTime_ = now + BattleClock::Ticks(double(spawnIndex) * 0.3 + 1.13);
    state_ = UNITSTATE_DROPPING;
    subState_ = UNITSUB_FALLING;
    dropBlastShown_ = false;
    if (Entity* entity = entity_.Get())
        entity->Hide(true);
}

void Unit::UpdateDrop()
{
    const int64_t now = BattleClock::GameplayNow();
    // Sets the times for a unit that is in the drop without having them; an unset index counts as
    // 0. The formulas have to match those in StartDrop.
    if (subState_ == UNITSUB_NOT_DROPPED) {
        const uint32_t index = firstSpawnIndex_ == kNoSpawnIndex ? 0 : firstSpawnIndex_;
        landingTime_ = now + BattleClock::Ticks(double(index) * 0.3 + 1.28);
        blastTime_ = now + BattleClock::Ticks(double(index) * 0.3 + 1.13);
        subState_ = UNITSUB_FALLING;
    }
    if (subState_ != UNITSUB_FALLING)
        return;
    MeshEntity* entity = entity_.Get();
    if (!dropBlastShown_ && now > blastTime_) {
        dropBlastShown_ = true;
        const Vector at = entity ? entity->GetGlobalPosition() : Vector(0, 0, 0, 1);
        Matrix location;
        location.LoadTranslation(at);
        if (SFXEntity* blast = BattleEffects::CreateEffect(kDropBlastEffect, nullptr, location))
            blast->BreakLoop(nullptr);
        else if (BattleEffects::TemplateExists(kDropBlastEffect))
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unit Drop Boom Sfx Error!");
    }
    if (now > landingTime_) {
        // The state changes before the squad is told, so OnUnitLanded finds the unit idle and
        // visible.
        state_ = UNITSTATE_IDLE;
        subState_ = UNITSUB_TO_REST;
        if (entity)
            entity->Show(true);
        if (BattleSquad* squad = GetBattleSquad())
            squad->OnUnitLanded(this);
        BattleEffects::PlaySound(kDropSound, entity);
        gBattleEventLog.Record("landed %s", GetLogName());
    }
}

// --- upgrades and selling -------------------------------------------------------------------------------------------

bool Unit::UpgradeUnit(uint32_t level, uint32_t supplyChoice)
{
    const UnitsConfigEntryParams& entry = EntryOf(type_);
    // Levels count from 1 and upgrades[i] leads from level i to i + 1. With three upgrades level 3
    // is accepted and level 4 refused, before anything has changed.
    if (uint32_t(entry.upgrades.Count()) < level) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT,
                               "UpgradeUnit: requested upgrade level (%u) is not defined for selected unit type (%u).",
                               level, type_);
        return false;
    }
    if (gGameSession)
        gGameSession->AddUnitsUpgraded(1);
    const uint32_t old = upgradeLevel_;
    upgradeLevel_ = level;
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_UNIT_UPGRADED, type_, int(level));
    if (level > old) {
        if (type_ == UNIT_SUPPORT) {
            const UnitUpgrade& upgrade = entry.upgrades[int(level - 1)];
            // For UNIT_SUPPORT the damagePercentage field is added to the regeneration wait, and
            // bonusValue replaces the regeneration rate.
            hpRegenTime_ += upgrade.damagePercentage;
            hpRegenValue_ = upgrade.bonusValue;
            hp_ += upgrade.hpPercentage * entry.hp;
            maxHp_ += upgrade.hpPercentage * entry.hp;
            shielderMaxValue_ += upgrade.shieldBonus;
            shieldHP_ = shielderMaxValue_;
        } else {
            for (uint32_t i = old; i < level; ++i) {
                const UnitUpgrade& upgrade = entry.upgrades[int(i)];
                // Percentages are fractions of the config's base value, not of the current one, so
                // steps add up without compounding: base 100 with 0.1 and 0.2 ends at 130, not
                // 132.
                hp_ += upgrade.hpPercentage * entry.hp;
                maxHp_ += upgrade.hpPercentage * entry.hp;
                damage_ += upgrade.damagePercentage * entry.damage;
            }
        }
        for (uint32_t i = old; i < level; ++i)
            resourceValue_ += entry.upgrades[int(i)].resourcesCost;
    }
    // Runs even when the level did not rise, since supplyChoice may differ; the other kinds need a
    // higher level.
    if (type_ == UNIT_SUPPLY)
        SetSupplyAbility(level, supplyChoice);
    else if (type_ == UNIT_TANK_A_BIG && level > old)
        InitRage(level);
    else if (type_ == UNIT_FLAMER && level > old)
        UpgradeFlamer(old, level);
    // The profile's upgrade achievements (14, 28 at level 1; 10 at level 3)
    // are not reached from the battle yet.
    gBattleEventLog.Record("upgraded %s level=%u hp=%.1f damage=%.2f value=%u", GetLogName(), level, double(hp_),
                           double(damage_), resourceValue_);
    return true;
}

// Guards against a sale that would leave the player unable to buy anything. Resources plus the
// value of all units must reach the cheapest available kind, and at least the cost of UNIT_TANK_A:
// with costs of 50 and 100, 30 resources and units worth 80 make 110, which is enough.
bool Unit::CanBeSold() const
{
    if (type_ == UNIT_VIP)
        return false;
    if (gGameSession && !gGameSession->IsSellingAllowed())
        return false;
    if (!gUnitFactory)
        return false;
    // Stays at the largest value when no kind is available, which puts the threshold out of
    // practical reach. The worth is summed in 64 bits so that it cannot wrap around.
    uint32_t cheapest = std::numeric_limits<uint32_t>::max();
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        if (gGameSession && gGameSession->IsUnitKindAvailable(kind))
            cheapest = std::min(cheapest, gUnitFactory->GetUnitCost(kind));
    const uint32_t threshold = std::max(cheapest, gUnitFactory->GetUnitCost(UNIT_TANK_A));
    uint64_t worth = gGameSession ? gGameSession->GetResources() : 0;
    if (const BattleSquad* squad = GetBattleSquad())
        for (int i = 0; i < squad->GetUnitCount(); ++i)
            if (const auto* unit = dynamic_cast<const Unit*>(squad->GetUnit(i)))
                worth += gUnitFactory->GetUnitValue(unit);
    return worth >= threshold;
}

uint32_t Unit::Sell()
{
    if (!CanBeSold() || destroyed_)
        return 0;
    const uint32_t value = gUnitFactory ? gUnitFactory->GetUnitValue(this) : 0;
    const uint32_t total = gGameSession ? gGameSession->AddResources(value, false) : value;
    gBattleEventLog.Record("sold %s value=%u total=%u", GetLogName(), value, total);
    // Set before the squad is called, so a second Sell during the removal returns 0 and pays
    // nothing.
    destroyed_ = true;
    Entity* entity = entity_.Get();
    SafePointer<GameEntity> self(this);
    if (BattleSquad* squad = GetBattleSquad())
        squad->RemoveUnit(this);
    // The squad may have destroyed the entity already; else it goes now,
    // and this unit with it.
    if (self.Get() && entity)
        entity->DeleteMe();
    // A local copy, because this unit may no longer exist here. Callers must not use the unit
    // after a successful sale.
    return value;
}
