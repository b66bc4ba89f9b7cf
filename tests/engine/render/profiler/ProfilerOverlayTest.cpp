#include "render/profiler/ProfilerOverlay.h"
#include "Engine/composition/EngineProfilerService.h"
#include "core/profiler/Profiler.h"

#include "engine/render/assets/AssetTestSupport.h"
#include "platform/gl/FrameImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

uint8_t Red(uint32_t pixel)
{
    return uint8_t(pixel);
}
uint8_t Green(uint32_t pixel)
{
    return uint8_t(pixel >> 8);
}
uint8_t Blue(uint32_t pixel)
{
    return uint8_t(pixel >> 16);
}

// The overlay on a started renderer over a headless Mesa view, with the demo
// data's shaders and the overlay font.
class ProfilerOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions());
        R().Flush(1);
    }
    void TearDown() override { overlay_.ReleaseFont(); }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // One frame: black, then the overlay as the render pass posts it.
    FrameImage DrawFrame()
    {
        environment_.BeginScreenFrame(kWidth, kHeight);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        R().WaitForFrame(0);
        service_.Render(kWidth, kHeight);
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    LogCapture log_;
    AssetEnvironment environment_{AssetFolders(), kWidth, kHeight};
    Profiler profiler_;
    ProfilerOverlay overlay_{profiler_, environment_.Renderer()};
    EngineProfilerService service_{profiler_, &overlay_};
};

}  // namespace

TEST_F(ProfilerOverlayTest, NetFilterDrawsItsPanelsFromTheTopRightCorner)
{
    service_.SetStartupFilter("net");
    service_.SetProfilerMask(nullptr, 0);  // the settings show nothing
    R().Flush(1);
    ASSERT_TRUE(overlay_.HasFont()) << log_.Matching("font");
    // The render side followed through the renderer's task stream.
    for (int i = 0; i < kProfilerCounterCount; ++i)
        EXPECT_EQ(profiler_.IsShownOnRenderSide(i), std::strncmp(kProfilerCounters[i].name, "Net", 3) == 0) << i;

    const FrameImage frame = DrawFrame();
    // 300 high: panels at y 1, 51, 101, 151, 201 in the columns at x 239 and
    // 79; the third column would start left of 0: 10 of the 18 panels.
    EXPECT_EQ(overlay_.GetPanelsDrawn(), 10);
    // The first panel's outline: its top edge and its title line are blue.
    const uint32_t top = frame.GetPixel(239 + 80, 1);
    EXPECT_GT(Blue(top), 200) << std::hex << top;
    EXPECT_LT(Green(top), 60) << std::hex << top;
    const uint32_t titleLine = frame.GetPixel(239 + 100, 1 + 18);
    EXPECT_GT(Blue(titleLine), 200) << std::hex << titleLine;
    // Empty histories draw their graph lines at the bottom, in green.
    const uint32_t graph = frame.GetPixel(239 + 50, 1 + 49);
    EXPECT_GT(Green(graph), 200) << std::hex << graph;
    EXPECT_LT(Red(graph), 60) << std::hex << graph;
    // The names are written in the title band.
    int lit = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 241; x < 320; ++x)
            lit += Red(frame.GetPixel(x, y)) > 128 && Green(frame.GetPixel(x, y)) > 128;
    EXPECT_GT(lit, 20);
    // Nothing left of the second column.
    EXPECT_EQ(frame.GetPixel(40, 100) & 0xFFFFFFu, 0u);
}

TEST_F(ProfilerOverlayTest, SamplesReachTheHistoriesInTaskOrder)
{
    service_.SetProfilerMask(nullptr, 0);
    profiler_.EnableProfiler("MainFrameTime");
    for (float value : {10.0f, 20.0f, 30.0f}) {
        service_.SetCounter(PROFILER_MAINFRAMETIME, value);
        DrawFrame();
    }
    EXPECT_EQ(profiler_.GetSampleCount(2), 3u);
    EXPECT_EQ(profiler_.GetPanelText(2), "10.00/20.00/30.00");
    EXPECT_EQ(overlay_.GetPanelsDrawn(), 1);

    // A new set from the settings clears the histories on the render side.
    service_.SetProfilerMask(nullptr, 0);
    R().Flush(1);
    EXPECT_EQ(profiler_.GetSampleCount(2), 0u);
}

TEST_F(ProfilerOverlayTest, WithoutTheFontNothingIsDrawnButSamplesAreTaken)
{
    ProfilerOverlay fontless(profiler_, R());
    profiler_.SetRenderChannel(&fontless);
    profiler_.EnableProfiler("TestA");
    service_.BeginSample(PROFILER_TESTA);
    service_.EndSample(PROFILER_TESTA);
    DrawFrame();
    EXPECT_EQ(fontless.GetPanelsDrawn(), 0);
    EXPECT_EQ(profiler_.GetSampleCount(60), 1u);
    profiler_.SetRenderChannel(nullptr);
}
