// Scripted input files: what a line means and which lines are refused with
// their file and line.
#include "Engine/AppShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class InputScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a string literal, because mkstemp writes the chosen name over the X
        // characters.
        char pattern[] = "/tmp/input_script_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        // Just the unique name is needed; Read reopens the file by its path.
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    bool Read(const std::string& text, std::vector<ScriptedEvent>& events, std::string& error)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before it is read. Opening truncates, so each call replaces the previous script.
        std::ofstream(path_) << text;
        return ReadInputScript(path_, events, error);
    }

    std::string path_;
};

TEST_F(InputScriptTest, ReadsTimesSinceLaunchAfterThePreviousLineAndFrames)
{
    std::vector<ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(Read("# comment\nf=10 resign-active\nt=+0.5 become-active\nt=2 tap 0.5 0.25\n", events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].atFrame);
    EXPECT_EQ(events[0].when, 10.0);
    EXPECT_FALSE(events[1].atFrame);
    EXPECT_TRUE(events[1].afterPrevious);
    EXPECT_EQ(events[1].when, 0.5);
    EXPECT_FALSE(events[2].afterPrevious);
    EXPECT_EQ(events[2].when, 2.0);
    EXPECT_EQ(events[2].name, "tap");
    EXPECT_FLOAT_EQ(events[2].y, 0.25f);
}

TEST_F(InputScriptTest, RefusesBadTimesWithFileAndLine)
{
    // A time that can never come (NaN, infinity) would hold up every line after it.
    for (const char* when : {"t=nan", "t=+nan", "t=inf", "f=infinity", "t=-1", "t=+-1", "t=+", "t=1s", "x=1"}) {
        std::vector<ScriptedEvent> events;
        std::string error;
        EXPECT_FALSE(Read(std::string("t=0 tap 0.5 0.5\n") + when + " terminate\n", events, error)) << when;
        EXPECT_EQ(error.rfind(path_ + ":2: ", 0), 0u) << when << ": " << error;
    }
}

} // namespace
