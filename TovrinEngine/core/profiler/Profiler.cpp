/*
 * Gathers times and amounts per counter from the producing threads, turns them into samples once
 * per frame and keeps a ring of recent samples for the overlay's text, graphs and panel layout.
 * Producers change counters_, TakeValue reads a counter out, and AddSample stores the result in
 * histories_; Render drives this for application counters and SampleRenderSideCounters for the
 * rest. Set changes reach shown_ at once and renderShown_ through the channel, or directly when
 * there is none. The lock covers shared-mode producer calls, GetCounterValue and the render-side
 * sampling, while owner-mode calls write without it. BeginSample and EndSample have to come in
 * pairs.
 */
#include "core/profiler/Profiler.h"

#include "core/base/Time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr ProfilerThreadClass APP = PROFILERTHREAD_APPLICATION;
constexpr ProfilerThreadClass RENDER = PROFILERTHREAD_RENDER;
constexpr ProfilerThreadClass OTHER = PROFILERTHREAD_OTHER;
constexpr ProfilerCounterKind TIMED = PROFILERKIND_TIMED;
constexpr ProfilerCounterKind SUMMED = PROFILERKIND_SUMMED;
constexpr ProfilerCounterKind LEVEL = PROFILERKIND_LEVEL;

// The set is an array of 32-bit words: counter 40 is word 40 >> 5 = 1, bit 40 & 31 = 8. The index
// is not checked here.
bool TestBit(const uint32_t* words, int index)
{
    return (words[index >> 5] >> (index & 31)) & 1u;
}

void SetBit(uint32_t* words, int index)
{
    words[index >> 5] |= 1u << (index & 31);
}

// Combines whole words, then masks the last one: with 73 counters, 73 - 64 = 9 bits stay valid
// there, a mask of 0x1FF. The mask formula ties the counter count to three words, so a count
// outside 64 to 95 needs both this line and kProfilerSetWords revisited.
void Apply(uint32_t* target, const uint32_t* words, ProfilerSetOperation operation)
{
    for (int w = 0; w < kProfilerSetWords; ++w) {
        switch (operation) {
        case PROFILERSET_OR: target[w] |= words[w]; break;
        case PROFILERSET_AND_NOT: target[w] &= ~words[w]; break;
        case PROFILERSET_REPLACE: target[w] = words[w]; break;
        case PROFILERSET_XOR: target[w] ^= words[w]; break;
        }
    }
    // Bits past the last counter never count.
    target[kProfilerSetWords - 1] &= (1u << (kProfilerCounterCount - 64)) - 1u;
}

// Lower-cases at most limit characters of a non-null text. The cast to unsigned char is needed
// because tolower is undefined for negative char values.
std::string Lower(const char* text, size_t limit)
{
    std::string lower;
    for (size_t i = 0; text[i] && i < limit; ++i)
        lower += char(std::tolower(static_cast<unsigned char>(text[i])));
    return lower;
}

}  // namespace

// A row's position is its counter number, so inserting or reordering rows renumbers the counters
// for producers and stored sets. Row 0 has to stay the frame rate, since AddSample and
// GetPanelText convert index 0 specially. HasThreeValues compares some names literally, and
// rangeMax must differ from rangeMin because AddSample divides by the difference.
const ProfilerCounterDef kProfilerCounters[kProfilerCounterCount] = {
    {"FPS", RENDER, LEVEL, "%.2f/%.2f/%.2f", 10.0f, 60.0f},
    {"FrameTime", RENDER, LEVEL, "%.2f/%.2f/%.2f", 10.0f, 50.0f},
    {"MainFrameTime", APP, LEVEL, "%.2f/%.2f/%.2f", 10.0f, 50.0f},
    {"MainIdle", APP, TIMED, "%.2f/%.2f/%.2f", 10.0f, 100.0f},
    {"RenderIdle", RENDER, LEVEL, "%.2f/%.2f/%.2f", 10.0f, 100.0f},
    {"RenderFrame", APP, TIMED, "%.2f/%.2f/%.2f", 0.0f, 30.0f},
    {"D3DPresent", RENDER, TIMED, "%.2f/%.2f/%.2f", 0.0f, 30.0f},
    {"RenderRound", RENDER, LEVEL, "%.2f/%.2f/%.2f", 0.0f, 30.0f},
    {"GPUSync", RENDER, TIMED, "%.2f/%.2f/%.2f", 0.0f, 60.0f},
    {"DrawCalls", RENDER, LEVEL, "%.0f/%.0f/%.0f", 0.0f, 3000.0f},
    {"Triangles", RENDER, LEVEL, "%.0f/%.0f/%.0f", 0.0f, 500000.0f},
    {"ParticleTime", RENDER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"ParticleRenderTime", RENDER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"ParticleMultiplier", RENDER, SUMMED, "%.2f/%.2f/%.2f", 0.0f, 1.0f},
    {"ParticlesOnScreen", RENDER, SUMMED, "%.2f/%.2f", 0.0f, 200000.0f},
    {"SFXTime", RENDER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"VisibleEntities", APP, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"DynamicGeometry", RENDER, SUMMED, "%.2f/%.2f", 0.0f, 1024.0f},
    {"RenderTestA", RENDER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"RenderTestB", RENDER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TotalFrameTime", APP, LEVEL, "%.2f/%.2f/%.2f", 0.0f, 100.0f},
    {"GameTickCount", APP, LEVEL, "%.0f/%.2f/%.0f", 0.0f, 10.0f},
    {"GameTick", APP, TIMED, "%.2f/%.2f/%.2f", 0.0f, 30.0f},
    {"LOS", APP, TIMED, "%.2f/%.2f", 0.0f, 10.0f},
    {"LOSTriangles", APP, SUMMED, "%.0f/%.0f", 0.0f, 30000.0f},
    {"Pathfinding", APP, TIMED, "%.2f/%.2f", 0.0f, 10.0f},
    {"CPUSkinning", APP, TIMED, "%.2f/%.2f", 0.0f, 10.0f},
    {"LuaAllocTime", APP, TIMED, "%.2f/%.2f", 0.0f, 10.0f},
    {"LuaAllocNum", APP, SUMMED, "%.2f/%.2f", 0.0f, 1024.0f},
    {"LuaGCTime", APP, TIMED, "%.2f/%.2f", 0.0f, 10.0f},
    {"LuaGCMem", APP, SUMMED, "%.2f/%.2f", 0.0f, 16384.0f},
    {"MemoryFree", APP, LEVEL, "%.2f/%.2f/%.2f", 0.0f, 128.0f},
    {"SoundInstances", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 50.0f},
    {"ZombieSoundInstances", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 50.0f},
    {"SoundRoundTime", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 100.0f},
    {"SoundTick", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 30.0f},
    {"SoundDecodeTime", OTHER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"SoundUploadTime", OTHER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"SoundBytesDecoded", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 65536.0f},
    {"NetTick (Main)", APP, TIMED, "%.2f/%.2f", 0.0f, 15.0f},
    {"NetTick (Other)", OTHER, LEVEL, "%.2f/%.2f", 0.0f, 15.0f},
    {"NetSentB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetSentPackets", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 10.0f},
    {"NetSentEntity", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 200.0f},
    {"NetSentEntityB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetSentPacketAck", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 200.0f},
    {"NetSentPacketAckB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetSentMethod", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 200.0f},
    {"NetSentMethodB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetChatEntry", OTHER, TIMED, "%.0f/%.0f", 0.0f, 200.0f},
    {"NetChatEntryB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetSentTemplateID", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 200.0f},
    {"NetRecvB", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 1000.0f},
    {"NetRecvPackets", OTHER, SUMMED, "%.0f/%.0f", 0.0f, 10.0f},
    {"NetLatency", OTHER, LEVEL, "%.0f/%.0f", 0.0f, 500.0f},
    {"NetPacketLoss", OTHER, LEVEL, "%.0f/%.0f", 0.0f, 10.0f},
    {"NetMID", APP, LEVEL, "%.0f/%.0f", 0.0f, 1000.0f},
    {"MPPropsEntityTickNum", APP, LEVEL, "%.0f/%.0f", 0.0f, 100.0f},
    {"MPPropsEntityTickSrvNum", APP, LEVEL, "%.0f/%.0f", 0.0f, 100.0f},
    {"ResourceLoading", OTHER, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestA", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestB", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestC", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestD", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestE", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestF", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestG", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestH", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestI", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestJ", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestK", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestL", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
    {"TestM", APP, TIMED, "%.2f/%.2f", 0.0f, 30.0f},
};

Profiler gProfiler;

Profiler::Profiler() = default;

// --- counters ---------------------------------------------------------------------------------------

bool Profiler::ShownForProducer(int index) const
{
    // Consults the copy of the set that belongs to the side sampling the counter: shown_ for
    // application counters, the atomic render copy for the others. Callers validate the index
    // first.
    if (kProfilerCounters[index].threadClass == PROFILERTHREAD_APPLICATION)
        return TestBit(shown_, index);
    return IsShownOnRenderSide(index);
}

void Profiler::AddCounterValue(int index, float value, int mode)
{
    if (!ValidIndex(index))
        return;
    // Owner calls accumulate even while the counter is hidden; the sampling step empties summed
    // counters, so hidden time does not build up in them.
    if (mode != PROFILERMODE_SHARED) {
        counters_[index].value += value;
        return;
    }
    if (!ShownForProducer(index))
        return;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    counters_[index].value += value;
}

// Overwrites instead of adding, so the last call before the sample wins. On a timed counter the
// value is lost at the next sample, because TakeValue replaces it with the accumulated time.
void Profiler::SetCounterValue(int index, float value, int mode)
{
    if (!ValidIndex(index))
        return;
    if (mode != PROFILERMODE_SHARED) {
        counters_[index].value = value;
        return;
    }
    if (!ShownForProducer(index))
        return;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    counters_[index].value = value;
}

void Profiler::BeginSample(int index, int mode)
{
    if (!ValidIndex(index))
        return;
    const bool shown = ShownForProducer(index);
    // A hidden counter is skipped before depth is touched, so a shared begin made while hidden
    // leaves nothing for its end to undo.
    if (mode == PROFILERMODE_SHARED && !shown)
        return;
    // The lock is created unlocked and taken only for sharing threads; its destructor releases it
    // only if it was taken.
    std::unique_lock<SimpleCriticalSection> guard(lock_, std::defer_lock);
    if (mode == PROFILERMODE_SHARED)
        guard.lock();
    Counter& counter = counters_[index];
    // Depth grows for owner calls even while hidden, which keeps begin and end balanced, but the
    // clock starts only at the outermost begin of a shown counter. A counter that becomes shown
    // inside an open sample is therefore timed from its next outermost begin.
    if (++counter.depth == 1 && shown) {
        counter.running = true;
        counter.startTicks = Time::Now().ticks_;
    }
}

void Profiler::EndSample(int index, int mode)
{
    if (!ValidIndex(index))
        return;
    // A sharing thread's sample that began while the counter was shown ends
    // even when it was hidden in between; otherwise its depth would never
    // come back to 0 and the counter would stop timing for good.
    std::unique_lock<SimpleCriticalSection> guard(lock_, std::defer_lock);
    if (mode == PROFILERMODE_SHARED)
        guard.lock();
    Counter& counter = counters_[index];
    // An end without a counted begin, such as one whose shared begin was skipped while hidden, is
    // ignored so that depth cannot go negative.
    if (counter.depth <= 0)
        return;
    // Only the end that brings depth back to 0 adds time. With begins at ticks 100 and 120 and
    // ends at 150 and 180, the result is 180 - 100 = 80 ticks.
    if (--counter.depth == 0 && counter.running) {
        counter.running = false;
        counter.accumulatedTicks += Time::Now().ticks_ - counter.startTicks;
    }
}

float Profiler::GetCounterValue(int index) const
{
    if (!ValidIndex(index))
        return 0.0f;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return counters_[index].value;
}

float Profiler::TakeValue(Counter& counter, ProfilerCounterKind kind)
{
    // Time still running is not included: an interval open across a frame counts in full in the
    // first sample after its end. Clearing the accumulator makes each sample cover only what ended
    // since the previous one.
    if (kind == PROFILERKIND_TIMED) {
        counter.value = Time(counter.accumulatedTicks).ToMilliseconds();
        counter.accumulatedTicks = 0;
    }
    return counter.value;
}

// --- shown set (application thread) -----------------------------------------------------------------

bool Profiler::IsShown(int index) const
{
    return ValidIndex(index) && TestBit(shown_, index);
}

// Clears words first, then sets a bit for each name containing the filter. For example, "Sound"
// matches counters 32 to 38, giving the words 0, 0x7F, 0 and the answer 7. A filter that matches
// nothing leaves the set empty, unlike an empty filter, which selects all.
int Profiler::SelectCounters(const char* name, uint32_t words[kProfilerSetWords])
{
    std::fill(words, words + kProfilerSetWords, 0u);
    const std::string filter = name ? Lower(name, kProfilerMaxFilterLength) : std::string();
    int selected = 0;
    for (int i = 0; i < kProfilerCounterCount; ++i) {
        if (!filter.empty() && Lower(kProfilerCounters[i].name, 256).find(filter) == std::string::npos)
            continue;
        SetBit(words, i);
        ++selected;
    }
    return selected;
}

void Profiler::SetInGameProfilers(const uint32_t* words)
{
    // The local set starts empty, so a null argument simply replaces the shown set with nothing.
    uint32_t set[kProfilerSetWords] = {};
    if (words)
        std::copy(words, words + kProfilerSetWords, set);
    Apply(shown_, set, PROFILERSET_REPLACE);
    if (channel_) {
        // shown_ is sent instead of the caller's words because it is already masked to valid
        // counters. The histories are cleared after the set change, in the same order on both
        // paths.
        channel_->PostShownSetChange(shown_, PROFILERSET_REPLACE);
        channel_->PostClearHistories();
    } else {
        ApplyShownSetChange(shown_, PROFILERSET_REPLACE);
        ClearHistories();
    }
}

void Profiler::ChangeShownSet(const char* name, ProfilerSetOperation operation)
{
    uint32_t words[kProfilerSetWords];
    SelectCounters(name, words);
    // The same change is applied to each copy instead of copying the result across, so the copies
    // stay equal only if they were equal before. The words live on this stack, so a channel that
    // defers its work has to copy them before returning.
    Apply(shown_, words, operation);
    if (settingsShown_)
        Apply(settingsShown_, words, operation);
    if (channel_)
        channel_->PostShownSetChange(words, operation);
    else
        ApplyShownSetChange(words, operation);
}

int Profiler::EnableProfiler(const char* name)
{
    uint32_t words[kProfilerSetWords];
    // The answer counts the counters that match the filter, including those already shown;
    // ChangeShownSet repeats the selection for the change itself.
    const int selected = SelectCounters(name, words);
    ChangeShownSet(name, PROFILERSET_OR);
    return selected;
}

int Profiler::DisableProfiler(const char* name)
{
    uint32_t words[kProfilerSetWords];
    const int selected = SelectCounters(name, words);
    ChangeShownSet(name, PROFILERSET_AND_NOT);
    return selected;
}

void Profiler::Render(uint32_t width, uint32_t height)
{
    uint32_t indices[kProfilerCounterCount];
    float values[kProfilerCounterCount];
    uint32_t count = 0;
    for (int i = 0; i < kProfilerCounterCount; ++i) {
        const ProfilerCounterDef& def = kProfilerCounters[i];
        if (def.threadClass != PROFILERTHREAD_APPLICATION)
            continue;
        Counter& counter = counters_[i];
        // Hidden counters are read out and reset too. Otherwise the time gathered while hidden
        // would all land in the first sample after the counter is shown.
        const float value = TakeValue(counter, def.kind);
        if (TestBit(shown_, i)) {
            indices[count] = uint32_t(i);
            values[count] = value;
            ++count;
        }
        if (def.kind == PROFILERKIND_SUMMED)
            counter.value = 0.0f;
    }
    if (channel_) {
        // Samples go before the draw so that the picture includes this frame. The draw is posted
        // even without samples, because the other thread classes are sampled at its start. Both
        // arrays are locals, so a deferring channel has to copy them during the call.
        if (count)
            channel_->PostSamples(indices, values, count);
        channel_->PostDraw(width, height);
        return;
    }
    // Without a channel nothing is drawn, but both groups of counters still get their samples.
    TakeSamples(indices, values, count);
    SampleRenderSideCounters();
}

// --- render side ------------------------------------------------------------------------------------------

bool Profiler::IsShownOnRenderSide(int index) const
{
    // Relaxed loads are enough because the bits only gate work and publish no other data; a
    // producer that sees a change late gains or loses a few calls.
    return ValidIndex(index) && ((renderShown_[index >> 5].load(std::memory_order_relaxed) >> (index & 31)) & 1u);
}

void Profiler::ApplyShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation)
{
    // This is a separate load, change and store, so two concurrent callers could lose an update;
    // changes have to come from one thread at a time. Readers may briefly see one word new and
    // another old.
    uint32_t set[kProfilerSetWords];
    for (int w = 0; w < kProfilerSetWords; ++w)
        set[w] = renderShown_[w].load(std::memory_order_relaxed);
    Apply(set, words, operation);
    for (int w = 0; w < kProfilerSetWords; ++w)
        renderShown_[w].store(set[w], std::memory_order_relaxed);
}

void Profiler::TakeSamples(const uint32_t* indices, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (ValidIndex(int(indices[i])))
            AddSample(int(indices[i]), values[i]);
}

void Profiler::ClearHistories()
{
    for (History& history : histories_)
        history = History();
}

void Profiler::SampleRenderSideCounters()
{
    // The lock keeps sharing threads from adding between the read and the reset of a summed
    // counter, which would drop their amount. Unlike in Render, hidden counters are recorded here
    // as well, so their histories keep advancing.
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    for (int i = 0; i < kProfilerCounterCount; ++i) {
        const ProfilerCounterDef& def = kProfilerCounters[i];
        if (def.threadClass == PROFILERTHREAD_APPLICATION)
            continue;
        Counter& counter = counters_[i];
        AddSample(i, TakeValue(counter, def.kind));
        if (def.kind == PROFILERKIND_SUMMED)
            counter.value = 0.0f;
    }
}

void Profiler::AddSample(int index, float value)
{
    const ProfilerCounterDef& def = kProfilerCounters[index];
    History& history = histories_[index];
    // "FPS" is fed frame times; its graph shows frames per second.
    float graphed = value;
    // A frame time of 20 ms graphs as 1000 / 20 = 50 frames per second, and with the range 10 to
    // 60 its height is 40 / 50 = 0.8. A zero time graphs as 0 instead of dividing by zero.
    if (index == 0)
        graphed = value != 0.0f ? 1000.0f / value : 0.0f;
    float height = (graphed - def.rangeMin) / (def.rangeMax - def.rangeMin);
    height = height < 0.0f ? 0.0f : (height > 1.0f ? 1.0f : height);
    // The raw value is kept, so for counter 0 the history holds milliseconds while the heights
    // follow the rate.
    history.values[history.position] = value;
    history.heights[history.position] = height;
    ++history.samples;
    // position is the next slot to write and wraps from 158 to 0, while samples keeps counting
    // past the ring's length.
    history.position = history.position + 1 >= kProfilerHistoryLength ? 0 : history.position + 1;
}

bool Profiler::HasThreeValues(int index)
{
    if (!ValidIndex(index))
        return false;
    const char* format = kProfilerCounters[index].format;
    // Counting percent signs equals counting conversions only while no format in the table
    // contains a literal %%.
    int conversions = 0;
    for (const char* c = format; *c; ++c)
        conversions += *c == '%';
    const char* name = kProfilerCounters[index].name;
    return conversions == 3 || std::strcmp(name, "NetTick (Main)") == 0 || std::strcmp(name, "NetTick (Other)") == 0 ||
           std::strcmp(name, "NetLatency") == 0;
}

std::string Profiler::GetPanelText(int index) const
{
    if (!ValidIndex(index))
        return std::string();
    const History& history = histories_[index];
    // Until the ring is full the samples occupy the first slots, and afterwards every slot is in
    // use. Their order does not matter for a minimum, maximum and average.
    const int count = int(std::min<uint32_t>(history.samples, kProfilerHistoryLength));
    if (count == 0)
        return std::string();
    float minimum = history.values[0];
    float maximum = history.values[0];
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        minimum = std::min(minimum, history.values[i]);
        maximum = std::max(maximum, history.values[i]);
        sum += history.values[i];
    }
    float average = float(sum / count);
    if (index == 0) {
        // Frame times to frames per second: the longest frame is the slowest rate.
        auto rate = [](float milliseconds) { return milliseconds != 0.0f ? 1000.0f / milliseconds : 0.0f; };
        // Both rates are computed before either variable is overwritten, since the minimum and
        // maximum swap roles. Samples of 10, 20 and 30 ms give 33.33/50.00/100.00: the average is
        // the rate of the mean time, not the mean of the three rates.
        const float slowest = rate(maximum);
        const float fastest = rate(minimum);
        minimum = slowest;
        maximum = fastest;
        average = rate(average);
    }
    char text[128];
    const char* format = kProfilerCounters[index].format;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (HasThreeValues(index))
        std::snprintf(text, sizeof(text), format, double(minimum), double(average), double(maximum));
    else
        std::snprintf(text, sizeof(text), format, double(average), double(maximum));
#pragma GCC diagnostic pop
    return text;
}

int Profiler::LayoutPanels(int width, int height, ProfilerPanelPlacement* out, int capacity) const
{
    int placed = 0;
    // The first column leaves one pixel free at the right edge: at width 1280 it starts at 1280 -
    // 161 = 1119. Below width 161 x is negative and no panel is placed.
    int x = width - (kPanelWidth + 1);
    int y = 1;
    for (int i = 0; i < kProfilerCounterCount && placed < capacity; ++i) {
        if (!IsShownOnRenderSide(i))
            continue;
        if (x < 0)
            break;
        out[placed++] = {i, x, y};
        // y + 2 * kPanelHeight is the bottom edge of the next panel. At height 720 a column runs
        // from y = 1 to y = 651, 14 panels, and then a new one starts 160 pixels to the left. Each
        // column gets at least one panel, however low the screen.
        if (height >= y + 2 * kPanelHeight) {
            y += kPanelHeight;
        } else {
            x -= kPanelWidth;
            y = 1;
        }
    }
    return placed;
}

float Profiler::GetHistoryValue(int index, int position) const
{
    // position is a raw ring slot, not an age; slots not yet written since the last clear read as
    // 0.
    if (!ValidIndex(index) || position < 0 || position >= kProfilerHistoryLength)
        return 0.0f;
    return histories_[index].values[position];
}

float Profiler::GetGraphHeight(int index, int position) const
{
    if (!ValidIndex(index) || position < 0 || position >= kProfilerHistoryLength)
        return 0.0f;
    return histories_[index].heights[position];
}

int Profiler::GetRingPosition(int index) const
{
    // The newest sample sits one slot before this position, or in slot 158 when it is 0. Once the
    // ring is full, the position itself holds the oldest sample.
    return ValidIndex(index) ? histories_[index].position : 0;
}

uint32_t Profiler::GetSampleCount(int index) const
{
    // Counts samples since the last clear and can exceed the 159 that are kept, so cap it before
    // using it as a number of valid slots.
    return ValidIndex(index) ? histories_[index].samples : 0;
}
