#pragma once
// The content side of sound files: reading the PCM WAV files sox makes
// (whatever chunks they carry), encoding MS-ADPCM blocks, and checking that
// a cooked file is one the engine plays.

#include "sound/WaveFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct PcmSound {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    std::vector<int16_t> samples;  // interleaved
};

// A 16-bit PCM RIFF WAVE file with its "fmt " and "data" chunks anywhere
// (other chunks skipped). False with error filled otherwise.
bool ReadPcmWave(const std::vector<uint8_t>& bytes, PcmSound& out, std::string& error);

// The MS-ADPCM format of the encoder: 1 or 2 channels, blocks of blockAlign bytes.
WaveFormat MakeAdpcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign);
// The engine decodes MS-ADPCM in reads of 16384 bytes (one decode buffer
// half): a block of blockAlign bytes decodes to 4 x blockAlign - 24 x
// channels bytes, and those must divide the reads, so that no read ends
// inside a block.
uint32_t AdpcmDecodedBlockBytes(uint16_t channels, uint16_t blockAlign);
bool AdpcmBlockFitsDecodeReads(uint16_t channels, uint16_t blockAlign);
// The largest block of at most 256 bytes that fits: 134 bytes (512 decoded)
// mono, 140 (512 decoded) stereo.
uint16_t ChooseAdpcmBlockAlign(uint16_t channels);

// Encodes the sound into whole MS-ADPCM blocks (the last one padded with
// silence). Each block picks the predictor and first step that reproduce it best.
std::vector<uint8_t> EncodeMsAdpcm(const PcmSound& sound, uint16_t blockAlign);

// True when the engine loads and decodes the file as stored under that name
// ("x.wav", "x.wav.adpcm" or "x.ogg"), an MS-ADPCM file's blocks fitting the
// decode reads; error says why not.
bool CheckPlayableSoundFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error);

// The largest sound file read (sox's output, a stored sound).
constexpr size_t kMaxSoundFileBytes = size_t(256) << 20;
// A regular file of at most kMaxSoundFileBytes, read whole.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// Written through a temporary that replaces the file when complete; every
// write checked. The folder must exist.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
