#pragma once
// ScriptService: the Lua scripting layer as the engine object drives it (the
// Lua state, one collector step per engine step, console lines run as
// chunks). The script module implements it (LuaScriptService.h); until it is
// installed the engine runs with an inert stand-in (Engine/composition/EngineSubsystems.h).
// The engine's script scheduler is the scene library's engine scheduler
// (scene/services/EntityScheduling.h). Application thread only.

class ScriptService {
public:
    virtual ~ScriptService() = default;

    // --- the Lua state ------------------------------------------------------------------
    // False when it cannot start.
    virtual bool StartLua() = 0;
    virtual void CloseLua() = 0;
    virtual void StepLua() = 0;
    // A line of the local console, run as a chunk.
    virtual void ExecuteString(const char* chunk) = 0;
};
