// The Lua game delegate: the engine's events reach the delegate's script
// class and the "Game" class, nothing reaches a script without a state, and
// the resource reports collect script files once and pass text as data.

#include "Engine/scripting/LuaGameDelegate.h"
#include "Engine/loop/Game.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "core/files/FileSystem.h"
#include "engine/core/files/TestSupport.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ConsoleCapture;
using testsupport::ScratchFolder;
using testsupport::WriteHostFile;

// The smallest concrete delegate. The name it returns selects the script class that receives its
// events, so it must stay the same as the one registered in StartWithRecorder and filled in by
// kRecorder.
class TestDelegate : public LuaGameDelegate {
public:
    TestDelegate() : LuaGameDelegate(gLuaWrapper) {}
    const char* GetDelegateClassName() const override { return "TestDelegate"; }
};

// Every script method of the two classes appends "<class>.<method>(args)" to calls.
constexpr const char* kRecorder = R"(
calls = {}
local function Record(class, name)
  return function(self, ...)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
    table.insert(calls, class .. '.' .. name .. '(' .. table.concat(parts, ',') .. ')')
    if name == 'OnPlayerConnecting' then return true end
  end
end
for _, name in ipairs({'OnInit', 'OnAfterInit', 'OnQuit', 'OnClose', 'OnAfterClose', 'OnSwitchScene',
    'OnSwitchSceneAfterNetEntitiesDestroyed', 'OnDuringSwitchScene', 'OnAfterSwitchScene', 'OnActivate',
    'OnDeactivate', 'OnTick', 'OnSmoothTick', 'OnAfterTick', 'OnPauseTick', 'OnTickInput', 'OnInputEvent',
    'OnInputConfigChanged', 'OnScreenResolutionChanged', 'OnGameHosted', 'OnGameJoined', 'OnGameDisconnected',
    'OnPlayerConnecting'}) do
  TestDelegate[name] = Record('TestDelegate', name)
end
for _, name in ipairs({'OnInit', 'OnClose', 'OnXBoxLiveLoginFinished', 'OnChatMessage', 'OnLobbyUpdated',
    'OnLobbyJoinRequested', 'OnLobbyGameStartRequest', 'OnLobbyError'}) do
  Game[name] = Record('Game', name)
end
)";

// SetUp only registers modules and globals and does not start the state. A test that needs scripts
// calls StartWithRecorder itself, which lets another one send events while no state exists.
class LuaGameDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gGame", "Game", &gGame);
    }
    void TearDown() override
    {
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        FileSystem::UnmountAll();
    }
    // The order matters: kRecorder assigns its functions into TestDelegate and Game, so the state
    // must run and the delegate's class must be registered before it. A failed ASSERT here leaves
    // only this helper, and the calling test goes on.
    void StartWithRecorder()
    {
        ASSERT_TRUE(gLuaWrapper.Start());
        gLuaWrapper.RegisterClass("TestDelegate", "");
        ASSERT_EQ(gLuaWrapper.ExecuteString(kRecorder), 1);
    }
    // Joins everything recorded since the recorder was loaded, in order and separated by spaces.
    // The list is never emptied, so a test compares its whole history, for example "Game.OnInit()
    // Game.OnClose()".
    std::string Calls()
    {
        gLuaWrapper.ExecuteString("joined = table.concat(calls, ' ')");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "joined");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

    ConsoleCapture console_;
    // Constructed with the fixture, so before SetUp has registered anything and before a state
    // exists.
    TestDelegate delegate_;
};

// The expected text pins down the arguments as well as the order. The flags of OnActivate and
// OnDeactivate and the number given to OnPlayerConnecting do not reach the script, whose recorder
// would have listed them between the brackets.
TEST_F(LuaGameDelegateTest, AsksForScriptingAndForwardsEachSlot)
{
    EXPECT_TRUE(delegate_.UsesScripting());
    StartWithRecorder();
    delegate_.OnInit();
    delegate_.OnAfterInit();
    delegate_.OnSwitchScene("Demo");
    delegate_.OnSwitchSceneAfterNetEntitiesDestroyed();
    delegate_.OnDuringSwitchScene();
    delegate_.OnAfterSwitchScene();
    delegate_.OnActivate(false);
    delegate_.OnDeactivate(true);
    delegate_.OnTick();
    delegate_.OnSmoothTick();
    delegate_.OnAfterTick();
    delegate_.OnPauseTick();
    delegate_.OnTickInput();
    // The second value is the largest 32-bit unsigned number. It must arrive as 4294967295 and not
    // as -1.
    delegate_.OnInputEvent(2, 4294967295u);
    delegate_.OnInputConfigChanged();
    delegate_.OnScreenResolutionChanged();
    delegate_.OnGameHosted(0);
    delegate_.OnGameJoined(6);
    delegate_.OnGameDisconnected(3);
    // The true comes from the script: the recorder returns a value for this one method only, and
    // without a state the same call answers false.
    EXPECT_TRUE(delegate_.OnPlayerConnecting(1));
    delegate_.OnQuit();
    delegate_.OnClose();
    delegate_.OnAfterClose();
    EXPECT_EQ(Calls(), "TestDelegate.OnInit() TestDelegate.OnAfterInit() TestDelegate.OnSwitchScene(Demo) "
                       "TestDelegate.OnSwitchSceneAfterNetEntitiesDestroyed() TestDelegate.OnDuringSwitchScene() "
                       "TestDelegate.OnAfterSwitchScene() TestDelegate.OnActivate() TestDelegate.OnDeactivate() "
                       "TestDelegate.OnTick() TestDelegate.OnSmoothTick() TestDelegate.OnAfterTick() "
                       "TestDelegate.OnPauseTick() TestDelegate.OnTickInput() TestDelegate.OnInputEvent(2,4294967295) "
                       "TestDelegate.OnInputConfigChanged() TestDelegate.OnScreenResolutionChanged() "
                       "TestDelegate.OnGameHosted(0) TestDelegate.OnGameJoined(6) TestDelegate.OnGameDisconnected(3) "
                       "TestDelegate.OnPlayerConnecting() TestDelegate.OnQuit() TestDelegate.OnClose() "
                       "TestDelegate.OnAfterClose()");
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaGameDelegateTest, LobbyChatAndScriptEventsGoToTheGameClass)
{
    StartWithRecorder();
    delegate_.OnXBoxLiveLoginFinished();
    // The first 1 arrives as the boolean true, the second stays a number. The quotes in the text
    // come through unchanged, which they would not if the message were pasted into script source.
    delegate_.OnChatMessage(1, 1, "Ann: it's \"late\"");
    delegate_.OnLobbyUpdated();
    delegate_.OnLobbyJoinRequested();
    delegate_.OnLobbyGameStartRequest(true);
    delegate_.OnLobbyError(8);
    // OnScriptClose arrives as OnClose of the Game class, whereas the delegate's own OnClose goes
    // to TestDelegate.
    delegate_.OnScriptClose();
    EXPECT_EQ(Calls(),
              "Game.OnXBoxLiveLoginFinished() Game.OnChatMessage(true,1,Ann: it's \"late\") Game.OnLobbyUpdated() "
              "Game.OnLobbyJoinRequested() Game.OnLobbyGameStartRequest(true) Game.OnLobbyError(8) "
              "Game.OnClose()");
}

TEST_F(LuaGameDelegateTest, ScriptErrorInAnEventIsLoggedAndTheNextEventStillArrives)
{
    StartWithRecorder();
    // This replaces the recorder's OnTick, so the failing event leaves no entry and only
    // OnAfterTick is expected in the list.
    ASSERT_EQ(gLuaWrapper.ExecuteString("function TestDelegate:OnTick() error('tick failed') end"), 1);
    delegate_.OnTick();
    delegate_.OnAfterTick();
    EXPECT_TRUE(console_.Contains("tick failed"));
    EXPECT_EQ(Calls(), "TestDelegate.OnAfterTick()");
}

TEST_F(LuaGameDelegateTest, WithoutAStateOnlyTheEnginePartsRun)
{
    delegate_.OnInit();
    delegate_.OnTick();
    delegate_.OnChatMessage(0, 0, "a: b");
    // With no script to ask, a connecting player is refused.
    EXPECT_FALSE(delegate_.OnPlayerConnecting(1));
    delegate_.OnClose();
    // Events without a state are passed over quietly: not even a console line mentions Lua.
    EXPECT_FALSE(console_.Contains("LUA"));
}

TEST_F(LuaGameDelegateTest, MainScriptStartsTheScriptsAndTheCommonReportListsEachFileOnce)
{
    ScratchFolder data;
    // Main runs Helpers twice to test for duplicates, and then a file from another mount, which
    // must be reported instead of collected.
    WriteHostFile(data / "common/scripts/Main.lua",
                  "gLua:ExecuteFile('Helpers')\ngLua:ExecuteFile('Helpers')\ngLua:ExecuteFile('Outside', 'other')\n");
    WriteHostFile(data / "common/scripts/Helpers.lua", "helpers = (helpers or 0) + 1\n");
    WriteHostFile(data / "other/Outside.lua", "outside = true\n");
    WriteHostFile(data / "common/scripts/Report.lua", "");
    ASSERT_TRUE(FileSystem::MountDirectory("common", (data / "common").c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("other", (data / "other").c_str()));
    StartWithRecorder();
    ASSERT_EQ(gLuaWrapper.ExecuteString("function ReportCommonResources(text) reported = text end"), 1);

    DynArray<NameString> resources;
    // Helpers is in the list before the report starts, so entries that the caller already has must
    // not be repeated either.
    resources.Add(NameString("scripts/Helpers.lua"));
    // Pasted into a quoted script string, this text would close the string and end the process
    // through os.exit. It has to arrive as a plain value.
    const char* text = "pack'); os.exit() --";
    delegate_.ReportCommonScriptResources(resources, text);

    // The entry that was there keeps its place and Main is added after it. Helpers adds nothing,
    // and Outside only causes the console line checked below.
    ASSERT_EQ(resources.Count(), 2) << console_.Matching("");
    EXPECT_STREQ(resources[0].c_str(), "scripts/Helpers.lua");
    EXPECT_STREQ(resources[1].c_str(), "scripts/Main.lua");
    EXPECT_TRUE(console_.Contains("includes something out of common/scripts directory"));
    // The report really starts the scripts and closes them again, but in the same state: the
    // recorder's list is still there to be read.
    EXPECT_EQ(Calls(), "Game.OnInit() Game.OnClose()");
    EXPECT_FALSE(console_.Contains("LUA: error"));
    lua_State* L = gLuaWrapper.GetState();
    lua_getglobal(L, "reported");
    EXPECT_STREQ(lua_tostring(L, -1), text);
    lua_pop(L, 1);
    // The collector must be detached by the end of the report, so that script files run later are
    // not gathered for a report that is over.
    EXPECT_EQ(gLuaWrapper.GetScriptFileCollector(), nullptr);
}

// Nothing is mounted here, so Main.lua cannot be found. That costs a console line, and the Game
// class still gets its OnInit.
TEST_F(LuaGameDelegateTest, MissingMainScriptIsReported)
{
    StartWithRecorder();
    delegate_.StartScripts();
    EXPECT_TRUE(console_.Contains("Cannot load script file: common/scripts/Main.lua"));
    EXPECT_EQ(Calls(), "Game.OnInit()");
}

}  // namespace
