#pragma once
// SequenceActionFactory: the catalogue of action classes that scripts may
// use (script global "gSequenceActionFactory"), and the place where scripts
// define action classes of their own. Native actions are created by class
// name through the ClassFactory; the catalogue only lists them.
//
// One object in static storage, built empty and ready before the first
// registration that uses it; native entries are added by the modules'
// registration functions (SequenceActionRegistration.h), script-defined ones
// by scripts, and Clear empties it at engine shut-down.
//
// A script-defined class has typed parameters (bool, int, float, string)
// instead of members: its instances are LuaSequenceActions holding one
// record per parameter, and its class descriptor lists one
// LuaParamPropertyDescriptor per parameter, so everything that reads an
// action through its descriptor (the sequence system's parameter queries,
// text forms) reads those records. The class enters the ClassFactory under
// its name with CreateScriptAction as creator, so scene data and the
// sequence spawner make its instances by name like any other action's.
//
// Scripts redefine their classes when they are reloaded: BeginLuaActionsSync
// forgets every script class's parameters, the scripts register them again,
// and EndLuaActionsSync adapts the live instances (parameters that went are
// dropped, new ones added with a zero value, kept ones keep their values).
//
// Application thread (the main thread before it starts) only.

#include "core/containers/DynArray.h"
#include "core/reflection/OwnedText.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;
class LuaSequenceAction;
class RTTIPropertiesBase;

// One class of the catalogue.
struct SequenceActionClassEntry {
    int sourceIndex = -1;  // into the source names; -1 native or none given
    int classIndex = -1;   // in the ClassFactory; -1 for a native name it does not know
    OwnedText className;
    OwnedText baseClassName;  // script-defined classes only
    bool instant = false;     // instances start with Time 0 instead of 1
    bool scriptDefined = false;
    // The parameter names by type, each in the order added.
    DynArray<OwnedText> boolParams;
    DynArray<OwnedText> intParams;
    DynArray<OwnedText> floatParams;
    DynArray<OwnedText> stringParams;
    // Distinct; the empty name is kept once (as an empty text).
    DynArray<OwnedText> lookupParams;
    // Every instance of the class that exists (not owned).
    DynArray<LuaSequenceAction*> liveInstances;
    ClassDescriptor* descriptor = nullptr;  // script-defined classes only (owned)
};

class SequenceActionFactory {
public:
    using Entry = SequenceActionClassEntry;

    // --- registering (static initialisation) -------------------------------------------
    // Appends a native entry for a class the ClassFactory already knows and
    // answers its class index (-1, stored as such, for an unknown name).
    // Registering a name twice makes two entries.
    static int Register(const char* className);

    // --- script operations (gSequenceActionFactory) -----------------------------------
    // A script-defined class: an entry of that exact name answers its class
    // index and changes nothing. Otherwise the class enters the ClassFactory
    // and the catalogue, deriving from baseClassName when the catalogue has
    // a class of that name, else from SequenceAction. A name the engine
    // already gives another class is refused (-1, one console line). The
    // source name is kept once; null or empty gives no source.
    static int RegisterLuaSequenceActionClass(const char* className, const char* baseClassName, bool instant,
                                              const char* sourceName);
    // Adds a parameter of type "bool", "int", "float" or "string" to the
    // script class of that index; the same name may be added twice. Nothing
    // for an unknown index, a native class, an empty name or another type name.
    static void AddLuaSequenceActionParam(int classIndex, const char* name, const char* typeName);
    // Adds a distinct lookup name to the entry of that index (native entries too).
    static void AddSequenceActionLookupParamName(int classIndex, const char* name);
    // Starts redefining: every script class gets a fresh descriptor and no
    // parameter names; ids, lookup names and live instances stay.
    static void BeginLuaActionsSync();
    // Adapts each script class's live instances to its descriptor now.
    static void EndLuaActionsSync();
    // Only scripts read and change the flag; true at start.
    static bool IsOutdated();
    static void SetOutdated(bool outdated);

    // --- instances ----------------------------------------------------------------------
    // The ClassFactory's creator of every script-defined class: a new
    // LuaSequenceAction of the first entry with that class index; null for
    // a negative index or one no script-defined entry holds.
    static RTTIPropertiesBase* CreateScriptAction(int classIndex);
    // Deletes every entry and the source names (engine shut-down). Script
    // actions still alive are detached from their classes first: they then
    // answer SequenceAction's descriptor and keep their parameter records.
    static void Clear();

    // --- queries ------------------------------------------------------------------------
    static bool IsReady();
    static int GetEntryCount();
    static Entry* GetEntry(int index);
    // Exact name; null when absent.
    static Entry* FindEntry(const char* className);
    // The first entry with that class index; null when none.
    static Entry* FindEntryByIndex(int classIndex);
    static int GetSourceCount();
    static const char* GetSourceName(int index);
};

// The object scripts reach the catalogue through (its state is the catalogue's).
extern SequenceActionFactory gSequenceActionFactory;
