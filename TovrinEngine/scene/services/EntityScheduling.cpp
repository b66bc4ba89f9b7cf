#include "scene/services/EntityScheduling.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"

#include <algorithm>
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

namespace {

// The heap's order: true when a comes due after b (later time, or the same
// time and scheduled later), so that the heap's top is the earliest call. A
// function object, not a function pointer, so that the heap's steps inline it.
struct ComesAfter {
    template <class PendingT>
    bool operator()(const PendingT& a, const PendingT& b) const
    {
        return a.due != b.due ? b.due < a.due : b.sequence < a.sequence;
    }
};

}  // namespace

ScriptScheduler::ScriptScheduler(EntityClockKind clock) : clock_(clock)
{
}

ScriptScheduler::~ScriptScheduler()
{
    Clear();
}

ScriptScheduler::Call* ScriptScheduler::MakeCall(Entity* entity, float delay, uint32_t flags)
{
    Call* call = spare_;
    if (call)
        spare_ = call->nextSpare;
    else
        call = new Call;
    call->owner = this;
    call->nextSpare = nullptr;
    call->entity.call = call;
    call->entity.Set(entity);
    call->interval = Time::FromSeconds(delay > 0.0f ? double(delay) : 0.0);
    call->due = GetEntityClockTime(clock_) + call->interval;
    call->flags = flags;
    call->sequence = nextSequence_++;
    return call;
}

void ScriptScheduler::Push(Call* call)
{
    pending_.Add(Pending{call->due, call->sequence, call});
    std::push_heap(pending_.begin(), pending_.end(), ComesAfter());
}

void ScriptScheduler::Recycle(Call* call)
{
    call->entity.Set(nullptr);
    call->entityBased = false;
    call->text.clear();
    call->callbackId = 0;
    call->isCallback = false;
    call->cancelled = false;
    call->firing = false;
    call->nextSpare = spare_;
    spare_ = call;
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
    Push(call);
}

void ScriptScheduler::ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags)
{
    if (!entity)
        return;
    Call* call = MakeCall(entity, delay, flags);
    call->isCallback = true;
    call->callbackId = callbackId;
    Push(call);
}

void ScriptScheduler::Cancel(Call* call)
{
    // A pending call stays in the heap until it comes due and is dropped
    // then; a call of the running batch is left to Update, which owns it.
    call->cancelled = true;
    if (!call->firing)
        ++cancelledPending_;
    call->entity.Set(nullptr);
}

template <class Match>
void ScriptScheduler::CancelOfEntity(Entity* entity, Match match)
{
    for (SafePointerBase* holder = entity->GetReferrerHead(); holder;) {
        SafePointerBase* next = holder->Next();
        const auto* pointer = dynamic_cast<const CallEntity*>(holder);
        if (pointer && pointer->call->owner == this && !pointer->call->cancelled && match(*pointer->call))
            Cancel(pointer->call);
        holder = next;
    }
}

void ScriptScheduler::CancelScript(Entity* entity, const char* text)
{
    const auto sameText = [text](const Call& call) { return !call.isCallback && (!text || call.text == text); };
    if (entity) {
        CancelOfEntity(entity, [&sameText](const Call& call) { return call.entityBased && sameText(call); });
        return;
    }
    const auto global = [&sameText](const Call* call) {
        return !call->cancelled && !call->entityBased && sameText(*call);
    };
    for (const Pending& pending : pending_)
        if (global(pending.call))
            Cancel(pending.call);
    for (Call* call : firing_)
        if (global(call))
            Cancel(call);
}

void ScriptScheduler::CancelCallback(Entity* entity, uint32_t callbackId)
{
    if (!entity)
        return;
    CancelOfEntity(entity, [callbackId](const Call& call) { return call.isCallback && call.callbackId == callbackId; });
}

void ScriptScheduler::Clear()
{
    for (const Pending& pending : pending_)
        delete pending.call;
    pending_.Release();
    cancelledPending_ = 0;
    for (Call* call : firing_)
        Cancel(call);
    while (Call* call = spare_) {
        spare_ = call->nextSpare;
        delete call;
    }
}

void ScriptScheduler::Update(Time now)
{
    // A nested Update (from a call) would run the batch twice.
    if (!firing_.IsEmpty())
        return;
    while (!pending_.IsEmpty() && pending_[0].due <= now) {
        std::pop_heap(pending_.begin(), pending_.end(), ComesAfter());
        Call* call = pending_[pending_.Count() - 1].call;
        pending_.RemoveAt(pending_.Count() - 1);
        if (call->cancelled) {
            --cancelledPending_;
            Recycle(call);
            continue;
        }
        call->firing = true;
        firing_.Add(call);
    }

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
            Recycle(call);
            continue;
        }
        // Batches are taken when an Update starts: a repeat due at now waits
        // for the next one.
        call->firing = false;
        call->due = now + call->interval;
        call->sequence = nextSequence_++;
        Push(call);
    }
    firing_.Clear();
}

int ScriptScheduler::GetPendingCount() const
{
    return pending_.Count() - cancelledPending_;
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
