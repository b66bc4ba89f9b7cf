#pragma once
// EndlessWaveManager: the endless mode of an arena scene. At set-up the
// towers placed in the arena become tower placements (their entities go),
// the chain names of the endless configuration (Endless1Config.h) that name
// entity sets become spawn areas, the "CT_CORE" entities are hidden and the
// "START_NODE" flag gives the start. Then, driven by the arena's sequences
// (or the game's arena script), it draws the next area of the chain
// (DrawNextArea), starts a wave (StartNextWave: the wave's towers rise on
// free placements of the area, singly or in groups, each with a drop drawn
// from the wave's drop table), and the area's generators are spawned
// (EndlessArea::SpawnGenerators). Each logic step (Update) it watches the
// generators: while any stands the wave runs and is lost when the squad is
// gone or the level time is up; when none stands the wave is won ("WinWave"
// runs with the gameplay clock paused: the battle stands while the sequence
// plays on the game clock) and after the last wave the level is.
// The waves' ruthlessness (the share of fighting towers the squad destroyed,
// weighted by the towers spawned) is the session's medal measure.
//
// One exists at a time, made by the game for an endless level and owned by
// the session (GameSession::SetupScene). Application thread.

#include "game/endless/EndlessArea.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/Endless1Config.h"

#include "core/text/NameString.h"

#include <cstdint>
#include <memory>
#include <vector>

class EndlessWaveManager : public BattleWaveManager {
public:
    // With no configuration the game's (gEndless1Config) is read when used,
    // so the session may load it after making the manager.
    explicit EndlessWaveManager(const Endless1Config* config = nullptr);
    // Frees the areas and placements; resumes the gameplay clock a running
    // "WinWave" paused.
    ~EndlessWaveManager() override;

    // --- BattleWaveManager --------------------------------------------------------------------
    // The scene set-up once, then the first wave's state: counter at
    // "InitialWave" - 1, the chain at "START", sums cleared, the squad put
    // back at the start flag with no units (the battle host), "Start" started.
    void Start() override;
    // Each logic step (see the header comment).
    void Update() override;
    void AnnounceGeneratorCount() override;
    // (weighted average) x W + (plain average) x (1 - W); a sum without waves counts 0.
    float GetRuthlessnessFactor() const override;
    void GetArenaLevelId(uint32_t number, char* out, uint32_t size) const override;

    // --- the chain and the waves ---------------------------------------------------------------
    // The chain moves on to one of the current key's next names, drawn with
    // the engine's generator; nothing without a chain entry for the key.
    void DrawNextArea();
    // The next wave on the current area: its drop table, its towers, the
    // towers at start. Nothing is spawned without an area.
    void StartNextWave();
    EndlessArea* GetCurrentArea() const { return currentArea_; }
    // The generator walls of the area the chain drew last (its core
    // entity), kept through its wave's win so that they can sink; null
    // before the first draw or for an area without a core.
    Entity* GetCurrentGeneratorEntity() const;
    const char* GetChainKey() const { return chainKey_.c_str(); }
    uint32_t GetWaveCounter() const { return waveCounter_; }
    int GetSpawnedCount() const { return spawnedCount_; }
    int GetTowersAtStart() const { return towersAtStart_; }
    bool IsWinWaveRunning() const { return winWave_; }
    // Live generators of the unit factory.
    static int CountLiveGenerators();

    // --- placements and spawning ----------------------------------------------------------------
    int GetPlacementCount() const { return int(placements_.size()); }
    TowerPlacement& GetPlacement(int index) { return placements_[size_t(index)]; }
    const std::vector<TowerPlacement>& GetPlacements() const { return placements_; }
    int GetAreaCount() const { return int(areas_.size()); }
    EndlessArea* GetArea(int index) const { return areas_[size_t(index)].get(); }
    EndlessArea* FindArea(const char* name) const;
    const Vector& GetStartPosition() const { return startPosition_; }
    // Neighbours and overlaps of every placement.
    void BuildNeighbourLists();
    // The wave's description (clamped to the last) spawned on the area.
    int SpawnTowers(EndlessArea* area, uint32_t wave);
    // Free placements (not RESOURCES) freed in this wave strictly within the radius.
    void CollectFreedPlacements(std::vector<FreedPlacement>& out, const Vector& position, float radius) const;
    void CollectVacuumSpawns(DynArray<TowerSpawnRecord>& out, const Vector& position, float radius) const override;
    bool SpawnTowerAt(int placement) override;
    // Every game trigger of the arena with a component: on (and reset) or off.
    void SetTriggersActive(bool active) override;
    // The arena's game triggers (kinds 0, 5 and 6 get components; a drop
    // trigger only when it encloses something, its drops the hero markers
    // inside it that no earlier drop trigger took).
    int GetTriggerCount() const;
    // The drop weights of a tower type for the current wave (8 kinds).
    const float* GetDropWeights(int towerType) const { return dropWeights_[towerType]; }

private:
    const Endless1Config* Config() const;
    // The endless HQ's unit kinds: 0-3, and the unit of every campaign
    // level the logged-in profile has finished (told to the event log).
    void OfferUnitKinds();
    void InitFromScene();
    // The arena's level parameters: start money, ability uses, time limit.
    void ReadLevelParams(const Entity* entity);
    void CreateTriggers(const std::vector<Entity*>& heroMarkers);
    void WinWave();
    void FillDropTable();
    void EndWinWave();
    // The single and the group method of one spawn step.
    int SpawnSingle(EndlessArea& area, int n, int category, const int far[2], const int close[2], uint32_t areaBit,
                    int typeTotals[], int categoryTotals[]);
    int SpawnGroups(EndlessArea& area, int n, int category, int minSize, int maxSize, const int far[2],
                    const int close[2], uint32_t areaBit, int typeTotals[], int categoryTotals[]);
    bool SpawnOnPlacement(int placement);
    bool HasNeighbourOfCategory(const TowerPlacement& placement, int category) const;
    bool OverlapsFree(const TowerPlacement& placement) const;
    bool PassesFarTest(const TowerPlacement& placement, const int far[2]) const;
    int CountStandingFighters() const;

    const Endless1Config* config_;
    std::vector<TowerPlacement> placements_;
    std::vector<SafePointer<Entity>> cores_;
    std::vector<SafePointer<Entity>> triggers_;
    std::vector<std::unique_ptr<EndlessArea>> areas_;
    NameString chainKey_;
    NameString currentAreaName_;
    EndlessArea* currentArea_ = nullptr;
    int spawnedCount_ = 0;
    int towersAtStart_ = 0;
    float weightedSum_ = 0.0f;
    float weightSum_ = 0.0f;
    float unweightedSum_ = 0.0f;
    float wavesCounted_ = 0.0f;
    uint32_t waveCounter_ = 0;
    bool setUpDone_ = false;
    int announcedGenerators_ = 4;
    Vector startPosition_ = Vector(0, 0, 0, 1);
    bool winWave_ = false;  // "WinWave" was started and holds the gameplay clock
    bool timersPaused_ = false;
    float dropWeights_[15][8] = {};

    friend class EndlessArea;
};
