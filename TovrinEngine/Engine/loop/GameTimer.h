#pragma once
// Clocks of the game. GameTimer is a pausable clock of hardware ticks that the
// Game advances by logic sub-steps (four of them: game, gameplay, smooth game,
// smooth gameplay). EngineTimer is the engine clock (gEngineTimer), advanced
// by real time once per engine update. Application thread only.

#include "core/base/Time.h"

#include <cstdint>

class GameTimer {
public:
    GameTimer() { Reset(); }

    void Reset();
    // Sets the time; elapsed becomes 0.
    void ResetTime(Time time);
    // Advances by seconds unless paused; counts the frame either way. Answers
    // the new non-paused frame count, or 0 while paused.
    uint32_t Tick(float seconds);
    // Pause requests nest: true counts up, false counts down (never below 0).
    void Pause(bool pause);
    void EnablePause(bool enable) { pauseEnabled_ = enable; }
    bool IsPaused() const { return pauseCount_ != 0 && pauseEnabled_; }

    Time GetTime() const { return time_; }
    float GetTimeSeconds() const { return time_.ToSeconds(); }
    float GetElapsed() const { return elapsed_; }
    uint32_t GetFrameCounter() const { return frameCounter_; }
    uint32_t GetNonPausedFrameCounter() const { return nonPausedFrameCounter_; }
    uint32_t GetPauseCount() const { return pauseCount_; }

private:
    Time time_;
    float elapsed_ = 0.0f;
    uint32_t frameCounter_ = 0;
    uint32_t nonPausedFrameCounter_ = 0;
    bool pauseEnabled_ = true;
    uint32_t pauseCount_ = 0;
};

class EngineTimer {
public:
    // time = now, elapsed 0.
    void Reset();
    // Advances to the current hardware time; answers the new frame counter.
    uint32_t Tick();

    Time GetTime() const { return time_; }
    float GetElapsed() const { return elapsed_; }
    uint32_t GetFrameCounter() const { return frameCounter_; }

private:
    Time time_;
    Time start_;
    float elapsed_ = 0.0f;
    uint32_t frameCounter_ = 1;
};

extern EngineTimer gEngineTimer;
