/*
 * Runs a track's weight fade and maps mesh subobjects to the track's outputs. A fade is worked out
 * afresh from its start tick at each update, so frame length adds no error. The map must be built
 * in order: ResetDriven, AddDriven for each subobject, then FinishDriven, before Sample can find
 * an output.
 */
#include "scene/mesh/AnimationTrack.h"

#include "scene/mesh/AnimationClocks.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

AnimationTrack::AnimationTrack(const AnimationParams& params) : params_(params)
{
    ResetDriven();
}

void AnimationTrack::Bind(const MeshHierarchy&, int, int)
{
    ResetDriven();
    FinishDriven();
}

void AnimationTrack::Update(HierarchyEvaluationContext&, const MeshHierarchy&, MeshAnimationController&)
{
    AdvanceFade();
}

const AnimationClock& AnimationTrack::GetClock() const
{
    return explicitClock_ ? *explicitClock_ : AnimationClocks::ForFlags(params_.flags);
}

void AnimationTrack::SetClockFlags(uint32_t flags)
{
    params_.flags = (params_.flags & ~kAnimationClockMask) | (flags & kAnimationClockMask);
}

// With the clock bits cleared, going back to null means the game clock until SetClockFlags chooses
// another.
void AnimationTrack::SetTimer(const AnimationClock* clock)
{
    params_.flags &= ~kAnimationClockMask;
    explicitClock_ = clock;
}

void AnimationTrack::SetPlaying(bool playing)
{
    if (playing)
        state_ |= ANIMTRACKSTATE_PLAYING;
    else
        state_ &= ~uint32_t(ANIMTRACKSTATE_PLAYING);
}

// Each curve runs from 0 at g = 0 to 1 at g = 1. Halfway, ease-out gives about 0.71, ease-in about
// 0.29 and the other two 0.5. An unknown curve counts as linear.
float AnimationTrack::CurveAt(float g) const
{
    switch (fadeCurve_) {
    case ANIMFADE_EASEOUT: return std::sin(g * float(kPi) / 2.0f);
    case ANIMFADE_EASEIN: return 1.0f + std::sin((1.0f - g) * (-float(kPi) / 2.0f));
    case ANIMFADE_EASEINOUT: return float((std::sin((double(g) - 0.5) * kPi) + 1.0) / 2.0);
    default: return g;
    }
}

float AnimationTrack::WeightNow() const
{
    if (!fadeActive_)
        return weight_;
    // The signed cast turns a clock reading before fadeStart_ into a small negative time. Left
    // unsigned, it would be huge and end the fade at once.
    const int64_t ticks = int64_t(GetClock().GetTicks() - fadeStart_);
    const float g = float(double(ticks) / AnimationClocks::TicksPerSecond() / double(fadeDuration_));
    if (g > 1.0f)
        return fadeTo_;
    const float curved = CurveAt(g);
    return curved * fadeTo_ + (1.0f - curved) * fadeFrom_;
}

void AnimationTrack::AdvanceFade()
{
    if (!fadeActive_)
        return;
    const int64_t ticks = int64_t(GetClock().GetTicks() - fadeStart_);
    const float g = float(double(ticks) / AnimationClocks::TicksPerSecond() / double(fadeDuration_));
    if (g > 1.0f) {
        fadeActive_ = 0;
        weight_ = fadeTo_;
        return;
    }
    // A linear fade from 1 to 0 over 0.2 seconds has g = 0.25 after 0.05 seconds, so the weight is
    // 0.75. A clock that stands still holds the fade where it is.
    const float curved = CurveAt(g);
    weight_ = curved * fadeTo_ + (1.0f - curved) * fadeFrom_;
}

void AnimationTrack::FadeTo(float target, float seconds, uint32_t curve)
{
    if (seconds > 0.0f) {
        // Must come before the fields below are overwritten, since WeightNow reads them. Starting
        // from the present weight lets a new fade take over a running one without a jump.
        fadeFrom_ = WeightNow();
        fadeTo_ = target;
        fadeStart_ = GetClock().GetTicks();
        fadeDuration_ = seconds;
        fadeCurve_ = curve;
        fadeActive_ = 1;
        return;
    }
    fadeActive_ = 0;
    weight_ = target;
}

void AnimationTrack::Stop(float seconds)
{
    if (IsStopping())
        return;
    state_ |= ANIMTRACKSTATE_STOPPING;
    FadeTo(0.0f, seconds, ANIMFADE_LINEAR);
}

bool AnimationTrack::Sample(uint32_t subobject, Quaternion& rotation, Vector& translation, Vector& scale) const
{
    if (subobject > 255 || outputMap_[subobject] == kNotDriven)
        return false;
    const AnimationOutput& output = outputs_[outputMap_[subobject]];
    rotation = output.rotation;
    translation = output.translation;
    scale = output.scale;
    return true;
}

void AnimationTrack::ResetDriven()
{
    std::memset(driven_, kNotDriven, sizeof(driven_));
    std::memset(outputMap_, kNotDriven, sizeof(outputMap_));
    drivenCount_ = 0;
    outputs_.Release();
}

void AnimationTrack::AddDriven(uint8_t subobject)
{
    // The limit leaves room in driven_ for the end mark and keeps slot numbers at 254 or below, so
    // none is mistaken for kNotDriven.
    if (drivenCount_ < 255 && subobject != kNotDriven)
        driven_[drivenCount_++] = subobject;
}

void AnimationTrack::FinishDriven()
{
    driven_[drivenCount_] = kNotDriven;
    // A subobject added twice keeps its later slot: with 7, 9, 7 in the list, subobject 7 maps to
    // slot 2.
    for (int j = 0; j < drivenCount_; ++j)
        outputMap_[driven_[j]] = uint8_t(j);
    outputs_.Resize(drivenCount_);
}
