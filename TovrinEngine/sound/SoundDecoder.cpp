#include "sound/SoundDecoder.h"

#include "core/resources/StreamingFileReader.h"

#include <tremor/ivorbisfile.h>

#include <cstring>

// --- readers ----------------------------------------------------------------------------------

void MemoryChunkReader::AddChunk(const void* data, uint32_t size)
{
    if (size == 0 || !data)
        return;
    chunks_.Add(Chunk{static_cast<const uint8_t*>(data), size});
}

uint32_t MemoryChunkReader::Read(void* buffer, uint32_t bytes)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    while (delivered < bytes && chunks_.Count() > 0) {
        Chunk& chunk = chunks_[0];
        const uint32_t n = chunk.size < bytes - delivered ? chunk.size : bytes - delivered;
        std::memcpy(out + delivered, chunk.data, n);
        delivered += n;
        chunk.data += n;
        chunk.size -= n;
        if (chunk.size == 0)
            chunks_.RemoveAt(0);
    }
    return delivered;
}

uint32_t StreamReaderAdapter::Read(void* buffer, uint32_t bytes)
{
    return reader_ ? reader_->Read(buffer, bytes) : 0;
}

// --- MS-ADPCM ---------------------------------------------------------------------------------

namespace {

int16_t ReadI16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

}  // namespace

MsAdpcmChannel MsAdpcmChannel::Start(uint32_t predictor, int32_t delta, int32_t sample1, int32_t sample2)
{
    const uint32_t index = predictor < 7 ? predictor : 6;
    MsAdpcmChannel channel;
    channel.coef1 = kMsAdpcmCoefficients[index][0];
    channel.coef2 = kMsAdpcmCoefficients[index][1];
    channel.delta = delta;
    channel.sample1 = sample1;
    channel.sample2 = sample2;
    return channel;
}

AdpcmDecoder::AdpcmDecoder(const WaveFormat& format, SoundDataReader* reader)
    : SoundDecoder(reader), blockAlign_(format.blockAlign)
{
    format_ = format;
    format_.formatTag = WAVE_FORMAT_PCM;
    format_.bitsPerSample = 16;
    playable_ = IsPlayableAdpcmFormat(format, "the ADPCM stream");
}

bool AdpcmDecoder::Open()
{
    return playable_;
}

uint32_t AdpcmDecoder::DecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* samples)
{
    uint32_t count = 0;
    if (channels == 1) {
        MsAdpcmChannel state =
            MsAdpcmChannel::Start(block[0], ReadI16(block + 1), ReadI16(block + 3), ReadI16(block + 5));
        samples[count++] = int16_t(state.sample2);
        samples[count++] = int16_t(state.sample1);
        for (uint32_t i = 7; i < blockAlign; ++i) {
            samples[count++] = state.Expand(block[i] >> 4);
            samples[count++] = state.Expand(block[i] & 15);
        }
        return count;
    }
    MsAdpcmChannel left = MsAdpcmChannel::Start(block[0], ReadI16(block + 2), ReadI16(block + 6), ReadI16(block + 10));
    MsAdpcmChannel right = MsAdpcmChannel::Start(block[1], ReadI16(block + 4), ReadI16(block + 8), ReadI16(block + 12));
    samples[count++] = int16_t(left.sample2);
    samples[count++] = int16_t(right.sample2);
    samples[count++] = int16_t(left.sample1);
    samples[count++] = int16_t(right.sample1);
    for (uint32_t i = 14; i < blockAlign; ++i) {
        samples[count++] = left.Expand(block[i] >> 4);
        samples[count++] = right.Expand(block[i] & 15);
    }
    return count;
}

namespace {

// Two mono blocks at once, each sample of one between two of the other: the
// two chains of dependent steps run side by side (about 1.6 times the
// speed of one block after the other; a stereo block already has two).
void DecodeMonoPair(const uint8_t* first, const uint8_t* second, uint32_t blockAlign, int16_t* out1, int16_t* out2)
{
    MsAdpcmChannel a = MsAdpcmChannel::Start(first[0], ReadI16(first + 1), ReadI16(first + 3), ReadI16(first + 5));
    MsAdpcmChannel b = MsAdpcmChannel::Start(second[0], ReadI16(second + 1), ReadI16(second + 3), ReadI16(second + 5));
    out1[0] = int16_t(a.sample2);
    out1[1] = int16_t(a.sample1);
    out2[0] = int16_t(b.sample2);
    out2[1] = int16_t(b.sample1);
    out1 += 2;
    out2 += 2;
    for (uint32_t i = 7; i < blockAlign; ++i) {
        const uint32_t x = first[i];
        const uint32_t y = second[i];
        out1[0] = a.Expand(x >> 4);
        out2[0] = b.Expand(y >> 4);
        out1[1] = a.Expand(x & 15);
        out2[1] = b.Expand(y & 15);
        out1 += 2;
        out2 += 2;
    }
}

}  // namespace

uint32_t AdpcmDecoder::DecodeBlocks(const uint8_t* blocks, uint32_t count, uint32_t blockAlign, uint32_t channels,
                                    int16_t* samples)
{
    const uint32_t perBlock = 2 * blockAlign - 12 * channels;
    uint32_t i = 0;
    if (channels == 1) {
        for (; i + 2 <= count; i += 2)
            DecodeMonoPair(blocks + size_t(i) * blockAlign, blocks + size_t(i + 1) * blockAlign, blockAlign,
                           samples + size_t(i) * perBlock, samples + size_t(i + 1) * perBlock);
    }
    for (; i < count; ++i)
        DecodeBlock(blocks + size_t(i) * blockAlign, blockAlign, channels, samples + size_t(i) * perBlock);
    return count * perBlock;
}

uint32_t AdpcmDecoder::Read(void* buffer, uint32_t bytes)
{
    if (!playable_ || !buffer)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t blockBytes = 4u * blockAlign_ - 24u * format_.channels;
    uint32_t produced = 0;
    while (produced < bytes) {
        if (deliveredBytes_ == decodedBytes_) {
            uint8_t* at = out + produced;
            const uint32_t whole = (bytes - produced) / blockBytes;
            if (whole > 0 && reinterpret_cast<uintptr_t>(at) % alignof(int16_t) == 0) {
                // As many whole blocks as fit (up to a batch) are read with
                // one call and decoded straight into the caller's buffer.
                uint8_t batch[kBatchBlocks * kMaxBlockAlign];
                const uint32_t wanted = (whole < kBatchBlocks ? whole : kBatchBlocks) * blockAlign_;
                const uint32_t got = reader_->Read(batch, wanted) / blockAlign_;
                produced += 2 * DecodeBlocks(batch, got, blockAlign_, format_.channels, reinterpret_cast<int16_t*>(at));
                if (got * blockAlign_ < wanted)
                    break;
                continue;
            }
            uint8_t block[kMaxBlockAlign];
            if (reader_->Read(block, blockAlign_) < blockAlign_)
                break;
            decodedBytes_ = 2 * DecodeBlock(block, blockAlign_, format_.channels, decoded_);
            deliveredBytes_ = 0;
        }
        uint32_t n = decodedBytes_ - deliveredBytes_;
        if (n > bytes - produced)
            n = bytes - produced;
        std::memcpy(out + produced, reinterpret_cast<const uint8_t*>(decoded_) + deliveredBytes_, n);
        deliveredBytes_ += n;
        produced += n;
    }
    return produced;
}

// --- Ogg Vorbis -------------------------------------------------------------------------------

namespace {

size_t ReadFromSoundReader(void* data, size_t size, size_t count, void* source)
{
    const size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    return static_cast<SoundDataReader*>(source)->Read(data, bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(bytes));
}

}  // namespace

OggDecoder::OggDecoder(SoundDataReader* reader) : SoundDecoder(reader), file_(new OggVorbis_File())
{
    format_.formatTag = WAVE_FORMAT_PCM;
    format_.bitsPerSample = 16;
}

OggDecoder::~OggDecoder()
{
    Clear();
    delete file_;
}

void OggDecoder::Clear()
{
    if (open_)
        ov_clear(file_);
    open_ = false;
}

bool OggDecoder::Open()
{
    Clear();
    std::memset(file_, 0, sizeof(*file_));
    ov_callbacks callbacks = {&ReadFromSoundReader, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(reader_, file_, nullptr, 0, callbacks) != 0) {
        // ov_open_callbacks cleans up after itself on failure.
        std::memset(file_, 0, sizeof(*file_));
        return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(file_, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        Clear();
        return false;
    }
    format_.channels = uint16_t(info->channels);
    format_.sampleRate = uint32_t(info->rate);
    format_.blockAlign = uint16_t(2 * info->channels);
    format_.byteRate = 2u * uint32_t(info->channels) * uint32_t(info->rate);
    return true;
}

uint32_t OggDecoder::Read(void* buffer, uint32_t bytes)
{
    if (!open_ || bytes == 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < bytes) {
        int section = 0;
        const uint32_t left = bytes - total;
        const long got = ov_read(file_, out + total, int(left > 0x7FFFFFFFu ? 0x7FFFFFFFu : left), &section);
        if (got <= 0)
            break;
        total += uint32_t(got);
    }
    return total;
}
