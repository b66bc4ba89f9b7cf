// uiartbake: draws the UI's art (data/ui/UIArt.json) with cairo into PNG
// pictures and writes the texture list that texturebake bakes them from.
//
//   uiartbake --art <UIArt.json> --out <folder> [--stamp <file>]
//
// Each texture of the art file becomes <folder>/<name>.png, and the list
// <folder>/UIArt.txt names them for texturebake (RGBA, clamped in u and v).
// A texture:
//   { "name": "UI/Icons", "width": 256, "height": 64, "columns": 4, "rows": 1,
//     "shapes": [ { "shape": "star", "cell": 1, "size": 0.85,
//                   "fill": [255, 255, 255, 255] } ] }
// Shapes: "quarterDisc" (a quarter disc around texel (0, 0) reaching the
// picture's edges), "roundedRect" ("inset", "radius"), "disc", "star",
// "arrow" (pointing up), "diamond", "cross" (a plus), "ring" (a disc with a
// hole, "hole" a fraction of its radius), "rect" ("aspect" = height / width)
// and "text" ("text", drawn in a bold sans face) (centred in their cell,
// "size" a fraction of it); "vignette" covers its whole cell, clear out to
// "inner" (a fraction of the distance from the centre to the corners) and
// shading to the fill at the corners. "angle" turns a shape about its cell's centre
// (degrees, clockwise); "grid": [columns, rows] lays a shape's "cell" out on
// another grid than the texture's. Each has a "fill" and optionally a
// "stroke" with a "lineWidth". Colours are RGBA 0-255.

#include "ToolFiles.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: uiartbake --art <UIArt.json> --out <folder> [--stamp <file>]\n"
                      "\n"
                      "Draws the textures of the art file into PNG pictures below the folder and\n"
                      "writes the texturebake list UIArt.txt beside them. The art file is a regular file; the\n"
                      "stamp goes into a folder that exists.\n");
}

// The largest art file read.
constexpr size_t kMaxArtBytes = size_t(16) << 20;

struct Cell {
    double x, y, width, height;
};

bool ReadColor(const Json& shape, const char* key, double rgba[4])
{
    const auto found = shape.find(key);
    if (found == shape.end())
        return false;
    if (!found->is_array() || found->size() != 4)
        throw std::runtime_error(std::string("\"") + key + "\" must be four numbers 0-255");
    for (int i = 0; i < 4; ++i) {
        const double value = (*found)[size_t(i)].get<double>();
        if (value < 0.0 || value > 255.0)
            throw std::runtime_error(std::string("\"") + key + "\" values are 0-255");
        rgba[i] = value / 255.0;
    }
    return true;
}

void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min(r, std::min(w, h) / 2.0);
    cairo_new_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, kPi / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2.0, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3.0 * kPi / 2.0);
    cairo_close_path(cr);
}

// The path of one shape in its cell.
void ShapePath(cairo_t* cr, const std::string& kind, const Json& shape, const Cell& cell)
{
    const double cx = cell.x + cell.width / 2.0;
    const double cy = cell.y + cell.height / 2.0;
    const double half = shape.value("size", 1.0) * std::min(cell.width, cell.height) / 2.0;
    cairo_new_path(cr);
    if (kind == "quarterDisc") {
        const double r = std::min(cell.width, cell.height);
        cairo_move_to(cr, cell.x, cell.y);
        cairo_arc(cr, cell.x, cell.y, r, 0.0, kPi / 2.0);
        cairo_close_path(cr);
    } else if (kind == "roundedRect") {
        const double inset = shape.value("inset", 0.0);
        RoundedRectPath(cr, cell.x + inset, cell.y + inset, cell.width - 2.0 * inset, cell.height - 2.0 * inset,
                        shape.value("radius", 8.0));
    } else if (kind == "disc") {
        cairo_arc(cr, cx, cy, half, 0.0, 2.0 * kPi);
        cairo_close_path(cr);
    } else if (kind == "star") {
        for (int i = 0; i < 10; ++i) {
            const double radius = (i % 2 == 0) ? half : half * 0.45;
            const double angle = -kPi / 2.0 + double(i) * kPi / 5.0;
            const double px = cx + radius * std::cos(angle);
            const double py = cy + radius * std::sin(angle);
            if (i == 0)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
        }
        cairo_close_path(cr);
    } else if (kind == "arrow") {
        cairo_move_to(cr, cx, cy - half);
        cairo_line_to(cr, cx + half, cy);
        cairo_line_to(cr, cx + half * 0.4, cy);
        cairo_line_to(cr, cx + half * 0.4, cy + half);
        cairo_line_to(cr, cx - half * 0.4, cy + half);
        cairo_line_to(cr, cx - half * 0.4, cy);
        cairo_line_to(cr, cx - half, cy);
        cairo_close_path(cr);
    } else if (kind == "cross") {
        const double arm = half * 0.3;
        cairo_rectangle(cr, cx - half, cy - arm, 2.0 * half, 2.0 * arm);
        cairo_rectangle(cr, cx - arm, cy - half, 2.0 * arm, 2.0 * half);
    } else if (kind == "ring") {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_arc(cr, cx, cy, half, 0.0, 2.0 * kPi);
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, half * shape.value("hole", 0.7), 0.0, 2.0 * kPi);
        cairo_close_path(cr);
    } else if (kind == "rect") {
        const double h = half * shape.value("aspect", 1.0);
        cairo_rectangle(cr, cx - half, cy - h, 2.0 * half, 2.0 * h);
    } else if (kind == "text") {
        const std::string text = shape.value("text", std::string());
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 2.0 * half);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        cairo_move_to(cr, cx - extents.x_bearing - extents.width / 2.0, cy - extents.y_bearing - extents.height / 2.0);
        cairo_text_path(cr, text.c_str());
    } else if (kind == "vignette") {
        cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
    } else if (kind == "diamond") {
        cairo_move_to(cr, cx, cy - half);
        cairo_line_to(cr, cx + half, cy);
        cairo_line_to(cr, cx, cy + half);
        cairo_line_to(cr, cx - half, cy);
        cairo_close_path(cr);
    } else {
        throw std::runtime_error("unknown shape \"" + kind + "\"");
    }
}

void DrawTexture(const Json& texture, const fs::path& file)
{
    const int width = texture.value("width", 0);
    const int height = texture.value("height", 0);
    const int columns = texture.value("columns", 1);
    const int rows = texture.value("rows", 1);
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        throw std::runtime_error("width and height are 1 to 4096");
    if (columns < 1 || rows < 1 || columns > width || rows > height)
        throw std::runtime_error("columns and rows are 1 to the size");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    try {
        for (const Json& shape : texture.value("shapes", Json::array())) {
            int gridColumns = columns;
            int gridRows = rows;
            if (const auto grid = shape.find("grid"); grid != shape.end()) {
                if (!grid->is_array() || grid->size() != 2)
                    throw std::runtime_error("\"grid\" must be two numbers: columns and rows");
                gridColumns = (*grid)[0].get<int>();
                gridRows = (*grid)[1].get<int>();
                if (gridColumns < 1 || gridRows < 1 || gridColumns > width || gridRows > height)
                    throw std::runtime_error("a shape's grid is 1 to the size");
            }
            const int index = shape.value("cell", 0);
            if (index < 0 || index >= gridColumns * gridRows)
                throw std::runtime_error("cell " + std::to_string(index) + " is outside the grid");
            const double w = double(width) / gridColumns;
            const double h = double(height) / gridRows;
            const Cell cell{double(index % gridColumns) * w, double(index / gridColumns) * h, w, h};
            const double angle = shape.value("angle", 0.0);
            cairo_save(cr);
            cairo_translate(cr, cell.x + w / 2.0, cell.y + h / 2.0);
            cairo_rotate(cr, angle * kPi / 180.0);
            cairo_translate(cr, -(cell.x + w / 2.0), -(cell.y + h / 2.0));
            const std::string kind = shape.value("shape", std::string());
            double color[4];
            if (ReadColor(shape, "fill", color)) {
                ShapePath(cr, kind, shape, cell);
                if (kind == "vignette") {
                    const double corner = std::hypot(w, h) / 2.0;
                    const double inner = shape.value("inner", 0.5);
                    if (inner < 0.0 || inner >= 1.0)
                        throw std::runtime_error("a vignette's \"inner\" is 0 to below 1");
                    cairo_pattern_t* shade = cairo_pattern_create_radial(
                        cell.x + w / 2.0, cell.y + h / 2.0, inner * corner, cell.x + w / 2.0, cell.y + h / 2.0, corner);
                    cairo_pattern_add_color_stop_rgba(shade, 0.0, color[0], color[1], color[2], 0.0);
                    cairo_pattern_add_color_stop_rgba(shade, 1.0, color[0], color[1], color[2], color[3]);
                    cairo_set_source(cr, shade);
                    cairo_fill(cr);
                    cairo_pattern_destroy(shade);
                } else {
                    cairo_set_source_rgba(cr, color[0], color[1], color[2], color[3]);
                    cairo_fill(cr);
                }
            }
            if (ReadColor(shape, "stroke", color)) {
                ShapePath(cr, kind, shape, cell);
                cairo_set_source_rgba(cr, color[0], color[1], color[2], color[3]);
                cairo_set_line_width(cr, shape.value("lineWidth", 1.0));
                cairo_stroke(cr);
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_restore(cr);
        }
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::string png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("cannot write ") + file.string() + ": " + cairo_status_to_string(status));
    std::string error;
    if (!ToolFiles::MakeOutputFolder(file.parent_path().string(), error) ||
        !ToolFiles::WriteOutput(file.string(), png, {}, error))
        throw std::runtime_error(error);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string art;
    std::string out;
    std::string stamp;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            PrintUsage(stderr);
            return 2;
        }
        if (option == "--art")
            art = argv[++i];
        else if (option == "--out")
            out = argv[++i];
        else if (option == "--stamp")
            stamp = argv[++i];
        else {
            PrintUsage(stderr);
            return 2;
        }
    }
    if (art.empty() || out.empty()) {
        PrintUsage(stderr);
        return 2;
    }

    std::string error;
    if (!stamp.empty() && !ToolFiles::CheckOutput(stamp, {art}, error)) {
        std::fprintf(stderr, "uiartbake: %s\n", error.c_str());
        return 2;
    }
    Json document;
    {
        std::string text;
        if (!ToolFiles::ReadInput(art, kMaxArtBytes, text, error)) {
            std::fprintf(stderr, "uiartbake: %s\n", error.c_str());
            return 1;
        }
        document = Json::parse(text, nullptr, false);
        if (document.is_discarded() || !document.is_object()) {
            std::fprintf(stderr, "uiartbake: %s is not a JSON object\n", art.c_str());
            return 1;
        }
    }

    std::string list =
        "# Written by uiartbake from UIArt.json: the PNG, the texture below the mount textures, the options.\n";
    int count = 0;
    for (const Json& texture : document.value("textures", Json::array())) {
        const std::string name = texture.value("name", std::string());
        if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
            std::fprintf(stderr, "uiartbake: %s: texture %d needs a relative \"name\"\n", art.c_str(), count);
            return 1;
        }
        try {
            DrawTexture(texture, fs::path(out) / (name + ".png"));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "uiartbake: %s: texture %s: %s\n", art.c_str(), name.c_str(), failure.what());
            return 1;
        }
        list += name + ".png " + name + " --format rgba --clamp-u --clamp-v\n";
        ++count;
    }
    // The text shapes' fonts: cairo's and fontconfig's caches go.
    cairo_debug_reset_static_data();
    FcFini();
    if (!ToolFiles::MakeOutputFolder(out, error) ||
        !ToolFiles::WriteOutput((fs::path(out) / "UIArt.txt").string(), list, {art}, error) ||
        (!stamp.empty() && !ToolFiles::WriteOutput(stamp, std::to_string(count) + " textures\n", {art}, error))) {
        std::fprintf(stderr, "uiartbake: %s\n", error.c_str());
        return 1;
    }
    std::printf("uiartbake: %d textures from %s\n", count, art.c_str());
    return 0;
}
