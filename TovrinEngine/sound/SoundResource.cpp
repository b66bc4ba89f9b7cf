/*
 * Loads sound files into one shared memory pool and readies them for playing. A container creates
 * the pool and publishes it through an atomic pointer, which the resources look up whenever they
 * take or return a chunk. Loading picks a path by file extension, reads the whole file into a
 * chunk, then either keeps the chunk (Ogg, MS-ADPCM) or copies its samples into an OpenAL buffer
 * and gives it back (PCM). The kind is set last, so it stays SOUNDKIND_NONE after a failed load.
 */
#include "sound/SoundResource.h"

#include "core/base/GameConsole.h"
#include "core/config/ProjectConfig.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "core/text/TextUtils.h"
#include "sound/SoundTypes.h"

#include <AL/al.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kSoundMount[] = "sounds";
constexpr uint32_t kPoolAlignment = 16;

// The release store pairs with the acquire load in GetSoundMemoryPool: a thread that sees the
// pointer also sees the finished Init.
std::atomic<SoundMemoryPool*> gPool{nullptr};

class SoundResourceContainer final : public ResourceContainer {
public:
    explicit SoundResourceContainer(int type) : ResourceContainer(type)
    {
        // Multiplied in 32 bits, so the setting has to stay below 4096; 32, for example, gives
        // 33554432 bytes.
        const uint32_t megabytes = gProjectConfig.GetSoundPoolMB();
        // Published only if Init succeeds. Otherwise lookups return null and ReadIntoPool refuses
        // every file.
        if (pool_.Init(megabytes * 1048576u, kPoolAlignment, 0))
            gPool.store(&pool_, std::memory_order_release);
    }
    // The records still alive are deleted after this (by the base), when the
    // pool is gone: they find no pool and leave their chunks alone.
    ~SoundResourceContainer() override
    {
        gPool.store(nullptr, std::memory_order_release);
        pool_.Destroy();
    }

    Resource* Create(const char* name, uint32_t) override { return new SoundResource(name); }
    void DumpMemory() override { pool_.Dump(); }

private:
    SoundMemoryPool pool_;
};

ResourceContainer* CreateSoundResourceContainer(int type)
{
    return new SoundResourceContainer(type);
}

// The text after the last point of the name (case kept), or "".
const char* Extension(const char* name)
{
    // The result points into name and lives no longer than it does. "a.b.ogg" gives "ogg".
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : "";
}

}  // namespace

// Null while the chunk has no owner, as after FreeChunk, so callers must allow for it.
const char* SoundMemoryChunk::GetName() const
{
    return owner ? owner->GetName() : nullptr;
}

// Looks only at channels and bits, not at the format tag; 0 means no match, for example 24-bit or
// six-channel data.
int GetALFormat(const WaveFormat& format)
{
    if (format.channels == 1 && format.bitsPerSample == 8)
        return AL_FORMAT_MONO8;
    if (format.channels == 1 && format.bitsPerSample == 16)
        return AL_FORMAT_MONO16;
    if (format.channels == 2 && format.bitsPerSample == 8)
        return AL_FORMAT_STEREO8;
    if (format.channels == 2 && format.bitsPerSample == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}

// Only registers the function; the pool is set up when the factory is called and constructs the
// container.
void InstallSoundResources()
{
    ResourceManager::SetContainerFactory(RESOURCE_SOUND, &CreateSoundResourceContainer);
}

SoundMemoryPool* GetSoundMemoryPool()
{
    return gPool.load(std::memory_order_acquire);
}

SoundResource::~SoundResource()
{
    if (buffer_) {
        const ALuint buffer = buffer_;
        // OpenAL refuses to delete a buffer still attached to a source, so sources must let go of
        // it first.
        alDeleteBuffers(1, &buffer);
        // Discards any error, so that a later check does not take it for its own.
        alGetError();
    }
    FreeChunk();
}

// Frees through chunk_ because data_ may point past the chunk's start after LoadWave. Without a
// pool it only forgets the pointers, and a repeated call does nothing more.
void SoundResource::FreeChunk()
{
    SoundMemoryPool* pool = GetSoundMemoryPool();
    if (chunk_ && pool) {
        chunk_->owner = nullptr;
        pool->FreeChunk(chunk_);
    }
    chunk_ = nullptr;
    data_ = nullptr;
    dataSize_ = 0;
}

// Asks for the same file LoadData tries first; the plain WAV fallback is not requested.
void SoundResource::Preheat()
{
    const char* name = GetName();
    const char* extension = Extension(name);
    if (strcasecmp(extension, "ogg") == 0)
        FileSystem::RequestPreheat(name, nullptr, kSoundMount, 0);
    else if (strcasecmp(extension, "wav") == 0)
        FileSystem::RequestPreheat(name, "adpcm", kSoundMount, 0);
}

// Each path calls FinishPendingResource once a file is open and before reading it, so a missing
// file returns false without that call.
bool SoundResource::LoadData()
{
    FreeChunk();
    kind_ = SOUNDKIND_NONE;
    const char* name = GetName();
    const char* extension = Extension(name);
    FileReader file;
    if (strcasecmp(extension, "ogg") == 0) {
        if (!file.Open(name, nullptr, kSoundMount))
            return false;
        gResourceManager.FinishPendingResource();
        return LoadOgg(file);
    }
    if (strcasecmp(extension, "wav") != 0)
        return false;
    // The plain file is tried only if the "adpcm" variant cannot be opened, not if its contents
    // are rejected.
    if (file.Open(name, "adpcm", kSoundMount)) {
        gResourceManager.FinishPendingResource();
        return LoadWave(file, name);
    }
    if (!file.Open(name, nullptr, kSoundMount))
        return false;
    gResourceManager.FinishPendingResource();
    gConsole.Printf(SEVERITY_INFO, kSoundLogChannel,
                    "Playing WAV sound file. This is a real waste of precious RAM! Please convert into ADPCM with "
                    "WavToADPCM.bat utility");
    return LoadWave(file, name);
}

// On success chunk_, data_ and dataSize_ describe the whole file. An empty file or missing pool
// fails without a message.
bool SoundResource::ReadIntoPool(FileReader& file)
{
    const uint32_t size = file.GetSize();
    SoundMemoryPool* pool = GetSoundMemoryPool();
    if (size == 0 || !pool)
        return false;
    auto* chunk = static_cast<SoundMemoryChunk*>(pool->AllocateChunk(size));
    if (!chunk) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "Out of sound memory. Please doublecheck that you're using ADPCM compression instead of raw "
                        "WAV files. If it doesn't help you may try to bribe the nearest programmer to increase the "
                        "size of sound memory pool.");
        return false;
    }
    chunk->owner = this;
    chunk_ = chunk;
    data_ = static_cast<const uint8_t*>(pool->GetChunkData(chunk));
    dataSize_ = size;
    const bool read = file.Read(const_cast<uint8_t*>(data_), size);
    // Called even after a failed read, so that loading has ended before FreeChunk returns the
    // chunk.
    pool->EndChunkLoading(chunk);
    if (!read) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundResource: %s could not be read", GetName());
        FreeChunk();
        return false;
    }
    return true;
}

bool SoundResource::LoadOgg(FileReader& file)
{
    if (!ReadIntoPool(file))
        return false;
    kind_ = SOUNDKIND_OGG;
    return true;
}

bool SoundResource::LoadWave(FileReader& file, const char* fileName)
{
    if (!ReadIntoPool(file))
        return false;
    WaveFile wave;
    const WaveParseResult result = ParseWaveFile(data_, dataSize_, wave);
    format_ = wave.format;
    if (result == WAVEPARSE_UNSUPPORTED_TAG) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "Unsupported wave format: %d", int(wave.format.formatTag));
        return false;
    }
    if (result != WAVEPARSE_OK)
        return false;
    if (wave.format.formatTag == WAVE_FORMAT_MSADPCM) {
        if (!IsPlayableAdpcmFormat(wave.format, fileName))
            return false;
        // Narrows the view to the samples while chunk_ still holds the whole file. With 90 bytes
        // ahead of the samples, data_ moves 90 bytes into the chunk.
        data_ = wave.data;
        dataSize_ = wave.dataSize;
        kind_ = SOUNDKIND_ADPCM;
        return true;
    }
    const int alFormat = GetALFormat(wave.format);
    if (alFormat == 0) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "Unsupported wave format. Unfortunatelly OpenAL doesn't support ADPCM format yet.");
        return false;
    }
    ALuint buffer = 0;
    // OpenAL keeps the first error until it is read; clearing it here makes the next check speak
    // for alGenBuffers alone.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR || buffer == 0) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundResource: no OpenAL buffer for %s", fileName);
        return false;
    }
    // Ordinary buffers copy the data: the pool chunk is not needed any more.
    alBufferData(buffer, alFormat, wave.data, ALsizei(wave.dataSize), ALsizei(wave.format.sampleRate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundResource: OpenAL refused the data of %s", fileName);
        return false;
    }
    // Stored only after the upload succeeded, so the destructor never meets a buffer already
    // deleted above. FreeChunk then clears data_ and dataSize_, leaving a PCM resource with just
    // its buffer.
    buffer_ = buffer;
    FreeChunk();
    kind_ = SOUNDKIND_PCM;
    return true;
}
