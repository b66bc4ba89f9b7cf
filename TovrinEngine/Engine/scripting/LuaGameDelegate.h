#pragma once
// LuaGameDelegate: the GameDelegate of a game written in script. It asks for
// scripting (so the engine starts the Lua state) and turns the engine's
// events into method calls on two script classes:
//
//   the delegate's own class   (GetDelegateClassName, called on the delegate):
//                              application, scene, tick, input and network
//                              session events ("OnInit", "OnTick", ...)
//   "Game"                     (called on gGame): lobby, chat and the scripts'
//                              start and stop ("OnInit", "OnClose", ...)
//
// Arguments are pushed first; no result is taken unless stated; script errors
// are logged by the Lua wrapper and otherwise ignored. Without a Lua state
// nothing reaches a script and the events with results answer their
// defaults. Every entity created or loaded takes part in the initialisation
// passes ("OnInit" with the pass number).
//
// Text handed to scripts always travels as a call argument, never inside
// script source.
//
// Application thread only.

#include "Engine/loop/GameDelegate.h"
#include "core/containers/DynArray.h"
#include "core/text/NameString.h"
#include "script/LuaWrapper.h"

class LuaGameDelegate : public GameDelegate {
public:
    // The wrapper the events go through (gLuaWrapper unless a test gives its own).
    explicit LuaGameDelegate(LuaWrapper& wrapper);
    ~LuaGameDelegate() override = default;

    // The script class that receives the delegate's events.
    virtual const char* GetDelegateClassName() const = 0;

    // --- scripts ---------------------------------------------------------------------------
    // "Main" from "common/scripts" (a missing file is reported).
    void RunMainScript() override;
    // RunMainScript, then "OnInit" on "Game".
    void StartScripts();
    // The current scene's own script ("<scene>" in "scenes"), when it has one.
    void RunSceneScript();
    // The scripts' stop: "OnClose" on "Game".
    void OnScriptClose() override;

    // --- resource reports (what a distribution package must contain) --------------------------
    // Runs "Main" and "OnInit" on "Game" while collecting the script files
    // loaded; adds each "<name>.lua" below "common/scripts" to the list once
    // (files elsewhere are logged and left out); then calls the script
    // function ReportCommonResources(text) and "OnClose" on "Game".
    void ReportCommonScriptResources(DynArray<NameString>& resources, const char* text);
    // The scene's sequences file when it exists, then the scene's script
    // files, collected between UnregisterAllScriptSequences() and
    // RegisterAllScriptSequences() and ReportLocalSceneResources(); files
    // outside "scenes" are logged and left out.
    void ReportSceneScriptResources(DynArray<NameString>& resources, const char* sceneName);

    // --- GameDelegate ----------------------------------------------------------------------
    bool UsesScripting() override { return true; }
    void OnInit() override;
    void OnAfterInit() override;
    void OnQuit() override;
    void OnClose() override;
    void OnAfterClose() override;
    void OnSwitchScene(const char* sceneName) override;
    void OnSwitchSceneAfterNetEntitiesDestroyed() override;
    void OnDuringSwitchScene() override;
    void OnAfterSwitchScene() override;
    void OnActivate(bool overlay) override;
    void OnDeactivate(bool overlay) override;
    void OnEntityInitialized(Entity* entity) override;
    void OnTick() override;
    void OnSmoothTick() override;
    void OnAfterTick() override;
    void OnPauseTick() override;
    void OnTickInput() override;
    void OnInputEvent(uint32_t kind, uint32_t tapId) override;
    void OnInputConfigChanged() override;
    void OnScreenResolutionChanged() override;
    void OnXBoxLiveLoginFinished() override;
    // "OnChatMessage" on "Game" (flag as a boolean, chat entry type, the line).
    void OnChatMessage(uint32_t flag, uint32_t type, const char* line) override;
    void OnLobbyUpdated() override;
    void OnLobbyJoinRequested() override;
    void OnLobbyGameStartRequest(bool start) override;
    void OnLobbyError(uint32_t error) override;
    // The session's results and reasons as integers.
    void OnGameHosted(uint32_t result) override;
    void OnGameJoined(uint32_t result) override;
    void OnGameDisconnected(uint32_t reason) override;
    // "OnPlayerConnecting" without arguments and with one result: its truth
    // (false without a state).
    bool OnPlayerConnecting(int32_t peer) override;
    // Players as script objects of class "Player" (emptied when the engine
    // lets the player go).
    void OnPlayerConnected(Player* player) override;
    void OnPlayerReady(Player* player) override;
    void OnPlayerDisconnected(Player* player, uint32_t reason) override;
    // The replicated script methods (Engine/scripting/ReplicatedMethods.h):
    // the entity's "OnPropertiesReplicated", and a received call.
    void OnEntityPropertiesReplicated(Entity* entity) override;
    void OnReplicatedMethodCall(Player* player, const NetMessage& message) override;
    // "OnTornOff" on the entity's own script class.
    void OnTornOff(Entity* entity) override;

protected:
    // method on the delegate's class, and on "Game": the call begun (its
    // arguments to push, then LuaWrapper::Call), or made without arguments.
    LuaWrapper::PendingCall BeginDelegateCall(const char* method);
    LuaWrapper::PendingCall BeginGameCall(const char* method);
    void CallDelegate(const char* method);
    void CallGame(const char* method);

private:
    LuaWrapper& wrapper_;
};
