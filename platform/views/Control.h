#pragma once
// Control: a view that answers touches with actions (target and action as
// a function) and has the states normal, highlighted (while a touch that
// began on it is inside) and disabled. The default tracking is a button's:
// a touch that ends inside sends TOUCH_UP_INSIDE. Disabled controls still
// stop touches (they lie on top) but send nothing.
//
// An action may take the control off the screen; the control stays alive
// until its actions returned. Main thread.

#include "platform/views/View.h"

#include <functional>
#include <utility>
#include <vector>

class Control : public View {
public:
    enum State { STATE_NORMAL = 0, STATE_HIGHLIGHTED = 1, STATE_DISABLED = 2 };
    enum Event {
        EVENT_TOUCH_DOWN,
        EVENT_TOUCH_UP_INSIDE,
        EVENT_VALUE_CHANGED,
        EVENT_EDITING_DID_BEGIN,
        EVENT_EDITING_CHANGED,
        EVENT_EDITING_DID_END,
        EVENT_EDITING_DID_END_ON_EXIT,
    };
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = Rect());

    void AddAction(Event event, Action action);
    // Runs the actions added for the event, in the order they were added.
    void SendActions(Event event);

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    bool IsHighlighted() const { return highlighted_; }
    State GetState() const;

    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;

protected:
    void SetHighlighted(bool highlighted);
    // The state changed: the look follows.
    virtual void StateChanged() { SetNeedsLayout(); }
    // Whether a touch at this layer point counts as inside (a margin around the bounds).
    bool IsTouchInside(const Touch& touch) const;

private:
    std::vector<std::pair<Event, Action>> actions_;
    bool enabled_ = true;
    bool highlighted_ = false;
};
