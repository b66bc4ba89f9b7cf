#pragma once
// Label: a text drawn in one font and colour, aligned left, centred or right
// and centred vertically in the label's bounds; one line unless more are
// allowed (0: as many as the height takes, wrapped at words). A label can
// stroke its text (the "label view with stroke drawing" the terms screens
// use): a stroke of StrokeSize points in StrokeColor behind the letters.
//
// Main thread.

#include "platform/views/Font.h"
#include "platform/views/View.h"

#include <string>

class Label : public View {
public:
    explicit Label(const Rect& frame = Rect());

    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }
    void SetFont(const Font& font);
    const Font& GetFont() const { return font_; }
    void SetTextColor(const Color& color);
    const Color& TextColor() const { return textColor_; }
    void SetTextAlignment(TextAlignment alignment);
    TextAlignment GetTextAlignment() const { return alignment_; }
    // 1 by default; 0 wraps at words over as many lines as needed.
    void SetNumberOfLines(int lines);
    int NumberOfLines() const { return numberOfLines_; }
    void SetStrokeColor(const Color& color);
    const Color& StrokeColor() const { return strokeColor_; }
    void SetStrokeSize(float size);
    float StrokeSize() const { return strokeSize_; }

    // The text's size within the given width (wrapped when lines are allowed).
    Size SizeThatFits(const Size& size) const override;
    // The height the text needs at the label's width with no height limit,
    // wrapped at words (the platform's measuring of a label's text).
    float TextHeightForWidth(float width) const;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    TextStyle Style(float wrapWidth) const;

    std::string text_;
    Font font_;
    Color textColor_ = Color::White(0.0f);
    Color strokeColor_ = Color::Clear();
    float strokeSize_ = 0.0f;
    TextAlignment alignment_ = TEXT_ALIGN_LEFT;
    int numberOfLines_ = 1;
};
