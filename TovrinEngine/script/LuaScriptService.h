#pragma once
// LuaScriptService: the script module's side of the engine and the entity
// system, on the Lua wrapper (gLuaWrapper). It is the engine's ScriptService
// (start, close, step, console lines) and what entities ask of scripts:
// their script methods (EntityScriptHooks), scheduled script text, and the
// "OnInit" calls of the initialisation passes (EntityInitPassScript).
// Without a Lua state every call does nothing. The composition root
// (Engine/composition/Modules.cpp) installs it. Application thread only.

#include "scene/EntityServices.h"
#include "scene/services/EntityInitPasses.h"
#include "script/ScriptService.h"

class LuaWrapper;

class LuaScriptService : public ScriptService, public EntityScriptHooks, public EntityInitPassScript {
public:
    explicit LuaScriptService(LuaWrapper& wrapper) : wrapper_(wrapper) {}

    // --- ScriptService ---------------------------------------------------------------------
    bool StartLua() override;
    void CloseLua() override;
    void StepLua() override;
    void ExecuteString(const char* chunk) override;

    // --- EntityScriptHooks -----------------------------------------------------------------
    // The method of the entity's script class, without arguments or results.
    bool CallMethod(Entity* entity, const char* method) override;
    // The class's function without arguments, one boolean result.
    bool CallClassQuery(const char* scriptClass, const char* function, bool& result) override;
    void ForgetEntity(Entity* entity) override;
    // Pushes the text and calls the entity's "ScriptSchedulerHelper".
    void RunScheduledScript(Entity* entity, const char* text) override;

    // --- EntityInitPassScript -------------------------------------------------------------
    // "OnInit" with the pass as its one (unsigned) argument.
    void CallOnInit(Entity* entity, uint32_t pass) override;

private:
    LuaWrapper& wrapper_;
};
