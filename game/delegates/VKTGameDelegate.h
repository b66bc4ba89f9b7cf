#pragma once
// VKTGameDelegate: the game's scripted delegate, the one the desktop build
// drives through script (script class "VKTGameDelegate"). Before its first
// script run in a Lua state it registers the game's script side in that
// state: it checks that the game's binding module is open there (the
// module opens with the engine's at the state's start, see
// game/bindings/GameScriptFunctions.h) and publishes the global
// gGameDelegate, the object that ScriptGlobalObject names. The registration
// is remembered for that state (one process-wide record) until the state
// is reported closed, so a restarted state registers again.
//
// It has no leaderboard viewer. Application thread only.

#include "Engine/scripting/LuaGameDelegate.h"

struct lua_State;

class VKTGameDelegate : public LuaGameDelegate {
public:
    static constexpr const char* kScriptClassName = "VKTGameDelegate";
    static constexpr const char* kGlobalName = "gGameDelegate";

    explicit VKTGameDelegate(LuaWrapper& wrapper);
    ~VKTGameDelegate() override = default;

    const char* GetDelegateClassName() const override { return kScriptClassName; }

    // --- scripts ---------------------------------------------------------------------------
    // Registers (once per state), then "Main" from "common/scripts".
    void RunMainScript() override;
    // Registers when this state is not registered yet, then "Main" again and
    // "OnInit" on "Game".
    void RestartScripts();
    // The Lua state went away: the next run registers again.
    static void OnScriptStateClosed();
    // Whether the running state has the game's script side registered.
    bool IsRegistered() const;

    // --- questions ---------------------------------------------------------------------------
    LeaderboardViewer* CreateLeaderboardViewer() override { return nullptr; }
    // The data kind questions of the resource collection: kind 70 answers 1.
    virtual int AnswerDataKind(int kind) const { return kind == 70 ? 1 : 0; }

protected:
    // The object gGameDelegate names (as a pointer of the class given) and its
    // script class.
    virtual void* ScriptGlobalObject() { return this; }
    virtual const char* ScriptGlobalClass() const { return kScriptClassName; }
    LuaWrapper& ScriptHost() const { return host_; }

private:
    // False (logged) when the state lacks the game's module.
    bool RegisterScriptSide();

    LuaWrapper& host_;
};
