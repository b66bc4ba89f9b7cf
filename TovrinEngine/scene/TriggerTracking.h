#pragma once
// Trigger tracking: which active triggers contain each tracked entity.
//
// An entity whose template "Activates triggers" gets a tracker when it is
// initialised in the running game and is queued for an update; every move of
// the entity, or of a trigger around it, queues it again. Once per logic step
// (after OnAfterTick) ProcessPending updates each queued entity: first every
// trigger of its tracker that no longer contains it reports its exit, then
// every active trigger found in the sector cells of its world box that now
// contains it reports its enter. Exits are therefore always reported before
// enters within one update.
//
// Tracking is switched on by the Game's initialisation (the post-load pass)
// and off by its close (Shutdown); queued updates are dropped while it is off.
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"

#include <cstdint>

class Entity;
class TriggerEntity;

// The tracker of one entity (Entity::GetTriggerTracking).
class EntityTriggerTracking {
public:
    explicit EntityTriggerTracking(Entity* owner) : owner_(owner) {}

    Entity* GetOwner() const { return owner_; }
    // For the mode "Position with radius".
    float GetRadius() const { return radius_; }
    void SetRadius(float radius) { radius_ = radius; }
    // The triggers that currently contain the owner.
    DynArray<SafePointer<TriggerEntity>>& GetTriggers() { return triggers_; }
    const DynArray<SafePointer<TriggerEntity>>& GetTriggers() const { return triggers_; }
    bool IsQueued() const { return queued_; }
    void SetQueued(bool queued) { queued_ = queued; }
    // Drops every reference to the trigger, keeping the order of the others.
    void Forget(const TriggerEntity* trigger);

private:
    Entity* owner_;
    float radius_ = 0.0f;
    DynArray<SafePointer<TriggerEntity>> triggers_;
    bool queued_ = false;
};

namespace TriggerTracking {

// Creates the entity's tracker (once) and queues the entity.
void StartTracking(Entity* entity);
// Exits every live active trigger of the tracker, then deletes the tracker.
void StopTracking(Entity* entity);
// Queues the entity once while tracking is on.
void QueueUpdate(Entity* entity);
// Updates every queued entity that still exists, then empties the queue.
void ProcessPending();
// One entity's update (exits, then enters).
void Update(EntityTriggerTracking& tracker);
// Tracking on (the Game's initialisation) or off.
void Enable();
bool IsEnabled();
// Drops the queue and switches tracking off (the Game's close).
void Shutdown();
int GetPendingCount();

// Entity.GetRadiusForTrigger / SetRadiusForTrigger: 0 and ignored without a tracker.
float GetRadiusForTrigger(const Entity* entity);
void SetRadiusForTrigger(Entity* entity, float radius);

}  // namespace TriggerTracking
