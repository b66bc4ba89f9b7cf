// launchbake: draws the launch images and writes the intro video of the
// bundle from data/launch/Launch.json.
//
//   launchbake --launch <Launch.json> --out <folder> [--out <folder> ...] [--stamp <file>]
//
// Each image is drawn once for every launch-image file name: "-568h@2x.png"
// (640 x 1136), "@2x.png" (640 x 960) and ".png" (320 x 480) portrait for
// phones, "-Landscape~ipad.png" (1024 x 768) for tablets. An image:
//   { "name": "Default", "top": [r, g, b], "bottom": [r, g, b],
//     "accent": [r, g, b], "title": "TESSARY", "subtitle": "VELMO" }
// is a vertical gradient from "top" to "bottom" with a framed emblem, the
// title and the subtitle in the accent colour. The video ("video": {"name",
// "seconds"}) is an MP4 file holding the movie header of that length (the
// platform's movie player shows no picture).

#include "ToolFiles.h"
#include "core/files/MovieFile.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: launchbake --launch <Launch.json> --out <folder> [--out <folder> ...] [--stamp <file>]\n"
                      "\n"
                      "Draws the launch images at every launch-image size and writes the intro\n"
                      "video into each folder. The launch file is a regular file; the stamp goes into a\n"
                      "folder that exists.\n");
}

// The largest launch file read.
constexpr size_t kMaxLaunchBytes = size_t(1) << 20;

// Writes a file of the output, checked.
void WriteFile(const fs::path& file, const std::string& bytes)
{
    // Turns the error text of ToolFiles into an exception, so that the drawing code needs no
    // status to hand upwards; main catches it and prints it with the launch file's path.
    std::string error;
    if (!ToolFiles::WriteOutput(file.string(), bytes, {}, error))
        throw std::runtime_error(error);
}

struct Size {
    const char* suffix;
    int width;
    int height;
};

constexpr Size kSizes[] = {
    {"-568h@2x.png", 640, 1136},
    {"@2x.png", 640, 960},
    {".png", 320, 480},
    {"-Landscape~ipad.png", 1024, 768},
};

// Components from 0 to 1, the range cairo takes, not the 0 to 255 of the launch file.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Looks the colour up, checks it and scales it: [255, 51, 0] becomes 1, 0.2, 0. A missing key, a
// list of another length or a value out of range throws with the key's name in the message.
Rgb ReadRgb(const Json& image, const char* key)
{
    const auto found = image.find(key);
    if (found == image.end() || !found->is_array() || found->size() != 3)
        throw std::runtime_error(std::string("\"") + key + "\" must be three numbers 0-255");
    double values[3];
    for (size_t i = 0; i < 3; ++i) {
        if (!(*found)[i].is_number())
            throw std::runtime_error(std::string("\"") + key + "\" must be three numbers 0-255");
        values[i] = (*found)[i].get<double>();
        // Written as a negated range test so that a value which compares false with everything,
        // such as NaN, is refused as well.
        if (!(values[i] >= 0.0 && values[i] <= 255.0))
            throw std::runtime_error(std::string("\"") + key + "\" values are 0-255");
    }
    return {values[0] / 255.0, values[1] / 255.0, values[2] / 255.0};
}

std::string ReadText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text");
    return found->get<std::string>();
}

// Centred text at the height y, scaled to at most maxWidth.
void DrawCentredText(cairo_t* cr, const std::string& text, double size, double width, double y, double maxWidth)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The text is shrunk in proportion but never enlarged. A title set at 70.4 that measures 700
    // against a limit of 550.4 is set again at about 55.4. The extents belong to the font size, so
    // they have to be measured anew for the centring below.
    if (extents.width > maxWidth && extents.width > 0.0) {
        cairo_set_font_size(cr, size * maxWidth / extents.width);
        cairo_text_extents(cr, text.c_str(), &extents);
    }
    // cairo places the text's origin, and the ink starts x_bearing to the right of it. Taking the
    // bearing off centres the ink itself: 200 wide with a bearing of 4 on a width of 640 starts at
    // 216 and covers 220 to 420.
    cairo_move_to(cr, (width - extents.width) / 2.0 - extents.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

// A square standing on its corner, of that half-diagonal, around (cx, cy).
void DiamondPath(cairo_t* cr, double cx, double cy, double radius)
{
    // Starts at the upper corner, as y grows downwards, and closes the path so that the stroked
    // frame has a proper join at its last corner.
    cairo_move_to(cr, cx, cy - radius);
    cairo_line_to(cr, cx + radius, cy);
    cairo_line_to(cr, cx, cy + radius);
    cairo_line_to(cr, cx - radius, cy);
    cairo_close_path(cr);
}

void DrawImage(const Json& image, const Size& size, const fs::path& file)
{
    // Everything that can throw over the image's JSON is read before the first cairo object
    // exists, so a bad entry leaves nothing to release.
    const Rgb top = ReadRgb(image, "top");
    const Rgb bottom = ReadRgb(image, "bottom");
    const Rgb accent = ReadRgb(image, "accent");
    const std::string title = ReadText(image, "title");
    const std::string subtitle = ReadText(image, "subtitle");

    // cairo answers a failed creation with an object in an error state instead of null. A surface
    // that could not be made therefore shows up in the status of the PNG write below.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* cr = cairo_create(surface);
    const double w = size.width;
    const double h = size.height;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this one can be given up.
    cairo_pattern_destroy(gradient);

    // The emblem: a framed diamond above the title.
    const double unit = (w < h ? w : h) / 10.0;
    const double cx = w / 2.0;
    const double cy = h * 0.42;
    cairo_set_source_rgb(cr, accent.r, accent.g, accent.b);
    cairo_set_line_width(cr, unit * 0.12);
    // All measures are multiples of a tenth of the shorter side, which keeps the proportions the
    // same in every format. At 640 x 1136 the unit is 64, the centre lies at y 477.12, the frame
    // has a half-diagonal of 102.4 and the filled diamond one of 57.6.
    DiamondPath(cr, cx, cy, unit * 1.6);
    cairo_stroke(cr);
    DiamondPath(cr, cx, cy, unit * 0.9);
    cairo_fill(cr);

    // The face has to be chosen before DrawCentredText, which measures and draws with the
    // context's current font. At 640 x 1136 the title's baseline comes to 477.12 + 204.8 = 681.92.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    DrawCentredText(cr, title, unit * 1.1, w, cy + unit * 3.2, w * 0.86);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgba(cr, accent.r, accent.g, accent.b, 0.8);
    DrawCentredText(cr, subtitle, unit * 0.5, w, cy + unit * 4.2, w * 0.7);

    cairo_destroy(cr);
    // Pending drawing is finished before the pixels are read for the PNG.
    cairo_surface_flush(surface);
    std::string png;
    // cairo hands out the PNG in pieces, and the callback appends them to the string passed as
    // closure. The file is written from memory afterwards, so an encoding failure leaves no
    // partial file.
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    // Checked after the surface is released, so the exception leaves no cairo object behind.
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + file.string() + ": " + cairo_status_to_string(status));
    WriteFile(file, png);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string launchPath;
    std::vector<std::string> outs;
    std::string stamp;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // Apart from the help, every option takes a value, so an argument in the last place
        // without one is a usage error whatever its name is.
        if (i + 1 >= argc) {
            PrintUsage(stderr);
            return ToolFiles::kUsageStatus;
        }
        if (arg == "--launch")
            launchPath = argv[++i];
        else if (arg == "--out")
            outs.push_back(argv[++i]);
        else if (arg == "--stamp")
            stamp = argv[++i];
        else {
            PrintUsage(stderr);
            return ToolFiles::kUsageStatus;
        }
    }
    if (launchPath.empty() || outs.empty()) {
        PrintUsage(stderr);
        return ToolFiles::kUsageStatus;
    }
    std::string error;
    // The stamp is checked before anything is read or drawn, so a bad path is reported as a usage
    // error at once.
    if (!stamp.empty() && !ToolFiles::CheckOutput(stamp, {launchPath}, error)) {
        std::fprintf(stderr, "launchbake: %s\n", error.c_str());
        return ToolFiles::kUsageStatus;
    }
    std::string text;
    if (!ToolFiles::ReadInput(launchPath, kMaxLaunchBytes, text, error)) {
        std::fprintf(stderr, "launchbake: %s\n", error.c_str());
        return 1;
    }
    // Parsing, the checks of the entries and the writing all report by exception from here on, and
    // the single handler turns them into one message and status 1.
    try {
        const Json launch = Json::parse(text);
        const auto images = launch.find("images");
        if (images == launch.end() || !images->is_array())
            throw std::runtime_error("\"images\" must be a list");
        const auto video = launch.find("video");
        if (video == launch.end() || !video->is_object())
            throw std::runtime_error("\"video\" must be an object");
        const std::string videoName = ReadText(*video, "name");
        const auto seconds = video->find("seconds");
        // The tests run from presence to type to range, as get would throw on a text. The limit
        // comes from kMaxMovieSeconds, and the number in the message has to follow it.
        if (seconds == video->end() || !seconds->is_number() || !(seconds->get<double>() > 0.0) ||
            seconds->get<double>() > kMaxMovieSeconds)
            throw std::runtime_error("\"video\" \"seconds\" must be a number above 0 and at most 600");
        // The entries are checked as they are drawn, so an error in a later image stops the run
        // with the files of the earlier ones already written.
        for (const std::string& out : outs) {
            if (!ToolFiles::MakeOutputFolder(out, error))
                throw std::runtime_error(error);
            for (const Json& image : *images) {
                const std::string name = ReadText(image, "name");
                // The name becomes part of a path. Refusing a slash keeps the image directly in
                // the output folder, and an empty name would leave a file called just by its
                // suffix.
                if (name.empty() || name.find('/') != std::string::npos)
                    throw std::runtime_error("an image's \"name\" must be a plain file name");
                for (const Size& size : kSizes)
                    DrawImage(image, size, fs::path(out) / (name + size.suffix));
            }
            if (videoName.empty() || videoName.find('/') != std::string::npos)
                throw std::runtime_error("the video's \"name\" must be a plain file name");
            WriteFile(fs::path(out) / videoName, WriteMovieHeaderFile(seconds->get<double>()));
        }
        // The stamp comes after all folders are complete, so a failed run does not renew it.
        if (!stamp.empty())
            WriteFile(stamp, "drawn\n");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "launchbake: %s: %s\n", launchPath.c_str(), failure.what());
        return 1;
    }
    return 0;
}
