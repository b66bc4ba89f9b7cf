#pragma once
// The named rows of the damage configuration (DamageConfig.h). A unit
// damage row holds one factor per tower armour type; a tower damage row one
// factor per unit armour type, the factor of damage a unit's shield takes and
// the casual and hardcore multipliers. The factor columns are named after the
// armour types that the units and towers configurations give their kinds
// ("ArmorType"); the two multipliers carry the property flag
// kNotArmourColumn, so no armour type can match them.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;

// Marks a float of a damage row that is not an armour column.
constexpr uint32_t kNotArmourColumn = 0x2;

// A unit's damage against each tower armour type.
struct UnitsDamageEntryParams {
    static constexpr int kColumnCount = 5;
    static const char* const kColumnNames[kColumnCount];  // "TOWER_STR_SOLID" ... "BRIDGE"

    float factors[kColumnCount] = {};

    TOVRIN_REFLECTED_RECORD(UnitsDamageEntryParams)
};

struct UnitsDamageConfigEntry {
    NameString entryName;  // a unit damage type
    UnitsDamageEntryParams params;

    TOVRIN_REFLECTED_RECORD(UnitsDamageConfigEntry)
};

// A tower's damage against each unit armour type.
struct TowersDamageEntryParams {
    static constexpr int kColumnCount = 5;
    static const char* const kColumnNames[kColumnCount];  // "UNIT_ARMOUR" ... "BRIDGE"
    static constexpr int kShieldColumn = 1;               // "UNIT_SHIELD_DMG"

    float factors[kColumnCount] = {};
    float casualMultiplier = 1.0f;
    float hardMultiplier = 1.0f;

    float GetShieldFactor() const { return factors[kShieldColumn]; }

    TOVRIN_REFLECTED_RECORD(TowersDamageEntryParams)
};

struct TowersDamageConfigEntry {
    NameString entryName;  // a tower damage type
    TowersDamageEntryParams params;

    TOVRIN_REFLECTED_RECORD(TowersDamageConfigEntry)
};

// A combo level: after this many towers destroyed in a row, this score multiplier.
struct ComboLevelDef {
    uint32_t towersKilled = 0;
    float scoreMultiplier = 0.0f;

    TOVRIN_REFLECTED_RECORD(ComboLevelDef)
};

struct TowerDropDef {
    NameString towerName;
    float probability = 0.0f;
    Vector dropProbability;

    TOVRIN_REFLECTED_RECORD(TowerDropDef)
};

// Kept with the configuration; no game rule reads it.
struct WaveDropDef {
    DynArray<TowerDropDef> towerDrops;

    TOVRIN_REFLECTED_RECORD(WaveDropDef)
};
