#include "game/launch/LumeretSocialUI.h"

#include "publisher_sdk/screens/LMSessionUI.h"

#include "core/base/GameConsole.h"
#include "platform/services/MainQueue.h"

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The tab a command names: plain letters only, "profiletab" without one.
std::string TabArgument(lua_State* L)
{
    const char* given = luaL_optstring(L, 1, "profiletab");
    std::string tab = given ? given : "";
    if (tab.empty() || tab.size() > 32 || tab.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
        return "profiletab";
    return tab;
}

int OpenCommand(lua_State* L)
{
    const std::string tab = TabArgument(L);
    MainQueue::Shared().Post([tab] {
        LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists();
        if (!ui || !ui->TopWindow()) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "[Lumeret] the social UI is not available (no publisher session)");
            return;
        }
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI requested on %s", tab.c_str());
        ui->ActivateLumeretUIOnTabId(tab, std::nullopt, false);
    });
    return 0;
}

int CloseCommand(lua_State*)
{
    MainQueue::Shared().Post([] {
        if (LMSessionUI* ui = LMSessionUI::SharedInstanceIfExists())
            ui->DeactivateLumeretUI();
    });
    return 0;
}

}  // namespace

void LumeretSocialUI::Attach(View& window)
{
    LMSessionUI& ui = LMSessionUI::SharedInstance();
    ui.SetTopWindow(&window);
    ui.SetActivationObserver([](bool open) {
        LMSessionUI* shown = LMSessionUI::SharedInstanceIfExists();
        if (open && shown && shown->RootViewController())
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI opened");
        else if (!open)
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI closed");
    });
    ui.SetStackObserver([](const std::string& stack) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "[Lumeret] social UI stack: %s", stack.c_str());
    });
}

void LumeretSocialUI::Detach()
{
    LMSessionUI::ReleaseSharedInstance();
}

int LumeretSocialUI::OpenScriptModule(lua_State* L)
{
    lua_register(L, kOpenCommand, &OpenCommand);
    lua_register(L, kCloseCommand, &CloseCommand);
    return 0;
}
