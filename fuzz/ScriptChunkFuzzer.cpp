// Script files: a chunk read through the file system by the script host
// (LuaWrapper::ExecuteFile, as --script and the game's own scripts are
// loaded) into a state with the engine core and math script API (gLua,
// gConsole, Time, Vector, ...), then run, collected and closed.
//
// The state is the game's own sandbox, not a reduced one, with the game's
// own limits (the host's defaults): the instruction budgets of a call and of
// a frame stop loops, patterns and whatever pcall, xpcall or a coroutine
// would try to keep running, and the memory limit bounds what a chunk may
// take, the records it makes included. A chunk that outlasts either is the
// host's fault.
//
// Oracles: a precompiled chunk never loads; whatever the chunk does, the
// stack is as before, the state still runs code, and closing it gives back
// every byte it took.

#include "common/FuzzSupport.h"

#include "Engine/scripting/EngineScriptBindings.h"
#include "core/base/GameConsole.h"
#include "core/files/FileSystem.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxChunkBytes = 16384;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    FileSystem::MountDirectory("scripts", fuzzsupport::ScratchFolder().c_str());
    gLuaWrapper.AddBindingModule(&tolua_EngineScript_open);
    gLuaWrapper.AddBindingModule(&tolua_CoreScript_open);
    gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
    gLuaWrapper.AddEngineGlobal("gConsole", "GameConsole", &gConsole);
    gLuaWrapper.SetMemoryLimit(LuaWrapper::kDefaultMemoryLimit);
    gLuaWrapper.SetInstructionBudget(LuaWrapper::kDefaultInstructionBudget);
    gLuaWrapper.SetFrameInstructionBudget(LuaWrapper::kDefaultFrameInstructionBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxChunkBytes)
        return 0;
    if (!fuzzsupport::WriteHostFile(fuzzsupport::ScratchFolder() + "/Chunk.lua", data, size))
        return 0;
    FUZZ_CHECK(gLuaWrapper.Start());

    const int ran = gLuaWrapper.ExecuteFile("Chunk", "scripts", true);
    FUZZ_CHECK(gLuaWrapper.GetTop() == 0);
    if (size > 0 && data[0] == 0x1b)
        FUZZ_CHECK(ran == 0);
    gLuaWrapper.Step(true);
    FUZZ_CHECK(gLuaWrapper.GetTop() == 0);
    FUZZ_CHECK(gLuaWrapper.GetMemoryInUse() <= LuaWrapper::kDefaultMemoryLimit);

    // The next frame has a fresh budget: the state must still run code after
    // whatever happened.
    FUZZ_CHECK(gLuaWrapper.ExecuteString("return 1") == 1);
    FUZZ_CHECK(gLuaWrapper.GetTop() == 0);

    gLuaWrapper.Close();
    FUZZ_CHECK(gLuaWrapper.GetMemoryInUse() == 0);
    return 0;
}
