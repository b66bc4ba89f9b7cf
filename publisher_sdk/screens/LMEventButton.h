#pragma once
// LMEventButton: a plain button that remembers the touch that ended on it
// last, so its action can ask where the tap was (the iPad shell's big
// button hands a tap on its bar through). The action runs when a touch
// ends inside the button.
//
// Main thread.

#include "platform/views/View.h"

#include <functional>
#include <optional>

class LMEventButton : public View {
public:
    using View::View;
    void SetAction(std::function<void(LMEventButton&)> action) { action_ = std::move(action); }
    // Where the last touch that ended on the button was (layer points); none before one.
    const std::optional<Touch>& LastEndedTouch() const { return lastEnded_; }

    void TouchBegan(const Touch&) override {}
    void TouchEnded(const Touch& touch) override
    {
        lastEnded_ = touch;
        const Point local = ConvertFromLayer(touch.location);
        if (Bounds().Contains(local) && action_)
            action_(*this);
    }

private:
    std::function<void(LMEventButton&)> action_;
    std::optional<Touch> lastEnded_;
};
