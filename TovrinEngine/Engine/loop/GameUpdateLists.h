#pragma once
// GameUpdateLists: the Game's lists of entities that want a call at a fixed
// point of the frame, and the multiplayer entity events that must take
// effect at a given network time.
//
//   tick list              "OnTick" every logic step, "OnSmoothTick" once per
//                          frame in fixed-step mode (script events)
//   step animation list    procedural animation, every logic step
//   frame animation list   replicated animation, once per frame
//   replication receive    UpdateFromReplication once per frame; an entity
//                          that answers false leaves
//   replication send       FlushReplicationChanges inside the multiplayer
//                          service; the list is emptied by the pass
//
// Every list holds weak references: an entity that dies while listed leaves
// a null entry instead of a dangling pointer, and an entry removed during a
// pass is only nulled. Each pass compacts its list afterwards (live entries
// keep their order). Multiplayer events wait in arrival order until they are
// given a time, then in time order (equal times in insertion order). In
// single-player play nothing creates multiplayer entities, so the
// replication lists and the events stay empty.
//
// The object also answers what entities ask of the Game (EntityGameHooks,
// EntityTickHooks, the clocks) and owns the Game's two entity schedulers;
// Install / Uninstall hand all of that to the scene library.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "scene/EntityServices.h"
#include "scene/EntityTypes.h"
#include "scene/services/EntityClocks.h"
#include "scene/services/EntityScheduling.h"
#include "scene/services/EntityTicks.h"

#include <cstdint>

class Entity;
class GameDelegate;
class GameTimer;

// A list of weak entity references with deferred removal.
class WeakEntityList {
public:
    WeakEntityList() = default;
    ~WeakEntityList();
    WeakEntityList(const WeakEntityList&) = delete;
    WeakEntityList& operator=(const WeakEntityList&) = delete;

    // Appends; with unique, nothing when the entity is listed already (false).
    bool Add(Entity* entity, bool unique);
    // Nulls every entry of the entity.
    void Remove(Entity* entity);
    bool Contains(const Entity* entity) const;
    // Drops the null entries, keeping the order of the others.
    void Compact();
    void Clear();
    // Entries, null ones included.
    int Count() const { return holders_.Count(); }
    Entity* At(int index) const;

private:
    DynArray<SafePointer<Entity>*> holders_;
};

// What the multiplayer layer does for the replication passes and events.
class EntityReplicationUpdater {
public:
    virtual ~EntityReplicationUpdater() = default;
    // False when the entity no longer needs updates.
    virtual bool UpdateFromReplication(Entity* entity, uint64_t time) = 0;
    virtual void FlushReplicationChanges(Entity* entity, uint64_t time, uint64_t earlierTime) = 0;
    virtual bool HasPendingReplicationChanges(Entity* entity) = 0;
};

// What the mesh animation does for the two animation lists.
class EntityAnimationUpdater {
public:
    virtual ~EntityAnimationUpdater() = default;
    virtual void UpdateStepAnimation(Entity* entity) = 0;
    virtual void UpdateFrameAnimation(Entity* entity) = 0;
};

struct MultiplayerEntityEvent {
    uint64_t time = 0;  // network clock, microseconds
    uint32_t kind = MPENTITYEVENT_CREATED;
    SafePointer<Entity> entity;
    bool removed = false;  // dropped while a walk runs; erased after it
};

class GameUpdateLists : public EntityGameHooks, public EntityTickHooks, public EntityClockSource {
public:
    // Network step of the multiplayer service (1/15 s in microseconds).
    static constexpr uint64_t kNetworkStepMicroseconds = 66666;
    // Lag after which every whole step is consumed at once (three steps).
    static constexpr uint64_t kCatchUpMicroseconds = 199998;
    // The replication window of a processed event.
    static constexpr uint64_t kReplicationWindowMicroseconds = 200000;

    GameUpdateLists();
    ~GameUpdateLists() override;
    GameUpdateLists(const GameUpdateLists&) = delete;
    GameUpdateLists& operator=(const GameUpdateLists&) = delete;

    // --- set-up (Game::Init / Game::Close) ------------------------------------------------
    // The delegate, the frame counter and the four game clocks; creates the
    // game and gameplay schedulers and installs the hooks, the clocks and the
    // schedulers in the scene library.
    void Install(GameDelegate* delegate, const uint32_t* frameCounter, GameTimer* game, GameTimer* gameplay,
                 GameTimer* smoothGame, GameTimer* smoothGameplay);
    // Empties every list and event queue, removes what Install installed and
    // deletes the schedulers.
    void Uninstall();
    void SetReplicationUpdater(EntityReplicationUpdater* updater) { replication_ = updater; }
    void SetAnimationUpdater(EntityAnimationUpdater* updater) { animation_ = updater; }

    // --- per-step and per-frame passes ------------------------------------------------------
    void RunTickList();        // "OnTick" for each live entry
    void RunSmoothTickList();  // "OnSmoothTick" for each live entry
    void RunStepAnimationList();
    void RunFrameAnimationList();
    // The game and gameplay schedulers with their clocks.
    void UpdateGameScheduler();
    void UpdateGameplayScheduler();
    // The entity per-step services (the colour blenders).
    void RunEntityServices();
    // Replication receive list at the network receive time.
    void RunReplicationReceiveList();

    // --- lists ---------------------------------------------------------------------------
    // Receive list once; with send also the send list once, unless a
    // multiplayer engine without authority runs. Answers the entity.
    Entity* QueueEntityForReplication(Entity* entity, bool send);
    void AddToFrameAnimationList(Entity* entity);
    void RemoveFromFrameAnimationList(Entity* entity);
    // Empties every list (Game::Close).
    void ClearLists();

    // --- multiplayer entity events ----------------------------------------------------------
    // Appends to the pending events (time not yet known).
    void QueueMultiplayerEntityEvent(uint32_t kind, Entity* entity) override;
    // Every pending event into the time order with this time.
    void FlushMultiplayerEntityEvents(uint64_t time);
    // After every event of equal or earlier time. Destroyed and torn-off
    // entities lose their multiplayer id at once.
    void InsertMultiplayerEntityEvent(uint64_t time, uint32_t kind, Entity* entity);
    void ClearMultiplayerEntityEvents();
    // The events due now (all: every event, the pending ones first flushed
    // with time 0 when this side has authority).
    void ProcessMultiplayerEntityEvents(bool all);
    // End of the frame step: consumes up to steps network steps of the
    // network clock (all whole steps when three or more are left behind),
    // runs the multiplayer engine and the send pass, flushes the pending
    // events. consumed: the Game's network time consumed (microseconds).
    void ServiceMultiplayer(int steps, float remainder, uint64_t& consumed);

    // --- queries (tests, profiler) -------------------------------------------------------------
    const WeakEntityList& GetTickList() const { return tickList_; }
    const WeakEntityList& GetStepAnimationList() const { return stepAnimationList_; }
    const WeakEntityList& GetFrameAnimationList() const { return frameAnimationList_; }
    const WeakEntityList& GetReceiveList() const { return receiveList_; }
    const WeakEntityList& GetSendList() const { return sendList_; }
    int GetPendingEventCount() const { return pendingEvents_.Count(); }
    int GetTimedEventCount() const { return timedEvents_.Count(); }
    const MultiplayerEntityEvent& GetTimedEvent(int index) const { return *timedEvents_[index]; }
    ScriptScheduler* GetGameScheduler() const { return gameScheduler_; }
    ScriptScheduler* GetGameplayScheduler() const { return gameplayScheduler_; }

    // --- EntityGameHooks, EntityTickHooks, EntityClockSource ---------------------------------
    uint32_t GetFrameCounter() override { return frameCounter_ ? *frameCounter_ : 0; }
    void AddToStepAnimationList(Entity* entity) override { stepAnimationList_.Add(entity, true); }
    void RemoveFromStepAnimationList(Entity* entity) override { stepAnimationList_.Remove(entity); }
    void OnEntityInitialized(Entity* entity) override;
    bool UsesScripting() override;
    void AddToTickList(Entity* entity) override { tickList_.Add(entity, true); }
    void RemoveFromTickList(Entity* entity) override { tickList_.Remove(entity); }
    Time GetClockTime(EntityClockKind kind) override;

private:
    // Calls the entity's script event (no arguments).
    void CallScriptEvent(Entity* entity, const char* method);
    void RunSendList(uint64_t now, uint64_t previous);
    void TearOff(Entity* entity);
    bool HasAuthorityOrNoEngine() const;

    WeakEntityList tickList_;
    WeakEntityList stepAnimationList_;
    WeakEntityList frameAnimationList_;
    WeakEntityList receiveList_;
    WeakEntityList sendList_;
    DynArray<MultiplayerEntityEvent*> pendingEvents_;
    DynArray<MultiplayerEntityEvent*> timedEvents_;
    bool walkingEvents_ = false;

    uint64_t lastNetworkTimeReported_ = 0;

    GameDelegate* delegate_ = nullptr;
    const uint32_t* frameCounter_ = nullptr;
    GameTimer* clocks_[4] = {};
    ScriptScheduler* gameScheduler_ = nullptr;
    ScriptScheduler* gameplayScheduler_ = nullptr;
    EntityReplicationUpdater* replication_ = nullptr;
    EntityAnimationUpdater* animation_ = nullptr;
    bool installed_ = false;
};
