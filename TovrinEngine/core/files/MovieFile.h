#pragma once
// The one thing this platform reads of an MP4 movie: its length, from the
// movie header ("mvhd" inside "moov"), for the shell's movie player; and the
// smallest MP4 file that carries one, which the build writes as the demo's
// intro video.

#include <cstddef>
#include <cstdint>
#include <string>

// Longest movie accepted, in seconds.
constexpr double kMaxMovieSeconds = 600.0;

// The movie's length in seconds from MP4 bytes: the first "moov" box at the
// top level and its "mvhd" (version 0 or 1). False, with the reason in error,
// for anything else: a box running past the end, no movie header, a time
// scale of 0, an unknown (all ones) or too long a duration.
bool ReadMovieDuration(const uint8_t* bytes, size_t size, double& seconds, std::string& error);

// "ftyp", then "moov" holding a version 0 "mvhd" of the given length (time
// scale 1000; clamped to 0 .. kMaxMovieSeconds).
std::string WriteMovieHeaderFile(double seconds);
