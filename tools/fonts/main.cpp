// fontbake: rasterises TrueType fonts with FreeType into the engine's
// bitmap fonts ("Common/Fonts/<font>~<size>.BinFont") and writes the font
// table "Common/Fonts.Config" (UIFontTable in the solid form), both through
// the engine's own classes.
//
//   fontbake --list <Fonts.json> --out <Common folder> [--stamp <file>]
//
// The list (data/fonts/Fonts.json):
//   {
//     "characters": [[32, 126], [160, 255]],          code ranges baked into every font
//     "fonts": [
//       { "Font": "_system.ttf", "source": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
//         "Outline width": 0, "Supported sizes": [12] }
//     ]
//   }
// A font is written under the name the UI asks for: "<font>~<size>", and
// "<font>~<size>#<width>" with an outline; sizes have three digits
// ("_system.ttf~012", "DejaVuSans.ttf~024#2").
//
// Pages are 1024 texels wide, glyphs packed in shelves with one texel of
// space around each; rows are stored with the glyph's bottom at the lower
// texel row (texel row = height above the glyph's bottom), so a glyph's
// "top" texel row is its highest. Outlined pages hold the glyph's coverage
// and the coverage dilated by the outline width, in two bytes per texel.

#include "render/fonts/BinFontFile.h"
#include "render/fonts/UIFontTable.h"

#include "ToolFiles.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The width is taken from BinFontFile because the font file stores just the heights of its pages;
// a page baked at another width could not be read back.
constexpr uint32_t kPageWidth = BinFontFile::kPageWidth;
// Upper limit for the height of a page. The packing starts a new page before a glyph would cross
// it, and pages are stored with the height they use, not padded to this one.
constexpr uint32_t kMaxPageHeight = 1024;
constexpr uint32_t kPadding = 1;

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: fontbake --list <Fonts.json> --out <Common folder> [--stamp <file>]\n"
                      "\n"
                      "Rasterises the listed TrueType fonts at their sizes into Fonts/<font>~<size>.BinFont\n"
                      "below the output folder and writes the font table Fonts.Config there. The list and the\n"
                      "fonts are regular files; the stamp goes into a folder that exists.\n");
}

// Both vectors hold width x height bytes, one per texel, without row padding. The outline vector
// stays empty for fonts without an outline, and a glyph without ink, such as the space, is 0 x 0
// with empty vectors.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> glyph;    // coverage, top row first
    std::vector<uint8_t> outline;  // dilated coverage (outlined fonts)
};

// A glyph on its way into a page. Rasterise fills the bitmap and the record's code, offsets and
// advance; BakeFont's packing later fills the record's page and rectangle, so the record is
// complete only after both.
struct PlacedGlyph {
    BinFontGlyph record{};
    Bitmap bitmap;
};

// Coverage dilated by a disc of the radius: each texel the largest coverage
// within the radius.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& in, int width, int height, int radius)
{
    // The result has the size of the input, so coverage can grow only into room the caller left
    // around the glyph. The work per texel is (2 x radius + 1) squared samples, at most 17 x 17 =
    // 289 for the widest outline main accepts, 8.
    std::vector<uint8_t> out(in.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t best = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Comparing squares keeps to a disc without a square root. With radius 2 the
                    // offset (2, 0) gives 4 and counts, (1, 1) gives 2 and counts, and (2, 1)
                    // gives 5 and is skipped, which rounds the corners of the outline.
                    if (dx * dx + dy * dy > radius * radius)
                        continue;
                    const int sx = x + dx;
                    const int sy = y + dy;
                    // Samples outside the bitmap count as no coverage. The test comes before the
                    // index below is built, since a negative coordinate would turn into a huge
                    // size_t.
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                        continue;
                    best = std::max(best, in[size_t(sy) * width + sx]);
                }
            out[size_t(y) * width + x] = best;
        }
    return out;
}

// Renders one character with the face's current pixel size and leaves the result in out. A false
// answer means that the character cannot be loaded or that its metrics do not fit the record's
// small integer fields; out is then untouched, and BakeFont bakes the font without that character.
bool Rasterise(FT_Face face, uint32_t code, int outline, PlacedGlyph& out)
{
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& source = slot->bitmap;
    // FreeType gives the advance in 26.6 fixed point, 64 units to the pixel, so 640 becomes 10.
    // The record keeps it in one unsigned byte, hence the range test that follows.
    const int advance = int(slot->advance.x >> 6);
    if (advance < 0 || advance > 255)
        return false;

    Bitmap bitmap;
    // The outline needs room on all four sides, or Dilate would cut it off at the bitmap's edge. A
    // glyph of 8 x 10 with an outline of 2 gets a bitmap of 12 x 14.
    bitmap.width = int(source.width) + 2 * outline;
    bitmap.height = int(source.rows) + 2 * outline;
    // A glyph without ink gets no outline margin either. It keeps its record for the advance but
    // takes up no texels for a picture.
    if (source.width == 0 || source.rows == 0) {
        bitmap.width = 0;
        bitmap.height = 0;
    }
    bitmap.glyph.assign(size_t(bitmap.width) * bitmap.height, 0);
    for (unsigned row = 0; row < source.rows && bitmap.width; ++row)
        for (unsigned column = 0; column < source.width; ++column) {
            // A font with embedded bitmaps can yield one bit per pixel, most significant bit
            // first, even in the normal render mode. Column 10 is then bit 5 of byte 1, and the
            // bit becomes 0 or 255 to match the grey coverage. Rows are stepped by the pitch,
            // which may be larger than the width.
            const uint8_t value = source.pixel_mode == FT_PIXEL_MODE_MONO
                                      ? ((source.buffer[row * source.pitch + column / 8] >> (7 - column % 8)) & 1) * 255
                                      : source.buffer[row * source.pitch + column];
            // The shift by the outline width in both directions centres the glyph in its enlarged
            // bitmap, leaving the margin for Dilate.
            bitmap.glyph[size_t(row + outline) * bitmap.width + column + outline] = value;
        }
    if (outline > 0)
        bitmap.outline = Dilate(bitmap.glyph, bitmap.width, bitmap.height, outline);

    // x offset: from the pen to the bitmap's left; y offset: how far the
    // bitmap's bottom lies below the baseline.
    const int xOffset = slot->bitmap_left - outline;
    // bitmap_top is the height of the top row above the baseline. With 12 rows, a top of 9 and no
    // outline the offset is 3, so three rows hang below the baseline. An outline of 2 makes that
    // 16 - 11 = 5, as the margin adds two more rows at the bottom.
    const int yOffset = bitmap.height - (slot->bitmap_top + outline);
    // The offsets are stored as signed bytes. Dropping a glyph that exceeds them is preferred to a
    // cast that would wrap and draw it in a wrong place.
    if (xOffset < -128 || xOffset > 127 || yOffset < -128 || yOffset > 127)
        return false;
    // The cast loses nothing because BakeFont asks for codes up to 0xFFFF. The page and the
    // rectangle are not known yet and are set by the packing.
    out.record.code = uint16_t(code);
    out.record.xOffset = int8_t(xOffset);
    out.record.yOffset = int8_t(yOffset);
    out.record.advance = uint8_t(advance);
    out.bitmap = std::move(bitmap);
    return true;
}

// During the packing a page is just its height. The texels are allocated, cleared to zero, once
// the heights of all pages are settled.
struct Page {
    uint32_t height = 0;
    std::vector<uint8_t> texels;  // kPageWidth x height x channels, row 0 first
};

// Serialises a font in the order magic, version, outline byte, page count, the heights of all
// pages, the texels of all pages, glyph count, glyph records, line height. The order is the file
// format, so a change here has to go together with the reader and with kVersion.
bool WriteFont(const fs::path& file, bool outlined, const std::vector<Page>& pages,
               const std::vector<PlacedGlyph>& glyphs, uint32_t lineHeight)
{
    std::string error;
    if (!ToolFiles::MakeOutputFolder(file.parent_path().string(), error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return false;
    }
    // The font is built in memory first, and the output file is touched only when every write
    // succeeded. The raw pointer is kept beside the writer so that the finished bytes can be read
    // back from the stream.
    auto* bytes = new MemoryOutputStream();
    FileWriter writer(bytes);
    bool ok = true;
    const uint8_t outlinedByte = outlined ? 1 : 0;
    const uint32_t pageCount = uint32_t(pages.size());
    const uint32_t glyphCount = uint32_t(glyphs.size());
    // Each step starts with ok, so the first failed write skips all later ones and the function
    // ends with false.
    ok = ok && writer.WriteValue(BinFontFile::kMagic) && writer.WriteValue(BinFontFile::kVersion) &&
         writer.WriteValue(outlinedByte) && writer.WriteValue(pageCount);
    for (const Page& page : pages)
        ok = ok && writer.WriteValue(page.height);
    for (const Page& page : pages)
        ok = ok && writer.Write(page.texels.data(), uint32_t(page.texels.size()));
    ok = ok && writer.WriteValue(glyphCount);
    // The records go out as they lie in memory. The field order and the padding of BinFontGlyph
    // are therefore part of the file format, and the codes are in rising order because BakeFont
    // sorted them.
    for (const PlacedGlyph& glyph : glyphs)
        ok = ok && writer.Write(&glyph.record, sizeof(BinFontGlyph));
    ok = ok && writer.WriteValue(lineHeight);
    if (ok && !ToolFiles::WriteOutput(file.string(), bytes->GetData(), size_t(bytes->GetLength()), {}, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return false;
    }
    return ok;
}

// The largest font file read.
constexpr size_t kMaxFontBytes = size_t(64) << 20;

// Bakes one font at one size: read the font file, rasterise the wanted characters, pack them into
// pages, copy the pixels, then write the same result to each path in files. The first failure ends
// it with false after a message.
bool BakeFont(FT_Library library, const std::string& source, int size, int outline,
              const std::vector<std::pair<uint32_t, uint32_t>>& ranges, const std::vector<fs::path>& files)
{
    // Read whole first: a FIFO or a device is refused, never waited on.
    std::vector<uint8_t> fontBytes;
    std::string error;
    if (!ToolFiles::ReadInput(source, kMaxFontBytes, fontBytes, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return false;
    }
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given, so fontBytes has to stay alive and unchanged
    // until FT_Done_Face.
    if (FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), 0, &face) != 0) {
        std::fprintf(stderr, "fontbake: cannot open the font %s\n", source.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    // The line height comes from the scaled metrics, again in 1/64 pixel, so it has to be read
    // after the size is set. A value of 896 gives 14 pixels.
    const uint32_t lineHeight = uint32_t(face->size->metrics.height >> 6);

    std::vector<PlacedGlyph> glyphs;
    for (const auto& [first, last] : ranges)
        for (uint32_t code = first; code <= last && code <= 0xFFFF; ++code) {
            // Index 0 is the font's "missing glyph". Skipping it leaves the character out of the
            // table instead of baking an empty box for it.
            if (FT_Get_Char_Index(face, code) == 0)
                continue;
            PlacedGlyph glyph;
            if (Rasterise(face, code, outline, glyph))
                glyphs.push_back(std::move(glyph));
        }
    // The face can go here because the glyphs hold their own copies of the pixels and metrics.
    FT_Done_Face(face);
    std::sort(glyphs.begin(), glyphs.end(),
              [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.record.code < b.record.code; });
    // Ranges may overlap: [32, 126] and [100, 200] yield the codes 100 to 126 twice. After the
    // sort such twins are neighbours, which std::unique needs, and one of each is kept.
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                             [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.record.code == b.record.code; }),
                 glyphs.end());

    // Shelf packing: left to right, a new shelf when a row is full, a new
    // page when the page is.
    const uint32_t channels = outline > 0 ? 2 : 1;
    std::vector<Page> pages(1);
    // The pen starts one texel in from the edge, so glyphs on the border of a page have empty
    // texels around them too.
    uint32_t penX = kPadding;
    uint32_t shelfY = kPadding;
    uint32_t shelfHeight = 0;
    for (PlacedGlyph& glyph : glyphs) {
        const uint32_t w = uint32_t(glyph.bitmap.width);
        const uint32_t h = uint32_t(glyph.bitmap.height);
        // The right padding counts as well. On a page 1024 texels wide a glyph of 10 still fits at
        // penX 1013, since 1013 + 10 + 1 = 1024, but at 1014 it opens a new shelf.
        if (penX + w + kPadding > kPageWidth) {
            penX = kPadding;
            shelfY += shelfHeight + kPadding;
            shelfHeight = 0;
        }
        if (shelfY + h + kPadding > kMaxPageHeight) {
            pages.back().height = shelfY;
            pages.emplace_back();
            penX = kPadding;
            shelfY = kPadding;
            shelfHeight = 0;
        }
        glyph.record.page = uint8_t(pages.size() - 1);
        glyph.record.left = uint16_t(penX);
        // Right and top lie one past the last texel, so right - left is the width and top - bottom
        // the height. A 10 x 12 glyph at (1, 1) gets left 1, right 11, bottom 1 and top 13; an
        // empty glyph has equal edges.
        glyph.record.right = uint16_t(penX + w);
        glyph.record.bottom = uint16_t(shelfY);
        glyph.record.top = uint16_t(shelfY + h);
        penX += w + kPadding;
        shelfHeight = std::max(shelfHeight, h);
    }
    pages.back().height = shelfY + shelfHeight + kPadding;
    for (Page& page : pages)
        page.texels.assign(size_t(kPageWidth) * page.height * channels, 0);
    for (const PlacedGlyph& glyph : glyphs) {
        Page& page = pages[glyph.record.page];
        const Bitmap& bitmap = glyph.bitmap;
        for (int row = 0; row < bitmap.height; ++row) {
            // The bitmap's top row goes to the glyph's highest texel row.
            const uint32_t texelRow = glyph.record.bottom + uint32_t(bitmap.height - 1 - row);
            for (int column = 0; column < bitmap.width; ++column) {
                // The channels are interleaved: in an outlined page the glyph's coverage is the
                // first byte of a texel and the dilated coverage the second.
                const size_t at = (size_t(texelRow) * kPageWidth + glyph.record.left + column) * channels;
                const size_t from = size_t(row) * bitmap.width + column;
                page.texels[at] = bitmap.glyph[from];
                if (channels == 2)
                    page.texels[at + 1] = bitmap.outline[from];
            }
        }
    }
    for (const fs::path& file : files) {
        if (!WriteFont(file, outline > 0, pages, glyphs, lineHeight)) {
            std::fprintf(stderr, "fontbake: cannot write %s\n", file.c_str());
            return false;
        }
    }
    return true;
}

// Sizes are padded to three digits, so 12 becomes "012". main admits 4 to 255, which never needs a
// fourth digit.
std::string SizeText(int size)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%03d", size);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string list, out, stamp;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // An option that stands last, without its value, does not match here and is reported below
        // as unexpected.
        if ((arg == "--list" || arg == "--out" || arg == "--stamp") && i + 1 < argc) {
            (arg == "--list" ? list : arg == "--out" ? out : stamp) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "fontbake: unexpected %s\n", arg.c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (list.empty() || out.empty()) {
        PrintUsage(stderr);
        return 2;
    }

    std::string error;
    // The stamp's path is checked before the baking, so an unusable one ends the run early with
    // the usage status instead of after all the work.
    if (!stamp.empty() && !ToolFiles::CheckOutput(stamp, {list}, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 2;
    }
    Json json;
    {
        std::string text;
        if (!ToolFiles::ReadInput(list, kMaxFontBytes, text, error)) {
            std::fprintf(stderr, "fontbake: %s\n", error.c_str());
            return 1;
        }
        // Parsing without exceptions returns a discarded value on bad JSON. The tests are in this
        // order because indexing with "fonts" is allowed only on an object; if the key is absent,
        // the index yields null, which fails the list test.
        json = Json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json["fonts"].is_array()) {
            std::fprintf(stderr, "fontbake: %s: expected an object with a \"fonts\" list\n", list.c_str());
            return 1;
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const Json& range : json.value("characters", Json::array({Json::array({32, 126})}))) {
        // The parser stores whole numbers without a minus sign as unsigned, so -1 and 32.5 are
        // refused here.
        if (!range.is_array() || range.size() != 2 || !range[0].is_number_unsigned() ||
            !range[1].is_number_unsigned()) {
            std::fprintf(stderr, "fontbake: %s: \"characters\" holds [first, last] code ranges\n", list.c_str());
            return 1;
        }
        ranges.emplace_back(range[0].get<uint32_t>(), range[1].get<uint32_t>());
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "fontbake: FreeType does not start\n");
        return 1;
    }
    UIFontTable table;
    int baked = 0;
    for (const Json& font : json["fonts"]) {
        const std::string name = font.value("Font", std::string());
        const std::string source = font.value("source", std::string());
        const int outline = font.value("Outline width", 0);
        const Json sizes = font.value("Supported sizes", Json::array());
        if (name.empty() || source.empty() || outline < 0 || outline > 8 || !sizes.is_array() || sizes.empty()) {
            std::fprintf(stderr,
                         "fontbake: %s: each font needs \"Font\", \"source\", \"Supported sizes\" and an "
                         "\"Outline width\" of 0 to 8\n",
                         list.c_str());
            FT_Done_FreeType(library);
            return 1;
        }
        // The reference is used only within this turn of the loop, before the next AddDefault call
        // adds to the same list.
        UIFontDefinition& definition = table.EditDefinitions().AddDefault();
        definition.Set(name.c_str(), uint32_t(outline));
        std::vector<int> sorted;
        for (const Json& size : sizes) {
            // The type test comes first, as get would throw on a text. The upper bound keeps the
            // size within the single byte the table stores.
            if (!size.is_number_unsigned() || size.get<int>() < 4 || size.get<int>() > 255) {
                std::fprintf(stderr, "fontbake: %s: font %s: sizes are 4 to 255 pixels\n", list.c_str(), name.c_str());
                FT_Done_FreeType(library);
                return 1;
            }
            sorted.push_back(size.get<int>());
        }
        // The table lists the sizes in rising order, whatever their order in the list.
        std::sort(sorted.begin(), sorted.end());
        for (int size : sorted) {
            definition.EditSupportedSizes().Add(uint8_t(size));
            std::vector<fs::path> files;
            const fs::path folder = fs::path(out) / "Fonts";
            // The name the UI asks for (BinFont.h): "<font>~<size>", "#<outline>" after it.
            files.push_back(folder / (name + "~" + SizeText(size) +
                                      (outline == 0 ? "" : "#" + std::to_string(outline)) + ".BinFont"));
            // One font that cannot be baked ends the whole run. Fonts.Config is written after this
            // loop, so a failed run leaves the table as it was, though fonts baked before the
            // failure stay in the folder.
            if (!BakeFont(library, source, size, outline, ranges, files)) {
                FT_Done_FreeType(library);
                return 1;
            }
            // Counts baked sizes, not entries of the list: a font with three sizes adds three.
            ++baked;
        }
    }
    FT_Done_FreeType(library);

    const fs::path config = fs::absolute(fs::path(out) / "Fonts.Config");
    if (!table.SaveToFile(config.c_str(), nullptr, nullptr, 0)) {
        std::fprintf(stderr, "fontbake: cannot write %s\n", config.c_str());
        return 1;
    }
    // Written last, so a new stamp means that the fonts and the table are already in place.
    if (!stamp.empty() && !ToolFiles::WriteOutput(stamp, std::to_string(baked) + " fonts\n", {list}, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 1;
    }
    std::printf("fontbake: %d fonts and Fonts.Config into %s\n", baked, out.c_str());
    return 0;
}
