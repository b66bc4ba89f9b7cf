// texturebake: PNG pictures -> the engine's ".texture" files (levels smallest
// first, a full mip chain made by averaging 2 x 2 blocks), through the
// engine's own texture file writer.
//
//   texturebake [options] <in.png> <out.texture>
//   texturebake --list <Textures.txt> --source <folder> --out <folder> [--stamp <file>]
//
// A list names one texture per line: the PNG below the source folder, the
// output name below the output folder (".texture" added), then options.
// Lines starting with "#" are comments. Fields are separated by blanks.
//
// Options: --format rgba|bgra|rgb|565|4444|a8|l8|la (default rgba)
//          --levels N (default: the full chain)  --clamp-u  --clamp-v
//          --droppable (the largest level may go on ordinary devices)

#include "render/textures/TextureFile.h"

#include "ToolFiles.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/text/NumberText.h"

#include <png.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: texturebake [options] <in.png> <out.texture>\n"
                      "       texturebake --list <Textures.txt> --source <folder> --out <folder> [--stamp <file>]\n"
                      "\n"
                      "options: --format rgba|bgra|rgb|565|4444|a8|l8|la   (default rgba)\n"
                      "         --levels N      mip levels kept, largest first, 1 to 16 (default: down to 1x1)\n"
                      "         --clamp-u, --clamp-v\n"
                      "         --droppable     the largest level may be left out on ordinary devices\n"
                      "\n"
                      "Inputs are regular files. A single output (and the stamp) goes into a folder that exists\n"
                      "and is never the input; a list's outputs make their folders below --out.\n");
}

struct Options {
    uint32_t format = TEXTUREFORMAT_A8B8G8R8;
    uint32_t levels = 0;
    uint8_t flags = 0;
};

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // top row first
};

bool ParseFormat(const std::string& name, uint32_t& format)
{
    const struct {
        const char* name;
        uint32_t format;
    } table[] = {
        {"rgba", TEXTUREFORMAT_A8B8G8R8}, {"bgra", TEXTUREFORMAT_A8R8G8B8}, {"rgb", TEXTUREFORMAT_R8G8B8},
        {"565", TEXTUREFORMAT_R5G6B5},    {"4444", TEXTUREFORMAT_A4R4G4B4}, {"a8", TEXTUREFORMAT_A8},
        {"l8", TEXTUREFORMAT_L8},         {"la", TEXTUREFORMAT_A8L8},
    };
    for (const auto& entry : table)
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    return false;
}

// Parses options from args[i...]; the rest are positional.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::vector<std::string>& positional,
                  std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--format" && i + 1 < args.size()) {
            if (!ParseFormat(args[++i], options.format)) {
                error = "unknown format " + args[i];
                return false;
            }
        } else if (arg == "--levels") {
            // 1 to the file's 16 levels; a sign, blanks or trailing text are refused.
            const bool given = i + 1 < args.size();
            const std::string text = given ? args[++i] : std::string();
            uint64_t levels = 0;
            if (!ParseWholeNumberText(text.c_str(), 1, uint64_t(TextureImageRecord::kMaxLevels), levels)) {
                error = "--levels takes a whole number from 1 to " + std::to_string(TextureImageRecord::kMaxLevels) +
                        (!given ? std::string(" (none given)") : " (not \"" + text + "\")");
                return false;
            }
            options.levels = uint32_t(levels);
        } else if (arg == "--clamp-u") {
            options.flags |= TEXTUREFILE_CLAMP_U;
        } else if (arg == "--clamp-v") {
            options.flags |= TEXTUREFILE_CLAMP_V;
        } else if (arg == "--droppable") {
            options.flags |= TEXTUREFILE_DROPPABLE;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    return true;
}

// The largest picture a texture file can hold: sides of at most 65535
// texels (the level table's 16 bits), and the decoded picture and all levels
// of the format within the 4 GB that the engine's file sizes reach. Checked
// on the PNG's header, before anything is allocated for its pixels.
bool FitsTextureFile(uint32_t width, uint32_t height, const Options& options, TextureImageRecord& record,
                     std::string& error)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (!MakeTextureImageRecord(width, height, false, options.format, options.levels, record)) {
        error = "a " + size + " picture cannot be a texture (at most 65535 texels a side)";
        return false;
    }
    const uint64_t decoded = uint64_t(width) * height * 4;
    const uint64_t total = record.GetTotalBytes() + kTextureHeaderBytes;
    if (decoded > UINT32_MAX || total > UINT32_MAX) {
        error = "a " + size + " picture is too large: its texture would need " + std::to_string(total) + " bytes (" +
                std::to_string(decoded) + " decoded); a texture file holds at most 4 GB";
        return false;
    }
    return true;
}

// The largest PNG file read.
constexpr size_t kMaxPictureBytes = size_t(256) << 20;

bool ReadPng(const std::string& path, const Options& options, Image& image, TextureImageRecord& record,
             std::string& error)
{
    // Read whole first: a FIFO or a device is refused, never waited on.
    std::vector<uint8_t> bytes;
    if (!ToolFiles::ReadInput(path, kMaxPictureBytes, bytes, error))
        return false;
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = png.message;
        return false;
    }
    if (!FitsTextureFile(png.width, png.height, options, record, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = png.width;
    image.height = png.height;
    image.rgba.resize(size_t(PNG_IMAGE_SIZE(png)));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The next level: each texel the average of the 2 x 2 block it covers
// (a side of 1 stays 1).
Image Halve(const Image& in)
{
    Image out;
    out.width = in.width > 1 ? in.width / 2 : 1;
    out.height = in.height > 1 ? in.height / 2 : 1;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                uint32_t count = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        const uint32_t sx = x * 2 + dx;
                        const uint32_t sy = y * 2 + dy;
                        if (sx >= in.width || sy >= in.height)
                            continue;
                        sum += in.rgba[(size_t(sy) * in.width + sx) * 4 + c];
                        ++count;
                    }
                out.rgba[(size_t(y) * out.width + x) * 4 + c] = uint8_t((sum + count / 2) / count);
            }
    return out;
}

// The texels of one level in the format. Rows go in the order GL reads them
// (the first row uploaded is texture coordinate v = 0): the PNG's top row first.
void Convert(const Image& level, uint32_t format, std::vector<uint8_t>& out)
{
    const size_t texels = size_t(level.width) * level.height;
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* p = &level.rgba[i * 4];
        const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
        const uint8_t luminance = uint8_t((r * 54 + g * 183 + b * 19) >> 8);
        switch (format) {
        case TEXTUREFORMAT_A8B8G8R8: out.insert(out.end(), {r, g, b, a}); break;
        case TEXTUREFORMAT_A8R8G8B8: out.insert(out.end(), {b, g, r, a}); break;
        case TEXTUREFORMAT_R8G8B8: out.insert(out.end(), {r, g, b}); break;
        case TEXTUREFORMAT_R5G6B5: {
            const uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
            break;
        }
        case TEXTUREFORMAT_A4R4G4B4: {
            // GL's UNSIGNED_SHORT_4_4_4_4 upload: red in the top nibble, alpha in the bottom.
            const uint16_t v = uint16_t(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
            out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
            break;
        }
        case TEXTUREFORMAT_A8: out.push_back(a); break;
        case TEXTUREFORMAT_L8: out.push_back(luminance); break;
        case TEXTUREFORMAT_A8L8: out.insert(out.end(), {luminance, a}); break;
        default: break;
        }
    }
}

bool Bake(const std::string& input, const std::string& output, const Options& options)
{
    Image image;
    TextureImageRecord record;
    std::string error;
    if (!ReadPng(input, options, image, record, error)) {
        std::fprintf(stderr, "texturebake: %s%s%s\n", error.find(input) == std::string::npos ? input.c_str() : "",
                     error.find(input) == std::string::npos ? ": " : "", error.c_str());
        return false;
    }
    // Largest level first while halving; stored smallest first.
    std::vector<std::vector<uint8_t>> levels(record.levelCount);
    Image level = image;
    for (uint32_t step = 0; step < record.levelCount; ++step) {
        Convert(level, options.format, levels[record.levelCount - 1 - step]);
        if (step + 1 < record.levelCount)
            level = Halve(level);
    }
    std::vector<uint8_t> data;
    for (const std::vector<uint8_t>& bytes : levels)
        data.insert(data.end(), bytes.begin(), bytes.end());

    auto* bytes = new MemoryOutputStream();
    FileWriter writer(bytes);
    if (!WriteTextureFile(writer, record, options.flags, data.data(), data.size())) {
        std::fprintf(stderr, "texturebake: cannot write %s\n", output.c_str());
        return false;
    }
    if (!ToolFiles::WriteOutput(output, bytes->GetData(), size_t(bytes->GetLength()), {input}, error)) {
        std::fprintf(stderr, "texturebake: %s\n", error.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> SplitBlanks(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (in >> field)
        fields.push_back(field);
    return fields;
}

// The largest texture list read.
constexpr size_t kMaxListBytes = size_t(16) << 20;

int BakeList(const std::string& list, const std::string& source, const std::string& out, const std::string& stamp)
{
    std::string text;
    std::string error;
    if (!ToolFiles::ReadInput(list, kMaxListBytes, text, error)) {
        std::fprintf(stderr, "texturebake: %s\n", error.c_str());
        return 1;
    }
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    int baked = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::vector<std::string> fields = SplitBlanks(line);
        if (fields.empty() || fields[0][0] == '#')
            continue;
        Options options;
        std::vector<std::string> positional;
        if (!ParseOptions(fields, options, positional, error) || positional.size() != 2) {
            std::fprintf(stderr, "texturebake: %s:%d: %s\n", list.c_str(), lineNumber,
                         error.empty() ? "expected a PNG, an output name and options" : error.c_str());
            return 1;
        }
        const fs::path output = (fs::path(out) / positional[1]).string() + ".texture";
        if (!ToolFiles::MakeOutputFolder(output.parent_path().string(), error)) {
            std::fprintf(stderr, "texturebake: %s\n", error.c_str());
            return 1;
        }
        if (!Bake((fs::path(source) / positional[0]).string(), output.string(), options))
            return 1;
        ++baked;
    }
    if (!stamp.empty() && !ToolFiles::WriteOutput(stamp, std::to_string(baked) + " textures\n", {list}, error)) {
        std::fprintf(stderr, "texturebake: %s\n", error.c_str());
        return 1;
    }
    std::printf("texturebake: %d textures into %s\n", baked, out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string list, source, out, stamp;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if ((args[i] == "--list" || args[i] == "--source" || args[i] == "--out" || args[i] == "--stamp") &&
            i + 1 < args.size()) {
            std::string& target = args[i] == "--list"     ? list
                                  : args[i] == "--source" ? source
                                  : args[i] == "--out"    ? out
                                                          : stamp;
            target = args[++i];
            continue;
        }
        rest.push_back(args[i]);
    }
    if (!list.empty()) {
        if (out.empty() || !rest.empty()) {
            PrintUsage(stderr);
            return 2;
        }
        std::string error;
        if (!stamp.empty() && !ToolFiles::CheckOutput(stamp, {list}, error)) {
            std::fprintf(stderr, "texturebake: %s\n", error.c_str());
            return 2;
        }
        return BakeList(list, source.empty() ? fs::path(list).parent_path().string() : source, out, stamp);
    }
    Options options;
    std::vector<std::string> positional;
    std::string error;
    if (!ParseOptions(rest, options, positional, error) || positional.size() != 2) {
        if (!error.empty())
            std::fprintf(stderr, "texturebake: %s\n", error.c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (!ToolFiles::CheckOutput(positional[1], {positional[0]}, error)) {
        std::fprintf(stderr, "texturebake: %s\n", error.c_str());
        return 2;
    }
    return Bake(positional[0], positional[1], options) ? 0 : 1;
}
