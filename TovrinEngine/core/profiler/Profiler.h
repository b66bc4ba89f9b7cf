#pragma once
// The profiler (script global gProfiler): 73 named counters that the engine's
// subsystems feed with times and amounts, and the histories that the overlay
// draws as small graph panels over the game picture.
//
// Model. Values are gathered on the thread that produces them. Once per frame
// they become samples: the application thread's counters (thread class 0) in
// Render, the render thread's (class 1) and the other threads' (class 2) on
// the render thread when it draws the overlay. Histories belong to the render
// side. The shown set exists twice, one copy per side: the application copy
// changes at once and every change travels to the render copy as a render
// task, so the two stay equal in task order.
//
// The render side is reached through a ProfilerRenderChannel: the overlay
// (ProfilerOverlay.h) posts the changes as renderer tasks and draws; without a
// channel the render side is applied on the calling thread (tests, tools).
//
// Counter modes: 0 and 1 are the owning thread's calls and act always; 2 is a
// thread sharing the counter, whose calls act only while the counter is shown
// and hold the profiler's lock.

#include "core/profiler/ProfilerCounters.h"
#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

enum ProfilerThreadClass : uint8_t {
    PROFILERTHREAD_APPLICATION = 0,
    PROFILERTHREAD_RENDER = 1,
    PROFILERTHREAD_OTHER = 2,  // sound, network, resource manager
};

enum ProfilerCounterKind : uint8_t {
    PROFILERKIND_TIMED = 0,   // accumulated time in milliseconds
    PROFILERKIND_SUMMED = 1,  // summed per frame, back to 0 after each sample
    PROFILERKIND_LEVEL = 2,   // kept between samples
};

enum ProfilerMode : int {
    PROFILERMODE_OWNER = 0,
    PROFILERMODE_SHARED = 2,
};

// Operations of the shown-set change (render task code 0).
enum ProfilerSetOperation : uint32_t {
    PROFILERSET_OR = 0,
    PROFILERSET_AND_NOT = 1,
    PROFILERSET_REPLACE = 2,
    PROFILERSET_XOR = 3,
};

constexpr int kProfilerSetWords = 3;
constexpr int kProfilerHistoryLength = 159;
constexpr size_t kProfilerMaxFilterLength = 255;

struct ProfilerCounterDef {
    const char* name;
    ProfilerThreadClass threadClass;
    ProfilerCounterKind kind;
    const char* format;
    float rangeMin;
    float rangeMax;
};

// The counters in their fixed order; the index is the counter's number.
extern const ProfilerCounterDef kProfilerCounters[kProfilerCounterCount];

// Panel layout of the overlay: 160 x 50 pixel panels in counter order,
// column by column from the top-right corner.
struct ProfilerPanelPlacement {
    int counter;
    int x;
    int y;
};

// How the render side is reached. Each operation is called on the
// application thread and must run the matching Profiler render-side
// operation on the render side, in call order.
class ProfilerRenderChannel {
public:
    virtual ~ProfilerRenderChannel() = default;
    virtual void PostShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation) = 0;
    virtual void PostSamples(const uint32_t* indices, const float* values, uint32_t count) = 0;
    virtual void PostClearHistories() = 0;
    virtual void PostDraw(uint32_t width, uint32_t height) = 0;
};

class Profiler {
public:
    static constexpr int kPanelWidth = 160;
    static constexpr int kPanelHeight = 50;
    static constexpr int kTitleHeight = 18;

    Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // --- counters (the producing thread; see the modes above) -------------------------------------
    void AddCounterValue(int index, float value, int mode);
    void SetCounterValue(int index, float value, int mode);
    // Nested samples count the outermost interval only.
    void BeginSample(int index, int mode);
    void EndSample(int index, int mode);

    // --- shown set and frames (application thread) -------------------------------------------------
    // null: the render side is applied on the calling thread.
    void SetRenderChannel(ProfilerRenderChannel* channel) { channel_ = channel; }
    // Replaces the shown set (3 words, null: nothing shown) and clears every
    // history on the render side.
    void SetInGameProfilers(const uint32_t* words);
    // Shows (hides) every counter whose lower-cased name contains the
    // lower-cased text (at most 255 characters; null or empty: all). Answers
    // how many counters the text selects.
    int EnableProfiler(const char* name);
    int DisableProfiler(const char* name);
    // Pushes the application thread's samples and asks the render side to
    // draw the overlay at the screen size.
    void Render(uint32_t width, uint32_t height);
    bool IsShown(int index) const;  // the application copy
    const uint32_t* GetShownSet() const { return shown_; }
    // The settings' copy of the set ("In game profilers"), kept equal to the
    // application copy by EnableProfiler and DisableProfiler; null: none.
    void SetSettingsShownSet(uint32_t* words) { settingsShown_ = words; }

    // --- render side (the render thread, or the caller without a channel) -------------------------------
    void ApplyShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation);
    void TakeSamples(const uint32_t* indices, const float* values, uint32_t count);
    void ClearHistories();
    // Turns every counter of thread class 1 and 2 into a sample (the start
    // of the overlay's draw).
    void SampleRenderSideCounters();
    bool IsShownOnRenderSide(int index) const;
    // The text after the counter's name: minimum, average and maximum of the
    // history through the counter's format; empty without samples.
    std::string GetPanelText(int index) const;
    // The panels of the shown counters at this screen size; answers how many
    // were placed into out (at most capacity).
    int LayoutPanels(int width, int height, ProfilerPanelPlacement* out, int capacity) const;
    // History: value and graph height (0 to 1) at ring position i.
    float GetHistoryValue(int index, int position) const;
    float GetGraphHeight(int index, int position) const;
    int GetRingPosition(int index) const;
    uint32_t GetSampleCount(int index) const;

    // --- queries ---------------------------------------------------------------------------------------
    // The counter's current value (tests and tools).
    float GetCounterValue(int index) const;
    // Selects the counters named by a filter into words (as EnableProfiler).
    static int SelectCounters(const char* name, uint32_t words[kProfilerSetWords]);
    static bool HasThreeValues(int index);

private:
    struct Counter {
        int depth = 0;
        bool running = false;
        int64_t startTicks = 0;
        int64_t accumulatedTicks = 0;
        float value = 0.0f;
    };
    struct History {
        float values[kProfilerHistoryLength] = {};
        float heights[kProfilerHistoryLength] = {};
        int position = 0;
        uint32_t samples = 0;
    };

    static bool ValidIndex(int index) { return index >= 0 && index < kProfilerCounterCount; }
    bool ShownForProducer(int index) const;
    // The counter's value as a sample (timed: milliseconds, then restart).
    float TakeValue(Counter& counter, ProfilerCounterKind kind);
    void AddSample(int index, float value);
    void ChangeShownSet(const char* name, ProfilerSetOperation operation);

    Counter counters_[kProfilerCounterCount];
    uint32_t shown_[kProfilerSetWords] = {};
    uint32_t* settingsShown_ = nullptr;
    ProfilerRenderChannel* channel_ = nullptr;
    mutable SimpleCriticalSection lock_;

    // render side (the shown set is also read by the sharing producers)
    std::atomic<uint32_t> renderShown_[kProfilerSetWords] = {};
    History histories_[kProfilerCounterCount];
};

extern Profiler gProfiler;
