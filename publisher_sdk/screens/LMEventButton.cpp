/*
 * Stores a copy of each touch before the base button runs, so actions fired from there already see
 * the new touch.
 */
#include "publisher_sdk/screens/LMEventButton.h"

std::optional<Point> LMEventButton::LastBeganLocationInButton() const
{
    if (!lastBegan_)
        return std::nullopt;
    return ConvertFromLayer(lastBegan_->location);
}

void LMEventButton::TouchBegan(const Touch& touch)
{
    lastBegan_ = touch;
    Button::TouchBegan(touch);
}

void LMEventButton::TouchEnded(const Touch& touch)
{
    lastEnded_ = touch;
    Button::TouchEnded(touch);
}
