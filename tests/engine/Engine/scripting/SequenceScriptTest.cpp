// Sequences built by scripts through gSequenceActionFactory and
// gSequenceSpawner: a script defines an action class with parameters of the
// four types, builds a sequence whose waits become start times and whose
// zero-length action splits off a track, reads it back through
// gSequenceSystem, runs it, redefines the class; wrong argument kinds are
// script errors (or read as nothing) and the state goes on.

#include "Engine/scripting/EngineScriptBindings.h"
#include "engine/core/files/TestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"
#include "sequences/LuaSequenceAction.h"
#include "sequences/SequenceActionFactory.h"
#include "sequences/SequenceSpawner.h"
#include "sequences/SequenceSystem.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the sequence bindings from Lua and checks them mostly from Lua too. The fixture opens a
// script state whose globals are the engine's own sequence objects, so a script's calls and the
// C++ checks see the same data. A test runs a chunk with Run, then reads single values with Eval,
// which hands them back as text. Chunks share only Lua globals such as s: a local ends with its
// chunk. The tests that inspect ScriptAnnounce or ScriptIntro run kBuildIntro first, since that
// chunk defines the class and builds the sequence.
class SequenceScriptTest : public sequencetest::SequenceTest {
protected:
    // The base fixture comes first, and the modules and globals are handed to the wrapper before
    // Start. The fatal assertion makes GoogleTest skip the test body when Start fails, so the
    // tests may assume a running state.
    void SetUp() override
    {
        sequencetest::SequenceTest::SetUp();
        sequencetest::RegisterSequenceTestActions();
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gSequenceSystem", "SequenceSystem", &gSequenceSystem);
        gLuaWrapper.AddEngineGlobal("gSequenceActionFactory", "SequenceActionFactory", &gSequenceActionFactory);
        gLuaWrapper.AddEngineGlobal("gSequenceSpawner", "SequenceSpawner", &gSequenceSpawner);
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    // Undoes SetUp in reverse: the script state closes while the engine objects its globals point
    // at are still set up, then the registered modules and globals are dropped so that the next
    // SetUp can add them again.
    void TearDown() override
    {
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        sequencetest::SequenceTest::TearDown();
    }
    // Stores the value's tostring form in the Lua global result and reads it back, so numbers,
    // booleans and nil all compare as text: a true flag gives "true". Each call overwrites result,
    // so test scripts must keep their own values under other names.
    std::string Eval(const std::string& expression)
    {
        // The parentheses make a call without results read as nil.
        const std::string code = "result = tostring((" + expression + "))";
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << expression << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        // The pointer from lua_tostring is only good while the value is on the stack, so the text
        // is copied before the pop.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    // Reports failure instead of asserting, because some tests expect a chunk to fail.
    bool Run(const std::string& code) { return gLuaWrapper.ExecuteString(code.c_str()) == 1; }

    // Being a member, it is constructed before SetUp runs, so messages from starting the scripts
    // are captured as well.
    testsupport::ConsoleCapture console_;
};

// The script of the tests: an announcement class (defined the way a script
// that may run again defines its classes) and a two-track intro.
const char* kBuildIntro = R"(
    gSequenceActionFactory:BeginLuaActionsSync()
    local id = gSequenceActionFactory:RegisterLuaSequenceActionClass("ScriptAnnounce", "", false, "Announce.lua")
    gSequenceActionFactory:AddLuaSequenceActionParam(id, "Text", "string")
    gSequenceActionFactory:AddLuaSequenceActionParam(id, "Loud", "bool")
    gSequenceActionFactory:AddLuaSequenceActionParam(id, "Volume", "float")
    gSequenceActionFactory:AddLuaSequenceActionParam(id, "Times", "int")
    gSequenceActionFactory:AddSequenceActionLookupParamName(id, "Text")
    gSequenceActionFactory:RegisterLuaSequenceActionClass("LuaSequenceActionWait", "", false, "Announce.lua")
    gSequenceActionFactory:EndLuaActionsSync()
    gSequenceSpawner:BeginSequenceSpawn("ScriptIntro")
    gSequenceSpawner:AppendTrack("Main")
    local steps = {
      {"ScriptAnnounce", {Text = "Hello", Loud = "1", Volume = "0.75", Times = "3", Time = "0"}},
      {"LuaSequenceActionWait", {Time = "2"}},
      {"ScriptAnnounce", {Text = "Bye", Time = "1"}},
    }
    for _, step in ipairs(steps) do
      assert(gSequenceSpawner:AppendAction(step[1]))
      for name, value in pairs(step[2]) do
        gSequenceSpawner:AppendActionParam(name, value)
      end
    end
    gSequenceSpawner:EndSequenceSpawn()
    return id
)";

// kBuildIntro lists an announcement of 0 s, a wait of 2 s and an announcement of 1 s. The first
// stays alone on Main; the last lands on a second track with a minimal start time of 2, and the
// wait is not kept as an action. The whole run therefore lasts 2 + 1 = 3 s.
TEST_F(SequenceScriptTest, ScriptDefinesAnActionBuildsASplitSequenceAndRunsIt)
{
    ASSERT_TRUE(Run(kBuildIntro)) << console_.Matching("LUA");
    EXPECT_EQ(Eval("gSequenceSpawner:GetLuaSequenceFilename()"), "nil");
    const SequenceActionFactory::Entry* entry = SequenceActionFactory::FindEntry("ScriptAnnounce");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(SequenceActionFactory::GetSourceName(entry->sourceIndex), "Announce.lua");
    ASSERT_EQ(entry->lookupParams.Count(), 1);

    // Read back as scripts read a scene's sequences.
    ASSERT_TRUE(Run("s = gSequenceSystem:GetSequenceIndex('ScriptIntro')"));
    // Arguments run sequence, track, action, parameter, counted from 0. Declared parameters come
    // first in the order they were added, so Text is 0 and Times is 3; the remaining 5 of the 9
    // belong to every such action, with the start time at index 5. 0.75 is exact in binary, so it
    // prints just as the script wrote it.
    const struct {
        const char* expression;
        const char* value;
    } reads[] = {
        {"gSequenceSystem:GetTracksCount(s)", "2"},
        {"gSequenceSystem:GetTrackName(s, 0)", "Main"},
        {"gSequenceSystem:GetTrackName(s, 1)", "Track001"},
        {"gSequenceSystem:GetActionsCount(s, 0)", "1"},
        {"gSequenceSystem:GetActionName(s, 1, 0)", "ScriptAnnounce"},
        {"gSequenceSystem:GetParamCount(s, 0, 0)", "9"},
        {"gSequenceSystem:GetParamName(s, 0, 0, 1)", "Loud"},
        {"gSequenceSystem:GetParamType(s, 0, 0, 1) == PROPERTY_BOOL", "true"},
        {"gSequenceSystem:GetStringParamValue(s, 0, 0, 0)", "Hello"},
        {"gSequenceSystem:GetBoolParamValue(s, 0, 0, 1)", "true"},
        {"gSequenceSystem:GetFloatParamValue(s, 0, 0, 2)", "0.75"},
        {"gSequenceSystem:GetIntParamValue(s, 0, 0, 3)", "3"},
        {"gSequenceSystem:GetStringParamValue(s, 1, 0, 0)", "Bye"},
        {"gSequenceSystem:GetFloatParamValue(s, 1, 0, 5)", "2"},  // Minimal start time
    };
    for (const auto& read : reads)
        EXPECT_EQ(Eval(read.expression), read.value) << read.expression;

    // The second announcement waits for its start time 2 s into the run.
    ASSERT_TRUE(Run("gSequenceSystem:StartSequence('scriptintro')"));
    const Sequence* intro = gSequenceSystem.FindSequence("ScriptIntro");
    // No time has passed yet, so this update starts the run but must leave the second track
    // waiting.
    gSequenceSystem.Update();
    EXPECT_TRUE(intro->GetTrack(1)->IsWaitingForStartTime());
    // Reaches the start time exactly. The sequence still counts as running because the second
    // announcement lasts 1 s more.
    host_.Advance(2.0);
    gSequenceSystem.Update();
    EXPECT_FALSE(intro->GetTrack(1)->IsWaitingForStartTime());
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('ScriptIntro')"), "true");
    // Brings the clock to 3 s, the end of the last action, and the next update ends the sequence.
    host_.Advance(1.0);
    gSequenceSystem.Update();
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('ScriptIntro')"), "false");
}

// The class is redefined while a sequence built from the old definition exists; its actions must
// take the new parameter list and keep the value of the parameter that stays.
TEST_F(SequenceScriptTest, RedefiningTheClassAdaptsTheBuiltActions)
{
    ASSERT_TRUE(Run(kBuildIntro)) << console_.Matching("LUA");
    ASSERT_TRUE(Run(R"(
        gSequenceActionFactory:SetOutdated(true)
        if gSequenceActionFactory:IsOutdated() then
          gSequenceActionFactory:BeginLuaActionsSync()
          local id = gSequenceActionFactory:RegisterLuaSequenceActionClass("ScriptAnnounce", "", false, "Announce.lua")
          gSequenceActionFactory:AddLuaSequenceActionParam(id, "Text", "string")
          gSequenceActionFactory:AddLuaSequenceActionParam(id, "Channel", "int")
          gSequenceActionFactory:EndLuaActionsSync()
          gSequenceActionFactory:SetOutdated(false)
        end
        s = gSequenceSystem:GetSequenceIndex('ScriptIntro'))"));
    EXPECT_EQ(Eval("gSequenceActionFactory:IsOutdated()"), "false");
    // Two declared parameters plus the same 5 common ones make 7, where the first definition gave
    // 4 + 5 = 9.
    EXPECT_EQ(Eval("gSequenceSystem:GetParamCount(s, 0, 0)"), "7");
    EXPECT_EQ(Eval("gSequenceSystem:GetStringParamValue(s, 0, 0, 0)"), "Hello");
    EXPECT_EQ(Eval("gSequenceSystem:GetParamName(s, 0, 0, 1)"), "Channel");
    // Index 1 held Loud, set to "1", before the change. Reading 0 shows that the new parameter
    // starts from its default and does not inherit the value of the old slot.
    EXPECT_EQ(Eval("gSequenceSystem:GetIntParamValue(s, 0, 0, 1)"), "0");
    EXPECT_EQ(Eval("gSequenceSystem:GetStringParamValue(s, 1, 0, 0)"), "Bye");
}

// Every parameter goes through its property's parser: a text the property
// does not hold, an unknown property or a parameter before any action is
// refused, the script sees false and the console says why; the action keeps
// what it had.
TEST_F(SequenceScriptTest, AScriptBuildingWithWrongParametersSeesTheFailures)
{
    // Run for its class definition: the Faulty sequence below uses ScriptAnnounce.
    ASSERT_TRUE(Run(kBuildIntro)) << console_.Matching("LUA");
    ASSERT_TRUE(Run(R"(
        gSequenceSpawner:BeginSequenceSpawn("Faulty")
        early = gSequenceSpawner:AppendActionParam("Text", "before any action")
        gSequenceSpawner:AppendTrack("Main")
        gSequenceSpawner:AppendAction("ScriptAnnounce")
        results = {}
        for _, p in ipairs({{"Times", "3"}, {"Times", "three"}, {"Volume", "0.5x"}, {"Loud", "yes"},
                            {"Volume", " 0.25 "}, {"Colour", "red"}, {"Text", "anything"}, {"Time", "-"}}) do
          results[#results + 1] = tostring(gSequenceSpawner:AppendActionParam(p[1], p[2]))
        end
        gSequenceSpawner:EndSequenceSpawn()
        s = gSequenceSystem:GetSequenceIndex("Faulty"))"));
    EXPECT_EQ(Eval("early"), "false");
    // One result per pair, in the order of the list: the first "3", " 0.25 " and "anything" are
    // taken, the other five refused.
    EXPECT_EQ(Eval("table.concat(results, ' ')"), "true false false false true false true false");
    // "three" came after "3" and left it in place.
    EXPECT_EQ(Eval("gSequenceSystem:GetIntParamValue(s, 0, 0, 3)"), "3");
    // "0.5x" is refused whole, not read as 0.5, while the spaces around 0.25 do no harm.
    EXPECT_EQ(Eval("gSequenceSystem:GetFloatParamValue(s, 0, 0, 2)"), "0.25");
    // "yes" was the only text offered to Loud, so the flag still has its default.
    EXPECT_EQ(Eval("gSequenceSystem:GetBoolParamValue(s, 0, 0, 1)"), "false");
    for (const char* line :
         {"ScriptAnnounce's Times does not take \"three\"", "ScriptAnnounce's Volume does not take \"0.5x\"",
          "ScriptAnnounce's Loud does not take \"yes\"", "ScriptAnnounce has no property Colour set from text",
          "parameter Text ignored: no action to set it on"}) {
        EXPECT_TRUE(console_.Contains(line)) << line << console_.Matching("SequenceSpawner");
    }
}

// A wrong object is a script error; other values of the wrong kind read as
// nothing (nil, 0) and are refused quietly. Either way the state goes on.
TEST_F(SequenceScriptTest, WrongArgumentKindsAreScriptErrorsOrNothingAndTheStateGoesOn)
{
    // Called with a dot, a method takes its first argument as the object. Each line passes
    // something else there: a string, another engine object, a Vector, nil or a table.
    const char* errors[] = {
        "gSequenceSpawner.AppendTrack('Main')",
        "gSequenceSpawner.EndSequenceSpawn(gSequenceSystem)",
        "SequenceSpawner.AppendAction(Vector(), 'SequenceActionStopSequence')",
        "gSequenceActionFactory.IsOutdated(gSequenceSpawner)",
        "gSequenceActionFactory.SetOutdated(nil, true)",
        "gSequenceActionFactory.RegisterLuaSequenceActionClass({}, 'Odd', '', false, '')",
    };
    for (const char* code : errors) {
        // Without this, the message of an earlier line would satisfy the check for the current
        // one.
        console_.Clear();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_TRUE(console_.Contains("LUA: error in")) << code;
    }
    // The colon passes the right object here, so only the later arguments are wrong. The rows run
    // in order on one spawner: the nil-named spawn begun midway is closed by the last row.
    const struct {
        const char* expression;
        const char* value;
    } nothing[] = {
        {"gSequenceActionFactory:RegisterLuaSequenceActionClass({}, 'Base', true, '')", "-1"},
        {"gSequenceActionFactory:AddLuaSequenceActionParam('one', {}, Vector())", "nil"},
        {"gSequenceActionFactory:AddSequenceActionLookupParamName(nil, {})", "nil"},
        {"gSequenceSpawner:AppendAction({})", "false"},
        {"gSequenceSpawner:AppendActionParam(Vector(), nil)", "false"},
        {"gSequenceSpawner:BeginSequenceSpawn(nil)", "nil"},
        {"gSequenceSpawner:AppendTrack(nil)", "nil"},
        {"gSequenceSpawner:AppendAction(nil)", "false"},
        {"gSequenceSpawner:EndSequenceSpawn()", "nil"},
    };
    for (const auto& c : nothing)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // The console was last cleared before the final script error, so this message comes from the
    // table above, where a missing name is printed as (nil).
    EXPECT_TRUE(console_.Contains("Action (nil) not found in class factory! Ommiting..."));
    // The full build in the same script state shows that neither the errors nor the nameless spawn
    // left anything behind that disturbs a normal one.
    ASSERT_TRUE(Run(kBuildIntro)) << console_.Matching("LUA");
    EXPECT_EQ(Eval("gSequenceSystem:GetTracksCount(gSequenceSystem:GetSequenceIndex('ScriptIntro'))"), "2");
}

}  // namespace
