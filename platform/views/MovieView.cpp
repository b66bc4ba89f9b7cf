/*
 * Plays a movie as a chain of timed animator steps, one per picture. A nonzero step_ means
 * playing: Play sets the first step, and each step's end either moves to the next picture and sets
 * another step or goes to Ended, which clears step_ and reports. Drawing and touches only read
 * this state.
 */
#include "platform/views/MovieView.h"

#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/Movie.h"

#include <cairo.h>

#include <algorithm>

namespace {

// The play button's look: a white triangle in a dark disc, drawn once per size.
std::shared_ptr<Image> PlayMark(int side, float alpha)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    const double r = side / 2.0;
    cairo_arc(cr, r, r, r - 1.0, 0, 2 * 3.141592653589793);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6 * alpha);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    cairo_set_line_width(cr, std::max(1.0, side / 16.0));
    cairo_stroke(cr);
    // The triangle sits slightly right of the middle: for side 100 its corners are (34, 26), (76,
    // 50) and (34, 74).
    cairo_move_to(cr, r - side * 0.16, r - side * 0.24);
    cairo_line_to(cr, r + side * 0.26, r);
    cairo_line_to(cr, r - side * 0.16, r + side * 0.24);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::shared_ptr<Image> image = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace

MovieView::MovieView(const Rect& frame) : View(frame), playButton_(std::make_shared<Button>())
{
    SetBackgroundColor(Color::Rgba(0, 0, 0));
    playButton_->SetHidden(true);
    // Captures a plain this: the view owns the button, so an owning pointer here would form a
    // cycle.
    playButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { Play(); });
    AddSubview(playButton_);
    SetNeedsLayout();
}

MovieView::~MovieView()
{
    if (step_ != 0) {
        const ViewAnimator::Id step = step_;
        // Cleared before Cancel so that the step's end, if it runs, returns at once and does not
        // work on a view being destroyed.
        step_ = 0;
        finished_ = nullptr;
        ViewAnimator::Shared().Cancel(step);
    }
}

void MovieView::SetMovie(std::shared_ptr<Movie> movie)
{
    // A running step reads movie_ when it ends, so the play is stopped before movie_ is replaced,
    // perhaps by null.
    Stop();
    movie_ = std::move(movie);
    frame_ = 0;
    playButton_->SetHidden(movie_ == nullptr);
    SetNeedsDisplay();
}

void MovieView::Play()
{
    if (!movie_ || step_ != 0)
        return;
    frame_ = 0;
    playButton_->SetHidden(true);
    SetNeedsDisplay();
    ShowNextFrameLater();
}

void MovieView::ShowNextFrameLater()
{
    // The step's id is known only once Animate answers: the end checks it is
    // still the current step (a stop or the view's end clears it).
    const double perFrame = 1.0 / movie_->FramesPerSecond();
    // The step animates nothing and serves as a timer. With 3 pictures at 10 a second, the first
    // two ends show pictures 1 and 2, and the third plays out, so the last picture also gets its
    // full time.
    step_ = ViewAnimator::Shared().Animate(0.0, perFrame, nullptr, [this](bool finished) {
        if (step_ == 0)
            return;
        if (!finished) {
            Ended(false);
            return;
        }
        if (frame_ + 1 >= movie_->FrameCount()) {
            Ended(true);
            return;
        }
        ++frame_;
        SetNeedsDisplay();
        ShowNextFrameLater();
    });
}

void MovieView::Stop()
{
    if (step_ == 0)
        return;
    // step_ is left alone here: Ended clears it, reached through the step's end with finished
    // false.
    ViewAnimator::Shared().Cancel(step_);
}

void MovieView::Ended(bool playedOut)
{
    // Cleared before the handler runs, so the handler may call Play again. frame_ stays, which
    // keeps the last shown picture on view.
    step_ = 0;
    playButton_->SetHidden(movie_ == nullptr);
    SetNeedsDisplay();
    if (finished_) {
        // The handler may drop this view: it runs from a copy, last.
        const std::function<void(bool)> finished = finished_;
        finished(playedOut);
    }
}

void MovieView::TouchEnded(const Touch& touch)
{
    // The stopped movie's touches are its button's; a tap on the playing picture stops it.
    if (IsPlaying() && Bounds().Contains(ConvertFromLayer(touch.location)))
        Stop();
}

void MovieView::LayoutSubviews()
{
    const Rect bounds = Bounds();
    // A view of 320 x 200 gets a button of side 90 at (115, 55).
    const float side = std::max(8.0f, std::min(bounds.width, bounds.height) * 0.45f);
    playButton_->SetFrame({bounds.x + (bounds.width - side) / 2, bounds.y + (bounds.height - side) / 2, side, side});
    const int pixels = std::max(8, int(side));
    playButton_->SetBackgroundImage(PlayMark(pixels, 1.0f), Control::STATE_NORMAL);
    playButton_->SetBackgroundImage(PlayMark(pixels, 0.7f), Control::STATE_HIGHLIGHTED);
}

void MovieView::DrawRect(cairo_t* cr)
{
    const Rect bounds = Bounds();
    if (!movie_)
        return;
    // The picture fitted in the view, keeping its proportions, centred.
    const std::shared_ptr<Image>& picture = movie_->Frame(std::min(frame_, movie_->FrameCount() - 1));
    const Size size = picture->GetSize();
    if (size.width > 0.0f && size.height > 0.0f) {
        // The smaller ratio makes both sides fit: a 400 x 200 picture in a 480 x 320 view scales
        // by 1.2 to 480 x 240, with 40 points left above and below.
        const float scale = std::min(bounds.width / size.width, bounds.height / size.height);
        const float w = size.width * scale;
        const float h = size.height * scale;
        picture->Draw(cr, {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h});
    }
    if (!IsPlaying())
        FillRect(cr, bounds, Color::Rgba(0, 0, 0, 0.5f));
}
