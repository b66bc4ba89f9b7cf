#pragma once
// GameSession: the state of the level being played - score, resources,
// difficulty, the results-screen counters, the abilities the player may use,
// the level chain and level numbers, the level timer, the mission objective
// and a few HUD and rule switches. One instance, created by the game data
// (GameData.h) and kept until it is released. Its reflected properties are
// what the saved game stores of the session (in this order):
//
//   "Score" f, "Difficulty level" u32 (1), "UnitsLost", "UnitsBought",
//   "UnitsUpgraded", "AbilitiesUsed" i32, "CurrentLevelNumber" u32 (one byte
//   per chain, chain 0 lowest; 1), "CurrentEndlessNumber" u32 (1),
//   "TrialMode", "CurrentLevelChain" u32, "AbilitiesAvailable",
//   "StartAbilitiesAvailable" (44-byte blocks: eleven u32 counts),
//   "AbilityBlocked" (11 bytes), "Resources", "ResourcesLost",
//   "StartResources" u32, "GameActive", "isEndPointAvailable",
//   "EnableBattle" (true), "ETAMarkersVisible" bool, "ETAMarkersNodes"
//   (name list), "StartUnitsAvailable" (8 bytes, tool flag),
//   "MissionObjective" name, "TimeLimit", "LevelTimeLeft" f,
//   "DropVisualsVisible" (true), "SupplyActiveAbilitySwitchCount" u32,
//   "CheckpointDescriptionsVisible", "WasAnyUnitOnFire" bool,
//   "AbilityPlacingBlockMarkerName" name, "AbilityPlacingBlockFlag" bool.
//
// Application thread.

#include "game/gameplay/GameplayTypes.h"

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

struct AbilityCounts {
    uint32_t count[ABILITY_KIND_COUNT];
};
struct AbilityFlags {
    uint8_t flag[ABILITY_KIND_COUNT];
};
struct UnitKindFlags {
    uint8_t flag[UNIT_KIND_COUNT];
};

class GameSession : public RTTIPropertiesBase {
public:
    GameSession();

    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }

    // --- level set-up ---------------------------------------------------------------------
    // Checks that a level can start on the loaded game data and, for an
    // endless arena, loads its configuration (GameData.h). False, with one
    // error line naming what is missing, when a required configuration could
    // not be read or the arena's endless file is missing, damaged or holds no
    // waves: the level does not start (it never counts as won or lost).
    bool LoadLevelData(const char* sceneName, bool endless);

    // --- queries and setters ---------------------------------------------------------------
    uint32_t GetDifficulty() const { return difficulty_; }
    void SetDifficulty(uint32_t difficulty) { difficulty_ = difficulty; }
    // The byte of "CurrentLevelNumber" of the current chain (chain 0 when the
    // chain is 4 or more); 0 and 1 both answer 1.
    uint32_t GetCurrentLevelNumber() const;
    // Stores n (its low 8 bits) in the current chain's byte.
    void SetCurrentLevelNumber(uint32_t n);
    uint32_t GetCurrentLevelChain() const { return currentLevelChain_; }
    void SetCurrentLevelChain(uint32_t chain) { currentLevelChain_ = chain; }
    uint32_t GetCurrentEndlessNumber() const { return currentEndlessNumber_; }
    // The damage configuration's multiplier of the difficulty; 1.0 for a
    // difficulty outside 0-2 or without game data.
    float GetScoreMultiplier() const;
    float GetScore() const { return score_; }
    uint32_t GetResources() const { return resources_; }
    bool IsGameActive() const { return gameActive_; }

private:
    float score_ = 0.0f;
    uint32_t difficulty_ = DIFFICULTY_NORMAL;
    int32_t unitsLost_ = 0;
    int32_t unitsBought_ = 0;
    int32_t unitsUpgraded_ = 0;
    int32_t abilitiesUsed_ = 0;
    uint32_t currentLevelNumber_ = 1;
    uint32_t currentEndlessNumber_ = 1;
    uint32_t trialMode_ = 0;
    uint32_t currentLevelChain_ = 0;
    AbilityCounts abilitiesAvailable_ = {};
    AbilityCounts startAbilitiesAvailable_ = {};
    AbilityFlags abilityBlocked_ = {};
    uint32_t resources_ = 0;
    uint32_t resourcesLost_ = 0;
    uint32_t startResources_ = 0;
    bool gameActive_ = false;
    bool isEndPointAvailable_ = false;
    bool enableBattle_ = true;
    bool etaMarkersVisible_ = false;
    DynArray<NameString> etaMarkersNodes_;
    UnitKindFlags startUnitsAvailable_ = {};
    NameString missionObjective_;
    float timeLimit_ = 0.0f;
    float levelTimeLeft_ = 0.0f;
    bool dropVisualsVisible_ = true;
    uint32_t supplyActiveAbilitySwitchCount_ = 0;
    bool checkpointDescriptionsVisible_ = false;
    bool wasAnyUnitOnFire_ = false;
    NameString abilityPlacingBlockMarkerName_;
    bool abilityPlacingBlockFlag_ = false;
};
