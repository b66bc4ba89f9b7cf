#pragma once
// Turns measured wall-clock frame times into logic steps of 1/15 s.
//
// A frame's time is cut at 0.2 s (the excess is dropped, never simulated),
// averaged over the last four frames, scaled by the time multiplier and by the
// frame's time factor (0 right after a scene switch), then split:
//   fixed mode:  whole 1/15-s steps of the accumulated time; the remainder
//                stays for later frames;
//   smooth mode: sub-steps of 1/15 s plus one shorter last sub-step; a
//                leftover of 0.01 s or less is dropped unless it is the only
//                sub-step.
// Application thread only (owned by the Game).

#include "core/base/Time.h"

#include <cstdint>

class FrameTiming {
public:
    static constexpr float kMaxFrameSeconds = 0.2f;
    static constexpr int kHistoryLength = 4;
    static constexpr float kStepSeconds = 1.0f / 15.0f;
    static constexpr float kStepsPerSecond = 15.0f;
    static constexpr float kSmallestSubStep = 0.01f;

    struct Frame {
        float measured = 0.0f;         // this frame's time after the cut
        float average = 0.0f;          // mean of the last four measured times
        int fixedSteps = 0;            // whole steps of the accumulated time
        float remainder = 0.0f;        // accumulated seconds left after them
        float smoothFrameTime = 0.0f;  // average x multiplier x time factor
        int subSteps = 0;              // smooth sub-steps this frame
        float lastSubStep = 0.0f;      // length of the last sub-step when it is shorter
        // Length of sub-step i (0-based) in smooth mode.
        float SubStepLength(int i) const;
    };

    // Baselines (last frame time and accumulator base) become now; used at
    // start-up, after scene switches and when the delegate skips a frame.
    void ResetBaselines(Time now);

    // Measures one frame ending at now.
    Frame Advance(Time now, float multiplier, float timeFactor);

    Time GetLastFrameTime() const { return lastFrameTime_; }

private:
    Time lastFrameTime_;
    Time accumulatorBase_;
    float history_[kHistoryLength] = {};
};
