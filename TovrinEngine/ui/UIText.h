#pragma once
// UIText: one line of text placed by its alignment (left, right or centre
// of the element's origin; top, bottom or centre of the line). The render
// half keeps the text, the alignment offset and the text's size in UI units.
//
// Threads: as UIElement.

#include "ui/UITextBase.h"

#include "core/containers/DynArray.h"

class UIText : public UITextBase {
public:
    // The text (may be null) in the font at the size; the size follows the
    // screen's scale.
    UIText(const char* text = nullptr, const char* fontName = nullptr, int32_t size = 10);
    bool IsUIText() const override { return true; }

    // --- application thread ------------------------------------------------------------
    // Takes the source's text (move: the source is left empty, keeping its
    // size until its next layout) and, with copyColor, its colour.
    void CopyText(UIText* source, bool copyColor = false, bool move = false);
    // The render parent takes the text's size and its alignment offset as anchor.
    void ResizeParentToMySize();
    // Measured with the application's font: UI units, (0, 0, 0, 0) without a font.
    Vector GetTextSize(const char* text) const;
    float GetTextWidth(const char* text) const { return GetTextSize(text).x; }
    float GetTextHeight(const char* text) const { return GetTextSize(text).y; }
    Vector GetLocalizedTextSize(const char* id) const;
    float GetLocalizedTextWidth(const char* id) const { return GetLocalizedTextSize(id).x; }
    float GetLocalizedTextHeight(const char* id) const { return GetLocalizedTextSize(id).y; }

    // --- render thread -------------------------------------------------------------------
    void SetTextOnRenderThread(const char16_t* text) override;
    void AppendTextOnRenderThread(const char16_t* text) override;
    bool IsTextEmptyOnRenderThread() const override { return text_.Count() <= 1; }
    // Measures the text and aligns it (nothing with UIFLAG_FREEZEALIGNMENTOFFSET).
    void RelayoutOnRenderThread() override;
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    // The text's rectangle: the alignment offset plus the text size.
    void GetCorners(Vector corners[4]) const override;
    const char16_t* GetRenderText() const { return text_.Count() > 1 ? text_.Data() : nullptr; }
    const Vector& GetAlignmentOffset() const { return alignmentOffset_; }
    const Vector& GetTextSizeOnRenderThread() const { return textSize_; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void PostText(const char* text) override;
    void PostTextUnicharPtr(const char16_t* text) override;

private:
    DynArray<char16_t> text_;  // terminated; empty: no text
    Vector alignmentOffset_;
    Vector textSize_;
};
