#pragma once
// The string library's pattern functions (string.find, string.match,
// string.gmatch, string.gsub) with Lua 5.1's pattern language and results,
// but matched under the script's instruction budget: every step of the
// matcher is charged to the running call, so a pattern that backtracks
// without end (("a"):rep(40):find(".-.-.-.-.-.-.-.-b")) ends as the call's
// "instruction budget" error instead of hanging the game. Patterns nested
// deeper than kMaxPatternDepth items raise "pattern too complex".
//
// Application thread only (the thread of the Lua state).

struct lua_State;

// Charges count matcher steps to the running call; raises the script error
// when the call is over its budget or the run is ending.
using LuaStepCharger = void (*)(lua_State* state, int count);

constexpr int kMaxPatternDepth = 200;

// Replaces the four functions in the string table (which the string library
// has opened). charger is called every few hundred steps.
void OpenBoundedPatterns(lua_State* state, LuaStepCharger charger);
