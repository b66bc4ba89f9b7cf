/*
 * Adapts script calls to the profiler, sound engine, sound entries and sequence system. Unsigned
 * script numbers pass through AsSigned where the engine takes signed channels and curves, and
 * arguments that scripts do not give are filled with fixed values. Text answers share one static
 * buffer, so a script must use or copy one before asking for the next.
 */
#include "Engine/scripting/bindings/EngineScriptFunctions.h"

#include "core/base/GameConsole.h"
#include "core/profiler/Profiler.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <climits>

namespace {

// Written by both SoundEntriesNameSuffix and SoundEntrySound; a longer answer has to fit these 256
// bytes.
char gTextAnswer[256];

int32_t AsSigned(uint32_t value)
{
    // Maps the upper half to negatives without an out-of-range cast: 4294967295 less 2147483647
    // less 1 is 2147483647, and adding INT32_MIN gives -1. Values up to INT32_MAX pass unchanged.
    return value > uint32_t(INT32_MAX) ? int32_t(value - uint32_t(INT32_MAX) - 1u) + INT32_MIN : int32_t(value);
}

}  // namespace

int ProfilerEnable(Profiler* profiler, const char* filter, bool enable)
{
    // The flag picks the operation, and the same filter goes to either one.
    return enable ? profiler->EnableProfiler(filter) : profiler->DisableProfiler(filter);
}

void SoundEngineSetChannelVolume(SoundEngine* engine, uint32_t channel, float volume, float seconds, uint32_t curve)
{
    engine->SetChannelVolume(AsSigned(channel), volume, seconds, AsSigned(curve));
}

void SoundEngineSetChannelFrequencyRatio(SoundEngine* engine, uint32_t channel, float ratio, float seconds,
                                         uint32_t curve)
{
    engine->SetChannelFrequencyRatio(AsSigned(channel), ratio, seconds, AsSigned(curve));
}

void SoundEngineStopSound(SoundEngine* engine, uint32_t soundId, float seconds)
{
    // The null stands for the emitter, which this script form does not offer.
    engine->StopSound(soundId, seconds, nullptr);
}

void SoundEngineExitLoop(SoundEngine* engine, uint32_t soundId)
{
    engine->ExitLoop(soundId, nullptr);
}

void SoundEngineSetVolume(SoundEngine* engine, uint32_t soundId, float volume, float seconds, uint32_t curve)
{
    engine->SetVolume(soundId, volume, seconds, AsSigned(curve), nullptr);
}

uint32_t SoundEntriesPlay(SoundEntriesContainer* entries, const char* name, Entity* entity, uint32_t channel,
                          float delay)
{
    return entries->PlaySoundEntry(name, entity, AsSigned(channel), delay);
}

const char* SoundEntriesNameSuffix(SoundEntriesContainer* entries)
{
    entries->GetSoundEntriesNameSuffix(gTextAnswer, sizeof gTextAnswer);
    return gTextAnswer;
}

const char* SoundEntrySound(SoundEntriesContainer* entries, const char* name, uint32_t index)
{
    // The index is tested before the cast, since a larger one could turn negative; the engine is
    // then not asked. Null tells the script there is no such sound, apart from an empty text.
    if (index > uint32_t(INT32_MAX) || !entries->GetSoundEntrySound(name, int(index), gTextAnswer, sizeof gTextAnswer))
        return nullptr;
    return gTextAnswer;
}

void SequenceSystemStart(SequenceSystem* sequences, const char* name)
{
    sequences->StartSequence(name, false, true);
}

void SequenceSystemStopAll(SequenceSystem* sequences)
{
    sequences->StopAllSequences(true, false, "");
}

bool SequenceSystemIsRunning(SequenceSystem* sequences, const char* name)
{
    // A null name counts as not running and is not looked up, and so does a name that finds no
    // sequence.
    const Sequence* sequence = name ? sequences->FindSequence(name) : nullptr;
    return sequence && sequence->IsRunning();
}

bool SequenceSystemIsGlobalSemaphoreRaised(SequenceSystem* sequences, const char* name)
{
    // The null test must come first, because the name is built from the pointer.
    return name && sequences->IsGlobalSemaphoreRaised(NameString(name));
}

void SoundEnginePauseSound(SoundEngine* engine, uint32_t soundId, float, EntitySoundProxy* emitter)
{
    // The script's seconds are ignored; the engine gets a fixed -1 in their place.
    engine->PauseSound(soundId, emitter, -1);
}

void SoundEngineResumeSound(SoundEngine* engine, uint32_t soundId, float, EntitySoundProxy* emitter)
{
    engine->ResumeSound(soundId, emitter, -1);
}

void SoundEngineSetFrequencyRatio(SoundEngine* engine, uint32_t soundId, float ratio, float seconds, uint32_t curve,
                                  EntitySoundProxy* emitter)
{
    engine->SetFrequencyRatio(soundId, ratio, seconds, AsSigned(curve), emitter);
}

SoundParams* SoundParamsInstance()
{
    // A new record on each call, which the receiver must delete.
    return new SoundParams();
}

SoundEntryParams* SoundEntryParamsInstance()
{
    return new SoundEntryParams();
}

void SoundEntryParamsAddSound(SoundEntryParams* params, const char* name)
{
    // The same name may be added twice, as no check for duplicates is made here.
    if (name)
        params->sounds.Add(NameString(name));
}

void SoundEntryParamsRemoveAllSounds(SoundEntryParams* params)
{
    params->sounds.Clear();
}

bool SoundEntriesRandomTimeValues(SoundEntriesContainer* entries, const char* name, float& delay, float& variation)
{
    // Scripts get references and the engine takes pointers, so neither address is null.
    return entries->GetSoundEntryRandomTimeValues(name, &delay, &variation);
}
