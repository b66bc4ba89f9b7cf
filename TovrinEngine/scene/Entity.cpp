/*
 * Carries the life of a scene object from construction to teardown, along with its identity,
 * flags, template link, render object and multiplayer marks. The constructor enters it in the
 * global list, InitFromTemplate then ties it to a template, and Destroy cuts its outside ties
 * before the destructor undoes the rest. Flags, template and visibility overrides decide what is
 * drawn: a change to them recomputes a mask or replaces the render object, which is otherwise
 * reached through posted commands. Names, GUIDs and multiplayer ids are mirrored in
 * gEntityManager, so an entity has to leave an index under its old value before the value changes.
 */
#include "scene/Entity.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntityReferences.h"
#include "scene/EntityServices.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTemplateStub.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Both ends are null while the list is empty; the constructor and UnlinkFromEntityList keep them
// in step.
Entity* Entity::firstEntity_ = nullptr;
Entity* Entity::lastEntity_ = nullptr;

namespace {

// The null entry closes the list, here and in the visibility names below; a new name goes before
// it.
const char* const kRenderingPassNames[] = {"Pass 0", "Pass 1", "Pass 2", "Pass 3", nullptr};
const char* const kVisibilityNames[] = {"Template default", "True", "False", nullptr};

}  // namespace

// --- EntityDelegate ----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EntityDelegate, "EntityGameplayDelegate", ReflectionRoot)
{
}

// The delegate events have empty bodies so that a game object overrides just those it wants.
void EntityDelegate::OnProceduralTargetingRotationStart(Entity*)
{
}

void EntityDelegate::OnProceduralTargetingRotationStop(Entity*)
{
}

void EntityDelegate::OnScheduledCallback(Entity*, uint32_t)
{
}

// --- reflection ---------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(Entity, "Entity", ReflectionRoot)
{
    // No creator: entities are made only by their templates.
    ClassDescriptor* d = descriptor;
    // Bound straight to the member: loading stores the bits without the side effects of RaiseFlag,
    // which is why OnAfterDeserialize copies the selected state over afterwards.
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Flags", &Entity::flags_, PROPERTYFLAG_ENGINE_MAINTAINED));
    // Goes through the setter, as GUID does below, so that a loaded or edited value also reaches
    // the manager's index.
    d->AddProperty(MakeAccessorProperty<PROPERTY_STRING>("Name", &Entity::GetName, &Entity::SetName));
    d->AddProperty(
        MakeAccessorProperty<PROPERTY_GUID>("GUID", &Entity::GetGUID, &Entity::SetGUID, PROPERTYFLAG_IDENTITY));
    d->AddProperty(MakeEntityPointerAccessorProperty("Parent entity", &Entity::GetParentEntityProperty,
                                                     &Entity::SetParentEntityProperty));
    // Written straight to the field; the render object learns of an edit when OnPropertyChanged
    // has it made anew.
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Rendering pass", &Entity::renderingPass_, kRenderingPassNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Sort offset", &Entity::sortOffset_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Sort offset from Template", &Entity::sortOffsetFromTemplate_));
    d->AddProperty(MakeGroup("Location"));
    // The matrix holds the location itself. The position, rotation and scale properties that
    // follow are other views of a location, read and written through their own accessors.
    d->AddProperty(MakeAccessorProperty<PROPERTY_MATRIX, Matrix>(
        "Local location matrix", &Entity::GetLocalLocationMatrix, &Entity::SetLocalLocationMatrix));
    constexpr uint32_t kDerivedLocation = 25664;  // derived, tool only, layout
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Local position", &Entity::GetLocalPosition,
                                                                 &Entity::SetLocalPosition, kDerivedLocation));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Local rotation", &Entity::GetLocalRotation,
                                                                 &Entity::SetLocalRotation, kDerivedLocation));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Local scale", &Entity::GetLocalScale,
                                                                 &Entity::SetLocalScale, kDerivedLocation));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Global position", &Entity::GetGlobalPosition,
                                                                 &Entity::SetGlobalPosition, kDerivedLocation));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Global rotation", &Entity::GetGlobalRotation,
                                                                 &Entity::SetGlobalRotation, kDerivedLocation));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Global scale", &Entity::GetGlobalScale,
                                                                 &Entity::SetGlobalScale, kDerivedLocation));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Random id", &Entity::randomId_, 5));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Enforced rendering flags", &Entity::enforcedRenderingFlags_, 8194));
    d->AddProperty(MakeAccessorProperty<PROPERTY_UNSIGNED_CHAR>(
        "Layer", &Entity::GetLayerProperty, &Entity::SetLayerProperty, PROPERTYFLAG_ENGINE_MAINTAINED));
    d->AddProperty(MakeAccessorProperty<PROPERTY_NAMESTRING>("Mount to bone", &Entity::GetMountBoneName,
                                                             &Entity::SetMountBoneName, 32896));
    d->AddProperty(MakeAccessorProperty<PROPERTY_MATRIX, Matrix>("Mount to bone location", &Entity::GetMountLocation,
                                                                 &Entity::SetMountLocation,
                                                                 PROPERTYFLAG_ENGINE_MAINTAINED));
    constexpr uint32_t kDerivedMount = 24640;
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Mount to bone position", &Entity::GetMountPosition,
                                                                 &Entity::SetMountPosition, kDerivedMount));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Mount to bone rotation", &Entity::GetMountRotation,
                                                                 &Entity::SetMountRotation, kDerivedMount));
    d->AddProperty(MakeAccessorProperty<PROPERTY_VECTOR, Vector>("Mount to bone scale", &Entity::GetMountScale,
                                                                 &Entity::SetMountScale, kDerivedMount));
    d->AddProperty(MakeGroup("Visibility"));
    // The two overrides are raw fields as well. They take effect once ComputeBlockRenderingMask
    // has run, from OnPropertyChanged after an edit or from OnAfterDeserialize after a load.
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Visible in combat view", &Entity::visibleInCombatView_,
                                                            kVisibilityNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Visible in tactical view", &Entity::visibleInTacticalView_,
                                                            kVisibilityNames));
}

// --- construction and destruction ---------------------------------------------------------------

Entity::Entity()
{
    // Held for the entity's whole life and given back in the destructor.
    reusableId_ = gEntityManager.AllocateReusableId();
    // Masked to 15 bits, so the id lies between 0 and 32767 even where rand() yields more. Ids can
    // repeat among entities.
    randomId_ = uint32_t(std::rand()) & 0x7FFF;
    // Appended to the list of all entities, in construction order.
    previous_ = lastEntity_;
    // In an empty list the new entity becomes the first as well as the last one.
    if (lastEntity_)
        lastEntity_->next_ = this;
    else
        firstEntity_ = this;
    lastEntity_ = this;
    gEntityManager.IncreaseLiveCount();
}

Entity::~Entity()
{
    // 1. The delegate is owned.
    if (EntityDelegate* owned = delegate_.Get()) {
        // The pointer is cleared before the delete, so code run by the delegate's destructor finds
        // no delegate on this entity.
        delegate_.Set(nullptr);
        delete owned;
    }
    // 2. The records of other threads and layers.
    if (replicationDescriptor_) {
        // The multiplayer layer made the descriptor, so the observer releases it; the entity just
        // forgets the pointer.
        if (EntityReplicationObserver* observer = gEntityManager.GetReplicationObserver())
            observer->ReleaseReplicationDescriptor(this);
        replicationDescriptor_ = nullptr;
        replicationCounter_ = 0;
    }
    ReleaseSoundProxy();
    ReleaseRenderingContextObject();
    delete setList_;
    setList_ = nullptr;
    // 3. Children last to first; each leaves this entity before it goes, so it
    // does not touch the array being emptied.
    while (!children_.IsEmpty()) {
        Entity* child = children_[children_.Count() - 1];
        children_.RemoveAt(children_.Count() - 1);
        child->parent_ = nullptr;
        // Goes through the virtual Destroy instead of a plain delete, so a child gets its own
        // network, trigger and script teardown, and its children in turn.
        child->Destroy();
    }
    children_.Release();
    // 4. Out of the parent.
    if (parent_) {
        // Reached when this entity goes on its own. A child taken down by the loop above has had
        // parent_ nulled and skips this.
        parent_->RemoveChild(this);
        parent_ = nullptr;
    }
    // 5. Template, grid, counts, id.
    if (template_) {
        // Gives back the use counted by InitFromTemplate or SetTemplate.
        template_->DecreaseUsageCount();
        template_ = nullptr;
    }
    RemoveFromSectorGrid();
    gEntityManager.DecreaseLiveCount();
    gEntityManager.FreeReusableId(reusableId_);
    // 6. The indexes.
    if (!name_.IsEmpty()) {
        // The index is left while name_ still has its text; the GUID and the multiplayer id below
        // follow the same order.
        gEntityManager.RemoveFromNameIndex(this);
        name_.Clear();
    }
    if (!guid_.IsZero()) {
        gEntityManager.RemoveFromGUIDIndex(this);
        guid_ = GUID();
    }
    if (multiplayerId_ != NULL_ENTITY_MULTIPLAYER_ID) {
        gEntityManager.LeaveIdTable(this);
        multiplayerId_ = NULL_ENTITY_MULTIPLAYER_ID;
    }
    // 7. Mount info, the list of all entities, the weak references.
    delete mountInfo_;
    mountInfo_ = nullptr;
    UnlinkFromEntityList();
    owner_.Set(nullptr);
    delegate_.Set(nullptr);
    // 8. SafePointerTarget nulls the remaining referrers.
}

// Joins the two neighbours, or moves the list's end when there is none on that side: taking B out
// of A, B, C links A with C. The checks against the list's ends make a second call harmless, since
// both links are null by then.
void Entity::UnlinkFromEntityList()
{
    if (previous_)
        previous_->next_ = next_;
    else if (firstEntity_ == this)
        firstEntity_ = next_;
    if (next_)
        next_->previous_ = previous_;
    else if (lastEntity_ == this)
        lastEntity_ = previous_;
    previous_ = next_ = nullptr;
}

// The way to end an entity at once; a bare delete would skip the steps here. The network teardown
// comes first because it takes the whole subtree, which the destructor is about to dismantle.
void Entity::Destroy()
{
    gEntityManager.NetDestroyTree(this);
    EndTriggerTracking();
    // Done ahead of the delete, so that pointers held elsewhere are already null while the
    // destructor runs.
    ClearReferrers();
    if (EntityScriptHooks* scripts = gEntityManager.GetScriptHooks())
        scripts->ForgetEntity(this);
    delete this;
}

// --- RTTIPropertiesBase hooks -------------------------------------------------------------------

void Entity::OnPropertyChanged(const char*)
{
    // The property's name is not looked at: an edit of whichever property recomputes the mask and
    // replaces the render object.
    UpdateBlockRenderingMask();
}

void Entity::GetPropertyValueList(const char* propertyName, DynArray<const char*>& list)
{
    // Other properties leave the list as it came in, and so does a parent that is missing or is no
    // mesh.
    if (!propertyName || std::strcmp(propertyName, "Mount to bone") != 0)
        return;
    if (!parent_ || !EntityTypeHierarchy::IsKindOf(parent_->GetType(), ENTITY_MESH))
        return;
    parent_->ListBoneNames(list);
    // Adds the choice of no bone.
    list.Add("");
}

void Entity::OnAfterDeserialize(uint32_t)
{
    // The matrices may just have been loaded, so whatever was derived from the former ones must be
    // computed again on the next read.
    localRotationValid_ = localScaleValid_ = globalRotationValid_ = globalScaleValid_ = inverseValid_ = false;
    if (flags_ & ENTITYFLAG_SELECTED)
        enforcedRenderingFlags_ |= ENFORCEDRENDERING_SELECTED;
    else
        enforcedRenderingFlags_ &= ~uint32_t(ENFORCEDRENDERING_SELECTED);
    // Just the mask and the minimum quality are refreshed; unlike UpdateBlockRenderingMask this
    // makes no new render object.
    ComputeBlockRenderingMask();
}

// --- template -----------------------------------------------------------------------------------

const char* Entity::GetScriptClassName() const
{
    if (!template_)
        return "Entity";
    const char* luaClass = template_->GetLuaClass();
    return luaClass ? luaClass : template_->GetEntityClassName();
}

// Expects a freshly constructed entity: the template is counted without releasing an earlier one.
// SetTemplate is the method for a later exchange.
void Entity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    template_ = entityTemplate;
    if (template_) {
        template_->IncreaseUsageCount();
        type_ = template_->GetType();
    }
    if (!(creationFlags & ENTITYCREATION_NOGUIDGENERATION))
        GenerateNewGUID();
    // Authority wins when both multiplayer bits are given; with neither, the role stays local.
    if (creationFlags & ENTITYCREATION_MULTIPLAYER_AUTHORITY)
        multiplayerRole_ = ENTITYROLE_AUTHORITY;
    else if (creationFlags & ENTITYCREATION_MULTIPLAYER_PROXY) {
        multiplayerRole_ = ENTITYROLE_PROXY;
        // Kept apart from the role, which SetMultiplayerRole can change later while IsReplica must
        // go on answering the same.
        madeAsReplica_ = 1;
    }
    if (template_)
        localBox_ = template_->GetStaticBoundingBox();
    // Comes before the early returns, so an entity that gets no render object still has its mask
    // and minimum quality.
    ComputeBlockRenderingMask();
    if (creationFlags & ENTITYCREATION_DONOTCREATERENDERINGCONTEXT)
        return;
    // The transform is not sent here: the caller's location step sends it.
    ReleaseRenderingContextObject();
    if (flags_ & ENTITYFLAG_NORENDERING)
        return;
    renderingContext_ = CreateRenderingContext();
    PostRenderingPlace();
}

void Entity::SetTemplate(EntityTemplate* entityTemplate)
{
    // The new template is counted before the old one is released. Given the same template again, a
    // count of 1 goes to 2 and back to 1 and does not touch 0 on the way.
    if (entityTemplate)
        entityTemplate->IncreaseUsageCount();
    if (template_)
        template_->DecreaseUsageCount();
    template_ = entityTemplate;
    if (template_)
        localBox_ = template_->GetStaticBoundingBox();
    ComputeBlockRenderingMask();
    RecreateRenderingContext(true);
}

// For each view the entity's own setting goes first and the template is asked only when that
// setting is the default. Without a template a default setting hides nothing.
void Entity::ComputeBlockRenderingMask()
{
    uint32_t mask = 0;
    const bool combatHidden =
        visibleInCombatView_ == ENTITYVISIBILITY_FALSE ||
        (visibleInCombatView_ == ENTITYVISIBILITY_TEMPLATE_DEFAULT && template_ && !template_->IsVisibleInCombatView());
    const bool tacticalHidden = visibleInTacticalView_ == ENTITYVISIBILITY_FALSE ||
                                (visibleInTacticalView_ == ENTITYVISIBILITY_TEMPLATE_DEFAULT && template_ &&
                                 !template_->IsVisibleInTacticalView());
    if (combatHidden)
        mask |= ENTITYBLOCKRENDERINGMASK_COMBATVIEW;
    if (tacticalHidden)
        mask |= ENTITYBLOCKRENDERINGMASK_TACTICALVIEW;
    if (template_) {
        // The extended tactical view follows the template only: the entity's
        // own override does not count here.
        const uint8_t extended = template_->GetVisibleInTacticalExtended();
        // A value of 2 hides, 0 follows the template's tactical setting, others show. So if the
        // template is hidden in the tactical view with value 0 and the entity overrides tactical
        // to true, the tactical bit stays clear while the extended bit is set.
        if (extended == 2 || (extended == 0 && !template_->IsVisibleInTacticalView()))
            mask |= ENTITYBLOCKRENDERINGMASK_TACTICALVIEWEXTENDED;
    }
    // The old mask is replaced as a whole, so bits that no longer apply drop out.
    blockRenderingMask_ = mask;
    minimumQuality_ = template_ ? template_->GetMinimumQualityLevel() : 0;
}

// The render object is made anew even when the mask comes out the same.
void Entity::UpdateBlockRenderingMask()
{
    ComputeBlockRenderingMask();
    RecreateRenderingContext(true);
}

const HDRColor& Entity::GetLocalColor() const
{
    return HDRColor::WHITE;
}

const char* Entity::GetTemplateName() const
{
    return template_ ? template_->GetTemplateName() : nullptr;
}

bool Entity::GetTemplateFullName(char* buffer, uint32_t size) const
{
    if (!buffer || size == 0)
        return false;
    // Emptied before the template is checked, so a caller that ignores a false answer still reads
    // a terminated string. A null buffer or size 0 is refused above, untouched.
    buffer[0] = 0;
    if (!template_ || !template_->GetStub())
        return false;
    return template_->GetStub()->GetFullPath(buffer, size);
}

GUID Entity::GetTemplateGUID() const
{
    return template_ ? template_->GetGUID() : GUID();
}

const char* Entity::GetTemplatePropertyValueAsString(const char* propertyName) const
{
    return template_ ? template_->GetPropertyValueAsString(propertyName) : nullptr;
}

// Writes to the template itself, so the change is seen by the other entities that use it. False
// without a template.
bool Entity::SetTemplatePropertyFromString(const char* propertyName, const char* text)
{
    return template_ ? template_->SetPropertyFromString(propertyName, text) : false;
}

// --- names and identity --------------------------------------------------------------------------

void Entity::SetName(const char* name)
{
    // The entity's own name given again: clearing it first would free the text.
    if (name && name == name_.Get())
        return;
    // The old name leaves the index before the new text is looked at, so a null or empty name ends
    // with the entity unnamed and unindexed.
    if (!name_.IsEmpty()) {
        gEntityManager.RemoveFromNameIndex(this);
        name_.Clear();
    }
    if (!name || !name[0])
        return;
    name_.Set(name);
    gEntityManager.AddToNameIndex(this);
}

void Entity::SetGUID(const GUID& guid)
{
    // Must run while guid_ still holds the old value. A zero GUID stands for none and is kept out
    // of the index on both sides.
    if (!guid_.IsZero())
        gEntityManager.RemoveFromGUIDIndex(this);
    guid_ = guid;
    if (!guid_.IsZero())
        gEntityManager.AddToGUIDIndex(this);
}

void Entity::GenerateNewGUID()
{
    GUID guid;
    // Draws again on a zero GUID, which SetGUID would not index, and on one that an entity already
    // has.
    do {
        GUID::Generate(guid);
    } while (guid.IsZero() || gEntityManager.FindEntityByGUID(guid));
    SetGUID(guid);
}

void Entity::SetUniqueName()
{
    const char* base = GetTemplateName();
    char name[4096];
    for (uint32_t number = 0;; ++number) {
        // For a template named Tree this tries Tree_000, Tree_001 and so on; three digits are a
        // minimum, so Tree_1000 follows Tree_999. An entity that already has such a name finds
        // itself and moves on to another number. A missing template name becomes empty text, as
        // null must not reach %s.
        std::snprintf(name, sizeof(name), "%s_%03u", base ? base : "", number);
        if (!gEntityManager.FindEntityByName(name))
            break;
    }
    SetName(name);
}

void Entity::SetCreationName()
{
    const char* base = GetTemplateName();
    char name[4096];
    // Template Tree with the counter at 12 gives "Tree*12". Unlike SetUniqueName, this does not
    // look whether the name is taken.
    std::snprintf(name, sizeof(name), "%s*%u", base ? base : "", gEntityManager.GetCreationCounter());
    SetName(name);
}

// --- flags ----------------------------------------------------------------------------------------

void Entity::RaiseFlag(uint32_t bits, bool recursive)
{
    // Just the bits not yet set count: with flags 01 and a request for 11, added is 10. The side
    // effects below thus run on a real change and not on a repeated call.
    const uint32_t added = bits & ~flags_;
    if (added) {
        // Stored before the reactions, because RecreateRenderingContext tests flags_ and would
        // otherwise build a render object for an entity that has just been given NORENDERING.
        flags_ |= added;
        if (added & ENTITYFLAG_SELECTED)
            enforcedRenderingFlags_ |= ENFORCEDRENDERING_SELECTED;
        if (added & ENTITYFLAG_HIDDEN)
            PostRenderingVisible(false);
        if (added & ENTITYFLAG_GHOSTMODE)
            OnGhostModeOn();
        if (added & (ENTITYFLAG_NORENDERING | ENTITYFLAG_NOPRESENCE)) {
            RecreateRenderingContext(true);
            // Taken out of the grid first and then placed anew, so the cells are worked out under
            // the new flags.
            RemoveFromSectorGrid();
            RefreshRenderingTransformAndCells();
        }
        if (added & ENTITYFLAG_PENDINGREPLICATION) {
            RemoveFromSectorGrid();
            RefreshRenderingTransformAndCells();
            PostRenderingVisible(false);
        }
    }
    if (!recursive)
        return;
    // Every child gets the bits asked for: a bit this entity already had may
    // still be missing on a child.
    for (int i = 0; i < children_.Count(); ++i)
        children_[i]->RaiseFlag(bits, true);
}

void Entity::ClearFlag(uint32_t bits, bool recursive)
{
    // The counterpart of added in RaiseFlag: bits that were not set cause no reaction.
    const uint32_t cleared = bits & flags_;
    if (cleared) {
        flags_ &= ~cleared;
        if (cleared & ENTITYFLAG_SELECTED)
            enforcedRenderingFlags_ &= ~uint32_t(ENFORCEDRENDERING_SELECTED);
        if (cleared & ENTITYFLAG_GHOSTMODE)
            OnGhostModeOff();
        if (cleared & (ENTITYFLAG_NORENDERING | ENTITYFLAG_NOPRESENCE)) {
            RecreateRenderingContext(true);
            RemoveFromSectorGrid();
            RefreshRenderingTransformAndCells();
        }
        if (cleared & ENTITYFLAG_PENDINGREPLICATION) {
            RemoveFromSectorGrid();
            RefreshRenderingTransformAndCells();
        }
        // Hidden and pending replication each keep the entity invisible, so it is shown once both
        // are gone. With both set, clearing hidden posts nothing; clearing pending replication
        // afterwards posts visible.
        if ((cleared & (ENTITYFLAG_HIDDEN | ENTITYFLAG_PENDINGREPLICATION)) &&
            !(flags_ & (ENTITYFLAG_HIDDEN | ENTITYFLAG_PENDINGREPLICATION)))
            PostRenderingVisible(true);
    }
    if (!recursive)
        return;
    // As in RaiseFlag, children get the full request, since a child may have a bit that this
    // entity lacks.
    for (int i = 0; i < children_.Count(); ++i)
        children_[i]->ClearFlag(bits, true);
}

void Entity::RaiseReplicationFlag(uint8_t bits, bool recursive)
{
    // Plain bits with no reaction, so there is no need to work out which of them are new.
    replicationFlags_ |= bits;
    if (recursive)
        for (int i = 0; i < children_.Count(); ++i)
            children_[i]->RaiseReplicationFlag(bits, true);
}

void Entity::ClearReplicationFlag(uint8_t bits, bool recursive)
{
    replicationFlags_ = uint8_t(replicationFlags_ & ~bits);
    if (recursive)
        for (int i = 0; i < children_.Count(); ++i)
            children_[i]->ClearReplicationFlag(bits, true);
}

void Entity::SetMounted(bool mounted)
{
    if (mounted)
        stateBits_ |= ENTITYSTATE_MOUNTED;
    else
        stateBits_ &= ~uint32_t(ENTITYSTATE_MOUNTED);
}

// --- rendering --------------------------------------------------------------------------------------

void Entity::RecreateRenderingContext(bool full)
{
    // The old object goes first in each case; with NORENDERING set the entity is then left without
    // one.
    ReleaseRenderingContextObject();
    if (flags_ & ENTITYFLAG_NORENDERING)
        return;
    renderingContext_ = CreateRenderingContext();
    // Kinds that draw nothing, the base among them, create no object, and there is nothing to post
    // to.
    if (!renderingContext_)
        return;
    // A new object knows nothing of the entity, so the full form sends base colour, transform and
    // layer. The short form sends the place alone.
    if (full) {
        PostRenderingBaseColor();
        PostRenderingTransform();
        PostRenderingLayer();
    } else {
        PostRenderingPlace();
    }
}

void Entity::DeleteRenderingContext()
{
    ReleaseRenderingContextObject();
}

// Does nothing unless the kind overrides HasDynamicRenderingContext, which answers false in the
// base. The same holds for the recreating counterpart below.
void Entity::ReleaseDynamicRenderingContext()
{
    if (HasDynamicRenderingContext())
        ReleaseRenderingContextObject();
}

void Entity::RecreateDynamicRenderingContext()
{
    if (HasDynamicRenderingContext())
        RecreateRenderingContext(true);
}

void Entity::SetLayer(uint8_t layerId)
{
    layer_ = layerId;
    PostRenderingLayer();
}

bool Entity::OnPlacedInLayer()
{
    const EntityLayerSystem* layers = gEntityManager.GetLayerSystem();
    // Without a layer system the entity goes to layer 0, although a new entity starts with layer_
    // at 1.
    SetLayer(layers ? layers->GetActiveLayerId() : 0);
    OnAfterPlacedInLayer();
    return true;
}

void Entity::CopyRenderingPass(Entity* other)
{
    if (!renderingContext_)
        return;
    PostRenderingCopyPass(other ? other->renderingContext_ : nullptr);
}

void Entity::SubmitForRendering(uint32_t flags)
{
    // Stamped before the context is checked, so an entity without a render object also counts as
    // rendered in this frame. Without game hooks the old number stays.
    if (EntityGameHooks* game = gEntityManager.GetGameHooks())
        lastRenderedFrame_ = game->GetFrameCounter();
    // Lasting states such as selected and mirrored are added to what the caller asked for on each
    // submission.
    flags |= enforcedRenderingFlags_;
    if (!renderingContext_) {
        RenderWithoutContext(flags);
        return;
    }
    SubmitRenderingContext(flags);
    if (flags & ENFORCEDRENDERING_ADOPTBOUNDS)
        AdoptRenderingContextBounds();
}

bool Entity::AdoptRenderingContextBounds()
{
    BoundingBox4 bounds;
    if (!GetRenderingContextBounds(bounds))
        return false;
    // The local box must be replaced first: the global box is computed from it, and the sector
    // cells from the global box.
    localBox_ = bounds;
    const BoundingBox4 globalBox = GetGlobalBoundingBox();
    UpdateSectorCells(globalBox);
    return true;
}

// --- other virtual operations ---------------------------------------------------------------------

bool Entity::IsReplica() const
{
    // Climbs from a compound's part to the compound, through nested ones too, and reads the mark
    // there. The mark on a part itself is not consulted, and the climb ends at an entity that has
    // no parent.
    const Entity* entity = this;
    while (entity->IsPartOfCompoundEntity() && entity->parent_)
        entity = entity->parent_;
    return entity->madeAsReplica_ != 0;
}

void Entity::OnInitialized()
{
    // A replica moves by the host's samples; the host's own copy meets the triggers.
    if (template_ && template_->ActivatesTriggers() && !IsReplica())
        StartTriggerTracking();
}

void Entity::OnScheduledCallback(uint32_t callbackId)
{
    // Returns right after asking for destruction, because the entity may no longer exist at that
    // point.
    if (callbackId == 0) {
        gEntityManager.DestroyEntity(this);
        return;
    }
    if (EntityDelegate* owned = delegate_.Get())
        owned->OnScheduledCallback(this, callbackId);
}

int Entity::IntersectRay(const Vector&, const Vector&, uint32_t, uint32_t, void*, EntityRayHit*)
{
    return 1;
}

bool Entity::MayIntersectRay(uint32_t, uint32_t) const
{
    return true;
}

int Entity::GetMarkerPoints(Vector* out, int max) const
{
    if (!out || max < 1)
        return 0;
    // For a global box from (0, 0, 0) to (2, 5, 4) the point is (1, 5, 2).
    const BoundingBox4 box = GetGlobalBoundingBox();
    const Vector centre = box.GetCenter();
    out[0] = Vector(centre.x, box.Max.y, centre.z, 1.0f);
    return 1;
}

void Entity::AddChild(Entity* child)
{
    // Changes the list alone; the child's parent_ is the caller's business, here and in
    // RemoveChild.
    children_.Add(child);
}

void Entity::RemoveChild(Entity* child)
{
    // A child is listed once (SetParent adds it only to a new parent, after
    // taking it from the old one). Searched from the front: the root's
    // children that end first (effects) are the oldest ones, listed early.
    for (int i = 0; i < children_.Count(); ++i) {
        if (children_[i] == child) {
            children_.RemoveAt(i);
            return;
        }
    }
}

bool Entity::MountEntity(const NameString&, Entity*, const Matrix&, int)
{
    return false;
}

void Entity::UnmountEntity(Entity*)
{
}

void Entity::ListBoneNames(DynArray<const char*>& list) const
{
    if (template_)
        template_->ListBoneNames(list);
}

void Entity::DrawBox(const BoundingBox4& box, const Vector& colour)
{
    EntityDebugDrawer* drawer = gEntityManager.GetDebugDrawer();
    if (!drawer)
        return;
    Matrix camera;
    drawer->GetCameraMatrix(camera);
    Matrix matrix;
    // Uses the template's face-camera mode and offset, so the box turns together with an entity
    // that faces the camera. Without a template both are 0.
    matrix.ApplyFaceCameraMode(globalMatrix_, template_ ? int(template_->GetFaceCameraMode()) : 0, camera,
                               template_ ? template_->GetFaceCameraOffset() : 0.0f);
    BoundingBox4 enlarged = box;
    // Grown by 0.01 on each side, which gives even a flat box a thickness of 0.02.
    enlarged.Min -= Vector(0.01f, 0.01f, 0.01f, 0.0f);
    enlarged.Max += Vector(0.01f, 0.01f, 0.01f, 0.0f);
    // Pulled 2 units towards the camera so the box is not hidden by the
    // surface it outlines.
    Vector centre = enlarged.GetCenter();
    centre.TransformPoint(matrix);
    Vector direction = centre - camera.v[3];
    direction.w = 0.0f;
    // With the camera exactly at the centre there is no direction to normalize, and the box stays
    // where it is. Otherwise, with the camera at the origin and the centre at z 10, the direction
    // (0, 0, 1) becomes (0, 0, -2) and the box is drawn around z 8.
    if (direction.Length2() > 0.0f) {
        direction.Normalize();
        direction *= -2.0f;
        matrix.v[3] += Vector(direction.x, direction.y, direction.z, 0.0f);
    }
    drawer->DrawBox(matrix, enlarged, colour, 0);
}

// --- game and multiplayer ----------------------------------------------------------------------------

void Entity::SetDelegate(EntityDelegate* entityDelegate)
{
    EntityDelegate* previous = delegate_.Get();
    // Giving the current delegate again must stop here, or the delete at the end would destroy the
    // object still in use.
    if (previous == entityDelegate)
        return;
    delegate_.Set(entityDelegate);
    // The cells' entries tell queries which entities have a delegate.
    SectorGrid& grid = gEntityManager.GetSectorGrid();
    // Both lists need the mark, since presence and rendering keep separate cell ranges.
    grid.MarkDelegated(this, SECTORLIST_PRESENCE, presenceRange_, entityDelegate != nullptr);
    grid.MarkDelegated(this, SECTORLIST_RENDER, renderRange_, entityDelegate != nullptr);
    // Deleted last, when neither the entity nor the grid's marks refer to it any more.
    delete previous;
}

void Entity::SetMultiplayerId(uint16_t id)
{
    // Leaves the table while the old id is still in place, then enters under the new one; the null
    // id is not entered.
    if (multiplayerId_ != NULL_ENTITY_MULTIPLAYER_ID)
        gEntityManager.LeaveIdTable(this);
    multiplayerId_ = id;
    if (multiplayerId_ != NULL_ENTITY_MULTIPLAYER_ID)
        gEntityManager.EnterIdTable(this);
}

void Entity::SetTornOff()
{
    // Runs once per entity, and not at all when its network destruction has already been reported.
    if (tornOff_ || networkDestructionReported_)
        return;
    // Children are torn off and reported before their parent. A child that is not a multiplayer
    // entity is passed over, and its subtree with it.
    for (int i = 0; i < children_.Count(); ++i)
        if (children_[i]->IsMultiplayerEntity())
            children_[i]->SetTornOff();
    tornOff_ = 1;
    gEntityManager.NotifyTornOff(this);
}

void Entity::MarkDirty()
{
    // A new entity starts as queued, so its first notice comes after ClearReplicationMarks has
    // run. Proxies and local entities send nothing.
    if (replicationQueued_ || multiplayerRole_ != ENTITYROLE_AUTHORITY)
        return;
    gEntityManager.NotifyDirty(this);
    replicationQueued_ = 1;
}

void Entity::MarkPropertyChanged(uint32_t propertyIndex)
{
    MarkDirty();
    // The masks have 64 bits: slot 3 sets 0x8, while slot 64 and above mark the entity dirty
    // without a bit of their own. The 1 is widened before the shift, as a 32-bit one could not
    // reach the upper slots.
    if (propertyIndex >= 64)
        return;
    changedProperties_ |= uint64_t(1) << propertyIndex;
    everChangedProperties_ |= uint64_t(1) << propertyIndex;
}

void Entity::ClearReplicationMarks()
{
    // everChangedProperties_ is left alone, so it goes on gathering every slot changed since
    // construction.
    replicationQueued_ = 0;
    changedProperties_ = 0;
}

bool Entity::MPPropSetAnim(uint32_t slot, const ReplicatedAnim& value)
{
    // The descriptor answers false for an unchanged value, so setting the same animation again
    // queues no replication. MPPropSetFloat works alike.
    if (!replicationDescriptor_ || !replicationDescriptor_->SetAnim(slot, value))
        return false;
    MarkPropertyChanged(slot);
    return true;
}

bool Entity::MPPropSetFloat(uint32_t slot, float value, bool immediate)
{
    if (!replicationDescriptor_ || !replicationDescriptor_->SetFloat(slot, value, immediate))
        return false;
    MarkPropertyChanged(slot);
    return true;
}

ReplicatedAnim Entity::MPPropGetAnim(uint32_t slot) const
{
    return replicationDescriptor_ ? replicationDescriptor_->GetAnim(slot) : ReplicatedAnim();
}

float Entity::MPPropGetFloat(uint32_t slot) const
{
    return replicationDescriptor_ ? replicationDescriptor_->GetFloat(slot) : 0.0f;
}

void Entity::OnProceduralTargetingRotationStart()
{
    EntityGameHooks* game = gEntityManager.GetGameHooks();
    // A hidden mesh is put on the game's step animation list while it turns; the stop event takes
    // it off under the same conditions.
    if (game && (flags_ & ENTITYFLAG_HIDDEN) && EntityTypeHierarchy::IsKindOf(type_, ENTITY_MESH))
        game->AddToStepAnimationList(this);
    // A delegate takes the event in place of the script, which is called when there is none.
    if (EntityDelegate* owned = delegate_.Get()) {
        owned->OnProceduralTargetingRotationStart(this);
        return;
    }
    ExecuteScript("OnProcTargetingAnimRotStart");
}

void Entity::OnProceduralTargetingRotationStop()
{
    EntityGameHooks* game = gEntityManager.GetGameHooks();
    if (game && (flags_ & ENTITYFLAG_HIDDEN) && EntityTypeHierarchy::IsKindOf(type_, ENTITY_MESH))
        game->RemoveFromStepAnimationList(this);
    if (EntityDelegate* owned = delegate_.Get()) {
        owned->OnProceduralTargetingRotationStop(this);
        return;
    }
    ExecuteScript("OnProcTargetingAnimRotStop");
}

void Entity::ExecuteScript(const char* method)
{
    EntityGameHooks* game = gEntityManager.GetGameHooks();
    EntityScriptHooks* scripts = gEntityManager.GetScriptHooks();
    // Quietly does nothing when the method name or either set of hooks is missing, or when the
    // game runs without scripting, so callers need not check.
    if (!method || !game || !scripts || !game->UsesScripting())
        return;
    scripts->CallMethod(this, method);
}
