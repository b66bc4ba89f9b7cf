// Bitmap fonts (".BinFont" in "Common/Fonts"): magic, version, pages of
// texels, the glyph table and the line height, read as the font resource
// reads them before uploading the pages, then used the way the UI measures
// text: every glyph is looked up and texts of every code are measured. The
// resource name (data names fonts) is parsed as well.
//
// Oracle: every glyph of an accepted table is found by its own code and
// lies inside its page.

#include "common/FuzzSupport.h"

#include "render/fonts/BinFont.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The name part: up to the first zero byte of the first 64 bytes.
    std::string name;
    for (size_t i = 0; i < size && i < 64 && data[i]; ++i)
        name.push_back(char(data[i]));
    char base[256];
    uint32_t pixelSize = 0;
    uint32_t outline = 0;
    BinFont::ParseName(name.c_str(), base, sizeof(base), pixelSize, outline);

    BinFont font("fuzz.ttf~016");
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!font.Read(reader))
        return 0;
    std::u16string text;
    for (uint32_t code = 0; code < 0x10000; code += (code < 0x300 ? 1 : 61)) {
        const BinFontGlyph* glyph = font.FindGlyph(uint16_t(code));
        if (!glyph)
            continue;
        FUZZ_CHECK(glyph->code == code);
        FUZZ_CHECK(glyph->page < font.GetPageCount());
        FUZZ_CHECK(glyph->left <= glyph->right && glyph->right <= BinFont::kPageWidth);
        FUZZ_CHECK(glyph->bottom <= glyph->top && glyph->top <= font.GetPageHeight(glyph->page));
        if (code != 0 && text.size() < 2000)
            text.push_back(char16_t(code));
    }
    (void)font.MeasureTextW(text.c_str(), 1.0f, -1, false);
    (void)font.MeasureTextW(text.c_str(), 0.0f, 3, true);
    (void)font.MeasureText("Ab\xe9\xff 0123", 0.5f, -1, false);
    return 0;
}
