/*
 * Implements the two outputs over one helper that owns the device and its context, plus the WAV
 * writer a loopback device can feed. In loopback, Advance works out how many frames the clock is
 * owed, renders or zeroes them block by block and hands each block to the sink, which appends it
 * and patches the header sizes. Suspend, Resume and Close call Advance first, so the time before a
 * change is produced in the old state. A write failure closes the file, and its text reaches other
 * threads through an atomic flag.
 */
#include "sound/AudioDevice.h"

#include "core/base/GameConsole.h"
#include "sound/SoundTypes.h"
#include "sound/WaveFormat.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device and its one context. The context stays current from its creation
// to its destruction, suspended or not: the sound thread handles messages and
// may run update cycles while suspended, and every source it stops or deletes
// then must really stop and go. Suspending mutes the listener (its gain is
// kept aside) and, where the device can, pauses its mixing, so the sounds
// that play resume where they were.
struct OutputContext {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALfloat listenerGain = kMixHeadroomGain;
    bool devicePaused = false;

    // Creates the context on the open device with openal-soft's output
    // limiter, makes it current and gives the mix its headroom.
    bool CreateContext(const ALCint* formatAttributes)
    {
        // Room for five attribute pairs, the limiter pair and the closing 0: 10 + 2 + 1 = 13 of 16
        // entries. The loopback format has three pairs, so its list takes at most 9. A null list
        // skips the loop and leaves the format to OpenAL.
        ALCint attributes[16];
        int count = 0;
        for (const ALCint* at = formatAttributes; at && at[0] && count < 10; at += 2) {
            attributes[count++] = at[0];
            attributes[count++] = at[1];
        }
        if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) {
            attributes[count++] = ALC_OUTPUT_LIMITER_SOFT;
            attributes[count++] = ALC_TRUE;
        }
        attributes[count] = 0;
        context = alcCreateContext(device, attributes);
        // On failure the device, and perhaps a context, stay behind: the caller has to call Close,
        // as both Open methods do.
        if (!context || !alcMakeContextCurrent(context))
            return false;
        alListenerf(AL_GAIN, kMixHeadroomGain);
        alGetError();
        return true;
    }
    void Close()
    {
        // The order matters: a context must not be current when it is destroyed, and must be gone
        // before its device closes. The null checks let this run after an Open that got only
        // halfway.
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
    }
    void Suspend(bool pauseDevice)
    {
        // Has to alternate with Resume: a second Suspend in a row would save the 0 set below, and
        // Resume would then restore silence.
        alGetListenerf(AL_GAIN, &listenerGain);
        alListenerf(AL_GAIN, 0.0f);
        alGetError();
        if (pauseDevice && alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
            auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
            if (pause) {
                pause(device);
                devicePaused = true;
            }
        }
    }
    void Resume()
    {
        // Undoes only a pause that Suspend really made; otherwise just the gain comes back, as on
        // a loopback device or one without the pause extension.
        if (devicePaused) {
            auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
            if (resume)
                resume(device);
            devicePaused = false;
        }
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
        // Copied, cut to 255 characters, so that GetName does not depend on a string OpenAL owns.
        std::snprintf(name_, sizeof(name_), "%s", specifier ? specifier : "default");
        if (!output_.CreateContext(nullptr)) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "SoundEngine: no OpenAL context on %s", name_);
            output_.Close();
            return false;
        }
        return true;
    }
    void Close(Time) override { output_.Close(); }
    void Suspend(Time) override { output_.Suspend(true); }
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
        // Looked up with a null device because none exists yet. Both functions must be found
        // before anything is opened, so this early return has nothing to clean up.
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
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
        // Must agree with block_ and AudioSink::Write: two int16_t samples per frame, left and
        // right interleaved.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     ALCint(kLoopbackSampleRate),
                                     0};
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
        // Without a context, as after a failed Open, there is nothing to render. Otherwise the
        // last frames have to be made while the context still exists and written before the sink
        // finishes.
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
        // Nothing renders while suspended: the sources stand still.
        output_.Suspend(false);
    }

    void Resume(Time now) override
    {
        // Runs while suspended_ is still set, so the pause is filled with zeros: 2 s of it add
        // about 88200 silent frames and keep the capture in step with the clock.
        Advance(now);
        suspended_ = false;
        output_.Resume();
    }

    void Advance(Time now) override
    {
        if (!output_.device)
            return;
        // The target is counted from start_ on every call, so the fractions cut off here never add
        // up. One second after Open, due is 44100: starting from 0 that makes 43 blocks of 1024
        // frames and one of 68. A time before start_, or one already covered, renders nothing.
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

    // Not deleted here; it has to outlive the call to Close, which still writes to it and finishes
    // it.
    AudioSink* sink_;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    OutputContext output_;
    bool suspended_ = false;
    Time start_;
    uint64_t framesDone_ = 0;
    int16_t block_[2 * kBlockFrames];
};

}  // namespace

std::unique_ptr<AudioDevice> CreatePlaybackAudioDevice()
{
    return std::make_unique<OpenALPlaybackDevice>();
}

std::unique_ptr<AudioDevice> CreateLoopbackAudioDevice(AudioSink* sink)
{
    return std::make_unique<OpenALLoopbackDevice>(sink);
}

// --- WAV capture -------------------------------------------------------------------------------

namespace {

// WAV sizes are 32-bit: a capture stops short of that.
constexpr uint64_t kMaxWaveDataBytes = 0xFFFFFF00u;

// An empty file passes, which includes one that open has just created. Any other needs 12 bytes
// with RIFF at 0 and WAVE at 8. pread leaves the file position at 0, where the header goes next.
bool IsOurs(int fd, const struct stat& info)
{
    if (info.st_size == 0)
        return true;
    uint8_t head[12];
    if (info.st_size < off_t(sizeof(head)) || pread(fd, head, sizeof(head), 0) != ssize_t(sizeof(head)))
        return false;
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

WaveFileSink::~WaveFileSink()
{
    Finish();
}

bool WaveFileSink::Open(const char* path, uint32_t sampleRate, std::string& error)
{
    Finish();
    path_ = path ? path : "";
    auto refuse = [&](const std::string& why) {
        // The reason is already text when this runs, so close cannot disturb the errno it was made
        // from.
        error = "cannot write the audio capture " + path_ + ": " + why;
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return false;
    };
    if (path_.empty())
        return refuse("no file name");
    // Never blocks on a FIFO, never follows a link; what it opened is checked
    // before a byte changes.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return refuse(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("it is not a regular file (a capture is only written to a file of its own)");
    if (!IsOurs(fd_, info))
        return refuse("the file exists and is not a WAV file; it was left as it was");
    if (ftruncate(fd_, 0) != 0)
        return refuse(std::strerror(errno));
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(std::strerror(errno));
    uint8_t header[kMaxWaveHeaderBytes];
    headerBytes_ = WriteWaveHeader(MakePcmWaveFormat(2, sampleRate), 0, header);
    dataBytes_ = 0;
    failed_.store(false, std::memory_order_release);
    error_.clear();
    if (!WriteAll(header, headerBytes_))
        return refuse(std::string("writing its header failed: ") + std::strerror(errno));
    return true;
}

bool WaveFileSink::WriteAll(const void* bytes, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    // write may take only part of the buffer, so the loop goes on from where it stopped. A result
    // of 0 sets no errno; EIO is stored because Fail reads an error number of 0 as the size limit.
    while (size > 0) {
        const ssize_t written = write(fd_, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool WaveFileSink::WriteSizes()
{
    uint8_t riffSize[4];
    uint8_t dataSize[4];
    // The RIFF size leaves out the first 8 bytes of the file. With a 44-byte header and 4096 data
    // bytes it is 4132 (0x1024), stored low byte first as 24 10 00 00. The data size sits in the
    // last 4 header bytes. pwrite does not move the file position, so the next samples still
    // append.
    const uint32_t riff = uint32_t(headerBytes_ - 8 + dataBytes_);
    const uint32_t data = uint32_t(dataBytes_);
    for (int i = 0; i < 4; ++i) {
        riffSize[i] = uint8_t(riff >> (8 * i));
        dataSize[i] = uint8_t(data >> (8 * i));
    }
    return pwrite(fd_, riffSize, 4, 4) == 4 && pwrite(fd_, dataSize, 4, off_t(headerBytes_ - 4)) == 4;
}

void WaveFileSink::Fail(const char* what, int errorNumber)
{
    error_ = std::string(what) + " the audio capture " + path_ +
             " failed: " + (errorNumber ? std::strerror(errorNumber) : "the WAV size limit (4 GB) was reached");
    gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "WaveFileSink: %s", error_.c_str());
    // Set after error_ is complete; the release pairs with the acquire in Failed. With fd_ at -1,
    // later Write and Finish calls return at once.
    failed_.store(true, std::memory_order_release);
    close(fd_);
    fd_ = -1;
}

void WaveFileSink::Write(const int16_t* frames, uint32_t frameCount)
{
    if (fd_ < 0 || frameCount == 0)
        return;
    // 16-bit samples are little-endian in the file and on the host.
    const size_t bytes = sizeof(int16_t) * 2 * size_t(frameCount);
    // A block that would cross the limit is dropped whole. The limit lies 256 bytes below 2^32, so
    // the RIFF size, which adds the header less 8, still fits 32 bits.
    if (dataBytes_ + bytes > kMaxWaveDataBytes) {
        Fail("writing", 0);
        return;
    }
    if (!WriteAll(frames, bytes)) {
        Fail("writing", errno);
        return;
    }
    // Counted only once the whole block is written: after a failed write the header still gives
    // the size up to the last complete block.
    dataBytes_ += bytes;
    if (!WriteSizes())
        Fail("updating the header of", errno);
}

void WaveFileSink::Finish()
{
    if (fd_ < 0)
        return;
    if (!WriteSizes()) {
        Fail("updating the header of", errno);
        return;
    }
    // Cleared before close, so a repeated Finish, such as the destructor's, does not close the
    // descriptor again. A close error is reported here and not through Fail, which would call
    // close itself.
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        fd_ = -1;
        error_ = "closing the audio capture " + path_ + " failed: " + std::strerror(errno);
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel, "WaveFileSink: %s", error_.c_str());
        failed_.store(true, std::memory_order_release);
    }
}

std::string WaveFileSink::GetError() const
{
    // error_ is read only after the flag has been seen set, which makes the text written before it
    // visible to this thread.
    return Failed() ? error_ : std::string();
}
