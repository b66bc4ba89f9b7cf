#pragma once
// Tower: an enemy emplacement. The GameEntity that drives one tower mesh
// entity of one of the fifteen tower types (GameplayTypes.h): it copies its
// type's values from the towers configuration, owns its effect entities and
// runs a state machine once per logic step (the unit factory's update):
//
//   State/SubState   name           left when                          to
//   0/0              waiting        the game clock passes EmergeTime    0/1 (StartEmergence)
//   0/1              rising         EmergeScale reaches 1.0             1/0
//   1/0              cooling down   the local clock passes IdleUntil    1/1
//   1/1              resting        FindTarget or OfferDecoy finds one  2/2
//   2/2              aiming         the shot starts                     2/3
//   2/3              firing         the next shot is due                2/2
//   1/x, 2/x         any            target lost, battle off, level end  1/0
//
// A tower made by UnitFactory::CreateTower starts resting with its entity; a
// tower made from a spawn record starts waiting without one and creates it
// when it emerges. TOWER_DAMPER never leaves state 1; TOWER_BARYKADA_1 and
// TOWER_FLAMER_BOSS bypass the machine. The targeting, aiming and firing
// cycle is in TowerTargeting.cpp, each family's weapon in its own file
// (Tower<Family>Weapon.cpp). A weapon's effects are visuals only: a shot
// whose effects cannot be created still lands its damage.
// Times are on the tower's local clock (GameEntity::AdvanceLocalClock,
// which EMP stops and SLOWDOWN slows) unless said otherwise.
//
// Reflected as "Tower" on "GameEntity"; its own properties, in order:
// "HPValue" f32 (the inherited hit points again), "Position" matrix,
// "isSinglePlayerTower", "SpawnDropAfterDeath", "isObjective" bool,
// "IndexInSpawnPointDef" i32 (-1), "Name" name ("TOWER"), "ShaderPreset"
// name, "CurrentVacuumValue" f32.
//
// Application thread only.

#include "game/gameplay/GameEntity.h"

#include "core/containers/DynArray.h"
#include "core/math/HDRColor.h"

#include <cstdint>

class Entity;

// A mission's description of a tower that appears later (the mission
// fills it from its tower markers).
struct TowerSpawnRecord {
    NameString name;
    NameString shaderPreset;
    Vector position = Vector(0, 0, 0, 1);
    float heading = 0.0f;  // degrees about Y
    HDRColor colour = HDRColor::WHITE;
    int towerType = TOWER_C;
    int index = -1;  // in the mission's list
    uint32_t dropType = 0xFFFFFFFFu;
    bool isSinglePlayerTower = false;
    bool isObjective = false;
    bool spawnDropAfterDeath = false;
    bool emergedBefore = false;
    bool used = false;
    bool spawnFlag1 = false;
    bool spawnFlag2 = false;
};

// The endless mode's placement a waiting tower emerges on.
struct EndlessTowerRecord {
    Matrix worldMatrix = Matrix::ONE;
    int towerType = TOWER_C;
};

enum TowerState : int {
    TOWERSTATE_EMERGING = 0,
    TOWERSTATE_IDLE = 1,
    TOWERSTATE_ATTACKING = 2,
};

enum TowerSubState : int {
    TOWERSUB_WAITING = 0,  // state 0
    TOWERSUB_RISING = 1,   // state 0
    TOWERSUB_COOLING = 0,  // state 1
    TOWERSUB_RESTING = 1,  // state 1
    TOWERSUB_AIMING = 2,   // state 2
    TOWERSUB_FIRING = 3,   // state 2
};

class Tower : public GameEntity {
public:
    // Resting (1/1), no entity, no effects, no sounds, marker index -1.
    Tower();
    // Tells the final boss, stops the rotation loop, ends and releases the
    // effects, deletes the target marker and the blob.
    ~Tower() override;

    TOVRIN_REFLECTED_CLASS(Tower)

    // --- set-up (the unit factory, the mission, the endless wave manager) --------------------
    // Creates the tower's entity from the type's template and copies the
    // type's values (the hit points only when keepHP is false). False, with
    // the error "Cannot create tower of type %d, template: %s", when the
    // template gives no mesh entity: the tower then has no entity.
    bool InitForType(int type, bool keepHP, const NameString* shaderPreset);
    // EmergeTime = game clock + seconds.
    void SetEmergenceDelay(float seconds);
    void SetMissionSpawnRecord(const TowerSpawnRecord& record) { missionRecord_ = record; }
    void SetEndlessSpawnRecord(const EndlessTowerRecord& record) { endlessRecord_ = record; }
    const TowerSpawnRecord& GetMissionSpawnRecord() const { return missionRecord_; }
    // Stores the flags and the drop type; in an endless level a tower that
    // stands (has its entity) and leaves a drop shows its drop marker.
    void SetDropInfo(bool isSinglePlayerTower, bool spawnDropAfterDeath, bool isObjective, uint32_t dropType);
    // "Position" = the entity's global matrix; the attached effect follows.
    void SyncPositionFromEntity();
    void SetPosition(const Matrix& position) { position_ = position; }
    const Matrix& GetPosition() const { return position_; }
    void SetTargetMarkerVisible(bool visible);
    void RemoveObjectiveMarker();
    // Heals by the vacuum configuration's "TowersHealHPPerc" of the maximum.
    void Vitalize();
    // Starts a waiting tower's emergence now.
    void EmergeIfWaiting();
    // Waits underground (0/0) from now on: a spawned tower before it emerges.
    void ClearSpawnState();

    // --- per step and events --------------------------------------------------------------------
    void Update() override;
    // Drops the target, stops firing and cools down. Answers 1.
    int ResetTargeting() override;
    void OnGunRotationStart() override;
    void OnGunRotationStop() override;
    // Registers the tower with the session and applies its type's shadow
    // (post-creation step); then the endless drop marker.
    void UpdateShadow() override;
    float GetTargetPriority() const override { return 0.0f; }
    const char* GetLogName() const override;
    // The battle event log's "created" line: name, type, hit points, place
    // (at the tower's first step with an entity, or when it emerges).
    void LogCreated() const;
    // Stops the flame loop sound and ends the shot effects.
    void StopFiringEffects();
    // Breaks and releases the shot, hit, gun and ray chain effects.
    void EndShotEffects();
    // Breaks and releases the attached effect (the tower's destruction).
    void ReleaseAttachedEffect();

    // --- targeting and firing (TowerTargeting.cpp) ----------------------------------------------
    void FindTarget();
    // Scores the candidates and switches to the best (or sweeps a flame).
    void ChooseTarget(DynArray<GameEntity*>& candidates);
    // A decoy was placed: switch to it when it is in reach.
    void OfferDecoy(GameEntity* decoy);
    void Aim();
    void Fire();
    // Damages the current target (amount < 0) through the damage table;
    // answers 1 when it ended the attack on a dead decoy, else 0.
    int DealDamage(float amount);
    // The scorcher's zone: the point in the box (-w/2, -100, 10) .. (w/2, 50, length)
    // of the tower's local space, bounds included.
    bool IsInFiringZone(const Vector& point, float length, float width) const;
    void BeginAimDisturbance();
    void UpdateAimDisturbanceAfterShot();
    void UpdateAimDisturbanceTimed();
    void EndAimDisturbance();

    // --- the weapons: Aim starts a shot, Fire steps it --------------------------------------------
    // The beam of TOWER_C and TOWER_LASER_BOSS (TowerBeamWeapon.cpp).
    void StartBeamShot();
    void UpdateBeamShot();
    // The flame of TOWER_FLAMER and TOWER_FLAMER_BOSS (TowerFlameWeapon.cpp).
    void StartFlameShot();
    void UpdateFlameShot();
    // The scorcher's ground flame (TowerScorcherWeapon.cpp).
    void StartScorcherShot();
    void UpdateScorcherShot();
    // The ray and its chain to two more units (TowerRayWeapon.cpp).
    void StartRayShot();
    void PickRayChainTargets();
    void UpdateRayShot();
    // TOWER_A's shell (TowerShellWeapon.cpp).
    void FireShell();
    void UpdateShellShot();
    // Units, decoys and the transporter whose aim point lies strictly within
    // radius of center take the type's "AreaDamage", falling linearly to
    // "AreaDamageEndFactor" x "AreaDamage" at "AreaDamageRadius" (also the
    // final boss's area damage).
    void DealAreaDamage(float radius, const Vector& center);
    float GetAreaDamageRadius() const { return areaDamageRadius_; }
    GameEntity* GetRayChainTarget(int slot) const { return rayChainTargets_[slot & 1].Get(); }
    float GetFlameSweep() const { return flameSweep_; }

    // --- statics -----------------------------------------------------------------------------------
    // 0-14 of the first type name equal without regard to case; -1 for null or none.
    static int GetTowerTypeByName(const char* name);
    // The combat types that count for statistics: TOWER_C, TOWER_SCORCHER,
    // TOWER_RAY, TOWER_A, TOWER_VACUUM, TOWER_DAMPER, TOWER_FLAMER.
    static bool IsCountedTowerType(int type);
    // Beam (TOWER_C, TOWER_LASER_BOSS) and flame (TOWER_FLAMER, TOWER_FLAMER_BOSS) families.
    static bool IsBeamType(int type) { return type == TOWER_C || type == TOWER_LASER_BOSS; }
    static bool IsFlameType(int type) { return type == TOWER_FLAMER || type == TOWER_FLAMER_BOSS; }

    // --- queries ------------------------------------------------------------------------------------
    int GetState() const { return state_; }
    int GetSubState() const { return subState_; }
    void SetState(int state, int subState)
    {
        state_ = state;
        subState_ = subState;
    }
    const NameString& GetName() const { return name_; }
    void SetName(const NameString& name) { name_ = name; }
    int GetSpawnIndex() const { return indexInSpawnPointDef_; }
    void SetSpawnIndex(int index) { indexInSpawnPointDef_ = index; }
    int GetObjectiveMarkerIndex() const { return objectiveMarkerIndex_; }
    void SetObjectiveMarkerIndex(int index) { objectiveMarkerIndex_ = index; }
    bool IsObjective() const { return isObjective_; }
    bool IsSpawnedByVacuum() const { return spawnedByVacuum_; }
    // The endless drop marker over the tower, or null.
    SFXEntity* GetDropMarker() const { return dropMarker_.Get(); }
    void SetSpawnedByVacuum(bool value) { spawnedByVacuum_ = value; }
    uint32_t GetResourcesValue() const { return resourcesValue_; }
    bool IsActivated() const { return activated_; }
    // Its emergence could not create the entity: the factory deletes it.
    bool IsDiscarded() const { return discarded_; }
    void SetActivated(bool value) { activated_ = value; }
    float GetEmergeScale() const { return emergeScale_; }
    int64_t GetNextShotTime() const { return nextShotTime_; }
    int64_t GetIdleUntil() const { return idleUntil_; }
    int64_t GetTargetSwitchTime() const { return targetSwitchTime_; }
    const Vector& GetAimPointTarget() const { return aimPoint_; }
    bool IsDisturbanceActive() const { return disturbanceActive_; }
    bool HasLastShotMissed() const { return lastShotMissed_; }
    // EMP and SLOWDOWN (the abilities set the counters to 2 each step).
    void ApplyEmp(float fadeStrength)
    {
        empCounter_ = 2;
        empFadeCounter_ = 2;
        empFadeStrength_ = fadeStrength;
    }
    void ApplyEmpFade(float fadeStrength)
    {
        empFadeCounter_ = 2;
        empFadeStrength_ = fadeStrength;
    }
    void ApplySlowdown() { slowdownCounter_ = 2; }
    // An EMP or a SLOWDOWN holds the tower this step (its health bar's status icon).
    bool IsEmpActive() const { return empCounter_ != 0; }
    bool IsSlowedDown() const { return slowdownCounter_ != 0; }

    // --- TOWER_VACUUM (TowerVacuum.cpp) ------------------------------------------------------------
    // The charge per second an ability of the kind gives (0: drawn in for nothing).
    static float GetVacuumChargeRate(int abilityKind);
    float GetVacuumCharge() const { return currentVacuumValue_; }
    bool IsVacuumWaveRunning() const { return waveRunning_; }
    bool IsVacuumPausing() const { return pausing_; }
    int GetPendingSpawnCount() const { return pendingSpawns_.Count(); }
    // Blob scale and colour from the charge.
    void UpdateVacuumBlob();

    // --- TOWER_DAMPER (TowerDamper.cpp) ------------------------------------------------------------
    // The idle step: a rocket at the squad or a near decoy every few seconds.
    void UpdateDamper();
    // Releases the target; the gun's rest pointer callback aims it home.
    void ReleaseTarget() { primaryTarget_.Set(nullptr); }

private:
    friend class UnitFactory;

    // The shared parts of the state machine.
    void CoolDown();
    void UpdateIdle();
    void UpdateAttack();
    void UpdateRising();
    void StartEmergence();
    // The endless drop marker: made once the tower stands in an endless
    // level with a drop to leave, 65 units above "Position".
    void ShowDropMarker();
    void PlaceDropMarker();
    // The tower's gun matrix (node "LUFA"): forward axis in row 2, position in row 3.
    Matrix GetGunMatrix() const;
    Vector GetGunPosition() const { return GetGunMatrix().v[3]; }
    // Horizontal squared distance from the tower entity.
    float Distance2XZ(const Vector& point) const;
    // The random part of a cool-down: 0.9 + 0.2 r seconds in ticks.
    static int64_t CoolDownTicks();
    bool InLaserBossCone(const Entity* entity) const;
    void SetTarget(GameEntity* target);
    void LogTargetLost();
    // The session's damage trace line of a hit of amount on target.
    void TraceHit(const GameEntity* target, float amount) const;
    // A weapon hit of amount (< 0) on a unit, decoy or transporter through
    // the damage table's cell for this tower and it (logged, traced when
    // trace is set). Answers what ChangeHP answers.
    int HitEntity(GameEntity* victim, float amount, bool trace);
    // The vacuum's search (an active ability below DAMPER in range and in
    // sight), its charging, build-up, wave and pause.
    bool FindVacuumTarget();
    void UpdateVacuumSuction();
    void UpdateVacuumDischarge();
    void StartVacuumBuildUp();
    // The pending records the wave has reached (p of its way) come back.
    void BringBackPendingSpawns(float p);
    // The scorcher's and the ray's loop: the start sound, then the loop on
    // channel 3, unless the loop plays.
    void StartShotLoopSounds();
    // The game entities of kindMask in the box center +- extent on X and Z.
    void QueryInBoxXZ(const Vector& center, float extent, uint32_t kindMask, DynArray<GameEntity*>& out) const;

    // --- reflected -----------------------------------------------------------------------------------
    Matrix position_ = Matrix::ONE;
    bool isSinglePlayerTower_ = false;
    bool spawnDropAfterDeath_ = false;
    bool isObjective_ = false;
    int indexInSpawnPointDef_ = -1;
    NameString name_ = "TOWER";
    NameString shaderPreset_;
    float currentVacuumValue_ = 0.0f;

    // --- from the configuration ------------------------------------------------------------------------
    float pauseInterval_ = 0.0f;
    uint32_t resourcesValue_ = 0;
    float scoreValue_ = 0.0f;
    NameString templateName_;
    NameString shotGunEffectName_;
    float areaDamageRadius_ = 0.0f;
    float areaDamage_ = 0.0f;
    float areaDamageEndFactor_ = 0.0f;
    float missMinDistance_ = 0.0f;
    float missMaxDistance_ = 0.0f;
    bool missRelative_ = false;
    bool missInactiveOnHit_ = false;
    uint32_t hitFrequency_ = 0;
    bool disturbanceAfterShot_ = false;
    float disturbanceMinTime_ = 0.0f;
    float disturbanceMaxTime_ = 0.0f;

    // --- state machine -----------------------------------------------------------------------------
    int state_ = TOWERSTATE_IDLE;
    int subState_ = TOWERSUB_RESTING;
    bool retargetNow_ = false;
    int64_t nextRetargetTime_ = 0;
    int64_t idleUntil_ = 0;
    int64_t nextShotTime_ = 0;
    int64_t targetSwitchTime_ = 0;
    int64_t emergeTime_ = 0;
    float emergeScale_ = 0.4f;
    float emergeRise_ = -40.0f;
    uint8_t empCounter_ = 0;
    uint8_t empFadeCounter_ = 0;
    uint8_t slowdownCounter_ = 0;
    float empFadeStrength_ = 0.0f;
    bool spawnedByVacuum_ = false;
    bool activated_ = false;
    bool activatedDischarge_ = false;
    bool waveRunning_ = false;
    bool spawnSoundPending_ = false;
    bool pausing_ = false;
    int64_t waveStartTime_ = 0;
    int64_t pauseEndTime_ = 0;
    DynArray<TowerSpawnRecord> pendingSpawns_;
    bool discarded_ = false;
    bool announced_ = false;

    // --- aiming --------------------------------------------------------------------------------------
    Vector aimPoint_ = Vector(0, 0, 0, 1);
    bool disturbanceActive_ = false;
    bool lastShotMissed_ = false;
    uint32_t shotCounter_ = 1;
    Vector truePoint_ = Vector(0, 0, 0, 1);
    bool disturbanceToggle_ = false;
    int64_t nextDisturbanceTime_ = 0;
    bool shotDisturbed_ = false;
    uint8_t flamerSweepDirection_ = 0;

    // --- the beam ---------------------------------------------------------------------------------------
    uint32_t shotHitCount_ = 0;
    int64_t nextHitTime_ = 0;
    int64_t shotEndTime_ = 0;
    float flameSweep_ = 0.0f;

    // --- effects and sounds --------------------------------------------------------------------------
    SafePointer<SFXEntity> shotEffect_;
    SafePointer<SFXEntity> hitEffect_;
    SafePointer<SFXEntity> gunEffect_;
    SafePointer<SFXEntity> rayChainEffects_[2];
    SafePointer<GameEntity> rayChainTargets_[2];
    SafePointer<Entity> vacuumBlob_;
    SafePointer<SFXEntity> attachedEffect_;
    SafePointer<Entity> targetMarker_;
    SafePointer<SFXEntity> dropMarker_;
    uint32_t rotationLoopSound_ = 0;
    int64_t flameSoundGuard_ = 0;

    // --- spawn records and the flames --------------------------------------------------------------
    TowerSpawnRecord missionRecord_;
    EndlessTowerRecord endlessRecord_;
    int objectiveMarkerIndex_ = -1;
    FlameHitParams flameHitParams_;
};
