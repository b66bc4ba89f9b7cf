/*
 * Turns the spinner by a chain of timed steps: each step's completion clears step_, advances
 * angle_ and starts the next while animating_ holds. DrawRect only reads angle_, so drawing never
 * alters the turn.
 */
#include "publisher_sdk/screens/LMActivityIndicatorView.h"

#include "publisher_sdk/screens/LMThemeLookups.h"

#include <cairo.h>

#include <cmath>

LMMarlixActivityIndicatorView::LMMarlixActivityIndicatorView(const Rect& frame)
    : View(frame), image_(LMThemeLookups::GetImageFromPath("images/ipad_specific/spinner.png"))
{
    SetUserInteractionEnabled(false);
}

LMMarlixActivityIndicatorView::~LMMarlixActivityIndicatorView()
{
    // The running step refers to this view: it ends without a next one.
    animating_ = false;
    if (step_)
        ViewAnimator::Shared().Cancel(step_);
}

void LMMarlixActivityIndicatorView::StartAnimating()
{
    animating_ = true;
    // After a stop, the last step may still be running. Its completion then finds animating_ true
    // again and carries on, so no second chain starts.
    if (!step_)
        Step();
}

void LMMarlixActivityIndicatorView::Step()
{
    step_ = ViewAnimator::Shared().Animate(
        0.0, kStepSeconds, [this] { SetNeedsDisplay(); },
        [this](bool finished) {
            step_ = 0;
            if (!finished)
                return;
            const double next = double(angle_) + kStepRadians;
            // Seven steps give about 5.62 radians; an eighth would give 6.42, beyond a full turn,
            // so the angle restarts at 0.
            angle_ = next > 6.283185307179586 ? 0.0f : float(next);
            if (animating_)
                Step();
        });
}

void LMMarlixActivityIndicatorView::DrawRect(cairo_t* cr)
{
    const Rect b = Bounds();
    cairo_save(cr);
    cairo_translate(cr, b.x + b.width * 0.5, b.y + b.height * 0.5);
    cairo_rotate(cr, angle_);
    if (image_) {
        const Size size = image_->GetSize();
        // The origin is now the middle of the bounds, so half the size is taken off to centre the
        // image.
        image_->Draw(cr, {-size.width * 0.5f, -size.height * 0.5f, size.width, size.height});
    } else {
        const double radius = std::max(4.0, std::min(b.width, b.height) * 0.25);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_set_line_width(cr, radius * 0.25);
        cairo_arc(cr, 0, 0, radius, 0, 1.5 * 3.14159265358979323846);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
