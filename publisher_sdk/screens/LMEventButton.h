#pragma once
// LMEventButton: a button that remembers the last touch that began on it and
// the last that ended, each kept before the button itself handles the touch,
// so its own actions (touch-down, touch-up-inside) can ask where the touch
// is. The table screen's dimming layer is one: its touch-down passes the
// touch's place on to the shell; the tablet shell's big button is another: a
// tap on it over the bar is handed through to the bar.
//
// Main thread.

#include "platform/views/Button.h"

#include <optional>

class LMEventButton : public Button {
public:
    using Button::Button;

    // The touches as the layer gave them (layer points); none before the first.
    const std::optional<Touch>& LastBeganTouch() const { return lastBegan_; }
    const std::optional<Touch>& LastEndedTouch() const { return lastEnded_; }
    // Where the last began touch is in the button's own points; none before the first.
    std::optional<Point> LastBeganLocationInButton() const;

    void TouchBegan(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;

private:
    std::optional<Touch> lastBegan_;
    std::optional<Touch> lastEnded_;
};
