/*
 * Registers handlers that answer offers requests from a content folder, reading it again at each
 * request so that edits show at once. Images and packages are not stored ready-made: a JSON
 * description is parsed, painted into RGBA pixels and encoded, and a folder is collected, sorted
 * and packed into a zip in memory. A request whose name or content does not pass these steps ends
 * as a bare 404. The only state kept between requests is the telemetry log, shared by the handler
 * that adds lines and the one that lists them.
 */
#include "OfferRoutes.h"

#include "ToolFiles.h"

#include <nlohmann/json.hpp>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bounds a single file and also the sum of the files in one package.
constexpr size_t kMaxSourceBytes = 4 * 1024 * 1024;
// Keeps an image at 1024 x 1024 x 4 bytes, 4 MiB of pixels, at most.
constexpr int kMaxSide = 1024;
constexpr size_t kMaxTrackLines = 1000;

// Repeats the character set of the route patterns and adds the length limit of 64, which they
// lack. Without dots and separators a name can only mean a direct child of the folder it is joined
// to.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The reason for a failure is dropped, since the handlers answer 404 for all of them.
bool ReadFile(const fs::path& path, std::string& bytes)
{
    std::string error;
    return ToolFiles::ReadInput(path.string(), kMaxSourceBytes, bytes, error);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, or the loop would match at every step
// and not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The image a description names: its colour with a stripe across the middle.
bool DescribedPixels(const std::string& description, int& width, int& height, std::vector<uint8_t>& rgba)
{
    // With exceptions turned off, bad JSON gives a discarded value that is not an object, and a
    // missing size gives null, which is not an integer; both end in false.
    const nlohmann::json spec = nlohmann::json::parse(description, nullptr, false);
    if (!spec.is_object() || !spec.value("width", nlohmann::json()).is_number_integer() ||
        !spec.value("height", nlohmann::json()).is_number_integer())
        return false;
    width = spec["width"].get<int>();
    height = spec["height"].get<int>();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // A missing colour, or one that is not an array of three, becomes black. Otherwise each
    // channel stands for itself: [300, -5, "x"] gives 255, 0, 0.
    auto colour = [&](const char* key, uint8_t out[3]) {
        const nlohmann::json value = spec.value(key, nlohmann::json::array({0, 0, 0}));
        for (int i = 0; i < 3; ++i)
            out[i] = value.is_array() && value.size() == 3 && value[i].is_number_integer()
                         ? uint8_t(std::clamp(value[i].get<int>(), 0, 255))
                         : 0;
    };
    uint8_t fill[3];
    uint8_t stripe[3];
    colour("colour", fill);
    colour("stripe", stripe);
    rgba.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // The stripe covers the middle fifth, rounded down at both ends: height 10 paints rows 4
        // and 5, and height 1 has no stripe, as both bounds are 0.
        const uint8_t* c = (y >= height * 2 / 5 && y < height * 3 / 5) ? stripe : fill;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
    return true;
}

// Calls libpng twice: without a buffer to learn the size needed, then with one of that size. The
// second call sets size to the bytes really written, and the string is cut to it. Returns an empty
// string on failure.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // The zero row stride passed below means tightly packed rows, as DescribedPixels lays them
    // out.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return std::string();
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        return std::string();
    bytes.resize(size);
    return bytes;
}

// The encoder allocates the output itself; it is copied into the string and must then be released
// with WebPFree. The fourth argument is the row stride in bytes, four per pixel.
std::string EncodeWebP(int width, int height, const std::vector<uint8_t>& rgba)
{
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    std::string bytes(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return bytes;
}

// Zip fields are little-endian: 0x5a21 goes out as the bytes 21 5a.
void Put16(std::string& out, uint32_t value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

// Low half first, so the signature 0x04034b50 starts with 50 4b, the letters "PK".
void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// A zip archive of stored entries, in the given order, with a fixed time stamp.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Local headers and file bytes go straight into zip, while the central directory grows beside
    // it and is appended once its start is known.
    std::string zip;
    std::string central;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& bytes = entry.second;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Taken before the local header is written, because the central record must point at that
        // header. If the first entry is "a.txt" with 3 bytes, it takes 30 + 5 + 3 bytes and the
        // second entry's offset is 38.
        const uint32_t offset = uint32_t(zip.size());
        // Both kinds of header share the middle fields; the central one adds the version that made
        // it in front, and comment length, disk, attributes and offset behind. The order and width
        // of the calls are the format itself.
        auto header = [&](std::string& out, bool isCentral) {
            Put32(out, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                Put16(out, 20);
            Put16(out, 10);
            Put16(out, 0);
            Put16(out, 0);       // stored
            Put16(out, 0);       // 00:00
            // Years count from 1980 in the top seven bits, then four bits of month and five of
            // day: 45 << 9 | 1 << 5 | 1.
            Put16(out, 0x5a21);  // 2025-01-01
            Put32(out, crc);
            // Compressed and plain size are the same, as stored entries are not compressed.
            Put32(out, uint32_t(bytes.size()));
            Put32(out, uint32_t(bytes.size()));
            Put16(out, uint32_t(name.size()));
            Put16(out, 0);
            if (isCentral) {
                Put16(out, 0);
                Put16(out, 0);
                Put16(out, 0);
                Put32(out, 0);
                Put32(out, offset);
            }
            out += name;
        };
        header(zip, false);
        zip += bytes;
        header(central, true);
    }
    const uint32_t centralOffset = uint32_t(zip.size());
    zip += central;
    // The closing record, by which readers find the central directory: its entry count, size and
    // offset.
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, uint32_t(entries.size()));
    Put16(zip, uint32_t(entries.size()));
    Put32(zip, uint32_t(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

// Every regular file below the folder (relative names with "/", sorted);
// false when one cannot be read or the whole is too large.
bool FolderEntries(const fs::path& folder, std::vector<std::pair<std::string, std::string>>& entries)
{
    std::error_code error;
    size_t total = 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // is_regular_file follows links, so links are ruled out by a test of their own.
        if (!it->is_regular_file() || it->is_symlink())
            continue;
        std::string bytes;
        if (!ReadFile(it->path(), bytes))
            return false;
        total += bytes.size();
        if (total > kMaxSourceBytes)
            return false;
        entries.emplace_back(fs::relative(it->path(), folder).generic_string(), std::move(bytes));
    }
    // Directory order is unspecified; sorting by name gives the same archive for the same files.
    std::sort(entries.begin(), entries.end());
    // A failed open or step ends the loop like a normal end, so the error must be looked at here.
    return !error;
}

// Both members are used by several server threads; hold lock while touching lines.
struct TrackLog {
    std::mutex lock;
    std::vector<std::string> lines;
};

}  // namespace

void AddOfferRoutes(httplib::Server& server, const fs::path& content)
{
    // The handlers run after this function has returned, so they capture a copy of the path rather
    // than the reference.
    const fs::path root = content;
    server.Get("/offers/offersfeed", [root](const httplib::Request& request, httplib::Response& response) {
        std::string feed;
        if (!ReadFile(root / "offersfeed.json", feed)) {
            response.status = 404;
            return;
        }
        const std::string host = request.get_header_value("Host");
        const std::string base = "http://" + (host.empty() ? std::string("127.0.0.1") : host);
        response.set_content(ReplaceAll(feed, "{{base}}", base), "application/json");
    });
    server.Get(R"(/offers/images/([A-Za-z0-9_-]+)\.(png|webp))", [root](const httplib::Request& request,
                                                                        httplib::Response& response) {
        const std::string name = request.matches[1];
        const std::string format = request.matches[2];
        std::string description;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
        if (!IsPlainName(name) || !ReadFile(root / "images" / (name + ".json"), description) ||
            !DescribedPixels(description, width, height, rgba)) {
            response.status = 404;
            return;
        }
        const std::string bytes = format == "png" ? EncodePng(width, height, rgba) : EncodeWebP(width, height, rgba);
        response.set_content(bytes, format == "png" ? "image/png" : "image/webp");
    });
    server.Get(R"(/offers/packages/([A-Za-z0-9_-]+)\.zip)",
               [root](const httplib::Request& request, httplib::Response& response) {
                   const std::string id = request.matches[1];
                   std::vector<std::pair<std::string, std::string>> entries;
                   std::error_code error;
                   const fs::path folder = root / "interstitials" / id;
                   if (!IsPlainName(id) || !fs::is_directory(folder, error) || !FolderEntries(folder, entries) ||
                       entries.empty()) {
                       response.status = 404;
                       return;
                   }
                   response.set_content(StoredZip(entries), "application/zip");
               });
    // Held jointly by the two handlers below, so it lives as long as they do.
    auto log = std::make_shared<TrackLog>();
    server.Get(R"(/offers/track/.*)", [log](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> guard(log->lock);
        // Once the log is full, further requests are still answered "ok" but leave no line.
        if (log->lines.size() < kMaxTrackLines)
            log->lines.push_back(request.target);
        response.set_content("ok", "text/plain");
    });
    server.Get("/offers/track-log", [log](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> guard(log->lock);
        std::string text;
        for (const std::string& line : log->lines)
            text += line + "\n";
        response.set_content(text, "text/plain");
    });
}
