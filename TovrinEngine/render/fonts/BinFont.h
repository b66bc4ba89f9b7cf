#pragma once
// A bitmap font at one pixel size (resource type 2): pre-rendered glyph
// pages 1024 texels wide and a glyph table sorted by character code.
//
// The file and the resource name are BinFontFile.h.
//
// Threads: loaded on the resource thread; the page textures are uploaded by
// render jobs it waits for. Measuring reads the immutable glyph table from
// any thread once loaded; drawing runs on the render thread (RENDERTASK_DRAW_TEXT and the
// UI's text drawing).

#include "render/fonts/BinFontFile.h"

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"

#include <cstddef>
#include <cstdint>

class FileReader;
class GLTexture;
class TovrinRenderer;
struct TextTaskPayload;

// How much of a text's alpha stays at a point (the point under the text's
// matrix, before the camera): the UI's fade near an element's borders.
class TextFade {
public:
    virtual float FactorAt(const Vector& point) const = 0;

protected:
    ~TextFade() = default;
};

class BinFont final : public Resource {
public:
    static constexpr uint32_t kMagic = BinFontFile::kMagic;
    static constexpr uint32_t kVersion = BinFontFile::kVersion;
    static constexpr uint32_t kPageWidth = BinFontFile::kPageWidth;
    static constexpr uint32_t kMaxGlyphsPerDraw = 512;
    static constexpr uint32_t kVertexBytes = 16;
    // 8-bit texts are widened up to this many characters.
    static constexpr int kMaxNarrowCharacters = 2047;

    explicit BinFont(const char* name);
    ~BinFont() override;

    int GetType() const override { return RESOURCE_FONT; }
    // Reads the file and uploads the pages. False ("Unable to load binary font
    // file. Reading the source TTF (%s)") when the file is missing or refused.
    bool LoadData() override;
    // Frees the pages and releases their textures.
    void Clear();

    // Reads a font file from an open reader (Load's reading step; tests).
    bool Read(FileReader& reader);

    // --- queries (any thread once loaded) ------------------------------------------
    const char* GetBaseName() const { return baseName_; }
    uint32_t GetRequestedSize() const { return requestedSize_; }
    uint32_t GetOutlineWidth() const { return outlineWidth_; }
    bool IsOutlined() const { return outlined_ != 0; }
    uint32_t GetLineHeight() const { return lineHeight_; }
    uint32_t GetPageCount() const { return uint32_t(pageHeights_.Count()); }
    uint32_t GetPageHeight(uint32_t page) const { return pageHeights_[int(page)]; }
    uint32_t GetGlyphCount() const { return uint32_t(glyphs_.Count()); }
    // Binary search; null when the font has no glyph for the code.
    const BinFontGlyph* FindGlyph(uint16_t code) const;
    // Render thread: the page's texture (null before the upload).
    GLTexture* GetPageTexture(uint32_t page) const;

    // --- measuring -------------------------------------------------------------------------
    // (width, line height, 0, 0): each character with a glyph counts
    // spacing + advance; unless noTrim, the last one counts its drawn width
    // instead, with no trailing spacing. maxChars < 0: no limit.
    Vector MeasureTextW(const char16_t* text, float spacing, int maxChars, bool noTrim) const;
    // Bytes widen to UTF-16 with sign extension (128-255 become 0xFF80-0xFFFF).
    Vector MeasureText(const char* text, float spacing, int maxChars, bool noTrim) const;

    // --- drawing (render thread) -------------------------------------------------------------
    // One draw call per page change or per 512 glyphs. The text lies at
    // x >= 0 from the pen, y up from the baseline, through matrix x the
    // renderer's view-projection. Character i gets the colours' alpha x
    // clamp(i x gradientStep + gradientOffset, 0, 1). maxChars < 0: no limit.
    // width (when given) receives the total advance. With a fade, each
    // glyph corner's alpha is multiplied by the fade's factor at the corner
    // under matrix (blended across the glyph).
    void DrawTextW(TovrinRenderer& renderer, const char16_t* text, const Matrix& matrix, const Vector& colorTop,
                   const Vector& colorBottom, const Vector& outlineColor, float spacing, uint32_t blendMode, bool flip,
                   uint32_t depthFunction, int maxChars, float* width, const TextFade* fade, float gradientStep,
                   float gradientOffset);
    // length bytes of 8-bit text (at most 2047 are drawn).
    void DrawText(TovrinRenderer& renderer, const char* text, uint32_t length, const Matrix& matrix,
                  const Vector& colorTop, const Vector& colorBottom, const Vector& outlineColor, float spacing,
                  uint32_t blendMode, bool flip, uint32_t depthFunction);
    // RENDERTASK_DRAW_TEXT: the font draws the payload's text in its colour (top
    // and bottom) with the payload's blend mode, depth function and flip.
    static void DrawTextTask(TovrinRenderer& renderer, const TextTaskPayload& payload);

    // The text vertex layout and vertex array shared by every font (created
    // and released with the renderer's device data, render thread).
    static void CreateDeviceData(TovrinRenderer& renderer);
    static void ReleaseDeviceData(TovrinRenderer& renderer);

    // BinFontFile::ParseName.
    static void ParseName(const char* name, char* base, size_t baseSize, uint32_t& size, uint32_t& outline)
    {
        BinFontFile::ParseName(name, base, baseSize, size, outline);
    }

private:
    void FlushGlyphs(TovrinRenderer& renderer, uint32_t& pending);

    char baseName_[256] = {};
    uint32_t requestedSize_ = 0;
    uint32_t outlineWidth_ = 0;
    uint8_t outlined_ = 0;
    uint32_t lineHeight_ = 0;
    DynArray<uint32_t> pageHeights_;
    DynArray<uint8_t*> pageTexels_;  // until uploaded
    DynArray<GLTexture*> pageTextures_;
    DynArray<BinFontGlyph> glyphs_;
};

// The container of resource type 2.
ResourceContainer* CreateBinFontContainer(int type);
