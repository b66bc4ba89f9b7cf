/*
 * Holds the name tables for tower types, unit kinds and abilities, with one lookup that turns a
 * name into its index.
 */
#include "GameplayTypes.h"

#include <strings.h>

// Position is the enum value, so entries must keep the enum's order; a missing one would leave a
// null pointer that strcasecmp cannot take.
const char* const kTowerTypeNames[TOWER_TYPE_COUNT] = {
    "TOWER_C",           "TOWER_SCORCHER",    "TOWER_RAY",        "TOWER_A",          "TOWER_GEN",
    "TOWER_RES",         "TOWER_VACUUM",      "TOWER_DAMPER",     "TOWER_BARYKADA_1", "TOWER_BARYKADA_2",
    "TOWER_GENERATOR_1", "TOWER_GENERATOR_2", "TOWER_LASER_BOSS", "TOWER_FLAMER",     "TOWER_FLAMER_BOSS",
};

const char* const kUnitKindNames[UNIT_KIND_COUNT] = {
    "TANK_A", "SOLDIERS", "SUPPORT", "TANK_A_BIG", "DECOY", "VIP", "SUPPLY", "FLAMER",
};

const char* const kAbilityKindNames[ABILITY_KIND_COUNT] = {
    "BOOST", "REPAIR", "SMOKE", "EMP", "SLOWDOWN", "CLOAK", "DECOY", "AIRSTRIKE", "DAMPER", "ARTILLERY", "ARTILLERY2",
};

int FindTypeName(const char* const* names, int count, const char* name)
{
    if (!name)
        return -1;
    // Whole names are compared, so "tank_a_big" gives 3, not 0.
    for (int i = 0; i < count; ++i)
        if (strcasecmp(names[i], name) == 0)
            return i;
    return -1;
}
