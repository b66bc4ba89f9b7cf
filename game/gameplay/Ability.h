#pragma once
// Ability: a timed area effect on the battlefield. The player places most
// of them (the HUD's ability buttons), mission sequences place them at
// flags, and the DAMPER tower's rocket places the DAMPER field where it
// strikes. An ability owns one SFX entity at its placement point (its
// visual and sound anchor), applies its effect every logic step to the game
// entities inside its radius, and goes when its time is over. The list of
// active abilities (Abilities.h) places, steps and clears them.
//
//   BOOST, SMOKE, CLOAK  units (and decoy-like targets) inside are boosted,
//                        in smoke, cloaked, for as long as it covers them
//   REPAIR               units inside heal ("ValuePerSec" + "ValueProcPerSec"
//                        x MaxHP per second); their fire goes out
//   EMP, SLOWDOWN        towers inside are silenced (recovering during the
//                        fade-out) or slowed
//   DECOY                a DECOY unit at the point draws the towers' fire
//   AIRSTRIKE            after its run, an explosion on each tower in the
//                        radius, then at random points (AbilityStrikes.cpp)
//   ARTILLERY(2)         an enemy barrage: a countdown with converging rays,
//                        then explosions that hurt towers and units alike
//   DAMPER               the squad's units inside are switched off until the
//                        player taps the ring of numbered markers in order or
//                        the time runs out (AbilityDamper.cpp)
//
// The area is centred on the effect's position, or on the placement point
// when there is no effect (a missing template never moves or disables an
// ability). Reflected as "Ability" (base "GameEntity", no properties of its
// own); SaveState / RestoreState write the rest of its checkpoint record.
//
// Application thread only.

#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameplayTypes.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <string>

class Entity;
class FileReader;
class FileWriter;
class SFXEntity;
class Unit;
struct SkillParams;

class Ability : public GameEntity {
public:
    // ClickedCount once the DAMPER field has ended.
    static constexpr uint32_t kDamperEnded = 65536;
    static constexpr const char* kDamperAnchorTemplate = "iPHONE/GAMEPLAY/PathSystemNull";

    // Makes the kind's effect at the position (scaled by the radius), plays
    // its start sound on it; the kind's time and fade-out come from its
    // configuration.
    Ability(int kind, const Vector& position);
    ~Ability() override;

    TOVRIN_REFLECTED_CLASS(Ability)

    // One logic step (the list calls it); false when the ability goes.
    bool Step();
    // A vacuum tower draws the ability in: its visual radius ("Range")
    // shrinks by the kind's vacuumable share over its time.
    void ApplyVacuum();

    // The DAMPER field's markers: a tap on the marker of that number counts
    // when it is the next in order (true); any other tap starts the order
    // again (false).
    bool TapDamperMarker(uint32_t number);
    void ResetDamperSequence();

    // The checkpoint record after the kind and position (see Abilities.h).
    bool SaveState(FileWriter& out) const;
    bool RestoreState(FileReader& in);

    // --- state ------------------------------------------------------------------------------
    int GetKind() const { return kind_; }
    const Vector& GetPosition() const { return position_; }
    // The centre of the area: the effect's position, else the placement point.
    Vector GetCentre() const;
    // The kind's radius from the configuration (the effect steps use it).
    float GetEffectiveRange() const;
    SFXEntity* GetEffect() const { return effect_.Get(); }
    GameEntity* GetSource() const { return source_.Get(); }
    void SetSource(GameEntity* source) { source_.Set(source); }
    Unit* GetDecoyUnit() const;
    int GetState() const { return state_; }
    float GetTimeout() const { return timeout_; }
    float GetAchievementCounter() const { return achievementCounter_; }
    int64_t GetStartTime() const { return startTime_; }
    int64_t GetNextTime() const { return nextTime_; }
    int GetTargetCount() const { return targets_.Count(); }
    int GetExplosionPointCount() const { return explosionPoints_.Count(); }
    int GetRepairedUnitCount() const { return repairedUnits_.Count(); }
    int GetDamperMarkerCount() const { return damperMarkers_.Count(); }
    uint32_t GetDamperMarkerNumber(int index) const { return damperMarkers_[index].number; }
    bool IsDamperMarkerHighlighted(int index) const { return damperMarkers_[index].highlighted; }
    Entity* GetDamperMarkerAnchor(int index) const { return damperMarkers_[index].anchor.Get(); }
    uint32_t GetClickedCount() const { return clickedCount_; }
    // ARTILLERY and ARTILLERY2 until they strike: the countdown text and the
    // tactical effect the HUD shows it over.
    bool HasCountdown() const { return hasCountdown_; }
    const std::string& GetCountdownText() const { return countdownText_; }
    SFXEntity* GetSecondaryEffect() const { return secondaryEffect_.Get(); }
    const char* GetLogName() const override { return logName_.c_str(); }

    // Shared by all abilities: artillery that has not struck yet, and the
    // gameplay time of the last DAMPER field step (the damper towers wait
    // after it).
    static int GetActiveArtilleryCount() { return activeArtilleryCount_; }
    static int64_t GetLastDamperUpdateTime() { return lastDamperUpdateTime_; }
    static void ResetSharedState();

private:
    struct DamperMarker {
        SafePointer<Entity> anchor;
        uint32_t number = 0;
        bool highlighted = false;
    };

    // The game entities of the mask whose entity lies horizontally strictly
    // within the configured radius of the centre; flat asks the box for
    // X-Z only (y extent 0).
    void QueryArea(uint32_t mask, bool flat, DynArray<GameEntity*>& out) const;
    void StepAreaStatus();
    void StepRepair(float dt);
    void StepEmp(bool past, float k);
    void StepSlowdown();
    void StepDecoy();
    void OnEnd();
    // AbilityStrikes.cpp
    void CollectStrikeTargets(const Vector& centre, bool artillery);
    bool UpdateAirstrike();
    bool Explode();
    bool UpdateArtillery(float remaining);
    void StrikeQuake();
    float ArtilleryDamage(const GameEntity* target) const;
    SFXEntity* CreateArtilleryEffect(const char* templateName, const Vector& at);
    void SetUpArtilleryStrike();
    void EndArtilleryCountdown();
    // AbilityDamper.cpp
    bool UpdateDamper();
    void EndDamperField();
    void SwitchSquad(bool on, bool byDistance);
    bool MakeDecoyUnit(bool offer);
    void DestroyDamperMarkers();

    int kind_ = ABILITY_NONE;
    const SkillParams* params_ = nullptr;
    Vector position_ = Vector(0, 0, 0, 1);
    SafePointer<SFXEntity> effect_;
    bool hadEffect_ = false;
    SafePointer<SFXEntity> secondaryEffect_;
    SafePointer<GameEntity> decoyUnit_;
    SafePointer<GameEntity> source_;
    int64_t startTime_ = 0;
    int64_t nextTime_ = 0;
    float timeout_ = 0.0f;
    float endEffectTimeout_ = 0.0f;
    float hpChangeMultiplier_ = 1.0f;
    int state_ = 0;
    float achievementCounter_ = 0.0f;
    DynArray<SafePointer<GameEntity>> repairedUnits_;
    uint32_t loopSound_ = 0;
    bool empFirstPhase_ = true;
    bool artilleryCounted_ = false;
    // Strikes.
    DynArray<SafePointer<GameEntity>> targets_;
    DynArray<Vector> explosionPoints_;
    uint32_t explosionIndex_ = 0;
    DynArray<SafePointer<SFXEntity>> artilleryRays_;
    bool hasCountdown_ = false;
    std::string countdownText_;
    // DAMPER.
    DynArray<DamperMarker> damperMarkers_;
    uint32_t clickedCount_ = 0;
    std::string logName_;

    static int activeArtilleryCount_;
    static uint32_t artilleryLoopSound_;
    static int64_t lastDamperUpdateTime_;
};

// The countdown text of an artillery strike with that many seconds left:
// "0m:0s" below ten seconds, else "0m:ss".
std::string FormatArtilleryCountdown(float seconds);
