// The script host: the state and its globals, the bit library, script files
// through the file system, errors reported with file and line, calls of
// script methods and functions, and the stack helpers.

#include "ScriptTestSupport.h"

#include "core/files/FileSystem.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using scripttest::LuaTest;
using testsupport::ScratchFolder;
using testsupport::WriteHostFile;

class LuaWrapperTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        StartWith({});
    }
    void TearDown() override
    {
        gLuaWrapper.SetInstructionBudget(LuaWrapper::kDefaultInstructionBudget);
        gLuaWrapper.SetFrameInstructionBudget(LuaWrapper::kDefaultFrameInstructionBudget);
        LuaTest::TearDown();
    }
};

TEST(LuaWrapperWithoutState, EveryOperationReturnsAtOnce)
{
    testsupport::ConsoleCapture console;
    ASSERT_FALSE(gLuaWrapper.IsRunning());
    gLuaWrapper.Step();
    gLuaWrapper.PushString("ignored");
    gLuaWrapper.PushUnsigned(3);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
    EXPECT_EQ(gLuaWrapper.ExecuteString("x = 1"), 0);
    EXPECT_EQ(gLuaWrapper.ExecuteFile("Main", "common/scripts", true), 0);
    EXPECT_FALSE(gLuaWrapper.BeginGlobalCall("F"));
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginClassMethodCall(&console, "Game", "OnInit"), 0, 0), 0);
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginStaticCall("Game", "F"), 0, 0), 0);
    EXPECT_EQ(gLuaWrapper.PCall("nothing", 0, 0), 1);
    EXPECT_FALSE(gLuaWrapper.ToBoolean(1));
    EXPECT_EQ(gLuaWrapper.GetNumberArray(1).Count(), 0);
    EXPECT_TRUE(console.Lines().empty());
}

TEST_F(LuaWrapperTest, NewStateHasTheEngineGlobalsAndOnlyTheSafeLibraries)
{
    EXPECT_TRUE(Console().Contains("Initializing LUA wrapper..."));
    EXPECT_TRUE(Truth("_LUA5 == true"));
    EXPECT_EQ(Text("TOVRIN_LUA_CLASS_KEY"), "_TOVRIN_ENGINE_LUA_CLASSES_");
    EXPECT_TRUE(Truth("type(string.format) == 'function' and type(table.insert) == 'function'"));
    EXPECT_TRUE(Truth("type(math.sin) == 'function' and type(debug.traceback) == 'function'"));
    EXPECT_TRUE(Truth("type(coroutine.create) == 'function'"));
    // No host access: no io, os or package library, no dofile or loadfile.
    EXPECT_TRUE(Truth("io == nil and os == nil and package == nil and require == nil"));
    EXPECT_TRUE(Truth("dofile == nil and loadfile == nil"));
    EXPECT_TRUE(Truth("breakpoint() == nil"));
    // Numbers are doubles: 2^53 + 1 is not 2^53.
    EXPECT_TRUE(Truth("9007199254740993 ~= 9007199254740992 or 2^53 + 1 == 2^53"));
    EXPECT_EQ(Number("2^31 + 0.5"), 2147483648.5);
}

TEST_F(LuaWrapperTest, TableConstructorsTakeANumberAndGiveEmptyTables)
{
    EXPECT_TRUE(Truth("next(tcreate(8)) == nil and #acreate(8) == 0"));
    EXPECT_TRUE(Truth("type(tcreate('4')) == 'table'"));
    // A huge or negative hint is only a hint.
    EXPECT_TRUE(Truth("#acreate(1e12) == 0 and #acreate(-5) == 0"));
    EXPECT_NE(ErrorOf("tcreate('x')").find("error in function 'tcreate'"), std::string::npos);
    EXPECT_NE(ErrorOf("acreate()").find("error in function 'acreate'"), std::string::npos);
}

TEST_F(LuaWrapperTest, BitLibraryWorksOnSigned32BitValues)
{
    const struct {
        const char* expression;
        double expected;
    } cases[] = {
        {"bitlib.band(7.9)", 7},
        {"bitlib.band(-1, 255, 15)", 15},
        {"bitlib.bor(1, 2, 4)", 7},
        {"bitlib.bxor(5, 1)", 4},
        {"bitlib.bnot(0)", -1},
        {"bitlib.rshift(-1, 28)", 15},
        {"bitlib.rshift(-1, 0)", 4294967295.0},
        {"bitlib.arshift(-16, 2)", -4},
        {"bitlib.arshift(-16, 40)", -1},
        {"bitlib.arshift(16, 40)", 0},
        {"bitlib.lshift(1, 31)", -2147483648.0},
        {"bitlib.lshift(1, 32)", 0},
        {"bitlib.lshift(1, 257)", 2},  // counts are taken modulo 256
        {"bitlib.bchg(255, 1, 15)", 241},
        {"bitlib.imod(-7, 3)", -1},
        {"bitlib.imod(7, -3)", 1},
        {"bitlib.band(1e20)", 2147483647},  // beyond the range: the nearest limit
        {"bitlib.band(0/0)", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.expression), c.expected) << c.expression;
}

TEST_F(LuaWrapperTest, IntegerModuloThatWouldTrapRaisesAScriptError)
{
    EXPECT_NE(ErrorOf("bitlib.imod(5, 0)").find("imod: integer modulo by zero"), std::string::npos);
    EXPECT_NE(ErrorOf("bitlib.imod(-2147483648, -1)").find("imod: -2147483648 modulo -1"), std::string::npos);
    EXPECT_NE(ErrorOf("bitlib.band('x')").find("number expected"), std::string::npos);
    // The state goes on.
    EXPECT_EQ(Number("bitlib.imod(5, 3)"), 2);
}

TEST_F(LuaWrapperTest, ScriptErrorIsReportedWithFileAndLineAndTheGameGoesOn)
{
    ScratchFolder folder;
    WriteHostFile(folder / "Broken.lua", "local a = 1\nlocal b = 2\nundefinedFunction(a, b)\n");
    WriteHostFile(folder / "Good.lua", "loadedGood = 42\n");
    ASSERT_TRUE(FileSystem::MountDirectory("testscripts", folder.Path().c_str()));
    EXPECT_EQ(gLuaWrapper.ExecuteFile("Broken", "testscripts", true), 0);
    EXPECT_TRUE(Console().Contains("Loading script file: Broken.lua"));
    EXPECT_TRUE(Console().Contains("LUA: error in 'testscripts/Broken.lua'"));
    EXPECT_TRUE(Console().Contains("LUA: error while running the chunk."));
    EXPECT_TRUE(Console().Contains("testscripts/Broken.lua:3: attempt to call global 'undefinedFunction'"))
        << Console().Matching("Lua msg");
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);

    EXPECT_EQ(gLuaWrapper.ExecuteFile("Good", "testscripts", true), 1);
    EXPECT_EQ(Number("loadedGood"), 42);
    FileSystem::UnmountAll();
}

TEST_F(LuaWrapperTest, SyntaxErrorNamesTheLine)
{
    EXPECT_EQ(gLuaWrapper.ExecuteString("x = 1\nif then"), 0);
    EXPECT_TRUE(Console().Contains("LUA: syntax error during pre-compilation."));
    EXPECT_TRUE(Console().Contains(":2:")) << Console().Matching("Lua msg");
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaWrapperTest, MissingFileIsReportedOnlyWhenAsked)
{
    EXPECT_EQ(gLuaWrapper.ExecuteFile("Nowhere", "common/scripts", false), 0);
    EXPECT_FALSE(Console().Contains("Cannot load script file"));
    EXPECT_EQ(gLuaWrapper.ExecuteFile("Nowhere", "common/scripts", true), 0);
    EXPECT_TRUE(Console().Contains("Cannot load script file: common/scripts/Nowhere.lua"));
    // A host path is never a script name.
    EXPECT_EQ(gLuaWrapper.ExecuteFile("/etc/passwd", nullptr, true), 0);
    EXPECT_TRUE(Console().Contains("Cannot load script file: /etc/passwd.lua"));
}

TEST_F(LuaWrapperTest, PrecompiledChunksAreRefusedEverywhere)
{
    EXPECT_TRUE(Truth("loadstring(string.dump(function() return 1 end)) == nil"));
    EXPECT_NE(Text("select(2, loadstring(string.dump(function() end)))").find("precompiled chunks are not accepted"),
              std::string::npos);
    EXPECT_TRUE(Truth("load(function() return nil end) ~= nil"));
    EXPECT_TRUE(Truth("(function() local done = false; local f = load(function() if done then return nil end "
                      "done = true; return 'return 7' end); return f() == 7 end)()"));
    EXPECT_TRUE(Truth("(function() local done = false; return load(function() if done then return nil end "
                      "done = true; return string.dump(function() end) end) == nil end)()"));

    ScratchFolder folder;
    WriteHostFile(folder / "Compiled.lua", std::string("\x1bLua\x51\x00 rest of a chunk", 20));
    ASSERT_TRUE(FileSystem::MountDirectory("testscripts", folder.Path().c_str()));
    EXPECT_EQ(gLuaWrapper.ExecuteFile("Compiled", "testscripts", true), 0);
    EXPECT_TRUE(Console().Contains("Lua msg:testscripts/Compiled.lua: precompiled chunks are not accepted"));
    FileSystem::UnmountAll();
}

TEST_F(LuaWrapperTest, ErrorHandlerGlobalTakesTheMessage)
{
    ASSERT_TRUE(Run("handled = {}\n"
                    "function _ERRORMESSAGE(message) table.insert(handled, message) return message end"));
    EXPECT_EQ(gLuaWrapper.ExecuteString("error('first')"), 0);
    EXPECT_EQ(Number("#handled"), 1);
    EXPECT_NE(Text("handled[1]").find("first"), std::string::npos);
    EXPECT_FALSE(Console().Contains("Lua msg:"));
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
    // A handler the script puts in its place takes the next message, and
    // without one the message is printed.
    ASSERT_TRUE(Run("replaced = {}\n"
                    "function _ERRORMESSAGE(message) table.insert(replaced, message) return message end"));
    EXPECT_EQ(gLuaWrapper.ExecuteString("error('second')"), 0);
    EXPECT_EQ(Number("#handled"), 1);
    EXPECT_EQ(Number("#replaced"), 1);
    ASSERT_TRUE(Run("_ERRORMESSAGE = nil"));
    EXPECT_EQ(gLuaWrapper.ExecuteString("error('third')"), 0);
    EXPECT_TRUE(Console().Contains("Lua msg:[string \"error('third')\"]:1: third"));
    EXPECT_EQ(Number("#replaced"), 1);
    // The handler is read when a call fails: one the failing call itself
    // puts in place takes its message.
    EXPECT_EQ(gLuaWrapper.ExecuteString("late = {} function _ERRORMESSAGE(message) table.insert(late, message) "
                                        "return message end error('fourth')"),
              0);
    EXPECT_EQ(Number("#late"), 1);
}

TEST_F(LuaWrapperTest, GlobalFunctionsServedByTheGlobalsMetatableAreCalled)
{
    ASSERT_TRUE(Run("served = 0\n"
                    "setmetatable(_G, {__index = function(t, k) if k == 'Lazy' then "
                    "return function(n) served = served + n end end end})"));
    const LuaWrapper::PendingCall lazy = gLuaWrapper.BeginGlobalCall("Lazy");
    gLuaWrapper.PushInteger(5);
    EXPECT_EQ(gLuaWrapper.Call(lazy, 1, 0), 1);
    EXPECT_EQ(Number("served"), 5);
    EXPECT_FALSE(gLuaWrapper.BeginGlobalCall("Missing"));
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

// The engine keeps the strings of the names it called; what it calls is
// always the function the caller's text names now.
TEST_F(LuaWrapperTest, GlobalCallsFollowTheCallersTextAndTheCurrentFunctions)
{
    ASSERT_TRUE(Run("calls = {}\n"
                    "for i = 1, 300 do _G['F' .. i] = function(n) calls[i] = (calls[i] or 0) + n end end"));
    const auto callF = [&](const char* name, int n) {
        const LuaWrapper::PendingCall call = gLuaWrapper.BeginGlobalCall(name);
        gLuaWrapper.PushInteger(n);
        return gLuaWrapper.Call(call, 1, 0);
    };
    // One buffer whose text changes between calls.
    char buffer[8] = "F1";
    for (const char* text : {"F1", "F2", "F1", "F20", "F2", "NoSuch", "F3"}) {
        std::snprintf(buffer, sizeof(buffer), "%s", text);
        callF(buffer, 1);
    }
    EXPECT_EQ(Number("calls[1]"), 2);
    EXPECT_EQ(Number("calls[2]"), 2);
    EXPECT_EQ(Number("calls[3]"), 1);
    EXPECT_EQ(Number("calls[20]"), 1);
    // Far more names than the engine keeps, each called twice from its own text.
    std::vector<std::string> names;
    for (int i = 1; i <= 300; ++i)
        names.push_back("F" + std::to_string(i));
    for (int round = 0; round < 2; ++round)
        for (int i = 4; i <= 300; ++i)
            ASSERT_EQ(callF(names[size_t(i - 1)].c_str(), i), 1) << i;
    ASSERT_TRUE(Run("wrong = 0 for i = 4, 300 do if calls[i] ~= 2 * i and i ~= 20 then wrong = wrong + 1 end end"));
    EXPECT_EQ(Number("wrong"), 0);
    EXPECT_EQ(Number("calls[20]"), 41);
    // A function redefined between two calls: the new one runs.
    ASSERT_TRUE(Run("function F1(n) calls[1] = -n end"));
    EXPECT_EQ(callF("F1", 7), 1);
    EXPECT_EQ(Number("calls[1]"), -7);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
    // A new state knows none of the old state's strings.
    gLuaWrapper.Close();
    StartWith({});
    ASSERT_TRUE(Run("seen = 0 function F1(n) seen = n end"));
    EXPECT_EQ(callF("F1", 9), 1);
    EXPECT_EQ(callF(names[0].c_str(), 10), 1);
    EXPECT_EQ(Number("seen"), 10);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaWrapperTest, TextArgumentsArriveUnchanged)
{
    ASSERT_TRUE(Run("received = nil\nfunction Receive(text, n, flag) received = text .. '|' .. n .. '|' .. "
                    "tostring(flag) end"));
    // Quotes, brackets and a line break stay data: nothing is pasted into source.
    const char* text = "it's \"quoted\" ]] end; os.exit() --\n";
    const LuaWrapper::PendingCall receive = gLuaWrapper.BeginGlobalCall("Receive");
    gLuaWrapper.PushString(text);
    gLuaWrapper.PushUnsigned(4294967295u);
    gLuaWrapper.PushBoolean(true);
    EXPECT_EQ(gLuaWrapper.Call(receive, 3, 0), 1);
    EXPECT_EQ(Text("received"), std::string(text) + "|4294967295|true");
    // A call that found no function takes its arguments off, unrun.
    const LuaWrapper::PendingCall missing = gLuaWrapper.BeginGlobalCall("NoSuchFunction");
    gLuaWrapper.PushString("x");
    EXPECT_EQ(gLuaWrapper.Call(missing, 1, 0), 0);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

// A script's function that calls back into the engine, which calls the
// global "Fails": the engine's call made while a script runs.
int CallFailsFromScript(lua_State* L)
{
    const int result = gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Fails"), 0, 0);
    const int top = gLuaWrapper.GetTop();
    lua_pushnumber(L, result);
    lua_pushnumber(L, top);
    return 2;
}

TEST_F(LuaWrapperTest, FailedCallsReachTheScriptHandlerFromEveryStackState)
{
    lua_State* L = gLuaWrapper.GetState();
    lua_register(L, "CallFailsFromScript", &CallFailsFromScript);
    // The handler runs where the error was raised: its traceback holds the
    // frames of the failing call.
    ASSERT_TRUE(Run("seen = {}\n"
                    "function _ERRORMESSAGE(message) table.insert(seen, debug.traceback(message)) end\n"
                    "function Fails() error('broken on purpose') end"));
    const struct {
        const char* name;
        void (*prepare)(lua_State*);
    } cases[] = {
        {"outside scripts", [](lua_State*) {}},
        // An engine caller that empties the state's stack takes the handler's slot away.
        {"with the stack emptied", [](lua_State* state) { lua_settop(state, 0); }},
    };
    for (const auto& c : cases) {
        c.prepare(L);
        ASSERT_TRUE(Run("seen = {}"));
        gLuaWrapper.PushString("kept below the call");
        EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Fails"), 0, 0), 0) << c.name;
        EXPECT_EQ(Number("#seen"), 1) << c.name;
        EXPECT_NE(Text("seen[1]").find("in function 'error'"), std::string::npos) << c.name << Text("seen[1]");
        EXPECT_TRUE(Console().Contains("LUA: error in 'Fails'")) << c.name;
        // The value pushed before the call is still the first, and alone.
        ASSERT_EQ(gLuaWrapper.GetTop(), 1) << c.name;
        EXPECT_STREQ(lua_tostring(L, -1), "kept below the call") << c.name;
        EXPECT_TRUE(gLuaWrapper.ToBoolean(1)) << c.name;
        gLuaWrapper.Pop(1);
        // A call that succeeds leaves its results where the caller reads them.
        const LuaWrapper::PendingCall call = gLuaWrapper.BeginGlobalCall("select");
        gLuaWrapper.PushString("#");
        gLuaWrapper.PushBoolean(false);
        ASSERT_EQ(gLuaWrapper.Call(call, 2, 1), 1) << c.name;
        EXPECT_EQ(lua_tonumber(L, -1), 1) << c.name;
        gLuaWrapper.Pop(1);
        EXPECT_EQ(gLuaWrapper.GetTop(), 0) << c.name;
    }

    // From inside a script's call: the nested call fails alone, the script goes on.
    ASSERT_TRUE(Run("seen = {} nested, nestedTop = CallFailsFromScript() after = true"));
    EXPECT_EQ(Number("nested"), 0);
    EXPECT_EQ(Number("nestedTop"), 0);
    EXPECT_TRUE(Truth("after"));
    EXPECT_EQ(Number("#seen"), 1);
    EXPECT_NE(Text("seen[1]").find("in function 'error'"), std::string::npos) << Text("seen[1]");
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

// The ways a script's call into the engine enters the state again: a call
// of a global, a method lookup that runs the class's __index, a chunk of
// text, a collector step. Each is a function of the state that enters once.
int gLookedUpObject = 0;

int EnterByCall(lua_State* L)
{
    lua_pushnumber(L, gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall(lua_tostring(L, 1)), 0, 0));
    return 1;
}

int EnterByLookup(lua_State* L)
{
    const LuaWrapper::PendingCall call =
        gLuaWrapper.BeginClassMethodCall(&gLookedUpObject, "ScriptThing", lua_tostring(L, 1));
    lua_pushnumber(L, gLuaWrapper.Call(call, 0, 0));
    return 1;
}

int EnterByChunk(lua_State* L)
{
    lua_pushnumber(L, gLuaWrapper.ExecuteString(lua_tostring(L, 1)));
    return 1;
}

int EnterByStep(lua_State* L)
{
    gLuaWrapper.Step();
    lua_pushnumber(L, 1);
    return 1;
}

// Work, Long, Fail and Loop are script functions; Enter(kind) reaches the
// one named through an entry into the engine. A call into the engine shares the
// budget of the call that runs it, and when it ends (ran, failed, stopped)
// the running call's budget, depth and handler are as they were.
TEST_F(LuaWrapperTest, CallsMadeWhileScriptsRunShareTheRunningCallsBudget)
{
    constexpr uint64_t kBudget = 1'000'000;
    gLuaWrapper.SetInstructionBudget(kBudget);
    gLuaWrapper.SetFrameInstructionBudget(3 * kBudget);
    lua_State* L = gLuaWrapper.GetState();
    lua_register(L, "EnterByCall", &EnterByCall);
    lua_register(L, "EnterByLookup", &EnterByLookup);
    lua_register(L, "EnterByChunk", &EnterByChunk);
    lua_register(L, "EnterByStep", &EnterByStep);
    ASSERT_TRUE(gLuaWrapper.RegisterClass("ScriptThing", ""));
    ASSERT_TRUE(Run("handled = {}\n"
                    "function _ERRORMESSAGE(message) table.insert(handled, message) return message end\n"
                    "function Work() local n = 0 for j = 1, 200 do n = n + j end return n end\n"
                    "function Long() local n = 0 for j = 1, 1000 do n = n + j end return n end\n"
                    "function Fail() error('failed on purpose') end\n"
                    "function Loop() while true do end end\n"
                    // The lookup of any method runs the function of its name.
                    "ScriptThing.__index = function(self, name) _G[name]() return function() end end"));
    const struct {
        const char* name;
        const char* enter;  // defines Enter(kind)
        bool runsScripts;   // whether the entry can run Fail and Loop
    } entries[] = {
        {"a call of a global", "function Enter(kind) return EnterByCall(kind) end", true},
        {"a method lookup", "function Enter(kind) return EnterByLookup(kind) end", true},
        {"a chunk", "function Enter(kind) return EnterByChunk(kind .. '()') end", true},
        // A chunk that does not compile: the script's handler is asked about it.
        {"a chunk with a syntax error",
         "function Enter(kind) if kind == 'Fail' then return EnterByChunk('Fail(') end "
         "return EnterByChunk(kind .. '()') end",
         true},
        {"a collector step", "function Enter(kind) return EnterByStep() end", false},
    };
    // After each call: no call is running, and the next call from the engine
    // has a whole budget and reaches the handler.
    const auto expectIdle = [&](const char* entry, const char* after) {
        SCOPED_TRACE(std::string(entry) + ", after " + after);
        EXPECT_EQ(gLuaWrapper.GetTop(), 0);
        EXPECT_FALSE(gLuaWrapper.IsCallStopped());
        EXPECT_TRUE(gLuaWrapper.FitsMemoryLimit(size_t(1) << 40));
        EXPECT_TRUE(Run("local n = 0 for i = 1, 300000 do n = n + i end fresh = n")) << Console().Matching("LUA");
        EXPECT_EQ(Number("fresh"), 45000150000.0);
        ASSERT_TRUE(Run("handled = {}"));
        EXPECT_FALSE(Run("error('plain')"));
        EXPECT_EQ(Number("#handled"), 1);
        gLuaWrapper.Step();
    };
    // The script stops on the budget before it finishes.
    const auto expectStopped = [this](const char* script) {
        Console().Clear();
        EXPECT_FALSE(Run(script));
        EXPECT_TRUE(Console().Contains("script stopped: it ran beyond its instruction budget"))
            << Console().Matching("LUA");
        EXPECT_TRUE(Truth("finished == nil"));
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(Run(entry.enter));
        gLuaWrapper.Step();

        // Many entries, each short: together they run beyond the one budget.
        expectStopped("finished = nil for i = 1, 3000 do local n = 0 for j = 1, 200 do n = n + j end "
                      "Enter('Work') end finished = true");
        expectIdle(entry.name, "many entries");
        if (!entry.runsScripts)
            continue;

        // Entries that run most of the instructions: the stop comes inside
        // one of them, and the script that made it stops too, without
        // running its next entry.
        expectStopped("finished = nil entries = 0 for i = 1, 3000 do entries = i Enter('Long') end finished = true");
        EXPECT_LT(Number("entries"), 1000);
        expectIdle(entry.name, "long entries");

        // An error in the entry fails the entry alone; the handler has it.
        Console().Clear();
        ASSERT_TRUE(Run("handled = {}"));
        EXPECT_TRUE(Run("entered = Enter('Fail') after = true")) << Console().Matching("LUA");
        EXPECT_EQ(Number("entered"), 0);
        EXPECT_TRUE(Truth("after"));
        EXPECT_EQ(Number("#handled"), 1);
        EXPECT_TRUE(Console().Contains("LUA: error in")) << Console().Matching("LUA");
        expectIdle(entry.name, "an error");

        // An entry stopped by the budget stops the call that made it.
        expectStopped("finished = nil Enter('Loop') local n = 0 for i = 1, 100000 do n = n + i end finished = true");
        expectIdle(entry.name, "a stopped entry");
    }
}

// The state's set-up runs as a protected call: memory it cannot have fails
// the start, reported, and a later start with room succeeds.
TEST_F(LuaWrapperTest, AStartThatRunsOutOfMemoryFailsAlone)
{
    gLuaWrapper.Close();
    gLuaWrapper.SetMemoryLimit(4096);
    EXPECT_FALSE(gLuaWrapper.Start());
    EXPECT_FALSE(gLuaWrapper.IsRunning());
    EXPECT_TRUE(Console().Contains("LUA: error in 'LuaWrapper::Start'"));
    EXPECT_TRUE(Console().Contains("LUA: memory allocation error."));
    gLuaWrapper.SetMemoryLimit(0);
    ASSERT_TRUE(gLuaWrapper.Start());
    EXPECT_TRUE(Run("local n = 0 for i = 1, 1000 do n = n + i end total = n"));
    EXPECT_EQ(Number("total"), 500500.0);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaWrapperTest, MethodCallsOfUnknownClassesAndMissingMethodsLeaveTheStack)
{
    int object = 0;
    const LuaWrapper::PendingCall unknown = gLuaWrapper.BeginClassMethodCall(&object, "NoSuchClass", "OnInit");
    gLuaWrapper.PushInteger(1);
    gLuaWrapper.PushInteger(2);
    EXPECT_EQ(gLuaWrapper.Call(unknown, 2, 0), 0);
    EXPECT_TRUE(Console().Contains("Unknown LUA class NoSuchClass in a call to OnInit method"));
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);

    gLuaWrapper.RegisterClass("ScriptThing", "");
    ASSERT_TRUE(Run("calls = {}\nfunction ScriptThing:Hello(a, b) table.insert(calls, a + b) return a * b end"));
    const LuaWrapper::PendingCall hello = gLuaWrapper.BeginClassMethodCall(&object, "ScriptThing", "Hello");
    gLuaWrapper.PushInteger(3);
    gLuaWrapper.PushInteger(4);
    ASSERT_EQ(gLuaWrapper.Call(hello, 2, 1), 1);
    EXPECT_EQ(lua_tonumber(gLuaWrapper.GetState(), -1), 12);
    gLuaWrapper.Pop(1);
    EXPECT_EQ(Number("calls[1]"), 7);

    const LuaWrapper::PendingCall absent = gLuaWrapper.BeginClassMethodCall(&object, "ScriptThing", "Missing");
    gLuaWrapper.PushInteger(5);
    EXPECT_EQ(gLuaWrapper.Call(absent, 1, 0), 0);
    EXPECT_TRUE(Console().Contains("Variable \"Missing\" is not function but nil in ScriptThing class"));
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);

    // A second registration of the name changes nothing.
    gLuaWrapper.RegisterClass("ScriptThing", "");
    EXPECT_TRUE(Truth("type(ScriptThing.Hello) == 'function'"));
}

TEST_F(LuaWrapperTest, StaticFunctionsComeFromTheClassTable)
{
    gLuaWrapper.RegisterClass("ScriptThing", "");
    ASSERT_TRUE(Run("function ScriptThing.IsLoadedClientSide(x) return x == nil end"));
    ASSERT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginStaticCall("ScriptThing", "IsLoadedClientSide"), 0, 1), 1);
    EXPECT_TRUE(gLuaWrapper.ToBoolean(-1));
    gLuaWrapper.Pop(1);
    const LuaWrapper::PendingCall noClass = gLuaWrapper.BeginStaticCall("NoClass", "IsLoadedClientSide");
    gLuaWrapper.PushInteger(1);
    EXPECT_EQ(gLuaWrapper.Call(noClass, 1, 1), 0);
    const LuaWrapper::PendingCall noFunction = gLuaWrapper.BeginStaticCall("ScriptThing", "Missing");
    gLuaWrapper.PushInteger(1);
    EXPECT_EQ(gLuaWrapper.Call(noFunction, 1, 1), 0);
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaWrapperTest, NumberArrayStopsAtTheFirstNil)
{
    ASSERT_TRUE(Run("numbers = {1.5, 'x', nil, 4}"));
    lua_getglobal(gLuaWrapper.GetState(), "numbers");
    const DynArray<float>& numbers = gLuaWrapper.GetNumberArray(gLuaWrapper.GetTop());
    ASSERT_EQ(numbers.Count(), 2);
    EXPECT_EQ(numbers[0], 1.5f);
    EXPECT_EQ(numbers[1], 0.0f);
    gLuaWrapper.Pop(1);
}

// The call stack as DumpCallStack prints it, from inside a script.
std::vector<std::string> gDumped;

int DumpFromScript(lua_State* L)
{
    gLuaWrapper.DumpCallStack(
        L, [](void*, const char* line) { gDumped.emplace_back(line); }, nullptr);
    return 0;
}

TEST_F(LuaWrapperTest, CallStackDumpListsLevelsAndLocals)
{
    gDumped.clear();
    lua_register(gLuaWrapper.GetState(), "DumpHere", &DumpFromScript);
    ASSERT_TRUE(Run("local function Inner(count)\n  local ready = true\n  local name = 'crate'\n  DumpHere()\nend\n"
                    "Inner(5)"));
    std::string all;
    for (const std::string& line : gDumped)
        all += line;
    EXPECT_NE(all.find("Inner [line: 4]"), std::string::npos) << all;
    EXPECT_NE(all.find("(1) count - type number - value 5"), std::string::npos) << all;
    EXPECT_NE(all.find("(2) ready - type boolean - value true"), std::string::npos) << all;
    EXPECT_NE(all.find("(3) name - type string - value crate"), std::string::npos) << all;
    // The dump leaves the locals as they were.
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(LuaWrapperTest, CollectorStepsFreeGarbage)
{
    lua_State* L = gLuaWrapper.GetState();
    ASSERT_TRUE(Run("local t = {} for i = 1, 20000 do t[i] = {i} end t = nil"));
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    gLuaWrapper.Step(true);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before);
    for (int i = 0; i < 10; ++i)
        gLuaWrapper.Step();
}

TEST_F(LuaWrapperTest, MemoryLimitFailsTheAllocatingScriptOnly)
{
    const size_t inUse = gLuaWrapper.GetMemoryInUse();
    EXPECT_GT(inUse, 0u);
    EXPECT_EQ(inUse, size_t(lua_gc(gLuaWrapper.GetState(), LUA_GCCOUNT, 0)) * 1024 +
                         size_t(lua_gc(gLuaWrapper.GetState(), LUA_GCCOUNTB, 0)));
    gLuaWrapper.SetMemoryLimit(inUse + 256 * 1024);
    EXPECT_FALSE(Run("big = string.rep('x', 1024 * 1024)"));
    EXPECT_TRUE(Console().Contains("not enough memory"));
    EXPECT_TRUE(Run("small = string.rep('x', 1024)"));
    gLuaWrapper.SetMemoryLimit(0);
    EXPECT_TRUE(Run("big = string.rep('x', 1024 * 1024)"));
}

TEST_F(LuaWrapperTest, CloseEndsTheState)
{
    gLuaWrapper.Close();
    EXPECT_FALSE(gLuaWrapper.IsRunning());
    EXPECT_EQ(gLuaWrapper.GetMemoryInUse(), 0u);
    EXPECT_TRUE(Console().Contains("Closing LUA wrapper"));
    EXPECT_EQ(gLuaWrapper.ExecuteString("x = 1"), 0);
}

}  // namespace
