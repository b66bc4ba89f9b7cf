// moviebake: draws a short movie from a readable description and writes it
// as a movie file (".tmovie", read by platform/views/Movie.h), the form the
// SDK's embedded video items play from the theme.
//
//   moviebake --movie <name.json> --out <name.tmovie>
//
// A description:
//   { "size": [w, h], "fps": 12, "seconds": 3,
//     "top": [r, g, b], "bottom": [r, g, b], "title": "TEXT", "titlecolour": [r, g, b],
//     "shapes": [ { "kind": "box" | "disc", "colour": [r, g, b],
//                   "size": [w, h] (box) | "radius": r (disc),
//                   "from": [x, y], "to": [x, y] } ] }
// Every picture is a vertical gradient from "top" to "bottom" with the
// shapes, each moved in a straight line from "from" (first picture) to "to"
// (last picture), and the title along the bottom edge. fps * seconds pictures
// (1 to 1200) of w x h pixels (1 to 2048), each a PNG.

#include "CairoPng.h"
#include "ToolFiles.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

// Goes to stdout when help was asked for and to stderr after a bad command line. The layout in the
// text is the one Bake writes, so the two must change together.
void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: moviebake --movie <name.json> --out <name.tmovie>\n"
                      "\n"
                      "Draws the pictures of a movie description and writes them as a movie file:\n"
                      "\"TMOV\", version 1, width, height, frames per second, frame count (u32,\n"
                      "little-endian), then each picture as a u32 length and a PNG.\n");
}

// Passed to ReadInput as the largest description to accept: 1048576 bytes.
constexpr size_t kMaxDescriptionBytes = size_t(1) << 20;
// Bake's error texts spell out 2048 and 1200 as literals, so a change to this limit or to
// kMaxFrames must be made there as well.
constexpr int kMaxSide = 2048;
constexpr int kMaxFramesPerSecond = 60;
constexpr int kMaxFrames = 1200;

// Channels run from 0 to 1, the range cairo takes; Colour converts them from the description's
// 0-255.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Accepts integers and fractions alike. Like the other readers here it reports a bad value by
// throwing, with what naming the key; main catches it and adds the file's name.
double Number(const Json& value, const std::string& what)
{
    if (!value.is_number())
        throw std::runtime_error(what + " must be a number");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw std::runtime_error(what + " must be a finite number");
    return number;
}

// The length must match count exactly, which is what lets callers index the result without
// checking it again.
std::vector<double> Numbers(const Json& object, const char* key, size_t count)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() != count)
        throw std::runtime_error(std::string("\"") + key + "\" must be " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (const Json& value : *found)
        out.push_back(Number(value, std::string("\"") + key + "\""));
    return out;
}

// The range is tested before the division, so each channel ends up within 0-1: 255 gives 1.0 and
// 51 gives 0.2. Fractions such as 127.5 are allowed.
Rgb Colour(const Json& object, const char* key)
{
    const std::vector<double> v = Numbers(object, key, 3);
    for (double c : v)
        if (c < 0.0 || c > 255.0)
            throw std::runtime_error(std::string("\"") + key + "\" must be three numbers 0-255");
    return {v[0] / 255.0, v[1] / 255.0, v[2] / 255.0};
}

// The value must be written as an integer: 12 passes, 12.0 is refused. The range is tested on 64
// bits, before the narrowing to int, so a large number cannot wrap into the allowed range.
int WholeNumber(const Json& object, const char* key, int low, int high)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer() || found->get<int64_t>() < low ||
        found->get<int64_t>() > high)
        throw std::runtime_error(std::string("\"") + key + "\" must be a whole number " + std::to_string(low) + " to " +
                                 std::to_string(high));
    return int(found->get<int64_t>());
}

// A box uses w and h and a disc uses radius; the other members stay 0. The from and to points are
// the top left corner of a box but the centre of a disc.
struct Shape {
    bool disc = false;
    Rgb colour;
    double w = 0, h = 0, radius = 0;
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
};

Shape ReadShape(const Json& value)
{
    if (!value.is_object())
        throw std::runtime_error("a shape must be an object");
    Shape shape;
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string() || (*kind != "box" && *kind != "disc"))
        throw std::runtime_error("a shape's \"kind\" must be \"box\" or \"disc\"");
    shape.disc = *kind == "disc";
    shape.colour = Colour(value, "colour");
    if (shape.disc) {
        const auto radius = value.find("radius");
        if (radius == value.end())
            throw std::runtime_error("a disc needs a \"radius\"");
        shape.radius = Number(*radius, "\"radius\"");
    } else {
        const std::vector<double> size = Numbers(value, "size", 2);
        shape.w = size[0];
        shape.h = size[1];
    }
    const std::vector<double> from = Numbers(value, "from", 2), to = Numbers(value, "to", 2);
    shape.fromX = from[0];
    shape.fromY = from[1];
    shape.toX = to[0];
    shape.toY = to[1];
    return shape;
}

// Shifting makes the byte order the same on every host: 1200 (0x4B0) is written as B0 04 00 00.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Reads and checks the whole description before drawing the first picture, and throws on the first
// fault. The finished movie is returned in memory, so main has nothing to write unless all
// pictures succeeded.
std::string Bake(const Json& movie)
{
    if (!movie.is_object())
        throw std::runtime_error("the description must be a JSON object");
    const std::vector<double> size = Numbers(movie, "size", 2);
    // Numbers returns doubles, so whole values are recognised by comparing with their floor: 640.0
    // passes, 640.5 does not. The range test must precede the casts to int below.
    if (size[0] != std::floor(size[0]) || size[1] != std::floor(size[1]) || size[0] < 1 || size[1] < 1 ||
        size[0] > kMaxSide || size[1] > kMaxSide)
        throw std::runtime_error("\"size\" must be two whole numbers 1 to 2048");
    const int width = int(size[0]), height = int(size[1]);
    const int fps = WholeNumber(movie, "fps", 1, kMaxFramesPerSecond);
    const auto secondsValue = movie.find("seconds");
    if (secondsValue == movie.end())
        throw std::runtime_error("\"seconds\" is missing");
    const double seconds = Number(*secondsValue, "\"seconds\"");
    // Rounded to the nearest whole picture: 12 fps for 2.54 seconds is 30.48, so 30 pictures. At
    // 12 fps, 0.04 seconds rounds to 0 and is refused.
    const long frames = std::lround(seconds * fps);
    if (!(seconds > 0.0) || frames < 1 || frames > kMaxFrames)
        throw std::runtime_error("\"fps\" times \"seconds\" must make 1 to 1200 pictures");
    const Rgb top = Colour(movie, "top"), bottom = Colour(movie, "bottom");
    std::string title;
    if (const auto found = movie.find("title"); found != movie.end()) {
        if (!found->is_string())
            throw std::runtime_error("\"title\" must be a text");
        title = found->get<std::string>();
    }
    // White when the key is absent. A colour that is present is checked even if there is no title
    // to draw.
    const Rgb titleColour = movie.contains("titlecolour") ? Colour(movie, "titlecolour") : Rgb{1, 1, 1};
    std::vector<Shape> shapes;
    if (const auto found = movie.find("shapes"); found != movie.end()) {
        if (!found->is_array())
            throw std::runtime_error("\"shapes\" must be a list");
        for (const Json& shape : *found)
            shapes.push_back(ReadShape(shape));
    }

    // The header takes 24 bytes: the four letters, then version, width, height, rate and picture
    // count at four bytes each. A reader depends on this order.
    std::string out = "TMOV";
    for (uint32_t field : {1u, uint32_t(width), uint32_t(height), uint32_t(fps), uint32_t(frames)})
        PutU32(out, field);
    for (long frame = 0; frame < frames; ++frame) {
        // Dividing by frames - 1 makes the last picture land exactly on "to": with 36 pictures,
        // frame 35 gives 35 / 35 = 1. A single picture stays at "from", which also avoids 0 / 0.
        const double t = frames > 1 ? double(frame) / double(frames - 1) : 0.0;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
        cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
        cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        // The context holds its own reference to the pattern since cairo_set_source, so this
        // releases just the one taken at creation.
        cairo_pattern_destroy(gradient);
        // Shapes are painted in list order, so later ones cover earlier ones, and the title drawn
        // afterwards covers them all.
        for (const Shape& shape : shapes) {
            const double x = shape.fromX + (shape.toX - shape.fromX) * t;
            const double y = shape.fromY + (shape.toY - shape.fromY) * t;
            cairo_set_source_rgb(cr, shape.colour.r, shape.colour.g, shape.colour.b);
            if (shape.disc)
                cairo_arc(cr, x, y, shape.radius, 0, 2 * 3.141592653589793);
            else
                cairo_rectangle(cr, x, y, shape.w, shape.h);
            // Filling also clears the current path, so the next shape starts from an empty one.
            cairo_fill(cr);
        }
        if (!title.empty()) {
            cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            // An eighth of the picture's height but at least 6: a height of 240 gives 30, while a
            // height of 40 would give 5 and gets 6.
            cairo_set_font_size(cr, std::max(6.0, height / 8.0));
            cairo_text_extents_t extents;
            cairo_text_extents(cr, title.c_str(), &extents);
            // Centres the inked area, not the pen position, hence the bearing. With width 320,
            // extents.width 100 and x_bearing 2 the pen starts at 108, and the ink spans 110 to
            // 210. The baseline sits a sixteenth of the height above the bottom edge, at 225 for a
            // height of 240.
            cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, height - height / 16.0);
            cairo_set_source_rgb(cr, titleColour.r, titleColour.g, titleColour.b);
            cairo_show_text(cr, title.c_str());
        }
        cairo_destroy(cr);
        std::string png;
        std::string pngError;
        const bool encoded = ToolFiles::EncodePng(surface, png, pngError);
        // Released before the result is looked at, so a failed encoding does not leak the surface
        // when the exception leaves the loop.
        cairo_surface_destroy(surface);
        if (!encoded)
            throw std::runtime_error("a picture could not be written as PNG: " + pngError);
        // The length goes ahead of the bytes so that a reader can step from one picture to the
        // next without decoding it.
        PutU32(out, uint32_t(png.size()));
        out += png;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string moviePath, outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // Each remaining option needs a value, so one standing last is refused whatever its name.
        // Help is tested earlier because it takes none. A repeated option keeps its last value.
        if (i + 1 >= argc) {
            PrintUsage(stderr);
            return ToolFiles::kUsageStatus;
        }
        if (arg == "--movie") {
            moviePath = argv[++i];
        } else if (arg == "--out") {
            outPath = argv[++i];
        } else {
            PrintUsage(stderr);
            return ToolFiles::kUsageStatus;
        }
    }
    if (moviePath.empty() || outPath.empty()) {
        PrintUsage(stderr);
        return ToolFiles::kUsageStatus;
    }
    std::string error;
    // Checked before the description is read, so an unusable output path is reported without
    // drawing a picture.
    if (!ToolFiles::CheckOutput(outPath, {moviePath}, error)) {
        std::fprintf(stderr, "moviebake: %s\n", error.c_str());
        return ToolFiles::kUsageStatus;
    }
    std::string text;
    if (!ToolFiles::ReadInput(moviePath, kMaxDescriptionBytes, text, error)) {
        std::fprintf(stderr, "moviebake: %s\n", error.c_str());
        return 1;
    }
    // Json::parse throws on malformed text and Bake on bad values. A failed write is turned into
    // an exception too, so all three share one report and status 1.
    try {
        const std::string movie = Bake(Json::parse(text));
        if (!ToolFiles::WriteOutput(outPath, movie, {moviePath}, error))
            throw std::runtime_error(error);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "moviebake: %s: %s\n", moviePath.c_str(), failure.what());
        return 1;
    }
    return 0;
}
