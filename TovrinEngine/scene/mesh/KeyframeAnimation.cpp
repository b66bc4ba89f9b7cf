/*
 * Plays keyed rotation, translation and scale onto the subobjects whose names match the resource's
 * channels. Bind pairs channels with subobjects and has to run before Update can sample anything.
 * Update then advances the time, turns it into a progress from 0 to 1 and lets SampleKeys fill one
 * output per binding. Bindings and outputs share an index, and each binding keeps key cursors from
 * frame to frame.
 */
#include "scene/mesh/KeyframeAnimation.h"

#include "core/animation/AnimationResource.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/AnimationSoundSyncObject.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshHierarchy.h"

#include <cmath>

namespace {

// Keys hold only x, y and z of a unit quaternion; w is restored as the non-negative root, so (0.6,
// 0, 0) gives 0.8. Rounding may push the squares past 1, where w becomes 0.
Quaternion RotationOf(const Vector& decoded)
{
    const float squares = decoded.x * decoded.x + decoded.y * decoded.y + decoded.z * decoded.z;
    const float w = squares < 1.0f ? std::sqrt(1.0f - squares) : 0.0f;
    return Quaternion(decoded.x, decoded.y, decoded.z, w);
}

float Fraction(float numerator, float denominator)
{
    return denominator != 0.0f ? numerator / denominator : 0.0f;
}

}  // namespace

KeyframeAnimation::KeyframeAnimation(AnimationResource* resource, const AnimationParams& params, float length)
    : AnimationTrack(params), resource_(resource), length_(length)
{
    if (resource_)
        resource_->AddRef();
    time_ = params.startTimeOffset < length ? params.startTimeOffset : length;
}

KeyframeAnimation::~KeyframeAnimation()
{
    if (resource_)
        resource_->Release();
}

void KeyframeAnimation::Bind(const MeshHierarchy& hierarchy, int, int)
{
    ResetDriven();
    bindings_.Release();
    const int subobjects = int(hierarchy.GetSubobjectCount());
    if (resource_ && subobjects > 0) {
        const AnimationData& data = resource_->GetData();
        uint32_t firstKey = 0;
        int previous = -1;
        for (int channel = 0; channel < data.channels.Count(); ++channel) {
            const NameString& name = data.channels[channel].name;
            // Starting one past the previous match lets repeated names pick successive subobjects:
            // with 4 subobjects and the last match at 2, the order is 3, 0, 1, 2.
            for (int step = 0; step < subobjects; ++step) {
                const int subobject = (previous + 1 + step) % subobjects;
                if (hierarchy.GetSubobject(uint32_t(subobject)).name != name)
                    continue;
                if (bindings_.Count() < 255) {
                    // Both lists grow together because Update writes outputs_[j] from
                    // bindings_[j].
                    AddDriven(uint8_t(subobject));
                    bindings_.Add(Binding{channel, firstKey, {0, 0, 0}});
                }
                previous = subobject;
                break;
            }
            // Unmatched channels count too, since the keys of all channels lie one after another
            // in one array.
            firstKey += data.channels[channel].GetKeyCount();
        }
    }
    FinishDriven();
}

Vector KeyframeAnimation::SampleKeys(Binding& binding, int kind, float progress, bool looping,
                                     Quaternion* rotation) const
{
    const AnimationData& data = resource_->GetData();
    const AnimationChannel& channel = data.channels[binding.channel];
    uint32_t first = binding.firstKey;
    for (int k = 0; k < kind; ++k)
        first += channel.keyCounts[k];
    const AnimationKey* keys = data.keys.Data() + first;
    const int count = channel.keyCounts[kind];
    const AnimationRange& range = data.ranges[kind];

    Vector a;
    Vector b;
    float t = 0.0f;
    if (count == 1) {
        a = b = AnimationData::DecodeKey(keys[0], range);
    } else {
        // Maps progress onto the signed 16-bit scale of the key times: with a range of 0 to 1,
        // progress 0.25 gives -0.5, then -16384. The clamp bounds the integer conversion but still
        // lets a time fall outside all keys.
        float span = Fraction(2.0f * (progress - range.min.w), range.max.w - range.min.w) - 1.0f;
        span = span < -2.0f ? -2.0f : (span > 2.0f ? 2.0f : span);
        const int32_t quantised = int32_t(span * (span > 0.0f ? 32767.0f : 32768.0f));
        int k = binding.cursors[kind];
        // After a wrap or backward play the key before the cursor is later than now, so the search
        // restarts.
        if (k > 0 && keys[k - 1].time > quantised)
            k = 0;
        while (k < count && keys[k].time <= quantised)
            ++k;
        // k is the first key later than now, or count; storing at most the last index makes the
        // next search test that key again.
        binding.cursors[kind] = uint16_t(k < count - 1 ? k : count - 1);
        if (k > 0 && k < count) {
            a = AnimationData::DecodeKey(keys[k - 1], range);
            b = AnimationData::DecodeKey(keys[k], range);
            t = Fraction(progress - a.w, b.w - a.w);
        } else {
            const Vector firstKey = AnimationData::DecodeKey(keys[0], range);
            const Vector lastKey = AnimationData::DecodeKey(keys[count - 1], range);
            if (!looping) {
                a = b = k == 0 ? firstKey : lastKey;
            } else {
                // Across the wrap: from the last key through the end to the first key.
                a = lastKey;
                b = firstKey;
                // With the last key at 0.9 and the first at 0.1 the gap is 0.2: progress 0.95
                // gives t = 0.25, and progress 0.05 gives 0.75.
                const float gap = (1.0f - lastKey.w) + firstKey.w;
                t = k == 0 ? Fraction(progress + 1.0f - lastKey.w, gap) : Fraction(progress - lastKey.w, gap);
            }
        }
    }
    if (rotation) {
        rotation->Slerp(RotationOf(a), RotationOf(b), t);
        return Vector();
    }
    Vector out;
    out.Lerp(a, b, t);
    return out;
}

void KeyframeAnimation::Update(HierarchyEvaluationContext& context, const MeshHierarchy&, MeshAnimationController&)
{
    AdvanceFade();
    const bool looping = (params_.flags & (ANIMFLAG_LOOP | kAnimationFlagLoopToo)) != 0;
    time_ += GetClock().GetElapsed() * params_.speedMultiplier;
    // A stopping track ignores the override and runs on by its clock while it fades.
    if (params_.overrideProgress >= 0.0f && !IsStopping())
        time_ = params_.overrideProgress * length_;
    if (length_ <= 0.0f) {
        time_ = 0.0f;
    } else if (looping) {
        time_ = std::fmod(time_, length_);
        // Playing backwards wraps from the start to the end, not below zero.
        if (time_ < 0.0f)
            time_ += length_;
    } else {
        if (time_ > length_)
            time_ = length_;
        if (time_ < 0.0f)
            time_ = 0.0f;
        // With a length of 2 and an autoFinishTime of 0.3 the fade starts at time 1.7. The
        // IsStopping test keeps later frames from starting it again.
        if ((params_.flags & ANIMFLAG_AUTOFINISH) && !IsStopping() && length_ - time_ <= params_.autoFinishTime) {
            state_ |= ANIMTRACKSTATE_STOPPING;
            FadeTo(0.0f, params_.autoFinishTime, ANIMFADE_LINEAR);
        }
    }
    progress_ = length_ > 0.0f ? time_ / length_ : 0.0f;
    if (AnimationSoundSyncObject* sync = params_.syncObject.Get())
        sync->Update(progress_, GetWeight(), params_.speedMultiplier >= 0.0f);

    if (!resource_ || bindings_.IsEmpty())
        return;
    const float scale = context.GetAnimationScale();
    for (int j = 0; j < bindings_.Count(); ++j) {
        AnimationOutput& output = outputs_[j];
        Binding& binding = bindings_[j];
        SampleKeys(binding, ANIMATIONKEY_ROTATION, progress_, looping, &output.rotation);
        const Vector translation = SampleKeys(binding, ANIMATIONKEY_TRANSLATION, progress_, looping, nullptr);
        // The decoded w is a key time, so it is replaced here; the animation scale applies to
        // translation only.
        output.translation = Vector(translation.x * scale, translation.y * scale, translation.z * scale, 0.0f);
        const Vector sampledScale = SampleKeys(binding, ANIMATIONKEY_SCALE, progress_, looping, nullptr);
        output.scale = Vector(sampledScale.x, sampledScale.y, sampledScale.z, 1.0f);
    }
}
