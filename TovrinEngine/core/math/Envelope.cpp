/*
 * Keeps a timeline of keys and named loops and works out where on it a playback cursor stands.
 * AdvanceCursor adds time, wraps it inside the lowest loop not yet exited and moves keyIndex to
 * the segment's first key; Locate then turns the cursor into an end key, a segment with a
 * parameter, or the constant value. Playback state lives in the EnvelopeCursor, so the playback
 * methods are const and several cursors can run on one envelope. Key times must ascend, since both
 * key searches rely on it. Loaded data passes ValidateLoaded, which empties an inconsistent
 * envelope.
 */
#include "core/math/Envelope.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Seconds to key time units, truncated; negative times are 0 and times beyond
// the u32 range stay at its end.
uint32_t ToKeyTime(float seconds)
{
    const float units = seconds * ENVELOPE_TIME_UNITS_PER_SECOND;
    // Written as a negation so that NaN also ends here; converting it to an integer would be
    // undefined.
    if (!(units > 0.0f))
        return 0;
    if (units >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(units);
}

float ToSeconds(uint32_t keyTime)
{
    return float(keyTime) / ENVELOPE_TIME_UNITS_PER_SECOND;
}

void SkipExitedLoops(EnvelopeCursor& cursor)
{
    // Moves only upwards: with loops 0 and 1 marked, 0 becomes 2. The bound is tested first, so no
    // shift is made for NO_ACTIVE_LOOP.
    while (cursor.firstActiveLoop < EnvelopeCursor::NO_ACTIVE_LOOP &&
           (cursor.exitedLoops & (1u << cursor.firstActiveLoop)))
        ++cursor.firstActiveLoop;
}

}  // namespace

// --- reflection ------------------------------------------------------------------

namespace {

const char* const kInterpolationNames[] = {"None", "Linear", "CubicBezier", nullptr};

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(EnvelopeLoop, "EnvelopeLoop", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Start", &EnvelopeLoop::Start));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("End", &EnvelopeLoop::End));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &EnvelopeLoop::Name));
}

TOVRIN_CLASS_DESCRIPTOR(Envelope, "Envelope", ReflectionRoot)
{
    descriptor->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Interpolation type", &Envelope::interpolation_, kInterpolationNames));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Envelope enabled", &Envelope::enabled_));
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED>("KeyTimes", &Envelope::keyTimes_));
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED_CHAR>("KeyFlags", &Envelope::keyFlags_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Loops", &Envelope::loops_));
}

// The typed envelopes have no creator: they live inside their owners.
TOVRIN_CLASS_DESCRIPTOR(TEnvelopeVector, "TEnvelopeVector", Envelope)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Constant value", &TEnvelopeVector::constant_));
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_VECTOR>("Keys", &TEnvelopeVector::keys_));
}

TOVRIN_CLASS_DESCRIPTOR(TEnvelopeHDRColor, "TEnvelopeHDRColor", Envelope)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_COLOR>("Constant value", &TEnvelopeHDRColor::constant_));
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_COLOR>("Keys", &TEnvelopeHDRColor::keys_));
}

void Envelope::OnAfterDeserialize(uint32_t flags)
{
    // The result can be ignored: on failure ValidateLoaded has already emptied the envelope.
    RTTIPropertiesBase::OnAfterDeserialize(flags);
    ValidateLoaded();
}

// --- envelope -----------------------------------------------------------------------

void Envelope::CopyFrom(const Envelope& other)
{
    if (&other == this)
        return;
    interpolation_ = other.interpolation_;
    combineMode_ = other.combineMode_;
    enabled_ = other.enabled_;
    keyTimes_ = other.keyTimes_;
    keyFlags_ = other.keyFlags_;
    loops_ = other.loops_;
}

// The order of adding fixes a loop's index, and with it both its exit bit and its turn in
// playback. The range is stored unchecked.
void Envelope::AddLoop(uint32_t start, uint32_t end, const NameString& name)
{
    EnvelopeLoop& loop = loops_.AddDefault();
    loop.Start = start;
    loop.End = end;
    loop.Name = name;
}

const char* Envelope::FindInconsistency(int keyCount) const
{
    // The answer points into this buffer, so the next failing call on the same thread overwrites
    // it.
    static thread_local char reason[160];
    const int timeCount = keyTimes_.Count();
    if (keyCount != timeCount) {
        std::snprintf(reason, sizeof(reason), "%d keys for %d key times", keyCount, timeCount);
        return reason;
    }
    // Neighbouring segments share an end key: 4 keys make one segment and 7 make two, while 5
    // leave (5 - 1) % 3 = 1 and are refused.
    if (interpolation_ == ENVELOPEINTERPOLATION_CUBICBEZIER && keyCount > 0 && (keyCount - 1) % 3 != 0) {
        std::snprintf(reason, sizeof(reason), "CubicBezier needs 3n + 1 keys, not %d", keyCount);
        return reason;
    }
    for (int i = 0; i < loops_.Count(); ++i) {
        const EnvelopeLoop& loop = loops_[i];
        if (loop.End <= loop.Start) {
            std::snprintf(reason, sizeof(reason), "loop %d \"%s\" ends at %u, not after its start %u", i,
                          loop.Name.c_str(), loop.End, loop.Start);
            return reason;
        }
    }
    return nullptr;
}

bool Envelope::IsConsistent() const
{
    return FindInconsistency(GetValueCount()) == nullptr;
}

bool Envelope::ValidateLoaded()
{
    const char* reason = FindInconsistency(GetValueCount());
    if (!reason)
        return true;
    gConsole.PrintErrorf(CHANNEL_DATA, "Envelope: %s; its keys and loops are dropped", reason);
    // Values and key times go together so that their counts agree again. Without key times, Locate
    // answers the constant and AdvanceCursor reports the end at once.
    ClearValues();
    keyTimes_.Clear();
    keyFlags_.Clear();
    loops_.Clear();
    return false;
}

int Envelope::FindLoop(const NameString& name) const
{
    // With duplicate names the first loop wins.
    for (int i = 0; i < loops_.Count(); ++i)
        if (loops_[i].Name == name)
            return i;
    return -1;
}

void Envelope::ResetCursor(EnvelopeCursor& cursor) const
{
    cursor.time = 0.0f;
    cursor.keyIndex = 0;
    cursor.firstActiveLoop = 0;
    // Exit marks survive a reset, so a restarted cursor still passes over the loops it has left.
    SkipExitedLoops(cursor);
}

void Envelope::ExitLoop(EnvelopeCursor& cursor, const char* name) const
{
    if (!name) {
        cursor.exitedLoops = 0xFFFFFFFFu;
        cursor.firstActiveLoop = EnvelopeCursor::NO_ACTIVE_LOOP;
        return;
    }
    const int index = FindLoop(NameString(name));
    // Unknown names are ignored, as are loops beyond the 32 mark bits, for which the shift would
    // be undefined.
    if (index < 0 || index >= 32)
        return;
    cursor.exitedLoops |= 1u << index;
    // Leaving a later loop early only marks it: with loop 0 active, exiting loop 1 changes nothing
    // yet, and exiting loop 0 then skips both. Time is not moved.
    SkipExitedLoops(cursor);
}

void Envelope::RestoreLoop(EnvelopeCursor& cursor, const char* name) const
{
    if (!name) {
        cursor.exitedLoops = 0;
    } else {
        const int index = FindLoop(NameString(name));
        if (index >= 0 && index < 32)
            cursor.exitedLoops &= ~(1u << index);
    }
    // Rewinds even when the name is unknown. The active loop index only climbs during playback, so
    // a restored loop is found again only by searching from 0.
    ResetCursor(cursor);
}

bool Envelope::AdvanceCursor(EnvelopeCursor& cursor, float dt) const
{
    cursor.time += dt;
    const uint32_t t = ToKeyTime(cursor.time);
    const int count = keyTimes_.Count();
    if (count == 0)
        return true;
    const int last = count - 1;
    // Strictly less: a cursor standing exactly on the last key is not finished yet.
    bool finished = keyTimes_[last] < t;

    // Exit marks cover 32 loops; loops after those are never active.
    if (cursor.firstActiveLoop < EnvelopeCursor::NO_ACTIVE_LOOP && cursor.firstActiveLoop < uint32_t(loops_.Count())) {
        const EnvelopeLoop& loop = loops_[int(cursor.firstActiveLoop)];
        // An active loop keeps the envelope running, even past its last key.
        finished = false;
        // A loop that does not end after its start cannot wrap; it is never
        // reached (loaded envelopes with one are refused anyway).
        if (t >= loop.End && loop.End > loop.Start) {
            // The modulo copes with steps longer than the loop: for a loop from 100 to 300, t =
            // 750 gives 100 + 650 % 200 = 150.
            const uint32_t wrapped = loop.Start + (t - loop.Start) % (loop.End - loop.Start);
            cursor.time = ToSeconds(wrapped);
            cursor.keyIndex = 0;
            if (keyTimes_[0] >= wrapped)
                return false;
            if (keyTimes_[last] <= wrapped) {
                cursor.keyIndex = uint32_t(last);
                return false;
            }
            // The first key at or after the wrapped time; the segment starts
            // one key before it.
            int lo = 0, hi = last;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (keyTimes_[mid] >= wrapped)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            cursor.keyIndex = uint32_t(lo - 1);
            return false;
        }
    }

    // Continues from the current key and never steps back, so rewinding needs ResetCursor. Keys at
    // 0, 100 and 200 with t = 200 give keyIndex 1, the same choice as the bisection above.
    for (int i = int(cursor.keyIndex) + 1; i < count && keyTimes_[i] < t; ++i)
        cursor.keyIndex = uint32_t(i);
    return finished;
}

float Envelope::SolveCubicBezierParameter(float p0, float p1, float p2, float p3, float x)
{
    if (p3 == p0)
        return 0.0f;  // a segment without duration: its start
    const float a = p3 - 3.0f * p2 + 3.0f * p1 - p0;
    const float b = 3.0f * p2 - 6.0f * p1 + 3.0f * p0;
    const float c = 3.0f * p1 - 3.0f * p0;
    // Newton's method for the s at which the curve's value is x, starting from the straight-line
    // guess. It stops after four steps, when the error is within 0.01, or when the slope is too
    // flat to divide by. The result is not clamped.
    float s = (x - p0) / (p3 - p0);
    for (int step = 0; step < 4; ++step) {
        const float error = ((a * s + b) * s + c) * s + p0 - x;
        const float slope = 3.0f * a * s * s + 2.0f * b * s + c;
        if (std::fabs(error) <= 0.01f || std::fabs(slope) <= 0.01f)
            break;
        s -= error / slope;
    }
    return s;
}

Envelope::Sample Envelope::Locate(const EnvelopeCursor& cursor, int keyCount) const
{
    Sample sample;
    const int count = keyTimes_.Count();
    // Keys that do not pair up with the key times are not used at all.
    if (!enabled_ || count == 0 || keyCount != count)
        return sample;  // the constant value
    const int last = count - 1;
    const uint32_t t = ToKeyTime(cursor.time);
    // The end tests use whole key units, as AdvanceCursor does. A single key is always settled by
    // one of the two, so last is at least 1 below them.
    if (keyTimes_[0] >= t) {
        sample.kind = SAMPLE_FIRST;
        return sample;
    }
    if (!(t < keyTimes_[last])) {
        sample.kind = SAMPLE_LAST;
        return sample;
    }

    // keyIndex can be the last key; the clamp keeps key i + 1 in range.
    const int i = std::min(int(cursor.keyIndex), last - 1);
    const float x = cursor.time;
    sample.kind = SAMPLE_SEGMENT;
    sample.key = i;
    switch (interpolation_) {
    case ENVELOPEINTERPOLATION_LINEAR: {
        const float start = ToSeconds(keyTimes_[i]);
        const float span = ToSeconds(keyTimes_[i + 1]) - start;
        // The segment was picked in whole units but s uses the untruncated time, so motion stays
        // smooth between units. A zero span gives the segment's end.
        sample.s = span > 0.0f ? (x - start) / span : 1.0f;
        break;
    }
    case ENVELOPEINTERPOLATION_CUBICBEZIER: {
        // Rounds down to the segment's first key: i = 4 gives b = 3, so keys 3 to 6 are used.
        const int b = (i / 3) * 3;
        if (b + 3 > last) {
            sample.kind = SAMPLE_LAST;  // not 3n + 1 keys: no whole segment here
            return sample;
        }
        const float times[4] = {ToSeconds(keyTimes_[b]), ToSeconds(keyTimes_[b + 1]), ToSeconds(keyTimes_[b + 2]),
                                ToSeconds(keyTimes_[b + 3])};
        // Keeps the target within the segment's end times, so the solver's first guess lies
        // between 0 and 1.
        const float clamped = std::max(times[0], std::min(x, times[3]));
        sample.key = b;
        sample.s = SolveCubicBezierParameter(times, clamped);
        break;
    }
    default:  // "None" (and unknown kinds): the segment's first key
        break;
    }
    return sample;
}
