/*
 * Parses RIFF/WAVE bytes into a format record plus a view of the samples, and writes the same
 * layout back. The parser compares each offset with the size before reading there, and copies no
 * samples, so its result is valid only as long as the input bytes. It judges layout and tag alone;
 * whether MS-ADPCM blocks fit the decoder is a separate test.
 */
#include "sound/WaveFormat.h"

#include "core/base/GameConsole.h"
#include "sound/SoundTypes.h"

#include <cstring>

namespace {

// Built from single bytes, so p needs no alignment and the host's byte order does not matter: 44
// AC (hex) gives 44100.
uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kFormatBytes = 16;

}  // namespace

// Weights of the last two samples in 1/256 units: {512, -256} predicts twice the last sample minus
// the one before it.
const int16_t kMsAdpcmCoefficients[7][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
};

// Step factors in 1/256 units, indexed by the raw nibble: 230 shrinks the step to about 0.9, 768
// triples it.
const int16_t kMsAdpcmAdaptation[16] = {
    230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230,
};

WaveParseResult ParseWaveFile(const uint8_t* bytes, uint32_t size, WaveFile& out)
{
    out = WaveFile();
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WAVEPARSE_BAD_LAYOUT;
    if (size < 20 || std::memcmp(bytes + 12, "fmt ", 4) != 0)
        return WAVEPARSE_BAD_LAYOUT;
    // Held in 64 bits, so that a huge chunk size cannot wrap the offsets computed from it below.
    const uint64_t fmtSize = ReadU32(bytes + 16);
    if (fmtSize < kFormatBytes || 20 + kFormatBytes > size)
        return WAVEPARSE_BAD_LAYOUT;
    const uint8_t* f = bytes + 20;
    WaveFormat& format = out.format;
    format.formatTag = ReadU16(f);
    format.channels = ReadU16(f + 2);
    format.sampleRate = ReadU32(f + 4);
    format.byteRate = ReadU32(f + 8);
    format.blockAlign = ReadU16(f + 12);
    format.bitsPerSample = ReadU16(f + 14);
    format.extraSize = 0;
    // Bytes 38 and 39 belong to the fmt chunk only when it has at least 20 bytes; with a shorter
    // chunk they are part of what follows, so the field stays 0.
    format.samplesPerBlock = fmtSize >= 20 && size >= 40 ? ReadU16(bytes + 38) : 0;

    const uint64_t dataTag = 20 + fmtSize;
    if (uint64_t(size) < dataTag + 8 || std::memcmp(bytes + dataTag, "data", 4) != 0)
        return WAVEPARSE_BAD_LAYOUT;
    uint64_t dataSize = ReadU32(bytes + dataTag + 4);
    const uint64_t available = uint64_t(size) - (dataTag + 8);
    // A file of 1044 bytes with F = 16 has 1000 bytes after its headers, so a stated size of 5000
    // becomes 1000.
    if (dataSize > available)
        dataSize = available;
    // Tested after the layout, so a malformed file reports BAD_LAYOUT whatever its tag. Here data
    // is still null.
    if (format.formatTag != WAVE_FORMAT_PCM && format.formatTag != WAVE_FORMAT_MSADPCM)
        return WAVEPARSE_UNSUPPORTED_TAG;
    out.data = bytes + dataTag + 8;
    out.dataSize = uint32_t(dataSize);
    return WAVEPARSE_OK;
}

bool IsPlayableAdpcmFormat(const WaveFormat& format, const char* fileName)
{
    if (format.channels < 1 || format.channels > 2) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "AdpcmDecoder: %s has %u channels (1 or 2 are played)",
                        fileName ? fileName : "", unsigned(format.channels));
        return false;
    }
    // The lower bound is 7 for mono and 14 for stereo, which also refuses a block align of 0.
    if (format.blockAlign > 256 || format.blockAlign < 7u * format.channels) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "AdpcmDecoder: %s has a block align of %u (from %u to 256 bytes are played)",
                        fileName ? fileName : "", unsigned(format.blockAlign), 7u * format.channels);
        return false;
    }
    return true;
}

uint32_t WriteWaveHeader(const WaveFormat& format, uint32_t dataSize, uint8_t* out)
{
    const bool adpcm = format.formatTag == WAVE_FORMAT_MSADPCM;
    const uint32_t fmtSize = adpcm ? 50 : 16;
    // 44 bytes for PCM and 78 for MS-ADPCM, the latter being kMaxWaveHeaderBytes.
    const uint32_t header = 20 + fmtSize + 8;
    if (!out)
        return header;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 1000 bytes of PCM give 1036.
    WriteU32(out + 4, header - 8 + dataSize);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    WriteU32(out + 16, fmtSize);
    WriteU16(out + 20, format.formatTag);
    WriteU16(out + 22, format.channels);
    WriteU32(out + 24, format.sampleRate);
    WriteU32(out + 28, format.byteRate);
    WriteU16(out + 32, format.blockAlign);
    WriteU16(out + 34, format.bitsPerSample);
    if (adpcm) {
        // 32 = 2 (samples per block) + 2 (pair count) + 7 pairs of 4 bytes.
        WriteU16(out + 36, 32);
        WriteU16(out + 38, format.samplesPerBlock);
        WriteU16(out + 40, 7);
        for (int i = 0; i < 7; ++i) {
            WriteU16(out + 42 + 4 * i, uint16_t(kMsAdpcmCoefficients[i][0]));
            WriteU16(out + 44 + 4 * i, uint16_t(kMsAdpcmCoefficients[i][1]));
        }
    }
    std::memcpy(out + 20 + fmtSize, "data", 4);
    WriteU32(out + 24 + fmtSize, dataSize);
    return header;
}

uint32_t WriteWaveFile(const WaveFormat& format, const uint8_t* data, uint32_t dataSize, uint8_t* out)
{
    const uint32_t header = WriteWaveHeader(format, dataSize, out);
    // Without data the copy is skipped, so data may be null when dataSize is 0.
    if (out && dataSize)
        std::memcpy(out + header, data, dataSize);
    return header + dataSize;
}

WaveFormat MakePcmWaveFormat(uint16_t channels, uint32_t sampleRate)
{
    WaveFormat format;
    format.formatTag = WAVE_FORMAT_PCM;
    format.channels = channels;
    format.sampleRate = sampleRate;
    // Two bytes per sample, set before the byte rate that uses it: stereo at 48000 gives 4 and
    // 192000.
    format.blockAlign = uint16_t(2 * channels);
    format.byteRate = sampleRate * format.blockAlign;
    format.bitsPerSample = 16;
    return format;
}
