/*
 * Turns drags into a value and a value into a picture, linked by the position of the thumb's
 * centre. That centre travels the bounds' width less one thumb width, and drawing, hit testing and
 * scripted input share this geometry. A touch sets tracking_ only if it begins near the thumb;
 * moves then map x back to a value until the end or a cancel clears the flag. value_ is written
 * only by SetValue, which clamps it and asks for a redraw.
 */
#include "platform/views/Slider.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDefaultThumb = 23.0f;
constexpr float kDefaultTrackHeight = 4.0f;
// How far around the thumb a touch still grabs it.
constexpr float kThumbSlop = 12.0f;

}  // namespace

Slider::Slider(const Rect& frame) : Control(frame)
{
}

// The maximum is pushed up when the new minimum passes it: on a range of 0 to 1, a minimum of 5
// gives 5 to 5 and a value of 5. This comes before SetValue because std::clamp needs its low bound
// not above its high one.
void Slider::SetMinimumValue(float value)
{
    minimum_ = value;
    maximum_ = std::max(maximum_, minimum_);
    SetValue(value_);
}

void Slider::SetMaximumValue(float value)
{
    maximum_ = value;
    minimum_ = std::min(maximum_, minimum_);
    SetValue(value_);
}

void Slider::SetValue(float value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    SetNeedsDisplay();
}

void Slider::SetThumbImage(std::shared_ptr<Image> image)
{
    thumb_ = std::move(image);
    SetNeedsDisplay();
}

void Slider::SetMinimumTrackImage(std::shared_ptr<Image> image)
{
    minimumTrack_ = std::move(image);
    SetNeedsDisplay();
}

void Slider::SetMaximumTrackImage(std::shared_ptr<Image> image)
{
    maximumTrack_ = std::move(image);
    SetNeedsDisplay();
}

Size Slider::ThumbSize() const
{
    return thumb_ ? thumb_->GetSize() : Size{kDefaultThumb, kDefaultThumb};
}

Rect Slider::ThumbRect() const
{
    const Rect b = Bounds();
    const Size thumb = ThumbSize();
    const float range = maximum_ - minimum_;
    // With the default thumb and a width of 123 the travel is 100, so 0.25 in a range of 0 to 1
    // puts the left edge 25 points in. An empty range would divide by zero and counts as 0.
    const float t = range > 0.0f ? (value_ - minimum_) / range : 0.0f;
    const float x = b.x + t * std::max(0.0f, b.width - thumb.width);
    return {x, b.y + (b.height - thumb.height) * 0.5f, thumb.width, thumb.height};
}

Point Slider::LayerPointForValue(float value) const
{
    const Rect b = Bounds();
    const Size thumb = ThumbSize();
    const float range = maximum_ - minimum_;
    const float t = range > 0.0f ? (std::clamp(value, minimum_, maximum_) - minimum_) / range : 0.0f;
    return ConvertToLayer(
        {b.x + thumb.width * 0.5f + t * std::max(0.0f, b.width - thumb.width), b.y + b.height * 0.5f});
}

// The inverse of LayerPointForValue along x: at a width of 123, a centre 36.5 points in gives
// (36.5 - 11.5) / 100 = 0.25. Points past an end clamp to it, and a travel of at least 1 avoids
// dividing by zero when the thumb fills the width.
float Slider::ValueForX(float x) const
{
    const Rect b = Bounds();
    const Size thumb = ThumbSize();
    const float travel = std::max(1.0f, b.width - thumb.width);
    const float t = std::clamp((x - b.x - thumb.width * 0.5f) / travel, 0.0f, 1.0f);
    return minimum_ + t * (maximum_ - minimum_);
}

void Slider::TouchBegan(const Touch& touch)
{
    if (!IsEnabled())
        return;
    const Point p = ConvertFromLayer(touch.location);
    const Rect thumb = ThumbRect();
    const Rect grab{thumb.x - kThumbSlop, thumb.y - kThumbSlop, thumb.width + 2 * kThumbSlop,
                    thumb.height + 2 * kThumbSlop};
    if (!grab.Contains(p))
        return;
    tracking_ = true;
    // Where on the thumb the finger landed; TouchMoved subtracts it so the thumb does not jump to
    // centre itself under the finger.
    grabOffset_ = p.x - thumb.Center().x;
    SetHighlighted(true);
}

void Slider::TouchMoved(const Touch& touch)
{
    if (!tracking_)
        return;
    const float value = ValueForX(ConvertFromLayer(touch.location).x - grabOffset_);
    if (value == value_)
        return;
    SetValue(value);
    SendActions(EVENT_VALUE_CHANGED);
}

void Slider::TouchEnded(const Touch& touch)
{
    if (!tracking_)
        return;
    // The release point counts as a last move, so tracking_ must still be set here.
    TouchMoved(touch);
    tracking_ = false;
    SetHighlighted(false);
}

void Slider::TouchCancelled(const Touch&)
{
    tracking_ = false;
    SetHighlighted(false);
}

void Slider::DrawRect(cairo_t* cr)
{
    const Rect b = Bounds();
    const Rect thumb = ThumbRect();
    const float trackHeight = minimumTrack_ ? minimumTrack_->GetSize().height
                                            : (maximumTrack_ ? maximumTrack_->GetSize().height : kDefaultTrackHeight);
    const float trackY = b.y + (b.height - trackHeight) * 0.5f;
    const float split = thumb.Center().x;
    const Rect left{b.x, trackY, split - b.x, trackHeight};
    const Rect right{split, trackY, b.MaxX() - split, trackHeight};
    if (minimumTrack_)
        minimumTrack_->Draw(cr, left);
    else
        FillRect(cr, left, Color::Rgba(0.0f, 0.48f, 1.0f));
    if (maximumTrack_)
        maximumTrack_->Draw(cr, right);
    else
        FillRect(cr, right, Color::White(0.7f));
    if (thumb_) {
        thumb_->Draw(cr, thumb);
        return;
    }
    cairo_arc(cr, thumb.Center().x, thumb.Center().y, thumb.width * 0.5f, 0, 2 * kPi);
    SetSourceColor(cr, Color::White(1.0f));
    // Keeps the circle's path for the outline stroke below.
    cairo_fill_preserve(cr);
    SetSourceColor(cr, Color::White(0.6f));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}
