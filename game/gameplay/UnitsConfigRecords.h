#pragma once
// The records of the units configuration (UnitsConfig.h): a unit kind's
// entry with its upgrade steps, and the parameter records of the shielder,
// abilities, achievements, squad, transporter, supply unit, rage, flamer,
// artilleries and boss. Plain reflected records: each declares its
// properties once, in the order the configuration file stores them, with the
// defaults a new record (and a missing file) has.

#include "game/gameplay/DamageConfigRecords.h"
#include "game/gameplay/EntityShadowConfig.h"

#include "core/containers/DynArray.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;

// One upgrade step of a unit kind.
struct UnitUpgrade {
    uint32_t resourcesCost = 0;
    float hpPercentage = 0.0f;
    float shieldBonus = 0.0f;
    float damagePercentage = 0.0f;
    float bonusValue = 0.0f;

    TOVRIN_REFLECTED_RECORD(UnitUpgrade)
};

struct UnitsConfigEntryParams {
    DynArray<UnitUpgrade> upgrades;
    float hp = 0.0f;
    float damage = 0.0f;
    float shotInterval = 0.0f;
    float gunRotSpeed = 0.0f;
    float range = 0.0f;
    uint32_t resourcesCost = 0;
    float hitEffectScale = 0.0f;
    bool gunRotYAxisOnly = false;
    NameString permanentAnimation = "????";
    NameString armorType = "????";
    NameString iconTextureName = "????";
    NameString damageType = "????";
    NameString explEffectTemplName = "????";
    NameString explSoundEntryName = "????";
    NameString shotEffectTemplName = "????";
    NameString boostShotEffectTemplName;
    NameString shotSoundEntryName = "????";
    NameString boostShotSoundEntryName = "????";
    NameString shotSoundLoopEndSoundEntryName = "????";
    NameString shotHitEffectTemplName = "????";
    NameString gunRotSoundEntryNames = "????";
    NameString gunRotLoopEndSoundEntryNames = "????";
    NameString missileTemplName = "????";
    NameString missileFlyEffectTemplName = "????";
    NameString boostMissileFlyEffectTemplName = "????";
    NameString missileExplEffectTemplName = "????";
    NameString missileExplSoundEntryName = "????";
    float missileSpeed = 0.0f;
    NameString templeteName = "????";
    float valueForTurret = 0.0f;
    NameString name = "????";
    float boostSpeedMultiplier = 1.0f;
    float boostAttackMultiplier = 1.0f;
    float boostRangeMultiplier = 1.0f;
    EntityShadowConfig shadow;
    float rageValueMax = 0.0f;
    bool rageActivateAbilityAfterLoad = false;
    float rageDecreaseValuePerSecond = 0.0f;
    float rageDecreaseWaitTime = 0.0f;
    float velmoBossAdditionalRange = 0.0f;

    TOVRIN_REFLECTED_RECORD(UnitsConfigEntryParams)
};

struct UnitsConfigEntry {
    NameString entryName;  // a unit kind name (GameplayTypes.h)
    UnitsConfigEntryParams params;

    TOVRIN_REFLECTED_RECORD(UnitsConfigEntry)
};

struct ShielderParams {
    bool unitsAheadSupported = false;
    bool unitsBehindSupported = false;
    float supportHP = 0.0f;
    float supportHPUnitMultiplier = 0.0f;
    float supportHPRegenNoHitStartTime = 0.0f;
    float supportHPRegenPerSec = 0.0f;
    NameString supportShieldSfx;
    NameString supportHitSfx;
    NameString supportGeneratorSfx;

    TOVRIN_REFLECTED_RECORD(ShielderParams)
};

struct AbilityParams {
    float quakeLifetime = 0.0f;
    float quakeAmplitudeX = 0.0f;
    float quakeAmplitudeY = 0.0f;
    float quakeFrequencyX = 0.0f;
    float quakeFrequencyY = 0.0f;
    float quakeRGBShiftStrength = 2.5f;
    float randomAngle = 0.0f;
    float valuePerSec = 0.0f;
    float valueProcPerSec = 0.0f;
    float explosionsTimeInterval = 0.0f;
    NameString eplosionSfx;
    NameString pickUpDropSoundName;
    NameString dropSoundName;
    uint32_t minExplosionsNumber = 0;
    UnitsDamageEntryParams airstrikeDamage;  // one factor per tower armour type

    TOVRIN_REFLECTED_RECORD(AbilityParams)
};

// The thresholds of the achievements, in their stored order.
struct AchievementParams {
    static constexpr int kCount = 29;
    static const char* const kNames[kCount];
    static const uint32_t kDefaults[kCount];

    uint32_t values[kCount];

    AchievementParams();
    // The threshold of a named achievement ("Repairman"); 0 for an unknown name.
    uint32_t Get(const char* achievement) const;

    TOVRIN_REFLECTED_RECORD(AchievementParams)
};

struct RegimentParams {
    float squadSpeed = 0.0f;
    float distanceBetweenUnits = 0.0f;

    TOVRIN_REFLECTED_RECORD(RegimentParams)
};

struct TransporterParams {
    float transporterSpeed = 0.0f;
    float transporterHP = 0.0f;
    NameString transporterTemplate;
    NameString explosionTemplate;
    EntityShadowConfig shadow;

    TOVRIN_REFLECTED_RECORD(TransporterParams)
};

// One ability kind's parameters (found by position in "AbilitiesParams").
struct SkillParams {
    NameString sfxTemplateName;
    NameString startSound;
    NameString name;
    float range = 0.0f;
    float extraIphoneRange = 0.0f;
    float timeout = 0.0f;
    float cooldown = 0.0f;
    float vacuumableRangePerc = 0.0f;
    float scoreValue = 0.0f;
    float endEffectTimeout = 0.0f;

    // "range", plus "extraIphoneRange" unless the device class (the game
    // delegate's) is 2, 3 or 4.
    float GetRange(int deviceClass) const;

    TOVRIN_REFLECTED_RECORD(SkillParams)
};

struct SupplyParamsEntryLevel {
    uint32_t upgradeCost = 0;
    uint32_t blocksCount = 0;

    TOVRIN_REFLECTED_RECORD(SupplyParamsEntryLevel)
};

struct SupplyParamsEntry {
    SupplyParamsEntryLevel level1;
    SupplyParamsEntryLevel level2;
    SupplyParamsEntryLevel level3;
    SupplyParamsEntryLevel level4;

    // Levels 1-4; level 1 for any other number.
    const SupplyParamsEntryLevel& GetLevel(int level) const;

    TOVRIN_REFLECTED_RECORD(SupplyParamsEntry)
};

// Supply kinds, in the order of SupplyParams' entries.
enum SupplyKind : int {
    SUPPLY_BOOST = 0,
    SUPPLY_REPAIR = 1,
    SUPPLY_SMOKE = 2,
    SUPPLY_DECOY = 3,
    SUPPLY_AIRSTRIKE = 4,
    SUPPLY_KIND_COUNT = 5,
};

struct SupplyParams {
    NameString idleSfx = "???";
    NameString loadSfx = "???";
    NameString createDropSfx = "???";
    NameString level1Ability = "???";
    SupplyParamsEntry boostParams;
    SupplyParamsEntry repairParams;
    SupplyParamsEntry smokeParams;
    SupplyParamsEntry decoyParams;
    SupplyParamsEntry airstrikeParams;

    // The entry of a supply kind; the boost entry for any other kind.
    const SupplyParamsEntry& GetEntry(int supplyKind) const;

    TOVRIN_REFLECTED_RECORD(SupplyParams)
};

struct RageParamsEntry {
    float rageShotMainDamage = 0.0f;
    float rageShotAreaDamage = 0.0f;
    float rageShotAreaRadius = 0.0f;
    uint32_t rageBlocksCount = 0;

    TOVRIN_REFLECTED_RECORD(RageParamsEntry)
};

struct RageParams {
    NameString createDropSfx = "???";
    NameString rageShotHitSfx = "???";
    RageParamsEntry rageParamsLvl1;
    RageParamsEntry rageParamsLvl2;
    RageParamsEntry rageParamsLvl3;
    RageParamsEntry rageParamsLvl4;

    // Levels 1-4; level 1 for any other number.
    const RageParamsEntry& GetLevel(int level) const;

    TOVRIN_REFLECTED_RECORD(RageParams)
};

// The burn model of a flamer weapon (units and flamer towers).
struct FlamerParams {
    float dotArsonTimeMax = 0.0f;
    float dotArsonTimeNoHitDecreaseTime = 0.0f;
    float dotArsonTimeIncreasePerSec = 0.0f;
    float dotArsonTimeIncPerSecNominal = 0.0f;
    float dotTimeIncPerSecNominal = 0.0f;
    float dotTimeInSecStart = 0.0f;
    float dotTimeInSecMax = 0.0f;
    float dotTimeInSecIncreasePerSec = 0.0f;
    float dotTimeIntervalToSwitchTarget = 0.0f;
    float dotDmgPerSecMin = 0.0f;
    float dotDmgPerSecMax = 0.0f;
    float dotDmgPerSecDecreasePerSec = 0.0f;
    float dotDmgPerSecIncreasePerSec = 0.0f;
    float dotDmgPerSecIncPerSecNominal = 0.0f;

    TOVRIN_REFLECTED_RECORD(FlamerParams)
};

struct FlamerUpgrade {
    float dotArsonTimeIncPerSecNominal = 0.0f;
    float dotDmgPerSecIncPerSecNominal = 0.0f;
    float dotTimeIncPerSecNominal = 0.0f;

    TOVRIN_REFLECTED_RECORD(FlamerUpgrade)
};

struct FlamerDescription {
    FlamerParams flamerParams;
    DynArray<FlamerUpgrade> upgrades;

    TOVRIN_REFLECTED_RECORD(FlamerDescription)
};

// What one artillery strike does to each unit kind and tower type.
struct ArtilleryDamageList {
    static constexpr int kDamageCount = 19;
    static const char* const kDamageNames[kDamageCount];

    float damage[kDamageCount] = {};  // "DamageAPC" ... "DamageBarykada2"
    NameString artilleryRaySfx;
    NameString artilleryTacticalSfx;
    NameString artilleryPreExlosionSfx;
    NameString artilleryExplosionSfx;
    uint32_t artilleryRayCount = 0;

    TOVRIN_REFLECTED_RECORD(ArtilleryDamageList)
};

struct BossParams {
    NameString hitSfx;
    NameString raySfx;
    NameString gunSfx;
    NameString phase1Template;
    NameString phase2Template;
    NameString phase2DestroTemplate;
    float speed = 0.0f;
    float smokeSpeed = 0.0f;
    float damage = 0.0f;
    float smokeDamageModificator = 0.0f;
    float decoyDamageMultiplier = 0.0f;
    float setchDist = 0.0f;
    NameString bossPartsPlacementGroups;
    float smokeOffset = 0.0f;
    float gunHeight = 0.0f;
    float upPosOffset = 0.0f;
    float downPosOffset = 0.0f;
    float shieldDmgModif = 0.0f;
    float bossSecondPhaseRadius = 0.0f;
    float bossSecondPhaseStartTime = 0.0f;
    float bossSecondPhaseShootTime = 0.0f;
    float bossSecondPhaseWaveSpeed = 0.0f;
    NameString bossSecondPhaseWaveSFX;
    EntityShadowConfig shadow;

    TOVRIN_REFLECTED_RECORD(BossParams)
};

// The drop visuals; registered with the others, embedded by no configuration.
struct DropsCommonParams {
    NameString sfxName;
    NameString box1Name;
    NameString box2Name;
    NameString box3Name;
    NameString box4Name;

    TOVRIN_REFLECTED_RECORD(DropsCommonParams)
};
