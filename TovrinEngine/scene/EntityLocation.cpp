// Entity location, hierarchy, sector cells and mounting.
//
// The global matrix is always local x parent global (row vectors). Any change
// of a local matrix is propagated to the whole subtree: the subtree is listed
// breadth-first into the manager's shared scratch list (parents before
// children, no allocation) and each listed entity recomputes its global
// matrix from its parent's, then runs OnGlobalLocationChanged. A handler of
// that event may move another entity while the scratch list is held; that
// nested propagation lists its subtree into storage of its own instead.

#include "scene/Entity.h"

#include "core/base/GameConsole.h"
#include "scene/EntityManager.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Breadth-first listing into a growable array (nested propagation), cut at
// the same size as the shared list.
void ListSubtree(Entity* entity, DynArray<EntityListEntry>& out)
{
    out.Add(EntityListEntry{entity, 0});
    // The read index chases the growing end of the array, so it serves as its own queue: a root
    // with children A and B, and C under A, is listed as root, A, B, C.
    for (int read = 0; read < out.Count(); ++read) {
        Entity* listed = out[read].entity;
        for (int i = 0; i < listed->GetChildrenCount(); ++i) {
            // Entities past the cut are missing from the list, so the caller leaves their global
            // matrices as they were.
            if (out.Count() >= kEntityScratchListSize) {
                gConsole.PrintErrorf(CHANNEL_DATA, "Buffer too small (%d entities) in a call to ListMeAndChildren",
                                     kEntityScratchListSize);
                return;
            }
            out.Add(EntityListEntry{listed->GetChild(i), 0});
        }
    }
}

// The determinant whose sign tells a mirrored matrix. An affine matrix (its
// last column 0, 0, 0, 1) needs only its upper 3x3: the terms below are the
// general 4x4 expansion's with the zero products left out, so the result is
// the same number, at a third of the cost.
float MirroringDeterminant(const Matrix& m)
{
    // The comparison is exact on purpose: any other last column takes the full determinant,
    // because the shortcut's dropped terms would no longer be zero.
    if (m.v[0].w != 0.0f || m.v[1].w != 0.0f || m.v[2].w != 0.0f || m.v[3].w != 1.0f)
        return m.Det();
    // These are the cofactors of the first row, with c1 already carrying its minus sign. Scales of
    // (-1, 1, 1) give -1, which is mirrored; (-1, -1, 1) gives +1, since two flips amount to a
    // rotation.
    const float c0 = m.v[1].y * m.v[2].z - m.v[2].y * m.v[1].z;
    const float c1 = -m.v[1].x * m.v[2].z + m.v[2].x * m.v[1].z;
    const float c2 = m.v[1].x * m.v[2].y - m.v[2].x * m.v[1].y;
    return m.v[0].x * c0 + m.v[0].y * c1 + m.v[0].z * c2;
}

// A missing entity and a missing name both give the same text, so the %s arguments of the
// SetParent error never receive a null pointer.
const char* NameOrNull(const Entity* entity)
{
    return entity && entity->GetName() ? entity->GetName() : "<null>";
}

const char* TemplateNameOrNull(const Entity* entity)
{
    return entity && entity->GetTemplateName() ? entity->GetTemplateName() : "<null>";
}

int MultiplayerIdOf(const Entity* entity)
{
    return entity ? int(entity->GetMultiplayerId()) : int(NULL_ENTITY_MULTIPLAYER_ID);
}

}  // namespace

// --- propagation ----------------------------------------------------------------------------------

void Entity::UpdateGlobalFromParent()
{
    if (!parent_) {
        globalMatrix_ = localMatrix_;
    } else if (flags_ & ENTITYFLAG_PARENTNOSCALE) {
        // Works on a copy with the parent's three axis rows brought to unit length; the
        // translation row stays, so the child still follows the parent's position. With a parent
        // scaled by 2, a local offset of 5 stays 5 units away instead of 10.
        Matrix parent = parent_->globalMatrix_;
        for (int row = 0; row < 3; ++row) {
            const float length = parent.v[row].Length();
            // A zero-length axis is left as it is, which avoids a division by zero.
            if (length > 0.0f) {
                // The row's w is put back after the multiplication, so normalising the axis cannot
                // alter the matrix's last column.
                const float w = parent.v[row].w;
                parent.v[row].Mul(1.0f / length);
                parent.v[row].w = w;
            }
        }
        globalMatrix_.Mul(parent, localMatrix_);
    } else {
        globalMatrix_.Mul(parent_->globalMatrix_, localMatrix_);
    }
    // Everything derived from the old global matrix is dropped before the change event runs,
    // because the handlers called there may ask for the inverse, rotation or scale.
    inverseValid_ = false;
    globalRotationValid_ = false;
    globalScaleValid_ = false;
    OnGlobalLocationChanged();
}

// With skipFirst the caller has already written this entity's own global matrix and run its change
// event, so only the descendants are recomputed. Without it, this entity is recomputed from its
// parent as well.
void Entity::PropagateLocation(bool skipFirst)
{
    // Only the children follow: a leaf has nothing to list.
    if (skipFirst && children_.IsEmpty())
        return;
    const int first = skipFirst ? 1 : 0;
    if (EntityListEntry* list = gEntityManager.AcquireScratchList()) {
        const int count = ListMeAndChildren(list, kEntityScratchListSize);
        // List order matters: each entity reads its parent's global matrix, which must already be
        // the new one. The scratch list stays held through the whole loop, since the events run
        // inside it and a nested walk would overwrite the entries still to come.
        for (int i = first; i < count; ++i)
            list[i].entity->UpdateGlobalFromParent();
        gEntityManager.ReleaseScratchList();
        return;
    }
    DynArray<EntityListEntry> own;
    ListSubtree(this, own);
    for (int i = first; i < own.Count(); ++i)
        own[i].entity->UpdateGlobalFromParent();
}

// Returns the number of entries written, this entity included. A null buffer or a capacity below 1
// gives 0; a subtree larger than the capacity is reported and cut, and the part already listed is
// still returned.
int Entity::ListMeAndChildren(EntityListEntry* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return 0;
    int count = 0;
    buffer[count++] = EntityListEntry{this, 0};
    for (int read = 0; read < count; ++read) {
        const Entity* listed = buffer[read].entity;
        for (int i = 0; i < listed->children_.Count(); ++i) {
            if (count >= capacity) {
                gConsole.PrintErrorf(CHANNEL_DATA, "Buffer too small (%d entities) in a call to ListMeAndChildren",
                                     capacity);
                return count;
            }
            buffer[count++] = EntityListEntry{listed->children_[i], 0};
        }
    }
    return count;
}

// --- setters -------------------------------------------------------------------------------------------

void Entity::SetLocalPosition(const Vector& position)
{
    // Only the translation row changes, so the cached local rotation and scale remain valid. The w
    // of the argument is ignored and written as 1.
    localMatrix_.v[3] = Vector(position.x, position.y, position.z, 1.0f);
    PropagateLocation(false);
}

void Entity::SetLocalRotation(const Vector& angles)
{
    // The matrix is rebuilt from translation, rotation and scale, so the present scale has to be
    // recovered from the old matrix before that matrix is overwritten.
    if (!localScaleValid_) {
        Vector translation;
        Vector rotation;
        localMatrix_.Decompose(translation, rotation, localScale_);
        if (!localRotationValid_)
            localRotation_ = rotation;
        localScaleValid_ = true;
    }
    // The angles are cached as given, so GetLocalRotation returns these very numbers and not an
    // equivalent set found by decomposing the matrix.
    localRotation_ = angles;
    localRotationValid_ = true;
    globalRotationValid_ = false;
    globalScaleValid_ = false;
    localMatrix_.LoadComplexTransformation(localMatrix_.v[3], angles, localScale_);
    PropagateLocation(false);
}

void Entity::SetLocalScale(const Vector& scale)
{
    // The counterpart of SetLocalRotation: the rotation has to be taken from the old matrix before
    // the new scale is built in.
    if (!localRotationValid_) {
        Vector translation;
        Vector decomposedScale;
        localMatrix_.Decompose(translation, localRotation_, decomposedScale);
        if (!localScaleValid_)
            localScale_ = decomposedScale;
        localRotationValid_ = true;
    }
    localScale_ = scale;
    localScaleValid_ = true;
    globalRotationValid_ = false;
    globalScaleValid_ = false;
    localMatrix_.LoadComplexTransformation(localMatrix_.v[3], localRotation_, scale);
    PropagateLocation(false);
}

void Entity::SetLocalLocationMatrix(const Matrix& m)
{
    localMatrix_ = m;
    // Rotation and scale are not decomposed here; the getters do that on first use, so moving an
    // entity by matrix every frame costs no decomposition.
    localRotationValid_ = localScaleValid_ = globalRotationValid_ = globalScaleValid_ = false;
    PropagateLocation(false);
}

// Sets the wanted global matrix and derives the local one from it, so that later moves of the
// parent carry the entity along from its new place.
void Entity::SetGlobalLocationMatrix(const Matrix& m)
{
    localRotationValid_ = localScaleValid_ = globalRotationValid_ = globalScaleValid_ = false;
    // Without a parent, local and global are the same matrix, and propagation copies one to the
    // other.
    if (!parent_) {
        localMatrix_ = m;
        PropagateLocation(false);
        return;
    }
    // The inverse is taken by value, because the getter returns a reference to the parent's cache,
    // which can be recomputed later.
    const Matrix parentInverse = parent_->GetInversedGlobalLocationMatrix();
    globalMatrix_ = m;
    // From global = local x parent global follows local = global x inverse parent global. Mul
    // takes the parent's side first, as in UpdateGlobalFromParent.
    localMatrix_.Mul(parentInverse, m);
    inverseValid_ = false;
    // This entity's own event runs before its children have followed. The propagation after it
    // therefore skips the first entry, or the event would run twice.
    OnGlobalLocationChanged();
    PropagateLocation(true);
}

void Entity::SetGlobalPosition(const Vector& position)
{
    // Starts from a copy of the current global matrix, so rotation and scale are kept and only the
    // translation row is replaced.
    Matrix m = globalMatrix_;
    m.v[3] = Vector(position.x, position.y, position.z, 1.0f);
    SetGlobalLocationMatrix(m);
}

void Entity::SetGlobalRotation(const Vector& angles)
{
    if (!globalScaleValid_) {
        Vector translation;
        Vector rotation;
        globalMatrix_.Decompose(translation, rotation, globalScale_);
        if (!globalRotationValid_)
            globalRotation_ = rotation;
        globalScaleValid_ = true;
    }
    // A local copy is needed: SetGlobalLocationMatrix marks the cached scale invalid, and a getter
    // called from a change handler may overwrite it with a decomposed value.
    const Vector scale = globalScale_;
    Matrix m;
    m.LoadComplexTransformation(globalMatrix_.v[3], angles, scale);
    SetGlobalLocationMatrix(m);
    // Both caches were invalidated by the matrix setter. Storing the given angles and the kept
    // scale again spares a decomposition and makes the getters return exactly these values.
    globalRotation_ = angles;
    globalRotationValid_ = true;
    globalScale_ = scale;
    globalScaleValid_ = true;
}

void Entity::SetGlobalScale(const Vector& scale)
{
    if (!globalRotationValid_) {
        Vector translation;
        Vector decomposedScale;
        globalMatrix_.Decompose(translation, globalRotation_, decomposedScale);
        if (!globalScaleValid_)
            globalScale_ = decomposedScale;
        globalRotationValid_ = true;
    }
    // Kept in a local for the same reason as the scale in SetGlobalRotation: the matrix setter
    // invalidates the cache before the value is stored again.
    const Vector rotation = globalRotation_;
    Matrix m;
    m.LoadComplexTransformation(globalMatrix_.v[3], rotation, scale);
    SetGlobalLocationMatrix(m);
    globalScale_ = scale;
    globalScaleValid_ = true;
    globalRotation_ = rotation;
    globalRotationValid_ = true;
}

// Copies the offset from the parent, not the place in the world: entities under different parents
// generally end up in different places. A null source changes nothing.
void Entity::CopyLocalLocation(const Entity* other)
{
    if (!other)
        return;
    SetLocalLocationMatrix(other->localMatrix_);
}

// Matches the other entity's place in the world whatever the two parents are, by way of the local
// matrix derived in SetGlobalLocationMatrix.
void Entity::CopyGlobalLocation(const Entity* other)
{
    if (!other)
        return;
    SetGlobalLocationMatrix(other->globalMatrix_);
}

// --- getters ------------------------------------------------------------------------------------------

Vector Entity::GetLocalRotation() const
{
    // One decomposition yields both rotation and scale, so both caches are filled. A scale that is
    // already valid is kept, because it may be the exact value a setter was given. The other
    // rotation and scale getters follow the same pattern.
    if (!localRotationValid_) {
        Vector translation;
        Vector scale;
        localMatrix_.Decompose(translation, localRotation_, scale);
        if (!localScaleValid_) {
            localScale_ = scale;
            localScaleValid_ = true;
        }
        localRotationValid_ = true;
    }
    return localRotation_;
}

Vector Entity::GetLocalScale() const
{
    if (!localScaleValid_) {
        Vector translation;
        Vector rotation;
        localMatrix_.Decompose(translation, rotation, localScale_);
        if (!localRotationValid_) {
            localRotation_ = rotation;
            localRotationValid_ = true;
        }
        localScaleValid_ = true;
    }
    return localScale_;
}

Vector Entity::GetGlobalRotation() const
{
    if (!globalRotationValid_) {
        Vector translation;
        Vector scale;
        globalMatrix_.Decompose(translation, globalRotation_, scale);
        if (!globalScaleValid_) {
            globalScale_ = scale;
            globalScaleValid_ = true;
        }
        globalRotationValid_ = true;
    }
    return globalRotation_;
}

Vector Entity::GetGlobalScale() const
{
    if (!globalScaleValid_) {
        Vector translation;
        Vector rotation;
        globalMatrix_.Decompose(translation, rotation, globalScale_);
        if (!globalRotationValid_) {
            globalRotation_ = rotation;
            globalRotationValid_ = true;
        }
        globalScaleValid_ = true;
    }
    return globalScale_;
}

// Inverts on first use after a change and then returns the cached matrix. The reference points to
// the member itself, so a caller that needs the value across a move has to copy it.
const Matrix& Entity::GetInversedGlobalLocationMatrix() const
{
    if (!inverseValid_) {
        inverseGlobalMatrix_.Inverse(globalMatrix_);
        // Pins the corner element to exactly 1, so rounding in the inversion cannot leave it
        // slightly off.
        inverseGlobalMatrix_.v[3].w = 1.0f;
        inverseValid_ = true;
    }
    return inverseGlobalMatrix_;
}

BoundingBox4 Entity::GetGlobalBoundingBox() const
{
    // BoundingBox4::Expand3D of an invalid box, the same numbers with the
    // work shared: each corner is Max * s + Min * (1 - s) per axis, w = 1,
    // turned by m.v[0] * x + m.v[1] * y + m.v[2] * z + m.v[3] * 1 in that
    // order, so a corner's axis products (two values per axis) and the
    // sums of x and y (four) are made once; corners are taken in the same
    // order into the same lane-wise min and max.
    const BoundingBox4& b = localBox_;
    const Matrix& m = globalMatrix_;
    // Index 0 selects Min and index 1 selects Max on each axis, through weights of 0 and 1.
    const float x[2] = {b.Max.x * 0.0f + b.Min.x * 1.0f, b.Max.x * 1.0f + b.Min.x * 0.0f};
    const float y[2] = {b.Max.y * 0.0f + b.Min.y * 1.0f, b.Max.y * 1.0f + b.Min.y * 0.0f};
    const float z[2] = {b.Max.z * 0.0f + b.Min.z * 1.0f, b.Max.z * 1.0f + b.Min.z * 0.0f};
    const Vector xy[4] = {m.v[0] * x[0] + m.v[1] * y[0], m.v[0] * x[1] + m.v[1] * y[0], m.v[0] * x[0] + m.v[1] * y[1],
                          m.v[0] * x[1] + m.v[1] * y[1]};
    const Vector zs[2] = {m.v[2] * z[0], m.v[2] * z[1]};
    const Vector last = m.v[3] * 1.0f;
    BoundingBox4 box = BoundingBox4::INVALID;
    for (int corner = 0; corner < 8; ++corner) {
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z. Corner 5 (binary 101) uses
        // xy[1], that is maximum x with minimum y, and zs[1], the maximum z.
        const Vector p = xy[corner & 3] + zs[corner >> 2] + last;
        box.Min = Vector(std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z),
                         std::min(box.Min.w, p.w));
        box.Max = Vector(std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z),
                         std::max(box.Max.w, p.w));
    }
    // The result is aligned to the world axes and encloses the turned box, so it can be larger
    // than the local one: a box of -1 to 1 turned by 45 degrees about y reaches about 1.414 along
    // x and z.
    return box;
}

// Clamps the point to the box in local space, then measures in global space so that the entity's
// scale counts. For a box of -1 to 1 scaled by 2 and a point at x = 5, local x is 2.5, clamped to
// 1, back to 2 globally, and the distance is 3. A point inside gives 0.
float Entity::GetDistanceToBoundingBox(const Vector& point) const
{
    Vector local = point;
    local.TransformPoint(GetInversedGlobalLocationMatrix());
    if (localBox_.Inside3D(local))
        return 0.0f;
    Vector clamped = local;
    clamped.Clamp(localBox_.Min, localBox_.Max);
    clamped.TransformPoint(globalMatrix_);
    const float dx = clamped.x - point.x;
    const float dy = clamped.y - point.y;
    const float dz = clamped.z - point.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// --- after a global change -----------------------------------------------------------------------------

void Entity::OnGlobalLocationChanged()
{
    // Runs after the global matrix is written and the cached inverse is dropped, as both callers
    // do. The mirrored flag is set or cleared every time, because a move can undo an earlier
    // mirroring.
    if (MirroringDeterminant(globalMatrix_) < 0.0f)
        enforcedRenderingFlags_ |= ENFORCEDRENDERING_MIRRORED;
    else
        enforcedRenderingFlags_ &= ~uint32_t(ENFORCEDRENDERING_MIRRORED);
    PostRenderingTransform();
    UpdateSectorCells(GetGlobalBoundingBox());
    UpdateTriggerTracking();
    SendSoundProxyLocation();
}

// For cases where the matrix is unchanged: the mirrored flag, trigger tracking and sound location
// are left alone.
void Entity::RefreshRenderingTransformAndCells()
{
    PostRenderingTransform();
    UpdateSectorCells(GetGlobalBoundingBox());
}

void Entity::UpdateSectorCells(const BoundingBox4& globalBox)
{
    SectorGrid& grid = gEntityManager.GetSectorGrid();
    // An entity pending replication is kept out of both lists; the other two flags each rule out
    // one. With only ENTITYFLAG_NORENDERING set, the entity still takes its presence cells, while
    // the render list is given kNoCells.
    const bool presence = !(flags_ & (ENTITYFLAG_NOPRESENCE | ENTITYFLAG_PENDINGREPLICATION));
    const bool render = !(flags_ & (ENTITYFLAG_NORENDERING | ENTITYFLAG_PENDINGREPLICATION));
    // Both lists take the same cells: the box's range is worked out once.
    int32_t cells[4];
    grid.ComputeCells(globalBox, cells);
    static const int32_t kNoCells[4] = {-1, -1, -1, -1};
    grid.MoveToCells(this, SECTORLIST_PRESENCE, presenceRange_, presence ? cells : kNoCells);
    grid.MoveToCells(this, SECTORLIST_RENDER, renderRange_, render ? cells : kNoCells);
}

// Each list keeps its own cell range, so both have to be cleared; a null box stands for no cells.
void Entity::RemoveFromSectorGrid()
{
    SectorGrid& grid = gEntityManager.GetSectorGrid();
    grid.UpdateRange(this, SECTORLIST_PRESENCE, presenceRange_, nullptr);
    grid.UpdateRange(this, SECTORLIST_RENDER, renderRange_, nullptr);
}

// --- hierarchy --------------------------------------------------------------------------------------------

Entity* Entity::GetChildByName(const char* name) const
{
    // Looks at direct children only and returns the first match. The comparison is case-sensitive,
    // unlike EntityManager::FindEntityByName.
    if (!name)
        return nullptr;
    for (int i = 0; i < children_.Count(); ++i) {
        const char* childName = children_[i]->GetName();
        if (childName && std::strcmp(childName, name) == 0)
            return children_[i];
    }
    return nullptr;
}

// Goes through the manager so that a multiplayer authority is announced first. Its destruction may
// only be queued, so the entity can still exist when this returns.
void Entity::DeleteMe()
{
    gEntityManager.DestroyEntity(this);
}

void Entity::DeleteChildren()
{
    // The manager may defer authority children: walk a copy, last first.
    DynArray<SafePointer<Entity>> children;
    children.Reserve(children_.Count());
    for (int i = 0; i < children_.Count(); ++i)
        children.Add(SafePointer<Entity>(children_[i]));
    // Destroying one child can take others with it; their safe pointers then read null and are
    // skipped.
    for (int i = children.Count() - 1; i >= 0; --i)
        if (Entity* child = children[i].Get())
            gEntityManager.DestroyEntity(child);
}

// Moves the entity under a new parent, or under the root when parent is null. All refusals come
// before the first change, so a refused call leaves the hierarchy untouched.
void Entity::SetParent(Entity* parent, bool keepGlobal, bool duringInitialization)
{
    Entity* root = gEntityManager.GetRootEntity();
    if (this == root)
        return;
    Entity* target = parent ? parent : root;
    // An authority entity may be attached only while it is being initialised, and only to the root
    // or to another authority. This test precedes the same-parent test, so a late call is reported
    // even when it would change nothing.
    if (multiplayerRole_ == ENTITYROLE_AUTHORITY) {
        const char* reason = nullptr;
        if (!duringInitialization)
            reason = "outside initialization!";
        else if (target && target != root && target->multiplayerRole_ != ENTITYROLE_AUTHORITY)
            reason = "due to parent not being multiplayer authority!";
        if (reason) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "SetParent of multiplayer entity %d %s %s from %d %s %s to %d %s %s is forbidden %s",
                                 int(multiplayerId_), NameOrNull(this), TemplateNameOrNull(this),
                                 MultiplayerIdOf(parent_), NameOrNull(parent_), TemplateNameOrNull(parent_),
                                 MultiplayerIdOf(target), NameOrNull(target), TemplateNameOrNull(target), reason);
            return;
        }
    }
    // Climbs from the new parent to the top. Meeting this entity on the way, or as the target
    // itself, would close a ring that the subtree walks and this climb could not leave.
    for (const Entity* ancestor = target; ancestor; ancestor = ancestor->parent_) {
        if (ancestor == this) {
            gConsole.PrintErrorf(CHANNEL_DATA, "SetParent call ignored to avoid a loop");
            return;
        }
    }
    if (target == parent_)
        return;
    Entity* oldParent = parent_;
    // Unmounts while the entity is still the old parent's child; after parent_ changes,
    // RemountOnParent would address the new parent instead.
    if (oldParent && IsMounted() && EntityTypeHierarchy::IsKindOf(oldParent->GetType(), ENTITY_MESH))
        oldParent->UnmountEntity(this);
    if (oldParent)
        oldParent->RemoveChild(this);
    parent_ = target;
    if (target)
        target->AddChild(this);
    if (keepGlobal) {
        // The global matrix stays, so nothing needs to propagate and no change event runs; only
        // the local matrix is expressed anew. At global x = 10 under an unscaled, unturned parent
        // at x = 4, the local x becomes 6.
        if (target)
            localMatrix_.Mul(target->GetInversedGlobalLocationMatrix(), globalMatrix_);
        else
            localMatrix_ = globalMatrix_;
        localRotationValid_ = localScaleValid_ = false;
    } else {
        PropagateLocation(false);
    }
    // The mount settings belong to the entity and outlive the change of parent, so a bone name set
    // earlier takes effect as soon as the new parent is a mesh.
    RemountOnParent();
}

// --- mounting -------------------------------------------------------------------------------------------------

void Entity::RemountOnParent()
{
    if (!parent_ || !EntityTypeHierarchy::IsKindOf(parent_->GetType(), ENTITY_MESH))
        return;
    // Any existing mount is released first, so a changed bone or offset replaces the old one. With
    // an empty bone name the entity simply ends up unmounted.
    if (IsMounted())
        parent_->UnmountEntity(this);
    if (mountInfo_ && !mountInfo_->boneName.IsEmpty())
        parent_->MountEntity(mountInfo_->boneName, this, mountInfo_->offset, 0);
}

// Mount data is allocated on first need, so entities that are never mounted carry only a null
// pointer. The setters return early on default values to avoid this allocation, and the getters
// answer with defaults while it is null.
EntityMountInfo& Entity::AcquireMountInfo()
{
    if (!mountInfo_)
        mountInfo_ = new EntityMountInfo;
    return *mountInfo_;
}

const char* Entity::GetMountBoneName() const
{
    return mountInfo_ ? mountInfo_->boneName.Get() : nullptr;
}

void Entity::SetMountBoneName(const char* bone)
{
    // Clearing a name that was never set allocates nothing. When mount data exists, an empty name
    // does go on, and RemountOnParent then unmounts the entity.
    if (!mountInfo_ && (!bone || !bone[0]))
        return;
    AcquireMountInfo().boneName.Set(bone);
    RemountOnParent();
}

const Matrix& Entity::GetMountLocation() const
{
    return mountInfo_ ? mountInfo_->offset : Matrix::ONE;
}

void Entity::SetMountLocation(const Matrix& m)
{
    if (!mountInfo_ && m == Matrix::ONE)
        return;
    EntityMountInfo& info = AcquireMountInfo();
    info.offset = m;
    // Rotation and scale are decomposed from the new offset when next asked for.
    info.rotationValid = false;
    info.scaleValid = false;
}

Vector Entity::GetMountPosition() const
{
    return mountInfo_ ? Vector(mountInfo_->offset.v[3].x, mountInfo_->offset.v[3].y, mountInfo_->offset.v[3].z, 0.0f)
                      : Vector(0, 0, 0, 1);
}

void Entity::SetMountPosition(const Vector& position)
{
    if (!mountInfo_ && position.x == 0.0f && position.y == 0.0f && position.z == 0.0f)
        return;
    // Changes only the translation row, so the cached mount rotation and scale stay valid.
    AcquireMountInfo().offset.v[3] = Vector(position.x, position.y, position.z, 1.0f);
    RemountOnParent();
}

Vector Entity::GetMountRotation() const
{
    if (!mountInfo_)
        return Vector(0, 0, 0, 0);
    if (!mountInfo_->rotationValid) {
        Vector translation;
        Vector scale;
        mountInfo_->offset.Decompose(translation, mountInfo_->rotation, scale);
        // As with the local getters, a scale that is already valid is kept instead of being
        // replaced by the decomposed one.
        if (!mountInfo_->scaleValid) {
            mountInfo_->scale = scale;
            mountInfo_->scaleValid = true;
        }
        mountInfo_->rotationValid = true;
    }
    return mountInfo_->rotation;
}

void Entity::SetMountRotation(const Vector& angles)
{
    if (!mountInfo_ && angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f)
        return;
    EntityMountInfo& info = AcquireMountInfo();
    // The offset is rebuilt from its parts, so the present scale must be recovered before the old
    // matrix is lost.
    if (!info.scaleValid) {
        Vector translation;
        Vector rotation;
        info.offset.Decompose(translation, rotation, info.scale);
        info.scaleValid = true;
    }
    info.rotation = angles;
    info.rotationValid = true;
    info.offset.LoadComplexTransformation(info.offset.v[3], angles, info.scale);
    RemountOnParent();
}

Vector Entity::GetMountScale() const
{
    if (!mountInfo_)
        return Vector(1, 1, 1, 1);
    if (!mountInfo_->scaleValid) {
        Vector translation;
        Vector rotation;
        mountInfo_->offset.Decompose(translation, rotation, mountInfo_->scale);
        if (!mountInfo_->rotationValid) {
            mountInfo_->rotation = rotation;
            mountInfo_->rotationValid = true;
        }
        mountInfo_->scaleValid = true;
    }
    return mountInfo_->scale;
}

void Entity::SetMountScale(const Vector& scale)
{
    // A scale of 1 on every axis is what GetMountScale reports without mount data, so there is
    // nothing to store.
    if (!mountInfo_ && scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f)
        return;
    EntityMountInfo& info = AcquireMountInfo();
    // The rotation is recovered from the old offset for the same reason as the scale in
    // SetMountRotation.
    if (!info.rotationValid) {
        Vector translation;
        Vector decomposedScale;
        info.offset.Decompose(translation, info.rotation, decomposedScale);
        info.rotationValid = true;
    }
    info.scale = scale;
    info.scaleValid = true;
    info.offset.LoadComplexTransformation(info.offset.v[3], info.rotation, scale);
    RemountOnParent();
}
