#pragma once
// MeshAnimationController: the animation state of one mesh entity whose
// template has a hierarchy with subobjects and bones. It holds one list of
// tracks per animation node, the bone palette the mesh's render object
// receives, the entities mounted on subobjects, and cached subobject
// matrices for script queries.
//
// Model. At most once per engine frame (Evaluate; the stamp is cleared when
// mounts, tracks or watched subobjects are added) the hierarchy is walked
// node by node from node 0: each node's tracks are advanced, the tracks in
// force are kept on the context's active stack with effective weights
// (deeper nodes take precedence over their ancestors; a procedural track
// acts only on its node's first subobject), each subobject's model-space
// matrix is built from the blended pose and its parent's matrix, the palette
// is filled, and the mounted entities are moved. The effective weights are
// computed for each range of subobjects evaluated, so the subobjects of a
// node that follow a child never see the child's tracks' weights.
//
// Mesh entities share one evaluation context (gMeshEvaluationContext); an
// evaluation never starts while another one runs on the same context. The
// controller owns its tracks; node lists and scripts hold them through safe
// pointers, which empty when the evaluation destroys a finished track.
//
// A controller and its context belong to one thread: the application
// thread for mesh entities (Evaluate reads the engine's frame counter);
// another user stamps its own frames (EvaluateAtFrame).

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"
#include "scene/mesh/AnimationTrack.h"

#include <cstdint>

class Entity;
class MeshHierarchy;

struct ActiveTrackEntry {
    AnimationTrack* track = nullptr;
    int32_t node = 0;
    float effectiveWeight = 0.0f;
    uint8_t enabled = 0;
};

// The scratch state of evaluations: one for mesh entities, one per other
// user (the renderer's SFX mesh elements keep their own).
class HierarchyEvaluationContext {
public:
    static constexpr int kMatrixCount = 256;
    static constexpr int kIdentityParent = 255;

    HierarchyEvaluationContext();
    ~HierarchyEvaluationContext();
    HierarchyEvaluationContext(const HierarchyEvaluationContext&) = delete;
    HierarchyEvaluationContext& operator=(const HierarchyEvaluationContext&) = delete;

    const Matrix& GetWorldMatrix() const { return worldMatrix_; }
    const MeshHierarchy* GetHierarchy() const { return hierarchy_; }
    float GetAnimationScale() const { return animationScale_; }
    // Model-space matrix of a subobject (index 255: the identity).
    const Matrix& GetSubobjectMatrix(int index) const { return matrices_[index]; }
    bool IsBusy() const { return busy_; }

private:
    friend class MeshAnimationController;

    DynArray<ActiveTrackEntry> activeStack_;
    Matrix worldMatrix_ = Matrix::ONE;
    const MeshHierarchy* hierarchy_ = nullptr;
    int32_t visitCounter_ = 0;
    float animationScale_ = 1.0f;
    Matrix* matrices_ = nullptr;
    bool busy_ = false;
};

extern HierarchyEvaluationContext gMeshEvaluationContext;

struct MountRecord {
    Matrix offset = Matrix::ONE;
    SafePointer<Entity> entity;
    int32_t subobject = 0;
    int32_t faceCameraMode = 0;
};

struct WatchedSubobject {
    Matrix matrix = Matrix::ONE;
    uint32_t subobject = 0;
};

// The state of the root node's first running track (replication).
struct RootTrackState {
    int32_t animationIndex = -1;
    float progress = 0.0f;
    bool loop = false;
    float attackTime = 0.0f;
};

class MeshAnimationController {
public:
    // Palette of boneCount identity matrices, nodeCount empty track lists.
    MeshAnimationController(uint32_t subobjectCount, uint32_t boneCount, uint32_t nodeCount);
    // Unmounts everything, destroys every track still listed.
    ~MeshAnimationController();
    MeshAnimationController(const MeshAnimationController&) = delete;
    MeshAnimationController& operator=(const MeshAnimationController&) = delete;

    // --- evaluation ----------------------------------------------------------------------
    // Once per engine frame (see the model above). world: the entity's global matrix.
    void Evaluate(HierarchyEvaluationContext& context, const Matrix& world, const MeshHierarchy& hierarchy,
                  float animationScale);
    // The same with the caller's frame stamp: a controller on another thread
    // (an effect's mesh element on the render thread) counts its own frames
    // and gives its tracks a clock of its own (AnimationTrack::SetTimer).
    void EvaluateAtFrame(HierarchyEvaluationContext& context, uint32_t frame, const Matrix& world,
                         const MeshHierarchy& hierarchy, float animationScale);
    // The model-space matrix of a subobject (identity for a negative index
    // or one beyond the hierarchy); the subobject is watched from now on.
    Matrix GetSubobjectMatrix(HierarchyEvaluationContext& context, int32_t subobject, const Matrix& world,
                              const MeshHierarchy& hierarchy, float animationScale);
    // A hint ahead of an evaluation or a query, once this object is loaded
    // (changes nothing): loads the heads of its watched, mount and track lists.
    void PrefetchLists() const
    {
        __builtin_prefetch(watched_.Data());
        __builtin_prefetch(mounts_.Data());
        __builtin_prefetch(trackLists_.Data());
    }
    // Forces the next Evaluate to run.
    void Invalidate() { evaluatedFrame_ = 0; }

    // --- tracks ---------------------------------------------------------------------------------
    // Binds the track to the node of that name and adds it (the controller
    // owns it from now on). False, without a message, for an unknown node:
    // the caller still owns the track.
    bool AttachTrack(const MeshHierarchy& hierarchy, const NameString& nodeName, AnimationTrack* track);
    // ANIMFLAG_IGNORESAME: true when a track of the node with the same Id
    // took the parameters over.
    bool UpdateSameTrack(int node, const AnimationParams& params);
    // Id 0xFFFFFFFF: every track of the node.
    void StopTracks(int node, uint32_t id, float fadeTime);
    void StopAllTracks(int node, float fadeTime);
    void SetTrackSpeed(int node, uint32_t id, float value);
    void SetTrackTimeFlags(int node, uint32_t id, uint32_t flags);
    void SetTrackProgress(int node, uint32_t id, float value);
    // From the first running track of node 0; false (state untouched) when none.
    bool GetRootTrackState(RootTrackState& out) const;
    void SetRootProgress(float value);
    int GetTrackCount(int node) const;
    AnimationTrack* GetTrack(int node, int index) const;

    // --- mounting ---------------------------------------------------------------------------------
    // False (logged) for a negative index, one beyond the hierarchy, or an
    // entity already mounted anywhere.
    bool MountToSubobject(int32_t subobject, Entity* entity, const Matrix& offset, int32_t faceCameraMode);
    bool MountToSubobjectByName(const MeshHierarchy& hierarchy, const NameString& name, Entity* entity,
                                const Matrix& offset, int32_t faceCameraMode);
    void SetMountOffset(Entity* entity, const Matrix& offset);
    // Null: unmounts every entity and frees the records.
    void Unmount(Entity* entity);
    int GetMountCount() const { return mounts_.Count(); }
    const MountRecord& GetMount(int index) const { return mounts_[index]; }

    // --- results ----------------------------------------------------------------------------------
    uint32_t GetPaletteCount() const { return uint32_t(palette_.Count()); }
    const Matrix3x4* GetPalette() const { return palette_.Data(); }
    uint32_t GetEvaluatedFrame() const { return evaluatedFrame_; }
    uint32_t GetEvaluationCount() const { return evaluationCount_; }
    int GetWatchedCount() const { return watched_.Count(); }
    const WatchedSubobject& GetWatched(int index) const { return watched_[index]; }
    uint32_t GetSubobjectCount() const { return subobjectCount_; }

    // The skinned collision vertices of the current animation-buffer
    // generation (MeshCollision.h): float positions, stride 12.
    const float* GetSkinnedVertices(uint32_t generation) const
    {
        return skinnedVertices_ && skinnedGeneration_ == generation ? skinnedVertices_ : nullptr;
    }
    void SetSkinnedVertices(const float* vertices, uint32_t generation)
    {
        skinnedVertices_ = vertices;
        skinnedGeneration_ = generation;
    }

private:
    using TrackList = DynArray<SafePointer<AnimationTrack>>;

    void EvaluateNode(HierarchyEvaluationContext& context, int node);
    // Computes the effective weights for a range starting at subobject
    // first; answers whether some procedural track acts on that subobject.
    bool ComputeWeights(HierarchyEvaluationContext& context, int first) const;
    // Weights for first, subobject first, then the rest with weights for first + 1.
    void EvaluateRange(HierarchyEvaluationContext& context, int first, int end);
    void EvaluateSubobject(HierarchyEvaluationContext& context, int subobject);
    void UpdateMounts(HierarchyEvaluationContext& context);
    AnimationTrack* FirstRunningRootTrack() const;
    bool ValidNode(int node) const { return node >= 0 && node < trackLists_.Count(); }

    uint32_t evaluatedFrame_ = 0;
    uint32_t evaluationCount_ = 0;
    uint32_t subobjectCount_;
    DynArray<Matrix3x4> palette_;
    DynArray<TrackList> trackLists_;
    DynArray<MountRecord> mounts_;
    DynArray<WatchedSubobject> watched_;
    const float* skinnedVertices_ = nullptr;
    uint32_t skinnedGeneration_ = 0;
};
