#pragma once
// The shell's movie player for the intro video. This platform has no video
// decoder: the player reads the movie's length from its MP4 movie header
// ("mvhd" inside "moov") and plays it as time on the shell's clock, showing
// no picture (the shell covers the game's view with black meanwhile). It pauses and resumes with the
// application, can be stopped, and reports when it has played to its end,
// which the shell takes as the playback-did-finish notification.
//
// Main thread.

#include <cstddef>
#include <string>

class MoviePlayer {
public:
    // Largest file read looking for the movie header.
    static constexpr size_t kMaxFileBytes = 16u << 20;

    // Reads the movie's length. False (logged) when the file is missing or
    // holds no usable movie header; the player then stays closed.
    bool Open(const std::string& path);
    bool IsOpen() const { return duration_ > 0.0; }
    double GetDuration() const { return duration_; }

    // Times are seconds on the caller's clock.
    void Play(double now);
    // Holds the movie where it is (the application resigned active); a
    // second pause changes nothing.
    void Pause(double now);
    void Resume(double now);
    // Ends playback for good (a touch skipped the movie).
    void Stop();
    bool IsPlaying() const { return playing_ && !paused_; }
    bool IsPaused() const { return playing_ && paused_; }
    // Seconds played so far.
    double GetPosition(double now) const;
    // True once the whole movie has played (never while paused or after Stop).
    bool HasPlayedToEnd(double now) const;

private:
    double duration_ = 0.0;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0.0;  // when position 0 was, on the caller's clock
    double pausedAt_ = 0.0;
};
