/*
 * Turns MS-ADPCM blocks and Ogg Vorbis streams into 16-bit PCM, pulling the compressed bytes
 * through a SoundDataReader that delivers them front to back. The ADPCM side reads whole blocks,
 * decodes them straight into the caller's buffer where they fit, and otherwise parks one decoded
 * block in a member buffer that later reads drain. Its block routines, scalar or AVX2, share one
 * sample recurrence, so the choice among them affects speed and not output. The Ogg side hands the
 * reader to the Vorbis library as a callback and has to be opened successfully before Read gives
 * data.
 */
#include "sound/SoundDecoder.h"

#include "core/resources/StreamingFileReader.h"

#include <tremor/ivorbisfile.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// --- readers ----------------------------------------------------------------------------------

void MemoryChunkReader::AddChunk(const void* data, uint32_t size)
{
    // Only the address is stored, so the memory must stay valid until the chunk has been read. A
    // null address is dropped here because Read would otherwise copy from it.
    if (size == 0 || !data)
        return;
    chunks_.Add(Chunk{static_cast<const uint8_t*>(data), size});
}

uint32_t MemoryChunkReader::Read(void* buffer, uint32_t bytes)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    // One request may span several chunks. With chunks of 10 and 20 bytes, a Read of 16 takes 10
    // from the first, drops it, takes 6 from the second and leaves 14 there. A short result means
    // the list ran empty.
    while (delivered < bytes && chunks_.Count() > 0) {
        Chunk& chunk = chunks_[0];
        const uint32_t n = chunk.size < bytes - delivered ? chunk.size : bytes - delivered;
        std::memcpy(out + delivered, chunk.data, n);
        delivered += n;
        chunk.data += n;
        chunk.size -= n;
        // RemoveAt ends the life of what the chunk reference names, so this must stay the last
        // step of the pass.
        if (chunk.size == 0)
            chunks_.RemoveAt(0);
    }
    return delivered;
}

uint32_t StreamReaderAdapter::Read(void* buffer, uint32_t bytes)
{
    // Without a file the answer is 0, which decoders take as the end of the data.
    return reader_ ? reader_->Read(buffer, bytes) : 0;
}

// --- MS-ADPCM ---------------------------------------------------------------------------------

namespace {

int16_t ReadI16(const uint8_t* p)
{
    // Built byte by byte, low byte first, because the mono header fields sit at odd offsets. The
    // last conversion restores the sign: bytes FE FF give -2.
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

}  // namespace

MsAdpcmChannel MsAdpcmChannel::Start(uint32_t predictor, int32_t delta, int32_t sample1, int32_t sample2)
{
    // The index comes straight from a data byte and can be as high as 255, so it is limited before
    // it reaches the table.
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
    // The output format starts as a copy of the input's, then gets the PCM tag and sample width.
    // The compressed block size lives on in blockAlign_, which Read uses to cut the input into
    // blocks.
    format_ = format;
    format_.formatTag = WAVE_FORMAT_PCM;
    format_.bitsPerSample = 16;
    playable_ = IsPlayableAdpcmFormat(format, "the ADPCM stream");
}

bool AdpcmDecoder::Open()
{
    return playable_;
}

// A mono header takes 7 bytes: predictor, step, newer sample, older sample. A stereo header takes
// 14, with each field stored for left and then right. The two header samples are output first,
// then every remaining byte gives two more, so a 70-byte mono block yields 2 + 63 * 2 = 128
// samples.
uint32_t AdpcmDecoder::DecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* samples)
{
    uint32_t count = 0;
    if (channels == 1) {
        MsAdpcmChannel state =
            MsAdpcmChannel::Start(block[0], ReadI16(block + 1), ReadI16(block + 3), ReadI16(block + 5));
        // sample2 is the older of the two, so it is played first.
        samples[count++] = int16_t(state.sample2);
        samples[count++] = int16_t(state.sample1);
        for (uint32_t i = 7; i < blockAlign; ++i) {
            // The high nibble is the earlier sample. The order of these two calls matters because
            // each Expand changes the state the next one starts from.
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
        // In stereo the high nibble belongs to the left channel and the low one to the right,
        // which gives interleaved output directly.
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

#if defined(__x86_64__) || defined(__i386__)
#define TOVRIN_ADPCM_EIGHT_LANES 1

// Eight mono blocks at once in the eight 32-bit lanes of AVX2 registers: the
// same integer steps as MsAdpcmChannel::Expand (every product fits 32 bits,
// the shifts are arithmetic), so the samples are the same. The adaptation
// table is two register-held halves picked by the nibble's top bit.
__attribute__((target("avx2"), always_inline)) inline __m256i
ExpandEight(__m256i nibble, __m256i coef1, __m256i coef2, __m256i& delta, __m256i& sample1, __m256i& sample2)
{
    const __m256i eight = _mm256_set1_epi32(8);
    // Sign-extends the 4-bit code: 3 becomes 11 - 8 = 3, and 12 becomes 4 - 8 = -4. The nibble is
    // not masked here, so callers must pass values from 0 to 15; the table lookup below relies on
    // that too.
    const __m256i signedNibble = _mm256_sub_epi32(_mm256_xor_si256(nibble, eight), eight);
    const __m256i predicted =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sample1, coef1), _mm256_mullo_epi32(sample2, coef2)), 8);
    __m256i value = _mm256_add_epi32(predicted, _mm256_mullo_epi32(signedNibble, delta));
    value = _mm256_min_epi32(_mm256_max_epi32(value, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
    // The older sample must be taken over before sample1 is overwritten.
    sample2 = sample1;
    sample1 = value;
    const __m256i lowHalf =
        _mm256_setr_epi32(kMsAdpcmAdaptation[0], kMsAdpcmAdaptation[1], kMsAdpcmAdaptation[2], kMsAdpcmAdaptation[3],
                          kMsAdpcmAdaptation[4], kMsAdpcmAdaptation[5], kMsAdpcmAdaptation[6], kMsAdpcmAdaptation[7]);
    const __m256i highHalf = _mm256_setr_epi32(kMsAdpcmAdaptation[8], kMsAdpcmAdaptation[9], kMsAdpcmAdaptation[10],
                                               kMsAdpcmAdaptation[11], kMsAdpcmAdaptation[12], kMsAdpcmAdaptation[13],
                                               kMsAdpcmAdaptation[14], kMsAdpcmAdaptation[15]);
    // The permute looks only at the low three bits of each index, so nibble 13 fetches entry 5 of
    // both halves; the comparison with 7 then selects the high half, which is table entry 13.
    const __m256i adaptation =
        _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lowHalf, nibble), _mm256_permutevar8x32_epi32(highHalf, nibble),
                           _mm256_cmpgt_epi32(nibble, _mm256_set1_epi32(7)));
    const __m256i next = _mm256_srai_epi32(_mm256_mullo_epi32(adaptation, delta), 8);
    delta =
        _mm256_min_epi32(_mm256_max_epi32(next, _mm256_set1_epi32(16)), _mm256_set1_epi32(MsAdpcmChannel::kMaxDelta));
    return value;
}

// Eight consecutive mono blocks into their consecutive samples.
__attribute__((target("avx2"))) void DecodeMonoEight(const uint8_t* blocks, uint32_t blockAlign, int16_t* samples)
{
    // Samples per block: 2 from the header plus 2 for each of the blockAlign - 7 code bytes. It is
    // also the distance between the outputs of neighbouring blocks.
    const size_t perBlock = 2 * blockAlign - 12;
    alignas(32) int32_t coef1[8], coef2[8], delta[8], sample1[8], sample2[8];
    const uint8_t* in[8];
    // Headers are parsed one block at a time into arrays with one slot per lane, then loaded as
    // vectors. The arrays are 32-byte aligned because the aligned loads below demand it.
    for (size_t k = 0; k < 8; ++k) {
        const uint8_t* block = blocks + k * blockAlign;
        const MsAdpcmChannel start =
            MsAdpcmChannel::Start(block[0], ReadI16(block + 1), ReadI16(block + 3), ReadI16(block + 5));
        in[k] = block;
        coef1[k] = start.coef1;
        coef2[k] = start.coef2;
        delta[k] = start.delta;
        sample1[k] = start.sample1;
        sample2[k] = start.sample2;
        samples[k * perBlock] = int16_t(start.sample2);
        samples[k * perBlock + 1] = int16_t(start.sample1);
    }
    const __m256i c1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coef1));
    const __m256i c2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coef2));
    __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(delta));
    __m256i s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sample1));
    __m256i s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sample2));
    alignas(32) uint32_t pairs[8];
    for (uint32_t i = 7; i < blockAlign; ++i) {
        const __m256i bytes =
            _mm256_setr_epi32(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], in[5][i], in[6][i], in[7][i]);
        // The high nibbles must be expanded first, since this call updates d, s1 and s2 for the
        // low ones.
        const __m256i high = ExpandEight(_mm256_srli_epi32(bytes, 4), c1, c2, d, s1, s2);
        const __m256i low = ExpandEight(_mm256_and_si256(bytes, _mm256_set1_epi32(15)), c1, c2, d, s1, s2);
        // Each lane's two samples as one little-endian pair: high nibble's first.
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(pairs),
            _mm256_or_si256(_mm256_and_si256(high, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(low, 16)));
        // Byte 7 fills samples 2 and 3 of its block, byte 8 samples 4 and 5. In each pair the mask
        // strips the sign extension of the first sample, so -2 and 3 combine to 0x0003FFFE, stored
        // as -2 then 3.
        const size_t at = 2 * (i - 7) + 2;
        for (size_t k = 0; k < 8; ++k)
            std::memcpy(samples + k * perBlock + at, &pairs[k], 4);
    }
}

// Four consecutive stereo blocks: block k's left channel in lane 2k, its
// right one in lane 2k + 1, each byte giving one sample to each.
__attribute__((target("avx2"))) void DecodeStereoFour(const uint8_t* blocks, uint32_t blockAlign, int16_t* samples)
{
    const size_t perBlock = 2 * blockAlign - 24;
    alignas(32) int32_t coef1[8], coef2[8], delta[8], sample1[8], sample2[8];
    const uint8_t* in[4];
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t* block = blocks + k * blockAlign;
        in[k] = block;
        for (size_t side = 0; side < 2; ++side) {
            // For side 0 the step and samples are read at offsets 2, 6 and 10, for side 1 at 4, 8
            // and 12, matching the stereo header in DecodeBlock.
            const MsAdpcmChannel start =
                MsAdpcmChannel::Start(block[side], ReadI16(block + 2 + 2 * side), ReadI16(block + 6 + 2 * side),
                                      ReadI16(block + 10 + 2 * side));
            const size_t lane = 2 * k + side;
            coef1[lane] = start.coef1;
            coef2[lane] = start.coef2;
            delta[lane] = start.delta;
            sample1[lane] = start.sample1;
            sample2[lane] = start.sample2;
            samples[k * perBlock + side] = int16_t(start.sample2);
            samples[k * perBlock + 2 + side] = int16_t(start.sample1);
        }
    }
    const __m256i c1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coef1));
    const __m256i c2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(coef2));
    __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(delta));
    __m256i s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sample1));
    __m256i s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sample2));
    // Each byte is loaded into two neighbouring lanes. Shifting by 4 leaves the left code in the
    // even lane; the odd lane is not shifted and needs the mask to isolate the right code.
    const __m256i shifts = _mm256_setr_epi32(4, 0, 4, 0, 4, 0, 4, 0);
    alignas(32) int16_t packed[16];
    for (uint32_t i = 14; i < blockAlign; ++i) {
        const __m256i bytes =
            _mm256_setr_epi32(in[0][i], in[0][i], in[1][i], in[1][i], in[2][i], in[2][i], in[3][i], in[3][i]);
        const __m256i nibbles = _mm256_and_si256(_mm256_srlv_epi32(bytes, shifts), _mm256_set1_epi32(15));
        const __m256i value = ExpandEight(nibbles, c1, c2, d, s1, s2);
        // Within each 128-bit half: lanes 0 to 3 as 16-bit values, twice.
        _mm256_store_si256(reinterpret_cast<__m256i*>(packed), _mm256_packs_epi32(value, value));
        // The pack works within 128-bit halves, so blocks 0 and 1 land at packed 0 and 2, but
        // blocks 2 and 3 at 8 and 10. Each 4-byte copy is one left and right frame.
        const size_t at = 4 + 2 * size_t(i - 14);
        std::memcpy(samples + at, packed, 4);
        std::memcpy(samples + perBlock + at, packed + 2, 4);
        std::memcpy(samples + 2 * perBlock + at, packed + 8, 4);
        std::memcpy(samples + 3 * perBlock + at, packed + 10, 4);
    }
}

bool HasEightLanes()
{
    // The processor is asked once and the answer kept. The AVX2 functions may run only after this
    // says yes, as their instructions fault on processors without them.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

uint32_t AdpcmDecoder::DecodeBlocks(const uint8_t* blocks, uint32_t count, uint32_t blockAlign, uint32_t channels,
                                    int16_t* samples)
{
    const uint32_t perBlock = 2 * blockAlign - 12 * channels;
    // The loops share i, each taking up where the previous one stopped. With AVX2, 13 mono blocks
    // go as one group of eight, two pairs and one single; 7 stereo blocks go as one group of four
    // and three singles.
    uint32_t i = 0;
    if (channels == 1) {
#if defined(TOVRIN_ADPCM_EIGHT_LANES)
        if (HasEightLanes()) {
            for (; i + 8 <= count; i += 8)
                DecodeMonoEight(blocks + size_t(i) * blockAlign, blockAlign, samples + size_t(i) * perBlock);
        }
#endif
        for (; i + 2 <= count; i += 2)
            DecodeMonoPair(blocks + size_t(i) * blockAlign, blocks + size_t(i + 1) * blockAlign, blockAlign,
                           samples + size_t(i) * perBlock, samples + size_t(i + 1) * perBlock);
    }
#if defined(TOVRIN_ADPCM_EIGHT_LANES)
    if (channels == 2 && HasEightLanes()) {
        for (; i + 4 <= count; i += 4)
            DecodeStereoFour(blocks + size_t(i) * blockAlign, blockAlign, samples + size_t(i) * perBlock);
    }
#endif
    for (; i < count; ++i)
        DecodeBlock(blocks + size_t(i) * blockAlign, blockAlign, channels, samples + size_t(i) * perBlock);
    return count * perBlock;
}

uint32_t AdpcmDecoder::Read(void* buffer, uint32_t bytes)
{
    if (!playable_ || !buffer)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Decoded bytes per block, two per sample: a 70-byte mono block gives 280 - 24 = 256.
    const uint32_t blockBytes = 4u * blockAlign_ - 24u * format_.channels;
    uint32_t produced = 0;
    // With such blocks, a request for 600 bytes decodes two blocks directly (512 bytes), then a
    // third into decoded_, of which 88 bytes are copied and 168 wait for the next Read.
    while (produced < bytes) {
        // Waiting bytes must go out before anything new is decoded, or samples would change order.
        // Both counters start at 0, so the first call fetches input.
        if (deliveredBytes_ == decodedBytes_) {
            uint8_t* at = out + produced;
            const uint32_t whole = (bytes - produced) / blockBytes;
            // The direct path writes int16_t values, so an odd output address takes the path
            // through decoded_, whose memcpy accepts any alignment.
            if (whole > 0 && reinterpret_cast<uintptr_t>(at) % alignof(int16_t) == 0) {
                // As many whole blocks as fit (up to a batch) are read with
                // one call and decoded straight into the caller's buffer.
                uint8_t batch[kBatchBlocks * kMaxBlockAlign];
                const uint32_t wanted = (whole < kBatchBlocks ? whole : kBatchBlocks) * blockAlign_;
                // The division drops an incomplete block at the end of the data. Receiving less
                // than was wanted then ends the loop, and the caller gets a short count.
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
    // The library expects fread-like behaviour. The size is capped before narrowing, because a
    // larger value could be cut down to 0 and look like the end of the stream.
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
    // ov_clear frees what the library allocated inside the structure, so it must run before the
    // structure itself is deleted.
    Clear();
    delete file_;
}

void OggDecoder::Clear()
{
    // The flag keeps ov_clear away from a structure that was never opened or is already cleared.
    if (open_)
        ov_clear(file_);
    open_ = false;
}

bool OggDecoder::Open()
{
    Clear();
    std::memset(file_, 0, sizeof(*file_));
    // With no seek callback the library treats the input as unseekable, and with no close callback
    // the reader is left alone when the stream is cleared.
    ov_callbacks callbacks = {&ReadFromSoundReader, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(reader_, file_, nullptr, 0, callbacks) != 0) {
        // ov_open_callbacks cleans up after itself on failure.
        std::memset(file_, 0, sizeof(*file_));
        return false;
    }
    // Set before the channel check so that Clear on the refusal path really releases the stream.
    open_ = true;
    const vorbis_info* info = ov_info(file_, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        Clear();
        return false;
    }
    // Channels and rate are known only now, from the stream's own header. At 44100 Hz in stereo,
    // blockAlign is 4 and byteRate 176400.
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
    // ov_read may return fewer bytes than asked for even in mid-stream, so it is called until the
    // request is filled or it delivers nothing more.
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
