// What a script pays for the engine's bindings, against the least a host can
// do for the same on a bare Lua state. Both sides run the same Lua loop of
// kLoop steps per iteration:
//  - reading a bound field (v.x of a Vector record) against a raw C
//    function that reads the float out of a plain userdata;
//  - making a record the script owns (Vector:new_local(...), collected with
//    its value) against a raw C function that makes a plain userdata with a
//    metatable whose __gc does nothing.
// The loops' garbage collection is part of both.

#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

constexpr int kLoop = 1000;

constexpr const char* kEngineScript = "local v = Vector:Instance(1, 2, 3, 4)\n"
                                      "function ReadLoop(n) local s = 0 for i = 1, n do s = s + v.x end return s end\n"
                                      "function NewLoop(n) local s = 0 for i = 1, n do\n"
                                      "  local t = Vector:new_local(i, 2, 3, 4) s = s + 1 end return s end\n";

constexpr const char* kRawScript = "local v = rawnew(1, 2, 3, 4)\n"
                                   "function ReadLoop(n) local s = 0 for i = 1, n do s = s + rawx(v) end return s end\n"
                                   "function NewLoop(n) local s = 0 for i = 1, n do\n"
                                   "  local t = rawnew(i, 2, 3, 4) s = s + 1 end return s end\n";

constexpr const char* kRawMeta = "BenchRawVector";

int RawX(lua_State* L)
{
    const float* lanes = static_cast<const float*>(lua_touserdata(L, 1));
    lua_pushnumber(L, lanes ? lanes[0] : 0.0f);
    return 1;
}

int RawGc(lua_State*)
{
    return 0;
}

int RawNew(lua_State* L)
{
    float* lanes = static_cast<float*>(lua_newuserdata(L, 4 * sizeof(float)));
    for (int i = 0; i < 4; ++i)
        lanes[i] = float(luaL_optnumber(L, i + 1, 0.0));
    luaL_getmetatable(L, kRawMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// Calls the loop once per iteration; false (and the benchmark skipped) when it fails.
bool RunLoop(benchmark::State& state, lua_State* L, const char* loop)
{
    for (auto _ : state) {
        lua_getglobal(L, loop);
        lua_pushnumber(L, kLoop);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            return false;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoop);
    return true;
}

void EngineLoop(benchmark::State& state, const char* loop)
{
    gLuaWrapper.AddBindingModule(&tolua_CoreScript_open);
    if (!gLuaWrapper.Start() || gLuaWrapper.ExecuteString(kEngineScript) != 1) {
        state.SkipWithError("the script host did not start");
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        return;
    }
    RunLoop(state, gLuaWrapper.GetState(), loop);
    gLuaWrapper.Close();
    gLuaWrapper.ClearSetup();
}

void RawLoop(benchmark::State& state, const char* loop)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, kRawMeta);
    lua_pushcfunction(L, &RawGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_register(L, "rawx", &RawX);
    lua_register(L, "rawnew", &RawNew);
    if (luaL_dostring(L, kRawScript) != 0)
        state.SkipWithError("the script did not load");
    else
        RunLoop(state, L, loop);
    lua_close(L);
}

void BM_EngineFieldRead(benchmark::State& state)
{
    EngineLoop(state, "ReadLoop");
}
void BM_RawFieldRead(benchmark::State& state)
{
    RawLoop(state, "ReadLoop");
}
void BM_EngineNewLocal(benchmark::State& state)
{
    EngineLoop(state, "NewLoop");
}
void BM_RawNew(benchmark::State& state)
{
    RawLoop(state, "NewLoop");
}

BENCHMARK(BM_EngineFieldRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFieldRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineNewLocal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawNew)->Unit(benchmark::kMicrosecond);

}  // namespace
