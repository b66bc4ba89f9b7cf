#pragma once
// Marker actions: a mission points the player at a place with a labelled
// targeter ring of the HUD (the tactical map shows it) over a flag entity, or
// with a 3-D objective marker over a named entity, and takes them away
// again. Each acts once as it begins and then lasts its Time. Application
// thread only.
//
//   SequenceActionAddObjectiveMarker    a marker over "EntityName" (the unit factory warns
//                                       about a second one or a missing entity)
//   SequenceActionRemoveObjectiveMarker the marker over "EntityName" goes
//   SequenceActionShowObjectiveMarkers  every objective marker shown, with the marker sound
//   SequenceActionHideObjectiveMarkers  every objective marker hidden
//
//   SequenceActionPlaceTacticalMarker   "FlagName" gets a white label ("LangPath" localised,
//                                       or "DebugText" when that is set); the running
//                                       campaign mission records the marker for a restored
//                                       game; "Sound": the marker sound
//   SequenceActionRemoveTacticalMarker  "FlagName"'s label goes, and every record of it
//
// The marker's entity: the entity named "FlagName" (any case); with an empty
// name, the core of the endless wave manager's current area; else none (no
// label, no record; the sound may still play). The marker sound, the entry
// "TacticalMarker" on channel 1, plays at most once in half a second of the
// engine clock, so markers placed together sound once; a skipped sequence
// places its markers silently.

#include "core/base/Time.h"
#include "core/text/NameString.h"
#include "game/sequences/MarkerActionSchemas.h"

class SequenceActionPlaceTacticalMarker : public SequenceActionPlaceTacticalMarkerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;

    // Where the marker sound's pause reads the clock (the engine clock) and
    // how the sound is played (the sound entries); tests install their own,
    // null restores each. The pause starts over.
    using ClockSource = Time (*)();
    using SoundPlayer = void (*)(const char* entry, int channel);
    static void SetSoundHooks(ClockSource clock, SoundPlayer player);
};

class SequenceActionRemoveTacticalMarker : public SequenceActionRemoveTacticalMarkerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionAddObjectiveMarker : public SequenceActionAddObjectiveMarkerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionRemoveObjectiveMarker : public SequenceActionRemoveObjectiveMarkerSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowObjectiveMarkers : public SequenceActionShowObjectiveMarkersSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionHideObjectiveMarkers : public SequenceActionHideObjectiveMarkersSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
