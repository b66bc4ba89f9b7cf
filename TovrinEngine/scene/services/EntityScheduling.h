#pragma once
// Scheduled script calls: script text or a numbered callback of an entity
// (its OnScheduledCallback), run after a delay on one of three clocks, once
// or repeatedly. Each clock has its own ScriptScheduler:
//
//   engine scheduler     system time; exists for the whole run
//   game scheduler       the game clock; only while a game runs
//   gameplay scheduler   the gameplay clock; only while a game runs
//
// The flag bits 4 and 8 choose the scheduler (4 gameplay, 8 system, anything
// else the game clock); the remaining bits stay with the call (REPEAT).
// The Game creates its two schedulers at Init, installs them with
// SetGameEntitySchedulers, updates them in its logic steps with their clocks
// and removes them at Close; the engine updates the engine scheduler with the
// engine clock in its own update.
//
// What a text entry runs goes through the script layer (EntityScriptHooks of
// the EntityManager; without them, or without a Lua state, text runs
// nothing): a global entry (no entity) runs its text as a chunk; an entity's
// entry hands its text to the entity's script method "ScriptSchedulerHelper"
// (the engine's script classes take the text as the name of a method to call
// on the entity). A call whose entity has been destroyed is dropped without
// running, so an entity's calls stop by themselves when it dies. Only entity
// entries may repeat. Errors of the scripts are the script layer's to report;
// the entry is handled as if it had run.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "scene/services/EntityClocks.h"

#include <cstdint>
#include <string>

class Entity;

enum ScriptCallFlags : uint32_t {
    SCRIPTCALL_GAMETIME = 0,
    SCRIPTCALL_REPEAT = 1,
    SCRIPTCALL_GAMEPLAYTIME = 4,
    SCRIPTCALL_SYSTEMTIME = 8,
};

class ScriptScheduler {
public:
    // clock: the clock that Schedule reads for "now" (GetEntityClockTime).
    explicit ScriptScheduler(EntityClockKind clock);
    ~ScriptScheduler();
    ScriptScheduler(const ScriptScheduler&) = delete;
    ScriptScheduler& operator=(const ScriptScheduler&) = delete;

    EntityClockKind GetClock() const { return clock_; }

    // --- scheduling ------------------------------------------------------------------
    // Due at the clock's now + delay (a negative delay counts as 0); with
    // SCRIPTCALL_REPEAT the call repeats every delay seconds until cancelled.
    // A null or empty text is ignored. Without an entity (a global text)
    // repeating is refused: "Only entity based scripts are allowed to repeat
    // - ignoring" (error) and the call runs once.
    void ScheduleScript(Entity* entity, const char* text, float delay, uint32_t flags);
    // A null entity is ignored.
    void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags);
    // Removes the text calls of the entity (null: the global ones) whose text
    // is equal (null text: all of them); also a call that is running right
    // now stops repeating.
    void CancelScript(Entity* entity, const char* text);
    void CancelCallback(Entity* entity, uint32_t callbackId);
    // Drops every call (and the spare records).
    void Clear();

    // --- running ----------------------------------------------------------------------
    // Runs every call due at now (due time not later than now), earliest
    // first, equal times in scheduling order. Calls scheduled while it runs
    // wait for the next Update. A repeating call comes due again at now +
    // its interval, so one with interval 0 runs once per Update.
    void Update(Time now);

    // --- queries ------------------------------------------------------------------------
    int GetPendingCount() const;

private:
    // A battle schedules and cancels a few calls for every effect it makes
    // (a finish check every second or two, a bounds update), thousands of
    // them pending at once, so nothing here grows with their number but the
    // storage: a call is found for cancelling through its entity (the
    // entity's list of safe pointers holds the call's own), cancelling only
    // marks it, the pending calls are a heap ordered by due time and
    // scheduling order, and records of calls that have run are kept for the
    // next ones. Global text is rare and is looked for among all calls.
    struct Call;
    // The entity of a call, as the entity's referrer list shows it.
    class CallEntity final : public SafePointer<Entity> {
    public:
        Call* call = nullptr;
    };
    struct Call {
        ScriptScheduler* owner = nullptr;
        CallEntity entity;
        bool entityBased = false;
        std::string text;
        uint32_t callbackId = 0;
        bool isCallback = false;
        Time due;
        Time interval;
        uint32_t flags = 0;
        uint64_t sequence = 0;
        bool cancelled = false;
        bool firing = false;        // in the batch of the running Update
        Call* nextSpare = nullptr;  // the spare records' chain
    };

    // A pending call with its place in the order, kept in the heap itself so
    // that ordering it reads no call record.
    struct Pending {
        Time due;
        uint64_t sequence;
        Call* call;
    };

    Call* MakeCall(Entity* entity, float delay, uint32_t flags);
    void Push(Call* call);
    // The record goes back to the spare ones.
    void Recycle(Call* call);
    void Cancel(Call* call);
    // Cancels the calls of the entity that match.
    template <class Match>
    void CancelOfEntity(Entity* entity, Match match);

    EntityClockKind clock_;
    DynArray<Pending> pending_;  // a heap: the earliest (due, sequence) first
    DynArray<Call*> firing_;     // the batch of the running Update
    Call* spare_ = nullptr;
    int cancelledPending_ = 0;  // cancelled calls still in pending_
    uint64_t nextSequence_ = 1;
};

// --- the three schedulers ---------------------------------------------------------------
// The engine's scheduler (system time), built in static storage.
ScriptScheduler& GetEngineEntityScheduler();
// The Game's schedulers; null to remove them (Game::Close).
void SetGameEntitySchedulers(ScriptScheduler* game, ScriptScheduler* gameplay);
ScriptScheduler* GetGameEntityScheduler();
ScriptScheduler* GetGameplayEntityScheduler();

// --- entity operations (script names) -----------------------------------------------------
// Hand the call to the scheduler chosen by the flags. Without that scheduler
// (no game running) one error line, nothing scheduled:
//   "Cannot schedule script [%s] because the game is not active"
//   "Cannot schedule callback [%d] because the game is not active"
void ScheduleScriptCall(Entity* entity, const char* text, float delay, uint32_t flags);
void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags);
// Cancel in the engine's scheduler and, when they exist, in the game's and
// the gameplay's.
void DeleteScriptCalls(Entity* entity, const char* text);
void DeleteCallbacks(Entity* entity, uint32_t callbackId);

// --- global script text (the Game's script methods) --------------------------------------------
// Schedules the text on the scheduler chosen by the flags; nothing (and no
// line) while that scheduler does not exist.
void ScheduleGlobalScriptCall(const char* text, float delay, uint32_t flags);
// Cancels the global calls of that text in the engine's and the game's
// schedulers (not the gameplay's).
void DeleteGlobalScriptCalls(const char* text);
