#pragma once
// Script functions of the engine module whose engine operations take other
// arguments than scripts give: fixed values filled in, unsigned script
// numbers handed on as the engine's signed ids and channels (4294967295 is
// -1), text answered from the engine's buffers.

#include <cstdint>

class Entity;
class EntitySoundProxy;
class SoundEntryParams;
struct SoundParams;
class Profiler;
class SequenceSystem;
class SoundEngine;
class SoundEntriesContainer;

int ProfilerEnable(Profiler* profiler, const char* filter, bool enable);

void SoundEngineSetChannelVolume(SoundEngine* engine, uint32_t channel, float volume, float seconds, uint32_t curve);
void SoundEngineSetChannelFrequencyRatio(SoundEngine* engine, uint32_t channel, float ratio, float seconds,
                                         uint32_t curve);
void SoundEngineStopSound(SoundEngine* engine, uint32_t soundId, float seconds);
void SoundEngineExitLoop(SoundEngine* engine, uint32_t soundId);
void SoundEngineSetVolume(SoundEngine* engine, uint32_t soundId, float volume, float seconds, uint32_t curve);

uint32_t SoundEntriesPlay(SoundEntriesContainer* entries, const char* name, Entity* entity, uint32_t channel,
                          float delay);
// The text stays valid until the next call of either.
const char* SoundEntriesNameSuffix(SoundEntriesContainer* entries);
const char* SoundEntrySound(SoundEntriesContainer* entries, const char* name, uint32_t index);

void SequenceSystemStart(SequenceSystem* sequences, const char* name);
void SequenceSystemStopAll(SequenceSystem* sequences);
bool SequenceSystemIsRunning(SequenceSystem* sequences, const char* name);
// Whether a sequence raised the global semaphore of that name (and none
// cleared it since): how a script follows a sequence's steps.
bool SequenceSystemIsGlobalSemaphoreRaised(SequenceSystem* sequences, const char* name);
void SoundEnginePauseSound(SoundEngine* engine, uint32_t soundId, float seconds, EntitySoundProxy* emitter);
void SoundEngineResumeSound(SoundEngine* engine, uint32_t soundId, float seconds, EntitySoundProxy* emitter);
void SoundEngineSetFrequencyRatio(SoundEngine* engine, uint32_t soundId, float ratio, float seconds, uint32_t curve,
                                  EntitySoundProxy* emitter);

// Records the script owns: the defaults (no sounds in an entry's list).
SoundParams* SoundParamsInstance();
SoundEntryParams* SoundEntryParamsInstance();
// Nothing for a null name.
void SoundEntryParamsAddSound(SoundEntryParams* params, const char* name);
void SoundEntryParamsRemoveAllSounds(SoundEntryParams* params);
// The delay and variation of the entry; the given numbers stay when it is not found.
bool SoundEntriesRandomTimeValues(SoundEntriesContainer* entries, const char* name, float& delay, float& variation);
