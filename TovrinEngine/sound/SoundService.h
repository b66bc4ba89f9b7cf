#pragma once
// SoundService: the sound engine as the engine object, the Game and the
// application services drive it (start and stop with the engine, pause and
// resume with the application, the master fade around deactivation, the
// listener the game camera places). Engine/EngineSoundService implements it
// on gSoundEngine and the sound entry table; a program that installs no sound
// runs with the inert stand-in of its slot (Engine/composition/EngineSubsystems.h).
//
// Application thread, except SetThreadPriority, Pause, Resume and Sync,
// which the application thread's services also call from the main thread.

struct Matrix;

class SoundService {
public:
    virtual ~SoundService() = default;

    // --- start and stop -----------------------------------------------------------------
    // Starts the sound thread and syncs with it; false when it cannot run.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;

    // --- the application's lifecycle ------------------------------------------------------
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Returns when the sound thread has handled everything posted so far.
    virtual void Sync() = 0;
    virtual void SetBlocking(bool blocking) = 0;
    virtual void SetThreadPriority(int priority) = 0;

    // --- playback ---------------------------------------------------------------------------
    virtual void FadeMasterVolume(float target, float seconds) = 0;
    // Every sound of every emitter, fading over the seconds.
    virtual void StopAllSounds(float fadeSeconds) = 0;
    // Every channel's frequency ratio back to 1.
    virtual void ResetChannelFrequencyRatios() = 0;
    // The listener's world matrix (rows right, up, forward, position).
    virtual void SetListener(const Matrix& listener) = 0;
    // A frame of fixed time moved the game on by seconds: a sound engine on a
    // stepped clock (a capture that follows the game) moves with it.
    virtual void StepClock(float /*seconds*/) {}

    // --- shut-down and debugging --------------------------------------------------------------
    virtual void LogSoundMemoryPool() = 0;
    virtual void RemoveAllSoundEntries() = 0;
};
