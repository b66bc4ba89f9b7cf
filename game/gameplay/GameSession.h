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
// Beside them it drives the level: the campaign mission or the endless
// wave manager of the loaded scene (BattleServices.h; made by the game
// application object, owned here), the combo of destroyed towers, the level
// timer, the objective text and the distinctions at the level's end:
//
//   SetupScene       after a scene load: the level objects of its level
//                    parameters entity (entity type 268), music, start
//   ResetForLevel    counters, abilities, combo and resources to the start
//   StartLevel       restart: factory reset, mission and wave manager start
//   Update           every frame while "GameActive": objective text, the
//                    mission or wave manager, the level timer, the combo
//   EvaluateDistinctions, ComputeFinalScore   at the level's end
//
// Application thread.

#include "game/gameplay/GameplayTypes.h"

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class BattleMission;
class BattleWaveManager;
class BinaryReader;
class Entity;
class Tower;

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
    // Level entity type of the scene's level parameters record.
    static constexpr uint32_t kLevelParamsEntityType = 268;

    GameSession();
    // Deletes the level objects.
    ~GameSession() override;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    TOVRIN_REFLECTED_CLASS(GameSession)

    // --- level set-up ---------------------------------------------------------------------
    // Checks that a level can start on the loaded game data and, for an
    // endless arena, loads its configuration (GameData.h). False, with one
    // error line naming what is missing, when a required configuration could
    // not be read or the arena's endless file is missing, damaged or holds no
    // waves: the level does not start (it never counts as won or lost).
    bool LoadLevelData(const char* sceneName, bool endless);

    // --- the level ------------------------------------------------------------------------
    // After a scene load: the endless configuration emptied, the old level
    // objects deleted, the ETA markers cleared; then, from the first level
    // parameters entity of the scene, a campaign mission (or an endless wave
    // manager with the arena's configuration), its music, and its start
    // (a mission is not started afresh when the player's continue restored
    // the saved game). Neither is made when LoadLevelData refuses the level.
    void SetupScene();
    // An arena scene without a level parameters entity played as an endless
    // level: its configuration loaded, the game's wave manager made and
    // started. False (nothing started) when the configuration cannot be
    // used or the game makes no manager.
    bool StartEndlessLevel(const char* sceneName);
    // Counters, ability counts and cooldowns, combo, resources and the level
    // timer back to the level's start values; the battle enabled, the game
    // not active.
    void ResetForLevel();
    // ResetForLevel, then level and endless numbers 1.
    void ResetForNewGame();
    // A restart: the factory reset (keeping scene effects off when
    // restoring), the mission and the wave manager started.
    void StartLevel(int argument, bool restoring);
    // Every frame while the game runs (see the header comment).
    void Update();
    // Deletes the wave manager, then the mission.
    void DestroyModeObjects();
    BattleMission* GetMission() const { return mission_; }
    // A mission made outside a scene load (a level the game starts itself):
    // the session owns it from now on; the previous one is deleted.
    void AdoptMission(BattleMission* mission);
    BattleWaveManager* GetWaveManager() const { return waveManager_; }
    // The same for an endless wave manager.
    void AdoptWaveManager(BattleWaveManager* manager);
    bool HasMission() const { return mission_ != nullptr; }
    // An endless wave manager runs, or the mission carries its flag 4.
    bool IsEndlessOrSpecialMission() const;
    // The mission's level id of the current level ("C%02u_M%02u", "M%02u"),
    // the arena's ("Arena%02u"), or empty; into out.
    void GetLevelId(char* out, uint32_t size) const;
    void SetResumePending(bool pending) { resumePending_ = pending; }

    // --- rules ------------------------------------------------------------------------------
    // With count: Score += points x combo multiplier x score multiplier.
    // Nothing once the level has finished: its score is settled.
    void AddScore(float points, bool count);
    // Resources += amount (the amount first counts for the achievements
    // with count). Answers the new total.
    uint32_t AddResources(uint32_t amount, bool count);
    // Resources -= amount; false, nothing taken, when they do not reach it.
    bool SpendResources(uint32_t amount);
    // The combo: a destroyed combat tower counts; every "Combo levels"
    // entry reached raises the multiplier (one level per kill).
    void OnTowerDestroyed(const Tower* tower);
    // Every tower calls it after its creation; nothing to do.
    void RegisterTower(const Tower*) {}
    // A unit of that invested value was lost.
    void CountUnitLost(uint32_t investedResources);
    void SetAnyUnitOnFire() { wasAnyUnitOnFire_ = true; }
    // One more use of an ability kind (a collected drop).
    void AddAbilityUse(int kind);
    // The mission's objective tower counter, the wave manager's generators.
    void CountObjectiveTowerDestroyed();
    void CountObjectiveTowerAppeared();
    void OnGeneratorDestroyed();
    // Sum over the kinds of the uses left x the ability's "ScoreValue".
    float GetUnusedAbilitiesValue() const;
    // The medals of the level (none in a commander trial; none, logged,
    // without a distinction record). Efficiency with nothing invested,
    // nothing left and nothing lost counts as 0.
    void EvaluateDistinctions();
    // trunc(Score) + trunc(score multiplier x (W + A + R)): the squad's
    // remaining worth, the unused abilities and the resources, each by its
    // multiplier and truncated.
    uint32_t ComputeFinalScore() const;
    // The level's one final score: ComputeFinalScore as it stood when the
    // level finished (what the results store and the end line tells), or
    // as it stands now while the level runs.
    uint32_t GetFinalScore() const { return levelFinished_ ? finalScore_ : ComputeFinalScore(); }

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
    void SetCurrentEndlessNumber(uint32_t number) { currentEndlessNumber_ = number; }
    // "TrialMode": the commander trial being played, 0 outside one.
    uint32_t GetTrialMode() const { return trialMode_; }
    void SetTrialMode(uint32_t trial) { trialMode_ = trial; }
    // The damage configuration's multiplier of the difficulty; 1.0 for a
    // difficulty outside 0-2 or without game data.
    float GetScoreMultiplier() const;
    float GetScore() const { return score_; }
    uint32_t GetResources() const { return resources_; }
    uint32_t GetResourcesLost() const { return resourcesLost_; }
    int32_t GetUnitsLost() const { return unitsLost_; }
    bool IsGameActive() const { return gameActive_; }
    void SetGameActive(bool active) { gameActive_ = active; }
    bool IsBattleEnabled() const { return enableBattle_; }
    void SetBattleEnabled(bool enabled) { enableBattle_ = enabled; }
    bool IsLevelFinished() const { return levelFinished_; }
    // The squad reached the level's end zone (the end-level trigger sets it).
    bool IsSquadInEndZone() const { return squadInEndZone_; }
    void SetSquadInEndZone(bool inside) { squadInEndZone_ = inside; }
    // While set the squad's units take no damage (healing still heals); a
    // debugging switch of the game application, kept across level resets.
    bool IsSquadInvulnerable() const { return squadInvulnerable_; }
    void SetSquadInvulnerable(bool invulnerable) { squadInvulnerable_ = invulnerable; }
    // The level has an end zone (an end-level trigger).
    bool IsEndPointAvailable() const { return isEndPointAvailable_; }
    void SetEndPointAvailable(bool available) { isEndPointAvailable_ = available; }
    // Finished hides the speed-up button; the first finish settles the
    // final score (GetFinalScore).
    void SetLevelFinished(bool finished, uint8_t result);
    void SetStartResources(uint32_t amount) { startResources_ = amount; }
    void SetStartAbilityCount(int kind, uint32_t count);
    uint32_t GetAbilityCount(int kind) const;
    void AddUnitsBought(int n) { unitsBought_ += n; }
    int32_t GetUnitsBought() const { return unitsBought_; }
    bool WasAnyUnitOnFire() const { return wasAnyUnitOnFire_; }
    void AddUnitsUpgraded(int n) { unitsUpgraded_ += n; }
    int32_t GetUnitsUpgraded() const { return unitsUpgraded_; }
    // A mission tops the kind's uses up (no pickup is counted).
    void SetAbilityCount(int kind, uint32_t count)
    {
        if (kind >= 0 && kind < ABILITY_KIND_COUNT)
            abilitiesAvailable_.count[kind] = count;
    }
    // 0 with more than 110 s of the old limit used fails a per-mission
    // achievement; then both the limit and the time left become seconds.
    void SetTimeLimit(float seconds);
    void ResetLevelTime() { levelTimeLeft_ = timeLimit_; }
    float GetLevelTimeLeft() const { return levelTimeLeft_; }
    void SetAbilityPlacingBlock(bool flag, int kind, const NameString& markerName, float radius);
    void ShowMissionObjective(bool visible, const NameString& text);
    // "MissionObjective": the text of the HUD's objective button (empty: none).
    const NameString& GetMissionObjective() const { return missionObjective_; }
    void SetMissionObjective(const NameString& text) { missionObjective_ = text; }
    void SetCheckpointDescriptionsVisible(bool visible);
    bool AreDropVisualsVisible() const { return dropVisualsVisible_; }
    void SetDropVisualsVisible(bool visible) { dropVisualsVisible_ = visible; }
    // The road path's countdown markers and the entities they count from.
    bool AreETAMarkersVisible() const { return etaMarkersVisible_; }
    const DynArray<NameString>& GetETAMarkersNodes() const { return etaMarkersNodes_; }
    void SetETAMarkers(bool visible, const DynArray<NameString>& nodes)
    {
        etaMarkersVisible_ = visible;
        etaMarkersNodes_ = nodes;
    }
    // The level's switches the mission copies from its level parameters.
    void SetLevelSwitches(bool sellingAllowed, bool debugUnitsAttack, bool debugTowersAttack);
    bool IsSellingAllowed() const { return sellingAllowed_; }
    // "StartUnitsAvailable": the unit kinds the player may buy in this level.
    bool IsUnitKindAvailable(int kind) const
    {
        return kind >= 0 && kind < UNIT_KIND_COUNT && startUnitsAvailable_.flag[kind] != 0;
    }
    void SetUnitKindAvailable(int kind, bool available)
    {
        if (kind >= 0 && kind < UNIT_KIND_COUNT)
            startUnitsAvailable_.flag[kind] = available ? 1 : 0;
    }
    // "DebugTowersAttack": towers trace every hit on the console.
    bool IsTowersAttackTraced() const { return debugTowersAttack_; }
    bool IsUnitsAttackTraced() const { return debugUnitsAttack_; }
    // The combo: kills counted, level reached, score multiplier.
    int GetComboKills() const { return comboKills_; }
    int GetComboLevel() const { return comboLevel_; }
    float GetComboMultiplier() const { return comboMultiplier_; }
    uint32_t GetRuthlessnessMedal() const { return ruthlessnessMedal_; }
    uint32_t GetEfficiencyMedal() const { return efficiencyMedal_; }
    float GetEfficiency() const { return efficiency_; }
    // The gameplay-clock tick at which an ability kind was last used.
    int64_t GetAbilityLastUse(int kind) const;
    // "AbilityBlocked": a mission keeps the kind's button off.
    bool IsAbilityBlocked(int kind) const
    {
        return kind >= 0 && kind < ABILITY_KIND_COUNT && abilityBlocked_.flag[kind] != 0;
    }
    void SetAbilityBlocked(int kind, bool blocked)
    {
        if (kind >= 0 && kind < ABILITY_KIND_COUNT)
            abilityBlocked_.flag[kind] = blocked ? 1 : 0;
    }
    // While the placing block is on for the kind: true with its marker's
    // name and the radius around it where the kind may still be placed.
    bool GetAbilityPlacingBlock(int kind, NameString& markerName, float& radius) const
    {
        if (!abilityPlacingBlockFlag_ || kind != blockedAbilityKind_)
            return false;
        markerName = abilityPlacingBlockMarkerName_;
        radius = abilityBlockRadius_;
        return true;
    }
    // A player's placement of the kind: false when no use is left or fewer
    // than cooldown seconds have passed since the last one; otherwise a
    // use is taken and the cooldown starts now.
    bool ConsumeAbility(int kind, float cooldownSeconds);
    // "AbilitiesUsed": one more ability placed in the level.
    void CountAbilityUsed() { ++abilitiesUsed_; }
    int32_t GetAbilitiesUsed() const { return abilitiesUsed_; }
    // "SupplyActiveAbilitySwitchCount": a SUPPLY unit was switched to
    // another ability in the HQ panel.
    void CountSupplySwitch() { ++supplyActiveAbilitySwitchCount_; }
    uint32_t GetSupplySwitchCount() const { return supplyActiveAbilitySwitchCount_; }

    // --- the tactical map's standing hint (not stored) -----------------------------------------
    // The flag; the key unless it is empty (an empty key keeps the one set
    // before); the hide time cleared. Each call counts as a change, which
    // the tactical controller applies while the map is open.
    void SetStaticTacticalHint(bool enable, const char* key);
    bool IsStaticTacticalHintOn() const { return staticHintOn_; }
    // The key (null when none was ever set).
    const char* GetStaticTacticalHintKey() const { return staticHintKey_.IsEmpty() ? nullptr : staticHintKey_.c_str(); }
    uint32_t GetStaticTacticalHintChanges() const { return staticHintChanges_; }
    // Game-clock seconds at which the shown hint goes (0: none).
    double GetStaticTacticalHintHideTime() const { return staticHintHideTime_; }
    void SetStaticTacticalHintHideTime(double seconds) { staticHintHideTime_ = seconds; }

    // --- saved game ---------------------------------------------------------------------------
    // The properties through the descriptor, without the load hooks; a
    // "Difficulty level" outside 0-2 becomes normal (logged).
    bool DeserializeFromBuffer(BinaryReader& reader, uint32_t flags) override;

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

    // --- not stored ---------------------------------------------------------------------------
    bool staticHintOn_ = false;
    NameString staticHintKey_;
    uint32_t staticHintChanges_ = 0;
    double staticHintHideTime_ = 0.0;
    void ResetCombo();
    // The first level parameters entity of the scene, or null.
    static Entity* FindLevelParams();
    void PlayLevelMusic(Entity* levelParams) const;

    BattleMission* mission_ = nullptr;
    BattleWaveManager* waveManager_ = nullptr;
    int64_t levelStartTime_ = 0;
    int64_t abilityLastUse_[ABILITY_KIND_COUNT] = {};
    int64_t lastKillTime_ = 0;
    int comboKills_ = 0;
    int comboLevel_ = 0;
    float comboMultiplier_ = 1.0f;
    uint32_t ruthlessnessMedal_ = 0;
    uint32_t efficiencyMedal_ = 0;
    uint32_t thirdResult_ = 0;
    float efficiency_ = 0.0f;
    bool levelFinished_ = false;
    bool squadInEndZone_ = false;
    bool squadInvulnerable_ = false;
    uint8_t levelResult_ = 0;
    uint32_t finalScore_ = 0;
    bool resumePending_ = false;
    bool objectiveShown_ = false;
    NameString objectiveText_;
    int64_t objectiveHideTime_ = 0;
    int blockedAbilityKind_ = -1;
    float abilityBlockRadius_ = 0.0f;
    bool sellingAllowed_ = true;
    bool debugUnitsAttack_ = false;
    bool debugTowersAttack_ = false;
    bool clearsObjectiveBit_ = false;
};
