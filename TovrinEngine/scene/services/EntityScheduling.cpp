#include "scene/services/EntityScheduling.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"

#include <cstring>

namespace {

// The scheduler of system-time calls lives as long as the program.
EntityCallScheduler& EngineScheduler()
{
    static EntityCallScheduler scheduler(ENTITYCLOCK_SYSTEM);
    return scheduler;
}

EntityCallScheduler* gGameScheduler = nullptr;
EntityCallScheduler* gGameplayScheduler = nullptr;

constexpr uint32_t kSchedulerChoiceBits = SCRIPTCALL_GAMEPLAYTIME | SCRIPTCALL_SYSTEMTIME;

// The scheduler the flags choose: 4 gameplay, 8 system, 0 or 12 game.
EntityCallScheduler* ChooseScheduler(uint32_t flags)
{
    switch (flags & kSchedulerChoiceBits) {
    case SCRIPTCALL_GAMEPLAYTIME:
        return gGameplayScheduler;
    case SCRIPTCALL_SYSTEMTIME:
        return &EngineScheduler();
    default:
        return gGameScheduler;
    }
}

} // namespace

// --- EntityCallScheduler -------------------------------------------------------------------

EntityCallScheduler::EntityCallScheduler(EntityClockKind clock) : clock_(clock) {}

EntityCallScheduler::~EntityCallScheduler()
{
    Clear();
}

EntityCallScheduler::Call* EntityCallScheduler::MakeCall(Entity* entity, float delay, uint32_t flags)
{
    Call* call = new Call;
    call->entity.Set(entity);
    call->interval = Time::FromSeconds(delay > 0.0f ? double(delay) : 0.0);
    call->due = GetEntityClockTime(clock_) + call->interval;
    call->flags = flags;
    call->sequence = nextSequence_++;
    return call;
}

void EntityCallScheduler::Insert(Call* call)
{
    // After every call due at the same time or earlier: equal times keep
    // their scheduling order.
    int low = 0;
    int high = pending_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (pending_[middle]->due <= call->due)
            low = middle + 1;
        else
            high = middle;
    }
    pending_.Insert(low, call);
}

void EntityCallScheduler::ScheduleScript(Entity* entity, const char* method, float delay, uint32_t flags)
{
    if (!entity || !method)
        return;
    Call* call = MakeCall(entity, delay, flags);
    call->method = method;
    Insert(call);
}

void EntityCallScheduler::ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags)
{
    if (!entity)
        return;
    Call* call = MakeCall(entity, delay, flags);
    call->isCallback = true;
    call->callbackId = callbackId;
    Insert(call);
}

template <class Match>
void EntityCallScheduler::CancelMatching(Match match)
{
    for (int i = pending_.Count() - 1; i >= 0; --i) {
        if (match(*pending_[i])) {
            delete pending_[i];
            pending_.RemoveAt(i);
        }
    }
    // Calls of the running batch are only marked: Update owns them.
    for (Call* call : firing_)
        if (match(*call))
            call->cancelled = true;
}

void EntityCallScheduler::CancelScript(Entity* entity, const char* method)
{
    if (!entity || !method)
        return;
    CancelMatching([entity, method](const Call& call) {
        return !call.isCallback && call.entity.Get() == entity && call.method == method;
    });
}

void EntityCallScheduler::CancelCallback(Entity* entity, uint32_t callbackId)
{
    if (!entity)
        return;
    CancelMatching([entity, callbackId](const Call& call) {
        return call.isCallback && call.entity.Get() == entity && call.callbackId == callbackId;
    });
}

void EntityCallScheduler::Clear()
{
    for (Call* call : pending_)
        delete call;
    pending_.Release();
    for (Call* call : firing_)
        call->cancelled = true;
}

void EntityCallScheduler::Update(Time now)
{
    // A nested Update (from a call) would run the batch twice.
    if (!firing_.IsEmpty())
        return;
    int due = 0;
    while (due < pending_.Count() && pending_[due]->due <= now)
        ++due;
    if (due == 0)
        return;
    for (int i = 0; i < due; ++i)
        firing_.Add(pending_[i]);
    for (int i = due - 1; i >= 0; --i)
        pending_.RemoveAt(i);

    for (int i = 0; i < firing_.Count(); ++i) {
        Call* call = firing_[i];
        Entity* entity = call->entity.Get();
        if (!entity || call->cancelled)
            continue;
        if (call->isCallback)
            entity->OnScheduledCallback(call->callbackId);
        else
            entity->ExecuteScript(call->method.c_str());
    }

    for (int i = 0; i < firing_.Count(); ++i) {
        Call* call = firing_[i];
        const bool repeat = (call->flags & SCRIPTCALL_REPEAT) && !call->cancelled && call->entity.Get();
        if (!repeat) {
            delete call;
            continue;
        }
        // A repeat never falls due again in the Update that ran it.
        call->due = call->due + call->interval;
        if (call->due <= now)
            call->due = now + Time(1);
        call->sequence = nextSequence_++;
        Insert(call);
    }
    firing_.Clear();
}

int EntityCallScheduler::GetPendingCount() const
{
    return pending_.Count();
}

// --- the three schedulers ---------------------------------------------------------------------

EntityCallScheduler& GetEngineEntityScheduler()
{
    return EngineScheduler();
}

void SetGameEntitySchedulers(EntityCallScheduler* game, EntityCallScheduler* gameplay)
{
    gGameScheduler = game;
    gGameplayScheduler = gameplay;
}

EntityCallScheduler* GetGameEntityScheduler()
{
    return gGameScheduler;
}

EntityCallScheduler* GetGameplayEntityScheduler()
{
    return gGameplayScheduler;
}

// --- entity operations -------------------------------------------------------------------------

void ScheduleScriptCall(Entity* entity, const char* method, float delay, uint32_t flags)
{
    EntityCallScheduler* scheduler = ChooseScheduler(flags);
    if (!scheduler) {
        gConsole.PrintErrorf(4, "Cannot schedule script [%s] because the game is not active", method ? method : "");
        return;
    }
    scheduler->ScheduleScript(entity, method, delay, flags & ~kSchedulerChoiceBits);
}

void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags)
{
    EntityCallScheduler* scheduler = ChooseScheduler(flags);
    if (!scheduler) {
        gConsole.PrintErrorf(4, "Cannot schedule callback [%d] because the game is not active", int(callbackId));
        return;
    }
    scheduler->ScheduleCallback(entity, callbackId, delay, flags & ~kSchedulerChoiceBits);
}

void DeleteScriptCalls(Entity* entity, const char* method)
{
    EngineScheduler().CancelScript(entity, method);
    if (gGameScheduler)
        gGameScheduler->CancelScript(entity, method);
    if (gGameplayScheduler)
        gGameplayScheduler->CancelScript(entity, method);
}

void DeleteCallbacks(Entity* entity, uint32_t callbackId)
{
    EngineScheduler().CancelCallback(entity, callbackId);
    if (gGameScheduler)
        gGameScheduler->CancelCallback(entity, callbackId);
    if (gGameplayScheduler)
        gGameplayScheduler->CancelCallback(entity, callbackId);
}
