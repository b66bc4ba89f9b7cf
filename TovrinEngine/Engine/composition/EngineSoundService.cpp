/*
 * Puts the real sound engine behind the SoundService interface. Each call goes straight to
 * gSoundEngine or gSoundEntriesContainer, and the service keeps no state of its own.
 * InstallSoundEngine sets the device, then the sound module's services, and last fills the slot in
 * gSubsystems.
 */
#include "Engine/composition/EngineSoundService.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "core/config/GameConfig.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"
#include "sound/SoundService.h"
#include "sound/SoundServices.h"

namespace {

class EngineSoundService final : public SoundService {
public:
    bool Start() override
    {
        // The settings go in first, so that the engine starts with the current ones.
        gSoundEngine.SetSettings(gTovrinEngine.GetSettings());
        return gSoundEngine.Start();
    }
    void Stop() override { gSoundEngine.Stop(); }
    bool IsRunning() const override { return gSoundEngine.IsRunning(); }
    void Pause() override { gSoundEngine.Suspend(); }
    void Resume() override { gSoundEngine.Resume(); }
    void Sync() override { gSoundEngine.Sync(); }
    void SetBlocking(bool blocking) override { gSoundEngine.SetBlocking(blocking); }
    void SetThreadPriority(int priority) override
    {
        // A priority set while the engine is not running is dropped and not remembered, so it has
        // to be set again after Start.
        if (gSoundEngine.IsRunning())
            gSoundEngine.SetPriority(priority);
    }
    void FadeMasterVolume(float target, float seconds) override { gSoundEngine.FadeMasterVolume(target, seconds, 0); }
    void StopAllSounds(float fadeSeconds) override { gSoundEngine.StopSound(kAllSounds, fadeSeconds); }
    void ResetChannelFrequencyRatios() override { gSoundEngine.SetChannelFrequencyRatio(-1, 1.0f, 3.0f, 0); }
    void LogSoundMemoryPool() override { gSoundEngine.LogSoundMemoryPool(); }
    void RemoveAllSoundEntries() override { gSoundEntriesContainer.RemoveAllSoundEntries(); }
    void SetListener(const Matrix& listener) override { gSoundEngine.SetListener(listener); }
    void StepClock(float seconds) override { gSoundEngine.StepClock(seconds); }
};

EngineSoundService gEngineSoundService;

}  // namespace

void InstallSoundEngine(std::unique_ptr<AudioDevice> device)
{
    // Ownership of the device leaves the caller here; a null pointer is passed on as it is.
    gSoundEngine.SetAudioDevice(std::move(device));
    InstallSoundServices(gSoundEngine);
    gSubsystems.sound = &gEngineSoundService;
}

void UninstallSoundEngine()
{
    if (gSubsystems.sound == &gEngineSoundService)
        gSubsystems.sound = EngineSubsystems::Inert().sound;
    UninstallSoundServices();
}
