#pragma once
// The demo's sounds: the music loop streamed from disk, the convoy's engine
// hum following it along the road, the turret firing at the bunker every two
// seconds (a shot, then the explosion), an alarm when the scene starts and
// a click for every tap. Sound entries come from the sound table the game
// data loads at start-up ("sounds/iPhoneSoundTable.bin", InitGameData).
//
// Application thread.

#include <cstdint>

class DemoSoundscape {
public:
    // The game closes: entries play no more.
    void DisableSounds();

    // A scene has loaded: starts the music and the looping sounds of its entities.
    void OnSceneLoaded();
    // Each logic step, with the game clock.
    void OnTick(float gameSeconds);
    void OnTap();

private:
    uint32_t music_ = 0;
    float nextShot_ = 0.0f;
    float pendingExplosion_ = -1.0f;
};
