// A sound of the offers GUI's theme ("<bundle>/audio/<name>.wav") as the
// bubble scene's audio player reads it before playing.
//
// Oracles: a sound that reads has one or two channels of 8 or 16 bits, its
// samples lie inside the file, and its length is a finite number of seconds.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/bubble/BubbleAudioPlayer.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WaveInfo info;
    if (!ParseWave(bytes, info))
        return 0;
    FUZZ_CHECK(info.channels == 1 || info.channels == 2);
    FUZZ_CHECK(info.bitsPerSample == 8 || info.bitsPerSample == 16);
    FUZZ_CHECK(info.dataOffset <= size && info.dataBytes <= size - info.dataOffset);
    FUZZ_CHECK(std::isfinite(info.Duration()) && info.Duration() >= 0.0);
    return 0;
}
