#pragma once
// Animation tracks: what drives some subobjects of a mesh hierarchy. Each
// track has a weight that fades in and out on a clock of its own choosing,
// the parameters its starter gave (AnimationParams) and, per driven
// subobject, one output (rotation, translation, scale) that the hierarchy
// evaluation samples and blends (MeshAnimationController.h).
//
// Two kinds derive from AnimationTrack: KeyframeAnimation plays an animation
// resource, ProceduralTargetingAnimation turns one subobject towards a
// target. Tracks are created by MeshEntity, owned by the controller (node
// lists hold them through safe pointers, as scripts do) and destroyed by the
// evaluation once they are stopping and their fade is over.
//
// Application thread only, inside an evaluation or between evaluations.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "scene/mesh/AnimationSoundSyncObject.h"

#include <cstdint>

class AnimationClock;
class HierarchyEvaluationContext;
class MeshAnimationController;
class MeshHierarchy;

// Flags of AnimationParams (script constants; the clock bits hold one value).
enum AnimationFlag : uint32_t {
    ANIMFLAG_LOOP = 1,
    ANIMFLAG_AUTOFINISH = 2,
    ANIMFLAG_KEEPOTHERS = 4,
    ANIMFLAG_IGNORESAME = 8,
    ANIMFLAG_GAMETIME = 0,
    ANIMFLAG_GAMEPLAYTIME = 16,
    ANIMFLAG_SYSTEMTIME = 32,
    ANIMFLAG_SMOOTHGAMEPLAYTIME = 64,
    ANIMFLAG_SMOOTHGAMETIME = 128,
    ANIMFLAG_PROCCALLBACKS = 256,
};
constexpr uint32_t kAnimationClockMask = 0xF0;
// Makes keyframe tracks loop like ANIMFLAG_LOOP; scripts have no name for it.
constexpr uint32_t kAnimationFlagLoopToo = 512;

struct AnimationParams {
    uint32_t flags = 0;
    uint32_t id = 0xFFFFFFFFu;  // -1: a starter by name uses the animation index
    int32_t animationIndex = -1;
    float attackTime = 0.2f;      // fade-in; also the fade-out of the displaced tracks
    float autoFinishTime = 0.2f;  // fade-out length of an auto-finishing track
    float speedMultiplier = 1.0f;
    float overrideProgress = -1.0f;  // >= 0: the progress is held there
    float startTimeOffset = 0.0f;
    SafePointer<AnimationSoundSyncObject> syncObject;

    void LoadDefaults() { *this = AnimationParams(); }
    // The sync object as scripts read and write it (AnimationParams.SyncObject).
    AnimationSoundSyncObject* GetSyncObject() const { return syncObject.Get(); }
    void SetSyncObject(AnimationSoundSyncObject* sync) { syncObject.Set(sync); }
};

enum AnimationTrackState : uint32_t {
    ANIMTRACKSTATE_PLAYING = 1,
    ANIMTRACKSTATE_STOPPING = 2,
    ANIMTRACKSTATE_PROCEDURAL = 4,
};

enum AnimationFadeCurve : uint32_t {
    ANIMFADE_LINEAR = 0,
    ANIMFADE_EASEOUT = 1,
    ANIMFADE_EASEIN = 2,
    ANIMFADE_EASEINOUT = 3,
};

// What a track hands the evaluation for one driven subobject.
struct AnimationOutput {
    Quaternion rotation;
    Vector translation = Vector(0, 0, 0, 0);
    Vector scale = Vector(1, 1, 1, 1);
};

class AnimationTrack : public SafePointerTarget {
public:
    static constexpr uint8_t kNotDriven = 255;

    explicit AnimationTrack(const AnimationParams& params);
    ~AnimationTrack() override = default;
    AnimationTrack(const AnimationTrack&) = delete;
    AnimationTrack& operator=(const AnimationTrack&) = delete;

    // --- kind operations ------------------------------------------------------------
    // Sets up the driven subobjects and their outputs; the base drives nothing.
    virtual void Bind(const MeshHierarchy& hierarchy, int node, int firstSubobject);
    // Advances the track; the base only advances the weight fade.
    virtual void Update(HierarchyEvaluationContext& context, const MeshHierarchy& hierarchy,
                        MeshAnimationController& controller);

    // --- weight ----------------------------------------------------------------------------
    // Fades from the current weight to target over seconds on the track's
    // clock; seconds <= 0 sets the weight at once.
    void FadeTo(float target, float seconds, uint32_t curve);
    // Marks the track stopping and fades it out (nothing when already stopping).
    void Stop(float seconds);
    float GetWeight() const { return weight_; }
    bool IsFadeActive() const { return fadeActive_ != 0; }

    // --- clock ------------------------------------------------------------------------------
    // Replaces the clock bits of the flags.
    void SetClockFlags(uint32_t flags);
    // An explicit clock (not owned) instead of the clock bits; null returns
    // to the clock bits (which SetTimer cleared).
    void SetTimer(const AnimationClock* clock);
    const AnimationClock& GetClock() const;

    // --- state and outputs --------------------------------------------------------------------
    // False when the subobject is not driven; otherwise its output.
    bool Sample(uint32_t subobject, Quaternion& rotation, Vector& translation, Vector& scale) const;
    uint32_t GetState() const { return state_; }
    bool IsPlaying() const { return (state_ & ANIMTRACKSTATE_PLAYING) != 0; }
    bool IsStopping() const { return (state_ & ANIMTRACKSTATE_STOPPING) != 0; }
    bool IsProcedural() const { return (state_ & ANIMTRACKSTATE_PROCEDURAL) != 0; }
    void SetPlaying(bool playing);
    void ClearStopping() { state_ &= ~uint32_t(ANIMTRACKSTATE_STOPPING); }
    AnimationParams& Params() { return params_; }
    const AnimationParams& GetParams() const { return params_; }
    float GetProgress() const { return progress_; }
    // The driven subobjects in output order.
    int GetDrivenCount() const { return outputs_.Count(); }
    uint8_t GetDrivenSubobject(int output) const { return driven_[output]; }

protected:
    // Step 1 of every update: ends or advances a running fade.
    void AdvanceFade();
    // The weight a running fade has at the clock's now (no state change).
    float WeightNow() const;
    // Both maps cleared, no outputs.
    void ResetDriven();
    // Appends a driven subobject (ignored past 255 entries).
    void AddDriven(uint8_t subobject);
    // Terminates the driven list, fills the output map and allocates outputs.
    void FinishDriven();

    uint32_t state_ = 0;
    AnimationParams params_;
    float progress_ = 0.0f;
    DynArray<AnimationOutput> outputs_;

private:
    float CurveAt(float g) const;

    uint8_t fadeActive_ = 0;
    float weight_ = 0.0f;
    float fadeFrom_ = 0.0f;
    float fadeTo_ = 0.0f;
    uint64_t fadeStart_ = 0;
    float fadeDuration_ = 0.0f;
    uint32_t fadeCurve_ = ANIMFADE_LINEAR;
    const AnimationClock* explicitClock_ = nullptr;
    int drivenCount_ = 0;
    uint8_t driven_[256];     // output order, ended by 255
    uint8_t outputMap_[256];  // subobject -> output slot, 255: not driven
};
