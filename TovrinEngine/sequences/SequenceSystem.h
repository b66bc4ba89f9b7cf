#pragma once
// SequenceSystem: the one object (gSequenceSystem) that holds the current
// scene's sequences and runs the started ones. It is read from the scene's
// sequence block, started and stopped by name (by actions, by the game and
// by scripts), advanced once per logic step at the end of the engine update,
// skipped on the player's request, saved into and restored from checkpoints,
// asked whether a checkpoint may be saved now, and able to dump its state.
// It also keeps the global semaphores, the counting semaphores and the
// gameplay pause counter.
//
// What it needs of the layers above comes through a SequenceHost that the
// engine installs: the Game's clocks (a sequence measures time on the game
// timer, or on the gameplay timer when started so), the pause of the two
// gameplay timers, and the game delegate's say on starting a sequence.
// Without a host nothing advances.
//
// Loading a scene's block (ReadSceneSequences) empties the running list and
// the global semaphores, replaces every sequence, drops null entries and
// sorts the sequences by name ignoring case, so lookups by name are binary
// searches. A block that cannot be read whole (cut, or an action of a class
// nobody registered) is refused and leaves no sequences at all.
//
// Checkpoint layout (SaveState / LoadState), little-endian, names as u32
// length and that many bytes (0 for the empty name):
//   u32 running sequence count
//   per sequence: u32 index in the sorted list, i32 running flag,
//                 u8 gameplay-clock flag, u32 local semaphore count + names,
//                 per track: i32 current action index, then, when it is an
//                 action's index, that action's SaveState data
//   u32 global semaphore count + names
//   u32 counting semaphore count, per entry: name, i32 value
// LoadState stops everything first and applies nothing of a checkpoint
// that does not fit the loaded sequences (an index out of range or given
// twice, a track position past its track, a name over 2047 bytes, an action
// state that does not read).
//
// Application thread only; nothing is locked.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"
#include "scene/BinaryScene.h"

#include <cstdint>

class InputStream;
class OutputStream;
class Sequence;
class SequenceAction;
class SequenceSystem;

// The layers above, as the sequence system sees them.
class SequenceHost {
public:
    virtual ~SequenceHost() = default;
    // The time of the Game's gameplay timer (true) or game timer (false).
    virtual Time GetClockTime(bool gameplayClock) = 0;
    // Pauses (true) or resumes (false) the gameplay timer and the smooth
    // gameplay timer once each.
    virtual void PauseGameplayClocks(bool pause) = 0;
    // The game delegate's StartSequence: the sequence the game started, or
    // null when it did not (the caller then starts it itself).
    virtual Sequence* AskGameToStartSequence(const char* name, bool gameplayClock) = 0;
};

// Gameplay pauses requested by sequences and scripts and not yet undone.
class GameplayPauseCounter {
public:
    explicit GameplayPauseCounter(SequenceSystem& system) : system_(system) {}
    // true: one more pause, both gameplay timers paused once; false: one
    // pause less, both resumed once. Resuming at 0 changes nothing and logs
    // "GameplayPauseCounter reached zero due to invalid script call!!!".
    void Change(bool pause);
    // Resumes the timers once per counted pause; the count becomes 0.
    void ResumeAll();
    uint32_t GetCount() const { return count_; }

private:
    SequenceSystem& system_;
    uint32_t count_ = 0;
};

class SequenceSystem : public RTTIPropertiesBase, public SceneSequenceReader {
public:
    static constexpr uint32_t kMaxCheckpointNameBytes = 2047;

    SequenceSystem();
    ~SequenceSystem() override;
    SequenceSystem(const SequenceSystem&) = delete;
    SequenceSystem& operator=(const SequenceSystem&) = delete;

    TOVRIN_REFLECTED_CLASS(SequenceSystem)
    const char* GetClassName() const { return "SequenceSystem"; }
    // Empties the running list and both global semaphore lists without
    // calling any action.
    void OnBeforeDeserialize(uint32_t flags) override;
    // Drops null entries and sorts the sequences by name.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- set-up ------------------------------------------------------------------------
    void SetHost(SequenceHost* host) { host_ = host; }
    SequenceHost* GetHost() const { return host_; }
    // Stores the flag, then clears everything (Clear). While disabled
    // requests are recorded and sequences start, but none advances.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_ != 0; }
    // A scene's sequence block (flags 0): false, with a console line, when
    // it was refused; no sequences are left then.
    bool ReadSceneSequences(const uint8_t* data, uint32_t size) override;
    // Takes ownership of a sequence built in code (tools, tests) and keeps the
    // list sorted; false (and deleted) when null or a sequence runs now.
    bool AddSequence(Sequence* sequence);
    // Immediate stop-all clearing the globals, then every sequence deleted
    // and every list and the deferred request emptied (engine shut-down).
    void Clear();

    // --- starting and stopping ---------------------------------------------------------
    // Null for a null name, a missing sequence (reported when reportMissing:
    // "Sequence %s cannot be found!"), one disabled in the editor ("Skipping
    // sequence %s (disabled in editor).") or one already running ("Sequence
    // %s already started!"). No action begins before the next Update.
    Sequence* StartSequence(const char* name, bool gameplayClock, bool reportMissing);
    // Binary search ignoring case; null when absent.
    Sequence* FindSequence(const char* name) const;
    // deferred: recorded for the next Update, which then stops everything
    // and starts startAfterwards (when not empty) and does nothing else.
    // Immediate: every running sequence ends with OnAbort on its current
    // actions, the counted gameplay pauses are resumed, and with
    // clearGlobals the global and counting semaphores are emptied.
    void StopAllSequences(bool clearGlobals, bool deferred, const char* startAfterwards);

    // --- per logic step ----------------------------------------------------------------
    // Runs the deferred stop-all, or else every running sequence in start
    // order (one started during the walk runs in the same walk); ended
    // sequences leave the running list.
    void Update();

    // --- skipping -----------------------------------------------------------------------
    // Some running sequence can be skipped now (the HUD's skip button).
    bool IsSkippable() const;
    // Marks every running sequence that can be skipped; its next update runs
    // in skip mode. Answers whether one was marked.
    bool Skip();

    // --- save permission and pauses ----------------------------------------------------
    // Every current action of every running sequence allows saving; with
    // logBlockers each refusing action logs its state (severity 3, channel 4).
    bool CanSaveGame(bool logBlockers) const;
    GameplayPauseCounter& GetGameplayPauseCounter() { return pauseCounter_; }

    // --- global semaphores ----------------------------------------------------------------
    int RaiseGlobalSemaphore(const NameString& name);
    void ClearGlobalSemaphore(const NameString& name);
    bool IsGlobalSemaphoreRaised(const NameString& name) const;
    // Adds amount to the entry of name, creating it with amount.
    void IncreaseGlobalCountingSemaphore(const NameString& name, int32_t amount);
    // 0 when there is no entry.
    int32_t GetGlobalCountingSemaphore(const NameString& name) const;

    // --- checkpoints and the dump ----------------------------------------------------------
    bool SaveState(OutputStream& stream) const;
    bool LoadState(InputStream& stream);
    // The state dump, every line with that severity and channel.
    void Log(int severity, int channel) const;

    // --- queries for scripts and tools (-1 or null for an index out of range) ----------
    int GetSequenceCount() const { return sequences_.Count(); }
    // Exact, case-sensitive name; -1 when none.
    int GetSequenceIndex(const char* name) const;
    const char* GetSequenceName(int s) const;
    int GetTracksCount(int s) const;
    const char* GetTrackName(int s, int t) const;
    int GetActionsCount(int s, int t) const;
    const char* GetActionName(int s, int t, int a) const;
    // The action's class's properties, then its base's, and so on up to and
    // including SequenceAction's five.
    int GetParamCount(int s, int t, int a) const;
    const char* GetParamName(int s, int t, int a, int p) const;
    // The property's kind id.
    int GetParamType(int s, int t, int a, int p) const;
    // The value of a property of that kind (bool, int, float, name string or
    // string);
    // false, -1, -1 or null for an index out of range or another kind.
    bool GetBoolParamValue(int s, int t, int a, int p) const;
    int GetIntParamValue(int s, int t, int a, int p) const;
    float GetFloatParamValue(int s, int t, int a, int p) const;
    const char* GetStringParamValue(int s, int t, int a, int p) const;
    bool IsSequenceDisabled(int s) const;
    bool IsActionDisabled(int s, int t, int a) const;

    Sequence* GetSequence(int s) const;
    int GetRunningCount() const { return running_.Count(); }
    Sequence* GetRunning(int index) const { return running_[index]; }
    const DynArray<NameString>& GetRaisedGlobalSemaphores() const { return globalSemaphores_; }
    // The sequence's clock now (0 without a host).
    Time GetClockTime(const Sequence& sequence) const;

private:
    struct CountingSemaphore {
        NameString name;
        int32_t value = 0;
    };

    SequenceAction* ActionAt(int s, int t, int a) const;
    void StopAllNow(bool clearGlobals);
    void DeleteSequences();
    void SortSequences();

    GameplayPauseCounter pauseCounter_;
    DynArray<Sequence*> sequences_;  // sorted by name, ignoring case
    DynArray<Sequence*> running_;    // in start order; null entries only inside Update
    DynArray<NameString> globalSemaphores_;
    DynArray<CountingSemaphore> countingSemaphores_;
    SequenceHost* host_ = nullptr;
    uint8_t enabled_ = 1;
    uint8_t clearOnEnable_ = 1;
    uint8_t deferredStopPending_ = 0;
    uint8_t deferredClearGlobals_ = 0;
    NameString deferredStartName_;
    bool updating_ = false;
    bool reportedNoHost_ = false;
};

extern SequenceSystem gSequenceSystem;
