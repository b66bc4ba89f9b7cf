/*
 * Implements trigger volumes, boxes or spheres that list the entities inside them and report when
 * one enters or leaves. A trigger that moves or is switched on does no tests itself but queues the
 * entities around it with TriggerTracking. IsInside is the geometric test, while Enter and Exit
 * keep the lists. Triggers can be nested: a part notes an entity once and passes it on to the
 * top-most trigger, which counts these entries and alone sends the events. Switching a trigger off
 * or destroying it runs ExitAll, which empties its list and those of its parts.
 */
#include "scene/TriggerEntity.h"

#include "core/math/OBBox4.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "render/RendererPosts.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateWireframeColor.h"
#include "scene/TriggerTracking.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

const char* const kShapeNames[] = {"Box", "Sphere", nullptr};
const char* const kModeNames[] = {"Position inside", "Whole entity inside", "Just touch", "Position with radius",
                                  nullptr};

// One callback shared by all triggers; while it is null, triggers without a TriggerEventDelegate
// report nothing.
TriggerEntity::ScriptEventCall gScriptEventCall = nullptr;

// Null counts as no trigger, so walks up the parents end at the root. The static casts to
// TriggerEntity rely on this test.
bool IsTrigger(const Entity* entity)
{
    return entity && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_TRIGGER);
}

void DrawShape(const TriggerTemplate& trigger, const Matrix& matrix, uint32_t flags)
{
    RendererPosts* renderer = RendererPosts::GetRunningInstance();
    if (!renderer)
        return;
    const Vector colour = (flags & 2) ? Vector(1, 1, 1, 1) : trigger.GetWireframeColor().ToVector();
    if (trigger.GetShape() == TRIGGERSHAPE_SPHERE)
        renderer->DrawDebugSphere(matrix, colour);
    else
        renderer->DrawDebugBox(trigger.GetStaticBoundingBox(), matrix, colour);
}

}  // namespace

// --- TriggerTemplate ---------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(TriggerTemplate, "TriggerTemplate", EntityTemplate)
{
    descriptor->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Trigger shape", &TriggerTemplate::shape_, kShapeNames));
    descriptor->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Trigger mode", &TriggerTemplate::mode_, kModeNames));
    EntityTypeHierarchy::SetEntry(ENTITY_TRIGGER, ENTITY_NULL, "TriggerTemplate");
}

TriggerTemplate::TriggerTemplate()
{
    SetType(ENTITY_TRIGGER);
    SetTemplateWireframeColor(*this, HDRColor(0, 255, 0, 255, 1.0f));
}

Entity* TriggerTemplate::CreateEntityInstance()
{
    return new TriggerEntity;
}

int TriggerTemplate::DrawWireframe(const Matrix& matrix, const Vector&, uint32_t flags, uint32_t)
{
    DrawShape(*this, matrix, flags);
    return 1;
}

int TriggerTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    DrawShape(*this, matrix, flags);
    return 1;
}

// --- TriggerEntity: reflection and life ---------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(TriggerEntity, "TriggerEntity", Entity)
{
    descriptor->AddProperty(
        MakeAccessorProperty<PROPERTY_BOOL>("Active", &TriggerEntity::IsActive, &TriggerEntity::Activate));
}

TriggerEntity::TriggerEntity()
{
    RaiseFlag(ENTITYFLAG_POSTFSE, false);
}

TriggerEntity::~TriggerEntity()
{
    // Destroy has emptied the list; an entity deleted another way must not
    // leave trackers pointing here (their safe pointers are nulled) nor
    // counts in a top-most trigger.
    inside_.Release();
}

void TriggerEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    RaiseFlag(ENTITYFLAG_POSTFSE, false);
}

void TriggerEntity::Destroy()
{
    // Runs before the base class is torn down, because the exit events still need the delegate,
    // the parent and the parts.
    ExitAll();
    Entity::Destroy();
}

void TriggerEntity::DrawSetMarkers(uint32_t flags)
{
    Entity::DrawSetMarkers(flags);
    const TriggerTemplate* trigger = GetTriggerTemplate();
    if (!trigger)
        return;
    if (flags & 1)
        const_cast<TriggerTemplate*>(trigger)->DrawWireframeInOwnColor(GetGlobalLocationMatrix(), flags);
    else
        const_cast<TriggerTemplate*>(trigger)->DrawWireframe(GetGlobalLocationMatrix(), Vector(1, 1, 1, 1), flags, 0);
}

const TriggerTemplate* TriggerEntity::GetTriggerTemplate() const
{
    return dynamic_cast<const TriggerTemplate*>(GetTemplate());
}

void TriggerEntity::SetScriptEventCall(ScriptEventCall call)
{
    gScriptEventCall = call;
}

// --- activity ----------------------------------------------------------------------------------------

void TriggerEntity::Activate(bool active)
{
    if (active == active_)
        return;
    // Set before the exits are reported, so a handler already sees the trigger as inactive, and a
    // nested Activate(false) returns at once.
    active_ = active;
    if (active) {
        QueueEntitiesAroundParts();
        return;
    }
    ExitAll();
}

bool TriggerEntity::IsEffectivelyActive() const
{
    // One inactive trigger on the way up is enough: an active part of an inactive trigger does not
    // count as active. The walk ends at the first parent that is no trigger.
    for (const Entity* at = this; IsTrigger(at); at = at->GetParent())
        if (!static_cast<const TriggerEntity*>(at)->active_)
            return false;
    return true;
}

TriggerEntity* TriggerEntity::GetTopMostTrigger()
{
    TriggerEntity* top = this;
    while (IsTrigger(top->GetParent()))
        top = static_cast<TriggerEntity*>(top->GetParent());
    return top;
}

void TriggerEntity::OnGlobalLocationChanged()
{
    Entity::OnGlobalLocationChanged();
    if (active_)
        QueueEntitiesAround();
}

void TriggerEntity::QueueEntitiesAround()
{
    // Entities already inside are queued first, because after a move they may lie in none of the
    // sectors the trigger now covers and would otherwise never be seen to leave.
    for (const InsideEntry& entry : inside_)
        TriggerTracking::QueueUpdate(entry.entity);
    SectorGrid& grid = gEntityManager.GetSectorGrid();
    int32_t range[4];
    grid.ComputeRange(GetGlobalBoundingBox(), range);
    // The range is half open: x runs from range[0] up to but not including range[2], z from
    // range[1] to range[3].
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell)
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE])
                if (entry.entity->GetTriggerTracking())
                    TriggerTracking::QueueUpdate(entry.entity);
        }
    }
}

void TriggerEntity::QueueEntitiesAroundParts()
{
    QueueEntitiesAround();
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (IsTrigger(GetChild(i)))
            static_cast<TriggerEntity*>(GetChild(i))->QueueEntitiesAroundParts();
}

// --- containment ---------------------------------------------------------------------------------------

bool TriggerEntity::IsInside(Entity* entity) const
{
    const TriggerTemplate* trigger = GetTriggerTemplate();
    if (!entity || !trigger)
        return false;
    const uint32_t shape = trigger->GetShape();
    const uint32_t mode = trigger->GetMode();
    if (shape > TRIGGERSHAPE_SPHERE)
        return false;
    const bool box = shape == TRIGGERSHAPE_BOX;
    const BoundingBox4& triggerBox = GetLocalBoundingBox();
    const Matrix& toTrigger = GetInversedGlobalLocationMatrix();
    const Vector position = entity->GetGlobalPosition();
    // The entity's space into the trigger's: its global matrix, then the
    // trigger's inverse.
    Matrix entityToTrigger;
    entityToTrigger.Mul(toTrigger, entity->GetGlobalLocationMatrix());

    switch (mode) {
    case TRIGGERMODE_POSITION_INSIDE: {
        Vector local = position;
        local.TransformPoint(toTrigger);
        // In the trigger's own space the sphere has radius 1 around the origin; its size is in the
        // matrix. With a sphere scaled by 5, an entity 3 units from the centre has a local
        // distance of 0.6, and 0.36 is inside; at 6 units it is 1.2, and 1.44 is outside.
        return box ? triggerBox.Inside3D(local) != 0 : local.Length2() <= 1.0f;
    }
    case TRIGGERMODE_WHOLE_ENTITY_INSIDE: {
        BoundingBox4 placed;
        placed.Transform3D(entity->GetLocalBoundingBox(), entityToTrigger);
        if (box)
            return triggerBox.Inside3D(placed) != 0;
        // A sphere is convex, so a box with all eight corners in it lies in it as a whole.
        for (int corner = 0; corner < 8; ++corner)
            if (placed.GetCorner(corner).Length2() > 1.0f)
                return false;
        return true;
    }
    case TRIGGERMODE_JUST_TOUCH: {
        if (box)
            return entity->GetLocalBoundingBox().CollidesWithTransformedBox(entityToTrigger, triggerBox) != 0;
        Vector nearest;
        entity->GetLocalBoundingBox().GetNearestPoint(Vector(0, 0, 0, 1), entityToTrigger, nearest);
        return nearest.Length2() <= 1.0f;
    }
    case TRIGGERMODE_POSITION_WITH_RADIUS: {
        const float radius = TriggerTracking::GetRadiusForTrigger(entity);
        if (box) {
            // The radius is compared with world distances and the trigger's matrix may scale, so
            // the box is taken to world space here instead of the position to the trigger's.
            OBBox4 oriented;
            oriented.Transform3D(triggerBox, GetGlobalLocationMatrix());
            Vector closest;
            oriented.GetClosestPoint(position, closest);
            return (closest - position).Length2() <= radius * radius;
        }
        Vector d = position - GetGlobalPosition();
        const float length2 = d.Length2();
        // Besides being a hit, this keeps a length of zero away from the division below.
        if (length2 <= radius * radius)
            return true;
        const float length = std::sqrt(length2);
        // Shortens the way from the trigger's centre by the radius, which gives the point of the
        // entity's sphere nearest to that centre. At distance 6 with radius 2 a length of 4
        // remains; in a trigger scaled by 5 that is 0.8, so the entity is inside, though its
        // position alone is not.
        d = d * ((length - radius) / length);
        d.w = 0.0f;
        d.TransformDirection(toTrigger);
        return d.Length2() <= 1.0f;
    }
    default: return false;
    }
}

// --- the inside list and events ------------------------------------------------------------------------

int TriggerEntity::FindInsertPlace(const Entity* entity) const
{
    // Upper bound in a list sorted by entity address: the place behind an equal entry, if there is
    // one. std::less is used because a plain < on unrelated pointers has no guaranteed order. The
    // order differs between runs, so nothing may depend on it.
    int low = 0;
    int high = inside_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (!std::less<const Entity*>()(entity, inside_[middle].entity))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int TriggerEntity::FindEntry(const Entity* entity) const
{
    const int place = FindInsertPlace(entity);
    return place > 0 && inside_[place - 1].entity == entity ? place - 1 : -1;
}

uint32_t TriggerEntity::GetInsideCount(const Entity* entity) const
{
    // For a part this is 0 or 1; for a top-most trigger it can be higher, as each part that holds
    // the entity adds one.
    const int at = FindEntry(entity);
    return at < 0 ? 0 : inside_[at].count;
}

void TriggerEntity::Report(const char* method, Entity* entity)
{
    // A replicated trigger's logic runs on its host.
    if (IsReplica())
        return;
    const bool enter = std::strcmp(method, "OnEnter") == 0;
    // A delegate of this type takes the event alone; the script callback is reached only without
    // one.
    if (auto* events = dynamic_cast<TriggerEventDelegate*>(GetDelegate())) {
        if (enter)
            events->OnTriggerEnter(this, entity);
        else
            events->OnTriggerExit(this, entity);
        return;
    }
    if (gScriptEventCall)
        gScriptEventCall(this, method, entity);
}

// Take a trigger T with parts A and B. Entering A puts the entity in A and in T with count 1, and
// T reports OnEnter; entering B only raises T to 2. Leaving A lowers T to 1, and leaving B removes
// the entry and reports OnExit. Events thus come once for the whole group, however its parts
// overlap.
void TriggerEntity::Enter(TriggerEntity* trigger, Entity* entity)
{
    if (!trigger || !entity)
        return;
    TriggerEntity* top = trigger->GetTopMostTrigger();
    if (top != trigger) {
        // A part counts an entity once, however often it is entered.
        if (trigger->FindEntry(entity) >= 0)
            return;
        trigger->inside_.Insert(trigger->FindInsertPlace(entity), InsideEntry{entity, 1});
        trigger = top;
    }
    const int at = trigger->FindEntry(entity);
    if (at >= 0) {
        ++trigger->inside_[at].count;
        return;
    }
    trigger->inside_.Insert(trigger->FindInsertPlace(entity), InsideEntry{entity, 1});
    // The list is complete before the event goes out, and nothing is touched after it, because a
    // handler may change this trigger.
    trigger->Report("OnEnter", entity);
}

void TriggerEntity::Exit(TriggerEntity* trigger, Entity* entity)
{
    if (!trigger || !entity)
        return;
    const int at = trigger->FindEntry(entity);
    if (at < 0)
        return;
    TriggerEntity* top = trigger->GetTopMostTrigger();
    if (top != trigger) {
        trigger->inside_.RemoveAt(at);
        // Recurses one level only, since the top-most trigger is its own top.
        Exit(top, entity);
        return;
    }
    if (--trigger->inside_[at].count > 0)
        return;
    trigger->inside_.RemoveAt(at);
    trigger->Report("OnExit", entity);
}

void TriggerEntity::ExitAll()
{
    // The parts first: each entity leaves them, and the top-most trigger
    // loses the counts they gave it.
    for (int i = GetChildrenCount() - 1; i >= 0; --i)
        if (IsTrigger(GetChild(i)))
            static_cast<TriggerEntity*>(GetChild(i))->ExitAll();
    TriggerEntity* top = GetTopMostTrigger();
    // A handler called by Report may delete this trigger. The safe pointer is then null, and the
    // loop condition tests it before it reads inside_.
    SafePointer<Entity> self(this);
    while (self && !inside_.IsEmpty()) {
        const int last = inside_.Count() - 1;
        Entity* entity = inside_[last].entity;
        if (EntityTriggerTracking* tracker = entity->GetTriggerTracking())
            tracker->Forget(this);
        inside_.RemoveAt(last);
        // The entry goes whatever its count: a top-most trigger that is left
        // reports the entity once, a part hands one count back.
        if (top == this)
            Report("OnExit", entity);
        else
            Exit(top, entity);
    }
}
