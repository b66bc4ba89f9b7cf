/*
 * Turns the tracks attached to a mesh's animation nodes into subobject matrices, a bone palette
 * and positions for mounted entities. An evaluation walks the nodes depth first: tracks are
 * advanced and stacked, ranges of subobjects are weighted and blended, and only after the walk are
 * mounts and watched matrices served from the result. The matrices live in a context shared
 * between controllers, so they hold good only until its next evaluation; the palette and the
 * watched copies stay with the controller. A frame stamp limits the work to one walk per frame,
 * and changes that must show at once reset it to 0.
 */
#include "scene/mesh/MeshAnimationController.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/MeshHierarchy.h"

#include <cstring>
#include <new>

// Constructed during static initialisation, so MemoryAllocateArray has to work that early.
HierarchyEvaluationContext gMeshEvaluationContext;

namespace {

constexpr int kDataChannel = CHANNEL_DATA;

// first x second: a point goes through first, then second.
Matrix Then(const Matrix& first, const Matrix& second)
{
    Matrix out;
    // Multiply receives the operands swapped, which lets the callers list transforms in the order
    // they apply.
    Matrix::Multiply(out, second, first);
    return out;
}

// The id 0xFFFFFFFF matches every track; an emptied reference never matches.
bool Matches(const AnimationTrack* track, uint32_t id)
{
    return track && (id == 0xFFFFFFFFu || track->GetParams().id == id);
}

}  // namespace

// --- context ----------------------------------------------------------------------------------

HierarchyEvaluationContext::HierarchyEvaluationContext()
{
    // The array is raw storage, so each matrix is constructed in place. The last slot,
    // kIdentityParent, serves as the parent of subobjects that have none.
    matrices_ = static_cast<Matrix*>(MemoryAllocateArray(kMatrixCount, sizeof(Matrix)));
    for (int i = 0; i < kMatrixCount; ++i)
        new (matrices_ + i) Matrix(Matrix::ONE);
}

HierarchyEvaluationContext::~HierarchyEvaluationContext()
{
    // Frees the storage without running destructors, so Matrix must not come to own anything.
    MemoryFree(matrices_);
}

// --- controller ------------------------------------------------------------------------------

MeshAnimationController::MeshAnimationController(uint32_t subobjectCount, uint32_t boneCount, uint32_t nodeCount)
    : subobjectCount_(subobjectCount)
{
    // Identity entries keep the palette usable before the first evaluation.
    palette_.Resize(int(boneCount));
    for (Matrix3x4& entry : palette_)
        entry = Matrix3x4::ONE;
    trackLists_.Resize(int(nodeCount));
}

MeshAnimationController::~MeshAnimationController()
{
    // Clears the mounted flag of entities that are still alive, so they can be mounted elsewhere
    // after this controller is gone.
    Unmount(nullptr);
    for (TrackList& list : trackLists_) {
        for (SafePointer<AnimationTrack>& reference : list) {
            if (AnimationTrack* track = reference.Get()) {
                track->SetPlaying(false);
                reference.Set(nullptr);
                delete track;
            }
        }
    }
}

void MeshAnimationController::Evaluate(HierarchyEvaluationContext& context, const Matrix& world,
                                       const MeshHierarchy& hierarchy, float animationScale)
{
    EvaluateAtFrame(context, AnimationClocks::GetFrameCounter(), world, hierarchy, animationScale);
}

void MeshAnimationController::EvaluateAtFrame(HierarchyEvaluationContext& context, uint32_t frame, const Matrix& world,
                                              const MeshHierarchy& hierarchy, float animationScale)
{
    // 0 is also the cleared stamp, so a caller that counts its own frames must not pass 0: after
    // an invalidation that frame would be skipped.
    if (evaluatedFrame_ == frame)
        return;
    // Tested before the stamp is set, so a refused evaluation can still run later in the same
    // frame.
    if (context.busy_) {
        gConsole.PrintErrorf(kDataChannel, "MeshAnimationController: an evaluation started inside another one");
        return;
    }
    // Stamped before the walk, so that a reset made by a track's update during the walk survives
    // and the next call evaluates again.
    evaluatedFrame_ = frame;
    ++evaluationCount_;

    context.busy_ = true;
    context.activeStack_.Clear();
    context.worldMatrix_ = world;
    context.hierarchy_ = &hierarchy;
    context.visitCounter_ = 0;
    context.animationScale_ = animationScale;
    // Written anew for each evaluation, because subobjects without a parent multiply by this slot.
    context.matrices_[HierarchyEvaluationContext::kIdentityParent] = Matrix::ONE;

    // Without nodes nothing of this hierarchy was computed: the matrices
    // belong to whatever was evaluated last, so neither mounts nor watched
    // subobjects take them.
    if (hierarchy.GetNodeCount() > 0) {
        EvaluateNode(context, 0);
        // Mounts may hang on any subobject, so they wait until the whole walk has filled the
        // matrices.
        UpdateMounts(context);
        for (WatchedSubobject& watched : watched_)
            if (watched.subobject < hierarchy.GetSubobjectCount())
                watched.matrix = context.matrices_[watched.subobject];
    }
    context.activeStack_.Clear();
    context.busy_ = false;
}

// Advances the node's tracks, pushes those with weight, then covers the node's subobject range in
// order, handing each child's part to a recursive call. Entries pushed here stay visible to all
// descendants and are popped at the end.
void MeshAnimationController::EvaluateNode(HierarchyEvaluationContext& context, int node)
{
    const MeshHierarchy& hierarchy = *context.hierarchy_;
    // Lists are taken in visiting order while AttachTrack files them by node index. The two agree
    // only if nodes are numbered in walk order, each parent before its children and siblings along
    // their chain.
    const int listIndex = context.visitCounter_++;
    const int stackCount = context.activeStack_.Count();
    if (listIndex < trackLists_.Count()) {
        TrackList& list = trackLists_[listIndex];
        for (SafePointer<AnimationTrack>& reference : list) {
            AnimationTrack* track = reference.Get();
            if (!track)
                continue;
            track->Update(context, hierarchy, *this);
            // A track that was told to stop lives until its fade has ended. The reference is
            // emptied before the delete, so the compaction below drops it.
            if (track->IsStopping() && !track->IsFadeActive()) {
                track->SetPlaying(false);
                reference.Set(nullptr);
                delete track;
                continue;
            }
            // A track without weight has still been advanced above; it is merely left out of the
            // blend.
            if (track->GetWeight() > 0.0f) {
                ActiveTrackEntry entry;
                entry.track = track;
                entry.node = node;
                context.activeStack_.Add(entry);
            }
        }
        // Drop the emptied references, keeping the order of the others.
        int kept = 0;
        for (int i = 0; i < list.Count(); ++i) {
            if (!list[i].Get())
                continue;
            if (kept != i)
                list[kept] = list[i];
            ++kept;
        }
        list.Resize(kept);
    }

    const MeshNode& record = hierarchy.GetNode(uint32_t(node));
    // The subobjects between children belong to this node. With a range of 0 to 10 and one child
    // covering 3 to 7 (ends excluded), the calls are range 0 to 3, the child, then range 7 to 10.
    // This needs the child chain sorted by first subobject.
    int next = record.first;
    const int end = record.first + record.count;
    for (int child = record.firstChild; child >= 0; child = hierarchy.GetNode(uint32_t(child)).nextSibling) {
        const MeshNode& childRecord = hierarchy.GetNode(uint32_t(child));
        const int rangeEnd = childRecord.first < end ? childRecord.first : end;
        if (next < rangeEnd)
            EvaluateRange(context, next, rangeEnd);
        EvaluateNode(context, child);
        next = childRecord.first + childRecord.count;
    }
    if (next < end)
        EvaluateRange(context, next, end);
    // Pops this node's tracks, so that siblings visited next are not posed by them.
    context.activeStack_.Resize(stackCount);
}

// Works from the top of the stack down, one node's tracks at a time, so deeper nodes take their
// share first. A child track at 0.75 leaves 0.25, and a parent track at full weight then gets
// 0.25. The results overwrite the shared stack entries, which is why each range calls this again
// after a child was evaluated.
bool MeshAnimationController::ComputeWeights(HierarchyEvaluationContext& context, int first) const
{
    const MeshHierarchy& hierarchy = *context.hierarchy_;
    DynArray<ActiveTrackEntry>& stack = context.activeStack_;
    bool proceduralActs = false;
    float remaining = 1.0f;
    int top = stack.Count() - 1;
    while (top >= 0) {
        const int groupNode = stack[top].node;
        // A procedural track counts only when the range starts at the first subobject of its own
        // node. Elsewhere its weight is taken as 0, so it takes nothing from the ancestors either.
        const bool proceduralCounts = hierarchy.GetNode(uint32_t(groupNode)).first == first;
        float groupSum = 0.0f;
        for (; top >= 0 && stack[top].node == groupNode; --top) {
            ActiveTrackEntry& entry = stack[top];
            float raw = entry.track->GetWeight();
            if (entry.track->IsProcedural()) {
                if (proceduralCounts && raw > 0.0f)
                    proceduralActs = true;
                else
                    raw = 0.0f;
            }
            entry.effectiveWeight = remaining * raw;
            entry.enabled = entry.effectiveWeight > 0.0f ? 1 : 0;
            groupSum += raw;
        }
        const float left = 1.0f - groupSum;
        // Two tracks at 0.6 sum to 1.2, and the ancestors then get 0, not a negative share. The
        // excess is evened out by the division in EvaluateSubobject.
        remaining *= left > 0.0f ? left : 0.0f;
    }
    return proceduralActs;
}

// Expects at least one subobject in the range when tracks are active, which EvaluateNode checks
// before calling.
void MeshAnimationController::EvaluateRange(HierarchyEvaluationContext& context, int first, int end)
{
    // Without active tracks the weights are not needed, and each subobject takes its rest matrix.
    if (context.activeStack_.IsEmpty()) {
        for (int i = first; i < end; ++i)
            EvaluateSubobject(context, i);
        return;
    }
    const bool procedural = ComputeWeights(context, first);
    EvaluateSubobject(context, first);
    // The procedural track must not take weight from the remaining subobjects, so the weights are
    // computed again as if the range began one later.
    if (procedural && first + 1 < end)
        ComputeWeights(context, first + 1);
    for (int i = first + 1; i < end; ++i)
        EvaluateSubobject(context, i);
}

// Blends the samples of the enabled tracks, places the pose on the rest matrix and the parent, and
// fills the palette entry if the subobject is a bone.
void MeshAnimationController::EvaluateSubobject(HierarchyEvaluationContext& context, int subobject)
{
    const MeshHierarchy& hierarchy = *context.hierarchy_;
    Quaternion rotation;
    Vector translation;
    Vector scale;
    float total = 0.0f;
    bool sampled = false;
    for (const ActiveTrackEntry& entry : context.activeStack_) {
        if (!entry.enabled)
            continue;
        Quaternion sampleRotation;
        Vector sampleTranslation;
        Vector sampleScale;
        // A track that gives no sample for this subobject adds nothing to the total, so the others
        // share the full pose among them. A single sampling track therefore applies its whole pose
        // even at a low weight.
        if (!entry.track->Sample(uint32_t(subobject), sampleRotation, sampleTranslation, sampleScale))
            continue;
        if (!sampled) {
            rotation = sampleRotation;
            translation = sampleTranslation;
            scale = sampleScale;
            total = entry.effectiveWeight;
            sampled = true;
            continue;
        }
        total += entry.effectiveWeight;
        // Dividing by the running total gives each sample its proper share. Weights 0.5, 0.25 and
        // 0.25 blend with t = 1/3 and then 1/4, which leaves shares of 0.5, 0.25 and 0.25.
        const float t = entry.effectiveWeight / total;
        rotation.Slerp(rotation, sampleRotation, t);
        translation = translation * (1.0f - t) + sampleTranslation * t;
        scale = scale * (1.0f - t) + sampleScale * t;
    }

    const Matrix& rest = hierarchy.GetRestMatrix(uint32_t(subobject));
    Matrix local = rest;
    if (sampled) {
        Matrix pose;
        pose.LoadQuaternionTranslationAndScale(rotation, translation, scale);
        // The sampled pose applies before the rest matrix, so keys are relative to the rest
        // placement and do not replace it.
        local = Then(pose, rest);
    }
    const MeshSubobject& record = hierarchy.GetSubobject(uint32_t(subobject));
    // Reads the parent's matrix from this same walk, so a parent must have a lower index than its
    // children; otherwise a matrix from an earlier evaluation would be used.
    context.matrices_[subobject] = Then(local, context.matrices_[record.parent]);
    // Inverse bind first, then the current matrix: a vertex goes from the bind pose into the
    // bone's space and on to its present place in the model. A negative bone index means no
    // palette entry.
    if (record.bone >= 0 && record.bone < palette_.Count())
        palette_[record.bone].Set(
            Then(hierarchy.GetInverseBindMatrix(uint32_t(record.bone)), context.matrices_[subobject]));
}

void MeshAnimationController::UpdateMounts(HierarchyEvaluationContext& context)
{
    int i = 0;
    while (i < mounts_.Count()) {
        MountRecord& mount = mounts_[i];
        Entity* entity = mount.entity.Get();
        if (!entity) {
            // The index stays put after a removal, because another record has moved into this slot
            // and still needs its turn.
            mounts_.RemoveAtSwap(i);
            continue;
        }
        // Mounting keeps indices below the subobject count, itself below 255.
        Matrix placed = Then(Then(mount.offset, context.matrices_[mount.subobject]), context.worldMatrix_);
        if (mount.faceCameraMode != 0) {
            Matrix camera = Matrix::ONE;
            // Without a drawer the camera matrix stays the identity.
            if (EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer())
                drawer->GetCameraMatrix(camera);
            placed.ApplyFaceCameraMode(placed, mount.faceCameraMode, camera, 0.0f);
        }
        // A mount that stays where it is (a still subobject of a still mesh)
        // is not placed again: its cells, its drawn transform and its
        // children already follow that matrix.
        if (std::memcmp(&placed, &entity->GetGlobalLocationMatrix(), sizeof(Matrix)) != 0)
            entity->SetGlobalLocationMatrix(placed);
        ++i;
    }
}

// Returns a cached matrix, and starts watching the subobject on its first query. The first query
// in a frame can therefore cost a full evaluation, while later ones for watched subobjects only
// search the list.
Matrix MeshAnimationController::GetSubobjectMatrix(HierarchyEvaluationContext& context, int32_t subobject,
                                                   const Matrix& world, const MeshHierarchy& hierarchy,
                                                   float animationScale)
{
    if (subobject < 0 || uint32_t(subobject) >= hierarchy.GetSubobjectCount())
        return Matrix::ONE;
    int low = 0;
    int high = watched_.Count();
    // Finds the first entry not below the index; the list is kept sorted by subobject. With 2, 5
    // and 9 watched, asking for 5 ends at position 1, and asking for 6 ends at 2, where it is
    // inserted.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (watched_[middle].subobject < uint32_t(subobject))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < watched_.Count() && watched_[low].subobject == uint32_t(subobject)) {
        Evaluate(context, world, hierarchy, animationScale);
        return watched_[low].matrix;
    }
    WatchedSubobject added;
    added.subobject = uint32_t(subobject);
    watched_.Reserve(watched_.Count() + 1);
    watched_.Insert(low, added);
    // The new entry holds only the identity, so the stamp is cleared to make the walk run again
    // and fill it, even if this frame was already evaluated.
    evaluatedFrame_ = 0;
    Evaluate(context, world, hierarchy, animationScale);
    return watched_[low].matrix;
}

// --- tracks -----------------------------------------------------------------------------------

bool MeshAnimationController::AttachTrack(const MeshHierarchy& hierarchy, const NameString& nodeName,
                                          AnimationTrack* track)
{
    const int node = hierarchy.FindNode(nodeName);
    if (!track || !ValidNode(node))
        return false;
    track->Bind(hierarchy, node, hierarchy.GetNode(uint32_t(node)).first);
    TrackList& list = trackLists_[node];
    // Runs before the new track joins the list, so it cannot stop itself. The others fade out over
    // its attack time, which makes a crossfade.
    if (!(track->GetParams().flags & ANIMFLAG_KEEPOTHERS)) {
        for (SafePointer<AnimationTrack>& reference : list)
            if (AnimationTrack* other = reference.Get())
                other->Stop(track->GetParams().attackTime);
    }
    track->SetPlaying(true);
    track->FadeTo(1.0f, track->GetParams().attackTime, ANIMFADE_LINEAR);
    list.Add(SafePointer<AnimationTrack>(track));
    // Lets the new track take part in this frame even if an evaluation already ran.
    evaluatedFrame_ = 0;
    return true;
}

// Hands new parameters to tracks with the same id and leaves their playing time alone. When it
// returns false nothing in the list was changed.
bool MeshAnimationController::UpdateSameTrack(int node, const AnimationParams& params)
{
    if (!ValidNode(node))
        return false;
    TrackList& list = trackLists_[node];
    bool matched = false;
    for (SafePointer<AnimationTrack>& reference : list) {
        AnimationTrack* track = reference.Get();
        if (!track || track->GetParams().id != params.id)
            continue;
        if (!track->IsStopping()) {
            track->Params() = params;
            // A stopping track is revived only if its old parameters loop, which is why the flag
            // is read before they are replaced.
            matched = true;
        } else if (track->GetParams().flags & ANIMFLAG_LOOP) {
            track->ClearStopping();
            // Only the missing weight has to be regained: at weight 0.75 and an attack time of 0.4
            // the fade takes 0.1.
            track->FadeTo(1.0f, params.attackTime * (1.0f - track->GetWeight()), ANIMFADE_LINEAR);
            track->Params() = params;
            matched = true;
        }
    }
    if (!matched)
        return false;
    if (params.flags & ANIMFLAG_KEEPOTHERS)
        return true;
    for (SafePointer<AnimationTrack>& reference : list) {
        AnimationTrack* track = reference.Get();
        if (!track || track->GetParams().id == params.id || track->IsStopping())
            continue;
        // The fade is shorter the more weight the other track still has, and is 0 at full weight.
        track->Stop(params.attackTime * (1.0f - track->GetWeight()));
    }
    return true;
}

void MeshAnimationController::StopTracks(int node, uint32_t id, float fadeTime)
{
    if (!ValidNode(node))
        return;
    // Tracks already stopping are passed over, so their running fade is not restarted with a new
    // time.
    for (SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (AnimationTrack* track = reference.Get(); Matches(track, id) && !track->IsStopping())
            track->Stop(fadeTime);
}

void MeshAnimationController::StopAllTracks(int node, float fadeTime)
{
    if (!ValidNode(node))
        return;
    // Unlike StopTracks, this also reaches tracks that are already stopping and gives them the new
    // fade time.
    for (SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (AnimationTrack* track = reference.Get())
            track->Stop(fadeTime);
}

void MeshAnimationController::SetTrackSpeed(int node, uint32_t id, float value)
{
    if (!ValidNode(node))
        return;
    // A negative value makes a keyframe track play backwards.
    for (SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (AnimationTrack* track = reference.Get(); Matches(track, id))
            track->Params().speedMultiplier = value;
}

void MeshAnimationController::SetTrackTimeFlags(int node, uint32_t id, uint32_t flags)
{
    if (!ValidNode(node))
        return;
    for (SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (AnimationTrack* track = reference.Get(); Matches(track, id))
            track->SetClockFlags(flags);
}

void MeshAnimationController::SetTrackProgress(int node, uint32_t id, float value)
{
    if (!ValidNode(node))
        return;
    // A keyframe track is pinned to a value of 0 or more; a negative one lets its clock lead
    // again.
    for (SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (AnimationTrack* track = reference.Get(); Matches(track, id))
            track->Params().overrideProgress = value;
}

// The oldest track in the root list that is not stopping, as new tracks are added at the end and
// the compaction keeps their order.
AnimationTrack* MeshAnimationController::FirstRunningRootTrack() const
{
    if (trackLists_.IsEmpty())
        return nullptr;
    for (const SafePointer<AnimationTrack>& reference : trackLists_[0])
        if (AnimationTrack* track = reference.Get(); track && !track->IsStopping())
            return track;
    return nullptr;
}

bool MeshAnimationController::GetRootTrackState(RootTrackState& out) const
{
    const AnimationTrack* track = FirstRunningRootTrack();
    if (!track)
        return false;
    out.animationIndex = track->GetParams().animationIndex;
    out.progress = track->GetProgress();
    out.loop = (track->GetParams().flags & ANIMFLAG_LOOP) != 0;
    out.attackTime = track->GetParams().attackTime;
    return true;
}

void MeshAnimationController::SetRootProgress(float value)
{
    if (AnimationTrack* track = FirstRunningRootTrack())
        track->Params().overrideProgress = value;
}

// Counts live tracks only, while GetTrack indexes the raw list, so an index below the list size
// can still yield null.
int MeshAnimationController::GetTrackCount(int node) const
{
    if (!ValidNode(node))
        return 0;
    int count = 0;
    for (const SafePointer<AnimationTrack>& reference : trackLists_[node])
        if (reference.Get())
            ++count;
    return count;
}

AnimationTrack* MeshAnimationController::GetTrack(int node, int index) const
{
    if (!ValidNode(node) || index < 0 || index >= trackLists_[node].Count())
        return nullptr;
    return trackLists_[node][index].Get();
}

// --- mounting ---------------------------------------------------------------------------------

bool MeshAnimationController::MountToSubobject(int32_t subobject, Entity* entity, const Matrix& offset,
                                               int32_t faceCameraMode)
{
    if (subobject < 0 || uint32_t(subobject) >= subobjectCount_) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount entity to bone with %d index", int(subobject));
        return false;
    }
    if (!entity)
        return false;
    // The flag sits on the entity, so a mount on another controller is refused as well.
    if (entity->IsMounted()) {
        gConsole.PrintErrorf(kDataChannel, "Entity %s has already been mounted to some other entity",
                             entity->ToString());
        return false;
    }
    entity->SetMounted(true);
    MountRecord record;
    record.offset = offset;
    record.entity.Set(entity);
    record.subobject = subobject;
    record.faceCameraMode = faceCameraMode;
    mounts_.Add(record);
    // Makes the next evaluation place the entity, even within the current frame.
    evaluatedFrame_ = 0;
    return true;
}

bool MeshAnimationController::MountToSubobjectByName(const MeshHierarchy& hierarchy, const NameString& name,
                                                     Entity* entity, const Matrix& offset, int32_t faceCameraMode)
{
    if (!entity)
        return false;
    // Tested ahead of the name lookup, so an entity that is already mounted gets this message even
    // when the name is unknown.
    if (entity->IsMounted()) {
        gConsole.PrintErrorf(kDataChannel, "Entity %s has already been mounted to some other entity",
                             entity->ToString());
        return false;
    }
    const int subobject = hierarchy.FindSubobject(name);
    if (subobject < 0) {
        gConsole.PrintErrorf(kDataChannel, "Cannot mount entity %s because %s cannot be found", entity->ToString(),
                             name.c_str());
        return false;
    }
    return MountToSubobject(subobject, entity, offset, faceCameraMode);
}

// Leaves the frame stamp alone: if this frame was already evaluated, the entity moves at the next
// evaluation.
void MeshAnimationController::SetMountOffset(Entity* entity, const Matrix& offset)
{
    for (MountRecord& record : mounts_)
        if (entity && record.entity.Get() == entity)
            record.offset = offset;
}

void MeshAnimationController::Unmount(Entity* entity)
{
    if (!entity) {
        for (MountRecord& record : mounts_)
            if (Entity* mounted = record.entity.Get())
                mounted->SetMounted(false);
        mounts_.Release();
        return;
    }
    // One entity has at most one record, since mounting refuses a mounted one, so the search ends
    // at the first match. An entity not mounted here keeps its flag.
    for (int i = 0; i < mounts_.Count(); ++i) {
        if (mounts_[i].entity.Get() != entity)
            continue;
        entity->SetMounted(false);
        mounts_.RemoveAtSwap(i);
        return;
    }
}
