#pragma once
// SoundEngine: the "SoundEngine" command thread. It owns every OpenAL object
// (through its AudioDevice), every playing sound (SoundInstance), the
// sixteen channels, the master and class volumes and the listener. Other
// threads only post messages; the play operations hand back a sound id that
// the posting thread issued itself (1 upward; 0 none).
//
// Messages (ids: SoundEngineMessage; every field 32-bit unless stated; an
// emitter is the address of an EntitySoundProxy, or 0):
// | id | operation                 | payload                                           |
// |----|---------------------------|---------------------------------------------------|
// |  8 | Start                     | none: opens the device                            |
// |  9 | Stop                      | none: deletes every sound, closes the device       |
// | 10 | SetListener               | 64-byte matrix (rows x, y, z axis, position)       |
// | 11 | ApplyVolumeSettings       | f32 SFX, music, voice class volumes               |
// | 12 | SetChannelVolume          | i32 channel (-1 all), f32 volume, f32 time, i32 curve |
// | 13 | FadeMasterVolume          | f32 volume, f32 time, i32 curve                    |
// | 14 | SetChannelFrequencyRatio  | as 12                                             |
// | 15 | PlaySystemSound, PlayLocalizedVoice | u32 id, 48-byte SoundParams, u32 name length, name + 0 |
// | 16 | StopSound                 | u32 id, emitter, f32 fade time                    |
// | 17 | ExitLoop                  | u32 id, emitter                                   |
// | 18 | PauseSound                | u32 id, emitter, f32 (unused), i32 channel (<0 any) |
// | 19 | ResumeSound               | as 18                                             |
// | 20 | SetVolume                 | u32 id, emitter, f32 volume, f32 time, i32 curve   |
// | 21 | SetFrequencyRatio         | as 20                                             |
// | 22 | SetLoopFile               | u32 id, u32 length (0 none, else name length + 1), name |
// | 23 | LogActiveSoundInstances   | none                                              |
// | 24 | Suspend                   | none (the caller syncs)                           |
// | 25 | Resume                    | none (the caller syncs)                           |
// Messages 16 to 21 act on every sound whose id matches (or id 0xFFFFFFFF)
// and whose emitter matches (or emitter 0). Entity sound proxies post their
// commands as member calls (CommandThread message 5), in order with the rest.
//
// Each pass handles the queued messages; then, at most every 30 ms (never
// while set to blocking), an update cycle advances the master and channel
// fades, updates every sound and lets the device catch up with the clock.
//
// A stepped clock (a capture of a run whose frames have a fixed time): the
// engine's time starts at 0 and moves only when the game steps it, once a
// frame, and each step is one update cycle, in order with the messages the
// frame posted. A step first waits until the sounds it would start have
// loaded, and the sound thread's file choices use a generator of its own,
// so a seeded run captures the same sound every time.

#include "core/math/Matrix.h"
#include "core/threads/CommandThread.h"
#include "scene/services/EntitySoundProxy.h"
#include "scene/services/SoundParams.h"
#include "sound/AudioDevice.h"
#include "sound/SoundTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class EngineConfig;
class SoundInstance;

class SoundEngine : public CommandThread, public EntitySoundService {
public:
    using Clock = Time (*)();

    SoundEngine();
    ~SoundEngine() override;

    // --- set-up (before Start; application thread) ------------------------------------------
    // Where the mix goes. None: the default output device, or, when the
    // machine has none, a loopback device whose output is discarded (the game
    // then runs silent and says so once).
    void SetAudioDevice(std::unique_ptr<AudioDevice> device);
    // The user settings: class volumes and the voice language.
    void SetSettings(const EngineConfig* settings) { settings_ = settings; }
    // "Sound decoders" has no effect here: decoded blocks are copied into
    // their OpenAL buffers, so one decode buffer serves every sound.
    // The clock every fade and start delay runs on (tests pass their own).
    void SetClock(Clock clock) { clock_ = clock; }
    // The clock moves only by StepClock (see above).
    void SetSteppedClock(bool stepped) { stepped_.store(stepped, std::memory_order_relaxed); }
    // A run whose frames have a fixed time but whose mix should reach the
    // default device: should that device not open (the mix then goes
    // nowhere), the clock is stepped as by SetSteppedClock, and the engine
    // says so once. A device that plays keeps the wall clock.
    void SetSteppedIfSilent(bool stepped) { steppedIfSilent_ = stepped; }
    // Any thread; after start-up, once the device is open.
    bool HasSteppedClock() const { return stepped_.load(std::memory_order_relaxed); }

    // --- start and stop (application thread) --------------------------------------------------
    // Starts the thread, opens the device (message 8) and applies the class
    // volumes (11). False when the thread could not start.
    bool Start() override;
    // Deletes every sound and closes the device (9), then ends the thread.
    void Stop() override;

    // --- posting (any thread; nothing waits unless said) ----------------------------------------
    void SetListener(const Matrix& listener);
    void ApplyVolumeSettings();
    void SetClassVolumes(float sfx, float music, float voice);
    // Channel 16 or more (or below -1): logged, nothing posted.
    void SetChannelVolume(int channel, float volume, float seconds, int curve);
    void FadeMasterVolume(float volume, float seconds, int curve);
    void SetChannelFrequencyRatio(int channel, float ratio, float seconds, int curve);
    // The new sound's id; 0 for a null name. Null params: the defaults.
    uint32_t PlaySystemSound(const char* name, const SoundParams* params = nullptr);
    // Plays "Voices/<voice language>/<name>.ogg" streamed, as a voice. The
    // caller's params are read, never changed.
    uint32_t PlayLocalizedVoice(const char* name, const SoundParams* params = nullptr);
    void StopSound(uint32_t soundId, float seconds, EntitySoundProxy* emitter = nullptr);
    void ExitLoop(uint32_t soundId, EntitySoundProxy* emitter = nullptr) override;
    // Channel < 0: any channel.
    void PauseSound(uint32_t soundId, EntitySoundProxy* emitter = nullptr, int channel = -1) override;
    void ResumeSound(uint32_t soundId, EntitySoundProxy* emitter = nullptr, int channel = -1) override;
    void SetVolume(uint32_t soundId, float volume, float seconds, int curve, EntitySoundProxy* emitter = nullptr);
    void SetFrequencyRatio(uint32_t soundId, float ratio, float seconds, int curve,
                           EntitySoundProxy* emitter = nullptr);
    // Streamed sounds go on with that file when they reach their end.
    void SetLoopFile(uint32_t soundId, const char* name);
    void LogActiveSoundInstances();
    // Output stops / goes on; both wait until the sound thread has done it.
    void Suspend();
    void Resume();
    // Through the ResourceManager: the sound pool's chunks, and eviction of
    // the sounds nobody plays.
    void LogSoundMemoryPool();
    void EvictSoundMemoryPool();
    // Runs an update cycle now, whatever the time since the last one.
    void PostUpdateNow();
    // A stepped clock moves on by seconds and runs its update cycle; without
    // one nothing is posted.
    void StepClock(float seconds);

    // The next sound id (posting thread; the application thread issues them).
    uint32_t NextSoundId() { return ++lastSoundId_; }

    // --- EntitySoundService (entity sound proxies) ----------------------------------------------
    bool PostProxyCommand(uint32_t subCommand, const void* record, uint32_t bytes) override;
    uint32_t IssueSoundId() override { return NextSoundId(); }
    void StopSound(uint32_t soundId, EntitySoundProxy* emitter, float fadeSeconds) override;
    void SetVolume(uint32_t soundId, EntitySoundProxy* emitter, float volume, float seconds, uint32_t curve) override;
    void StartEmitterVoice(EntitySoundProxy* proxy, const char* name, uint32_t soundId, const SoundParams& params,
                           bool streamed) override;
    void ShutdownEmitter(EntitySoundProxy* proxy, float fadeSeconds) override;

    // --- sound thread: what the sounds read and change ------------------------------------------
    Time GetLastUpdateTime() const { return lastUpdate_; }
    float GetMasterVolume() const { return masterVolume_; }
    const SoundChannel& GetChannel(int channel) const { return channels_[channel]; }
    float GetClassVolume(int soundClass) const { return classVolumes_[soundClass]; }
    const Matrix& GetListener() const { return listener_; }
    // A new OpenAL source, or 0 when 64 are alive (or there is no context).
    uint32_t AcquireSource();
    // Stops the source, takes its buffers off and deletes it.
    void ReleaseSource(uint32_t source);
    // Takes count buffers off the source, at most four at a time; false when OpenAL refused.
    static bool UnqueueBuffers(uint32_t source, int count);
    // Stops the source and takes its buffers off (4 tries, 5 ms apart).
    static void StopAndUnqueue(uint32_t source);
    // The decode buffer (16384 bytes) shared by every decoding sound.
    uint8_t* GetDecodeBuffer() { return decodeBuffer_; }
    void CountDecodedBytes(uint32_t bytes) { decodedBytes_ += bytes; }
    // Streams alive with and without SOUNDSTARTFLAG_MUSIC.
    int& StreamCount(bool music) { return music ? musicStreams_ : otherStreams_; }
    // Appends a sound to the list (it is updated in the current pass too).
    void AddInstance(SoundInstance* instance);
    Time Now() const { return stepped_.load(std::memory_order_relaxed) ? steppedNow_ : clock_(); }
    // The sound thread's own random numbers (file choices), 0 to 32767; the
    // C library's generator belongs to the game's threads.
    uint32_t NextRandom();

    // --- queries (sound thread; tests after Sync) ----------------------------------------------
    int GetInstanceCount() const;
    SoundInstance* GetFirstInstance() const { return first_; }
    bool IsSuspended() const { return suspended_; }
    // Whether the mix reaches a listener or a capture (sound thread).
    bool IsOutputAudible() const { return device_ && device_->IsAudible(); }
    bool HasOutput() const { return device_ != nullptr; }
    int GetLiveSourceCount() const { return liveSources_; }

    static constexpr uint32_t kDecodeBufferBytes = 16384;
    static constexpr int kSourceCapacity = 64;
    static constexpr int kMusicStreamLimit = 4;
    static constexpr int kOtherStreamLimit = 8;

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;
    void Run() override;

private:
    void HandleInitialize();
    void HandleShutdown();
    void HandlePlay(CommandQueue& reader);
    void HandleProxyCommand(uint32_t subCommand, CommandQueue& reader);
    void HandleUpdateNow(uint32_t, CommandQueue&);
    void HandleStepClock(uint32_t, CommandQueue& reader);
    // With a stepped clock: waits until every sound waiting for its data has it.
    void WaitForLoadingSounds();
    void UpdateCycle(Time now);
    void UpdateInstances();
    void DeleteInstance(SoundInstance* instance);
    void StopMatchingInstances(uint32_t soundId, EntitySoundProxy* emitter, float seconds);
    void DetachEmitter(EntitySoundProxy* emitter, float seconds);
    void ReapplyAllGains();
    bool PostChannelFade(uint32_t message, const char* operation, int channel, float value, float seconds, int curve);
    void PostPlay(uint32_t soundId, const char* name, const SoundParams& params);
    void PostMatch(uint32_t message, uint32_t soundId, EntitySoundProxy* emitter, float value, int channelOrCurve,
                   float seconds, bool withFade);

    // --- posting side -----------------------------------------------------------------------------
    std::atomic<uint32_t> lastSoundId_{0};
    const EngineConfig* settings_ = nullptr;
    Clock clock_;
    // Set before Start, or by the sound thread when it opens no device (read
    // there and by HasSteppedClock).
    std::atomic<bool> stepped_{false};
    bool steppedIfSilent_ = false;

    // --- sound thread -------------------------------------------------------------------------------
    std::unique_ptr<AudioDevice> device_;
    bool suspended_ = false;
    Matrix listener_ = Matrix::ONE;
    float masterVolume_ = 1.0f;
    SoundFade masterFade_;
    float classVolumes_[SOUNDCLASS_MAX] = {1.0f, 1.0f, 1.0f};
    SoundChannel channels_[kSoundChannelCount];
    Time lastUpdate_;
    Time steppedNow_;
    uint32_t random_ = 1;
    uint32_t decodedBytes_ = 0;
    uint32_t decodedBytesAtLastCycle_ = 0;
    uint8_t* decodeBuffer_ = nullptr;
    int liveSources_ = 0;
    int musicStreams_ = 0;
    int otherStreams_ = 0;
    SoundInstance* first_ = nullptr;
    SoundInstance* last_ = nullptr;
};

// The game's sound engine (static storage; started by the engine).
extern SoundEngine gSoundEngine;
