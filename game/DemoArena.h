#pragma once
// The demo's endless arena ("tessary --arena DemoArena"): the scene's wave
// manager plays its chain of areas and waves, driven by the arena's
// sequence "NextWave" (its endless actions draw the next area, start its
// wave and raise its generators) kWaveDelay seconds after the previous wave
// ended; a scene without that sequence gets the same steps by hand. Until the squad exists a scripted strike stands in for it and
// destroys the wave's generators kStrikeSeconds after they rise (as a
// mission's scripted action would), so waves are won and the arena plays
// to its end; the battle event log tells the waves, the spawned towers and
// the result.
//
// Application thread.

#include <cstdint>

class EndlessWaveManager;

class DemoArena {
public:
    static constexpr float kWaveDelay = 2.0f;
    static constexpr float kStrikeSeconds = 6.0f;
    // The time limit of each wave.
    static constexpr float kWaveSeconds = 60.0f;

    // The session has started the scene's endless level (or not: then
    // nothing runs).
    void OnSceneLoaded();
    // Each logic step: the battle, the wave manager, the script.
    void OnTick();
    bool IsRunning() const { return running_; }

    static constexpr const char* kNextWaveSequence = "NextWave";

private:
    EndlessWaveManager* Manager() const;
    // The wave's area is known: the strike is scheduled (no area ends the arena).
    void OnWaveStarted(const EndlessWaveManager& manager);

    bool running_ = false;
    float nextWaveAt_ = 0.0f;
    float strikeAt_ = -1.0f;
    bool waveSequence_ = false;
};
