#pragma once
// SequenceAction: one step of a track. An action has a duration (Time) and a
// few virtual operations that the track's runner calls as the action begins,
// runs, ends or is aborted (SequenceTrack.h has the runner's order). A plain
// SequenceAction does nothing and lasts its Time: it is a pause.
//
// Every action class follows one pattern (README.md shows a whole class):
//   - it derives from SequenceAction, SequenceActionConditionalSequence or
//     SequenceActionSemaphore and is named "SequenceAction" + what it does;
//   - its constructor sets its own defaults after the base's;
//   - its descriptor function declares the class under its name with its
//     base and its create function, then its properties in order;
//   - it is registered by one line of its module's registration table
//     (SequenceActionRegistration.h);
//   - it overrides only the operations it needs.
// An action object belongs to one track and is reused every time its
// sequence starts: an action with per-run state sets it again in OnBegin.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class InputStream;
class OutputStream;
class Sequence;

// What OnTick answers.
enum SequenceActionTickResult : int {
    SEQUENCEACTION_LASTS_ITS_TIME = 0,  // finishes once Time has elapsed (at once while skipping)
    SEQUENCEACTION_RUNNING = 1,         // any value but 0 and 2 keeps it running
    SEQUENCEACTION_FINISHED = 2,        // finished now
};

// "Editor flags": only this bit matters at run time.
constexpr uint32_t SEQUENCEACTION_EDITORFLAG_DISABLED = 2;

class SequenceAction : public RTTIPropertiesBase {
public:
    SequenceAction() = default;
    ~SequenceAction() override = default;
    SequenceAction(const SequenceAction&) = delete;
    SequenceAction& operator=(const SequenceAction&) = delete;

    TOVRIN_REFLECTED_CLASS(SequenceAction)
    // The name the class was registered (and created) under.
    virtual const char* GetClassName() const;

    // --- before a mission -------------------------------------------------------------
    // May start loading what the action will need, or add a name to the list
    // (speech and intro actions add theirs). The context is not read.
    virtual void Preload(int context, DynArray<NameString>& names);

    // --- checkpoints: the current action of each track -------------------------------
    // One f32: the seconds since the action began on the sequence's clock.
    virtual bool SaveState(OutputStream& stream, Time clockNow) const;
    // Reads that f32 back: start stamp = now - seconds, rounded to whole ticks. False
    // when the stream ends early or the value is not a finite number.
    virtual bool LoadState(InputStream& stream, Time clockNow);
    // One console line: six tabs, "%d.) Action: %s, skippable: %s".
    virtual void LogState(int severity, int channel, int index) const;

    // --- questions asked of a current action -----------------------------------------
    // False forbids checkpoint saves while the action is current.
    virtual bool CanSaveGame() const { return true; }
    // A running sequence can be skipped only while every current action agrees.
    virtual bool IsSkippable() const { return true; }

    // --- the runner's calls ---------------------------------------------------------------
    virtual void OnBegin(Sequence* /*sequence*/, bool /*skipping*/) {}
    virtual void OnEnd(Sequence* /*sequence*/, bool /*skipping*/) {}
    virtual void OnAbort(Sequence* /*sequence*/) {}
    // elapsed: seconds since the start stamp, capped at Time; progress:
    // elapsed / Time (1 for a Time of 0 or less, and while skipping).
    // Answers a SequenceActionTickResult.
    virtual int OnTick(Sequence* /*sequence*/, float /*elapsed*/, float /*progress*/, bool /*skipping*/)
    {
        return SEQUENCEACTION_LASTS_ITS_TIME;
    }
    // Conditional actions only: 1 means yes, anything else no.
    virtual int EvaluateCondition() { return 0; }

    // --- fields -------------------------------------------------------------------------------
    float GetTime() const { return time_; }
    void SetTime(float seconds) { time_ = seconds; }
    Time GetStartStamp() const { return startStamp_; }
    void SetStartStamp(Time stamp) { startStamp_ = stamp; }
    uint32_t GetEditorFlags() const { return editorFlags_; }
    void SetEditorFlags(uint32_t flags) { editorFlags_ = flags; }
    bool IsDisabled() const { return (editorFlags_ & SEQUENCEACTION_EDITORFLAG_DISABLED) != 0; }
    float GetMinimalStartTime() const { return minimalStartTime_; }
    void SetMinimalStartTime(float seconds) { minimalStartTime_ = seconds; }
    const NameString& GetDesignerComment() const { return designerComment_; }

private:
    Time startStamp_;
    float time_ = 0.0f;
    float minimalStartTime_ = 0.0f;  // for tools: where the action starts in its track
    float editorHelperTime_ = 0.0f;
    NameString designerComment_;
    uint32_t editorFlags_ = 0;
};
