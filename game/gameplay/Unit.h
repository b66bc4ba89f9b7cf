#pragma once
// Unit: one vehicle of the player's squad. The GameEntity that drives the
// mesh entity of one of the eight unit kinds (GameplayTypes.h). The squad
// creates, orders, moves, sells and steps the units (BattleServices.h,
// BattleSquad); the DECOY ability makes a stand-alone DECOY unit. A unit
// drops in, picks a tower, aims and fires through the damage table, carries
// the boost, smoke and cloak of abilities and the shield of a SUPPORT unit,
// burns in damage areas and flames, is switched off by a DAMPER field, is
// upgraded and may be sold:
//
//   State/SubState   name                      left when                       to
//   0/4              drop-in not started       its first step                  0/5
//   0/5              falling (hidden)          the landing time passes         1/0
//   1/0              turret going to rest      RestTime passes                 1/1
//   1/1              idle                      FindTarget picks a tower        2/2
//   2/2              firing                    the shot goes off               2/3
//   2/3              tracking                  the target stays in range       2/2
//   2/x              any                       target lost (LoseTarget)        1/0
//
// The SUPPLY and TANK_A_BIG power (supply drops, rage shot) is in
// UnitPower.cpp, the FLAMER's two nozzles in UnitFlamer.cpp, the gun in
// UnitWeapon.cpp. Firing, searching and turning run on the unit's local
// clock (GameEntity::AdvanceLocalClock; boost speeds it up); drop-in,
// burning and the shield's regeneration on the gameplay clock.
//
// Reflected as "Unit" on "GameEntity"; its own properties, in order:
// "UpgradeLevel" u32, "Range" f32, "ResourceValue" u32 (the resources
// spent on it: its cost and every upgrade bought), "ShielderMaxValue",
// "HpRegenTime", "HpRegenValue" f32, "SpawnAbilityType" u32 (11),
// "LastSupplyPowerValue", "CurrentPowerValue", "MaxPowerValue" (1) u32,
// "IsUsingShield" bool, "ShieldHP", "ShieldHPMax" f32, "FirstSpawnIndex"
// u32 (none), "RageValue", "RageValueMax" f32. SaveState / RestoreState
// write and read the rest of a TANK_A_BIG's or SUPPLY's checkpoint part.
//
// Application thread only.

#include "game/gameplay/GameEntity.h"

#include <cstdint>

class Drop;
class EntityBlender;
class FileReader;
class FileWriter;

enum UnitState : uint32_t {
    UNITSTATE_DROPPING = 0,
    UNITSTATE_IDLE = 1,
    UNITSTATE_ENGAGING = 2,
};

enum UnitSubState : uint32_t {
    UNITSUB_TO_REST = 0,      // state 1
    UNITSUB_RESTING = 1,      // state 1
    UNITSUB_FIRE = 2,         // state 2
    UNITSUB_TRACK = 3,        // state 2
    UNITSUB_NOT_DROPPED = 4,  // state 0
    UNITSUB_FALLING = 5,      // state 0
};

// The index of "APC", "CRAWLER", "SHIELDER", "TANK", "DECOY", "VIP",
// "SUPPLY", "FLAMER" equal to name without regard to case; 8 for none.
uint32_t GetUnitTypeFromName(const char* name);

class Unit : public GameEntity {
public:
    static constexpr uint32_t kNoSpawnIndex = 0xFFFFFFFFu;
    // The gun fires only within this cosine of the horizontal angle to its
    // aim point (about 9.53 degrees).
    static constexpr float kFiringCone = 0.9861938f;
    // The supply choice "none" (any value above 4).
    static constexpr uint32_t kNoSupplyChoice = 5;
    static constexpr const char* kDropBlastEffect = "iPHONE/EFEKTY/Abilities/Unit_Drop_01";
    static constexpr const char* kAlterGlowEffect = "iPHONE/EFEKTY/Units_Alter_Glow";
    static constexpr const char* kOnFireEffect = "iPHONE/EFEKTY/Units/FLAMER/Unit_On_Fire";

    // Idle (1/0), enabled, no entity, no effects; "LastSupplyPowerValue" is
    // the squad's supply counter now.
    Unit();
    // Stops the loops, lets the effects play out, deletes the shield blender.
    ~Unit() override;

    TOVRIN_REFLECTED_CLASS(Unit)

    // --- set-up (the squad, the DECOY ability) --------------------------------------------
    // Creates the entity of the kind's template and binds the unit to it
    // (its gameplay delegate from now on: the entity owns the unit). Hit
    // points, damage, range and cost come from the kind unless restoring
    // (then from the saved properties). False, with an error line, when the
    // template gives no mesh entity: the caller deletes the unit.
    bool Init(int kind, bool restoring);
    // After a successful Init: the shield and generator effects, the
    // permanent animation.
    void UpdateShadow() override;

    // --- per step (the squad) ----------------------------------------------------------------
    void Update() override;

    // --- abilities, shields, areas --------------------------------------------------------------
    float GetShieldFraction() const override;
    bool IsInSmoke() const override { return inSmoke_; }
    void SetInSmoke(bool value) override { inSmoke_ = value; }
    bool IsCloaked() const override { return cloaked_; }
    void SetCloaked(bool value) override { cloaked_ = value; }
    void SetBoosted(bool value) override { boosted_ = value; }
    bool IsBoosted() const { return boosted_; }
    // Smoke, cloak and boost off (the squad, every step).
    void ClearAbilityStates();
    // A REPAIR ability's step: fire-proof until the squad clears it.
    void SetBeingRepaired(bool value) { beingRepaired_ = value; }
    bool IsBeingRepaired() const { return beingRepaired_; }
    // A SUPPORT unit's shield on this unit (the squad).
    void StartShield(float regenDelay, float regenRate, float base);
    void StopShield();
    // A damage area's trigger: while inside, and when leaving (a burn may
    // go on for burnTimeAfterLeave seconds).
    void EnterDamageArea(float damage, float burnDamage, float burnTimeAfterLeave);
    void LeaveDamageArea();
    // The DAMPER field switches the unit off and on.
    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled_; }

    // --- the squad's orders --------------------------------------------------------------------
    // Starts the drop-in (state 0, hidden until it lands); once only.
    void StartDrop(uint32_t spawnIndex);
    void PauseRootAnimation();
    void ResumeAfterPause();
    void SetGapOffset(float offset) { gapOffset_ = offset; }
    float GetGapOffset() const { return gapOffset_; }
    void StartGapEasing();
    // Applies the upgrades up to level (the HQ panel's supply choice for a
    // SUPPLY unit). False, with a warning, beyond the kind's list.
    bool UpgradeUnit(uint32_t level, uint32_t supplyChoice);
    // The player may sell only while the squad's worth and the resources
    // could buy a cheapest unit again; never a VIP, never while selling is blocked.
    bool CanBeSold() const;
    // Sells the unit: its resale value goes to the session's resources, the
    // squad lets it go and its entity (and this unit) is destroyed. Answers
    // the value paid; 0, with nothing changed, when it may not be sold.
    uint32_t Sell();

    // --- supply and rage (UnitPower.cpp) ---------------------------------------------------------
    // The power step of TANK_A_BIG (states 1, 2) and SUPPLY (state 1).
    void UpdatePower();
    // The SUPPLY kind (choice 0-4 of the supply kinds; above 4: keep it, or
    // at level 0 without one the first kind of "Level1Ability" on that
    // fewer than two other SUPPLY units carry) and its power limit.
    void SetSupplyAbility(uint32_t level, uint32_t choice);
    // 0-4, 5 when none.
    uint32_t GetSupplyChoice() const;
    // The TANK_A_BIG's special shot, only while charged.
    void FireRageShot();
    bool IsCharged() const { return charged_; }
    Drop* GetCarriedDrop() const;

    // --- checkpoint ------------------------------------------------------------------------------
    // TANK_A_BIG and SUPPLY: i32 index of the carried drop in the factory's
    // list (-1 none), and for SUPPLY u32 "SpawnAbilityType". Nothing for
    // other kinds. False when a read or write failed.
    bool SaveState(FileWriter& out) const;
    bool RestoreState(FileReader& in);

    // --- queries ---------------------------------------------------------------------------------
    float GetTargetPriority() const override { return valueForTurret_; }
    bool IsReadyAsTarget() const override { return state_ != UNITSTATE_DROPPING; }
    const char* GetLogName() const override;
    void SetLogName(const NameString& name) { logName_ = name; }
    uint32_t GetState() const { return state_; }
    uint32_t GetSubState() const { return subState_; }
    // The squad's own orders (a unit it places without a drop-in).
    void SetState(uint32_t state, uint32_t subState)
    {
        state_ = state;
        subState_ = subState;
    }
    uint32_t GetUpgradeLevel() const { return upgradeLevel_; }
    uint32_t GetResourceValue() const { return resourceValue_; }
    float GetShieldHP() const { return shieldHP_; }
    float GetShieldHPMax() const { return shieldHPMax_; }
    bool IsUsingShield() const { return isUsingShield_; }
    float GetShielderMaxValue() const { return shielderMaxValue_; }
    float GetHpRegenTime() const { return hpRegenTime_; }
    float GetHpRegenValue() const { return hpRegenValue_; }
    float GetRageValue() const { return rageValue_; }
    uint32_t GetSpawnAbilityType() const { return spawnAbilityType_; }
    uint32_t GetCurrentPowerValue() const { return currentPowerValue_; }
    uint32_t GetMaxPowerValue() const { return maxPowerValue_; }
    uint32_t GetFirstSpawnIndex() const { return firstSpawnIndex_; }
    const Vector& GetAimPointTarget() const { return aimPoint_; }
    int64_t GetNextShotTime() const { return nextShotTime_; }
    int64_t GetRestTime() const { return restTime_; }
    bool IsInDamageArea() const { return inDamageArea_; }
    float GetBurnDamage() const { return burnDamage_; }
    SFXEntity* GetOnFireEffect() const { return onFireEffect_.Get(); }
    // FLAMER: the nozzle's state and its flame values.
    bool IsNozzleFiring(int nozzle) const { return nozzleFiring_[nozzle & 1]; }
    const FlameHitParams& GetFlameValues() const { return flameValues_; }
    // The gun's matrix (node "LUFA", nozzle 1: "LUFA_2"): forward axis in
    // row 2, muzzle in row 3; the entity's matrix without a gun node.
    Matrix GetGunMatrix(int nozzle = 0) const;
    // An armed tower type: TOWER_C, TOWER_SCORCHER, TOWER_RAY, TOWER_A,
    // TOWER_VACUUM, TOWER_DAMPER, TOWER_LASER_BOSS, TOWER_FLAMER.
    static bool IsArmedTowerType(uint32_t type);

    // --- the gun (UnitWeapon.cpp) ------------------------------------------------------------------
    void FindTarget();
    // Points the gun at the target's aim point; the target when it is still
    // within reach, else none (and the target is lost).
    GameEntity* AimAtTargetInReach();
    void FireAtTarget();
    void TrackTarget();
    // A hit of amount (< 0) on the target through the damage table and the boost.
    void DealDamage(float amount);
    void LoseTarget();

    // --- the flamer (UnitFlamer.cpp) ----------------------------------------------------------------
    void FlamerFindTargets();
    void FlamerFire();
    bool FlamerCanHit(GameEntity* target, int nozzle, float& score) const;
    void ApplyFlamerDamage(int nozzle);
    void SetFlamerState(bool idle, int nozzle, bool force);

protected:
    // The shield takes the hit first; rage grows with the damage.
    void ApplyUnitDamage(float delta, float hpFactor, float shieldFactor) override;
    uint32_t GetInvestedResources() const override { return resourceValue_; }
    float GetRegenerationDelay() const override { return hpRegenTime_; }
    bool IsFireProof() const override { return beingRepaired_; }

private:
    void UpdateDrop();
    void UpdateShield(float dt);
    void UpdateHealthSpeech();
    void UpdateStateVisuals();
    // Answers false when the unit was destroyed (and deleted).
    bool UpdateDamageArea(float dt);
    void UpdateGapEasing();
    void ClearDamageArea();
    void RemoveOnFireEffect();
    void ApplyShaderPreset(const char* preset, bool allMeshes);
    // The gun goes to rest (the main gun, or the nozzle's).
    void SendGunToRest(int nozzle);
    // The final boss's tower when its bounding box lies within the range
    // widened by "VelmoBossAdditionalRange" x "BoostRangeMultiplier".
    const GameEntity* FindFinalBossInReach(const Vector& position) const;
    // The boosted range while boosted, for this update.
    float EffectiveRange() const { return range_; }
    // Kind set-up of Init and UpgradeUnit (UnitPower.cpp, UnitFlamer.cpp).
    void InitRage(uint32_t level);
    void InitFlamer();
    void UpgradeFlamer(uint32_t oldLevel, uint32_t newLevel);
    void UpdateAimLine();
    void UpdatePowerEffects();
    // The SUPPLY units of the squad other than this one carrying the kind.
    int CountOtherSupplyCarriers(uint32_t abilityKind) const;

    // --- reflected -----------------------------------------------------------------------------------
    uint32_t upgradeLevel_ = 0;
    uint32_t resourceValue_ = 0;
    float shielderMaxValue_ = 0.0f;
    float hpRegenTime_ = 0.0f;
    float hpRegenValue_ = 0.0f;
    uint32_t spawnAbilityType_ = ABILITY_NONE;
    uint32_t lastSupplyPowerValue_ = 0;
    uint32_t currentPowerValue_ = 0;
    uint32_t maxPowerValue_ = 1;
    bool isUsingShield_ = false;
    float shieldHP_ = 0.0f;
    float shieldHPMax_ = 0.0f;
    uint32_t firstSpawnIndex_ = kNoSpawnIndex;
    float rageValue_ = 0.0f;
    float rageValueMax_ = 0.0f;

    // --- state -----------------------------------------------------------------------------------------
    uint32_t state_ = UNITSTATE_IDLE;
    uint32_t subState_ = UNITSUB_TO_REST;
    bool enabled_ = true;
    bool bound_ = false;
    bool announced_ = false;
    bool inSmoke_ = false;
    bool cloaked_ = false;
    bool boosted_ = false;
    bool wasBoosted_ = false;
    bool shownSmoke_ = false;
    bool beingRepaired_ = false;
    bool maySearch_ = false;
    int64_t nextSearchTime_ = 0;
    int64_t restTime_ = 0;
    int64_t nextShotTime_ = 0;
    int64_t landingTime_ = 0;
    int64_t blastTime_ = 0;
    int64_t rageDecreaseTime_ = 0;
    Vector aimPoint_ = Vector(0, 0, 0, 1);
    bool dropBlastShown_ = false;
    NameString logName_;
    NameString presetName_;

    // Damage area.
    bool inDamageArea_ = false;
    bool timedBurn_ = false;
    bool burnActive_ = false;
    float areaDamage_ = 0.0f;
    float burnDamage_ = 0.0f;
    float burnTimeAfterLeave_ = 0.0f;
    int64_t burnEndTime_ = 0;

    // Formation easing.
    float gapOffset_ = 0.0f;
    bool gapEasing_ = false;
    bool gapClosingUp_ = false;

    // Health speech.
    bool saidHpLow_ = false;
    bool saidHpLower_ = false;
    bool saidHpCritical_ = false;
    bool saidOnFire_ = false;

    // From the kind's entry.
    float valueForTurret_ = 0.0f;
    float hitEffectScale_ = 1.0f;
    float boostSpeedMultiplier_ = 1.0f;
    float boostAttackMultiplier_ = 1.0f;
    float boostRangeMultiplier_ = 1.0f;
    float velmoBossAdditionalRange_ = 0.0f;
    bool rageActivateAbilityAfterLoad_ = false;
    float rageDecreaseValuePerSecond_ = 0.0f;
    float rageDecreaseWaitTime_ = 0.0f;
    NameString boostShotEffectName_;
    NameString permanentAnimation_;
    NameString shotSoundName_;
    NameString boostShotSoundName_;

    // Effects and sounds.
    SafePointer<SFXEntity> shieldEffect_;
    EntityBlender* shieldBlender_ = nullptr;
    SafePointer<SFXEntity> generatorEffect_;
    SafePointer<SFXEntity> muzzleEffect_;  // SUPPLY: the idle effect
    SafePointer<SFXEntity> glowEffect_;
    SafePointer<SFXEntity> onFireEffect_;
    uint32_t shotSound_ = 0;
    uint32_t secondLoopSound_ = 0;

    // SUPPLY and TANK_A_BIG (UnitPower.cpp).
    SafePointer<Drop> carriedDrop_;
    bool carryingDrop_ = false;
    int64_t powerWaitTime_ = 0;
    bool charged_ = false;
    float rageShotMainDamage_ = 0.0f;
    float rageShotAreaDamage_ = 0.0f;
    float rageShotAreaRadius_ = 0.0f;
    SafePointer<SFXEntity> chargeEffect_;
    SafePointer<SFXEntity> chargeRootEffect_;
    SafePointer<SFXEntity> aimLineEffect_;
    bool chargeRootShown_ = false;
    bool aimLineShown_ = false;
    int64_t buttonHideTime_ = 0;
    int64_t buttonShowTime_ = 0;
    uint32_t chargeLoopSound_ = 0;

    // FLAMER (UnitFlamer.cpp): nozzle 0 uses the main gun, the primary
    // target and aimPoint_; nozzle 1 the second gun and target.
    int secondGunNode_ = -1;
    bool nozzleIdle_[2] = {false, false};
    bool nozzleFiring_[2] = {false, false};
    SafePointer<SFXEntity> nozzleEffects_[2];
    int64_t nozzleTickTime_ = 0;  // nozzle 1's; nozzle 0 uses nextShotTime_
    Vector secondAimPoint_ = Vector(0, 0, 0, 1);
    FlameHitParams flameValues_;
    float arsonRate_ = 0.0f;
    float damageRate_ = 0.0f;
    float burnTimeRate_ = 0.0f;
    uint32_t flameLoopSound_ = 0;
};
