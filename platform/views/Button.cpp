/*
 * Keeps titles, colours and backgrounds in one map per kind and picks the entry for the control's
 * state when it is needed. Titles and colours travel through layout: the setters only ask for one,
 * and LayoutSubviews copies the current values into the label. The background bypasses the label
 * and is painted by DrawRect, so its setter asks for a redraw instead.
 */
#include "platform/views/Button.h"

Button::Button(const Rect& frame) : Control(frame)
{
    titleLabel_ = std::make_shared<Label>(Rect{0, 0, frame.width, frame.height});
    titleLabel_->SetTextAlignment(TEXT_ALIGN_CENTER);
    titleLabel_->SetFont(Font::BoldSystemFont(15.0f));
    titleColors_[STATE_NORMAL] = Color::White(1.0f);
    AddSubview(titleLabel_);
}

void Button::SetTitle(const std::string& title, State state)
{
    titles_[state] = title;
    SetNeedsLayout();
}

std::string Button::TitleForState(State state) const
{
    // An empty title set for a state counts as its own value and hides the normal one.
    auto found = titles_.find(state);
    if (found == titles_.end())
        found = titles_.find(STATE_NORMAL);
    return found == titles_.end() ? std::string() : found->second;
}

void Button::SetTitleColor(const Color& color, State state)
{
    titleColors_[state] = color;
    SetNeedsLayout();
}

Color Button::TitleColorForState(State state) const
{
    auto found = titleColors_.find(state);
    if (found == titleColors_.end())
        found = titleColors_.find(STATE_NORMAL);
    return found == titleColors_.end() ? Color::White(1.0f) : found->second;
}

void Button::SetBackgroundImage(std::shared_ptr<Image> image, State state)
{
    backgrounds_[state] = std::move(image);
    SetNeedsDisplay();
}

std::shared_ptr<Image> Button::BackgroundImageForState(State state) const
{
    auto found = backgrounds_.find(state);
    // Unlike a title, a null image counts as not set and falls back to the normal background.
    if (found == backgrounds_.end() || !found->second)
        found = backgrounds_.find(STATE_NORMAL);
    return found == backgrounds_.end() ? nullptr : found->second;
}

void Button::LayoutSubviews()
{
    titleLabel_->SetFrame(Bounds());
    // Overwrites text or colour set directly on the label, so lasting changes must go through the
    // button's setters.
    titleLabel_->SetText(CurrentTitle());
    titleLabel_->SetTextColor(CurrentTitleColor());
}

void Button::DrawRect(cairo_t* cr)
{
    if (const std::shared_ptr<Image> background = BackgroundImageForState(GetState()))
        background->Draw(cr, Bounds(), IsHighlighted() ? 0.8f : 1.0f);
}
