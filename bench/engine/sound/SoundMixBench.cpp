// What the sound engine adds per voice to the mix. One iteration is one
// game frame of sound (1/15 s, 2940 frames of 44.1 kHz stereo) with N
// looping voices of a 22050 Hz mono tone, N = 1 / 16 / 48 / 64:
//   - engine: the SoundEngine on a stepped clock into a loopback device
//     (its output counted and dropped), stepped once (StepClock, then Sync):
//     the step's messages, every voice's update (gain, pitch, queue upkeep,
//     and for MS-ADPCM the decoding of the next half), then openal-soft
//     rendering the step in blocks of 1024 frames, as the game drives it;
//   - peer: openal-soft alone on a loopback device of the same format: N
//     sources playing one static buffer of the same tone with AL_LOOPING,
//     the listener at the same gain, rendered in the same blocks;
//   - for reference, a plain mixing loop: N voices resampled 2x by linear
//     interpolation, scaled and summed into 16-bit stereo, all in the loop.
// The engine/peer ratio is what our code adds over openal-soft's mixer; the
// peer/plain ratio is openal-soft's own mixer against the simplest one.
// The engine mixes on its own thread, so every path is timed by the
// process's CPU time (all threads; a loaded machine's waits left out).
// OpenAL has one current context per process, so each benchmark opens and
// closes its own device around its timed loop.

#include "SoundCooking.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "sound/AudioDevice.h"
#include "sound/SoundEngine.h"
#include "sound/SoundServices.h"

#include "RatioReporter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr uint32_t kToneRate = 22050;
constexpr float kStepSeconds = 1.0f / 15.0f;
constexpr uint32_t kBlockFrames = 1024;

PcmSound Tone()
{
    PcmSound sound;
    sound.channels = 1;
    sound.sampleRate = kToneRate;
    // 0.5 s: a voice runs through its data several times a second.
    sound.samples.resize(kToneRate / 2);
    for (size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = int16_t(9000.0 * std::sin(double(i) * 0.0628) + 3000.0 * std::sin(double(i) * 0.3));
    return sound;
}

std::vector<uint8_t> PcmWave(const PcmSound& sound)
{
    const WaveFormat format = MakePcmWaveFormat(sound.channels, sound.sampleRate);
    const uint32_t size = uint32_t(sound.samples.size() * 2);
    std::vector<uint8_t> bytes(WriteWaveFile(format, nullptr, size, nullptr));
    WriteWaveFile(format, reinterpret_cast<const uint8_t*>(sound.samples.data()), size, bytes.data());
    return bytes;
}

std::vector<uint8_t> AdpcmWave(const PcmSound& sound)
{
    const uint16_t blockAlign = ChooseAdpcmBlockAlign(sound.channels);
    const std::vector<uint8_t> blocks = EncodeMsAdpcm(sound, blockAlign);
    const WaveFormat format = MakeAdpcmFormat(sound.channels, sound.sampleRate, blockAlign);
    std::vector<uint8_t> bytes(WriteWaveFile(format, nullptr, uint32_t(blocks.size()), nullptr));
    WriteWaveFile(format, blocks.data(), uint32_t(blocks.size()), bytes.data());
    return bytes;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The loopback device's output, counted so that nothing is optimised away.
class CountingSink final : public AudioSink {
public:
    void Write(const int16_t* samples, uint32_t frameCount) override
    {
        if (frameCount)
            checksum += samples[0];
        frames += frameCount;
    }
    uint64_t frames = 0;
    int64_t checksum = 0;
};

// A scratch "sounds" folder with the tone as PCM ("tone.wav") and as
// MS-ADPCM ("hum.wav" with its companion), made once and removed at exit.
struct ScratchSounds {
    ScratchSounds()
    {
        char pattern[] = "/tmp/soundmixbenchXXXXXX";
        if (!mkdtemp(pattern))
            return;
        path = pattern;
        const PcmSound tone = Tone();
        const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
            std::ofstream(path + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
        write("tone.wav", PcmWave(tone));
        write("hum.wav.adpcm", AdpcmWave(tone));
    }
    ~ScratchSounds()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& SoundsFolder()
{
    static const ScratchSounds folder;
    return folder.path;
}

void EngineMix(benchmark::State& state, const char* sound)
{
    const int voices = int(state.range(0));
    FileSystem::UnmountAll();
    FileSystem::MountDirectory("sounds", SoundsFolder().c_str());
    CountingSink sink;
    {
        SoundEngine engine;
        // The sound resources' type before the resource thread starts.
        InstallSoundServices(engine);
        gResourceManager.Start(true);
        engine.SetSteppedClock(true);
        engine.SetAudioDevice(CreateLoopbackAudioDevice(&sink));
        engine.Start();
        SoundParams loop;
        loop.LoopCount = 0;
        for (int i = 0; i < voices; ++i)
            engine.PlaySystemSound(sound, &loop);
        // The voices load and start within the first steps.
        for (int i = 0; i < 100 && engine.GetLiveSourceCount() != voices; ++i) {
            engine.StepClock(kStepSeconds);
            engine.Sync();
        }
        if (engine.GetLiveSourceCount() != voices)
            state.SkipWithError("not every voice plays");
        for (auto _ : state) {
            const double start = ProcessCpuSeconds();
            engine.StepClock(kStepSeconds);
            engine.Sync();
            state.SetIterationTime(ProcessCpuSeconds() - start);
        }
        engine.Stop();
        gResourceManager.Stop();
    }
    FileSystem::UnmountAll();
    benchmark::DoNotOptimize(sink.checksum);
    state.counters["voices"] = voices;
}

void BM_EngineMixAdpcm(benchmark::State& state)
{
    EngineMix(state, "hum.wav");
}

void BM_EngineMixPcm(benchmark::State& state)
{
    EngineMix(state, "tone.wav");
}

void BM_OpenALMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("no loopback device");
        return;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 ALCint(kLoopbackSampleRate),
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    alListenerf(AL_GAIN, kMixHeadroomGain);
    const PcmSound tone = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.samples.data(), ALsizei(tone.samples.size() * 2), ALsizei(kToneRate));
    std::vector<ALuint> sources(size_t(voices), 0);
    alGenSources(ALsizei(voices), sources.data());
    for (ALuint source : sources) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    CountingSink sink;
    std::vector<int16_t> block(2 * kBlockFrames);
    const double framesPerStep = double(kStepSeconds) * kLoopbackSampleRate;
    uint64_t due = 0;
    uint64_t done = 0;
    double stepped = 0.0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        stepped += framesPerStep;
        due = uint64_t(stepped);
        while (done < due) {
            const uint32_t frames = uint32_t(std::min<uint64_t>(due - done, kBlockFrames));
            render(device, block.data(), ALCsizei(frames));
            sink.Write(block.data(), frames);
            done += frames;
        }
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
    alDeleteSources(ALsizei(voices), sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    benchmark::DoNotOptimize(sink.checksum);
    state.counters["voices"] = voices;
}

void BM_PlainMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const PcmSound tone = Tone();
    const size_t length = tone.samples.size();
    std::vector<float> mix(2 * kBlockFrames);
    std::vector<int16_t> block(2 * kBlockFrames);
    std::vector<double> positions(size_t(voices), 0.0);
    for (int v = 0; v < voices; ++v)
        positions[size_t(v)] = double(v * 97 % int(length));
    const float gain = kMixHeadroomGain * 0.7071f;  // centred: equal power on both sides
    const double framesPerStep = double(kStepSeconds) * kLoopbackSampleRate;
    double stepped = 0.0;
    uint64_t done = 0;
    CountingSink sink;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        stepped += framesPerStep;
        const uint64_t due = uint64_t(stepped);
        while (done < due) {
            const uint32_t frames = uint32_t(std::min<uint64_t>(due - done, kBlockFrames));
            std::fill(mix.begin(), mix.begin() + 2 * frames, 0.0f);
            for (double& position : positions) {
                for (uint32_t f = 0; f < frames; ++f) {
                    const size_t at = size_t(position);
                    const float fraction = float(position - double(at));
                    const float a = tone.samples[at];
                    const float b = tone.samples[at + 1 < length ? at + 1 : 0];
                    const float sample = (a + (b - a) * fraction) * gain;
                    mix[2 * f] += sample;
                    mix[2 * f + 1] += sample;
                    position += 0.5;
                    if (position >= double(length))
                        position -= double(length);
                }
            }
            for (uint32_t i = 0; i < 2 * frames; ++i)
                block[i] = int16_t(std::clamp(mix[i], -32768.0f, 32767.0f));
            sink.Write(block.data(), frames);
            done += frames;
        }
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
    benchmark::DoNotOptimize(sink.checksum);
    state.counters["voices"] = voices;
}

#define VOICES Arg(1)->Arg(16)->Arg(48)->Arg(64)->Unit(benchmark::kMicrosecond)->UseManualTime()
BENCHMARK(BM_EngineMixAdpcm)->VOICES;
BENCHMARK(BM_EngineMixPcm)->VOICES;
BENCHMARK(BM_OpenALMix)->VOICES;
BENCHMARK(BM_PlainMix)->VOICES;

}  // namespace

int main(int argc, char** argv)
{
    std::vector<RatioReporter::Pair> pairs;
    for (const char* voices : {"1", "16", "48", "64"}) {
        // Manually timed runs carry the suffix in their names.
        const std::string n = std::string(voices) + "/manual_time";
        pairs.push_back({"BM_EngineMixAdpcm/" + n, "BM_OpenALMix/" + n, "<= 1.5x"});
        pairs.push_back({"BM_EngineMixPcm/" + n, "BM_OpenALMix/" + n, "<= 1.5x"});
        pairs.push_back({"BM_OpenALMix/" + n, "BM_PlainMix/" + n, "for reference"});
    }
    return RunBenchmarksWithRatios(argc, argv, pairs);
}
