#pragma once
// The bit library of every script state, the global table "bitlib". Each
// argument must be a number (a Lua error otherwise) and is taken as a signed
// 32-bit integer: the fraction dropped toward zero, values beyond the range
// at the nearest limit, NaN as 0. Results are Lua numbers (exact: numbers
// are doubles).
//
//   bnot(a)            NOT a, signed
//   imod(a, b)         remainder of a / b with the sign of a; b = 0, and
//                      -2147483648 by -1, raise a Lua error
//   band/bor/bxor(a, ...)  AND / OR / XOR of one or more arguments, signed
//   lshift(a, n)       a shifted left, signed
//   rshift(a, n)       a shifted right with zeros in, unsigned
//   arshift(a, n)      a shifted right with copies of the sign bit, signed
//   bchg(a, b, c)      (a AND NOT c) OR b, unsigned
//
// Shift counts are taken modulo 256; a count of 32 or more gives 0 for lshift
// and rshift and every bit equal to the sign for arshift.

struct lua_State;

// Registers "bitlib" in the state (leaves nothing on the stack).
void OpenBitLibrary(lua_State* L);
