// The sequence system's checkpoint state, its state dump and the queries of
// scripts and tools (layout and rules in SequenceSystem.h).

#include "sequences/SequenceSystem.h"

#include "sequences/Sequence.h"
#include "sequences/SequenceAction.h"
#include "sequences/SequenceTrack.h"

#include "core/base/GameConsole.h"
#include "core/files/Stream.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// --- checkpoint streams ---------------------------------------------------------------------------

template <class T>
bool WriteValue(OutputStream& stream, const T& value)
{
    // Writes the value's bytes as they lie in memory, so the type of the argument fixes the width
    // in the checkpoint. Callers therefore cast to fixed-width types, as with
    // uint32_t(names.Count()).
    return stream.Write(&value, sizeof(value));
}

// Must be called with the same type that WriteValue was given at that place, since the stream
// carries no type information.
template <class T>
bool ReadValue(InputStream& stream, T& value)
{
    return stream.Read(&value, sizeof(value));
}

// A name takes 4 bytes of length and then its characters without a terminator: "door" takes 8
// bytes, the empty name 4. Names over the limit are refused here because CheckpointReader::Name
// would refuse them on loading.
bool WriteName(OutputStream& stream, const NameString& name)
{
    const uint32_t length = name.Length();
    if (length > SequenceSystem::kMaxCheckpointNameBytes) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "SequenceSystem: the name %.40s... (%u bytes) is too long for a checkpoint", name.c_str(),
                             length);
        return false;
    }
    return WriteValue(stream, length) && (length == 0 || stream.Write(name.Get(), length));
}

bool WriteNames(OutputStream& stream, const DynArray<NameString>& names)
{
    if (!WriteValue(stream, uint32_t(names.Count())))
        return false;
    for (const NameString& name : names)
        if (!WriteName(stream, name))
            return false;
    return true;
}

// Reads a checkpoint; the first fault names what did not fit.
class CheckpointReader {
public:
    // Every reading method logs its own fault through Fail and returns false, so callers just pass
    // the false on. The stream is borrowed and must outlive the reader.
    explicit CheckpointReader(InputStream& stream) : stream_(stream) {}

    template <class T>
    bool Value(T& value, const char* what)
    {
        // Fail returns false, so a short read both logs and makes the whole expression false.
        return ReadValue(stream_, value) || Fail("%s is cut", what);
    }
    bool Name(NameString& name)
    {
        uint32_t length = 0;
        if (!Value(length, "a name's length"))
            return false;
        // Has to come before the read: the buffer below holds 2047 characters and one spare byte,
        // and the length comes straight from the stream.
        if (length > SequenceSystem::kMaxCheckpointNameBytes)
            return Fail("a name of %u bytes is longer than %u", length, SequenceSystem::kMaxCheckpointNameBytes);
        char text[SequenceSystem::kMaxCheckpointNameBytes + 1];
        if (length > stream_.GetRemaining() || !stream_.Read(text, length))
            return Fail("a name of %u bytes is cut", length);
        // The text is not terminated, so the length goes with it.
        name.Set(text, length);
        return true;
    }
    // A count of entries that take at least minimumBytes each.
    bool Count(uint32_t& count, uint32_t minimumBytes, const char* what)
    {
        if (!Value(count, what))
            return false;
        // Bounds the count before a caller sizes an array by it, so a damaged count cannot ask for
        // a huge allocation. The product is taken in 64 bits because 1073741824 entries of 4 bytes
        // would wrap to 0 in 32.
        if (uint64_t(count) * minimumBytes > stream_.GetRemaining())
            return Fail("%s %u is more than the checkpoint holds", what, count);
        return true;
    }
    bool Names(DynArray<NameString>& names, const char* what)
    {
        uint32_t count = 0;
        // 4 bytes is the least a name can take, its length field alone.
        if (!Count(count, 4, what))
            return false;
        names.Resize(int(count));
        for (NameString& name : names)
            if (!Name(name))
                return false;
        return true;
    }
    // The format attribute counts the hidden this as argument 1, so the format string is 2 and the
    // first value is 3. It always returns false, which lets callers write return Fail(...).
    // Messages longer than 255 characters are cut.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char problem[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(problem, sizeof(problem), format, arguments);
        va_end(arguments);
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SequenceSystem: the checkpoint is refused: %s", problem);
        return false;
    }
    // Lets an action's LoadState read on from the place the reader has reached.
    InputStream& Stream() { return stream_; }

private:
    InputStream& stream_;
};

// One running sequence as read, held back until the whole checkpoint has proved good. The sequence
// pointer is borrowed from the sorted list and stays null until the entry is read, which the
// duplicate check in LoadState depends on. positions holds one entry per track, from -1 up to and
// including the track's action count.
struct RestoredSequence {
    Sequence* sequence = nullptr;
    bool gameplayClock = false;
    DynArray<NameString> semaphores;
    DynArray<int32_t> positions;
};

// Holds a counting semaphore as read, so that the live list stays untouched until nothing can fail
// any more.
struct RestoredCounter {
    NameString name;
    int32_t value = 0;
};

}  // namespace

// On false the stream may already hold part of a checkpoint, as values are written while the lists
// are walked. The order of writes here must stay in step with the reads in LoadState.
bool SequenceSystem::SaveState(OutputStream& stream) const
{
    // The count precedes the entries, so the non-null ones are counted first, with the same test
    // that skips entries in the loop below.
    uint32_t running = 0;
    for (const Sequence* sequence : running_)
        running += sequence ? 1 : 0;
    if (!WriteValue(stream, running))
        return false;
    for (const Sequence* sequence : running_) {
        if (!sequence)
            continue;
        // The position in the sorted list stands for the sequence, so a checkpoint fits only when
        // the same sequences are loaded in the same order.
        const int index = sequences_.Find(const_cast<Sequence*>(sequence));
        const int32_t runningFlag = sequence->IsRunning() ? 1 : 0;
        const uint8_t gameplayClock = sequence->UsesGameplayClock() ? 1 : 0;
        if (!WriteValue(stream, uint32_t(index)) || !WriteValue(stream, runningFlag) ||
            !WriteValue(stream, gameplayClock) || !WriteNames(stream, sequence->GetRaisedSemaphores()))
            return false;
        const Time now = GetClockTime(*sequence);
        // The number of tracks is not written; LoadState takes it from the loaded sequence.
        for (int t = 0; t < sequence->GetTrackCount(); ++t) {
            const SequenceTrack* track = sequence->GetTrack(t);
            if (!WriteValue(stream, int32_t(track->GetCurrentActionIndex())))
                return false;
            // A track without a current action writes its index alone. LoadState decides by the
            // range of the index whether action data follows, so the two tests must agree.
            if (const SequenceAction* action = track->GetCurrentAction(); action && !action->SaveState(stream, now))
                return false;
        }
    }
    if (!WriteNames(stream, globalSemaphores_) || !WriteValue(stream, uint32_t(countingSemaphores_.Count())))
        return false;
    for (const CountingSemaphore& entry : countingSemaphores_)
        if (!WriteName(stream, entry.name) || !WriteValue(stream, entry.value))
            return false;
    return true;
}

bool SequenceSystem::LoadState(InputStream& stream)
{
    // Restoring stops everything and refills the running list, which the walk in Update is still
    // using.
    if (updating_) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "SequenceSystem: a checkpoint cannot be restored while the sequences run");
        return false;
    }
    // Comes before any reading, so even a refused checkpoint has ended the sequences that ran and
    // emptied the semaphores. The restored semaphores are later added to those emptied lists.
    StopAllNow(true);
    CheckpointReader in(stream);

    // Everything is read and checked first; only a whole checkpoint applies.
    // (An action's LoadState sets that action's own state right away, which
    // is harmless while its sequence is not running: its next run begins it
    // afresh.)
    uint32_t count = 0;
    // Each entry holds at least its index, running flag, clock flag and semaphore count.
    if (!in.Count(count, 13, "the running sequence count"))
        return false;
    DynArray<RestoredSequence> restored;
    restored.Resize(int(count));
    for (RestoredSequence& entry : restored) {
        uint32_t index = 0;
        int32_t runningFlag = 0;
        uint8_t gameplayClock = 0;
        if (!in.Value(index, "a sequence index") || !in.Value(runningFlag, "a running flag") ||
            !in.Value(gameplayClock, "a clock flag"))
            return false;
        // Compared unsigned before the cast to int below, so a huge index cannot turn into a
        // negative one.
        if (index >= uint32_t(sequences_.Count()))
            return in.Fail("sequence index %u is not below the %d loaded sequences", index, sequences_.Count());
        entry.sequence = sequences_[int(index)];
        // Runs over the whole array; entries not read yet hold null and cannot match. Without this
        // check one sequence would enter the running list twice.
        for (const RestoredSequence& other : restored)
            if (&other != &entry && other.sequence == entry.sequence)
                return in.Fail("sequence %s is listed twice", entry.sequence->GetName().c_str());
        // Of the two values SaveState can write, only 1 is accepted.
        if (runningFlag != 1)
            return in.Fail("sequence %s is listed as running with the flag %d", entry.sequence->GetName().c_str(),
                           runningFlag);
        entry.gameplayClock = gameplayClock != 0;
        if (!in.Names(entry.semaphores, "the local semaphore count"))
            return false;
        // Uses the clock flag just read instead of GetClockTime, because the sequence has not
        // begun its restored run and cannot yet tell which clock it will use.
        const Time now = host_ ? host_->GetClockTime(entry.gameplayClock) : Time(0);
        entry.positions.Resize(entry.sequence->GetTrackCount());
        for (int t = 0; t < entry.sequence->GetTrackCount(); ++t) {
            SequenceTrack* track = entry.sequence->GetTrack(t);
            int32_t position = 0;
            if (!in.Value(position, "a track position"))
                return false;
            // With 3 actions the positions -1 to 3 are accepted. Only 0, 1 and 2 name an action
            // and are followed by its data; -1 and 3 stand alone.
            if (position < -1 || position > track->GetActionCount())
                return in.Fail("track %d of %s is at %d of %d actions", t, entry.sequence->GetName().c_str(), position,
                               track->GetActionCount());
            entry.positions[t] = position;
            // The action reads from the shared stream and must take exactly the bytes its
            // SaveState wrote, or every later value is read from the wrong place.
            if (position >= 0 && position < track->GetActionCount() &&
                !track->GetAction(position)->LoadState(in.Stream(), now))
                return in.Fail("the state of action %d of track %d of %s does not read", position, t,
                               entry.sequence->GetName().c_str());
        }
    }
    DynArray<NameString> globals;
    uint32_t counterCount = 0;
    // 8 bytes is the least a counter can take: 4 for the length of its name and 4 for its value.
    if (!in.Names(globals, "the global semaphore count") || !in.Count(counterCount, 8, "the counting semaphore count"))
        return false;
    DynArray<RestoredCounter> counters;
    counters.Resize(int(counterCount));
    for (RestoredCounter& counter : counters) {
        if (!in.Name(counter.name) || !in.Value(counter.value, "a counting semaphore's value"))
            return false;
        // Counters not read yet still have empty names, so an empty name would match them; that is
        // why empty names are left out of the check.
        for (const RestoredCounter& other : counters)
            if (&other != &counter && other.name == counter.name && !counter.name.IsEmpty())
                return in.Fail("the counting semaphore %s is listed twice", counter.name.c_str());
    }

    // Nothing from here on can refuse the checkpoint. Entries join in stream order, which is the
    // order SaveState found them running in, so Update goes on walking them in that order.
    for (RestoredSequence& entry : restored) {
        Sequence* sequence = entry.sequence;
        running_.Add(sequence);
        // The run has to begin before the saved semaphores and track positions are set, so that
        // they replace the state of a fresh start.
        sequence->BeginRun(entry.gameplayClock);
        sequence->SetRaisedSemaphores(std::move(entry.semaphores));
        for (int t = 0; t < sequence->GetTrackCount(); ++t)
            sequence->GetTrack(t)->SetCurrentActionIndex(entry.positions[t]);
    }
    for (const NameString& name : globals)
        globalSemaphores_.Add(name);
    for (const RestoredCounter& counter : counters) {
        // The list was emptied by StopAllNow and the names were checked for repeats, so entries
        // are added without looking for an existing one.
        CountingSemaphore& entry = countingSemaphores_.AddDefault();
        entry.name = counter.name;
        entry.value = counter.value;
    }
    return true;
}

// Shows the running sequences and the raised global semaphores; the counting semaphores are not
// part of the dump. It can be called during an update, so null entries are skipped.
void SequenceSystem::Log(int severity, int channel) const
{
    gConsole.Printf(severity, channel, "//===== Active Sequences Begin ======//");
    for (const Sequence* sequence : running_) {
        if (!sequence)
            continue;
        const char* name = sequence->GetName().c_str();
        gConsole.Printf(severity, channel, "\t\t//===== Sequence: %s Begin", name);
        gConsole.Printf(severity, channel, "\t\t\t//===== Active Semaphores Begin");
        for (const NameString& semaphore : sequence->GetRaisedSemaphores())
            gConsole.Printf(severity, channel, "\t\t\tSemaphore: %s", semaphore.c_str());
        gConsole.Printf(severity, channel, "\t\t\t//===== Active Semaphores End");
        for (int t = 0; t < sequence->GetTrackCount(); ++t) {
            const SequenceTrack* track = sequence->GetTrack(t);
            gConsole.Printf(severity, channel, "\t\t\t\t//===== Track Begin");
            gConsole.Printf(severity, channel, "\t\t\t\t\t\tActiveSequenceIndex: %d", track->GetCurrentActionIndex());
            // Logs every action of the track, not just the current one; the index printed above
            // tells which one is current.
            for (int a = 0; a < track->GetActionCount(); ++a)
                track->GetAction(a)->LogState(severity, channel, a);
            gConsole.Printf(severity, channel, "\t\t\t\t//===== Track End");
        }
        gConsole.Printf(severity, channel, "\t\t//===== Sequence: %s End", name);
    }
    gConsole.Printf(severity, channel, "//===== Active Sequences End ======//");
    gConsole.Printf(severity, channel, "//===== Raised Global Semaphores Begin ======//");
    for (const NameString& semaphore : globalSemaphores_)
        gConsole.Printf(severity, channel, "Semaphore: %s", semaphore.c_str());
    gConsole.Printf(severity, channel, "//===== Raised Global Semaphores End ======//");
    gConsole.Printf(severity, channel, "//=====================================//");
}

// --- queries ---------------------------------------------------------------------------------------------

namespace {

// Property p of an action: its own class's first, then each base's, up to
// and including SequenceAction's.
const PropertyDescriptor* ActionProperty(const SequenceAction* action, int p, int* count = nullptr)
{
    // seen is the number of properties in the classes already passed. If an action's own class has
    // 2 and SequenceAction follows with 5, then p = 3 misses the first class and gives own[1] of
    // SequenceAction. A null action makes the loop empty and the answer null.
    int seen = 0;
    const ClassDescriptor* root = SequenceAction::GetStaticClassDescriptor();
    for (const ClassDescriptor* c = action ? action->GetClassDescriptor() : nullptr; c; c = c->GetBaseClass()) {
        const DynArray<PropertyDescriptor*>& own = c->GetOwnProperties();
        if (p >= seen && p < seen + own.Count())
            return own[p - seen];
        seen += own.Count();
        // Leaves after SequenceAction has been counted, so properties of classes above it are not
        // shown.
        if (c == root)
            break;
    }
    // Reached only when p matched nothing; a hit returns earlier and leaves count unset.
    if (count)
        *count = seen;
    return nullptr;
}

template <class Kind>
const ScalarProperty<Kind>* AsScalar(const PropertyDescriptor* property)
{
    // The kind id must match before the cast is tried, and the cast then confirms the concrete
    // property class, so a property of another class with the same id gives null instead of a
    // wrong read.
    return property && property->GetType() == Kind::kType ? dynamic_cast<const ScalarProperty<Kind>*>(property)
                                                          : nullptr;
}

}  // namespace

Sequence* SequenceSystem::GetSequence(int s) const
{
    return s >= 0 && s < sequences_.Count() ? sequences_[s] : nullptr;
}

// Any index out of range gives null, and ActionProperty accepts a null action, so the parameter
// queries below need no range checks of their own.
SequenceAction* SequenceSystem::ActionAt(int s, int t, int a) const
{
    const Sequence* sequence = GetSequence(s);
    if (!sequence || t < 0 || t >= sequence->GetTrackCount())
        return nullptr;
    const SequenceTrack* track = sequence->GetTrack(t);
    return a >= 0 && a < track->GetActionCount() ? track->GetAction(a) : nullptr;
}

int SequenceSystem::GetSequenceIndex(const char* name) const
{
    if (!name)
        return -1;
    // Goes through the list one by one because it is sorted ignoring case, while this match is
    // exact: "Intro" does not find "intro". The index shifts when a sequence is added before it.
    for (int s = 0; s < sequences_.Count(); ++s)
        if (std::strcmp(sequences_[s]->GetName().c_str(), name) == 0)
            return s;
    return -1;
}

const char* SequenceSystem::GetSequenceName(int s) const
{
    const Sequence* sequence = GetSequence(s);
    return sequence ? sequence->GetName().Get() : nullptr;
}

int SequenceSystem::GetTracksCount(int s) const
{
    const Sequence* sequence = GetSequence(s);
    return sequence ? sequence->GetTrackCount() : -1;
}

const char* SequenceSystem::GetTrackName(int s, int t) const
{
    const Sequence* sequence = GetSequence(s);
    if (!sequence || t < 0 || t >= sequence->GetTrackCount())
        return nullptr;
    return sequence->GetTrack(t)->GetName().Get();
}

// Tells a bad index (-1) from an empty track (0).
int SequenceSystem::GetActionsCount(int s, int t) const
{
    const Sequence* sequence = GetSequence(s);
    if (!sequence || t < 0 || t >= sequence->GetTrackCount())
        return -1;
    return sequence->GetTrack(t)->GetActionCount();
}

const char* SequenceSystem::GetActionName(int s, int t, int a) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    return action ? action->GetClassName() : nullptr;
}

int SequenceSystem::GetParamCount(int s, int t, int a) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    if (!action)
        return -1;
    int count = 0;
    // No property has index -1, so the walk covers the whole class chain and fills in the count.
    ActionProperty(action, -1, &count);
    return count;
}

const char* SequenceSystem::GetParamName(int s, int t, int a, int p) const
{
    const PropertyDescriptor* property = ActionProperty(ActionAt(s, t, a), p);
    return property ? property->GetName() : nullptr;
}

int SequenceSystem::GetParamType(int s, int t, int a, int p) const
{
    const PropertyDescriptor* property = ActionProperty(ActionAt(s, t, a), p);
    return property ? int(property->GetType()) : -1;
}

bool SequenceSystem::GetBoolParamValue(int s, int t, int a, int p) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    const auto* property = AsScalar<PropertyKinds::Byte<PROPERTY_BOOL, bool>>(ActionProperty(action, p));
    // A null action yields a null property, so GetValue is never reached without an object. False
    // can be the stored value or a failed query; GetParamType tells the two apart.
    return property && property->GetValue(ToReflectedObject(action));
}

int SequenceSystem::GetIntParamValue(int s, int t, int a, int p) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    const PropertyDescriptor* property = ActionProperty(action, p);
    if (const auto* value = AsScalar<PropertyKinds::Number<PROPERTY_INT, int32_t>>(property))
        return value->GetValue(ToReflectedObject(action));
    // Unsigned properties are answered through the same call. Values above 2147483647 do not fit
    // an int, and 4294967295 comes back as -1, the same as a failed query.
    if (const auto* value = AsScalar<PropertyKinds::Number<PROPERTY_UNSIGNED, uint32_t>>(property))
        return int(value->GetValue(ToReflectedObject(action)));
    return -1;
}

float SequenceSystem::GetFloatParamValue(int s, int t, int a, int p) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    const auto* property = AsScalar<PropertyKinds::Number<PROPERTY_FLOAT, float>>(ActionProperty(action, p));
    // -1 may also be the stored value, so check GetParamType first where the difference matters.
    return property ? property->GetValue(ToReflectedObject(action)) : -1.0f;
}

const char* SequenceSystem::GetStringParamValue(int s, int t, int a, int p) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    const PropertyDescriptor* property = ActionProperty(action, p);
    // Name strings and plain strings are separate kinds, each read through its own property class,
    // so both are tried in turn.
    if (const auto* name = AsScalar<PropertyKinds::Name>(property))
        return name->GetValue(ToReflectedObject(action));
    // The string parameters of script-defined actions.
    if (const auto* text = AsScalar<PropertyKinds::String>(property))
        return text->GetValue(ToReflectedObject(action));
    return nullptr;
}

bool SequenceSystem::IsSequenceDisabled(int s) const
{
    const Sequence* sequence = GetSequence(s);
    // An index out of range answers false, the same as an enabled sequence; GetSequenceName can
    // tell whether the index exists.
    return sequence && sequence->IsDisabledInEditor();
}

bool SequenceSystem::IsActionDisabled(int s, int t, int a) const
{
    const SequenceAction* action = ActionAt(s, t, a);
    return action && action->IsDisabled();
}
