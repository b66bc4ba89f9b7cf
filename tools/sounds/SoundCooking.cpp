/*
 * Turns PCM WAV bytes into MS-ADPCM blocks and checks finished sound files against what the engine
 * can decode. ReadPcmWave fills a PcmSound, ChooseAdpcmBlockAlign gives a block size, and
 * EncodeMsAdpcm takes both and returns bare blocks without a file header. MakeAdpcmFormat supplies
 * the matching format fields, and the encoder uses it too, so header and blocks agree on the
 * samples per block. CheckPlayableSoundFile works separately on complete file bytes and picks its
 * decoder by the name's ending.
 */
#include "SoundCooking.h"

#include "ToolFiles.h"

#include "sound/SoundDecoder.h"
#include "sound/SoundEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // shift into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Encodes one channel's codes into one block with a fixed predictor and
// first step; answers the squared error and fills codes.
int64_t EncodeChannel(const int16_t* samples, uint32_t stride, uint32_t count, uint32_t predictor, int32_t delta,
                      uint8_t* codes)
{
    MsAdpcmChannel channel = MsAdpcmChannel::Start(predictor, delta, samples[stride], samples[0]);
    int64_t error = 0;
    // The first two samples go into the block header as they are, so codes start at the third
    // sample and codes must have room for count - 2 entries.
    for (uint32_t i = 2; i < count; ++i) {
        const int32_t target = samples[i * stride];
        const int32_t step = channel.delta;
        const int32_t difference = target - channel.Predict();
        // Division rounds to the nearest step, symmetrically around zero: with step 16, a
        // difference of 25 gives (25 + 8) / 16 = 2 and -25 gives -2. The next line limits the code
        // to a signed 4-bit value, so a difference of 200 gives 13, cut to 7.
        int32_t code = difference >= 0 ? (difference + step / 2) / step : -((-difference + step / 2) / step);
        code = code < -8 ? -8 : (code > 7 ? 7 : code);
        // The error is measured against the value the decoder rebuilds, and later predictions
        // follow from it as well, so encoder and decoder do not drift apart.
        const int32_t decoded = channel.Expand(uint32_t(code) & 15);
        codes[i - 2] = uint8_t(code & 15);
        error += int64_t(target - decoded) * (target - decoded);
    }
    return error;
}

struct ChannelChoice {
    uint32_t predictor = 0;
    int32_t delta = 16;
    std::vector<uint8_t> codes;
};

// Tries 7 predictors with 11 first steps (16, 32, up to 16384), 77 full encodings of the channel,
// and keeps the one with the least squared error. The codes are kept with their predictor and step
// because they only decode correctly together.
ChannelChoice ChooseChannel(const int16_t* samples, uint32_t stride, uint32_t count)
{
    ChannelChoice best;
    int64_t bestError = std::numeric_limits<int64_t>::max();
    std::vector<uint8_t> codes(count > 2 ? count - 2 : 0);
    for (uint32_t predictor = 0; predictor < 7; ++predictor) {
        for (int32_t delta = 16; delta <= 16384; delta *= 2) {
            const int64_t error = EncodeChannel(samples, stride, count, predictor, delta, codes.data());
            // Strictly less, so on a tie the earlier predictor and the smaller step stay.
            if (error < bestError) {
                bestError = error;
                best.predictor = predictor;
                best.delta = delta;
                best.codes = codes;
            }
        }
    }
    return best;
}

// Stores the low 16 bits, low byte first: -2 is written as FE FF. The largest first step, 16384,
// still fits a signed 16-bit field.
void PutI16(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

}  // namespace

// Walks the chunks from offset 12, just after the RIFF header, and stops at the first data chunk.
// On failure out may already hold the channels and rate of a format that was read.
bool ReadPcmWave(const std::vector<uint8_t>& bytes, PcmSound& out, std::string& error)
{
    out = PcmSound();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + offset;
        const uint64_t size = U32(chunk + 4);
        const uint64_t available = bytes.size() - offset - 8;
        // A chunk that claims more bytes than the file has is read only up to the end of the file,
        // so a cut-off data chunk still gives the samples present.
        const uint64_t usable = size < available ? size : available;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && usable >= 16) {
            const uint16_t tag = U16(chunk + 8);
            out.channels = U16(chunk + 10);
            out.sampleRate = U32(chunk + 12);
            const uint16_t bits = U16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE (0xFFFE) carries PCM too.
            if ((tag != WAVE_FORMAT_PCM && tag != 0xFFFE) || bits != 16 || out.channels < 1 || out.channels > 2) {
                error = "not 16-bit PCM with 1 or 2 channels";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples mean nothing without a checked channel count and bit depth, so a format
            // chunk has to come first.
            if (!haveFormat) {
                error = "the data chunk comes before the format";
                return false;
            }
            // Halving drops an odd last byte. The bytes are then copied unchanged, which relies on
            // a little-endian machine.
            out.samples.resize(usable / 2);
            std::memcpy(out.samples.data(), chunk + 8, out.samples.size() * 2);
            return true;
        }
        // Chunks are padded to an even length that their size field leaves out: a chunk of 5 bytes
        // advances 8 + 5 + 1 = 14.
        offset += 8 + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

WaveFormat MakeAdpcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign)
{
    WaveFormat format;
    format.formatTag = WAVE_FORMAT_MSADPCM;
    format.channels = channels;
    format.sampleRate = sampleRate;
    format.blockAlign = blockAlign;
    format.bitsPerSample = 4;
    // A block shorter than its headers holds no samples (the engine refuses it).
    if (channels == 0 || blockAlign < 7u * channels)
        return format;
    // Each channel has 7 header bytes that already hold two samples, and each byte after the
    // headers holds two codes. Mono with 134 bytes gives 127 x 2 + 2 = 256 samples; stereo with
    // 140 gives 126 x 2 / 2 + 2 = 128 per channel.
    format.samplesPerBlock = uint16_t((blockAlign - 7u * channels) * 2u / channels + 2u);
    format.byteRate = uint32_t(uint64_t(sampleRate) * blockAlign / format.samplesPerBlock);
    return format;
}

uint32_t AdpcmDecodedBlockBytes(uint16_t channels, uint16_t blockAlign)
{
    if (channels < 1 || channels > 2 || blockAlign < 7u * channels)
        return 0;
    // This is samplesPerBlock x channels x 2 bytes, simplified. Mono with 134 bytes gives 536 - 24
    // = 512, the same as 256 samples of 2 bytes.
    return 4u * blockAlign - 24u * channels;
}

bool AdpcmBlockFitsDecodeReads(uint16_t channels, uint16_t blockAlign)
{
    const uint32_t decoded = AdpcmDecodedBlockBytes(channels, blockAlign);
    // The zero test must come before the remainder, since unsupported channels or too short a
    // block give 0 decoded bytes.
    return blockAlign <= 256 && decoded > 0 && SoundEngine::kDecodeBufferBytes % decoded == 0;
}

uint16_t ChooseAdpcmBlockAlign(uint16_t channels)
{
    // Counts down so that the first fit is the largest. Mono 256 decodes to 1000 bytes, which does
    // not divide 16384; the search ends at 134. Channel counts other than 1 and 2 end with 0.
    for (uint16_t block = 256; block >= 7u * channels && block > 0; --block)
        if (AdpcmBlockFitsDecodeReads(channels, block))
            return block;
    return 0;
}

// Needs 1 or 2 channels and a blockAlign of at least 7 bytes per channel, because the frame count
// is divided by figures derived from both. A sound without samples gives an empty result.
std::vector<uint8_t> EncodeMsAdpcm(const PcmSound& sound, uint16_t blockAlign)
{
    const uint32_t channels = sound.channels;
    const uint32_t framesPerBlock = MakeAdpcmFormat(uint16_t(channels), sound.sampleRate, blockAlign).samplesPerBlock;
    const uint32_t frames = uint32_t(sound.samples.size() / channels);
    // Rounds up: 300 mono frames at 256 per block make 2 blocks, the second with 44 real frames
    // and 212 silent ones.
    const uint32_t blocks = (frames + framesPerBlock - 1) / framesPerBlock;
    std::vector<uint8_t> out(size_t(blocks) * blockAlign, 0);
    std::vector<int16_t> frame(size_t(framesPerBlock) * channels);
    for (uint32_t b = 0; b < blocks; ++b) {
        // Clearing first matters for the last block, which would otherwise end with samples of the
        // block before it.
        std::fill(frame.begin(), frame.end(), int16_t(0));
        const uint32_t first = b * framesPerBlock;
        const uint32_t count = frames - first < framesPerBlock ? frames - first : framesPerBlock;
        std::memcpy(frame.data(), sound.samples.data() + size_t(first) * channels, size_t(count) * channels * 2);
        uint8_t* block = out.data() + size_t(b) * blockAlign;
        ChannelChoice choice[2];
        for (uint32_t c = 0; c < channels; ++c)
            choice[c] = ChooseChannel(frame.data() + c, channels, framesPerBlock);
        if (channels == 1) {
            block[0] = uint8_t(choice[0].predictor);
            PutI16(block + 1, choice[0].delta);
            // The second sample is stored before the first, the order in which EncodeChannel hands
            // them to MsAdpcmChannel::Start. Swapping them would start the decoder from the wrong
            // history.
            PutI16(block + 3, frame[1]);
            PutI16(block + 5, frame[0]);
            for (uint32_t i = 0; i + 1 < choice[0].codes.size(); i += 2)
                block[7 + i / 2] = uint8_t((choice[0].codes[i] << 4) | choice[0].codes[i + 1]);
        } else {
            block[0] = uint8_t(choice[0].predictor);
            block[1] = uint8_t(choice[1].predictor);
            PutI16(block + 2, choice[0].delta);
            PutI16(block + 4, choice[1].delta);
            PutI16(block + 6, frame[2]);
            PutI16(block + 8, frame[3]);
            PutI16(block + 10, frame[0]);
            PutI16(block + 12, frame[1]);
            // Every byte pairs the two channels at the same moment, left in the high four bits and
            // right in the low four. The mono branch instead puts two successive codes in a byte,
            // the earlier one high.
            for (uint32_t i = 0; i < choice[0].codes.size(); ++i)
                block[14 + i] = uint8_t((choice[0].codes[i] << 4) | choice[1].codes[i]);
        }
    }
    return out;
}

bool CheckPlayableSoundFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (EndsWith(name, ".ogg")) {
        MemoryChunkReader reader;
        reader.AddChunk(bytes.data(), uint32_t(bytes.size()));
        OggDecoder decoder(&reader);
        uint8_t pcm[4096];
        // Opening alone is not enough: the decoder must also deliver some PCM. Only this first
        // read is tried, so later parts of the stream are not checked.
        if (!decoder.Open() || decoder.Read(pcm, sizeof(pcm)) == 0) {
            error = "the Ogg Vorbis decoder cannot play it";
            return false;
        }
        return true;
    }
    // Any name that does not end in ".ogg" is parsed as a WAV file; the ".adpcm" ending then
    // decides which encoding is required. The endings are matched with their letter case.
    WaveFile wave;
    if (ParseWaveFile(bytes.data(), uint32_t(bytes.size()), wave) != WAVEPARSE_OK) {
        error = "not the WAV layout the engine reads (data right after fmt, PCM or MS-ADPCM)";
        return false;
    }
    if (EndsWith(name, ".adpcm")) {
        if (wave.format.formatTag != WAVE_FORMAT_MSADPCM || !IsPlayableAdpcmFormat(wave.format, name.c_str())) {
            error = "not a playable MS-ADPCM file";
            return false;
        }
        if (!AdpcmBlockFitsDecodeReads(wave.format.channels, wave.format.blockAlign)) {
            error = "its blocks of " + std::to_string(wave.format.blockAlign) + " bytes decode to " +
                    std::to_string(AdpcmDecodedBlockBytes(wave.format.channels, wave.format.blockAlign)) +
                    " bytes, which do not divide the engine's " + std::to_string(SoundEngine::kDecodeBufferBytes) +
                    "-byte decode reads";
            return false;
        }
        return true;
    }
    if (wave.format.formatTag != WAVE_FORMAT_PCM || wave.format.bitsPerSample != 16 || wave.format.channels < 1 ||
        wave.format.channels > 2) {
        error = "not 16-bit PCM with 1 or 2 channels";
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // The reason for a failure stays in this local string; callers learn only that the read
    // failed.
    std::string error;
    return ToolFiles::ReadInput(path, kMaxSoundFileBytes, bytes, error);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string error;
    return ToolFiles::WriteOutput(path, bytes.data(), bytes.size(), {}, error);
}
