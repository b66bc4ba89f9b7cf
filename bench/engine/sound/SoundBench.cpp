// What the sound thread pays to fill one 16384-byte half of a decoding
// sound: MS-ADPCM from the pool and Ogg Vorbis through the integer decoder.
// At 22050 Hz mono a half lasts 0.37 s, so a decode must stay far below it
// for sixteen sounds to fit into one 30 ms update cycle.
//
// MS-ADPCM stands beside a peer: a bare decoding loop over the same blocks,
// straight into the half (no reader, no block buffer, the tables inline),
// the cost of the decoding itself. Each runs with the block the content
// tools write (134 bytes mono, 140 stereo: the half holds whole blocks) and
// with the largest block (256 bytes: the half ends inside a block).

#include "SoundCooking.h"
#include "sound/SoundDecoder.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Arguments: channels, block align (0: the content tools' choice).
struct AdpcmCase {
    uint16_t channels;
    uint16_t blockAlign;
    std::vector<uint8_t> blocks;
    WaveFormat format;

    explicit AdpcmCase(const benchmark::State& state)
        : channels(uint16_t(state.range(0))),
          blockAlign(state.range(1) ? uint16_t(state.range(1)) : ChooseAdpcmBlockAlign(channels))
    {
        blocks = EncodeMsAdpcm(Tone(channels, 2.0), blockAlign);
        format = MakeAdpcmFormat(channels, 22050, blockAlign);
    }
};

void AdpcmDecodeHalf(benchmark::State& state)
{
    const AdpcmCase input(state);
    std::vector<uint8_t> half(kHalf);
    for (auto _ : state) {
        MemoryChunkReader reader;
        reader.AddChunk(input.blocks.data(), uint32_t(input.blocks.size()));
        AdpcmDecoder decoder(input.format, &reader);
        decoder.Open();
        benchmark::DoNotOptimize(decoder.Read(half.data(), kHalf));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHalf);
}

// --- the peer: a bare MS-ADPCM decoder -------------------------------------------------------

constexpr int kCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct BareChannel {
    int coef1, coef2, delta, sample1, sample2;
};

inline int16_t BareExpand(BareChannel& c, int nibble)
{
    const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
    const int sample =
        std::clamp(((c.sample1 * c.coef1 + c.sample2 * c.coef2) >> 8) + signedNibble * c.delta, -32768, 32767);
    c.sample2 = c.sample1;
    c.sample1 = sample;
    c.delta = std::max(16, (kAdaptation[nibble] * c.delta) >> 8);
    return int16_t(sample);
}

inline int16_t ReadI16(const uint8_t* p)
{
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

inline BareChannel BareStart(uint8_t predictor, const uint8_t* delta, const uint8_t* sample1, const uint8_t* sample2)
{
    const int index = std::min<int>(predictor, 6);
    return {kCoefficients[index][0], kCoefficients[index][1], ReadI16(delta), ReadI16(sample1), ReadI16(sample2)};
}

// One block into out; answers the samples written.
uint32_t BareDecodeBlock(const uint8_t* block, uint32_t blockAlign, uint32_t channels, int16_t* out)
{
    int16_t* at = out;
    if (channels == 1) {
        BareChannel c = BareStart(block[0], block + 1, block + 3, block + 5);
        *at++ = int16_t(c.sample2);
        *at++ = int16_t(c.sample1);
        for (uint32_t i = 7; i < blockAlign; ++i) {
            *at++ = BareExpand(c, block[i] >> 4);
            *at++ = BareExpand(c, block[i] & 15);
        }
        return uint32_t(at - out);
    }
    BareChannel left = BareStart(block[0], block + 2, block + 6, block + 10);
    BareChannel right = BareStart(block[1], block + 4, block + 8, block + 12);
    *at++ = int16_t(left.sample2);
    *at++ = int16_t(right.sample2);
    *at++ = int16_t(left.sample1);
    *at++ = int16_t(right.sample1);
    for (uint32_t i = 14; i < blockAlign; ++i) {
        *at++ = BareExpand(left, block[i] >> 4);
        *at++ = BareExpand(right, block[i] & 15);
    }
    return uint32_t(at - out);
}

void BareAdpcmDecodeHalf(benchmark::State& state)
{
    const AdpcmCase input(state);
    const uint32_t blockBytes = 4u * input.blockAlign - 24u * input.channels;
    std::vector<uint8_t> half(kHalf);
    int16_t last[2 * 256];
    for (auto _ : state) {
        const uint8_t* block = input.blocks.data();
        uint8_t* out = half.data();
        uint32_t filled = 0;
        while (filled + blockBytes <= kHalf) {
            BareDecodeBlock(block, input.blockAlign, input.channels, reinterpret_cast<int16_t*>(out + filled));
            block += input.blockAlign;
            filled += blockBytes;
        }
        if (filled < kHalf) {
            BareDecodeBlock(block, input.blockAlign, input.channels, last);
            std::memcpy(out + filled, last, kHalf - filled);
        }
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHalf);
    // The peer decodes what the decoder decodes.
    MemoryChunkReader reader;
    reader.AddChunk(input.blocks.data(), uint32_t(input.blocks.size()));
    AdpcmDecoder decoder(input.format, &reader);
    std::vector<uint8_t> engine(kHalf);
    if (!decoder.Open() || decoder.Read(engine.data(), kHalf) != kHalf || engine != half)
        state.SkipWithError("the bare loop decodes other samples than the decoder");
}

#define ADPCM_CASES Args({1, 0})->Args({2, 0})->Args({1, 256})->Args({2, 256})
BENCHMARK(AdpcmDecodeHalf)->ADPCM_CASES;
BENCHMARK(BareAdpcmDecodeHalf)->ADPCM_CASES;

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

int main(int argc, char** argv)
{
    std::vector<RatioReporter::Pair> pairs;
    for (const char* args : {"1/0", "2/0", "1/256", "2/256"})
        pairs.push_back(
            {std::string("AdpcmDecodeHalf/") + args, std::string("BareAdpcmDecodeHalf/") + args, "<= 1.5x"});
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
