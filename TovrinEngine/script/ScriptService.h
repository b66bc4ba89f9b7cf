#pragma once
// ScriptService: the Lua scripting layer as the engine object drives it (the
// Lua state, one step per engine step, console lines run as chunks, the
// engine's script scheduler on the system clock). The script module
// implements it; until it is built the engine runs with an inert stand-in
// (Engine/EngineSubsystems.h). Application thread only.

#include "core/base/Time.h"

class ScriptScheduler;

class ScriptService {
public:
    virtual ~ScriptService() = default;

    // --- the Lua state ------------------------------------------------------------------
    // False when it cannot start.
    virtual bool StartLua() = 0;
    virtual void CloseLua() = 0;
    virtual void StepLua() = 0;
    virtual void ExecuteString(const char* chunk) = 0;

    // --- script schedulers ---------------------------------------------------------------
    // Null when scripting is not available.
    virtual ScriptScheduler* CreateScheduler() = 0;
    virtual void DeleteScheduler(ScriptScheduler* scheduler) = 0;
    virtual void UpdateScheduler(ScriptScheduler* scheduler, Time clock) = 0;
};
