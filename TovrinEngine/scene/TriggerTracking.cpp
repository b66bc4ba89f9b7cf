/*
 * Keeps each tracked entity's list of containing triggers in step with the scene and turns each
 * change into TriggerEntity::Enter or Exit calls. QueueUpdate collects moved entities in a shared
 * queue, ProcessPending takes that queue as a whole, and Update compares one entity with its old
 * triggers and then with those in nearby sector cells. Enter and Exit may run game code that
 * destroys the entity or ends its tracking, so the lists are changed before each call and
 * everything is checked again after it. Enable must come before queuing has any effect.
 */
#include "scene/TriggerTracking.h"

#include "scene/EntityManager.h"
#include "scene/EntitySeenSet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TriggerEntity.h"

namespace {

// Gates queuing only: StartTracking still creates a tracker while this is false, but the entity is
// not queued.
bool gTrackingEnabled = false;
DynArray<SafePointer<Entity>> gPending;
EntitySeenSet gSeen;

}  // namespace

void EntityTriggerTracking::Forget(const TriggerEntity* trigger)
{
    // Walking backwards means a removal shifts only entries that were already compared.
    for (int i = triggers_.Count() - 1; i >= 0; --i)
        if (triggers_[i].Get() == trigger)
            triggers_.RemoveAt(i);
}

namespace TriggerTracking {

void StartTracking(Entity* entity)
{
    if (!entity)
        return;
    if (!entity->GetTriggerTracking())
        entity->SetTriggerTracking(new EntityTriggerTracking(entity));
    QueueUpdate(entity);
}

void StopTracking(Entity* entity)
{
    EntityTriggerTracking* tracker = entity ? entity->GetTriggerTracking() : nullptr;
    if (!tracker)
        return;
    // Exits may call the game, which may move or destroy triggers: the list
    // is walked by safe pointers taken first.
    DynArray<SafePointer<TriggerEntity>> triggers = tracker->GetTriggers();
    tracker->GetTriggers().Release();
    for (SafePointer<TriggerEntity>& trigger : triggers)
        if (TriggerEntity* live = trigger.Get(); live && live->IsEffectivelyActive())
            TriggerEntity::Exit(live, entity);
    // Detached before the delete, so the entity does not point at a freed tracker. A holder still
    // in gPending is passed over by ProcessPending, which finds no tracker.
    entity->SetTriggerTracking(nullptr);
    tracker->SetQueued(false);
    delete tracker;
}

void QueueUpdate(Entity* entity)
{
    EntityTriggerTracking* tracker = entity ? entity->GetTriggerTracking() : nullptr;
    // The queued flag keeps an entity in gPending once: ten moves in one step cost one update.
    if (!gTrackingEnabled || !tracker || tracker->IsQueued())
        return;
    tracker->SetQueued(true);
    gPending.Add(SafePointer<Entity>(entity));
}

void ProcessPending()
{
    // Entities queued by the events of this pass wait for the next one.
    DynArray<SafePointer<Entity>> pending;
    pending.Swap(gPending);
    for (SafePointer<Entity>& holder : pending) {
        Entity* entity = holder.Get();
        EntityTriggerTracking* tracker = entity ? entity->GetTriggerTracking() : nullptr;
        if (!tracker)
            continue;
        // Cleared before Update, so that a move caused by one of its events can queue the entity
        // for the next pass. Afterwards would be too late, as an event may have deleted the
        // tracker.
        tracker->SetQueued(false);
        Update(*tracker);
    }
}

void Update(EntityTriggerTracking& tracker)
{
    Entity* entity = tracker.GetOwner();
    SafePointer<Entity> alive(entity);
    int32_t range[4];
    gEntityManager.GetSectorGrid().ComputeRange(entity->GetGlobalBoundingBox(), range);
    gSeen.Clear();

    // 1. Exits, in the tracker's order.
    DynArray<SafePointer<TriggerEntity>>& triggers = tracker.GetTriggers();
    // The index stands still after a removal because the last entry fills the hole: with [A, B, C]
    // and A removed, C is examined next at index 0.
    for (int i = 0; i < triggers.Count();) {
        TriggerEntity* trigger = triggers[i].Get();
        if (!trigger) {
            triggers.RemoveAtSwap(i);
            continue;
        }
        // Marked whatever the outcome, so step 2 neither enters a trigger that still holds the
        // entity nor re-enters one that has just been exited.
        gSeen.Mark(trigger->GetReusableId());
        if (!trigger->IsEffectivelyActive() || trigger->IsInside(entity)) {
            ++i;
            continue;
        }
        triggers.RemoveAtSwap(i);
        TriggerEntity::Exit(trigger, entity);
        // The event may have destroyed the entity or replaced its tracker; the triggers reference
        // would then dangle, so nothing of the tracker is touched before this test.
        if (!alive || entity->GetTriggerTracking() != &tracker)
            return;
    }

    // 2. Enters, in cell order and then in each cell's order. The candidates
    // are taken first: an event may move entities between cells.
    DynArray<SafePointer<TriggerEntity>> candidates;
    SectorGrid& grid = gEntityManager.GetSectorGrid();
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell)
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE]) {
                // A trigger spanning several cells is listed in each; Mark answers true only the
                // first time. The type test also justifies the cast below.
                if (!EntityTypeHierarchy::IsKindOf(entry.type, ENTITY_TRIGGER) || !gSeen.Mark(entry.reusableId))
                    continue;
                candidates.Add(SafePointer<TriggerEntity>(static_cast<TriggerEntity*>(entry.entity)));
            }
        }
    }
    for (SafePointer<TriggerEntity>& candidate : candidates) {
        // Tested only now, since an earlier enter may have destroyed, deactivated or moved this
        // candidate.
        TriggerEntity* trigger = candidate.Get();
        if (!trigger || !trigger->IsEffectivelyActive() || !trigger->IsInside(entity))
            continue;
        // Recorded before the event, so that a handler which stops tracking also gets the exit
        // matching this enter.
        tracker.GetTriggers().Add(SafePointer<TriggerEntity>(trigger));
        TriggerEntity::Enter(trigger, entity);
        if (!alive || entity->GetTriggerTracking() != &tracker)
            return;
    }
}

void Enable()
{
    gTrackingEnabled = true;
}

bool IsEnabled()
{
    return gTrackingEnabled;
}

void Shutdown()
{
    // Trackers outlive the queue. With the flag left set, QueueUpdate would refuse these entities
    // after a later Enable.
    for (SafePointer<Entity>& holder : gPending)
        if (Entity* entity = holder.Get(); entity && entity->GetTriggerTracking())
            entity->GetTriggerTracking()->SetQueued(false);
    gPending.Release();
    gTrackingEnabled = false;
}

int GetPendingCount()
{
    // Counts holders, including those whose entity has been destroyed since it was queued.
    return gPending.Count();
}

float GetRadiusForTrigger(const Entity* entity)
{
    const EntityTriggerTracking* tracker = entity ? entity->GetTriggerTracking() : nullptr;
    return tracker ? tracker->GetRadius() : 0.0f;
}

void SetRadiusForTrigger(Entity* entity, float radius)
{
    if (EntityTriggerTracking* tracker = entity ? entity->GetTriggerTracking() : nullptr)
        tracker->SetRadius(radius);
}

}  // namespace TriggerTracking
