/*
 * Advance turns one clock reading into a frame's step counts for both modes, and carries the last
 * frame time, the accumulator base and a short history over to the next call.
 */
#include "Engine/loop/FrameTiming.h"

#include <cmath>

void FrameTiming::ResetBaselines(Time now)
{
    lastFrameTime_ = now;
    accumulatorBase_ = now;
}

float FrameTiming::Frame::SubStepLength(int i) const
{
    const int wholeSteps = int(smoothFrameTime * kStepsPerSecond);
    return i == wholeSteps ? lastSubStep : kStepSeconds;
}

FrameTiming::Frame FrameTiming::Advance(Time now, float multiplier, float timeFactor)
{
    Frame frame;

    // Frame time, cut at 0.2 s; the excess moves the accumulator base along.
    double dt = (now - lastFrameTime_).ToSecondsPrecise();
    if (dt <= 0.0)
        dt = 0.0;
    if (dt > double(kMaxFrameSeconds)) {
        const Time cap = Time::FromSeconds(double(kMaxFrameSeconds));
        const Time excess = now - lastFrameTime_ - cap;
        accumulatorBase_ += excess;
        // After a stall of 0.5 s the base has moved on by 0.3 s and the last frame time becomes
        // now minus 0.2 s, so neither mode catches up on the excess.
        lastFrameTime_ = now - cap;
        dt = double(kMaxFrameSeconds);
    }
    lastFrameTime_ += Time::FromSeconds(dt);
    frame.measured = float(dt);

    for (int i = 0; i + 1 < kHistoryLength; ++i)
        history_[i] = history_[i + 1];
    history_[kHistoryLength - 1] = frame.measured;
    float sum = 0.0f;
    for (float value : history_)
        sum += value;
    frame.average = sum / float(kHistoryLength);

    // Fixed steps out of the accumulated time.
    const float scale = multiplier * timeFactor;
    const double accumulated = (lastFrameTime_ - accumulatorBase_).ToSecondsPrecise();
    const int n = int(std::floor(accumulated * double(scale) / double(kStepSeconds)));
    // A scale of 0 gives n = 0, which keeps this division from running.
    if (n > 0)
        accumulatorBase_ += Time::FromSeconds(double(n) * double(kStepSeconds) / double(scale));
    frame.fixedSteps = n > 0 ? n : 0;
    frame.remainder = float((lastFrameTime_ - accumulatorBase_).ToSecondsPrecise());

    // Smooth sub-steps.
    frame.smoothFrameTime = frame.average * scale;
    const int k = int(frame.smoothFrameTime * kStepsPerSecond);
    float leftover = frame.smoothFrameTime - float(k) * kStepSeconds;
    if (leftover < 0.0f)
        leftover = 0.0f;
    frame.lastSubStep = leftover;
    // An average of 0.1 s at scale 1 gives k = 1 and 0.033 s left over, hence two sub-steps. With
    // k = 0 one sub-step still runs, even if its length is 0.
    frame.subSteps = (leftover > kSmallestSubStep || k == 0) ? k + 1 : k;
    return frame;
}
