// Scripted input files: what a line means and which lines are refused with
// their file and line.
#include "Engine/shell/AppShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each test writes script text to a temporary file, has ReadInputScript parse it, and then checks
// either the resulting events or the error text. The path made in SetUp serves every Read of a
// test, with each Read replacing the file's contents, and TearDown deletes it. Accepted scripts
// are checked field by field, while refused ones must return false with an error that begins with
// the path and the number of the offending line.
class InputScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/input_script_XXXXXX";
        // mkstemp fills in the X's in place and creates the file, so the pattern has to be a
        // writable array and not a string literal.
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    bool Read(const std::string& text, std::vector<ScriptedEvent>& events, std::string& error)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before ReadInputScript opens it. Opening truncates, so nothing of an earlier
        // Read remains.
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
    // The unit of when depends on atFrame: a frame number here, seconds for t= lines. A t=+ line
    // keeps its bare offset, 0.5 below, with afterPrevious set; it is not added up while reading.
    EXPECT_EQ(events[0].when, 10.0);
    EXPECT_FALSE(events[1].atFrame);
    EXPECT_TRUE(events[1].afterPrevious);
    EXPECT_EQ(events[1].when, 0.5);
    EXPECT_FALSE(events[2].afterPrevious);
    EXPECT_EQ(events[2].when, 2.0);
    EXPECT_EQ(events[2].name, "tap");
    EXPECT_FLOAT_EQ(events[2].y, 0.25f);
}

TEST_F(InputScriptTest, KeysAndTypedTexts)
{
    std::vector<ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(Read("f=1 key 96\nf=2 type print(\"a b\")  # typed\nf=3 key 13\n", events, error)) << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "`");
    EXPECT_EQ(events[1].text, "print(\"a b\")  ") << "the rest of the line, up to a comment";
    EXPECT_EQ(events[2].text, "\r");
    for (const char* bad : {"f=1 key 0\n", "f=1 key 128\n", "f=1 key x\n", "f=1 type\n"}) {
        EXPECT_FALSE(Read(bad, events, error)) << bad;
        // rfind with start 0 can match only at the beginning, so a result of 0 means the error
        // starts with this prefix.
        EXPECT_EQ(error.rfind(path_ + ":1: ", 0), 0u) << error;
    }
}

TEST_F(InputScriptTest, WindowLinesTakeTheirPointsAndNothingMore)
{
    std::vector<ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(Read("f=1 drag 0.25 0.5 0.75 1\nf=2 click 0.5 0.5\nf=3 escape\nf=4 close\n", events, error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FLOAT_EQ(events[0].values[0], 0.25f);
    EXPECT_FLOAT_EQ(events[0].values[1], 0.5f);
    EXPECT_FLOAT_EQ(events[0].values[2], 0.75f);
    EXPECT_FLOAT_EQ(events[0].values[3], 1.0f);
    for (const ScriptedEvent& event : events)
        EXPECT_TRUE(IsWindowEvent(event.name)) << event.name;
    EXPECT_FALSE(IsWindowEvent("tap"));
    EXPECT_FALSE(IsWindowEvent("back"));
    // In turn: a point short, a coordinate above 1, a NaN, a fifth number, and arguments after two
    // words that take none.
    for (const char* bad : {"f=1 drag 0.1 0.2 0.3\n", "f=1 drag 0.1 0.2 0.3 1.5\n", "f=1 drag 0 0 nan 0\n",
                            "f=1 drag 0 0 1 1 1\n", "f=1 escape now\n", "f=1 close 1\n"}) {
        EXPECT_FALSE(Read(bad, events, error)) << bad;
        EXPECT_EQ(error.rfind(path_ + ":1: ", 0), 0u) << error;
    }
}

TEST_F(InputScriptTest, AcceptsTimesAndFramesThatNeverGoBack)
{
    // t=+1 after t=1 is due at 2 at the earliest, so t=2 does not go back; a
    // time after a frame line is not compared with it.
    std::vector<ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(Read("t=1 resign-active\nt=+1 become-active\nt=2 tap 0 1\nf=3 down 1 0 7\nf=3 up 1 0 7\n"
                     "t=2 terminate\n",
                     events, error))
        << error;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[3].touch, 7u);
    EXPECT_FALSE(Read("t=1 resign-active\nt=+1 become-active\nt=1.5 terminate\n", events, error));
    EXPECT_EQ(error.rfind(path_ + ":3: ", 0), 0u) << error;
    EXPECT_FALSE(Read("f=3 resign-active\nf=2 terminate\n", events, error));
    EXPECT_EQ(error.rfind(path_ + ":2: ", 0), 0u) << error;
}

TEST_F(InputScriptTest, RefusesBadTimesWithFileAndLine)
{
    // A time that can never come (NaN, infinity, a frame past the frame
    // counter's last) would hold up every line after it.
    for (const char* when : {"t=nan", "t=+nan", "t=inf", "f=infinity", "t=-1", "t=+-1", "t=+", "t=1s", "x=1",
                             "f=4294967295", "f=4294967296", "f=1e300", "f=2.5"}) {
        std::vector<ScriptedEvent> events;
        std::string error;
        EXPECT_FALSE(Read(std::string("t=0 tap 0.5 0.5\n") + when + " terminate\n", events, error)) << when;
        EXPECT_EQ(error.rfind(path_ + ":2: ", 0), 0u) << when << ": " << error;
    }
}

}  // namespace
