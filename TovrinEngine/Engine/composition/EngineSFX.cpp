/*
 * Connects the effects' sound elements to the sound engine: an adapter implements SFXSoundPlayer
 * on entity sound proxies and the sound entries table. InstallSFX registers one static instance of
 * it, so there is no player to free when UninstallSFX detaches it.
 */
#include "Engine/composition/EngineSFX.h"

#include "core/base/GameConsole.h"
#include "scene/services/EntitySoundProxy.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXElementInstances.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

namespace {

// Sound elements' voices follow an emitter of their own; entries play
// through the sound entries table (which logs a missing entry).
class EngineSFXSounds final : public SFXSoundPlayer {
public:
    void* CreateEmitter(const Matrix& matrix) override
    {
        // Null when no entity sound service is installed. Otherwise the caller holds the proxy as
        // an opaque pointer and gives it back through ReleaseEmitter.
        return GetEntitySoundService() ? new EntitySoundProxy(matrix) : nullptr;
    }
    void MoveEmitter(void* emitter, const Matrix& matrix) override
    {
        // The cast is unchecked, so the pointer must be one that CreateEmitter returned.
        SendSoundProxyLocation(static_cast<EntitySoundProxy*>(emitter), matrix);
    }
    void ReleaseEmitter(void* emitter) override { ReleaseSoundProxy(static_cast<EntitySoundProxy*>(emitter)); }
    uint32_t PlayEntry(const char* entry, void* emitter, uint32_t channel, float volume, float* entryVolume) override
    {
        // Stays null if the table reports no entry; *entryVolume is then left untouched, so a
        // caller that reads it must preset it.
        const SoundEntry* found = nullptr;
        const uint32_t voice = gSoundEntriesContainer.PlaySoundEntryOnEmitter(
            entry, static_cast<EntitySoundProxy*>(emitter), int(channel), 0.0f, volume, &found);
        if (found && entryVolume)
            *entryVolume = found->params.volume;
        return voice;
    }
    void SetVolume(uint32_t voice, float volume, float seconds) override
    {
        gSoundEngine.SetVolume(voice, volume, seconds, 0);
    }
    void ExitLoop(uint32_t voice) override { gSoundEngine.ExitLoop(voice); }
    void PreloadEntry(const char* entry) override { gSoundEntriesContainer.PlayAllSoundsOfEntry(entry); }
};

EngineSFXSounds gSFXSounds;

}  // namespace

void InstallSFX()
{
    SFXEffects::Install();
    SetSFXSoundPlayer(&gSFXSounds);
}

void UninstallSFX()
{
    SetSFXSoundPlayer(nullptr);
}

void RebuildSFXAfterResume()
{
    const int rebuilt = SFXDefinition::RebuildAllInstances();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "SFX: %d playing effects rebuilt after the renderer resumed",
                    rebuilt);
}
