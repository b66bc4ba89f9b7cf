#pragma once
// Entity: the base of every object placed in a scene (meshes, triggers, flags
// and graphs, lights, SFX, compounds, the scene root and the game's own kinds).
//
// Model. An entity is made only by its template (EntityTemplate::
// CreateEntityInstance) through the EntityManager, which owns it, indexes it
// by name, GUID and multiplayer id, and destroys it. It sits in a parent/child
// tree below the scene root; its local matrix is relative to the parent and
// its global matrix is kept equal to local x parent global for the whole
// subtree (EntityLocation.cpp). What the renderer draws is a separate render
// object (the rendering context) that the entity changes only by posting
// commands; the hooks that do so are gathered in EntityRenderingHooks.cpp.
// Every SafePointer to an entity is nulled when it is destroyed.
//
// Only the application thread touches entities.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/ids/GUID.h"
#include "core/math/BoundingBox4.h"
#include "core/math/HDRColor.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"
#include "scene/EntityName.h"
#include "scene/EntityTypes.h"

#include <cstdint>

class Entity;
class EntityDelegate;
class EntityRenderingContext;
class EntitySet;
class EntitySoundProxy;
class EntityTemplate;
class EntityTriggerTracking;
struct EntityRayHit;

// The offset of an entity mounted on a bone of its parent mesh; created on
// the first use of a mount property, owned by the entity.
struct EntityMountInfo {
    Matrix offset = Matrix::ONE;
    Vector rotation = Vector(0, 0, 0, 0);
    Vector scale = Vector(1, 1, 1, 1);
    NameString boneName;
    bool rotationValid = true;
    bool scaleValid = true;
};

// The value of a replicated animation property: what a mesh's root track
// sends (index, loop, attack time) and what its replicas start from.
struct ReplicatedAnim {
    float time = 0.0f;    // attack time of the animation
    uint8_t index = 255;  // animation index, 255 = none
    uint8_t flags = 0;    // 1 when the animation loops
};

// The replicated properties of a multiplayer entity, made and freed by the
// multiplayer layer (EntityReplicationObserver) and addressed by slot (the
// index its add operation answered). Setters answer whether the value
// changed; getters answer the value applied on this side.
class EntityReplicationDescriptor {
public:
    virtual ~EntityReplicationDescriptor() = default;
    virtual bool SetAnim(uint32_t slot, const ReplicatedAnim& value) = 0;
    virtual bool SetFloat(uint32_t slot, float value, bool immediate) = 0;
    virtual ReplicatedAnim GetAnim(uint32_t slot) const = 0;
    virtual float GetFloat(uint32_t slot) const = 0;
};

// One entry of a hierarchy listing (ListMeAndChildren).
struct EntityListEntry {
    Entity* entity;
    uint32_t reserved;
};

// The game object an entity may carry (its gameplay delegate); owned by the
// entity, deleted with it. Reflected, so that game objects save and load
// their state through their own descriptors; this base declares no
// properties (class "EntityGameplayDelegate").
class EntityDelegate : public RTTIPropertiesBase {
public:
    ~EntityDelegate() override = default;
    TOVRIN_REFLECTED_CLASS(EntityDelegate)
    virtual void OnProceduralTargetingRotationStart(Entity* entity);
    virtual void OnProceduralTargetingRotationStop(Entity* entity);
    virtual void OnScheduledCallback(Entity* entity, uint32_t callbackId);
};

class Entity : public RTTIPropertiesBase {
public:
    // --- construction and reflection -------------------------------------------
    // Counted live and appended to the list of all entities; no template yet.
    Entity();
    // See Destroy for the whole order; children go first, last child first.
    ~Entity() override;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    TOVRIN_REFLECTED_CLASS(Entity)

    // Recomputes the block-rendering mask and recreates the rendering context.
    void OnPropertyChanged(const char* propertyName) override;
    // "Mount to bone": the bone names of the parent mesh and one empty name.
    void GetPropertyValueList(const char* propertyName, DynArray<const char*>& list) override;
    // Caches invalid; enforced bit 2 from ENTITYFLAG_SELECTED; mask and quality.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- entity operations (virtual) --------------------------------------------
    // Immediate destruction: network teardown of the subtree, trigger tracking
    // ends, referrers nulled, script object forgotten, then deleted.
    virtual void Destroy();
    // The template's "Lua class", else its entity class name; "Entity" without one.
    virtual const char* GetScriptClassName() const;
    virtual void InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags);
    virtual void SetTemplate(EntityTemplate* entityTemplate);
    // Opaque white.
    virtual const HDRColor& GetLocalColor() const;
    virtual void UpdateBlockRenderingMask();
    // Properties were applied from outside (scene loader, game re-initialisation).
    virtual void OnPropertiesApplied() {}
    virtual void ReleaseDynamicRenderingContext();
    virtual void RecreateDynamicRenderingContext();
    virtual bool HasDynamicRenderingContext() const { return false; }
    virtual void SetLayer(uint8_t layerId);
    virtual const BoundingBox4& GetLocalBoundingBox() const { return localBox_; }
    // Creation in the running game is complete (starts trigger tracking when
    // the template "Activates triggers").
    virtual void OnInitialized();
    virtual void DebugDraw() {}
    // Id 0 destroys the entity; other ids go to the delegate.
    virtual void OnScheduledCallback(uint32_t callbackId);
    // Exact ray test after the box test of line of sight: 0 on a hit (filling
    // hit), 1 when missed. The base never hits.
    virtual int IntersectRay(const Vector& from, const Vector& to, uint32_t flags, uint32_t mask, void* entryParameter,
                             EntityRayHit* hit);
    // False when IntersectRay surely misses for these flags and mask, whatever
    // the ray: line of sight then skips the entity before its box test. A kind
    // whose ray test can hit answers true (the base: an override of
    // IntersectRay may hit).
    virtual bool MayIntersectRay(uint32_t flags, uint32_t mask) const;
    // True when IntersectRay misses for any flags and mask, for every entity
    // of the class: the sector cells keep the answer, so line of sight skips
    // such an entity without reading it.
    virtual bool NeverIntersectsRay() const { return false; }
    virtual void DrawSetMarkers(uint32_t flags);
    // One point: the top centre of the global bounding box. Answers the count.
    virtual int GetMarkerPoints(Vector* out, int max) const;
    // The animation (progress) property of that slot of source changed;
    // mesh entities follow it on their root node.
    virtual void OnReplicatedAnim(Entity* /*source*/, uint32_t /*slot*/) {}
    virtual void OnReplicatedAnimProgress(Entity* /*source*/, uint32_t /*slot*/) {}
    virtual void SetRootAnimProgress(float /*progress*/) {}
    // Joins the layer system's "ActiveLayerId"; answers true.
    virtual bool OnPlacedInLayer();
    // Takes over the other entity's render pass mask (0 when it has no context).
    virtual void CopyRenderingPass(Entity* other);
    // Called by OnPlacedInLayer after the layer is set.
    virtual void OnAfterPlacedInLayer() {}
    virtual void PrepareAnimationForRender(uint32_t /*flags*/) {}
    // Called instead of a submission when there is no rendering context.
    virtual bool RenderWithoutContext(uint32_t /*flags*/) { return true; }
    // Debug drawing of a box given in local space.
    virtual void DrawBox(const BoundingBox4& box, const Vector& colour);
    virtual void AddChild(Entity* child);
    // Removes every occurrence, keeping the others in order.
    virtual void RemoveChild(Entity* child);
    // Drawable kinds create their render object here; none in the base.
    virtual EntityRenderingContext* CreateRenderingContext() { return nullptr; }
    // Mirrored bit, render transform, global box and cells, trigger tracking,
    // sound proxy.
    virtual void OnGlobalLocationChanged();
    virtual void OnGhostModeOn() {}
    virtual void OnGhostModeOff() {}
    // Mesh entities mount children on their bones; the base does nothing.
    virtual bool MountEntity(const NameString& boneName, Entity* child, const Matrix& offset, int faceCameraMode);
    virtual void UnmountEntity(Entity* child);
    // Mesh entities list the bone names of their mesh; the base lists none.
    virtual void ListBoneNames(DynArray<const char*>& list) const;

    // --- hierarchy (EntityLocation.cpp) -------------------------------------------
    // Keeps the local matrix (the entity moves with its new parent).
    void SetParent(Entity* parent) { SetParent(parent, false, false); }
    // Keeps the global matrix.
    void SetParentInPlace(Entity* parent) { SetParent(parent, true, false); }
    // A null parent means the scene root. Refuses loops (logged) and parent
    // changes of authority entities outside initialisation.
    void SetParent(Entity* parent, bool keepGlobal, bool duringInitialization);
    Entity* GetParent() const { return parent_; }
    int GetChildrenCount() const { return children_.Count(); }
    Entity* GetChild(int index) const { return index >= 0 && index < children_.Count() ? children_[index] : nullptr; }
    // First child whose name equals (case-sensitive); unnamed children never match.
    Entity* GetChildByName(const char* name) const;
    // Breadth-first: this entity, its children, their children... Cut (and
    // logged) when the buffer is full. Answers the count.
    int ListMeAndChildren(EntityListEntry* buffer, int capacity);
    // Asks the manager to destroy this entity / every child (last first).
    void DeleteMe();
    void DeleteChildren();

    // --- names and identity --------------------------------------------------------
    // Re-indexes; an empty or null name leaves the entity unnamed.
    void SetName(const char* name);
    const char* GetName() const { return name_.Get(); }
    const char* ToString() const { return name_.c_str(); }
    const GUID& GetGUID() const { return guid_; }
    // Re-indexes (old GUID leaves the index, a non-zero new one enters).
    void SetGUID(const GUID& guid);
    // Draws GUIDs until one is used by no live entity, then re-indexes.
    void GenerateNewGUID();
    // Template name, "_", "%03d" of the first number whose name is free.
    void SetUniqueName();
    // Template name, "*", the manager's creation counter.
    void SetCreationName();
    const char* GetTemplateName() const;
    // Folder path and name of the template in the registry; false when none.
    bool GetTemplateFullName(char* buffer, uint32_t size) const;
    GUID GetTemplateGUID() const;
    EntityTemplate* GetTemplate() const { return template_; }
    uint32_t GetType() const { return type_; }
    uint32_t GetRandomId() const { return randomId_; }
    uint32_t GetReusableId() const { return reusableId_; }
    uint32_t GetGroup() const { return groupBits_; }
    void SetGroup(uint32_t bits) { groupBits_ = bits; }
    bool IsInGroups(uint32_t mask) const { return (groupBits_ & mask) != 0; }

    // --- location (EntityLocation.cpp) ---------------------------------------------
    void SetLocalPosition(const Vector& position);
    // Euler angles in degrees; kept as given (read back unchanged).
    void SetLocalRotation(const Vector& angles);
    void SetLocalScale(const Vector& scale);
    void SetLocalLocationMatrix(const Matrix& m);
    void SetGlobalPosition(const Vector& position);
    void SetGlobalRotation(const Vector& angles);
    void SetGlobalScale(const Vector& scale);
    void SetGlobalLocationMatrix(const Matrix& m);
    void CopyLocalLocation(const Entity* other);
    void CopyGlobalLocation(const Entity* other);
    Vector GetLocalPosition() const { return localMatrix_.v[3]; }
    Vector GetLocalRotation() const;
    Vector GetLocalScale() const;
    const Matrix& GetLocalLocationMatrix() const { return localMatrix_; }
    Vector GetGlobalPosition() const { return globalMatrix_.v[3]; }
    Vector GetGlobalTargetingPoint() const { return globalMatrix_.v[3]; }
    Vector GetGlobalRotation() const;
    Vector GetGlobalScale() const;
    const Matrix& GetGlobalLocationMatrix() const { return globalMatrix_; }
    const Matrix& GetInversedGlobalLocationMatrix() const;
    // Copies the box, nothing else.
    void SetLocalBoundingBox(const BoundingBox4& box) { localBox_ = box; }
    // The local box placed by the global matrix (axis-aligned bounds).
    BoundingBox4 GetGlobalBoundingBox() const;
    // 0 inside the (placed) local box, else the distance to its nearest point.
    float GetDistanceToBoundingBox(const Vector& point) const;

    // --- flags --------------------------------------------------------------------
    // Recursive calls hand the requested bits to every child.
    void RaiseFlag(uint32_t bits, bool recursive);
    void ClearFlag(uint32_t bits, bool recursive);
    uint32_t CheckFlag(uint32_t bits) const { return flags_ & bits; }
    uint32_t GetFlags() const { return flags_; }
    void Hide(bool recursive) { RaiseFlag(ENTITYFLAG_HIDDEN, recursive); }
    void Show(bool recursive) { ClearFlag(ENTITYFLAG_HIDDEN, recursive); }
    bool IsHidden() const { return (flags_ & ENTITYFLAG_HIDDEN) != 0; }
    void GhostModeOn() { RaiseFlag(ENTITYFLAG_GHOSTMODE, false); }
    void GhostModeOff() { ClearFlag(ENTITYFLAG_GHOSTMODE, false); }
    bool IsGhostMode() const { return (flags_ & ENTITYFLAG_GHOSTMODE) != 0; }
    bool IsPartOfCompoundEntity() const { return (flags_ & ENTITYFLAG_PARTOFCOMPOUND) != 0; }
    void RaiseReplicationFlag(uint8_t bits, bool recursive);
    void ClearReplicationFlag(uint8_t bits, bool recursive);
    uint8_t CheckReplicationFlag(uint8_t bits) const { return uint8_t(replicationFlags_ & bits); }
    uint32_t GetStateBits() const { return stateBits_; }
    // Mesh entities mark their mounted children (ENTITYSTATE_MOUNTED).
    void SetMounted(bool mounted);
    bool IsMounted() const { return (stateBits_ & ENTITYSTATE_MOUNTED) != 0; }

    // --- rendering ------------------------------------------------------------------
    // Releases the rendering context and, unless ENTITYFLAG_NORENDERING, makes
    // a new one (full: base colour, transform and layer posted).
    void RecreateRenderingContext(bool full);
    // Releases the rendering context and leaves none.
    void DeleteRenderingContext();
    EntityRenderingContext* GetRenderingContext() const { return renderingContext_; }
    bool IsMirrored() const { return (enforcedRenderingFlags_ & ENFORCEDRENDERING_MIRRORED) != 0; }
    uint32_t GetEnforcedRenderingFlags() const { return enforcedRenderingFlags_; }
    uint32_t GetBlockRenderingMask() const { return blockRenderingMask_; }
    uint8_t GetMinimumQuality() const { return minimumQuality_; }
    uint8_t GetRenderingPass() const { return renderingPass_; }
    uint32_t GetLastRenderedFrame() const { return lastRenderedFrame_; }
    // The render submission of the visible-entity gathering.
    void SubmitForRendering(uint32_t flags);
    // Takes the rendering context's own bounds as the local box; false when
    // it has none.
    bool AdoptRenderingContextBounds();
    // Renders the global matrix and the place in the sector grid again (the
    // part of OnGlobalLocationChanged that flags and kinds reuse).
    void RefreshRenderingTransformAndCells();
    // The cells of the sector grid holding the entity: x0, z0, x1, z1; all -1 when none.
    const int32_t* GetPresenceRange() const { return presenceRange_; }
    const int32_t* GetRenderRange() const { return renderRange_; }
    uint8_t GetLayer() const { return layer_; }

    // --- sets (EntitySet.cpp) ---------------------------------------------------------
    // Joins the set of that name; with create, makes it (after purging empty sets).
    void AddToSet(const char* setName, bool create);
    void RemoveFromSet(const char* setName);
    int GetSetsCount() const;
    // Null for an index outside the list.
    const char* GetSetName(int index) const;
    // The sets the entity belongs to, sorted by set GUID (may be null).
    DynArray<EntitySet*>* GetSetList() const { return setList_; }
    DynArray<EntitySet*>& AcquireSetList();

    // --- game and multiplayer ------------------------------------------------------------
    void SetDelegate(EntityDelegate* entityDelegate);
    EntityDelegate* GetDelegate() const { return delegate_.Get(); }
    void SetPlayerOwner(SafePointerTarget* owner) { owner_.Set(owner); }
    SafePointerTarget* GetPlayerOwner() const { return owner_.Get(); }
    uint8_t GetMultiplayerRole() const { return multiplayerRole_; }
    void SetMultiplayerRole(uint8_t role) { multiplayerRole_ = role; }
    bool IsMultiplayerEntity() const { return multiplayerRole_ != ENTITYROLE_LOCAL; }
    bool IsMultiplayerAuthority() const { return multiplayerRole_ == ENTITYROLE_AUTHORITY; }
    bool IsMultiplayerProxy() const { return multiplayerRole_ == ENTITYROLE_PROXY; }
    // Made by replication (ENTITYCREATION_MULTIPLAYER_PROXY), or a part of a
    // compound that was; kept after a tear-off. Such an entity shows what the
    // host sends and runs none of the game logic of its template: no "OnInit"
    // passes or "InitCompoundEntity" script, no Game OnEntityInitialized, no
    // trigger tracking, no trigger events.
    bool IsReplica() const;
    uint16_t GetMultiplayerId() const { return multiplayerId_; }
    // Leaves the manager's id table under the old id, enters it under the new.
    void SetMultiplayerId(uint16_t id);
    void SetTornOff();
    bool IsTornOff() const { return tornOff_ != 0; }
    void SetNetworkDestructionReported(bool reported) { networkDestructionReported_ = reported ? 1 : 0; }
    void SetMPAvatarMesh(Entity* mesh) { avatarMesh_ = mesh; }
    Entity* GetMPAvatarMesh() const { return avatarMesh_; }
    // Replication marks of the multiplayer layer.
    void MarkDirty();
    void MarkPropertyChanged(uint32_t propertyIndex);
    void ClearReplicationMarks();
    uint64_t GetChangedPropertiesMask() const { return changedProperties_; }
    uint64_t GetEverChangedPropertiesMask() const { return everChangedProperties_; }
    bool IsReplicationQueued() const { return replicationQueued_ != 0; }
    EntityReplicationDescriptor* GetReplicationDescriptor() const { return replicationDescriptor_; }
    void SetReplicationDescriptor(EntityReplicationDescriptor* descriptor) { replicationDescriptor_ = descriptor; }
    // Replicated properties by slot. A changed value marks the slot changed;
    // without a descriptor setting does nothing (false) and reading answers
    // the record with index 255, or 0.
    bool MPPropSetAnim(uint32_t slot, const ReplicatedAnim& value);
    bool MPPropSetFloat(uint32_t slot, float value, bool immediate);
    ReplicatedAnim MPPropGetAnim(uint32_t slot) const;
    float MPPropGetFloat(uint32_t slot) const;
    void IncreaseDeleteGuardCounter() { ++deleteGuardCounter_; }
    void DecreaseDeleteGuardCounter() { --deleteGuardCounter_; }
    int32_t GetDeleteGuardCounter() const { return deleteGuardCounter_; }
    // Procedural targeting events of the mesh animation.
    void OnProceduralTargetingRotationStart();
    void OnProceduralTargetingRotationStop();
    // Calls the named script method when the game uses scripting.
    void ExecuteScript(const char* method);

    // --- template properties as text (answer null / false) ------------------------------
    const char* GetTemplatePropertyValueAsString(const char* propertyName) const;
    bool SetTemplatePropertyFromString(const char* propertyName, const char* text);

    // --- the list of all entities, in construction order --------------------------------
    static Entity* GetFirstEntity() { return firstEntity_; }
    Entity* GetNextEntity() const { return next_; }

    // Trigger tracking and sound proxy records of their own Parts.
    EntityTriggerTracking* GetTriggerTracking() const { return triggerTracking_; }
    void SetTriggerTracking(EntityTriggerTracking* tracking) { triggerTracking_ = tracking; }
    EntitySoundProxy* GetSoundProxy() const { return soundProxy_; }
    void SetSoundProxy(EntitySoundProxy* proxy) { soundProxy_ = proxy; }

    // --- property accessors (reflection) -------------------------------------------------
    const char* GetMountBoneName() const;
    void SetMountBoneName(const char* bone);
    const Matrix& GetMountLocation() const;
    void SetMountLocation(const Matrix& m);
    Vector GetMountPosition() const;
    void SetMountPosition(const Vector& position);
    Vector GetMountRotation() const;
    void SetMountRotation(const Vector& angles);
    Vector GetMountScale() const;
    void SetMountScale(const Vector& scale);
    EntityMountInfo* GetMountInfo() const { return mountInfo_; }
    Entity* GetParentEntityProperty() const { return parent_; }
    void SetParentEntityProperty(Entity* parent) { SetParent(parent, false, false); }
    uint8_t GetLayerProperty() const { return layer_; }
    void SetLayerProperty(uint8_t layerId) { SetLayer(layerId); }

protected:
    // The rendering-context commands. They do nothing without a rendering
    // context (EntityRenderingHooks.cpp).
    void ReleaseRenderingContextObject();
    void PostRenderingPlace();
    void PostRenderingTransform();
    void PostRenderingLayer();
    void PostRenderingVisible(bool visible);
    void PostRenderingBaseColor();
    void PostRenderingCopyPass(const EntityRenderingContext* other);
    void SubmitRenderingContext(uint32_t flags);
    bool GetRenderingContextBounds(BoundingBox4& out) const;
    // The sound proxy and trigger tracking hooks (their own Parts fill them in).
    void SendSoundProxyLocation();
    void ReleaseSoundProxy();
    void UpdateTriggerTracking();
    void StartTriggerTracking();
    void EndTriggerTracking();

    // Global update of this entity alone (global from local and parent).
    void UpdateGlobalFromParent();
    // Global update of this entity and its subtree (skipFirst: the subtree only).
    void PropagateLocation(bool skipFirst);
    void ComputeBlockRenderingMask();
    void RemoveFromSectorGrid();
    void UpdateSectorCells(const BoundingBox4& globalBox);
    void RemountOnParent();
    EntityMountInfo& AcquireMountInfo();

private:
    friend class EntityManager;

    // Destruction steps of the manager's network teardown.
    void UnlinkFromEntityList();

    GUID guid_;
    EntityTemplate* template_ = nullptr;
    uint32_t type_ = 0;
    uint32_t groupBits_ = ENTITYGROUP_NONE;
    Entity* parent_ = nullptr;
    EntityName name_;
    uint32_t reusableId_ = 0;
    uint32_t randomId_ = 0;
    uint8_t replicationQueued_ = 1;
    uint64_t changedProperties_ = 0;
    uint64_t everChangedProperties_ = 0;
    uint32_t flags_ = 0;
    uint32_t stateBits_ = 0;
    DynArray<Entity*> children_;
    SafePointer<EntityDelegate> delegate_;
    DynArray<EntitySet*>* setList_ = nullptr;
    EntityTriggerTracking* triggerTracking_ = nullptr;
    EntityMountInfo* mountInfo_ = nullptr;
    EntitySoundProxy* soundProxy_ = nullptr;
    int32_t deleteGuardCounter_ = 0;
    uint32_t lastRenderedFrame_ = 0;
    float sortOffset_ = 0.0f;
    bool sortOffsetFromTemplate_ = true;
    EntityReplicationDescriptor* replicationDescriptor_ = nullptr;
    uint16_t replicationCounter_ = 0;
    Entity* avatarMesh_ = nullptr;
    uint16_t multiplayerId_ = NULL_ENTITY_MULTIPLAYER_ID;
    SafePointer<SafePointerTarget> owner_;
    uint8_t replicationFlags_ = 0;
    uint8_t multiplayerRole_ = ENTITYROLE_LOCAL;
    uint8_t tornOff_ = 0;
    uint8_t networkDestructionReported_ = 0;
    uint8_t madeAsReplica_ = 0;

    Matrix localMatrix_ = Matrix::ONE;
    Matrix globalMatrix_ = Matrix::ONE;
    BoundingBox4 localBox_ = BoundingBox4::UNITCUBE3D;
    uint32_t blockRenderingMask_ = 0;
    uint8_t minimumQuality_ = 0;
    EntityRenderingContext* renderingContext_ = nullptr;
    uint32_t enforcedRenderingFlags_ = 0;
    mutable Matrix inverseGlobalMatrix_ = Matrix::ONE;
    mutable Vector localRotation_;
    mutable Vector localScale_;
    mutable Vector globalRotation_;
    mutable Vector globalScale_;
    mutable bool localRotationValid_ = false;
    mutable bool localScaleValid_ = false;
    mutable bool globalRotationValid_ = false;
    mutable bool globalScaleValid_ = false;
    mutable bool inverseValid_ = false;
    int32_t presenceRange_[4] = {-1, -1, -1, -1};
    int32_t renderRange_[4] = {-1, -1, -1, -1};
    uint8_t layer_ = 1;
    uint8_t renderingPass_ = 0;
    uint8_t visibleInCombatView_ = ENTITYVISIBILITY_TEMPLATE_DEFAULT;
    uint8_t visibleInTacticalView_ = ENTITYVISIBILITY_TEMPLATE_DEFAULT;

    Entity* previous_ = nullptr;
    Entity* next_ = nullptr;
    static Entity* firstEntity_;
    static Entity* lastEntity_;
};
