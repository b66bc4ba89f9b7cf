/*
 * Keeps a text with its look and draws it on demand; each setter stores its value and asks for a
 * redraw. Style packs font, alignment and wrap width for measuring and drawing alike, so both see
 * the same text layout. A wrap width of 0 goes with a single line.
 */
#include "platform/views/Label.h"

#include <cairo.h>

Label::Label(const Rect& frame) : View(frame)
{
    SetUserInteractionEnabled(false);
}

void Label::SetText(const std::string& text)
{
    text_ = text;
    SetNeedsDisplay();
}

void Label::SetFont(const Font& font)
{
    font_ = font;
    SetNeedsDisplay();
}

void Label::SetTextColor(const Color& color)
{
    textColor_ = color;
    SetNeedsDisplay();
}

void Label::SetTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    SetNeedsDisplay();
}

void Label::SetNumberOfLines(int lines)
{
    numberOfLines_ = lines < 0 ? 0 : lines;
    SetNeedsDisplay();
}

void Label::SetStrokeColor(const Color& color)
{
    strokeColor_ = color;
    SetNeedsDisplay();
}

void Label::SetStrokeSize(float size)
{
    strokeSize_ = size < 0.0f ? 0.0f : size;
    SetNeedsDisplay();
}

TextStyle Label::Style(float wrapWidth) const
{
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.wrapWidth = wrapWidth;
    return style;
}

Size Label::SizeThatFits(const Size& size) const
{
    return MeasureText(text_, Style(numberOfLines_ == 1 ? 0.0f : size.width));
}

float Label::TextHeightForWidth(float width) const
{
    return MeasureText(text_, Style(width)).height;
}

void Label::DrawRect(cairo_t* cr)
{
    if (text_.empty())
        return;
    const Rect bounds = Bounds();
    const bool wraps = numberOfLines_ != 1;
    const TextStyle style = Style(wraps ? bounds.width : 0.0f);
    const Size text = MeasureText(text_, style);
    float x = bounds.x;
    // Without a wrap width the line is placed here: a text 60 wide in bounds of 100 moves by 20
    // when centred, by 40 when right. Wrapped text starts at the left edge and leaves alignment to
    // the style.
    if (!wraps) {
        if (alignment_ == TEXT_ALIGN_CENTER)
            x += (bounds.width - text.width) * 0.5f;
        else if (alignment_ == TEXT_ALIGN_RIGHT)
            x += bounds.width - text.width;
    }
    const float y = bounds.y + (bounds.height - text.height) * 0.5f;
    cairo_save(cr);
    // The clip is wider than the bounds by the stroke on each side, so the stroke of letters at
    // the edge is not cut.
    cairo_rectangle(cr, bounds.x - strokeSize_, bounds.y - strokeSize_, bounds.width + 2 * strokeSize_,
                    bounds.height + 2 * strokeSize_);
    cairo_clip(cr);
    DrawText(cr, text_, style, {x, y}, textColor_, strokeSize_, strokeColor_);
    cairo_restore(cr);
}
