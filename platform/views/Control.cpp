/*
 * Turns touches into a highlight and into actions registered per event. The touch handlers change
 * the state first and send actions after, so an action sees the state that results from the touch.
 * GetState derives one state from the two flags, and changes of either flag report through
 * StateChanged.
 */
#include "platform/views/Control.h"

namespace {

// How far outside its bounds a touch still counts as inside a control.
constexpr float kTouchSlop = 20.0f;

}  // namespace

Control::Control(const Rect& frame) : View(frame)
{
}

void Control::AddAction(Event event, Action action)
{
    // Calling an empty std::function throws, so empty actions are never stored.
    if (action)
        actions_.emplace_back(event, std::move(action));
}

void Control::SendActions(Event event)
{
    const std::shared_ptr<View> keep = shared_from_this();
    // Runs on a copy, because an action may add actions and so reallocate the list; those added
    // wait for the next send.
    const std::vector<std::pair<Event, Action>> actions = actions_;
    for (const auto& [when, action] : actions) {
        if (when == event)
            action(*this);
    }
}

void Control::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // Cleared directly, so disabling a highlighted control reports one change, not two.
    if (!enabled)
        highlighted_ = false;
    StateChanged();
}

Control::State Control::GetState() const
{
    if (!enabled_)
        return STATE_DISABLED;
    return highlighted_ ? STATE_HIGHLIGHTED : STATE_NORMAL;
}

void Control::SetHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    StateChanged();
}

bool Control::IsTouchInside(const Touch& touch) const
{
    const Point p = ConvertFromLayer(touch.location);
    const Rect b = Bounds();
    // Bounds from 0 to 100 accept x from -20 up to, but not including, 120.
    return p.x >= b.x - kTouchSlop && p.y >= b.y - kTouchSlop && p.x < b.MaxX() + kTouchSlop &&
           p.y < b.MaxY() + kTouchSlop;
}

void Control::TouchBegan(const Touch&)
{
    if (!enabled_)
        return;
    SetHighlighted(true);
    SendActions(EVENT_TOUCH_DOWN);
}

void Control::TouchMoved(const Touch& touch)
{
    if (enabled_)
        SetHighlighted(IsTouchInside(touch));
}

void Control::TouchEnded(const Touch& touch)
{
    if (!enabled_)
        return;
    const bool inside = IsTouchInside(touch);
    SetHighlighted(false);
    if (inside)
        SendActions(EVENT_TOUCH_UP_INSIDE);
}

void Control::TouchCancelled(const Touch&)
{
    SetHighlighted(false);
}
