/*
 * Registers the damage rows and the configuration for reflection, then flattens the loaded rows
 * into the cells that shots look up. The column names serve twice: they name the float properties
 * of a row, and the armour types are compared with them when the table is built. BuildDamageTable
 * joins the attacker's damage type to a row and the target's armour type to a column, so both
 * other configurations must be loaded by then. Afterwards the cell getters work by index alone and
 * fall back to the default cell.
 */
#include "game/gameplay/DamageConfig.h"

#include "game/gameplay/ArrayElementProperty.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitsConfig.h"

#include <cstring>

// --- rows ----------------------------------------------------------------------------------------

const char* const UnitsDamageEntryParams::kColumnNames[kColumnCount] = {
    "TOWER_STR_SOLID", "TOWER_STR_SPEC", "TOWER_STR_TARGET", "TOWER_STR_GEN", "BRIDGE",
};

// The order matters: GetShieldFactor reads factors[kShieldColumn] by position, so
// "UNIT_SHIELD_DMG" has to stay at index 1.
const char* const TowersDamageEntryParams::kColumnNames[kColumnCount] = {
    "UNIT_ARMOUR", "UNIT_SHIELD_DMG", "UNIT_NONE", "DECOY", "BRIDGE",
};

TOVRIN_CLASS_DESCRIPTOR(UnitsDamageEntryParams, "UnitsDamageEntryParams", ReflectionRoot)
{
    // Each array element becomes a float property of its own, named after its column; this is what
    // lets FindColumnValue reach a single factor by an armour type's name.
    for (int i = 0; i < kColumnCount; ++i)
        descriptor->AddProperty(
            MakeArrayElementProperty<PROPERTY_FLOAT>(kColumnNames[i], &UnitsDamageEntryParams::factors, i));
}

TOVRIN_CLASS_DESCRIPTOR(UnitsDamageConfigEntry, "UnitsDamageConfigEntry", ReflectionRoot)
{
    using C = UnitsDamageConfigEntry;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entry name", &C::entryName));
    descriptor->AddProperty(MakeEmbeddedProperty("Params", &C::params));
}

TOVRIN_CLASS_DESCRIPTOR(TowersDamageEntryParams, "TowersDamageEntryParams", ReflectionRoot)
{
    using C = TowersDamageEntryParams;
    for (int i = 0; i < kColumnCount; ++i)
        descriptor->AddProperty(MakeArrayElementProperty<PROPERTY_FLOAT>(kColumnNames[i], &C::factors, i));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("CASUAL_MULTIPLIER", &C::casualMultiplier, kNotArmourColumn));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HARD_MULTIPLIER", &C::hardMultiplier, kNotArmourColumn));
}

TOVRIN_CLASS_DESCRIPTOR(TowersDamageConfigEntry, "TowersDamageConfigEntry", ReflectionRoot)
{
    using C = TowersDamageConfigEntry;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entry name", &C::entryName));
    descriptor->AddProperty(MakeEmbeddedProperty("Params", &C::params));
}

TOVRIN_CLASS_DESCRIPTOR(ComboLevelDef, "ComboLevelDef", ReflectionRoot)
{
    using C = ComboLevelDef;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Towers killed", &C::towersKilled));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Score multiplier", &C::scoreMultiplier));
}

TOVRIN_CLASS_DESCRIPTOR(TowerDropDef, "TowerDropDef", ReflectionRoot)
{
    using C = TowerDropDef;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TowerName", &C::towerName));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Probability", &C::probability));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("DropProbability", &C::dropProbability));
}

TOVRIN_CLASS_DESCRIPTOR(WaveDropDef, "WaveDropDef", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedArrayProperty("TowerDrops", &WaveDropDef::towerDrops));
}

// --- the configuration ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(DamageConfig, "DamageConfig", ReflectionRoot)
{
    using C = DamageConfig;
    ClassDescriptor* d = descriptor;
    // Registered in the order that the header lists for the file form; keep the two in step.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeTime", &C::explosionQuakeTime_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeXAmplitude", &C::explosionQuakeXAmplitude_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeYAmplitude", &C::explosionQuakeYAmplitude_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeXFrequency", &C::explosionQuakeXFrequency_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeYFrequency", &C::explosionQuakeYFrequency_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionQuakeRGBShift", &C::explosionQuakeRGBShift_));
    d->AddProperty(MakeEmbeddedArrayProperty("Towers", &C::towers_));
    d->AddProperty(MakeEmbeddedArrayProperty("Units", &C::units_));
    d->AddProperty(MakeEmbeddedArrayProperty("EndlessDropsDef", &C::endlessDropsDef_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Combo timeout", &C::comboTimeout_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Casual score multiplier", &C::casualScoreMultiplier_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Normal score multiplier", &C::normalScoreMultiplier_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Hardcore score multiplier", &C::hardcoreScoreMultiplier_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Resource score multiplier", &C::resourceScoreMultiplier_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Unit resource score multiplier", &C::unitResourceScoreMultiplier_));
    d->AddProperty(MakeEmbeddedArrayProperty("Combo levels", &C::comboLevels_));
}

namespace {

// The float of a row named by an armour type: the first float property of
// the row's class, in declaration order, with that exact name and without
// the kNotArmourColumn flag. False when no column has the name.
template <class Row>
bool FindColumnValue(const Row& row, const NameString& armourType, float& value)
{
    // An empty armour type names no column, so the caller's cell keeps its 1.0.
    if (armourType.IsEmpty())
        return false;
    for (const PropertyDescriptor* property : Row::GetStaticClassDescriptor()->GetOwnProperties()) {
        if (property->GetType() != PROPERTY_FLOAT || (property->GetFlags() & kNotArmourColumn))
            continue;
        if (!property->GetName() || std::strcmp(property->GetName(), armourType.Get()) != 0)
            continue;
        // The property hands its value out as raw bytes, and memcpy makes a float of them without
        // breaking aliasing rules. Four bytes are enough because the type test above lets only
        // floats through.
        uint8_t bytes[sizeof(float)];
        property->WriteBinary(bytes, &row, 0);
        std::memcpy(&value, bytes, sizeof(value));
        return true;
    }
    return false;
}

// The first row of that exact name (names are interned: one pointer per text).
template <class Entry>
const Entry* FindRow(const DynArray<Entry>& rows, const NameString& name)
{
    // The result points into the array itself, so it must not be kept across a reload of the rows.
    for (const Entry& row : rows)
        if (row.entryName == name)
            return &row;
    return nullptr;
}

}  // namespace

void DamageConfig::BuildDamageTable(const UnitsConfig& units, const TowersConfig& towers)
{
    // A rebuild after a reload starts from neutral cells, so a row or entry
    // the new files no longer hold leaves no factor behind.
    for (auto& row : unitOnTower_)
        for (DamageCell& cell : row)
            cell = DamageCell();
    for (auto& block : towerOnUnit_)
        for (auto& row : block)
            for (DamageCell& cell : row)
                cell = DamageCell();
    for (int u = 0; u < UNIT_KIND_COUNT; ++u) {
        // Without this test a kind that has no entry of its own would be given whatever parameters
        // GetEntryParams answers for it, instead of staying neutral.
        if (!units.HasEntry(u))
            continue;
        const UnitsDamageConfigEntry* row = FindRow(units_, units.GetEntryParams(u)->damageType);
        if (!row)
            continue;
        // One row fills a whole line of the table: if it holds 0.5 under "TOWER_STR_SOLID", the
        // cell of each tower type with that armour type gets 0.5. The shield factor is not touched
        // here and stays 1.0 for units attacking towers.
        for (int t = 0; t < TOWER_TYPE_COUNT; ++t) {
            // The 0 is only a placeholder. The cell is written when the lookup succeeds, so a
            // missing column leaves 1.0 and not 0.
            float factor = 0.0f;
            if (towers.HasEntry(t) && FindColumnValue(row->params, towers.GetEntryParams(t)->armorType, factor))
                unitOnTower_[u][t].damageFactor = factor;
        }
    }
    // With no tower rows FindRow would fail for every type, so leaving here gives the same neutral
    // block sooner.
    if (towers_.Count() == 0)
        return;
    for (int t = 0; t < TOWER_TYPE_COUNT; ++t) {
        if (!towers.HasEntry(t))
            continue;
        const TowersDamageConfigEntry* row = FindRow(towers_, towers.GetEntryParams(t)->damageType);
        if (!row)
            continue;
        for (int u = 0; u < UNIT_KIND_COUNT; ++u) {
            // Done before the armour lookup because the shield factor depends on the row alone. A
            // unit without an entry or a matching column still receives it, while its damage
            // factor stays 1.0. It is the same in all difficulties, as neither multiplier applies
            // to it.
            for (auto& difficulty : towerOnUnit_)
                difficulty[t][u].shieldFactor = row->params.GetShieldFactor();
            float factor = 0.0f;
            if (!units.HasEntry(u) || !FindColumnValue(row->params, units.GetEntryParams(u)->armorType, factor))
                continue;
            // The multipliers are worked into the table here, so a shot only has to pick its
            // difficulty's block. A factor of 0.8 with multipliers 0.5 and 1.5 gives 0.4 casual,
            // 0.8 normal and 1.2 hardcore.
            towerOnUnit_[DIFFICULTY_CASUAL][t][u].damageFactor = factor * row->params.casualMultiplier;
            towerOnUnit_[DIFFICULTY_NORMAL][t][u].damageFactor = factor;
            towerOnUnit_[DIFFICULTY_HARDCORE][t][u].damageFactor = factor * row->params.hardMultiplier;
        }
    }
}

const DamageCell& DamageConfig::GetUnitOnTowerCell(uint32_t unitKind, uint32_t towerType) const
{
    // The indices are unsigned, so the upper bound is enough: a -1 converted on the way in becomes
    // 4294967295 and gets the default cell.
    if (unitKind >= uint32_t(UNIT_KIND_COUNT) || towerType >= uint32_t(TOWER_TYPE_COUNT))
        return defaultCell_;
    // A reference into the table, not a copy: a later BuildDamageTable changes the values behind
    // it.
    return unitOnTower_[unitKind][towerType];
}

const DamageCell& DamageConfig::GetTowerOnUnitCell(uint32_t difficulty, uint32_t towerType, uint32_t unitKind) const
{
    if (difficulty >= DIFFICULTY_COUNT || towerType >= uint32_t(TOWER_TYPE_COUNT) ||
        unitKind >= uint32_t(UNIT_KIND_COUNT))
        return defaultCell_;
    // The attacker's index comes before the target's, as in the other block, so tower and unit
    // swap places here.
    return towerOnUnit_[difficulty][towerType][unitKind];
}

const DamageCell& DamageConfig::GetDamageCell(uint32_t attackerFamily, uint32_t attackerType, uint32_t targetFamily,
                                              uint32_t targetType, uint32_t difficulty) const
{
    // Families are flag masks, hence the bit tests instead of comparisons. Difficulty is passed on
    // only for towers attacking units; a unit's damage to a tower is the same in each difficulty.
    if ((attackerFamily & GAMEENTITY_UNIT) && (targetFamily & GAMEENTITY_TOWER))
        return GetUnitOnTowerCell(attackerType, targetType);
    if ((attackerFamily & GAMEENTITY_TOWER) && (targetFamily & GAMEENTITY_UNIT))
        return GetTowerOnUnitCell(difficulty, attackerType, targetType);
    return defaultCell_;
}

const UnitsDamageEntryParams* DamageConfig::FindUnitsDamageEntry(const char* name) const
{
    if (!name)
        return nullptr;
    // The caller brings plain text and not a NameString, so FindRow's comparison does not fit and
    // the characters are compared. Rows without a name text are skipped before strcmp sees them.
    for (const UnitsDamageConfigEntry& row : units_)
        if (row.entryName.Get() && std::strcmp(row.entryName.Get(), name) == 0)
            return &row.params;
    return nullptr;
}

float DamageConfig::GetScoreMultiplier(uint32_t difficulty) const
{
    switch (difficulty) {
    case DIFFICULTY_CASUAL: return casualScoreMultiplier_;
    case DIFFICULTY_NORMAL: return normalScoreMultiplier_;
    case DIFFICULTY_HARDCORE: return hardcoreScoreMultiplier_;
    // A neutral multiplier, so an unknown difficulty leaves the score as it is instead of wiping
    // it out.
    default: return 1.0f;
    }
}

DamageConfig::Quake DamageConfig::GetExplosionQuake() const
{
    // Filled by position: the values must follow the member order of Quake, and since all six are
    // floats a swapped pair would still compile.
    return Quake{explosionQuakeTime_,       explosionQuakeXAmplitude_, explosionQuakeYAmplitude_,
                 explosionQuakeXFrequency_, explosionQuakeYFrequency_, explosionQuakeRGBShift_};
}
