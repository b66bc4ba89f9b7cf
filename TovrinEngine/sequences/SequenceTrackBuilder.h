#pragma once
// SequenceTrackBuilder: turns the flat action lists of a sequence built by a
// script (SequenceSpawner.h) into the tracks the runner plays.
//
// A script lists each track's actions one after another, with wait actions
// ("SequenceActionWait", or a script class named "LuaSequenceActionWait")
// standing for pauses. SplitIntoTracks walks every track with a running
// time from 0:
//   - a wait is removed and destroyed; its Time is added to the running time;
//   - any other action gets the running time as its Minimal start time, and
//     its Time is added; when the action before it (waits aside) has a Time
//     of exactly 0, the actions from this one on move into a new track,
//     named "Track%.3d" after its index, inserted right after the walked
//     track, and the walk goes on in the new track with the same running
//     time. A zero-length action thus never holds up what follows it.
// Tracks inserted this way are walked in turn like the others.
//
// Application thread only.

class Sequence;

class SequenceTrackBuilder {
public:
    static void SplitIntoTracks(Sequence& sequence);
    // The two class names that stand for pauses.
    static bool IsWait(const char* className);
};
