/*
 * Plays a sound through an OpenAL source, moved on by repeated calls to Update, where 1 keeps the
 * sound and 0 ends it. SoundInstance looks after gain, pitch, fades, position and pause.
 * DecodingSoundInstance adds two buffers that are refilled in turn, and its subclasses supply the
 * data: ResourceSoundInstance from loaded files, StreamedSoundInstance from a file read during
 * play. An endless sound too far from the listener is replaced by a ZombieSoundInstance, which
 * takes no source and builds the sound anew under the same id when the listener is near again.
 */
#include "sound/SoundInstance.h"

#include "core/base/GameConsole.h"
#include "core/profiler/Profiler.h"
#include "core/resources/ResourceManager.h"
#include "core/resources/StreamingFileReader.h"
#include "scene/services/EntitySoundProxy.h"
#include "sound/SoundEngine.h"
#include "sound/SoundResource.h"

#include <AL/al.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kDecodeTimeCounter = PROFILER_SOUNDDECODETIME;
constexpr int kUploadTimeCounter = PROFILER_SOUNDUPLOADTIME;
constexpr int kProfilerMode = 2;
constexpr int kMaxFileNameCharacters = 1023;

// Takes played buffers off the queue. OpenAL refuses new data for a buffer that is still queued,
// so this has to run before DecodeNextBlock refills one.
void UnqueueProcessed(ALuint source)
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    SoundEngine::UnqueueBuffers(source, processed);
}

ALint QueuedBuffers(ALuint source)
{
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

}  // namespace

// --- SoundInstance ------------------------------------------------------------------------------

SoundInstance::SoundInstance(SoundEngine& engine, uint32_t id, const char* name, const SoundParams& params,
                             EntitySoundProxy* emitter)
    : engine_(engine), id_(id), name_(name), lastGain_(FLT_MAX), params_(params), emitter_(emitter)
{
    // A bad channel falls back to 0 and the sound still plays; ApplyGainAndPitch later looks the
    // channel up by this number, so it has to be in range.
    if (params_.Channel < 0 || params_.Channel >= kSoundChannelCount) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Audio channel out of range - %d (%s)", int(params_.Channel),
                        name_.c_str());
        params_.Channel = 0;
    }
    if (params_.Class >= uint32_t(SOUNDCLASS_MAX)) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Sound class out of range - %d (%s); played as SFX",
                        int(params_.Class), name_.c_str());
        params_.Class = SOUNDCLASS_SFX;
    }
    // Without a running fade, Advance just returns current, so these values hold until a fade is
    // started. lastGain_ starts at FLT_MAX so that the first computed gain differs from it and is
    // sent.
    volumeFade_.current = volumeFade_.from = volumeFade_.to = params_.Volume;
    frequencyFade_.current = frequencyFade_.from = frequencyFade_.to = params_.FrequencyRatio;
    if (params_.DopplerFactor != 0.0f)
        stateFlags_ |= SOUNDSTATE_DOPPLER;
    // With NOATTENUATION a sound keeps its emitter but is neither placed in space nor culled by
    // distance.
    if (emitter_ && !(params_.Flags & SOUNDSTARTFLAG_NOATTENUATION))
        stateFlags_ |= SOUNDSTATE_POSITIONAL;
    if (params_.Flags & SOUNDSTARTFLAG_IMPORTANT)
        stateFlags_ |= SOUNDSTATE_IMPORTANT;
    if (emitter_)
        location_ = emitter_->GetLocation();
    // The delay runs from construction, so loading counts towards it: a delay of 2 s with 1.5 s of
    // loading leaves 0.5 s to wait.
    if (params_.StartDelay > 0.0f)
        startTime_ = engine_.Now() + Time::FromSeconds(params_.StartDelay);
}

SoundInstance::~SoundInstance()
{
    if (source_)
        engine_.ReleaseSource(source_);
}

int SoundInstance::Update()
{
    if (!source_)
        return 0;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // Played buffers stay in the queued count until they are taken off, so the difference is what
    // is left to play: 3 queued and 3 processed means the sound is over.
    if (QueuedBuffers(source_) - processed <= 0)
        return 0;
    Refresh();
    return 1;
}

bool SoundInstance::SetGain(float gain)
{
    // Reports false so that ApplyGainAndPitch does not remember a gain that no source received,
    // and tries again on a later call.
    if (!source_)
        return false;
    // OpenAL accepts no negative gain, so whatever is not above 0 is sent as silence.
    alSourcef(source_, AL_GAIN, gain > 0.0f ? gain : 0.0f);
    return true;
}

void SoundInstance::FadeVolume(float target, float seconds, int curve)
{
    // Only fade targets are limited to 0..1; the start volume in params_ is taken as given. With
    // seconds at 0 the fade is over at once, and ApplyGainAndPitch sends the new gain in this same
    // call.
    target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    volumeFade_.Start(target, seconds, curve, engine_.GetLastUpdateTime());
    ApplyGainAndPitch();
}

void SoundInstance::FadeFrequencyRatio(float target, float seconds, int curve)
{
    target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    frequencyFade_.Start(target, seconds, curve, engine_.GetLastUpdateTime());
    ApplyGainAndPitch();
}

void SoundInstance::ApplyGainAndPitch()
{
    const Time now = engine_.GetLastUpdateTime();
    const SoundChannel& channel = engine_.GetChannel(params_.Channel);
    // The four factors multiply: master 0.8, channel 0.5, fade 0.5 and class 1 give 0.2. The
    // volume fade advances even without a source, and the gain is sent only when it has changed.
    const float gain = engine_.GetMasterVolume() * channel.outputVolume * volumeFade_.Advance(now) *
                       engine_.GetClassVolume(int(params_.Class));
    if (gain != lastGain_ && SetGain(gain))
        lastGain_ = gain;
    if (!source_)
        return;
    const float pitch = frequencyFade_.Advance(now) * channel.outputFrequencyRatio;
    // OpenAL needs a pitch above 0, so a fade down to 0 leaves the source at the last positive
    // pitch it was given.
    if (pitch != lastPitch_ && pitch > 0.0f) {
        lastPitch_ = pitch;
        alSourcef(source_, AL_PITCH, pitch);
    }
}

void SoundInstance::SetupSource()
{
    if (!source_)
        return;
    if (IsPositional()) {
        // Without a zero-volume range, twice the full-volume range takes its place: 150 gives 300.
        const float zero = params_.ZeroVolumeRange != 0.0f ? params_.ZeroVolumeRange : 2.0f * params_.FullVolumeRange;
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source_, AL_MAX_DISTANCE, zero);
        alSourcef(source_, AL_REFERENCE_DISTANCE, params_.FullVolumeRange);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // A relative source at the origin sits on the listener and moves along with it, so
        // distance has no effect on its gain.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    alGetError();
}

void SoundInstance::UpdatePosition()
{
    if (!IsPositional() || !emitter_)
        return;
    // Stored even when there is no source, because GetListenerDistance reads it. Row 3 of the
    // matrix supplies the position and row 2 the direction.
    location_ = emitter_->GetLocation();
    if (!source_)
        return;
    const Vector& position = location_.v[3];
    const Vector& direction = location_.v[2];
    const Vector& velocity = emitter_->GetVelocity();
    alSource3f(source_, AL_POSITION, position.x, position.y, position.z);
    alSource3f(source_, AL_DIRECTION, direction.x, direction.y, direction.z);
    alSource3f(source_, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void SoundInstance::Pause()
{
    if (IsPaused())
        return;
    // Set even without a source: the start code then queues its data but skips alSourcePlay, and
    // Resume sets the source going later.
    stateFlags_ |= SOUNDSTATE_PAUSED;
    // Paused, not stopped: a stopped source would count its queued buffers as
    // played, and a sound whose last buffer is queued would end.
    if (source_)
        alSourcePause(source_);
}

void SoundInstance::Resume()
{
    if (!IsPaused())
        return;
    stateFlags_ &= ~uint32_t(SOUNDSTATE_PAUSED);
    if (source_)
        alSourcePlay(source_);
}

float SoundInstance::GetRange() const
{
    // The result is at least twice the full-volume range, so a small or missing zero-volume range
    // does not cull a sound that is still near: full 100 and zero 120 give 200.
    const float twiceFull = 2.0f * params_.FullVolumeRange;
    return params_.ZeroVolumeRange > twiceFull ? params_.ZeroVolumeRange : twiceFull;
}

float SoundInstance::GetListenerDistance() const
{
    return location_.v[3].Distance(engine_.GetListener().v[3]);
}

void SoundInstance::BeginStopping(float seconds)
{
    // Set along with the fade so that IsCulledByDistance no longer swaps an endless sound for a
    // zombie while it fades out.
    stateFlags_ |= SOUNDSTATE_STOPPING;
    FadeVolume(0.0f, seconds, 0);
}

void SoundInstance::CopyPlaybackState(const SoundInstance& from)
{
    // Hands pause, stopping, running fades and the start time to a replacement, so a half-finished
    // fade goes on where it was. The source, lastGain_ and lastPitch_ stay behind, and the new
    // instance sends its own values to its own source.
    stateFlags_ = from.stateFlags_;
    volumeFade_ = from.volumeFade_;
    frequencyFade_ = from.frequencyFade_;
    startTime_ = from.startTime_;
}

bool SoundInstance::IsCulledByDistance(int zombieKind, bool oneShotMayDrop)
{
    if (!IsPositional() || IsImportant())
        return false;
    // A true result obliges the caller to end this instance. With a range of 200, a sound with a
    // finite number of plays is dropped beyond 360, and an endless one becomes a zombie beyond
    // 240. Streams pass false for oneShotMayDrop, so a finite stream plays on however far away it
    // is.
    const float range = GetRange();
    const float distance = GetListenerDistance();
    if (oneShotMayDrop && params_.LoopCount != 0 && distance > 1.8f * range)
        return true;
    if (params_.LoopCount == 0 && !IsStopping() && distance > 1.2f * range) {
        // The zombie copies id, parameters, fades and location from this instance, so it has to be
        // built while this one still exists.
        engine_.AddInstance(new ZombieSoundInstance(engine_, *this, ZombieSoundInstance::RebuildKind(zombieKind)));
        return true;
    }
    return false;
}

bool SoundInstance::IsSourcePlaying() const
{
    ALint state = AL_STOPPED;
    if (source_)
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void SoundInstance::Refresh()
{
    UpdatePosition();
    ApplyGainAndPitch();
}

// --- DecodingSoundInstance ----------------------------------------------------------------------

DecodingSoundInstance::~DecodingSoundInstance()
{
    decoder_.reset();
    // The buffers leave the source before they can be deleted.
    if (source_) {
        engine_.ReleaseSource(source_);
        // Zeroed so that the base destructor, which runs next, does not release the same source
        // again.
        source_ = 0;
    }
    if (buffers_[0] || buffers_[1]) {
        const ALuint buffers[2] = {buffers_[0], buffers_[1]};
        alDeleteBuffers(2, buffers);
        alGetError();
    }
}

void DecodingSoundInstance::ExitLoop()
{
    if (params_.LoopCount != 1) {
        // With a decoder the play in progress becomes the last one, as DecodeNextBlock ends the
        // data when it next runs out. Without one, QueueNextBuffer deals in whole files, so
        // endOfData_ keeps further files out and those already queued play to their end.
        params_.LoopCount = 1;
        if (!decoder_)
            endOfData_ = true;
    }
}

bool DecodingSoundInstance::StartDecodedVoice()
{
    if (!decoder_)
        return false;
    // On a later failure the source is kept in source_ and released by the destructor, so the
    // early returns need no clean-up.
    source_ = engine_.AcquireSource();
    if (!source_)
        return false;
    SetupSource();
    channels_ = decoder_->GetFormat().channels;
    ALuint buffers[2] = {0, 0};
    // Clears an error left by an earlier call, so that the check below sees only what alGenBuffers
    // did.
    alGetError();
    alGenBuffers(2, buffers);
    if (alGetError() != AL_NO_ERROR)
        return false;
    buffers_[0] = buffers[0];
    buffers_[1] = buffers[1];
    // Gain, pitch and position are sent before the source plays, so that the first samples are
    // heard at the right level and place. One block is enough to start; UpdatePlaying queues the
    // second.
    Refresh();
    DecodeNextBlock();
    if (!IsPaused())
        alSourcePlay(source_);
    return true;
}

int DecodingSoundInstance::DecodeNextBlock()
{
    if (endOfData_)
        return 0;
    uint8_t* half = engine_.GetDecodeBuffer();
    const uint32_t capacity = SoundEngine::kDecodeBufferBytes;
    gProfiler.BeginSample(kDecodeTimeCounter, kProfilerMode);
    // The block is filled across the end of a play, so a loop continues inside the same buffer
    // without a gap.
    uint32_t filled = decoder_->Read(half, capacity);
    engine_.CountDecodedBytes(filled);
    // Each time the data runs out, one play has ended: repeat (LoopCount
    // above 1 counts down, 0 repeats forever) or end the data here.
    while (filled < capacity) {
        // LoopCount 3 gives three plays: the first two times the data runs out it drops to 2 and
        // then 1, and the third time the data ends. 0 matches neither test and rewinds without
        // end.
        const uint32_t plays = params_.LoopCount;
        if (plays > 1)
            params_.LoopCount = plays - 1;
        if (plays == 1) {
            endOfData_ = true;
            break;
        }
        uint32_t more = 0;
        if (RewindDecoder(false))
            more = decoder_->Read(half + filled, capacity - filled);
        // A rewind that fails or yields nothing has to end the data, or an empty file with
        // LoopCount 0 would keep this loop running forever.
        if (more == 0) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Cannot read audio stream of %s", GetName());
            endOfData_ = true;
            break;
        }
        engine_.CountDecodedBytes(more);
        filled += more;
    }
    gProfiler.EndSample(kDecodeTimeCounter, kProfilerMode);

    gProfiler.BeginSample(kUploadTimeCounter, kProfilerMode);
    const WaveFormat& format = decoder_->GetFormat();
    const ALuint buffer = buffers_[nextBuffer_];
    // alBufferData copies the samples, so the engine's decode buffer is free for reuse as soon as
    // it returns.
    alBufferData(buffer, GetALFormat(format), half, ALsizei(filled), ALsizei(format.sampleRate));
    alSourceQueueBuffers(source_, 1, &buffer);
    alGetError();
    gProfiler.EndSample(kUploadTimeCounter, kProfilerMode);
    // Switches between 0 and 1. The queue is first in, first out, so when UpdatePlaying finds at
    // most one buffer queued, the one chosen here is the one already taken off.
    nextBuffer_ ^= 1;
    return 1;
}

int DecodingSoundInstance::UpdatePlaying()
{
    UnqueueProcessed(source_);
    const ALint queued = QueuedBuffers(source_);
    if (decoder_) {
        // Keeps two blocks queued, one playing and one in reserve. When the data has ended but a
        // block is still queued, neither branch returns, and the sound lives on until the queue is
        // empty.
        if (queued <= 1 && DecodeNextBlock() == 1) {
            // A source that ran dry has stopped and does not resume by itself when a buffer is
            // queued. The played buffers were taken off above, so playing again starts with the
            // new block.
            if (!IsSourcePlaying() && !IsPaused()) {
                alSourcePlay(source_);
                // A gap nobody hears (the mix is discarded) is no warning.
                gConsole.Printf(gSoundEngine.IsOutputAudible() ? SEVERITY_WARNING : SEVERITY_INFO, kSoundLogChannel,
                                "Glitch on sound source: %s", GetName());
            }
        } else if (queued < 1) {
            return 0;
        }
    } else if (queued <= 1) {
        const bool queuedMore = QueueNextBuffer(false);
        if (!queuedMore && queued < 1)
            return 0;
        if (queuedMore && !IsSourcePlaying() && !IsPaused())
            alSourcePlay(source_);
    }
    Refresh();
    return 1;
}

// --- ResourceSoundInstance ----------------------------------------------------------------------

ResourceSoundInstance::ResourceSoundInstance(SoundEngine& engine, uint32_t id, const char* name,
                                             const SoundParams& params, EntitySoundProxy* emitter)
    : DecodingSoundInstance(engine, id, name, params, emitter)
{
    // The name may list several files separated by semicolons. Empty pieces are skipped, so a;;b
    // gives two files, and a piece longer than the limit is cut to it.
    const char* piece = name ? name : "";
    while (*piece) {
        const char* end = std::strchr(piece, ';');
        size_t length = end ? size_t(end - piece) : std::strlen(piece);
        char file[kMaxFileNameCharacters + 1];
        const size_t kept = length < size_t(kMaxFileNameCharacters) ? length : size_t(kMaxFileNameCharacters);
        std::memcpy(file, piece, kept);
        file[kept] = 0;
        if (kept > 0) {
            Resource* record = gResourceManager.GetResource(RESOURCE_SOUND, file);
            if (record) {
                resources_.Add(static_cast<SoundResource*>(record));
                // Only asks for the load; Update stays in STATE_WAITING until all files report
                // that they are finished.
                record->RequestLoad();
            }
        }
        piece += length;
        if (*piece == ';')
            ++piece;
    }
    state_ = resources_.Count() > 0 ? STATE_WAITING : STATE_NOTHING;
}

ResourceSoundInstance::~ResourceSoundInstance()
{
    // The decoder reads through reader_, a member of this class that is gone by the time the base
    // destructor runs, so it has to be destroyed here, before the resources are released as well.
    decoder_.reset();
    for (SoundResource* resource : resources_)
        resource->Release();
}

bool ResourceSoundInstance::IsLoading() const
{
    if (state_ != STATE_WAITING)
        return false;
    for (const SoundResource* resource : resources_)
        if (!resource->IsLoadFinished())
            return true;
    return false;
}

const char* ResourceSoundInstance::GetName() const
{
    return resources_.Count() > 0 ? resources_[0]->GetName() : "Unknown";
}

int ResourceSoundInstance::Update()
{
    // Runs before the state is looked at, so a sound can be culled while it is still waiting for
    // its files.
    if (IsCulledByDistance(ZombieSoundInstance::REBUILD_RESOURCE, true))
        return 0;
    switch (state_) {
    case STATE_NOTHING: return 0;
    case STATE_PLAYING: return UpdatePlaying();
    case STATE_WAITING: break;
    }
    for (const SoundResource* resource : resources_)
        if (!resource->IsLoadFinished())
            return 1;
    // One decoder, chosen from the first file's kind, serves all the files, because a repeat may
    // pick a different one. Mixed kinds are therefore refused before anything starts.
    const SoundResourceKind kind = resources_[0]->GetKind();
    for (const SoundResource* resource : resources_) {
        if (resource->GetKind() != kind) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Cannot loop files of different format (%s vs %s)",
                            resources_[0]->GetName(), resource->GetName());
            return 0;
        }
    }
    kind_ = SoundDataKind(kind);
    // Comes after the wait for loading and before a source is taken, so a load-only request
    // finishes its load and makes no sound.
    if (params_.Flags & SOUNDSTARTFLAG_JUSTLOAD)
        return 0;
    if (engine_.GetLastUpdateTime() < startTime_)
        return 1;
    if (!AllocDecodingBufferAndStartTheVoice()) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Unable to start playback of %s", GetName());
        return 0;
    }
    Refresh();
    state_ = STATE_PLAYING;
    return 1;
}

bool ResourceSoundInstance::AllocDecodingBufferAndStartTheVoice()
{
    const SoundResource& first = *resources_[0];
    switch (kind_) {
    case SOUNDDATA_PCM:
        // Plain PCM needs no decoder: the AL buffers held by the resources are queued directly,
        // and buffers_ stays unused.
        source_ = engine_.AcquireSource();
        if (!source_)
            return false;
        SetupSource();
        channels_ = first.GetFormat().channels;
        Refresh();
        if (!QueueNextBuffer(true))
            return false;
        if (!IsPaused())
            alSourcePlay(source_);
        return true;
    case SOUNDDATA_OGG:
        decoder_ = std::make_unique<OggDecoder>(&reader_);
        // The order matters: RewindDecoder opens the first file, and only then can
        // StartDecodedVoice ask the decoder for its format and first block.
        return RewindDecoder(true) && StartDecodedVoice();
    case SOUNDDATA_ADPCM:
        if (first.GetFormat().channels > 2)
            return false;
        decoder_ = std::make_unique<AdpcmDecoder>(first.GetFormat(), &reader_);
        if (!RewindDecoder(true)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Could not initialize ADPCM decoder.");
            return false;
        }
        if (!StartDecodedVoice()) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "AllocDecodingBufferAndStartTheVoice() error");
            return false;
        }
        return true;
    default: return false;
    }
}

int ResourceSoundInstance::PickFile(bool first) const
{
    const int count = resources_.Count();
    // With three files the first play takes 0 and repeats take 1 + (0 or 1), so the first file is
    // not heard again. A single file returns early, since count - 1 would be a remainder by zero.
    if (params_.Flags & SOUNDSTARTFLAG_FIRSTFILEFIRST) {
        if (first || count == 1)
            return 0;
        return 1 + int(engine_.NextRandom() % uint32_t(count - 1));
    }
    return int(engine_.NextRandom() % uint32_t(count));
}

bool ResourceSoundInstance::RewindDecoder(bool first)
{
    if (!decoder_ || resources_.Count() == 0)
        return false;
    // Picks a file anew, so a repeat may continue with a different file from the list.
    const SoundResource& resource = *resources_[PickFile(first)];
    reader_.AddChunk(resource.GetData(), resource.GetDataSize());
    return decoder_->Open();
}

bool ResourceSoundInstance::QueueNextBuffer(bool first)
{
    if (resources_.Count() == 0 || endOfData_)
        return false;
    // Plays are counted when queued, not when heard: with LoopCount 2 the first call lowers it to
    // 1, the second queues the last play and sets endOfData_, and a third returns false.
    if (params_.LoopCount > 1)
        --params_.LoopCount;
    else if (params_.LoopCount == 1)
        endOfData_ = true;
    const SoundResource& resource = *resources_[PickFile(first)];
    if (kind_ != SOUNDDATA_PCM)
        return false;
    const ALuint buffer = resource.GetBuffer();
    alGetError();
    alSourceQueueBuffers(source_, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

// --- StreamedSoundInstance ----------------------------------------------------------------------

StreamedSoundInstance::StreamedSoundInstance(SoundEngine& engine, uint32_t id, const char* name,
                                             const SoundParams& params, EntitySoundProxy* emitter)
    : DecodingSoundInstance(engine, id, name, params, emitter)
{
    const bool music = (params_.Flags & SOUNDSTARTFLAG_MUSIC) != 0;
    int& count = engine_.StreamCount(music);
    // Counted before the limit is tested, so a refused stream is counted too, and counted_ makes
    // the destructor take it off again. The destructor finds the counter by the music flag, so
    // that flag must not change during the sound's life.
    const int before = count++;
    counted_ = true;
    if (before < (music ? SoundEngine::kMusicStreamLimit : SoundEngine::kOtherStreamLimit)) {
        reader_ = OpenReader(name_.c_str());
    } else {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Too many streamed sound sources [%s]", name_.c_str());
        state_ = STATE_REFUSED;
    }
}

StreamedSoundInstance::~StreamedSoundInstance()
{
    // The decoder reads through the adapter from reader_, so it goes before the reader is closed.
    decoder_.reset();
    if (reader_)
        reader_->Close();
    if (counted_)
        --engine_.StreamCount((params_.Flags & SOUNDSTARTFLAG_MUSIC) != 0);
}

StreamingFileReader* StreamedSoundInstance::OpenReader(const char* name) const
{
    // The ring buffer gets at least 1024 bytes, whatever size the parameters ask for.
    const uint32_t ringBytes = params_.StreamingBufferSize > 1024 ? params_.StreamingBufferSize : 1024;
    const char* mount = (params_.Flags & SOUNDSTARTFLAG_ABSOULUTEPATH) ? nullptr : "sounds";
    // The last argument tells whether more plays follow. DecodeNextBlock lowers LoopCount before
    // it rewinds, so a loop file opened for the final play gets false here.
    return new StreamingFileReader(ringBytes, name, nullptr, mount, params_.LoopCount != 1);
}

bool StreamedSoundInstance::IsLoading() const
{
    return state_ == STATE_OPENING && reader_ && !reader_->IsReady();
}

void StreamedSoundInstance::SetLoopFile(const char* name)
{
    // Takes effect at the next repeat; a null or empty name withdraws a file set earlier.
    pendingLoopFile_ = name && *name ? name : nullptr;
}

int StreamedSoundInstance::Update()
{
    if (IsCulledByDistance(ZombieSoundInstance::REBUILD_STREAMED, false))
        return 0;
    switch (state_) {
    case STATE_REFUSED: return 0;
    case STATE_PLAYING: return UpdatePlaying();
    case STATE_OPENING: break;
    }
    // IsOpen is asked only once the reader is ready, so a file that cannot be opened is reported
    // after the wait and any start delay. A refused stream has no reader but has returned above.
    if (!reader_->IsReady())
        return 1;
    if (engine_.GetLastUpdateTime() < startTime_)
        return 1;
    if (!reader_->IsOpen()) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Unable to open sound file for streaming: %s", name_.c_str());
        return 0;
    }
    adapter_.SetReader(reader_);
    decoder_ = std::make_unique<OggDecoder>(&adapter_);
    if (!RewindDecoder(true) || !StartDecodedVoice())
        return 0;
    state_ = STATE_PLAYING;
    kind_ = SOUNDDATA_OGG;
    Refresh();
    return 1;
}

bool StreamedSoundInstance::RewindDecoder(bool first)
{
    if (!decoder_ || !reader_)
        return false;
    // The first play uses the requested file even if a loop file is already set. After the switch
    // the name is cleared, and later repeats rewind the new file.
    if (!first && !pendingLoopFile_.IsEmpty()) {
        reader_->Close();
        reader_ = OpenReader(pendingLoopFile_.c_str());
        // The adapter still points to the closed reader, so it must get the new one before the
        // decoder opens again.
        adapter_.SetReader(reader_);
        pendingLoopFile_ = nullptr;
    } else {
        reader_->Rewind();
    }
    return decoder_->Open();
}

// --- ZombieSoundInstance ------------------------------------------------------------------------

ZombieSoundInstance::ZombieSoundInstance(SoundEngine& engine, const SoundInstance& replaced, RebuildKind kind)
    : SoundInstance(engine, replaced.GetId(), replaced.GetRequestedName(), replaced.GetParams(), replaced.GetEmitter()),
      kind_(kind)
{
    // Replaces what the base constructor derived from the parameters: a pause or fade carries on,
    // and the start delay is not counted a second time.
    CopyPlaybackState(replaced);
    location_ = replaced.location_;
}

int ZombieSoundInstance::Update()
{
    if (IsPositional() && emitter_)
        location_ = emitter_->GetLocation();
    if (IsStopping())
        return 1;
    // Returns at 1.1 times the range although culling starts at 1.2, so a listener near the edge
    // does not cause constant swapping. With a range of 200 the sound goes beyond 240 and comes
    // back at 220 or nearer.
    if (IsPositional() && !IsImportant() && GetListenerDistance() > 1.1f * GetRange())
        return 1;
    if (!emitter_)
        return 0;
    SoundInstance* rebuilt =
        kind_ == REBUILD_STREAMED
            ? static_cast<SoundInstance*>(new StreamedSoundInstance(engine_, id_, name_.c_str(), params_, emitter_))
            : new ResourceSoundInstance(engine_, id_, name_.c_str(), params_, emitter_);
    // The new instance starts from the beginning of its data, as no play position is kept, but
    // pause, fades and start time carry over. It is added before this one returns 0 and ends.
    rebuilt->CopyPlaybackState(*this);
    engine_.AddInstance(rebuilt);
    return 0;
}
