#include "render/fonts/BinFontFile.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"

#include <cstring>

namespace {

bool ReadNumber(const char*& at, uint32_t& value)
{
    if (*at < '0' || *at > '9')
        return false;
    uint64_t number = 0;
    while (*at >= '0' && *at <= '9') {
        number = number * 10 + uint32_t(*at - '0');
        if (number > 0xFFFF)
            number = 0xFFFF;
        ++at;
    }
    value = uint32_t(number);
    return true;
}

}  // namespace

BinFontFile::~BinFontFile()
{
    Clear();
}

void BinFontFile::Clear()
{
    for (uint8_t* texels : pageTexels_)
        MemoryFree(texels);
    pageTexels_.Release();
    pageHeights_.Release();
    glyphs_.Release();
    outlined_ = 0;
    lineHeight_ = 0;
}

bool BinFontFile::Read(FileReader& reader, const char* name)
{
    Clear();
    uint32_t magic = 0;
    uint32_t version = 0;
    uint8_t outlined = 0;
    uint32_t pageCount = 0;
    if (reader.GetRemaining() < 13 || !reader.ReadValue(magic) || !reader.ReadValue(version) ||
        !reader.ReadValue(outlined) || !reader.ReadValue(pageCount)) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s is too short for its header", name);
        return false;
    }
    if (magic != kMagic || version != kVersion) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES,
                               "BinFont: %s is no font file of version %u (magic 0x%08x, version %u)", name, kVersion,
                               magic, version);
        return false;
    }
    const uint64_t channels = outlined ? 2 : 1;
    // Page heights, page texels, glyph count and line height must all fit.
    if (uint64_t(pageCount) * 4 + 8 > reader.GetRemaining()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s claims %u pages, more than its %u bytes hold", name,
                               pageCount, reader.GetRemaining());
        return false;
    }
    DynArray<uint32_t> heights;
    heights.Resize(int(pageCount));
    if (pageCount && !reader.Read(heights.Data(), pageCount * 4))
        return false;
    uint64_t texelBytes = 0;
    for (uint32_t page = 0; page < pageCount; ++page) {
        if (heights[int(page)] == 0 || heights[int(page)] > 0xFFFF) {
            gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s page %u has the height %u", name, page,
                                   heights[int(page)]);
            return false;
        }
        texelBytes += uint64_t(kPageWidth) * heights[int(page)] * channels;
    }
    if (texelBytes + 8 > reader.GetRemaining()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s pages need %llu bytes, the file holds %u", name,
                               (unsigned long long)texelBytes, reader.GetRemaining());
        return false;
    }
    for (uint32_t page = 0; page < pageCount; ++page) {
        const uint32_t bytes = uint32_t(uint64_t(kPageWidth) * heights[int(page)] * channels);
        uint8_t* texels = static_cast<uint8_t*>(MemoryTryAllocate(bytes));
        if (!texels || !reader.Read(texels, bytes)) {
            MemoryFree(texels);
            gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s page %u cannot be read", name, page);
            Clear();
            return false;
        }
        pageTexels_.Add(texels);
    }

    uint32_t glyphCount = 0;
    if (!reader.ReadValue(glyphCount) || uint64_t(glyphCount) * sizeof(BinFontGlyph) + 4 > reader.GetRemaining()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s claims %u glyphs, more than its bytes hold", name,
                               glyphCount);
        Clear();
        return false;
    }
    DynArray<BinFontGlyph> glyphs;
    glyphs.Resize(int(glyphCount));
    if (glyphCount && !reader.Read(glyphs.Data(), glyphCount * uint32_t(sizeof(BinFontGlyph)))) {
        Clear();
        return false;
    }
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const BinFontGlyph& glyph = glyphs[int(i)];
        const bool pageOk = glyph.page < pageCount;
        const bool rectangleOk = pageOk && glyph.left <= glyph.right && glyph.right <= kPageWidth &&
                                 glyph.bottom <= glyph.top && glyph.top <= heights[int(glyph.page)];
        const bool ordered = i == 0 || glyphs[int(i - 1)].code < glyph.code;
        if (!pageOk || !rectangleOk || !ordered) {
            gConsole.PrintWarningf(CHANNEL_RESOURCES, "BinFont: %s glyph %u (code %u) %s", name, i, glyph.code,
                                   !pageOk ? "names a page the font does not have"
                                           : (!rectangleOk ? "lies outside its page" : "is out of order"));
            Clear();
            return false;
        }
    }
    uint32_t lineHeight = 0;
    if (!reader.ReadValue(lineHeight)) {
        Clear();
        return false;
    }

    outlined_ = outlined;
    pageHeights_.Swap(heights);
    glyphs_.Swap(glyphs);
    lineHeight_ = lineHeight;
    return true;
}

void BinFontFile::ParseName(const char* name, char* base, size_t baseSize, uint32_t& size, uint32_t& outline)
{
    size = 0;
    outline = 0;
    if (!name)
        name = "";
    const char* tilde = std::strrchr(name, '~');
    size_t baseLength = tilde ? size_t(tilde - name) : std::strlen(name);
    if (tilde) {
        const char* at = tilde + 1;
        ReadNumber(at, size);
        if (*at == '#') {
            ++at;
            ReadNumber(at, outline);
        }
    }
    if (baseSize == 0)
        return;
    if (baseLength >= baseSize)
        baseLength = baseSize - 1;
    for (size_t i = 0; i < baseLength; ++i)
        base[i] = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + 32) : name[i];
    base[baseLength] = 0;
}
