#pragma once
// The engine's ProfilerService on gProfiler and its overlay: what the engine
// object and the Game call (counters of the application thread, the shown
// set from the settings, the overlay in the render pass, shut-down).
//
// The first SetProfilerMask (engine start-up, the resource manager running)
// loads the overlay's font. A start-up filter ("tessary --profile net") is
// shown on top of every set the settings give. Application thread.

#include "core/profiler/ProfilerService.h"

#include <string>

class Profiler;
class ProfilerOverlay;

class EngineProfilerService : public ProfilerService {
public:
    // overlay may be null (counters and samples without drawing).
    EngineProfilerService(Profiler& profiler, ProfilerOverlay* overlay);

    // Counters whose names contain the text are shown whatever the settings
    // say; empty: none.
    void SetStartupFilter(const std::string& filter) { startupFilter_ = filter; }

    void SetCounter(int counter, float value) override;
    void BeginSample(int sample) override;
    void EndSample(int sample) override;
    void SetProfilerMask(const uint32_t* words, int wordCount) override;
    // Shut-down: the overlay lets go of its font and its render data.
    void Clear() override;
    // The render pass, after the UI: this frame's samples and the overlay.
    void Render(uint32_t width, uint32_t height) override;

private:
    Profiler& profiler_;
    ProfilerOverlay* overlay_;
    std::string startupFilter_;
    bool overlayReady_ = false;
};
