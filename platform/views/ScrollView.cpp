/*
 * Scrolls by moving the origin of its own bounds, which is the only place the offset is kept;
 * drags and content size changes both pass through the clamp in SetContentOffset.
 */
#include "platform/views/ScrollView.h"

#include <algorithm>

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    SetClipsToBounds(true);
}

void ScrollView::SetContentSize(const Size& size)
{
    contentSize_ = size;
    SetContentOffset(ContentOffset());
}

void ScrollView::SetContentOffset(const Point& offset)
{
    const Rect frame = Frame();
    // Content smaller than the frame gives 0, as clamp needs an upper limit not below the lower.
    // Content 500 wide in a 320 frame scrolls 0 to 180.
    const float maxX = std::max(0.0f, contentSize_.width - frame.width);
    const float maxY = std::max(0.0f, contentSize_.height - frame.height);
    SetBoundsOrigin({std::clamp(offset.x, 0.0f, maxX), std::clamp(offset.y, 0.0f, maxY)});
}

void ScrollView::TouchBegan(const Touch& touch)
{
    dragStart_ = touch.location;
    offsetAtStart_ = ContentOffset();
}

void ScrollView::TouchMoved(const Touch& touch)
{
    if (!scrollEnabled_)
        return;
    // Measured from the drag's start, so clamped moves add up no error.
    SetContentOffset(
        {offsetAtStart_.x - (touch.location.x - dragStart_.x), offsetAtStart_.y - (touch.location.y - dragStart_.y)});
}
