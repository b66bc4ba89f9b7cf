/*
 * Makes test sounds and a running sound engine, and measures what comes out. Tones are built as
 * interleaved 16-bit samples, wrapped as PCM or ADPCM wave files in memory and written to the
 * scratch folder mounted as "sounds". The engine renders into a memory sink and is given a
 * process-wide clock that only SetTestClock moves. A test adds files, starts sounds, advances with
 * RunUntil or StepUntil, and takes the RMS of the captured frames. The clock, mounts and resource
 * manager are global, so fixtures must not overlap.
 */
#include "SoundTestSupport.h"

#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "scene/services/EntitySoundProxy.h"
#include "sound/SoundServices.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace soundtest {

namespace {

// Atomic so that the test can move the time while another thread reads it.
std::atomic<int64_t> gClockTicks{0};

}  // namespace

PcmSound MakeTone(uint16_t channels, uint32_t sampleRate, double seconds, double hz, double amplitude)
{
    PcmSound sound;
    sound.channels = channels;
    sound.sampleRate = sampleRate;
    const size_t frames = size_t(seconds * sampleRate);
    sound.samples.resize(frames * channels);
    // Channel c sounds at hz * (c + 1), so 440 Hz in stereo gives 440 and 880. Scaling by 32767
    // keeps amplitude 1 within int16_t.
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            sound.samples[i * channels + c] = int16_t(
                std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * double(i) / sampleRate)));
    return sound;
}

std::vector<uint8_t> PcmWaveBytes(const PcmSound& sound)
{
    const WaveFormat format = MakePcmWaveFormat(sound.channels, sound.sampleRate);
    const uint32_t size = uint32_t(sound.samples.size() * 2);
    // The first call has no destination and only answers the size; the second fills the buffer.
    std::vector<uint8_t> bytes(WriteWaveFile(format, nullptr, size, nullptr));
    WriteWaveFile(format, reinterpret_cast<const uint8_t*>(sound.samples.data()), size, bytes.data());
    return bytes;
}

std::vector<uint8_t> AdpcmWaveBytes(const PcmSound& sound, uint16_t blockAlign)
{
    const std::vector<uint8_t> blocks = EncodeMsAdpcm(sound, blockAlign);
    const WaveFormat format = MakeAdpcmFormat(sound.channels, sound.sampleRate, blockAlign);
    std::vector<uint8_t> bytes(WriteWaveFile(format, nullptr, uint32_t(blocks.size()), nullptr));
    WriteWaveFile(format, blocks.data(), uint32_t(blocks.size()), bytes.data());
    return bytes;
}

std::string AsString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool HaveSox()
{
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

bool RunSox(const std::string& arguments)
{
    return std::system(("sox " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

std::vector<int16_t> SoxDecode(const std::string& path)
{
    const std::string raw = path + ".raw";
    std::vector<int16_t> samples;
    if (!RunSox("'" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"))
        return samples;
    // The raw output has no header, so its bytes are the samples.
    std::vector<uint8_t> bytes;
    ReadWholeFile(raw, bytes);
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::remove(raw.c_str());
    return samples;
}

double Rms(const std::vector<int16_t>& stereo, size_t firstFrame, size_t frameCount)
{
    // Clamped to the frames captured; a range that lies wholly beyond them answers 0.
    const size_t end = std::min(stereo.size() / 2, firstFrame + frameCount);
    if (end <= firstFrame)
        return 0.0;
    double sum = 0.0;
    for (size_t i = firstFrame * 2; i < end * 2; ++i)
        sum += double(stereo[i]) * stereo[i];
    return std::sqrt(sum / double((end - firstFrame) * 2)) / 32768.0;
}

void SetTestClock(double seconds)
{
    gClockTicks.store(Time::FromSeconds(seconds).ticks_, std::memory_order_release);
}

Time TestClock()
{
    return Time(gClockTicks.load(std::memory_order_acquire));
}

SoundEngineFixture::SoundEngineFixture(bool steppedClock)
{
    // The clock, mount, services and device are all in place before the engine starts.
    SetTestClock(0.0);
    FileSystem::UnmountAll();
    FileSystem::MountDirectory("sounds", scratch.Path().c_str());
    InstallSoundServices(engine);
    gResourceManager.Start(true);
    engine.SetClock(&TestClock);
    engine.SetSteppedClock(steppedClock);
    engine.SetAudioDevice(CreateLoopbackAudioDevice(&sink));
    engine.Start();
    engine.Sync();
}

SoundEngineFixture::~SoundEngineFixture()
{
    // Stopped here because the sink is declared after the engine and so is destroyed before it.
    engine.Stop();
    gResourceManager.Stop();
    UninstallSoundServices();
    ResourceManager::SetContainerFactory(RESOURCE_SOUND, nullptr);
    FileSystem::UnmountAll();
}

void SoundEngineFixture::AddSoundFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    testsupport::WriteHostFile(scratch / name, AsString(bytes));
}

void SoundEngineFixture::RunUntil(double seconds)
{
    now_ = seconds;
    SetTestClock(seconds);
    // The update is only posted; Sync makes its results visible to the caller.
    engine.PostUpdateNow();
    engine.Sync();
}

void SoundEngineFixture::StepUntil(double seconds)
{
    // From 0 to 0.1 this runs 0.03, 0.06 and 0.09, and the last call runs 0.1. The 1e-9 keeps
    // rounding from losing a step that lands exactly on the end.
    while (now_ + 0.03 < seconds + 1e-9) {
        RunUntil(now_ + 0.03);
        // Resources load on their own thread: let a waiting sound find them loaded.
        gResourceManager.Sync();
    }
    RunUntil(seconds);
}

double SoundEngineFixture::RmsBetween(double a, double b) const
{
    return Rms(sink.samples, size_t(a * kLoopbackSampleRate), size_t((b - a) * kLoopbackSampleRate));
}

}  // namespace soundtest
