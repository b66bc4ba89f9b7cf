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

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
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
    // Output stops until Resume: the listener is muted and the device stops
    // mixing (a loopback device writes silence for the time in between). The
    // context stays current, so sounds may still be started, stopped and
    // deleted meanwhile; the sounds that play go on where they were.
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

// Writes a 16-bit stereo PCM WAV file. The header is written once when the
// file opens; its two size fields are brought up to date after every write,
// so the file is complete whenever the game stops. Every write is checked:
// the first failure is kept, logged once, and ends the capture.
class WaveFileSink final : public AudioSink {
public:
    WaveFileSink() = default;
    ~WaveFileSink() override;
    WaveFileSink(const WaveFileSink&) = delete;
    WaveFileSink& operator=(const WaveFileSink&) = delete;

    // Before the sound thread starts. Creates path, or replaces it when it is
    // a regular file that is empty or holds a WAV file (never a device, a
    // FIFO, a folder, a link or another file), and writes the header. False
    // with error (a sentence naming the path and the cause) otherwise.
    bool Open(const char* path, uint32_t sampleRate, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }

    // Sound thread.
    void Write(const int16_t* frames, uint32_t frameCount) override;
    // Brings the sizes up to date and closes the file (checked too).
    void Finish() override;

    // After the sound thread stopped: whether a write failed, and why.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    std::string GetError() const;

private:
    bool WriteAll(const void* bytes, size_t size);
    bool WriteSizes();
    void Fail(const char* what, int errorNumber);

    int fd_ = -1;
    std::string path_;
    uint32_t headerBytes_ = 0;
    uint64_t dataBytes_ = 0;
    std::atomic<bool> failed_{false};
    std::string error_;  // written before failed_ is set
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
// The listener's gain: the whole mix sits 6 dB below full scale, so that the
// sounds of a busy battle add up without clipping (openal-soft's output
// limiter catches the rare peak above that).
constexpr float kMixHeadroomGain = 0.5f;

// The system's default output device; null when openal-soft offers none.
std::unique_ptr<AudioDevice> CreatePlaybackAudioDevice();
// Renders into the sink (not owned; null: the mix is discarded). With a
// clock of its own in tests: the engine's clock is passed to every call.
std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(AudioSink* sink);
