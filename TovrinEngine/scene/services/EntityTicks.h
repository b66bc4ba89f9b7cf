#pragma once
// Tick callbacks: an entity subscribes to the Game's tick list and receives
// its script events "OnTick" at every logic step and "OnSmoothTick" once per
// frame in fixed-step mode (both without arguments). The list holds weak
// references, each entity at most once; the Game installs the list's hooks
// while it runs. Without a Game the calls do nothing.
//
// Application thread only.

class Entity;

class EntityTickHooks {
public:
    virtual ~EntityTickHooks() = default;
    // Adds the entity unless it is listed already.
    virtual void AddToTickList(Entity* entity) = 0;
    // Nulls the entity's entry; the entry goes at the list's next compaction.
    virtual void RemoveFromTickList(Entity* entity) = 0;
};

void SetEntityTickHooks(EntityTickHooks* hooks);
EntityTickHooks* GetEntityTickHooks();

// Script methods of Entity. Null entities are ignored.
void EnableTickCallback(Entity* entity);
void DisableTickCallback(Entity* entity);
