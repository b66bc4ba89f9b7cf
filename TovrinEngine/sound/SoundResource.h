#pragma once
// SoundResource: a sound file played whole, a resource of type Sounds
// (RESOURCE_SOUND) loaded on the "ResourceManager" thread into the sound
// memory pool. Compressed data stays compressed in the pool and is decoded
// at play time on the sound thread (MS-ADPCM, Ogg Vorbis); plain PCM goes
// into an OpenAL buffer at once and leaves the pool.
//
// File choice at load, in the "sounds" mount: "x.ogg" is read as it is;
// "x.wav" reads its MS-ADPCM companion "x.wav.adpcm" when that exists, else
// the WAV itself (with a warning: raw PCM is a waste of memory).
//
// The pool (SoundMemoryPool) belongs to the Sounds container, which
// InstallSoundResources registers with the ResourceManager; it is made with
// the container ("Sound pool MB" megabytes, alignment 16) and dies with it.

#include "core/animation/MemoryPool.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"
#include "sound/WaveFormat.h"

#include <cstdint>

class SoundResource;

// A pool chunk that knows its sound (the dump names it).
class SoundMemoryChunk final : public MemoryPoolChunk {
public:
    const char* GetName() const override;
    SoundResource* owner = nullptr;
};

class SoundMemoryPool final : public MemoryPool {
public:
    ~SoundMemoryPool() override { Destroy(); }

protected:
    MemoryPoolChunk* CreateChunk() override { return new SoundMemoryChunk(); }
};

enum SoundResourceKind : int32_t {
    SOUNDKIND_NONE = 0,
    SOUNDKIND_PCM = 1,    // an OpenAL buffer exists
    SOUNDKIND_ADPCM = 2,  // MS-ADPCM blocks in the pool
    SOUNDKIND_OGG = 4,    // the whole Ogg file in the pool
};

class SoundResource final : public Resource {
public:
    explicit SoundResource(const char* name) : Resource(name) {}
    // Deletes the OpenAL buffer and returns the chunk to the pool.
    ~SoundResource() override;

    int GetType() const override { return RESOURCE_SOUND; }
    // Opens ahead the file LoadData will read.
    void Preheat() override;
    // Resource thread. False (logged) when the file is missing, empty, too
    // large for the pool, not the accepted layout or of a format that cannot play.
    bool LoadData() override;

    // --- after loading (sound thread) --------------------------------------------------
    SoundResourceKind GetKind() const { return kind_; }
    uint32_t GetBuffer() const { return buffer_; }
    const WaveFormat& GetFormat() const { return format_; }
    const uint8_t* GetData() const { return data_; }
    uint32_t GetDataSize() const { return dataSize_; }

private:
    // Reads the whole open file into a pool chunk; false (logged) without room.
    bool ReadIntoPool(class FileReader& file);
    bool LoadOgg(class FileReader& file);
    bool LoadWave(class FileReader& file, const char* fileName);
    void FreeChunk();

    SoundResourceKind kind_ = SOUNDKIND_NONE;
    SoundMemoryChunk* chunk_ = nullptr;
    uint32_t buffer_ = 0;
    WaveFormat format_;
    const uint8_t* data_ = nullptr;
    uint32_t dataSize_ = 0;
};

// The OpenAL format of 8- or 16-bit PCM with 1 or 2 channels; 0 otherwise.
int GetALFormat(const WaveFormat& format);

// Registers the Sounds container with the ResourceManager (before it starts).
void InstallSoundResources();
// The pool of the running Sounds container, or null.
SoundMemoryPool* GetSoundMemoryPool();
