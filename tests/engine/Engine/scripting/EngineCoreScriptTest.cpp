// The engine core and sound script modules as scripts use them: the Game's
// clocks (nested pauses, copies of their times), the Time record's in-place
// arithmetic and its overload fall-back, the clock record, the outline and
// UTF-16 records, the sound records, the constants, and a script error (the
// game going on) for every kind of wrong argument.

#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "Engine/scripting/LUAConfigHelper.h"
#include "core/base/Time.h"
#include "engine/core/files/TestSupport.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Short Lua snippets run against the engine's global objects, and the outcome is checked as text
// from Lua or directly on the C++ objects. Modules and globals are registered before the script
// state starts; TearDown closes the state, then clears that registration. Eval passes its answer
// through a Lua global called result, while Run only tells whether the snippet succeeded. Clocks
// and sound entries outlive the script state, so TearDown resets them to keep one test from
// affecting the next.
class EngineCoreScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gGame", "Game", &gGame);
        gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gConsole", "GameConsole", &gConsole);
        gLuaWrapper.AddEngineGlobal("gEngineTimer", "EngineTimer", &gEngineTimer);
        gLuaWrapper.AddEngineGlobal("gSoundEngine", "SoundEngine", &gSoundEngine);
        gLuaWrapper.AddEngineGlobal("gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer);
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    void TearDown() override
    {
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        // These clocks belong to the global Game. The nested pause test, for one, ends with a
        // pause still counted on them, which would otherwise carry over.
        gGame.GetGameTimer().Reset();
        gGame.GetSmoothGameTimer().Reset();
        gGame.GetGameplayTimer().Reset();
        gGame.GetSmoothGameplayTimer().Reset();
        gSoundEntriesContainer.RemoveAllSoundEntries();
    }
    // The value of the script expression as text ("nil" for nil); a failing
    // expression fails the test.
    std::string Eval(const std::string& expression)
    {
        // tostring lets nil, booleans and numbers all be compared as text, and it uses only the
        // first value when the expression yields several.
        const std::string code = "result = tostring(" + expression + ")";
        // An EXPECT is needed here because a fatal ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << expression << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        // lua_tostring points into memory owned by Lua, so the text is copied into a std::string
        // before the value is popped.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    bool Run(const std::string& code) { return gLuaWrapper.ExecuteString(code.c_str()) == 1; }

    testsupport::ConsoleCapture console_;
};

TEST_F(EngineCoreScriptTest, ConstantsHaveTheirValues)
{
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"QRFSEFLAG_MASSIVEOUTLINEMODE", 2},
        {"GFXQUALITY_VERYHIGH", 4},
        {"GFXQUALITY_MAX", 5},
        {"SUBTITLEMODE_OFF", 2},
        {"QEMB_MIN", 65536},
        {"QEMB_MIDDLE_DBLCLICK", 65541},
        {"QEMB_MAX", 65542},
        {"CONTROLLERINDEX_ANY", 256},
        {"NEWSCENEREQUEST_MULTIPLAYER_CLIENT", 2},
        {"PROPERTY_DYNARRAY_OF_POLY_OBJECT_POINTERS", 7},
        {"PROPERTY_UNSIGNED", 10},
        {"PROPERTY_STRING", 12},
        {"PROPERTY_FIRSTCUSTOMTYPE", 27},
        {"INPUTMODE_TOUCH", 4},
        {"INPUTEVENT_TOUCH_TAPMOVE", 4},
        {"SOUNDSTARTFLAG_IPHONEMP3", 16},
        {"SOUNDSTARTFLAG_IMPORTANT", 64},
        {"SOUNDCLASS_MAX", 3},
    };
    // std::to_string gives text such as 2.000000. Sending it through Eval makes Lua format both
    // sides, so the constant and the expected value compare equal whenever the numbers do.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.name), Eval(std::to_string(c.value))) << c.name;
}

TEST_F(EngineCoreScriptTest, GameClocksPauseNestedAndAnswerTheirTimes)
{
    ASSERT_TRUE(Run("gGame:Pause(true) gGame:Pause2(true)"));
    // Pause and Pause2 feed the same count, and the plain and smooth game clocks are paused
    // together.
    EXPECT_EQ(gGame.GetGameTimer().GetPauseCount(), 2u);
    EXPECT_EQ(gGame.GetSmoothGameTimer().GetPauseCount(), 2u);
    EXPECT_EQ(Eval("gGame:IsPaused()"), "true");
    ASSERT_TRUE(Run("gGame:Pause(false)"));
    // One of the two pauses is released, which leaves a count of 1, so the game stays paused until
    // the other is released too.
    EXPECT_EQ(Eval("gGame:IsPaused()"), "true");
    // Pause disabled: not paused while the count stays.
    ASSERT_TRUE(Run("gGame:EnablePause(false)"));
    EXPECT_EQ(Eval("gGame:IsPaused()"), "false");
    EXPECT_EQ(gGame.GetGameTimer().GetPauseCount(), 1u);

    ASSERT_TRUE(Run("gGame:PauseGameplay2(true)"));
    EXPECT_EQ(Eval("gGame:IsGameplayPaused()"), "true");
    EXPECT_EQ(gGame.GetSmoothGameplayTimer().GetPauseCount(), 1u);

    // 2.5 is exact in binary, so its text can be compared without rounding. The Game's own getter
    // and the timer's getter must agree on it.
    gGame.GetGameplayTimer().ResetTime(Time::FromSeconds(2.5));
    EXPECT_EQ(Eval("gGame:GetGameplayTime():ToSeconds()"), "2.5");
    EXPECT_EQ(Eval("gGame:GetGameplayTimer():GetGameTime():ToSeconds()"), "2.5");
    // A Time cannot be given seconds by Instance alone here, so the snippet adds 4 to a zero time
    // first. Called without an argument, as below, the reset goes to zero.
    ASSERT_TRUE(Run("local t = Time:Instance() t:Add(4) gGame:ResetGameplayTime(t)"));
    EXPECT_FLOAT_EQ(gGame.GetGameplayTimer().GetTimeSeconds(), 4.0f);
    ASSERT_TRUE(Run("gGame:ResetGameplayTime()"));
    EXPECT_EQ(gGame.GetGameplayTimer().GetTime(), Time(0));
    EXPECT_EQ(Eval("gGame:GetCurrentFrame()"), "0");
}

TEST_F(EngineCoreScriptTest, TimeArithmeticIsInPlaceOnWholeTicks)
{
    // The expected ticks are computed from the engine's own rate, so the cases hold whatever the
    // tick length is.
    const double rate = Time::TicksPerSecond();
    // Seconds become whole ticks before they are combined. That is why the Sub case truncates 1
    // and 0.25 separately, and why Mul(1.5) scales an already truncated time and truncates once
    // more. Operands are local to the snippet, but t is a Lua global so that the loop can fetch
    // it.
    const struct {
        const char* code;  // leaves the result in t
        double ticks;
    } cases[] = {
        {"t = Time:Instance()", 0},
        {"t = Time:Instance() t:Add(0.5)", std::trunc(double(0.5f) * rate)},
        {"t = Time:Instance() t:Add(1) t:Sub(0.25)",
         std::trunc(double(1.0f) * rate) - std::trunc(double(0.25f) * rate)},
        {"local a = Time:Instance() a:Add(2) t = Time:Instance() t:Add(a, a)", 2 * std::trunc(2.0 * rate)},
        {"local a = Time:Instance() a:Add(2) t = Time:Instance() t:Sub(a, 0.5)",
         std::trunc(2.0 * rate) - std::trunc(0.5 * rate)},
        {"local a = Time:Instance() a:Add(2) t = Time:Instance(a) t:Mul(1.5)",
         std::trunc(1.5 * std::trunc(2.0 * rate))},
        {"local a = Time:Instance() a:Add(2) t = Time:Instance() t:Mul(a, 0.5)",
         std::trunc(0.5 * std::trunc(2.0 * rate))},
        {"local a = Time:Instance() a:Add(3) t = Time:Instance() t:Set(a) t:Add(a)", 2 * std::trunc(3.0 * rate)},
        // A numeric string is a number: the seconds form.
        {"t = Time:Instance() t:Add('1')", std::trunc(rate)},
        {"t = Time:Instance() t:Add(Time.ZERO)", 0},
    };
    for (const auto& c : cases) {
        // A failed snippet has to stop the test, since t could still hold the result of the case
        // before.
        ASSERT_TRUE(Run(c.code)) << c.code << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "t");
        // This yields the pointer to the Time behind the script value, so ticks are compared
        // directly and no precision is lost through seconds. The global t keeps the object alive.
        const Time* t = static_cast<const Time*>(tolua_tousertype(L, -1, nullptr));
        ASSERT_NE(t, nullptr) << c.code;
        EXPECT_EQ(double(t->ticks_), c.ticks) << c.code;
        lua_pop(L, 1);
    }
    // Against a later time the elapsed time is negative.
    EXPECT_EQ(Eval("(function() local a = Time:Instance() local b = Time:Instance() b:Add(2) "
                   "return a:ElapsedTime(b) end)()"),
              "-2");
    // The zero time cannot be changed.
    EXPECT_FALSE(Run("Time.ZERO:Add(1)"));
    // The refused Add must also have left the C++ constant untouched.
    EXPECT_EQ(Time::ZERO, Time(0));
}

// Ticks of 0.5 and 0.25 give frame 2 and a total of 0.75, while the elapsed time is the last step
// alone, 0.25. In the string case, removing from a fresh string leaves a count of 0. The code
// 65601 does not fit in 16 bits, yet it counts as one unit plus the terminator, 2, where a
// surrogate pair would make 3. In the sound record a Channel of -1 reads back as 0, and a
// LoopCount of 3.9 as 3.
TEST_F(EngineCoreScriptTest, RecordsScriptsMakeBehaveAsTheirEngineOperations)
{
    // A clock record: reset, ticking, pause counts.
    EXPECT_EQ(
        Eval(
            "(function() local g = GameTimer:Instance() g:Tick(0.5) g:Tick(0.25) "
            "return g:GetCurrentFrame() .. ',' .. g:GetGameTime():ToSeconds() .. ',' .. g:GetElapsedGameTime() end)()"),
        "2,0.75,0.25");
    // Copying a clock carries its pause along: c is never paused itself, only made from the paused
    // g.
    EXPECT_EQ(Eval("(function() local g = GameTimer:Instance() g:Pause(true) local c = GameTimer:Instance(g) "
                   "return tostring(c:IsPaused()) end)()"),
              "true");
    // The UTF-16 string counts its terminator.
    EXPECT_EQ(Eval("(function() local s = LuaUnicodeString:Instance() s:RemoveLastChar() local e = s:GetCount() "
                   "s:AppendChar(65601) local one = s:GetCount() s:AppendChar(66) s:RemoveLastChar() "
                   "return e .. ',' .. one .. ',' .. s:GetCount() end)()"),
              "0,2,2");
    // Outline parameters: new and delete, the colour setters.
    EXPECT_TRUE(Run("local o = OutlineParams:new() o:SetGammaSpaceColorHero(Vector(1, 0, 0, 1), 2) "
                    "o:SetSoftness(0.25) gGame:SetOutlineParams(o) o:delete()"));
    // Sound records.
    EXPECT_EQ(Eval("(function() local p = SoundParamWrapper:Instance() p.Channel = -1 p.LoopCount = 3.9 "
                   "return p.Channel .. ',' .. p.LoopCount .. ',' .. SoundParamWrapper.DEFAULT.Volume end)()"),
              "0,3,1");
    // AddSound(nil) raises no error but adds nothing, so three calls leave 2 sounds. The count is
    // read before RemoveAllSounds empties the record, and RandomDelay shows its default of 5, as
    // the snippet never sets it.
    EXPECT_EQ(Eval("(function() local e = SoundEntryParams:Instance() e:AddSound('a') e:AddSound('b') "
                   "e:AddSound(nil) local two = gSoundEntriesContainer:AddSoundEntry('Probe', e) "
                   "local n = gSoundEntriesContainer:GetSoundEntrySoundsNumber('Probe') e:RemoveAllSounds() "
                   "return tostring(two) .. ',' .. n .. ',' .. e.RandomDelay end)()"),
              "true,2,5");
    // For a name without an entry the third returned value is the 2 that was passed in; select
    // skips the two values before it.
    EXPECT_EQ(Eval("select(3, gSoundEntriesContainer:GetSoundEntryRandomTimeValues('Missing', 1, 2))"), "2");
}

// Classes whose script name differs from the engine's are guarded the same way.
TEST_F(EngineCoreScriptTest, RenamedClassesHideTheRuntimesEntries)
{
    for (const char* name : {"SoundParamWrapper", "EntityAudioStub", "LOSResult"}) {
        const std::string n = name;
        // Lua's getmetatable returns the metatable's __metatable field when there is one, so false
        // here means a script is not handed the real table.
        EXPECT_EQ(
            Eval(n + "['.collector'] == nil and " + n + ".tolua_ubox == nil and getmetatable(" + n + ") == false"),
            "true")
            << name;
    }
}

// Every kind of wrong argument is a script error; the state goes on.
TEST_F(EngineCoreScriptTest, WrongArgumentsAreScriptErrors)
{
    // The cases cover a wrong class, nil where an object is required, a wrong receiver, and
    // writing to a shared default record. Calls with a dot pass the receiver explicitly, which is
    // how a wrong one can be given.
    const char* wrong[] = {
        "gGame:SetOutlineParams(Vector())",
        "gGame:SetOutlineParams(nil)",
        "gGame:ResetGameplayTime(Vector())",
        "Time:Instance():Add(Vector(), 1)",
        "Time.ToSeconds(Vector())",
        "gGame.IsPaused(gSoundEngine)",
        "gSoundEngine:PlaySystemSound('x', Vector())",
        "gSoundEntriesContainer:AddSoundEntry('x', nil)",
        "gSoundEntriesContainer:PlaySoundEntry('x', Vector())",
        "SoundParamWrapper.DEFAULT.Volume = 2",
    };
    for (const char* code : wrong) {
        // Clearing first ensures that the error line found below comes from this snippet and not
        // from an earlier one.
        console_.Clear();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_TRUE(console_.Contains("LUA: error in")) << code;
    }
    EXPECT_EQ(Eval("1 + 1"), "2");
}

}  // namespace
