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

uint32_t AdpcmDecoder::Read(void* buffer, uint32_t bytes)
{
    if (!playable_ || !buffer)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t blockBytes = 4u * blockAlign_ - 24u * format_.channels;
    uint32_t produced = 0;
    while (produced < bytes) {
        if (deliveredBytes_ == decodedBytes_) {
            uint8_t block[kMaxBlockAlign];
            if (reader_->Read(block, blockAlign_) < blockAlign_)
                break;
            uint8_t* at = out + produced;
            if (bytes - produced >= blockBytes && reinterpret_cast<uintptr_t>(at) % alignof(int16_t) == 0) {
                produced += 2 * DecodeBlock(block, blockAlign_, format_.channels, reinterpret_cast<int16_t*>(at));
                continue;
            }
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
