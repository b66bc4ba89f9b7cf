/*
 * Integer and bitwise functions for Lua scripts. Arguments come in through IntegerArgument as
 * saturated int32_t values, most work is done on the uint32_t bit pattern, and the push helper
 * chosen decides whether a set top bit reads back as negative. OpenBitLibrary publishes the
 * functions through the table above it.
 */
#include "script/LuaBitLibrary.h"

#include "script/bindings/ScriptBinding.h"

#include <climits>
#include <cstdint>

namespace {

int32_t IntegerArgument(lua_State* L, int narg)
{
    // Saturation, not wrapping: 4294967295, which rshift(-1, 0) returns, reads back as 2147483647,
    // not -1.
    return ScriptSaturate<int32_t>(luaL_checknumber(L, narg));
}

uint32_t ShiftCount(lua_State* L, int narg)
{
    // Negative counts wrap too: -1 becomes 255 and shifts everything out, -255 becomes 1.
    return uint32_t(IntegerArgument(L, narg)) & 255u;
}

int PushSigned(lua_State* L, int32_t value)
{
    lua_pushnumber(L, lua_Number(value));
    return 1;
}

int PushUnsignedResult(lua_State* L, uint32_t value)
{
    lua_pushnumber(L, lua_Number(value));
    return 1;
}

int BitNot(lua_State* L)
{
    return PushSigned(L, ~IntegerArgument(L, 1));
}

int IntegerModulo(lua_State* L)
{
    const int32_t a = IntegerArgument(L, 1);
    const int32_t b = IntegerArgument(L, 2);
    // luaL_error does not return, so the division below never sees the two operand pairs C++
    // leaves undefined.
    if (b == 0)
        return luaL_error(L, "imod: integer modulo by zero");
    if (a == INT32_MIN && b == -1)
        return luaL_error(L, "imod: -2147483648 modulo -1 overflows");
    return PushSigned(L, a % b);
}

template <class Combine>
int Fold(lua_State* L, Combine combine)
{
    // Read before the loop, so a call without arguments raises an error and a single argument
    // comes back unchanged.
    uint32_t result = uint32_t(IntegerArgument(L, 1));
    const int count = lua_gettop(L);
    for (int i = 2; i <= count; ++i)
        result = combine(result, uint32_t(IntegerArgument(L, i)));
    return PushSigned(L, int32_t(result));
}

int BitAnd(lua_State* L)
{
    return Fold(L, [](uint32_t a, uint32_t b) { return a & b; });
}

int BitOr(lua_State* L)
{
    return Fold(L, [](uint32_t a, uint32_t b) { return a | b; });
}

int BitXor(lua_State* L)
{
    return Fold(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}

int ShiftLeft(lua_State* L)
{
    const uint32_t a = uint32_t(IntegerArgument(L, 1));
    const uint32_t n = ShiftCount(L, 2);
    // C++ leaves shifts by 32 or more undefined, hence the test first.
    return PushSigned(L, n >= 32 ? 0 : int32_t(a << n));
}

int ShiftRight(lua_State* L)
{
    const uint32_t a = uint32_t(IntegerArgument(L, 1));
    const uint32_t n = ShiftCount(L, 2);
    return PushUnsignedResult(L, n >= 32 ? 0u : a >> n);
}

int ArithmeticShiftRight(lua_State* L)
{
    const int32_t a = IntegerArgument(L, 1);
    const uint32_t n = ShiftCount(L, 2);
    if (n >= 32)
        return PushSigned(L, a < 0 ? -1 : 0);
    // Shifting a negative value right is arithmetic in C++20.
    return PushSigned(L, a >> n);
}

int BitChange(lua_State* L)
{
    const uint32_t a = uint32_t(IntegerArgument(L, 1));
    const uint32_t b = uint32_t(IntegerArgument(L, 2));
    const uint32_t c = uint32_t(IntegerArgument(L, 3));
    // b is not masked by c: bchg(0xF0, 0x15, 0x0F) gives 0xF5.
    return PushUnsignedResult(L, (a & ~c) | b);
}

const luaL_Reg kBitFunctions[] = {
    {"bnot", BitNot},    {"imod", IntegerModulo}, {"band", BitAnd},       {"bor", BitOr},
    {"bxor", BitXor},    {"lshift", ShiftLeft},   {"rshift", ShiftRight}, {"arshift", ArithmeticShiftRight},
    {"bchg", BitChange}, {nullptr, nullptr},
};

}  // namespace

void OpenBitLibrary(lua_State* L)
{
    luaL_register(L, "bitlib", kBitFunctions);
    // luaL_register leaves the library table on the stack.
    lua_pop(L, 1);
}
