// The binding conventions, on a generated fixture module
// (ScriptTestFixtures.pkg): argument conversion and saturation, defaults,
// overload fall-back, ownership and collection, and class checks.

#include "ScriptTestFixtures.h"
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

int tolua_ScriptTestFixtures_open(lua_State* L);

int ConversionProbe::live = 0;

namespace {

using scripttest::LuaTest;

class ScriptBindingTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        StartWith({&tolua_ScriptTestFixtures_open});
        gLuaWrapper.SetGlobalObject(&probe_, "ConversionProbe", "probe");
        gLuaWrapper.SetGlobalObject(&other_, "OtherProbe", "other");
        gLuaWrapper.SetGlobalObject(&second_, "ConversionProbe", "second");
        ConversionProbe::live = 2;
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        EXPECT_EQ(ConversionProbe::live, 2) << "closing the state frees what scripts own";
    }

    ConversionProbe probe_;
    ConversionProbe second_;
    OtherProbe other_;
};

TEST_F(ScriptBindingTest, NumbersAreTruncatedAndSaturatedToTheTargetType)
{
    const struct {
        const char* argument;
        unsigned int asUnsigned;
        int asInt;
        unsigned char asByte;
    } cases[] = {
        {"3.9", 3, 3, 3},
        {"-3.9", 0, -3, 0},
        {"-1", 0, -1, 0},
        {"300", 300, 300, 255},
        {"4294967295", 4294967295u, 2147483647, 255},
        {"1e10", 4294967295u, 2147483647, 255},
        {"-1e10", 0, -2147483647 - 1, 0},
        {"0/0", 0, 0, 0},
        {"1/0", 4294967295u, 2147483647, 255},
        {"'12'", 12, 12, 12},  // a numeric string reads as its number
        {"' 0x10 '", 16, 16, 16},
        {"'abc'", 0, 0, 0},  // anything else reads as 0
        {"{}", 0, 0, 0},
        {"true", 0, 0, 0},
        {"nil", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string a = c.argument;
        ASSERT_TRUE(Run("probe:TakeUnsigned(" + a + ") probe:TakeInt(" + a + ") probe:TakeByte(" + a + ")")) << a;
        EXPECT_EQ(probe_.lastUnsigned, c.asUnsigned) << a;
        EXPECT_EQ(probe_.lastInt, c.asInt) << a;
        EXPECT_EQ(probe_.lastByte, c.asByte) << a;
    }
    ASSERT_TRUE(Run("probe:TakeFloat(1e300)"));
    EXPECT_EQ(probe_.lastFloat, FLT_MAX);
    ASSERT_TRUE(Run("probe:TakeFloat(0.25)"));
    EXPECT_EQ(probe_.lastFloat, 0.25f);
}

TEST_F(ScriptBindingTest, StringsBooleansAndLeftOutArguments)
{
    const struct {
        const char* call;
        std::string text;
        bool flag;
    } cases[] = {
        {"probe:TakeString('crate') probe:TakeBool(0)", "crate", true},  // 0 is true in Lua
        {"probe:TakeString(12) probe:TakeBool(false)", "12", false},
        {"probe:TakeString({}) probe:TakeBool(nil)", "(null)", false},
        {"probe:TakeString() probe:TakeBool()", "(null)", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call;
        EXPECT_EQ(probe_.lastString, c.text) << c.call;
        EXPECT_EQ(probe_.lastBool, c.flag) << c.call;
    }
    // Left out: the declared defaults; given: the values.
    ASSERT_TRUE(Run("probe:TakeDefaults()"));
    EXPECT_EQ(probe_.lastUnsigned, 4294967295u);
    EXPECT_EQ(probe_.lastInt, -7);
    EXPECT_EQ(probe_.lastFloat, 1.5f);
    ASSERT_TRUE(Run("probe:TakeDefaults(1)"));
    EXPECT_EQ(probe_.lastUnsigned, 1u);
    EXPECT_EQ(probe_.lastInt, -7);
    ASSERT_TRUE(Run("probe:TakeInt()"));
    EXPECT_EQ(probe_.lastInt, 0);
}

TEST_F(ScriptBindingTest, IntegerResultsComeBackExact)
{
    // Lua numbers are doubles: no rounding to a float's 24 bits.
    EXPECT_EQ(Number("probe:BigNumber()"), 16777217.0);
}

TEST_F(ScriptBindingTest, OverloadsTryTheLastFormFirstAndFallBack)
{
    EXPECT_EQ(Text("probe:Add(second, 2)"), "probe and number");
    EXPECT_EQ(Text("probe:Add(2.5)"), "number");
    EXPECT_EQ(Text("probe:Add('2.5')"), "number");
    // One object argument matches no checked form: the first form takes it.
    EXPECT_EQ(Text("probe:Add(second)"), "probe");
    EXPECT_EQ(Text("probe:Add(nil)"), "probe");
    // The first form still refuses an object of another class.
    EXPECT_NE(ErrorOf("probe:Add(other)").find("ConversionProbe expected, got OtherProbe"), std::string::npos);
}

TEST_F(ScriptBindingTest, AnObjectOfAnotherClassIsAScriptErrorNotAReinterpretation)
{
    EXPECT_NE(ErrorOf("probe:TakeProbe(other)")
                  .find("bad argument #1 to 'TakeProbe' (ConversionProbe expected, "
                        "got OtherProbe)"),
              std::string::npos)
        << ErrorOf("probe:TakeProbe(other)");
    EXPECT_NE(ErrorOf("probe:TakeProbe({})").find("ConversionProbe expected, got table"), std::string::npos);
    EXPECT_EQ(probe_.lastProbe, nullptr);
    ASSERT_TRUE(Run("probe:TakeProbe(second)"));
    EXPECT_EQ(probe_.lastProbe, &second_);
    ASSERT_TRUE(Run("probe:TakeProbe(nil)"));
    EXPECT_EQ(probe_.lastProbe, nullptr);
    // The object a method is called on is checked too.
    EXPECT_NE(ErrorOf("ConversionProbe.TakeInt(other, 1)").find("ConversionProbe expected, got OtherProbe"),
              std::string::npos);
    EXPECT_NE(ErrorOf("ConversionProbe.TakeInt(nil, 1)").find("ConversionProbe expected, got nil"), std::string::npos);
    EXPECT_EQ(other_.touched, 0);
}

TEST_F(ScriptBindingTest, OwnershipFollowsTheFunctionThatMadeTheObject)
{
    // new: the script does not own it; delete frees it.
    ASSERT_TRUE(Run("kept = ConversionProbe:new()"));
    EXPECT_EQ(ConversionProbe::live, 3);
    ASSERT_TRUE(Run("collectgarbage('collect')"));
    EXPECT_EQ(ConversionProbe::live, 3);
    ASSERT_TRUE(Run("kept:delete()"));
    EXPECT_EQ(ConversionProbe::live, 2);
    // A deleted object's value reads as gone, never as the freed memory.
    EXPECT_NE(ErrorOf("kept:TakeInt(1)").find("the ConversionProbe is gone"), std::string::npos);
    ASSERT_TRUE(Run("probe:TakeProbe(kept)"));
    EXPECT_EQ(probe_.lastProbe, nullptr);

    // new_local, the class call and Instance: owned, collected with the value.
    ASSERT_TRUE(Run("a = ConversionProbe:new_local() b = ConversionProbe() c = ConversionProbe:Instance()"));
    EXPECT_EQ(ConversionProbe::live, 5);
    ASSERT_TRUE(Run("a = nil b = nil collectgarbage('collect')"));
    EXPECT_EQ(ConversionProbe::live, 3);
    ASSERT_TRUE(Run("c = nil collectgarbage('collect')"));
    EXPECT_EQ(ConversionProbe::live, 2);

    // Owned objects still alive when the state closes are freed with it.
    ASSERT_TRUE(Run("d = ConversionProbe:new_local()"));
    EXPECT_EQ(ConversionProbe::live, 3);
}

TEST_F(ScriptBindingTest, SameObjectPushedTwiceIsOneScriptValue)
{
    gLuaWrapper.SetGlobalObject(&probe_, "ConversionProbe", "again");
    EXPECT_TRUE(Truth("rawequal(again, probe)"));
    // Released: the old value reads as gone, the next push is a new value.
    gLuaWrapper.ReleaseObjectAs(&probe_, "ConversionProbe");
    EXPECT_NE(ErrorOf("again:TakeInt(1)").find("the ConversionProbe is gone"), std::string::npos);
    gLuaWrapper.SetGlobalObject(&probe_, "ConversionProbe", "fresh");
    EXPECT_TRUE(Truth("not rawequal(fresh, again)"));
    ASSERT_TRUE(Run("fresh:TakeInt(9)"));
    EXPECT_EQ(probe_.lastInt, 9);
}

TEST_F(ScriptBindingTest, FieldsReadThroughTheClassLookupKeepTheRuntimesOrder)
{
    ASSERT_TRUE(Run("probe:TakeInt(7) made = ConversionProbe:new_local() made:TakeInt(3)"));
    EXPECT_EQ(Number("probe.lastInt + made.lastInt"), 10);
    // Fields a script gives an object come first; a deleted object's field is a script error.
    ASSERT_TRUE(Run("made.lastInt2 = 5"));
    EXPECT_EQ(Number("made.lastInt2"), 5);
    ASSERT_TRUE(Run("gone = ConversionProbe:new() gone:delete()"));
    EXPECT_NE(ErrorOf("return gone.lastInt").find("the ConversionProbe is gone"), std::string::npos);
    // An entry the script puts in the class table under a field's name comes
    // before the field, for every object of the class.
    ASSERT_TRUE(Run("ConversionProbe.lastInt = 'from the class'"));
    EXPECT_EQ(Text("probe.lastInt .. '|' .. made.lastInt"), "from the class|from the class");
}

TEST_F(ScriptBindingTest, FieldLookupAnswersEveryKindOfKey)
{
    ASSERT_TRUE(Run("made = ConversionProbe:new_local() made:TakeInt(3)\n"
                    "shadowed = ConversionProbe:new_local() shadowed:TakeInt(4) shadowed.lastInt = 5"));
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"made.lastInt", "3"},
        // An object's own field under a read-only field's name comes first, for that object only.
        {"shadowed.lastInt", "5"},
        {"ConversionProbe:new_local().lastInt", "0"},
        {"made[1]", "nil"},
        {"made['1']", "nil"},
        {"made[true]", "nil"},
        {"made.NoSuchMember", "nil"},
        {"type(made.TakeInt)", "function"},
        {"type(shadowed.TakeInt)", "function"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
    // A class is not an object of itself: its field is a script error, never
    // a read through the class table.
    EXPECT_NE(ErrorOf("return ConversionProbe.lastInt").find("ConversionProbe expected"), std::string::npos);
    // A script can reach a class's lookup function through the class table;
    // handed an object of another class, it never reads that object as its own.
    EXPECT_EQ(Text("tostring((getmetatable(made).__index(other, 'lastInt')))"), "nil");
    EXPECT_EQ(Text("tostring(getmetatable(made).__index(made, 'lastInt'))"), "3");
}

}  // namespace
