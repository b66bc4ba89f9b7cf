#pragma once
// GameEntity: the game-logic object attached to a scene entity as its
// gameplay delegate (owned by the entity, destroyed with it). Towers, units,
// abilities, the transporter and the local decoy derive from it. It holds
// what every fighting object shares: hit points, damage, a type code, a drop
// type, a destruction script, the burning state that flames cause, a local
// clock, the gun targeting animations, the aim point and the shadow
// parameters.
//
// Reflected as "GameEntity" on "EntityGameplayDelegate"; its properties, in
// their stored order: "Type" u32 (tower type 0-14, unit kind 0-7, 8 the
// transporter, 9 the local decoy), "Indestructible" bool, "HPValue",
// "MaxHPValue", "DamageValue" f32, "DropType" u32 (0xFFFFFFFF none),
// "DestroScript" name.
//
// ChangeHP heals or damages the object; at zero hit points it runs the whole
// destruction (effects, sounds, speech, score and resources, combo, drops,
// mission bookkeeping, removal by the squad or the factory) and answers 0.
// A tower removed there is deleted before ChangeHP returns: a caller that
// gets 0 must not touch the object again. ChangeHP on an object already
// destroyed does nothing more (no second destruction, reward or drop).
//
// Family flags (GameEntityFamily): 1 every game entity, 2 tower, 4 unit,
// 8 decoy-like target, 16 transporter.
//
// Application thread only.

#include "game/gameplay/GameplayTypes.h"

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <cstdint>

class GameEntity;
struct EntityShadowParams;

// Binds a game entity to its mesh entity: stores it and looks up the gun
// parts, the aim node and the shadow node "SHADOW" (UnitFactory.cpp).
void BindSceneEntity(GameEntity* gameEntity, MeshEntity* entity);

// The flames' record of one hit (the flamer weapon fills it): burn time,
// damage per second and arson added per hit, the ignition values and limits.
struct FlameHitParams {
    float burnTimePerHit = 0.0f;
    float damagePerSecondPerHit = 0.0f;
    float arsonPerHit = 0.0f;
    float burnTimeAtIgnition = 0.0f;
    float burnTimeMax = 0.0f;
    float damagePerSecondMin = 0.0f;
    float damagePerSecondMax = 0.0f;
    float damagePerSecondDecrease = 0.0f;
    float arsonThreshold = 0.0f;
    float noHitDelay = 0.0f;
};

// A safe pointer to a target: when the target dies, the owner's gun turns
// back to rest.
class GameEntityTargetPointer : public SafePointerBase {
public:
    GameEntityTargetPointer(GameEntity* owner, bool secondGun) : owner_(owner), secondGun_(secondGun) {}
    ~GameEntityTargetPointer() override { SetTarget(nullptr); }
    void Set(GameEntity* target);
    GameEntity* Get() const;
    void Reset() override;

private:
    GameEntity* owner_;
    bool secondGun_;
};

class GameEntity : public EntityDelegate {
public:
    GameEntity();
    // Stops the looping sound (0.1 s fade); the safe pointers let go.
    ~GameEntity() override;
    GameEntity(const GameEntity&) = delete;
    GameEntity& operator=(const GameEntity&) = delete;

    TOVRIN_REFLECTED_CLASS(GameEntity)

    // --- the gameplay delegate interface ------------------------------------------------
    // The gun animations' rotation events reach the gun hooks.
    void OnProceduralTargetingRotationStart(Entity* entity) override;
    void OnProceduralTargetingRotationStop(Entity* entity) override;
    virtual void OnGunRotationStart() {}
    virtual void OnGunRotationStop() {}
    // Once per logic step, from the unit factory or the squad.
    virtual void Update() {}
    // Post-creation step (subclasses apply their shadow parameters).
    virtual void UpdateShadow() {}
    // The kind's blob shadow to the mesh's render object and, when the kind
    // has a head mapping and the mesh a shadow bone (its subobject
    // "SHADOW", a bone), the head's shadow the sun casts from that node
    // (nothing for a record the configuration left unset).
    void ApplyShadowParams(const EntityShadowParams& params) const;
    // Both guns aim at rest. Answers 1.
    virtual int ResetTargeting();
    // delta > 0 heals, < 0 damages; see the header comment and GameEntity.cpp.
    virtual int ChangeHP(float delta, float hpFactor, float shieldFactor, bool fromWeapon, bool dropOnDeath,
                         GameEntity* attacker, bool silent, bool countStats);
    virtual float GetShieldFraction() const { return -1.0f; }
    virtual float GetSecondaryFraction() const { return -1.0f; }
    virtual bool IsInSmoke() const { return false; }
    virtual void SetInSmoke(bool) {}
    virtual bool IsCloaked() const { return false; }
    virtual void SetCloaked(bool) {}
    virtual void SetBoosted(bool) {}
    // Towers pick the target with the highest value.
    virtual float GetTargetPriority() const { return 0.0f; }
    // Whether towers may pick it at all (a unit still dropping in may not).
    virtual bool IsReadyAsTarget() const { return true; }
    // The name the battle event log uses.
    virtual const char* GetLogName() const;
    // The battle event log's "hit" line of a hit about to land: the damage
    // (positive) and the target's hit points before it.
    static void LogHit(const GameEntity* attacker, const GameEntity* target, float damage);
    // The console's damage trace line of a hit of amount (< 0), which the
    // level's "DebugTowersAttack" / "DebugUnitsAttack" switches ask for.
    static void TraceDamage(const GameEntity* attacker, const GameEntity* target, float amount);

    // --- operations -----------------------------------------------------------------------
    // Gun speeds become gunSpeed; the local clock advances by timeScale x
    // this step's gameplay seconds (in ticks, truncated).
    void AdvanceLocalClock(float timeScale, float gunSpeed);
    // The hit node's world position (w = 1); without one the entity's
    // position (a local decoy's raised by its global scale); (0, 0, 0, 1)
    // without an entity.
    Vector GetAimPoint() const;
    // The burning model: flame hits heat the object up until it ignites;
    // burning deals damage over time until it burns out.
    void ApplyFlame(const FlameHitParams& params);
    void UpdateBurning();
    void StartFireEffect();
    void ExtinguishFire();

    // --- state ------------------------------------------------------------------------------
    uint32_t GetType() const { return type_; }
    void SetType(uint32_t type) { type_ = type; }
    uint32_t GetFamilyFlags() const { return familyFlags_; }
    bool IsTower() const { return (familyFlags_ & GAMEENTITY_TOWER) != 0; }
    bool IsUnit() const { return (familyFlags_ & GAMEENTITY_UNIT) != 0; }
    bool IsLocalDecoy() const { return (familyFlags_ & GAMEENTITY_DECOY_TARGET) && type_ == UNIT_LOCAL_DECOY; }
    float GetHP() const { return hp_; }
    float GetMaxHP() const { return maxHp_; }
    // Hit points above 0 bring a destroyed object back (a re-armed decoy).
    void SetHP(float hp)
    {
        hp_ = hp;
        if (hp > 0.0f)
            destroyed_ = false;
    }
    void SetMaxHP(float hp) { maxHp_ = hp; }
    float GetDamageValue() const { return damage_; }
    bool IsIndestructible() const { return indestructible_; }
    void SetIndestructible(bool value) { indestructible_ = value; }
    uint32_t GetDropType() const { return dropType_; }
    void SetDropType(uint32_t type) { dropType_ = type; }
    const NameString& GetDestroScript() const { return destroScript_; }
    void SetDestroScript(const NameString& name) { destroScript_ = name; }
    // The destruction ran (HP reached 0).
    bool IsDestroyed() const { return destroyed_; }

    MeshEntity* GetMeshEntity() const { return entity_.Get(); }
    // A hint for loops over many objects, ahead of this one's step: loads the
    // line that holds the mesh entity's pointer. Changes nothing.
    void PrefetchEntitySlot() const { __builtin_prefetch(&entity_); }
    Entity* GetEntity() const;
    GameEntity* GetTarget() const { return primaryTarget_.Get(); }
    GameEntity* GetSecondaryTarget() const { return secondaryTarget_.Get(); }
    ProceduralTargetingAnimation* GetMainGun() const { return mainGun_.Get(); }
    ProceduralTargetingAnimation* GetSecondGun() const { return secondGun_.Get(); }
    int64_t GetLocalClock() const { return localClock_; }
    float GetLocalStep() const { return localStep_; }
    int GetHitNode() const { return hitNode_; }
    int GetGunNode() const { return gunNode_; }
    float GetRange() const { return range_; }
    float GetGunRotSpeed() const { return gunRotSpeed_; }
    float GetShotInterval() const { return shotInterval_; }
    bool HasFlameContact() const { return flameContact_; }
    bool IsBurning() const { return burning_; }
    float GetArsonProgress() const { return arsonProgress_; }
    float GetBurnTimeLeft() const { return burnTimeLeft_; }
    float GetBurnDamagePerSecond() const { return damagePerSecond_; }
    int64_t GetRegenerationTime() const { return regenerationTime_; }
    SFXEntity* GetFireEffect() const { return fireEffect_.Get(); }
    SFXEntity* GetDeathEffect() const { return deathEffect_.Get(); }
    const NameString& GetExplosionEffectName() const { return explosionEffectName_; }

    // --- binding --------------------------------------------------------------------------------------
    friend void BindSceneEntity(GameEntity* gameEntity, MeshEntity* entity);
    // Whether the object turns a gun (units but SUPPORT and DECOY; the
    // gun towers).
    bool TurnsGun() const;
    // The weapons' line of sight from a gun to a point (binary, exact,
    // collision may be disabled; entities of LOS mask 6 let it pass): true
    // when clear.
    static bool IsLineClear(const Vector& from, const Vector& to);

protected:
    friend class GameEntityTargetPointer;
    friend class UnitFactory;

    // Both guns to rest (the target pointers' callback, ResetTargeting).
    void AimGunAtRest(bool secondGun);
    // The part of a hit a unit takes: without a shield (this base) the
    // damage times hpFactor; units with a shield and rage override it.
    // Then the regeneration timer restarts. Called for delta <= 0 only,
    // unless the squad protects the unit.
    virtual void ApplyUnitDamage(float delta, float hpFactor, float shieldFactor);
    // The resources invested in a unit (its purchase and upgrades), which
    // the session counts as lost when it dies.
    virtual uint32_t GetInvestedResources() const { return 0; }
    // Seconds from a hit until a unit regenerates again.
    virtual float GetRegenerationDelay() const { return 0.0f; }
    // A unit that a repair made fire-proof ignores flames.
    virtual bool IsFireProof() const { return false; }
    // The local decoy's alive flag goes (its destruction hides it).
    virtual void OnLocalDecoyDestroyed() {}

    // The kinds the squad's damage protection covers and that count as set
    // on fire: every kind but DECOY and VIP.
    static bool IsCombatUnitKind(uint32_t kind);
    // The speech player's event (nothing without the speech data).
    static void QueueSpeech(int event);
    // The damage configuration's explosion quake of the camera.
    static void StartExplosionQuake();

    // The parts of the destruction by family (ChangeHP steps 5 to 9).
    int DestroyLocalDecoy();
    void CreateDeathEffect();
    int DestroyTower(GameEntity* attacker, bool dropOnDeath, bool silent, bool countStats);
    int DestroyUnit(bool silent);
    int DestroyOther();
    void LogDestroyed(GameEntity* attacker) const;

    // --- reflected -----------------------------------------------------------------------------
    uint32_t type_ = 0;
    bool indestructible_ = false;
    float hp_ = 0.0f;
    float maxHp_ = 0.0f;
    float damage_ = 0.0f;
    uint32_t dropType_ = 0xFFFFFFFFu;
    NameString destroScript_;

    // --- state ------------------------------------------------------------------------------------
    uint32_t familyFlags_ = GAMEENTITY_ANY;
    bool destroyed_ = false;
    SafePointer<MeshEntity> entity_;
    SafePointer<SFXEntity> deathEffect_;
    SafePointer<Entity> spareEntity_;
    GameEntityTargetPointer primaryTarget_{this, false};
    GameEntityTargetPointer secondaryTarget_{this, true};
    SafePointer<GameEntity> spareTarget_;
    SafePointer<SFXEntity> fireEffect_;
    int64_t localClock_ = 0;
    float localStep_ = 0.0f;
    int64_t regenerationTime_ = 0;
    bool regenerating_ = false;
    int shadowNode_ = -1;
    int secondNode_ = -1;
    int hitNode_ = -1;
    int gunNode_ = -1;
    int fifthNode_ = -1;
    SafePointer<ProceduralTargetingAnimation> mainGun_;
    SafePointer<ProceduralTargetingAnimation> secondGun_;
    bool hasSecondGun_ = false;
    // From the configuration entry (towers and units fill them).
    float range_ = 0.0f;
    float gunRotSpeed_ = 0.0f;
    float shotInterval_ = 0.0f;
    NameString explosionEffectName_;
    NameString shotEffectName_;
    NameString shotHitEffectName_;
    NameString armorType_;
    NameString damageType_;
    bool gunPitchAxis_ = true;
    bool gunYawAxis_ = true;
    // Burning.
    bool flameContact_ = false;
    bool burning_ = false;
    bool fireShown_ = false;
    int ignitionCount_ = 0;
    int64_t lastFlameHit_ = 0;
    int64_t lastFlameContact_ = 0;
    int64_t burningStart_ = 0;
    float arsonProgress_ = 0.0f;
    float arsonThreshold_ = 0.0f;
    float noHitDelay_ = 0.0f;
    float burnTimeLeft_ = 0.0f;
    float burnTimeAtIgnition_ = 0.0f;
    float burnTimeMax_ = 0.0f;
    float damagePerSecond_ = 0.0f;
    float damagePerSecondMin_ = 0.0f;
    float damagePerSecondMax_ = 0.0f;
    float damagePerSecondDecrease_ = 0.0f;
    // The looping sound (0 none).
    uint32_t loopSound_ = 0;
};

// The game entity an entity carries as its gameplay delegate, or null.
GameEntity* GetGameEntityOf(const Entity* entity);
