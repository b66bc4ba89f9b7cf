// The engine's script globals: each is the very object the engine uses, and
// the bound services answer scripts with what the engine holds (sound
// entries, sequences, profiler counters), unsigned ids crossing as the
// engine's -1.

#include "Engine/EngineScriptBindings.h"
#include "core/profiler/Profiler.h"
#include "engine/core/files/TestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"
#include "render/shaders/ShaderManager.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using sequencetest::MakeSequence;
using sequencetest::MakeTrack;
using sequencetest::Probe;
using sequencetest::SequenceTest;
using testsupport::ConsoleCapture;

class EngineScriptGlobalsTest : public SequenceTest {
protected:
    void SetUp() override
    {
        // The binding modules and the globals are registered before Start, which builds the Lua
        // state from them.
        SequenceTest::SetUp();
        gLuaWrapper.AddBindingModule(&tolua_CoreScript_open);
        gLuaWrapper.AddBindingModule(&tolua_EntityScript_open);
        gLuaWrapper.AddBindingModule(&tolua_EngineScript_open);
        gLuaWrapper.AddEngineGlobal("gProfiler", "Profiler", &gProfiler);
        gLuaWrapper.AddEngineGlobal("gShaderManager", "ShaderManager", &gShaderManager);
        gLuaWrapper.AddEngineGlobal("gSoundEngine", "SoundEngine", &gSoundEngine);
        gLuaWrapper.AddEngineGlobal("gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer);
        gLuaWrapper.AddEngineGlobal("gSequenceSystem", "SequenceSystem", &gSequenceSystem);
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    void TearDown() override
    {
        // Lua is closed first, while the engine objects its globals point to are still set up. The
        // sound entries and the profiler live for the whole process, so what a test left in them
        // is removed for the next one.
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        gSoundEntriesContainer.RemoveAllSoundEntries();
        gProfiler.DisableProfiler(nullptr);
        SequenceTest::TearDown();
    }
    // The value of the script expression, as text ("nil" for nil).
    std::string Eval(const char* expression)
    {
        // tostring turns numbers, booleans and nil into text inside Lua, so one string comparison
        // serves every kind of result: a count of 2 arrives as "2", a missing name as "nil".
        const std::string code = std::string("result = tostring(") + expression + ")";
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        // The characters belong to Lua and may be collected once the value is off the stack, so
        // they are copied before the pop.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

    ConsoleCapture console_;
};

TEST_F(EngineScriptGlobalsTest, EachGlobalIsTheEnginesOwnObject)
{
    const struct {
        const char* global;
        const char* className;
        void* object;
    } cases[] = {
        {"gProfiler", "Profiler", &gProfiler},
        {"gShaderManager", "ShaderManager", &gShaderManager},
        {"gSoundEngine", "SoundEngine", &gSoundEngine},
        {"gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer},
        {"gSequenceSystem", "SequenceSystem", &gSequenceSystem},
    };
    lua_State* L = gLuaWrapper.GetState();
    for (const auto& c : cases) {
        lua_getglobal(L, c.global);
        // Pushes the engine's own pointer beside the global. The raw comparison ignores any __eq
        // metamethod, so it holds only when both are the same Lua value.
        gLuaWrapper.PushObjectAs(c.object, c.className);
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << c.global;
        EXPECT_STREQ(tolua_typename(L, -2), c.className) << c.global;
        // Three values: the global, the pushed object and the type name that tolua_typename leaves
        // on the stack.
        lua_pop(L, 3);
    }
}

TEST_F(EngineScriptGlobalsTest, SoundEntriesAnswerFromTheEnginesTable)
{
    SoundEntryParams params;
    params.sounds.Add(NameString("weapons/a.wav"));
    params.sounds.Add(NameString("weapons/b.wav"));
    params.loop = true;
    ASSERT_TRUE(gSoundEntriesContainer.AddSoundEntry("TurretFire", params));

    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySoundsNumber('TurretFire')"), "2");
    // Sound indices start at 0, so with two sounds 1 is the last and 2 is already past the end.
    // 4294967295 is -1 as an unsigned 32-bit number and must give nil too, not an access in front
    // of the list.
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 1)"), "weapons/b.wav");
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 2)"), "nil");
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 4294967295)"), "nil");
    EXPECT_EQ(Eval("gSoundEntriesContainer:IsSoundEntryLooped('TurretFire')"), "true");
    ASSERT_EQ(gLuaWrapper.ExecuteString("gSoundEntriesContainer:SetSoundEntriesNameSuffix('_night')"), 1);
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntriesNameSuffix()"), "_night");
    // The container is shared by the whole process, so the suffix is taken off again before the
    // entry is looked up below.
    gSoundEntriesContainer.SetSoundEntriesNameSuffix("");
    // Play is refused (0) while playing is not enabled, with no crash for a
    // 3-D entry without entity either.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gSoundEntriesContainer:EnableSoundsPlay(false)"), 1);
    EXPECT_EQ(Eval("gSoundEntriesContainer:PlaySoundEntry('TurretFire')"), "0");
    // Everything the calls pushed has been popped again; a leftover would mean an unbalanced
    // binding or helper.
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(EngineScriptGlobalsTest, SequencesStartByNameAndUnknownNamesAreReported)
{
    Add(MakeSequence("Intro", {MakeTrack({Probe("wait", 5.0f)})}));
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceCount()"), "1");
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceName(0)"), "Intro");
    // The two lookups fail differently: an index past the end gives nil, an unknown name gives the
    // number -1.
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceName(1)"), "nil");
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceIndex('Outro')"), "-1");
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('Intro')"), "false");

    // Both starts run in one chunk. Its result of 1 shows that the unknown name raises no script
    // error; the failure appears in the console alone, and Intro runs all the same.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gSequenceSystem:StartSequence('Intro') gSequenceSystem:StartSequence('Outro')"),
              1);
    EXPECT_TRUE(gSequenceSystem.FindSequence("Intro")->IsRunning());
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('Intro')"), "true");
    EXPECT_TRUE(console_.Contains("Sequence Outro cannot be found!"));

    ASSERT_EQ(gLuaWrapper.ExecuteString("gSequenceSystem:StopAllSequences()"), 1);
    EXPECT_FALSE(gSequenceSystem.FindSequence("Intro")->IsRunning());
}

TEST_F(EngineScriptGlobalsTest, ProfilerCountersAreShownAndHiddenByName)
{
    const int gcTime = 29;  // "LuaGCTime"
    // The counter's name is matched without regard to case. The result is 1 for showing and,
    // below, for hiding as well, so it does not tell the new state; IsShown does.
    EXPECT_EQ(Eval("gProfiler:EnableProfiler('luagctime')"), "1");
    EXPECT_TRUE(gProfiler.IsShown(gcTime));
    EXPECT_EQ(Eval("gProfiler:EnableProfiler('LuaGCTime', false)"), "1");
    EXPECT_FALSE(gProfiler.IsShown(gcTime));
    // The counter is hidden at this point, so the chunk shows it first; the check below then rests
    // on DisableProfiler having worked.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gProfiler:EnableProfiler('LuaGCTime') gProfiler:DisableProfiler('LuaGCTime')"),
              1);
    EXPECT_FALSE(gProfiler.IsShown(gcTime));
}

} // namespace
