/*
 * Turns animation sound events into play calls and points the layers below at one engine. Each
 * event's request is converted to SoundParams; entity sounds then go through PlaySound, system
 * sounds straight to the stored engine. That engine is only borrowed, so it has to outlive the
 * span from install to uninstall.
 */
#include "sound/SoundServices.h"

#include "scene/mesh/AnimationSoundSyncObject.h"
#include "scene/services/EntitySoundProxy.h"
#include "sound/SoundEngine.h"
#include "sound/SoundResource.h"

namespace {

// Animation sound events: the event's volume, ranges and channel over the
// default parameters.
class AnimationSounds final : public AnimationSoundPlayer {
public:
    void PlayOnEntity(Entity* source, const AnimationSoundRequest& request) override
    {
        const SoundParams params = ToParams(request);
        PlaySound(source, request.name, &params);
    }
    void PlaySystemSound(const AnimationSoundRequest& request) override
    {
        const SoundParams params = ToParams(request);
        // Null outside install and uninstall, when a system sound is dropped silently.
        if (engine)
            engine->PlaySystemSound(request.name, &params);
    }

    SoundEngine* engine = nullptr;

private:
    static SoundParams ToParams(const AnimationSoundRequest& request)
    {
        SoundParams params;
        params.Volume = request.volume;
        params.FullVolumeRange = request.fullVolumeRange;
        params.ZeroVolumeRange = request.zeroVolumeRange;
        params.Channel = request.channel;
        return params;
    }
};

AnimationSounds gAnimationSounds;

}  // namespace

void InstallSoundServices(SoundEngine& engine)
{
    InstallSoundResources();
    SetEntitySoundService(&engine);
    gAnimationSounds.engine = &engine;
    AnimationSoundSyncObject::SetPlayer(&gAnimationSounds);
}

void UninstallSoundServices()
{
    // Undone in reverse: the player is detached before its engine pointer is cleared.
    AnimationSoundSyncObject::SetPlayer(nullptr);
    gAnimationSounds.engine = nullptr;
    SetEntitySoundService(nullptr);
}
