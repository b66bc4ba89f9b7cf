#pragma once
// DamageConfig: how hard a given attacker hits a given target. Loaded from
// "common/iPhoneDamageConfig.bin" by the game data (GameData.h): two lists of
// named damage rows (DamageConfigRecords.h), the camera quake of
// explosions, the combo levels and score multipliers of the session, and the
// endless drop definitions (kept, not used).
//
// After loading, BuildDamageTable turns the rows into a dense table, so that
// every shot finds its factors by index and compares no names:
//
//   unit on tower    8 unit kinds x 15 tower types     cell (u, t)
//   tower on unit    3 difficulties x 15 tower types x 8 unit kinds   cell (d, t, u)
//   default          one cell {1, 1}
//
// A unit kind u reaches cell (u, t) through its "DamageType" row, the
// column named by tower t's "ArmorType"; a tower type t reaches cell (d, t, u)
// through its "DamageType" row and the column named by unit u's "ArmorType",
// times "CASUAL_MULTIPLIER" (casual) or "HARD_MULTIPLIER" (hardcore); the
// shield factor of (d, t, u) is the row's "UNIT_SHIELD_DMG". Rows match by
// their exact name, the first of two equal names counts; columns match
// exactly too. A kind or type without its own configuration entry, a
// damage type without a row and an armour type without a column leave their
// cells at 1.0.
//
// File form: u32 payload size, then the properties in this order:
//   "ExplosionQuakeTime", "ExplosionQuakeXAmplitude", "ExplosionQuakeYAmplitude",
//   "ExplosionQuakeXFrequency", "ExplosionQuakeYFrequency", "ExplosionQuakeRGBShift"
//   (floats), "Towers" (TowersDamageConfigEntry list), "Units"
//   (UnitsDamageConfigEntry list), "EndlessDropsDef" (WaveDropDef list),
//   "Combo timeout", "Casual score multiplier", "Normal score multiplier",
//   "Hardcore score multiplier", "Resource score multiplier",
//   "Unit resource score multiplier" (floats), "Combo levels" (ComboLevelDef list).
//
// Application thread.

#include "game/gameplay/DamageConfigRecords.h"
#include "game/gameplay/GameplayTypes.h"

#include "core/reflection/RTTIPropertiesBase.h"

class GameEntity;
class TowersConfig;
class UnitsConfig;

struct DamageCell {
    float damageFactor = 1.0f;
    float shieldFactor = 1.0f;
};

class DamageConfig : public RTTIPropertiesBase {
public:
    DamageConfig() = default;

    TOVRIN_REFLECTED_CLASS(DamageConfig)

    // --- after loading ----------------------------------------------------------------
    // Builds the table afresh (every cell 1.0 first) from the loaded rows; needs the
    // units and towers configurations loaded before.
    void BuildDamageTable(const UnitsConfig& units, const TowersConfig& towers);

    // --- per shot -------------------------------------------------------------------------
    // The cell for an attacker and a target given by their family flags
    // (GameEntityFamily) and "Type", with the session's difficulty: a unit on
    // a tower, or a tower on a unit; any other pair, and a type or difficulty
    // out of range (both can come from a saved game), answer the default cell.
    const DamageCell& GetDamageCell(uint32_t attackerFamily, uint32_t attackerType, uint32_t targetFamily,
                                    uint32_t targetType, uint32_t difficulty) const;
    // The same for two game entities with the session's difficulty: the
    // default cell when either is null (GameEntity.cpp, with the battle).
    const DamageCell& GetDamageCell(const GameEntity* attacker, const GameEntity* target) const;
    // The blocks by index, range-checked the same way.
    const DamageCell& GetUnitOnTowerCell(uint32_t unitKind, uint32_t towerType) const;
    const DamageCell& GetTowerOnUnitCell(uint32_t difficulty, uint32_t towerType, uint32_t unitKind) const;
    const DamageCell& GetDefaultCell() const { return defaultCell_; }

    // --- rows and plain values -------------------------------------------------------------
    // The first "Units" row of that name; null when none (or a null name).
    const UnitsDamageEntryParams* FindUnitsDamageEntry(const char* name) const;
    const DynArray<TowersDamageConfigEntry>& GetTowerRows() const { return towers_; }
    const DynArray<UnitsDamageConfigEntry>& GetUnitRows() const { return units_; }
    const DynArray<ComboLevelDef>& GetComboLevels() const { return comboLevels_; }
    const DynArray<WaveDropDef>& GetEndlessDrops() const { return endlessDropsDef_; }
    float GetComboTimeout() const { return comboTimeout_; }
    // "Casual", "Normal" or "Hardcore score multiplier"; 1.0 for another difficulty.
    float GetScoreMultiplier(uint32_t difficulty) const;
    float GetResourceScoreMultiplier() const { return resourceScoreMultiplier_; }
    float GetUnitResourceScoreMultiplier() const { return unitResourceScoreMultiplier_; }

    // The camera shake of an explosion (a duration of 0 means none).
    struct Quake {
        float time;
        float xAmplitude;
        float yAmplitude;
        float xFrequency;
        float yFrequency;
        float rgbShift;
    };
    Quake GetExplosionQuake() const;

private:
    float explosionQuakeTime_ = 0.0f;
    float explosionQuakeXAmplitude_ = 1.0f;
    float explosionQuakeYAmplitude_ = 1.0f;
    float explosionQuakeXFrequency_ = 1.0f;
    float explosionQuakeYFrequency_ = 1.0f;
    float explosionQuakeRGBShift_ = 1.0f;
    DynArray<TowersDamageConfigEntry> towers_;
    DynArray<UnitsDamageConfigEntry> units_;
    DynArray<WaveDropDef> endlessDropsDef_;
    float comboTimeout_ = 1.0f;
    float casualScoreMultiplier_ = 1.0f;
    float normalScoreMultiplier_ = 1.0f;
    float hardcoreScoreMultiplier_ = 1.0f;
    float resourceScoreMultiplier_ = 1.0f;
    float unitResourceScoreMultiplier_ = 1.0f;
    DynArray<ComboLevelDef> comboLevels_;

    DamageCell unitOnTower_[UNIT_KIND_COUNT][TOWER_TYPE_COUNT];
    DamageCell towerOnUnit_[DIFFICULTY_COUNT][TOWER_TYPE_COUNT][UNIT_KIND_COUNT];
    DamageCell defaultCell_;
};
