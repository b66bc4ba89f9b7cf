/*
 * Turns the bytes of a movie file into a Movie, or wraps pictures already made. FromData walks the
 * bytes with one cursor that ReadU32 and the frame loop move forward, and the first broken rule
 * ends the walk through Refuse, so nothing half read is handed out. Both factories refuse an empty
 * run of pictures, which FrameSize relies on.
 */
#include "platform/views/Movie.h"

#include "platform/views/Image.h"

#include <cstdint>
#include <utility>

namespace {

bool ReadU32(const std::string& bytes, size_t& at, uint32_t& value)
{
    // Needs at <= bytes.size(), or the unsigned subtraction wraps. Callers keep to this by moving
    // at only past bytes already checked.
    if (bytes.size() - at < 4)
        return false;
    // The uint8_t casts keep a signed char from spreading its sign over the higher bytes. The hex
    // bytes 40 01 00 00 read as 0x140, which is 320.
    value = uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
            uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    at += 4;
    return true;
}

std::shared_ptr<Movie> Refuse(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return nullptr;
}

}  // namespace

std::shared_ptr<Movie> Movie::FromData(const std::string& bytes, std::string* error)
{
    if (bytes.size() > kMaxFileBytes)
        return Refuse(error, "the file is larger than a movie may be");
    if (bytes.compare(0, 4, "TMOV") != 0 || bytes.size() < 4)
        return Refuse(error, "no movie file (no TMOV mark)");
    size_t at = 4;
    uint32_t version = 0, width = 0, height = 0, rate = 0, count = 0;
    if (!ReadU32(bytes, at, version) || !ReadU32(bytes, at, width) || !ReadU32(bytes, at, height) ||
        !ReadU32(bytes, at, rate) || !ReadU32(bytes, at, count))
        return Refuse(error, "the header is cut short");
    if (version != 1)
        return Refuse(error, "an unknown movie version");
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return Refuse(error, "the picture size is outside 1 to 2048");
    if (rate == 0 || rate > kMaxFramesPerSecond)
        return Refuse(error, "the frame rate is outside 1 to 60");
    // Checked before the reserve below, so a damaged count cannot ask for a huge allocation.
    if (count == 0 || count > kMaxFrames)
        return Refuse(error, "the frame count is outside 1 to 1200");
    std::vector<std::shared_ptr<Image>> frames;
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        // Comparing with the bytes left, instead of adding length to at, cannot overflow.
        if (!ReadU32(bytes, at, length) || length > bytes.size() - at)
            return Refuse(error, "a frame is cut short");
        std::shared_ptr<Image> frame = Image::FromPngData(bytes.substr(at, length));
        at += length;
        if (!frame)
            return Refuse(error, "a frame is no PNG");
        const Size size = frame->GetSize();
        if (size.width != float(width) || size.height != float(height))
            return Refuse(error, "a frame is not of the movie's size");
        frames.push_back(std::move(frame));
    }
    if (at != bytes.size())
        return Refuse(error, "bytes follow the last frame");
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<Movie>(new Movie(std::move(frames), rate));
}

std::shared_ptr<Movie> Movie::FromFrames(std::vector<std::shared_ptr<Image>> frames, unsigned framesPerSecond)
{
    if (frames.empty() || frames.size() > kMaxFrames || framesPerSecond == 0 || framesPerSecond > kMaxFramesPerSecond)
        return nullptr;
    for (const std::shared_ptr<Image>& frame : frames)
        if (!frame)
            return nullptr;
    return std::shared_ptr<Movie>(new Movie(std::move(frames), framesPerSecond));
}

Size Movie::FrameSize() const
{
    return frames_.front()->GetSize();
}
