#pragma once
// SequenceSpawner: builds a sequence from a script (script global
// "gSequenceSpawner") and hands it to the sequence system. The calling
// order is
//   BeginSequenceSpawn(name)
//   per track: AppendTrack(name), then per action AppendAction(class name)
//              followed by its AppendActionParam(property, value text) calls
//   EndSequenceSpawn()
// where the actions of a track are a flat list with wait actions standing
// for pauses; EndSequenceSpawn turns the waits into start times and the
// actions that must not wait for a zero-length one into parallel tracks
// (SequenceTrackBuilder.h), and adds the sequence to the system unless one
// of exactly that name is there already. The system keeps its sequences in
// name order, so a spawned sequence starts by name like a scene's.
//
// Calls out of that order are ignored with a console line (an action
// without a track, a parameter without an action); nothing is appended
// that is no action. A second BeginSequenceSpawn drops the unfinished
// sequence, as does the spawner's destruction.
//
// Application thread only (where scripts run).

#include "core/reflection/OwnedText.h"

class Sequence;
class SequenceAction;
class SequenceSystem;
class SequenceTrack;

class SequenceSpawner {
public:
    explicit SequenceSpawner(SequenceSystem& system) : system_(system) {}
    virtual ~SequenceSpawner();
    SequenceSpawner(const SequenceSpawner&) = delete;
    SequenceSpawner& operator=(const SequenceSpawner&) = delete;

    virtual const char* GetClassName() const { return "SequenceSpawner"; }

    // --- building -------------------------------------------------------------------
    // Drops an unfinished sequence and starts a new empty one of that name.
    void BeginSequenceSpawn(const char* name);
    // Appends a track of that name and makes it current.
    void AppendTrack(const char* name);
    // Creates an action of that class (native or script-defined) at the end
    // of the current track; false, with the warning "Action %s not found in
    // class factory! Ommiting...", when no action class bears the name.
    bool AppendAction(const char* className);
    // Sets a property of the last action appended from its text form (the
    // property's own parser). False, with a console line, for an unknown
    // property, and for a number (or a flag, 0 or 1) that the text does not
    // hold whole ("abc", "1.5x"); the property then keeps its value.
    bool AppendActionParam(const char* propertyName, const char* value);
    // Splits the tracks, registers the sequence and goes idle; with nothing
    // begun it only forgets the current track and action.
    void EndSequenceSpawn();

    // --- queries -----------------------------------------------------------------------
    // Null: nothing sets it.
    const char* GetLuaSequenceFilename() const { return fileName_.Get(); }
    bool IsBuilding() const { return sequence_ != nullptr; }
    const Sequence* GetSequenceUnderConstruction() const { return sequence_; }

private:
    SequenceSystem& system_;
    Sequence* sequence_ = nullptr;  // owned while building
    SequenceTrack* currentTrack_ = nullptr;
    SequenceAction* currentAction_ = nullptr;
    OwnedText fileName_;
};

extern SequenceSpawner gSequenceSpawner;
