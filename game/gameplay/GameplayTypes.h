#pragma once
// The kinds every battle rule indexes by: tower types, unit kinds, ability
// kinds, difficulties and game-entity families. The numbers are stored in
// scenes, saved games and configuration files, so they never change. The
// type names are the "Entry name" texts of the configuration files.
// Tables are constant; any thread.

#include <cstdint>

enum TowerType : int {
    TOWER_C = 0,
    TOWER_SCORCHER = 1,
    TOWER_RAY = 2,
    TOWER_A = 3,
    TOWER_GEN = 4,
    TOWER_RES = 5,
    TOWER_VACUUM = 6,
    TOWER_DAMPER = 7,
    TOWER_BARYKADA_1 = 8,
    TOWER_BARYKADA_2 = 9,
    TOWER_GENERATOR_1 = 10,
    TOWER_GENERATOR_2 = 11,
    TOWER_LASER_BOSS = 12,
    TOWER_FLAMER = 13,
    TOWER_FLAMER_BOSS = 14,
    TOWER_TYPE_COUNT = 15,
};

enum UnitKind : int {
    UNIT_TANK_A = 0,      // script name "APC"
    UNIT_SOLDIERS = 1,    // "CRAWLER"
    UNIT_SUPPORT = 2,     // "SHIELDER"
    UNIT_TANK_A_BIG = 3,  // "TANK"
    UNIT_DECOY = 4,
    UNIT_VIP = 5,
    UNIT_SUPPLY = 6,
    UNIT_FLAMER = 7,
    UNIT_KIND_COUNT = 8,
    UNIT_TRANSPORTER = 8,  // game-entity "Type" of the transporter
    UNIT_LOCAL_DECOY = 9,  // and of a local decoy
};

// The order of every per-ability array (session counts, "AbilitiesParams").
enum AbilityKind : int {
    ABILITY_BOOST = 0,
    ABILITY_REPAIR = 1,
    ABILITY_SMOKE = 2,
    ABILITY_EMP = 3,
    ABILITY_SLOWDOWN = 4,
    ABILITY_CLOAK = 5,
    ABILITY_DECOY = 6,
    ABILITY_AIRSTRIKE = 7,
    ABILITY_DAMPER = 8,
    ABILITY_ARTILLERY = 9,
    ABILITY_ARTILLERY2 = 10,
    ABILITY_KIND_COUNT = 11,
    ABILITY_NONE = 11,
};

enum Difficulty : uint32_t {
    DIFFICULTY_CASUAL = 0,
    DIFFICULTY_NORMAL = 1,
    DIFFICULTY_HARDCORE = 2,
    DIFFICULTY_COUNT = 3,
};

// Family flags of a game entity (a word of these bits).
enum GameEntityFamily : uint32_t {
    GAMEENTITY_ANY = 1,
    GAMEENTITY_TOWER = 2,
    GAMEENTITY_UNIT = 4,
    GAMEENTITY_DECOY_TARGET = 8,  // local decoy and transporter
    GAMEENTITY_TRANSPORTER = 16,
};

extern const char* const kTowerTypeNames[TOWER_TYPE_COUNT];
extern const char* const kUnitKindNames[UNIT_KIND_COUNT];
extern const char* const kAbilityKindNames[ABILITY_KIND_COUNT];

// The index of name in a table of count names, compared without regard to
// case; -1 for a null or unknown name.
int FindTypeName(const char* const* names, int count, const char* name);
