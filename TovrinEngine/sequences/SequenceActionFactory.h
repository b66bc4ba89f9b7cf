#pragma once
// SequenceActionFactory: the catalogue of action classes that scripts may
// use (script global "gSequenceActionFactory"), and the place where
// script-defined action classes are added. Native actions are created by
// class name through the ClassFactory; the catalogue only lists them.
//
// One object in static storage, built empty and ready before the first
// registration that uses it; entries are added by the modules' registration
// functions (SequenceActionRegistration.h) and by the script layer, and Clear
// empties it at engine shut-down.
//
// A script-defined class gets a class-factory entry whose create function is
// CreateScriptAction, and a class descriptor of its own whose base is the
// named base class when the catalogue holds it, "SequenceAction" otherwise.
// Its instances come from the script layer, which installs the creator
// (SetScriptActionCreator); without one no instance is made.
//
// Application thread (the main thread before it starts) only.

#include "core/containers/DynArray.h"
#include "core/reflection/OwnedText.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;
class RTTIPropertiesBase;
class SequenceAction;

class SequenceActionFactory {
public:
    struct Entry {
        uint32_t state = 0;        // 0 when registered or registered again
        int scriptTextIndex = -1;  // into the script texts; -1 native or no text
        int classIndex = -1;       // in the ClassFactory
        OwnedText className;
        OwnedText baseClassName;  // script-defined classes only
        bool scriptDefined = false;
        uint32_t scriptFlag = 0;                // kept for the script layer
        ClassDescriptor* descriptor = nullptr;  // script-defined classes only (owned)
    };
    // Makes the instance of a script-defined class (the script layer).
    using ScriptActionCreator = SequenceAction* (*)(const Entry& entry);

    // --- registering ------------------------------------------------------------------
    // Appends a native entry for a class the ClassFactory already knows and
    // answers its class index (-1, stored as such, for an unknown name).
    // Registering a name twice makes two entries.
    static int Register(const char* className);
    // A script-defined class: an existing entry of that exact name is reset
    // (state 0) and keeps its class index; otherwise the class enters the
    // ClassFactory and the catalogue. The script text is kept once.
    static int RegisterScriptAction(const char* className, const char* baseClassName, uint32_t flag,
                                    const char* scriptText);
    // The ClassFactory's create function of every script-defined class: null
    // for an index no entry holds, or while no creator is installed.
    static RTTIPropertiesBase* CreateScriptAction(int classIndex);
    static void SetScriptActionCreator(ScriptActionCreator creator);
    // Deletes every entry and releases the script texts (engine shut-down).
    static void Clear();

    // --- queries ------------------------------------------------------------------------
    static bool IsReady();
    static int GetEntryCount();
    static const Entry* GetEntry(int index);
    // Exact name; null when absent.
    static const Entry* FindEntry(const char* className);
    static int GetScriptTextCount();
    static const char* GetScriptText(int index);
};
