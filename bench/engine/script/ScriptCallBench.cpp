// The cost of the engine calling a script: LuaWrapper's BeginGlobalCall and
// Call with one number argument and one result (the global looked up, the
// script's error handler in place, the call protected and its instruction
// budget counted), against the least a host can do for the same call on a
// bare Lua state: lua_getglobal and lua_pcall without a handler.

#include "RatioReporter.h"
#include "script/LuaWrapper.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

constexpr const char* kScript = "function Add(x) return x + 1 end\n"
                                "function _ERRORMESSAGE(message) end\n";

void BM_EngineCallGlobal(benchmark::State& state)
{
    // Millions of calls without a frame between them: the frame's budget,
    // started again by every frame's collector step, is left out (each
    // call's own budget is still counted).
    const uint64_t frameBudget = gLuaWrapper.GetFrameInstructionBudget();
    gLuaWrapper.SetFrameInstructionBudget(0);
    if (!gLuaWrapper.Start() || gLuaWrapper.ExecuteString(kScript) != 1) {
        state.SkipWithError("the script host did not start");
        gLuaWrapper.SetFrameInstructionBudget(frameBudget);
        return;
    }
    double value = 0.0;
    for (auto _ : state) {
        const LuaWrapper::PendingCall call = gLuaWrapper.BeginGlobalCall("Add");
        gLuaWrapper.PushNumber(value);
        if (gLuaWrapper.Call(call, 1, 1) != 1) {
            state.SkipWithError("the call failed");
            break;
        }
        value = lua_tonumber(gLuaWrapper.GetState(), -1);
        gLuaWrapper.Pop(1);
    }
    benchmark::DoNotOptimize(value);
    gLuaWrapper.Close();
    gLuaWrapper.SetFrameInstructionBudget(frameBudget);
}
BENCHMARK(BM_EngineCallGlobal);

void BM_RawLuaPCall(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kScript) != 0) {
        state.SkipWithError("the script did not load");
        lua_close(L);
        return;
    }
    double value = 0.0;
    for (auto _ : state) {
        lua_getglobal(L, "Add");
        lua_pushnumber(L, value);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            state.SkipWithError("the call failed");
            break;
        }
        value = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(value);
    lua_close(L);
}
BENCHMARK(BM_RawLuaPCall);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"BM_EngineCallGlobal", "BM_RawLuaPCall", "<= 1.2x"},
                                       {"BM_EngineFieldRead", "BM_RawFieldRead", "<= 3x"},
                                       {"BM_EngineNewLocal", "BM_RawNew", "<= 3x"},
                                   });
}
