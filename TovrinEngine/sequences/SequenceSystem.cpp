/*
 * Keeps the scene's sequences in a list sorted by name and runs the started ones from a second
 * list that only borrows their pointers. A scene block or AddSequence fills the sorted list,
 * StartSequence adds to the running list, and Update walks that list until each sequence ends or a
 * stop-all empties it. While Update walks, a flag makes the calls that would replace or delete
 * sequences refuse. Stopping also undoes the counted gameplay pauses and can empty the global
 * semaphores. Anything that deletes sequences must empty the running list in the same call, or it
 * would keep dangling pointers.
 */
#include "sequences/SequenceSystem.h"

#include "sequences/SemaphoreList.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceTrack.h"

#include "core/base/GameConsole.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <algorithm>
#include <strings.h>

SequenceSystem gSequenceSystem;

// The sequences are the only reflected property, so a scene block fills nothing else. The running
// list and the semaphores are reset by OnBeforeDeserialize instead.
TOVRIN_CLASS_DESCRIPTOR(SequenceSystem, "SequenceSystem", ReflectionRoot)
{
    // Not in the class factory: the one instance lives in static storage.
    descriptor->AddProperty(MakeEmbeddedPointerArrayProperty("Sequences", &SequenceSystem::sequences_));
}

namespace {

// Sorting and insertion use this order, and FindSequence repeats the same strcasecmp comparison in
// its own lambda. Change both together, or the binary search misses names. Names that differ only
// in case count as equal.
bool NameLess(const Sequence* a, const Sequence* b)
{
    return strcasecmp(a->GetName().c_str(), b->GetName().c_str()) < 0;
}

}  // namespace

// The counter only stores the reference here, so handing out *this before construction has
// finished does no harm.
SequenceSystem::SequenceSystem() : pauseCounter_(*this)
{
}

SequenceSystem::~SequenceSystem()
{
    // The actions of running sequences are not aborted at exit: whatever
    // they would reach is gone by now.
    running_.Release();
    DeleteSequences();
}

void SequenceSystem::OnBeforeDeserialize(uint32_t)
{
    // These pointers refer to the sequences that the coming read replaces.
    running_.Release();
    globalSemaphores_.Release();
    countingSemaphores_.Release();
}

void SequenceSystem::OnAfterDeserialize(uint32_t)
{
    int dropped = 0;
    // Walks backwards so that RemoveAt shifts only entries already visited.
    for (int i = sequences_.Count() - 1; i >= 0; --i) {
        if (!sequences_[i]) {
            sequences_.RemoveAt(i);
            ++dropped;
        } else {
            dropped += sequences_[i]->DropNullEntries();
        }
    }
    if (dropped)
        gConsole.PrintWarningf(CHANNEL_DATA, "SequenceSystem: %d empty entries of the scene's sequences were dropped",
                               dropped);
    // FindSequence and AddSequence both rely on this order, and the comparison reads every entry's
    // name, so the null entries have to be gone first.
    SortSequences();
}

void SequenceSystem::SortSequences()
{
    // Stable, so sequences with equal names keep the order of the block and FindSequence returns
    // the first of them.
    std::stable_sort(sequences_.begin(), sequences_.end(), NameLess);
}

// Frees the owned sequences without ending or aborting them. Callers drop the running list
// themselves, before or after this call.
void SequenceSystem::DeleteSequences()
{
    for (Sequence* sequence : sequences_)
        delete sequence;
    sequences_.Release();
}

// --- set-up ------------------------------------------------------------------------------------

void SequenceSystem::SetEnabled(bool enabled)
{
    // Either value clears, not only a switch from off to on. The flag is stored first, so it
    // changes even when Clear refuses because an update is under way.
    enabled_ = enabled ? 1 : 0;
    if (clearOnEnable_)
        Clear();
}

bool SequenceSystem::ReadSceneSequences(const uint8_t* data, uint32_t size)
{
    // Reading would empty the running list and replace the sequences under the walk in Update.
    if (updating_) {
        gConsole.PrintErrorf(CHANNEL_DATA, "SequenceSystem: a sequence block cannot be read while the sequences run");
        return false;
    }
    BinaryReader reader(data, size);
    const bool read = DeserializeFromBuffer(reader, 0);
    // A block that reads well but leaves bytes over is refused like one that fails to read.
    if (read && reader.GetRemaining() == 0) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_DATA, "SequenceSystem: %d sequences read from the scene",
                        sequences_.Count());
        return true;
    }
    if (read)
        gConsole.PrintErrorf(CHANNEL_DATA, "SequenceSystem: the sequence block holds %u bytes after its properties",
                             reader.GetRemaining());
    // Nothing half-read stays: no sequence of a refused block can run.
    running_.Release();
    DeleteSequences();
    gConsole.PrintErrorf(CHANNEL_DATA,
                         "SequenceSystem: the scene's sequence block (%u bytes) is refused; no sequences are loaded",
                         size);
    return false;
}

bool SequenceSystem::AddSequence(Sequence* sequence)
{
    // Ownership passes in every case: after a false result the sequence is deleted and the caller
    // must not touch it.
    if (!sequence || updating_) {
        delete sequence;
        return false;
    }
    sequence->DropNullEntries();
    // upper_bound places the newcomer behind sequences of an equal name, so a lookup still finds
    // the one that was there before.
    Sequence** at = std::upper_bound(sequences_.begin(), sequences_.end(), sequence, NameLess);
    sequences_.Insert(int(at - sequences_.begin()), sequence);
    return true;
}

void SequenceSystem::Clear()
{
    if (updating_) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SequenceSystem: Clear is refused while the sequences run");
        return;
    }
    // Aborting comes before deleting because OnAbort runs on the live actions. An OnAbort may also
    // start a sequence again, which is why the running list is released once more after the
    // deletion.
    StopAllNow(true);
    DeleteSequences();
    running_.Release();
    globalSemaphores_.Release();
    countingSemaphores_.Release();
    deferredStopPending_ = 0;
    deferredClearGlobals_ = 0;
    deferredStartName_ = NameString();
}

// --- starting and stopping -----------------------------------------------------------------------

Sequence* SequenceSystem::StartSequence(const char* name, bool gameplayClock, bool reportMissing)
{
    if (!name || !*name)
        return nullptr;
    Sequence* sequence = FindSequence(name);
    if (!sequence) {
        if (reportMissing)
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Sequence %s cannot be found!", name);
        return nullptr;
    }
    if (sequence->IsDisabledInEditor()) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_SCRIPT, "Skipping sequence %s (disabled in editor).",
                        sequence->GetName().c_str());
        return nullptr;
    }
    // This check also keeps a sequence from standing in the running list twice.
    if (sequence->IsRunning()) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Sequence %s already started!", sequence->GetName().c_str());
        return nullptr;
    }
    running_.Add(sequence);
    sequence->BeginRun(gameplayClock);
    return sequence;
}

Sequence* SequenceSystem::FindSequence(const char* name) const
{
    if (!name)
        return nullptr;
    const Sequence* const* first = sequences_.begin();
    const Sequence* const* last = sequences_.end();
    // Finds the first sequence whose name is not below the text. That may be a different, later
    // name or the end of the list, hence the end test and the second comparison below.
    const Sequence* const* at = std::lower_bound(first, last, name, [](const Sequence* sequence, const char* text) {
        return strcasecmp(sequence->GetName().c_str(), text) < 0;
    });
    if (at == last || strcasecmp((*at)->GetName().c_str(), name) != 0)
        return nullptr;
    return const_cast<Sequence*>(*at);
}

void SequenceSystem::StopAllSequences(bool clearGlobals, bool deferred, const char* startAfterwards)
{
    // Only one request is kept: a later one before the next Update replaces both the clear flag
    // and the start name.
    if (deferred) {
        deferredStopPending_ = 1;
        deferredClearGlobals_ = clearGlobals ? 1 : 0;
        deferredStartName_ = startAfterwards;
        return;
    }
    StopAllNow(clearGlobals);
}

void SequenceSystem::StopAllNow(bool clearGlobals)
{
    // An OnAbort may start another sequence: it joins the new list.
    DynArray<Sequence*> stopped;
    stopped.Swap(running_);
    // Null entries turn up when the stop comes from inside Update, which nulls the sequences it
    // has finished.
    for (Sequence* sequence : stopped) {
        if (!sequence)
            continue;
        sequence->EndRun();
        sequence->AbortCurrentActions();
    }
    // Runs after the aborts, so pauses that an OnAbort undid through the counter are already off
    // the count and are not resumed twice.
    pauseCounter_.ResumeAll();
    if (clearGlobals) {
        globalSemaphores_.Release();
        countingSemaphores_.Release();
    }
}

// --- per logic step --------------------------------------------------------------------------------

Time SequenceSystem::GetClockTime(const Sequence& sequence) const
{
    return host_ ? host_->GetClockTime(sequence.UsesGameplayClock()) : Time(0);
}

void SequenceSystem::Update()
{
    if (!enabled_)
        return;
    // Handled before the host check, so a deferred stop works without clocks. The sequence named
    // to follow runs on the game timer and gets its first update in the next call.
    if (deferredStopPending_) {
        deferredStopPending_ = 0;
        StopAllNow(deferredClearGlobals_ != 0);
        const NameString name = deferredStartName_;
        deferredStartName_ = NameString();
        if (!name.IsEmpty())
            StartSequence(name.Get(), false, true);
        return;
    }
    if (!host_) {
        if (!running_.IsEmpty() && !reportedNoHost_)
            gConsole.PrintWarningf(CHANNEL_DATA, "SequenceSystem: no clock is installed; the running sequences wait");
        reportedNoHost_ = true;
        return;
    }
    updating_ = true;
    // The length is read again after every entry: a sequence started during
    // the walk runs its first actions in this update.
    for (int i = 0; i < running_.Count(); ++i) {
        Sequence* sequence = running_[i];
        if (!sequence || sequence->Update(GetClockTime(*sequence)))
            continue;
        // An immediate stop-all inside the update has ended it already.
        if (i >= running_.Count() || running_[i] != sequence)
            continue;
        sequence->EndRun();
        sequence->AbortCurrentActions();
        // Nulled rather than removed, so the indices of the walk stay valid.
        running_[i] = nullptr;
    }
    // Closes the gaps in place and keeps the start order: A, null, C becomes A, C with kept at 2.
    // kept never passes i, so no entry is overwritten before it is read.
    int kept = 0;
    for (int i = 0; i < running_.Count(); ++i)
        if (running_[i])
            running_[kept++] = running_[i];
    running_.Resize(kept);
    updating_ = false;
}

// --- skipping and saving ------------------------------------------------------------------------------

bool SequenceSystem::IsSkippable() const
{
    for (const Sequence* sequence : running_)
        if (sequence && sequence->CanBeSkipped())
            return true;
    return false;
}

bool SequenceSystem::Skip()
{
    bool marked = false;
    for (Sequence* sequence : running_) {
        if (sequence && sequence->CanBeSkipped()) {
            sequence->RequestSkip();
            marked = true;
        }
    }
    return marked;
}

bool SequenceSystem::CanSaveGame(bool logBlockers) const
{
    bool allowed = true;
    for (const Sequence* sequence : running_) {
        if (!sequence || sequence->CanSaveGame(logBlockers))
            continue;
        // Without logging the first refusal settles the answer; with logging the walk goes on so
        // that every blocking sequence reports.
        if (!logBlockers)
            return false;
        allowed = false;
    }
    return allowed;
}

void GameplayPauseCounter::Change(bool pause)
{
    SequenceHost* host = system_.GetHost();
    if (pause) {
        ++count_;
        if (host)
            host->PauseGameplayClocks(true);
        return;
    }
    // Tested before the decrement because the count is unsigned: going below 0 would wrap to
    // 4294967295, and ResumeAll would then loop that many times.
    if (count_ == 0) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "GameplayPauseCounter reached zero due to invalid script call!!!");
        return;
    }
    --count_;
    if (host)
        host->PauseGameplayClocks(false);
}

void GameplayPauseCounter::ResumeAll()
{
    SequenceHost* host = system_.GetHost();
    // One resume per counted pause, so a count of 3 gives three calls to the host. The count
    // reaches 0 even without a host.
    for (; count_ > 0; --count_)
        if (host)
            host->PauseGameplayClocks(false);
}

// --- global semaphores ------------------------------------------------------------------------------

int SequenceSystem::RaiseGlobalSemaphore(const NameString& name)
{
    return SemaphoreList::Raise(globalSemaphores_, name);
}

void SequenceSystem::ClearGlobalSemaphore(const NameString& name)
{
    SemaphoreList::Clear(globalSemaphores_, name);
}

bool SequenceSystem::IsGlobalSemaphoreRaised(const NameString& name) const
{
    return SemaphoreList::IsRaised(globalSemaphores_, name);
}

void SequenceSystem::IncreaseGlobalCountingSemaphore(const NameString& name, int32_t amount)
{
    for (CountingSemaphore& entry : countingSemaphores_) {
        if (entry.name == name) {
            // Signed overflow is undefined in C++, so the sum is taken unsigned: 2147483647 plus 1
            // becomes -2147483648. A negative amount lowers the value, and an entry that reaches 0
            // stays in the list.
            entry.value = int32_t(uint32_t(entry.value) + uint32_t(amount));  // wraps, never traps
            return;
        }
    }
    CountingSemaphore& entry = countingSemaphores_.AddDefault();
    entry.name = name;
    entry.value = amount;
}

int32_t SequenceSystem::GetGlobalCountingSemaphore(const NameString& name) const
{
    for (const CountingSemaphore& entry : countingSemaphores_)
        if (entry.name == name)
            return entry.value;
    return 0;
}
