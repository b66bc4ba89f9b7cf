// Texts with the demo's fonts on Mesa: which font resource a size asks for,
// line breaking, alignment, the character reveal, tagged children and the
// smooth text change, read back where it matters.

#include "UIDrawingSupport.h"

#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include "render/fonts/BinFont.h"

#include "core/config/Languages.h"
#include "core/config/ProjectConfig.h"
#include "core/localisation/StringManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(UITextFontSizeTest, PixelSizesAreQuantised)
{
    struct Case {
        int requested;
        int used;
    };
    const Case cases[] = {{8, 8},     {13, 12},   {19, 16},   {40, 36},   {64, 60},
                          {100, 100}, {101, 100}, {150, 140}, {255, 240}, {300, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(UITextBase::QuantiseFontSize(c.requested), c.used) << c.requested;
}

// The baked size of a wanted one: the largest not above it; above all, the
// largest in whole steps; below all, the smallest drawn smaller, so that a
// small screen keeps its text.
TEST(UITextFontSizeTest, TheBakedSizeIsTheNearestTheTableHas)
{
    const uint8_t sizes[] = {24, 16};
    struct Case {
        int wanted;
        int baked;
        float scale;
    };
    const Case cases[] = {{20, 16, 1.0f}, {24, 24, 1.0f}, {50, 24, 2.0f}, {8, 16, 0.5f}, {12, 16, 0.75f}};
    for (const Case& c : cases) {
        float scale = 1.0f;
        EXPECT_EQ(UITextBase::ChooseBakedSize(sizes, 2, c.wanted, scale), c.baked) << c.wanted;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.wanted;
    }
    float scale = 1.0f;
    EXPECT_EQ(UITextBase::ChooseBakedSize(nullptr, 0, 9, scale), 9) << "no sizes: the wanted one";
    EXPECT_FLOAT_EQ(scale, 1.0f);
}

class UITextTest : public UIDrawingTest {
protected:
    // Render-side values read on the render thread.
    template <class Function>
    auto OnRenderThread(Function function)
    {
        decltype(function()) value{};
        RunOnRenderThread([&] { value = function(); });
        return value;
    }
    std::vector<std::u16string> Lines(UITextBox* box)
    {
        std::vector<std::u16string> lines;
        RunOnRenderThread([&] {
            for (int i = 0; i < box->GetLineCount(); ++i) {
                const UITextBox::Line& line = box->GetLine(i);
                lines.emplace_back(line.characters ? line.text.Data() : u"");
            }
        });
        return lines;
    }
};

// The demo's font table lists DejaVuSans.ttf at 8, 10, 12, 14, 16, 20, 24
// and 32 pixels and outlined (2) at 12, 16 and 24. The resource name is
// "<font>~<size>" ("#<outline>" after it for an outlined variant), the
// scale UI units per font pixel.
TEST_F(UITextTest, FontSizesFollowTheTableAndTheScreen)
{
    struct Case {
        const char* what;
        int32_t size;
        int32_t variant;
        uint32_t screenWidth;
        const char* resource;
        float scale;
    };
    const Case cases[] = {
        {"listed", 24, 0, kWidth, "dejavusans.ttf~024", 1.0f},
        {"28 between 24 and 32", 30, 0, kWidth, "dejavusans.ttf~024", 1.0f},
        {"beyond the largest: 32 x floor(100 / 32)", 100, 0, kWidth, "dejavusans.ttf~032", 3.0f},
        {"outlined", 24, 2, kWidth, "dejavusans.ttf~024#2", 1.0f},
        {"a screen twice the layout", 12, 0, 2 * kWidth, "dejavusans.ttf~024", 0.5f},
        {"below the smallest: 8 drawn at 6", 6, 0, kWidth, "dejavusans.ttf~008", 0.75f},
        {"outlined below its smallest", 8, 2, kWidth, "dejavusans.ttf~012#2", 8.0f / 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScreen::SetUIResolution(c.screenWidth, c.screenWidth / 2, false, false);
        UIText* text = New<UIText>();
        text->SetFont("DejaVuSans.ttf", c.size, true, c.variant);
        ASSERT_NE(text->GetFont(), nullptr) << log_.Matching("font");
        EXPECT_STREQ(text->GetFont()->GetName(), c.resource);
        EXPECT_FLOAT_EQ(text->GetFontScale().x, c.scale);
        Release(text);
    }
}

// A language with a replacement for the font asks for the replacement,
// named with the language after the size; with the do-not-replace flag the
// text keeps its own font.
TEST_F(UITextTest, LanguagesReplaceFontsUnlessTold)
{
    // The language and the table are global: put them back however the test ends.
    struct Restore {
        StringManager* previous = gStringManager;
        ~Restore()
        {
            gProjectConfig.EditFontReplacements().Release();
            gStringManager = previous;
        }
    } restore;
    StringManager strings;
    strings.SetUserTextLanguage(LANGUAGE_JAPANESE);
    gStringManager = &strings;
    FontReplacement& replacement = gProjectConfig.EditFontReplacements().AddDefault();
    replacement.SetLanguage(LANGUAGE_JAPANESE);
    replacement.SetOriginal("DejaVuSans.ttf");
    replacement.SetReplacement("DejaVuSans-Bold.ttf");

    UIText* replaced = New<UIText>("MMM", "DejaVuSans.ttf", 24);
    EXPECT_TRUE(log_.Contains("DejaVuSans-Bold.ttf~024_Japanese")) << "no such font is baked: asked for, not loaded";
    EXPECT_EQ(replaced->GetFont(), nullptr);
    // A font that failed is not asked for again, by this text or another.
    replaced->BuildFont();
    UIText* again = New<UIText>("MMM", "DejaVuSans.ttf", 24);
    EXPECT_EQ(again->GetFont(), nullptr);
    EXPECT_EQ(log_.Count("DejaVuSans-Bold.ttf~024_Japanese did not load"), 1) << log_.Matching("did not load");
    EXPECT_TRUE(UITextBase::HasFontFailed("DejaVuSans-Bold.ttf~024_Japanese"));
    UIText* own = New<UIText>();
    own->SetDoNotReplaceFont(true);
    own->SetFont("DejaVuSans.ttf", 24);
    ASSERT_NE(own->GetFont(), nullptr);
    EXPECT_STREQ(own->GetFont()->GetName(), "dejavusans.ttf~024");
}

TEST_F(UITextTest, TextBoxesBreakAtWordsThatFit)
{
    UITextBox* box = New<UITextBox>(nullptr, "DejaVuSans.ttf", 16);
    box->SetSize(100, 60);
    box->SetText("one two three four five six\nseven");
    screen_->AddChild(box);
    const std::vector<std::u16string> lines = Lines(box);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front().substr(0, 4), u"one ");
    EXPECT_EQ(lines.back(), u"seven") << "a newline starts a line";
    const float boxWidth = 100.0f;
    RunOnRenderThread([&] {
        for (int i = 0; i < box->GetLineCount(); ++i) {
            const UITextBox::Line& line = box->GetLine(i);
            EXPECT_LE(line.width, boxWidth) << "line " << i;
            EXPECT_NE(line.text[line.characters - 1], u' ') << "line " << i << " keeps no trailing space";
        }
    });

    // A word wider than the box stays alone on its line.
    box->SetText("a extraordinarilylongword b");
    const std::vector<std::u16string> alone = Lines(box);
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone[1], u"extraordinarilylongword");
    EXPECT_GT(OnRenderThread([&] { return box->GetLine(1).width; }), boxWidth);

    // A narrower box breaks the same text again.
    box->SetText("one two three four five six");
    const size_t wide = Lines(box).size();
    box->SetSize(50, 60);
    EXPECT_GT(Lines(box).size(), wide);
}

// The lines of a box are drawn one below the other, left aligned at the
// box's origin.
TEST_F(UITextTest, LinesAreDrawnBelowEachOther)
{
    UITextBox* box = New<UITextBox>(nullptr, "DejaVuSans.ttf", 16);
    box->SetSize(40, 60);
    box->SetText("MMM MMM");
    box->SetPosition(4, 4);
    screen_->AddChild(box);
    ASSERT_EQ(Lines(box).size(), 2u);
    const float lineHeight = float(box->GetFont()->GetLineHeight());

    const FrameImage frame = Draw();
    const PixelBox lit = LitBox(frame);
    ASSERT_FALSE(lit.Empty());
    EXPECT_GE(lit.left, 4);
    EXPECT_LE(lit.left, 6);
    EXPECT_GE(lit.top, 4);
    EXPECT_LT(lit.top, 4 + int(lineHeight) / 2) << "the first line starts near the top";
    EXPECT_GT(lit.bottom, 4 + int(lineHeight)) << "the second line lies below the first";
    EXPECT_LT(lit.bottom, 4 + 2 * int(lineHeight));
}

TEST_F(UITextTest, AlignmentsPlaceTheTextAroundItsOrigin)
{
    UIText* text = New<UIText>("MMMM", "DejaVuSans.ttf", 16);
    text->SetPosition(64, 32);
    text->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    screen_->AddChild(text);
    const PixelBox centred = LitBox(Draw());
    ASSERT_FALSE(centred.Empty());
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 64.0, 2.0);
    EXPECT_LT(centred.top, 32);
    EXPECT_GT(centred.bottom, 32);

    text->SetAlignment(TEXTALIGNMENT_RIGHT, TEXTALIGNMENT_LEFT);
    const PixelBox right = LitBox(Draw());
    EXPECT_LE(right.right, 64);
    EXPECT_GE(right.right, 62);
    EXPECT_GE(right.top, 32);
    const Vector size = text->GetTextSize("MMMM");
    EXPECT_NEAR(right.right - right.left + 1, size.x, 3.0f) << "the application measures what is drawn";
}

// The reveal with step -0.5 over one second: n = 4 characters, c = 2, the
// offset runs from 0 to 3. At t = 0.5 it is 1.5: characters 0 to 2 get
// 1.5, 1 and 0.5, the last 0; at 1 all are whole.
TEST_F(UITextTest, RevealFadesCharactersInOneAfterAnother)
{
    UITextBox* box = New<UITextBox>(nullptr, "DejaVuSans.ttf", 16);
    box->SetSize(120, 30);
    box->SetText("MMMM");
    screen_->AddChild(box);
    const float advance = box->GetFont()->MeasureText("M", 0.0f, -1, true).x;
    box->Reveal(1.0f, 0, 0, -0.5f);
    Draw(0.0);
    const FrameImage half = Draw(0.5);
    auto brightestIn = [&](const FrameImage& frame, int character) {
        int best = 0;
        // The middle of the character's cell (glyphs reach a little into their neighbours').
        for (int x = int(character * advance) + 3; x < int((character + 1) * advance) - 3; ++x)
            for (int y = 0; y < 30; ++y)
                best = std::max(best, Red(frame.GetPixel(x, y)));
        return best;
    };
    // The glyph's own coverage tops out a little below 255.
    const int full = brightestIn(Draw(5.0), 0);
    EXPECT_GT(full, 240);
    EXPECT_EQ(brightestIn(half, 0), full);
    EXPECT_EQ(brightestIn(half, 1), full);
    EXPECT_NEAR(brightestIn(half, 2), full / 2, 8);
    EXPECT_EQ(brightestIn(half, 3), 0);

    RunOnRenderThread([&] { box->SetReveal(-0.5f, 0.0f); });
    box->ResetReveal();
    EXPECT_EQ(OnRenderThread([&] { return box->GetRevealOffset(); }), 1.0f) << "every character whole again";
}

// A parent that fades its children near its borders fades their text too:
// a line at the parent's top edge is dimmed, the same line in the middle is not.
TEST_F(UITextTest, TextFadesNearTheBordersOfAFadingParent)
{
    UIElement* parent = Quad(nullptr, 0, 0, 128, 64, Vector(0, 0, 0, 1));
    parent->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FADECHILDREN);
    parent->SetExtraParamVector(24, 0, 0, 0);
    auto brightestIn = [&](const FrameImage& frame, int top, int bottom) {
        int best = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 64; ++x)
                best = std::max(best, Red(frame.GetPixel(x, y)));
        return best;
    };
    UITextBox* box = New<UITextBox>(nullptr, "DejaVuSans.ttf", 16);
    box->SetSize(120, 20);
    box->SetText("MMMM");
    parent->AddChild(box);
    const int atEdge = brightestIn(Draw(), 0, 20);
    box->SetPosition(0, 22);
    const int inMiddle = brightestIn(Draw(), 22, 42);
    EXPECT_GT(inMiddle, 240);
    EXPECT_LT(atEdge, inMiddle * 3 / 4) << "the text at the top edge is faded";
    EXPECT_GT(atEdge, 0);
}

// A child tagged "Star" is drawn where its tag stands in the text; two such
// children are separated by "/".
TEST_F(UITextTest, TaggedChildrenAreDrawnInsideTheText)
{
    UIText* text = New<UIText>("MM|Star|MM", "DejaVuSans.ttf", 16);
    screen_->AddChild(text);
    UIElement* star = New<UIElement>();
    star->SetSize(10, 10);
    star->SetLinearColor(Vector(1, 0, 0, 1));
    star->SetTag("Star");
    star->RaiseFlag(UIFLAG_TEXTTAG);
    text->AddChild(star);
    const float mm = text->GetTextSize("MM").x;
    const float plain = OnRenderThread([&] { return text->GetTextSizeOnRenderThread().x; });

    const FrameImage frame = Draw();
    // The red child among the white letters: red without green.
    PixelBox red;
    red.left = kWidth;
    red.top = kHeight;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t pixel = frame.GetPixel(x, y);
            if (Red(pixel) < 200 || Green(pixel) > 40)
                continue;
            red.left = std::min(red.left, x);
            red.right = std::max(red.right, x);
            red.top = std::min(red.top, y);
            red.bottom = std::max(red.bottom, y);
        }
    }
    ASSERT_FALSE(red.Empty()) << "the tagged child is drawn";
    EXPECT_NEAR(red.left, mm, 3.0f) << "after the first word";
    EXPECT_EQ(red.right - red.left + 1, 10);
    EXPECT_EQ(red.bottom - red.top + 1, 10);

    UIElement* second = New<UIElement>();
    second->SetSize(10, 10);
    second->SetTag("Star");
    second->RaiseFlag(UIFLAG_TEXTTAG);
    text->AddChild(second);
    text->SetText("MM|Star|MM");  // measured again with both children
    const float slash = text->GetTextSize("/").x;
    const float both = OnRenderThread([&] { return text->GetTextSizeOnRenderThread().x; });
    EXPECT_NEAR(both - plain, 10.0f + slash + 10.0f, 2.0f) << "two children and the slash between them";
}

TEST_F(UITextTest, SmoothChangeOfAnEmptyTextFadesTheNewOneIn)
{
    UIText* text = New<UIText>(nullptr, "DejaVuSans.ttf", 16);
    screen_->AddChild(text);
    text->SetTextSmooth(1.0f, "MMMM");
    Draw(0.0);
    EXPECT_EQ(OnRenderThread([&] { return std::u16string(text->GetRenderText()); }), u"MMMM");
    const FrameImage frame = Draw(2.0);
    int brightest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            brightest = std::max(brightest, Red(frame.GetPixel(x, y)));
    EXPECT_GT(brightest, 240) << "drawn at full alpha once faded in";
    EXPECT_FALSE(text->GetLocalizationId().Get());
}

}  // namespace
