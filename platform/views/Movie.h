#pragma once
// Movie: a short video as this platform plays it, a run of pictures shown
// one after another at a fixed rate. A movie file (".tmovie", written by the
// content tool `moviebake`) holds, little-endian:
//
//   "TMOV"              4 bytes
//   version             u32, 1
//   width, height       u32 each, pixels, 1 to 2048
//   frames per second   u32, 1 to 60
//   frame count         u32, 1 to 1200
//   per frame           u32 byte length, then a PNG of width x height
//
// and nothing after the last frame. Reading checks every field and every
// picture; a file that breaks any rule is refused whole.
//
// Movies are immutable and shared; any thread may read one, the main thread draws it.

#include "platform/views/Geometry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Image;

class Movie {
public:
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr unsigned kMaxSide = 2048;
    static constexpr unsigned kMaxFramesPerSecond = 60;
    static constexpr unsigned kMaxFrames = 1200;

    // The movie of a file's bytes; null with the reason in *error when they break a rule.
    static std::shared_ptr<Movie> FromData(const std::string& bytes, std::string* error = nullptr);
    // A movie of pictures already made (tests, a still shown for a time); null when
    // there are none, a picture is null or the rate is outside 1 to 60.
    static std::shared_ptr<Movie> FromFrames(std::vector<std::shared_ptr<Image>> frames, unsigned framesPerSecond);

    size_t FrameCount() const { return frames_.size(); }
    unsigned FramesPerSecond() const { return framesPerSecond_; }
    double Seconds() const { return double(frames_.size()) / framesPerSecond_; }
    const std::shared_ptr<Image>& Frame(size_t index) const { return frames_[index]; }
    Size FrameSize() const;

private:
    Movie(std::vector<std::shared_ptr<Image>> frames, unsigned framesPerSecond)
        : frames_(std::move(frames)), framesPerSecond_(framesPerSecond)
    {
    }

    std::vector<std::shared_ptr<Image>> frames_;
    unsigned framesPerSecond_;
};
