#pragma once
// Decoders turn compressed sound data into 16-bit PCM on the sound thread;
// they pull their input through a SoundDataReader: a MemoryChunkReader over
// resources held in the sound memory pool, or a StreamReaderAdapter over a
// file streamed from disk.
//
// Sound thread only (tests: any one thread).

#include "core/containers/DynArray.h"
#include "sound/WaveFormat.h"

#include <cstdint>

class StreamingFileReader;

class SoundDataReader {
public:
    virtual ~SoundDataReader() = default;
    // Copies up to bytes into buffer; answers how many were delivered (0: no more data).
    virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
};

// A list of (address, size) chunks read one after the other; a chunk is
// dropped once read. The memory stays its owner's.
class MemoryChunkReader final : public SoundDataReader {
public:
    // A size of 0 is ignored.
    void AddChunk(const void* data, uint32_t size);
    void Clear() { chunks_.Clear(); }
    uint32_t Read(void* buffer, uint32_t bytes) override;
    int GetChunkCount() const { return chunks_.Count(); }

private:
    struct Chunk {
        const uint8_t* data;
        uint32_t size;
    };
    DynArray<Chunk> chunks_;
};

// Reads a streamed file (0 bytes without one).
class StreamReaderAdapter final : public SoundDataReader {
public:
    void SetReader(StreamingFileReader* reader) { reader_ = reader; }
    uint32_t Read(void* buffer, uint32_t bytes) override;

private:
    StreamingFileReader* reader_ = nullptr;
};

class SoundDecoder {
public:
    explicit SoundDecoder(SoundDataReader* reader) : reader_(reader) {}
    virtual ~SoundDecoder() = default;
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // (Re)starts decoding from what the reader delivers next; false when the
    // data cannot be decoded.
    virtual bool Open() = 0;
    // Up to bytes of 16-bit PCM (a whole number of sample frames); 0 at the end.
    virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;

    // The output: tag PCM, 16 bits, the stream's channels and rate.
    const WaveFormat& GetFormat() const { return format_; }

protected:
    WaveFormat format_;
    SoundDataReader* reader_;
};

// One channel of an MS-ADPCM block: the predictor pair, the step and the
// last two samples. Expand turns a 4-bit code into the next sample and
// adapts the step (shared by the decoder and the content tools' encoder).
//
// Expand is inline: every sample depends on the one before, so decoding is
// as fast as this chain is short, and the state must stay in registers
// across a block (a call per sample kept it in memory and took 2.5 times as
// long as the bare loop).
struct MsAdpcmChannel {
    // The step never grows past this (real data stays far below it; damaged
    // data would otherwise overflow): 768 x kMaxDelta still fits 32 bits.
    static constexpr int32_t kMaxDelta = 0x7FFFFFFF / 768;

    int32_t coef1 = 256;
    int32_t coef2 = 0;
    int32_t delta = 16;
    int32_t sample1 = 0;
    int32_t sample2 = 0;

    // A predictor index past the table uses the last pair.
    static MsAdpcmChannel Start(uint32_t predictor, int32_t delta, int32_t sample1, int32_t sample2);
    int32_t Predict() const { return (sample1 * coef1 + sample2 * coef2) >> 8; }
    int16_t Expand(uint32_t nibble)
    {
        // |Predict| < 2^25 and |nibble x delta| < 2^25: no overflow.
        nibble &= 15;
        const int32_t signedNibble = int32_t(nibble ^ 8) - 8;
        int32_t value = Predict() + signedNibble * delta;
        value = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
        sample2 = sample1;
        sample1 = value;
        const int32_t next = (int32_t(kMsAdpcmAdaptation[nibble]) * delta) >> 8;
        delta = next < 16 ? 16 : (next > kMaxDelta ? kMaxDelta : next);
        return int16_t(value);
    }
};

// MS-ADPCM: every block carries its own predictor state, so decoding starts
// anywhere a block starts. The whole blocks that fit the caller's request
// are read a batch at a time and decoded straight into it (mono blocks
// eight at once where the processor has AVX2, else two at once); a block that does not fit is decoded into a block
// buffer, and what does not fit waits there for the next Read.
class AdpcmDecoder final : public SoundDecoder {
public:
    static constexpr uint32_t kMaxBlockAlign = 256;
    // Samples of the largest block: 4 * 256 - 24 bytes.
    static constexpr uint32_t kMaxBlockSamples = 2 * kMaxBlockAlign - 12;
    // Blocks read with one call of the reader.
    static constexpr uint32_t kBatchBlocks = 16;

    AdpcmDecoder(const WaveFormat& format, SoundDataReader* reader);
    // False for a format IsPlayableAdpcmFormat refuses.
    bool Open() override;
    uint32_t Read(void* buffer, uint32_t bytes) override;

    // Decodes one block of blockAlign bytes (1 or 2 channels) into samples;
    // answers the sample count (4 * blockAlign - 24 * channels bytes).
    static uint32_t DecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* samples);
    // Decodes count consecutive blocks into consecutive samples; answers the
    // sample count. The same samples as DecodeBlock on each block.
    static uint32_t DecodeBlocks(const uint8_t* blocks, uint32_t count, uint32_t blockAlign, uint32_t channels,
                                 int16_t* samples);

private:
    uint16_t blockAlign_;
    bool playable_ = false;
    int16_t decoded_[kMaxBlockSamples];
    uint32_t decodedBytes_ = 0;    // bytes of decoded_ that hold samples
    uint32_t deliveredBytes_ = 0;  // of those, already handed out
};

struct OggVorbis_File;

// Ogg Vorbis through the integer decoder; the input is read front to back
// (never seeked).
class OggDecoder final : public SoundDecoder {
public:
    explicit OggDecoder(SoundDataReader* reader);
    ~OggDecoder() override;
    bool Open() override;
    uint32_t Read(void* buffer, uint32_t bytes) override;
    bool IsOpen() const { return open_; }

private:
    void Clear();

    OggVorbis_File* file_;
    bool open_ = false;
};
