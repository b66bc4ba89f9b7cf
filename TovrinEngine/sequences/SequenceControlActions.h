#pragma once
// The engine's own actions: a conditional step that starts one of two
// sequences, steps that start and stop sequences, and semaphores with which
// tracks and sequences wait for each other.
//
//   local semaphores     belong to one run of a sequence; its tracks meet on them
//   global semaphores    belong to the sequence system; sequences meet on them
//   counting semaphores  global {name, value}; only stop-all with clear-globals,
//                        a checkpoint restore or a new scene lowers them
//
// A wait ends in the update in which its condition holds; the runner begins
// the next action in the same update, so a raise and the matching wait in
// another track of one sequence meet within one update when the raising
// track comes first, and at the next update otherwise.
//
// Starting a sequence (conditional and start actions) asks the game first
// (GameDelegate::StartSequence through the SequenceHost); when the game
// starts nothing, the action starts it on the sequence system itself.
//
// Application thread only.

#include "sequences/SequenceAction.h"

// Starts "IfYes" when EvaluateCondition answers 1, else "IfNo" (an empty
// name starts nothing); then lasts its Time. Derived classes supply only
// EvaluateCondition; this one always says yes.
class SequenceActionConditionalSequence : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionConditionalSequence)
    int EvaluateCondition() override { return 1; }
    void OnBegin(Sequence* sequence, bool skipping) override;

protected:
    NameString ifYes_;
    NameString ifNo_;
    bool gameplayTime_ = false;
};

// Starts "Sequence" on the game clock, or the gameplay clock with "GameplayTime".
class SequenceActionStartSequence : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStartSequence)
    void OnBegin(Sequence* sequence, bool skipping) override;

private:
    bool gameplayTime_ = false;
    NameString sequence_;
};

// Asks "Sequence" (found ignoring case) to end at its next update when it
// runs. Stopping its own sequence ends its track here.
class SequenceActionStopSequence : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionStopSequence)
    void OnBegin(Sequence* sequence, bool skipping) override;

private:
    NameString sequence_;
};

// The base of the semaphore actions: the name "Semaphore". Creatable; on its
// own it does nothing (a pause).
class SequenceActionSemaphore : public SequenceAction {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionSemaphore)
    const NameString& GetSemaphore() const { return semaphore_; }

protected:
    NameString semaphore_;
};

class SequenceActionRaiseSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRaiseSemaphore)
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionClearSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionClearSemaphore)
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Waits until "Semaphore" is raised in its sequence; "Skippable" lets a skip
// pass it (and makes it skippable).
class SequenceActionWaitForSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitForSemaphore)
    bool IsSkippable() const override { return skippable_; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

private:
    bool skippable_ = false;
};

class SequenceActionRaiseGlobalSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionRaiseGlobalSemaphore)
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionClearGlobalSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionClearGlobalSemaphore)
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// As SequenceActionWaitForSemaphore, on the global list.
class SequenceActionWaitForGlobalSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitForGlobalSemaphore)
    bool IsSkippable() const override { return skippable_; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

private:
    bool skippable_ = false;
};

// Adds "Value" to the counting semaphore "Semaphore".
class SequenceActionIncreaseGlobalCountingSemaphore : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionIncreaseGlobalCountingSemaphore)
    void OnBegin(Sequence* sequence, bool skipping) override;

private:
    int32_t value_ = 1;
};

// Waits until the counting semaphore "Semaphore" has reached "Value".
class SequenceActionWaitForGlobalCountingSemaphoreToReach : public SequenceActionSemaphore {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionWaitForGlobalCountingSemaphoreToReach)
    bool IsSkippable() const override { return skippable_; }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

private:
    bool skippable_ = false;
    int32_t value_ = 1;
};

// Starts "IfYes" when the global semaphore "Semaphore" is raised as the
// action begins, else "IfNo".
class SequenceActionCheckGlobalSemaphore : public SequenceActionConditionalSequence {
public:
    TOVRIN_REFLECTED_CLASS(SequenceActionCheckGlobalSemaphore)
    int EvaluateCondition() override;

private:
    NameString semaphore_;
};
