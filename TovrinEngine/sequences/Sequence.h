#pragma once
// Sequence: a named set of parallel tracks, read from the scene's sequence
// block. A sequence is idle or running; the sequence system starts it (every
// track rewound, local semaphores emptied), updates it once per logic step
// and ends it when all its tracks are done, when a stop is requested or when
// everything is stopped. The running, stop, skip and skippable-now states
// are changed only by the sequence system, except that the code that started
// a sequence may set its skippable-now flag.
//
// Local semaphores belong to one run of the sequence: its tracks raise and
// wait for them (SequenceControlActions.h); names compare exactly.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <utility>

class SequenceTrack;

class Sequence : public RTTIPropertiesBase {
public:
    Sequence() = default;
    // Deletes the tracks (and with them their actions).
    ~Sequence() override;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    TOVRIN_REFLECTED_CLASS(Sequence)

    // --- building (tools, tests, script sequences) -------------------------------------
    void SetName(const char* name) { name_ = name; }
    // Takes ownership; null is refused.
    void AddTrack(SequenceTrack* track);
    // Takes ownership and inserts at index (clamped to 0..count); null is refused.
    void InsertTrack(int index, SequenceTrack* track);
    void SetSkippable(bool skippable) { skippable_ = skippable; }
    void SetAfterSkip(const char* name) { afterSkip_ = name; }
    void SetDisabledInEditor(bool disabled) { unusedEditorFlag_ = disabled; }
    // Built by a script: the waits it listed became its actions' Minimal
    // start times, which then hold each action back until that many seconds
    // of the run have passed (scene sequences never read them).
    void SetKeepsStartTimes(bool keeps) { keepsStartTimes_ = keeps; }
    bool KeepsStartTimes() const { return keepsStartTimes_; }
    // The clock time of the run's first update (0 before it).
    Time GetRunStart() const { return runStart_; }

    // --- running (the sequence system) ----------------------------------------------------
    // Runs every track in order at the clock's time; answers 1 while some
    // track is busy, 0 when all are done or a stop was requested. Starts
    // AfterSkip after a skip.
    int Update(Time clockNow);
    // The state a start gives: running, local semaphores emptied, the clock
    // chosen, skippable-now from Skippable, every track rewound.
    void BeginRun(bool gameplayClock);
    // Not running, no stop or skip request.
    void EndRun();
    // OnAbort on every track's current action that is not disabled.
    void AbortCurrentActions();

    bool IsRunning() const { return running_ != 0; }
    bool UsesGameplayClock() const { return gameplayClock_ != 0; }
    void SetUsesGameplayClock(bool gameplayClock) { gameplayClock_ = gameplayClock ? 1 : 0; }
    void RequestStop() { stopRequest_ = 1; }
    bool IsStopRequested() const { return stopRequest_ != 0; }
    void RequestSkip() { skipRequest_ = 1; }
    bool IsSkipRequested() const { return skipRequest_ != 0; }
    bool IsSkippableNow() const { return skippableNow_ != 0; }
    // The starter's permission to skip (overrides Skippable for this run).
    void SetSkippableNow(bool skippable) { skippableNow_ = skippable ? 1 : 0; }
    // Skippable now, and every track's current action agrees (a track before
    // its first action or past its last does not object).
    bool CanBeSkipped() const;
    // Every track's current action allows checkpoint saves; with logBlockers
    // every refusing action is asked and logged (severity 3, channel 4).
    bool CanSaveGame(bool logBlockers) const;

    // --- local semaphores -------------------------------------------------------------------
    // Appends name unless it is raised already; answers the number raised.
    int RaiseSemaphore(const NameString& name);
    // Removes every occurrence, keeping the order of the rest.
    void ClearSemaphore(const NameString& name);
    bool IsSemaphoreRaised(const NameString& name) const;
    const DynArray<NameString>& GetRaisedSemaphores() const { return localSemaphores_; }
    // Replaces them (checkpoint restore).
    void SetRaisedSemaphores(DynArray<NameString>&& names) { localSemaphores_ = std::move(names); }

    // --- queries -------------------------------------------------------------------------------
    const NameString& GetName() const { return name_; }
    const NameString& GetAfterSkip() const { return afterSkip_; }
    bool IsSkippable() const { return skippable_; }
    // "UnusedEditorFlag": starting the sequence is refused.
    bool IsDisabledInEditor() const { return unusedEditorFlag_; }
    int GetTrackCount() const { return tracks_.Count(); }
    SequenceTrack* GetTrack(int index) const { return tracks_[index]; }

    // Drops null tracks and null actions (a scene's sequence may hold them);
    // answers how many entries went.
    int DropNullEntries();

private:
    NameString name_;
    int32_t running_ = 0;
    uint8_t gameplayClock_ = 0;
    uint8_t stopRequest_ = 0;
    bool skippable_ = false;
    uint8_t skippableNow_ = 0;
    uint8_t skipRequest_ = 0;
    DynArray<SequenceTrack*> tracks_;
    DynArray<NameString> localSemaphores_;
    NameString afterSkip_;
    NameString editorPath_;  // the editor's folder; not used at run time
    bool unusedEditorFlag_ = false;
    bool keepsStartTimes_ = false;  // not a property: scripts set it
    bool runStartKnown_ = false;
    Time runStart_;
};
