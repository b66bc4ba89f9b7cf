#pragma once
// UITextBox: text broken into lines that fit the element's width, at word
// breaks (space, tab, newline) or, for ideographic languages, anywhere; a
// word longer than the box stays alone on its line. Lines keep no trailing
// spaces or tabs. The box aligns its lines left, right or centred on its
// origin (or within its own size with the wrap flag) and can reveal its
// characters one after the other (UITextRevealAction).
//
// Threads: as UIElement.

#include "ui/UIAction.h"
#include "ui/UITextBase.h"

#include "core/containers/DynArray.h"

class UITextBox : public UITextBase {
public:
    struct Line {
        DynArray<char16_t> text;  // terminated
        float width = 0.0f;       // UI units
        int characters = 0;
    };

    UITextBox(const char* text = nullptr, const char* fontName = nullptr, int32_t size = 10);
    bool IsUITextBox() const override { return true; }

    // --- application thread ------------------------------------------------------------
    void Clear();
    // Multiplies the distance of the lines.
    void SetLineSpacingScale(float scale);
    // Places the element below the text: its y becomes offset + the box's y
    // + factor x the text's height.
    void AlignToBottom(UIElement* element, float factor = 1.0f, float offset = 0.0f);
    // Every character fully visible again.
    void ResetReveal();
    // Reveals the characters over the time: step (negative, e.g. -0.1) fades
    // them in that many at a time. The flags are taken as given.
    void Reveal(float time, uint32_t flags, int32_t channel, float step);

    // --- render thread -------------------------------------------------------------------
    void SetTextOnRenderThread(const char16_t* text) override;
    void AppendTextOnRenderThread(const char16_t* text) override;
    bool IsTextEmptyOnRenderThread() const override { return lines_.IsEmpty(); }
    // Stores the size and breaks the whole text again.
    void ApplySize(const Vector& size) override;
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    int GetLineCount() const { return lines_.Count(); }
    const Line& GetLine(int index) const { return lines_[index]; }
    int GetCharacterCount() const;
    // Character i gets its alpha times clamp(offset + step x i, 0, 1).
    void SetReveal(float step, float offset)
    {
        revealStep_ = step;
        revealOffset_ = offset;
    }
    float GetRevealStep() const { return revealStep_; }
    float GetRevealOffset() const { return revealOffset_; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void PostText(const char* text) override;
    void PostTextUnicharPtr(const char16_t* text) override;

private:
    void ClearOnRenderThread();
    // Breaks the text (appended to the whole text already) into lines.
    void BreakLines(const char16_t* text, size_t length);
    void BreakIdeographic(const char16_t* text, size_t length);
    void BreakWords(const char16_t* text, size_t length);
    Line& CurrentLine();
    void AppendToLine(Line& line, const char16_t* text, size_t length);
    float MeasureRun(const char16_t* text, size_t length, bool trailingSpace) const;
    // Trailing spaces cut, width and characters measured.
    void FinishLines();
    float BoxWidthInFontPixels() const;

    DynArray<char16_t> wholeText_;  // terminated; empty: no text
    DynArray<Line> lines_;
    float lineSpacing_ = 1.0f;
    float revealStep_ = 0.0f;
    float revealOffset_ = 1.0f;
};

// Reveals a text box's characters: with n characters, the step s and
// c = ceil(-1 / s), progress t sets the reveal to (s, s c + 1 - t s (c + n)),
// so from t = 0 to 1 the characters fade in from the first to the last.
class UITextRevealAction final : public UIAction {
public:
    UITextRevealAction(float duration, uint32_t flags, int32_t channel, float step);
    void OnStart() override;
    void Apply(float progress) override;

private:
    float step_;
    int characters_ = 0;
};
