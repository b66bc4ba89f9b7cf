/*
 * Holds weak lists of entities for ticking, animation and replication, and a time-ordered queue of
 * multiplayer events about entities. Install registers the object as hooks, clock source and owner
 * of the schedulers for the entity code; Uninstall undoes this. The list passes walk up to the
 * count they found at the start, skip emptied slots and compact afterwards, so entities can leave
 * or join during a pass. ServiceMultiplayer drives the network side: it sends changes and stamps
 * pending events with the clock, and ProcessMultiplayerEntityEvents applies those that are due.
 */
#include "Engine/loop/GameUpdateLists.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/GameDelegate.h"
#include "Engine/loop/GameTimer.h"
#include "core/profiler/ProfilerService.h"
#include "net/MultiplayerService.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/services/EntityBlender.h"

namespace {

constexpr int kReceiveListCounter = PROFILER_MPPROPSENTITYTICKNUM;
constexpr int kSendListCounter = PROFILER_MPPROPSENTITYTICKSRVNUM;
constexpr int kMultiplayerSample = PROFILER_NETTICK_MAIN;

}  // namespace

// --- WeakEntityList ---------------------------------------------------------------------------

WeakEntityList::~WeakEntityList()
{
    Clear();
}

bool WeakEntityList::Add(Entity* entity, bool unique)
{
    if (!entity)
        return false;
    if (unique && Contains(entity))
        return false;
    // Holders are allocated one by one, so compacting moves only pointers; the list owns each
    // holder until Compact or Clear deletes it.
    holders_.Add(new SafePointer<Entity>(entity));
    return true;
}

// Empties the matching holders but keeps their slots, so a pass that is walking the list by index
// neither skips nor repeats an entity. Compact reclaims the slots; until then At gives null for
// them.
void WeakEntityList::Remove(Entity* entity)
{
    if (!entity)
        return;
    for (SafePointer<Entity>* holder : holders_)
        if (holder->Get() == entity)
            holder->Set(nullptr);
}

bool WeakEntityList::Contains(const Entity* entity) const
{
    for (const SafePointer<Entity>* holder : holders_)
        if (holder->Get() == entity)
            return true;
    return false;
}

Entity* WeakEntityList::At(int index) const
{
    return holders_[index]->Get();
}

// Slides live holders down in order: A, empty, C becomes A, C with kept at 2. Writing at kept
// never overtakes reading at i, so nothing unread is overwritten.
void WeakEntityList::Compact()
{
    int kept = 0;
    for (int i = 0; i < holders_.Count(); ++i) {
        SafePointer<Entity>* holder = holders_[i];
        if (holder->Get())
            holders_[kept++] = holder;
        else
            delete holder;
    }
    holders_.Resize(kept);
}

void WeakEntityList::Clear()
{
    for (SafePointer<Entity>* holder : holders_)
        delete holder;
    holders_.Release();
}

// --- set-up ----------------------------------------------------------------------------------------

GameUpdateLists::GameUpdateLists() = default;

GameUpdateLists::~GameUpdateLists()
{
    Uninstall();
}

void GameUpdateLists::Install(GameDelegate* delegate, const uint32_t* frameCounter, GameTimer* game,
                              GameTimer* gameplay, GameTimer* smoothGame, GameTimer* smoothGameplay)
{
    delegate_ = delegate;
    frameCounter_ = frameCounter;
    clocks_[ENTITYCLOCK_GAME] = game;
    clocks_[ENTITYCLOCK_GAMEPLAY] = gameplay;
    clocks_[ENTITYCLOCK_SMOOTHGAME] = smoothGame;
    clocks_[ENTITYCLOCK_SMOOTHGAMEPLAY] = smoothGameplay;
    // A second Install without Uninstall keeps the schedulers and replaces only the delegate,
    // frame counter and clocks.
    if (!gameScheduler_)
        gameScheduler_ = new ScriptScheduler(ENTITYCLOCK_GAME);
    if (!gameplayScheduler_)
        gameplayScheduler_ = new ScriptScheduler(ENTITYCLOCK_GAMEPLAY);
    gEntityManager.SetGameHooks(this);
    SetEntityTickHooks(this);
    SetEntityClockSource(this);
    SetGameEntitySchedulers(gameScheduler_, gameplayScheduler_);
    installed_ = true;
}

void GameUpdateLists::Uninstall()
{
    ClearLists();
    ClearMultiplayerEntityEvents();
    if (installed_) {
        // Each registration is withdrawn only if it still points here, so another instance
        // installed since keeps its own.
        if (gEntityManager.GetGameHooks() == this)
            gEntityManager.SetGameHooks(nullptr);
        if (GetEntityTickHooks() == this)
            SetEntityTickHooks(nullptr);
        if (GetEntityClockSource() == this)
            SetEntityClockSource(nullptr);
        if (GetGameEntityScheduler() == gameScheduler_)
            SetGameEntitySchedulers(nullptr, nullptr);
        installed_ = false;
    }
    delete gameScheduler_;
    gameScheduler_ = nullptr;
    delete gameplayScheduler_;
    gameplayScheduler_ = nullptr;
    delegate_ = nullptr;
    frameCounter_ = nullptr;
    for (GameTimer*& clock : clocks_)
        clock = nullptr;
}

// --- hooks ----------------------------------------------------------------------------------------------

void GameUpdateLists::OnEntityInitialized(Entity* entity)
{
    if (delegate_)
        delegate_->OnEntityInitialized(entity);
}

bool GameUpdateLists::UsesScripting()
{
    return delegate_ && delegate_->UsesScripting();
}

Time GameUpdateLists::GetClockTime(EntityClockKind kind)
{
    if (kind == ENTITYCLOCK_SYSTEM)
        return gEngineTimer.GetTime();
    // The cast turns a negative kind into a large number, so one comparison covers both ends of
    // the array. A clock that is not set reads as time 0.
    const GameTimer* clock = uint32_t(kind) < 4 ? clocks_[kind] : nullptr;
    return clock ? clock->GetTime() : Time(0);
}

void GameUpdateLists::CallScriptEvent(Entity* entity, const char* method)
{
    if (EntityScriptHooks* scripts = gEntityManager.GetScriptHooks())
        scripts->CallMethod(entity, method);
}

// --- passes ------------------------------------------------------------------------------------------------

void GameUpdateLists::RunTickList()
{
    // Entities that enable their tick during the pass wait for the next one.
    const int count = tickList_.Count();
    for (int i = 0; i < count; ++i)
        if (Entity* entity = tickList_.At(i))
            CallScriptEvent(entity, "OnTick");
    tickList_.Compact();
}

void GameUpdateLists::RunSmoothTickList()
{
    const int count = tickList_.Count();
    for (int i = 0; i < count; ++i)
        if (Entity* entity = tickList_.At(i))
            CallScriptEvent(entity, "OnSmoothTick");
    tickList_.Compact();
}

void GameUpdateLists::RunStepAnimationList()
{
    const int count = stepAnimationList_.Count();
    for (int i = 0; i < count; ++i)
        if (Entity* entity = stepAnimationList_.At(i))
            if (animation_)
                animation_->UpdateStepAnimation(entity);
    stepAnimationList_.Compact();
}

void GameUpdateLists::RunFrameAnimationList()
{
    const int count = frameAnimationList_.Count();
    for (int i = 0; i < count; ++i)
        if (Entity* entity = frameAnimationList_.At(i))
            if (animation_)
                animation_->UpdateFrameAnimation(entity);
    frameAnimationList_.Compact();
}

void GameUpdateLists::UpdateGameScheduler()
{
    if (gameScheduler_)
        gameScheduler_->Update(GetClockTime(ENTITYCLOCK_GAME));
}

void GameUpdateLists::UpdateGameplayScheduler()
{
    if (gameplayScheduler_)
        gameplayScheduler_->Update(GetClockTime(ENTITYCLOCK_GAMEPLAY));
}

void GameUpdateLists::RunEntityServices()
{
    EntityBlender::UpdateBlenders();
}

void GameUpdateLists::RunReplicationReceiveList()
{
    gSubsystems.profiler->SetCounter(kReceiveListCounter, float(receiveList_.Count()));
    const uint64_t receiveTime = gSubsystems.multiplayer->GetFrameClock();
    const int count = receiveList_.Count();
    for (int i = 0; i < count; ++i) {
        Entity* entity = receiveList_.At(i);
        if (!entity)
            continue;
        // Without a replication_ object keep is false, so the whole list drains in one pass. A
        // true answer keeps the entity for the next pass.
        const bool keep = replication_ && replication_->UpdateFromReplication(entity, receiveTime);
        if (!keep)
            receiveList_.Remove(entity);
    }
    receiveList_.Compact();
}

void GameUpdateLists::RunSendList(uint64_t now, uint64_t previous)
{
    gSubsystems.profiler->SetCounter(kSendListCounter, float(sendList_.Count()));
    // The pass empties the list; entities queued during it wait for the next.
    const int count = sendList_.Count();
    for (int i = 0; i < count; ++i) {
        Entity* entity = sendList_.At(i);
        if (!entity)
            continue;
        // Removed before the flush, so if the entity is queued again meanwhile, the unique check
        // finds no old entry and the new one lands past count, for the next pass.
        sendList_.Remove(entity);
        if (replication_ && replication_->HasPendingReplicationChanges(entity))
            replication_->FlushReplicationChanges(entity, now, previous);
        // Passing false puts it only on the receive list, so the entity does not go straight back
        // to the send list.
        QueueEntityForReplication(entity, false);
    }
    sendList_.Compact();
}

// --- lists -----------------------------------------------------------------------------------------------------

Entity* GameUpdateLists::QueueEntityForReplication(Entity* entity, bool send)
{
    if (!entity)
        return nullptr;
    receiveList_.Add(entity, true);
    if (send && HasAuthorityOrNoEngine())
        sendList_.Add(entity, true);
    return entity;
}

void GameUpdateLists::AddToFrameAnimationList(Entity* entity)
{
    frameAnimationList_.Add(entity, true);
}

void GameUpdateLists::RemoveFromFrameAnimationList(Entity* entity)
{
    frameAnimationList_.Remove(entity);
}

void GameUpdateLists::ClearLists()
{
    tickList_.Clear();
    stepAnimationList_.Clear();
    frameAnimationList_.Clear();
    receiveList_.Clear();
    sendList_.Clear();
}

// --- multiplayer entity events -------------------------------------------------------------------------

bool GameUpdateLists::HasAuthorityOrNoEngine() const
{
    const MultiplayerService& multiplayer = *gSubsystems.multiplayer;
    return !multiplayer.HasEngine() || multiplayer.HasAuthority();
}

// Events wait here without a time; FlushMultiplayerEntityEvents gives them one. The entity is held
// weakly, so an event whose entity dies while waiting is dropped there.
void GameUpdateLists::QueueMultiplayerEntityEvent(uint32_t kind, Entity* entity)
{
    if (!entity)
        return;
    MultiplayerEntityEvent* event = new MultiplayerEntityEvent;
    event->kind = kind;
    event->entity.Set(entity);
    pendingEvents_.Add(event);
}

void GameUpdateLists::FlushMultiplayerEntityEvents(uint64_t time)
{
    // Inserting may not queue more (it only changes ids), but take the list
    // first all the same: the pending list is empty afterwards.
    DynArray<MultiplayerEntityEvent*> pending(std::move(pendingEvents_));
    for (MultiplayerEntityEvent* event : pending) {
        if (Entity* entity = event->entity.Get())
            InsertMultiplayerEntityEvent(time, event->kind, entity);
        delete event;
    }
}

void GameUpdateLists::InsertMultiplayerEntityEvent(uint64_t time, uint32_t kind, Entity* entity)
{
    if (!entity)
        return;
    // After every event of equal or earlier time: equal times keep their
    // insertion order.
    int low = 0;
    int high = timedEvents_.Count();
    // With times 10, 20, 20, 30 and a new 20: middle 2 moves low to 3, middle 3 moves high to 3,
    // and the event goes in at 3, after both equal ones.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (timedEvents_[middle]->time <= time)
            low = middle + 1;
        else
            high = middle;
    }
    MultiplayerEntityEvent* event = new MultiplayerEntityEvent;
    event->time = time;
    event->kind = kind;
    event->entity.Set(entity);
    timedEvents_.Insert(low, event);
    // The id is cleared as soon as the event is inserted, not when it is processed.
    if (kind == MPENTITYEVENT_DESTROYED || kind == MPENTITYEVENT_TORNOFF)
        entity->SetMultiplayerId(NULL_ENTITY_MULTIPLAYER_ID);
}

void GameUpdateLists::ClearMultiplayerEntityEvents()
{
    for (MultiplayerEntityEvent* event : pendingEvents_)
        delete event;
    pendingEvents_.Release();
    // ProcessMultiplayerEntityEvents is further up the call stack, holding an index and an event
    // pointer. Marking the events keeps both valid, and its final loop deletes them.
    if (walkingEvents_) {
        for (MultiplayerEntityEvent* event : timedEvents_)
            event->removed = true;
        return;
    }
    for (MultiplayerEntityEvent* event : timedEvents_)
        delete event;
    timedEvents_.Release();
}

void GameUpdateLists::TearOff(Entity* entity)
{
    // Children first, last child first.
    for (int i = entity->GetChildrenCount() - 1; i >= 0; --i) {
        Entity* child = entity->GetChild(i);
        if (child && child->IsMultiplayerEntity())
            TearOff(child);
    }
    // Drops other queued tear-offs of this entity, such as one queued for a child already torn off
    // with its parent. They are only marked, because this can run inside the walk.
    for (MultiplayerEntityEvent* event : timedEvents_)
        if (event->kind == MPENTITYEVENT_TORNOFF && event->entity.Get() == entity)
            event->removed = true;
    entity->SetMultiplayerRole(ENTITYROLE_LOCAL);
}

void GameUpdateLists::ProcessMultiplayerEntityEvents(bool all)
{
    // A call made from within the walk returns at once; the outer walk goes on alone.
    if (walkingEvents_)
        return;
    // Time 0 sorts the pending events ahead of those with a later time, and with all set they are
    // walked in this same call.
    if (all && HasAuthorityOrNoEngine())
        FlushMultiplayerEntityEvents(0);
    const MultiplayerService& multiplayer = *gSubsystems.multiplayer;
    const uint64_t now = multiplayer.GetFrameClock();
    const bool authority = HasAuthorityOrNoEngine();

    walkingEvents_ = true;
    int walked = 0;
    for (; walked < timedEvents_.Count(); ++walked) {
        MultiplayerEntityEvent* event = timedEvents_[walked];
        // The list is in time order, so the first event that is not yet due ends the walk.
        if (!all && event->time > now)
            break;
        Entity* entity = event->entity.Get();
        if (event->removed || !entity || !entity->IsMultiplayerEntity())
            continue;
        // Flushing or updating can destroy the entity, so the raw pointer is used again only while
        // this weak one is still set.
        SafePointer<Entity> alive(entity);
        if (replication_) {
            if (authority)
                replication_->FlushReplicationChanges(entity, now, now - kReplicationWindowMicroseconds);
            if (alive)
                replication_->UpdateFromReplication(entity, event->time);
        }
        if (!alive)
            continue;
        switch (event->kind) {
        case MPENTITYEVENT_CREATED:
            entity->ClearFlag(ENTITYFLAG_PENDINGREPLICATION, false);
            gEntityManager.NetInit(entity);
            break;
        case MPENTITYEVENT_DESTROYED: entity->Destroy(); break;
        case MPENTITYEVENT_TORNOFF: TearOff(entity); break;
        default: break;
        }
    }
    walkingEvents_ = false;

    // The walked events go, live and dead alike; so do later ones a tear-off dropped.
    int kept = 0;
    for (int i = 0; i < timedEvents_.Count(); ++i) {
        MultiplayerEntityEvent* event = timedEvents_[i];
        // walked is the index of the first event not reached, so everything below it goes,
        // including events skipped as dead.
        if (i < walked || event->removed)
            delete event;
        else
            timedEvents_[kept++] = event;
    }
    timedEvents_.Resize(kept);
}

void GameUpdateLists::ServiceMultiplayer(int steps, float remainder, uint64_t& consumed)
{
    MultiplayerService& multiplayer = *gSubsystems.multiplayer;
    const uint64_t clock = multiplayer.GetFrameClock();
    uint64_t taken = 0;
    // Skipped if the clock is behind consumed, since the unsigned subtraction would wrap.
    if (steps > 0 && clock >= consumed) {
        const uint64_t available = (clock - consumed) / kNetworkStepMicroseconds;
        // Takes the smaller count: with steps at 2 and five whole network steps due, taken is 2
        // and consumed moves on by two steps, leaving three.
        taken = uint64_t(steps) < available ? uint64_t(steps) : available;
        consumed += taken * kNetworkStepMicroseconds;
        // Far behind: catch up with every whole step at once.
        if (clock - consumed >= kCatchUpMicroseconds) {
            // In that example, if the three left reach kCatchUpMicroseconds, rest is 3, taken
            // becomes 5, and only part of a step stays unconsumed.
            const uint64_t rest = (clock - consumed) / kNetworkStepMicroseconds;
            taken += rest;
            consumed += rest * kNetworkStepMicroseconds;
        }
    }
    if (taken > 0) {
        if (multiplayer.HasEngine()) {
            gSubsystems.profiler->BeginSample(kMultiplayerSample);
            // Runs once however many steps were taken; taken only decides whether there is work.
            multiplayer.StepUpdate(remainder);
            gSubsystems.profiler->EndSample(kMultiplayerSample);
        }
        if (HasAuthorityOrNoEngine()) {
            RunSendList(clock, lastNetworkTimeReported_);
            FlushMultiplayerEntityEvents(clock);
        }
        // Becomes the previous time handed to the next RunSendList, so it is set after the call
        // above.
        lastNetworkTimeReported_ = clock;
    }
    // Messages are processed on each call, even when no network step was due.
    if (multiplayer.HasEngine()) {
        gSubsystems.profiler->BeginSample(kMultiplayerSample);
        multiplayer.ProcessReceivedMessages();
        gSubsystems.profiler->EndSample(kMultiplayerSample);
    }
}
