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

bool IsObjectOf(lua_State* L, int narg, const char* className)
{
    tolua_Error error;
    return lua_type(L, narg) == LUA_TUSERDATA && tolua_isusertype(L, narg, className, 0, &error);
}

template <class T>
bool Within(const void* address, const T& record)
{
    const char* begin = reinterpret_cast<const char*>(&record);
    const char* at = static_cast<const char*>(address);
    return at >= begin && at < begin + sizeof(T);
}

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

void ScriptPushView(lua_State* L, const void* address, const char* className, const void* owner)
{
    if (IsEngineConstant(owner)) {
        const std::string constName = std::string("const ") + className;
        tolua_pushusertype(L, const_cast<void*>(address), constName.c_str());
        return;
    }
    tolua_pushusertype(L, const_cast<void*>(address), className);
}

void ScriptCheckWritable(lua_State* L, const void* owner)
{
    if (IsEngineConstant(owner))
        luaL_error(L, "an engine constant cannot be changed");
}

int ScriptArrayIndex(lua_State* L, int index, unsigned long count)
{
    if (index < 0 || static_cast<unsigned long>(index) >= count)
        luaL_error(L, "index %d is outside 0 to %d", index, int(count) - 1);
    return index;
}

double ScriptNumberValue(lua_State* L, int narg, double def)
{
    if (IsLeftOut(L, narg))
        return def;
    return lua_tonumber(L, narg);
}

void* ScriptObjectArg(lua_State* L, int narg, const char* className, void* def)
{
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
    Entity* object = static_cast<Entity*>(entity);
    const char* scriptClass = gLuaWrapper.GetState() == L ? gLuaWrapper.ScriptClassOf(object) : className;
    tolua_pushusertype(L, entity, scriptClass);
}

void ScriptPushOwned(lua_State* L, void* object, const char* className)
{
    tolua_pushusertype(L, object, className);
    if (object)
        tolua_register_gc(L, lua_gettop(L));
}

bool ScriptPushLiveValues(lua_State* L, int metatableIndex)
{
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
    if (ScriptPushLiveValues(L, lua_gettop(L)) && object) {
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}
