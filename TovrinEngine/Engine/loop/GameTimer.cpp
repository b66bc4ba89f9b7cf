/*
 * Advances pausable game clocks by the seconds they are given, and the engine clock by the
 * difference between successive readings of Time::Now().
 */
#include "Engine/loop/GameTimer.h"

EngineTimer gEngineTimer;

void GameTimer::Reset()
{
    time_ = Time(0);
    elapsed_ = 0.0f;
    frameCounter_ = 0;
    nonPausedFrameCounter_ = 0;
    pauseEnabled_ = true;
    pauseCount_ = 0;
}

void GameTimer::ResetTime(Time time)
{
    time_ = time;
    elapsed_ = 0.0f;
}

uint32_t GameTimer::Tick(float seconds)
{
    ++frameCounter_;
    if (IsPaused()) {
        elapsed_ = 0.0f;
        return 0;
    }
    // Rounded towards zero, like the clock always did.
    time_ += Time(int64_t(double(seconds) * Time::TicksPerSecond()));
    elapsed_ = seconds;
    return ++nonPausedFrameCounter_;
}

void GameTimer::Pause(bool pause)
{
    // The check for zero keeps the unsigned count from wrapping, which would leave the clock
    // paused after a surplus Pause(false).
    if (pause)
        ++pauseCount_;
    else if (pauseCount_ != 0)
        --pauseCount_;
}

void EngineTimer::Reset()
{
    time_ = Time::Now();
    elapsed_ = 0.0f;
}

uint32_t EngineTimer::Tick()
{
    const Time now = Time::Now();
    const Time t = now - start_;
    elapsed_ = float(double((t - time_).ticks_) / Time::TicksPerSecond());
    time_ = t;
    return ++frameCounter_;
}
