// Script files: a chunk read through the file system by the script host
// (LuaWrapper::ExecuteFile, as --script and the game's own scripts are
// loaded) into a state with the core script API (gLua, gConsole, Vector),
// then run, collected and closed.
//
// Running what a script says is bounded for the fuzzer: a budget of
// instructions (the count hook raises an error once it is spent, and again
// at every later count), a memory limit, and a state without the functions
// that could outlast both: pcall, xpcall and coroutines (they would catch
// the budget's error), debug.sethook (it would remove the budget) and the
// string library's pattern matching (it backtracks without end in C).
//
// Oracles: a precompiled chunk never loads; whatever the chunk does, the
// stack is as before, the state still runs code, and closing it gives back
// every byte it took.

#include "common/FuzzSupport.h"

#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxChunkBytes = 16384;
constexpr size_t kMemoryLimit = 32u << 20;
constexpr int kHookEvery = 1000;
constexpr int kBudgetHooks = 200;

int gHooksLeft = 0;

void CountHook(lua_State* L, lua_Debug*)
{
    if (--gHooksLeft < 0)
        luaL_error(L, "instruction budget spent");
}

void RemoveField(lua_State* L, const char* table, const char* field)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

void BoundTheState(lua_State* L)
{
    for (const char* name : {"pcall", "xpcall", "coroutine"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    for (const char* name : {"sethook", "gethook"})
        RemoveField(L, "debug", name);
    for (const char* name : {"find", "match", "gmatch", "gsub"})
        RemoveField(L, "string", name);
    gHooksLeft = kBudgetHooks;
    lua_sethook(L, &CountHook, LUA_MASKCOUNT, kHookEvery);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    FileSystem::MountDirectory("scripts", fuzzsupport::ScratchFolder().c_str());
    gLuaWrapper.AddBindingModule(&tolua_CoreScript_open);
    gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
    gLuaWrapper.AddEngineGlobal("gConsole", "GameConsole", &gConsole);
    gLuaWrapper.SetMemoryLimit(kMemoryLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxChunkBytes)
        return 0;
    if (!fuzzsupport::WriteHostFile(fuzzsupport::ScratchFolder() + "/Chunk.lua", data, size))
        return 0;
    FUZZ_CHECK(gLuaWrapper.Start());
    lua_State* L = gLuaWrapper.GetState();
    BoundTheState(L);

    const int ran = gLuaWrapper.ExecuteFile("Chunk", "scripts", true);
    FUZZ_CHECK(lua_gettop(L) == 0);
    if (size > 0 && data[0] == 0x1b)
        FUZZ_CHECK(ran == 0);
    gLuaWrapper.Step(true);
    FUZZ_CHECK(lua_gettop(L) == 0);

    // A fresh budget: the state must still run code after whatever happened.
    gHooksLeft = kBudgetHooks;
    FUZZ_CHECK(gLuaWrapper.ExecuteString("return 1") == 1);
    FUZZ_CHECK(lua_gettop(L) == 0);

    gLuaWrapper.Close();
    FUZZ_CHECK(gLuaWrapper.GetMemoryInUse() == 0);
    return 0;
}
