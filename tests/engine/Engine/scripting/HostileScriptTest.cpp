// Hostile scripts against the engine's script host with the engine's own
// binding modules and a scene: each case is a script that tries to crash the
// engine, read freed memory or take the machine. Each must end as a clear
// script error (or run harmlessly), after which the scene is intact and the
// next script call runs. The AddressSanitizer stage runs this program too:
// a use of freed memory or a double free fails it there.

#include "Engine/loop/Game.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "engine/core/files/TestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "scene/EntityManager.h"
#include "script/LuaWrapper.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The memory the state may hold in these tests: small, so that running out
// is quick also under the sanitizer.
constexpr size_t kTestMemoryLimit = size_t(24) << 20;

class HostileScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene_.SetUp();
        victim_ = scene_.Make(nullptr, "Victim");
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gGame", "Game", &gGame);
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        gLuaWrapper.SetMemoryLimit(kTestMemoryLimit);
        ASSERT_TRUE(gLuaWrapper.Start());
        lua_register(gLuaWrapper.GetState(), "requestStop", [](lua_State*) {
            LuaWrapper::RequestInterrupt();
            return 0;
        });
        // The marker: a later call that uses the engine and the bindings.
        ASSERT_EQ(gLuaWrapper.ExecuteString("marks = 0\n"
                                            "function Marker()\n"
                                            "  local m = Matrix:Instance()\n"
                                            "  m.v[3] = Vector(1, 2, 3, 1)\n"
                                            "  assert(m.v[3].y == 2 and gEntityManager:GetRootEntity() ~= nil)\n"
                                            "  assert(gGame:GetCameraController() == nil)\n"
                                            "  marks = marks + 1\n"
                                            "end"),
                  1);
    }
    void TearDown() override
    {
        LuaWrapper::ClearInterrupt();
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        gLuaWrapper.SetMemoryLimit(LuaWrapper::kDefaultMemoryLimit);
        gLuaWrapper.SetInstructionBudget(LuaWrapper::kDefaultInstructionBudget);
        gLuaWrapper.SetFrameInstructionBudget(LuaWrapper::kDefaultFrameInstructionBudget);
        scene_.TearDown();
    }
    double Marks()
    {
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "marks");
        const double marks = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return marks;
    }

    struct Scene : scenetest::SceneTest {
        void TestBody() override {}
        using SceneTest::Make;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
    Entity* victim_ = nullptr;
    testsupport::ConsoleCapture console_;
};

TEST_F(HostileScriptTest, EveryHostileScriptEndsAsAScriptErrorAndTheGameGoesOn)
{
    const struct {
        const char* name;
        const char* code;
        // A console line part the case must print (null: none).
        const char* expected;
        // Whether the script runs through (a refusal with a line only).
        bool runs = false;
    } cases[] = {
        // Views of a record's fields are not the script's to delete.
        {"matrix row delete", "Matrix:Instance().v[1]:delete()", "this Vector is not the script's to delete"},
        {"first row delete then collect", "local m = Matrix:Instance() m.v[0]:delete()",
         "this Vector is not the script's to delete"},
        {"box centre delete", "OBBox4:Instance().Center:delete()", "this Vector is not the script's to delete"},
        {"box extent delete", "OBBox4:Instance().Extent[2]:delete()", "this Vector is not the script's to delete"},
        {"hit point delete", "LOSResult:Instance().Point:delete()", "this Vector is not the script's to delete"},
        {"hit normal delete", "LOSResult:Instance().Normal:delete()", "this Vector is not the script's to delete"},
        {"owned record deleted twice", "local v = Vector:Instance() v:delete() v:delete()", "the Vector is gone"},
        // Views keep their record alive.
        {"row outlives its matrix",
         "local m = Matrix:Instance() local row = m.v[1] m = nil collectgarbage() collectgarbage()\n"
         "for i = 1, 2000 do local g = Matrix:Instance() end collectgarbage()\n"
         "row.x = 42 assert(row.x == 42)",
         nullptr, true},
        {"extent outlives its box",
         "local e = OBBox4:Instance().Extent collectgarbage() collectgarbage() e[1].y = 7 assert(e[1].y == 7)", nullptr,
         true},
        {"point outlives its hit",
         "local p = LOSResult:Instance().Point collectgarbage() collectgarbage() p.z = 3 assert(p.z == 3)", nullptr,
         true},
        {"array given another record", "local a = Matrix:Instance().v rawset(a, '.self', Vector(1, 2, 3)) return a[1]",
         "this array does not belong to a Matrix"},
        // Entity references in records answer nil once the entity is gone.
        {"hit entity outlives the entity",
         "local r = LOSResult:Instance() local v = gEntityManager:FindEntityByName('Victim')\n"
         "r.Entity = v assert(r.Entity == v) gEntityManager:DestroyEntity(v)\n"
         "assert(r.Entity == nil, 'a dead entity answered')",
         nullptr, true},
        // Classes that would push engine objects as something they are not.
        {"record class as base", "assert(gLua:RegisterClass('LightEntity', 'Vector') == nil) return LightEntity:Foo()",
         "neither an entity class nor a script class"},
        {"unknown base", "gLua:RegisterClass('Ghost', 'NoSuchClass') return Ghost.x",
         "neither an entity class nor a script class"},
        // The scene root stays.
        {"root DeleteMe", "gEntityManager:GetRootEntity():DeleteMe()",
         "Entity:DeleteMe: the scene root cannot be deleted", true},
        {"root DestroyEntity", "gEntityManager:DestroyEntity(gEntityManager:GetRootEntity())",
         "EntityManager:DestroyEntity: the scene root cannot be deleted", true},
        // Memory: every allocation counted, running out is a script error.
        {"table of strings", "local t = {} for i = 1, 1e8 do t[i] = ('x'):rep(100) .. i end", "not enough memory"},
        {"huge repeat", "local s = string.rep('x', 2^30)", "not enough memory"},
        {"huge concat",
         "local s = ('y'):rep(1e5) local t = {} for i = 1, 1000 do t[i] = s end s = table.concat(t, ',')",
         "not enough memory"},
        {"owned records", "local t = {} for i = 1, 3e6 do t[i] = Vector:Instance() end", "not enough memory"},
        {"collected new records", "local t = {} for i = 1, 3e6 do t[i] = Vector:new_local(1, 2, 3) end",
         "not enough memory"},
        {"doubling string", "local s = 'x' while true do s = s .. s end", "not enough memory"},
        // Interrupts end long library calls.
        {"interrupted repeat", "requestStop() local s = string.rep('x', 8e6)", "script stopped: the run is ending"},
        // The engine's globals and lookups.
        {"thread globals replaced", "setfenv(0, setmetatable({}, {__index = function() while true do end end}))",
         "setfenv: the globals of the game cannot be replaced"},
        {"class metatable hijack",
         "rawset(getmetatable(gGame), '__index', function() error('hijacked') end)\n"
         "assert(gGame:GetCameraController() == nil)",
         nullptr, true},
        {"class event replaced", "getmetatable(Vector()).__gc = print", "cannot be changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console_.Clear();
        LuaWrapper::ClearInterrupt();
        const int ran = gLuaWrapper.ExecuteString(c.code);
        LuaWrapper::ClearInterrupt();
        EXPECT_EQ(ran, c.runs ? 1 : 0) << console_.Matching("");
        if (c.expected) {
            EXPECT_TRUE(console_.Contains(c.expected)) << console_.Matching("");
        }
        EXPECT_EQ(gLuaWrapper.GetTop(), 0);
        gLuaWrapper.Step(true);
        gLuaWrapper.Step();
        // The game goes on: the scene root takes entities and the next call runs.
        ASSERT_NE(gEntityManager.GetRootEntity(), nullptr);
        EXPECT_NE(scene_.Make(nullptr, "Newcomer"), nullptr);
        const double before = Marks();
        EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Marker"), 0, 0), 1) << console_.Matching("LUA");
        EXPECT_EQ(Marks(), before + 1);
        // The engine's own pushes outside script calls may pass the limit a little.
        EXPECT_LE(gLuaWrapper.GetMemoryInUse(), kTestMemoryLimit + 65536);
    }
}

TEST_F(HostileScriptTest, RecordsMadeWithNewAreChargedUntilDeleted)
{
    const size_t before = gLuaWrapper.GetMemoryInUse();
    ASSERT_EQ(gLuaWrapper.ExecuteString("kept = {} for i = 1, 1000 do kept[i] = Vector:new(i, 0, 0) end"), 1);
    const size_t held = gLuaWrapper.GetMemoryInUse();
    EXPECT_GE(held, before + 1000 * sizeof(float) * 4);
    ASSERT_EQ(gLuaWrapper.ExecuteString("for i = 1, 1000 do kept[i]:delete() end kept = nil"), 1);
    gLuaWrapper.Step(true);
    EXPECT_LE(gLuaWrapper.GetMemoryInUse(), held - 1000 * sizeof(float) * 4);
    // Beyond the limit nothing is made, and what was made stays the script's
    // (the table has its room already: only the records take memory).
    ASSERT_EQ(gLuaWrapper.ExecuteString("kept = {} for i = 1, 1000 do kept[i] = false end"), 1);
    gLuaWrapper.SetMemoryLimit(gLuaWrapper.GetMemoryInUse() + 4096);
    EXPECT_EQ(gLuaWrapper.ExecuteString("for i = 1, 1000 do kept[i] = Vector:new(i, 0, 0) end"), 0);
    EXPECT_TRUE(console_.Contains("not enough memory"));
    gLuaWrapper.SetMemoryLimit(kTestMemoryLimit);
    ASSERT_EQ(gLuaWrapper.ExecuteString("made = 0 for i = 1, 1000 do if kept[i] then made = made + 1 kept[i]:delete() "
                                        "end end assert(made > 0 and made < 1000) kept = nil"),
              1)
        << console_.Matching("LUA");
}

TEST_F(HostileScriptTest, AFrameHasOneBudgetAcrossItsCalls)
{
    gLuaWrapper.SetInstructionBudget(3'000'000);
    gLuaWrapper.SetFrameInstructionBudget(5'000'000);
    // Each call stays within its own budget; the frame's runs out at the third.
    ASSERT_EQ(gLuaWrapper.ExecuteString("function Busy() local n = 0 for i = 1, 1000000 do n = n + i end end"), 1);
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Busy"), 0, 0), 1);
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Busy"), 0, 0), 1);
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Busy"), 0, 0), 0);
    EXPECT_TRUE(console_.Contains("script stopped: the frame ran beyond its instruction budget"));
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Busy"), 0, 0), 0);
    // The next frame has its budget again.
    gLuaWrapper.Step();
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Busy"), 0, 0), 1);
}

TEST_F(HostileScriptTest, LongLibraryWorkIsChargedToTheCall)
{
    gLuaWrapper.SetInstructionBudget(2'000'000);
    // Filling the table fits the budget; sorting it without a comparator
    // (no script code runs) is charged too and goes beyond.
    const char* fill = "local t = {} for i = 1, 400000 do t[i] = -i end";
    EXPECT_EQ(gLuaWrapper.ExecuteString(fill), 1) << console_.Matching("LUA");
    EXPECT_EQ(gLuaWrapper.ExecuteString((std::string(fill) + " table.sort(t)").c_str()), 0);
    EXPECT_TRUE(console_.Contains("script stopped: it ran beyond its instruction budget"));
    console_.Clear();
    gLuaWrapper.Step(true);
    // Copies: a few megabytes fit, a hundred do not.
    EXPECT_EQ(gLuaWrapper.ExecuteString("local s = ('x'):rep(2e6) s = ('y'):rep(2e6)"), 1) << console_.Matching("");
    EXPECT_EQ(gLuaWrapper.ExecuteString("for i = 1, 150 do local s = ('x'):rep(2e6) end"), 0);
    EXPECT_TRUE(console_.Contains("script stopped: it ran beyond its instruction budget")) << console_.Matching("");
}

TEST_F(HostileScriptTest, AGlobalsLookupThatLoopsCostsLittle)
{
    gLuaWrapper.SetFrameInstructionBudget(20'000'000);
    ASSERT_EQ(gLuaWrapper.ExecuteString("setmetatable(_G, {__index = function() while true do end end})"), 1);
    // Each lookup stops at its small budget: the frame's lasts for many.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Missing"), 0, 0), 0);
    EXPECT_TRUE(console_.Contains("script stopped: it ran beyond its instruction budget"));
    console_.Clear();
    EXPECT_EQ(gLuaWrapper.Call(gLuaWrapper.BeginGlobalCall("Marker"), 0, 0), 1) << console_.Matching("LUA");
}

}  // namespace
