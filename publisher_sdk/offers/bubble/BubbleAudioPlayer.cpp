/*
 * Makes players for short WAV files and supplies a default one that keeps time without producing
 * sound. Create uses the plugged-in factory if there is one; otherwise it reads the file, lets
 * ParseWave check it and gives the resulting length to a timed player. That player reports the end
 * through a delayed main queue call, which Stop or destruction cancels.
 */
#include "publisher_sdk/offers/bubble/BubbleAudioPlayer.h"

#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMaxSoundFileBytes = 4 * 1024 * 1024;

std::mutex gFactoryLock;
BubbleAudioPlayer::Factory gFactory;

uint32_t ReadU32(const std::string& bytes, size_t at)
{
    // Lowest byte first: 44 AC 00 00 in hex gives 44100. The cast to uint8_t keeps bytes above 7F
    // from turning negative. The caller makes sure four bytes are there.
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t ReadU16(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Plays by the clock: the sound's length after Play, the finish handler runs
// on the main queue. Stop ends it without a report.
class TimedAudioPlayer final : public BubbleAudioPlayer {
public:
    explicit TimedAudioPlayer(double duration) : duration_(duration) {}
    ~TimedAudioPlayer() override { Stop(); }

    void SetFinishHandler(FinishHandler handler) override { handler_ = std::move(handler); }
    bool Play(float /*volume*/) override
    {
        Stop();
        // Each Play gets its own token, so a delayed call left from an earlier run cannot end the
        // new one.
        token_ = std::make_shared<std::atomic<bool>>(true);
        auto token = token_;
        FinishHandler handler = handler_;
        // The call owns copies of the token and handler and never touches the player, which may be
        // gone by then. The exchange lets a run report at most once.
        MainQueue::Shared().PostAfter(duration_, [token, handler] {
            if (token->exchange(false) && handler)
                handler(true);
        });
        return true;
    }
    void Stop() override
    {
        if (token_)
            token_->store(false);
        token_.reset();
    }
    double Duration() const override { return duration_; }

private:
    double duration_;
    FinishHandler handler_;
    std::shared_ptr<std::atomic<bool>> token_;
};

}  // namespace

double WaveInfo::Duration() const
{
    const size_t frameBytes = size_t(channels) * (bitsPerSample / 8);
    if (sampleRate == 0 || frameBytes == 0)
        return 0.0;
    // For 16-bit stereo a frame is 4 bytes, so 176400 bytes at 44100 Hz last 1 second. An
    // incomplete last frame is not counted.
    return double(dataBytes / frameBytes) / double(sampleRate);
}

bool ParseWave(const std::string& bytes, WaveInfo& info)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = ReadU32(bytes, at + 4);
        const size_t body = at + 8;
        // Compared with what remains, not added to the position, so a huge size cannot overflow
        // the sum.
        if (size > bytes.size() - body)
            return false;
        if (id == "fmt " && size >= 16) {
            const uint16_t format = ReadU16(bytes, body);
            info.channels = ReadU16(bytes, body + 2);
            info.sampleRate = ReadU32(bytes, body + 4);
            info.bitsPerSample = ReadU16(bytes, body + 14);
            if (format != 1 || (info.channels != 1 && info.channels != 2) ||
                (info.bitsPerSample != 8 && info.bitsPerSample != 16) || info.sampleRate == 0 ||
                info.sampleRate > 192000)
                return false;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            info.dataOffset = body;
            info.dataBytes = size;
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte: a size of
        // 5 advances by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return false;
}

std::unique_ptr<BubbleAudioPlayer> BubbleAudioPlayer::Create(const std::string& path)
{
    {
        std::lock_guard<std::mutex> guard(gFactoryLock);
        // The factory runs with the lock held, so it must not call Create or SetFactory itself.
        if (gFactory)
            return gFactory(path);
    }
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(path, bytes, kMaxSoundFileBytes))
        return nullptr;
    WaveInfo info;
    if (!ParseWave(bytes, info))
        return nullptr;
    return std::make_unique<TimedAudioPlayer>(info.Duration());
}

void BubbleAudioPlayer::SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> guard(gFactoryLock);
    gFactory = std::move(factory);
}
