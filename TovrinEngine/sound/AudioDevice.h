#pragma once
// AudioDevice: where the sound engine's OpenAL mix goes. The sound engine
// owns OpenAL (sources, buffers, listener) through the context a device
// opens; the device only decides where the mix is heard:
//   - OpenALPlaybackDevice: the system's default output device;
//   - OpenALLoopbackDevice: no hardware. openal-soft renders the mix on
//     request (ALC_SOFT_loopback) in step with the engine clock, and the
//     samples go to a sink: a WAV file (tessary --audio-out), memory (tests)
//     or nowhere (a machine without any output device).
// Every operation runs on the sound thread.

#include "core/base/Time.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Opens the device, creates the context and makes it current. False,
    // with a console line, when the device cannot be opened.
    virtual bool Open(Time now) = 0;
    // Brings the output up to now (loopback devices render), then destroys
    // the context and closes the device.
    virtual void Close(Time now) = 0;
    // Output stops (the context is no longer current) until Resume; a
    // loopback device writes silence for the time in between.
    virtual void Suspend(Time now) = 0;
    virtual void Resume(Time now) = 0;
    // Loopback devices render the mix up to now; playback devices mix by themselves.
    virtual void Advance(Time /*now*/) {}

    // The device specifier for the start-up line.
    virtual const char* GetName() const = 0;
    // Whether anyone hears or keeps the output (a loopback device whose
    // samples are discarded does not).
    virtual bool IsAudible() const { return true; }
};

// Where a loopback device's samples go: interleaved 16-bit stereo frames.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void Write(const int16_t* frames, uint32_t frameCount) = 0;
    // The last frames were written.
    virtual void Finish() {}
};

// Writes a 16-bit stereo PCM WAV file; the sizes in its header are brought
// up to date after every write, so the file is complete whenever the game
// stops.
class WaveFileSink final : public AudioSink {
public:
    WaveFileSink(const char* path, uint32_t sampleRate);
    ~WaveFileSink() override;
    // False (one console line) when the file could not be created.
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const int16_t* frames, uint32_t frameCount) override;
    void Finish() override;

private:
    void UpdateHeader();

    void* file_ = nullptr;  // FILE*
    uint32_t sampleRate_;
    uint64_t dataBytes_ = 0;
};

// Keeps every frame (tests read them back).
class MemoryAudioSink final : public AudioSink {
public:
    void Write(const int16_t* frames, uint32_t frameCount) override
    {
        samples.insert(samples.end(), frames, frames + 2 * size_t(frameCount));
    }
    std::vector<int16_t> samples;  // interleaved left, right
};

// The rate loopback devices render at.
constexpr uint32_t kLoopbackSampleRate = 44100;

// The system's default output device; null when openal-soft offers none.
std::unique_ptr<AudioDevice> CreatePlaybackAudioDevice();
// Renders into the sink (not owned; null: the mix is discarded). With a
// clock of its own in tests: the engine's clock is passed to every call.
std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(AudioSink* sink);
