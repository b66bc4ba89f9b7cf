#pragma once
// VelmoBoss: what makes the TOWER_FLAMER_BOSS tower the final boss. At most
// one exists; the boss tower creates it on its first step and destroys it
// with itself, and its per-step update drives it. It mounts a beating heart
// whose glow shows its mood, picks a target among the squad (decoys
// first), charges and fires an aimed body shot that ends in a shockwave,
// fires mortar volleys at points the mission names, runs respawn waves
// that raise and remove towers in a ring spreading out from it, and draws
// its tower's death out until the body has levelled its aim.
//
//   state  meaning                                   heart colour    left
//   0      idle: no unit within 160                  blue, 2 s       a unit within 160 -> 1; a mortar request -> 4
//   1      tracking a unit within 160                orange, 2 s     a unit within 80 -> 2; none within 160 -> 0;
//                                                                    a mortar request -> 4
//   2      charging the body shot (4.8 s)            red, 2 s        the body points at the target -> 3
//   3      firing the body shot (0.25 s)             orange, 0.5 s   the shockwave lands -> 1
//   4      charging a mortar volley (2 s)            green, 2 s      -> 5: one shell per target
//   5      the volley in the air                     orange, 0.5 s   every shell of the volley landed (or a
//                                                                    cancel) -> 0
//   6      dying                                     (unchanged)     never: the tower dies once ready
//
// Mortar requests: RequestMortarShot answers the volley's id (-1 when a
// request is already pending); every shell of the volley gets an id of its
// own, the first being the volley's. The volley is done once all its
// shells have landed: IsShotDone answers true then (and for a negative id
// or one no longer recorded). The ids recorded are cleared whenever the
// boss goes back to idle, so a cancelled volley never holds a later one.
// An instant request fires at once without recording ids (done at once).
//
// State deadlines, the colours and the scatter of the aim at a smoked
// target run on the gameplay clock; respawn waves and the dying delay on
// the game clock. The scatter draws from the engine's seeded four-lane
// generator, so seeded runs repeat. Nothing of it is saved: a restored
// boss tower starts a fresh one in state 0.
//
// The heart (FinalBossAssets::kHeart, a mesh with the bones ROOT, ROTO,
// LUFA) rides on the body's root bone; its own aim on the node "Roto" turns
// with the body's: the boss aims only while both exist. The mortar shells
// burst with the boss tower's area damage where they land
// (MortarProjectile.h). The tower rises and fights as a tower besides
// (Tower::Update), but not while the boss is dying.
//
// Event log lines: "finalboss awakes <tower> at=... heart=aims|none",
// "finalboss state <n>", "finalboss shot at=...",
// "finalboss volley id=<id> shells=<n>", "finalboss volley done id=<id>",
// "finalboss wave radius=<r>", "finalboss wave kill <name>" / "spawn <name>",
// "finalboss dies".
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <cstdint>

class Entity;
class GameEntity;
class MeshEntity;
class SFXEntity;
class Tower;

class VelmoBoss {
public:
    static constexpr float kNearRange = 80.0f;
    static constexpr float kFarRange = 160.0f;
    static constexpr float kChargeSeconds = 4.8f;
    static constexpr float kShotSeconds = 0.25f;
    static constexpr float kMortarChargeSeconds = 2.0f;
    static constexpr float kScatter = 30.0f;
    static constexpr float kScatterSeconds = 2.0f;
    static constexpr float kWaveSeconds = 1.5f;
    static constexpr float kDyingSeconds = 5.0f;
    // How long a dying body may take to level its aim beyond its dying
    // delay: a body whose aim cannot turn still dies.
    static constexpr float kLevelPatience = 3.0f;

    enum State : int {
        STATE_IDLE = 0,
        STATE_TRACKING = 1,
        STATE_CHARGING = 2,
        STATE_FIRING = 3,
        STATE_MORTAR_CHARGING = 4,
        STATE_MORTAR_FLYING = 5,
        STATE_DYING = 6,
    };

    // --- life (the boss tower) ------------------------------------------------------------------
    // Makes the boss for the tower when none exists.
    static VelmoBoss* Create(Tower* tower);
    // Deletes the boss (its heart and effects go).
    static void Destroy();
    static VelmoBoss* GetInstance();

    // Once per logic step; 1 while the tower lives on normally, otherwise
    // the result of the dying tower's damage call.
    int Update();
    // The tower's death test at 0 HP: the dying delay has passed and the
    // body is level.
    bool IsReadyToDie() const;
    // Right before the tower is destroyed: the heart goes, the death effect
    // stays in the scene.
    void Die();

    // --- mortar (the mission's mortar action, the shells) ---------------------------------------
    int RequestMortarShot(const DynArray<Vector>& targets, bool instant);
    bool IsShotDone(int shotId) const;
    void CancelMortarShot(int shotId);
    void OnShotLanded(int shotId);

    // --- respawn wave (the mission's respawn action) --------------------------------------------
    void RequestRespawnWave(const char* spawnSetName, const char* killSetName);

    int GetState() const { return state_; }
    Tower* GetTower() const { return tower_; }
    const Vector& GetPosition() const { return position_; }
    GameEntity* GetCurrentTarget() const { return target_.Get(); }
    MeshEntity* GetHeart() const { return heart_.Get(); }
    ProceduralTargetingAnimation* GetHeartAim() const { return heartAim_.Get(); }
    bool IsMortarRequestPending() const { return mortarPending_; }
    int GetRecordedShotCount() const { return recordedIds_.Count(); }
    bool IsWaveRunning() const { return waveRunning_; }
    float GetWaveRadius() const { return waveRadius_; }
    const Vector& GetScatterOffset() const { return scatter_; }
    const Vector& GetHeartColour() const { return colour_; }
    // The first shot id the next volley will get.
    static int GetNextShotId();

private:
    explicit VelmoBoss(Tower* tower);
    ~VelmoBoss();

    void SetState(int state);
    GameEntity* FindTarget(float range) const;
    Vector AimPoint(GameEntity* target) const;
    void Aim(GameEntity* target);
    bool BodyPointsAt(GameEntity* target) const;
    void SetUpHeartAim(MeshEntity* heart);
    void FireVolley(bool record);
    void FireBodyShot();
    void UpdateColour();
    void UpdateScatter();
    void UpdateRespawnWave();
    int UpdateDying();

    Tower* tower_ = nullptr;
    int state_ = STATE_IDLE;
    Vector position_ = Vector(0, 0, 0, 1);
    int64_t deadline_ = 0;
    SafePointer<MeshEntity> heart_;
    // The heart's own aim (its node "Roto"), turned with the body's.
    SafePointer<ProceduralTargetingAnimation> heartAim_;
    int bodyBarrel_ = -1;
    int heartBarrel_ = -1;
    SafePointer<SFXEntity> heartGlow_;
    SafePointer<SFXEntity> shotEffect_;
    SafePointer<SFXEntity> barrelEffect_;
    SafePointer<GameEntity> target_;
    // Colour transition (gameplay clock).
    int64_t colourStart_ = 0;
    int64_t colourEnd_ = 0;
    Vector fromColour_ = Vector(0, 0, 1, 1);
    Vector toColour_ = Vector(0, 0, 1, 1);
    Vector colour_ = Vector(0, 0, 1, 1);
    bool colourActive_ = false;
    // Mortar.
    bool mortarPending_ = false;
    DynArray<int> recordedIds_;
    int volleyId_ = -1;
    DynArray<Vector> queuedTargets_;
    // Respawn wave (game clock).
    bool waveRunning_ = false;
    int64_t waveStart_ = 0;
    float waveRadius_ = 0.0f;
    DynArray<SafePointer<Entity>> spawnMembers_;
    DynArray<SafePointer<Entity>> killMembers_;
    bool waveSoundPending_ = false;
    // Aim at a smoked target.
    Vector scatter_ = Vector(0, 0, 0, 0);
    int64_t nextScatter_ = 0;
    int64_t dyingDeadline_ = 0;
};
