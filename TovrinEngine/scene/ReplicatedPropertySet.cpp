/*
 * Holds a table of typed property values for one entity, blends them over time and moves the
 * entity accordingly. A property carries a current value, a history of timed samples with the
 * newest first, and an applied value that the typed getters return. The setters write the current
 * value, StampChanged turns it into samples, Receive adds samples from outside, and Tick
 * interpolates the history into the applied value. Store and a creating Receive can bypass the
 * blending and write the applied value directly. Changed marks pile up until ClearChanged, so it
 * has to run after Tick and after whoever reads the marks.
 */
#include "scene/ReplicatedPropertySet.h"

#include <algorithm>
#include <cmath>

namespace {

// One value shared by every property set. Store copies it into a property's stamp, so a new
// setting affects later stores while stamps already written keep the old one.
int64_t gLagTime = 200000;

// floor(log2(span + 1)) + 1 in single precision, limited to 1 .. 24.
uint32_t RangeBits(float span)
{
    // A span of 100 gives log2(101) = 6.66, plus 1 is 7.66, cut to 7 bits: room for 128 values.
    auto bits = int32_t(std::log(span + 1.0f) / std::log(2.0f) + 1.0f);
    if (bits <= 0)
        bits = 1;
    // With 24 bits the largest code, 16777215, is still exact in a float, so the division in
    // AddFloat loses nothing there.
    if (bits > 24)
        bits = 24;
    return uint32_t(bits);
}

// Brings an angle into 0 up to but not including 360. The inner fmod keeps the sign of its input,
// so 360 is added and the remainder taken again: -90 becomes 270, and 450 becomes 90 + 360 = 450,
// then 90.
float NormalisedAngle(float degrees)
{
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

// A range test: it depends on the vector types having consecutive values in the enum, from
// VEC_ANGLEY to VEC_POSXZ. A vector type numbered outside that range would be compared and stored
// as a non-vector.
bool IsVectorType(uint32_t type)
{
    return type >= MPPROPTYPE_VEC_ANGLEY && type <= MPPROPTYPE_VEC_POSXZ;
}

// Also a range test, so a new float type has to be numbered between FLOAT and FLOAT_ANIM_PROGRESS.
bool IsFloatType(uint32_t type)
{
    return type >= MPPROPTYPE_FLOAT && type <= MPPROPTYPE_FLOAT_ANIM_PROGRESS;
}

// Decides what counts as a change, for Store, Apply, Receive, UpdateMoving and Tick alike. Only
// the member that belongs to the type is compared. A type not handled here compares equal, so it
// never reports a change.
bool SameValue(uint32_t type, const ReplicatedValue& a, const ReplicatedValue& b)
{
    if (IsFloatType(type))
        return std::fabs(a.number - b.number) < 0.001f;
    if (IsVectorType(type)) {
        const float dx = a.vector.x - b.vector.x;
        const float dy = a.vector.y - b.vector.y;
        const float dz = a.vector.z - b.vector.z;
        // The limit applies to the squared distance, so vectors less than about 0.032 apart are
        // the same. Angles get no wrap-around here: 359.9 and 0 differ.
        return dx * dx + dy * dy + dz * dz < 0.001f;
    }
    switch (type) {
    case MPPROPTYPE_INT: return a.integer == b.integer;
    case MPPROPTYPE_BOOL: return a.boolean == b.boolean;
    case MPPROPTYPE_ANIM:
        return a.anim.time == b.anim.time && a.anim.index == b.anim.index && a.anim.flags == b.anim.flags;
    case MPPROPTYPE_ENTITY: return a.entity.Get() == b.entity.Get();
    default: return true;
    }
}

// Rotations keep only the angles their type sends; a vector flipped round
// z (z within 0.1 of 180) is turned back first.
Vector ReducedVector(uint32_t type, const Vector& v)
{
    // Euler angles can describe one heading in two ways. With z at 180, a y of 30 stands for a
    // heading of 180 - 30 = 150, and sending y without this step would lose the half turn held in
    // z.
    const bool flipped = std::fabs(v.z - 180.0f) < 0.1f;
    if (type == MPPROPTYPE_VEC_ANGLEY)
        return Vector(0.0f, NormalisedAngle(flipped ? 180.0f - v.y : v.y), 0.0f, 1.0f);
    if (type == MPPROPTYPE_VEC_ANGLEXY) {
        if (flipped)
            return Vector(NormalisedAngle(v.x + 180.0f), NormalisedAngle(180.0f - v.y), 0.0f, 1.0f);
        return Vector(NormalisedAngle(v.x), NormalisedAngle(v.y), 0.0f, 1.0f);
    }
    return Vector(v.x, v.y, v.z, 1.0f);
}

}  // namespace

void ReplicatedPropertySet::SetReplicationLagTime(int64_t microseconds)
{
    gLagTime = microseconds;
}

ReplicatedPropertySet::ReplicatedPropertySet(const Entity* entity)
{
    // These three have to be added first and in this order, because the code below and Tick reach
    // them through kPosXZ, kPosY and kRot.
    AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_POSXZ, 0, "PosXZ");
    // The range and step have no effect for this type: AddFloat uses them for MPPROPTYPE_FLOAT
    // alone.
    AddFloat(0.0f, MPPROPTYPE_FLOAT_POSY, 0, 0.0f, 1.0f, 0.01f, "PosY");
    AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_ANGLEY, 0, "Rot");
    // Without an entity the set keeps the zero position and rotation given above.
    if (entity) {
        const Vector position = entity->GetLocalPosition();
        SetVector(kPosXZ, position, true);
        SetFloat(kPosY, position.y, true);
        SetVector(kRot, entity->GetLocalRotation(), true);
    }
}

// The bounds check behind the accessors that take an index. A failed Add returns -1, which as
// uint32_t is 4294967295 and so is refused here; callers may pass it on and get a neutral answer.
ReplicatedPropertySet::Property* ReplicatedPropertySet::At(uint32_t index)
{
    return index < uint32_t(count_) ? &properties_[index] : nullptr;
}

const ReplicatedPropertySet::Property* ReplicatedPropertySet::At(uint32_t index) const
{
    return index < uint32_t(count_) ? &properties_[index] : nullptr;
}

// Takes the next free slot and returns its index, or -1 when the table is full. Slots are not
// given back, so an index stays valid for the life of the set.
int ReplicatedPropertySet::Add(uint32_t type, uint32_t flags, const char* name)
{
    if (count_ >= kMaxProperties)
        return -1;
    Property& property = properties_[count_];
    property.type = type;
    property.flags = flags;
    property.name.Set(name);
    return count_++;
}

int ReplicatedPropertySet::AddFloat(float value, uint32_t type, uint32_t flags, float minimum, float maximum,
                                    float step, const char* name)
{
    const int index = Add(type, flags, name);
    if (index < 0)
        return -1;
    Property& property = properties_[index];
    if (type == MPPROPTYPE_FLOAT) {
        property.floatMinimum = minimum;
        property.floatMaximum = maximum;
        // The requested step only picks the number of bits; the step kept is the one those bits
        // really give. For 0 to 1 with step 0.01 the span is 100, hence 7 bits, and the kept step
        // is 1 / 127 = 0.0079. A step of zero or less gives one bit.
        property.bits = step > 0.0f ? RangeBits((maximum - minimum) / step) : 1;
        property.step = (maximum - minimum) / float((1u << property.bits) - 1u);
    }
    // Remembered so that Tick can report the progress to the entity. If several are added, the
    // last one counts.
    if (type == MPPROPTYPE_FLOAT_ANIM_PROGRESS)
        progressIndex_ = index;
    SetFloat(uint32_t(index), value, false);
    return index;
}

int ReplicatedPropertySet::AddInt(int32_t value, uint32_t type, uint32_t flags, int32_t minimum, int32_t maximum,
                                  const char* name)
{
    const int index = Add(type, flags, name);
    if (index < 0)
        return -1;
    Property& property = properties_[index];
    property.intMinimum = minimum;
    property.bits = RangeBits(float(maximum) - float(minimum));
    // The maximum becomes the largest value the bits can express: 0 to 100 needs 7 bits, so the
    // kept maximum is 127. At the 24-bit limit it lies 16777215 above the minimum. The sum is done
    // in 64 bits so that it cannot overflow before the final cast.
    property.intMaximum = int32_t(int64_t(minimum) + (int64_t(1) << property.bits) - 1);
    SetInt(uint32_t(index), value, true);
    return index;
}

int ReplicatedPropertySet::AddBool(bool value, uint32_t type, uint32_t flags, const char* name)
{
    const int index = Add(type, flags, name);
    if (index >= 0)
        SetBool(uint32_t(index), value, false);
    return index;
}

int ReplicatedPropertySet::AddVector(const Vector& value, uint32_t type, uint32_t flags, const char* name)
{
    const int index = Add(type, flags, name);
    if (index >= 0)
        SetVector(uint32_t(index), value, false);
    return index;
}

// Unlike the other Add methods this stores no starting value; the property waits for SetEntity,
// Receive or Apply.
int ReplicatedPropertySet::AddEntity(uint32_t flags, const char* name)
{
    return Add(MPPROPTYPE_ENTITY, flags, name);
}

int ReplicatedPropertySet::AddAnim(uint32_t flags, const char* name)
{
    const int index = Add(MPPROPTYPE_ANIM, flags, name);
    if (index < 0)
        return -1;
    // Interpolate needs this index to blend the progress property, and Tick needs it to tell the
    // entity about a new animation.
    animIndex_ = index;
    SetAnim(uint32_t(index), ReplicatedAnim());
    return index;
}

// The common end of the setters. Returns false and leaves the stamp and the immediate mark alone
// when the value equals the current one; otherwise it replaces the current value and returns true.
bool ReplicatedPropertySet::Store(Property& property, const ReplicatedValue& value, bool immediate)
{
    if (property.hasValue && SameValue(property.type, property.current, value))
        return false;
    property.current = value;
    if (IsVectorType(property.type))
        property.current.vector = ReducedVector(property.type, value.vector);
    property.stamp = gLagTime;
    property.immediate = immediate;
    property.hasValue = true;
    // A stamp not later than the last immediate one skips the blending. After a creating Receive
    // at 500000, a store stamped 200000 is applied at once and the history shrinks to that one
    // sample, so older samples cannot pull the value back.
    if (property.stamp <= property.lastImmediate) {
        // Compared before the applied value is overwritten; afterwards the two would be equal and
        // the change would go unnoticed.
        property.changed = property.changed || !SameValue(property.type, property.applied, property.current);
        property.applied = property.current;
        property.history[0] = Sample{property.current, property.stamp, immediate};
        property.historyCount = 1;
        property.lastImmediate = property.stamp;
    }
    return true;
}

bool ReplicatedPropertySet::SetFloat(uint32_t index, float value, bool immediate)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.number = value;
    return Store(*property, v, immediate);
}

bool ReplicatedPropertySet::SetInt(uint32_t index, int32_t value, bool immediate)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.integer = value;
    return Store(*property, v, immediate);
}

bool ReplicatedPropertySet::SetBool(uint32_t index, bool value, bool immediate)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.boolean = value ? 1 : 0;
    return Store(*property, v, immediate);
}

bool ReplicatedPropertySet::SetVector(uint32_t index, const Vector& value, bool immediate)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.vector = value;
    return Store(*property, v, immediate);
}

bool ReplicatedPropertySet::SetEntity(uint32_t index, Entity* value)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.entity.Set(value);
    return Store(*property, v, false);
}

bool ReplicatedPropertySet::SetAnim(uint32_t index, const ReplicatedAnim& value)
{
    Property* property = At(index);
    if (!property)
        return false;
    ReplicatedValue v;
    v.anim = value;
    return Store(*property, v, false);
}

// Writes the applied value directly and leaves the current value and the history alone. While the
// property is moving, the next Tick may replace it with an interpolated value.
void ReplicatedPropertySet::Apply(uint32_t index, const ReplicatedValue& value)
{
    Property* property = At(index);
    if (!property)
        return;
    property->changed = property->changed || !SameValue(property->type, property->applied, value);
    property->applied = value;
}

// Like the other typed getters this reads the applied value, so right after a setter it may still
// give the old one. GetCurrent gives the value last set.
float ReplicatedPropertySet::GetFloat(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->applied.number : 0.0f;
}

int32_t ReplicatedPropertySet::GetInt(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->applied.integer : 0;
}

bool ReplicatedPropertySet::GetBool(uint32_t index) const
{
    const Property* property = At(index);
    return property && property->applied.boolean != 0;
}

Vector ReplicatedPropertySet::GetVector(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->applied.vector : Vector(0, 0, 0, 0);
}

Entity* ReplicatedPropertySet::GetEntity(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->applied.entity.Get() : nullptr;
}

ReplicatedAnim ReplicatedPropertySet::GetAnim(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->applied.anim : ReplicatedAnim();
}

uint32_t ReplicatedPropertySet::GetType(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->type : uint32_t(MPPROPTYPE_UNKNOWN);
}

const char* ReplicatedPropertySet::GetName(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->name.Get() : nullptr;
}

int32_t ReplicatedPropertySet::GetIntMaximum(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->intMaximum : 0;
}

float ReplicatedPropertySet::GetFloatStep(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->step : 0.0f;
}

uint32_t ReplicatedPropertySet::GetFlags(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->flags : 0;
}

void ReplicatedPropertySet::RaiseFlags(uint32_t index, uint32_t flags)
{
    if (Property* property = At(index))
        property->flags |= flags;
}

void ReplicatedPropertySet::ClearFlags(uint32_t index, uint32_t flags)
{
    if (Property* property = At(index))
        property->flags &= ~flags;
}

bool ReplicatedPropertySet::HasChanged(uint32_t index) const
{
    const Property* property = At(index);
    return property && property->changed;
}

// Tick sets the marks but does not clear them. Left standing, they make the next Tick write the
// entity's matrix and call its animation handlers again.
void ReplicatedPropertySet::ClearChanged()
{
    for (int i = 0; i < count_; ++i)
        properties_[i].changed = false;
}

// --- the replication layer -----------------------------------------------------------------------------

namespace {

// How far past the newest sample a value may be continued, in the unit of the sample times.
constexpr int64_t kExtrapolationLimit = 200000;
// The two newest samples may lie at most this far apart for their slope to be continued.
constexpr int64_t kExtrapolationPairLimit = 199999;
// Differences between samples older than this no longer keep a property moving.
constexpr int64_t kMovingWindow = 400000;

// Blends along the shorter way round. From 350 to 10 the difference is -340, which becomes 20, so
// half way is 360, that is 0, and not 180. A factor above 1 carries on in the same direction.
float LerpAngle(float a, float b, float f)
{
    a = NormalisedAngle(a);
    b = NormalisedAngle(b);
    float difference = b - a;
    if (difference > 180.0f)
        difference -= 360.0f;
    else if (difference < -180.0f)
        difference += 360.0f;
    return NormalisedAngle(a + difference * f);
}

}  // namespace

const ReplicatedValue& ReplicatedPropertySet::GetCurrent(uint32_t index) const
{
    // Static, so that the reference returned for a bad index stays valid after the call.
    static const ReplicatedValue none;
    const Property* property = At(index);
    return property ? property->current : none;
}

bool ReplicatedPropertySet::IsImmediate(uint32_t index) const
{
    const Property* property = At(index);
    return property && property->immediate;
}

uint32_t ReplicatedPropertySet::GetBits(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->bits : 0;
}

int32_t ReplicatedPropertySet::GetIntMinimum(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->intMinimum : 0;
}

float ReplicatedPropertySet::GetFloatMinimum(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->floatMinimum : 0.0f;
}

float ReplicatedPropertySet::GetFloatMaximum(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->floatMaximum : 0.0f;
}

bool ReplicatedPropertySet::HasReceived(uint32_t index) const
{
    const Property* property = At(index);
    return property && property->received;
}

bool ReplicatedPropertySet::IsMoving(uint32_t index) const
{
    const Property* property = At(index);
    return property && property->moving;
}

int ReplicatedPropertySet::GetHistoryCount(uint32_t index) const
{
    const Property* property = At(index);
    return property ? property->historyCount : 0;
}

// Puts a sample in front and drops the oldest when the history is full. The moving mark makes the
// next Tick look at the property; without it Tick would skip the new sample.
void ReplicatedPropertySet::Push(Property& property, const Sample& sample)
{
    for (int i = kHistory - 1; i > 0; --i)
        property.history[i] = property.history[i - 1];
    property.history[0] = sample;
    if (property.historyCount < kHistory)
        ++property.historyCount;
    property.moving = true;
}

// Bit i of the mask stands for property i, so properties from 64 on are not reached. A change can
// take two history slots: the held old value and the new one.
void ReplicatedPropertySet::StampChanged(uint64_t changedMask, int64_t valueTime, int64_t holdTime)
{
    for (int i = 0; i < count_ && i < 64; ++i) {
        if (!(changedMask & (uint64_t(1) << i)))
            continue;
        Property& property = properties_[i];
        // Repeats the old value at holdTime so that the blend starts there. With 0 at 100000 and
        // 10 at 1000000, time 550000 would already show 5; with 0 held at 900000 it still shows 0,
        // and 5 comes at 950000.
        if (property.historyCount > 0 && property.history[0].time < holdTime) {
            Sample held = property.history[0];
            held.time = holdTime;
            Push(property, held);
        }
        Sample sample;
        sample.value = property.current;
        sample.time = valueTime;
        sample.immediate = property.immediate;
        Push(property, sample);
    }
}

void ReplicatedPropertySet::Receive(uint32_t index, const ReplicatedValue& value, int64_t updateTime, int64_t applyTime,
                                    bool immediate, bool creating)
{
    Property* property = At(index);
    if (!property)
        return;
    property->received = true;
    Sample sample;
    sample.value = value;
    sample.time = updateTime;
    sample.immediate = immediate;
    // A new entity has nothing to blend from, so the value becomes current and applied at once and
    // is the whole history. Outside creation the current value is not touched and the sample waits
    // for Tick.
    if (creating) {
        property->current = value;
        property->stamp = updateTime;
        property->hasValue = true;
        property->changed = property->changed || !SameValue(property->type, property->applied, value);
        property->applied = value;
        property->history[0] = sample;
        property->historyCount = 1;
        property->lastImmediate = updateTime;
        return;
    }
    // The same hold as in StampChanged: the old value stays until applyTime instead of drifting
    // from its own, perhaps long past, sample.
    if (property->historyCount > 0 && property->history[0].time < applyTime) {
        Sample held = property->history[0];
        held.time = applyTime;
        Push(*property, held);
    }
    Push(*property, sample);
}

// A property moves while two neighbouring samples differ and the newer of them is no older than
// the window. At time 1000000 the scan ends at the first sample before 600000. A single sample
// never counts as moving.
void ReplicatedPropertySet::UpdateMoving(Property& property, int64_t time) const
{
    property.moving = false;
    for (int i = 0; i + 1 < property.historyCount; ++i) {
        if (property.history[i].time < time - kMovingWindow)
            break;
        if (!SameValue(property.type, property.history[i].value, property.history[i + 1].value)) {
            property.moving = true;
            return;
        }
    }
}

// Finds the value at a time from the history; false only when there are no samples. Between two
// samples it blends, before the oldest it gives the oldest, and past the newest it gives the
// newest or, for received moving values, continues the slope.
bool ReplicatedPropertySet::Interpolate(const Property& property, int64_t time, int64_t lastCompleteUpdate,
                                        ReplicatedValue& out) const
{
    const int count = property.historyCount;
    if (count == 0)
        return false;
    // The oldest sample not before the time.
    int c = -1;
    // Runs from the oldest to the newest; c stays -1 when the time is past every sample.
    for (int i = count - 1; i >= 0; --i)
        if (property.history[i].time >= time) {
            c = i;
            break;
        }
    Sample older;
    Sample newer;
    float f = 0.0f;
    if (property.received && property.moving && c == -1 && count >= 2 &&
        property.history[0].time - property.history[1].time <= kExtrapolationPairLimit) {
        older = property.history[1];
        newer = property.history[0];
        // A complete update after the newest sample shows the value still held then. Moving the
        // sample forward lengthens the span and flattens the slope.
        if (newer.time < lastCompleteUpdate)
            newer.time = lastCompleteUpdate;
        const int64_t span = newer.time - older.time;
        const int64_t until = std::min(time, newer.time + kExtrapolationLimit);
        // With 0 at 1000000 and 10 at 1100000, time 1150000 gives f = 1.5 and the value 15. From
        // 1300000 on f stays at 3, so the value stops at 30.
        f = span > 0 ? float(double(until - older.time) / double(span)) : 0.0f;
    } else {
        // The clamped indices make both samples the same one at either end of the history. The
        // span is then 0 and f stays 0, which gives that sample's value unchanged.
        older = property.history[std::min(c + 1, count - 1)];
        newer = property.history[std::max(c, 0)];
        const int64_t span = newer.time - older.time;
        f = span > 0 ? float(double(time - older.time) / double(span)) : 0.0f;
        if (f >= 1.0f) {
            out = newer.value;
            return true;
        }
        if (f < 0.0f)
            f = 0.0f;
    }
    const ReplicatedValue& a = older.value;
    const ReplicatedValue& b = newer.value;
    // Values that do not blend show the older sample until the newer one's
    // time has passed: past every sample they show the newest, or a value
    // that changed once would never appear.
    const bool discrete = (property.flags & MPPROPFLAG_DISABLELERP) || property.type == MPPROPTYPE_BOOL ||
                          property.type == MPPROPTYPE_ANIM || property.type == MPPROPTYPE_ENTITY;
    out = discrete && f >= 1.0f ? b : a;
    if (discrete)
        return true;
    switch (property.type) {
    case MPPROPTYPE_INT: out.integer = int32_t(float(a.integer) + float(b.integer - a.integer) * f + 0.5f); break;
    case MPPROPTYPE_FLOAT:
    case MPPROPTYPE_FLOAT_POSY: out.number = a.number + (b.number - a.number) * f; break;
    case MPPROPTYPE_FLOAT_ANIM_PROGRESS: {
        const Property* anim = animIndex_ >= 0 ? &properties_[animIndex_] : nullptr;
        // A new animation starts from its own progress, not from a blend with the old one's.
        if (anim && anim->historyCount >= 2 && anim->history[0].value.anim.index != anim->history[1].value.anim.index) {
            out.number = f >= 1.0f ? b.number : a.number;
            break;
        }
        // With this flag bit set, progress is blended as an angle on a circle of length 1: from
        // 0.9 to 0.1 at f = 0.25 it goes forward to 0.95 instead of back to 0.7.
        if (anim && (anim->applied.anim.flags & 1))
            out.number = LerpAngle(a.number * 360.0f, b.number * 360.0f, f) / 360.0f;
        else
            out.number = a.number + (b.number - a.number) * f;
        break;
    }
    case MPPROPTYPE_VEC_ANGLEY:
    case MPPROPTYPE_VEC_ANGLEXY:
        out.vector = Vector(LerpAngle(a.vector.x, b.vector.x, f), LerpAngle(a.vector.y, b.vector.y, f), 0.0f, 1.0f);
        break;
    case MPPROPTYPE_VEC_SCALE:
    case MPPROPTYPE_VEC_POS:
    case MPPROPTYPE_VEC_POSXZ:
        out.vector = Vector(a.vector.x * (1.0f - f) + b.vector.x * f, a.vector.y * (1.0f - f) + b.vector.y * f,
                            a.vector.z * (1.0f - f) + b.vector.z * f, 1.0f);
        break;
    default: break;  // booleans, animation states and entities take the older sample
    }
    return true;
}

// Brings the moving properties to the given time, then passes changes on to the entity. The result
// says whether any property is still moving; callbackChanged tells whether one flagged
// MPPROPFLAG_CALLBACK changed in this call. Without an entity the values are still updated.
bool ReplicatedPropertySet::Tick(Entity* entity, int64_t time, int64_t lastCompleteUpdate, bool* callbackChanged)
{
    bool anyMoving = false;
    bool callback = false;
    for (int i = 0; i < count_; ++i) {
        Property& property = properties_[i];
        if (!property.moving)
            continue;
        // The old mark was tested above, so a property that stops moving here is still
        // interpolated once more and can settle on its newest value. Properties go in index order:
        // an animation added before its progress is up to date when the progress reads its flags.
        UpdateMoving(property, time);
        ReplicatedValue value;
        if (Interpolate(property, time, lastCompleteUpdate, value) &&
            !SameValue(property.type, property.applied, value)) {
            property.applied = value;
            property.changed = true;
            callback = callback || (property.flags & MPPROPFLAG_CALLBACK) != 0;
        }
        anyMoving = anyMoving || property.moving;
    }
    if (callbackChanged)
        *callbackChanged = callback;
    // Looks at the marks and not at this tick's work, so values written earlier by Apply or a
    // creating Receive reach the entity too. One changed part is enough to rebuild the whole
    // matrix, with y taken from PosY and the scale set to 1.
    if (entity && (HasChanged(kPosXZ) || HasChanged(kPosY) || HasChanged(kRot))) {
        const Vector xz = GetVector(kPosXZ);
        Matrix location;
        location.LoadComplexTransformation(Vector(xz.x, GetFloat(kPosY), xz.z, 1.0f), GetVector(kRot),
                                           Vector(1, 1, 1, 1));
        entity->SetLocalLocationMatrix(location);
    }
    if (entity && animIndex_ >= 0 && HasChanged(uint32_t(animIndex_)))
        entity->OnReplicatedAnim(entity, uint32_t(animIndex_));
    if (entity && progressIndex_ >= 0 && HasChanged(uint32_t(progressIndex_)))
        entity->OnReplicatedAnimProgress(entity, uint32_t(progressIndex_));
    return anyMoving;
}
