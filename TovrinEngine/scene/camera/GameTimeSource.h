#pragma once
// The Game's time as cameras and character controllers read it. The scene
// library sits below the Game, so the Game's side installs a source while it
// runs (CameraServices.h); without one every clock reads 0, the multiplier is
// 1 and the engine clock is the hardware time, which is what tests and tools
// see. Tests install a source of their own and step it by hand.
//
// Application thread only.

#include "core/base/Time.h"

#include <cstdint>

class GameTimeSource {
public:
    virtual ~GameTimeSource() = default;
    // Clock readings: the Game's smooth game and smooth gameplay clocks, and
    // the engine clock.
    virtual Time GetSmoothGameTime() = 0;
    virtual Time GetSmoothGameplayTime() = 0;
    virtual Time GetSystemTime() = 0;
    // The smooth game clock's last elapsed seconds (one logic step).
    virtual float GetSmoothGameElapsed() = 0;
    // The current frame's time step in seconds (scaled average frame time).
    virtual float GetFrameTimeStep() = 0;
    virtual float GetTimeMultiplier() = 0;
    // Counts frames; per-frame work runs once for each number.
    virtual uint32_t GetFrameNumber() = 0;
    // The gameplay clock is paused (pause enabled and a pause requested).
    virtual bool IsGameplayPaused() = 0;
};

// Null restores the stand-in described above.
void SetGameTimeSource(GameTimeSource* source);
GameTimeSource& GetGameTimeSource();

// Seconds between two clock readings.
inline float SecondsBetween(Time from, Time to)
{
    return (to - from).ToSeconds();
}
