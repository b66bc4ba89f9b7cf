/*
 * Follows one finger from its start point and decides on each move whether it has made the stroke.
 * touch_ holds that finger's id until its touch ends, and failed_ blocks further matches until
 * then, after a failure and a success alike.
 */
#include "platform/views/SwipeGestureRecognizer.h"

#include <cmath>

SwipeGestureRecognizer::SwipeGestureRecognizer(Direction direction, std::function<void()> action)
    : direction_(direction), action_(std::move(action))
{
}

Point SwipeGestureRecognizer::Local(const Point& layerPoint) const
{
    const std::shared_ptr<View> view = view_.lock();
    return view ? view->ConvertFromLayer(layerPoint) : layerPoint;
}

void SwipeGestureRecognizer::TouchBegan(const Touch& touch)
{
    if (touch_) {
        // A second finger: this is no one-finger stroke.
        failed_ = true;
        return;
    }
    touch_ = touch.id;
    start_ = Local(touch.location);
    failed_ = false;
}

bool SwipeGestureRecognizer::TouchMoved(const Touch& touch)
{
    if (!enabled_ || failed_ || touch_ != touch.id)
        return false;
    const Point at = Local(touch.location);
    const float dx = at.x - start_.x;
    const float dy = at.y - start_.y;
    float along = 0.0f;
    float across = 0.0f;
    // Splits the move into progress the wanted way and drift across it: for a left swipe, (200,
    // 100) to (140, 110) gives along 60 and across 10, which counts.
    switch (direction_) {
    case DIRECTION_RIGHT: along = dx, across = dy; break;
    case DIRECTION_LEFT: along = -dx, across = dy; break;
    case DIRECTION_UP: along = -dy, across = dx; break;
    case DIRECTION_DOWN: along = dy, across = dx; break;
    }
    // Comparisons with NaN are false, so without the finite test such a point would pass both
    // limits and count as a stroke.
    if (!std::isfinite(along) || !std::isfinite(across) || std::fabs(across) > kMaximumDrift) {
        failed_ = true;
        return false;
    }
    if (along < kMinimumDistance)
        return false;
    // One stroke, one action: the rest of the touch is spent.
    failed_ = true;
    return true;
}

void SwipeGestureRecognizer::TouchEnded(const Touch& touch)
{
    if (touch_ != touch.id)
        return;
    touch_.reset();
    failed_ = false;
}

void SwipeGestureRecognizer::Fire()
{
    if (action_)
        action_();
}
