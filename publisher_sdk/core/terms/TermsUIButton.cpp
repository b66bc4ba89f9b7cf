/*
 * Draws a button's title in a separate label and keeps the base class's own title label, taken out
 * of the view tree, as its source. Text set through SetTitle goes to both at once, and each layout
 * pass copies text, frame and colour across again. Two free functions measure a label and reduce
 * its font until the text fits.
 */
#include "publisher_sdk/core/terms/TermsUIButton.h"

TermsUIButton::TermsUIButton(const Rect& frame) : Button(frame)
{
    Label& title = TitleLabel();
    textOverlay_ = std::make_shared<Label>(title.Frame());
    textOverlay_->SetStrokeSize(0.0f);
    textOverlay_->SetTextAlignment(TEXT_ALIGN_CENTER);
    textOverlay_->SetFont(title.GetFont());
    AddSubview(textOverlay_);
    title.RemoveFromSuperview();
}

void TermsUIButton::SetTitle(const std::string& title, State state)
{
    Button::SetTitle(title, state);
    textOverlay_->SetText(title);
    SetNeedsDisplay();
}

void TermsUIButton::LayoutSubviews()
{
    Button::LayoutSubviews();
    UpdateOverlayFromTitle();
}

void TermsUIButton::UpdateOverlayFromTitle()
{
    // LayoutSubviews runs the base layout first, so this copies what that pass leaves in the
    // detached title label.
    const Label& title = TitleLabel();
    textOverlay_->SetText(title.Text());
    const Size needed = textOverlay_->SizeThatFits(title.Bounds().GetSize());
    textOverlay_->SetFrame(title.Frame());
    textOverlay_->SetBoundsSize({needed.width + 1.0f + 2.0f * textOverlay_->StrokeSize(), needed.height + 1.0f});
    textOverlay_->SetTextColor(title.TextColor());
    textOverlay_->SetNeedsDisplay();
}

bool IsTruncated(const Label& label)
{
    if (label.Text().empty())
        return false;
    return label.TextHeightForWidth(label.Bounds().width) > label.Bounds().height;
}

void AutoShrink(Label& label)
{
    if (!IsTruncated(label))
        return;
    bool shrank = false;
    while (IsTruncated(label) && label.GetFont().pointSize > 4.0f) {
        label.SetFont(label.GetFont().WithSize(label.GetFont().pointSize - 1.0f));
        shrank = true;
    }
    // A 17-point text that first fits at 14 ends at 13.
    if (shrank)
        label.SetFont(label.GetFont().WithSize(label.GetFont().pointSize - 1.0f));
}
