// Ogg Vorbis sound data (".ogg" resources and streamed files) through the
// decoder the sound thread uses, in reads of a size the input picks.
//
// Oracles: a stream that opens has 1 or 2 channels and a rate; reads never
// deliver more than asked nor write past it.

#include "common/FuzzSupport.h"

#include "sound/SoundDecoder.h"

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
    MemoryChunkReader reader;
    reader.AddChunk(file, uint32_t(length));
    OggDecoder decoder(&reader);
    if (!decoder.Open())
        return 0;
    const WaveFormat& format = decoder.GetFormat();
    FUZZ_CHECK(format.channels == 1 || format.channels == 2);
    FUZZ_CHECK(format.bitsPerSample == 16);
    // Decoded sound is far larger than its input; a few seconds are enough.
    std::string buffer;
    uint64_t total = 0;
    while (total < (uint64_t(4) << 20)) {
        const uint32_t n = fuzzsupport::GuardedRead(decoder, buffer, request);
        if (n == 0)
            break;
        total += n;
    }
    return 0;
}
