#pragma once
// The conventions every generated script binding follows, as the helpers its
// code calls (the generator is taught to call them by BindingRules.lua).
//
// Arguments (position narg on the Lua stack; left out when narg is above the
// number of values passed):
//   numbers   ScriptNumberArg<T>: left out gives the default; a Lua number or
//             a numeric string is taken, anything else reads as 0. Integer
//             types drop the fraction toward zero and saturate to their range
//             (-3.9 -> -3; -1 for an unsigned -> 0; 1e10 -> 4294967295;
//             NaN -> 0); float saturates to +-FLT_MAX.
//   objects   ScriptObjectArg: left out gives the default, nil gives null, an
//             object of the class (or a derived one) its address; an object
//             whose engine object is gone (a destroyed entity) reads as nil.
//             Any other value raises a Lua error ("bad argument #2 to
//             'SetParent' (Entity expected, got Vector)"), never a
//             reinterpretation. ScriptObjectRef, for reference and value
//             arguments, refuses nil as well.
//   self      ScriptSelfReader: the object a method is called on; a wrong
//             class, nil or a gone object raises a Lua error.
//   strings   tolua++'s own reading: a number becomes its text, anything else
//             null; the characters live for the call only.
//   booleans  nil and false are false, every other value true.
//
// Results: numbers as Lua numbers (doubles: 32-bit integers come back exact),
// strings copied, objects by address (null pushes nil); entities under the
// class their entity reports (ScriptPushEntity); results of functions
// declared tolua_owned are owned by the script and collected
// (ScriptPushOwned); delete frees an object the script owns or made and
// empties every script value that held it (ScriptDeleteObject); views into
// records keep their record alive and cannot be deleted (ScriptPushView).
//
// Only the application thread runs scripts.

#include <tolua++.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

// Marks a function whose pointer result the script owns (read by the generator).
#define tolua_owned

// The number at narg as a double: the default when left out, 0 when not a number.
double ScriptNumberValue(lua_State* L, int narg, double def);

// Saturating conversion of a double to an arithmetic type (see above).
template <class T>
T ScriptSaturate(double value)
{
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, bool>) {
        return value != 0.0;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value) || std::isinf(value))
            return static_cast<T>(value);
        if (value > double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if (value < double(std::numeric_limits<T>::lowest()))
            return std::numeric_limits<T>::lowest();
        return static_cast<T>(value);
    } else {
        if (std::isnan(value))
            return T(0);
        const double truncated = std::trunc(value);
        if (truncated <= double(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (truncated >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(truncated);
    }
}

template <class T>
T ScriptNumberArg(lua_State* L, int narg, double def)
{
    return ScriptSaturate<T>(ScriptNumberValue(L, narg, def));
}

// An object argument of the class (see above); def when left out.
void* ScriptObjectArg(lua_State* L, int narg, const char* className, void* def);
template <class T>
void* ScriptObjectArg(lua_State* L, int narg, const char* className, T* def)
{
    return ScriptObjectArg(L, narg, className, static_cast<void*>(const_cast<std::remove_const_t<T>*>(def)));
}
// The same, refusing nil: the argument is used by reference or by value.
void* ScriptObjectRef(lua_State* L, int narg, const char* className, const void* def);

// A default value of a reference argument, kept for the call.
template <class T, class V>
const T& ScriptDefaultValue(const V& value)
{
    static thread_local T stored;
    stored = T(value);
    return stored;
}

// The object a method is called on.
struct ScriptSelfReader {
    explicit ScriptSelfReader(const char* name) : className(name) {}
    void* operator()(lua_State* L, int narg, int def) const;
    const char* className;
};

// Pushes an entity (declared as className or a class derived from Entity)
// under the script class the entity reports; nil for null.
void ScriptPushEntity(lua_State* L, void* entity, const char* className);
// Views into records (a matrix row, a box's centre): the view at address is
// pushed as className, or as "const className" when owner is one of the
// engine's shared constant records (Vector::ONE, Matrix::ONE, OBBox4::ONE, ...),
// which scripts read but never change. Each view is a value of its own that
// keeps the record's script value (the getter's self at stack position 1, or
// the record of the array at position 1) alive while the view lives; a view
// is never the script's to delete.
void ScriptPushView(lua_State* L, const void* address, const char* className, const void* owner);
// Registers the array member name of the class table on top of the stack:
// reading it from a record gives a value that keeps the record alive and
// indexes it through get and set (tolua++'s own arrays hold a bare address).
void ScriptArray(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
// In an array's get or set, with the array's ".self" pushed: the record of
// className (or of const className) the array belongs to; else a script error.
void* ScriptArrayOwner(lua_State* L, const char* className);
// Raises a script error when owner is one of those constants.
void ScriptCheckWritable(lua_State* L, const void* owner);
// The index when it lies in 0 to count - 1; else a script error.
int ScriptArrayIndex(lua_State* L, int index, unsigned long count);

// Pushes a UI element (declared as className, a UI class) under the script
// class the element is; nil for null. Defined by the engine's UI module
// (Engine/scripting/bindings/UIScriptFunctions.cpp), whose bindings alone
// call it.
void ScriptPushUIElement(lua_State* L, void* element, const char* className);

// Pushes a camera subcontroller under the class it is, watched (its value is
// emptied when its controller deletes it); nil for null.
void ScriptPushSubcontroller(lua_State* L, void* subcontroller, const char* className);

// Records the script makes (new, new_local, results returned by value) are
// allocated through this placement form, which first charges their size to
// the state's memory limit: beyond it, the call ends as the script's
// "not enough memory" error and nothing is made.
struct ScriptRecordTag {
    lua_State* state;
};
void* operator new(size_t bytes, ScriptRecordTag tag);
void operator delete(void* block, ScriptRecordTag tag) noexcept;

// Pushes a new object that the script owns: the class's collector runs when
// the value is collected. Its size is charged to the state's memory limit;
// beyond it the value is still owned (and collected) and the call ends as
// the script's "not enough memory" error.
void ScriptPushOwnedCharged(lua_State* L, void* object, const char* className, size_t bytes);
inline void ScriptPushOwned(lua_State* L, void* object, const char* className)
{
    ScriptPushOwnedCharged(L, object, className, 0);
}
template <class T>
void ScriptPushOwned(lua_State* L, T* object, const char* className)
{
    ScriptPushOwnedCharged(L, const_cast<std::remove_const_t<T>*>(object), className, sizeof(T));
}

// tolua++'s push and collector registration of an engine object that exists
// already (the generated code calls these): never refused for the state's
// memory limit, so that the object is never lost between its making and its
// script value.
void ScriptPushValue(lua_State* L, void* object, const char* className);
void ScriptRegisterCollector(lua_State* L, int index);

// Pushes tolua++'s table of live script values by address for the class
// whose metatable is at metatableIndex: the class hierarchy's own, else the
// common one. Something is always pushed; true when it is that table.
bool ScriptPushLiveValues(lua_State* L, int metatableIndex);

// The script's delete: destroys the object at stack position 1 and empties
// every script value that held it, so a later use reads as a gone object.
// Forgetting also gives back the memory the record was charged.
void ScriptForgetObject(lua_State* L, int narg);
// Whether the value at narg is the script's to delete: an object it owns
// (collected with its value) or one it made with new, held by its own value
// (a view into a record, or an engine object, is not). When it is, it is
// forgotten (above) and true is answered; else a script error is raised.
bool ScriptTakeObject(lua_State* L, int narg);
template <class T>
void ScriptDeleteObject(lua_State* L, T* object)
{
    if (ScriptTakeObject(L, 1))
        delete object;
}
