/*
 * Passes counters, samples and the shown set on to the profiler under PROFILERMODE_OWNER, and
 * keeps the overlay's set-up in step through overlayReady_. The first SetProfilerMask initialises
 * the overlay; Clear releases the font and resets the flag, so a later mask call initialises it
 * again.
 */
#include "Engine/composition/EngineProfilerService.h"

#include "core/profiler/Profiler.h"
#include "render/profiler/ProfilerOverlay.h"

EngineProfilerService::EngineProfilerService(Profiler& profiler, ProfilerOverlay* overlay)
    : profiler_(profiler), overlay_(overlay)
{
}

void EngineProfilerService::SetCounter(int counter, float value)
{
    profiler_.SetCounterValue(counter, value, PROFILERMODE_OWNER);
}

void EngineProfilerService::BeginSample(int sample)
{
    profiler_.BeginSample(sample, PROFILERMODE_OWNER);
}

void EngineProfilerService::EndSample(int sample)
{
    profiler_.EndSample(sample, PROFILERMODE_OWNER);
}

void EngineProfilerService::SetProfilerMask(const uint32_t* words, int wordCount)
{
    if (overlay_ && !overlayReady_) {
        overlay_->Init();
        overlayReady_ = true;
    }
    // Words the caller does not supply stay zero: wordCount 1 fills set[0] alone, a null pointer
    // gives an empty set, and words past kProfilerSetWords are ignored.
    uint32_t set[kProfilerSetWords] = {};
    for (int w = 0; w < kProfilerSetWords && words && w < wordCount; ++w)
        set[w] = words[w];
    profiler_.SetInGameProfilers(set);
    if (!startupFilter_.empty())
        profiler_.EnableProfiler(startupFilter_.c_str());
}

void EngineProfilerService::Clear()
{
    if (overlay_ && overlayReady_)
        overlay_->ReleaseFont();
    overlayReady_ = false;
}

void EngineProfilerService::Render(uint32_t width, uint32_t height)
{
    profiler_.Render(width, height);
}
