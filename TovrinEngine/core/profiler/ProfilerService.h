#pragma once
// ProfilerService: the profiler as the engine object, the Game and the scene
// service feed it (counters and samples of the application thread, the shown
// set from the settings, the overlay in the render pass, shut-down). The
// engine's implementation sits on gProfiler and its overlay
// (Engine/composition/EngineProfilerService.h); until it is installed an inert stand-in
// answers (Engine/composition/EngineSubsystems.h). Application thread only.

#include "core/profiler/ProfilerCounters.h"

#include <cstdint>

class ProfilerService {
public:
    virtual ~ProfilerService() = default;

    // --- counters and samples -------------------------------------------------------------
    // counter and sample: a ProfilerCounter.
    virtual void SetCounter(int counter, float value) = 0;
    virtual void BeginSample(int sample) = 0;
    virtual void EndSample(int sample) = 0;

    // --- what is shown ----------------------------------------------------------------------
    // A bit set of profiler groups ("In game profilers").
    virtual void SetProfilerMask(const uint32_t* words, int wordCount) = 0;
    // The render pass, after the UI: the frame's samples and the overlay.
    virtual void Render(uint32_t /*width*/, uint32_t /*height*/) {}

    // --- shut-down ----------------------------------------------------------------------------
    virtual void Clear() = 0;
};
