#pragma once
// Scheduled calls of entities: a named script method or a numbered callback
// (the entity's OnScheduledCallback) run after a delay on one of three
// clocks. Each clock has its own scheduler:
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
// engine clock in its own update. A call whose entity has been destroyed is
// dropped without running.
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

class EntityCallScheduler {
public:
    // clock: the clock that Schedule reads for "now" (GetEntityClockTime).
    explicit EntityCallScheduler(EntityClockKind clock);
    ~EntityCallScheduler();
    EntityCallScheduler(const EntityCallScheduler&) = delete;
    EntityCallScheduler& operator=(const EntityCallScheduler&) = delete;

    EntityClockKind GetClock() const { return clock_; }

    // --- scheduling ------------------------------------------------------------------
    // Due at the clock's now + delay; with SCRIPTCALL_REPEAT the call repeats
    // every delay seconds until cancelled. A null entity or method is ignored.
    void ScheduleScript(Entity* entity, const char* method, float delay, uint32_t flags);
    void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags);
    // Removes the entity's calls of that method / callback id (also a call
    // that is running right now stops repeating).
    void CancelScript(Entity* entity, const char* method);
    void CancelCallback(Entity* entity, uint32_t callbackId);
    // Drops every call.
    void Clear();

    // --- running ----------------------------------------------------------------------
    // Runs every call due at now, earliest first (equal times in scheduling
    // order). Calls scheduled while it runs wait for the next Update, so a
    // call that reschedules itself with delay 0 runs once per Update.
    void Update(Time now);

    // --- queries ------------------------------------------------------------------------
    int GetPendingCount() const;

private:
    struct Call {
        SafePointer<Entity> entity;
        std::string method;
        uint32_t callbackId = 0;
        bool isCallback = false;
        Time due;
        Time interval;
        uint32_t flags = 0;
        uint64_t sequence = 0;
        bool cancelled = false;
    };

    void Insert(Call* call);
    Call* MakeCall(Entity* entity, float delay, uint32_t flags);
    // Marks (in the firing batch) or removes (pending) matching calls.
    template <class Match>
    void CancelMatching(Match match);

    EntityClockKind clock_;
    DynArray<Call*> pending_;  // sorted by due time, then sequence
    DynArray<Call*> firing_;   // the batch of the running Update
    uint64_t nextSequence_ = 1;
};

// --- the three schedulers ---------------------------------------------------------------
// The engine's scheduler (system time), built in static storage.
EntityCallScheduler& GetEngineEntityScheduler();
// The Game's schedulers; null to remove them (Game::Close).
void SetGameEntitySchedulers(EntityCallScheduler* game, EntityCallScheduler* gameplay);
EntityCallScheduler* GetGameEntityScheduler();
EntityCallScheduler* GetGameplayEntityScheduler();

// --- entity operations (script names) -----------------------------------------------------
// Hand the call to the scheduler chosen by the flags. Without that scheduler
// (no game running) one error line, nothing scheduled:
//   "Cannot schedule script [%s] because the game is not active"
//   "Cannot schedule callback [%d] because the game is not active"
void ScheduleScriptCall(Entity* entity, const char* method, float delay, uint32_t flags);
void ScheduleCallback(Entity* entity, uint32_t callbackId, float delay, uint32_t flags);
// Cancel in the engine's scheduler and, when they exist, in the game's and
// the gameplay's.
void DeleteScriptCalls(Entity* entity, const char* method);
void DeleteCallbacks(Entity* entity, uint32_t callbackId);
