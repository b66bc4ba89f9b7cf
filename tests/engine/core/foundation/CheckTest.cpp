/*
 * Exercises TOVRIN_CHECK in both of its modes by redefining TOVRIN_CHECKS_FATAL between tests, so
 * where a test stands relative to those defines matters. The fixture restarts gConsole with a
 * callback that gathers lines in gCheckLines, and its tests flush the console before reading them.
 * The fatal case uses no fixture and judges a child process by its error output.
 */
#include "core/base/Check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CapturedLine {
    int severity;
    int channel;
    std::string text;
};

std::vector<CapturedLine> gCheckLines;

void CaptureCheckLine(void*, int severity, int channel, const char* text)
{
    gCheckLines.push_back({severity, channel, text});
}

class CheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCheckLines.clear();
        gConsole.Close();
        ConsoleOutput output;
        output.stream = nullptr;
        output.capture = &CaptureCheckLine;
        gConsole.Start(output);
    }
    void TearDown() override { gConsole.Close(); }
};

// Counts its own evaluations through the reference, which shows how often the macro evaluates an
// argument.
int Counted(int& calls, int value)
{
    ++calls;
    return value;
}

// The tests build with NDEBUG unless a developer says otherwise; these cases
// pin the release behaviour whatever the build.
#undef TOVRIN_CHECKS_FATAL
#define TOVRIN_CHECKS_FATAL 0

TEST_F(CheckTest, HoldingCheckIsTrueLogsNothingAndEvaluatesItsMessageNever)
{
    int conditionCalls = 0;
    int messageCalls = 0;
    EXPECT_TRUE(TOVRIN_CHECK(Counted(conditionCalls, 1) == 1, CHANNEL_ENGINE, "unused %d", Counted(messageCalls, 2)));
    gConsole.Flush();
    EXPECT_EQ(conditionCalls, 1);
    EXPECT_EQ(messageCalls, 0);
    EXPECT_TRUE(gCheckLines.empty());
}

TEST_F(CheckTest, FailedCheckInReleaseLogsOneErrorOnItsChannelAndLetsTheCallerRecover)
{
    int conditionCalls = 0;
    bool recovered = false;
    if (!TOVRIN_CHECK(Counted(conditionCalls, 3) < 2, CHANNEL_NET, "Queue: %d messages, at most %d", 3, 2))
        recovered = true;
    gConsole.Flush();
    EXPECT_TRUE(recovered);
    EXPECT_EQ(conditionCalls, 1);
    ASSERT_EQ(gCheckLines.size(), 1u);
    EXPECT_EQ(gCheckLines[0].severity, SEVERITY_ERROR);
    EXPECT_EQ(gCheckLines[0].channel, 7);
    const std::string& text = gCheckLines[0].text;
    // A result of 0 from rfind started at 0 means the text begins with this prefix. The condition
    // is quoted as written in the source, so renaming conditionCalls changes the expected line.
    EXPECT_EQ(text.rfind("Queue: 3 messages, at most 2 (check failed: Counted(conditionCalls, 3) < 2 at ", 0), 0u)
        << text;
    EXPECT_NE(text.find("CheckTest.cpp:"), std::string::npos) << text;
}

#undef TOVRIN_CHECKS_FATAL
#define TOVRIN_CHECKS_FATAL 1

TEST(CheckDeathTest, FailedCheckWhenFatalAbortsAfterWritingTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression matched against the child's stderr, hence the escaped
    // parentheses and plus signs.
    EXPECT_DEATH(TOVRIN_CHECK(1 + 1 == 3, CHANNEL_ENGINE, "Recorder: %s is installed twice", "gl"),
                 "Recorder: gl is installed twice \\(check failed: 1 \\+ 1 == 3 at ");
    // A holding check never stops the process.
    EXPECT_TRUE(TOVRIN_CHECK(1 + 1 == 2, CHANNEL_ENGINE, "never"));
}

}  // namespace
