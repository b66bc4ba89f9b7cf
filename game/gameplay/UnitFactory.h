#pragma once
// UnitFactory: the game-wide registry of the battlefield objects that are
// not members of the squad - towers and generators, drops, the short-lived
// shots, local decoys, objective markers, the boss, scene effect switches,
// scene entities changed by scripted actions and the effects those spawned.
// It creates them by kind, finds and counts them, steps them once per logic
// step in a fixed order, empties itself at a reset and writes and reads its
// part of the checkpoint. It also answers the unit statistics the HQ panel
// and the squad need, and the two area queries with which towers,
// abilities and the boss find game entities. One instance, created by the
// game data (GameData.h) for the whole program.
//
// Ownership. The lists hold safe pointers: a slot empties by itself when
// its object dies. The factory owns what it lists, except towers and
// generators with an entity, which die with their entity (the tower is the
// entity's gameplay delegate).
//
// Update, once per logic step: (1) the scripted effects' empty slots go;
// (2) the boss steps; (3) every tower, then every generator, steps (a step
// may add towers); (4, 5) every shot steps, a finished one is deleted;
// (6) every drop steps, a finished one is deleted; (7) the empty slots of
// the towers, shots and drops go (generators, rockets and boss shots keep
// theirs until the next reset).
//
// Reflected ("UnitFactory"): "Towers", "Generators" (Tower), "Drops"
// (Drop), "LocalDecoy" (LocalDecoy) - lists of embedded objects of one
// class each - and "PresentMarker" bool; the saved game stores them in the
// solid form. SaveState / RestoreState write and read the rest of its
// checkpoint section (UnitFactoryCheckpoint.cpp).
//
// Application thread only.

#include "game/gameplay/GameplayTypes.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/ids/GUID.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class Drop;
class Entity;
class FileReader;
class FileWriter;
class GameEntity;
class LocalDecoy;
class MeshEntity;
class SceneEffectSwitch;
class SFXEntity;
class Tower;
struct AnimationParams;
class Unit;
struct EndlessTowerRecord;
struct TowerSpawnRecord;

// A short-lived battlefield object the factory owns and steps: a squad
// projectile, a damper rocket, a boss shot.
class BattleShot : public SafePointerTarget {
public:
    ~BattleShot() override = default;
    // One logic step; 1 when finished (the factory then deletes it).
    virtual int Update() = 0;
};

enum BattleShotList : int {
    SHOTLIST_PROJECTILES = 0,
    SHOTLIST_DAMPER_ROCKETS = 1,
    SHOTLIST_BOSS_PROJECTILES = 2,
    SHOTLIST_COUNT = 3,
};

// The boss a level may hold; the factory owns it, steps it and keeps its
// checkpoint state.
class BattleBoss {
public:
    virtual ~BattleBoss() = default;
    virtual void Update() = 0;
    virtual bool SaveState(FileWriter& out) const = 0;
    virtual bool RestoreState(FileReader& in) = 0;
    virtual void RefreshAfterLoad() = 0;
    // The laser boss's pods: one was destroyed.
    virtual void OnLaserBossTowerDestroyed(Tower* tower) = 0;
    virtual void OfferDecoy(GameEntity* decoy) = 0;
};

// A scene entity whose state scripted actions changed, with the state it
// had when first tracked (the factory's reset puts it back).
struct TrackedSceneEntity {
    Matrix location = Matrix::ONE;
    GUID guid;
    SafePointer<Entity> entity;
    bool visible = true;
    NameString animation;
    int64_t stamp = 0;  // game clock when tracked
    bool ghost = false;
};

class UnitFactory : public RTTIPropertiesBase {
public:
    static constexpr const char* kObjectiveMarkerTemplate = "iPHONE/GAMEPLAY/VISUAL_MARKERS/TargetMarker_02_Game_Quiet";
    // The area queries remember visited entities by their reusable id in a
    // bitmap of this many bits.
    static constexpr uint32_t kVisitedIds = 32768;

    UnitFactory();
    // Runs Reset(false): the factory's objects go while the configurations,
    // the session and the speech player they use still exist.
    ~UnitFactory() override;
    UnitFactory(const UnitFactory&) = delete;
    UnitFactory& operator=(const UnitFactory&) = delete;

    TOVRIN_REFLECTED_CLASS(UnitFactory)

    // --- the step and the reset ----------------------------------------------------------------
    // Once per logic step (see the header comment); counts the battle event
    // log's steps.
    void Update();
    // Empties the factory after a scene load or at a level start: scripted
    // effects and decoys deleted, tracked entities restored, scene effect
    // switches on (off with keepSwitchesOff), objective markers shown,
    // towers, shots, drops, generators and markers destroyed, the speech
    // player cleared, the boss deleted.
    void Reset(bool keepSwitchesOff);

    // --- creation ---------------------------------------------------------------------------------
    // A tower of the type with its entity, appended; null (the tower
    // deleted, the error logged by Tower::InitForType) when the type's
    // template gives no mesh entity.
    Tower* CreateTower(int towerType, const NameString* shaderPreset);
    // A tower waiting underground until now + delay, made from a spawn record
    // (its type is the record's); its entity comes when it emerges.
    Tower* CreateSpawnedTower(int towerType, float delaySeconds, const TowerSpawnRecord& record);
    Tower* CreateSpawnedEndlessTower(int towerType, float delaySeconds, const EndlessTowerRecord& record);
    // As above with no delay, in the generator list.
    Tower* CreateGenerator(int towerType, const EndlessTowerRecord& record);
    // Appends a short-lived object to one of the shot lists (owned from now on).
    void AddShot(BattleShotList list, BattleShot* shot);
    // Nothing for a type above 7; for a marker index >= 0, nothing while
    // that marker's previous drop is alive.
    void CreateDrop(int pickupType, const Vector& position, float delaySeconds, int markerIndex);
    // A drop carried by a unit: delivering at once.
    Drop* CreateUnitDrop(int pickupType, const Vector& position, GameEntity* sourceUnit);
    // The decoy of that name; with create, made on the scene's mesh entity of
    // that name (shown, bound, with a health bar when asked). Null when there
    // is none and it cannot be made.
    LocalDecoy* GetLocalDecoy(const NameString& name, bool create, bool withHealthBar);
    // An objective marker over the named entity: its index, the existing
    // marker's (warned) or -1 (warned when the entity is missing).
    int AddObjectiveMarker(const char* entityName);
    // A marker for every objective tower, in a mission.
    void CreateTowerObjectiveMarkers();
    void AddScriptedEffect(Entity* effect);
    void AddSceneEffectSwitch(SFXEntity* effect);
    // The boss (owned from now on; the previous one is deleted).
    void SetBoss(BattleBoss* boss);
    // The record index of the entity, tracked from its current state when new.
    int TrackSceneEntity(Entity* entity);
    void PlaySceneEntityAnimation(Entity* entity, const NameString& animation);

    // --- lookup ------------------------------------------------------------------------------------
    Drop* GetDrop(int index) const;
    int FindDropIndex(const Drop* drop) const;
    Tower* FindTower(const NameString& name) const;
    int CountTowersOfType(int towerType) const;
    SceneEffectSwitch* FindSceneEffectSwitch(const NameString& name) const;
    int CountActiveLocalDecoys() const;
    int GetTowerCount() const { return towers_.Count(); }
    Tower* GetTower(int index) const;
    int GetGeneratorCount() const { return generators_.Count(); }
    Tower* GetGenerator(int index) const;
    int GetDropCount() const { return drops_.Count(); }
    int GetObjectiveMarkerCount() const { return objectiveMarkers_.Count(); }
    Entity* GetObjectiveMarker(int index) const;
    int GetLocalDecoyCount() const { return localDecoys_.Count(); }
    int GetShotCount(BattleShotList list) const { return shots_[list].Count(); }
    // The shots of the list still alive (a list may keep empty slots).
    int GetLiveShotCount(BattleShotList list) const
    {
        int live = 0;
        for (const SafePointer<BattleShot>& shot : shots_[list])
            live += shot.Get() ? 1 : 0;
        return live;
    }
    int GetTrackedSceneEntityCount() const { return tracked_.Count(); }
    const TrackedSceneEntity& GetTrackedSceneEntity(int index) const { return tracked_[index]; }
    int GetSceneEffectSwitchCount() const { return switches_.Count(); }
    BattleBoss* GetBoss() const { return boss_; }
    bool IsPresentMarker() const { return presentMarker_; }

    // --- removal and state changes -----------------------------------------------------------------
    // Destroys the tower's entity (the tower with it); the lists close up
    // (at the end of the update when it runs).
    void RemoveTower(Entity* towerEntity);
    // The source's first drop ends at once.
    void RemoveDropOfEntity(const GameEntity* source);
    // Every drop within 10 units horizontally ends.
    void RemoveDropsNear(const Vector& position);
    // The nearest landed drop strictly within the radius (horizontally) is
    // being collected; false when there is none.
    bool CollectDropNear(const Vector& position, float radius);
    void RemoveLocalDecoy(const NameString& name);
    // Smoke, cloak and boost off on every decoy (every step).
    void ClearLocalDecoyEffects();
    // Every tower but vacuums and dampers, then the boss, may switch to the decoy.
    void OfferDecoyToTowers(GameEntity* decoy);
    void HealTowersInRadius(const Vector& centre, float radius, const Tower* except);
    // Every tower drops its target and cools down (mission end).
    void StopTowers();
    // Waiting towers emerge now (before a checkpoint is written).
    void EmergeWaitingTowers();
    // After the checkpoint's properties were read: every tower rebuilt for
    // its type, every drop's visuals, the boss.
    void RefreshAfterLoad();
    void RemoveObjectiveMarker(const char* entityName);
    // Leaves a null slot: the other markers keep their indexes. Nothing for
    // an index outside the list.
    void RemoveObjectiveMarkerAt(int index);
    void SetObjectiveMarkersVisible(bool visible);
    void CloseLaserBossTowers();
    void OpenLaserBossTowers();
    void PlayLaserBossTowerAnimation(const char* name, const AnimationParams* params);
    // A TOWER_LASER_BOSS pod was destroyed (its destruction, GameEntity.cpp).
    void OnLaserBossTowerDestroyed(Tower* tower);

    // --- unit statistics (units configuration) ----------------------------------------------
    // upgradeLevel is cut to the kind's number of upgrades first. A kind
    // without an entry of its own answers the default entry's zeros.
    uint32_t GetUnitCost(int unitType) const;
    // Level 0: the purchase cost; level n: the cost of buying upgrade n.
    uint32_t GetUnitLevelCost(int unitType, uint32_t upgradeLevel) const;
    const char* GetUnitName(int unitType) const;
    // The resale value: (cost + the cost of every upgrade bought) x HP /
    // MaxHP, truncated; 0 for a unit without hit points.
    uint32_t GetUnitValue(const Unit* unit) const;
    // (Damage + the damage bonus of the first upgradeLevel upgrades) per
    // second of "ShotInterval"; 0 for a kind that does not fire.
    float GetUnitFirePower(int unitType, uint32_t upgradeLevel) const;
    float GetUnitHP(int unitType, uint32_t upgradeLevel) const;
    // The shielder's "Support_HP" plus the shield bonus of the upgrades.
    float GetUnitShield(int unitType, uint32_t upgradeLevel) const;
    uint32_t GetUnitUpgradeCount(int unitType) const;

    // The ability kind of a hero marker's name ("HEAL_HERO" ...), compared
    // without regard to case; ABILITY_NONE for any other name.
    static int GetHeroAbilityKind(const char* name);

    // --- area queries (the entity manager's sector grid) ----------------------------------------
    // Appends the game entities of the cells covering the box's X-Z extent
    // whose family flags hold 1 and any bit of kindMask (each once; no finer
    // test), ordered by position and then name. Answers the number appended.
    int QueryEntitiesInBox(const BoundingBox4& box, DynArray<GameEntity*>& out, uint32_t kindMask) const;
    // Those whose entity's position lies inside the box placed by boxToWorld,
    // at most maxCount. Answers the count.
    int QueryEntitiesInOrientedBox(const BoundingBox4& localBox, const Matrix& boxToWorld, GameEntity** out,
                                   int maxCount, uint32_t kindMask) const;

    // --- resources ---------------------------------------------------------------------------------
    // Templates and sound entries a mission may create, loaded ahead: those
    // the configurations name and the fixed ones of the battle (those the
    // game's data holds; the others are passed over without a message).
    void PreloadResources();

    // --- checkpoint (UnitFactoryCheckpoint.cpp) ---------------------------------------------------
    // The scene effect switches, the boss, the tracked scene entities and the
    // decoys. False when a write failed.
    bool SaveState(FileWriter& out) const;
    // Reads what SaveState wrote. False, with an error line, when the
    // section is cut or damaged (a count or a string beyond what the file
    // can hold, a boss this game cannot restore). The whole section is read
    // and checked before anything is applied: a failed restore leaves the
    // switches, the scene's tracked entities and the decoys as they were.
    bool RestoreState(FileReader& in);

private:
    void ResetTrackedEntities();
    void DestroyTowers(DynArray<SafePointer<Tower>>& list);
    void DeleteShots();
    void DeleteDrops();
    void DeleteLocalDecoys();
    void DeleteSceneEffectSwitches();
    int FindTrackedIndex(const Entity* entity, bool& found) const;
    void StepShots(BattleShotList list);
    // Cells of the grid covering a box (x0, z0, x1, z1), each clamped.
    bool CellRange(const BoundingBox4& box, int32_t range[4]) const;

    DynArray<SafePointer<BattleShot>> shots_[SHOTLIST_COUNT];
    DynArray<SafePointer<Tower>> towers_;
    DynArray<SafePointer<Tower>> generators_;
    DynArray<SafePointer<Drop>> drops_;
    DynArray<SafePointer<Drop>> dropsByMarker_;
    DynArray<SafePointer<Entity>> objectiveMarkers_;
    DynArray<SafePointer<LocalDecoy>> localDecoys_;
    DynArray<SceneEffectSwitch*> switches_;
    DynArray<TrackedSceneEntity> tracked_;  // sorted by entity address
    DynArray<SafePointer<Entity>> scriptedEffects_;
    bool presentMarker_ = true;
    BattleBoss* boss_ = nullptr;
    bool stepping_ = false;
};

// Closes up the empty slots of a list of safe pointers, keeping the order.
template <class T>
void CompactSafeList(DynArray<SafePointer<T>>& list)
{
    int kept = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (T* object = list[i].Get()) {
            if (kept != i)
                list[kept].Set(object);
            ++kept;
        }
    }
    list.Resize(kept);
}
