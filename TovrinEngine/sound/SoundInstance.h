#pragma once
// The sounds of the sound thread: one SoundInstance per playing (waiting, or
// culled) sound, created by a play message, updated every update cycle and
// deleted when it has finished, is stopped, or the backend shuts down.
//
//   SoundInstance             the base: fades, gain and pitch, position
//   DecodingSoundInstance     decodes 16384-byte blocks into two OpenAL
//                             buffers that take turns on the source
//   ResourceSoundInstance     plays loaded SoundResources: PCM buffers queued
//                             whole, MS-ADPCM or Ogg data decoded from the pool
//   StreamedSoundInstance     decodes an Ogg file streamed from disk
//   ZombieSoundInstance       stands in, silent and without a source, for a
//                             looping positional sound too far away to hear;
//                             rebuilt into the real kind when the listener
//                             comes back within range
//
// Sound thread only.

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"
#include "scene/services/SoundParams.h"
#include "sound/SoundDecoder.h"
#include "sound/SoundTypes.h"

#include <cstdint>
#include <memory>

class EntitySoundProxy;
class SoundEngine;
class SoundResource;
class StreamingFileReader;

enum SoundInstanceState : uint32_t {
    SOUNDSTATE_STOPPING = 1,
    SOUNDSTATE_DOPPLER = 2,
    SOUNDSTATE_PAUSED = 4,
    SOUNDSTATE_POSITIONAL = 8,
    SOUNDSTATE_IMPORTANT = 16,
};

// What data a decoding sound plays (and what a zombie rebuilds).
enum SoundDataKind : int32_t {
    SOUNDDATA_NONE = 0,
    SOUNDDATA_PCM = 1,
    SOUNDDATA_ADPCM = 2,
    SOUNDDATA_OGG = 4,
};

class SoundInstance {
public:
    SoundInstance(SoundEngine& engine, uint32_t id, const char* name, const SoundParams& params,
                  EntitySoundProxy* emitter);
    // Releases the source.
    virtual ~SoundInstance();
    SoundInstance(const SoundInstance&) = delete;
    SoundInstance& operator=(const SoundInstance&) = delete;

    // 1 keeps the sound, 0 when it has finished.
    virtual int Update();
    // The sound finishes its current file and does not repeat.
    virtual void ExitLoop() {}
    virtual void SetLoopFile(const char* /*name*/) {}
    virtual const char* GetName() const { return "Unknown"; }
    virtual bool IsZombie() const { return false; }
    virtual void OnContextResumed() {}
    // Waiting for its files to load or its stream to open.
    virtual bool IsLoading() const { return false; }
    // False without a source; else sets the source gain (negative: 0).
    virtual bool SetGain(float gain);

    // Target clamped to 0..1; seconds <= 0 at once. Applies gain and pitch.
    void FadeVolume(float target, float seconds, int curve);
    void FadeFrequencyRatio(float target, float seconds, int curve);
    // gain = master x channel output x volume fade x class volume; pitch =
    // frequency fade x channel ratio; each sent to OpenAL when it changed.
    void ApplyGainAndPitch();
    // Positional sounds: distances; the others play at the listener.
    void SetupSource();
    // Copies the emitter's matrix (and velocity) to the source.
    void UpdatePosition();
    void Pause();
    void Resume();

    bool Matches(uint32_t soundId, const EntitySoundProxy* emitter) const
    {
        return (soundId == kAllSounds || soundId == id_) && (!emitter || emitter == emitter_);
    }
    // The distance beyond which the sound is silent: the larger of the zero
    // range and twice the full range.
    float GetRange() const;
    float GetListenerDistance() const;

    uint32_t GetId() const { return id_; }
    const char* GetRequestedName() const { return name_.c_str(); }
    const SoundParams& GetParams() const { return params_; }
    uint32_t GetStateFlags() const { return stateFlags_; }
    uint32_t GetSource() const { return source_; }
    EntitySoundProxy* GetEmitter() const { return emitter_; }
    const SoundFade& GetVolumeFade() const { return volumeFade_; }
    float GetLastGain() const { return lastGain_; }
    bool IsStopping() const { return (stateFlags_ & SOUNDSTATE_STOPPING) != 0; }
    bool IsPaused() const { return (stateFlags_ & SOUNDSTATE_PAUSED) != 0; }
    bool IsPositional() const { return (stateFlags_ & SOUNDSTATE_POSITIONAL) != 0; }
    bool IsImportant() const { return (stateFlags_ & SOUNDSTATE_IMPORTANT) != 0; }

    // Fading out to be deleted (volume fade to 0, curve 0).
    void BeginStopping(float seconds);
    // The emitter is being released: the sound no longer follows it.
    void DetachEmitter() { emitter_ = nullptr; }

    // Links of the engine's list, in creation order.
    SoundInstance* previous = nullptr;
    SoundInstance* next = nullptr;

protected:
    friend class ZombieSoundInstance;

    // Takes over the volatile state of the sound it replaces (zombies both ways).
    void CopyPlaybackState(const SoundInstance& from);
    // Common end of a culling check: true when the sound should finish now
    // (too far for a one-shot), false to keep it. May replace a looping
    // sound by a zombie (then it finishes too). kind: what a zombie rebuilds.
    bool IsCulledByDistance(int zombieKind, bool oneShotMayDrop);
    // Source played / paused state helpers.
    bool IsSourcePlaying() const;
    // The update every playing kind ends with.
    void Refresh();

    SoundEngine& engine_;
    uint32_t id_;
    NameString name_;
    SoundFade volumeFade_;
    SoundFade frequencyFade_;
    float lastGain_;
    float lastPitch_ = 1.0f;
    SoundParams params_;
    uint32_t stateFlags_ = 0;
    uint32_t source_ = 0;
    Matrix location_ = Matrix::ONE;
    EntitySoundProxy* emitter_;
    Time startTime_;
    uint32_t channels_ = 0;
};

class DecodingSoundInstance : public SoundInstance {
public:
    using SoundInstance::SoundInstance;
    ~DecodingSoundInstance() override;
    void ExitLoop() override;

protected:
    // Re-opens the data from the start (first: the first pick of a start).
    virtual bool RewindDecoder(bool first) = 0;
    // Queues the next whole buffer (PCM resources only); false when none.
    virtual bool QueueNextBuffer(bool first) = 0;

    // Acquires a source, decodes the first block and plays.
    bool StartDecodedVoice();
    // Decodes the next 16384 bytes (rewinding for repeats) and queues them.
    // 0 when the data has ended.
    int DecodeNextBlock();
    // Feeds the source; 0 when the sound has played out.
    int UpdatePlaying();

    std::unique_ptr<SoundDecoder> decoder_;
    bool endOfData_ = false;
    uint32_t buffers_[2] = {0, 0};
    int nextBuffer_ = 0;
    SoundDataKind kind_ = SOUNDDATA_NONE;
};

class ResourceSoundInstance final : public DecodingSoundInstance {
public:
    // name: one file or several separated by ";"; each is asked of the
    // ResourceManager and loaded.
    ResourceSoundInstance(SoundEngine& engine, uint32_t id, const char* name, const SoundParams& params,
                          EntitySoundProxy* emitter);
    ~ResourceSoundInstance() override;
    int Update() override;
    const char* GetName() const override;
    bool IsLoading() const override;
    int GetFileCount() const { return resources_.Count(); }

protected:
    bool RewindDecoder(bool first) override;
    bool QueueNextBuffer(bool first) override;

private:
    enum State { STATE_NOTHING = 0, STATE_WAITING = 1, STATE_PLAYING = 2 };

    int PickFile(bool first) const;
    bool AllocDecodingBufferAndStartTheVoice();

    DynArray<SoundResource*> resources_;
    State state_ = STATE_NOTHING;
    MemoryChunkReader reader_;
};

class StreamedSoundInstance final : public DecodingSoundInstance {
public:
    StreamedSoundInstance(SoundEngine& engine, uint32_t id, const char* name, const SoundParams& params,
                          EntitySoundProxy* emitter);
    ~StreamedSoundInstance() override;
    int Update() override;
    void SetLoopFile(const char* name) override;
    bool IsLoading() const override;

protected:
    bool RewindDecoder(bool first) override;
    bool QueueNextBuffer(bool) override { return false; }

private:
    enum State { STATE_OPENING = 0, STATE_PLAYING = 1, STATE_REFUSED = 2 };

    StreamingFileReader* OpenReader(const char* name) const;

    StreamingFileReader* reader_ = nullptr;
    StreamReaderAdapter adapter_;
    State state_ = STATE_OPENING;
    NameString pendingLoopFile_;
    bool counted_ = false;
};

class ZombieSoundInstance final : public SoundInstance {
public:
    enum RebuildKind { REBUILD_RESOURCE = 0, REBUILD_STREAMED = 1 };

    ZombieSoundInstance(SoundEngine& engine, const SoundInstance& replaced, RebuildKind kind);
    int Update() override;
    const char* GetName() const override { return "Zombie"; }
    bool IsZombie() const override { return true; }

private:
    RebuildKind kind_;
};
