/*
 * Checks how FrameTiming turns clock readings into a capped frame length, an average over four
 * frames, smooth sub-steps and fixed steps, and how GameTimer counts under nested pauses. The
 * times are passed in explicitly, so no result depends on the speed of the machine. Each timing
 * test sets up the timebase, resets the baselines and only then advances.
 */
#include "Engine/loop/FrameTiming.h"
#include "Engine/loop/GameTimer.h"

#include <gtest/gtest.h>

namespace {

Time Seconds(double s)
{
    return Time::FromSeconds(s);
}

}  // namespace

TEST(FrameTimingTest, LongFrameCountsAsTwoTenthsAndDropsTheRest)
{
    Time::InitializeTimebase();
    FrameTiming timing;
    timing.ResetBaselines(Seconds(10.0));
    const FrameTiming::Frame frame = timing.Advance(Seconds(10.5), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(frame.measured, 0.2f);
    EXPECT_FLOAT_EQ(frame.average, 0.05f);  // 0.2 with three empty history slots
    // The accumulator dropped 0.3 s, keeping 0.2 s. The step is the float
    // 0.06666667, a hair above 1/15, so 0.2 s hold two whole steps and the
    // third waits in the remainder.
    EXPECT_EQ(frame.fixedSteps, 2);
    // 0.2 minus two steps of about 0.0667 leaves about 0.0667, just short of a third step.
    EXPECT_NEAR(frame.remainder, 1.0 / 15.0, 1e-5);
    // The baseline moves to the real time, not to 10.2, so the dropped 0.3 s is not measured again
    // in the next frame.
    EXPECT_EQ(timing.GetLastFrameTime(), Seconds(10.5));
}

struct SubStepCase {
    float average;
    int subSteps;
    // The lengths of the outermost sub-steps; with a single sub-step both describe the same one.
    float first;
    float last;
};

TEST(FrameTimingTest, SmoothSubStepTable)
{
    Time::InitializeTimebase();
    // A sub-step is at most 1/15 s long. An average of 0.09 gives one full sub-step of 0.0667 and
    // a second of 0.0233, while 0.2 gives exactly three full ones.
    const SubStepCase cases[] = {
        {0.05f, 1, 0.05f, 0.05f},                  // one short sub-step
        {0.0705f, 1, 1.0f / 15.0f, 1.0f / 15.0f},  // leftover 0.0038 s dropped
        {0.09f, 2, 1.0f / 15.0f, 0.09f - 1.0f / 15.0f},
        {0.2f, 3, 1.0f / 15.0f, 1.0f / 15.0f},  // at most three at multiplier 1
    };
    for (const SubStepCase& c : cases) {
        FrameTiming timing;
        timing.ResetBaselines(Seconds(0.0));
        // Four equal frames fill the history with the wanted average.
        FrameTiming::Frame frame;
        Time now = Seconds(0.0);
        // The history starts empty, so fewer than four frames would give a lower average. Only the
        // last frame is checked.
        for (int i = 0; i < 4; ++i) {
            now = now + Seconds(double(c.average));
            frame = timing.Advance(now, 1.0f, 1.0f);
        }
        EXPECT_NEAR(frame.average, c.average, 1e-5) << c.average;
        EXPECT_EQ(frame.subSteps, c.subSteps) << c.average;
        EXPECT_NEAR(frame.SubStepLength(0), c.first, 1e-5) << c.average;
        EXPECT_NEAR(frame.SubStepLength(frame.subSteps - 1), c.last, 1e-4) << c.average;
    }
}

TEST(FrameTimingTest, TimeFactorOrMultiplierZeroRunsOneEmptySubStepAndNoFixedStep)
{
    Time::InitializeTimebase();
    // Either argument at zero is enough, so each is tried with the other at one.
    for (const auto& [multiplier, factor] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}}) {
        FrameTiming timing;
        timing.ResetBaselines(Seconds(0.0));
        const FrameTiming::Frame frame = timing.Advance(Seconds(0.1), multiplier, factor);
        // A loop over the sub-steps still runs once, with a length of zero.
        EXPECT_EQ(frame.subSteps, 1);
        EXPECT_FLOAT_EQ(frame.SubStepLength(0), 0.0f);
        EXPECT_EQ(frame.fixedSteps, 0);
    }
}

TEST(GameTimerTest, PausedClockCountsFramesButNotTime)
{
    Time::InitializeTimebase();
    GameTimer clock;
    EXPECT_EQ(clock.Tick(0.5f), 1u);
    clock.Pause(true);
    clock.Pause(true);
    // Pauses nest: two were opened and one closed, so the clock stays paused.
    clock.Pause(false);
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_EQ(clock.Tick(0.5f), 0u);
    EXPECT_EQ(clock.GetElapsed(), 0.0f);
    EXPECT_EQ(clock.GetFrameCounter(), 2u);
    // Lifts the pause even though one Pause(true) has not been matched yet.
    clock.EnablePause(false);
    EXPECT_FALSE(clock.IsPaused());
    // The running ticks return 1 and 2 although a paused tick lies between them, while
    // GetFrameCounter did count the paused one.
    EXPECT_EQ(clock.Tick(0.25f), 2u);
    // 0.5 + 0.25; the 0.5 passed while paused is left out.
    EXPECT_NEAR(clock.GetTimeSeconds(), 0.75f, 1e-6);
    clock.Pause(false);
    clock.Pause(false);  // never below zero
    EXPECT_EQ(clock.GetPauseCount(), 0u);
}
