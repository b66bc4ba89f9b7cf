// The WAV layout, the readers and the two decoders. MS-ADPCM is checked
// sample for sample against sox, an independent decoder.

#include "sound/SoundDecoder.h"
#include "SoundTestSupport.h"
#include "sound/WaveFormat.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace soundtest;
using testsupport::ScratchFolder;

namespace {

// Decodes everything the decoder gives, in requests of `request` bytes,
// checking that no request is overrun (guard bytes behind it stay intact).
// Reads of request bytes into a buffer at offset bytes past an aligned
// address (an odd offset: samples the decoder cannot store in place).
std::vector<int16_t> DecodeAll(SoundDecoder& decoder, uint32_t request, uint32_t offset = 0)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> storage(offset + request + 64, 0xA5);
    uint8_t* const buffer = storage.data() + offset;
    for (;;) {
        const uint32_t n = decoder.Read(buffer, request);
        for (uint32_t i = request; i < storage.size() - offset; ++i)
            if (buffer[i] != 0xA5) {
                ADD_FAILURE() << "a read of " << request << " bytes wrote past the buffer";
                return {};
            }
        if (n == 0)
            break;
        EXPECT_LE(n, request);
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A minimal RIFF header with the format chunk of the given size and tag,
// then the chunk that should be "data".
std::vector<uint8_t> RawWave(uint32_t fmtSize, uint16_t tag, uint16_t bits, const char* nextChunk, uint32_t dataSize,
                             uint32_t dataPresent)
{
    std::vector<uint8_t> b = Bytes(std::string("RIFF\0\0\0\0WAVEfmt ", 16));
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    u32(fmtSize);
    u16(tag);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(bits);
    for (uint32_t i = 16; i < fmtSize; ++i)
        b.push_back(0);
    b.insert(b.end(), nextChunk, nextChunk + 4);
    u32(dataSize);
    b.resize(b.size() + dataPresent, 0x11);
    return b;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t n)
{
    bytes.resize(bytes.size() - n);
    return bytes;
}

std::vector<uint8_t> WithFmtSize(std::vector<uint8_t> bytes, uint32_t fmtSize)
{
    std::memcpy(bytes.data() + 16, &fmtSize, 4);
    return bytes;
}

}  // namespace

TEST(WaveFormatTest, AcceptsTheLayoutAndRefusesTheRest)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        WaveParseResult result;
        uint32_t dataSize;
    };
    const Case cases[] = {
        {"PCM, fmt 16", RawWave(16, 1, 16, "data", 8, 8), WAVEPARSE_OK, 8},
        {"fmt with extra bytes", RawWave(20, 2, 4, "data", 4, 4), WAVEPARSE_OK, 4},
        {"a LIST chunk before data", RawWave(16, 1, 16, "LIST", 4, 4), WAVEPARSE_BAD_LAYOUT, 0},
        {"format tag 3", RawWave(16, 3, 32, "data", 4, 4), WAVEPARSE_UNSUPPORTED_TAG, 0},
        {"data larger than the file", RawWave(16, 1, 16, "data", 0x7FFFFFF0u, 6), WAVEPARSE_OK, 6},
        {"cut inside the data header", Cut(RawWave(16, 1, 16, "data", 4, 0), 2), WAVEPARSE_BAD_LAYOUT, 0},
        {"not RIFF", Bytes(std::string("RIFX\0\0\0\0WAVEfmt ", 16)), WAVEPARSE_BAD_LAYOUT, 0},
        {"fmt size below 16", RawWave(12, 1, 16, "data", 4, 4), WAVEPARSE_BAD_LAYOUT, 0},
        {"fmt size past the end", WithFmtSize(RawWave(16, 1, 16, "data", 4, 4), 0xFFFFFFF0u), WAVEPARSE_BAD_LAYOUT, 0},
    };
    for (const Case& c : cases) {
        WaveFile wave;
        EXPECT_EQ(ParseWaveFile(c.bytes.data(), uint32_t(c.bytes.size()), wave), c.result) << c.what;
        if (c.result == WAVEPARSE_OK) {
            EXPECT_EQ(wave.dataSize, c.dataSize) << c.what;
            EXPECT_EQ(wave.data + wave.dataSize, c.bytes.data() + c.bytes.size()) << c.what;
        }
    }
    WaveFile wave;
    const std::vector<uint8_t> tag3 = RawWave(16, 3, 32, "data", 4, 4);
    ParseWaveFile(tag3.data(), uint32_t(tag3.size()), wave);
    EXPECT_EQ(wave.format.formatTag, 3);
}

TEST(WaveFormatTest, AdpcmBlockAlignMustFitTheBlockBuffer)
{
    testsupport::ConsoleCapture console;
    struct Case {
        uint16_t channels;
        uint16_t blockAlign;
        bool playable;
    };
    const Case cases[] = {{1, 7, true},   {1, 6, false},   {2, 14, true},  {2, 13, false},
                          {1, 256, true}, {2, 257, false}, {3, 256, false}};
    for (const Case& c : cases) {
        WaveFormat format = MakeAdpcmFormat(c.channels, 22050, c.blockAlign);
        EXPECT_EQ(IsPlayableAdpcmFormat(format, "test.wav.adpcm"), c.playable)
            << c.channels << " channels, block " << c.blockAlign;
    }
    EXPECT_TRUE(console.Contains("test.wav.adpcm has a block align of 257"));
}

TEST(MemoryChunkReaderTest, ReadsAcrossChunksAndKeepsTheRest)
{
    std::vector<uint8_t> a(100, 1);
    std::vector<uint8_t> b(1000, 2);
    MemoryChunkReader reader;
    reader.AddChunk(a.data(), 100);
    reader.AddChunk(b.data(), 0);  // ignored
    reader.AddChunk(b.data(), 1000);
    EXPECT_EQ(reader.GetChunkCount(), 2);
    std::vector<uint8_t> out(600, 0);
    EXPECT_EQ(reader.Read(out.data(), 600), 600u);
    EXPECT_EQ(out[99], 1);
    EXPECT_EQ(out[100], 2);
    EXPECT_EQ(reader.GetChunkCount(), 1);
    std::vector<uint8_t> rest(2000, 0);
    EXPECT_EQ(reader.Read(rest.data(), 2000), 500u);
    EXPECT_EQ(reader.Read(rest.data(), 10), 0u);
}

TEST(AdpcmDecoderTest, BlockYieldAndRemaindersNeverOverrunTheCaller)
{
    // Mono, 256 samples per block: block align 134 yields 512 bytes a block.
    const PcmSound tone = MakeTone(1, 22050, 0.5, 440.0, 0.5);
    const std::vector<uint8_t> blocks = EncodeMsAdpcm(tone, 134);
    const WaveFormat format = MakeAdpcmFormat(1, 22050, 134);
    EXPECT_EQ(format.samplesPerBlock, 256);
    const uint32_t blockCount = uint32_t(blocks.size() / 134);

    // Requests of whole blocks are decoded in place, the others (and any
    // into an odd address) through the block buffer: all give the same.
    struct Case {
        uint32_t request;
        uint32_t offset;
    } cases[] = {{16384, 0}, {512, 0}, {7, 0}, {1000, 0}, {2, 0}, {16384, 1}, {1000, 1}};
    std::vector<std::vector<int16_t>> decodings;
    for (const Case& c : cases) {
        MemoryChunkReader reader;
        reader.AddChunk(blocks.data(), uint32_t(blocks.size()));
        AdpcmDecoder decoder(format, &reader);
        ASSERT_TRUE(decoder.Open());
        decodings.push_back(DecodeAll(decoder, c.request, c.offset));
        EXPECT_EQ(decodings.back().size(), size_t(blockCount) * 256)
            << "requests of " << c.request << " at offset " << c.offset;
    }
    for (size_t i = 1; i < decodings.size(); ++i)
        EXPECT_EQ(decodings[i], decodings[0]) << "decoding " << i << " differs";

    MemoryChunkReader reader;
    reader.AddChunk(blocks.data(), uint32_t(blocks.size()));
    AdpcmDecoder decoder(format, &reader);
    std::vector<uint8_t> buffer(16384);
    EXPECT_EQ(decoder.Read(buffer.data(), 16384), 16384u);  // 32 whole blocks
}

// Blocks decoded together (mono blocks in pairs, read a batch at a time)
// give exactly the samples of the blocks decoded one by one: mono and
// stereo, even and odd block counts, the tools' blocks and arbitrary bytes
// (predictor indices past the table, steps near the cap), the data split
// over chunks that end inside blocks, and a last block cut short.
TEST(AdpcmDecoderTest, BlocksDecodedTogetherEqualBlocksDecodedOneByOne)
{
    struct Case {
        const char* what;
        uint16_t channels;
        uint16_t blockAlign;
        uint32_t blockCount;
        bool arbitrary;
    } cases[] = {
        {"mono tone, tools' blocks", 1, 134, 37, false},
        {"mono tone, largest blocks", 1, 256, 40, false},
        {"stereo tone", 2, 140, 33, false},
        {"mono, arbitrary bytes", 1, 256, 31, true},
        {"stereo, arbitrary bytes", 2, 256, 17, true},
        {"mono, one block", 1, 134, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> blocks;
        if (c.arbitrary) {
            uint32_t state = 11;
            blocks.resize(size_t(c.blockAlign) * c.blockCount);
            for (uint8_t& b : blocks) {
                state = state * 1664525u + 1013904223u;
                b = uint8_t(state >> 24);
            }
        } else {
            const uint32_t samples = (2u * c.blockAlign - 12u * c.channels) * c.blockCount / c.channels;
            blocks = EncodeMsAdpcm(MakeTone(c.channels, 22050, samples / 22050.0, 440.0, 0.8), c.blockAlign);
            blocks.resize(size_t(c.blockAlign) * c.blockCount);
        }
        const uint32_t perBlock = 2u * c.blockAlign - 12u * c.channels;
        std::vector<int16_t> oneByOne(size_t(perBlock) * c.blockCount);
        for (uint32_t i = 0; i < c.blockCount; ++i)
            AdpcmDecoder::DecodeBlock(blocks.data() + size_t(i) * c.blockAlign, c.blockAlign, c.channels,
                                      oneByOne.data() + size_t(i) * perBlock);
        std::vector<int16_t> together(oneByOne.size());
        EXPECT_EQ(AdpcmDecoder::DecodeBlocks(blocks.data(), c.blockCount, c.blockAlign, c.channels, together.data()),
                  oneByOne.size())
            << c.what;
        EXPECT_EQ(together, oneByOne) << c.what;

        // Through the decoder: chunks of 1000 bytes, the last block cut to
        // half (it is not played), requests of a half and of odd sizes.
        std::vector<uint8_t> cut = blocks;
        cut.resize(cut.size() - c.blockAlign / 2);
        const std::vector<int16_t> whole(oneByOne.begin(), oneByOne.end() - perBlock);
        for (uint32_t request : {16384u, 3u * perBlock * 2u, 1002u}) {
            MemoryChunkReader reader;
            for (size_t at = 0; at < cut.size(); at += 1000)
                reader.AddChunk(cut.data() + at, uint32_t(std::min<size_t>(1000, cut.size() - at)));
            AdpcmDecoder decoder(MakeAdpcmFormat(c.channels, 22050, c.blockAlign), &reader);
            ASSERT_TRUE(decoder.Open()) << c.what;
            EXPECT_EQ(DecodeAll(decoder, request), whole) << c.what << ", requests of " << request;
        }
    }
}

TEST(AdpcmDecoderTest, RefusesBlocksTooLargeForItsBuffer)
{
    testsupport::ConsoleCapture console;
    std::vector<uint8_t> data(4096, 0);
    MemoryChunkReader reader;
    reader.AddChunk(data.data(), uint32_t(data.size()));
    AdpcmDecoder decoder(MakeAdpcmFormat(2, 22050, 512), &reader);
    EXPECT_FALSE(decoder.Open());
    uint8_t out[64];
    EXPECT_EQ(decoder.Read(out, sizeof(out)), 0u);
}

// sox decodes the same files: a mono file sox itself encoded, and a stereo
// file of our encoder's.
TEST(AdpcmDecoderTest, EqualsSoxSampleForSample)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ScratchFolder scratch;
    struct Case {
        const char* what;
        std::string path;
        bool soxEncodes;
        uint16_t channels;
    };
    const Case cases[] = {
        {"mono, encoded by sox", scratch / "mono.wav", true, 1},
        {"stereo, encoded by our tools", scratch / "stereo.wav", false, 2},
    };
    for (const Case& c : cases) {
        if (c.soxEncodes) {
            ASSERT_TRUE(RunSox("-R -n -r 11025 -c 1 -e ms-adpcm '" + c.path +
                               "' synth 1.3 pluck 220 sine 1000 "
                               "remix - gain -2"));
        } else {
            ASSERT_TRUE(WriteWholeFile(c.path, AdpcmWaveBytes(MakeTone(2, 22050, 0.9, 330.0, 0.7), 256)));
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(c.path, bytes));
        // sox puts a "fact" chunk before the data: find the two chunks directly.
        WaveFormat format;
        const uint8_t* data = nullptr;
        uint32_t dataSize = 0;
        for (size_t at = 12; at + 8 <= bytes.size();) {
            uint32_t size = 0;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
                std::memcpy(static_cast<void*>(&format), bytes.data() + at + 8, 16);
            if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                data = bytes.data() + at + 8;
                dataSize = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            }
            at += 8 + size + (size & 1);
        }
        ASSERT_NE(data, nullptr) << c.what;
        ASSERT_EQ(format.formatTag, WAVE_FORMAT_MSADPCM) << c.what;
        ASSERT_EQ(format.channels, c.channels) << c.what;

        MemoryChunkReader reader;
        reader.AddChunk(data, dataSize);
        AdpcmDecoder decoder(format, &reader);
        ASSERT_TRUE(decoder.Open()) << c.what;
        const std::vector<int16_t> ours = DecodeAll(decoder, 16384);
        const std::vector<int16_t> reference = SoxDecode(c.path);
        ASSERT_FALSE(reference.empty()) << c.what;
        // sox stops at the sample count the file declares; our decoder plays
        // whole blocks, so it may go on into the last block's padding.
        ASSERT_GE(ours.size(), reference.size()) << c.what;
        EXPECT_LT(ours.size() - reference.size(), size_t(2 * format.blockAlign)) << c.what;
        size_t differences = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            differences += ours[i] != reference[i];
        EXPECT_EQ(differences, 0u) << c.what << ": " << differences << " of " << reference.size() << " samples differ";
    }
}

TEST(OggDecoderTest, DecodesWhatSoxEncodedAndRefusesGarbage)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ScratchFolder scratch;
    const std::string path = scratch / "tone.ogg";
    ASSERT_TRUE(RunSox("-R -n -r 22050 -c 2 '" + path + "' synth 0.8 sine 440 sine 660 gain -6"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));

    MemoryChunkReader reader;
    reader.AddChunk(bytes.data(), uint32_t(bytes.size()));
    OggDecoder decoder(&reader);
    ASSERT_TRUE(decoder.Open());
    EXPECT_EQ(decoder.GetFormat().channels, 2);
    EXPECT_EQ(decoder.GetFormat().sampleRate, 22050u);
    EXPECT_EQ(decoder.GetFormat().byteRate, 4u * 22050u);
    const std::vector<int16_t> ours = DecodeAll(decoder, 3000);  // not a multiple of a frame's packets
    const std::vector<int16_t> reference = SoxDecode(path);
    // The integer decoder rounds differently, but the length and the signal agree.
    ASSERT_EQ(ours.size(), reference.size());
    double energy = 0.0;
    double error = 0.0;
    for (size_t i = 0; i < ours.size(); ++i) {
        energy += double(reference[i]) * reference[i];
        error += double(ours[i] - reference[i]) * (ours[i] - reference[i]);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(error, energy * 1e-3);

    std::vector<uint8_t> garbage(4096, 0x4F);
    MemoryChunkReader badReader;
    badReader.AddChunk(garbage.data(), uint32_t(garbage.size()));
    OggDecoder bad(&badReader);
    EXPECT_FALSE(bad.Open());
    uint8_t out[64];
    EXPECT_EQ(bad.Read(out, sizeof(out)), 0u);
}
