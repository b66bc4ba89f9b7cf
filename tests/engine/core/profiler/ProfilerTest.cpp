/*
 * Follows a counter value along its path: it is set, added or timed on the feeding side, moved
 * into a history by a sampling pass, and read back as text, graph heights and panels. Render
 * samples application counters and SampleRenderSideCounters those of the render and other classes,
 * so a test must call the pass that fits its counter before it reads a history. The shown set
 * exists on both sides; without a render channel they change together, with one the changes are
 * posted to it. History indices are ring positions from 0, not ages.
 */
#include "core/profiler/Profiler.h"
#include "core/base/Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The comparison is exact, case included, and the callers use the result as an index without
// testing for -1, so a name passed here must be spelled as in the table.
int IndexOf(const char* name)
{
    for (int i = 0; i < kProfilerCounterCount; ++i)
        if (std::strcmp(kProfilerCounters[i].name, name) == 0)
            return i;
    return -1;
}

// Busy for at least the given milliseconds on the hardware clock.
void SpinFor(float milliseconds)
{
    const Time start = Time::Now();
    while ((Time::Now() - start).ToMilliseconds() < milliseconds) {}
}

// Each test gets a fresh fixture and with it a fresh Profiler, so shown sets and histories do not
// leak between tests. The timebase is set up here because SpinFor and the timed samples read the
// clock.
class ProfilerTest : public ::testing::Test {
protected:
    ProfilerTest() { Time::InitializeTimebase(); }

    // Shows exactly the named counter.
    void ShowOnly(const char* name)
    {
        // The shown set is a bit array of 32-bit words: index 35 would be word 35 >> 5 = 1, bit 35
        // & 31 = 3. The other bits stay 0, and since SetInGameProfilers replaces the whole set,
        // counters shown before are hidden.
        uint32_t words[kProfilerSetWords] = {};
        const int index = IndexOf(name);
        words[index >> 5] = 1u << (index & 31);
        profiler_.SetInGameProfilers(words);
    }

    Profiler profiler_;
};

}  // namespace

TEST_F(ProfilerTest, CounterTableHoldsTheSeventyThreeCountersInOrder)
{
    // A set drops duplicates, so its size equals the counter count only if no two counters share a
    // name.
    std::set<std::string> names;
    for (const ProfilerCounterDef& def : kProfilerCounters) {
        names.insert(def.name);
        // Graph heights are a value's share of this range, so an empty range would leave nothing
        // to divide by.
        EXPECT_LT(def.rangeMin, def.rangeMax) << def.name;
    }
    EXPECT_EQ(names.size(), size_t(kProfilerCounterCount));
    const struct {
        int index;
        const char* name;
        ProfilerThreadClass threadClass;
        ProfilerCounterKind kind;
        const char* format;
    } spots[] = {
        {0, "FPS", PROFILERTHREAD_RENDER, PROFILERKIND_LEVEL, "%.2f/%.2f/%.2f"},
        {5, "RenderFrame", PROFILERTHREAD_APPLICATION, PROFILERKIND_TIMED, "%.2f/%.2f/%.2f"},
        {16, "VisibleEntities", PROFILERTHREAD_APPLICATION, PROFILERKIND_SUMMED, "%.0f/%.0f"},
        {21, "GameTickCount", PROFILERTHREAD_APPLICATION, PROFILERKIND_LEVEL, "%.0f/%.2f/%.0f"},
        {49, "NetChatEntry", PROFILERTHREAD_OTHER, PROFILERKIND_TIMED, "%.0f/%.0f"},
        {59, "ResourceLoading", PROFILERTHREAD_OTHER, PROFILERKIND_TIMED, "%.2f/%.2f"},
        {72, "TestM", PROFILERTHREAD_APPLICATION, PROFILERKIND_TIMED, "%.2f/%.2f"},
    };
    for (const auto& spot : spots) {
        const ProfilerCounterDef& def = kProfilerCounters[spot.index];
        EXPECT_STREQ(def.name, spot.name);
        EXPECT_EQ(def.threadClass, spot.threadClass) << spot.name;
        EXPECT_EQ(def.kind, spot.kind) << spot.name;
        EXPECT_STREQ(def.format, spot.format) << spot.name;
    }
}

// The names the engine feeds its counters by must be the counters of the
// table: a name one off feeds another counter's graph.
TEST_F(ProfilerTest, CounterNamesAreTheTablesCounters)
{
    const struct {
        ProfilerCounter counter;
        const char* name;
    } named[] = {
        {PROFILER_FPS, "FPS"},
        {PROFILER_RENDERFRAME, "RenderFrame"},
        {PROFILER_VISIBLEENTITIES, "VisibleEntities"},
        {PROFILER_GAMETICK, "GameTick"},
        {PROFILER_LOSTRIANGLES, "LOSTriangles"},
        {PROFILER_CPUSKINNING, "CPUSkinning"},
        {PROFILER_LUAALLOCTIME, "LuaAllocTime"},
        {PROFILER_LUAGCMEM, "LuaGCMem"},
        {PROFILER_SOUNDINSTANCES, "SoundInstances"},
        {PROFILER_SOUNDBYTESDECODED, "SoundBytesDecoded"},
        {PROFILER_NETTICK_MAIN, "NetTick (Main)"},
        {PROFILER_NETTICK_OTHER, "NetTick (Other)"},
        {PROFILER_MPPROPSENTITYTICKNUM, "MPPropsEntityTickNum"},
        {PROFILER_MPPROPSENTITYTICKSRVNUM, "MPPropsEntityTickSrvNum"},
        {PROFILER_RESOURCELOADING, "ResourceLoading"},
        {PROFILER_TESTM, "TestM"},
    };
    for (const auto& entry : named)
        EXPECT_STREQ(kProfilerCounters[entry.counter].name, entry.name);
    // Ties the length of the enum to the table: an enumerator or a table row added on one side
    // alone breaks this, even if the names sampled above still match.
    EXPECT_EQ(PROFILER_TESTM + 1, kProfilerCounterCount);
}

TEST_F(ProfilerTest, EnableProfilerSelectsByLowerCasedNamePart)
{
    // The return value is the number of counters the filter matches. The loop then checks that
    // these are exactly the names starting with "Net".
    EXPECT_EQ(profiler_.EnableProfiler("net"), 18);
    for (int i = 0; i < kProfilerCounterCount; ++i) {
        const bool isNet = std::strncmp(kProfilerCounters[i].name, "Net", 3) == 0;
        EXPECT_EQ(profiler_.IsShown(i), isNet) << kProfilerCounters[i].name;
        // Without a channel the render side follows at once.
        EXPECT_EQ(profiler_.IsShownOnRenderSide(i), isNet) << kProfilerCounters[i].name;
    }
    // Disabling takes away only what it names: the nine "NetSent" counters.
    EXPECT_EQ(profiler_.DisableProfiler("NETSENT"), 9);
    int shown = 0;
    for (int i = 0; i < kProfilerCounterCount; ++i)
        shown += profiler_.IsShown(i);
    EXPECT_EQ(shown, 9);
    EXPECT_TRUE(profiler_.IsShown(IndexOf("NetRecvB")));
    EXPECT_FALSE(profiler_.IsShown(IndexOf("NetSentB")));

    // A null or empty filter selects the whole table. The match is on any run of letters, even
    // across word parts: "sent" finds the nine "NetSent" counters and also names such as
    // MPPropsEntityTickNum, where it lies in "PropsEntity", which makes 12.
    const struct {
        const char* filter;
        int selected;
    } filters[] = {{nullptr, 73},         {"", 73}, {"fps", 1}, {"Test", 15}, {"time", 11}, {"sent", 12},
                   {"nothing like it", 0}};
    for (const auto& f : filters) {
        uint32_t words[kProfilerSetWords];
        EXPECT_EQ(Profiler::SelectCounters(f.filter, words), f.selected) << (f.filter ? f.filter : "(null)");
    }
}

TEST_F(ProfilerTest, EnableAndDisableKeepTheSettingsCopyEqual)
{
    // The profiler keeps the pointer and writes later changes through it, so the array has to stay
    // alive while EnableProfiler and DisableProfiler are called.
    uint32_t settings[kProfilerSetWords] = {};
    profiler_.SetSettingsShownSet(settings);
    profiler_.EnableProfiler("lua");
    profiler_.DisableProfiler("gc");
    EXPECT_EQ(std::memcmp(settings, profiler_.GetShownSet(), sizeof(settings)), 0);
    EXPECT_TRUE(profiler_.IsShown(IndexOf("LuaAllocNum")));
    EXPECT_FALSE(profiler_.IsShown(IndexOf("LuaGCMem")));
}

TEST_F(ProfilerTest, NestedSamplesCountTheOutermostIntervalOnly)
{
    const int test = IndexOf("TestA");
    ShowOnly("TestA");
    const Time before = Time::Now();
    // This call opens the interval and its matching EndSample closes it; the pairs inside only
    // change the nesting depth.
    profiler_.BeginSample(test, PROFILERMODE_OWNER);
    for (int i = 0; i < 3; ++i) {
        profiler_.BeginSample(test, PROFILERMODE_OWNER);
        SpinFor(1.0f);
        profiler_.EndSample(test, PROFILERMODE_OWNER);
    }
    profiler_.EndSample(test, PROFILERMODE_OWNER);
    // Read outside the outermost pair, so it is an upper bound for the sampled time. The three
    // spins of 1 ms give the lower bound of 3, while counting inner intervals as well would reach
    // at least 6.
    const float outer = (Time::Now() - before).ToMilliseconds();
    profiler_.Render(1280, 720);
    // Counting the inner intervals as well would add their 3 ms on top of an
    // outer interval that already spans them.
    const float sampled = profiler_.GetHistoryValue(test, 0);
    EXPECT_GE(sampled, 3.0f);
    EXPECT_LE(sampled, outer);

    // The ticks restart with each sample; an extra EndSample changes nothing.
    profiler_.EndSample(test, PROFILERMODE_OWNER);
    profiler_.Render(1280, 720);
    EXPECT_EQ(profiler_.GetHistoryValue(test, 1), 0.0f);
}

TEST_F(ProfilerTest, HiddenCountersIgnoreSharingThreadsAndDoNotTime)
{
    const int loading = IndexOf("ResourceLoading");  // class 2, timed
    const int sound = IndexOf("SoundInstances");     // class 2, level
    // Shared mode makes a call depend on the counter being shown. Both calls below are dropped
    // while the counter is hidden, so the value stays 0.
    profiler_.SetCounterValue(sound, 4.0f, PROFILERMODE_SHARED);
    profiler_.AddCounterValue(sound, 1.0f, PROFILERMODE_SHARED);
    profiler_.BeginSample(loading, PROFILERMODE_SHARED);
    SpinFor(1.0f);
    profiler_.EndSample(loading, PROFILERMODE_SHARED);
    EXPECT_EQ(profiler_.GetCounterValue(sound), 0.0f);
    profiler_.SampleRenderSideCounters();
    EXPECT_EQ(profiler_.GetHistoryValue(loading, 0), 0.0f);

    // The owner's calls act whether shown or not.
    profiler_.SetCounterValue(sound, 4.0f, PROFILERMODE_OWNER);
    EXPECT_EQ(profiler_.GetCounterValue(sound), 4.0f);

    profiler_.EnableProfiler("SoundInstances");
    // The owner's 4 is still in place, and now that the counter is shown the shared add acts on
    // it: 4 + 2 = 6.
    profiler_.AddCounterValue(sound, 2.0f, PROFILERMODE_SHARED);
    EXPECT_EQ(profiler_.GetCounterValue(sound), 6.0f);

    // A sample that began shown ends even when hidden meanwhile, so the next
    // one times again.
    profiler_.EnableProfiler("ResourceLoading");
    profiler_.BeginSample(loading, PROFILERMODE_SHARED);
    profiler_.DisableProfiler("ResourceLoading");
    // If this call were ignored because the counter is hidden, the sample would stay open, the
    // next BeginSample would count as nested and its EndSample would not close the interval.
    profiler_.EndSample(loading, PROFILERMODE_SHARED);
    profiler_.EnableProfiler("ResourceLoading");
    profiler_.BeginSample(loading, PROFILERMODE_SHARED);
    SpinFor(1.0f);
    profiler_.EndSample(loading, PROFILERMODE_SHARED);
    profiler_.SampleRenderSideCounters();
    // Position 1, because the earlier SampleRenderSideCounters call already stored a 0 at position
    // 0 although the counter was hidden. This pass samples hidden counters too.
    EXPECT_GE(profiler_.GetHistoryValue(loading, 1), 1.0f);
}

TEST_F(ProfilerTest, FpsFedTwentyMillisecondFramesShowsFifty)
{
    profiler_.EnableProfiler("fps");
    for (int frame = 0; frame < 5; ++frame) {
        // The counter is fed the frame time in milliseconds and shown as a rate, 1000 / 20 = 50.
        // Equal frames make minimum, average and maximum the same.
        profiler_.SetCounterValue(PROFILER_FPS, 20.0f, PROFILERMODE_OWNER);
        profiler_.SampleRenderSideCounters();
    }
    EXPECT_EQ(profiler_.GetPanelText(0), "50.00/50.00/50.00");
    // 50 frames per second on a 10-60 range.
    EXPECT_FLOAT_EQ(profiler_.GetGraphHeight(0, 0), 0.8f);
}

TEST_F(ProfilerTest, PanelTextUsesTheCountersFormatAndValueCount)
{
    const struct {
        const char* counter;
        std::vector<float> values;
        const char* expected;
    } cases[] = {
        {"SoundTick", {1.0f, 2.0f, 3.0f}, "2.00/3.00"},         // average, maximum
        {"NetLatency", {10.0f, 20.0f, 30.0f}, "10/20"},         // flagged: minimum, average
        {"NetTick (Other)", {4.0f, 8.0f}, "4.00/6.00"},         // flagged: minimum, average
        {"RenderRound", {1.0f, 5.0f, 3.0f}, "1.00/3.00/5.00"},  // three values
        {"SoundInstances", {}, ""},                             // no samples
    };
    // One sampling pass follows each value, so the history holds exactly the listed values. The
    // counters are not enabled first, since this pass does not need them shown.
    for (const auto& c : cases) {
        const int index = IndexOf(c.counter);
        for (float value : c.values) {
            profiler_.SetCounterValue(index, value, PROFILERMODE_OWNER);
            profiler_.SampleRenderSideCounters();
        }
        EXPECT_EQ(profiler_.GetPanelText(index), c.expected) << c.counter;
        profiler_.ClearHistories();
    }
}

TEST_F(ProfilerTest, SamplesFollowTheCounterKind)
{
    const int visible = IndexOf("VisibleEntities");  // class 0, summed
    const int frame = IndexOf("MainFrameTime");      // class 0, level
    const int hidden = IndexOf("LOSTriangles");      // class 0, summed, not shown
    uint32_t words[kProfilerSetWords] = {};
    // Both indices lie below 32, so one word is enough; a counter from 32 on would need the word
    // and bit split used in ShowOnly.
    words[0] = (1u << visible) | (1u << frame);
    profiler_.SetInGameProfilers(words);

    profiler_.AddCounterValue(visible, 5.0f, PROFILERMODE_OWNER);
    profiler_.AddCounterValue(visible, 7.0f, PROFILERMODE_OWNER);
    profiler_.SetCounterValue(frame, 33.0f, PROFILERMODE_OWNER);
    profiler_.AddCounterValue(hidden, 9.0f, PROFILERMODE_OWNER);
    // The first Render moves the sum 5 + 7 = 12 into the history and resets it, so the second one
    // stores 0. The level counter is read without a reset and stores 33 twice.
    profiler_.Render(1280, 720);
    profiler_.Render(1280, 720);
    EXPECT_EQ(profiler_.GetHistoryValue(visible, 0), 12.0f);
    EXPECT_EQ(profiler_.GetHistoryValue(visible, 1), 0.0f);  // summed: back to 0
    EXPECT_EQ(profiler_.GetHistoryValue(frame, 0), 33.0f);
    EXPECT_EQ(profiler_.GetHistoryValue(frame, 1), 33.0f);  // level: kept
    EXPECT_EQ(profiler_.GetSampleCount(hidden), 0u);        // not shown: not sent

    // Replacing the set clears every history.
    profiler_.SetInGameProfilers(words);
    EXPECT_EQ(profiler_.GetSampleCount(visible), 0u);
    EXPECT_EQ(profiler_.GetPanelText(frame), "");
}

TEST_F(ProfilerTest, GraphHeightsAreCutToTheRangeAndTheRingWraps)
{
    const int los = IndexOf("LOS");  // 0 to 10
    // TakeSamples is the render side's entry and is called directly here, without a pass over the
    // counter values. On a range of 0 to 10, 5 gives 0.5, while 20 and -1 are cut to 1 and 0.
    for (float value : {5.0f, 20.0f, -1.0f}) {
        profiler_.SetCounterValue(los, 0.0f, PROFILERMODE_OWNER);
        profiler_.TakeSamples(reinterpret_cast<const uint32_t*>(&los), &value, 1);
    }
    EXPECT_FLOAT_EQ(profiler_.GetGraphHeight(los, 0), 0.5f);
    EXPECT_FLOAT_EQ(profiler_.GetGraphHeight(los, 1), 1.0f);
    EXPECT_FLOAT_EQ(profiler_.GetGraphHeight(los, 2), 0.0f);

    // 161 samples: the ring is full and position 2 is next (159 wrap to 0).
    for (int i = 3; i < 161; ++i) {
        const float value = float(i % 10);
        profiler_.TakeSamples(reinterpret_cast<const uint32_t*>(&los), &value, 1);
    }
    // The sample count goes on past the ring's size while the position wraps: 161 - 159 = 2.
    // Sample 160 therefore overwrote position 1, which held the 20 from above.
    EXPECT_EQ(profiler_.GetSampleCount(los), 161u);
    EXPECT_EQ(profiler_.GetRingPosition(los), 2);
    EXPECT_EQ(profiler_.GetHistoryValue(los, 1), 0.0f);  // sample 160 = 160 % 10
}

TEST_F(ProfilerTest, PanelsFillColumnsFromTheTopRightCorner)
{
    // With all 73 counters shown, five columns of 14 take 70 panels and the last three go into a
    // sixth. Columns step 160 to the left and rows 50 down.
    profiler_.EnableProfiler(nullptr);
    ProfilerPanelPlacement panels[kProfilerCounterCount];
    // 720 high: y 1, 51, ... 651 (651 + 100 > 720), so 14 per column.
    int placed = profiler_.LayoutPanels(1280, 720, panels, kProfilerCounterCount);
    EXPECT_EQ(placed, 73);  // columns at 1119, 959, ..., 159 hold 7 x 14 = 98
    EXPECT_EQ(panels[0].x, 1119);
    EXPECT_EQ(panels[0].y, 1);
    EXPECT_EQ(panels[13].x, 1119);
    EXPECT_EQ(panels[13].y, 651);
    EXPECT_EQ(panels[14].x, 959);
    EXPECT_EQ(panels[14].y, 1);
    // 1280 x 100: one panel per column (1 + 100 = 101 > 100): eight columns
    // from 1119 down to -1 would start left of 0, so seven panels.
    EXPECT_EQ(profiler_.LayoutPanels(1280, 100, panels, kProfilerCounterCount), 7);
    // 400 x 120: two per column (51 + 100 > 120), columns at 239 and 79, then
    // the next would start left of 0.
    placed = profiler_.LayoutPanels(400, 120, panels, kProfilerCounterCount);
    // Asserted before panels[3] is read, because with fewer panels placed that entry could still
    // be one from a previous layout.
    ASSERT_EQ(placed, 4);
    EXPECT_EQ(panels[3].counter, 3);
    EXPECT_EQ(panels[3].x, 79);
    EXPECT_EQ(panels[3].y, 51);
}

namespace {

// Stands in for the render side by writing down each post as a line of text without applying it.
// Nothing reaches the profiler's render-side state, which lets the test tell posting apart from
// changing.
class RecordingChannel : public ProfilerRenderChannel {
public:
    void PostShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation) override
    {
        calls.push_back("set " + std::to_string(operation) + " " + std::to_string(words[0]) + " " +
                        std::to_string(words[1]) + " " + std::to_string(words[2]));
    }
    void PostSamples(const uint32_t* indices, const float* values, uint32_t count) override
    {
        // Values are cut to int for the text, so a test using this channel should feed whole
        // numbers.
        std::string call = "samples";
        for (uint32_t i = 0; i < count; ++i)
            call += " " + std::to_string(indices[i]) + "=" + std::to_string(int(values[i]));
        calls.push_back(call);
    }
    void PostClearHistories() override { calls.push_back("clear"); }
    void PostDraw(uint32_t width, uint32_t height) override
    {
        calls.push_back("draw " + std::to_string(width) + "x" + std::to_string(height));
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(ProfilerTest, WithAChannelTheRenderSideChangesOnlyThroughIt)
{
    RecordingChannel channel;
    profiler_.SetRenderChannel(&channel);
    profiler_.EnableProfiler("MainFrameTime");
    profiler_.SetCounterValue(PROFILER_MAINFRAMETIME, 16.0f, PROFILERMODE_OWNER);
    profiler_.Render(640, 480);
    // The post carries the counters that change, not the set that results: bit 2 gives the word 4
    // both when enabling (operation 0) and when disabling (operation 1). With nothing shown, the
    // next Render posts a draw but no samples.
    profiler_.DisableProfiler("MainFrameTime");
    profiler_.Render(640, 480);
    EXPECT_EQ(channel.calls,
              (std::vector<std::string>{"set 0 4 0 0", "samples 2=16", "draw 640x480", "set 1 4 0 0", "draw 640x480"}));
    EXPECT_FALSE(profiler_.IsShownOnRenderSide(2));  // never applied here
}
