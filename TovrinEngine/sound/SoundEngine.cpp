/*
 * Runs the game's sound mix on a thread of its own. The posting methods pack their arguments into
 * queued messages; on the sound thread HandleMessage unpacks them and changes the fades, the
 * listener and the linked list of SoundInstance objects, which the list owns. Run, or
 * HandleStepClock when the clock is stepped, then calls UpdateCycle, which advances the fades,
 * updates the sounds and moves the device on. That state has no lock, so it must be touched on the
 * sound thread, or while that thread isn't running. Each handler reads its fields in the order and
 * width its posting method wrote them, so the two change together.
 */
#include "sound/SoundEngine.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/config/EngineConfig.h"
#include "core/config/Languages.h"
#include "core/profiler/Profiler.h"
#include "core/resources/ResourceManager.h"
#include "sound/SoundInstance.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdio>
#include <cstring>
#include <time.h>

SoundEngine gSoundEngine;

namespace {

constexpr int kInstancesCounter = PROFILER_SOUNDINSTANCES;
constexpr int kZombiesCounter = PROFILER_ZOMBIESOUNDINSTANCES;
constexpr int kRoundTimeCounter = PROFILER_SOUNDROUNDTIME;
constexpr int kTickCounter = PROFILER_SOUNDTICK;
constexpr int kBytesDecodedCounter = PROFILER_SOUNDBYTESDECODED;
constexpr int kProfilerMode = 2;
// Counts the closing zero, so a name has at most 1023 characters. The posting methods cut to this
// and the handlers size their buffers by it.
constexpr uint32_t kMaxNameBytes = 1024;
constexpr uint32_t kSoundsTypeMask = 1u << RESOURCE_SOUND;
// The longest time between update cycles (the thread's wait).
constexpr int kUpdateMilliseconds = 30;

Time SystemClock()
{
    return Time::Now();
}

void SleepMilliseconds(int milliseconds)
{
    // The delay goes wholly into the nanoseconds field, which must stay below one second, so
    // milliseconds has to be under 1000. 5 gives 5000000 ns.
    timespec delay{0, long(milliseconds) * 1000000L};
    nanosleep(&delay, nullptr);
}

float ValidVolume(float volume)
{
    // A negative volume falls back to full volume. NaN does too, because its comparison is false.
    return volume >= 0.0f ? volume : 1.0f;
}

}  // namespace

// The clock is set here so that Now() has a function to call even when SetClock is never used.
SoundEngine::SoundEngine() : CommandThread("SoundEngine", 65536, true, kUpdateMilliseconds), clock_(&SystemClock)
{
}

SoundEngine::~SoundEngine() = default;

void SoundEngine::SetAudioDevice(std::unique_ptr<AudioDevice> device)
{
    // HandleInitialize tries this device first on the sound thread, so it has to be in place
    // before Start posts the initialize message.
    device_ = std::move(device);
}

// --- start and stop -------------------------------------------------------------------------------

bool SoundEngine::Start()
{
    // A second call must not post another initialize message to a running engine.
    if (IsRunning())
        return true;
    if (!CommandThread::Start())
        return false;
    // Queued ahead of the volumes, so the device is set up before anything else is handled. True
    // from Start means the thread runs; the device may still fail to open later, which is only
    // logged.
    PostMessage(SOUNDMSG_INITIALIZE);
    ApplyVolumeSettings();
    return true;
}

void SoundEngine::Stop()
{
    if (!IsRunning())
        return;
    PostMessage(SOUNDMSG_SHUTDOWN);
    // Waits until the shutdown message has been handled, so the sounds and the device are torn
    // down on the sound thread before that thread ends.
    Sync();
    CommandThread::Stop();
}

// --- posting -----------------------------------------------------------------------------------------

void SoundEngine::SetListener(const Matrix& listener)
{
    PostMessageWith(SOUNDMSG_SET_LISTENER, listener);
}

void SoundEngine::ApplyVolumeSettings()
{
    if (!settings_) {
        SetClassVolumes(1.0f, 1.0f, 1.0f);
        return;
    }
    SetClassVolumes(ValidVolume(settings_->GetSFXVolume()), ValidVolume(settings_->GetMusicVolume()),
                    ValidVolume(settings_->GetVoiceVolume()));
}

void SoundEngine::SetClassVolumes(float sfx, float music, float voice)
{
    // The handler fills classVolumes_ by index in this order, so SFX, music and voice must match
    // the order of the class values.
    PostMessageWith(SOUNDMSG_APPLY_VOLUMES, sfx, music, voice);
}

// Shared by the two channel fades. Channels -1 to 15 pass, where -1 stands for all of them; 16 or
// -2 is logged here, on the caller's thread, where the operation's name is still known. The casts
// fix the field widths the handler reads.
bool SoundEngine::PostChannelFade(uint32_t message, const char* operation, int channel, float value, float seconds,
                                  int curve)
{
    if (channel < -1 || channel >= kSoundChannelCount) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "%s - channel %d out of range", operation, channel);
        return false;
    }
    return PostMessageWith(message, int32_t(channel), value, seconds, int32_t(curve));
}

void SoundEngine::SetChannelVolume(int channel, float volume, float seconds, int curve)
{
    PostChannelFade(SOUNDMSG_CHANNEL_VOLUME, "SetChannelVolume", channel, volume, seconds, curve);
}

void SoundEngine::SetChannelFrequencyRatio(int channel, float ratio, float seconds, int curve)
{
    PostChannelFade(SOUNDMSG_CHANNEL_FREQUENCY, "SetChannelFrequencyRatio", channel, ratio, seconds, curve);
}

void SoundEngine::FadeMasterVolume(float volume, float seconds, int curve)
{
    PostMessageWith(SOUNDMSG_MASTER_VOLUME, volume, seconds, int32_t(curve));
}

// Writes the id, the params, the length, then the name with its zero. The size announced to
// BeginMessage must equal the bytes written: for "a.ogg" that is 4 + 48 + 4 + 5 + 1 = 62.
void SoundEngine::PostPlay(uint32_t soundId, const char* name, const SoundParams& params)
{
    uint32_t length = uint32_t(std::strlen(name));
    // Keeps the length at 1023 or less, since HandlePlay drops a message whose length is 1024 or
    // more.
    if (length > kMaxNameBytes - 1)
        length = kMaxNameBytes - 1;
    const uint32_t payload = 4 + uint32_t(sizeof(SoundParams)) + 4 + length + 1;
    if (!BeginMessage(SOUNDMSG_PLAY, payload))
        return;
    CommandQueue& queue = Queue();
    queue.WriteValue(soundId);
    queue.WriteValue(params);
    queue.WriteValue(length);
    queue.Write(name, length);
    queue.WriteValue(char(0));
    EndMessage();
}

uint32_t SoundEngine::PlaySystemSound(const char* name, const SoundParams* params)
{
    if (!name)
        return 0;
    // Issued on the calling thread, so the caller can post a stop or a fade for this id at once;
    // the queue keeps those behind the play. The id says that a play was asked for, not that the
    // sound was found or started.
    const uint32_t soundId = NextSoundId();
    PostPlay(soundId, name, params ? *params : SoundParams());
    return soundId;
}

uint32_t SoundEngine::PlayLocalizedVoice(const char* name, const SoundParams* params)
{
    if (!name)
        return 0;
    // Without settings the English voices are used.
    const char* language = GetLanguageName(settings_ ? settings_->GetVoiceLanguage() : uint32_t(LANGUAGE_ENGLISH));
    char path[kMaxNameBytes];
    // A path that doesn't fit is cut to 1023 characters and still ends in a zero.
    std::snprintf(path, sizeof(path), "Voices/%s/%s.ogg", language, name);
    // A copy: the caller's record (or the shared default) stays as it was.
    SoundParams voice = params ? *params : SoundParams();
    // Replaces the caller's flags rather than adding to them, so none of those carry over. The
    // streamed flag makes HandlePlay create a StreamedSoundInstance.
    voice.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_ABSOULUTEPATH;
    voice.Class = SOUNDCLASS_VOICE;
    const uint32_t soundId = NextSoundId();
    PostPlay(soundId, path, voice);
    return soundId;
}

// Writes one of two layouts: id, emitter, value, seconds, curve for the fades, or id, emitter,
// value, channel for pause and resume. withFade must agree with what HandleMessage reads for that
// message id.
void SoundEngine::PostMatch(uint32_t message, uint32_t soundId, EntitySoundProxy* emitter, float value,
                            int channelOrCurve, float seconds, bool withFade)
{
    if (withFade)
        PostMessageWith(message, soundId, emitter, value, seconds, int32_t(channelOrCurve));
    else
        PostMessageWith(message, soundId, emitter, value, int32_t(channelOrCurve));
}

void SoundEngine::StopSound(uint32_t soundId, float seconds, EntitySoundProxy* emitter)
{
    PostMessageWith(SOUNDMSG_STOP, soundId, emitter, seconds);
}

void SoundEngine::ExitLoop(uint32_t soundId, EntitySoundProxy* emitter)
{
    PostMessageWith(SOUNDMSG_EXIT_LOOP, soundId, emitter);
}

void SoundEngine::PauseSound(uint32_t soundId, EntitySoundProxy* emitter, int channel)
{
    // The 0.0f only fills the value field, which the handler reads and ignores.
    PostMatch(SOUNDMSG_PAUSE, soundId, emitter, 0.0f, channel, 0.0f, false);
}

void SoundEngine::ResumeSound(uint32_t soundId, EntitySoundProxy* emitter, int channel)
{
    PostMatch(SOUNDMSG_RESUME, soundId, emitter, 0.0f, channel, 0.0f, false);
}

void SoundEngine::SetVolume(uint32_t soundId, float volume, float seconds, int curve, EntitySoundProxy* emitter)
{
    PostMatch(SOUNDMSG_SET_VOLUME, soundId, emitter, volume, curve, seconds, true);
}

void SoundEngine::SetFrequencyRatio(uint32_t soundId, float ratio, float seconds, int curve, EntitySoundProxy* emitter)
{
    PostMatch(SOUNDMSG_SET_FREQUENCY, soundId, emitter, ratio, curve, seconds, true);
}

// The stored length tells a null name from an empty one: null stores 0 and sends 8 bytes, ""
// stores 1, and "b.ogg" stores 6 and sends 14 bytes.
void SoundEngine::SetLoopFile(uint32_t soundId, const char* name)
{
    uint32_t length = name ? uint32_t(std::strlen(name)) : 0;
    if (length > kMaxNameBytes - 1)
        length = kMaxNameBytes - 1;
    const uint32_t stored = name ? length + 1 : 0;
    if (!BeginMessage(SOUNDMSG_SET_LOOP_FILE, 8 + stored))
        return;
    Queue().WriteValue(soundId);
    Queue().WriteValue(stored);
    if (stored) {
        Queue().Write(name, length);
        Queue().WriteValue(char(0));
    }
    EndMessage();
}

void SoundEngine::LogActiveSoundInstances()
{
    PostMessage(SOUNDMSG_LOG_INSTANCES);
}

void SoundEngine::Suspend()
{
    PostMessage(SOUNDMSG_SUSPEND);
    Sync();
}

void SoundEngine::Resume()
{
    PostMessage(SOUNDMSG_RESUME_CONTEXT);
    Sync();
}

void SoundEngine::LogSoundMemoryPool()
{
    // Runs directly on the calling thread, as does the eviction below, so neither is ordered with
    // the messages waiting in the sound queue.
    gResourceManager.DumpSoundPool();
}

void SoundEngine::EvictSoundMemoryPool()
{
    gResourceManager.EvictResources(kSoundsTypeMask);
}

void SoundEngine::PostUpdateNow()
{
    PostCall(&SoundEngine::HandleUpdateNow, 0);
}

// Posts nothing for a step of zero, a negative one or NaN, as the test is written so that NaN
// fails it.
void SoundEngine::StepClock(float seconds)
{
    // A step may come before the sound thread has chosen its clock (the
    // device opens on it): the thread then drops the steps it does not use.
    if (!(stepped_.load(std::memory_order_relaxed) || steppedIfSilent_) || !(seconds > 0.0f))
        return;
    const int64_t ticks = Time::FromSeconds(seconds).ticks_;
    PostCall(&SoundEngine::HandleStepClock, 0, &ticks, sizeof(ticks));
}

// --- entity sound proxies ---------------------------------------------------------------------------

bool SoundEngine::PostProxyCommand(uint32_t subCommand, const void* record, uint32_t bytes)
{
    // The record travels as raw bytes with its sub-command and comes out in HandleProxyCommand, in
    // its turn among the other messages.
    return PostCall(&SoundEngine::HandleProxyCommand, subCommand, record, bytes);
}

void SoundEngine::StopSound(uint32_t soundId, EntitySoundProxy* emitter, float fadeSeconds)
{
    // The same operation with the arguments in another order. The float in second place selects
    // the posting overload, so this doesn't call itself.
    StopSound(soundId, fadeSeconds, emitter);
}

void SoundEngine::SetVolume(uint32_t soundId, EntitySoundProxy* emitter, float volume, float seconds, uint32_t curve)
{
    SetVolume(soundId, volume, seconds, int(curve), emitter);
}

void SoundEngine::HandleProxyCommand(uint32_t subCommand, CommandQueue& reader)
{
    if (!EntitySoundProxy::HandleCommand(subCommand, reader, *this))
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: entity sound command %u is cut short",
                        subCommand);
}

// Changes the list directly instead of posting, so it must be called on the sound thread, as
// HandleCommand is. Unlike HandlePlay it gives the sound its emitter, by which DetachEmitter later
// finds it.
void SoundEngine::StartEmitterVoice(EntitySoundProxy* proxy, const char* name, uint32_t soundId,
                                    const SoundParams& params, bool streamed)
{
    if (streamed)
        AddInstance(new StreamedSoundInstance(*this, soundId, name, params, proxy));
    else
        AddInstance(new ResourceSoundInstance(*this, soundId, name, params, proxy));
}

void SoundEngine::ShutdownEmitter(EntitySoundProxy* proxy, float fadeSeconds)
{
    // Acts at once, without a message, so this too belongs on the sound thread.
    DetachEmitter(proxy, fadeSeconds);
}

// --- the thread ----------------------------------------------------------------------------------------

bool SoundEngine::HandleMessage(uint32_t id, CommandQueue& reader)
{
    // A payload that is too short usually leaves its case before anything changes. An unknown id
    // is ignored, and the result is true either way.
    switch (id) {
    case SOUNDMSG_INITIALIZE: HandleInitialize(); break;
    case SOUNDMSG_SHUTDOWN: HandleShutdown(); break;
    case SOUNDMSG_SET_LISTENER: {
        Matrix listener;
        // Read into a local first, so a short message can't leave the listener half changed.
        if (!reader.ReadValue(listener))
            break;
        // Kept even without a device, because sounds read it through GetListener.
        listener_ = listener;
        if (device_) {
            const Vector& z = listener.v[2];
            const Vector& y = listener.v[1];
            // OpenAL wants the looking direction, then the up direction, and looks along negative
            // z, hence the signs. Axes y = (0, 1, 0) and z = (0, 0, 1) give looking (0, 0, -1) and
            // up (0, 1, 0).
            const ALfloat orientation[6] = {-z.x, -z.y, -z.z, y.x, y.y, y.z};
            alListenerfv(AL_ORIENTATION, orientation);
            alListener3f(AL_POSITION, listener.v[3].x, listener.v[3].y, listener.v[3].z);
            // Clears the error state, so a failure here isn't taken for one of a later call.
            alGetError();
        }
        break;
    }
    case SOUNDMSG_APPLY_VOLUMES:
        for (float& volume : classVolumes_)
            reader.ReadValue(volume);
        // Brings the new volumes to the sounds already in the list without waiting for the next
        // cycle.
        ReapplyAllGains();
        break;
    case SOUNDMSG_CHANNEL_VOLUME:
    case SOUNDMSG_CHANNEL_FREQUENCY: {
        int32_t channel = 0;
        float value = 0.0f;
        float seconds = 0.0f;
        int32_t curve = 0;
        if (!reader.ReadValue(channel) || !reader.ReadValue(value) || !reader.ReadValue(seconds) ||
            !reader.ReadValue(curve))
            break;
        // Turns the channel into a half-open range: -1 gives 0 to 16, and 5 gives 5 to 6. The
        // loop's second test keeps a number past the last channel from reaching outside the array.
        const int first = channel < 0 ? 0 : channel;
        const int end = channel < 0 ? kSoundChannelCount : channel + 1;
        for (int i = first; i < end && i < kSoundChannelCount; ++i) {
            SoundChannel& target = channels_[i];
            SoundFade& fade = id == SOUNDMSG_CHANNEL_VOLUME ? target.volume : target.frequencyRatio;
            // Starts from the last cycle's time rather than Now(), so the fade shares its time
            // line with the Advance calls in UpdateCycle.
            fade.Start(value, seconds, curve, lastUpdate_);
            // A fade that is already over is copied to the output now, so whoever reads the
            // channel before the next cycle gets the new value.
            if (!fade.active) {
                (id == SOUNDMSG_CHANNEL_VOLUME ? target.outputVolume : target.outputFrequencyRatio) = fade.current;
            }
        }
        break;
    }
    case SOUNDMSG_MASTER_VOLUME: {
        float volume = 1.0f;
        float seconds = 0.0f;
        int32_t curve = 0;
        if (!reader.ReadValue(volume) || !reader.ReadValue(seconds) || !reader.ReadValue(curve))
            break;
        masterFade_.Start(volume, seconds, curve, lastUpdate_);
        // A change without a duration takes effect here; a timed one reaches masterVolume_ through
        // UpdateCycle.
        if (seconds == 0.0f) {
            masterVolume_ = masterFade_.current;
            ReapplyAllGains();
        }
        break;
    }
    case SOUNDMSG_PLAY: HandlePlay(reader); break;
    case SOUNDMSG_STOP: {
        uint32_t soundId = 0;
        EntitySoundProxy* emitter = nullptr;
        float seconds = 0.0f;
        if (reader.ReadValue(soundId) && reader.ReadValue(emitter) && reader.ReadValue(seconds))
            StopMatchingInstances(soundId, emitter, seconds);
        break;
    }
    case SOUNDMSG_EXIT_LOOP: {
        uint32_t soundId = 0;
        EntitySoundProxy* emitter = nullptr;
        if (!reader.ReadValue(soundId) || !reader.ReadValue(emitter))
            break;
        for (SoundInstance* instance = first_; instance; instance = instance->next)
            if (instance->Matches(soundId, emitter))
                instance->ExitLoop();
        break;
    }
    case SOUNDMSG_PAUSE:
    case SOUNDMSG_RESUME: {
        uint32_t soundId = 0;
        EntitySoundProxy* emitter = nullptr;
        float unused = 0.0f;
        int32_t channel = -1;
        // The unused value still has to be read, because the channel lies behind it in the
        // payload.
        if (!reader.ReadValue(soundId) || !reader.ReadValue(emitter) || !reader.ReadValue(unused) ||
            !reader.ReadValue(channel))
            break;
        for (SoundInstance* instance = first_; instance; instance = instance->next) {
            if (!instance->Matches(soundId, emitter))
                continue;
            // A negative channel skips this test, so the id and the emitter alone decide.
            if (channel >= 0 && instance->GetParams().Channel != channel)
                continue;
            if (id == SOUNDMSG_PAUSE)
                instance->Pause();
            else
                instance->Resume();
        }
        break;
    }
    case SOUNDMSG_SET_VOLUME:
    case SOUNDMSG_SET_FREQUENCY: {
        uint32_t soundId = 0;
        EntitySoundProxy* emitter = nullptr;
        float value = 0.0f;
        float seconds = 0.0f;
        int32_t curve = 0;
        if (!reader.ReadValue(soundId) || !reader.ReadValue(emitter) || !reader.ReadValue(value) ||
            !reader.ReadValue(seconds) || !reader.ReadValue(curve))
            break;
        for (SoundInstance* instance = first_; instance; instance = instance->next) {
            if (!instance->Matches(soundId, emitter))
                continue;
            if (id == SOUNDMSG_SET_VOLUME)
                instance->FadeVolume(value, seconds, curve);
            else
                instance->FadeFrequencyRatio(value, seconds, curve);
        }
        break;
    }
    case SOUNDMSG_SET_LOOP_FILE: {
        uint32_t soundId = 0;
        uint32_t stored = 0;
        // A larger count would overrun the name buffer. The longest name posted, 1023 characters
        // and its zero, just fits.
        if (!reader.ReadValue(soundId) || !reader.ReadValue(stored) || stored > kMaxNameBytes)
            break;
        char name[kMaxNameBytes] = "";
        if (stored && !reader.Read(name, stored))
            break;
        name[kMaxNameBytes - 1] = 0;
        // This message carries no emitter, so the sounds are chosen by id alone. A stored length
        // of 0 reaches them as a null name.
        for (SoundInstance* instance = first_; instance; instance = instance->next)
            if (soundId == kAllSounds || instance->GetId() == soundId)
                instance->SetLoopFile(stored ? name : nullptr);
        break;
    }
    case SOUNDMSG_LOG_INSTANCES: {
        gConsole.Printf(SEVERITY_PRINT, kSoundLogChannel, "Active sound instances:");
        int number = 0;
        // The l: field is 1 for a LoopCount of 0 and 0 otherwise, so the fourth sound with
        // LoopCount 0 prints as "003 l:1" and its name.
        for (SoundInstance* instance = first_; instance; instance = instance->next)
            gConsole.Printf(SEVERITY_PRINT, kSoundLogChannel, "%03d l:%d %s", number++,
                            instance->GetParams().LoopCount == 0 ? 1 : 0, instance->GetName());
        break;
    }
    case SOUNDMSG_SUSPEND:
        // Suspending twice reaches the device once, and the resume below is guarded likewise, so
        // calls needn't be paired.
        if (!suspended_) {
            suspended_ = true;
            alGetError();
            if (device_)
                device_->Suspend(Now());
        }
        break;
    case SOUNDMSG_RESUME_CONTEXT:
        if (suspended_) {
            suspended_ = false;
            alGetError();
            if (device_)
                device_->Resume(Now());
            // The sounds are told last, when the flag is cleared and the device has been resumed.
            for (SoundInstance* instance = first_; instance; instance = instance->next)
                instance->OnContextResumed();
        }
        break;
    default: break;
    }
    return true;
}

// Tries the outputs in turn: the device from SetAudioDevice, the default playback device, then a
// loopback device. One that fails to open is dropped before the next is tried. If all fail,
// device_ stays null: messages and cycles still run, but AcquireSource hands out no sources.
void SoundEngine::HandleInitialize()
{
    if (!decodeBuffer_)
        decodeBuffer_ = static_cast<uint8_t*>(MemoryAllocate(kDecodeBufferBytes));
    if (!alGetProcAddress("alBufferDataStatic"))
        gConsole.Printf(SEVERITY_INFO, kSoundLogChannel,
                        "No alBufferDataStatic extension. Sound performance degradation possible!!!!");
    // Reset before Now() is read, so a stepped clock starts from 0 at each start. The generator's
    // seed is reset for the same reason: every start draws the same numbers.
    steppedNow_ = Time();
    random_ = 1;
    const Time now = Now();
    // Without this the first cycle would measure its round time from a stale or zero time.
    lastUpdate_ = now;
    if (device_ && !device_->Open(now))
        device_.reset();
    if (!device_) {
        std::unique_ptr<AudioDevice> playback = CreatePlaybackAudioDevice();
        if (playback->Open(now)) {
            device_ = std::move(playback);
        } else {
            // No output at all: the mix still runs (sounds start, play and
            // end in time) and goes nowhere.
            gConsole.Printf(SEVERITY_WARNING, kSoundLogChannel,
                            "SoundEngine: no audio output device; the game runs silent");
            // On the wall clock a run faster than real time would have its
            // sounds outlive the steps that started them and pile up.
            if (steppedIfSilent_ && !stepped_.load(std::memory_order_relaxed)) {
                stepped_.store(true, std::memory_order_relaxed);
                // Storing true has just switched Now() from the wall clock to steppedNow_. The
                // time must be read again, or the loopback device would open at a wall-clock time
                // and later be advanced with times near 0.
                lastUpdate_ = Now();
                gConsole.Printf(SEVERITY_PRINT, kSoundLogChannel, "SoundEngine: the mix follows the game's frames");
            }
            device_ = CreateLoopbackAudioDevice(nullptr);
            if (!device_->Open(lastUpdate_))
                device_.reset();
        }
    }
    if (!device_) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: OpenAL could not start; no sound plays");
        return;
    }
    gConsole.Printf(SEVERITY_INFO, kSoundLogChannel, "OpenAL sound device name: %s", device_->GetName());
    if (const ALchar* extensions = alGetString(AL_EXTENSIONS))
        gConsole.Printf(SEVERITY_INFO, kSoundLogChannel, "OpenAL extensions: %s", extensions);
    // The ALC query needs the device, which is found through the current context, so this works
    // only after a successful Open.
    if (const ALCchar* extensions = alcGetString(alcGetContextsDevice(alcGetCurrentContext()), ALC_EXTENSIONS))
        gConsole.Printf(SEVERITY_INFO, kSoundLogChannel, "OpenAL ALC extensions: %s", extensions);
    // The distance model is state of the OpenAL context, so it is set once the context exists.
    // Gain then falls in a straight line between a source's reference and maximum distance.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alGetError();
}

void SoundEngine::HandleShutdown()
{
    // DeleteInstance moves first_ on to the next sound, which ends the loop. The sounds go before
    // the device, because OpenAL sources can only be released while their context exists.
    while (first_)
        DeleteInstance(first_);
    // Loads this thread asked for (sounds played in the last messages before
    // this one) finish while the device is open: once it is closed, their
    // buffers could not be made and every one would fail.
    gResourceManager.Sync();
    if (device_) {
        device_->Close(Now());
        device_.reset();
    }
    // A later start must not begin suspended.
    suspended_ = false;
    // Freed after the sounds, which share this buffer. The null pointer makes the next
    // HandleInitialize allocate a new one.
    MemoryFree(decodeBuffer_);
    decodeBuffer_ = nullptr;
}

void SoundEngine::HandlePlay(CommandQueue& reader)
{
    uint32_t soundId = 0;
    SoundParams params;
    uint32_t length = 0;
    if (!reader.ReadValue(soundId) || !reader.ReadValue(params) || !reader.ReadValue(length) || length >= kMaxNameBytes)
        return;
    char name[kMaxNameBytes];
    if (!reader.Read(name, length + 1))
        return;
    name[length] = 0;
    // A play with this flag adds no sound; it deletes the listed sounds that carry the flag and
    // returns.
    if (params.Flags & SOUNDSTARTFLAG_IPHONEMP3) {
        SoundInstance* instance = first_;
        while (instance) {
            // Taken before the delete, which frees the instance and its links.
            SoundInstance* next = instance->next;
            if (instance->GetParams().Flags & SOUNDSTARTFLAG_IPHONEMP3)
                DeleteInstance(instance);
            instance = next;
        }
        return;
    }
    if (params.Flags & SOUNDSTARTFLAG_STREAMED)
        AddInstance(new StreamedSoundInstance(*this, soundId, name, params, nullptr));
    else
        AddInstance(new ResourceSoundInstance(*this, soundId, name, params, nullptr));
}

// Handles the messages first, so sounds just posted take part in the cycle that may follow. With a
// wait of 30 ms and the last cycle at 100 ms, a pass at 120 ms stops here and one at 131 ms runs a
// cycle. A stepped clock leaves before this test and gets its cycles from HandleStepClock.
void SoundEngine::Run()
{
    CommandThread::Run();
    if (stepped_.load(std::memory_order_relaxed))
        return;
    const int wait = GetCurrentWait();
    if (wait < 0)
        return;
    const Time now = Now();
    if ((now - lastUpdate_).ToMilliseconds() < float(wait))
        return;
    UpdateCycle(now);
}

void SoundEngine::HandleUpdateNow(uint32_t, CommandQueue&)
{
    UpdateCycle(Now());
}

void SoundEngine::HandleStepClock(uint32_t, CommandQueue& reader)
{
    int64_t ticks = 0;
    // The clock may have turned out not to be stepped after the step was posted; such steps are
    // dropped.
    if (!reader.ReadValue(ticks) || !stepped_.load(std::memory_order_relaxed))
        return;
    WaitForLoadingSounds();
    // A long step is cut into cycles of at most the thread's wait (30 ms), as
    // the wall clock would have run them: streams are refilled in time.
    const Time start = steppedNow_;
    const int64_t cycleTicks = Time::FromSeconds(kUpdateMilliseconds / 1000.0).ticks_;
    // Rounds up, so no cycle is longer than 30 ms: a 100 ms step makes 4 cycles of 25 ms, a 33 ms
    // step 2 of 16.5 ms, and a 16 ms step just one.
    const int64_t cycles = cycleTicks > 0 ? (ticks + cycleTicks - 1) / cycleTicks : 1;
    for (int64_t cycle = 1; cycle <= cycles; ++cycle) {
        // Worked out from the step's start each time instead of adding up parts, so rounding
        // doesn't build up and the last cycle lands exactly on start plus ticks.
        steppedNow_ = Time(start.ticks_ + ticks * cycle / cycles);
        UpdateCycle(steppedNow_);
    }
}

void SoundEngine::WaitForLoadingSounds()
{
    // Looks only at sounds already in the list, which are those whose play came before this step
    // in the queue. One wait covers all of them, hence the return after the first hit.
    for (const SoundInstance* instance = first_; instance; instance = instance->next) {
        if (instance->IsLoading()) {
            // Loads and stream openings are messages of the resource thread:
            // once it has handled what was posted so far, they are done.
            gResourceManager.Sync();
            return;
        }
    }
}

uint32_t SoundEngine::NextRandom()
{
    // A linear congruential generator; the unsigned product wraps, which is intended. The result
    // comes from the upper bits, as the low ones repeat after short periods. Starting from 1, the
    // state becomes 1103527590 and the first number is 16838.
    random_ = random_ * 1103515245u + 12345u;
    return (random_ >> 16) & 0x7FFFu;
}

// The order matters: the time is set first because sounds read it through GetLastUpdateTime, the
// fades next so that sounds find this cycle's volumes, and the device last so that it mixes what
// the sounds have just set up.
void SoundEngine::UpdateCycle(Time now)
{
    gProfiler.SetCounterValue(kRoundTimeCounter, (now - lastUpdate_).ToMilliseconds(), kProfilerMode);
    lastUpdate_ = now;
    masterVolume_ = masterFade_.Advance(now);
    for (SoundChannel& channel : channels_) {
        channel.outputVolume = channel.volume.Advance(now);
        channel.outputFrequencyRatio = channel.frequencyRatio.Advance(now);
    }
    UpdateInstances();
    // While suspended only the device stands still; fades and sounds go on being updated.
    if (device_ && !suspended_)
        device_->Advance(now);
    // The unsigned difference stays right even when the running total wraps around.
    gProfiler.SetCounterValue(kBytesDecodedCounter, float(decodedBytes_ - decodedBytesAtLastCycle_), kProfilerMode);
    decodedBytesAtLastCycle_ = decodedBytes_;
    // How long the cycle took. With a stepped clock Now() doesn't move during a cycle, so this
    // shows 0.
    gProfiler.SetCounterValue(kTickCounter, (Now() - now).ToMilliseconds(), kProfilerMode);
}

void SoundEngine::UpdateInstances()
{
    int live = 0;
    int zombies = 0;
    SoundInstance* instance = first_;
    while (instance) {
        SoundInstance* next = instance->next;
        // Asked before Update, so the counters show the state in which the sound entered the
        // cycle.
        const bool zombie = instance->IsZombie();
        const int keep = instance->Update();
        // Re-read: Update may have appended sounds behind this one.
        next = instance->next;
        // A copy, advanced only to learn whether the fade has ended by this cycle's time; the
        // sound's own fade isn't touched.
        SoundFade fade = instance->GetVolumeFade();
        fade.Advance(lastUpdate_);
        // A sound leaves the list when Update returns anything but 1, or when it is stopping and
        // its volume fade has run out. This is where a stop with a fade time is finally carried
        // out.
        if (keep != 1 || (instance->IsStopping() && !fade.active)) {
            DeleteInstance(instance);
        } else if (zombie) {
            ++zombies;
        } else {
            ++live;
        }
        instance = next;
    }
    gProfiler.SetCounterValue(kInstancesCounter, float(live), kProfilerMode);
    gProfiler.SetCounterValue(kZombiesCounter, float(zombies), kProfilerMode);
}

// The list takes ownership: DeleteInstance later deletes the object, so it must come from new and
// not be in a list already. New sounds go to the end, so the list stays in starting order.
void SoundEngine::AddInstance(SoundInstance* instance)
{
    instance->previous = last_;
    instance->next = nullptr;
    if (last_)
        last_->next = instance;
    else
        first_ = instance;
    last_ = instance;
}

// Unlinks the sound and frees it. A missing neighbour means the sound was at that end, so first_
// or last_ moves instead; removing the only sound leaves both null. Loops that call this must have
// read next beforehand.
void SoundEngine::DeleteInstance(SoundInstance* instance)
{
    if (instance->previous)
        instance->previous->next = instance->next;
    else
        first_ = instance->next;
    if (instance->next)
        instance->next->previous = instance->previous;
    else
        last_ = instance->previous;
    delete instance;
}

int SoundEngine::GetInstanceCount() const
{
    int count = 0;
    for (const SoundInstance* instance = first_; instance; instance = instance->next)
        ++count;
    return count;
}

void SoundEngine::ReapplyAllGains()
{
    for (SoundInstance* instance = first_; instance; instance = instance->next)
        instance->ApplyGainAndPitch();
}

void SoundEngine::StopMatchingInstances(uint32_t soundId, EntitySoundProxy* emitter, float seconds)
{
    SoundInstance* instance = first_;
    while (instance) {
        SoundInstance* next = instance->next;
        if (instance->Matches(soundId, emitter)) {
            // With no fade time, or for a zombie, the sound goes at once. Otherwise it stays
            // listed while it fades, and UpdateInstances deletes it at the end.
            if (seconds <= 0.0f || instance->IsZombie())
                DeleteInstance(instance);
            else
                instance->BeginStopping(seconds);
        }
        instance = next;
    }
}

// Afterwards no listed sound refers to the emitter, so its owner may go away. Without a fade time
// its sounds are deleted, even those with SOUNDSTARTFLAG_KEEPONRELEASE; with one, flagged sounds
// play on without an emitter and the rest fade out.
void SoundEngine::DetachEmitter(EntitySoundProxy* emitter, float seconds)
{
    SoundInstance* instance = first_;
    while (instance) {
        SoundInstance* next = instance->next;
        if (instance->GetEmitter() == emitter) {
            if (seconds <= 0.0f) {
                DeleteInstance(instance);
            } else {
                instance->DetachEmitter();
                if (!(instance->GetParams().Flags & SOUNDSTARTFLAG_KEEPONRELEASE)) {
                    if (instance->IsZombie())
                        DeleteInstance(instance);
                    else
                        instance->BeginStopping(seconds);
                }
            }
        }
        instance = next;
    }
}

// --- sources -------------------------------------------------------------------------------------------

uint32_t SoundEngine::AcquireSource()
{
    // Checked before asking OpenAL, so the engine's own limit holds even where the driver would
    // allow more sources.
    if (!device_ || liveSources_ >= kSourceCapacity)
        return 0;
    ALuint source = 0;
    // Drops an older error, so the test below speaks only for alGenSources.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ++liveSources_;
    return source;
}

// Works in groups that fit the small array: 10 buffers go as 4, 4 and 2, and a count of 0 succeeds
// at once. After a failure the earlier groups are already off. The buffers are only detached, not
// deleted; that remains with whoever made them.
bool SoundEngine::UnqueueBuffers(uint32_t source, int count)
{
    alGetError();
    while (count > 0) {
        ALuint buffers[4];
        const ALsizei n = count < 4 ? count : 4;
        alSourceUnqueueBuffers(source, n, buffers);
        if (alGetError() != AL_NO_ERROR)
            return false;
        count -= n;
    }
    return true;
}

void SoundEngine::StopAndUnqueue(uint32_t source)
{
    // Must come first: OpenAL only gives back processed buffers, and stopping a source marks all
    // its queued buffers as processed.
    alSourceStop(source);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        UnqueueBuffers(source, queued);
        // The count is read again rather than trusting the call, since an empty queue is what
        // decides success. Four failed tries hold up the sound thread for about 20 ms.
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (queued <= 0)
            return;
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Unqueue buffer error! Attempt no %d", attempt);
        SleepMilliseconds(5);
    }
    gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Giving up :( OpenAL is a crap.");
}

void SoundEngine::ReleaseSource(uint32_t source)
{
    // 0 is what AcquireSource returns on failure, so callers may pass it on without a test, and
    // the count stays right.
    if (!source)
        return;
    StopAndUnqueue(source);
    const ALuint name = source;
    // Detaches a buffer set directly on the source, since OpenAL refuses to delete a buffer that
    // is still attached to one.
    alSourcei(name, AL_BUFFER, 0);
    alDeleteSources(1, &name);
    alGetError();
    // Pairs with the increment in AcquireSource. Releasing a source twice, or one made elsewhere,
    // would let the count drift away from the 64 limit.
    --liveSources_;
}
