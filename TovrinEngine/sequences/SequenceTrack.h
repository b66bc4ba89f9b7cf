#pragma once
// SequenceTrack: an ordered list of actions that run one after the other
// inside a sequence, and the runner that drives them. Per update of its
// sequence the runner (Update):
//   1. ticks the current action (unless it is disabled);
//   2. when it has finished, ends it (OnEnd unless disabled) and moves on;
//   3. begins the next action in the same update: start stamp = the clock,
//      then OnBegin unless disabled; and ticks it at once (back to 1).
// So a chain of actions that finish at once all run in one update, and a
// 2 s action lets the next one begin in the update in which its 2 s are up.
// In a sequence that keeps start times (built by a script) an action does
// not begin before its Minimal start time has passed since the run's first
// update: the track waits in front of it (not while skipping).
// While skipping, every action is ticked once with elapsed = Time and
// progress 1; one that keeps running holds its track there.
//
// A track owns its actions; the sequence owns its tracks. Application
// thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

class Sequence;
class SequenceAction;

class SequenceTrack : public RTTIPropertiesBase {
public:
    SequenceTrack() = default;
    // Deletes the actions.
    ~SequenceTrack() override;
    SequenceTrack(const SequenceTrack&) = delete;
    SequenceTrack& operator=(const SequenceTrack&) = delete;

    TOVRIN_REFLECTED_CLASS(SequenceTrack)

    // --- building (tools, tests, script sequences) -------------------------------------
    // Takes ownership; null is refused.
    void AddAction(SequenceAction* action);
    void SetName(const char* name) { name_ = name; }
    // Removes the action at index and hands it to the caller; null for an
    // index out of range.
    SequenceAction* TakeAction(int index);

    // --- running ---------------------------------------------------------------------------
    // Runs the track at the sequence clock's time now; answers 1 while an
    // action keeps the track busy, 0 when the track is done or its sequence
    // has been stopped.
    int Update(Time clockNow, Sequence* sequence, bool skipping);
    // Back to before the first action (sequence start).
    void Rewind()
    {
        currentAction_ = -1;
        waitingForStartTime_ = false;
    }
    // The current action has not begun yet: its start time is still to come.
    bool IsWaitingForStartTime() const { return waitingForStartTime_; }

    // --- queries -----------------------------------------------------------------------------
    const NameString& GetName() const { return name_; }
    int GetActionCount() const { return actions_.Count(); }
    SequenceAction* GetAction(int index) const { return actions_[index]; }
    // -1 before the first action, the action count once done.
    int GetCurrentActionIndex() const { return currentAction_; }
    void SetCurrentActionIndex(int index)
    {
        currentAction_ = index;
        waitingForStartTime_ = false;
    }
    // The current action, or null when the index is not that of an action.
    SequenceAction* GetCurrentAction() const;

    // Drops null entries (a scene's track may hold them); answers how many.
    int DropNullActions();

private:
    DynArray<SequenceAction*> actions_;
    int currentAction_ = -1;
    bool waitingForStartTime_ = false;
    NameString name_;
};
