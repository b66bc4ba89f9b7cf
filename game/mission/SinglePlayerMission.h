#pragma once
// SinglePlayerMission: the rules of a campaign level. The session makes it
// when a level scene without the endless flag is set up (through the game
// application object) and owns it for the level's life. It reads the scene
// - the level parameters, the start flag "START_NODE", the transporter's
// start flag "GRAPH_START", the tower markers with their objective sets,
// the pickup markers and the game triggers - into the level's objectives,
// the starting squad and the towers to raise; every step it checks whether
// the objectives are complete or the level is lost and ends it.
//
// Objective bits ("MissionObjective"): 1 objective towers stand, 2 the end
// zone is not reached, 4 a time limit runs, 8 the squad carries the VIP,
// 16 the transporter has not arrived, 32 the ray boss holds the level (its
// towers are not down; the boss raises and clears it). The level is
// complete when the bits left are 0, 4 or 8 alone (the time and VIP bits
// alone hold no level open).
// Lost: the VIP died, the squad has no unit, a unit died while deaths are
// fatal, or (deaths allowed) the time limit ran out.
//
// Reflected ("SinglePlayerMission"), in order: "StartLevelPosition" vector,
// "MissionObjective", "StartMissionObjective", "ObjectiveTowersCount",
// "StartObjectiveTowersCount" u32, "AbilitiesUsed" (44 bytes),
// "InitialSquadSetFlag", "DiversityAchievementFlag" bool,
// "TacticalMarkerDefs" (records of "FlagName", "LangText", "DebugString").
// The entities of the scene's set "ESCORT" are attached to the transporter
// as its escort objects, at every set-up (a restore's too).
// Its checkpoint block (WriteState): u32 trigger count and one solid block
// per trigger (size 0 for a trigger without a component), a byte for the
// transporter (1 and its block, or 0), u32 entry count and two bytes per
// entry (alive, deferred spawned).
//
// Application thread only.

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Tower.h"
#include "game/mission/TransporterRibbon.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <memory>

class Entity;
class FileReader;
class FileWriter;
class MissionHost;
class MissionTransporter;
class TriggerParentClass;

// A level scene's environment mesh (a mesh whose template has an animation
// "enviro") plays it in a loop on the gameplay clock from the level's
// set-up, its other animations stopped; false for any other entity.
bool StartEnvironmentAnimation(Entity* entity);

enum MissionObjectiveBit : uint32_t {
    OBJECTIVE_TOWERS = 1,
    OBJECTIVE_END_ZONE = 2,
    OBJECTIVE_TIME_LIMIT = 4,
    OBJECTIVE_VIP = 8,
    OBJECTIVE_TRANSPORTER = 16,
    OBJECTIVE_BOSS = 32,
};

enum MissionResult : int {
    MISSION_RUNNING = 0,
    MISSION_WON = 1,
    MISSION_LOST = 2,
};

struct TacticalMarkerDef {
    NameString FlagName;
    NameString LangText;
    NameString DebugString;
    TOVRIN_REFLECTED_RECORD(TacticalMarkerDef)
};

struct AbilitiesUsedRecord {
    uint32_t count[ABILITY_KIND_COUNT] = {};
};

class SinglePlayerMission : public RTTIPropertiesBase, public BattleMission {
public:
    // Pickup markers link to a tower marker within this distance on the ground.
    static constexpr float kPickupLinkDistance = 12.0f;

    explicit SinglePlayerMission(MissionHost* host);
    ~SinglePlayerMission() override;
    SinglePlayerMission(const SinglePlayerMission&) = delete;
    SinglePlayerMission& operator=(const SinglePlayerMission&) = delete;

    TOVRIN_REFLECTED_CLASS(SinglePlayerMission)

    // "M%02u" for chain 0, "C%02u_M%02u" for the others; leaderboards
    // "TessaryVelmo_Mission%u" / "TessaryVelmo_Trial%u" and the chain's total.
    static void FormatLevelId(uint32_t chain, uint32_t number, char* out, uint32_t size);
    static void FormatLeaderboardId(uint32_t chain, uint32_t number, char* out, uint32_t size);
    static const char* GetTotalLeaderboardId(uint32_t chain);

    // --- the level --------------------------------------------------------------------------
    // Set-up and start: the scene scan, the squad on its start with the
    // level's starting units, the objective towers raised, the factory's
    // level start, the "Start" sequence, the session active.
    void StartMission();
    // The scene scan; restoring = a checkpoint restore (the level's
    // parameters, start flags and trigger components are then left alone).
    void SetUp(bool restoring);
    // Ends the level as won / lost (also reached through the "Win" and
    // "Lost" sequence names).
    void CompleteMission();
    bool AreObjectivesComplete();
    MissionResult GetResult() const { return result_; }

    // --- objectives ----------------------------------------------------------------------------
    uint32_t GetMissionObjective() const { return missionObjective_; }
    uint32_t GetStartMissionObjective() const { return startMissionObjective_; }
    uint32_t GetObjectiveTowersCount() const { return objectiveTowersCount_; }
    void SetObjectiveAlive(int index, bool alive);
    // Deferred entries not yet spawned count as not destroyed.
    bool IsObjectiveDestroyed(int index) const;
    int CountAliveObjectives() const;
    int GetObjectiveEntryCount() const { return entries_.Count(); }
    const TowerSpawnRecord& GetObjectiveEntry(int index) const { return entries_[index].record; }
    // The deferred towers of the set rise: each after delay x a random
    // fraction of seconds (at once for 0). Answers how many were started.
    int SpawnDeferredObjectives(const char* setName, float delay);
    // A deferred entry's spawned mark; cleared, its tower counts as gone and
    // the entry may rise again. An index outside the entries does nothing.
    void SetPlacementSpawned(int index, bool spawned);
    // At least n entries (spawned, or not deferred) whose marker belongs to
    // one of the named sets (any set for none) have the given alive state;
    // countedOnly keeps to the tower types that count for the distinctions.
    bool CountObjectivesInSets(const char* const* setNames, int setCount, bool alive, int n, bool countedOnly) const;
    // Bit 4 follows the limit (set above 0).
    void SetTimeLimit(float seconds);
    void ClearPassiveObjectives() { missionObjective_ &= ~uint32_t(OBJECTIVE_END_ZONE | OBJECTIVE_TRANSPORTER); }
    void AddTacticalMarker(const char* flagName, const char* textKey, const char* debugString);
    void RemoveTacticalMarker(const char* flagName);
    int GetTacticalMarkerCount() const { return tacticalMarkerDefs_.Count(); }
    // Once per level: the distinct unit kinds of the squad against the
    // units configuration's diversity threshold.
    void CheckSquadDiversity();
    void ClearDiversity() { diversityAchievementFlag_ = false; }
    bool HasDiversity() const { return diversityAchievementFlag_; }
    int GetTriggerCount() const { return triggers_.Count(); }
    // The escorted transporter; null when the level has none.
    MissionTransporter* GetTransporter() const { return transporter_.get(); }
    // The transporter's escort: -1 the level has no transporter, 0 it is
    // past every escort object (the scene's "ESCORT" set), 1 some are ahead.
    int GetTransporterEscortState() const;
    // The trigger component of that name (any case) switched on or off
    // (refire: an entity already inside fires it again). False, with an
    // error line, when no trigger has that name.
    bool SetTriggerActive(const char* name, bool active, bool refire);
    // The objective entries (spawned, or not deferred) whose tower is gone,
    // within the radius of the centre on the ground; the resurrection and
    // the laser boss towers are left out.
    void GetDestroyedObjectivesInRadius(const Vector& centre, float radius, DynArray<TowerSpawnRecord>& out) const
    {
        CollectTowerSpawnsInRadius(out, centre, radius);
    }

    // --- checkpoint ------------------------------------------------------------------------------
    bool WriteState(FileWriter& out) const;
    bool ReadState(FileReader& in);

    // --- BattleMission ----------------------------------------------------------------------------
    void Start(int argument) override;
    // The per-step check (see the header comment).
    void Update() override;
    void FailMission() override;
    void ClearObjectiveStanding(int spawnIndex) override;
    void MarkObjectiveDestroyed(int) override {}
    void CountObjectiveTower(int change) override;
    // With the no-unit-lost objective set, a lost unit loses the mission.
    void OnUnitLost() override;
    void SetNoUnitLostObjective(bool on) { noUnitLost_ = on; }
    bool HasNoUnitLostObjective() const { return noUnitLost_; }
    // The destroyed share of the counted objective towers; 0 when the level
    // counts none.
    float GetRuthlessness() const override;
    uint32_t GetFlags() const override { return 0; }
    void GetLevelId(uint32_t number, uint32_t chain, char* out, uint32_t size) const override;
    void CollectTowerSpawnsInRadius(DynArray<TowerSpawnRecord>& out, const Vector& position,
                                    float radius) const override;
    bool CanSpawnTower(int recordIndex) const override;
    void MarkTowerSpawnUsed(int recordIndex, bool used) override;
    // Bit 32.
    void SetBossHold(bool hold) override
    {
        missionObjective_ = hold ? missionObjective_ | OBJECTIVE_BOSS : missionObjective_ & ~uint32_t(OBJECTIVE_BOSS);
    }
    bool IsHeldByBoss() const override { return (missionObjective_ & OBJECTIVE_BOSS) != 0; }

private:
    struct ObjectiveEntry {
        TowerSpawnRecord record;
        SafePointer<Entity> marker;
        bool alive = false;
        bool deferred = false;
        bool deferredSpawned = false;
        bool counted = true;  // its type counts for the distinctions
    };
    struct PickupMarker {
        Vector position;
        uint32_t dropType = 0;
        bool used = false;
        SafePointer<Entity> marker;
    };

    void ReadLevelParams(Entity* entity, bool restoring);
    // The game trigger's component by its kind, attached to it; a drop
    // trigger takes the unused pickups of its sets, an end-level trigger
    // makes the end zone an objective. Null for kinds without one.
    TriggerParentClass* AttachTriggerComponent(Entity* entity, DynArray<PickupMarker>* pickups);
    void AddTowerMarker(Entity* marker, DynArray<PickupMarker>& pickups);
    void SpawnObjectiveTowers();
    void AddInitialSquad();
    void EndLevel(bool won);

    // --- reflected ---
    Vector startLevelPosition_ = Vector(0, 0, 0, 1);
    uint32_t missionObjective_ = 0;
    uint32_t startMissionObjective_ = 0;
    uint32_t objectiveTowersCount_ = 0;
    uint32_t startObjectiveTowersCount_ = 0;
    AbilitiesUsedRecord abilitiesUsed_;
    bool initialSquadSetFlag_ = false;
    bool diversityAchievementFlag_ = false;
    bool noUnitLost_ = false;
    DynArray<TacticalMarkerDef> tacticalMarkerDefs_;

    // --- runtime ---
    MissionHost* host_ = nullptr;
    NameString initialSquad_;
    DynArray<ObjectiveEntry> entries_;
    DynArray<SafePointer<Entity>> triggers_;
    std::unique_ptr<MissionTransporter> transporter_;
    // The scene's route ribbons along the transporter's way.
    TransporterRibbon transporterRibbon_;
    MissionResult result_ = MISSION_RUNNING;
};
