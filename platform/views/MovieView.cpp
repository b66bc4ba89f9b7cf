#include "platform/views/MovieView.h"

#include "platform/views/Image.h"

#include <cairo.h>

#include <algorithm>

MovieView::MovieView(const Rect& frame) : View(frame)
{
    SetBackgroundColor(Color::Rgba(0, 0, 0));
}

MovieView::~MovieView()
{
    if (step_ != 0) {
        const ViewAnimator::Id step = step_;
        step_ = 0;
        finished_ = nullptr;
        ViewAnimator::Shared().Cancel(step);
    }
}

void MovieView::SetMovie(std::shared_ptr<Image> still, double seconds)
{
    Stop();
    still_ = std::move(still);
    seconds_ = seconds > 0.0 ? seconds : kDefaultSeconds;
    SetNeedsDisplay();
}

void MovieView::Play()
{
    if (!still_ || step_ != 0)
        return;
    // The step's id is known only once Animate answers: the end looks it up then.
    step_ = ViewAnimator::Shared().Animate(0.0, seconds_, nullptr, [this](bool playedOut) {
        if (step_ != 0)
            Ended(playedOut);
    });
    SetNeedsDisplay();
}

void MovieView::Stop()
{
    if (step_ == 0)
        return;
    ViewAnimator::Shared().Cancel(step_);
}

void MovieView::Ended(bool playedOut)
{
    step_ = 0;
    SetNeedsDisplay();
    if (finished_) {
        // The handler may drop this view: it runs from a copy, last.
        const std::function<void(bool)> finished = finished_;
        finished(playedOut);
    }
}

void MovieView::TouchEnded(const Touch& touch)
{
    if (!Bounds().Contains(ConvertFromLayer(touch.location)))
        return;
    if (IsPlaying())
        Stop();
    else
        Play();
}

void MovieView::DrawRect(cairo_t* cr)
{
    const Rect bounds = Bounds();
    if (still_) {
        // The frame fitted in the view, keeping its proportions, centred.
        const Size size = still_->GetSize();
        if (size.width > 0.0f && size.height > 0.0f) {
            const float scale = std::min(bounds.width / size.width, bounds.height / size.height);
            const float w = size.width * scale;
            const float h = size.height * scale;
            still_->Draw(cr, {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h});
        }
    }
    if (IsPlaying())
        return;
    // Stopped: the frame dimmed under a white play mark.
    FillRect(cr, bounds, Color::Rgba(0, 0, 0, 0.5f));
    if (!still_)
        return;
    const float side = std::min(bounds.width, bounds.height) * 0.4f;
    const float cx = bounds.x + bounds.width / 2;
    const float cy = bounds.y + bounds.height / 2;
    cairo_move_to(cr, cx - side * 0.35, cy - side / 2);
    cairo_line_to(cr, cx + side * 0.5, cy);
    cairo_line_to(cr, cx - side * 0.35, cy + side / 2);
    cairo_close_path(cr);
    SetSourceColor(cr, Color::White(1.0f));
    cairo_fill(cr);
}
