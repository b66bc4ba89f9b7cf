// What a scene or data script cannot do to the engine: reach the binding
// runtime's ownership, cast or metatable functions, run without end (a loop,
// a backtracking pattern, a pcall that swallows the stop), or stop the engine
// with an error raised where the engine looks something up.

#include "ScriptTestSupport.h"

#include "core/math/Vector.h"
#include "script/ScriptBindingModules.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::LuaTest;

class ScriptSandboxTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        StartWith({&tolua_CoreScript_open, &tolua_EntityScript_open});
        lua_register(gLuaWrapper.GetState(), "requestStop", [](lua_State*) {
            LuaWrapper::RequestInterrupt();
            return 0;
        });
    }
    void TearDown() override
    {
        LuaWrapper::ClearInterrupt();
        gLuaWrapper.SetInstructionBudget(LuaWrapper::kDefaultInstructionBudget);
        LuaTest::TearDown();
    }
};

TEST_F(ScriptSandboxTest, NoOwnershipCastPeerOrMetatableFunctionsReachScripts)
{
    const char* absent[] = {
        "tolua.takeownership", "tolua.releaseownership", "tolua.cast",         "tolua.inherit",     "tolua.setpeer",
        "tolua.getpeer",       "debug.setmetatable",     "debug.getmetatable", "debug.getregistry", "debug.sethook",
        "debug.setupvalue",    "debug.setlocal",         "debug.setfenv",      "debug.getfenv",     "newproxy",
    };
    for (const char* name : absent)
        EXPECT_TRUE(Truth(std::string(name) + " == nil")) << name;
    // What stays: the type query and the traceback.
    EXPECT_EQ(Text("tolua.type(Vector(1, 2, 3))"), "Vector");
    EXPECT_TRUE(Truth("type(debug.traceback()) == 'string' and debug.getinfo(1).currentline == 1"));
    // The reported escapes end as script errors.
    EXPECT_NE(ErrorOf("tolua.takeownership(LuaEntityPointer:Instance())").find("takeownership"), std::string::npos);
    EXPECT_NE(ErrorOf("tolua.cast(Vector(), 'Entity'):GetName()").find("cast"), std::string::npos);
    EXPECT_NE(ErrorOf("debug.setmetatable(Vector(), getmetatable(LuaEntityPointer:Instance()))").find("setmetatable"),
              std::string::npos);
}

TEST_F(ScriptSandboxTest, ClassTablesHideTheRuntimesEntries)
{
    // Collectors, setters, getters and the table of live values belong to
    // the runtime: swapping one would hand an object to another class.
    const char* hidden[] = {
        "Vector['.collector']", "LuaEntityPointer['.collector']", "Vector['.set']", "Vector['.get']",
        "Entity.tolua_ubox",    "MeshEntity.tolua_ubox",          "Vector.__gc",    "rawget(Vector, '.collector')",
    };
    for (const char* expression : hidden)
        EXPECT_TRUE(Truth(std::string(expression) + " == nil")) << expression;
    const struct {
        const char* code;
        const char* error;
    } refused[] = {
        {"Vector['.collector'] = print", "cannot be changed"},
        {"LuaEntityPointer.__gc = print", "cannot be changed"},
        {"Vector.tolua_ubox = {}", "cannot be changed"},
        {"setmetatable(Vector, {})", "protected metatable"},
        {"setmetatable(getmetatable(Vector()), {})", "protected metatable"},
    };
    for (const auto& r : refused)
        EXPECT_NE(ErrorOf(r.code).find(r.error), std::string::npos) << r.code;
    EXPECT_TRUE(Truth("getmetatable(Vector(1, 2, 3)) == Vector and getmetatable(Vector) == false"));

    // The classes work as before: the class call, static overloads, a script
    // method added to a class, an owned object collected.
    EXPECT_EQ(Number("Vector(1, 2, 3).y"), 2.0);
    EXPECT_TRUE(Truth("LuaEntityPointer:Instance(nil):IsNull()"));
    ASSERT_TRUE(Run("function Vector:Sum() return self.x + self.y + self.z end"));
    EXPECT_EQ(Number("Vector(1, 2, 3):Sum()"), 6.0);
    ASSERT_TRUE(Run("local p = LuaEntityPointer:Instance() p = nil collectgarbage()"));
}

TEST_F(ScriptSandboxTest, RunawayScriptsEndAsScriptErrorsAndTheStateGoesOn)
{
    gLuaWrapper.SetInstructionBudget(2'000'000);
    const char* runaway[] = {
        "while true do end",
        "local function f() return f() end f()",
        // A backtracking pattern: the matcher draws on the same budget.
        "string.rep('a', 40):find('.-.-.-.-.-.-.-.-.-.-b')",
        "string.rep('a', 40):gsub('(.-)(.-)(.-)(.-)(.-)(.-)(.-)b', '')",
        // Neither pcall nor a coroutine swallows the stop.
        "while true do pcall(function() while true do end end) end",
        "local co = coroutine.create(function() while true do end end) coroutine.resume(co) reached = true",
        "xpcall(function() while true do end end, function() while true do end end) reached = true",
    };
    for (const char* code : runaway) {
        Console().Clear();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_TRUE(Console().Contains("script stopped: it ran beyond its instruction budget")) << code;
        EXPECT_EQ(gLuaWrapper.GetTop(), 0) << code;
    }
    EXPECT_TRUE(Truth("reached == nil"));
    // A message handler that loops is stopped too, and a stopped call's
    // message is printed without it.
    ASSERT_TRUE(Run("_ERRORMESSAGE = function(message) while true do end end"));
    Console().Clear();
    EXPECT_FALSE(Run("error('first')"));
    EXPECT_TRUE(Console().Contains("script stopped: it ran beyond its instruction budget"))
        << Console().Matching("LUA");
    EXPECT_FALSE(Run("while true do end"));
    EXPECT_TRUE(Console().Contains("script stopped: it ran beyond its instruction budget"));
    ASSERT_TRUE(Run("_ERRORMESSAGE = nil"));
    // The next call has a budget of its own.
    EXPECT_TRUE(Run("local n = 0 for i = 1, 100000 do n = n + i end total = n"));
    EXPECT_EQ(Number("total"), 5000050000.0);
}

TEST_F(ScriptSandboxTest, AnInterruptStopsLoopsAndPatternsWithoutABudget)
{
    gLuaWrapper.SetInstructionBudget(0);
    const char* code[] = {
        "local n = 0 while true do n = n + 1 if n == 5000 then requestStop() end end",
        "requestStop() string.rep('a', 40):find('.-.-.-.-.-.-.-.-.-.-.-.-b')",
    };
    for (const char* c : code) {
        Console().Clear();
        EXPECT_FALSE(Run(c)) << c;
        EXPECT_TRUE(Console().Contains("script stopped: the run is ending")) << c;
        LuaWrapper::ClearInterrupt();
    }
    EXPECT_TRUE(Run("x = 1"));
}

// The bounded pattern functions answer as Lua 5.1's.
TEST_F(ScriptSandboxTest, PatternFunctionsKeepTheirResults)
{
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"table.concat({('hello world'):find('o w')}, ',')", "5,7"},
        {"table.concat({('hello world'):find('l+')}, ',')", "3,4"},
        {"table.concat({('a.b'):find('.', 1, true)}, ',')", "2,2"},
        {"table.concat({('key = value'):find('(%w+)%s*=%s*(%w+)')}, ',')", "1,11,key,value"},
        {"('  trim me  '):match('^%s*(.-)%s*$')", "trim me"},
        {"('2024-05-06'):match('(%d+)-(%d+)-(%d+)')", "2024"},
        {"table.concat({('abc'):match('()b()')}, ',')", "2,3"},
        {"('THE (quick) fox'):match('%b()')", "(quick)"},
        {"('THE (quick) fox'):find('%f[%a]%a+%f[%A]', 5)", "6"},
        {"('x = \"a\" .. \"a\"'):match('\"(%a)\" .. \"%1\"')", "a"},
        {"('[x]'):match('[]x[]+')", "[x]"},
        {"('hello world from lua'):gsub('(%w+)', '<%1>')", "<hello> <world> <from> <lua>"},
        {"select(2, ('abc'):gsub('', '-'))", "4"},
        {"('abc'):gsub('', '-')", "-a-b-c-"},
        {"('hello'):gsub('l', {l = 'L'})", "heLLo"},
        {"('hello'):gsub('%w', function(c) if c == 'e' then return 'E' end end)", "hEllo"},
        {"('aaa'):gsub('^a', 'b')", "baa"},
        {"('abc'):gsub('%w', '%0%0', 2)", "aabbc"},
        {"(function() local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ' ') end)()",
         "a1 b2"},
        {"(function() local n = 0 for w in ('one two  three'):gmatch('%a*') do n = n + 1 end return n end)()", "7"},
        {"tostring(('abc'):find('b', -1))", "nil"},
        {"tostring(('abc'):match('^b'))", "nil"},
        {"select(2, pcall(string.find, 'a', '[a'))", "malformed pattern (missing ']')"},
        {"select(2, pcall(string.find, 'a', '%'))", "malformed pattern (ends with '%')"},
        {"select(2, pcall(string.gsub, 'abc', '(a)', '%2'))", "invalid capture index"},
        {"select(2, pcall(string.find, string.rep('a', 300), string.rep('a?', 300)))", "pattern too complex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptSandboxTest, LookupsThatRaiseAreReportedNotFatal)
{
    Vector vector(1, 2, 3, 0);
    ASSERT_TRUE(Run("Vector.__index = function() error('class lookup raised') end"));
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginClassMethodCall(&vector, "Vector", "Length"), 0, 0), 0);
    EXPECT_TRUE(Console().Contains("class lookup raised"));
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginStaticCall("Vector", "Missing"), 0, 0), 0);

    ASSERT_TRUE(Run("setmetatable(_G, {__index = function(t, k) error('global lookup raised') end})"));
    const LuaWrapper::PendingCall call = gLuaWrapper.BeginGlobalCall("NotThere");
    gLuaWrapper.PushInteger(7);
    EXPECT_EQ(gLuaWrapper.Call(call, 1, 0), 0);
    EXPECT_TRUE(Console().Contains("global lookup raised"));
    // _ERRORMESSAGE is read raw: the failing __index does not stop the report.
    EXPECT_FALSE(Run("error('after')"));
    EXPECT_TRUE(Console().Contains("after"));
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

}  // namespace
