#pragma once
// What the battlefield (game entities, towers, the unit factory and the
// session) asks of the parts of the game around it: the squad, the running
// mission or endless wave manager, and the game application object with its
// HUD and sequences. Each is an interface that its owner implements and
// installs; with none installed the step that needs it is skipped, which is
// how the tests and a scene without a level run.
//
//   BattleSquad         the player's squad (Regiment)
//   BattleMission       the campaign mission of the level (SinglePlayerMission)
//   BattleWaveManager   the endless mode's wave manager (EndlessWaveManager)
//   BattleHost          the game application object: sequences, the combat
//                       time, health bars, the combo display, and the level
//                       objects the session creates for a loaded scene
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class GameEntity;
struct TowerSpawnRecord;

class BattleSquad {
public:
    virtual ~BattleSquad() = default;
    // Units in squad order; GetUnit answers null outside 0 .. count - 1.
    virtual int GetUnitCount() const = 0;
    virtual GameEntity* GetUnit(int index) const = 0;
    // The squad's position (the barricade rule measures from it).
    virtual Vector GetPosition() const = 0;
    // While set, combat units take no damage (scripted input blocks).
    virtual bool IsDamageProtected() const = 0;
    // A combat tower was destroyed.
    virtual void CountDestroyedTower() = 0;
    // A destroyed unit leaves the squad; its formation changes.
    virtual void RemoveUnit(GameEntity* unit) = 0;
    // The resources invested in the squad's units (purchases and upgrades),
    // and what they are still worth (each unit's by its hit points).
    virtual uint32_t GetInvestedResources() const = 0;
    virtual uint32_t GetRemainingWorth() const = 0;
    // The supply blocks collected so far (one per block; the SUPPLY and
    // TANK_A_BIG power bars fill from it).
    virtual uint32_t GetSupplyCounter() const = 0;
    // A ray tower hit the squad: its ray-shot state runs until the gameplay
    // clock + the ray configuration's "ShotBoostTime".
    virtual void ApplyRayShot() = 0;
    // A unit's drop-in has landed.
    virtual void OnUnitLanded(GameEntity* unit) = 0;
};

class BattleMission {
public:
    virtual ~BattleMission() = default;
    virtual void Start(int argument) = 0;
    // The objective checks of each frame.
    virtual void Update() = 0;
    // The mission is lost (the transporter was destroyed).
    virtual void FailMission() = 0;
    // A tower of that spawn record stands no more / was destroyed for the combo.
    virtual void ClearObjectiveStanding(int spawnIndex) = 0;
    virtual void MarkObjectiveDestroyed(int spawnIndex) = 0;
    // The objective tower counter: +1 when one appears, -1 when one is destroyed.
    virtual void CountObjectiveTower(int change) = 0;
    virtual void OnUnitLost() = 0;
    // 1 minus the share of counted objective combat towers still standing.
    virtual float GetRuthlessness() const = 0;
    // Flag 4: a special mission.
    virtual uint32_t GetFlags() const = 0;
    // "C%02u_M%02u" or "M%02u" of a level number and chain, into out.
    virtual void GetLevelId(uint32_t number, uint32_t chain, char* out, uint32_t size) const = 0;
    // The vacuum tower's discharge: the unused spawn records strictly within
    // the radius (not depots or laser bosses) are appended; whether a
    // record's tower may come back; its used mark.
    virtual void CollectTowerSpawnsInRadius(DynArray<TowerSpawnRecord>& out, const Vector& position,
                                            float radius) const = 0;
    virtual bool CanSpawnTower(int recordIndex) const = 0;
    virtual void MarkTowerSpawnUsed(int recordIndex, bool used) = 0;
    // The ray boss holds the level open (true) until its towers are down,
    // then lets it go; a mission without such an objective ignores it.
    virtual void SetBossHold(bool hold) { (void)hold; }
    virtual bool IsHeldByBoss() const { return false; }
};

class BattleWaveManager {
public:
    virtual ~BattleWaveManager() = default;
    virtual void Start() = 0;
    virtual void Update() = 0;
    // Says how many generators are left (a generator was destroyed).
    virtual void AnnounceGeneratorCount() = 0;
    virtual float GetRuthlessnessFactor() const = 0;
    // "Arena%02u".
    virtual void GetArenaLevelId(uint32_t number, char* out, uint32_t size) const = 0;
    // The vacuum tower's discharge: the placements freed in this wave
    // strictly within the radius (position and placement index appended),
    // and a tower brought back on one of them.
    virtual void CollectVacuumSpawns(DynArray<TowerSpawnRecord>& out, const Vector& position, float radius) const = 0;
    virtual bool SpawnTowerAt(int placement) = 0;
    // The endless level's game triggers: active ones are also reset; a drop
    // trigger that fires switches them all off.
    virtual void SetTriggersActive(bool active) = 0;
};

// What the battle tells the player's achievements (BattleHost::OnAchievementEvent).
enum AchievementEvent : int {
    ACHIEVEMENT_EVENT_PICKUP_COLLECTED = 0,  // kind: the ability kind collected
    ACHIEVEMENT_EVENT_ABILITY_PLACED,        // kind: the ability kind placed
    ACHIEVEMENT_EVENT_UNIT_UPGRADED,         // kind: the unit type; value: the level reached
    ACHIEVEMENT_EVENT_UNIT_BOUGHT,           // kind: the unit type
    ACHIEVEMENT_EVENT_UNIT_SOLD,             // kind: the unit type
    ACHIEVEMENT_EVENT_UNIT_DESTROYED,        // kind: the unit type
    ACHIEVEMENT_EVENT_SUPPLY_DROP,           // a supply truck left a pickup
    ACHIEVEMENT_EVENT_SPECIAL_SHOT,          // a crawler fired its special shot
    ACHIEVEMENT_EVENT_CONVOY_DROP,           // six combat units landed in one drop
    ACHIEVEMENT_EVENT_VACUUM_EXPLOSION,      // a vacuum tower blew up without being activated
    ACHIEVEMENT_EVENT_RESOURCES_EARNED,      // value: the resources earned
    ACHIEVEMENT_EVENT_TIME_LIMIT_CLEARED,    // a limit cleared after more than 110 s of it ran
};

class BattleHost {
public:
    virtual ~BattleHost() = default;
    // A tower of that type was destroyed in the battle (the achievements count it).
    virtual void OnTowerDestroyedInBattle(int /*towerType*/) {}
    // Something the player's achievements count (AchievementEvent), with its
    // kind (ability kind, unit type) and a value (the upgrade level reached,
    // the resources earned).
    virtual void OnAchievementEvent(int /*event*/, int /*kind*/, int /*value*/) {}
    // The squad; null when the level has none.
    virtual BattleSquad* GetSquad() = 0;
    // Starts a named sequence (a tower's destruction script); "Win" and
    // "Lost" end the mission.
    virtual void StartBattleSequence(const char* name) = 0;
    // A tower or unit shot started: the tactical view's last combat time.
    virtual void RecordCombatTime() = 0;
    // The HUD: a health bar following the entity (layer 0 or 1), the combo.
    virtual void AddHealthBar(GameEntity* entity, float height, float scale, int layer) = 0;
    virtual void SetComboDisplay(int count, float multiplier) = 0;
    // The explosion quake of a destroyed tower or unit (the damage
    // configuration's): the game camera shakes unless a shake runs.
    virtual void ShakeCamera(float duration, float xAmplitude, float yAmplitude, float xFrequency, float yFrequency,
                             float rgbShift) = 0;
    // The level objects of a loaded scene, made for the session
    // (GameSession::SetupScene), which owns them; null when the game has
    // none for the scene. levelParams: the scene's level parameters entity.
    virtual BattleMission* CreateMission(Entity* levelParams) = 0;
    virtual BattleWaveManager* CreateWaveManager(Entity* levelParams) = 0;
    // The endless mode starts: the squad goes back to no units and stands
    // on the road nearest to the position (the arena's start flag). Nothing
    // without a squad.
    virtual void PlaceSquadAtStart(const Vector& /*position*/) {}
    // Plays the level's music (its "Sound track").
    virtual void PlayLevelMusic(const char* name) = 0;
    // Restores the saved game when the player asked to continue; true when
    // it was restored (the mission then does not start afresh).
    virtual bool RestoreSavedGame() = 0;
    // The player's achievements an ability counts when it ends: the stored
    // progress of the named achievement gains amount (unlocked when it
    // reaches threshold), or the achievement is unlocked when value reaches
    // threshold. Nothing by default (no profile).
    virtual void AddAchievementProgress(const char* /*name*/, uint32_t /*amount*/, uint32_t /*threshold*/) {}
    virtual void UnlockAchievementIfReached(const char* /*name*/, uint32_t /*value*/, uint32_t /*threshold*/) {}
};

// Installed by the game application object; null when none.
void SetBattleHost(BattleHost* host);
BattleHost* GetBattleHost();
// The host's squad, or null.
BattleSquad* GetBattleSquad();
