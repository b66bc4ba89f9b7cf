/*
 * Starts the one Lua wrapper with chosen binding modules and evaluates test code directly on its
 * state. Number, Text and Truth share one path: Evaluate leaves a single result on the Lua stack
 * when it succeeds and nothing when it fails, so each caller reads index -1 and pops once. ErrorOf
 * loads and calls its chunk itself, because there a failure is the wanted outcome.
 */
#include "ScriptTestSupport.h"

#include <tolua++.h>

namespace scripttest {

void LuaTest::StartWith(std::initializer_list<LuaWrapper::BindingOpener> modules)
{
    for (LuaWrapper::BindingOpener open : modules)
        gLuaWrapper.AddBindingModule(open);
    ASSERT_TRUE(gLuaWrapper.Start());
}

bool LuaTest::Evaluate(const std::string& expression)
{
    lua_State* L = gLuaWrapper.GetState();
    const std::string chunk = "return " + expression;
    // The call runs only if the chunk compiled; either failure leaves one error value on the
    // stack.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
        lua_pop(L, 1);
        return false;
    }
    return true;
}

double LuaTest::Number(const std::string& expression)
{
    if (!Evaluate(expression))
        return -12345.0;
    lua_State* L = gLuaWrapper.GetState();
    EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << expression;
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

std::string LuaTest::Text(const std::string& expression)
{
    if (!Evaluate(expression))
        return "(failed)";
    lua_State* L = gLuaWrapper.GetState();
    // The text belongs to the Lua value, so it is copied before the pop.
    const char* text = lua_tostring(L, -1);
    std::string value = text ? text : "(nil)";
    lua_pop(L, 1);
    return value;
}

bool LuaTest::Truth(const std::string& expression)
{
    if (!Evaluate(expression))
        return false;
    lua_State* L = gLuaWrapper.GetState();
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

std::string LuaTest::ErrorOf(const std::string& code)
{
    lua_State* L = gLuaWrapper.GetState();
    if (luaL_loadstring(L, code.c_str()) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    if (lua_pcall(L, 0, 0, 0) == 0) {
        ADD_FAILURE() << "ran without error: " << code;
        return "";
    }
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
    lua_pop(L, 1);
    return message;
}

}  // namespace scripttest
