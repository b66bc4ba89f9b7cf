// The start-up timeline logs its stages at info level in order, with times
// from the process's start that never go back, and nothing after its last
// stage (a later scene switch is no start-up stage).

#include "engine/core/files/TestSupport.h"

#include "core/profiler/StartupTimeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(StartupTimelineTest, StagesAreLoggedInOrderUntilTheLastOne)
{
    // A stage reached before the console printed (the libraries loaded
    // before main) is logged later with the time it was reached.
    const double early = StartupTimeline::MillisecondsSinceProcessStart();
    testsupport::ConsoleCapture console;
    StartupTimeline::Reopen();
    StartupTimeline::MarkAt("stage zero", early);
    StartupTimeline::Mark("stage one");
    StartupTimeline::Mark("stage two");
    StartupTimeline::Finish("first frame");
    StartupTimeline::Mark("after the first frame");
    std::string text;
    for (const std::string& line : console.Lines())
        text += line + "\n";

    char zero[64];
    std::snprintf(zero, sizeof(zero), "Startup: %.1f ms (+%.1f ms) stage zero", early, early);
    EXPECT_NE(text.find(zero), std::string::npos) << text;
    const size_t one = text.find(") stage one");
    const size_t two = text.find(") stage two");
    const size_t last = text.find(") first frame");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, last);
    EXPECT_EQ(text.find("after the first frame"), std::string::npos) << text;

    // "Startup: <ms> ms (+<ms> ms) <stage>": the times from the process's start grow.
    double previous = 0.0;
    for (size_t at = text.find("Startup: "); at != std::string::npos; at = text.find("Startup: ", at + 1)) {
        const double since = std::strtod(text.c_str() + at + 9, nullptr);
        EXPECT_GE(since, previous);
        previous = since;
    }
    EXPECT_GT(previous, 0.0);
    // The log rounds to a tenth of a millisecond, which may round up.
    EXPECT_LE(previous, StartupTimeline::MillisecondsSinceProcessStart() + 0.05);
}
