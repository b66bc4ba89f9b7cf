// Bitmap fonts: names, the checked file reader, the font table, measuring,
// and drawing on Mesa (draw calls per page and per 512 glyphs, pixels where
// the text should be).

#include "AssetTestSupport.h"

#include "render/fonts/BinFont.h"
#include "render/fonts/UIFontTable.h"
#include "render/shaders/ShaderManager.h"

#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/MemoryStreams.h"
#include "core/resources/ResourceManager.h"

#include "platform/gl/FrameImage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct FontSpec {
    uint8_t outlined = 0;
    std::vector<uint32_t> pageHeights;
    std::vector<BinFontGlyph> glyphs;
    uint32_t lineHeight = 10;
};

// Appends the value's memory as it stands, so the type of the argument sets the width of the
// field: sizes are cast to uint32_t before they come here. T must be trivially copyable.
template <class T>
void Put(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof(T));
}

// Pages filled with full coverage.
std::vector<uint8_t> FontBytes(const FontSpec& spec)
{
    std::vector<uint8_t> bytes;
    // Magic 4 bytes, version 4, outline byte 1, page count 4: the first page height therefore lies
    // at offset 13, which the refusal test counts on.
    Put(bytes, BinFont::kMagic);
    Put(bytes, BinFont::kVersion);
    Put(bytes, spec.outlined);
    Put(bytes, uint32_t(spec.pageHeights.size()));
    for (uint32_t height : spec.pageHeights)
        Put(bytes, height);
    // An outlined font has two bytes per texel, a plain one has one: a plain page of height 4
    // takes kPageWidth x 4 bytes.
    for (uint32_t height : spec.pageHeights)
        bytes.insert(bytes.end(), size_t(BinFont::kPageWidth) * height * (spec.outlined ? 2 : 1), 0xFF);
    Put(bytes, uint32_t(spec.glyphs.size()));
    for (const BinFontGlyph& glyph : spec.glyphs)
        Put(bytes, glyph);
    Put(bytes, spec.lineHeight);
    return bytes;
}

BinFontGlyph Glyph(char16_t code, uint8_t page, uint8_t advance, uint16_t left, uint16_t right)
{
    // Value-initialised, so a field not set below is written to the file as zero. The glyph spans
    // rows 0 to 4, the full height of the 4-texel pages used here.
    BinFontGlyph glyph{};
    glyph.code = uint16_t(code);
    glyph.page = page;
    glyph.advance = advance;
    glyph.left = left;
    glyph.right = right;
    glyph.bottom = 0;
    glyph.top = 4;
    return glyph;
}

// Two pages of height 4: "a" on page 0, "b" on page 1.
FontSpec TwoPageFont()
{
    FontSpec spec;
    spec.pageHeights = {4, 4};
    // Ascending by character code, as the reader demands. Advances are one more than the drawn
    // widths 5 and 6, so a mix-up of the two shows in a total advance.
    spec.glyphs = {Glyph(u'a', 0, 6, 0, 5), Glyph(u'b', 1, 7, 0, 6)};
    return spec;
}

bool ReadFont(BinFont& font, const std::vector<uint8_t>& bytes)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return font.Read(reader);
}

TEST(BinFontTest, NamesGiveBaseSizeAndOutline)
{
    struct Case {
        const char* name;
        const char* base;
        uint32_t size;
        uint32_t outline;
    };
    // The part before '~' is the base name in lower case, the digits after it are the size and '#'
    // after them gives the outline. A '#' before '~' stays in the base name, a suffix such as
    // _Japanese changes nothing, and a name without '~' has size 0.
    const Case cases[] = {
        {"_system.ttf~012", "_system.ttf", 12, 0},
        {"DejaVuSans.ttf~024#2", "dejavusans.ttf", 24, 2},
        {"DejaVuSans.ttf~024_Japanese", "dejavusans.ttf", 24, 0},
        {"Plain", "plain", 0, 0},
        {"Odd#x~016", "odd#x", 16, 0},
    };
    for (const Case& c : cases) {
        BinFont font(c.name);
        EXPECT_STREQ(font.GetBaseName(), c.base) << c.name;
        EXPECT_EQ(font.GetRequestedSize(), c.size) << c.name;
        EXPECT_EQ(font.GetOutlineWidth(), c.outline) << c.name;
        EXPECT_EQ(font.IsOutlined(), c.outline != 0) << c.name << ": until the file's own byte is read";
    }
}

TEST(BinFontTest, ReaderRefusesCountsAndGlyphsThatDoNotFit)
{
    BinFont font("test~004");
    // A good file goes in first, so the first refusal below has to empty a filled font and not
    // just leave an empty one empty.
    ASSERT_TRUE(ReadFont(font, FontBytes(TwoPageFont())));
    EXPECT_EQ(font.GetPageCount(), 2u);
    EXPECT_EQ(font.GetGlyphCount(), 2u);
    EXPECT_EQ(font.FindGlyph(u'b')->page, 1);
    EXPECT_EQ(font.FindGlyph(u'c'), nullptr);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto put32At = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    const std::vector<uint8_t> good = FontBytes(TwoPageFont());
    // 13 bytes of header, two 4-byte heights, then two pages of four rows at one byte per texel:
    // 21 + 8 x kPageWidth.
    const size_t glyphCountAt = 13 + 2 * 4 + 2 * size_t(BinFont::kPageWidth) * 4;
    cases.push_back({"version 5", good});
    put32At(cases.back().bytes, 4, 5);
    cases.push_back({"a page count beyond the file", good});
    // The page count sits at 4 + 4 + 1 = 9, after magic, version and outline byte.
    put32At(cases.back().bytes, 9, 0x10000000);
    cases.push_back({"pages beyond the file", good});
    put32At(cases.back().bytes, 13, 60000);
    cases.push_back({"a page of height 0", good});
    put32At(cases.back().bytes, 13, 0);
    cases.push_back({"a glyph count beyond the file", good});
    put32At(cases.back().bytes, glyphCountAt, 0x20000000);
    {
        FontSpec spec = TwoPageFont();
        spec.glyphs[1].page = 2;
        cases.push_back({"a glyph on a page the font lacks", FontBytes(spec)});
    }
    {
        FontSpec spec = TwoPageFont();
        // A top equal to the page height of 4 is valid, as the good font shows; 5 is the first
        // value beyond it.
        spec.glyphs[0].top = 5;
        cases.push_back({"a glyph above its page", FontBytes(spec)});
    }
    {
        FontSpec spec = TwoPageFont();
        spec.glyphs[0].right = 1025;
        cases.push_back({"a glyph beyond the page width", FontBytes(spec)});
    }
    {
        FontSpec spec = TwoPageFont();
        // Puts 'b' before 'a'. Each glyph is valid by itself, so only a check of neighbouring
        // codes can refuse this file.
        std::swap(spec.glyphs[0], spec.glyphs[1]);
        cases.push_back({"glyphs out of order", FontBytes(spec)});
    }
    // The line height is the last field, so dropping 4 bytes removes it and nothing else.
    cases.push_back({"no line height", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadFont(font, c.bytes)) << c.what;
        EXPECT_EQ(font.GetGlyphCount(), 0u) << c.what;
        EXPECT_EQ(font.GetPageCount(), 0u) << c.what;
    }
}

TEST(BinFontTest, MeasuresTheLastCharacterByItsDrawnWidth)
{
    FontSpec spec;
    spec.pageHeights = {4};
    // Advance and drawn width differ for both: A has 9 and 7, B has 8 and 16 - 10 = 6, so each sum
    // below shows which of them was used.
    spec.glyphs = {Glyph(u'A', 0, 9, 0, 7), Glyph(u'B', 0, 8, 10, 16)};
    BinFont font("measure~010");
    ASSERT_TRUE(ReadFont(font, FontBytes(spec)));
    // advance(A) + spacing + (right - left of B) = 9 + 2 + 6
    EXPECT_EQ(font.MeasureText("AB", 2.0f, -1, false).x, 17.0f);
    // every advance and spacing: 9 + 2 + 8 + 2
    EXPECT_EQ(font.MeasureText("AB", 2.0f, -1, true).x, 21.0f);
    EXPECT_EQ(font.MeasureText("AB", 2.0f, -1, false).y, 10.0f);
    EXPECT_EQ(font.MeasureText("A", 2.0f, -1, false).x, 7.0f);
    // With a limit of 1, A becomes the last character and counts its drawn width 7 instead of
    // advance plus spacing, 11.
    EXPECT_EQ(font.MeasureText("AB", 2.0f, 1, false).x, 7.0f) << "one character allowed";
    EXPECT_EQ(font.MeasureText("AB", 2.0f, 0, false).x, 0.0f);
    EXPECT_EQ(font.MeasureText("", 2.0f, -1, false).x, 0.0f);
    // A character without glyph counts nothing and ends no trimming.
    EXPECT_EQ(font.MeasureText("AB?", 2.0f, -1, false).x, 21.0f);
    // 0x0100 has no glyph and adds neither advance nor spacing, so the width stays 9 + 2 + 6 = 17
    // as for AB.
    const char16_t wide[] = {u'A', 0x0100, u'B', 0};
    EXPECT_EQ(font.MeasureTextW(wide, 2.0f, -1, false).x, 17.0f);

    BinFont empty("empty~010");
    spec.glyphs.clear();
    ASSERT_TRUE(ReadFont(empty, FontBytes(spec)));
    EXPECT_EQ(empty.MeasureText("AB", 2.0f, -1, false).x, 0.0f);
}

TEST(UIFontTableTest, DemoTableListsTheOverlayAndUIFonts)
{
    AssetFolders folders;
    FileSystem::UnmountAll();
    ASSERT_TRUE(FileSystem::MountDirectory("common", (folders.dataRoot + "/Common").c_str()));
    UIFontTable table;
    ASSERT_TRUE(table.Load());
    const UIFontDefinition* system = table.FindDefinition("_system.ttf", 0, true);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetSupportedSizes().Count(), 1);
    EXPECT_EQ(system->GetSupportedSizes()[0], 12);
    const UIFontDefinition* outlined = table.FindDefinition("dejavusans.ttf", 2, true);
    ASSERT_NE(outlined, nullptr);
    // Strictly ascending, so a size listed twice fails as well.
    for (int i = 1; i < outlined->GetSupportedSizes().Count(); ++i)
        EXPECT_LT(outlined->GetSupportedSizes()[i - 1], outlined->GetSupportedSizes()[i]);
    EXPECT_EQ(table.FindDefinition("DejaVuSans.ttf", 5, true), nullptr);
    // With the mounts gone the table's file can't be found, so the second table must fail to load
    // and stay empty.
    FileSystem::UnmountAll();

    UIFontTable missing;
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.GetDefinitionCount(), 0);
}

// --- on the render thread -----------------------------------------------------------------------

class FontDrawingTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override
    {
        // Synthetic fonts beside the demo's files.
        namespace fs = std::filesystem;
        AssetFolders demo;
        // environment_ is built before SetUp runs, so the mount already points at this folder
        // while it is still empty; the files must be in place before the shader definitions and
        // fonts are loaded.
        fs::copy(demo.dataRoot + "/Common", common_.Path(), fs::copy_options::recursive);
        common_.Write("Fonts/two~004.BinFont", FontBytes(TwoPageFont()));
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions());
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // Waits for the load and returns a reference that the test gives back with Release(). A failed
    // load is recorded but the font is still returned, so the caller's null check covers only a
    // missing resource.
    BinFont* LoadFont(const char* name)
    {
        Resource* resource = gResourceManager.GetResource(RESOURCE_FONT, name);
        EXPECT_NE(resource, nullptr);
        if (!resource)
            return nullptr;
        resource->Load(RESOURCELOAD_WAIT);
        EXPECT_TRUE(resource->IsLoaded()) << name << "\n" << log_.Matching("font");
        return static_cast<BinFont*>(resource);
    }

    // Draw calls of drawing the text with the font on the render thread.
    uint32_t DrawCallsOf(BinFont* font, const std::u16string& text)
    {
        uint32_t calls = 0;
        RunOnRenderThread([&] {
            // The counter runs on across draws, so the difference belongs to this text alone.
            const uint32_t before = R().GetDrawStatistics().drawCalls;
            font->DrawTextW(R(), text.c_str(), Matrix::ONE, Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(0, 0, 0, 1),
                            0.0f, BLENDMODE_ALPHA, false, 0, -1, nullptr, nullptr, 0.0f, 1.0f);
            calls = R().GetDrawStatistics().drawCalls - before;
        });
        // Valid here only because RunOnRenderThread returns after the lambda has run; the lambda
        // writes to this stack frame.
        return calls;
    }

    // One frame: black, then the text at (x, y) in pixels, y up.
    FrameImage DrawFrame(BinFont* font, const char* text, float x, float y)
    {
        Matrix projection;
        projection.LoadOrthoOffCenterLH(0, float(kWidth), 0, float(kHeight), 0, 1);
        Matrix place;
        place.LoadTranslation(x, y, 0);
        environment_.BeginScreenFrame(kWidth, kHeight);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        R().SetCamera(Matrix::ONE, projection, Matrix::ONE);
        R().DrawText(font, place, Vector(1, 1, 1, 1), BLENDMODE_ALPHA, DEPTHFUNC_ALWAYS, 0, text,
                     uint32_t(std::strlen(text)));
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    // Text is white on black, so red alone decides; the threshold of 96 leaves faint edge pixels
    // out.
    static bool Lit(const FrameImage& frame, int x, int y) { return (frame.GetPixel(x, y) & 0xFF) > 96; }

    LogCapture log_;
    ScratchFolder common_;
    // Must stay below common_, whose path its initialiser uses, since members are built in order
    // of declaration.
    AssetEnvironment environment_{CommonAt(common_.Path()), kWidth, kHeight};

private:
    static AssetFolders CommonAt(const std::string& folder)
    {
        AssetFolders folders;
        folders.common = folder;
        return folders;
    }
};

TEST_F(FontDrawingTest, OneDrawCallPerPageChangeAndPer512Glyphs)
{
    BinFont* font = LoadFont("two~004");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetPageTexture(1), nullptr);
    // Pages run 0, 1, 0, 1 here and 0, 0, 1, 1 in the next text: a call ends where the page
    // changes, and glyphs are not sorted by page.
    EXPECT_EQ(DrawCallsOf(font, u"abab"), 4u);
    EXPECT_EQ(DrawCallsOf(font, u"aabb"), 2u);
    EXPECT_EQ(DrawCallsOf(font, u"a?b"), 2u) << "characters without glyph are skipped";
    EXPECT_EQ(DrawCallsOf(font, std::u16string(512, u'a')), 1u);
    EXPECT_EQ(DrawCallsOf(font, std::u16string(513, u'a')), 2u);
    font->Release();
}

TEST_F(FontDrawingTest, GradientFadesCharactersInByTheirIndex)
{
    BinFont* font = LoadFont("two~004");
    ASSERT_NE(font, nullptr);
    Matrix projection;
    projection.LoadOrthoOffCenterLH(0, float(kWidth), 0, float(kHeight), 0, 1);
    Matrix place;
    place.LoadTranslation(2, 8, 0);
    float width = 0.0f;
    environment_.BeginScreenFrame(kWidth, kHeight);
    R().Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
    R().SetCamera(Matrix::ONE, projection, Matrix::ONE);
    // Five "a" (5 texels wide, advance 6) fully covered: character i gets alpha i x 0.25.
    RunOnRenderThread([&] {
        // The last two arguments are the alpha step per character and the alpha of the first: 0 +
        // 2 x 0.25 = 0.5 for the third, 1.0 for the fifth. The other texts pass 0 and 1 to stay
        // opaque.
        font->DrawTextW(R(), u"aaaaa", place, Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(0, 0, 0, 1), 0.0f,
                        BLENDMODE_ALPHA, false, 0, -1, &width, nullptr, 0.25f, 0.0f);
    });
    FrameImage frame;
    ASSERT_TRUE(environment_.EndFrameAndCapture(frame));
    EXPECT_EQ(width, 30.0f) << "the total advance";
    const int y = kHeight - 1 - 10;  // inside the glyphs (GL rows 8 to 11)
    // Character i starts at 2 + 6i; two pixels further is well inside its 5: x = 4, 16 and 28.
    const int red0 = int(frame.GetPixel(2 + 2, y) & 0xFF);
    const int red2 = int(frame.GetPixel(2 + 12 + 2, y) & 0xFF);
    const int red4 = int(frame.GetPixel(2 + 24 + 2, y) & 0xFF);
    EXPECT_EQ(red0, 0) << "the first character is transparent";
    EXPECT_NEAR(red2, 128, 3);
    EXPECT_EQ(red4, 255) << "the fifth is opaque";
    font->Release();
}

TEST_F(FontDrawingTest, AFadeTakesAlphaWhereItsFactorIsZero)
{
    BinFont* font = LoadFont("two~004");
    ASSERT_NE(font, nullptr);
    Matrix projection;
    projection.LoadOrthoOffCenterLH(0, float(kWidth), 0, float(kHeight), 0, 1);
    Matrix place;
    place.LoadTranslation(2, 8, 0);
    // Opaque left of x = 19 (under the matrix: the first three characters
    // end at 2 + 12 + 5), transparent from there on.
    struct Edge final : TextFade {
        // Points come after the placing matrix. 19.5 lies between the third character's right edge
        // at 19 and the fourth's left edge at 2 + 18 = 20, so each glyph gets one factor for all
        // its corners.
        float FactorAt(const Vector& point) const override { return point.x < 19.5f ? 1.0f : 0.0f; }
    } edge;
    environment_.BeginScreenFrame(kWidth, kHeight);
    R().Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
    R().SetCamera(Matrix::ONE, projection, Matrix::ONE);
    RunOnRenderThread([&] {
        font->DrawTextW(R(), u"aaaaa", place, Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(0, 0, 0, 1), 0.0f,
                        BLENDMODE_ALPHA, false, 0, -1, nullptr, &edge, 0.0f, 1.0f);
    });
    FrameImage frame;
    ASSERT_TRUE(environment_.EndFrameAndCapture(frame));
    const int y = kHeight - 1 - 10;
    EXPECT_EQ(int(frame.GetPixel(2 + 2, y) & 0xFF), 255) << "the first character keeps its alpha";
    EXPECT_EQ(int(frame.GetPixel(2 + 12 + 2, y) & 0xFF), 255) << "the third too";
    EXPECT_EQ(int(frame.GetPixel(2 + 24 + 2, y) & 0xFF), 0) << "the fifth is faded out";
    font->Release();
}

TEST_F(FontDrawingTest, OverlayFontMeasuresAndDrawsAB)
{
    BinFont* font = LoadFont("_system.ttf~012");
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsOutlined());
    const BinFontGlyph* a = font->FindGlyph(u'A');
    const BinFontGlyph* b = font->FindGlyph(u'B');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const float measured = font->MeasureText("AB", 2.0f, -1, false).x;
    EXPECT_EQ(measured, float(a->advance + 2 + (b->right - b->left)));
    EXPECT_EQ(font->MeasureText("AB", 0.0f, -1, false).y, float(font->GetLineHeight()));

    // The text from x = 8 on the baseline y = 8: lit pixels inside its box,
    // nothing right of it or below its descent.
    const FrameImage frame = DrawFrame(font, "AB", 8.0f, 8.0f);
    int litInside = 0;
    int litOutside = 0;
    // One pixel of slack on the right; the box below also allows two rows under the baseline, GL
    // rows 6 and 7.
    const int right = 8 + int(measured) + 1;
    for (int y = 0; y < kHeight; ++y) {
        const int glY = kHeight - 1 - y;
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 8 && x <= right && glY >= 6 && glY <= 8 + int(font->GetLineHeight());
            (inside ? litInside : litOutside) += Lit(frame, x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(litInside, 20) << "the glyphs were drawn";
    EXPECT_EQ(litOutside, 0) << "nothing was drawn outside the text";
    if (HasFailure())
        frame.SavePNG("/tmp/tessary_font_ab.png");
    font->Release();
}

TEST_F(FontDrawingTest, GlyphsStandUpright)
{
    BinFont* font = LoadFont("_system.ttf~012");
    ASSERT_NE(font, nullptr);
    // An "A" is narrow at its top and wide at its feet.
    const FrameImage frame = DrawFrame(font, "A", 8.0f, 8.0f);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Lit(frame, x, y)) {
                // Rows count from the top of the picture, so the first lit row is the top of the
                // letter and the last one its feet.
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0) << "nothing drawn";
    // Measures from the first lit pixel to the last, gaps included: the two feet of the A count as
    // one wide span.
    auto widthOf = [&](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < kWidth; ++x)
            if (Lit(frame, x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    };
    EXPECT_LT(widthOf(top), widthOf(bottom));
    // Picture row 23 is GL row 32 - 1 - 23 = 8, the y the text was placed at.
    EXPECT_EQ(kHeight - 1 - bottom, 8) << "the feet stand on the baseline";
    font->Release();
}

}  // namespace
