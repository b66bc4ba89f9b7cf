/*
 * Moves values between the Lua stack and the engine, raising a Lua error where an object or index
 * does not fit. Objects are read by checking the class through tolua++ and then taking the pointer
 * held in the userdata, where null means that the object is gone. Objects are pushed through
 * tolua++'s table of live values, while views get a userdata of their own that refers to their
 * record. Memory charged through LuaWrapper when a record is made is credited when it is
 * forgotten. Deleting first establishes that the value is the script's, then empties it, and the
 * caller frees the object.
 */
#include "script/bindings/ScriptBinding.h"

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/OBBox4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "scene/Entity.h"
#include "script/LuaWrapper.h"

#include <cstring>
#include <string>

namespace {

// The absolute value serves both kinds of stack index: with two values on the stack, 3 and -3 are
// left out while 2 and -2 are present. A nil that was passed counts as present.
bool IsLeftOut(lua_State* L, int narg)
{
    return lua_gettop(L) < std::abs(narg);
}

[[noreturn]] void RaiseWrongClass(lua_State* L, int narg, const char* className)
{
    const char* got = lua_isnil(L, narg) ? "nil" : tolua_typename(L, narg);
    luaL_argerror(L, narg, lua_pushfstring(L, "%s expected, got %s", className, got));
    // luaL_argerror does not return.
    std::abort();
}

// The LUA_TUSERDATA test is needed because tolua++'s own check lets nil pass; it also turns away
// tables and light userdata.
bool IsObjectOf(lua_State* L, int narg, const char* className)
{
    tolua_Error error;
    return lua_type(L, narg) == LUA_TUSERDATA && tolua_isusertype(L, narg, className, 0, &error);
}

// Compares addresses over the record's bytes, so a part of a record counts as inside it, while the
// address just past its last byte does not.
template <class T>
bool Within(const void* address, const T& record)
{
    const char* begin = reinterpret_cast<const char*>(&record);
    const char* at = static_cast<const char*>(address);
    return at >= begin && at < begin + sizeof(T);
}

// Goes by address, not by value: a script's own vector that equals Vector::ONE is not a constant.
// A shared constant missing from these lists would be pushed as a changeable record.
bool IsEngineConstant(const void* address)
{
    for (const Vector* constant :
         {&Vector::ZERO4, &Vector::ONE, &Vector::HALF, &Vector::RAD2DEG, &Vector::UNITX, &Vector::UNITY, &Vector::UNITZ,
          &Vector::UNITW, &Vector::UNITXY, &Vector::UNITXZ, &Vector::UNITYZ, &Vector::UNITZW, &Vector::UNITXYZ,
          &Vector::FLTMAX4, &Vector::NEGFLTMAX4}) {
        if (Within(address, *constant))
            return true;
    }
    return Within(address, Matrix::ZERO) || Within(address, Matrix::ONE) || Within(address, Quaternion::ZERO) ||
           Within(address, Quaternion::MAX) || Within(address, BoundingBox4::ZERO4) ||
           Within(address, BoundingBox4::INVALID) || Within(address, BoundingBox4::UNITCUBE3D) ||
           Within(address, OBBox4::ONE);
}

}  // namespace

namespace {

// The key of a view's record in the view's own table (its environment):
// scripts cannot make this value, so they cannot reach or clear the entry.
char gViewOwnerKey;

// Pushes the record a getter at work reads from: its self (position 1), or
// the record of the array it indexes.
void PushRecordOfGetter(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TTABLE) {
        lua_pushstring(L, ".self");
        lua_rawget(L, 1);
        return;
    }
    lua_pushvalue(L, 1);
}

// The array value of a record (argument 1; upvalue 1: the array's metatable).
int PushArrayOfRecord(lua_State* L)
{
    // Each read of the member makes a new table. Its reference to the record keeps the record from
    // being collected while the script holds the array value.
    lua_createtable(L, 0, 1);
    lua_pushstring(L, ".self");
    lua_pushvalue(L, 1);
    lua_rawset(L, -3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace

void ScriptPushView(lua_State* L, const void* address, const char* className, const void* owner)
{
    const std::string constName = std::string("const ") + className;
    const char* pushedAs = IsEngineConstant(owner) ? constName.c_str() : className;
    luaL_getmetatable(L, pushedAs);
    if (!lua_istable(L, -1))
        luaL_error(L, "no script class %s", pushedAs);
    PushRecordOfGetter(L);
    // A value of its own, outside tolua++'s table of live values: it is not
    // the record, whose address it may share (a matrix's first row).
    void** holder = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *holder = const_cast<void*>(address);
    // The stack now holds metatable, record and userdata, so -3 is the metatable. Further down, -4
    // is the record, because the new table and the key then lie above the userdata.
    lua_pushvalue(L, -3);
    lua_setmetatable(L, -2);
    // A fresh table replaces the environment the userdata received at creation, which other values
    // may share. Its reference to the record is what keeps the record alive as long as the view.
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, &gViewOwnerKey);
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_setfenv(L, -2);
    // metatable, record, view -> view
    lua_replace(L, -3);
    lua_pop(L, 1);
}

void ScriptArray(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    // Raw access stays in this class's own table; an ordinary lookup could follow the metatable to
    // a base class and add the array there.
    lua_pushstring(L, ".get");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, ".get");
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushstring(L, name);
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, get);
    lua_setfield(L, -2, "__index");
    if (set) {
        lua_pushcfunction(L, set);
        lua_setfield(L, -2, "__newindex");
    }
    // With __metatable set to false, a script's getmetatable answers false and its setmetatable
    // fails, so get and set cannot be swapped from a script.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    // The closure pops the metatable and keeps it as its upvalue, so one metatable serves all
    // array values of this member.
    lua_pushcclosure(L, &PushArrayOfRecord, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void* ScriptArrayOwner(lua_State* L, const char* className)
{
    const int at = lua_gettop(L);
    const std::string constName = std::string("const ") + className;
    // Asking for the const class admits changeable and constant records alike, so passing this
    // check does not yet permit a write; ScriptCheckWritable decides that.
    if (!IsObjectOf(L, at, constName.c_str()))
        luaL_error(L, "this array does not belong to a %s", className);
    void* object = tolua_tousertype(L, at, nullptr);
    if (!object)
        luaL_error(L, "the %s is gone", className);
    return object;
}

void ScriptCheckWritable(lua_State* L, const void* owner)
{
    if (IsEngineConstant(owner))
        luaL_error(L, "an engine constant cannot be changed");
}

int ScriptArrayIndex(lua_State* L, int index, unsigned long count)
{
    // The negative case is tested before the cast, which would turn -1 into a huge number. With
    // count 4, 0 to 3 pass and 4 raises "index 4 is outside 0 to 3".
    if (index < 0 || static_cast<unsigned long>(index) >= count)
        luaL_error(L, "index %d is outside 0 to %d", index, int(count) - 1);
    return index;
}

double ScriptNumberValue(lua_State* L, int narg, double def)
{
    // With def 1, a missing argument gives 1, but a nil that was passed gives 0.
    if (IsLeftOut(L, narg))
        return def;
    return lua_tonumber(L, narg);
}

void* ScriptObjectArg(lua_State* L, int narg, const char* className, void* def)
{
    // This test must stay ahead of the nil test: lua_isnil is false for a position above the top,
    // so a missing argument would end as a wrong-class error.
    if (IsLeftOut(L, narg))
        return def;
    if (lua_isnil(L, narg))
        return nullptr;
    if (!IsObjectOf(L, narg, className))
        RaiseWrongClass(L, narg, className);
    // Null when the engine object is gone.
    return tolua_tousertype(L, narg, nullptr);
}

void* ScriptObjectRef(lua_State* L, int narg, const char* className, const void* def)
{
    // Without a default, a missing argument falls through to the class check, which fails and
    // raises the error.
    if (IsLeftOut(L, narg) && def)
        return const_cast<void*>(def);
    if (!IsObjectOf(L, narg, className))
        RaiseWrongClass(L, narg, className);
    void* object = tolua_tousertype(L, narg, nullptr);
    if (!object)
        luaL_argerror(L, narg, lua_pushfstring(L, "the %s is gone", className));
    return object;
}

void* ScriptSelfReader::operator()(lua_State* L, int narg, int) const
{
    // A const method reads constants too ("const X" takes X and const X);
    // messages name the class alone.
    const char* plainName = std::strncmp(className, "const ", 6) == 0 ? className + 6 : className;
    if (!IsObjectOf(L, narg, className) || lua_isnil(L, narg))
        RaiseWrongClass(L, narg, plainName);
    void* object = tolua_tousertype(L, narg, nullptr);
    if (!object)
        luaL_argerror(L, narg, lua_pushfstring(L, "the %s is gone", plainName));
    return object;
}

void ScriptPushEntity(lua_State* L, void* entity, const char* className)
{
    if (!entity) {
        lua_pushnil(L);
        return;
    }
    // The pointer must be the address of the Entity part, because a cast from void* makes no
    // adjustment for multiple inheritance.
    Entity* object = static_cast<Entity*>(entity);
    const char* scriptClass = gLuaWrapper.GetState() == L ? gLuaWrapper.ScriptClassOf(object) : className;
    tolua_pushusertype(L, entity, scriptClass);
}

namespace {

// What a record costs beyond its own bytes: the heap's block header and the
// host's note of the record.
constexpr size_t kRecordBookkeeping = 64;

}  // namespace

void* operator new(size_t bytes, ScriptRecordTag tag)
{
    // A 16-byte record is charged 16 + 64 = 80 bytes. The charge precedes the allocation because
    // luaL_error does not return, and a block made earlier would be lost.
    const size_t charge = bytes + kRecordBookkeeping;
    if (!LuaWrapper::ChargeRecord(tag.state, charge))
        luaL_error(tag.state, "not enough memory");
    void* block = ::operator new(bytes);
    LuaWrapper::NoteRecord(tag.state, block, charge);
    return block;
}

// The language calls this form when a constructor throws inside the matching new expression, so
// the charge is undone along with the block.
void operator delete(void* block, ScriptRecordTag tag) noexcept
{
    LuaWrapper::CreditRecord(tag.state, block);
    ::operator delete(block);
}

void ScriptPushValue(lua_State* L, void* object, const char* className)
{
    // The grace object lives until the function returns, so it covers this push and no later
    // allocation.
    LuaWrapper::AllocationGrace grace(L);
    tolua_pushusertype(L, object, className);
}

void ScriptRegisterCollector(lua_State* L, int index)
{
    LuaWrapper::AllocationGrace grace(L);
    tolua_register_gc(L, index);
}

void ScriptPushOwnedCharged(lua_State* L, void* object, const char* className, size_t bytes)
{
    ScriptPushValue(L, object, className);
    if (!object)
        return;
    ScriptRegisterCollector(L, lua_gettop(L));
    if (bytes == 0)
        return;
    // Owned (and collected) first, so that a refused charge loses nothing.
    const size_t charge = bytes + kRecordBookkeeping;
    const bool charged = LuaWrapper::ChargeRecord(L, charge);
    // After a refusal the record is noted with 0, since nothing was charged for it.
    LuaWrapper::NoteRecord(L, object, charged ? charge : 0);
    if (!charged)
        luaL_error(L, "not enough memory");
}

bool ScriptPushLiveValues(lua_State* L, int metatableIndex)
{
    // The index must be absolute: the key is pushed before the table is read, so a relative index
    // would be one place off.
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, metatableIndex);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, LUA_REGISTRYINDEX);
    return lua_istable(L, -1);
}

void ScriptForgetObject(lua_State* L, int narg)
{
    if (lua_type(L, narg) != LUA_TUSERDATA || !lua_getmetatable(L, narg))
        return;
    void** holder = static_cast<void**>(lua_touserdata(L, narg));
    void* object = *holder;
    *holder = nullptr;
    // The push comes first in the condition because it leaves a value even when object is null,
    // which lua_pop(L, 2) relies on. Without clearing the entry, tolua++ could hand out this
    // emptied value for a new object at the same address.
    if (ScriptPushLiveValues(L, lua_gettop(L)) && object) {
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
    if (object)
        LuaWrapper::CreditRecord(L, object);
}

namespace {

// Whether the class metatable at index (or one of its bases) is the one at base.
bool IsClassOrDerived(lua_State* L, int index, int base)
{
    // Follows the chain of metatables, in which a class has its base as metatable, holding one
    // table on the stack at a time. The bound of 64 steps ends the walk even if the chain loops.
    lua_pushvalue(L, index);
    for (int guard = 0; guard < 64 && lua_istable(L, -1); ++guard) {
        if (lua_rawequal(L, -1, base)) {
            lua_pop(L, 1);
            return true;
        }
        if (!lua_getmetatable(L, -1))
            break;
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return false;
}

// The value at narg is owned: tolua++'s collector table holds its address
// under its class (or a base of it).
bool IsOwnedValue(lua_State* L, int narg, void* object)
{
    lua_getmetatable(L, narg);
    const int metatable = lua_gettop(L);
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool owned = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        // The address alone is not enough: a view of a matrix's first row shares the matrix's
        // address, but its Vector class does not derive from Matrix, so it is not owned.
        owned = lua_istable(L, -1) && IsClassOrDerived(L, metatable, lua_gettop(L));
        lua_pop(L, 1);
        // The test has a side effect: an owned object leaves the collector table here, so that
        // collecting the value later does not free it a second time.
        if (owned) {
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_settop(L, metatable - 1);
    return owned;
}

// The value at narg is the one tolua++ keeps for its address (a view is not).
bool IsValueOfItsObject(lua_State* L, int narg, void* object)
{
    lua_getmetatable(L, narg);
    const int metatable = lua_gettop(L);
    bool same = false;
    if (ScriptPushLiveValues(L, metatable)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        same = lua_rawequal(L, -1, narg);
        lua_pop(L, 1);
    }
    lua_settop(L, metatable - 1);
    return same;
}

}  // namespace

bool ScriptTakeObject(lua_State* L, int narg)
{
    if (lua_type(L, narg) != LUA_TUSERDATA || !lua_getmetatable(L, narg))
        luaL_error(L, "delete: not an object");
    // The metatable was fetched just to see that there is one.
    lua_pop(L, 1);
    void* object = *static_cast<void**>(lua_touserdata(L, narg));
    if (!object)
        luaL_error(L, "delete: the object is gone");
    // Ownership is asked first because it also clears the collector entry. A record made with new
    // has no such entry and must instead be held by its own value, which rules out views.
    const bool owned =
        IsOwnedValue(L, narg, object) || (LuaWrapper::IsRecord(L, object) && IsValueOfItsObject(L, narg, object));
    if (!owned)
        luaL_error(L, "delete: this %s is not the script's to delete", tolua_typename(L, narg));
    // Emptying the value does not hurt the delete that follows, because ScriptDeleteObject already
    // holds the pointer as its argument.
    ScriptForgetObject(L, narg);
    return true;
}
