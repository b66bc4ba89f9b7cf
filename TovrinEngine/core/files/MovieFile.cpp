#include "core/files/MovieFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

uint64_t ReadU64(const uint8_t* at)
{
    return uint64_t(ReadU32(at)) << 32 | ReadU32(at + 4);
}

void AppendU32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(uint8_t(value >> shift)));
}

// One box: its type and its payload (after the header).
struct Box {
    char type[5] = {};
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

// The box at bytes[offset]; advances offset past it. False when the header
// or the stated size runs past the end.
bool NextBox(const uint8_t* bytes, size_t size, size_t& offset, Box& box, std::string& error)
{
    if (size - offset < 8) {
        error = "a box header runs past the end";
        return false;
    }
    const uint8_t* at = bytes + offset;
    uint64_t boxSize = ReadU32(at);
    std::memcpy(box.type, at + 4, 4);
    size_t header = 8;
    if (boxSize == 1) {
        if (size - offset < 16) {
            error = "a large box header runs past the end";
            return false;
        }
        boxSize = ReadU64(at + 8);
        header = 16;
    } else if (boxSize == 0) {
        boxSize = size - offset;  // to the end of the file
    }
    if (boxSize < header || boxSize > size - offset) {
        error = std::string("box '") + box.type + "' states a size beyond the file";
        return false;
    }
    box.payload = at + header;
    box.payloadSize = size_t(boxSize) - header;
    offset += size_t(boxSize);
    return true;
}

// The first box of the type among the boxes of bytes; false (error set) when
// none or when the boxes are damaged before it.
bool FindBox(const uint8_t* bytes, size_t size, const char* type, Box& found, std::string& error)
{
    size_t offset = 0;
    while (offset < size) {
        Box box;
        if (!NextBox(bytes, size, offset, box, error))
            return false;
        if (std::memcmp(box.type, type, 4) == 0) {
            found = box;
            return true;
        }
    }
    error = std::string("no '") + type + "' box";
    return false;
}

}  // namespace

bool ReadMovieDuration(const uint8_t* bytes, size_t size, double& seconds, std::string& error)
{
    if (!bytes && size)
        return (error = "no bytes"), false;
    Box movie;
    Box header;
    if (!FindBox(bytes, size, "moov", movie, error) ||
        !FindBox(movie.payload, movie.payloadSize, "mvhd", header, error))
        return false;
    const uint8_t* at = header.payload;
    const size_t length = header.payloadSize;
    if (length < 4)
        return (error = "the movie header is cut short"), false;
    const uint8_t version = at[0];
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    bool unknown = false;
    if (version == 0) {
        if (length < 20)
            return (error = "the movie header is cut short"), false;
        timeScale = ReadU32(at + 12);
        duration = ReadU32(at + 16);
        unknown = duration == 0xFFFFFFFFu;
    } else if (version == 1) {
        if (length < 32)
            return (error = "the movie header is cut short"), false;
        timeScale = ReadU32(at + 20);
        duration = ReadU64(at + 24);
        unknown = duration == ~uint64_t(0);
    } else {
        return (error = "movie header version " + std::to_string(version) + " is not known"), false;
    }
    if (timeScale == 0)
        return (error = "the movie header's time scale is 0"), false;
    if (unknown)
        return (error = "the movie's duration is not known"), false;
    const double value = double(duration) / double(timeScale);
    if (!(value <= kMaxMovieSeconds)) {
        char text[96];
        std::snprintf(text, sizeof(text), "the movie lasts %.0f s, longer than %.0f s", value, kMaxMovieSeconds);
        return (error = text), false;
    }
    seconds = value;
    return true;
}

std::string WriteMovieHeaderFile(double seconds)
{
    constexpr uint32_t kTimeScale = 1000;
    const double clamped = std::isfinite(seconds) && seconds > 0.0 ? std::fmin(seconds, kMaxMovieSeconds) : 0.0;
    std::string out;
    // ftyp: major brand, minor version, one compatible brand.
    AppendU32(out, 20);
    out += "ftypisom";
    AppendU32(out, 0x200);
    out += "isom";
    // mvhd version 0: flags, times, scale, duration, rate 1.0, volume 1.0,
    // reserved, the unity matrix, pre-defined, the next track id.
    std::string header;
    AppendU32(header, 0);  // version and flags
    AppendU32(header, 0);  // creation time
    AppendU32(header, 0);  // modification time
    AppendU32(header, kTimeScale);
    AppendU32(header, uint32_t(std::lround(clamped * kTimeScale)));
    AppendU32(header, 0x00010000);         // rate
    header += std::string("\x01\x00", 2);  // volume
    header += std::string(10, '\0');       // reserved
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix)
        AppendU32(header, value);
    header += std::string(24, '\0');  // pre-defined
    AppendU32(header, 1);             // next track id
    AppendU32(out, uint32_t(8 + 8 + header.size()));
    out += "moov";
    AppendU32(out, uint32_t(8 + header.size()));
    out += "mvhd";
    out += header;
    return out;
}
