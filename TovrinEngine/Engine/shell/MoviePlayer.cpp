/*
 * Plays a movie as elapsed time: Open reads its length, Play notes the start, and position and end
 * are worked out from the time the caller passes in. No timer runs, so the caller has to ask
 * whether the end is reached, using one clock for all calls.
 */
#include "Engine/shell/MoviePlayer.h"

#include "core/base/GameConsole.h"
#include "core/files/MovieFile.h"

#include <fstream>
#include <vector>

bool MoviePlayer::Open(const std::string& path)
{
    // Closed first, so that a failed open leaves the length at 0 and Play does nothing.
    duration_ = 0.0;
    playing_ = paused_ = false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "MoviePlayer: %s cannot be opened", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    char chunk[4096];
    while (file && bytes.size() < kMaxFileBytes) {
        file.read(chunk, sizeof(chunk));
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    }
    if (bytes.size() > kMaxFileBytes)
        bytes.resize(kMaxFileBytes);
    double seconds = 0.0;
    std::string error;
    if (!ReadMovieDuration(bytes.data(), bytes.size(), seconds, error)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "MoviePlayer: %s is not a movie this player can play: %s", path.c_str(),
                             error.c_str());
        return false;
    }
    if (seconds <= 0.0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "MoviePlayer: %s is empty (0 s)", path.c_str());
        return false;
    }
    duration_ = seconds;
    return true;
}

void MoviePlayer::Play(double now)
{
    if (!IsOpen())
        return;
    playing_ = true;
    paused_ = false;
    startedAt_ = now;
}

void MoviePlayer::Pause(double now)
{
    if (!playing_ || paused_)
        return;
    paused_ = true;
    pausedAt_ = now;
}

void MoviePlayer::Resume(double now)
{
    if (!playing_ || !paused_)
        return;
    paused_ = false;
    // Moves the start forward by the length of the pause. Started at 10, paused at 14 and resumed
    // at 20, the start becomes 16, so at 21 the position is 5.
    startedAt_ += now - pausedAt_;
}

void MoviePlayer::Stop()
{
    playing_ = paused_ = false;
}

double MoviePlayer::GetPosition(double now) const
{
    if (!playing_)
        return 0.0;
    const double position = (paused_ ? pausedAt_ : now) - startedAt_;
    return position < 0.0 ? 0.0 : (position > duration_ ? duration_ : position);
}

bool MoviePlayer::HasPlayedToEnd(double now) const
{
    // Stays true after the end until Stop, Pause, or a new Play or Open.
    return IsPlaying() && now - startedAt_ >= duration_;
}
