#include "script/LuaWrapper.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileSystem.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/profiler/Profiler.h"
#include "core/reflection/ClassDescriptor.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"
#include "script/LuaBitLibrary.h"
#include "script/LuaPatternLibrary.h"
#include "script/bindings/ScriptBinding.h"

extern "C" {
#include <lualib.h>
}

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

LuaWrapper gLuaWrapper;

namespace {

// Profiler counters of the script host.
constexpr int kCounterAllocTime = PROFILER_LUAALLOCTIME;
constexpr int kCounterAllocNum = PROFILER_LUAALLOCNUM;
constexpr int kCounterGCTime = PROFILER_LUAGCTIME;
constexpr int kCounterGCMem = PROFILER_LUAGCMEM;

constexpr const char* kClassKeyText = "_TOVRIN_ENGINE_LUA_CLASSES_";
constexpr const char* kBinaryChunkRefused = "precompiled chunks are not accepted";
// tcreate and acreate take their size as a hint; a larger one is cut to this.
constexpr int kMaxTableSizeHint = 1 << 16;

bool IsBinaryChunk(const char* buffer, size_t size)
{
    return size > 0 && buffer[0] == LUA_SIGNATURE[0];
}

// --- base library functions that compile text -------------------------------------------------

// The text compiled as source (pushes the function), or nil and the
// message; binary chunks are refused.
int LoadSourceText(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    if (IsBinaryChunk(text, length)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryChunkRefused);
        return 2;
    }
    if (luaL_loadbuffer(L, text, length, chunkName) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring(text [, chunkname]): source text only.
int LoadStringSourceOnly(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    return LoadSourceText(L, text, length, luaL_optstring(L, 2, text));
}

// load(function [, chunkname]): the pieces the function gives, joined, as source.
int LoadPiecesSourceOnly(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    luaL_Buffer pieces;
    luaL_buffinit(L, &pieces);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return luaL_error(L, "reader function must return a string");
        luaL_addvalue(&pieces);
    }
    luaL_pushresult(&pieces);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return LoadSourceText(L, text, length, chunkName);
}

// --- globals of every state ------------------------------------------------------------------------

int Breakpoint(lua_State*)
{
    return 0;
}

int TableSizeArgument(lua_State* L, const char* function)
{
    tolua_Error error;
    if (!tolua_isnumber(L, 1, 0, &error)) {
        char message[64];
        std::snprintf(message, sizeof(message), "#ferror in function '%s'.", function);
        tolua_error(L, message, &error);
        return -1;
    }
    const int size = ScriptSaturate<int>(lua_tonumber(L, 1));
    return size < 0 ? 0 : (size > kMaxTableSizeHint ? kMaxTableSizeHint : size);
}

// tcreate(n): an empty table with room for n keyed entries.
int CreateKeyedTable(lua_State* L)
{
    const int size = TableSizeArgument(L, "tcreate");
    lua_createtable(L, 0, size);
    return 1;
}

// acreate(n): an empty table with room for n array entries.
int CreateArrayTable(lua_State* L)
{
    const int size = TableSizeArgument(L, "acreate");
    lua_createtable(L, size, 0);
    return 1;
}

void SetGlobalBoolean(lua_State* L, const char* name, bool value)
{
    lua_pushboolean(L, value);
    lua_setglobal(L, name);
}

LuaWrapper* WrapperOf(lua_State* L)
{
    void* userData = nullptr;
    lua_getallocf(L, &userData);
    return static_cast<LuaWrapper*>(userData);
}

// Upvalue 1: a function that catches errors (pcall, xpcall, coroutine.resume).
// Calls it; when the call has run out of its budget, or the run is ending,
// the caught error is raised again.
int CallCatchingFunction(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    LuaWrapper* wrapper = WrapperOf(L);
    if (wrapper && wrapper->IsCallStopped())
        return luaL_error(L, "%s", wrapper->StoppedCallMessage());
    return lua_gettop(L);
}

// A message handler (upvalue 1: the script's own). A call that is being
// stopped runs no more script code: its error was raised where hooks are off,
// so a looping handler could not be stopped.
int GuardedMessageHandler(lua_State* L)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (wrapper && wrapper->IsCallStopped())
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Makes the message handler of every call from the engine (LuaWrapper::OnCallError,
// upvalue 1: the name of the script's handler) and keeps it in the registry;
// argument: where to write its reference.
int MakeCallHandler(lua_State* L)
{
    int* reference = static_cast<int*>(lua_touserdata(L, 1));
    lua_pushliteral(L, "_ERRORMESSAGE");
    lua_pushcclosure(L, &LuaWrapper::OnCallError, 1);
    *reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// xpcall(f, handler) with the handler guarded (upvalue 1: the original xpcall).
int CallGuardedXpcall(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &GuardedMessageHandler, 1);
    lua_replace(L, 2);
    return CallCatchingFunction(L);
}

void GuardCatchingFunction(lua_State* L, int table, const char* name)
{
    lua_getfield(L, table, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, &CallCatchingFunction, 1);
    lua_setfield(L, table, name);
}

// --- library functions that build large results -------------------------------------------------

// Bytes copied between two checks of the call's budget and of the run's end.
constexpr size_t kBytesPerCharge = size_t(1) << 20;
// Instructions one such piece is charged: copying is far cheaper than running.
constexpr int kInstructionsPerPiece = 20000;

// Raises the memory error when bytes more do not fit under the limit.
void CheckResultFits(lua_State* L, double bytes)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (bytes > double(SIZE_MAX / 2) || (wrapper && !wrapper->FitsMemoryLimit(size_t(bytes))))
        luaL_error(L, "not enough memory");
}

// Adds text to the buffer, charging the call a piece of its budget every
// kBytesPerCharge bytes (so a long copy stops when the call or run must).
void AddCharged(lua_State* L, luaL_Buffer* buffer, const char* text, size_t length, size_t& sinceCharge)
{
    luaL_addlstring(buffer, text, length);
    sinceCharge += length;
    if (sinceCharge >= kBytesPerCharge) {
        sinceCharge = 0;
        LuaWrapper::ChargeInstructions(L, kInstructionsPerPiece);
    }
}

// string.rep(s, n): n copies of s; refused before building beyond the memory limit.
int RepeatString(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const double count = luaL_checknumber(L, 2);
    if (!(count >= 1) || length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    CheckResultFits(L, double(length) * std::floor(count));
    const size_t times = size_t(count);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    size_t sinceCharge = 0;
    for (size_t i = 0; i < times; ++i)
        AddCharged(L, &buffer, text, length, sinceCharge);
    luaL_pushresult(&buffer);
    return 1;
}

// table.concat(t [, sep [, i [, j]]]): the length of the result is checked
// against the memory limit before it is built.
int ConcatTable(lua_State* L)
{
    size_t separatorLength = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
    const double first = luaL_optnumber(L, 3, 1);
    const double last = lua_isnoneornil(L, 4) ? double(lua_objlen(L, 1)) : luaL_checknumber(L, 4);
    if (!(first <= last)) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (last - first > double(INT_MAX))
        luaL_error(L, "not enough memory");
    const int from = int(first);
    const int to = int(last);
    double total = 0;
    for (int i = from;; ++i) {
        lua_rawgeti(L, 1, i);
        if (!lua_isstring(L, -1))
            return luaL_error(L, "invalid value (at index %d) in table for 'concat'", i);
        total += double(lua_objlen(L, -1)) + (i < to ? double(separatorLength) : 0.0);
        lua_pop(L, 1);
        if ((i & 0xfff) == 0)
            LuaWrapper::ChargeInstructions(L, LuaWrapper::kInstructionsPerHook);
        if (i == to)
            break;
    }
    CheckResultFits(L, total);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    size_t sinceCharge = 0;
    for (int i = from;; ++i) {
        lua_rawgeti(L, 1, i);
        size_t length = 0;
        const char* piece = lua_tolstring(L, -1, &length);
        // The buffer may keep pieces on the stack: copy, then drop the value.
        std::string copy(piece, length);
        lua_pop(L, 1);
        AddCharged(L, &buffer, copy.data(), copy.size(), sinceCharge);
        if (i == to)
            break;
        AddCharged(L, &buffer, separator, separatorLength, sinceCharge);
    }
    luaL_pushresult(&buffer);
    return 1;
}

// The comparison table.sort makes without a script comparator, charged to
// the call's budget every few thousand comparisons (a long sort of a large
// table stops when the call or the run must).
int CompareCharged(lua_State* L)
{
    static unsigned comparisons = 0;
    if ((++comparisons & 0xfff) == 0)
        LuaWrapper::ChargeInstructions(L, LuaWrapper::kInstructionsPerHook);
    lua_pushboolean(L, lua_lessthan(L, 1, 2));
    return 1;
}

// table.sort(t [, comp]) (upvalue 1: the table library's).
int SortCharged(lua_State* L)
{
    if (lua_isnoneornil(L, 2)) {
        lua_settop(L, 1);
        lua_pushcfunction(L, &CompareCharged);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// setfenv(f, t) (upvalue 1: the base library's): the thread's own globals
// (level 0) are the engine's, which it reads every call: not replaceable.
int SetEnvironmentGuarded(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) == 0)
        return luaL_error(L, "setfenv: the globals of the game cannot be replaced");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void ReplaceLibraryFunction(lua_State* L, const char* library, const char* name, lua_CFunction function)
{
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// The wrapper's start-up inside a protected call (argument: the wrapper).
int SetUpState(lua_State* L)
{
    auto* wrapper = static_cast<LuaWrapper*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    // Files come through the engine's file system only; text compiles as source only.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    // Finalizers written in script would run inside any allocation, where
    // their errors and loops cannot be caught.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    lua_register(L, "loadstring", LoadStringSourceOnly);
    lua_register(L, "load", LoadPiecesSourceOnly);
    lua_getfield(L, LUA_GLOBALSINDEX, "setfenv");
    lua_pushcclosure(L, &SetEnvironmentGuarded, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "setfenv");
    ReplaceLibraryFunction(L, LUA_STRLIBNAME, "rep", &RepeatString);
    ReplaceLibraryFunction(L, LUA_TABLIBNAME, "concat", &ConcatTable);
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_TABLIBNAME);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "sort");
        lua_pushcclosure(L, &SortCharged, 1);
        lua_setfield(L, -2, "sort");
    }
    lua_pop(L, 1);

    SetGlobalBoolean(L, "_LUA5", true);
    lua_pushstring(L, kClassKeyText);
    lua_setglobal(L, "TOVRIN_LUA_CLASS_KEY");
    OpenBitLibrary(L);
    OpenBoundedPatterns(L, &LuaWrapper::ChargeInstructions);
    // A script's pcall (or a resumed coroutine) does not swallow the end of
    // its call's budget or of the run.
    GuardCatchingFunction(L, LUA_GLOBALSINDEX, "pcall");
    lua_getfield(L, LUA_GLOBALSINDEX, "xpcall");
    lua_pushcclosure(L, &CallGuardedXpcall, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_COLIBNAME);
    if (lua_istable(L, -1))
        GuardCatchingFunction(L, lua_gettop(L), "resume");
    lua_settop(L, 0);
    return wrapper ? 0 : luaL_error(L, "no wrapper");
}

int OpenModule(lua_State* L)
{
    auto open = reinterpret_cast<LuaWrapper::BindingOpener>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    open(L);
    lua_settop(L, 0);
    return 0;
}

// A value a script stores in the class table at tableIndex under the key at
// keyIndex comes before the class's field of that name (tolua++'s order):
// the field's getter is taken out of the class lookup's own table
// (ClassIndex reads those first for an object's own class).
void ForgetFieldGetter(lua_State* L, int tableIndex, int keyIndex)
{
    lua_pushstring(L, ".fieldget");
    lua_rawget(L, tableIndex);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, keyIndex);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// __newindex of the class metatables. Assigning to an instance goes to
// tolua++'s own event (upvalue 1). Assigning to a class table (a script
// defining "function Crate:OnInit() ... end") sets a static variable through
// the class's ".set" table when it has one, else stores the value in the
// class table: tolua++'s own event would walk the class's metatable chain
// again and again for a class with two or more ancestors.
int ClassNewIndex(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, 0);
        return 0;
    }
    lua_settop(L, 3);
    lua_pushstring(L, ".set");
    lua_rawget(L, 1);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
    }
    lua_settop(L, 3);
    if (!lua_isnil(L, 2))
        ForgetFieldGetter(L, 1, 2);
    lua_rawset(L, 1);
    return 0;
}

// Whether the string key at index may read as a number (Lua 5.1 converts
// numeric text: leading space, a sign, digits, a point, "inf", "nan", "0x");
// such keys index the runtime's operator[].
bool MayBeNumericKey(lua_State* L, int index)
{
    const unsigned char first = static_cast<unsigned char>(lua_tostring(L, index)[0]);
    const bool plainName = first == '_' || ((first | 0x20) >= 'a' && (first | 0x20) <= 'z' && (first | 0x20) != 'i' &&
                                            (first | 0x20) != 'n');
    return !plainName && lua_isnumber(L, index);
}

// tolua++'s own index event (upvalue 1 of ClassIndex) on the object and key.
int CallRuntimeIndex(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// The deepest class chain an object's lookup walks (a script class over
// engine classes is a few levels).
constexpr int kMaxClassDepth = 64;

// __index of the class metatables (upvalue 1: tolua++'s own event, upvalue
// 2: the string ".get", upvalue 3: ".fieldget", upvalue 4: the class's
// metatable, upvalue 5: its table of field getters). An object's member by
// name is found here without the runtime's per-access work, in tolua++'s
// order: the object's own table of extra fields (its environment, when it
// has one), then along its class and bases each class's own entries and
// field getters; a field getter (ScriptFieldGetter, which trusts this walk
// for the object's class) or a getter without upvalues is run at once, in
// this call. Anything else (a class table, a numeric key, an array field of
// the runtime's) goes to tolua++'s event, which finds the same things in the
// same order.
int ClassIndex(lua_State* L)
{
    // Slots: 1 object, 2 key, 3 the object's metatable (then the class at
    // hand), 4 its environment, 5 and 6 lookups.
    if (!lua_getmetatable(L, 1))
        return CallRuntimeIndex(L);
    const bool ownClass = lua_rawequal(L, 3, lua_upvalueindex(4)) != 0;
    // tolua++ marks an object without extra fields by the registry as its
    // environment; a table (a class table below a derived class has this
    // metatable too) has none.
    lua_getfenv(L, 1);
    const bool extraFields = !lua_rawequal(L, 4, LUA_REGISTRYINDEX);
    // The common read: a field of an object of this event's own class. A
    // field of the class has no entry of its name in the class table
    // (ForgetFieldGetter), so its getter comes first; the table holds only
    // field names, so another key finds nothing. The getter reads the
    // object at position 1 and pushes its value on top.
    if (ownClass && !extraFields) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(5));
        if (const lua_CFunction getter = lua_tocfunction(L, 5))
            return getter(L);
        lua_settop(L, 4);
    }
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TSTRING || MayBeNumericKey(L, 2))
        return CallRuntimeIndex(L);
    if (extraFields) {
        lua_pushvalue(L, 2);
        lua_gettable(L, 4);
        if (!lua_isnil(L, 5))
            return 1;
        if (ownClass) {
            lua_settop(L, 4);
            lua_pushvalue(L, 2);
            lua_rawget(L, lua_upvalueindex(5));
            if (const lua_CFunction getter = lua_tocfunction(L, 5)) {
                lua_settop(L, 2);
                return getter(L);
            }
        }
    }
    // From here on: slots 3 the class at hand, 4 and 5 lookups.
    lua_settop(L, 3);
    for (int depth = 0; depth < kMaxClassDepth; ++depth) {
        lua_pushvalue(L, 2);
        lua_rawget(L, 3);
        if (!lua_isnil(L, 4))
            return 1;
        lua_settop(L, 3);
        // The field getters that trust the walk (ScriptFieldGetter), beside
        // tolua++'s checking ones.
        lua_pushvalue(L, lua_upvalueindex(3));
        lua_rawget(L, 3);
        if (lua_istable(L, 4)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, 4);
            if (const lua_CFunction getter = lua_tocfunction(L, 5)) {
                // The getter sees the object and the key, as when called.
                lua_settop(L, 2);
                return getter(L);
            }
        }
        lua_settop(L, 3);
        lua_pushvalue(L, lua_upvalueindex(2));
        lua_rawget(L, 3);
        if (lua_istable(L, 4)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, 4);
            if (lua_iscfunction(L, 5)) {
                const lua_CFunction getter = lua_tocfunction(L, 5);
                if (!lua_getupvalue(L, 5, 1)) {
                    lua_settop(L, 2);
                    return getter(L);
                }
                lua_settop(L, 5);
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
            if (lua_istable(L, 5))
                return CallRuntimeIndex(L);
        }
        lua_settop(L, 3);
        if (!lua_getmetatable(L, 3))
            return 0;
        lua_replace(L, 3);
    }
    return 0;
}

// Takes out of the field getters at getters those whose name the class
// table at metatable holds an entry of (bound under both names).
void ForgetShadowedFieldGetters(lua_State* L, int metatable, int getters)
{
    lua_pushnil(L);
    while (lua_next(L, getters) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_rawget(L, metatable);
        const bool shadowed = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (shadowed) {
            // Clearing the entry at hand keeps the traversal valid.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, getters);
        }
    }
}

// __gc of the class metatables (upvalue 1: tolua++'s own event). A record
// kept inside its script value (ScriptPushInlineRecord: the one kind of
// object value larger than its pointer) is freed with the value and has no
// collector to run; every other object goes to tolua++'s event.
int ClassCollect(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) > sizeof(void*))
        return 0;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// Puts ClassNewIndex, ClassIndex and ClassCollect in every class metatable
// that still has tolua++'s own events.
void InstallClassEvents(lua_State* L)
{
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        // Class metatables are mapped to their names: registry[metatable] = name.
        if (lua_istable(L, -2) && lua_isstring(L, -1)) {
            lua_pushstring(L, "__newindex");
            lua_rawget(L, -3);
            if (lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != &ClassNewIndex) {
                lua_pushstring(L, "__newindex");
                lua_insert(L, -2);
                lua_pushcclosure(L, &ClassNewIndex, 1);
                lua_rawset(L, -4);
            } else {
                lua_pop(L, 1);
            }
            lua_pushstring(L, "__index");
            lua_rawget(L, -3);
            if (lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != &ClassIndex) {
                lua_pushstring(L, "__index");
                lua_insert(L, -2);
                lua_pushstring(L, ".get");
                lua_pushstring(L, ".fieldget");
                lua_pushvalue(L, -6);  // the metatable
                lua_pushstring(L, ".fieldget");
                lua_rawget(L, -2);
                if (!lua_istable(L, -1)) {
                    lua_pop(L, 1);
                    lua_newtable(L);
                }
                ForgetShadowedFieldGetters(L, lua_gettop(L) - 1, lua_gettop(L));
                lua_pushcclosure(L, &ClassIndex, 5);
                lua_rawset(L, -4);
            } else {
                lua_pop(L, 1);
            }
            lua_pushstring(L, "__gc");
            lua_rawget(L, -3);
            if (lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != &ClassCollect) {
                lua_pushstring(L, "__gc");
                lua_insert(L, -2);
                lua_pushcclosure(L, &ClassCollect, 1);
                lua_rawset(L, -4);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
}

// --- what scripts may not reach ---------------------------------------------------------------------

std::atomic<bool> gInterruptRequested{false};

// Keys of a class table that belong to the binding runtime: its setters and
// getters, its collector, its table of live values. A script that could
// read or change them could hand an object to another class's functions.
bool IsPrivateClassKey(lua_State* L, int keyIndex)
{
    if (lua_type(L, keyIndex) != LUA_TSTRING)
        return false;
    const char* key = lua_tostring(L, keyIndex);
    if (key[0] != '.' && key[0] != 't' && key[0] != '_')
        return false;
    return key[0] == '.' || std::strncmp(key, "tolua_", 6) == 0 || std::strcmp(key, "__metatable") == 0 ||
           std::strcmp(key, "__gc") == 0 || std::strcmp(key, "__mode") == 0;
}

// The class table scripts see (upvalue 1: the class's own metatable).
int ClassProxyIndex(lua_State* L)
{
    if (IsPrivateClassKey(L, 2))
        return 0;
    lua_settop(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    return 1;
}

int ClassProxyNewIndex(lua_State* L)
{
    if (IsPrivateClassKey(L, 2))
        return luaL_error(L, "'%s' of a class cannot be changed by scripts", lua_tostring(L, 2));
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, lua_upvalueindex(1));
    ForgetFieldGetter(L, lua_upvalueindex(1), 2);
    return 0;
}

// The class call (Vector(1, 2, 3)) on the class itself.
int ClassProxyCall(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Replaces the global globalName, the class table (the metatable) of the
// class className, by an empty proxy that reads and writes the class's
// public keys. The metatable answers getmetatable with the proxy, so objects
// lead there too.
void HideClassMetatable(lua_State* L, const char* globalName, const char* className)
{
    luaL_getmetatable(L, className);
    const int metatable = lua_gettop(L);
    lua_pushstring(L, globalName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool global = lua_rawequal(L, -1, metatable);
    lua_pop(L, 1);
    if (!lua_istable(L, metatable) || !global) {
        lua_settop(L, metatable - 1);
        return;
    }
    lua_newtable(L);  // the proxy
    const int proxy = lua_gettop(L);
    lua_createtable(L, 0, 4);  // its metatable
    lua_pushvalue(L, metatable);
    lua_pushcclosure(L, &ClassProxyIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, metatable);
    lua_pushcclosure(L, &ClassProxyNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, metatable);
    lua_pushcclosure(L, &ClassProxyCall, 1);
    lua_setfield(L, -2, "__call");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, proxy);
    // Static overloads check that argument 1 is the class: the proxy names it too.
    lua_pushvalue(L, proxy);
    lua_pushstring(L, className);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, "__metatable");
    lua_pushvalue(L, proxy);
    lua_rawset(L, metatable);
    lua_pushstring(L, globalName);
    lua_pushvalue(L, proxy);
    lua_rawset(L, LUA_GLOBALSINDEX);
    lua_settop(L, metatable - 1);
}

// Every global that is a class table: its script name may differ from the
// engine class name (SoundParamWrapper is SoundParams).
void HideClassMetatables(lua_State* L)
{
    struct Found {
        const char* globalName;
        const char* className;
    };
    DynArray<Found> found;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            // Class metatables are mapped to their names: registry[metatable] = name.
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (lua_type(L, -1) == LUA_TSTRING)
                found.Add(Found{lua_tostring(L, -2), lua_tostring(L, -1)});  // both kept alive by the state
        }
        lua_pop(L, 1);
    }
    for (const Found& f : found)
        HideClassMetatable(L, f.globalName, f.className);
}

// Keeps only these functions of the library table (a global).
void KeepLibraryFunctions(lua_State* L, const char* library, std::initializer_list<const char*> kept)
{
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_createtable(L, 0, int(kept.size()));
    for (const char* name : kept) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, library);
    lua_pop(L, 1);
}

// No ownership, cast, peer or metatable functions for scripts: tolua keeps
// its type query, debug its traceback and call information.
int LockDownState(lua_State* L)
{
    KeepLibraryFunctions(L, "tolua", {"type"});
    KeepLibraryFunctions(L, LUA_DBLIBNAME, {"traceback", "getinfo"});
    HideClassMetatables(L);
    return 0;
}

void PrintDumpLine(void*, const char* line)
{
    gConsole.Printf(SEVERITY_WARNING, CHANNEL_SCRIPT, "%s", line);
}

}  // namespace

LuaWrapper::LuaWrapper() = default;

LuaWrapper::~LuaWrapper()
{
    Close();
}

// --- set-up -----------------------------------------------------------------------------------------

void LuaWrapper::AddBindingModule(BindingOpener open)
{
    if (open)
        modules_.Add(open);
}

void LuaWrapper::AddEngineGlobal(const char* globalName, const char* className, void* object)
{
    if (globalName && className)
        globals_.Add(EngineGlobal{globalName, className, object});
}

void LuaWrapper::ClearSetup()
{
    modules_.Release();
    globals_.Release();
}

void LuaWrapper::SetGCSettings(int pause, int stepMultiplier, int stepSizeKB)
{
    gcPause_ = pause;
    gcStepMultiplier_ = stepMultiplier;
    gcStepSizeKB_ = stepSizeKB;
}

// --- the state ---------------------------------------------------------------------------------------

bool LuaWrapper::Start()
{
    Close();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_SCRIPT, "Initializing LUA wrapper...");
    memoryInUse_ = 0;
    lua_State* L = lua_newstate(&LuaWrapper::Allocate, this);
    if (!L) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: cannot create the state");
        return false;
    }
    lua_atpanic(L, &LuaWrapper::OnPanic);
    state_ = L;

    lua_gc(L, LUA_GCSTOP, 0);
    int status = ProtectedC(&SetUpState, this);
    if (status != 0) {
        ReportError("LuaWrapper::Start", status, false);
        Close();
        return false;
    }
    status = ProtectedC(&MakeCallHandler, &callHandlerRef_);
    if (status != 0) {
        ReportError("LuaWrapper::Start", status, false);
        Close();
        return false;
    }
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCSETPAUSE, gcPause_);
    lua_gc(L, LUA_GCSETSTEPMUL, gcStepMultiplier_);

    tolua_open(L);
    for (BindingOpener open : modules_) {
        status = ProtectedC(&OpenModule, reinterpret_cast<void*>(open));
        if (status != 0) {
            ReportError("LuaWrapper::OpenScriptBindings", status, false);
            Close();
            return false;
        }
    }
    InstallClassEvents(L);
    status = ProtectedC(&LockDownState, nullptr);
    if (status != 0) {
        ReportError("LuaWrapper::Start", status, false);
        Close();
        return false;
    }
    RegisterEngineGlobals();

    lua_register(L, "breakpoint", &Breakpoint);
    lua_register(L, "tcreate", &CreateKeyedTable);
    lua_register(L, "acreate", &CreateArrayTable);
    // Coroutines made by scripts inherit the hook.
    lua_sethook(L, &LuaWrapper::OnInstructionHook, LUA_MASKCOUNT, kInstructionsPerHook);
    // The message handler of every call stays in the first slot.
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, callHandlerRef_);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_SCRIPT, "done.");
    return true;
}

void LuaWrapper::RegisterEngineGlobals()
{
    for (const EngineGlobal& global : globals_)
        SetGlobalObject(global.object, global.className, global.globalName);
}

void LuaWrapper::Close()
{
    if (!state_)
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_SCRIPT, "Closing LUA wrapper");
    lua_State* L = state_;
    lua_close(L);
    state_ = nullptr;
    protectedDepth_ = 0;
    frameInstructionsUsed_ = 0;
    callHandlerRef_ = LUA_NOREF;
    handlerSeen_ = false;
    for (CachedName& name : cachedNames_)
        name = CachedName();
    // Records made with new and never deleted stay where the engine may hold
    // them; they are no longer the script's, nor its charge.
    for (const auto& [record, bytes] : records_)
        memoryInUse_ -= bytes < memoryInUse_ ? bytes : memoryInUse_;
    records_.clear();
    scriptClasses_.clear();
}

namespace {

struct CollectorStep {
    int stepSizeKB;
    bool full;
};

// Runs inside lua_cpcall: a finalizer's error unwinds to it, not to the panic.
int RunCollectorStep(lua_State* L)
{
    const CollectorStep* step = static_cast<const CollectorStep*>(lua_touserdata(L, 1));
    if (step->full)
        lua_gc(L, LUA_GCCOLLECT, 0);
    else
        lua_gc(L, LUA_GCSTEP, step->stepSizeKB);
    return 0;
}

}  // namespace

void LuaWrapper::Step(bool full)
{
    frameInstructionsUsed_ = 0;
    if (!state_)
        return;
    gProfiler.BeginSample(kCounterGCTime, PROFILERMODE_OWNER);
    const int before = lua_gc(state_, LUA_GCCOUNT, 0);
    // Near the limit the collector's pace (a cycle per doubling of the
    // heap) would come too late: a whole cycle now keeps scripts from
    // running out while garbage holds the memory.
    const bool nearLimit = memoryLimit_ != 0 && memoryInUse_ > memoryLimit_ / 4 * 3;
    CollectorStep step{gcStepSizeKB_, full || nearLimit};
    // The collector's own allocations (its string table) are what frees
    // memory: never refused.
    collecting_ = true;
    const int status = ProtectedC(&RunCollectorStep, &step);
    collecting_ = false;
    if (status != 0)
        ReportError("garbage collection", status, true);
    const int after = lua_gc(state_, LUA_GCCOUNT, 0);
    gProfiler.AddCounterValue(kCounterGCMem, float(before - after), PROFILERMODE_OWNER);
    gProfiler.EndSample(kCounterGCTime, PROFILERMODE_OWNER);
}

void* LuaWrapper::Allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
    LuaWrapper* wrapper = static_cast<LuaWrapper*>(userData);
    gProfiler.BeginSample(kCounterAllocTime, PROFILERMODE_OWNER);
    void* result = nullptr;
    if (newSize == 0) {
        MemoryFree(block);
        wrapper->memoryInUse_ -= block ? oldSize : 0;
    } else {
        gProfiler.AddCounterValue(kCounterAllocNum, 1.0f, PROFILERMODE_OWNER);
        const size_t held = block ? oldSize : 0;
        const size_t inUse = wrapper->memoryInUse_ - held + newSize;
        // Null makes Lua raise its memory error; the old block then stays.
        // Outside protected calls (the engine pushing arguments) Lua's memory
        // error would have nothing to unwind to: the limit holds for scripts.
        if (wrapper->memoryLimit_ == 0 || wrapper->protectedDepth_ == 0 || wrapper->collecting_ ||
            wrapper->graceDepth_ > 0 || newSize <= held || inUse <= wrapper->memoryLimit_)
            result = MemoryTryAllocate(newSize);
        if (result) {
            if (block) {
                std::memcpy(result, block, held < newSize ? held : newSize);
                MemoryFree(block);
            }
            wrapper->memoryInUse_ = inUse;
        }
    }
    gProfiler.EndSample(kCounterAllocTime, PROFILERMODE_OWNER);
    return result;
}

int LuaWrapper::OnPanic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA panic: %s!!!\n", message ? message : "?");
    return 0;
}

// --- a protected call's bookkeeping ----------------------------------------------------------------

// Every protected call into the state (PCall, Protected, ProtectedC) runs
// here: the depth of the calls running is counted; the outermost call starts
// a fresh instruction budget with no stop raised, and its instructions are
// added to the frame's when it ends. Calls end in the order they began (Lua's
// protected call catches every error raised inside it), so a call leaves the
// depth it found. A call made while scripts run (a script's call into the
// engine calling back) catches the running call's stop error like any other
// error: the script that made it then stops at its next instruction, or it
// could go on calling into the engine, each call stopped at once, without
// end. A function rather than a guard object: a guard's destructor would add
// an unwinding path to every caller.
template <typename ProtectedCall>
inline int LuaWrapper::RunProtected(int depth, ProtectedCall call)
{
    protectedDepth_ = depth + 1;
    if (depth == 0) {
        instructionsUsed_ = 0;
        stopRaised_ = false;
    }
    const int status = call();
    protectedDepth_ = depth;
    if (depth == 0)
        frameInstructionsUsed_ += instructionsUsed_;
    else if (stopRaised_)
        StopAtNextInstruction();
    return status;
}

void LuaWrapper::StopAtNextInstruction()
{
    lua_sethook(state_, &LuaWrapper::OnInstructionHook, LUA_MASKCOUNT, 1);
}

// --- errors ------------------------------------------------------------------------------------------

namespace {

// The stack slot of the engine's message handler (LuaWrapper::OnCallError).
constexpr int kHandlerSlot = 1;

}  // namespace

bool LuaWrapper::HasHandlerSlot() const
{
    return protectedDepth_ == 0 && lua_tocfunction(state_, kHandlerSlot) == &LuaWrapper::OnCallError;
}

int LuaWrapper::StackIndex(int position) const
{
    return position > 0 && HasHandlerSlot() ? position + kHandlerSlot : position;
}

int LuaWrapper::PCall(const char* contextName, int argumentCount, int resultCount)
{
    if (!state_)
        return 1;
    // The handler looks the script's _ERRORMESSAGE up only when the call
    // fails: a call that succeeds reads no global of its own.
    handlerSeen_ = false;
    if (!HasHandlerSlot())
        return PCallWithHandlerBelow(contextName, argumentCount, resultCount);
    // HasHandlerSlot: no protected call is running, this one is the outermost.
    const int status = RunProtected(0, [&] { return lua_pcall(state_, argumentCount, resultCount, kHandlerSlot); });
    return status == 0 ? 1 : ReportFailedCall(contextName, status);
}

int LuaWrapper::PCallWithHandlerBelow(const char* contextName, int argumentCount, int resultCount)
{
    lua_State* L = state_;
    const int functionIndex = lua_gettop(L) - argumentCount;
    lua_rawgeti(L, LUA_REGISTRYINDEX, callHandlerRef_);
    lua_insert(L, functionIndex);
    const int status = Protected(argumentCount, resultCount, functionIndex);
    lua_remove(L, functionIndex);
    return status == 0 ? 1 : ReportFailedCall(contextName, status);
}

int LuaWrapper::ReportFailedCall(const char* contextName, int status)
{
    // Lua runs no handler for a memory error: whether the script has one is
    // read now.
    bool handler = handlerSeen_;
    handlerSeen_ = false;
    if (status != LUASTATUS_RUNTIME && status != LUASTATUS_HANDLER) {
        PushRawGlobal("_ERRORMESSAGE");
        handler = lua_isfunction(state_, -1);
        lua_pop(state_, 1);
    }
    // A stopped call's handler did not run: the message is printed here.
    ReportError(contextName, status, !handler || stopRaised_);
    return 0;
}

int LuaWrapper::OnCallError(lua_State* L)
{
    LuaWrapper* wrapper = WrapperOf(L);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isfunction(L, -1) || !wrapper) {
        lua_pop(L, 1);
        return 1;
    }
    wrapper->handlerSeen_ = true;
    // A call that is being stopped runs no more script code: its error was
    // raised where hooks are off, so a looping handler could not be stopped.
    if (wrapper->IsCallStopped()) {
        lua_pop(L, 1);
        return 1;
    }
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

void LuaWrapper::ReportError(const char* contextName, int status, bool askHandler)
{
    lua_State* L = state_;
    if (!L || status == 0)
        return;
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: error in '%s'", contextName ? contextName : "");
    switch (status) {
    case LUASTATUS_RUNTIME: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: error while running the chunk."); break;
    case LUASTATUS_SYNTAX: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: syntax error during pre-compilation."); break;
    case LUASTATUS_MEMORY: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: memory allocation error."); break;
    case LUASTATUS_HANDLER: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: error while running _ERRORMESSAGE."); break;
    case LUASTATUS_FILE: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: error opening the file."); break;
    default: gConsole.PrintErrorf(CHANNEL_SCRIPT, "LUA: unknown error."); break;
    }
    const int errorIndex = lua_gettop(L);
    if (askHandler && errorIndex > 0 && lua_isstring(L, errorIndex)) {
        const char* message = lua_tostring(L, errorIndex);
        PushRawGlobal("_ERRORMESSAGE");
        if (lua_isfunction(L, -1) && !stopRaised_) {
            lua_pushvalue(L, errorIndex);
            if (Protected(1, 0, 0) != 0) {
                const char* handlerError = lua_tostring(L, -1);
                gConsole.PrintErrorf(CHANNEL_SCRIPT, "Lua msg:%s (_ERRORMESSAGE failed: %s)", message,
                                     handlerError ? handlerError : "?");
            }
        } else {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Lua msg:%s", message);
        }
    }
    lua_settop(L, errorIndex > 0 ? errorIndex - 1 : 0);
}

// --- protected calls and the instruction budget ----------------------------------------------------

namespace {

// Protected: argument 1 indexed by argument 2.
int IndexValue(lua_State* L)
{
    lua_settop(L, 2);
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

int LuaWrapper::Protected(int argumentCount, int resultCount, int handlerIndex)
{
    return RunProtected(protectedDepth_, [&] { return lua_pcall(state_, argumentCount, resultCount, handlerIndex); });
}

int LuaWrapper::ProtectedC(int (*function)(lua_State*), void* argument)
{
    return RunProtected(protectedDepth_, [&] { return lua_cpcall(state_, function, argument); });
}

void LuaWrapper::PushRawGlobal(const char* name)
{
    lua_pushstring(state_, name);
    lua_rawget(state_, LUA_GLOBALSINDEX);
}

void LuaWrapper::PushFunctionName(const char* name)
{
    const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    CachedName& entry = cachedNames_[mixed >> (64 - kCachedNameBits)];
    if (entry.text && std::strcmp(entry.text, name) == 0)
        lua_rawgeti(state_, LUA_REGISTRYINDEX, entry.ref);
    else
        PushNewFunctionName(entry, name);
}

void LuaWrapper::PushNewFunctionName(CachedName& entry, const char* name)
{
    lua_State* L = state_;
    // The name's string is made as before, whatever the memory limit; the
    // slot then keeps it (a name that shares the slot takes it over).
    AllocationGrace grace(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -1);
    if (entry.ref == LUA_NOREF)
        entry.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    else
        lua_rawseti(L, LUA_REGISTRYINDEX, entry.ref);
    entry.text = lua_tostring(L, -1);
}

bool LuaWrapper::PushIndexed(int tableIndex, const char* key, const char* contextName)
{
    lua_State* L = state_;
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
        tableIndex = lua_gettop(L) + tableIndex + 1;
    // A table's own value needs no protection; only a metatable's __index
    // runs script code or can raise.
    if (lua_istable(L, tableIndex)) {
        lua_pushstring(L, key);
        lua_rawget(L, tableIndex);
        if (!lua_isnil(L, -1) || !lua_getmetatable(L, tableIndex))
            return true;
        lua_pop(L, 2);
    }
    lua_pushcfunction(L, &IndexValue);
    lua_pushvalue(L, tableIndex);
    lua_pushstring(L, key);
    // A lookup is short: one that loops (an __index of the script's) stops
    // at a small budget, not at a whole call's.
    const uint64_t callBudget = instructionBudget_;
    if (protectedDepth_ == 0 && (instructionBudget_ == 0 || instructionBudget_ > kLookupInstructionBudget))
        instructionBudget_ = kLookupInstructionBudget;
    const int status = Protected(2, 1, 0);
    instructionBudget_ = callBudget;
    if (status != 0) {
        ReportError(contextName, status, true);
        return false;
    }
    return true;
}

void LuaWrapper::RequestInterrupt()
{
    gInterruptRequested.store(true);
}

void LuaWrapper::ClearInterrupt()
{
    gInterruptRequested.store(false);
}

bool LuaWrapper::IsInterruptRequested()
{
    return gInterruptRequested.load();
}

bool LuaWrapper::IsCallStopped() const
{
    if (protectedDepth_ == 0)
        return false;
    return gInterruptRequested.load() || (instructionBudget_ != 0 && instructionsUsed_ > instructionBudget_) ||
           (frameInstructionBudget_ != 0 && frameInstructionsUsed_ + instructionsUsed_ > frameInstructionBudget_);
}

const char* LuaWrapper::StoppedCallMessage() const
{
    if (gInterruptRequested.load())
        return "script stopped: the run is ending";
    if (instructionBudget_ != 0 && instructionsUsed_ > instructionBudget_)
        return "script stopped: it ran beyond its instruction budget";
    return "script stopped: the frame ran beyond its instruction budget";
}

bool LuaWrapper::FitsMemoryLimit(size_t bytes) const
{
    return memoryLimit_ == 0 || protectedDepth_ == 0 ||
           (memoryInUse_ <= memoryLimit_ && bytes <= memoryLimit_ - memoryInUse_);
}

bool LuaWrapper::ChargeRecord(lua_State* L, size_t bytes)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (!wrapper)
        return true;
    if (!wrapper->FitsMemoryLimit(bytes)) {
        // The collector does not see these records: their garbage may be
        // what fills the limit.
        wrapper->collecting_ = true;
        lua_gc(L, LUA_GCCOLLECT, 0);
        wrapper->collecting_ = false;
        if (!wrapper->FitsMemoryLimit(bytes))
            return false;
    }
    wrapper->memoryInUse_ += bytes;
    return true;
}

void LuaWrapper::NoteRecord(lua_State* L, const void* record, size_t bytes)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (!wrapper || !record)
        return;
    // An address noted before belonged to a record the engine has since freed.
    auto [entry, added] = wrapper->records_.try_emplace(record, bytes);
    if (!added)
        entry->second = bytes;
}

void LuaWrapper::CreditRecord(lua_State* L, const void* record)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (!wrapper)
        return;
    auto entry = wrapper->records_.find(record);
    if (entry == wrapper->records_.end())
        return;
    const size_t bytes = entry->second;
    wrapper->memoryInUse_ -= bytes < wrapper->memoryInUse_ ? bytes : wrapper->memoryInUse_;
    wrapper->records_.erase(entry);
}

LuaWrapper::AllocationGrace::AllocationGrace(lua_State* L) : wrapper_(WrapperOf(L))
{
    if (wrapper_)
        ++wrapper_->graceDepth_;
}

LuaWrapper::AllocationGrace::~AllocationGrace()
{
    if (wrapper_)
        --wrapper_->graceDepth_;
}

bool LuaWrapper::IsRecord(lua_State* L, const void* record)
{
    LuaWrapper* wrapper = WrapperOf(L);
    return wrapper && wrapper->records_.count(record) != 0;
}

void LuaWrapper::ChargeInstructions(lua_State* L, int count)
{
    LuaWrapper* wrapper = WrapperOf(L);
    if (!wrapper || count <= 0)
        return;
    wrapper->instructionsUsed_ += uint64_t(count);
    if (wrapper->IsCallStopped()) {
        wrapper->stopRaised_ = true;
        luaL_error(L, "%s", wrapper->StoppedCallMessage());
    }
}

void LuaWrapper::OnInstructionHook(lua_State* L, lua_Debug*)
{
    // A shorter count: StopAtNextInstruction's; the thread counts as before
    // from here on.
    if (lua_gethookcount(L) != kInstructionsPerHook) {
        lua_sethook(L, &LuaWrapper::OnInstructionHook, LUA_MASKCOUNT, kInstructionsPerHook);
        ChargeInstructions(L, 1);
        return;
    }
    ChargeInstructions(L, kInstructionsPerHook);
}

// --- running code ----------------------------------------------------------------------------------

int LuaWrapper::LoadChunk(const char* buffer, size_t size, const char* chunkName)
{
    if (IsBinaryChunk(buffer, size)) {
        // A file's chunk name carries Lua's '@' mark; the message names the file.
        lua_pushfstring(state_, "%s: %s", chunkName[0] == '@' ? chunkName + 1 : chunkName, kBinaryChunkRefused);
        return LUASTATUS_SYNTAX;
    }
    return luaL_loadbuffer(state_, buffer, size, chunkName);
}

int LuaWrapper::ExecuteString(const char* code)
{
    if (!state_ || !code)
        return 0;
    const int status = LoadChunk(code, std::strlen(code), code);
    if (status != 0) {
        ReportError(code, status, true);
        return 0;
    }
    return PCall(code, 0, 0);
}

int LuaWrapper::ExecuteFile(const char* scriptName, const char* folder, bool reportMissing)
{
    if (!state_ || !scriptName)
        return 0;
    // Script names come from scripts and data: mounted files only.
    std::unique_ptr<InputStream> stream(FileSystem::OpenInputStream(scriptName, "lua", folder, FILEFLAG_MOUNTED_ONLY));
    if (!stream || !stream->IsValid()) {
        if (reportMissing) {
            if (folder)
                gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot load script file: %s/%s.lua", folder, scriptName);
            else
                gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot load script file: %s.lua", scriptName);
        }
        return 0;
    }
    if (collector_)
        collector_->OnScriptFile(scriptName, folder);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_SCRIPT, "Loading script file: %s.lua", scriptName);

    // "@path" names the chunk by its file: errors read "path:line: message".
    char chunkName[kMaxVirtualPath + 1] = "@";
    if (!FileSystem::BuildPath(chunkName + 1, scriptName, "lua", folder))
        std::snprintf(chunkName + 1, sizeof(chunkName) - 1, "%s.lua", scriptName);

    const uint32_t size = stream->GetSize();
    char* buffer = static_cast<char*>(MemoryTryAllocate(size_t(size) + 1));
    if (!buffer || (size > 0 && !stream->Read(buffer, size))) {
        MemoryFree(buffer);
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Cannot load script file: %s", chunkName + 1);
        return 0;
    }
    buffer[size] = 0;
    const int status = LoadChunk(buffer, size, chunkName);
    MemoryFree(buffer);
    if (status != 0) {
        ReportError(chunkName + 1, status, true);
        return 0;
    }
    return PCall(chunkName + 1, 0, 0);
}

// --- calling scripts ---------------------------------------------------------------------------------

LuaWrapper::PendingCall LuaWrapper::BeginGlobalCall(const char* function)
{
    lua_State* L = state_;
    if (!L || !function)
        return {};
    // The globals' own entry first: only a miss may reach a metatable.
    PushFunctionName(function);
    lua_rawget(L, LUA_GLOBALSINDEX);
    int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        if (!PushIndexed(LUA_GLOBALSINDEX, function, function))
            return {};
        type = lua_type(L, -1);
    }
    if (type != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return {};
    }
    return PendingCall(function, 0);
}

LuaWrapper::PendingCall LuaWrapper::BeginMethodCall(Entity* entity, const char* method)
{
    if (!state_ || !entity)
        return {};
    return BeginClassMethodCall(entity, entity->GetScriptClassName(), method);
}

LuaWrapper::PendingCall LuaWrapper::BeginOptionalMethodCall(Entity* entity, const char* method)
{
    if (!state_ || !entity)
        return {};
    return BeginClassMethodCallReporting(entity, entity->GetScriptClassName(), method, false);
}

LuaWrapper::PendingCall LuaWrapper::BeginClassMethodCall(void* object, const char* className, const char* method)
{
    return BeginClassMethodCallReporting(object, className, method, true);
}

LuaWrapper::PendingCall LuaWrapper::BeginClassMethodCallReporting(void* object, const char* className,
                                                                  const char* method, bool reportMissing)
{
    lua_State* L = state_;
    if (!L)
        return {};
    if (!object || !method || !className || !IsKnownClass(className)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unknown LUA class %s in a call to %s method",
                             className ? className : "(null)", method ? method : "(null)");
        return {};
    }
    tolua_pushusertype(L, object, className);
    // The lookup runs script code (__index) and may fail: protected.
    if (!PushIndexed(-1, method, method)) {
        lua_pop(L, 1);
        return {};
    }
    if (!lua_isfunction(L, -1)) {
        if (reportMissing || !lua_isnil(L, -1))
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Variable \"%s\" is not function but %s in %s class", method,
                                 luaL_typename(L, -1), className);
        lua_pop(L, 2);
        return {};
    }
    // object, function -> function, object
    lua_insert(L, -2);
    return PendingCall(method, 1);
}

LuaWrapper::PendingCall LuaWrapper::BeginStaticCall(const char* className, const char* function)
{
    lua_State* L = state_;
    if (!L || !className || !function)
        return {};
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        if (!PushIndexed(-1, function, "ExecuteStaticFunction")) {
            lua_pop(L, 1);
            return {};
        }
        if (lua_isfunction(L, -1)) {
            lua_remove(L, -2);
            return PendingCall("ExecuteStaticFunction", 0);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return {};
}

int LuaWrapper::Call(const PendingCall& call, int argumentCount, int resultCount)
{
    if (!call) {
        Pop(argumentCount);
        return 0;
    }
    return PCall(call.context_, argumentCount + call.selfCount_, resultCount);
}

// --- the stack --------------------------------------------------------------------------------------------

void LuaWrapper::PushBoolean(bool value)
{
    if (state_)
        lua_pushboolean(state_, value);
}

void LuaWrapper::PushInteger(int32_t value)
{
    if (state_)
        lua_pushnumber(state_, lua_Number(value));
}

void LuaWrapper::PushUnsigned(uint32_t value)
{
    if (state_)
        lua_pushnumber(state_, lua_Number(value));
}

void LuaWrapper::PushNumber(double value)
{
    if (state_)
        lua_pushnumber(state_, value);
}

void LuaWrapper::PushString(const char* text)
{
    if (!state_)
        return;
    if (text)
        lua_pushstring(state_, text);
    else
        lua_pushnil(state_);
}

void LuaWrapper::PushObject(Entity* entity)
{
    PushObjectAs(entity, entity ? ScriptClassOf(entity) : "Entity");
}

void LuaWrapper::PushObjectAs(void* object, const char* className)
{
    lua_State* L = state_;
    if (!L)
        return;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if (!className || !IsKnownClass(className)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Unknown LUA class %s: pushed nil", className ? className : "(null)");
        lua_pushnil(L);
        return;
    }
    tolua_pushusertype(L, object, className);
}

void LuaWrapper::PushUserData(void* pointer)
{
    if (!state_)
        return;
    if (pointer)
        lua_pushlightuserdata(state_, pointer);
    else
        lua_pushnil(state_);
}

void LuaWrapper::Pop(int count)
{
    if (state_ && count > 0)
        lua_pop(state_, count);
}

int LuaWrapper::GetTop() const
{
    if (!state_)
        return 0;
    return lua_gettop(state_) - (HasHandlerSlot() ? kHandlerSlot : 0);
}

bool LuaWrapper::ToBoolean(int position) const
{
    return state_ && lua_toboolean(state_, StackIndex(position));
}

const DynArray<float>& LuaWrapper::GetNumberArray(int position)
{
    numbers_.Clear();
    lua_State* L = state_;
    if (!L)
        return numbers_;
    position = StackIndex(position);
    if (!lua_istable(L, position))
        return numbers_;
    numbers_.Reserve(int(lua_objlen(L, position)));
    for (int i = 1;; ++i) {
        lua_rawgeti(L, position, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        numbers_.Add(ScriptSaturate<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    return numbers_;
}

// --- objects -------------------------------------------------------------------------------------------------

bool LuaWrapper::PushClassMetatable(const char* className) const
{
    luaL_getmetatable(state_, className);
    if (lua_istable(state_, -1))
        return true;
    lua_pop(state_, 1);
    return false;
}

bool LuaWrapper::IsKnownClass(const char* className) const
{
    if (!state_ || !className || !*className)
        return false;
    if (!PushClassMetatable(className))
        return false;
    // tolua++ maps every class metatable to its name.
    lua_rawget(state_, LUA_REGISTRYINDEX);
    const bool known = lua_isstring(state_, -1) && std::strcmp(lua_tostring(state_, -1), className) == 0;
    lua_pop(state_, 1);
    return known;
}

bool LuaWrapper::IsClassDerivedFrom(const char* className, const char* baseName) const
{
    if (std::strcmp(className, baseName) == 0)
        return true;
    lua_State* L = state_;
    if (!PushClassMetatable(className))
        return false;
    // tolua++ keeps every class's bases: tolua_super[metatable][base name] = true.
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool derived = false;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, baseName);
            lua_rawget(L, -2);
            derived = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return derived;
}

const char* LuaWrapper::ScriptClassOf(const Entity* entity) const
{
    if (!entity)
        return "Entity";
    // The nearest engine class the state knows: every class the entity is
    // pushed under must derive from it, or its methods would read the entity
    // as something it is not.
    const char* engineClass = "Entity";
    for (const ClassDescriptor* d = entity->GetClassDescriptor(); d; d = d->GetBaseClass()) {
        if (IsKnownClass(d->GetName())) {
            engineClass = d->GetName();
            break;
        }
    }
    const char* own = entity->GetScriptClassName();
    if (IsKnownClass(own) && IsClassDerivedFrom(own, engineClass))
        return own;
    if (const EntityTemplate* entityTemplate = entity->GetTemplate()) {
        const char* templateClass = entityTemplate->GetEntityClassName();
        if (IsKnownClass(templateClass) && IsClassDerivedFrom(templateClass, engineClass))
            return templateClass;
    }
    return engineClass;
}

void LuaWrapper::ReleaseObject(Entity* entity)
{
    ReleaseObjectAs(entity, "Entity");
}

void LuaWrapper::ReleaseObjectAs(void* object, const char* className)
{
    lua_State* L = state_;
    if (!L || !object || !className || !PushClassMetatable(className))
        return;
    if (ScriptPushLiveValues(L, lua_gettop(L))) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TUSERDATA)
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}

bool LuaWrapper::RegisterClass(const char* className, const char* baseClassName)
{
    lua_State* L = state_;
    if (!L || !className || !*className)
        return false;
    lua_getfield(L, LUA_REGISTRYINDEX, className);
    const bool exists = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (exists)
        return IsKnownClass(className);
    const bool hasBase = baseClassName && *baseClassName;
    // Script classes stand on entities (the engine pushes an entity under
    // its script class) or on other script classes; a record class as base
    // would let an entity be read as that record.
    if (hasBase && (!IsKnownClass(baseClassName) ||
                    (!IsClassDerivedFrom(baseClassName, "Entity") && scriptClasses_.count(baseClassName) == 0))) {
        gConsole.PrintErrorf(
            CHANNEL_SCRIPT,
            "LuaWrapper::RegisterClass: the base %s of %s is neither an entity class nor a script class", baseClassName,
            className);
        return false;
    }
    // An engine class of this name would reach scripts under the new class:
    // only as itself or one of its own bases.
    if (const ClassDescriptor* engineClass = ClassRegistry::Find(className)) {
        bool ownBase = false;
        for (const ClassDescriptor* d = engineClass->GetBaseClass(); d && hasBase && !ownBase; d = d->GetBaseClass())
            ownBase = std::strcmp(d->GetName(), baseClassName) == 0;
        if (!ownBase) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT,
                                 "LuaWrapper::RegisterClass: %s is an engine class that does not derive from %s",
                                 className, hasBase ? baseClassName : "(no base)");
            return false;
        }
    }
    tolua_beginmodule(L, nullptr);
    tolua_usertype(L, className);
    tolua_cclass(L, className, className, hasBase ? baseClassName : "", nullptr);
    tolua_endmodule(L);
    InstallClassEvents(L);
    HideClassMetatable(L, className, className);
    scriptClasses_.insert(className);
    return true;
}

void LuaWrapper::SetGlobalObject(void* object, const char* className, const char* globalName)
{
    if (!state_ || !globalName)
        return;
    lua_pushstring(state_, globalName);
    PushObjectAs(object, className);
    lua_rawset(state_, LUA_GLOBALSINDEX);
}

// --- debugging ------------------------------------------------------------------------------------------------

void LuaWrapper::DumpLuaStackToConsole()
{
    gConsole.Printf(SEVERITY_WARNING, CHANNEL_SCRIPT, "Lua stack dump:");
    DumpCallStack(state_, &PrintDumpLine, nullptr);
}

void LuaWrapper::DumpCallStack(lua_State* L, LinePrinter printer, void* context)
{
    if (!L || !printer)
        return;
    char line[4096];
    lua_Debug level;
    for (int depth = 0; lua_getstack(L, depth, &level); ++depth) {
        lua_getinfo(L, "Sln", &level);
        std::snprintf(line, sizeof(line), "(%d) %s: %s:%s %s [line: %d] [defined: %d]\n", depth,
                      level.what ? level.what : "", level.namewhat ? level.namewhat : "", level.short_src,
                      level.name ? level.name : "?", level.currentline, level.linedefined);
        printer(context, line);
        for (int local = 1;; ++local) {
            const char* name = lua_getlocal(L, &level, local);
            if (!name)
                break;
            // Pushes the name: the value is at -2 from here on.
            const char* typeName = tolua_typename(L, -1);
            char value[512] = "<unsupported yet>";
            if (std::strcmp(typeName, "Vector") == 0 || std::strcmp(typeName, "const Vector") == 0) {
                if (const auto* v = static_cast<const Vector*>(tolua_tousertype(L, -2, nullptr)))
                    std::snprintf(value, sizeof(value), "[%f %f %f %f]", double(v->x), double(v->y), double(v->z),
                                  double(v->w));
            } else if (std::strcmp(typeName, "Matrix") == 0 || std::strcmp(typeName, "const Matrix") == 0) {
                if (const auto* m = static_cast<const Matrix*>(tolua_tousertype(L, -2, nullptr))) {
                    int used = 0;
                    for (int row = 0; row < 4 && used < int(sizeof(value)); ++row)
                        used += std::snprintf(value + used, sizeof(value) - size_t(used), "%s[%f %f %f %f]",
                                              row ? "," : "", double(m->v[row].x), double(m->v[row].y),
                                              double(m->v[row].z), double(m->v[row].w));
                }
            } else if (lua_type(L, -2) == LUA_TSTRING || lua_type(L, -2) == LUA_TNUMBER) {
                // A copy: converting the local itself would turn a number into a string.
                lua_pushvalue(L, -2);
                std::snprintf(value, sizeof(value), "%s", lua_tostring(L, -1));
                lua_pop(L, 1);
            } else if (lua_type(L, -2) == LUA_TBOOLEAN) {
                std::snprintf(value, sizeof(value), "%s", lua_toboolean(L, -2) ? "true" : "false");
            }
            std::snprintf(line, sizeof(line), "\t(%d) %s - type %s - value %s\n", local, name, typeName, value);
            printer(context, line);
            lua_pop(L, 2);
        }
    }
}
