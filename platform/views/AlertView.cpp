/*
 * Shows a modal message: a view that covers the layer and dims it, with a fixed-width panel in the
 * middle holding the texts and a row of buttons. Show builds the panel and its buttons once and
 * hangs the view under the layer's root; LayoutSubviews then remakes the labels and sizes the
 * panel to its content. A tapped button leads to DismissWithClickedButtonIndex, which takes the
 * view away before it tells the delegate. buttonTitles_ and buttons_ keep the same order, so one
 * index serves both and the delegate.
 */
#include "platform/views/AlertView.h"

#include "platform/views/Button.h"
#include "platform/views/Label.h"
#include "platform/views/ViewLayer.h"

#include <cairo.h>

#include <algorithm>

namespace {

constexpr float kBoxWidth = 284.0f;
constexpr float kMargin = 14.0f;
constexpr float kButtonHeight = 40.0f;

// The box: a rounded, dark blue panel.
class AlertBox : public View {
public:
    using View::View;

protected:
    void DrawRect(cairo_t* cr) override;
};

}  // namespace

void AlertBox::DrawRect(cairo_t* cr)
{
    const Rect b = Bounds();
    const double r = 10.0;
    cairo_new_sub_path(cr);
    // Cairo joins each arc to the end of the previous one with a straight line, so the four
    // corners alone outline the whole panel.
    cairo_arc(cr, b.MaxX() - r, b.y + r, r, -kPi / 2, 0);
    cairo_arc(cr, b.MaxX() - r, b.MaxY() - r, r, 0, kPi / 2);
    cairo_arc(cr, b.x + r, b.MaxY() - r, r, kPi / 2, kPi);
    cairo_arc(cr, b.x + r, b.y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    SetSourceColor(cr, Color::Rgba(0.06f, 0.13f, 0.32f, 0.94f));
    // The fill keeps the path, which the border stroke below still needs.
    cairo_fill_preserve(cr);
    SetSourceColor(cr, Color::White(1.0f, 0.85f));
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
}

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButton,
                     std::vector<std::string> otherButtons)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate)
{
    // An empty cancel title takes no slot, so the indices move up: "Cancel" with {"A", "B"} gives
    // A index 1, without the cancel button A is 0.
    if (!cancelButton.empty())
        buttonTitles_.push_back(std::move(cancelButton));
    for (std::string& other : otherButtons)
        buttonTitles_.push_back(std::move(other));
    SetBackgroundColor(Color::White(0.0f, 0.4f));
}

void AlertView::Show(ViewLayer& layer)
{
    const Size screen = layer.PointSize();
    SetFrame({0, 0, screen.width, screen.height});
    SetAutoresizingMask(AUTORESIZE_FLEXIBLE_WIDTH | AUTORESIZE_FLEXIBLE_HEIGHT);
    if (!box_) {
        box_ = std::make_shared<AlertBox>();
        AddSubview(box_);
        for (size_t i = 0; i < buttonTitles_.size(); ++i) {
            auto button = std::make_shared<Button>();
            button->SetTitle(buttonTitles_[i], Control::STATE_NORMAL);
            button->SetBackgroundColor(Color::White(1.0f, 0.18f));
            const int index = int(i);
            // The action holds a plain this: a shared pointer would close a cycle from the view
            // through box and button back to the view.
            button->AddAction(Control::EVENT_TOUCH_UP_INSIDE,
                              [this, index](Control&) { DismissWithClickedButtonIndex(index, true); });
            box_->AddSubview(button);
            buttons_.push_back(button);
        }
    }
    // The alert must already be owned by a shared_ptr, or shared_from_this throws.
    layer.Root().AddSubview(shared_from_this());
    SetNeedsLayout();
}

void AlertView::LayoutSubviews()
{
    if (!box_)
        return;
    const float textWidth = kBoxWidth - 2 * kMargin;
    std::vector<std::shared_ptr<View>> keep(box_->Subviews());
    for (const std::shared_ptr<View>& view : keep) {
        // What is not a button is a label from an earlier layout; without its removal labels would
        // pile up.
        if (std::find(buttons_.begin(), buttons_.end(), view) == buttons_.end())
            view->RemoveFromSuperview();
    }
    float y = kMargin;
    auto addText = [&](const std::string& text, const Font& font) {
        if (text.empty())
            return;
        auto label = std::make_shared<Label>();
        label->SetText(text);
        label->SetFont(font);
        label->SetNumberOfLines(0);
        label->SetTextAlignment(TEXT_ALIGN_CENTER);
        label->SetTextColor(Color::White(1.0f));
        const float height = label->TextHeightForWidth(textWidth);
        label->SetFrame({kMargin, y, textWidth, height});
        box_->AddSubview(label);
        y += height + 8.0f;
    };
    addText(title_, Font::BoldSystemFont(17.0f));
    addText(message_, Font::SystemFont(15.0f));
    if (!buttons_.empty()) {
        const float gap = 8.0f;
        // The text width is 284 - 28 = 256, so two buttons get (256 - 8) / 2 = 124 each, at x = 14
        // and 146.
        const float width = (textWidth - gap * float(buttons_.size() - 1)) / float(buttons_.size());
        for (size_t i = 0; i < buttons_.size(); ++i)
            buttons_[i]->SetFrame({kMargin + float(i) * (width + gap), y + 4.0f, width, kButtonHeight});
        y += kButtonHeight + 4.0f + kMargin;
    } else {
        // Swaps the 8-point gap left under the last label for the bottom margin.
        y += kMargin - 8.0f;
    }
    const Rect b = Bounds();
    // y has grown into the full box height. A box taller than the view starts at the top edge
    // instead of above it.
    box_->SetFrame({(b.width - kBoxWidth) * 0.5f, std::max(0.0f, (b.height - y) * 0.5f), kBoxWidth, y});
}

Point AlertView::ButtonCenter(int index) const
{
    // buttons_ is empty until the first Show, and the frames are set only by a layout.
    if (index < 0 || size_t(index) >= buttons_.size())
        return Point();
    const View& button = *buttons_[size_t(index)];
    return button.ConvertToLayer(button.Bounds().Center());
}

void AlertView::DismissWithClickedButtonIndex(int index, bool)
{
    // Leaving the superview may drop the last other reference, and the delegate call still uses
    // this object.
    const std::shared_ptr<View> keep = shared_from_this();
    // An alert that is not on screen ignores the call, so a second dismissal does not reach the
    // delegate.
    if (!Superview())
        return;
    RemoveFromSuperview();
    if (delegate_)
        delegate_->AlertViewDidDismissWithButtonIndex(*this, index);
}
