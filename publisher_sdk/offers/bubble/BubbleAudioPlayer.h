#pragma once
// The platform's player of one short sound file, as the bubble scene's audio
// nodes use it: made from a WAV file (8- or 16-bit PCM, mono or stereo),
// played once at a volume, stopped; it reports the end of playback (or a
// failure while playing) to its finish handler on the main queue
// (platform/services/MainQueue.h). The default player checks the file and
// times the sound's length; a sound output is plugged in with SetFactory.
//
// Main thread, or the update loop's thread for creation and Play.

#include <functional>
#include <memory>
#include <string>

class BubbleAudioPlayer {
public:
    using FinishHandler = std::function<void(bool successfully)>;
    using Factory = std::function<std::unique_ptr<BubbleAudioPlayer>(const std::string& path)>;

    // Null when the file is missing or no sound this player reads.
    static std::unique_ptr<BubbleAudioPlayer> Create(const std::string& path);
    // Replaces how players are made (tests); an empty factory restores the default.
    static void SetFactory(Factory factory);

    virtual ~BubbleAudioPlayer() = default;
    virtual void SetFinishHandler(FinishHandler handler) = 0;
    // Once, no loops; false when playback could not start.
    virtual bool Play(float volume) = 0;
    virtual void Stop() = 0;
    virtual double Duration() const = 0;
};

// The samples of a WAV file: rate, channels and length. False for anything
// but uncompressed 8- or 16-bit PCM with one or two channels.
struct WaveInfo {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    size_t dataOffset = 0;
    size_t dataBytes = 0;
    double Duration() const;
};
bool ParseWave(const std::string& bytes, WaveInfo& info);
