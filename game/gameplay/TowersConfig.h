#pragma once
// TowersConfig: every number, name and effect of the fifteen tower types
// (GameplayTypes.h), and the special parameters of the ray, flamer, vacuum
// and damper towers and of the final boss. Loaded from
// "common/iPhoneTowersConfig.bin" by the game data (GameData.h). Entries are
// stored by "Entry name"; after every load the name table maps each tower
// type to its entry (ConfigEntryTable.h), and GetEntryParams answers the
// static default entry (zero values, "?" names) for a type without one.
//
// File form: u32 payload size, then "Towers Config entries" (list of
// TowersConfigEntry pointers: count, then per element a presence byte and
// the entry), "RayConfig", "VelmoBossConfig", "FlamerConfig" (FlamerParams),
// "VacuumConfig", "DamperConfig" (embedded records).
//
// Application thread.

#include "game/gameplay/ConfigEntryTable.h"
#include "game/gameplay/EntityShadowConfig.h"
#include "game/gameplay/UnitsConfigRecords.h"

#include "core/math/HDRColor.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"

struct TowersConfigEntryParams {
    float hp = 0.0f;
    float damage = 0.0f;
    float shotInterval = 0.0f;
    float pauseInterval = 0.0f;
    float gunRotSpeed = 0.0f;
    float range = 0.0f;
    uint32_t resourcesValue = 0;
    float scoreValue = 0.0f;
    NameString armorType = "?";
    NameString damageType = "?";
    NameString explEffectTemplName = "?";
    NameString explSoundEntryName = "?";
    NameString shotEffectTemplName = "?";
    NameString shotSoundEntryName = "?";
    NameString shotStartSoundEntryName;
    NameString shotStopSoundEntryName;
    NameString shotHitEffectTemplName = "?";
    NameString shotGunEffectTemplName = "?";
    NameString rotationStartSoundEntryName;
    NameString rotationLoopSoundEntryName;
    NameString rotationStopSoundEntryName;
    float shotOffsetedPosMinDist = 0.0f;
    float shotOffsetedPosMaxDist = 0.0f;
    bool shotOffsetedPosRelative = false;
    bool shotOffsetedPosInactiveOnNotMiss = false;
    uint32_t shotOffsetedPosNotMissFrequency = 0;
    bool smokeScreenDisturbancesUpdateAfterShot = false;
    float smokeScreenDisturbancesUpdateMinTime = 0.0f;
    float smokeScreenDisturbancesUpdateMaxTime = 0.0f;
    float areaDamageRadius = 0.0f;
    float areaDamage = 0.0f;
    float areaDamageEndFactor = 0.0f;
    float slowdownFactor = 0.1f;
    float slowdownRotationFactor = 0.1f;
    NameString templeteName = "?";
    EntityShadowConfig shadow;

    TOVRIN_REFLECTED_RECORD(TowersConfigEntryParams)
};

struct TowersConfigEntry {
    NameString entryName;  // a tower type name
    TowersConfigEntryParams params;

    TOVRIN_REFLECTED_RECORD(TowersConfigEntry)
};

struct RayConfig {
    float shotBoostTime = 0.0f;
    float speedPercentage = 0.0f;
    float rayScatterRange = 0.0f;

    TOVRIN_REFLECTED_RECORD(RayConfig)
};

struct VelmoBossConfig {
    float damageFromTankMultiplier = 0.0f;
    float specialDamageFromTankMultiplier = 0.0f;
    float damageFromFlamerMultiplier = 0.0f;

    TOVRIN_REFLECTED_RECORD(VelmoBossConfig)
};

struct VacuumParams {
    float boostHero = 0.0f;
    float healHero = 0.0f;
    float smokeHero = 0.0f;
    float decoyHero = 0.0f;
    float airstrikeHero = 0.0f;
    float towersVitalizeTime = 0.0f;
    float towersHealHPPerc = 0.0f;
    NameString waveTemplate;
    NameString blobMeshPath;
    NameString rangeMeshPath;
    float vacuumTowerExplosionBuildUpTime = 0.0f;
    float vacuumTowerAfterExplPauseTime = 0.0f;
    float vacuumBlobZeroEnergyScale = 0.0f;
    float vacuumBlobFullEnergyScale = 0.0f;
    HDRColor vacuumBlobEmptyColor;
    HDRColor vacuumBlobFullColor;
    HDRColor vacuumBlobPreExplColor;

    TOVRIN_REFLECTED_RECORD(VacuumParams)
};

struct DamperParams {
    float speed = 0.0f;
    float dirOffset = 0.0f;
    float dotsRadius = 0.0f;
    int32_t count = 0;
    float dotHeight = 0.0f;
    float nextDamperDelay = 0.0f;
    NameString missleName;
    DynArray<NameString> sfxNames;
    DynArray<NameString> clickedSfxNames;

    TOVRIN_REFLECTED_RECORD(DamperParams)
};

class TowersConfig : public RTTIPropertiesBase {
public:
    TowersConfig() = default;
    // Deletes every entry.
    ~TowersConfig() override;
    TowersConfig(const TowersConfig&) = delete;
    TowersConfig& operator=(const TowersConfig&) = delete;

    TOVRIN_REFLECTED_CLASS(TowersConfig)
    // Rebuilds the name table.
    void OnAfterDeserialize(uint32_t flags) override;

    // The type's own entry's parameters; the static default entry when the
    // type is outside 0-14 or has no entry of its own. Never null.
    const TowersConfigEntryParams* GetEntryParams(int type) const;
    bool HasEntry(int type) const { return table_.Find(entries_, type) != nullptr; }
    static const TowersConfigEntryParams& GetDefaultEntryParams();
    const DynArray<TowersConfigEntry*>& GetEntries() const { return entries_; }

    const RayConfig& GetRayConfig() const { return rayConfig_; }
    const VelmoBossConfig& GetVelmoBossConfig() const { return velmoBossConfig_; }
    const FlamerParams& GetFlamerConfig() const { return flamerConfig_; }
    const VacuumParams& GetVacuumConfig() const { return vacuumConfig_; }
    const DamperParams& GetDamperConfig() const { return damperConfig_; }

private:
    DynArray<TowersConfigEntry*> entries_;
    RayConfig rayConfig_;
    VelmoBossConfig velmoBossConfig_;
    FlamerParams flamerConfig_;
    VacuumParams vacuumConfig_;
    DamperParams damperConfig_;
    ConfigEntryTable<TowersConfigEntry, TOWER_TYPE_COUNT> table_;
};
