#pragma once
// UITextBase: what every text element shares: the font (name, size,
// outline variant, scale), alignment, shadow, outline and bottom colours,
// the localisation id, and measuring and drawing UTF-16 text with embedded
// elements (tags between vertical bars). UIText draws one line, UITextBox
// breaks its text into lines that fit its width.
//
// Fonts. The font is chosen per language and screen size: the pixel size is
// the requested size times the UI-to-screen scale (and a language's font
// replacement scale), quantised, then fitted to the sizes the font table
// lists (UIFontTable); the resource is the bitmap font of that size, named
// "<font>~<size>" with three digits, "<font>~<size>#<outline>" for an
// outlined variant and "<font>~<size>_<Language>" for a language's
// replacement (BinFont.h reads the same pattern and the cooker writes it).
// The application half keeps one reference of the font to measure with; the
// render half gets its own with command 41. Every live text is in one list,
// so a language or resolution change can rebuild them all.
//
// Text in the render half is UTF-16. 8-bit texts widen byte by byte with sign
// extension, as the fonts widen what they measure.
//
// Threads: as UIElement.

#include "ui/UIAction.h"
#include "ui/UIElement.h"

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstddef>
#include <cstdint>

class BinFont;
class UICommandReader;

class UITextBase : public UIElement {
public:
    // A text command carries at most this many characters; longer texts
    // are cut (UIText) or sent in parts (UITextBox).
    static uint32_t MaxCharactersPerCommand();

    UITextBase(const char* fontName, int32_t size, bool scaleWithScreen);
    bool IsUITextBase() const override { return true; }

    // The pixel size fonts are asked for: below 9 as it is; 9 to 16 even, 17
    // to 32 a multiple of 4, 33 to 64 of 6, 65 to 128 of 10, 129 to 255 of 20
    // (rounded down); 256 and more become 255.
    static int QuantiseFontSize(int size);
    // The baked size a wanted pixel size is drawn with, from the sizes a
    // font definition lists: the largest not above it (a wanted size above
    // every listed one takes the largest, multiplying extraScale by the
    // whole steps it fits); below every listed size the smallest, with
    // extraScale multiplied by wanted / smallest so the text keeps its size
    // on small screens. Without sizes the wanted size stays.
    static int ChooseBakedSize(const uint8_t* sizes, int count, int wanted, float& extraScale);
    // Font resources that failed to load are asked for once: later builds
    // of the same name leave the text without a font and log nothing.
    static bool HasFontFailed(const char* resourceName);

    // --- application thread -----------------------------------------------------------
    // Lower-cased (at most 255 characters kept), then the font is built.
    void SetFont(const char* name, int32_t size = 10, bool scaleWithScreen = true, int32_t variant = 0);
    // Builds the font again from name, size, variant, language and screen.
    void BuildFont();
    // The language's font replacement is not applied.
    void SetDoNotReplaceFont(bool on) { doNotReplace_ = on; }
    const char* GetFontName() const { return fontName_.c_str(); }
    int32_t GetFontSize() const { return fontSize_; }
    // UI units per font pixel.
    const Vector& GetFontScale() const { return fontScale_; }
    BinFont* GetFont() const { return font_; }
    // The font's line height in UI units; 0 without a font.
    float GetFontHeight() const;
    void SetAlignment(int32_t horizontal, int32_t vertical);
    void SetShadowPosition(const Vector& offset);
    void SetShadowColor(const Vector& color);
    void SetLinearShadowColor(const Vector& color);
    void SetOutlineColor(const Vector& color);
    void SetBottomColor(const Vector& color);
    // Extra advance between characters (set when the element is built).
    void SetCharacterSpacing(int32_t spacing) { characterSpacing_ = spacing; }

    // The localised text of the id (the id is kept for language changes).
    void SetLocalizedText(const char* id);
    const NameString& GetLocalizationId() const { return localizationId_; }
    void ClearLocalizationId() { localizationId_.Set(nullptr); }
    // Plain text (the localisation id is cleared).
    void SetText(const char* text);
    void SetTextUnicharPtr(const char16_t* text);
    void AppendText(const char* text);
    void AppendTextUnicharPtr(const char16_t* text);
    void AppendLocalizedText(const char* id);
    // Fades the old text out and the new one in (two text-change actions on
    // the channel); a null text only fades out.
    void SetTextSmooth(float time, const char* text, uint32_t flags = 0, int32_t channel = 0);
    void SetTextSmoothUnicharPtr(float time, const char16_t* text, uint32_t flags = 0, int32_t channel = 0);
    void SetLocalizedTextSmooth(float time, const char* id, uint32_t flags = 0, int32_t channel = 0);
    void SetResourceFlags(uint32_t flags) override;

    // --- every live text (application thread) ----------------------------------------------
    // Each text lets go of its font on both threads; the renderer and the
    // resource thread are then waited for and unused fonts evicted.
    static void ReleaseAllFonts();
    // Each text builds its font again and lays its text out.
    static void RebuildAllFonts();
    // After a language change: fonts again, and each localised text looked
    // up again ("No localized text %s!" keeps the old text).
    static void RefreshAllTexts();
    static int GetLiveTextCount();

    // --- render thread ----------------------------------------------------------------------
    ~UITextBase() override;
    virtual void SetTextOnRenderThread(const char16_t* /*text*/) {}
    virtual void AppendTextOnRenderThread(const char16_t* /*text*/) {}
    virtual bool IsTextEmptyOnRenderThread() const { return true; }
    virtual void RelayoutOnRenderThread() {}
    BinFont* GetRenderFont() const { return renderFont_; }
    const Vector& GetRenderFontScale() const { return renderFontScale_; }
    bool IsIdeographic() const { return ideographic_; }
    int32_t GetHorizontalAlignment() const { return horizontalAlignment_; }
    int32_t GetVerticalAlignment() const { return verticalAlignment_; }
    int32_t GetCharacterSpacing() const { return characterSpacing_; }
    // The size of the text (font pixels) with the widths of tagged children;
    // a vertical bar starts a tag. length < 0: the whole text.
    Vector MeasureWithTags(const char16_t* text, int length, bool trailingSpace) const;
    // The index of the first character whose running width (font pixels)
    // reaches x; the length when none does.
    int CharacterIndexAt(const char16_t* text, float x) const;
    // Where the baseline of a line lies below its top, in font pixels.
    float BaselineOffset() const;

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void OnRelease() override;
    // The application-side setters of the subclasses (they post their own codes).
    virtual void PostText(const char* /*text*/) {}
    virtual void PostTextUnicharPtr(const char16_t* /*text*/) {}
    // Draws the text (one line) at the matrix (font pixels, line top at y 0)
    // with tags substituted unless UIFLAG_NOSPECIALTAGSUBSTITUTION: both
    // passes call it, the shadow pass only advancing over tagged children.
    void DrawTextWithTags(TovrinRenderer& renderer, const char16_t* text, int length, const Matrix& matrix,
                          const Vector& topColor, const Vector& bottomColor, bool mirrored,
                          const UIFadeParameters* fade, bool shadowPass, float revealStep, float revealOffset);
    // The shadow pass (when set), then the main pass, of one line.
    void DrawLine(TovrinRenderer& renderer, const char16_t* text, int length, const Matrix& matrix, const Vector& color,
                  bool mirrored, const UIFadeParameters* fade, float revealStep, float revealOffset);
    // The matrix of a line whose top left lies at position (UI units) in the
    // element: font scale, pixel snapping, the glyphs' y turned downwards.
    Matrix LineMatrix(const Vector& position, const Matrix& world) const;

    Vector fontScale_ = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    // Read by both halves; written only while the element is built.
    int32_t characterSpacing_ = 0;

private:
    void LinkIntoTextList();
    void UnlinkFromTextList();
    void ReleaseFont();
    void QueueTextChange(float time, const char16_t* text, uint32_t flags, int32_t channel);

    // application half
    NameString fontName_;
    int32_t fontSize_ = 0;
    int32_t fontVariant_ = 0;
    bool scaleWithScreen_;
    bool doNotReplace_ = false;
    BinFont* font_ = nullptr;
    NameString localizationId_;
    UITextBase* previousText_ = nullptr;
    UITextBase* nextText_ = nullptr;
    bool listed_ = false;
    // render half
    BinFont* renderFont_ = nullptr;
    Vector renderFontScale_ = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t horizontalAlignment_ = TEXTALIGNMENT_LEFT;
    int32_t verticalAlignment_ = TEXTALIGNMENT_LEFT;
    bool shadow_ = false;
    bool ideographic_ = false;
    Vector shadowPosition_;
    Vector shadowColor_;
    bool bottomColorOn_ = false;
    Vector bottomColor_ = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    Vector outlineColor_ = Vector(1.0f, 0.0f, 1.0f, 1.0f);
    float descent_ = 0.0f;  // of the render font, font pixels
};

// The two phases of SetTextSmooth: a fade-out without text (done at once on
// an empty text; when done the element is shown again with its text
// cleared), then a fade-in that sets its text when it starts.
class UITextChangeAction final : public UIFadeAction {
public:
    // text null: the fade-out phase; else the fade-in phase with a copy of it.
    UITextChangeAction(float duration, const char16_t* text, uint32_t flags, int32_t channel);
    ~UITextChangeAction() override;
    void OnStart() override;
    void Apply(float progress) override;

private:
    char16_t* text_ = nullptr;
};

// UTF-16 helpers of the text elements.
size_t UIWideLength(const char16_t* text);
// Bytes widened with sign extension into out (terminated; at most
// capacity - 1 characters).
size_t UIWidenText(const char* text, size_t length, char16_t* out, size_t capacity);
// The 8-bit text of a command (PostNarrowText), widened into storage; null
// when the record holds none.
const char16_t* ReadWidenedText(UICommandReader& in, DynArray<char16_t>& storage);
// Calls post(offset, count) for consecutive parts of at most limit characters.
template <class Post>
void ForEachTextPart(size_t length, uint32_t limit, Post post)
{
    for (size_t done = 0; done < length;) {
        const uint32_t n = uint32_t(length - done < limit ? length - done : limit);
        post(done, n);
        done += n;
    }
}
