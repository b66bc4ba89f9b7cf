#include "sequences/Sequence.h"

#include "sequences/SemaphoreList.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceSystem.h"
#include "sequences/SequenceTrack.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(Sequence, "Sequence", ReflectionRoot)
{
    // Not in the class factory: sequences are read as parts of the system.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &Sequence::name_));
    descriptor->AddProperty(MakeEmbeddedPointerArrayProperty("Tracks", &Sequence::tracks_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Skippable", &Sequence::skippable_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("EditorPath", &Sequence::editorPath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UnusedEditorFlag", &Sequence::unusedEditorFlag_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AfterSkip", &Sequence::afterSkip_));
}

Sequence::~Sequence()
{
    for (SequenceTrack* track : tracks_)
        delete track;
}

void Sequence::AddTrack(SequenceTrack* track)
{
    if (track)
        tracks_.Add(track);
}

void Sequence::InsertTrack(int index, SequenceTrack* track)
{
    if (!track)
        return;
    index = index < 0 ? 0 : index > tracks_.Count() ? tracks_.Count() : index;
    tracks_.Insert(index, track);
}

int Sequence::DropNullEntries()
{
    int dropped = 0;
    for (int i = tracks_.Count() - 1; i >= 0; --i) {
        if (!tracks_[i]) {
            tracks_.RemoveAt(i);
            ++dropped;
        }
    }
    for (SequenceTrack* track : tracks_)
        dropped += track->DropNullActions();
    return dropped;
}

// --- running -----------------------------------------------------------------------------------

void Sequence::BeginRun(bool gameplayClock)
{
    running_ = 1;
    localSemaphores_.Release();
    gameplayClock_ = gameplayClock ? 1 : 0;
    skippableNow_ = skippable_ ? 1 : 0;
    runStartKnown_ = false;
    runStart_ = Time(0);
    for (SequenceTrack* track : tracks_)
        track->Rewind();
}

void Sequence::EndRun()
{
    running_ = 0;
    stopRequest_ = 0;
    skipRequest_ = 0;
}

void Sequence::AbortCurrentActions()
{
    for (SequenceTrack* track : tracks_) {
        SequenceAction* action = track->GetCurrentAction();
        if (action && !action->IsDisabled() && !track->IsWaitingForStartTime())
            action->OnAbort(this);
    }
}

int Sequence::Update(Time clockNow)
{
    if (stopRequest_)
        return 0;
    if (!runStartKnown_) {
        runStartKnown_ = true;
        runStart_ = clockNow;
    }
    const bool skipping = skipRequest_ != 0;
    int busy = 0;
    for (SequenceTrack* track : tracks_)
        if (track->Update(clockNow, this, skipping))
            busy = 1;
    if (skipping && !afterSkip_.IsEmpty()) {
        Sequence* next = gSequenceSystem.StartSequence(afterSkip_.Get(), false, true);
        // Nothing of it has begun yet, so only its skippable-now flag decides.
        if (next && next->CanBeSkipped())
            next->RequestSkip();
    }
    skipRequest_ = 0;
    return busy;
}

bool Sequence::CanBeSkipped() const
{
    if (!skippableNow_)
        return false;
    for (const SequenceTrack* track : tracks_) {
        const SequenceAction* action = track->GetCurrentAction();
        if (action && !action->IsSkippable())
            return false;
    }
    return true;
}

bool Sequence::CanSaveGame(bool logBlockers) const
{
    bool allowed = true;
    for (const SequenceTrack* track : tracks_) {
        const SequenceAction* action = track->GetCurrentAction();
        if (!action || action->CanSaveGame())
            continue;
        if (!logBlockers)
            return false;
        action->LogState(3, 4, track->GetCurrentActionIndex());
        allowed = false;
    }
    return allowed;
}

// --- local semaphores --------------------------------------------------------------------------

int Sequence::RaiseSemaphore(const NameString& name)
{
    return SemaphoreList::Raise(localSemaphores_, name);
}

void Sequence::ClearSemaphore(const NameString& name)
{
    SemaphoreList::Clear(localSemaphores_, name);
}

bool Sequence::IsSemaphoreRaised(const NameString& name) const
{
    return SemaphoreList::IsRaised(localSemaphores_, name);
}
