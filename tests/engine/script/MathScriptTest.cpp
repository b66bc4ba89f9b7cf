// The math module in a real state: vectors, matrices, quaternions and boxes,
// their constants (read-only views), the views into records, and the index
// checks that keep every read and write inside the record.

#include "ScriptTestSupport.h"

#include "core/math/Vector.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <tolua++.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using scripttest::LuaTest;

class MathScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        StartWith({&tolua_CoreScript_open});
        ASSERT_TRUE(Run("function V(x, y, z, w) return Vector:Instance(x, y, z, w) end\n"
                        "function L(v) return string.format('%g %g %g %g', v.x + 0, v.y + 0, v.z + 0, v.w + 0) end"));
    }

    struct Case {
        const char* code;      // a chunk that sets the global r
        const char* expected;  // L(r), or tostring(r) for a non-vector
    };
    void Check(const Case* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const std::string code = cases[i].code;
            ASSERT_TRUE(Run(code)) << code;
            EXPECT_EQ(Text("type(r) == 'userdata' and L(r) or tostring(r)"), cases[i].expected) << code;
        }
    }
};

TEST_F(MathScriptTest, VectorFormsComputeLaneWiseAndFallBackToTheFirstForm)
{
    const Case cases[] = {
        {"r = Vector:Instance(1, 2, 3)", "1 2 3 1"},
        {"r = Vector:Instance(1, 2)", "0 0 0 0"},  // no checked form matches: the first one
        {"r = V(1, 2, 3, 4); r:Set(V(5, 6, 7, 8))", "5 6 7 8"},
        {"r = V(); r:Set3(1, 2, 3)", "1 2 3 1"},
        {"r = V(1, 2, 3, 4); r:Mul(2)", "2 4 6 8"},
        {"r = V(); r:Mul(V(1, 2, 3, 4), 3)", "3 6 9 12"},
        {"r = V(2, 3, 4, 5); r:Mul(V(2, 2, 0.5, 0))", "4 6 2 0"},
        {"r = V(8, 6, 4, 2); r:Div(V(2, 3, 4, 0.5))", "4 2 1 4"},
        {"r = V(8, 6, 4, 2); r:Div(2)", "4 3 2 1"},
        {"r = V(1, 1, 1, 1); r:MulAdd(V(1, 2, 3, 4), 2)", "3 5 7 9"},
        {"r = V(); r:MulAdd(V(1, 1, 1, 1), V(1, 2, 3, 4), V(2, 2, 2, 2))", "3 5 7 9"},
        {"r = V(); r:Sub(V(5, 5, 5, 5), V(1, 2, 3, 4))", "4 3 2 1"},
        {"r = V(); r:Lerp(V(0, 0, 0, 0), V(4, 8, 12, 16), 0.25)", "1 2 3 4"},
        {"r = V(1, -2, 3, -4); r:NegateXYZ()", "-1 2 -3 -4"},
        {"r = V(); r:Negate(V(1, -2, 3, -4))", "-1 2 -3 4"},
        {"r = V(1, 5, 3, 7); r:Min(V(4, 2, 6, 0))", "1 2 3 0"},
        {"r = V(); r:Max(V(1, 5, 3, 7), V(4, 2, 6, 0))", "4 5 6 7"},
        {"r = V(-5, 0.5, 9, 2); r:Clamp(V(0, 0, 0, 3), V(1, 1, 1, 1))", "0 0.5 1 1"},  // lo > hi ends at hi
        {"r = V(-1, 2, -3, 0); r:Abs()", "1 2 3 0"},
        {"r = V(3, 0, 4, 2); r:Normalize()", "0.6 0 0.8 0.4"},
        {"r = V(1, 0, 0, 7); r:Cross(V(0, 1, 0, 9))", "0 0 1 0"},
        {"r = V(1, -1, 0, 1); r:Reflect(V(0, 1, 0, 0))", "1 1 0 1"},
        {"r = V(1, 0, 0, 1):GetRGBA()", "4294901760"},
        {"r = V(-1, 2, 0.5, 0):GetRGBA()", "65407"},
        {"r = V(1, 2, 3, 4):Dot4(V(1, 1, 1, 1))", "10"},
        {"r = V(1, 2, 3, 4):Length2()", "14"},
        {"r = V(0, 0, 0, 0):Distance2XZ(V(3, 100, 4, 0))", "25"},
        {"r = Vector.ONE:Equal(V(1, 1, 1, 1))", "true"},
        {"r = Vector.ONE == Vector.ONE", "true"},
        {"r = V(1, 1, 1, 1) == V(1, 1, 1, 1)", "false"},
        {"r = string.format('%.5f', Vector.RAD2DEG.y)", "57.29578"},
        {"r = V(5, 6, 7, 8); r[2] = 1; r = r[0] + r[2] + r[3]", "14"},
        {"r = Vector.UNITZ[2]", "1"},
    };
    Check(cases, std::size(cases));
}

TEST_F(MathScriptTest, IndicesOutsideTheRecordAreScriptErrors)
{
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"local v = V(); return v[4]", "outside 0 to 3"},
        {"local v = V(); v[-1] = 2", "outside 0 to 3"},
        {"return Vector.ONE[7]", "outside 0 to 3"},
        {"local m = Matrix:Instance(); return m.v[4]", "outside 0 to 3"},
        {"local m = Matrix:Instance(); m.v[-1] = V()", "outside 0 to 3"},
        {"local b = OBBox4:Instance(); return b.Extent[3]", "outside 0 to 2"},
        {"local b = OBBox4:Instance(); b.Extent[3] = V()", "outside 0 to 2"},
        {"local b = OBBox4:Instance(); b:SetExtent(3, V())", "outside 0 to 2"},
        {"return OBBox4.ONE:GetExtent(-1)", "outside 0 to 2"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
    }
    ASSERT_TRUE(Run("b = OBBox4:Instance(); b:SetExtent(2, V(1, 2, 3, 4)); b.Extent[1] = V(5, 6, 7, 8)"));
    EXPECT_EQ(Text("L(b:GetExtent(2)) .. ' ' .. L(b.Extent[1])"), "1 2 3 4 5 6 7 8");
}

TEST_F(MathScriptTest, ConstantsAreReadOnlyViewsOfTheEngineRecords)
{
    for (const char* write :
         {"Vector.ONE:Set(2, 2, 2, 2)", "Vector.ONE.x = 3", "Matrix.ONE.v[0] = Vector:Instance(9, 9, 9, 9)",
          "Matrix.ONE.v[3]:Set(1, 2, 3, 1)", "Matrix.ONE.v[3].x = 5", "OBBox4.ONE.Center:Set(0, 0, 0, 0)",
          "OBBox4.ONE.Extent[0] = Vector:Instance()", "BoundingBox4.INVALID:Expand(Vector.ONE)"}) {
        EXPECT_FALSE(ErrorOf(write).empty()) << write;
    }
    EXPECT_EQ(Text("L(Vector.ONE) .. '|' .. L(Matrix.ONE.v[0]) .. '|' .. L(Matrix.ONE.v[3]) .. '|' .. "
                   "L(OBBox4.ONE.Center) .. '|' .. L(OBBox4.ONE.Extent[0])"),
              "1 1 1 1|1 0 0 0|0 0 0 1|1 1 1 0|1 0 0 0");
    EXPECT_EQ(Text("L(BoundingBox4.UNITCUBE3D:GetMin())"), "-1 -1 -1 1");
    // A lane written on a constant goes nowhere.
    EXPECT_EQ(Text("(function() pcall(function() Vector.ONE[0] = 3 end) return L(Vector.ONE) end)()"), "1 1 1 1");
}

TEST_F(MathScriptTest, MatricesStartAsIdentityAndRowsAreViews)
{
    const Case cases[] = {
        {"m = Matrix:Instance(); r = L(m.v[0]) .. '/' .. L(m.v[3])", "1 0 0 0/0 0 0 1"},
        {"m = Matrix:Instance(); m:LoadTranslation(1, 2, 3); r = V(0, 0, 0, 1); r:Transform(m)", "1 2 3 1"},
        {"m = Matrix:Instance(); m:LoadTranslation(1, 2, 3); m.v[3].x = 5; r = m.v[3]", "5 2 3 1"},
        // Mul(t) gives t times m: the translations add up.
        {"m = Matrix:Instance(); m:LoadTranslation(1, 2, 3); t = Matrix:Instance(); t:LoadTranslation(10, 0, 0); "
         "m:Mul(t); r = m.v[3]",
         "11 2 3 1"},
        // Mul(a, b) is b times a: a point goes through b first (scale by 2), then a (translate by 1).
        {"a = Matrix:Instance(); a:LoadTranslation(1, 0, 0); b = Matrix:Instance(); b:LoadScale3(2, 2, 2); "
         "m = Matrix:Instance(); m:Mul(a, b); r = V(1, 0, 0, 1); r:Transform(m)",
         "3 0 0 1"},
        {"t, a, s = V(), V(), V(); Matrix:Instance():Decompose(t, a, s); r = L(t) .. '/' .. L(a) .. '/' .. L(s)",
         "0 0 0 1/0 0 0 1/1 1 1 0"},
        {"m = Matrix:Instance(); m:LoadPerspectiveLH(2, 4, 1, 3); r = V(m.v[0].x, m.v[1].y, m.v[2].z, m.v[3].z)",
         "1 0.5 1.5 -1.5"},
        {"r = Matrix:Instance(Matrix.ZERO):Det()", "0"},
    };
    Check(cases, std::size(cases));
}

TEST_F(MathScriptTest, QuaternionsAndBoxes)
{
    const Case cases[] = {
        {"q = Quaternion:Instance(); m = Matrix:Instance(); m:LoadQuaternion(Quaternion.ZERO); r = m.v[1]", "0 1 0 0"},
        {"q = Quaternion:Instance(); q:LoadZRotation(90); m = Matrix:Instance(); m:LoadQuaternion(q); "
         "r = V(1, 0, 0, 1); r:Transform(m); r = V(math.floor(r.x + 0.5), math.floor(r.y + 0.5), r.z, r.w)",
         "0 1 0 1"},
        {"b = BoundingBox4:Instance(); b:Set(BoundingBox4.INVALID); b:Expand(V(1, 2, 3, 0)); "
         "r = L(b:GetMin()) .. '/' .. L(b:GetMax())",
         "1 2 3 0/1 2 3 0"},
        {"b = BoundingBox4:Instance(V(0, 0, 0, 0), V(2, 4, 6, 8)); r = V(); b:GetCenter(r)", "1 2 3 4"},
        {"r = BoundingBox4.UNITCUBE3D:Inside3D(V(1, 1, 1, 0))", "true"},
        {"r = BoundingBox4.UNITCUBE3D:Inside3D(V(1.5, 0, 0, 0))", "false"},
        {"r = OBBox4.ONE:Inside3D(V(1.5, 1, 1, 0))", "true"},
        {"r = OBBox4.ONE:Inside3D(V(2.5, 1, 1, 0))", "false"},
        {"b = OBBox4:Instance(); b.Center = V(1, 2, 3, 1); r = b.Center", "1 2 3 1"},
    };
    Check(cases, std::size(cases));
}

TEST_F(MathScriptTest, RecordsMadeByNewLocalLiveInTheirScriptValues)
{
    // Made, changed and passed on like any record (the class call too).
    ASSERT_TRUE(Run("r = Vector:new_local(1, 2, 3, 4) r.y = 7 r:Mul(2) c = Vector(5, 6, 7, 8)"));
    EXPECT_EQ(Text("L(r) .. '|' .. L(c) .. '|' .. L(Vector:Instance(c))"), "2 14 6 8|5 6 7 8|5 6 7 8");
    // Placed for the vector unit inside the value.
    lua_State* L = gLuaWrapper.GetState();
    lua_getglobal(L, "c");
    const void* record = tolua_tousertype(L, -1, nullptr);
    lua_pop(L, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(Vector), 0u);
    // The engine pushing its address gets that same value, never a second
    // one that could outlive the record.
    gLuaWrapper.PushObjectAs(const_cast<void*>(record), "Vector");
    lua_getglobal(L, "c");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    // delete empties the value: every later use is a script error, never the old bytes.
    ASSERT_TRUE(Run("r:delete()"));
    for (const char* use : {"return r.x", "r.x = 1", "r:Mul(2)", "return Vector:Instance(r)", "r:delete()"})
        EXPECT_NE(ErrorOf(use).find("gone"), std::string::npos) << use << ": " << ErrorOf(use);
    // Dropped records are the collector's: their bytes come back with their values
    // (the table of live values keeps its size for the next ones).
    gLuaWrapper.Step(true);
    const size_t before = gLuaWrapper.GetMemoryInUse();
    ASSERT_TRUE(Run("made = {} for i = 1, 20000 do made[i] = Vector:new_local(i, 0, 0, 0) end"));
    const size_t peak = gLuaWrapper.GetMemoryInUse();
    EXPECT_GT(peak, before + 20000 * sizeof(Vector));
    ASSERT_TRUE(Run("made = nil"));
    gLuaWrapper.Step(true);
    gLuaWrapper.Step(true);
    EXPECT_LT(gLuaWrapper.GetMemoryInUse(), peak - 20000 * 2 * sizeof(Vector));
    // Within the memory limit like every script value.
    gLuaWrapper.SetMemoryLimit(gLuaWrapper.GetMemoryInUse() + 256 * 1024);
    EXPECT_FALSE(Run("kept = {} for i = 1, 1e6 do kept[i] = Vector(i) end"));
    EXPECT_TRUE(Console().Contains("not enough memory"));
    gLuaWrapper.SetMemoryLimit(0);
    ASSERT_TRUE(Run("kept = nil"));
}

TEST_F(MathScriptTest, MemberReadsFollowTheObjectsExtraFieldsThenItsClasses)
{
    ASSERT_TRUE(Run("v = Vector:new_local(1, 2, 3, 4) v.extra = 'own'"));
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"v.x + v.w", "5"},
        {"v.extra", "own"},
        {"v[2]", "3"},                      // a number: the record's lane
        {"v.nothing == nil", "true"},       // no such member
        {"type(v.Length)", "function"},     // a method of the class
        {"Vector.ONE.y", "1"},              // a constant, through its read-only class
        {"Matrix:Instance().v[3].w", "1"},  // a row of a record, its own value
        {"OBBox4:Instance().Center.w", "0"},
        // The class lookup called by hand walks the classes of the object it is given.
        {"getmetatable(v).__index(OBBox4:Instance(), 'Center').x", "0"},
        {"getmetatable(v).__index(OBBox4:Instance(), 'y') == nil", "true"},
        {"getmetatable(v).__index(Matrix:Instance(), 'x') == nil", "true"},
        {"getmetatable(v).__index({}, 'x') == nil", "true"},
        {"getmetatable(v).__index(1, 'x') == nil", "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
}

}  // namespace
