#include "engine/core/files/TestSupport.h"

#include "platform/gl/FrameImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Runs the demo tool; answers its exit status and fills its stdout.
int RunDemo(const std::string& arguments, std::string& out)
{
    const std::string command = std::string(BUBBLE_DEMO_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FrameImage LoadFrame(const testsupport::ScratchFolder& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%03d.png", frame);
    FrameImage image;
    EXPECT_TRUE(image.LoadPNG((folder / name).c_str())) << name;
    return image;
}

uint32_t Channel(uint32_t pixel, int index)
{
    return (pixel >> (index * 8)) & 0xFF;
}

bool IsBackground(uint32_t pixel)
{
    return Channel(pixel, 0) < 30 && Channel(pixel, 1) < 40 && Channel(pixel, 2) > 40 && Channel(pixel, 2) < 90;
}

TEST(BubbleDemoTest, BurstSceneDrawsTheThemedBubbleAndItsParticlesUntilTheEmitterEnds)
{
    testsupport::ScratchFolder out;
    std::string log;
    ASSERT_EQ(RunDemo("--scene Burst --out " + out.Path() + " --frames 45", log), 0) << log;

    // The bubble: 96 points wide at the centre of the 240 x 320 view.
    const FrameImage first = LoadFrame(out, 0);
    ASSERT_EQ(first.GetWidth(), 240);
    ASSERT_EQ(first.GetHeight(), 320);
    const uint32_t centre = first.GetPixel(120, 160);
    EXPECT_GT(Channel(centre, 1), 150u) << std::hex << centre;
    EXPECT_GT(Channel(centre, 2), 150u) << std::hex << centre;
    EXPECT_LT(Channel(centre, 0), 100u) << std::hex << centre;
    // The white rim on all four sides, the highlight up and to the left.
    for (const auto& [x, y] : {std::pair{78, 160}, std::pair{162, 160}, std::pair{120, 118}, std::pair{120, 202}})
        EXPECT_GT(Channel(first.GetPixel(x, y), 0), 200u) << x << "," << y;
    EXPECT_GT(Channel(first.GetPixel(104, 144), 0), 200u) << "the highlight";
    EXPECT_GT(Channel(first.GetPixel(136, 176), 0), 20u);
    EXPECT_LT(Channel(first.GetPixel(136, 176), 0), 100u) << "no highlight down and to the right";
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{237, 2}, std::pair{2, 317}, std::pair{237, 317}})
        EXPECT_TRUE(IsBackground(first.GetPixel(x, y))) << x << "," << y;

    // Later the particles have flown out beyond the bubble: warm pixels outside its radius.
    const FrameImage later = LoadFrame(out, 12);
    int warm = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (std::hypot(x - 120.0, y - 160.0) > 52.0 && Channel(later.GetPixel(x, y), 0) > 120)
                ++warm;
    EXPECT_GT(warm, 40);

    EXPECT_NE(log.find("frame 000: nodes 2, particles 4"), std::string::npos) << log;
    EXPECT_NE(log.find("frame 044: nodes 1, particles 0"), std::string::npos) << "the emitter ended: " << log;
}

// The widest run of bubble pixels on the rows near (x, y), within 80 points of x.
int WidestBubbleRun(const FrameImage& frame, int x, int y)
{
    int widest = 0;
    for (int row = std::max(0, y - 40); row < std::min(320, y + 40); ++row) {
        int run = 0;
        for (int column = std::max(0, x - 80); column < std::min(240, x + 80); ++column) {
            run = IsBackground(frame.GetPixel(column, row)) ? 0 : run + 1;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

TEST(BubbleDemoTest, BubblesAreReleasedOnScheduleAndAScriptedTapActivatesAnOffer)
{
    testsupport::ScratchFolder out;
    std::string log;
    ASSERT_EQ(RunDemo("--scene Bubbles --out " + out.Path() + " --frames 150", log), 0) << log;
    for (const char* line : {"release offer-1 after 0.5 s", "release offer-2 after 1.6 s",
                             "release offer-3 after 2.7 s", "frame 075: offer-1 activated"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    const size_t tap = log.find("frame 075: tap offer-1 at ");
    ASSERT_NE(tap, std::string::npos) << log;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + tap, "frame 075: tap offer-1 at %d,%d", &x, &y), 2);
    EXPECT_NE(log.find("(corner)", tap), std::string::npos) << "a corner bubble follows the activation";
    EXPECT_LT(log.find("release offer-3"), tap);

    // The tapped bubble was under the finger; after the tap its burst is there instead.
    const FrameImage before = LoadFrame(out, 74);
    EXPECT_GT(Channel(before.GetPixel(x, y), 1), 150u) << "the bubble at " << x << "," << y;
    EXPECT_LT(Channel(before.GetPixel(x, y), 0), 100u);
    // Inside it the offer's green icon shows through the shell; between the icon
    // (26 points) and the rim (40 points) only the light blue shell.
    const uint32_t icon = before.GetPixel(x, y);
    EXPECT_GT(Channel(icon, 1), Channel(icon, 2) + 30) << "green icon " << std::hex << icon;
    const int ring = x < 120 ? x + 33 : x - 33;
    const uint32_t shell = before.GetPixel(ring, y);
    EXPECT_GT(Channel(shell, 2), Channel(shell, 1) + 50) << "blue shell at " << ring << " " << std::hex << shell;
    EXPECT_GT(Channel(shell, 2), 120u) << std::hex << shell;
    // The icons of several images take turns, each by its offer's transition.
    for (const char* line : {"offer-2 shows image 1 (fade)", "offer-3 shows image 1 (flip)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    // Half a second after the tap the offer opens, and the bubble has gone with its burst.
    EXPECT_NE(log.find("frame 090: open https://offers.invalid/offer-1 (index 0, icon 0)"), std::string::npos) << log;
    const FrameImage after = LoadFrame(out, 77);
    EXPECT_GT(Channel(after.GetPixel(x, y), 0), 120u) << "the warm burst at " << x << "," << y;
    // The second offer's bubble pops on a long press only: held from frame 100,
    // it swells (up to 30 points more in its half size) for 0.75 s (22.5
    // ticks) and bursts, and its offer opens half a second later.
    const size_t press = log.find("frame 100: long press offer-2 held at ");
    ASSERT_NE(press, std::string::npos) << log;
    int pressX = 0, pressY = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + press, "frame 100: long press offer-2 held at %d,%d", &pressX, &pressY), 2);
    EXPECT_NE(log.find("frame 122: offer-2 activated"), std::string::npos) << log;
    EXPECT_NE(log.find("frame 137: open https://offers.invalid/offer-2"), std::string::npos) << log;
    const int restingWidth = WidestBubbleRun(LoadFrame(out, 99), pressX, pressY);
    const int swollenWidth = WidestBubbleRun(LoadFrame(out, 120), pressX, pressY);
    EXPECT_GT(swollenWidth, restingWidth + 20) << "resting " << restingWidth << ", swollen " << swollenWidth;
    // Before its release delay a bubble is not drawn: the first frame is empty.
    const FrameImage first = LoadFrame(out, 0);
    for (int py = 0; py < 320; py += 8)
        for (int px = 0; px < 240; px += 8)
            ASSERT_TRUE(IsBackground(first.GetPixel(px, py))) << px << "," << py;
}

TEST(BubbleDemoTest, SpritesSceneAndBadArguments)
{
    testsupport::ScratchFolder out;
    std::string log;
    ASSERT_EQ(RunDemo("--scene Sprites --out " + out.Path() + " --frames 1", log), 0) << log;
    const FrameImage frame = LoadFrame(out, 0);
    // Three bubbles; y counted from the top is 320 minus the scene's y.
    for (const auto& [x, y] : {std::pair{60, 80}, std::pair{170, 120}, std::pair{110, 240}})
        EXPECT_GT(Channel(frame.GetPixel(x, y), 1), 150u) << x << "," << y;
    EXPECT_TRUE(IsBackground(frame.GetPixel(200, 300)));

    for (const char* arguments : {"--scene Nowhere --out /tmp", "--scene Burst", "--out /tmp"}) {
        std::string usage;
        EXPECT_EQ(RunDemo(arguments, usage), 2) << arguments;
    }
}

}  // namespace
