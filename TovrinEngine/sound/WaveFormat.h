#pragma once
// The WAV file form the sound resources accept (also for the ".adpcm"
// companion files), and the format record the decoders work with.
//
// | offset | size | content                                                     |
// |--------|------|-------------------------------------------------------------|
// | 0      | 4    | "RIFF"                                                      |
// | 4      | 4    | RIFF size (ignored)                                         |
// | 8      | 4    | "WAVE"                                                      |
// | 12     | 4    | "fmt "                                                      |
// | 16     | 4    | fmt chunk size F                                            |
// | 20     | 16   | tag, channels, rate, byte rate, block align, bits per sample |
// | 36     | 2    | extra size (ignored)                                        |
// | 38     | 2    | samples per block (ADPCM)                                   |
// | 20 + F | 4    | "data": the data chunk follows the fmt chunk directly        |
// | 24 + F | 4    | data size D                                                 |
// | 28 + F | D    | sample data                                                 |
// All little-endian. A data size larger than the bytes present is cut to
// what the file holds.

#include <cstdint>

enum WaveFormatTag : uint16_t {
    WAVE_FORMAT_PCM = 1,
    WAVE_FORMAT_MSADPCM = 2,
};

// The 16 standard "fmt " bytes, then extra size (always stored as 0) and
// samples per block.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    uint16_t samplesPerBlock = 0;
};
static_assert(sizeof(WaveFormat) == 20, "the wave format record is 20 bytes");

enum WaveParseResult {
    WAVEPARSE_OK = 0,
    // Not the accepted RIFF layout (missing tags, no data chunk right after
    // "fmt "): refused without a message.
    WAVEPARSE_BAD_LAYOUT = 1,
    // A tag other than PCM or MS-ADPCM.
    WAVEPARSE_UNSUPPORTED_TAG = 2,
};

struct WaveFile {
    WaveFormat format;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
};

// Reads the layout above from size bytes. On WAVEPARSE_OK, data points into bytes.
// On WAVEPARSE_UNSUPPORTED_TAG the format is filled (for the message).
WaveParseResult ParseWaveFile(const uint8_t* bytes, uint32_t size, WaveFile& out);

// MS-ADPCM blocks are decoded through a 256-byte block buffer: at most 256
// bytes, at least the header of every channel (7 bytes each), 1 or 2
// channels. False, with a console line naming the file, otherwise.
bool IsPlayableAdpcmFormat(const WaveFormat& format, const char* fileName);

// The standard MS-ADPCM tables: the seven predictor coefficient pairs and
// the step adaptation per nibble.
extern const int16_t kMsAdpcmCoefficients[7][2];
extern const int16_t kMsAdpcmAdaptation[16];

// Writes the layout above and the data: PCM with the 16 standard format
// bytes (F = 16), MS-ADPCM with the extension of the format (F = 50: extra
// size 32, samples per block, the seven coefficient pairs). Returns the bytes
// written (or needed, with a null buffer).
uint32_t WriteWaveFile(const WaveFormat& format, const uint8_t* data, uint32_t dataSize, uint8_t* out);
// The header alone (the data follows it); at most 78 bytes.
constexpr uint32_t kMaxWaveHeaderBytes = 78;
uint32_t WriteWaveHeader(const WaveFormat& format, uint32_t dataSize, uint8_t* out);
// A 16-bit PCM format.
WaveFormat MakePcmWaveFormat(uint16_t channels, uint32_t sampleRate);
