#include "sequences/SequenceTrack.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceTrack, "SequenceTrack", ReflectionRoot)
{
    // Not in the class factory: tracks are read as parts of their sequence.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &SequenceTrack::name_));
    descriptor->AddProperty(MakePolyPointerArrayProperty("Actions", &SequenceTrack::actions_));
}

SequenceTrack::~SequenceTrack()
{
    for (SequenceAction* action : actions_)
        delete action;
}

void SequenceTrack::AddAction(SequenceAction* action)
{
    if (action)
        actions_.Add(action);
}

SequenceAction* SequenceTrack::TakeAction(int index)
{
    if (index < 0 || index >= actions_.Count())
        return nullptr;
    SequenceAction* action = actions_[index];
    actions_.RemoveAt(index);
    if (currentAction_ > index)
        --currentAction_;
    return action;
}

SequenceAction* SequenceTrack::GetCurrentAction() const
{
    return currentAction_ >= 0 && currentAction_ < actions_.Count() ? actions_[currentAction_] : nullptr;
}

int SequenceTrack::DropNullActions()
{
    int dropped = 0;
    for (int i = actions_.Count() - 1; i >= 0; --i) {
        if (!actions_[i]) {
            actions_.RemoveAt(i);
            ++dropped;
        }
    }
    return dropped;
}

namespace {

// One tick of the current action; true when it has finished.
bool TickFinishes(SequenceAction& action, Sequence* sequence, Time clockNow, bool skipping)
{
    const float duration = action.GetTime();
    // A Time of 0 or less has no span to measure progress over: the action is
    // as far as it gets (progress 1) from its first tick.
    if (skipping) {
        const int result = action.OnTick(sequence, duration, 1.0f, true);
        return result == SEQUENCEACTION_LASTS_ITS_TIME || result == SEQUENCEACTION_FINISHED;
    }
    const float seconds = float(double((clockNow - action.GetStartStamp()).ticks_) / Time::TicksPerSecond());
    float elapsed = seconds < duration ? seconds : duration;
    if (elapsed < 0.0f)
        elapsed = 0.0f;
    const float progress = duration > 0.0f ? elapsed / duration : 1.0f;
    const int result = action.OnTick(sequence, elapsed, progress, false);
    if (result == SEQUENCEACTION_FINISHED)
        return true;
    if (result != SEQUENCEACTION_LASTS_ITS_TIME)
        return false;
    return seconds >= duration;
}

// Whether a sequence that keeps start times lets the action begin now.
bool StartTimeReached(const SequenceAction& action, const Sequence* sequence, Time clockNow, bool skipping)
{
    if (skipping || !sequence->KeepsStartTimes() || action.GetMinimalStartTime() <= 0.0f)
        return true;
    const double run = double((clockNow - sequence->GetRunStart()).ticks_) / Time::TicksPerSecond();
    return run >= double(action.GetMinimalStartTime());
}

// The sequence has been told to stop (by an action of its own, or by an
// immediate stop-all run from inside this update).
bool Halted(const Sequence* sequence)
{
    return sequence->IsStopRequested() || !sequence->IsRunning();
}

}  // namespace

int SequenceTrack::Update(Time clockNow, Sequence* sequence, bool skipping)
{
    const int count = actions_.Count();
    if (currentAction_ >= count)
        return 0;
    while (!Halted(sequence)) {
        if (currentAction_ >= 0) {
            SequenceAction* action = actions_[currentAction_];
            if (waitingForStartTime_) {
                if (!StartTimeReached(*action, sequence, clockNow, skipping))
                    return 1;
                waitingForStartTime_ = false;
                action->SetStartStamp(clockNow);
                if (!action->IsDisabled())
                    action->OnBegin(sequence, skipping);
            }
            if (!action->IsDisabled() && !TickFinishes(*action, sequence, clockNow, skipping))
                return 1;
            if (!action->IsDisabled())
                action->OnEnd(sequence, skipping);
        }
        // Read after OnEnd, which may have moved the track.
        currentAction_ = currentAction_ < -1 ? 0 : currentAction_ + 1;
        if (currentAction_ < count) {
            SequenceAction* next = actions_[currentAction_];
            if (!StartTimeReached(*next, sequence, clockNow, skipping)) {
                waitingForStartTime_ = true;
                return 1;
            }
            next->SetStartStamp(clockNow);
            if (!next->IsDisabled())
                next->OnBegin(sequence, skipping);
        }
        if (currentAction_ >= count)
            break;
    }
    return 0;
}
