#pragma once
// Boss: the ray-firing boss of the campaign. The mission's sequences
// register it at a flag, raise it, land it and move it (BossActions.h); its
// gun sweeps a ray over the squad inside the active one of its damage boxes
// and burns every unit near the ray's end; decoys draw it off, smoke makes
// it swing beside its target. In its second phase it has no gun: expanding
// waves raise again the destroyed objective towers around it, until four of
// its boss towers (TOWER_LASER_BOSS) have been destroyed.
//
// The unit factory owns it (UnitFactory::SetBoss), steps it every logic
// step and writes it into the checkpoint. All times are on the gameplay
// clock.
//
//   state  meaning                       left when
//   0      rising (StartFromEarth)       the motion ends -> 5 (3 after the first motion)
//   1      landing (LandOnEarth)         likewise
//   2      moving to a flag (MoveToFlag) likewise
//   3      waiting                       gun on and a target in the active box -> 4 (firing starts)
//   4      sweeping to the target        the sweep ends -> 5
//   5      tracking the target           -> 3 at once: the ray end stays on the target, which the
//                                        next step fires at again (none in the box: the boss waits)
//   6      the target is in smoke        -> 7 at once: a sweep beside it, alternately left and right
//   7      sweeping beside a smoked one  the sweep ends -> 3
// A target inside smoke turns any of 3-6 into 6 while the gun is on.
// Motions ease: rising decelerates (1), landing accelerates (2), a move to a
// flag is S-shaped (3).
//
// The ray's damage lands at the ray's end (where the hit effect stands), a
// unit within "SetchDist" on the ground, a decoy within sqrt(2) x it.
//
// Registered in a level where boss towers stand, the boss holds the level
// open (the mission's boss objective, BattleMission::SetBossHold) until four
// of them have been destroyed or none stands any more; the level's own
// objectives (towers, end zone, transporter) keep their meaning. A level
// without boss towers is not held: nothing there could end the hold.
//
// Event log lines: "boss registered at=...", "boss state <n>" (not the
// turns among 3, 4 and 5 while the ray burns), "boss gun on|off", "boss
// target <unit>", "boss fires at <unit>" (the ray starts, or turns to
// another unit), "boss phase 2", "boss wave ...", "boss
// wreck <n>", "boss towers down", "boss holds the level", "boss lets the
// level go".
//
// Application thread only.

#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class GameEntity;
class MeshEntity;
class SFXEntity;
struct BossParams;

// A motion of the boss: from a start point to a destination over a duration
// with an easing kind (1 sin, 2 1 - cos, 3 S-shaped).
struct BossMotion {
    bool moving = false;
    Vector current = Vector(0, 0, 0, 1);
    Vector start = Vector(0, 0, 0, 1);
    Vector destination = Vector(0, 0, 0, 1);
    int64_t startTime = 0;
    float duration = 0.0f;
    uint32_t easing = 1;

    // Starts from start towards destination at now (a jump without a duration).
    void Begin(const Vector& from, const Vector& to, float seconds, uint32_t kind, int64_t now);
    // Advances to now; true while still moving.
    bool Advance(int64_t now);
    static float Ease(uint32_t kind, float t);
};

class Boss : public BattleBoss {
public:
    static constexpr int kTowersToDefeat = 4;
    static constexpr int kMaxQuery = 32;

    enum State : int {
        STATE_RISING = 0,
        STATE_LANDING = 1,
        STATE_MOVING = 2,
        STATE_WAITING = 3,
        STATE_SWEEPING = 4,
        STATE_TRACKING = 5,
        STATE_TARGET_IN_SMOKE = 6,
        STATE_SWEEPING_SMOKE = 7,
    };

    explicit Boss(const Vector& position);
    ~Boss() override;

    // The boss the unit factory holds, or null.
    static Boss* GetCurrent();

    // --- the mission's sequences ---------------------------------------------------------------------
    void StartFromEarth(float seconds);
    void LandOnEarth(float seconds);
    // keepHeight false: the flag's height is taken too.
    void MoveToFlag(const Vector& position, float seconds, bool takeHeight);
    void SetGunEnabled(bool enabled);
    void AddDamageArea(Entity* area);
    void SwitchDamageBox(int number);
    void SwitchToPhaseTwo();
    void SetHidden(bool hidden);
    // A boss tower was destroyed at that place: a wreck stands there.
    void AddWreck(const Matrix& location);
    // Its registration: the level is held while boss towers stand (from
    // the first step that finds one standing).
    void HoldLevel();
    // The factory's boss towers (TOWER_LASER_BOSS) not destroyed.
    static int CountStandingBossTowers();

    // --- BattleBoss ------------------------------------------------------------------------------------
    void Update() override;
    bool SaveState(FileWriter& out) const override;
    bool RestoreState(FileReader& in) override;
    void RefreshAfterLoad() override;
    void OnLaserBossTowerDestroyed(Tower* tower) override;
    void OfferDecoy(GameEntity* decoy) override;

    int GetState() const { return state_; }
    int GetPhase() const { return phase_; }
    bool IsGunEnabled() const { return gunEnabled_; }
    bool IsVisible() const { return visible_; }
    int GetActiveBox() const { return activeBox_; }
    int GetDamageAreaCount() const { return boxes_.Count(); }
    int GetDestroyedTowers() const { return destroyedTowers_; }
    const Vector& GetPosition() const { return position_; }
    const Vector& GetRayEnd() const { return rayEnd_; }
    const BossMotion& GetMotion() const { return motion_; }
    GameEntity* GetTarget() const { return target_.Get(); }
    MeshEntity* GetEntity() const { return entity_.Get(); }
    SFXEntity* GetHitEffect() const { return hit_.Get(); }
    SFXEntity* GetRayEffect() const { return ray_.Get(); }
    SFXEntity* GetGunEffect() const { return gun_.Get(); }
    float GetSmokeSide() const { return smokeSide_; }
    bool IsWaveRunning() const { return waveRunning_; }

private:
    const BossParams& Params() const;
    void SetState(int state);
    void BeginMotion(const Vector& destination, float seconds, uint32_t easing, int state);
    void UpdatePhaseOne();
    void UpdatePhaseTwo();
    void TakeHold();
    // Lets the level go once four boss towers are down or none stands.
    void ReleaseLevelWhenDown();
    void StartFiring();
    // The target in the active box (decoys first); with wait the boss
    // waits again (unless it is busy with a smoked target).
    void RefreshTarget(bool wait = true);
    void PlaceRay();
    void DealRayDamage();
    void CreateGunEffect();
    void StartSweep(const Vector& to, float seconds);
    bool InActiveBox(const Vector& point) const;
    int QueryActiveBox(GameEntity** out, uint32_t kinds) const;
    void ReleaseGunEffects();
    void PlaceEntity();

    SafePointer<MeshEntity> entity_;
    DynArray<SafePointer<Entity>> wrecks_;
    DynArray<SafePointer<Entity>> boxes_;
    int activeBox_ = 0;
    SafePointer<SFXEntity> gun_;
    SafePointer<SFXEntity> hit_;
    SafePointer<SFXEntity> ray_;
    uint32_t raySound_ = 0;
    Vector position_ = Vector(0, 0, 0, 1);
    Vector gunPosition_ = Vector(0, 0, 0, 1);
    Vector rayEnd_ = Vector(0, 0, 0, 1);
    BossMotion motion_;
    BossMotion sweep_;
    SafePointer<GameEntity> target_;
    // The unit the ray last fired at: a new line is told only when the ray
    // starts or turns to another unit, not at every turn of the tracking.
    SafePointer<GameEntity> firedAt_;
    int state_ = STATE_WAITING;
    int phase_ = 1;
    int destroyedTowers_ = 0;
    float smokeSide_ = 1.0f;
    bool gunEnabled_ = false;
    bool firstMotionPending_ = true;
    bool visible_ = true;
    int64_t nextWaveTime_ = 0;
    int64_t waveStartTime_ = 0;
    bool waveRunning_ = false;
    bool waveSoundPending_ = false;
    bool towersDown_ = false;
    bool holdPending_ = false;
    SafePointer<SFXEntity> wave_;
    DynArray<TowerSpawnRecord> waveEntries_;
};
