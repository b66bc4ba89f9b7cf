/*
 * Turns script methods into calls that can cross the network, and runs the calls that arrive.
 * ReplicateMethod replaces a class's method with a closure over DecoratedMethod and files the
 * original function under the next id. DecoratedMethod then either calls that original here or
 * packs its arguments with ToMPMethodCallArg and sends them. On the receiving side
 * CallReplicatedMethod looks the id up, checks direction and ownership, unpacks with
 * PushMPMethodCallArg and calls the original. The method table and id counter live in each Lua
 * state's registry, while the engine pointer is shared by them all and has to be set before calls
 * can be sent or accepted.
 */
#include "Engine/scripting/ReplicatedMethods.h"

#include "core/base/GameConsole.h"
#include "core/math/Vector.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "net/NetMessage.h"
#include "net/Player.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "script/LuaEntityPointer.h"
#include "script/LuaWrapper.h"
#include "script/bindings/ScriptBinding.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Both keys index the Lua registry, so the table and the counter belong to one state and disappear
// with it.
constexpr const char* kMethodsKey = "REP_METHODS__";
constexpr const char* kNextIdKey = "REP_METHODS_NEXT__";
// Ids run from 0 to 255, which is what the uint8_t cast in DecoratedMethod can carry unchanged.
constexpr uint32_t kMaxMethods = 256;

// Not owned. Null is allowed: a decorated method then has nowhere to send, and
// CallReplicatedMethod refuses whatever it is given.
MultiplayerEngine* gEngine = nullptr;

// Upvalues of a decorated method.
enum Upvalue {
    // Lua counts upvalues from 1. The order here must match the order in which ReplicateMethod
    // pushes the eight values before lua_pushcclosure; moving one without the other makes
    // DecoratedMethod read the wrong values.
    UPVALUE_TOSERVER = 1,
    UPVALUE_RELIABLE,
    UPVALUE_CLASS,
    UPVALUE_FUNCTION,
    UPVALUE_ISPLAYER,
    UPVALUE_ID,
    UPVALUE_METHOD,
    UPVALUE_FLAGS,
};
// Fields of a registry entry.
enum Field { FIELD_FUNCTION = 1, FIELD_ISPLAYER, FIELD_FLAGS, FIELD_TOSERVER };

// tolua's check also accepts classes derived from className, so an object of a script-visible
// subclass of Entity matches "Entity". The error details are dropped because callers print their
// own message.
bool IsUserType(lua_State* L, int index, const char* className)
{
    tolua_Error error;
    return tolua_isusertype(L, index, className, 0, &error) != 0;
}

// The type check has to come first: tolua hands back a bare void pointer, and the static_cast
// cannot notice an object of another class.
template <class T>
T* UserObject(lua_State* L, int index, const char* className)
{
    return IsUserType(L, index, className) ? static_cast<T*>(tolua_tousertype(L, index, nullptr)) : nullptr;
}

// Never null, so the result can go straight to a %s.
const char* ClassOf(const Entity* entity)
{
    const char* name = entity->GetScriptClassName();
    return name ? name : "";
}

// A state without a counter yet answers 0. The value is popped again, leaving the caller's stack
// as it was.
uint32_t NextId(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kNextIdKey);
    const uint32_t id = lua_isnumber(L, -1) ? uint32_t(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return id;
}

void SetNextId(lua_State* L, uint32_t id)
{
    lua_pushnumber(L, id);
    lua_setfield(L, LUA_REGISTRYINDEX, kNextIdKey);
}

// The decorated method: run here, or send to the peer that runs it.
int DecoratedMethod(lua_State* L)
{
    // Taken before anything is pushed, so it counts exactly the caller's arguments, self included.
    const int argumentCount = lua_gettop(L);
    const bool toServer = lua_toboolean(L, lua_upvalueindex(UPVALUE_TOSERVER)) != 0;
    const bool reliable = lua_toboolean(L, lua_upvalueindex(UPVALUE_RELIABLE)) != 0;
    const char* className = lua_tostring(L, lua_upvalueindex(UPVALUE_CLASS));
    const bool isPlayerClass = lua_toboolean(L, lua_upvalueindex(UPVALUE_ISPLAYER)) != 0;
    const int id = int(lua_tonumber(L, lua_upvalueindex(UPVALUE_ID)));
    const char* methodName = lua_tostring(L, lua_upvalueindex(UPVALUE_METHOD));
    const uint32_t flags = uint32_t(lua_tonumber(L, lua_upvalueindex(UPVALUE_FLAGS)));
    const bool log = (flags & REPLICATEMETHOD_NOLOG) == 0;

    // Self is tried as an Entity first and as a Player second. An entity stands for the player
    // that owns it; a player stands for itself. Without either there is no peer to address, and
    // the call ends with an error line.
    Entity* entity = argumentCount >= 1 ? UserObject<Entity>(L, 1, "Entity") : nullptr;
    Player* owner = nullptr;
    if (entity)
        owner = dynamic_cast<Player*>(entity->GetPlayerOwner());
    else if (argumentCount >= 1)
        owner = UserObject<Player>(L, 1, "Player");
    if (!owner) {
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET,
                        "LuaReplicateMethodDecorator - calling replicated method without player owner! "
                        "[function:%s:%s %d]",
                        className, methodName, id);
        return 0;
    }

    // Example: a toClient method called on an entity whose owner is not the local player leaves
    // runHere false and is sent; the same call for the local player's entity runs at once.
    bool runHere = false;
    if (!toServer)
        runHere = owner->IsLocal();
    else if (entity)
        runHere = entity->IsMultiplayerAuthority();
    else
        runHere = !gEngine || !gEngine->IsMultiplayerGame() || gEngine->IsServer();

    if (runHere) {
        if (log)
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET, "Calling replicated method %s:%s locally", className,
                            methodName);
        // The original function is pushed on top and then moved below the arguments, the layout
        // lua_call expects. The call consumes them all, so whatever remains on the stack is the
        // method's results, and all of them go back to the caller. A call that is sent returns
        // nothing, so scripts cannot rely on a result.
        lua_pushvalue(L, lua_upvalueindex(UPVALUE_FUNCTION));
        lua_insert(L, 1);
        lua_call(L, argumentCount, LUA_MULTRET);
        return lua_gettop(L);
    }

    NetMessage message;
    message.SetMethodId(uint8_t(id));
    // A player's self is not sent: the receiver supplies the player.
    for (int index = isPlayerClass ? 2 : 1; index <= argumentCount; ++index)
        if (!ToMPMethodCallArg(L, index, message)) {
            // One argument that cannot travel drops the whole call; nothing has been sent yet. The
            // printed number leaves self out: stack index 3 is reported as argument 2.
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET,
                            "LuaReplicateMethodDecorator - Error while retriving argument [function:%s:%s %d] "
                            "[arg:%d] [type:%s]",
                            className, methodName, id, index - 1, luaL_typename(L, index));
            return 0;
        }
    if (log)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET, "Calling replicated method %s:%s remotely", className, methodName);
    if (gEngine)
        gEngine->SendMethodCall(owner, message, reliable);
    return 0;
}

// ReplicateMethod(class table, method name, direction, delivery [, flags]).
int ReplicateMethod(lua_State* L)
{
    uint32_t flags = 0;
    if (lua_gettop(L) >= 5) {
        flags = uint32_t(lua_tonumber(L, 5));
        lua_settop(L, 4);
    }
    // Pads missing arguments with nil, which lua_toboolean reads as false: without a direction and
    // delivery the method goes toward the client, unreliably.
    lua_settop(L, 4);
    // tolua keeps each class's name in the registry under the class table itself, so looking the
    // table up yields the name, and a table that is no class yields nil.
    lua_pushvalue(L, 1);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isstring(L, -1))
        return luaL_error(L, "First argument to ReplicateMethod is excepted to be a class table.");
    // Copied because the Lua string may be collected once it is popped.
    const std::string className = lua_tostring(L, -1);
    lua_pop(L, 1);
    const std::string methodName = lua_tostring(L, 2) ? lua_tostring(L, 2) : "";
    lua_pushvalue(L, 2);
    lua_gettable(L, 1);
    if (!lua_isfunction(L, -1))
        return luaL_error(L, "Field %s of class %s is not a function! It is a %s.", methodName.c_str(),
                          className.c_str(), luaL_typename(L, -1));
    // An absolute index, so the function can still be found while more values are pushed above it.
    const int function = lua_gettop(L);

    // The id travels in 8 bits: a 257th method would share an id with the first.
    const uint32_t id = NextId(L);
    // Refused before the class or the registry is touched, so the plain method stays callable and
    // the counter does not move.
    if (id >= kMaxMethods) {
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET,
                        "ReplicateMethod - %s:%s refused: %u replicated methods are the most a state holds",
                        className.c_str(), methodName.c_str(), kMaxMethods);
        lua_settop(L, 0);
        return 0;
    }
    // Decided by the exact class name. It settles whether self is sent as an argument or supplied
    // by the receiver, so both sides must come to the same answer.
    const bool isPlayerClass = className == "Player";
    const bool toServer = lua_toboolean(L, 3) != 0;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_NET, "Decorating replicated method %s of class %s with proxy method id %d",
                    methodName.c_str(), className.c_str(), int(id));

    lua_getfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    }
    // The id is pushed beneath the new entry as its key; the final lua_rawset takes both and
    // leaves only the methods table to pop.
    lua_pushnumber(L, id);
    lua_createtable(L, 4, 0);
    lua_pushvalue(L, function);
    lua_rawseti(L, -2, FIELD_FUNCTION);
    lua_pushboolean(L, isPlayerClass);
    lua_rawseti(L, -2, FIELD_ISPLAYER);
    lua_pushnumber(L, flags);
    lua_rawseti(L, -2, FIELD_FLAGS);
    lua_pushboolean(L, toServer);
    lua_rawseti(L, -2, FIELD_TOSERVER);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // The name goes in first as the key. The closure then swallows the eight values above it,
    // leaving key and closure for lua_settable to store in the class over the original method.
    lua_pushvalue(L, 2);
    lua_pushboolean(L, toServer);
    lua_pushboolean(L, lua_toboolean(L, 4));
    lua_pushstring(L, className.c_str());
    lua_pushvalue(L, function);
    lua_pushboolean(L, isPlayerClass);
    lua_pushnumber(L, id);
    lua_pushstring(L, methodName.c_str());
    lua_pushnumber(L, flags);
    lua_pushcclosure(L, &DecoratedMethod, 8);
    lua_settable(L, 1);
    // Advanced only once the method is in place, so a refused or failed decoration uses no id.
    // Skipping an id on one peer would shift the later methods there and make ids name different
    // methods.
    SetNextId(L, id + 1);
    lua_settop(L, 0);
    return 0;
}

void SetGlobalBoolean(lua_State* L, const char* name, bool value)
{
    lua_pushboolean(L, value);
    lua_setglobal(L, name);
}

}  // namespace

int OpenReplicatedMethods(lua_State* L)
{
    // The direction and delivery words are plain booleans, matching how ReplicateMethod reads its
    // third and fourth arguments.
    SetGlobalBoolean(L, "toServer", true);
    SetGlobalBoolean(L, "toClient", false);
    SetGlobalBoolean(L, "reliable", true);
    SetGlobalBoolean(L, "unreliable", false);
    lua_pushcfunction(L, &ReplicateMethod);
    lua_setglobal(L, "ReplicateMethod");
    ResetReplicatedMethods(L);
    return 0;
}

// Puts a new table in place of the old one. Closures already stored in classes are untouched and
// keep the id they were made with, so methods have to be decorated again, in the same order on
// every peer, before received ids resolve.
void ResetReplicatedMethods(lua_State* L)
{
    if (!L)
        return;
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    SetNextId(L, 0);
}

// Only the pointer is kept, so it must be replaced or set to null before the engine is destroyed.
void SetReplicatedMethodEngine(MultiplayerEngine* engine)
{
    gEngine = engine;
}

bool ToMPMethodCallArg(lua_State* L, int index, NetMessage& message)
{
    bool added = false;
    // Switches on the actual type, not on what Lua could convert: the string "12" travels as a
    // string, not as the number 12.
    switch (lua_type(L, index)) {
    case LUA_TNIL: added = message.AddNil(); break;
    case LUA_TBOOLEAN: added = message.AddByte(lua_toboolean(L, index) ? 1 : 0); break;
    case LUA_TNUMBER: {
        // Whole numbers within 32 bits travel as they are; others are cut toward zero and held to the range.
        const double value = lua_tonumber(L, index);
        // Held to the range before the cast, because converting an out-of-range double to int32_t
        // is undefined. 3.9 becomes 3, -3.9 becomes -3, 3000000000 becomes 2147483647 and NaN
        // becomes 0.
        const double held = std::isnan(value) ? 0.0 : std::fmax(-2147483648.0, std::fmin(2147483647.0, value));
        added = message.AddInt(int32_t(held));
        break;
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        // 255 bytes pass and 256 are refused. The length comes from Lua, so zero bytes inside the
        // string count and are kept.
        if (length > 255) {
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                            "ToMPMethodCallArg - Replication string argument of %u bytes is over 255 bytes",
                            unsigned(length));
            return false;
        }
        added = message.AddBytes(text, uint32_t(length));
        break;
    }
    case LUA_TUSERDATA: {
        Entity* entity = nullptr;
        bool isEntity = false;
        if (IsUserType(L, index, "LuaEntityPointer")) {
            auto* pointer = static_cast<LuaEntityPointer*>(tolua_tousertype(L, index, nullptr));
            entity = pointer ? pointer->Get() : nullptr;
            // An emptied pointer is a valid argument: it travels as the no-entity id and arrives
            // as nil. The break leaves the switch, past the entity checks below.
            if (!entity) {
                added = message.AddEntityId(NULL_ENTITY_MULTIPLAYER_ID);
                break;
            }
            isEntity = true;
        } else if (IsUserType(L, index, "Entity")) {
            entity = static_cast<Entity*>(tolua_tousertype(L, index, nullptr));
            isEntity = entity != nullptr;
        } else if (IsUserType(L, index, "const Vector")) {
            // tolua treats Vector as a kind of const Vector, so this name matches both.
            const auto* vector = static_cast<const Vector*>(tolua_tousertype(L, index, nullptr));
            added = vector && message.AddVector(*vector);
            break;
        }
        if (!isEntity) {
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                            "ToMPMethodCallArg - Replication argument is not an entity [type:%s]",
                            tolua_typename(L, index));
            lua_pop(L, 1);  // tolua_typename's answer
            return false;
        }
        if (!entity->IsMultiplayerEntity()) {
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                            "ToMPMethodCallArg - Cannot replicate non-multiplayer entity [name:%s] [luaclass:%s]",
                            entity->GetName() ? entity->GetName() : "", ClassOf(entity));
            return false;
        }
        // Sending the no-entity id would turn a real entity into nil on the other side, so the
        // call fails here instead.
        if (entity->GetMultiplayerId() == NULL_ENTITY_MULTIPLAYER_ID) {
            gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                            "ToMPMethodCallArg -  Cannot replicate multiplayer entity without assigned multiplayer "
                            "Id [name:%s] [luaclass:%s]",
                            entity->GetName() ? entity->GetName() : "", ClassOf(entity));
            return false;
        }
        added = message.AddEntityId(entity->GetMultiplayerId());
        break;
    }
    default:
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                        "ToMPMethodCallArg - Replication argument is of unsupported type [type:%s]",
                        luaL_typename(L, index));
        return false;
    }
    if (!added)
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_SCRIPT,
                        "ToMPMethodCallArg - the call's record is full (8 arguments, 256 bytes of values)");
    return added;
}

// Pushes one value even when it answers false (nil then), so the caller's count of pushed
// arguments stays right.
bool PushMPMethodCallArg(LuaWrapper& wrapper, const NetMessage& message, int argument)
{
    lua_State* L = wrapper.GetState();
    switch (message.GetArgType(argument)) {
    case NETARG_NIL: lua_pushnil(L); return true;
    case NETARG_BYTE: lua_pushboolean(L, message.GetByte(argument) != 0); return true;
    case NETARG_INT: lua_pushnumber(L, message.GetInt(argument)); return true;
    case NETARG_ENTITY: {
        const uint16_t id = message.GetEntityId(argument);
        if (id == NULL_ENTITY_MULTIPLAYER_ID) {
            lua_pushnil(L);
            return true;
        }
        Entity* entity = gEntityManager.GetEntityByMID(id);
        if (!entity) {
            gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                            "Tried to set entity pointer, but target entity could not be found [id:%d]. Setting "
                            "NULL instead.",
                            int(id));
            lua_pushnil(L);
            return false;
        }
        wrapper.PushObject(entity);
        return true;
    }
    case NETARG_VECTOR: ScriptPushOwned(L, new Vector(message.GetVector(argument)), "Vector"); return true;
    case NETARG_BYTES:
        // Pushed with its length, so strings containing zero bytes arrive whole.
        lua_pushlstring(L, reinterpret_cast<const char*>(message.GetBytes(argument)), message.GetBytesLength(argument));
        return true;
    default:
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET, "PushMPMethodCallArg - Unknown type [type:%d]",
                        int(message.GetArgType(argument)));
        lua_pushnil(L);
        return false;
    }
}

bool CallReplicatedMethod(LuaWrapper& wrapper, Player* player, const NetMessage& message)
{
    lua_State* L = wrapper.GetState();
    if (!L)
        return false;
    // Every later exit returns the stack to this height, whatever was pushed in between.
    const int top = lua_gettop(L);
    const int id = message.GetMethodId();
    lua_getfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    if (lua_istable(L, -1)) {
        lua_pushnumber(L, id);
        lua_rawget(L, -2);
    } else {
        // Stands in for the missing entry, so one table check covers both a missing registry table
        // and an unknown id.
        lua_pushnil(L);
    }
    if (!lua_istable(L, -1)) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                        "Tried to call replicated method with id %d, but there is no methodinfo for this id "
                        "(possibly malicious attack)",
                        id);
        lua_settop(L, top);
        return false;
    }
    const int entry = lua_gettop(L);
    lua_rawgeti(L, entry, FIELD_ISPLAYER);
    const bool isPlayerClass = lua_toboolean(L, -1) != 0;
    lua_rawgeti(L, entry, FIELD_FLAGS);
    const uint32_t flags = uint32_t(lua_tonumber(L, -1));
    lua_rawgeti(L, entry, FIELD_TOSERVER);
    const bool toServer = lua_toboolean(L, -1) != 0;
    lua_pop(L, 3);

    // Only what this side runs: the server methods toward it, a client methods toward clients.
    const bool server = gEngine && gEngine->IsServer();
    const bool client = gEngine && gEngine->IsClient();
    // Without an engine both flags are false and the call is refused.
    if (!(server && toServer) && !(client && !toServer)) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                        "Replicated method %d refused: it is not one this side runs (toward the %s)", id,
                        toServer ? "server" : "clients");
        lua_settop(L, top);
        return false;
    }
    // On the server a peer calls an entity's method only on an entity of its own.
    if (server && !isPlayerClass) {
        // The argument's type is checked before its id is read. Methods of "Player" skip this test
        // because their self is the player passed in, not something named in the message.
        Entity* target = message.GetArgCount() > 0 && message.GetArgType(0) == NETARG_ENTITY
                             ? gEntityManager.GetEntityByMID(message.GetEntityId(0))
                             : nullptr;
        if (!player || !target || dynamic_cast<Player*>(target->GetPlayerOwner()) != player) {
            gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                            "Replicated method %d of peer %d refused: its entity is not the peer's own", id,
                            player ? int(player->GetPeerId()) : -1);
            lua_settop(L, top);
            return false;
        }
    }

    // This is the undecorated function, so a received call runs directly and is not examined for
    // sending again. It must lie below its arguments.
    lua_rawgeti(L, entry, FIELD_FUNCTION);
    int pushed = 0;
    if (isPlayerClass) {
        wrapper.PushObjectAs(player, "Player");
        ++pushed;
    }
    bool complete = true;
    // Goes on after a failure, so each bad argument gets its own line before the call is dropped.
    for (int argument = 0; argument < message.GetArgCount(); ++argument, ++pushed)
        if (!PushMPMethodCallArg(wrapper, message, argument)) {
            gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                            "LuaWrapper::CallReplicatedMethod - error while pushing argument [function:%d] [arg:%d]",
                            id, argument + 1);
            complete = false;
        }
    // Reached, for example, when an entity argument no longer exists here: the method is not run
    // with nil in its place.
    if (!complete) {
        lua_settop(L, top);
        return false;
    }
    if ((flags & REPLICATEMETHOD_NOLOG) == 0)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET, "Calling received replicated method %d remotely %u", id, flags);
    wrapper.PCall("CallReplicatedMethod", pushed, 0);
    lua_settop(L, top);
    return true;
}

void SetEntityReplicatedProperty(LuaWrapper& wrapper, Entity* entity)
{
    lua_State* L = wrapper.GetState();
    if (!L || !entity)
        return;
    const int top = lua_gettop(L);
    wrapper.PushObject(entity);
    if (lua_isnil(L, -1)) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET,
                        "LuaWrapper::SetEntityReplicatedProperty couldn't push entity on lua stack class:%s",
                        ClassOf(entity));
        lua_settop(L, top);
        return;
    }
    // An ordinary lookup rather than a raw one, so a callback defined on the entity's script class
    // is found through its metatable.
    lua_getfield(L, -1, "OnPropertiesReplicated");
    if (lua_isfunction(L, -1)) {
        // The entity is pushed again as self; the first copy stays below and is cleared by the
        // final lua_settop.
        lua_pushvalue(L, -2);
        wrapper.PCall("SetEntityReplicatedProperty - callback", 1, 0);
    }
    lua_settop(L, top);
}
