/*
 * Passes the game's events on to Lua and gathers the script files a distribution package needs. An
 * event becomes a pending call on either this delegate or the global Game object; its arguments
 * are pushed in order, and Call then runs it with the number of arguments and results. The
 * argument count must match the pushes. For the resource reports the scripts are really run, with
 * a collector installed in the wrapper that notes the files they load. The noted paths are then
 * filtered by folder and added to the caller's list without duplicates.
 */
#include "Engine/scripting/LuaGameDelegate.h"

#include "Engine/loop/Game.h"
#include "Engine/scripting/ReplicatedMethods.h"
#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "net/Player.h"
#include "scene/services/EntityInitPasses.h"
#include "script/LuaWrapper.h"
#include "script/bindings/EntityKindScriptFunctions.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Collects the paths of the script files loaded while it is installed.
class ScriptPathCollector : public ScriptFileCollector {
public:
    // The path is built without an extension; NameInMount adds ".lua" later. A name that BuildPath
    // refuses is left out, and repeated loads are kept here because AddOnce drops them.
    void OnScriptFile(const char* scriptName, const char* folder) override
    {
        char path[kMaxVirtualPath];
        if (FileSystem::BuildPath(path, scriptName, nullptr, folder))
            paths.emplace_back(path);
    }
    std::vector<std::string> paths;
};

// Installs a collector in the wrapper for one scope.
class CollectingScope {
public:
    // The previous collector is saved before the body installs the new one, so scopes can nest and
    // the outer one resumes afterwards.
    explicit CollectingScope(LuaWrapper& wrapper) : wrapper_(wrapper), previous_(wrapper.GetScriptFileCollector())
    {
        wrapper_.SetScriptFileCollector(&collector);
    }
    // Runs before the collector member is destroyed, so the wrapper is not left pointing at a dead
    // object.
    ~CollectingScope() { wrapper_.SetScriptFileCollector(previous_); }
    // A copy would put the previous collector back a second time, possibly while the original
    // scope is still collecting.
    CollectingScope(const CollectingScope&) = delete;
    CollectingScope& operator=(const CollectingScope&) = delete;

    ScriptPathCollector collector;

private:
    LuaWrapper& wrapper_;
    ScriptFileCollector* previous_;
};

// A linear search that keeps the order in which names were first added. Entries the caller already
// had in the list count as present too.
void AddOnce(DynArray<NameString>& resources, const NameString& name)
{
    for (const NameString& present : resources)
        if (present == name)
            return;
    resources.Add(name);
}

// Ignores case, so "Scenes/Town" matches "scenes/". A path shorter than the prefix does not match,
// which lets NameInMount cut the prefix off without running past the end.
bool StartsWith(const std::string& path, const char* prefix)
{
    return strncasecmp(path.c_str(), prefix, std::strlen(prefix)) == 0;
}

// "<path without its mount>.lua": the file's name inside its mount.
NameString NameInMount(const std::string& path, size_t mountLength)
{
    // The caller must have checked the prefix, as substr throws if the length exceeds the path.
    // "common/scripts/Main" with length 7 becomes "scripts/Main.lua".
    return NameString((path.substr(mountLength) + ".lua").c_str());
}

}  // namespace

LuaGameDelegate::LuaGameDelegate(LuaWrapper& wrapper) : wrapper_(wrapper)
{
}

// Opens a call on this object under its script class name. Arguments have to be pushed between
// this and the wrapper's Call.
LuaWrapper::PendingCall LuaGameDelegate::BeginDelegateCall(const char* method)
{
    return wrapper_.BeginClassMethodCall(this, GetDelegateClassName(), method);
}

// Same pattern, but the target is the global Game object, for events that scripts handle there.
LuaWrapper::PendingCall LuaGameDelegate::BeginGameCall(const char* method)
{
    return wrapper_.BeginClassMethodCall(&gGame, "Game", method);
}

void LuaGameDelegate::CallDelegate(const char* method)
{
    wrapper_.Call(BeginDelegateCall(method), 0, 0);
}

void LuaGameDelegate::CallGame(const char* method)
{
    wrapper_.Call(BeginGameCall(method), 0, 0);
}

// --- scripts ----------------------------------------------------------------------------------------

void LuaGameDelegate::RunMainScript()
{
    wrapper_.ExecuteFile("Main", "common/scripts", true);
}

void LuaGameDelegate::StartScripts()
{
    // The main script must run first, so that an OnInit it defines for the Game exists when the
    // next line calls it.
    RunMainScript();
    CallGame("OnInit");
}

void LuaGameDelegate::RunSceneScript()
{
    const char* scene = gGame.GetLastSwitchedScene();
    // The scene name doubles as the script name, so scene "Town" runs "Town" from "scenes". A null
    // or empty name means there is no scene script to run.
    if (scene && *scene)
        wrapper_.ExecuteFile(scene, "scenes", false);
}

void LuaGameDelegate::OnScriptClose()
{
    CallGame("OnClose");
}

// Starts the scripts for real, including the Game's OnInit, so their side effects happen here as
// well. Files outside common/scripts are logged and skipped, and the rest are still reported.
void LuaGameDelegate::ReportCommonScriptResources(DynArray<NameString>& resources, const char* text)
{
    std::vector<std::string> paths;
    {
        // The block limits collecting to the start-up. The paths are copied out before the scope
        // ends, because the collector goes with it, and files loaded by the later calls are not
        // recorded.
        CollectingScope scope(wrapper_);
        StartScripts();
        paths = scope.collector.paths;
    }
    for (const std::string& path : paths) {
        if (!StartsWith(path, "common/scripts/")) {
            gConsole.PrintErrorf(CHANNEL_LEVEL,
                                 "One of script files includes something out of common/scripts directory. Such "
                                 "script will not be included in the distribution package");
            continue;
        }
        // The test covers "common/scripts/" but just "common/" is cut off, so the reported name
        // keeps its "scripts/" part.
        AddOnce(resources, NameInMount(path, std::strlen("common/")));
    }
    // The text is an argument of the call, never part of script source.
    const LuaWrapper::PendingCall report = wrapper_.BeginGlobalCall("ReportCommonResources");
    // A null text is sent as an empty string, so the script function gets its one argument either
    // way.
    wrapper_.PushString(text ? text : "");
    wrapper_.Call(report, 1, 0);
    // Balances the OnInit that StartScripts called.
    CallGame("OnClose");
}

void LuaGameDelegate::ReportSceneScriptResources(DynArray<NameString>& resources, const char* sceneName)
{
    if (!sceneName || !*sceneName)
        return;
    // The sequences file is optional. It is listed under its whole built path, whereas the scripts
    // below lose their "scenes/" prefix.
    if (FileSystem::FileExists(sceneName, "SceneSequences", "scenes")) {
        char path[kMaxVirtualPath];
        if (FileSystem::BuildPath(path, sceneName, "SceneSequences", "scenes"))
            AddOnce(resources, NameString(path));
    }
    std::vector<std::string> paths;
    {
        CollectingScope scope(wrapper_);
        // The scene script runs between the unregister and register calls, and the report comes
        // last, once the script's definitions exist. Being inside the scope, files loaded by these
        // global functions are collected too.
        wrapper_.Call(wrapper_.BeginGlobalCall("UnregisterAllScriptSequences"), 0, 0);
        wrapper_.ExecuteFile(sceneName, "scenes", false);
        wrapper_.Call(wrapper_.BeginGlobalCall("RegisterAllScriptSequences"), 0, 0);
        wrapper_.Call(wrapper_.BeginGlobalCall("ReportLocalSceneResources"), 0, 0);
        paths = scope.collector.paths;
    }
    for (const std::string& path : paths) {
        // A scene script that pulls in a file from the common folder ends up here: the file is
        // logged and left out of this list.
        if (!StartsWith(path, "scenes/")) {
            gConsole.PrintErrorf(CHANNEL_LEVEL,
                                 "One of local scene script files includes something out of scene directory (%s). "
                                 "Such script will not be included in the distribution package",
                                 path.c_str());
            continue;
        }
        // For example "scenes/Town/Intro" is listed as "Town/Intro.lua".
        AddOnce(resources, NameInMount(path, std::strlen("scenes/")));
    }
}

// --- GameDelegate ---------------------------------------------------------------------------------------

void LuaGameDelegate::OnInit()
{
    // The base class is set up before the script hears of it. OnClose goes the other way round, so
    // the script's handler runs while the base is still open.
    GameDelegate::OnInit();
    CallDelegate("OnInit");
}

void LuaGameDelegate::OnAfterInit()
{
    CallDelegate("OnAfterInit");
}

void LuaGameDelegate::OnQuit()
{
    CallDelegate("OnQuit");
}

void LuaGameDelegate::OnClose()
{
    CallDelegate("OnClose");
    GameDelegate::OnClose();
}

void LuaGameDelegate::OnAfterClose()
{
    CallDelegate("OnAfterClose");
}

void LuaGameDelegate::OnSwitchScene(const char* sceneName)
{
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnSwitchScene");
    wrapper_.PushString(sceneName);
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnSwitchSceneAfterNetEntitiesDestroyed()
{
    CallDelegate("OnSwitchSceneAfterNetEntitiesDestroyed");
}

void LuaGameDelegate::OnDuringSwitchScene()
{
    CallDelegate("OnDuringSwitchScene");
}

void LuaGameDelegate::OnAfterSwitchScene()
{
    CallDelegate("OnAfterSwitchScene");
}

// The flag is not passed on; the script method is called without arguments. OnDeactivate does the
// same.
void LuaGameDelegate::OnActivate(bool)
{
    CallDelegate("OnActivate");
}

void LuaGameDelegate::OnDeactivate(bool)
{
    CallDelegate("OnDeactivate");
}

void LuaGameDelegate::OnEntityInitialized(Entity* entity)
{
    // No script method is called from here. The entity is handed to the init passes instead.
    AddEntityToInitPasses(entity);
}

void LuaGameDelegate::OnTick()
{
    CallDelegate("OnTick");
}

void LuaGameDelegate::OnSmoothTick()
{
    CallDelegate("OnSmoothTick");
}

void LuaGameDelegate::OnAfterTick()
{
    CallDelegate("OnAfterTick");
}

void LuaGameDelegate::OnPauseTick()
{
    CallDelegate("OnPauseTick");
}

void LuaGameDelegate::OnTickInput()
{
    CallDelegate("OnTickInput");
}

void LuaGameDelegate::OnInputEvent(uint32_t kind, uint32_t tapId)
{
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnInputEvent");
    // The push order is the script method's parameter order: kind, then tap id.
    wrapper_.PushInteger(int32_t(kind));
    wrapper_.PushUnsigned(tapId);
    wrapper_.Call(call, 2, 0);
}

void LuaGameDelegate::OnInputConfigChanged()
{
    CallDelegate("OnInputConfigChanged");
}

void LuaGameDelegate::OnScreenResolutionChanged()
{
    CallDelegate("OnScreenResolutionChanged");
}

// The login, chat and lobby events go to the Game object, while hosting, joining and player events
// go to the delegate.
void LuaGameDelegate::OnXBoxLiveLoginFinished()
{
    CallGame("OnXBoxLiveLoginFinished");
}

void LuaGameDelegate::OnChatMessage(uint32_t flag, uint32_t type, const char* line)
{
    const LuaWrapper::PendingCall call = BeginGameCall("OnChatMessage");
    // Converted to a real boolean because Lua treats the number 0 as true, so a pushed 0 would
    // read as set.
    wrapper_.PushBoolean(flag != 0);
    wrapper_.PushUnsigned(type);
    wrapper_.PushString(line);
    wrapper_.Call(call, 3, 0);
}

void LuaGameDelegate::OnLobbyUpdated()
{
    CallGame("OnLobbyUpdated");
}

void LuaGameDelegate::OnLobbyJoinRequested()
{
    CallGame("OnLobbyJoinRequested");
}

void LuaGameDelegate::OnLobbyGameStartRequest(bool start)
{
    const LuaWrapper::PendingCall call = BeginGameCall("OnLobbyGameStartRequest");
    wrapper_.PushBoolean(start);
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnLobbyError(uint32_t error)
{
    const LuaWrapper::PendingCall call = BeginGameCall("OnLobbyError");
    wrapper_.PushUnsigned(error);
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnGameHosted(uint32_t result)
{
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnGameHosted");
    wrapper_.PushUnsigned(result);
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnGameJoined(uint32_t result)
{
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnGameJoined");
    wrapper_.PushUnsigned(result);
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnGameDisconnected(uint32_t reason)
{
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnGameDisconnected");
    wrapper_.PushUnsigned(reason);
    wrapper_.Call(call, 1, 0);
}

// The one event here that wants an answer. Refusing is the default: without a running script
// system, or when the call fails, the player is turned away.
bool LuaGameDelegate::OnPlayerConnecting(int32_t)
{
    if (!wrapper_.IsRunning())
        return false;
    if (!wrapper_.Call(BeginDelegateCall("OnPlayerConnecting"), 0, 1))
        return false;
    // The result lies on top of the stack and must be popped after reading, or the stack would
    // grow with each connecting player.
    const bool accept = wrapper_.ToBoolean(-1);
    wrapper_.Pop(1);
    return accept;
}

void LuaGameDelegate::OnPlayerConnected(Player* player)
{
    // The three player events share this order: watch the player first, then push it under the
    // same class name, "Player".
    WatchScriptValue(player, "Player");
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnPlayerConnected");
    wrapper_.PushObjectAs(player, "Player");
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnPlayerReady(Player* player)
{
    WatchScriptValue(player, "Player");
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnPlayerReady");
    wrapper_.PushObjectAs(player, "Player");
    wrapper_.Call(call, 1, 0);
}

void LuaGameDelegate::OnPlayerDisconnected(Player* player, uint32_t reason)
{
    WatchScriptValue(player, "Player");
    const LuaWrapper::PendingCall call = BeginDelegateCall("OnPlayerDisconnected");
    wrapper_.PushObjectAs(player, "Player");
    wrapper_.PushUnsigned(reason);
    // Two arguments, the player and then the reason, where the other player events pass one.
    wrapper_.Call(call, 2, 0);
}

void LuaGameDelegate::OnEntityPropertiesReplicated(Entity* entity)
{
    SetEntityReplicatedProperty(wrapper_, entity);
}

void LuaGameDelegate::OnReplicatedMethodCall(Player* player, const NetMessage& message)
{
    CallReplicatedMethod(wrapper_, player, message);
}

void LuaGameDelegate::OnTornOff(Entity* entity)
{
    // Called on the entity itself, so the handler belongs to the entity's script class and not to
    // the delegate.
    wrapper_.Call(wrapper_.BeginMethodCall(entity, "OnTornOff"), 0, 0);
}
