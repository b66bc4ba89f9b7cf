// What the sound thread pays to fill one 16384-byte half of a decoding
// sound: MS-ADPCM from the pool and Ogg Vorbis through the integer decoder.
// At 22050 Hz mono a half lasts 0.37 s, so a decode must stay far below it
// for sixteen sounds to fit into one 30 ms update cycle.

#include "SoundCooking.h"
#include "sound/SoundDecoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kHalf = 16384;

PcmSound Tone(uint16_t channels, double seconds)
{
    PcmSound sound;
    sound.channels = channels;
    sound.sampleRate = 22050;
    const size_t frames = size_t(seconds * sound.sampleRate);
    for (size_t i = 0; i < frames * channels; ++i)
        sound.samples.push_back(int16_t(12000.0 * std::sin(double(i) * 0.07) + (int(i * 7919) % 2000 - 1000)));
    return sound;
}

void AdpcmDecodeHalf(benchmark::State& state)
{
    const uint16_t channels = uint16_t(state.range(0));
    const PcmSound sound = Tone(channels, 2.0);
    const std::vector<uint8_t> blocks = EncodeMsAdpcm(sound, 256);
    const WaveFormat format = MakeAdpcmFormat(channels, sound.sampleRate, 256);
    std::vector<uint8_t> half(kHalf);
    for (auto _ : state) {
        MemoryChunkReader reader;
        reader.AddChunk(blocks.data(), uint32_t(blocks.size()));
        AdpcmDecoder decoder(format, &reader);
        decoder.Open();
        benchmark::DoNotOptimize(decoder.Read(half.data(), kHalf));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHalf);
}
BENCHMARK(AdpcmDecodeHalf)->Arg(1)->Arg(2);

// An Ogg file made by sox, when sox is there.
std::vector<uint8_t> OggFile()
{
    char path[] = "/tmp/soundbenchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    const std::string ogg = std::string(path) + ".ogg";
    std::vector<uint8_t> bytes;
    const std::string command = "sox -R -n -r 22050 -c 2 '" + ogg + "' synth 3 pluck C3 pluck G3 > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        ReadWholeFile(ogg, bytes);
    std::remove(ogg.c_str());
    std::remove(path);
    return bytes;
}

void OggDecodeHalf(benchmark::State& state)
{
    static const std::vector<uint8_t> file = OggFile();
    if (file.empty()) {
        state.SkipWithError("sox is not installed");
        return;
    }
    std::vector<uint8_t> half(kHalf);
    for (auto _ : state) {
        state.PauseTiming();
        MemoryChunkReader reader;
        reader.AddChunk(file.data(), uint32_t(file.size()));
        OggDecoder decoder(&reader);
        decoder.Open();
        state.ResumeTiming();
        benchmark::DoNotOptimize(decoder.Read(half.data(), kHalf));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHalf);
}
BENCHMARK(OggDecodeHalf);

}  // namespace
