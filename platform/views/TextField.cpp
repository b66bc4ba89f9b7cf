/*
 * Edits a UTF-8 string and tells listeners about it. Typing and deleting work at the end of the
 * text and meet in Replace, which asks the delegate, changes the text and then announces it;
 * SetText only stores and redraws. Whether the field is editing is read from the layer's first
 * responder, not stored here, so editing needs a layer. The start is announced in
 * BecomeFirstResponder, the end in DidResignFirstResponder.
 */
#include "platform/views/TextField.h"

#include "platform/views/ViewLayer.h"
#include "platform/views/ViewNotifications.h"

#include "platform/services/NotificationCenter.h"

#include <cairo.h>

TextField::TextField(const Rect& frame) : Control(frame)
{
}

void TextField::SetText(const std::string& text)
{
    text_ = text;
    SetNeedsDisplay();
}

void TextField::SetFont(const Font& font)
{
    font_ = font;
    SetNeedsDisplay();
}

void TextField::SetTextColor(const Color& color)
{
    textColor_ = color;
    SetNeedsDisplay();
}

void TextField::SetTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    SetNeedsDisplay();
}

void TextField::SetBackgroundImage(std::shared_ptr<Image> image)
{
    background_ = std::move(image);
    SetNeedsDisplay();
}

void TextField::SetBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    SetNeedsDisplay();
}

// --- editing -----------------------------------------------------------------------------------------------

bool TextField::IsEditing() const
{
    const ViewLayer* layer = Layer();
    return layer && layer->FirstResponder() == this;
}

bool TextField::BecomeFirstResponder()
{
    ViewLayer* layer = Layer();
    if (!layer)
        return false;
    // A second call while editing succeeds without repeating the notices.
    if (IsEditing())
        return true;
    NotificationCenter::Default().Post(ViewNotifications::kKeyboardWillShow, nullptr);
    if (!layer->SetFirstResponder(this))
        return false;
    NotificationCenter::Default().Post(ViewNotifications::kKeyboardDidShow, nullptr);
    SendActions(EVENT_EDITING_DID_BEGIN);
    SetNeedsDisplay();
    return true;
}

bool TextField::EndEditing()
{
    ViewLayer* layer = Layer();
    if (!layer || !IsEditing())
        return false;
    layer->ResignFirstResponder();
    return true;
}

void TextField::DidResignFirstResponder()
{
    // The listeners and the delegate may drop the last other reference to the field, and the lines
    // after them still use it. shared_from_this needs the field to be owned by a shared_ptr.
    const std::shared_ptr<View> keep = shared_from_this();
    NotificationCenter::Default().Post(ViewNotifications::kKeyboardWillHide, nullptr);
    SendActions(EVENT_EDITING_DID_END);
    if (delegate_)
        delegate_->DidEndEditing(*this);
    NotificationCenter::Default().Post(ViewNotifications::kKeyboardDidHide, nullptr);
    SetNeedsDisplay();
}

bool TextField::Replace(size_t location, size_t length, const std::string& replacement)
{
    // Both are byte counts. The first test keeps the subtraction from wrapping, and comparing this
    // way avoids a location + length that could overflow.
    if (location > text_.size() || length > text_.size() - location)
        return false;
    if (delegate_ && !delegate_->ShouldChangeCharacters(*this, location, length, replacement))
        return false;
    text_.replace(location, length, replacement);
    SetNeedsDisplay();
    // Sent after the text has changed, so listeners read the new one.
    NotificationCenter::Default().Post(ViewNotifications::kTextFieldTextDidChange, this);
    SendActions(EVENT_EDITING_CHANGED);
    return true;
}

void TextField::InsertText(const std::string& text)
{
    if (text == "\n") {
        ReturnKey();
        return;
    }
    Replace(text_.size(), 0, text);
}

void TextField::DeleteBackward()
{
    if (text_.empty())
        return;
    // One UTF-8 character: back over its continuation bytes.
    size_t start = text_.size() - 1;
    // In "aé" (bytes 61 C3 A9) start moves from 2 to 1, where C3 is no continuation byte, and two
    // bytes go.
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80)
        --start;
    Replace(start, text_.size() - start, std::string());
}

void TextField::ReturnKey()
{
    // The return key is offered as a "\n" replacement first, as the
    // platform's single-line fields do; the field's text never takes it.
    if (delegate_ && !delegate_->ShouldChangeCharacters(*this, text_.size(), 0, "\n"))
        return;
    if (delegate_ && !delegate_->ShouldReturn(*this))
        return;
    const std::shared_ptr<View> keep = shared_from_this();
    SendActions(EVENT_EDITING_DID_END_ON_EXIT);
    EndEditing();
}

void TextField::TouchEnded(const Touch& touch)
{
    if (IsEnabled() && IsTouchInside(touch))
        BecomeFirstResponder();
    Control::TouchEnded(touch);
}

void TextField::DrawRect(cairo_t* cr)
{
    const Rect b = Bounds();
    if (background_) {
        background_->Draw(cr, b);
    } else if (borderStyle_ != BORDER_NONE) {
        const double r = borderStyle_ == BORDER_ROUNDED_RECT ? 6.0 : 0.0;
        // The arcs run clockwise from the top right corner and cairo joins them with straight
        // lines; radius 0 gives square corners. The half-point inset keeps the 1-wide stroke
        // within the bounds, covering 0 to 1 at the left edge.
        cairo_new_sub_path(cr);
        cairo_arc(cr, b.x + b.width - r - 0.5, b.y + r + 0.5, r, -kPi / 2, 0);
        cairo_arc(cr, b.x + b.width - r - 0.5, b.y + b.height - r - 0.5, r, 0, kPi / 2);
        cairo_arc(cr, b.x + r + 0.5, b.y + b.height - r - 0.5, r, kPi / 2, kPi);
        cairo_arc(cr, b.x + r + 0.5, b.y + r + 0.5, r, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
        SetSourceColor(cr, Color::White(1.0f));
        cairo_fill_preserve(cr);
        SetSourceColor(cr, Color::White(0.55f));
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    TextStyle style;
    style.font = font_;
    const Size size = MeasureText(text_, style);
    constexpr float kInset = 6.0f;
    // With a width of 200 and text 50 wide, x is 6 for left, 75 for centre and 144 for right. Text
    // wider than the field runs out on the far side, or on both when centred, and the clip below
    // cuts it.
    float x = b.x + kInset;
    if (alignment_ == TEXT_ALIGN_CENTER)
        x = b.x + (b.width - size.width) * 0.5f;
    else if (alignment_ == TEXT_ALIGN_RIGHT)
        x = b.MaxX() - kInset - size.width;
    const float y = b.y + (b.height - size.height) * 0.5f;
    // A cairo clip can only shrink, so the save and restore are what bring the caller's clip back.
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_clip(cr);
    DrawText(cr, text_, style, {x, y}, textColor_);
    if (IsEditing()) {
        // The caret after the text.
        FillRect(cr, {x + size.width + 1.0f, y + 2.0f, 2.0f, size.height - 4.0f}, Color::Rgba(0.2f, 0.4f, 1.0f));
    }
    cairo_restore(cr);
}
