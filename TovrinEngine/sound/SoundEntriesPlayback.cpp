// Playing the entries: the part of SoundEntriesContainer that reaches the
// sound engine. It lives apart from the table (SoundEntriesContainer.cpp:
// its class descriptor, loading and lookups), so that a program that only
// cooks the table links no sound engine.

#include "sound/SoundEntriesContainer.h"

#include "scene/Entity.h"
#include "scene/services/EntitySoundProxy.h"
#include "scene/services/SoundParams.h"
#include "sound/SoundEngine.h"
#include "sound/SoundTypes.h"

#include <mutex>

namespace {

// The longest file name PreparePlay writes (as in SoundEntriesContainer.cpp).
constexpr uint32_t kMaxFileCharacters = 1023;

}  // namespace

uint32_t SoundEntriesContainer::Post(const char* file, const SoundParams& params, Entity* entity,
                                     EntitySoundProxy* emitter)
{
    // An entity wins over an emitter; with neither, the sound goes to the engine as a system
    // sound. The callers have released lock_ by now.
    if (entity)
        return PlaySound(entity, file, &params);
    if (emitter)
        return PlaySoundOnProxy(emitter, file, &params);
    SoundEngine& engine = engine_ ? *engine_ : gSoundEngine;
    return engine.PlaySystemSound(file, &params);
}

uint32_t SoundEntriesContainer::PlaySoundEntry(const char* name, Entity* entity, int channel, float delay, float volume,
                                               const SoundEntry** entryOut, uint32_t flags)
{
    SoundParams params;
    char file[kMaxFileCharacters + 1];
    {
        // The lock covers only the work on the table. params and file are copies on the stack, so
        // the entry may be removed while the sound is being posted.
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        if (!PreparePlay(name, entity != nullptr, channel, delay, volume, flags, entryOut, params, file))
            return 0;
    }
    return Post(file, params, entity, nullptr);
}

uint32_t SoundEntriesContainer::PlaySoundEntryOnEmitter(const char* name, EntitySoundProxy* emitter, int channel,
                                                        float delay, float volume, const SoundEntry** entryOut,
                                                        uint32_t flags)
{
    SoundParams params;
    char file[kMaxFileCharacters + 1];
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        // A 3D entry with a null emitter is refused here, while a 2D one passes and Post plays it
        // as a system sound.
        if (!PreparePlay(name, emitter != nullptr, channel, delay, volume, flags, entryOut, params, file))
            return 0;
    }
    return Post(file, params, nullptr, emitter);
}

void SoundEntriesContainer::PlayAllSoundsOfEntry(const char* name)
{
    DynArray<NameString> files;
    {
        std::lock_guard<SimpleCriticalSection> guard(lock_);
        // playEnabled_ is not consulted, so files can be loaded while plays are still disabled. A
        // null or unknown name ends the call without a message.
        const SoundEntry* entry = FindEntry(name, false);
        if (!entry)
            return;
        // Copies the list, since the entry may be deleted once the lock is released.
        files = entry->params.sounds;
    }
    SoundEngine& engine = engine_ ? *engine_ : gSoundEngine;
    SoundParams params;
    // With this flag ResourceSoundInstance::Update ends the sound once its files are loaded,
    // before it takes a source.
    params.Flags |= SOUNDSTARTFLAG_JUSTLOAD;
    for (const NameString& file : files)
        engine.PlaySystemSound(file.c_str(), &params);
}
