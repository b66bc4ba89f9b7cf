/*
 * Builds an overlay that stays in place as long as its controller lives: LoadView makes the dimmed
 * view with a spinner already turning, and the destructor takes both out of their superviews.
 */
#include "publisher_sdk/screens/LMBlockUIViewController.h"

#include "publisher_sdk/screens/LMActivityIndicatorView.h"

#include "platform/views/View.h"

LMBlockUIViewController::LMBlockUIViewController(const Rect& frame) : frame_(frame)
{
}

LMBlockUIViewController::~LMBlockUIViewController()
{
    if (spinner_)
        spinner_->RemoveFromSuperview();
    // Tested first, so that a controller whose view was never asked for does not deal with one
    // here.
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
}

void LMBlockUIViewController::LoadView()
{
    auto view = std::make_shared<View>(frame_);
    view->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    view->SetBackgroundColor(Color::Rgba(0, 0, 0));
    view->SetAlpha(kAlpha);
    // Interactive and without a hole: every touch on the screen ends here.
    view->SetUserInteractionEnabled(true);
    // Centres a 40-point square: a 320 x 480 frame puts its corner at (140, 220).
    auto spinner = std::make_shared<LMMarlixActivityIndicatorView>(
        Rect{(frame_.width - 40.0f) / 2, (frame_.height - 40.0f) / 2, 40.0f, 40.0f});
    spinner->StartAnimating();
    spinner_ = spinner;
    view->AddSubview(spinner_);
    SetView(view);
}
