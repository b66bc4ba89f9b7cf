/*
 * Forwards engine and entity requests to the Lua wrapper. A script call has a fixed order: a Begin
 * function pushes the function and any object, the arguments follow, and Call runs it with their
 * count.
 */
#include "script/LuaScriptService.h"

#include "script/LuaWrapper.h"

bool LuaScriptService::StartLua()
{
    return wrapper_.Start();
}

void LuaScriptService::CloseLua()
{
    wrapper_.Close();
}

void LuaScriptService::StepLua()
{
    wrapper_.Step();
}

void LuaScriptService::ExecuteString(const char* chunk)
{
    wrapper_.ExecuteString(chunk);
}

bool LuaScriptService::CallMethod(Entity* entity, const char* method)
{
    // A missing method is not reported as an error here; it gives false, as does a call that
    // fails.
    return wrapper_.IsRunning() && wrapper_.Call(wrapper_.BeginOptionalMethodCall(entity, method), 0, 0) != 0;
}

bool LuaScriptService::CallClassQuery(const char* scriptClass, const char* function, bool& result)
{
    // On failure result keeps the caller's value and nothing is left to pop.
    if (!wrapper_.IsRunning() || !wrapper_.Call(wrapper_.BeginStaticCall(scriptClass, function), 0, 1))
        return false;
    result = wrapper_.ToBoolean(-1);
    wrapper_.Pop(1);
    return true;
}

void LuaScriptService::ForgetEntity(Entity* entity)
{
    wrapper_.ReleaseObject(entity);
}

void LuaScriptService::RunScheduledScript(Entity* entity, const char* text)
{
    if (!wrapper_.IsRunning())
        return;
    const LuaWrapper::PendingCall call = wrapper_.BeginMethodCall(entity, "ScriptSchedulerHelper");
    wrapper_.PushString(text);
    // Needed even when the method was not found: Call then pops the pushed text.
    wrapper_.Call(call, 1, 0);
}

void LuaScriptService::CallOnInit(Entity* entity, uint32_t pass)
{
    if (!wrapper_.IsRunning())
        return;
    const LuaWrapper::PendingCall call = wrapper_.BeginMethodCall(entity, "OnInit");
    wrapper_.PushUnsigned(pass);
    wrapper_.Call(call, 1, 0);
}
