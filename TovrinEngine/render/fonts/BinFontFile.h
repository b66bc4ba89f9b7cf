#pragma once
// The ".BinFont" file of a bitmap font at one pixel size: pre-rendered glyph
// pages 1024 texels wide and a glyph table sorted by character code. Part of
// the renderer's file formats (library tovrin_render_formats): no GL. The
// font resource that uploads the pages and draws (BinFont.h) reads its file
// with BinFontFile; the font tool (tools/fonts) writes it.
//
// Resource name: "<base>~<size>#<outline>" ("_system.ttf~012",
// "dejavusans.ttf~024#2"); the part from "#" may be absent, and a language's
// replacement font carries "_<Language>" after the size
// ("dejavusans.ttf~024_Japanese"). The UI builds these names, the font tool
// writes the files under them. Without "~" the whole name is the base and
// size and outline are 0. The file is the resource name with the
// extension "BinFont" in "Common/Fonts". Integers little-endian:
//
//   field                                              size
//   magic 0x23f20ae3                                   4
//   version 6                                          4
//   outlined (1: two channels per texel)               1
//   page count P                                       4
//   page heights, P x u32                              4P
//   page texels, per page 1024 x height x (2 or 1)     ...
//   glyph count G                                      4
//   glyphs, G x 14 bytes (below)                       14G
//   line height                                        4
//
// Glyph: u16 character code, u8 page, i8 x offset, i8 y offset, u8 advance,
// u16 left, right, bottom, top texel (width right - left, height top -
// bottom). Outlined pages hold the glyph's coverage in the first channel of
// each texel and the outline's in the second (luminance-alpha); plain pages
// hold the coverage alone (alpha).
//
// The reader checks every count and size against the bytes left before
// allocating, each glyph's page and texel rectangle against the pages, and
// the order of the table.
//
// Threads: one reader or writer at a time (the resource thread, a tool).

#include "core/containers/DynArray.h"

#include <cstddef>
#include <cstdint>

class FileReader;

struct BinFontGlyph {
    uint16_t code;
    uint8_t page;
    int8_t xOffset;
    int8_t yOffset;
    uint8_t advance;
    uint16_t left;
    uint16_t right;
    uint16_t bottom;
    uint16_t top;
};
static_assert(sizeof(BinFontGlyph) == 14, "a glyph record is 14 bytes");

class BinFontFile {
public:
    static constexpr uint32_t kMagic = 0x23f20ae3u;
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kPageWidth = 1024;

    BinFontFile() = default;
    ~BinFontFile();
    BinFontFile(const BinFontFile&) = delete;
    BinFontFile& operator=(const BinFontFile&) = delete;

    // Reads a whole font file; false, with one console line naming the file
    // (name) and the fault, when it is refused. The object is then empty.
    bool Read(FileReader& reader, const char* name);
    void Clear();

    bool IsOutlined() const { return outlined_ != 0; }
    uint32_t GetLineHeight() const { return lineHeight_; }
    // The pages' heights, their texels (owned here, MemoryAllocate'd, until
    // taken) and the glyph table; a reader takes them by swapping.
    DynArray<uint32_t>& PageHeights() { return pageHeights_; }
    DynArray<uint8_t*>& PageTexels() { return pageTexels_; }
    DynArray<BinFontGlyph>& Glyphs() { return glyphs_; }

    // "<base>~<size>#<outline>"; the base is lower-cased and cut to
    // baseSize - 1 characters.
    static void ParseName(const char* name, char* base, size_t baseSize, uint32_t& size, uint32_t& outline);

private:
    uint8_t outlined_ = 0;
    uint32_t lineHeight_ = 0;
    DynArray<uint32_t> pageHeights_;
    DynArray<uint8_t*> pageTexels_;
    DynArray<BinFontGlyph> glyphs_;
};
