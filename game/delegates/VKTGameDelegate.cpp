/*
 * Publishes this delegate as a script global once per Lua state, then lets the scripts run. The
 * pointer of the last registered state is the one shared record, so both ways of starting scripts
 * may call RegisterScriptSide without checking first.
 */
#include "game/delegates/VKTGameDelegate.h"

#include "core/base/GameConsole.h"
#include "script/LuaWrapper.h"

namespace {

// The state the game's script side was registered in (null: none).
lua_State* gRegisteredState = nullptr;

}  // namespace

VKTGameDelegate::VKTGameDelegate(LuaWrapper& wrapper) : LuaGameDelegate(wrapper), host_(wrapper)
{
}

bool VKTGameDelegate::IsRegistered() const
{
    return host_.GetState() != nullptr && gRegisteredState == host_.GetState();
}

void VKTGameDelegate::OnScriptStateClosed()
{
    // A new state could be created at the old one's address, and the pointer comparison would then
    // take it for registered.
    gRegisteredState = nullptr;
}

bool VKTGameDelegate::RegisterScriptSide()
{
    if (!host_.IsRunning())
        return false;
    if (IsRegistered())
        return true;
    if (!host_.IsKnownClass(kScriptClassName) || !host_.IsKnownClass(ScriptGlobalClass())) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "VKTGameDelegate: the game's script module is not open in this state");
        return false;
    }
    host_.SetGlobalObject(ScriptGlobalObject(), ScriptGlobalClass(), kGlobalName);
    gRegisteredState = host_.GetState();
    return true;
}

void VKTGameDelegate::RunMainScript()
{
    RegisterScriptSide();
    LuaGameDelegate::RunMainScript();
}

void VKTGameDelegate::RestartScripts()
{
    RegisterScriptSide();
    StartScripts();
}
