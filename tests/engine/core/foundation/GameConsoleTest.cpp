/*
 * Drives the global gConsole through a capture callback and an error hook, and compares what each
 * received. SetUp closes the console and installs the hook and the counter source, but a test gets
 * a sink only by calling StartCapturing. Lines are read after Flush, or after an error line, which
 * waits for the sink itself. The frame tests set gTick and gFrame themselves, since the fixture
 * does not reset them.
 */
#include "core/base/GameConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CapturedLine {
    int severity;
    int channel;
    std::string text;
};

std::vector<CapturedLine> gLines;
std::vector<CapturedLine> gHookCalls;
int gTick = 0;
int gFrame = 0;

void Capture(void*, int severity, int channel, const char* text)
{
    // Copies the text into a string, so the line can be compared after the callback has returned.
    gLines.push_back({severity, channel, text});
}

void Hook(int severity, int channel, const char* text)
{
    gHookCalls.push_back({severity, channel, text});
}

void Counters(int& tick, int& frame)
{
    tick = gTick;
    frame = gFrame;
}

class GameConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLines.clear();
        gHookCalls.clear();
        gConsole.Close();
        gConsole.SetErrorHook(&Hook);
        gConsole.SetFrameCounterSource(&Counters);
        gConsole.SetLogFrameInfo(LOGFRAMEINFO_DISABLED);
    }
    void TearDown() override
    {
        gConsole.Close();
        gConsole.SetErrorHook(nullptr);
        gConsole.SetLogFrameInfo(LOGFRAMEINFO_DISABLED);
    }
    void StartCapturing()
    {
        ConsoleOutput output;
        output.stream = nullptr;
        output.capture = &Capture;
        gConsole.Start(output);
    }
};

}  // namespace

TEST_F(GameConsoleTest, WithoutASinkNothingIsFormattedOrHooked)
{
    // SetUp left the console closed, so even a line on the hook's own channel must be dropped
    // before the hook is called.
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "%s", "never");
    gConsole.Print("never");
    EXPECT_TRUE(gHookCalls.empty());
    EXPECT_TRUE(gLines.empty());
}

TEST_F(GameConsoleTest, LinesKeepSeverityChannelAndOrder)
{
    StartCapturing();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "first %d", 1);
    gConsole.PrintWarningf(CHANNEL_DATA, "second");
    gConsole.PrintErrorf(CHANNEL_ASSETS, "third");  // waits for the sink
    ASSERT_EQ(gLines.size(), 3u);
    EXPECT_EQ(gLines[0].text, "first 1");
    EXPECT_EQ(gLines[1].severity, SEVERITY_WARNING);
    EXPECT_EQ(gLines[2].channel, 3);
    EXPECT_TRUE(gHookCalls.empty());  // the hook sees channel 4 only
}

TEST_F(GameConsoleTest, EveryChannelFourLineReachesTheHook)
{
    StartCapturing();
    gConsole.Print("p");
    gConsole.PrintWarning("w");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_SCRIPT, "i");
    gConsole.Flush();
    // Print and PrintWarning take no channel and go to channel 4, the same one CHANNEL_SCRIPT
    // names, so all three lines are counted whatever their severity.
    ASSERT_EQ(gHookCalls.size(), 3u);
    EXPECT_EQ(gHookCalls[1].severity, SEVERITY_WARNING);
    EXPECT_EQ(gHookCalls[2].text, "i");
}

TEST_F(GameConsoleTest, OnlyWhenChangedSendsOneFrameLinePerFrame)
{
    StartCapturing();
    gConsole.SetLogFrameInfo(LOGFRAMEINFO_WHEN_CHANGED);
    gTick = 5;
    gFrame = 9;
    gConsole.Print("a");
    gConsole.Print("b");
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_DATA, "not a frame channel");
    gFrame = 10;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET, "c");
    gConsole.Flush();
    std::vector<std::string> texts;
    for (const auto& line : gLines)
        texts.push_back(line.text);
    // The first line brings out 5/9, and "b" adds nothing because the counters have not moved.
    // Once the frame is 10, the CHANNEL_NET line brings out 5/10 ahead of itself.
    EXPECT_EQ(texts, (std::vector<std::string>{"[frame: 5/9]", "a", "b", "not a frame channel", "[frame: 5/10]", "c"}));
}

TEST_F(GameConsoleTest, AppendedSuffixFitsInTheLineLimit)
{
    StartCapturing();
    gConsole.SetLogFrameInfo(LOGFRAMEINFO_APPEND);
    gTick = 1;
    gFrame = 2;
    const std::string longText(2000, 'x');
    gConsole.Print(longText.c_str());
    gConsole.Flush();
    ASSERT_EQ(gLines.size(), 1u);
    const std::string suffix = " [frame: 1/2]";
    // The text gives way, not the suffix: the 13 characters of " [frame: 1/2]" stay whole at the
    // end, and the run of x is cut so that both together fill the limit exactly.
    EXPECT_EQ(gLines[0].text.size(), size_t(GameConsole::kMaxLineCharacters));
    EXPECT_EQ(gLines[0].text.substr(gLines[0].text.size() - suffix.size()), suffix);
}
