// Sound files in the WAV layout (".wav" and its ".wav.adpcm" companion):
// the parse the sound resource does, then the MS-ADPCM decoder over the data
// in reads of a size the input picks, as the sound thread asks for blocks.
//
// Oracles: accepted data lies inside the file; the decoder never writes past
// a read, never delivers more than asked, and delivers exactly the samples
// of the whole blocks present (4 x block align - 24 x channels bytes each).

#include "common/FuzzSupport.h"

#include "sound/SoundDecoder.h"
#include "sound/WaveFormat.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor cursor(data, size);
    const uint32_t request = 1 + cursor.TakeU32() % 20000;
    size_t length = 0;
    const uint8_t* file = cursor.Rest(length);
    WaveFile wave;
    if (ParseWaveFile(file, uint32_t(length), wave) != WAVEPARSE_OK)
        return 0;
    FUZZ_CHECK(wave.data >= file && wave.data + wave.dataSize <= file + length);
    if (wave.format.formatTag != WAVE_FORMAT_MSADPCM || !IsPlayableAdpcmFormat(wave.format, "fuzz.wav.adpcm"))
        return 0;

    MemoryChunkReader reader;
    reader.AddChunk(wave.data, wave.dataSize);
    AdpcmDecoder decoder(wave.format, &reader);
    FUZZ_CHECK(decoder.Open());
    std::string buffer;
    uint64_t total = 0;
    while (const uint32_t n = fuzzsupport::GuardedRead(decoder, buffer, request))
        total += n;
    const uint64_t blocks = wave.dataSize / wave.format.blockAlign;
    FUZZ_CHECK(total == blocks * (4u * wave.format.blockAlign - 24u * wave.format.channels));
    return 0;
}
