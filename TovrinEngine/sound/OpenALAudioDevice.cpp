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

// Pauses and resumes the context's output: the listener gain is kept while
// suspended, since suspending a context only defers its updates.
class ContextPause {
public:
    void Suspend(ALCcontext* context)
    {
        alcMakeContextCurrent(context);
        alGetListenerf(AL_GAIN, &listenerGain_);
        alListenerf(AL_GAIN, 0.0f);
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(context);
    }
    void Resume(ALCcontext* context)
    {
        alcMakeContextCurrent(context);
        alcProcessContext(context);
        alListenerf(AL_GAIN, listenerGain_);
        alGetError();
    }

private:
    ALfloat listenerGain_ = 1.0f;
};

class OpenALPlaybackDevice final : public AudioDevice {
public:
    bool Open(Time) override
    {
        device_ = alcOpenDevice(nullptr);
        if (!device_)
            return false;
        const ALCchar* specifier = alcGetString(device_, ALC_DEVICE_SPECIFIER);
        std::snprintf(name_, sizeof(name_), "%s", specifier ? specifier : "default");
        context_ = alcCreateContext(device_, nullptr);
        if (!context_ || !alcMakeContextCurrent(context_)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: no OpenAL context on %s", name_);
            Close(Time());
            return false;
        }
        return true;
    }
    void Close(Time) override
    {
        alcMakeContextCurrent(nullptr);
        if (context_)
            alcDestroyContext(context_);
        if (device_)
            alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
    }
    void Suspend(Time) override { pause_.Suspend(context_); }
    void Resume(Time) override { pause_.Resume(context_); }
    const char* GetName() const override { return name_; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ContextPause pause_;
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
        device_ = openLoopback(nullptr);
        if (!device_) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: the OpenAL loopback device did not open");
            return false;
        }
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, ALCint(kLoopbackSampleRate), 0};
        context_ = alcCreateContext(device_, attributes);
        if (!context_ || !alcMakeContextCurrent(context_)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                            "SoundEngine: the loopback device refused 16-bit stereo at %u Hz",
                            unsigned(kLoopbackSampleRate));
            Close(now);
            return false;
        }
        start_ = now;
        framesDone_ = 0;
        return true;
    }

    void Close(Time now) override
    {
        if (device_ && context_)
            Advance(now);
        alcMakeContextCurrent(nullptr);
        if (context_)
            alcDestroyContext(context_);
        if (device_)
            alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
        if (sink_)
            sink_->Finish();
    }

    void Suspend(Time now) override
    {
        Advance(now);
        suspended_ = true;
        pause_.Suspend(context_);
    }

    void Resume(Time now) override
    {
        Advance(now);
        suspended_ = false;
        pause_.Resume(context_);
    }

    void Advance(Time now) override
    {
        if (!device_)
            return;
        const double seconds = (now - start_).ToSecondsPrecise();
        const uint64_t due = seconds > 0.0 ? uint64_t(seconds * kLoopbackSampleRate) : 0;
        while (framesDone_ < due) {
            const uint64_t left = due - framesDone_;
            const uint32_t frames = left < kBlockFrames ? uint32_t(left) : kBlockFrames;
            if (suspended_)
                std::memset(block_, 0, sizeof(int16_t) * 2 * frames);
            else
                render_(device_, block_, ALCsizei(frames));
            if (sink_)
                sink_->Write(block_, frames);
            framesDone_ += frames;
        }
    }

    const char* GetName() const override { return sink_ ? "loopback" : "loopback (discarded)"; }

private:
    static constexpr uint32_t kBlockFrames = 1024;

    AudioSink* sink_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ContextPause pause_;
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
