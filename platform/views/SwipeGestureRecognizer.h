#pragma once
// SwipeGestureRecognizer: a quick one-finger stroke in one direction over a
// view and everything on it. The layer (ViewLayer.h) shows the recogniser
// every touch that begins on its view or a subview of it, before and beside
// the view that takes the touch. The stroke counts once the finger has gone
// kMinimumDistance points the recogniser's way (in its view's points) without
// straying more than kMaximumDrift points across it; a stroke that strays
// first, or a second finger, fails it for the rest of the touch. When it
// counts, the action runs and the view that held the touch has it cancelled
// (a swipe over a row never selects it); the rest of that touch goes nowhere.
//
// Main thread.

#include "platform/views/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class SwipeGestureRecognizer {
public:
    enum Direction { DIRECTION_RIGHT = 1, DIRECTION_LEFT = 2, DIRECTION_UP = 4, DIRECTION_DOWN = 8 };
    static constexpr float kMinimumDistance = 50.0f;
    static constexpr float kMaximumDrift = 30.0f;

    SwipeGestureRecognizer(Direction direction, std::function<void()> action);

    Direction GetDirection() const { return direction_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    // The view it watches (set by View::AddGestureRecognizer); null once that view is gone.
    View* GetView() const { return view_.lock().get(); }

    // --- the layer's calls (touches in layer points) ----------------------------------------------
    void TouchBegan(const Touch& touch);
    // True when this move completes the stroke: the caller cancels the touch, then calls Fire.
    bool TouchMoved(const Touch& touch);
    void TouchEnded(const Touch& touch);
    void Fire();

private:
    friend class View;
    // The view's own points of a layer point.
    Point Local(const Point& layerPoint) const;

    Direction direction_;
    std::function<void()> action_;
    std::weak_ptr<View> view_;
    bool enabled_ = true;
    std::optional<uint32_t> touch_;
    Point start_;
    bool failed_ = false;
};
