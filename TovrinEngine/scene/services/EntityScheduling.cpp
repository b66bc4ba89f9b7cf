#include "scene/services/EntityScheduling.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"

#include <cstring>

namespace {

// The scheduler of system-time calls lives as long as the program.
ScriptScheduler& EngineScheduler()
{
    static ScriptScheduler scheduler(ENTITYCLOCK_SYSTEM);
    return scheduler;
}

ScriptScheduler* gGameScheduler = nullptr;
ScriptScheduler* gGameplayScheduler = nullptr;

constexpr uint32_t kSchedulerChoiceBits = SCRIPTCALL_GAMEPLAYTIME | SCRIPTCALL_SYSTEMTIME;

// The scheduler the flags choose: 4 gameplay, 8 system, 0 or 12 game.
ScriptScheduler* ChooseScheduler(uint32_t flags)
{
    switch (flags & kSchedulerChoiceBits) {
    case SCRIPTCALL_GAMEPLAYTIME: return gGameplayScheduler;
    case SCRIPTCALL_SYSTEMTIME: return &EngineScheduler();
    default: return gGameScheduler;
    }
}

}  // namespace

// --- ScriptScheduler -------------------------------------------------------------------

ScriptScheduler::ScriptScheduler(EntityClockKind clock) : clock_(clock)
{
}

ScriptScheduler::~ScriptScheduler()
{
    Clear();
}

ScriptScheduler::Call* ScriptScheduler::MakeCall(Entity* entity, float delay, uint32_t flags)
{
    Call* call = new Call;
    call->entity.Set(entity);
    call->interval = Time::FromSeconds(delay > 0.0f ? double(delay) : 0.0);
    call->due = GetEntityClockTime(clock_) + call->interval;
    call->flags = flags;
    call->sequence = nextSequence_++;
    return call;
}

void ScriptScheduler::Insert(Call* call)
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

void ScriptScheduler::ScheduleScript(Entity* entity, const char* text, float delay, uint32_t flags)
{
    if (!text || !*text)
        return;
    if (!entity && (flags & SCRIPTCALL_REPEAT)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Only entity based scripts are allowed to repeat - ignoring");
        flags &= ~uint32_t(SCRIPTCALL_REPEAT);
    }
    Call* call = MakeCall(entity, delay, flags);
    call->entityBased = entity != nullptr;
    call->text = text;
    Insert(call);
}

void ScriptScheduler::ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags)
{
    if (!entity)
        return;
    Call* call = MakeCall(entity, delay, flags);
    call->isCallback = true;
    call->callbackId = callbackId;
    Insert(call);
}

template <class Match>
void ScriptScheduler::CancelMatching(Match match)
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

void ScriptScheduler::CancelScript(Entity* entity, const char* text)
{
    CancelMatching([entity, text](const Call& call) {
        if (call.isCallback || call.entityBased != (entity != nullptr))
            return false;
        if (entity && call.entity.Get() != entity)
            return false;
        return !text || call.text == text;
    });
}

void ScriptScheduler::CancelCallback(Entity* entity, uint32_t callbackId)
{
    if (!entity)
        return;
    CancelMatching([entity, callbackId](const Call& call) {
        return call.isCallback && call.entity.Get() == entity && call.callbackId == callbackId;
    });
}

void ScriptScheduler::Clear()
{
    for (Call* call : pending_)
        delete call;
    pending_.Release();
    for (Call* call : firing_)
        call->cancelled = true;
}

void ScriptScheduler::Update(Time now)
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
        if (call->cancelled)
            continue;
        Entity* entity = call->entity.Get();
        if (call->isCallback) {
            if (entity)
                entity->OnScheduledCallback(call->callbackId);
            continue;
        }
        EntityScriptHooks* scripts = gEntityManager.GetScriptHooks();
        if (!scripts)
            continue;
        if (!call->entityBased)
            scripts->ExecuteString(call->text.c_str());
        else if (entity)
            scripts->RunScheduledScript(entity, call->text.c_str());
    }

    for (int i = 0; i < firing_.Count(); ++i) {
        Call* call = firing_[i];
        const bool repeat = (call->flags & SCRIPTCALL_REPEAT) && !call->cancelled && call->entity.Get();
        if (!repeat) {
            delete call;
            continue;
        }
        // Batches are taken when an Update starts: a repeat due at now waits
        // for the next one.
        call->due = now + call->interval;
        call->sequence = nextSequence_++;
        Insert(call);
    }
    firing_.Clear();
}

int ScriptScheduler::GetPendingCount() const
{
    return pending_.Count();
}

// --- the three schedulers ---------------------------------------------------------------------

ScriptScheduler& GetEngineEntityScheduler()
{
    return EngineScheduler();
}

void SetGameEntitySchedulers(ScriptScheduler* game, ScriptScheduler* gameplay)
{
    gGameScheduler = game;
    gGameplayScheduler = gameplay;
}

ScriptScheduler* GetGameEntityScheduler()
{
    return gGameScheduler;
}

ScriptScheduler* GetGameplayEntityScheduler()
{
    return gGameplayScheduler;
}

// --- entity operations -------------------------------------------------------------------------

void ScheduleScriptCall(Entity* entity, const char* text, float delay, uint32_t flags)
{
    if (!entity)
        return;
    ScriptScheduler* scheduler = ChooseScheduler(flags);
    if (!scheduler) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot schedule script [%s] because the game is not active",
                             text ? text : "");
        return;
    }
    scheduler->ScheduleScript(entity, text, delay, flags & ~kSchedulerChoiceBits);
}

void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags)
{
    ScriptScheduler* scheduler = ChooseScheduler(flags);
    if (!scheduler) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot schedule callback [%d] because the game is not active",
                             int(callbackId));
        return;
    }
    scheduler->ScheduleCallback(entity, callbackId, delay, flags & ~kSchedulerChoiceBits);
}

void DeleteScriptCalls(Entity* entity, const char* text)
{
    if (!entity)
        return;
    EngineScheduler().CancelScript(entity, text);
    if (gGameScheduler)
        gGameScheduler->CancelScript(entity, text);
    if (gGameplayScheduler)
        gGameplayScheduler->CancelScript(entity, text);
}

void DeleteCallbacks(Entity* entity, uint32_t callbackId)
{
    EngineScheduler().CancelCallback(entity, callbackId);
    if (gGameScheduler)
        gGameScheduler->CancelCallback(entity, callbackId);
    if (gGameplayScheduler)
        gGameplayScheduler->CancelCallback(entity, callbackId);
}

void ScheduleGlobalScriptCall(const char* text, float delay, uint32_t flags)
{
    if (ScriptScheduler* scheduler = ChooseScheduler(flags))
        scheduler->ScheduleScript(nullptr, text, delay, flags & ~kSchedulerChoiceBits);
}

void DeleteGlobalScriptCalls(const char* text)
{
    if (!text)
        return;
    EngineScheduler().CancelScript(nullptr, text);
    if (gGameScheduler)
        gGameScheduler->CancelScript(nullptr, text);
}
