#pragma once
// The demo's endless arena ("tessary --arena DemoArena"): the scene's wave
// manager plays its chain of areas and waves the way the arena's sequence
// actions drive it - the next area drawn and its wave started kWaveDelay
// seconds after the previous wave ended, the area's generators spawned with
// it. Until the squad exists a scripted strike stands in for it and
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

private:
    EndlessWaveManager* Manager() const;

    bool running_ = false;
    float nextWaveAt_ = 0.0f;
    float strikeAt_ = -1.0f;
};
