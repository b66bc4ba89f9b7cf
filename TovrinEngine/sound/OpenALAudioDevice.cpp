#include "sound/AudioDevice.h"

#include "core/base/GameConsole.h"
#include "sound/SoundTypes.h"
#include "sound/WaveFormat.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdio>
#include <cstring>

namespace {

// A device and its one context. Suspending keeps the listener gain aside and
// sets it to 0, since suspending a context only defers its updates.
struct OutputContext {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALfloat listenerGain = 1.0f;

    // Creates the context on the open device and makes it current.
    bool CreateContext(const ALCint* attributes)
    {
        context = alcCreateContext(device, attributes);
        return context && alcMakeContextCurrent(context);
    }
    void Close()
    {
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
    }
    void Suspend()
    {
        alcMakeContextCurrent(context);
        alGetListenerf(AL_GAIN, &listenerGain);
        alListenerf(AL_GAIN, 0.0f);
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(context);
    }
    void Resume()
    {
        alcMakeContextCurrent(context);
        alcProcessContext(context);
        alListenerf(AL_GAIN, listenerGain);
        alGetError();
    }
};

class OpenALPlaybackDevice final : public AudioDevice {
public:
    bool Open(Time) override
    {
        output_.device = alcOpenDevice(nullptr);
        if (!output_.device)
            return false;
        const ALCchar* specifier = alcGetString(output_.device, ALC_DEVICE_SPECIFIER);
        std::snprintf(name_, sizeof(name_), "%s", specifier ? specifier : "default");
        if (!output_.CreateContext(nullptr)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: no OpenAL context on %s", name_);
            output_.Close();
            return false;
        }
        return true;
    }
    void Close(Time) override { output_.Close(); }
    void Suspend(Time) override { output_.Suspend(); }
    void Resume(Time) override { output_.Resume(); }
    const char* GetName() const override { return name_; }

private:
    OutputContext output_;
    char name_[256] = "";
};

class OpenALLoopbackDevice final : public AudioDevice {
public:
    explicit OpenALLoopbackDevice(AudioSink* sink) : sink_(sink) {}

    bool Open(Time now) override
    {
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !render_) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: OpenAL has no loopback device");
            return false;
        }
        output_.device = openLoopback(nullptr);
        if (!output_.device) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: the OpenAL loopback device did not open");
            return false;
        }
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, ALCint(kLoopbackSampleRate), 0};
        if (!output_.CreateContext(attributes)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                            "SoundEngine: the loopback device refused 16-bit stereo at %u Hz",
                            unsigned(kLoopbackSampleRate));
            output_.Close();
            return false;
        }
        start_ = now;
        framesDone_ = 0;
        return true;
    }

    void Close(Time now) override
    {
        if (output_.context)
            Advance(now);
        output_.Close();
        if (sink_)
            sink_->Finish();
    }

    void Suspend(Time now) override
    {
        Advance(now);
        suspended_ = true;
        output_.Suspend();
    }

    void Resume(Time now) override
    {
        Advance(now);
        suspended_ = false;
        output_.Resume();
    }

    void Advance(Time now) override
    {
        if (!output_.device)
            return;
        const double seconds = (now - start_).ToSecondsPrecise();
        const uint64_t due = seconds > 0.0 ? uint64_t(seconds * kLoopbackSampleRate) : 0;
        while (framesDone_ < due) {
            const uint64_t left = due - framesDone_;
            const uint32_t frames = left < kBlockFrames ? uint32_t(left) : kBlockFrames;
            if (suspended_)
                std::memset(block_, 0, sizeof(int16_t) * 2 * frames);
            else
                render_(output_.device, block_, ALCsizei(frames));
            if (sink_)
                sink_->Write(block_, frames);
            framesDone_ += frames;
        }
    }

    const char* GetName() const override { return sink_ ? "loopback" : "loopback (discarded)"; }
    bool IsAudible() const override { return sink_ != nullptr; }

private:
    static constexpr uint32_t kBlockFrames = 1024;

    AudioSink* sink_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    OutputContext output_;
    bool suspended_ = false;
    Time start_;
    uint64_t framesDone_ = 0;
    int16_t block_[2 * kBlockFrames];
};

} // namespace

std::unique_ptr<AudioDevice> CreatePlaybackAudioDevice()
{
    return std::make_unique<OpenALPlaybackDevice>();
}

std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(AudioSink* sink)
{
    return std::make_unique<OpenALLoopbackDevice>(sink);
}

// --- WAV capture -------------------------------------------------------------------------------

WaveFileSink::WaveFileSink(const char* path, uint32_t sampleRate) : sampleRate_(sampleRate)
{
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "WaveFileSink: cannot create %s", path ? path : "(none)");
        return;
    }
    file_ = file;
    UpdateHeader();
}

WaveFileSink::~WaveFileSink()
{
    Finish();
}

void WaveFileSink::Write(const int16_t* frames, uint32_t frameCount)
{
    FILE* file = static_cast<FILE*>(file_);
    if (!file || frameCount == 0)
        return;
    // 16-bit samples are little-endian in the file and on the host.
    const size_t bytes = sizeof(int16_t) * 2 * size_t(frameCount);
    if (std::fwrite(frames, 1, bytes, file) != bytes) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "WaveFileSink: writing the captured sound failed");
        Finish();
        return;
    }
    dataBytes_ += bytes;
    UpdateHeader();
}

void WaveFileSink::UpdateHeader()
{
    FILE* file = static_cast<FILE*>(file_);
    const uint32_t dataBytes = dataBytes_ > 0xFFFFFF00u ? 0xFFFFFF00u : uint32_t(dataBytes_);
    uint8_t header[kMaxWaveHeaderBytes];
    const uint32_t headerBytes = WriteWaveHeader(MakePcmWaveFormat(2, sampleRate_), dataBytes, header);
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, headerBytes, file);
    std::fseek(file, end > long(headerBytes) ? end : long(headerBytes), SEEK_SET);
    std::fflush(file);
}

void WaveFileSink::Finish()
{
    if (FILE* file = static_cast<FILE*>(file_)) {
        UpdateHeader();
        std::fclose(file);
    }
    file_ = nullptr;
}
